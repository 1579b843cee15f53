#include "NX_Common_V1/NX_Thread.h"

#include "NX_Common_V1/NX_Status.h"

void NX_Handle::Attach(plat::Handle handle) {
  if (handle == m_handle) return;
  Close();
  m_handle = handle;
}

plat::Handle NX_Handle::Detach() {
  plat::Handle handle = m_handle;
  m_handle = plat::kInvalidHandle;
  return handle;
}

void NX_Handle::Close() {
  if (!IsValid()) return;
  plat::CloseHandle(m_handle);
  m_handle = plat::kInvalidHandle;
}

bool NX_Handle::Wait(uint32_t timeoutMillis) {
  int32_t error = 0;
  uint32_t result = plat::WaitForObject(m_handle, timeoutMillis, &error);
  if (result == plat::kWaitObject0) return true;
  if (result == plat::kWaitTimeout) return false;
  if (result == plat::kWaitAbandoned0) {
    NX_Status::ThreadStatus().SetDescription("Handle abandoned");
  } else {
    NX_Status::ThreadStatus().SetSystemError(error);
  }
  return false;
}

NX_ThreadRunnable::~NX_ThreadRunnable() {
  {
    NX_AutoLock lock(m_lock);
    // A thread that may still be in Run: the derived class did not stop it first.
    NX_VERIFY(!m_thread.IsValid() || m_state == NX_THREAD_ENDED || m_state == NX_THREAD_SUSPENDED);
  }
  Stop(NX_INFINITE);
}

int32_t NX_ThreadRunnable::GetState() const {
  NX_AutoLock lock(m_lock);
  return m_state;
}

void NX_ThreadRunnable::SetState(int32_t state) {
  NX_AutoLock lock(m_lock);
  m_state = state;
}

void NX_ThreadRunnable::Resume() {
  NX_AutoLock lock(m_lock);
  if (!m_thread.IsValid() || m_state != NX_THREAD_SUSPENDED) return;
  m_state = NX_THREAD_RUNNING;
  m_worker.OpenGate();
}

bool NX_ThreadRunnable::Stop(uint32_t timeoutMillis, bool terminate) {
  {
    NX_AutoLock lock(m_lock);
    if (!m_thread.IsValid()) return true;
    switch (m_state) {
      case NX_THREAD_ENDED:
        // The work has returned; only the thread's exit is left to wait for.
        timeoutMillis = NX_INFINITE;
        break;
      case NX_THREAD_SUSPENDED:
        m_state = NX_THREAD_STOP_REQUESTED;
        m_worker.OpenGate();
        break;
      case NX_THREAD_CREATED:
      case NX_THREAD_RUNNING:
        m_state = NX_THREAD_STOP_REQUESTED;
        break;
      default:
        break;
    }
  }
  // Waiting without the lock: the thread takes it to mark its end.
  if (!m_worker.Join(timeoutMillis)) return false;
  NX_AutoLock lock(m_lock);
  m_thread.Close();
  return true;
}

bool NX_ThreadRunnable::Terminate(uint32_t exitCode) {
  return Stop(0, true);
}

bool NX_ThreadRunnable::StartThread(bool suspended) {
  NX_AutoLock lock(m_lock);
  if (m_thread.IsValid()) {
    if (!m_worker.HasEnded()) return false;
    m_thread.Close();  // the earlier thread is joined by the next start
  }
  m_state = suspended ? NX_THREAD_SUSPENDED : NX_THREAD_CREATED;
  // Created at its gate: a suspended thread waits there for Resume or Stop.
  if (!m_worker.Start([this] { return ThreadMain(); }, true)) {
    m_state = NX_THREAD_ENDED;
    return false;
  }
  m_thread.Attach(m_worker.OpenHandle());
  if (!suspended) m_worker.OpenGate();
  return true;
}

uint32_t NX_ThreadRunnable::ThreadMain() {
  bool run = false;
  {
    NX_AutoLock lock(m_lock);
    // NX_THREAD_RUNNING here means Resume came before the thread began; a stop request that
    // came first ends the thread without its work.
    if (m_state == NX_THREAD_CREATED || m_state == NX_THREAD_RUNNING) {
      m_state = NX_THREAD_RUNNING;
      run = true;
    }
  }
  uint32_t result = run ? Run() : 0;
  SetState(NX_THREAD_ENDED);
  return result;
}
