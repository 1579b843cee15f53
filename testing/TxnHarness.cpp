/*
 * Joins two transaction workers by a real TCP connection inside one process and runs them to a
 * result. ConnectLoopback supplies the sockets, TxnLoopback wraps each in a FaultyStream, and
 * AttachChannel puts the protocol and channel on top. Run then drives both workers through a
 * WorkerLoop each, so outgoing blocks pass the fault function before they reach the socket. A
 * loop's status belongs to its thread until Wait has returned true. FreePort stands apart and
 * serves tests that start a server of their own.
 */
#include "testing/TxnHarness.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <random>

#include "NX_Common_V1/NX_Path.h"
#include "platform/net/plat_net.h"

namespace tovalo::testing {

SocketPair ConnectLoopback() {
  SocketPair pair;
  plat::SocketHandle listener = plat::kInvalidSocket;
  uint16_t port = 0;
  if (plat::SocketCreate(&listener) != 0 || plat::SocketBindAny(listener, 0) != 0 ||
      plat::SocketListen(listener, -1) != 0 || plat::SocketLocalPort(listener, &port) != 0) {
    ADD_FAILURE() << "cannot listen on loopback";
    plat::SocketClose(listener);
    return pair;
  }
  pair.client = std::make_unique<NX_Socket>();
  NX_Status status;
  // Connecting before accepting works on a single thread, because the kernel completes the
  // connection from the listener's queue.
  pair.client->Connect(status, "127.0.0.1", port);
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  plat::SocketHandle accepted = plat::kInvalidSocket;
  uint32_t address = 0;
  uint16_t peerPort = 0;
  EXPECT_EQ(plat::SocketAccept(listener, &accepted, &address, &peerPort), 0);
  pair.server = std::make_unique<NX_Socket>(accepted);
  plat::SocketClose(listener);
  return pair;
}

namespace {

// Reserves a port among the programs of this machine: a local socket in the abstract namespace
// named after it, held until the program ends (the kernel frees it with the program). Another
// program's reservation of the same port fails with "address in use".
int ReservePort(uint16_t port) {
  const int handle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (handle < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1,
                                   "tovalo-test-port-%u", static_cast<unsigned>(port));
  // The name starts after a zero byte, which marks the abstract namespace, and its length must be
  // exact, since trailing zeros would count as part of it. Port 20000 gives 22 characters, so the
  // size is the offset of sun_path + 1 + 22.
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
  if (::bind(handle, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
    ::close(handle);
    return -1;
  }
  return handle;
}

bool CanListenOn(uint16_t port) {
  plat::SocketHandle socket = plat::kInvalidSocket;
  const bool free = plat::SocketCreate(&socket) == 0 && plat::SocketBindAny(socket, port) == 0;
  plat::SocketClose(socket);
  return free;
}

}  // namespace

std::pair<uint32_t, uint32_t> EphemeralPortRange() {
  // These defaults stay when the kernel's file is missing or holds no valid range.
  uint32_t low = 32768, high = 60999;
  if (std::FILE* file = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
    uint32_t first = 0, last = 0;
    if (std::fscanf(file, "%u %u", &first, &last) == 2 && first <= last && last <= 65535) {
      low = first;
      high = last;
    }
    std::fclose(file);
  }
  return {low, high};
}

// A port the kernel hands out by itself (to a test's bind to port 0, to a client's connect) can
// be taken by another test between the moment it is found free and the moment a server binds
// it. Ports are therefore taken below the kernel's range (above it where the range starts low)
// and reserved among the test programs running at once, so nothing else takes them meanwhile.
uint16_t FreePort() {
  const auto [low, high] = EphemeralPortRange();
  uint32_t first = 0, last = 0;
  if (low >= 4096) {
    // With low at 32768 the candidates are 16384 to 32767. Since low is at least 4096 here, first
    // never falls below 2048, which keeps clear of the ports under 1024.
    first = low / 2;
    last = low - 1;
  } else if (high <= 61439) {
    first = high + 1;
    last = 65535;
  }
  if (last > first) {
    std::random_device random;
    const uint32_t count = last - first + 1;
    const uint32_t start = random() % count;
    for (uint32_t step = 0; step < count; ++step) {
      // Starts at a random place and wraps, trying each port at most once: with first 16384 and
      // count 16384, start 16380 and step 5 give 16385.
      const auto port = static_cast<uint16_t>(first + (start + step) % count);
      // Reserving comes before probing, so two programs cannot both find the same port free. A
      // second call in this program also fails on a port it already holds, and moves on.
      const int reservation = ReservePort(port);
      if (reservation < 0) continue;
      if (CanListenOn(port)) return port;  // the reservation stays with the program
      ::close(reservation);
    }
  }
  // No room outside the kernel's range: a port that was free a moment ago.
  plat::SocketHandle socket = plat::kInvalidSocket;
  uint16_t port = 0;
  if (plat::SocketCreate(&socket) != 0 || plat::SocketBindAny(socket, 0) != 0 ||
      plat::SocketLocalPort(socket, &port) != 0) {
    ADD_FAILURE() << "no free port";
  }
  plat::SocketClose(socket);
  return port;
}

FaultyStream::FaultyStream(NX_Stream* inner, WriteFault fault)
    : m_inner(inner), m_fault(std::move(fault)) {}

void FaultyStream::SetFault(WriteFault fault) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_fault = std::move(fault);
}

std::vector<std::string> FaultyStream::Writes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_writes;
}

