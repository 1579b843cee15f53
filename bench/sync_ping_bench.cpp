// 1000 pings one after the other, each on a connection of its own through the sync server's
// listener (connect, the ping through the block protocol, close), against a plain TCP connect,
// request, reply and close of the same bytes in the same run. The program prints the median
// time of each and their ratio; a blind sleep in the accept or event loop shows as a far larger
// ratio.
//
// A third case serves the plain exchange on a thread started for each connection, as the sync
// server serves each connection: it tells how much of the ping's time is the start of a thread.
//
// A ping hands the line between its threads a dozen times (one acknowledged block after
// another). On a virtual machine whose idle processors wake slowly, each hand-over to another
// processor may wait milliseconds, which then sets the median; run the program on one processor
// (taskset -c 2 ...) to measure the code rather than the wake-ups.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Admin/AP_SyncServer.h"
#include "NX_Common_V1/NX_PktRw.h"
#include "NX_Common_V1/NX_Registry.h"
#include "platform/net/plat_net.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_process.h"
#include "sync/Ping.h"
#include "sync/TcpClientConnection.h"

namespace {

constexpr int kPings = 1000;

using Clock = std::chrono::steady_clock;

// The bytes of the ping exchange as the client wrote and read them, and the time of each run.
std::string g_request;
std::string g_reply;
std::vector<double> g_pingMicros;
std::vector<double> g_plainMicros;
std::vector<double> g_threadedMicros;

double Micros(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The value below which the given part of the values lie.
double Quantile(std::vector<double> values, double part) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(part * static_cast<double>(values.size() - 1))];
}

double Median(const std::vector<double>& values) {
  return Quantile(values, 0.5);
}

// A client stream that keeps what passes through it (for the reference's bytes).
class RecordingStream : public NX_Stream {
 public:
  explicit RecordingStream(NX_Stream* inner, bool record) : m_inner(inner), m_record(record) {}
  int32_t Handle() const override { return m_inner->Handle(); }
  int32_t WaitAvailable(NX_Status& status, int32_t timeoutMillis) override {
    return m_inner->WaitAvailable(status, timeoutMillis);
  }
  int32_t Read(NX_Status& status, int32_t reserved, void* buffer, int32_t length) override {
    return Kept(g_reply, buffer, m_inner->Read(status, reserved, buffer, length));
  }
  bool WaitReadable(NX_Status& status, int32_t timeoutMillis) override {
    return m_inner->WaitReadable(status, timeoutMillis);
  }
  int32_t ReadAvailable(NX_Status& status, void* buffer, int32_t length) override {
    return Kept(g_reply, buffer, m_inner->ReadAvailable(status, buffer, length));
  }
  int32_t Write(NX_Status& status, const void* buffer, int32_t length) override {
    return Kept(g_request, buffer, m_inner->Write(status, buffer, length));
  }

 private:
  int32_t Kept(std::string& into, const void* bytes, int32_t count) {
    if (m_record && count > 0) into.append(static_cast<const char*>(bytes), count);
    return count;
  }

  std::unique_ptr<NX_Stream> m_inner;
  bool m_record;
};

// One ping on a connection of its own, as the ping utility and a device make it.
bool PingOnce(uint16_t port, const std::string& folder, bool record) {
  auto* socket = new TcpClientConnection;
  NX_Status status;
  socket->Connect(status, "127.0.0.1", port);
  if (status.Failed()) {
    delete socket;
    return false;
  }
  NX_TxnWorker client;
  auto* protocol =
      new NX_PktRwSpp(new RecordingStream(socket, record), TxnServer::kBlockSize,
                      TxnServer::kFileThreshold, (folder + "/TxnPktBufClient.tmp").c_str(), false);
  auto* channel = new NX_TxnChannel(protocol);
  channel->SetOutgoing(new NX_TxnResetPkt, true);
  client.SetChannel(channel);
  auto* ping = new MRX_PING_WORKER;
  client.AddHandler(ping);
  int32_t result = ping->Start(status);
  while (status.IsGood() && result != TXWR_CHAIN_COMPLETED && result != TXWR_ERROR) {
    result = client.WaitAndPoll(status, 100);
  }
  return result == TXWR_CHAIN_COMPLETED;
}

void BM_PingThroughListener(benchmark::State& state) {
  const std::string folder = plat::WorkFolder();
  const uint16_t port = static_cast<uint16_t>(state.range(0));
  g_request.clear();
  g_reply.clear();
  if (!PingOnce(port, folder, true)) state.SkipWithError("the first ping failed");
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (!PingOnce(port, folder, false)) state.SkipWithError("a ping failed");
    g_pingMicros.push_back(Micros(start));
  }
}

