#include "datamodel/DbLock.h"

#include "NX_Common_V1/NX_App.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Registry.h"
#include "datamodel/DbPaths.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_namedlock.h"
#include "platform/win/plat_msgbox.h"

namespace {

const char* const kProcessValue = "DbLockProcess";
const char* const kNoProcess = "None";
// The process name of the handheld program, which is asked to quit when it holds the lock.
const char* const kHandheldProcess = "Tovalo";

// Serialises the changes of the process's holds together with the registry value, so the value
// follows the transitions between free and held.
std::mutex& AcquireMutex() {
  static std::mutex mutex;
  return mutex;
}

// The generation number this process left in the lock file at its last first-hold or
// last-release (none before its first hold), and whether a first hold found another. Guarded by
// AcquireMutex.
constexpr uint64_t kNoGeneration = ~uint64_t{0};
uint64_t g_seenGeneration = kNoGeneration;
bool g_reloadNeeded = false;

// Moves the generation number on by one, noting whether it was the one this process left.
// Called with AcquireMutex held, while the lock is held.
void StepGeneration(bool firstHold) {
  SemaphoreLock& lock = DbLock();
  uint64_t generation = 0;
  if (!lock.ReadGeneration(&generation)) {
    // Unreadable: another program's work cannot be ruled out.
    if (firstHold) g_reloadNeeded = true;
    g_seenGeneration = kNoGeneration;
    return;
  }
  if (firstHold && generation != g_seenGeneration) g_reloadNeeded = true;
  g_seenGeneration = lock.WriteGeneration(generation + 1) ? generation + 1 : kNoGeneration;
}

enum class Try { kTaken, kHeldElsewhere, kFailed };

// Takes the lock and writes the holder's name. A lock that cannot be made fails the status.
Try TryAcquire(NX_Status& status, const char* processName) {
  std::lock_guard<std::mutex> guard(AcquireMutex());
  int32_t error = plat::kErrorSuccess;
  if (DbLock().Acquire(&error)) {
    if (DbLock().HoldCount() == 1) StepGeneration(true);
    DbLockWriteProcess(status, processName);
    return Try::kTaken;
  }
  if (error == plat::kErrorAlreadyExists) return Try::kHeldElsewhere;
  status.SetDescriptionF("Unable to create the database lock in folder '%s' (%s)",
                         DbLock().Folder().c_str(), plat::SystemErrorText(error).c_str());
  status.SetCode(error);
  return Try::kFailed;
}

bool AskToRetry(const char* processName) {
  NX_Status readStatus;
  NX_String holder = DbLockHolderText(readStatus);
  NX_String text;
  text.Format(
      "Tovalo database lock conflict.\n'%s' is trying to gain exclusive access to the "
      "database.\n'%s' has already locked the database.\nIn order for '%s' to continue you must "
      "first close '%s'.\n\nClick YES to retry (after closing '%s')\nClick NO to abort",
      processName, holder.c_str(), processName, holder.c_str(), holder.c_str());
  const uint32_t flags = plat::MB_YESNO | plat::MB_ICONERROR | plat::MB_SETFOREGROUND;
  if (plat::MessageBox(0, text.c_str(), "Tovalo Lock Conflict", flags) != plat::IDYES) {
    LogPrintf("User decided to ignore sync of Tovalo files.");
    return false;
  }
  LogPrintf("User decided to retry acquire of DbLock.");
  return true;
}

}  // namespace

SemaphoreLock::SemaphoreLock(const char* name) : m_name(name) {}

SemaphoreLock::~SemaphoreLock() = default;

std::string SemaphoreLock::Folder() const {
#ifdef NX_BUILD_PDA
  return plat::DeviceRoot();
#else
  return plat::WorkFolder();
#endif
}

bool SemaphoreLock::Acquire(int32_t* error) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (error) *error = plat::kErrorSuccess;
  if (m_holdCount > 0) {
    ++m_holdCount;
    return true;
  }
  auto handle =
      std::make_unique<plat::NamedLock>(std::string("TovaloSem_") + m_name.c_str(), Folder());
  if (!handle->Acquire(error)) return false;
  m_handle = std::move(handle);
  m_holdCount = 1;
  return true;
}

bool SemaphoreLock::Release() {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (m_holdCount == 0) return false;
  if (--m_holdCount > 0) return false;
  m_handle.reset();  // frees the platform lock
  return true;
}

bool SemaphoreLock::ReadGeneration(uint64_t* generation) const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_handle && m_handle->ReadGeneration(generation);
}

bool SemaphoreLock::WriteGeneration(uint64_t generation) {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_handle && m_handle->WriteGeneration(generation);
}

int32_t SemaphoreLock::HoldCount() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_holdCount;
}

SemaphoreLock& DbLock() {
  static SemaphoreLock lock("Database");
  return lock;
}

bool DbLockAcquire(NX_Status& status, const char* processName, bool wait, bool readOwner) {
  Try tried = TryAcquire(status, processName);
  if (tried != Try::kHeldElsewhere) return tried == Try::kTaken;
  if (readOwner) {
    NX_Status readStatus;
    if (DbLockReadProcess(readStatus) == kHandheldProcess) AP_AskRunningAppToQuit();
  }
  if (!wait) return TryAcquire(status, processName) == Try::kTaken;
  while ((tried = TryAcquire(status, processName)) == Try::kHeldElsewhere) {
    if (!AskToRetry(processName)) return false;
  }
  return tried == Try::kTaken;
}

bool DbLockRelease() {
  std::lock_guard<std::mutex> guard(AcquireMutex());
  SemaphoreLock& lock = DbLock();
  if (lock.HoldCount() == 1) {
    NX_Status ignored;
    DbLockWriteProcess(ignored, kNoProcess);
    StepGeneration(false);
  }
  return lock.Release();
}

bool DbLockTakeReloadNeed() {
  std::lock_guard<std::mutex> guard(AcquireMutex());
  const bool needed = g_reloadNeeded;
  g_reloadNeeded = false;
  return needed;
}

void DbLockNoteReloadNeed() {
  std::lock_guard<std::mutex> guard(AcquireMutex());
  g_reloadNeeded = true;
}

bool DbLockWriteProcess(NX_Status& status, const char* name) {
  return NX_Registry(PTH_kProductKey).SetString(status, kProcessValue, name);
}

NX_String DbLockReadProcess(NX_Status& status) {
  return NX_Registry(PTH_kProductKey).GetString(status, kProcessValue, kNoProcess);
}

NX_String DbLockHolderText(NX_Status& status) {
  const NX_String holder = DbLockReadProcess(status);
  return holder == kNoProcess ? NX_String(kDbLockHolderNotKnown) : holder;
}
