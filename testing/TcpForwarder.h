// A TCP forwarder on loopback for tests that cut a conversation between two processes: it
// listens on 127.0.0.1, takes one client, connects it to a target port, and passes bytes both
// ways, except that once told to hold it keeps what the target sends back from the client.
// CloseClient then ends the client's side (testing/StreamRelay forwards only in-process socket
// pairs; this one stands between programs).
//
// LoopbackPeer is the other end a client meets instead of a server: it takes one connection,
// reads what comes until the sender pauses, writes the answer it was given (none: the request
// is lost) and closes the connection.
//
// Threads: the forwarding and the peer run on a thread of their own from construction until
// destruction; the accessors may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace tovalo::testing {

class TcpForwarder {
 public:
  explicit TcpForwarder(uint16_t targetPort);
  TcpForwarder(const TcpForwarder&) = delete;
  TcpForwarder& operator=(const TcpForwarder&) = delete;
  ~TcpForwarder();

  uint16_t Port() const { return m_port; }
  // From now on nothing the target sends reaches the client.
  void HoldResponses() { m_hold.store(true); }
  // Bytes the target sent that were held back.
  int64_t HeldBytes() const { return m_held.load(); }
  // Closes the client's connection (and the target's).
  void CloseClient() { m_closeClient.store(true); }
  // Waits until held bytes arrived; false after the time-out.
  bool WaitHeld(int32_t timeoutMillis) const;

 private:
  void Run();

  int m_listener = -1;
  uint16_t m_port = 0;
  uint16_t m_targetPort;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_hold{false};
  std::atomic<bool> m_closeClient{false};
  std::atomic<int64_t> m_held{0};
  std::thread m_thread;
};

class LoopbackPeer {
 public:
  // Waits up to 60 seconds for the connection; the sender has paused after pauseMillis without
  // bytes.
  LoopbackPeer(std::string answer, int32_t pauseMillis);
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;
  ~LoopbackPeer();

  uint16_t Port() const { return m_port; }
  // The bytes that came before the connection was closed (waits until it is).
  int64_t Received();

 private:
  void Serve();

  const std::string m_answer;
  const int32_t m_pauseMillis;
  int m_listener = -1;
  uint16_t m_port = 0;
  int64_t m_received = 0;
  std::thread m_thread;
};

}  // namespace tovalo::testing
