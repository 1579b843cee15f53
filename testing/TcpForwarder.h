// A TCP forwarder on loopback for tests that cut a conversation between two processes: it
// listens on 127.0.0.1, takes one client, connects it to a target port, and passes bytes both
// ways, except that once told to hold it keeps what the target sends back from the client.
// CloseClient then ends the client's side (testing/StreamRelay forwards only in-process socket
// pairs; this one stands between programs).
//
// Threads: the forwarding runs on a thread of its own from construction until destruction; the
// accessors may be called from any thread.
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

}  // namespace tovalo::testing
