// Waiting in tests of threaded code: a bounded wait for a condition another thread makes true,
// and a gate at which code under test (a handler, a host) can be held until the test opens it.
//
// Thread safety: a Gate is shared by the thread held at it and the test's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace tovalo::testing {

// Waits until the condition holds, at most timeoutMillis; answers whether it does.
bool WaitFor(const std::function<bool()>& condition, int32_t timeoutMillis = 10000);

class Gate {
 public:
  // Called by the code held: marks its arrival and waits until the gate is open.
  void Arrive();
  // Waits until something arrived, at most timeoutMillis.
  bool WaitArrived(int32_t timeoutMillis = 10000);
  void Open();

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_arrived = false;
  bool m_open = false;
};

}  // namespace tovalo::testing
