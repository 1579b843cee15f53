// The process's work guard over the desktop databases.
#include "sync/DbWorkGuard.h"

#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageText.h"
#include "datamodel/DbLock.h"
#include "platform/os/plat_clock.h"
#include "platform/win/plat_cursor.h"

namespace {

// How often a waiting action of the user tries again.
constexpr int64_t kRetryMillis = 100;

// Shows the wait cursor from the first Show until Restore or the end of its life, then the
// cursor shown before.
class WaitCursor {
 public:
  WaitCursor() = default;
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  ~WaitCursor() { Restore(); }

  void Show() {
    // A repeated Show must not run the lines below: m_before would then take the wait cursor
    // itself, and Restore would leave it on screen.
    if (m_shown) return;
    m_before = plat::SetCursor(plat::LoadCursor(0, plat::IDC_WAIT));
    m_shown = true;
  }
  void Restore() {
    if (!m_shown) return;
    plat::SetCursor(m_before);
    m_shown = false;
  }

 private:
  plat::HCURSOR m_before = 0;
  bool m_shown = false;
};

}  // namespace

bool DbWorkGuard::TryAcquire(const char* work) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A second request gets false at once, even from the thread that holds the guard; m_mutex covers
  // just the check and is not kept for the work.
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

bool DbReloadIfOtherProgramWrote(NX_Status& status) {
  if (!DbLockTakeReloadNeed()) return true;
  LogPrintf("Another program has used the databases: reloading them.");
  if (ReloadAllDatabases(status)) return true;
  // The need was taken above, so it is noted again: the next holder then retries the reload
  // instead of working on stale data.
  DbLockNoteReloadNeed();
  LogPrintf("*** The databases could not be reloaded: %s ***", status.Description().c_str());
  return false;
}

DbWorkHold::DbWorkHold(const char* processName) {
  // This status is dropped after a single try, so the caller learns the outcome from Held().
  NX_Status status;
  Take(status, processName);
}

DbWorkHold::DbWorkHold(NX_Status& status, const char* processName, int32_t waitMillis) {
  const int64_t until = plat::MonotonicMillis() + waitMillis;
  WaitCursor waiting;
  // The time is checked before each sleep, so the last try can fall after the deadline: with 250
  // ms and quick tries they come near 0, 100, 200 and 300. A wait of 0 gives one try. A failed
  // reload ends the loop early.
  while (!Take(status, processName) && status.IsGood() && plat::MonotonicMillis() < until) {
    waiting.Show();
    plat::SleepMillis(kRetryMillis);
  }
  waiting.Restore();
  if (Held() || status.Failed()) return;
  NX_String text;
  MessageTextFormat(text, "ERR_SYNC_IN_PROGRESS");
  status.SetMessage(text, "ERR_SYNC_IN_PROGRESS");
}

bool DbWorkHold::Take(NX_Status& status, const char* processName) {
  m_guard = ProcessDbWorkGuard().TryAcquire(processName);
  if (!m_guard) return false;
  // Kept apart from the caller's status, which would otherwise end the waiting loop over a lock
  // failure.
  NX_Status lockStatus;
  m_lock = DbLockAcquire(lockStatus, processName, false, false);
  // The holder's name could not be written; the lock is held all the same.
  if (lockStatus.Failed()) LogPrintf("*** %s ***", lockStatus.Description().c_str());
  if (m_lock && DbReloadIfOtherProgramWrote(status)) return true;
  Give();
  return false;
}

void DbWorkHold::Give() {
  // Released in the reverse order of Take; the cleared flags make a second Give, as from the
  // destructor, do nothing.
  if (m_lock) DbLockRelease();
  if (m_guard) ProcessDbWorkGuard().Release();
  m_lock = m_guard = false;
}

DbWorkHold::~DbWorkHold() {
  Give();
}
