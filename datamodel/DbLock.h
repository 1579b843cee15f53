// The database lock: only one program of a machine works on the database files at a time. The
// lock is the platform's named inter-process lock "TovaloSem_Database" (the handheld build keeps
// it on the device); the name of the process holding it is kept in the registry value
// "DbLockProcess" ("None" while the lock is free), so a program that finds it taken can tell the
// user who holds it. A holder that dies frees the lock; its name stays in the registry until the
// next holder overwrites it.
//
// Other programs' work. The lock file's generation number goes up when a process takes its first
// hold and again when it gives up its last, so a process that finds the number other than it
// left it knows that another program held the lock in between and may have written the database
// files: DbLockAcquire notes that, and the caller that is about to write reloads its open
// databases (DbLockTakeReloadNeed) before it writes. A holder that dies leaves the number odd,
// which the next holder notes all the same. A mere test of the lock (SemaphoreLock alone, as
// the owner's look-up makes) neither notes nor changes it.
//
// Within a process the lock is re-entrant: every successful DbLockAcquire adds a hold and every
// DbLockRelease gives one up; the lock is free again when the last hold is given up.
//
// Thread safety: any thread may take and release the lock; the holds of the process are counted
// under a mutex. The conflict box of a waiting DbLockAcquire is shown without that mutex held.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

namespace plat {
class NamedLock;
}

// A named lock shared by the processes of a machine, counted within the process. Keep one
// object per name in a process (the database lock is the only one).
class SemaphoreLock {
 public:
  // The platform lock is named "TovaloSem_" followed by the name.
  explicit SemaphoreLock(const char* name);
  SemaphoreLock(const SemaphoreLock&) = delete;
  SemaphoreLock& operator=(const SemaphoreLock&) = delete;
  // Frees a lock still held.
  ~SemaphoreLock();

  // One more hold when this process holds the lock; otherwise takes it without waiting. False
  // when another process holds it (*error, when given, is then kErrorAlreadyExists) or the
  // platform lock cannot be made (the system's error number).
  bool Acquire(int32_t* error = nullptr);
  // The folder of the platform lock's file.
  std::string Folder() const;
  // Gives up one hold; true when that was the last one and the lock is free now.
  bool Release();
  int32_t HoldCount() const;
  const NX_String& Name() const { return m_name; }
  // The lock file's generation number while held (plat::NamedLock); false while not held.
  bool ReadGeneration(uint64_t* generation) const;
  bool WriteGeneration(uint64_t generation);

 private:
  const NX_String m_name;
  mutable std::mutex m_mutex;
  std::unique_ptr<plat::NamedLock> m_handle;  // while held
  int32_t m_holdCount = 0;
};

// The process's database lock.
SemaphoreLock& DbLock();

// Takes the database lock for the named process and writes the name to "DbLockProcess". When
// another process holds it: with readOwner, a handheld holder ("Tovalo") is asked to quit
// first; without wait one more try decides; with wait the user is asked (box "Tovalo Lock
// Conflict", naming the holder) whether to retry, on every failed try, until the lock is taken
// or the user gives up. True when taken; a failed write of the name fails the status, but the
// lock is then held all the same. A lock that cannot be made at all (its folder cannot be
// written, say) is no conflict: the status names the folder and the system's error, and the
// answer is false at once.
bool DbLockAcquire(NX_Status& status, const char* processName, bool wait, bool readOwner);
// Gives up one hold. The last one writes "None" to "DbLockProcess" (before the lock is freed,
// so the value never overwrites the name of the next holder; a failed write is ignored).
// Answers whether the lock is free now.
bool DbLockRelease();

// Whether another program held the lock since this process last held it (or since it started),
// as the first hold of DbLockAcquire found; answers it and forgets it. The caller reloads its
// open databases (ReloadAllDatabases) before it writes; one that cannot reloads sets it again
// (DbLockNoteReloadNeed).
bool DbLockTakeReloadNeed();
void DbLockNoteReloadNeed();

// "DbLockProcess": written as given; read as "None" when it is missing.
bool DbLockWriteProcess(NX_Status& status, const char* name);
NX_String DbLockReadProcess(NX_Status& status);
// The holder's name as the callers of the synchronisation and the administration program ask
// for it: the same as DbLockReadProcess.
inline NX_String DbLockProcessOwner(NX_Status& status) {
  return DbLockReadProcess(status);
}
// The holder's name for a message shown when the lock was found taken: DbLockReadProcess, or,
// while that still reads "None" (the holder has taken the lock but not yet written its name),
// kDbLockHolderNotKnown.
NX_String DbLockHolderText(NX_Status& status);
inline constexpr const char* kDbLockHolderNotKnown = "another program (its name is not known yet)";
