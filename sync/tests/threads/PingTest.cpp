// The ping's client against a peer that resets or answers with a failure, and the server's
// handler against stray resets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sync/MRX_Message.h"
#include "sync/Ping.h"
#include "sync/tests/threads/SyncThreadTesting.h"
#include "testing/LogCapture.h"
#include "testing/SppPeer.h"

namespace {

using namespace sync_testing;
using tovalo::testing::ChannelOptions;
using tovalo::testing::LogCapture;
using tovalo::testing::OneBlockPeer;
using tovalo::testing::TextPacket;
using tovalo::testing::WorkerLoop;

// Runs the ping exchange over loopback sockets from both ends. Two tests go through PingPeer,
// which joins a client worker to a scripted peer and gives back the loop's result, the failure
// text, the reset count and the requests that arrived. The last test has no ping handler on the
// client: it sends reset packets by hand to a started server and reads the outcome from the events
// the host recorded.
class PingTest : public ::testing::Test {
 protected:
  struct Outcome {
    int32_t result = TXWR_ERROR;
    std::string failure;
    int32_t resets = 0;
    std::vector<std::string> requests;  // what the peer received whole
  };

  // Pings a peer that resets the first `refusals` requests and answers the next with `answer`.
  Outcome PingPeer(int32_t refusals, const std::string& answer) {
    tovalo::testing::SocketPair ends = tovalo::testing::ConnectLoopback();
    OneBlockPeer peer(ends.server.release(), OneBlockPeer::Options{.refuseRequests = refusals},
                      [&](const std::string&) { return answer; });
    NX_TxnWorker client;
    tovalo::testing::AttachChannel(client, ends.client.release(),
                                   m_work.Folder().File("client.tmp"),
                                   ChannelOptions{.installReset = true});
    // The handler is handed to the client but the pointer is kept, because Start is called on it
    // here and its reset count is read once the loop is done.
    auto* ping = new MRX_PING_WORKER;
    client.AddHandler(ping);
    Outcome outcome;
    NX_Status status;
    EXPECT_EQ(ping->Start(status), TXWR_HANDLED);
    {
      // The block destroys the loop before the channel is deleted, so the result and failure text
      // have to be copied out inside it.
      WorkerLoop loop(client, 100);
      EXPECT_TRUE(loop.Wait(30000));
      outcome.result = loop.Result();
      outcome.failure = loop.Status().Description().c_str();
    }
    outcome.resets = ping->ResetCount();
    client.DeleteChannel();
    outcome.requests = peer.Requests();
    return outcome;
  }

  WorkFolder m_work;
  RecordingHost m_host;
};

TEST_F(PingTest, EachResetSendsThePingAgainUpToTheLimit) {
  LogCapture log;
  const Outcome tenResets = PingPeer(10, "MRX_PING_RESP||");
  EXPECT_EQ(tenResets.result, TXWR_CHAIN_COMPLETED) << tenResets.failure;
  EXPECT_EQ(tenResets.resets, 10);
  // The ten refused sends leave no entry, as the peer lists what it received whole; the one
  // request here is the eleventh send.
  EXPECT_EQ(tenResets.requests, std::vector<std::string>{"MRX_PING_REQ|"});
  const auto lines = log.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Handling TxnReset request."), 10);

  const Outcome elevenResets = PingPeer(11, "MRX_PING_RESP||");
  EXPECT_EQ(elevenResets.result, TXWR_ERROR);
  EXPECT_EQ(elevenResets.failure, "MAX_RESET_COUNT exceeded.");
  // The reset that breaks the limit is counted too, so the count reads 11 and not 10. No twelfth
  // send follows, and the peer never gets a whole request.
  EXPECT_EQ(elevenResets.resets, 11);
  EXPECT_TRUE(elevenResets.requests.empty());
  // The capture still holds the lines of the first ping, so this looks for the limit message
  // instead of counting lines.
  const auto after = log.Lines();
  EXPECT_NE(std::find(after.begin(), after.end(), "MAX_RESET_COUNT exceeded for TxnReset request."),
            after.end());
}

TEST_F(PingTest, AnAnswerWithATextEndsThePingWithThatFailure) {
  LogCapture log;
  const Outcome outcome = PingPeer(0, "MRX_PING_RESP|Server is down\nuntil noon|");
  EXPECT_EQ(outcome.result, TXWR_ERROR);
  // The text between the bars becomes the failure with its line break intact, while the log shows
  // the same break as a backslash and an n, keeping the entry on one line.
  EXPECT_EQ(outcome.failure, "Server is down\nuntil noon");
  const auto lines = log.Lines();
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "Server sends back error: Server is down\\nuntil noon"),
      lines.end());
}

TEST_F(PingTest, TheServerCountsStrayResetsAndEndsTheConnectionPastTheLimit) {
  ServerAndClient link(m_work.Folder().File("client.tmp"));
  ASSERT_TRUE(link.server->Start());
  // The client side is driven here: each packet goes out whole before the next.
  for (int i = 0; i < MAX_RESET_COUNT + 1; ++i) {
    NX_Status status;
    link.client.SendPacket(status, new TextPacket("TxnReset|\n"), true, 0, nullptr);
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
    // No WorkerLoop runs for this client, so the packet moves only while this thread polls. A
    // failure also ends the wait, since the server may close before the last packet is reported as
    // sent.
    ASSERT_TRUE(WaitFor([&] {
      link.client.WaitAndPoll(status, 10);
      return link.client.Channel()->IsSent() || status.Failed();
    }));
    if (status.Failed()) break;  // the server went away after the last one
  }
  ASSERT_TRUE(WaitFor([&] { return link.server->HasEnded(); }));
  const auto events = m_host.Events();
  // One reset more than the limit was sent, yet the handling event appears exactly MAX_RESET_COUNT
  // times: the extra one yields the limit event, which is the last.
  EXPECT_EQ(std::count(events.begin(), events.end(), "Handling TxnReset request."),
            MAX_RESET_COUNT);
  EXPECT_EQ(events.back(), "MAX_RESET_COUNT exceeded.");
}

}  // namespace
