// Keyboard focus, activation, the foreground window and the mouse capture.
#include <algorithm>
#include <atomic>

#include "platform/win/plat_dialog.h"
#include "platform/win/plat_win_internal.h"
#include "platform/win/plat_window.h"

namespace plat {
namespace winimpl {

namespace {

// Shared by the whole process, while focus, active window and capture belong to a thread's record;
// atomic because threads read and write it without a lock.
std::atomic<HWND> g_foreground{0};

// Accepts a visible, enabled, unminimized top-level window that is neither the leaving one nor
// owned by it through a chain of owners. Null is refused, so a failed Lookup can be passed
// straight in.
bool CanActivate(const WindowPtr& window, HWND leaving) {
  if (!window || window->destroying || window->handle == leaving) return false;
  if ((window->style & WS_CHILD) || window->noActivate || window->minimized) return false;
  if (!(window->style & WS_VISIBLE) || (window->style & WS_DISABLED)) return false;
  // A window owned by the leaving one goes with it.
  for (WindowPtr owner = Lookup(window->owner); owner; owner = Lookup(owner->owner)) {
    if (owner->handle == leaving) return false;
  }
  return true;
}

}  // namespace

// Clears the focus before WM_KILLFOCUS goes out, so a procedure that asks GetFocus meanwhile gets
// 0. A focus outside the window's subtree is left alone.
void FocusLost(const WindowPtr& window) {
  const ThreadPtr& thread = CurrentThread();
  HWND focus = thread->focus;
  if (focus == 0 || !IsDescendant(window->handle, focus)) return;
  thread->focus = 0;
  if (WindowPtr record = Lookup(focus)) CallProc(record, WM_KILLFOCUS, 0, 0);
}

void ActivateFallback(HWND leaving) {
  if (WindowPtr left = Lookup(leaving)) ActivateFallback(left, ThreadZOrder(CurrentThread()));
}

// Tries the owner first, then the windows below the leaving one, then the whole order from the
// top. With order A, B, C, D and B leaving without a usable owner, the candidates are C, D, A.
void ActivateFallback(const WindowPtr& left, const std::vector<HWND>& zOrder) {
  const ThreadPtr& thread = CurrentThread();
  HWND leaving = left->handle;
  HWND next = 0;
  if (CanActivate(Lookup(left->owner), leaving)) next = left->owner;
  auto below = std::find(zOrder.begin(), zOrder.end(), leaving);
  // A window missing from the order skips this pass, since stepping past end() would be invalid.
  for (auto it = below == zOrder.end() ? zOrder.end() : below + 1; it != zOrder.end() && !next;
       ++it) {
    if (CanActivate(Lookup(*it), leaving)) next = *it;
  }
  for (auto it = zOrder.begin(); it != zOrder.end() && !next; ++it) {
    if (CanActivate(Lookup(*it), leaving)) next = *it;
  }
  if (next) {
    SetActiveWindow(next);
    return;
  }
  // No successor was found, so the thread is left without an active window; a window already
  // destroyed gets no message.
  if (thread->active == leaving) {
    thread->active = 0;
    if (!left->destroyed) CallProc(left, WM_ACTIVATE, WA_INACTIVE, 0);
    if (IsDescendant(leaving, thread->focus)) FocusLost(left);
  }
  if (g_foreground.load() == leaving) g_foreground.store(0);
}

void PassFocusOn(const WindowPtr& hidden) {
  const ThreadPtr& thread = CurrentThread();
  if (!thread->focus || !IsDescendant(hidden->handle, thread->focus)) return;
  HWND top = GetTopLevelWindow(hidden->handle);
  HWND next = GetNextDlgTabItem(top, hidden->handle, false);
  // The next tab item may lie inside the hidden window and vanish with it; then the parent takes
  // the focus, and a parent of 0 clears it.
  if (next && !IsDescendant(hidden->handle, next)) {
    SetFocus(next);
  } else {
    SetFocus(hidden->parent);
  }
}

// The holder may be the window or a descendant. The capture is cleared first, so the notified
// procedure already sees none.
void CaptureLost(HWND window, bool notify) {
  const ThreadPtr& thread = CurrentThread();
  HWND holder = thread->capture;
  if (!holder || !IsDescendant(window, holder)) return;
  thread->capture = 0;
  if (notify) {
    if (WindowPtr record = Lookup(holder)) CallProc(record, WM_CAPTURECHANGED, 0, 0);
  }
}

}  // namespace winimpl

using namespace winimpl;

HWND SetFocus(HWND handle) {
  const ThreadPtr& thread = CurrentThread();
  HWND old = thread->focus;
  if (handle == 0) {
    if (old) {
      thread->focus = 0;
      if (WindowPtr record = Lookup(old)) CallProc(record, WM_KILLFOCUS, 0, 0);
    }
    return old;
  }
  WindowPtr window = LookupOwn(handle);
  if (!window || window->destroying || (window->style & WS_DISABLED)) return 0;
  HWND top = GetTopLevelWindow(window->handle);
  if (thread->active != top) SetActiveWindow(top);
  // Activation runs window procedures, which may destroy this window or move the focus; hence this
  // test and the fresh read of old.
  if (window->destroyed) return 0;
  old = thread->focus;
  if (old == window->handle) return old;
  thread->focus = window->handle;
  if (WindowPtr record = Lookup(old)) CallProc(record, WM_KILLFOCUS, window->handle, 0);
  // The WM_KILLFOCUS procedure may have moved the focus again; the window is told it has the focus
  // only if it still does.
  if (thread->focus == window->handle) {
    CallProc(window, WM_SETFOCUS, old, 0);
  }
  return old;
}

HWND GetFocus() {
  HWND focus = CurrentThread()->focus;
  return Lookup(focus) ? focus : 0;
}

HWND GetActiveWindow() {
  HWND active = CurrentThread()->active;
  return Lookup(active) ? active : 0;
}

HWND SetActiveWindow(HWND handle) {
  const ThreadPtr& thread = CurrentThread();
  if (handle == 0) {
    HWND old = thread->active;
    thread->active = 0;
    if (WindowPtr previous = LookupOwn(old)) {
      CallProc(previous, WM_ACTIVATE, WA_INACTIVE, 0);
      FocusLost(previous);
    }
    return old;
  }
  WindowPtr window = LookupOwn(GetTopLevelWindow(handle));
  if (!window || window->destroying || window->noActivate) return 0;
  HWND old = thread->active;
  // Raises the window even when it is already active, so this must precede the early return.
  BringToTop(window->handle);
  if (old == window->handle) return old;
  thread->active = window->handle;
  g_foreground.store(window->handle);
  // A window that is being destroyed hears that it lost the activation before WM_DESTROY.
  WindowPtr previous = Lookup(old);
  if (previous && !previous->destroyed) {
    CallProc(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, previous->minimized ? 1 : 0),
             static_cast<LPARAM>(window->handle));
  }
  // The previous window's procedure may have activated another window or destroyed this one; going
  // on would announce an activation that no longer holds.
  if (thread->active != window->handle || window->destroyed) return old;
  CallProc(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, window->minimized ? 1 : 0),
           static_cast<LPARAM>(old));
  // The focus never stays in a window that is no longer active.
  if (thread->focus && !IsDescendant(window->handle, thread->focus) && previous &&
      IsDescendant(previous->handle, thread->focus)) {
    FocusLost(previous);
  }
  if (thread->active == window->handle && !window->destroyed) InputPanelOnActivate(window);
  return old;
}

