// The process's work guard over the desktop databases.
#include "sync/DbWorkGuard.h"

#include "NX_Common_V1/NX_Log.h"
#include "datamodel/DbLock.h"

bool DbWorkGuard::TryAcquire(const char* work) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_held) return false;
  m_held = true;
  m_holder = work;
  return true;
}

void DbWorkGuard::Release() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_held = false;
  m_holder.Empty();
}

NX_String DbWorkGuard::Holder() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_holder;
}

DbWorkGuard& ProcessDbWorkGuard() {
  static DbWorkGuard guard;
  return guard;
}

DbWorkHold::DbWorkHold(const char* processName) {
  m_guard = ProcessDbWorkGuard().TryAcquire(processName);
  if (!m_guard) return;
  NX_Status status;
  m_lock = DbLockAcquire(status, processName, false, false);
  // The holder's name could not be written; the lock is held all the same.
  if (status.Failed()) LogPrintf("*** %s ***", status.Description().c_str());
  if (!m_lock) {
    ProcessDbWorkGuard().Release();
    m_guard = false;
  }
}

DbWorkHold::~DbWorkHold() {
  if (m_lock) DbLockRelease();
  if (m_guard) ProcessDbWorkGuard().Release();
}
