// WaitWithMessages: a wait on handles in short slices, with the thread's window messages
// processed between them.
#include "NX_Common_V1/NX_MessageWait.h"

#include <chrono>
#include <cstdint>

#include "platform/win/plat_queue.h"

namespace {

// How often a wait looks at the thread's messages.
constexpr int64_t kMessageSliceMillis = 10;

void ProcessMessages(bool peekOnly) {
  plat::MSG message;
  if (peekOnly) {
    plat::PeekMessage(&message, 0, 0, 0, plat::PM_NOREMOVE);
    return;
  }
  while (plat::PeekMessage(&message, 0, 0, 0, plat::PM_REMOVE)) {
    if (message.message == plat::WM_QUIT) {
      // The quit request belongs to the thread's own loop: put it back and stop here.
      plat::PostQuitMessage(static_cast<int32_t>(message.wParam));
      return;
    }
    plat::DispatchAsCurrentLoop(message);
  }
}

}  // namespace

uint32_t WaitWithMessages(uint32_t count, const plat::Handle* handles, uint32_t timeoutMillis,
                          uint32_t flags) {
  using Clock = std::chrono::steady_clock;
  const bool peekOnly = (flags & NX_WAIT_PEEK_POSTED) != 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMillis);
  for (;;) {
    ProcessMessages(peekOnly);
    int64_t slice = kMessageSliceMillis;
    if (timeoutMillis != plat::kInfinite) {
      int64_t left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left < slice) slice = left > 0 ? left : 0;
    }
    uint32_t result = plat::WaitForObjects(handles, count, false, static_cast<uint32_t>(slice));
    if (result != plat::kWaitTimeout || slice == 0) return result;
  }
}
