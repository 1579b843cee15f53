// Painting: what each window has to paint, WM_PAINT, BeginPaint and EndPaint, and erasing.
#include <algorithm>
#include <optional>

#include "platform/win/plat_gdi.h"
#include "platform/win/plat_pixels.h"
#include "platform/win/plat_win_internal.h"
#include "platform/win/plat_window.h"

namespace plat {
namespace winimpl {

namespace {

bool IsEmpty(const RECT& rect) {
  return rect.right <= rect.left || rect.bottom <= rect.top;
}

RECT ClientRect(const Window& window) {
  SIZE size = ClientSize(window);
  return RECT{0, 0, size.cx, size.cy};
}

// Adds the rectangle (in client coordinates, clipped to the client area) to what the window
// has to paint.
void AddUpdate(const WindowPtr& window, const RECT& rect, bool erase) {
  RECT client = ClientRect(*window);
  RECT added{std::max(rect.left, client.left), std::max(rect.top, client.top),
             std::min(rect.right, client.right), std::min(rect.bottom, client.bottom)};
  // A rectangle wholly outside the client area changes nothing, so its erase request is dropped
  // too.
  if (IsEmpty(added)) return;
  RECT& update = window->update;
  if (IsEmpty(update)) {
    update = added;
    // paintPending counts the thread's windows whose update is not empty, so it rises only on the
    // step from empty to non-empty; Validate takes it down again.
    ++window->thread->paintPending;
  } else {
    // The update is one bounding rectangle, not a region: {0,0,10,10} plus {50,50,60,60} becomes
    // {0,0,60,60}, and the gap between them is painted too.
    update = RECT{std::min(update.left, added.left), std::min(update.top, added.top),
                  std::max(update.right, added.right), std::max(update.bottom, added.bottom)};
  }
  window->updateErase = window->updateErase || erase;
}

// Returning early on an empty update keeps paintPending from being lowered twice for one window.
void Validate(const WindowPtr& window) {
  if (IsEmpty(window->update)) return;
  window->update = RECT{};
  window->updateErase = false;
  --window->thread->paintPending;
}

bool Visible(const WindowPtr& window) {
  return (window->style & WS_VISIBLE) && !window->minimized;
}

// Depth first, a parent before its children. A hidden or minimized window rules out its whole
// subtree, while one that merely fails the filter is still searched below.
HWND FindToPaint(const WindowPtr& window, HWND filter) {
  if (!Visible(window)) return 0;
  if (!IsEmpty(window->update) && (filter == 0 || filter == window->handle)) {
    return window->handle;
  }
  for (HWND child : window->children) {
    if (WindowPtr record = Lookup(child)) {
      if (HWND found = FindToPaint(record, filter)) return found;
    }
  }
  return 0;
}

void PaintNow(const WindowPtr& window) {
  if (!Visible(window)) return;
  if (!IsEmpty(window->update)) CallProc(window, WM_PAINT, 0, 0);
  // Walks a copy, because a WM_PAINT handler may create or destroy children and so change the list
  // during the loop.
  for (HWND child : std::vector<HWND>(window->children)) {
    if (WindowPtr record = LookupOwn(child)) PaintNow(record);
  }
}

}  // namespace

// Marks the window without testing its own visibility; a child without WS_VISIBLE is skipped
// together with everything below it.
void InvalidateShown(const WindowPtr& window) {
  AddUpdate(window, ClientRect(*window), true);
  for (HWND child : window->children) {
    WindowPtr record = Lookup(child);
    if (record && (record->style & WS_VISIBLE)) InvalidateShown(record);
  }
}

HWND WindowToPaint(const ThreadPtr& thread, HWND filter) {
  for (HWND top : ThreadZOrder(thread)) {
    if (WindowPtr window = Lookup(top)) {
      if (HWND found = FindToPaint(window, filter)) return found;
    }
  }
  return 0;
}

// Validating first takes the window out of paintPending, which would otherwise keep counting it.
void ForgetPaint(const WindowPtr& window) {
  Validate(window);
  DropWindowSurface(window->handle);
}

}  // namespace winimpl

using namespace winimpl;

bool InvalidateRect(HWND handle, const RECT* rect, bool erase) {
  if (handle == 0) return true;
  WindowPtr window = Lookup(handle);
  if (!window) return false;
  if (!IsCurrentThread(window->thread)) {
    // The rectangle is copied because the posted task may run after the caller's has gone out of
    // scope.
    std::optional<RECT> area;
    if (rect) area = *rect;
    HWND target = window->handle;
    return PostTask(window->thread, [target, area, erase]() -> LRESULT {
      return InvalidateRect(target, area ? &*area : nullptr, erase);
    });
  }
  // Counts requests, even those clipped to nothing. A call from another thread is counted once,
  // when the task runs here.
  ++window->invalidations;
  AddUpdate(window, rect ? *rect : ClientRect(*window), erase);
  return true;
}

bool ValidateRect(HWND handle, const RECT* rect) {
  WindowPtr window = LookupOwn(handle);
  if (!window) return false;
  const RECT& update = window->update;
  // Only a rectangle covering the whole update clears it: with {0,0,100,50} pending, validating
  // {0,0,100,40} leaves all of it.
  if (!rect || (rect->left <= update.left && rect->top <= update.top &&
                rect->right >= update.right && rect->bottom >= update.bottom)) {
    Validate(window);
  }
  return true;
}

bool GetUpdateRect(HWND handle, RECT* rect, bool) {
  WindowPtr window = LookupOwn(handle);
  if (!window) return false;
  if (rect) *rect = window->update;
  return !IsEmpty(window->update);
}

bool UpdateWindow(HWND handle) {
  WindowPtr window = Lookup(handle);
  if (!window) return false;
  if (!IsCurrentThread(window->thread)) {
    HWND target = window->handle;
    return SendTask(window->thread, [target]() -> LRESULT { return UpdateWindow(target); }) != 0;
  }
  if (IsWindowVisible(window->handle)) PaintNow(window);  // a hidden window waits
  return true;
}

int32_t InvalidationCount(HWND handle) {
  WindowPtr window = LookupOwn(handle);
  return window ? window->invalidations : 0;
}

HDC BeginPaint(HWND handle, PAINTSTRUCT* paint) {
  WindowPtr window = LookupOwn(handle);
  if (!window || !paint) return 0;
  // Both values are read before Validate resets them. Validating before WM_ERASEBKGND is sent lets
  // anything invalidated by that handler count as a new update.
  RECT area = window->update;
  bool erase = window->updateErase;
  Validate(window);
  *paint = PAINTSTRUCT{};
  paint->rcPaint = area;
  paint->hdc = CreateWindowDc(window->handle, ClientSize(*window), &area);
  if (erase) {
    // fErase is true when the handler answered 0, leaving the erasing to the painter.
    paint->fErase =
        SendMessage(window->handle, WM_ERASEBKGND, static_cast<WPARAM>(paint->hdc), 0) == 0;
  }
  return paint->hdc;
}

bool EndPaint(HWND, const PAINTSTRUCT* paint) {
  return paint && DeleteDC(paint->hdc);
}

}  // namespace plat
