// Server connections over loopback: a ping answered, the end of a connection, the time rules,
// stopping a loop that ended and one held in a handler, and two connections that receive large
// packets at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_PktRw.h"
#include "platform/os/plat_clock.h"
#include "sync/Ping.h"
#include "sync/tests/threads/SyncThreadTesting.h"
#include "testing/LogCapture.h"

namespace {

using namespace sync_testing;
using tovalo::testing::FunctionHandler;
using tovalo::testing::LogCapture;
using tovalo::testing::PacketBytes;
using tovalo::testing::TextPacket;
using tovalo::testing::WorkerLoop;

// Tests a server connection whose loop runs on its own thread while the test drives the client
// end. A test builds the link, adds handlers or a name, calls Start, sends packets through the
// client and then waits for HasEnded or IsFinished, because the server's end comes asynchronously.
// Results are read from two places: the host's recorded events and the captured log. The time
// rules are tested on servers that are never started, under a virtual clock.
bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

class TxnServerTest : public ::testing::Test {
 protected:
  std::string ClientPath() const { return m_work.Folder().File("client.tmp"); }

  // Pings through the connection's client; answers the client loop's result.
  static int32_t Ping(ServerAndClient& link, NX_Status& status) {
    auto* ping = new MRX_PING_WORKER;
    link.client.AddHandler(ping);
    if (ping->Start(status) != TXWR_HANDLED) return TXWR_ERROR;
    WorkerLoop loop(link.client, 100);
    EXPECT_TRUE(loop.Wait(20000));
    // The loop is local, so its status is copied to the caller for use in failure messages.
    status.Assign(loop.Status());
    return loop.Result();
  }

  // Links are locals of the tests, so they are gone before this folder and host are destroyed.
  WorkFolder m_work;
  RecordingHost m_host;
};

TEST_F(TxnServerTest, APingIsAnsweredAndTheConnectionEndsWhenTheClientGoes) {
  LogCapture log;
  ServerAndClient link(ClientPath());
  ASSERT_TRUE(link.server->Start());
  EXPECT_FALSE(link.server->IsStopped());
  NX_Status status;
  EXPECT_EQ(Ping(link, status), TXWR_CHAIN_COMPLETED) << status.Description().c_str();
  EXPECT_EQ(m_host.Count("Ping received... sending ACK"), 1u);
  EXPECT_EQ(link.server->LastResult(), TXWR_HANDLED);

  // Deleting the client's channel is what makes the server's loop end; that happens on the
  // server's thread, hence the wait.
  link.client.DeleteChannel();
  ASSERT_TRUE(WaitFor([&] { return link.server->HasEnded(); }));
  EXPECT_TRUE(link.server->IsStopped());
  EXPECT_TRUE(link.server->IsFinished());
  // The client's going is logged, not an event; an unnamed connection ends without one.
  EXPECT_EQ(m_host.Events(), std::vector<std::string>{"Ping received... sending ACK"});
  EXPECT_TRUE(HasLine(log.Lines(), "HandleEvent() returns status = 'Other side disconnected.'"));
}

TEST_F(TxnServerTest, ANamedConnectionEndsWithItsSyncEndEvent) {
  ServerAndClient link(ClientPath());
  link.server->SetPdaName("Joe");
  link.server->SetPdaName("Ann");  // the first name stays
  EXPECT_EQ(link.server->GetPdaName(), "Joe");
  ASSERT_TRUE(link.server->Start());
  NX_Status status;
  EXPECT_EQ(Ping(link, status), TXWR_CHAIN_COMPLETED) << status.Description().c_str();
  link.client.DeleteChannel();
  // The connection is named and far younger than four hours, so it can count as finished only
  // because its loop ended.
  ASSERT_TRUE(WaitFor([&] { return link.server->IsFinished(); }));
  EXPECT_EQ(m_host.Events(), (std::vector<std::string>{"Ping received... sending ACK",
                                                       "------ 'Joe' - sync end ------"}));
}

TEST_F(TxnServerTest, FailuresOtherThanTheClientsGoingAreEvents) {
  ServerAndClient link(ClientPath());
  link.server->AddHandler(
      new FunctionHandler("FAIL", [](NX_Status& status, NX_TxnWorker&, NX_TxnPktBuf&) {
        // The handler's description reaches the host word for word as the single event, unlike a
        // client's disconnect, which is only logged.
        status.SetDescription("The user database is damaged.");
        return TXWR_ERROR;
      }));
  ASSERT_TRUE(link.server->Start());
  NX_Status status;
  link.client.SendPacket(status, new TextPacket("FAIL|"), true, 0, nullptr);
  // The loop is here to move the queued packet out; its own result is not checked.
  WorkerLoop loop(link.client, 100);
  ASSERT_TRUE(WaitFor([&] { return link.server->HasEnded(); }));
  EXPECT_EQ(m_host.Events(), std::vector<std::string>{"The user database is damaged."});
}

TEST_F(TxnServerTest, UnnamedConnectionsFinishAfterFiveMinutesAnyAfterFourHours) {
  // The clock is installed before the servers are made, so their creation time comes from it.
  // Neither server is started, which leaves age as the one thing that changes between steps.
  plat::VirtualClock clock;
  plat::ScopedClock scoped(clock);
  TxnServer unnamed;
  TxnServer named;
  named.SetPdaName("Joe");
  const struct {
    int64_t seconds;  // since the connections were made
    bool unnamedFinished;
    bool namedFinished;
  } steps[] = {{0, false, false},
               {300, false, false},
               {301, true, false},
               {14400, true, false},
               {14401, true, true}};
  int64_t now = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.seconds);
    // Advance takes the difference in milliseconds: going from 301 to 14400 seconds moves the
    // clock by 14099000.
    clock.Advance((step.seconds - now) * 1000);
    now = step.seconds;
    EXPECT_EQ(unnamed.IsFinished(), step.unnamedFinished);
    EXPECT_EQ(named.IsFinished(), step.namedFinished);
  }
  EXPECT_EQ(named.Created().Seconds() + 14401, NX_Date::NowSeconds());
}