// Records the original bytes, asks the fault what to send, and reports the full length unless the
// status failed, so the caller does not notice dropped or changed bytes. The fault runs under
// m_mutex and must not call SetFault or Writes on this stream, which would deadlock.
int32_t FaultyStream::Write(NX_Status& status, const void* buffer, int32_t length) {
  std::string bytes(static_cast<const char*>(buffer), static_cast<size_t>(length));
  std::string out;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    int32_t index = static_cast<int32_t>(m_writes.size());
    m_writes.push_back(bytes);
    out = m_fault ? m_fault(index, bytes) : bytes;
    // A write held back by JoinWithNext comes back as the marker "\x01HOLD".
    if (out == "\x01HOLD") {
      // Kept until the next write: "AB" held and then "CD" goes out as "ABCD". With no later write
      // it is never sent.
      m_heldBack += bytes;
      return length;
    }
    out = m_heldBack + out;
    m_heldBack.clear();
  }
  if (!out.empty()) m_inner->Write(status, out.data(), static_cast<int32_t>(out.size()));
  return status.Failed() ? 0 : length;
}

FaultyStream::WriteFault FaultyStream::FlipByte(int32_t writeIndex, int32_t offset) {
  return [=](int32_t index, const std::string& bytes) {
    std::string out = bytes;
    // Flips the lowest bit, so 'A' (0x41) becomes 0x40; an offset past the end leaves the write
    // unchanged.
    if (index == writeIndex && offset < static_cast<int32_t>(out.size())) out[offset] ^= 0x01;
    return out;
  };
}

FaultyStream::WriteFault FaultyStream::Truncate(int32_t writeIndex, int32_t keep) {
  return [=](int32_t index, const std::string& bytes) {
    // A keep of 0 sends nothing, and one beyond the write's size sends it whole.
    return index == writeIndex ? bytes.substr(0, static_cast<size_t>(keep)) : bytes;
  };
}

FaultyStream::WriteFault FaultyStream::JoinWithNext(int32_t writeIndex) {
  return [=](int32_t index, const std::string& bytes) {
    return index == writeIndex ? std::string("\x01HOLD") : bytes;
  };
}

int32_t TextPacket::Read(NX_Status& status, int64_t offset, void* buffer, int32_t length) {
  NX_TxnCopyOut state(offset, buffer, length);
  TxnCopyOut(state, m_bytes.data(), m_bytes.data() + m_bytes.size());
  return state.Written();
}

void TextPacket::FixedType(NX_String& out) {
  // Without a separator find returns npos, and the whole content is the type.
  out = m_bytes.substr(0, m_bytes.find(NX_TxnPktBuf::kFieldSeparator)).c_str();
}

std::string PacketBytes(NX_Status& status, NX_TxnPktBuf& packet) {
  std::string bytes(static_cast<size_t>(packet.Size()), '\0');
  int64_t done = 0;
  // Reads pieces of at most 1 MiB, continuing from what each call delivered. A failure or an empty
  // read ends the loop, and the result is cut to the bytes actually read.
  while (done < static_cast<int64_t>(bytes.size())) {
    int32_t count =
        packet.Read(status, done, bytes.data() + done,
                    static_cast<int32_t>(std::min<int64_t>(1 << 20, bytes.size() - done)));
    if (status.Failed() || count <= 0) break;
    done += count;
  }
  bytes.resize(static_cast<size_t>(done));
  return bytes;
}

