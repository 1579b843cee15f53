// A sync response carrying a 20 MB "UsrToPda.tfr", received by the Txn client (its rounds on its
// own thread, the block protocol with the sync programs' settings, the device's reading of the
// response that keeps the file beside its target and moves it in place, flushed), from a small
// server worker of this program on an accepted loopback socket; against a plain socket copy of
// the same bytes into a file that is flushed too, in the same run, in pairs: one response and one
// copy next to each other, the one that goes first taking turns (BenchSupport.h). The merge is
// left out. The ratio of every pair is printed at the end, with each side's median speed
// (bench/txn_block_bench gives the block protocol's own ratio).
//
//   txn_client_bench [--benchmark_repetitions=N]   (default 9 pairs)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NX_Common_V1/NX_PktRw.h"
#include "NX_Common_V1/NX_Socket.h"
#include "NX_Common_V1/NX_TxnWorker.h"
#include "bench/BenchSupport.h"
#include "platform/net/plat_net.h"
#include "sync/DeviceLogonResponse.h"
#include "sync/MRX_Message.h"
#include "sync/TxnClient.h"

namespace {

constexpr int64_t kFileBytes = 20 << 20;

const std::string& Folder() {
  static const std::string folder = [] {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("tovalo-client-bench-" + std::to_string(::getpid())))
                                 .string();
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// The file the server sends, made once.
const std::string& SentFile() {
  static const std::string path = [] {
    const std::string file = Folder() + "/Joe_UsrToPda.tfr";
    std::vector<char> data(static_cast<size_t>(kFileBytes));
    uint32_t x = 12345;
    for (char& c : data) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 24);
    }
    const int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
      std::abort();
    }
    ::close(fd);
    return file;
  }();
  return path;
}

// A listener on a free port; the accepted end is handed to the serving thread.
struct Listener {
  Listener() {
    plat::SocketCreate(&socket);
    plat::SocketBindAny(socket, 0);
    plat::SocketListen(socket, -1);
    plat::SocketLocalPort(socket, &port);
  }
  ~Listener() { plat::SocketClose(socket); }
  std::unique_ptr<NX_Socket> Accept() const {
    plat::SocketHandle accepted = plat::kInvalidSocket;
    uint32_t address = 0;
    uint16_t peerPort = 0;
    while (plat::SocketAccept(socket, &accepted, &address, &peerPort) == plat::kWsaWouldBlock) {
      int32_t ready = 0;
      plat::SocketWait(socket, plat::kWaitReadable, 100, &ready);
    }
    return std::make_unique<NX_Socket>(accepted);
  }
  plat::SocketHandle socket = plat::kInvalidSocket;
  uint16_t port = 0;
};

// The server: answers one logon request with the file, then serves until the client goes.
class AnswerHandler : public NX_TxnHandler {
 public:
  int32_t HandleEvent(NX_Status& status, NX_TxnPktBuf* packet, bool) override {
    MRX_LOGON_REQ request(this);
    if (!request.Read(status, *packet)) return TXWR_ERROR;
    auto* response = new MRX_LOGON_RESP(this);
    if (!response->AddAttachment(status, NX_Path(SentFile().c_str()), "UsrToPda.tfr")) {
      delete response;
      return TXWR_ERROR;
    }
    return Owner()->SendPacket(status, response, true, 0, nullptr);
  }
};

void Serve(const Listener& listener) {
  NX_TxnWorker worker;
  worker.SetChannel(new NX_TxnChannel(new NX_PktRwSpp(
      listener.Accept().release(), TxnClient::kBlockSize, TxnClient::kFileThreshold,
      (Folder() + "/FilePktBuf.tmp").c_str(), false)));
  worker.AddHandler(new AnswerHandler);
  NX_Status status;
  while (status.IsGood()) worker.WaitAndPoll(status, 10);
}

