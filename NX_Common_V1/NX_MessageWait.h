// Waiting on handles while the calling thread's window messages are processed (desktop build
// only), so a window thread that waits stays responsive.
//
// Thread safety: WaitWithMessages may be called on any thread; it processes that thread's
// messages only.
#pragma once

#ifndef NX_BUILD_PDA

#include <cstdint>

#include "platform/os/plat_handle.h"

// WaitWithMessages flag: only posted messages are looked at, and they are left queued.
constexpr uint32_t NX_WAIT_PEEK_POSTED = 0x1;

// Waits for any of the handles up to timeout milliseconds (plat::kInfinite: no limit) while
// the thread's window messages are processed: with NX_WAIT_PEEK_POSTED only posted messages
// are looked at and left queued (messages sent by other threads are still answered, as any
// look at the queue does); otherwise every message is dispatched as the thread's innermost
// message loop would, and a quit request is left queued for that loop. Answers the wait's
// result (plat::kWaitObject0 + index, plat::kWaitTimeout, plat::kWaitFailed).
uint32_t WaitWithMessages(uint32_t count, const plat::Handle* handles, uint32_t timeoutMillis,
                          uint32_t flags);

#endif  // NX_BUILD_PDA
