// A thread owned by its object. The owner starts it, may hold it at a start gate, asks it to
// stop and joins it; the thread itself only runs its body and signals that the body returned.
// Nothing is ever killed: a stop is a request the body reads (StopRequested) and acts on.
//
// Ownership: the object must outlive its thread. The destructor requests the stop, opens the
// gate and waits without limit until the body has returned, then joins; an owner that cannot
// wait that long keeps the object alive until Join answers true.
//
// Thread safety: all members may be called from any thread, the thread itself included (it
// cannot join itself: Join answers false there).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/os/plat_handle.h"

namespace plat {

namespace internal {
class WaitObject;
}

class Thread {
 public:
  // The thread's work; its result is the thread's exit code.
  using Body = std::function<uint32_t()>;

  Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();

  // Creates the thread. A gated thread waits at its start gate until OpenGate. A stop requested
  // before the body began ends the thread without running the body (exit code 0). False, with
  // the error, when the thread cannot be created or an earlier one of this object still runs
  // (an earlier one that has ended is joined first).
  bool Start(Body body, bool gated, int32_t* error = nullptr);
  void OpenGate();

  // Asks the body to end; it reads the request with StopRequested. Also lets a thread held at
  // the gate end without running the body.
  void RequestStop();
  bool StopRequested() const { return m_stopRequested.load(std::memory_order_acquire); }

  // Whether a thread was started and has not been joined yet.
  bool Exists() const;
  // Whether the body has returned (also true when no thread was ever started).
  bool HasEnded() const;
  // Waits up to the time-out (milliseconds, or kInfinite) for the body to return, then joins.
  // True when no thread of this object is left to join.
  bool Join(uint32_t timeoutMillis);

  // A new handle signalled when the body has returned; GetExitCode reads the body's result.
  // The caller closes it. kInvalidHandle when no thread was ever started.
  Handle OpenHandle() const;

 private:
  void Main(Body body, std::shared_ptr<internal::WaitObject> ended);

  mutable std::mutex m_mutex;  // guards all below but m_stopRequested's reads
  std::condition_variable m_gate;
  bool m_gateOpen = false;
  std::atomic<bool> m_stopRequested{false};
  std::thread m_thread;
  std::shared_ptr<internal::WaitObject> m_ended;  // the current or last thread's end
};

}  // namespace plat
