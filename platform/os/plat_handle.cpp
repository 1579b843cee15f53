/*
 * Lets threads wait on events and on the ends of processes or other work through numbered handles.
 * A table maps each handle to a shared object, and one mutex guards the table, the signals and the
 * exit codes alike. A blocked wait hangs its own condition variable on each object it waits for; a
 * signal sets the object's flag and wakes those variables, and each woken wait tests its objects
 * again. Functions named Locked, and the other helpers that touch objects or the table, expect the
 * mutex to be held already.
 */
#include "platform/os/plat_handle.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <unordered_map>

#include "platform/os/plat_error.h"
#include "platform/os/plat_wait_object.h"

namespace plat {

using internal::WaitObject;

namespace {

// Never destroyed: the thread that reaps a started process may still signal its object while
// the process exits.
std::mutex& WaitMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

// Numbers count up from 1 and closing a handle does not hand its number back: after 1 and 2 are
// opened and 1 is closed, the next is 3.
struct HandleTable {
  std::unordered_map<Handle, std::shared_ptr<WaitObject>> objects;
  Handle next = 1;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;
  return *table;
}

// The code is written on failure alone; success and a timeout leave the caller's value as it was.
void SetError(int32_t* error, int32_t code) {
  if (error) *error = code;
}

// The object of an open handle, or null. Called under the wait mutex.
std::shared_ptr<WaitObject> FindLocked(Handle handle) {
  HandleTable& table = Table();
  auto found = table.objects.find(handle);
  return found == table.objects.end() ? nullptr : found->second;
}

Handle OpenLocked(const std::shared_ptr<WaitObject>& object) {
  HandleTable& table = Table();
  Handle handle = table.next++;
  table.objects.emplace(handle, object);
  return handle;
}

// Wakes every waiter even for an auto-reset event: the first to get the mutex takes the signal,
// and the others find it gone and go on waiting.
void ReleaseWaiters(WaitObject& object) {
  for (std::condition_variable* waiter : object.waiters) waiter->notify_one();
}

// A wait that satisfies an auto-reset event takes its signal.
void Take(WaitObject& object) {
  if (!object.manualReset) object.signalled = false;
}

// Registers a blocked wait's condition variable with its objects for as long as it waits.
class WaiterRegistration {
 public:
  // Built and destroyed with the wait mutex held, since it changes the objects' waiter lists. An
  // object listed twice gets two entries; the first erase removes both and the second finds
  // nothing.
  WaiterRegistration(const std::vector<std::shared_ptr<WaitObject>>& objects,
                     std::condition_variable& waiter)
      : m_objects(objects), m_waiter(waiter) {
    for (const auto& object : m_objects) object->waiters.push_back(&m_waiter);
  }
  WaiterRegistration(const WaiterRegistration&) = delete;
  WaiterRegistration& operator=(const WaiterRegistration&) = delete;
  ~WaiterRegistration() {
    for (const auto& object : m_objects) std::erase(object->waiters, &m_waiter);
  }

