// Test support for the Txn protocol: a connected pair of sockets over loopback TCP, a stream
// that damages what passes through it by script, a small packet and a handler made of a
// function, and TxnLoopback: a client worker and a server worker, each running its event loop
// on its own thread over one loopback connection.
//
// Typical use:
//   SystemFolder folder;
//   TxnLoopback link(folder.Path(""));
//   link.Server().AddHandler(new FunctionHandler("PING", ...answer...));
//   link.Client().AddHandler(new FunctionHandler("PONG", ...TXWR_CHAIN_COMPLETED...));
//   link.Client().SendPacket(status, new TextPacket("PING|"), true, 0, nullptr);
//   EXPECT_EQ(link.Run(status), TXWR_CHAIN_COMPLETED);
//
// Threads: each loop runs on its own thread from Run until its chain completes, fails or is
// stopped; set up workers and handlers before Run and look at them after it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_PktRw.h"
#include "NX_Common_V1/NX_Socket.h"
#include "NX_Common_V1/NX_Txn.h"
#include "NX_Common_V1/NX_TxnWorker.h"

namespace tovalo::testing {

// Two ends of one loopback TCP connection: client (connected with NX_Socket::Connect) and
// server (accepted, as a listener hands it over).
struct SocketPair {
  std::unique_ptr<NX_Socket> client;
  std::unique_ptr<NX_Socket> server;
};
SocketPair ConnectLoopback();
// A TCP port for a server a test starts on a port of its own: free now, outside the range the
// kernel hands out by itself, and reserved for this program until it ends.
uint16_t FreePort();
// The range the kernel takes ports from by itself (for a bind to port 0, for a connect), first
// and last.
std::pair<uint32_t, uint32_t> EphemeralPortRange();

// Wraps a stream (owned) and passes every write through a fault function, which returns the
// bytes that really go out: the same, changed, fewer, none, or more. Writes are counted from 0;
// each write of the block protocol is one block.
class FaultyStream : public NX_Stream {
 public:
  using WriteFault = std::function<std::string(int32_t index, const std::string& bytes)>;

  explicit FaultyStream(NX_Stream* inner, WriteFault fault = nullptr);

  int32_t Handle() const override { return m_inner->Handle(); }
  int32_t WaitAvailable(NX_Status& status, int32_t timeoutMillis) override {
    return m_inner->WaitAvailable(status, timeoutMillis);
  }
  int32_t Read(NX_Status& status, int32_t reserved, void* buffer, int32_t length) override {
    return m_inner->Read(status, reserved, buffer, length);
  }
  bool WaitReadable(NX_Status& status, int32_t timeoutMillis) override {
    return m_inner->WaitReadable(status, timeoutMillis);
  }
  int32_t ReadAvailable(NX_Status& status, void* buffer, int32_t length) override {
    return m_inner->ReadAvailable(status, buffer, length);
  }
  int32_t Write(NX_Status& status, const void* buffer, int32_t length) override;

  void SetFault(WriteFault fault);
  // Every write as the caller made it, before the fault.
  std::vector<std::string> Writes() const;

  // Common faults.
  static WriteFault FlipByte(int32_t writeIndex, int32_t offset);
  static WriteFault Truncate(int32_t writeIndex, int32_t keep);
  // Holds the write back and sends it in front of the next one, so both arrive together.
  static WriteFault JoinWithNext(int32_t writeIndex);

 private:
  std::unique_ptr<NX_Stream> m_inner;
  mutable std::mutex m_mutex;
  WriteFault m_fault;
  std::vector<std::string> m_writes;
  std::string m_heldBack;
};

// A packet of raw bytes (its first field is its type).
class TextPacket : public NX_TxnPktBuf {
 public:
  explicit TextPacket(std::string bytes) : m_bytes(std::move(bytes)) {}
  // The text before the first field separator.
  void FixedType(NX_String& out) override;
  int64_t Size() override { return static_cast<int64_t>(m_bytes.size()); }
  int32_t Read(NX_Status& status, int64_t offset, void* buffer, int32_t length) override;

