// Whole exchanges between a client worker and a server worker, each on its own thread, over
// loopback TCP.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <set>
#include <string>

#include "NX_Common_V1/NX_PktSink.h"
#include "NX_Common_V1/NX_TxnWorker.h"
#include "platform/net/plat_net.h"
#include "testing/ForkedHolder.h"
#include "testing/SystemFolder.h"
#include "testing/TxnHarness.h"

namespace {

using tovalo::testing::FaultyStream;
using tovalo::testing::FunctionHandler;
using tovalo::testing::PacketBytes;
using tovalo::testing::SystemFolder;
using tovalo::testing::TextPacket;
using tovalo::testing::TxnLoopback;

FunctionHandler* Answering(const char* type, int32_t result) {
  return new FunctionHandler(type,
                             [result](NX_Status&, NX_TxnWorker&, NX_TxnPktBuf&) { return result; });
}

// A request of `size` bytes from the client, answered by the server with the byte count.
struct SizeCase {
  int64_t size;
  int32_t dataBlocks;
  bool inFiles;
};

TEST(TxnLoopbackTest, PacketsAroundTheBlockAndFileSizes) {
  const SizeCase cases[] = {
      {6, 1, false},    {19999, 1, false}, {20000, 1, true},
      {50000, 1, true}, {50001, 2, true},  {2500000, 50, true},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.size);
    SystemFolder folder;
    TxnLoopback link(folder.Path(""));
    std::string request = "SIZE|" + std::string(static_cast<size_t>(c.size - 5), 'x');
    for (size_t i = 5; i < request.size(); i += 7919) request[i] = static_cast<char>(i);

    std::string received;
    int chunkFiles = -1;
    int leftAfterRead = -1;
    link.Server().AddHandler(new FunctionHandler(
        "SIZE", [&](NX_Status& status, NX_TxnWorker& worker, NX_TxnPktBuf& packet) {
          auto& wrapped = dynamic_cast<NX_TxnPktBufFromSource&>(packet);
          bool inFiles = dynamic_cast<NX_FilePktSink*>(wrapped.Source()) != nullptr;
          EXPECT_EQ(inFiles, c.inFiles);
          auto count = [&] {
            int n = 0;
            for (auto& entry : std::filesystem::directory_iterator(folder.Temp().Path())) {
              n += entry.path().filename().string().rfind("FilePktBuf", 0) == 0;
            }
            return n;
          };
          chunkFiles = count();
          received = PacketBytes(status, packet);
          leftAfterRead = count();
          return worker.SendPacket(status, new TextPacket("DONE|"), true, 0, nullptr);
        }));
    link.Client().AddHandler(Answering("DONE", TXWR_CHAIN_COMPLETED));
    NX_Status status;
    link.Client().SendPacket(status, new TextPacket(request), true, 0, nullptr);
    ASSERT_EQ(link.Run(status), TXWR_CHAIN_COMPLETED) << status.Description().c_str();
    EXPECT_TRUE(received == request);

    int dataBlocks = 0;
    for (const std::string& block : link.ClientStream().Writes()) {
      if (static_cast<uint8_t>(block[13]) != SPP_BLOCK_DATA) continue;
      ++dataBlocks;
      uint32_t length = (uint32_t{static_cast<uint8_t>(block[4])} << 24) |
                        (uint32_t{static_cast<uint8_t>(block[5])} << 16) |
                        (uint32_t{static_cast<uint8_t>(block[6])} << 8) |
                        static_cast<uint8_t>(block[7]);
      EXPECT_EQ(length + 15, block.size());
    }
    EXPECT_EQ(dataBlocks, c.dataBlocks);
    EXPECT_EQ(chunkFiles, c.inFiles ? static_cast<int>((c.size + 999999) / 1000000) : 0);
    EXPECT_EQ(leftAfterRead, 0) << "chunks are deleted as they are read";
  }
}