 private:
  const std::vector<std::shared_ptr<WaitObject>>& m_objects;
  std::condition_variable& m_waiter;
};

// The answer when the objects satisfy the wait now, else kWaitTimeout. Under the wait mutex.
uint32_t TryTakeLocked(const std::vector<std::shared_ptr<WaitObject>>& objects, bool waitAll) {
  // Tests all before taking any, so a wait that cannot be satisfied yet leaves the auto-reset
  // signals for others.
  if (waitAll) {
    for (const auto& object : objects) {
      if (!object->signalled) return kWaitTimeout;
    }
    for (const auto& object : objects) Take(*object);
    return kWaitObject0;
  }
  // The lowest index wins and only its signal is taken: with objects 1 and 2 of three signalled,
  // the answer is kWaitObject0 + 1 and object 2 stays signalled.
  for (size_t i = 0; i < objects.size(); ++i) {
    if (objects[i]->signalled) {
      Take(*objects[i]);
      return kWaitObject0 + static_cast<uint32_t>(i);
    }
  }
  return kWaitTimeout;
}

uint32_t WaitLocked(std::unique_lock<std::mutex>& lock,
                    const std::vector<std::shared_ptr<WaitObject>>& objects, bool waitAll,
                    uint32_t timeoutMillis) {
  uint32_t result = TryTakeLocked(objects, waitAll);
  if (result != kWaitTimeout || timeoutMillis == 0) return result;

  // Fixed once, so wakes that do not satisfy the wait cannot lengthen it; an infinite wait ignores
  // it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
  std::condition_variable waiter;
  // Declared after the condition variable, so it is unregistered before the variable dies, and no
  // signal can reach a dead one.
  WaiterRegistration registration(objects, waiter);
  for (;;) {
    if (timeoutMillis == kInfinite) {
      waiter.wait(lock);
    } else if (waiter.wait_until(lock, deadline) == std::cv_status::timeout) {
      // A signal may have come between the time running out and the mutex being held again, so the
      // objects are tried once more.
      return TryTakeLocked(objects, waitAll);
    }
    result = TryTakeLocked(objects, waitAll);
    if (result != kWaitTimeout) return result;
  }
}

std::shared_ptr<WaitObject> FindEvent(Handle handle, int32_t* error) {
  std::shared_ptr<WaitObject> object = FindLocked(handle);
  if (!object || object->kind != WaitObject::Kind::kEvent) {
    SetError(error, kErrorInvalidHandle);
    return nullptr;
  }
  return object;
}

}  // namespace

namespace internal {

// Manual reset, so once the end is signalled, every later wait on it succeeds too.
std::shared_ptr<WaitObject> NewEndObject(WaitObject::Kind kind) {
  return std::make_shared<WaitObject>(kind, true, false);
}

// The exit code is stored under the same lock as the signal, so a wait that sees the end also
// finds its code.
void SignalEnd(WaitObject& object, uint32_t exitCode) {
  std::lock_guard<std::mutex> lock(WaitMutex());
  object.exitCode = exitCode;
  object.signalled = true;
  ReleaseWaiters(object);
}

// Takes the mutex itself, which is not recursive; code that holds it calls OpenLocked.
Handle OpenHandle(const std::shared_ptr<WaitObject>& object) {
  std::lock_guard<std::mutex> lock(WaitMutex());
  return OpenLocked(object);
}

bool WaitFor(const std::shared_ptr<WaitObject>& object, uint32_t timeoutMillis) {
  std::unique_lock<std::mutex> lock(WaitMutex());
  return WaitLocked(lock, {object}, false, timeoutMillis) == kWaitObject0;
}

}  // namespace internal

Handle CreateEvent(bool manualReset, bool initiallySignalled) {
  auto object =
      std::make_shared<WaitObject>(WaitObject::Kind::kEvent, manualReset, initiallySignalled);
  return internal::OpenHandle(object);
}

bool SetEvent(Handle event, int32_t* error) {
  std::lock_guard<std::mutex> lock(WaitMutex());
  std::shared_ptr<WaitObject> object = FindEvent(event, error);
  if (!object) return false;
  // A flag, not a count: two sets before any wait release just one wait on an auto-reset event.
  object->signalled = true;
  ReleaseWaiters(*object);
  return true;
}

bool ResetEvent(Handle event, int32_t* error) {
  std::lock_guard<std::mutex> lock(WaitMutex());
  std::shared_ptr<WaitObject> object = FindEvent(event, error);
  if (!object) return false;
  object->signalled = false;
  return true;
}

bool CloseHandle(Handle handle, int32_t* error) {
  std::shared_ptr<WaitObject> object;  // released after the mutex
  std::lock_guard<std::mutex> lock(WaitMutex());
  HandleTable& table = Table();
  auto found = table.objects.find(handle);
  if (found == table.objects.end()) {
    SetError(error, kErrorInvalidHandle);
    return false;
  }
  // Moved out so that a last reference is dropped outside the lock. A wait in progress holds its
  // own reference and goes on after the close.
  object = std::move(found->second);
  table.objects.erase(found);
  return true;
}

uint32_t WaitForObject(Handle handle, uint32_t timeoutMillis, int32_t* error) {
  return WaitForObjects(&handle, 1, false, timeoutMillis, error);
}

uint32_t WaitForObjects(const Handle* handles, size_t count, bool waitAll, uint32_t timeoutMillis,
                        int32_t* error) {
  if (handles == nullptr || count == 0 || count > kMaximumWaitObjects) {
    SetError(error, kErrorInvalidParameter);
    return kWaitFailed;
  }
  // Held from the lookup until the wait blocks, so no signal slips in between unnoticed.
  std::unique_lock<std::mutex> lock(WaitMutex());
  std::vector<std::shared_ptr<WaitObject>> objects;
  objects.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::shared_ptr<WaitObject> object = FindLocked(handles[i]);
    if (!object) {
      SetError(error, kErrorInvalidHandle);
      return kWaitFailed;
    }
    // Waiting for all of one object twice is refused: its two entries cannot be taken apart.
    if (waitAll && std::find(objects.begin(), objects.end(), object) != objects.end()) {
      // Objects are compared, not handle numbers, so two handles opened on one object are refused
      // as well.
      SetError(error, kErrorInvalidParameter);
      return kWaitFailed;
    }
    objects.push_back(std::move(object));
  }
  return WaitLocked(lock, objects, waitAll, timeoutMillis);
}

// Does not wait for the end: before SignalEnd it answers the value the object was made with.
bool GetExitCode(Handle handle, uint32_t* exitCode, int32_t* error) {
  std::lock_guard<std::mutex> lock(WaitMutex());
  std::shared_ptr<WaitObject> object = FindLocked(handle);
  if (!object || object->kind == WaitObject::Kind::kEvent) {
    SetError(error, kErrorInvalidHandle);
    return false;
  }
  if (exitCode == nullptr) {
    SetError(error, kErrorInvalidParameter);
    return false;
  }
  *exitCode = object->exitCode;
  return true;
}

}  // namespace plat
