// Keyboard focus, activation and the foreground window.
#include <atomic>

#include "platform/win/plat_win_internal.h"
#include "platform/win/plat_window.h"

namespace plat {
namespace winimpl {

namespace {

std::atomic<HWND> g_foreground{0};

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

void FocusLost(const WindowPtr& window) {
  const ThreadPtr& thread = CurrentThread();
  HWND focus = thread->focus;
  if (focus == 0 || !IsDescendant(window->handle, focus)) return;
  thread->focus = 0;
  if (WindowPtr record = Lookup(focus)) CallProc(record, WM_KILLFOCUS, 0, 0);
}

void ActivateFallback(HWND leaving) {
  const ThreadPtr& thread = CurrentThread();
  WindowPtr left = Lookup(leaving);
  HWND next = 0;
  if (left && CanActivate(Lookup(left->owner), leaving)) next = left->owner;
  if (!next) {
    std::vector<HWND> windows = ThreadTopLevelWindows(thread);
    for (auto it = windows.rbegin(); it != windows.rend() && !next; ++it) {
      if (CanActivate(Lookup(*it), leaving)) next = *it;
    }
  }
  if (next) {
    SetActiveWindow(next);
    return;
  }
  if (thread->active == leaving) {
    thread->active = 0;
    if (left && !left->destroying) CallProc(left, WM_ACTIVATE, WA_INACTIVE, 0);
    if (left && IsDescendant(leaving, thread->focus)) FocusLost(left);
  }
  if (g_foreground.load() == leaving) g_foreground.store(0);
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
  if (window->destroyed) return 0;
  old = thread->focus;
  if (old == window->handle) return old;
  thread->focus = window->handle;
  if (WindowPtr record = Lookup(old)) CallProc(record, WM_KILLFOCUS, window->handle, 0);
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
  if (old == window->handle) return old;
  thread->active = window->handle;
  g_foreground.store(window->handle);
  WindowPtr previous = Lookup(old);
  if (previous && !previous->destroying) {
    CallProc(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, previous->minimized ? 1 : 0),
             static_cast<LPARAM>(window->handle));
  }
  if (thread->active != window->handle || window->destroyed) return old;
  CallProc(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, window->minimized ? 1 : 0),
           static_cast<LPARAM>(old));
  // The focus never stays in a window that is no longer active.
  if (thread->focus && !IsDescendant(window->handle, thread->focus) && previous &&
      IsDescendant(previous->handle, thread->focus)) {
    FocusLost(previous);
  }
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

}  // namespace plat