TEST_F(TxnServerTest, StopOnAnEndedLoopAnswersAtOnceAndLogsNothing) {
  ServerAndClient link(ClientPath());
  ASSERT_TRUE(link.server->Start());
  link.client.DeleteChannel();
  ASSERT_TRUE(WaitFor([&] { return link.server->HasEnded(); }));
  // The capture starts after the loop has ended, so the disconnect line is not in it and anything
  // found would come from the calls below.
  LogCapture log;
  EXPECT_TRUE(link.server->Stop());
  EXPECT_TRUE(log.Lines().empty());

  // A connection never started stops at once too; one whose Init failed never starts.
  TxnServer idle;
  EXPECT_TRUE(idle.Stop());
  NX_Status status;
  idle.Init(status, nullptr);
  EXPECT_TRUE(status.Failed());
  EXPECT_FALSE(idle.Start());
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(TxnServerTest, StopOnALoopHeldInAHandlerAnswersFalseUntilTheHandlerReturns) {
  // Declared before the link, so the gate outlives the server whose handler waits on it.
  Gate gate;
  ServerAndClient link(ClientPath());
  link.server->SetPdaName("Joe");
  link.server->AddHandler(
      new FunctionHandler("HOLD", [&](NX_Status&, NX_TxnWorker&, NX_TxnPktBuf&) {
        gate.Arrive();
        return TXWR_HANDLED;
      }));
  ASSERT_TRUE(link.server->Start());
  NX_Status status;
  link.client.SendPacket(status, new TextPacket("HOLD|"), true, 0, nullptr);
  WorkerLoop loop(link.client, 100);
  // Stop must find the handler already running; without this wait the loop could see the stop
  // before it took the packet.
  ASSERT_TRUE(gate.WaitArrived());

  LogCapture log;
  // A false answer still leaves the stop request in place: IsStopped is true at once, while
  // HasEnded stays false until the thread leaves the handler.
  EXPECT_FALSE(link.server->Stop());
  EXPECT_TRUE(link.server->IsStopped());
  EXPECT_FALSE(link.server->HasEnded());
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"User 'Joe' is still active, stopping",
                                                   "User Joe could not be stopped"}));
  gate.Open();
  // Once the handler returns, the loop sees the stop and the thread ends; the object can go.
  ASSERT_TRUE(WaitFor([&] { return link.server->HasEnded(); }));
  // Stop can be called again after a false answer, and the sync end event is still recorded only
  // once.
  EXPECT_TRUE(link.server->Stop());
  EXPECT_EQ(m_host.Count("------ 'Joe' - sync end ------"), 1u);
}

