// Worker threads and handles; desktop build only.
//
// NX_ThreadRunnable: a worker-thread object with a state word other threads may read. A derived
// class starts the thread (StartThread) and does its work in Run, which polls the state and
// ends itself once it reads NX_THREAD_STOP_REQUESTED. Stopping is cooperative only: Stop asks
// the thread to end and waits up to its time-out; a thread that has not ended by then is left
// running and Stop answers false. No thread is ever killed, since a killed thread may hold a
// lock or leave a page half written.
//
// Ownership: the object must outlive its thread. The thread only marks itself ended; the owner
// joins it (Stop) and frees the object only once Stop answered true or the state reads
// NX_THREAD_ENDED. A derived class stops its thread in its own destructor
// (Stop(NX_INFINITE)): the base destructor runs after the derived part is gone, so it can only
// wait for a thread that no longer runs the derived work.
//
// Thread safety: the state word is read and written under the object's lock; GetState,
// SetState, Resume, Stop and Terminate may be called from any thread.
//
// NX_Handle: owns one handle of the platform layer and closes it when destroyed. It belongs to
// one thread at a time.
#pragma once

#if defined(NX_BUILD_PDA)
#error "NX_Thread.h belongs to the desktop build"
#endif

#include <cstdint>

#include "NX_Common_V1/NX_Array.h"
#include "NX_Common_V1/NX_Object.h"
#include "platform/os/plat_handle.h"
#include "platform/os/plat_thread.h"

// A wait without time limit.
constexpr uint32_t NX_INFINITE = plat::kInfinite;

// The state word of a thread object.
constexpr int32_t NX_THREAD_ENDED = 1;
constexpr int32_t NX_THREAD_CREATED = 2;
constexpr int32_t NX_THREAD_RUNNING = 4;
constexpr int32_t NX_THREAD_SUSPENDED = 8;
constexpr int32_t NX_THREAD_STOP_REQUESTED = 16;

class NX_Handle : public NX_Object {
  NX_DECLARE_CLASS(NX_Handle, NX_Object)

 public:
  NX_Handle() = default;
  explicit NX_Handle(plat::Handle handle) : m_handle(handle) {}
  ~NX_Handle() override { Close(); }

  plat::Handle Get() const { return m_handle; }
  bool IsValid() const { return m_handle != plat::kInvalidHandle; }
  // Takes over a handle, closing the one held before.
  void Attach(plat::Handle handle);
  // Gives up the handle without closing it.
  plat::Handle Detach();
  // Closes a valid handle; the object then holds none.
  void Close();

  // Waits for the handle (milliseconds, or NX_INFINITE). True when it was signalled. A
  // time-out answers false and leaves every status alone; an abandoned object puts "Handle
  // abandoned" and any other failure the system's text for the error into the calling thread's
  // status (NX_Status::ThreadStatus), and answers false.
  bool Wait(uint32_t timeoutMillis);

 private:
  plat::Handle m_handle = plat::kInvalidHandle;
};

class NX_ThreadRunnable : public NX_Object {
  NX_DECLARE_CLASS(NX_ThreadRunnable, NX_Object)

 public:
  NX_ThreadRunnable() = default;
  // Waits, without limit, for a thread that has not ended (see Ownership above).
  ~NX_ThreadRunnable() override;

  // The state word: NX_THREAD_ENDED until a thread is started and again once its work has
  // returned. Stop reads NX_THREAD_ENDED as "the work has returned" and then joins without
  // limit, so only the thread itself sets it.
  int32_t GetState() const;
  void SetState(int32_t state);

  // A suspended thread (NX_THREAD_SUSPENDED) starts running its work; otherwise nothing.
  void Resume();

  // Asks the thread to end and waits up to the time-out (milliseconds, or NX_INFINITE). True
  // at once when no thread runs; true when the thread ended and was joined in time (its handle
  // is then closed); false when it still runs, with the request left standing. A created or
  // suspended thread that had not begun its work ends without running it. The terminate flag
  // kills nothing: a thread is only ever asked to end.
  bool Stop(uint32_t timeoutMillis, bool terminate = false);

  // Cooperative as well, since no thread is ever killed: asks the thread to end and answers at
  // once whether it has ended (as Stop with no wait). The exit code stays the work's own result;
  // the argument is not used.
  bool Terminate(uint32_t exitCode);

  // The handle of the thread, signalled when its work has returned; invalid while no thread
  // exists.
  NX_Handle& GetHandle() { return m_thread; }

 protected:
  // Starts the thread in state NX_THREAD_CREATED (running its work at once) or, suspended, in
  // NX_THREAD_SUSPENDED until Resume. False while an earlier thread of the object still runs,
  // or when no thread could be created (the state is NX_THREAD_ENDED then).
  bool StartThread(bool suspended = false);

  // The thread's work; its result is the thread's exit code. It begins in NX_THREAD_RUNNING
  // and should return soon after the state turns NX_THREAD_STOP_REQUESTED.
  virtual uint32_t Run() = 0;

 private:
  uint32_t ThreadMain();

  mutable NX_Lock m_lock;  // guards m_state and m_thread
  int32_t m_state = NX_THREAD_ENDED;
  NX_Handle m_thread;
  plat::Thread m_worker;
};
