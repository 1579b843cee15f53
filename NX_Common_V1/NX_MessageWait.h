// Waiting on handles while the thread's window messages are processed (desktop build only).
// The waiting is here; the message processing belongs to the window layer, which installs
// it as the pump (NX_SetMessagePump). Until a pump is installed, waits process no messages.
//
// Thread safety: WaitWithMessages may be called on any thread and pumps that thread's
// messages; the pump is one process-wide function, installed once at start-up.
#pragma once

#ifndef NX_BUILD_PDA

#include <cstdint>

#include "platform/os/plat_handle.h"

// WaitWithMessages flag: only posted messages are looked at, and they are left queued.
constexpr uint32_t NX_WAIT_PEEK_POSTED = 0x1;

// Waits for any of the handles up to timeout milliseconds (plat::kInfinite: no limit) while
// the thread's window messages are processed: with NX_WAIT_PEEK_POSTED only posted messages
// are looked at and left queued, otherwise every message is dispatched. Answers the wait's
// result (plat::kWaitObject0 + index, plat::kWaitTimeout, plat::kWaitFailed).
uint32_t WaitWithMessages(uint32_t count, const plat::Handle* handles, uint32_t timeoutMillis,
                          uint32_t flags);

// The window layer's part of WaitWithMessages: processes the calling thread's queued window
// messages (peekOnly: looks at posted messages and leaves them queued). The window layer
// installs it; with none installed, waits process no messages. Answers the previous pump.
using NX_MessagePump = void (*)(bool peekOnly);
NX_MessagePump NX_SetMessagePump(NX_MessagePump pump);

#endif  // NX_BUILD_PDA
