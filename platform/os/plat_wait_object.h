// Inside the layer: the objects behind handles. Every field of every wait object is guarded by
// one process-wide mutex, so a wait on several objects sees them all at one moment and an
// auto-reset event is taken by exactly one wait. Not for use outside platform/os.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/os/plat_handle.h"

namespace plat::internal {

class WaitObject {
 public:
  enum class Kind { kEvent, kThread, kProcess };

  WaitObject(Kind kind, bool manualReset, bool signalled)
      : kind(kind), manualReset(manualReset), signalled(signalled) {}

  const Kind kind;
  const bool manualReset;
  bool signalled;
  uint32_t exitCode = kStillActive;
  // The condition variables of the waits now blocked on this object.
  std::vector<std::condition_variable*> waiters;
};

// A new object for the end of a thread or process: manual reset, not signalled.
std::shared_ptr<WaitObject> NewEndObject(WaitObject::Kind kind);

// Marks the end of a thread or process with its exit code and releases its waiters.
void SignalEnd(WaitObject& object, uint32_t exitCode);

// A new handle for an object.
Handle OpenHandle(const std::shared_ptr<WaitObject>& object);

// Waits on an object the caller holds (no handle needed); true when it was signalled.
bool WaitFor(const std::shared_ptr<WaitObject>& object, uint32_t timeoutMillis);

}  // namespace plat::internal