// Reads exactly count bytes; false when the connection ends first.
bool ReadExactly(plat::SocketHandle socket, size_t count) {
  std::string buffer(count, '\0');
  size_t got = 0;
  while (got < count) {
    int32_t ready = 0;
    plat::SocketWait(socket, plat::kWaitReadable, 5000, &ready);
    int32_t received = 0;
    const int32_t error = plat::SocketReceive(socket, buffer.data() + got,
                                              static_cast<int32_t>(count - got), &received);
    if (error == plat::kWsaWouldBlock) continue;
    if (error != 0 || received == 0) return false;
    got += static_cast<size_t>(received);
  }
  return true;
}

bool WriteAll(plat::SocketHandle socket, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    int32_t count = 0;
    const int32_t error = plat::SocketSend(socket, bytes.data() + sent,
                                           static_cast<int32_t>(bytes.size() - sent), &count);
    if (error == plat::kWsaWouldBlock) {
      int32_t ready = 0;
      plat::SocketWait(socket, plat::kWaitWritable, 5000, &ready);
      continue;
    }
    if (error != 0) return false;
    sent += static_cast<size_t>(count);
  }
  return true;
}

void Serve(plat::SocketHandle accepted) {
  plat::SocketSetNonBlocking(accepted, true);
  if (ReadExactly(accepted, g_request.size())) WriteAll(accepted, g_reply);
  plat::SocketClose(accepted);
}

// The reference: a plain server thread that takes the request's bytes and answers with the
// reply's on each connection (or, with range(0) set, on a thread started for the connection);
// the client connects, writes, reads and closes.
void BM_PlainExchange(benchmark::State& state) {
  const bool threadPerConnection = state.range(0) != 0;
  std::vector<double>& times = threadPerConnection ? g_threadedMicros : g_plainMicros;
  plat::SocketHandle listener = plat::kInvalidSocket;
  uint16_t port = 0;
  plat::SocketCreate(&listener);
  plat::SocketBindAny(listener, 0);
  plat::SocketListen(listener, -1);
  plat::SocketLocalPort(listener, &port);
  std::thread server([&] {
    for (;;) {
      plat::SocketHandle accepted = plat::kInvalidSocket;
      uint32_t address = 0;
      uint16_t peerPort = 0;
      if (plat::SocketAccept(listener, &accepted, &address, &peerPort) != 0) return;
      if (threadPerConnection) {
        std::thread(Serve, accepted).detach();
      } else {
        Serve(accepted);
      }
    }
  });
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    TcpClientConnection client;
    NX_Status status;
    client.Connect(status, "127.0.0.1", port);
    if (status.Failed() || !WriteAll(client.Handle(), g_request) ||
        !ReadExactly(client.Handle(), g_reply.size())) {
      state.SkipWithError("the plain exchange failed");
    }
    client.Shutdown();
    times.push_back(Micros(start));
  }
  plat::SocketShutdown(listener, 2);
  plat::SocketClose(listener);
  server.join();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = (std::filesystem::temp_directory_path() /
                              ("tovalo-ping-bench-" + std::to_string(plat::CurrentProcessId())))
                                 .string();
  std::filesystem::create_directories(folder);
  plat::SetWorkFolder(folder);
  plat::SocketHandle probe = plat::kInvalidSocket;
  uint16_t port = 0;
  plat::SocketCreate(&probe);
  plat::SocketBindAny(probe, 0);
  plat::SocketLocalPort(probe, &port);
  plat::SocketClose(probe);
  NX_Status status;
  NX_Registry(AP_kProductKey).SetString(status, "Server_HostPort", std::to_string(port).c_str());
  if (!ServerStart(status)) {
    std::fprintf(stderr, "the sync server did not start: %s\n", status.Description().c_str());
    return 1;
  }

  benchmark::RegisterBenchmark("BM_PingThroughListener", BM_PingThroughListener)
      ->Arg(port)
      ->Iterations(kPings)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_PlainExchange", BM_PlainExchange)
      ->ArgName("threadPerConnection")
      ->Arg(0)
      ->Arg(1)
      ->Iterations(kPings)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  ServerStop(status, false);
  ServerJoinRetiring();
  std::filesystem::remove_all(folder);
  const double ping = Median(g_pingMicros);
  const double plain = Median(g_plainMicros);
  const double threaded = Median(g_threadedMicros);
  std::printf(
      "ping through the listener: median %.1f us (10%%: %.1f, 90%%: %.1f)\n"
      "plain exchange of the same %zu + %zu bytes: median %.1f us\n"
      "the same on a thread per connection: median %.1f us (90%%: %.1f)\n"
      "ratio of the medians, ping to plain exchange: %.2f (target: at most 10); to the "
      "exchange on a thread per connection: %.2f\n",
      ping, Quantile(g_pingMicros, 0.1), Quantile(g_pingMicros, 0.9), g_request.size(),
      g_reply.size(), plain, threaded, Quantile(g_threadedMicros, 0.9),
      plain > 0 ? ping / plain : 0.0, threaded > 0 ? ping / threaded : 0.0);
  return 0;
}
