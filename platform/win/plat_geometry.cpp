// Fixed geometry of the window layer: the screen, non-client areas, rectangles, moving,
// showing, minimising and enabling.
#include <algorithm>
#include <atomic>

#include "platform/win/plat_menu.h"
#include "platform/win/plat_win_internal.h"
#include "platform/win/plat_window.h"

namespace plat {
namespace winimpl {

namespace {

// Keeps one outer rectangle for each window and derives the rest from it: NonClientInsets turns
// style bits into frame and caption widths, and ClientSize and ClientOrigin apply them. A child's
// rectangle is relative to its parent's client area, so conversions to the screen climb the parent
// chain. SetWindowPos and ShowWindow make the changes and send the messages that go with them; a
// handler may destroy the window, which is why the destroyed flag is tested between steps. One
// screen profile, shared by the whole process, sets the screen size and work area.
std::atomic<ScreenProfile> g_profile{ScreenProfile::kDesktop};

constexpr int32_t kCaptionHeight = 20;
constexpr int32_t kDialogFrame = 3;
constexpr int32_t kThickFrame = 4;
constexpr int32_t kClientEdge = 2;

}  // namespace

// The first matching frame style wins, then the client edge and the caption are added. A desktop
// window with WS_THICKFRAME, WS_CAPTION and WS_EX_CLIENTEDGE has 4 + 2 = 6 on the left, right and
// bottom, and 6 + 20 = 26 at the top.
RECT NonClientInsets(const Window& window) {
  RECT insets;
  bool topLevel = !(window.style & WS_CHILD);
  if (topLevel && g_profile.load() == ScreenProfile::kHandheld) return insets;
  int32_t frame = 0;
  if (window.style & WS_THICKFRAME) {
    frame = kThickFrame;
  } else if ((window.style & WS_DLGFRAME) || (window.exStyle & WS_EX_DLGMODALFRAME) ||
             (window.dialog && (window.style & DS_MODALFRAME))) {
    frame = kDialogFrame;
  } else if (window.style & WS_BORDER) {
    frame = 1;
  }
  if (window.exStyle & WS_EX_CLIENTEDGE) frame += kClientEdge;
  insets = RECT{frame, frame, frame, frame};
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together, so the whole mask is compared; a
  // test for non-zero would give a caption to a window that only has a border.
  if ((window.style & WS_CAPTION) == WS_CAPTION) insets.top += kCaptionHeight;
  return insets;
}

SIZE ClientSize(const Window& window) {
  RECT insets = NonClientInsets(window);
  SIZE size;
  size.cx = std::max(0, window.rect.right - window.rect.left - insets.left - insets.right);
  size.cy = std::max(0, window.rect.bottom - window.rect.top - insets.top - insets.bottom);
  return size;
}

// Adds up offsets through the parents until a top-level window ends the recursion. A frameless
// child at 10,10 in a top-level window at 100,100 with insets of 4 and 24 has its origin at
// 114,134.
POINT ClientOrigin(HWND handle) {
  POINT origin;
  WindowPtr window = Lookup(handle);
  if (!window) return origin;
  RECT insets = NonClientInsets(*window);
  origin.x = window->rect.left + insets.left;
  origin.y = window->rect.top + insets.top;
  if (window->style & WS_CHILD) {
    POINT parent = ClientOrigin(window->parent);
    origin.x += parent.x;
    origin.y += parent.y;
  }
  return origin;
}

void SetRect(const WindowPtr& window, const RECT& rect, bool notify) {
  RECT old = window->rect;
  window->rect = rect;
  if (!notify) return;
  bool resized = (old.right - old.left) != (rect.right - rect.left) ||
                 (old.bottom - old.top) != (rect.bottom - rect.top);
  bool moved = old.left != rect.left || old.top != rect.top;
  // WM_SIZE goes before WM_MOVE and carries the client size, not the outer one. The new rectangle
  // is already stored, so a handler that asks for it gets the new values.
  if (resized) {
    SIZE client = ClientSize(*window);
    CallProc(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.cx, client.cy));
    if (!window->destroyed && IsWindowVisible(window->handle)) InvalidateShown(window);
  }
  if (moved && !window->destroyed) {
    RECT insets = NonClientInsets(*window);
    CallProc(window, WM_MOVE, 0,
             MAKELPARAM(static_cast<uint32_t>(rect.left + insets.left),
                        static_cast<uint32_t>(rect.top + insets.top)));
  }
}

}  // namespace winimpl

using namespace winimpl;

