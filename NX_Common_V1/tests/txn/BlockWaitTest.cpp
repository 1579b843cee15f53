// How a side of the block protocol waits: a peer that handles one block per read still sees
// the block we send after a reset, and a peer that stops acknowledging ends the exchange after
// 30 seconds instead of holding it forever.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_TxnWorker.h"
#include "platform/os/plat_clock.h"
#include "testing/SppPeer.h"
#include "testing/SystemFolder.h"
#include "testing/ThreadGate.h"
#include "testing/TxnHarness.h"

namespace {

using tovalo::testing::AttachChannel;
using tovalo::testing::ChannelOptions;
using tovalo::testing::ConnectLoopback;
using tovalo::testing::FaultyStream;
using tovalo::testing::FunctionHandler;
using tovalo::testing::OneBlockPeer;
using tovalo::testing::SocketPair;
using tovalo::testing::SystemFolder;
using tovalo::testing::TextPacket;
using tovalo::testing::TxnLoopback;
using tovalo::testing::WaitFor;
using tovalo::testing::WorkerLoop;

// Our client asks a peer that serves one block per read; a reset on either side makes the
// client ask again, and the exchange completes. The block that follows our reset goes out in a
// write of its own, the reset's gap after it; the peer sees the two apart when it reads within
// that gap, which the test makes sure of by holding that write until the peer has read the
// reset (a busy machine may schedule the peer's thread later than that).
TEST(BlockWaitTest, OneBlockPerReadPeerCompletesAfterAReset) {
  struct Case {
    const char* name;
    FaultyStream::WriteFault peerFault;
    int32_t peerRefusals;
    size_t requestsServed;
    int32_t resetsAtPeer;
  };
  const Case cases[] = {
      // The peer's answer starts damaged (its writes: three acknowledgements, then the answer's
      // DATA_INIT): our idle client resets, then sends the request again at once.
      {"we reset", FaultyStream::FlipByte(3, 11), 0, 2, 1},
      // The peer answers the first request's DATA_INIT with a reset.
      {"the peer resets", nullptr, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SystemFolder folder;
    SocketPair ends = ConnectLoopback();
    OneBlockPeer peer(new FaultyStream(ends.server.release(), c.peerFault),
                      {.refuseRequests = c.peerRefusals},
                      [](const std::string&) { return std::string("DONE|"); });
    int64_t written = 0;  // by the client, before the write at hand
    int64_t resetWrittenAt = -1;
    std::vector<int64_t> gapsAfterReset;  // real milliseconds from our reset to the next write
    auto watchClient = [&](int32_t, const std::string& bytes) {
      if (resetWrittenAt >= 0) {
        gapsAfterReset.push_back(plat::RealMonotonicMillis() - resetWrittenAt);
        resetWrittenAt = -1;
        EXPECT_TRUE(WaitFor([&] { return peer.BytesRead() >= written; }))
            << "the peer never read our reset";
      }
      if (bytes.size() > 13 && static_cast<uint8_t>(bytes[13]) == SPP_BLOCK_RESET) {
        EXPECT_EQ(bytes.size(), static_cast<size_t>(kSppHeaderSize)) << "the reset goes alone";
        resetWrittenAt = plat::RealMonotonicMillis();
      }
      written += static_cast<int64_t>(bytes.size());
      return bytes;
    };
    NX_TxnWorker client;
    AttachChannel(client, new FaultyStream(ends.client.release(), watchClient),
                  folder.Path("TxnPktBufClient.tmp"), {.installReset = true});
    int resets = 0;
    client.AddHandler(new FunctionHandler(
        "TxnReset", [&](NX_Status& status, NX_TxnWorker& worker, NX_TxnPktBuf&) {
          ++resets;
          return worker.SendPacket(status, new TextPacket("ASK|"), true, 0, nullptr);
        }));
    client.AddHandler(new FunctionHandler(
        "DONE", [](NX_Status&, NX_TxnWorker&, NX_TxnPktBuf&) { return TXWR_CHAIN_COMPLETED; }));
    NX_Status status;
    client.SendPacket(status, new TextPacket("ASK|"), true, 0, nullptr);
    WorkerLoop loop(client, 1000);
    ASSERT_TRUE(loop.Wait(10000)) << "the exchange stalled";
    EXPECT_EQ(loop.Result(), TXWR_CHAIN_COMPLETED) << loop.Status().Description().c_str();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(peer.Requests().size(), c.requestsServed);
    EXPECT_EQ(peer.ResetsReceived(), c.resetsAtPeer);
    EXPECT_EQ(peer.BytesCleared(), 0) << "no block shared a read with another";
    ASSERT_EQ(gapsAfterReset.size(), static_cast<size_t>(c.resetsAtPeer));
    for (int64_t gap : gapsAfterReset) EXPECT_GE(gap, NX_PktRwSpp::kResetGapMillis);
  }
}

// The server stops acknowledging in the middle of a large request: 30 seconds after the
// client's last block the client gives up with a clear text and closes the connection; the
// server meets the disconnection, and its receive files go with the connection.
TEST(BlockWaitTest, PeerThatNeverAcknowledgesEndsTheExchange) {
  plat::VirtualClock clock;
  plat::ScopedClock scoped(clock);
  SystemFolder folder;
  TxnLoopback link(folder.Path(""));
  // The server's writes: the acknowledgements of DATA_INIT and of the first DATA block, then
  // nothing.
  link.ServerStream().SetFault(
      [](int32_t index, const std::string& bytes) { return index < 2 ? bytes : std::string(); });
  NX_Status status;
  link.Client().SendPacket(status, new TextPacket("BIG|" + std::string(120000, 'b')), true, 0,
                           nullptr);
  auto receiveFiles = [&] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Temp().Path())) {
      count += entry.path().filename().string().rfind("FilePktBuf", 0) == 0;
    }
    return count;
  };

  WorkerLoop server(link.Server(), 10);
  {
    WorkerLoop client(link.Client(), 1000);
    // Wait until the server holds the second block: the client now waits for its
    // acknowledgement.
    for (int i = 0; i < 500 && link.ServerStream().Writes().size() < 3; ++i) {
      plat::RealSleepMillis(10);
    }
    ASSERT_EQ(link.ServerStream().Writes().size(), 3u);
    EXPECT_EQ(receiveFiles(), 1);
    // The client notes the time of its last block on its own thread once the write is done,
    // which a loaded machine may delay past the first step of the clock: step on until it
    // gives up.
    bool gaveUp = false;
    for (int step = 0; step < 10 && !gaveUp; ++step) {
      clock.Advance(NX_PktRwSpp::kAckTimeoutMillis);
      gaveUp = client.Wait(1000);
    }
    ASSERT_TRUE(gaveUp) << "the client still waits";
    EXPECT_EQ(client.Result(), TXWR_ERROR);
    EXPECT_EQ(client.Status().Description(),
              "The other side stopped answering: no acknowledgement for 30 seconds.");
  }
  link.Client().DeleteChannel();  // the conversation ends and closes the connection
  ASSERT_TRUE(server.Wait(5000));
  EXPECT_EQ(server.Status().Description(), "Other side disconnected.");
  link.Server().DeleteChannel();
  EXPECT_EQ(receiveFiles(), 0);
}

}  // namespace
