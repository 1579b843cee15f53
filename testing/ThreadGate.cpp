/*
 * Polls a condition until a deadline, and holds threads at a gate by two flags under one mutex;
 * the flags are never reset, so an opened gate lets later arrivals straight through.
 */
#include "testing/ThreadGate.h"

#include <chrono>
#include <thread>

namespace tovalo::testing {

bool WaitFor(const std::function<bool()>& condition, int32_t timeoutMillis) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void Gate::Arrive() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_arrived = true;
  // Both directions share m_changed, so everyone is woken and each waiter checks its own flag.
  m_changed.notify_all();
  m_changed.wait(lock, [this] { return m_open; });
}

bool Gate::WaitArrived(int32_t timeoutMillis) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMillis),
                            [this] { return m_arrived; });
}

void Gate::Open() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_open = true;
  m_changed.notify_all();
}

}  // namespace tovalo::testing
