// One 64 MB packet through the block protocol over loopback TCP (50000-byte blocks, each
// acknowledged), against a plain socket copy of the same bytes in the same run, in pairs: one
// packet of each next to each other, the one that goes first taking turns (BenchSupport.h). The
// ratio of every pair is printed at the end, with each side's median speed.
//
// Packet/read-back-and-plain is the whole way as the sync programs go: received into chunk files
// (their file threshold of 20000 bytes), then read back by the receiver, which deletes the files
// as it goes. Packet/received-and-plain stops once the receiver holds the complete packet.
//
//   txn_block_bench [--benchmark_repetitions=N]   (default 9 pairs)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NX_Common_V1/NX_PktRw.h"
#include "NX_Common_V1/NX_Socket.h"
#include "NX_Common_V1/NX_Txn.h"
#include "bench/BenchSupport.h"
#include "platform/net/plat_net.h"

namespace {

constexpr int64_t kPacketBytes = 64 << 20;

const std::vector<char>& Payload() {
  static const std::vector<char> bytes = [] {
    std::vector<char> data(static_cast<size_t>(kPacketBytes));
    uint32_t x = 12345;
    for (char& c : data) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 24);
    }
    std::memcpy(data.data(), "BENCH|", 6);
    return data;
  }();
  return bytes;
}

class PayloadPacket : public NX_TxnPktBuf {
 public:
  int64_t Size() override { return kPacketBytes; }
  int32_t Read(NX_Status&, int64_t offset, void* buffer, int32_t length) override {
    NX_TxnCopyOut state(offset, buffer, length);
    TxnCopyOut(state, Payload().data(), Payload().data() + Payload().size());
    return state.Written();
  }
};

struct Pair {
  std::unique_ptr<NX_Socket> client;
  std::unique_ptr<NX_Socket> server;
};

Pair Connect() {
  Pair pair;
  plat::SocketHandle listener = plat::kInvalidSocket;
  uint16_t port = 0;
  plat::SocketCreate(&listener);
  plat::SocketBindAny(listener, 0);
  plat::SocketListen(listener, -1);
  plat::SocketLocalPort(listener, &port);
  pair.client = std::make_unique<NX_Socket>();
  NX_Status status;
  pair.client->Connect(status, "127.0.0.1", port);
  plat::SocketHandle accepted = plat::kInvalidSocket;
  uint32_t address = 0;
  uint16_t peerPort = 0;
  while (plat::SocketAccept(listener, &accepted, &address, &peerPort) == plat::kWsaWouldBlock) {
  }
  pair.server = std::make_unique<NX_Socket>(accepted);
  plat::SocketClose(listener);
  return pair;
}

// Polls until done() or the status fails.
template <class Done>
void Drive(NX_PktRwSpp& protocol, NX_Status& status, Done done) {
  while (!done() && status.IsGood()) {
    bool readable = protocol.Stream()->WaitReadable(status, 1000);
    protocol.Poll(status, readable);
  }
}

// The plain copy of the packet's bytes from one socket to the other.
void PlainSocketCopy(bench::SideRun& run) {
  Payload();
  for (auto _ : run) {
    Pair pair = Connect();
    const double seconds = bench::SecondsOf([&] {
      std::thread reader([&] {
        NX_Status status;
        std::vector<char> buffer(1 << 20);
        int64_t got = 0;
        while (got < kPacketBytes && status.IsGood()) {
          int32_t count =
              pair.server->Read(status, 0, buffer.data(), static_cast<int32_t>(buffer.size()));
          got += count;
        }
      });
      NX_Status status;
      for (int64_t sent = 0; sent < kPacketBytes;) {
        int32_t piece = static_cast<int32_t>(std::min<int64_t>(50000, kPacketBytes - sent));
        pair.client->Write(status, Payload().data() + sent, piece);
        sent += piece;
      }
      reader.join();
    });
    run.SetIterationTime(seconds);
  }
}

// The packet through the block protocol, with the receiver reading it back or not; a packet
// that was not read back is dropped untimed.
void BlockProtocolPacket(bench::SideRun& run, bool readBack) {
  const int32_t fileThreshold = 20000;
  Payload();
  std::string folder =
      (std::filesystem::temp_directory_path() / ("tovalo-bench-" + std::to_string(::getpid())))
          .string();
  std::filesystem::create_directories(folder);
  NX_PktRwSpp::SetBlockSize(NX_PktRwSpp::kSyncBlockSize);
  for (auto _ : run) {
    Pair pair = Connect();
    std::unique_ptr<NX_TxnPktBufFromSource> packet;
    NX_Status status;
    const double seconds = bench::SecondsOf([&] {
      NX_PktRwSpp sender(pair.client.release(), fileThreshold,
                         (folder + "/TxnPktBufClient.tmp").c_str(), false);
      NX_PktRwSpp receiver(pair.server.release(), fileThreshold,
                           (folder + "/FilePktBuf.tmp").c_str(), false);
      std::thread receiving([&] {
        NX_Status received;
        Drive(receiver, received, [&] { return receiver.IsComplete(); });
        bool owns = false;
        NX_PktSource* source = receiver.TakeIncoming(&owns);
        packet = std::make_unique<NX_TxnPktBufFromSource>(source, owns);
        if (!readBack) return;
        std::vector<char> buffer(1 << 20);
        for (int64_t offset = 0; offset < kPacketBytes && received.IsGood();) {
          int32_t count =
              packet->Read(received, offset, buffer.data(), static_cast<int32_t>(buffer.size()));
          if (count <= 0) break;
          offset += count;
        }
      });
      sender.Send(status, new NX_PktSourceFromTxn(new PayloadPacket, true), true);
      Drive(sender, status, [&] { return sender.IsSent(); });
      receiving.join();
    });
    if (status.Failed()) run.SkipWithError(status.Description().c_str());
    packet.reset();
    run.SetIterationTime(seconds);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = bench::WithInterleaving(argc, argv);
  const int repetitions = bench::RepetitionsAsked(args, 9);
  bench::RegisterSidePairs(
      "Packet/read-back-and-plain", repetitions,
      [](bench::SideRun& run) { BlockProtocolPacket(run, true); }, PlainSocketCopy);
  bench::RegisterSidePairs(
      "Packet/received-and-plain", repetitions,
      [](bench::SideRun& run) { BlockProtocolPacket(run, false); }, PlainSocketCopy);
  bench::RunRegistered(args);
  std::printf("\nblock protocol time / plain socket copy time, 64 MB\n");
  for (const char* name : {"Packet/read-back-and-plain", "Packet/received-and-plain"}) {
    const bench::PairedRuns& pairs = bench::Pairs()[name];
    std::printf("  %s: block protocol %.0f MB/s, plain copy %.0f MB/s (medians)\n", name,
                pairs.MedianSystem() > 0 ? kPacketBytes / pairs.MedianSystem() / 1e6 : 0.0,
                pairs.MedianReference() > 0 ? kPacketBytes / pairs.MedianReference() / 1e6 : 0.0);
    pairs.Print(std::string("  ") + name);
  }
  return 0;
}
