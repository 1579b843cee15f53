#include "platform/os/plat_thread.h"

#include <system_error>

#include "platform/os/plat_error.h"
#include "platform/os/plat_wait_object.h"

namespace plat {

using internal::WaitObject;

Thread::Thread() = default;

Thread::~Thread() {
  RequestStop();
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id()) {
    // The body is deleting its own owner on its way out: nothing is left for it to touch here,
    // and a thread cannot join itself.
    m_thread.detach();
    return;
  }
  lock.unlock();
  Join(kInfinite);
}

bool Thread::Start(Body body, bool gated, int32_t* error) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_thread.joinable()) {
    if (!internal::WaitFor(m_ended, 0) || m_thread.get_id() == std::this_thread::get_id()) {
      if (error) *error = kErrorBusy;
      return false;
    }
    m_thread.join();  // ended: joining takes no time
  }
  m_gateOpen = !gated;
  m_stopRequested.store(false, std::memory_order_release);
  std::shared_ptr<WaitObject> ended = internal::NewEndObject(WaitObject::Kind::kThread);
  try {
    m_thread = std::thread(&Thread::Main, this, std::move(body), ended);
  } catch (const std::system_error& failure) {
    if (error) *error = ErrorFromErrno(failure.code().value());
    return false;
  }
  m_ended = std::move(ended);
  return true;
}

void Thread::OpenGate() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_gateOpen = true;
  m_gate.notify_all();
}

void Thread::RequestStop() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_stopRequested.store(true, std::memory_order_release);
  m_gate.notify_all();
}

bool Thread::Exists() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_thread.joinable();
}

bool Thread::HasEnded() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return !m_ended || internal::WaitFor(m_ended, 0);
}

bool Thread::Join(uint32_t timeoutMillis) {
  std::shared_ptr<WaitObject> ended;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_thread.joinable()) return true;
    if (m_thread.get_id() == std::this_thread::get_id()) return false;
    ended = m_ended;
  }
  if (!internal::WaitFor(ended, timeoutMillis)) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  // Another caller may have joined it meanwhile, or even started a new thread.
  if (m_thread.joinable() && m_ended == ended) m_thread.join();
  return true;
}

Handle Thread::OpenHandle() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_ended ? internal::OpenHandle(m_ended) : kInvalidHandle;
}

void Thread::Main(Body body, std::shared_ptr<WaitObject> ended) {
  bool run = false;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_gate.wait(lock, [this] { return m_gateOpen || m_stopRequested.load(); });
    run = !m_stopRequested.load();
  }
  uint32_t exitCode = run ? body() : 0;
  body = nullptr;  // the body's captures go before the end is signalled
  internal::SignalEnd(*ended, exitCode);
}

}  // namespace plat
