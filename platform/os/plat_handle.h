// Handles and waits. A handle names a waitable object of the layer: an event, the end of a
// thread (plat_thread.h) or the end of a started process (plat_process.h). Handles are numbers,
// never reused within a process; -1 (kInvalidHandle) is no handle. Each handle is closed once by
// its owner; the object lives while any handle or waiter still refers to it, so closing a handle
// another thread is waiting on does not pull the object from under that wait.
//
// Waits answer with the result numbers the system was written against: the index of the
// signalled handle (kWaitObject0 + i), kWaitAbandoned0 + i for an object whose owner ended
// without releasing it (no kind of this layer is owned, so the layer does not answer it yet),
// kWaitTimeout (258) and kWaitFailed with an error number (plat_error.h). Waits block in real
// time; their time-outs are upper bounds, not clock readings.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

using Handle = intptr_t;
constexpr Handle kInvalidHandle = -1;

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kWaitObject0 = 0;
constexpr uint32_t kWaitAbandoned0 = 0x80;
constexpr uint32_t kWaitTimeout = 258;
constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;
// The most handles one wait takes.
constexpr size_t kMaximumWaitObjects = 64;
// The exit code of a thread or process that has not ended.
constexpr uint32_t kStillActive = 259;

// An event: a manual-reset event stays signalled until reset and releases every waiter; an
// auto-reset event releases one waiter and resets itself as that wait succeeds.
Handle CreateEvent(bool manualReset, bool initiallySignalled);
bool SetEvent(Handle event, int32_t* error = nullptr);
bool ResetEvent(Handle event, int32_t* error = nullptr);

// Closes a handle of any kind. False (kErrorInvalidHandle) for a handle that is not open.
bool CloseHandle(Handle handle, int32_t* error = nullptr);

// Waits until the object is signalled or the time-out (milliseconds, or kInfinite) passes.
// A time-out of 0 only tests the object.
uint32_t WaitForObject(Handle handle, uint32_t timeoutMillis, int32_t* error = nullptr);

// Waits on 1 to kMaximumWaitObjects handles: for any of them (the answer is the lowest index
// among the signalled ones) or, with waitAll, until all are signalled at the same moment (the
// answer is kWaitObject0). Auto-reset events are reset only by the wait that they satisfy.
uint32_t WaitForObjects(const Handle* handles, size_t count, bool waitAll, uint32_t timeoutMillis,
                        int32_t* error = nullptr);

// The exit code of a thread or process handle: kStillActive while it runs.
bool GetExitCode(Handle handle, uint32_t* exitCode, int32_t* error = nullptr);

}  // namespace plat