void SetScreenProfile(ScreenProfile profile) {
  g_profile.store(profile);
}

ScreenProfile GetScreenProfile() {
  return g_profile.load();
}

int32_t GetSystemMetrics(int32_t index) {
  bool handheld = g_profile.load() == ScreenProfile::kHandheld;
  switch (index) {
    case SM_CXSCREEN:
      return handheld ? kHandheldScreenWidth : 1024;
    case SM_CYSCREEN:
      return handheld ? kHandheldScreenHeight : 768;
    case SM_CYCAPTION:
      return handheld ? 0 : kCaptionHeight;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return kDialogFrame;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return kThickFrame;
    default:
      return 0;
  }
}

bool SystemParametersInfo(UINT action, UINT uiParam, void* param, UINT winIni) {
  if (!param) return false;
  if (action == SPI_GETWORKAREA) {
    RECT* area = static_cast<RECT*>(param);
    if (g_profile.load() == ScreenProfile::kHandheld) {
      *area = RECT{0, kNavigationBarHeight, kHandheldScreenWidth, kHandheldScreenHeight};
    } else {
      *area = RECT{0, 0, 1024, 768};
    }
    return true;
  }
  if (action == SPI_GETSIPINFO) return SipGetInfo(static_cast<SIPINFO*>(param));
  return false;
}

bool GetWindowRect(HWND handle, RECT* rect) {
  if (NormalizeHandle(handle) == DesktopHandle()) return GetClientRect(handle, rect);
  WindowPtr window = LookupOwn(handle);
  if (!window || !rect) return false;
  *rect = window->rect;
  // Both corners shift by the origin of the parent's client area, so the size stays the same.
  if (window->style & WS_CHILD) {
    POINT origin = ClientOrigin(window->parent);
    rect->left += origin.x;
    rect->right += origin.x;
    rect->top += origin.y;
    rect->bottom += origin.y;
  }
  return true;
}

bool GetClientRect(HWND handle, RECT* rect) {
  if (NormalizeHandle(handle) == DesktopHandle() && rect) {
    *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return true;
  }
  WindowPtr window = LookupOwn(handle);
  if (!window || !rect) return false;
  SIZE size = ClientSize(*window);
  *rect = RECT{0, 0, size.cx, size.cy};
  return true;
}

bool ClientToScreen(HWND handle, POINT* point) {
  if (!LookupOwn(handle) || !point) return false;
  POINT origin = ClientOrigin(handle);
  point->x += origin.x;
  point->y += origin.y;
  return true;
}

bool ScreenToClient(HWND handle, POINT* point) {
  if (!LookupOwn(handle) || !point) return false;
  POINT origin = ClientOrigin(handle);
  point->x -= origin.x;
  point->y -= origin.y;
  return true;
}

