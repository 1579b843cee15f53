// Keeps the writers of the desktop databases apart. Within the administration program a
// device's sync, the batch steps, the database check and the pages' actions (and the conduit
// in its own process) all write the same databases; each takes the process's work guard for
// as long as it writes, and the database lock (DbLock.h) keeps other programs out. The sync
// server never waits: a device that finds either taken is told that the server is busy.
//
// Thread safety: the guard is shared by all threads of the process; any thread may try it and
// the holder releases it (from any thread).
#pragma once

#if defined(NX_BUILD_PDA)
#error "DbWorkGuard.h belongs to the desktop build"
#endif

#include <mutex>

#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

class DbWorkGuard {
 public:
  DbWorkGuard() = default;
  DbWorkGuard(const DbWorkGuard&) = delete;
  DbWorkGuard& operator=(const DbWorkGuard&) = delete;

  // Takes the guard for the named work without waiting; false while other work holds it.
  bool TryAcquire(const char* work);
  // Gives it up; the caller must hold it.
  void Release();
  // The work holding it; empty when free.
  NX_String Holder() const;

 private:
  mutable std::mutex m_mutex;
  bool m_held = false;
  NX_String m_holder;
};

// The process's guard.
DbWorkGuard& ProcessDbWorkGuard();

// Once the database lock is newly held: when another program held it since this process did
// (DbLockTakeReloadNeed), reloads every open database from its file, so nothing is written over
// what that program wrote. Logged. False, with the status failed, when the reload failed (the
// need stays noted).
bool DbReloadIfOtherProgramWrote(NX_Status& status);

// The work guard and the database lock together, taken without waiting for the life of a
// scope and given up when it ends; once both are held, the open databases are reloaded when
// another program used them meanwhile (DbReloadIfOtherProgramWrote).
class DbWorkHold {
 public:
  // Tries the guard, then the lock under the process name; holds both or neither.
  explicit DbWorkHold(const char* processName);
  // The same for an action of the user: while either is taken it tries again for up to
  // waitMillis (of the system's clock), showing the wait cursor meanwhile; refused, the status fails with ERR_SYNC_IN_PROGRESS and
  // its text. A failed reload fails the status with its reason; nothing is held then.
  DbWorkHold(NX_Status& status, const char* processName, int32_t waitMillis);
  DbWorkHold(const DbWorkHold&) = delete;
  DbWorkHold& operator=(const DbWorkHold&) = delete;
  ~DbWorkHold();

  bool Held() const { return m_guard && m_lock; }

 private:
  // One try of the guard and the lock, then the reload; false with nothing held.
  bool Take(NX_Status& status, const char* processName);
  void Give();

  bool m_guard = false;
  bool m_lock = false;
};