// Faults on the client's writes (0 DATA_INIT, 1 the first DATA block, ...): each is repaired
// and the server receives the request intact.
TEST(TxnLoopbackTest, DamagedOrShortBlocksAreRepaired) {
  struct Case {
    const char* name;
    FaultyStream::WriteFault fault;
  };
  const Case cases[] = {
      {"flipped payload byte", FaultyStream::FlipByte(1, 1000)},
      {"flipped header byte", FaultyStream::FlipByte(2, 6)},
      {"block cut short", FaultyStream::Truncate(1, 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SystemFolder folder;
    TxnLoopback link(folder.Path(""));
    link.ClientStream().SetFault(c.fault);
    std::string request = "BIG|" + std::string(120000, 'b');
    std::string received;
    link.Server().AddHandler(new FunctionHandler(
        "BIG", [&](NX_Status& status, NX_TxnWorker& worker, NX_TxnPktBuf& packet) {
          received = PacketBytes(status, packet);
          return worker.SendPacket(status, new TextPacket("DONE|"), true, 0, nullptr);
        }));
    link.Client().AddHandler(Answering("DONE", TXWR_CHAIN_COMPLETED));
    NX_Status status;
    link.Client().SendPacket(status, new TextPacket(request), true, 0, nullptr);
    ASSERT_EQ(link.Run(status), TXWR_CHAIN_COMPLETED) << status.Description().c_str();
    EXPECT_TRUE(received == request);
    // DATA_INIT, three DATA, DATA_END, three acknowledgements of the answer, and one repeat.
    EXPECT_EQ(link.ClientStream().Writes().size(), 8u + 1u);
  }
}

// A protocol reset reaches the client's handlers as "TxnReset"; the client restarts.
TEST(TxnLoopbackTest, ResetReachesTheClientAsTxnReset) {
  SystemFolder folder;
  TxnLoopback link(folder.Path(""));
  // The first block of the server's answer arrives damaged; the idle client answers it
  // with a reset.
  link.ServerStream().SetFault([](int32_t index, const std::string& bytes) {
    if (index == 3) {  // server writes: ACK, ACK, ACK (request), DATA_INIT of the answer
      std::string confused = bytes;
      confused[13] = static_cast<char>(SPP_BLOCK_DATA_END);
      return confused;
    }
    return bytes;
  });
  int requests = 0;
  int resets = 0;
  link.Server().AddHandler(
      new FunctionHandler("ASK", [&](NX_Status& status, NX_TxnWorker& worker, NX_TxnPktBuf&) {
        ++requests;
        return worker.SendPacket(status, new TextPacket("DONE|"), true, 0, nullptr);
      }));
  link.Client().AddHandler(
      new FunctionHandler("TxnReset", [&](NX_Status& status, NX_TxnWorker& worker, NX_TxnPktBuf&) {
        ++resets;
        return worker.SendPacket(status, new TextPacket("ASK|"), true, 0, nullptr);
      }));
  link.Client().AddHandler(Answering("DONE", TXWR_CHAIN_COMPLETED));
  NX_Status status;
  link.Client().SendPacket(status, new TextPacket("ASK|"), true, 0, nullptr);
  ASSERT_EQ(link.Run(status), TXWR_CHAIN_COMPLETED) << status.Description().c_str();
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(requests, 2);
}

// The ports the tests' servers listen on: never one the kernel hands out by itself (another
// test's listener on port 0 or a client's connection could take it before the server binds
// it), never the same one twice, in one program or in two running at once.
TEST(FreePortTest, PortsAreOutsideTheKernelsRangeAndReservedForTheirProgram) {
  const auto [low, high] = tovalo::testing::EphemeralPortRange();
  std::set<uint16_t> ours;
  for (int i = 0; i < 50; ++i) {
    const uint16_t port = tovalo::testing::FreePort();
    EXPECT_TRUE(port < low || port > high) << port;
    EXPECT_TRUE(ours.insert(port).second) << port << " handed out twice";
  }
  // A listener on port 0 takes no port that was handed out.
  plat::SocketHandle listener = plat::kInvalidSocket;
  ASSERT_EQ(plat::SocketCreate(&listener), 0);
  ASSERT_EQ(plat::SocketBindAny(listener, 0), 0);
  uint16_t kernels = 0;
  ASSERT_EQ(plat::SocketLocalPort(listener, &kernels), 0);
  EXPECT_EQ(ours.count(kernels), 0u);
  plat::SocketClose(listener);

  // Another program running at the same time holds ports of its own: a child takes 200, and
  // 400 more here miss them all (by chance about five of them would meet).
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  tovalo::testing::ForkedHolder other(
      [&pipeEnds] {
        uint16_t taken[200];
        for (uint16_t& port : taken) port = tovalo::testing::FreePort();
        return ::write(pipeEnds[1], taken, sizeof taken) == static_cast<ssize_t>(sizeof taken);
      },
      [] {});
  ASSERT_TRUE(other.Took());
  uint16_t theirs[200];
  ASSERT_EQ(::read(pipeEnds[0], theirs, sizeof theirs), static_cast<ssize_t>(sizeof theirs));
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  const std::set<uint16_t> held(std::begin(theirs), std::end(theirs));
  for (int i = 0; i < 400; ++i) {
    const uint16_t port = tovalo::testing::FreePort();
    EXPECT_EQ(held.count(port), 0u) << port << " is the other program's";
  }
  other.Release();
}

}  // namespace