bool SetWindowPos(HWND handle, HWND insertAfter, int32_t x, int32_t y, int32_t width,
                  int32_t height, UINT flags) {
  WindowPtr window = LookupOwn(handle);
  if (!window) return false;
  RECT rect = window->rect;
  if (!(flags & SWP_NOMOVE)) {
    // The far edges must be worked out while left and top still hold the old values. Moving
    // {10,10,110,60} to 30,20 adds 20 and 10 and gives {30,20,130,70}, still 100 by 50.
    rect.right += x - rect.left;
    rect.bottom += y - rect.top;
    rect.left = x;
    rect.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    rect.right = rect.left + std::max(width, 0);
    rect.bottom = rect.top + std::max(height, 0);
  }
  // While minimised the new place is only remembered, without WM_SIZE or WM_MOVE; ShowWindow puts
  // it into effect on restore.
  if (window->minimized) {
    window->restoreRect = rect;
  } else {
    SetRect(window, rect, true);
  }
  if (!(flags & SWP_NOZORDER) && insertAfter == HWND_TOP && !(window->style & WS_CHILD)) {
    BringToTop(window->handle);
  }
  if (flags & SWP_SHOWWINDOW) {
    ShowWindow(handle, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  } else if (flags & SWP_HIDEWINDOW) {
    ShowWindow(handle, SW_HIDE);
  }
  return true;
}

bool MoveWindow(HWND handle, int32_t x, int32_t y, int32_t width, int32_t height, bool) {
  return SetWindowPos(handle, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Answers whether the window was visible before the call, not whether the call worked, so false
// can mean a hidden window or a handle that LookupOwn does not find.
bool ShowWindow(HWND handle, int32_t command) {
  WindowPtr window = LookupOwn(handle);
  if (!window) return false;
  bool wasVisible = (window->style & WS_VISIBLE) != 0;
  bool topLevel = !(window->style & WS_CHILD);
  const ThreadPtr& thread = CurrentThread();

  // WM_SHOWWINDOW goes out before the style bit changes, so its handler still sees the window as
  // hidden. A window that is already visible gets neither message nor repaint here.
  auto makeVisible = [&] {
    if (!(window->style & WS_VISIBLE)) {
      CallProc(window, WM_SHOWWINDOW, 1, 0);
      window->style |= WS_VISIBLE;
      InvalidateShown(window);
    }
  };

  switch (command) {
    case SW_HIDE:
      if (wasVisible) {
        CallProc(window, WM_SHOWWINDOW, 0, 0);
        window->style &= ~WS_VISIBLE;
        if (topLevel && thread->active == window->handle) ActivateFallback(window->handle);
        if (!topLevel) PassFocusOn(window);
      }
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      if (!topLevel) break;
      makeVisible();
      // A second minimise must not save the rectangle again, or it would overwrite a place that
      // SetWindowPos stored in the meantime.
      if (!window->minimized) {
        window->restoreRect = window->rect;
        window->minimized = true;
        CallProc(window, WM_SIZE, SIZE_MINIMIZED, 0);
      }
      if (!window->destroyed && thread->active == window->handle) {
        ActivateFallback(window->handle);
      }
      break;
    case SW_MAXIMIZE: {
      makeVisible();
      if (window->minimized) window->minimized = false;
      RECT area;
      SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
      window->rect = area;
      SIZE client = ClientSize(*window);
      CallProc(window, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(client.cx, client.cy));
      if (topLevel && !window->destroyed) SetActiveWindow(window->handle);
      break;
    }
    default: {
      makeVisible();
      // Only these two commands undo a minimise; SW_SHOW and SW_SHOWNA leave the window minimised.
      if (window->minimized && (command == SW_SHOWNORMAL || command == SW_RESTORE)) {
        window->minimized = false;
        window->rect = window->restoreRect;
        SIZE client = ClientSize(*window);
        CallProc(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.cx, client.cy));
      }
      bool activate = command == SW_SHOW || command == SW_SHOWNORMAL || command == SW_RESTORE;
      if (topLevel && activate && !window->destroyed && !(window->style & WS_DISABLED)) {
        SetActiveWindow(window->handle);
      }
      break;
    }
  }
  return wasVisible;
}

// Each window from this one up to the top-level one needs WS_VISIBLE: a visible button in a hidden
// dialog gives false, as does a parent that cannot be found. Being minimised makes no difference
// here.
bool IsWindowVisible(HWND handle) {
  for (WindowPtr window = LookupOwn(handle); window; window = Lookup(window->parent)) {
    if (!(window->style & WS_VISIBLE)) return false;
    if (!(window->style & WS_CHILD)) return true;
  }
  return false;
}

bool IsIconic(HWND handle) {
  WindowPtr window = LookupOwn(handle);
  return window && window->minimized;
}

bool CloseWindow(HWND handle) {
  WindowPtr window = LookupOwn(handle);
  if (!window || (window->style & WS_CHILD)) return false;
  ShowWindow(handle, SW_MINIMIZE);
  return true;
}

bool EnableWindow(HWND handle, bool enable) {
  WindowPtr window = LookupOwn(handle);
  if (!window) return false;
  bool wasDisabled = (window->style & WS_DISABLED) != 0;
  // The two are equal when the window is already in the wanted state, and then no message is sent.
  if (wasDisabled == !enable) return wasDisabled;
  if (enable) {
    window->style &= ~WS_DISABLED;
  } else {
    // The window is still enabled when it gets WM_CANCELMODE. The handler may destroy it, so the
    // flag is tested before the style is touched.
    CallProc(window, WM_CANCELMODE, 0, 0);
    if (window->destroyed) return wasDisabled;
    window->style |= WS_DISABLED;
    // Only the window itself gives up the focus: a control of a disabled frame keeps it until
    // another window takes it (a modal dialog does, as it is activated).
    if (GetFocus() == window->handle) SetFocus(0);
  }
  CallProc(window, WM_ENABLE, enable ? 1 : 0, 0);
  return wasDisabled;
}

// Looks at the window's own bit alone: a control in a disabled frame counts as enabled here,
// though PenInput refuses it because of the frame.
bool IsWindowEnabled(HWND handle) {
  WindowPtr window = LookupOwn(handle);
  return window && !(window->style & WS_DISABLED);
}

}  // namespace plat