// The client's worker: the request, then the response read as a device reads it.
class BenchWorker : public NX_TxnHandler {
 public:
  int32_t Start(NX_Status& status) override {
    auto* request = new MRX_LOGON_REQ(this);
    request->PdaName = "Joe";
    request->DeviceType = "PocketPC";
    return Owner()->SendPacket(status, request, true, 0, nullptr);
  }
  int32_t HandleEvent(NX_Status& status, NX_TxnPktBuf* packet, bool) override {
    DeviceLogonResponse response(this, NX_Path((Folder() + "/UsrToPdaTfr.tfr").c_str()),
                                 NX_Path((Folder() + "/TovaloUpgrade.exe").c_str()), NX_Path());
    if (!response.Read(status, *packet)) return TXWR_ERROR;
    return response.Kept(DeviceLogonResponse::kUsrToPdaName) ? TXWR_CHAIN_COMPLETED : TXWR_ERROR;
  }
};

class BenchVariant : public TxnClientVariant {
 public:
  explicit BenchVariant(uint16_t port) : m_port(port) {}
  bool Connect(NX_Status& status, TcpClientConnection& socket, const TxnClient&) override {
    socket.Connect(status, "127.0.0.1", m_port);
    return status.IsGood();
  }
  NX_Path BufferFile() const override { return NX_Path((Folder() + "/TxnPktBuf.tmp").c_str()); }
  NX_TxnHandler* NewSyncWorker() override { return new BenchWorker; }
  int32_t StartSyncWorker(NX_Status& status, NX_TxnHandler& worker, bool, bool) override {
    return worker.Start(status);
  }

 private:
  uint16_t m_port;
};

// One sync response received by the Txn client.
bench::Work TxnClientResponse() {
  SentFile();
  return [] {
    Listener listener;
    std::thread server([&] { Serve(listener); });
    {
      TxnClient client(std::make_unique<BenchVariant>(listener.port), TxnClient::kSync, false,
                       false);
      NX_Status status;
      if (!client.Start(status) || !client.Join(plat::kInfinite) || status.Failed() ||
          client.LastResult() != TXWR_CHAIN_COMPLETED) {
        std::fprintf(stderr, "the response was not received: %s\n", status.Description().c_str());
        std::exit(1);
      }
    }
    server.join();
  };
}

// The same bytes through a plain socket into a file, flushed.
bench::Work PlainSocketCopy() {
  auto data = std::make_shared<std::vector<char>>(static_cast<size_t>(kFileBytes));
  {
    const int fd = ::open(SentFile().c_str(), O_RDONLY);
    if (fd < 0 || ::read(fd, data->data(), data->size()) != static_cast<ssize_t>(data->size())) {
      std::abort();
    }
    ::close(fd);
  }
  return [data] {
    const std::string target = Folder() + "/PlainCopy.tfr";
    Listener listener;
    std::thread sender([&] {
      std::unique_ptr<NX_Socket> socket = listener.Accept();
      NX_Status status;
      for (int64_t sent = 0; sent < kFileBytes && status.IsGood();) {
        const int32_t piece = static_cast<int32_t>(std::min<int64_t>(50000, kFileBytes - sent));
        socket->Write(status, data->data() + sent, piece);
        sent += piece;
      }
    });
    NX_Socket client;
    NX_Status status;
    client.Connect(status, "127.0.0.1", listener.port);
    const int fd = ::open(target.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    std::vector<char> buffer(1 << 20);
    for (int64_t got = 0; got < kFileBytes && status.IsGood();) {
      client.WaitReadable(status, 1000);
      const int32_t count =
          client.ReadAvailable(status, buffer.data(), static_cast<int32_t>(buffer.size()));
      if (count > 0 && ::write(fd, buffer.data(), static_cast<size_t>(count)) != count) break;
      got += count;
    }
    ::fsync(fd);
    ::close(fd);
    sender.join();
  };
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = bench::WithInterleaving(argc, argv);
  bench::RegisterPairs("Response/txn-client-and-plain", TxnClientResponse, PlainSocketCopy,
                       bench::RepetitionsAsked(args, 9));
  bench::RunRegistered(args);
  const bench::PairedRuns& pairs = bench::Pairs()["Response/txn-client-and-plain"];
  std::printf("\n20 MB response: Txn client %.0f MB/s, plain socket copy %.0f MB/s (medians)\n",
              pairs.MedianSystem() > 0 ? kFileBytes / pairs.MedianSystem() / 1e6 : 0.0,
              pairs.MedianReference() > 0 ? kFileBytes / pairs.MedianReference() / 1e6 : 0.0);
  pairs.Print("  Txn client time / plain copy time");
  return 0;
}