int32_t FunctionHandler::HandleEvent(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket) {
  NX_String type;
  packet->Type(status, type);
  if (status.Failed()) return TXWR_ERROR;
  // Declining other types lets several handlers sit on one worker, each with its own type.
  if (!m_type.empty() && !type.Equals(m_type.c_str())) return TXWR_NOT_HANDLED;
  return m_body(status, *Owner(), *packet);
}

NX_PktRwSpp* AttachChannel(NX_TxnWorker& worker, NX_Stream* stream, const std::string& receivePath,
                           const ChannelOptions& options) {
  auto* protocol = new NX_PktRwSpp(stream, options.blockSize, options.fileThreshold,
                                   receivePath.c_str(), options.compression);
  auto* channel = new NX_TxnChannel(protocol);
  if (options.installReset) channel->SetOutgoing(new NX_TxnResetPkt, true);
  worker.SetChannel(channel);
  // The returned pointer is for looking at the protocol; the caller must not delete it.
  return protocol;
}

WorkerLoop::WorkerLoop(NX_TxnWorker& worker, int32_t waitMillis) : m_worker(worker) {
  m_thread = std::thread([this, waitMillis] {
    int32_t result = TXWR_NOT_HANDLED;
    while (!m_stop.load()) {
      // m_stop is checked only between rounds, so Stop takes effect once the current WaitAndPoll
      // returns.
      result = m_worker.WaitAndPoll(m_status, waitMillis);
      if (m_status.Failed() || result == TXWR_ERROR || result == TXWR_CHAIN_COMPLETED) break;
    }
    // Stored before m_done, so whoever sees the loop as done also reads its final result.
    m_result.store(result);
    m_done.store(true);
  });
}

WorkerLoop::~WorkerLoop() {
  Stop();
  if (m_thread.joinable()) m_thread.join();
}

bool WorkerLoop::Wait(int32_t timeoutMillis) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
  while (!m_done.load()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Joining here makes m_status, which has no lock, readable for the caller. On a time-out the
  // thread keeps running, and the caller may Stop and Wait again.
  if (m_thread.joinable()) m_thread.join();
  return true;
}

void WorkerLoop::Stop() {
  m_stop.store(true);
}

TxnLoopback::TxnLoopback(const std::string& folder, ChannelOptions client, ChannelOptions server)
    : TxnLoopback(folder, ConnectLoopback(), client, server) {}

TxnLoopback::TxnLoopback(const std::string& folder, SocketPair ends, ChannelOptions client,
                         ChannelOptions server) {
  m_clientStream = new FaultyStream(ends.client.release());
  m_serverStream = new FaultyStream(ends.server.release());
  NX_Path base(folder.c_str());
  // The two ends use different file names because they share one folder.
  m_clientProtocol =
      AttachChannel(m_client, m_clientStream, base.JoinChars("TxnPktBufClient.tmp").CStr(), client);
  m_serverProtocol =
      AttachChannel(m_server, m_serverStream, base.JoinChars("FilePktBuf.tmp").CStr(), server);
}

TxnLoopback::~TxnLoopback() {
  m_client.DeleteChannel();
  m_server.DeleteChannel();
}

int32_t TxnLoopback::Run(NX_Status& status, int32_t timeoutMillis) {
  // Short rounds of 10 ms let the server notice Stop quickly. It is declared outside the client's
  // scope, so it keeps serving until the client's thread is joined.
  WorkerLoop server(m_server, 10);
  int32_t result = TXWR_ERROR;
  {
    WorkerLoop client(m_client, 1000);
    if (!client.Wait(timeoutMillis)) {
      client.Stop();
      client.Wait(5000);
      status.SetDescription("The client's loop did not end in time.");
    } else {
      // Copied inside the scope, since the status belongs to the loop object; on a time-out result
      // stays TXWR_ERROR.
      status.Assign(client.Status());
      result = client.Result();
    }
  }
  server.Stop();
  server.Wait(5000);
  m_serverStatus.Assign(server.Status());
  return result;
}

}  // namespace tovalo::testing