 private:
  std::string m_bytes;
};

// The whole content of a packet.
std::string PacketBytes(NX_Status& status, NX_TxnPktBuf& packet);

// A handler that answers the packets of one type (every packet: type "") with a function.
class FunctionHandler : public NX_TxnHandler {
 public:
  using Body =
      std::function<int32_t(NX_Status& status, NX_TxnWorker& worker, NX_TxnPktBuf& packet)>;

  FunctionHandler(std::string type, Body body) : m_type(std::move(type)), m_body(std::move(body)) {}
  int32_t HandleEvent(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket) override;

 private:
  std::string m_type;
  Body m_body;
};

// Builds the block protocol and the channel of a worker over a stream (owned), with the
// settings of the sync programs: block size 50000, file threshold 20000, compression off. The
// receive path is a path of the system (NX_Path).
struct ChannelOptions {
  int32_t blockSize = NX_PktRwSpp::kSyncBlockSize;
  int32_t fileThreshold = 20000;
  bool compression = false;
  bool installReset = false;  // present resets as "TxnReset" packets, as clients do
};
NX_PktRwSpp* AttachChannel(NX_TxnWorker& worker, NX_Stream* stream, const std::string& receivePath,
                           const ChannelOptions& options = {});

// Runs a worker's event loop on a thread: WaitAndPoll rounds until the chain completes, the
// status fails, or Stop. Joined when destroyed.
class WorkerLoop {
 public:
  WorkerLoop(NX_TxnWorker& worker, int32_t waitMillis);
  ~WorkerLoop();

  // Waits for the loop to end; false when it still runs after timeoutMillis.
  bool Wait(int32_t timeoutMillis);
  void Stop();
  int32_t Result() const { return m_result.load(); }
  // The loop's status, once it has ended.
  const NX_Status& Status() const { return m_status; }

 private:
  NX_TxnWorker& m_worker;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_done{false};
  std::atomic<int32_t> m_result{TXWR_NOT_HANDLED};
  NX_Status m_status;
  std::thread m_thread;
};

// A client worker and a server worker over one loopback connection, each over a FaultyStream.
class TxnLoopback {
 public:
  // folder: the system path of the folder that takes the receive files of both ends.
  explicit TxnLoopback(const std::string& folder,
                       ChannelOptions client = ChannelOptions{.installReset = true},
                       ChannelOptions server = {});
  // The same over the given ends of a connection (a relay's, say).
  TxnLoopback(const std::string& folder, SocketPair ends,
              ChannelOptions client = ChannelOptions{.installReset = true},
              ChannelOptions server = {});
  ~TxnLoopback();

  NX_TxnWorker& Client() { return m_client; }
  NX_TxnWorker& Server() { return m_server; }
  FaultyStream& ClientStream() { return *m_clientStream; }
  FaultyStream& ServerStream() { return *m_serverStream; }
  NX_PktRwSpp& ClientProtocol() { return *m_clientProtocol; }
  NX_PktRwSpp& ServerProtocol() { return *m_serverProtocol; }

  // Runs both loops until the client's ends (or timeoutMillis passes: a failed status), then
  // stops the server's; answers the client's last result and gives its status.
  int32_t Run(NX_Status& status, int32_t timeoutMillis = 30000);
  // The server loop's status after Run.
  const NX_Status& ServerStatus() const { return m_serverStatus; }

 private:
  NX_TxnWorker m_client;
  NX_TxnWorker m_server;
  FaultyStream* m_clientStream = nullptr;
  FaultyStream* m_serverStream = nullptr;
  NX_PktRwSpp* m_clientProtocol = nullptr;
  NX_PktRwSpp* m_serverProtocol = nullptr;
  NX_Status m_serverStatus;
};

}  // namespace tovalo::testing