bool SetForegroundWindow(HWND handle) {
  if (handle == 0 || handle == kNoWindowPlaceholder) return false;
  if (!IsLocalHandle(handle)) return RemoteForeground(handle);
  WindowPtr window = Lookup(GetTopLevelWindow(handle));
  if (!window) return false;
  if (IsCurrentThread(window->thread)) {
    SetActiveWindow(window->handle);
    return true;
  }
  // Activation uses per-thread state, so it must run on the window's own thread. The task carries
  // the handle, which SetActiveWindow looks up again when it runs; true here means posted, not
  // activated.
  HWND target = window->handle;
  return PostTask(window->thread, [target]() -> LRESULT {
    SetActiveWindow(target);
    return 0;
  });
}

HWND GetForegroundWindow() {
  HWND foreground = g_foreground.load();
  return Lookup(foreground) ? foreground : 0;
}

HWND SetCapture(HWND handle) {
  const ThreadPtr& thread = CurrentThread();
  WindowPtr window = LookupOwn(handle);
  HWND old = thread->capture;
  if (!window || window->destroying || old == window->handle) return old;
  // Stored before the old holder is notified, so its procedure sees the new capture.
  thread->capture = window->handle;
  if (WindowPtr previous = Lookup(old)) {
    CallProc(previous, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(window->handle));
  }
  return old;
}

bool ReleaseCapture() {
  const ThreadPtr& thread = CurrentThread();
  if (thread->capture) CaptureLost(thread->capture, true);
  return true;
}

HWND GetCapture() {
  HWND capture = CurrentThread()->capture;
  return Lookup(capture) ? capture : 0;
}

}  // namespace plat
