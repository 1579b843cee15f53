// Pen (mouse) input at a point: the window under a point, the capture, click activation and
// double clicks.
#include <cstdlib>

#include "platform/os/plat_clock.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_menu.h"
#include "platform/win/plat_win_internal.h"
#include "platform/win/plat_window.h"

namespace plat {
namespace winimpl {

namespace {

constexpr int64_t kDoubleClickMillis = 500;
constexpr int32_t kDoubleClickSlop = 2;  // pixels either way

bool Contains(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
         point.y < rect.bottom;
}

// A group box lets the pen through to what lies in it.
bool Transparent(const Window& window) {
  return EqualsNoCase(window.cls->name, kButtonClass) &&
         (window.style & BS_TYPEMASK) == BS_GROUPBOX;
}

// The deepest visible child of the window under the point (screen coordinates), the first
// created on top; the window itself when no child is.
HWND ChildUnder(const WindowPtr& window, POINT screen, bool skipDisabled) {
  POINT origin = ClientOrigin(window->handle);
  POINT client{screen.x - origin.x, screen.y - origin.y};
  for (HWND child : window->children) {
    WindowPtr record = Lookup(child);
    if (!record || !(record->style & WS_VISIBLE) || Transparent(*record)) continue;
    if (skipDisabled && (record->style & WS_DISABLED)) continue;
    if (Contains(record->rect, client)) return ChildUnder(record, screen, skipDisabled);
  }
  return window->handle;
}

HWND WindowUnder(POINT screen, bool skipDisabled) {
  for (HWND top : ThreadZOrder(CurrentThread())) {
    WindowPtr window = Lookup(top);
    if (!window || !(window->style & WS_VISIBLE) || window->minimized) continue;
    if (skipDisabled && (window->style & WS_DISABLED)) continue;
    if (Contains(window->rect, screen)) return ChildUnder(window, screen, skipDisabled);
  }
  return 0;
}

std::string Describe(const WindowPtr& window) {
  HWND top = GetTopLevelWindow(window->handle);
  std::string caption = '\'' + GetWindowTextString(top) + '\'';
  return (window->style & WS_CHILD) ? "control " + std::to_string(window->id) + " in " + caption
                                    : "window " + caption;
}

// Why the user cannot reach the window: a disabled window on its way up, or none.
std::string Refusal(HWND target) {
  for (WindowPtr window = Lookup(target); window; window = Lookup(window->parent)) {
    if (window->style & WS_DISABLED) return Describe(window) + " is disabled";
    if (!(window->style & WS_CHILD)) break;
  }
  return std::string();
}

// A press close in time and place to the one before, on the same window of a class that
// takes double clicks, is a double click; the one after it starts anew.
bool IsDoubleClick(const ThreadPtr& thread, const WindowPtr& target, POINT screen) {
  int64_t now = MonotonicMillis();
  bool twice = thread->lastPressWindow == target->handle && (target->cls->style & CS_DBLCLKS) &&
               now - thread->lastPressTime <= kDoubleClickMillis &&
               std::abs(screen.x - thread->lastPressPoint.x) <= kDoubleClickSlop &&
               std::abs(screen.y - thread->lastPressPoint.y) <= kDoubleClickSlop;
  thread->lastPressWindow = twice ? 0 : target->handle;
  thread->lastPressPoint = screen;
  thread->lastPressTime = now;
  return twice;
}

}  // namespace

std::string PenInput(UINT message, POINT screen) {
  const ThreadPtr& thread = CurrentThread();
  SetCursorPos(screen.x, screen.y);
  HWND target = GetCapture();
  if (!target) {
    target = WindowUnder(screen, false);
    std::string at = " at " + std::to_string(screen.x) + "," + std::to_string(screen.y);
    if (!target) return "no window under the pen" + at;
    std::string refusal = Refusal(target);
    if (!refusal.empty()) return refusal;
  }
  WindowPtr window = LookupOwn(target);
  if (!window) return "the window under the pen is not this thread's";
  UINT posted = message;
  if (message == WM_LBUTTONDOWN) {
    HWND top = GetTopLevelWindow(target);
    if (GetActiveWindow() != top) SetActiveWindow(top);
    if (window->destroyed) return std::string();
    if (IsDoubleClick(thread, window, screen)) posted = WM_LBUTTONDBLCLK;
    thread->penDown = true;
  } else if (message == WM_LBUTTONUP) {
    thread->penDown = false;
  }
  WPARAM keys = thread->penDown ? MK_LBUTTON : 0;
  if (GetKeyState(static_cast<int32_t>(VK_SHIFT)) < 0) keys |= MK_SHIFT;
  if (GetKeyState(static_cast<int32_t>(VK_CONTROL)) < 0) keys |= MK_CONTROL;
  POINT origin = ClientOrigin(target);
  PostMessage(target, posted, keys,
              MAKELPARAM(static_cast<uint32_t>(screen.x - origin.x),
                         static_cast<uint32_t>(screen.y - origin.y)));
  return std::string();
}

}  // namespace winimpl

using namespace winimpl;

HWND WindowFromPoint(POINT screen) {
  return WindowUnder(screen, true);
}

uint32_t GetDoubleClickTime() {
  return static_cast<uint32_t>(kDoubleClickMillis);
}

}  // namespace plat
