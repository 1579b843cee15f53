// WaitWithMessages: a wait on handles in short slices, with the thread's window messages
// processed between them by the pump the window layer installs.
#include "NX_Common_V1/NX_MessageWait.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace {

// How often a wait looks at the thread's messages.
constexpr int64_t kMessageSliceMillis = 10;

std::atomic<NX_MessagePump> g_messagePump{nullptr};

}  // namespace

NX_MessagePump NX_SetMessagePump(NX_MessagePump pump) {
  return g_messagePump.exchange(pump);
}

uint32_t WaitWithMessages(uint32_t count, const plat::Handle* handles, uint32_t timeoutMillis,
                          uint32_t flags) {
  using Clock = std::chrono::steady_clock;
  const bool peekOnly = (flags & NX_WAIT_PEEK_POSTED) != 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMillis);
  for (;;) {
    NX_MessagePump pump = g_messagePump.load();
    if (pump != nullptr) pump(peekOnly);
    int64_t slice = kMessageSliceMillis;
    if (timeoutMillis != plat::kInfinite) {
      int64_t left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left < slice) slice = left > 0 ? left : 0;
    }
    uint32_t result = plat::WaitForObjects(handles, count, false, static_cast<uint32_t>(slice));
    if (result != plat::kWaitTimeout || slice == 0) return result;
  }
}
