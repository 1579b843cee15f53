// One 64 MB packet through the block protocol over loopback TCP (50000-byte blocks, each
// acknowledged), against a plain socket copy of the same bytes in the same run. Compare the
// bytes_per_second figures.
//
// BM_BlockProtocolPacket/readback:1 is the whole way as the sync programs go: received into
// chunk files (their file threshold of 20000 bytes), then read back by the receiver, which
// deletes the files as it goes. readback:0 stops once the receiver holds the complete packet.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NX_Common_V1/NX_PktRw.h"
#include "NX_Common_V1/NX_Socket.h"
#include "NX_Common_V1/NX_Txn.h"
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

void BM_PlainSocketCopy(benchmark::State& state) {
  Payload();
  for (auto _ : state) {
    Pair pair = Connect();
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
  }
  state.SetBytesProcessed(state.iterations() * kPacketBytes);
}

void BM_BlockProtocolPacket(benchmark::State& state) {
  const bool readBack = state.range(0) != 0;
  const int32_t fileThreshold = 20000;
  Payload();
  std::string folder =
      (std::filesystem::temp_directory_path() / ("tovalo-bench-" + std::to_string(::getpid())))
          .string();
  std::filesystem::create_directories(folder);
  NX_PktRwSpp::SetBlockSize(NX_PktRwSpp::kSyncBlockSize);
  for (auto _ : state) {
    Pair pair = Connect();
    NX_PktRwSpp sender(pair.client.release(), fileThreshold,
                       (folder + "/TxnPktBufClient.tmp").c_str(), false);
    NX_PktRwSpp receiver(pair.server.release(), fileThreshold, (folder + "/FilePktBuf.tmp").c_str(),
                         false);
    std::unique_ptr<NX_TxnPktBufFromSource> packet;
    std::thread receiving([&] {
      NX_Status status;
      Drive(receiver, status, [&] { return receiver.IsComplete(); });
      bool owns = false;
      NX_PktSource* source = receiver.TakeIncoming(&owns);
      packet = std::make_unique<NX_TxnPktBufFromSource>(source, owns);
      if (!readBack) return;
      std::vector<char> buffer(1 << 20);
      for (int64_t offset = 0; offset < kPacketBytes && status.IsGood();) {
        int32_t count =
            packet->Read(status, offset, buffer.data(), static_cast<int32_t>(buffer.size()));
        if (count <= 0) break;
        offset += count;
      }
    });
    NX_Status status;
    sender.Send(status, new NX_PktSourceFromTxn(new PayloadPacket, true), true);
    Drive(sender, status, [&] { return sender.IsSent(); });
    receiving.join();
    if (status.Failed()) state.SkipWithError(status.Description().c_str());
    state.PauseTiming();  // a packet that was not read back is dropped untimed
    packet.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kPacketBytes);
  std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_PlainSocketCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BlockProtocolPacket)
    ->ArgName("readback")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_MAIN();