TEST_F(TxnServerTest, TwoConnectionsReceiveLargePacketsIntactAtTheSameTime) {
  struct Received {
    std::string bytes;
    size_t receiveFiles = 0;
  };
  Received received[2];
  std::string sent[2];
  // Each handler waits for the other's packet, so both are held in receive files at once, and
  // neither reads its packet (which deletes its file) before both have counted the files.
  std::atomic<int> arrived{0};
  std::atomic<int> counted{0};
  // Adds one arrival, then waits for the other thread's. Each meeting needs its own counter: one
  // left at 2 by the first meeting would let the second pass without waiting.
  auto meet = [](std::atomic<int>& count) {
    ++count;
    return WaitFor([&] { return count.load() == 2; });
  };
  // Declared after the buffers and counters, so the links, whose handlers refer to them, are
  // destroyed first.
  std::vector<std::unique_ptr<ServerAndClient>> links;
  for (int i = 0; i < 2; ++i) {
    sent[i] = "BIG|" + std::string(300000 + 1000 * i, static_cast<char>('a' + i));
    // Overwrites every 997th byte after the "BIG|" prefix, for example 4 at offset 4 and 248 at
    // offset 1001. The values run through 0 to 250, so the packets carry zero bytes and line
    // breaks, and damaged or shifted data would show.
    for (size_t at = 4; at < sent[i].size(); at += 997) sent[i][at] = static_cast<char>(at % 251);
    links.push_back(
        std::make_unique<ServerAndClient>(m_work.Folder().File("client" + std::to_string(i))));
    ServerAndClient& link = *links.back();
    link.server->AddHandler(new FunctionHandler(
        "BIG", [&, i](NX_Status& status, NX_TxnWorker& worker, NX_TxnPktBuf& packet) {
          EXPECT_TRUE(meet(arrived));
          received[i].receiveFiles = m_work.FilesStartingWith("FilePktBuf").size();
          EXPECT_TRUE(meet(counted));
          received[i].bytes = PacketBytes(status, packet);
          worker.SendPacket(status, new TextPacket("DONE|"), true, 6, nullptr);
          return TXWR_HANDLED;
        }));
    link.client.AddHandler(new FunctionHandler(
        "DONE", [](NX_Status&, NX_TxnWorker&, NX_TxnPktBuf&) { return TXWR_CHAIN_COMPLETED; }));
    ASSERT_TRUE(link.server->Start());
  }
  {
    std::vector<std::unique_ptr<WorkerLoop>> loops;
    for (int i = 0; i < 2; ++i) {
      NX_Status status;
      links[i]->client.SendPacket(status, new TextPacket(sent[i]), true, 0, nullptr);
      ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
      loops.push_back(std::make_unique<WorkerLoop>(links[i]->client, 100));
    }
    // Waiting begins once both loops exist. Waiting inside the sending loop would stall, as the
    // first handler cannot return before the second packet has arrived.
    for (auto& loop : loops) {
      ASSERT_TRUE(loop->Wait(30000));
      EXPECT_EQ(loop->Result(), TXWR_CHAIN_COMPLETED) << loop->Status().Description().c_str();
    }
  }
  for (int i = 0; i < 2; ++i) {
    // Comparing inside EXPECT_TRUE keeps two strings of some 300000 bytes out of a failure
    // message.
    EXPECT_TRUE(received[i].bytes == sent[i]) << "connection " << i;
    // Both connections use the same folder, so each handler should count its own file and the
    // other's, at least 2.
    EXPECT_GE(received[i].receiveFiles, 2u) << "connection " << i;
  }
  // Destroys both clients and servers now, so that the check below looks at the folder after they
  // are gone.
  links.clear();
  // Each connection's receive files go with it.
  EXPECT_TRUE(m_work.FilesStartingWith("FilePktBuf").empty());
}

}  // namespace
