/*
 * Turns pen messages into signature points and paints them with GDI. WindowProc drives it: a
 * pen-down inside the box takes the mouse capture, each captured point goes to m_signature and the
 * newest segment is drawn, while a paint message redraws the whole list. Both drawing paths get
 * their ends from SegmentTo, so live and redrawn ink join points alike. m_capturing marks a stroke
 * in progress, and StopCapturing ends it on pen-up, disabling, clearing, loading a text or
 * detaching.
 */
#include "Pda/transactions/AP_InkCtrl.h"

#ifdef NX_BUILD_PDA

#include "platform/win/plat_gdi.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_window.h"

using namespace plat;

bool RectContainsPoint(const RECT& rect, const POINT& point) {
  return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top &&
         point.y <= rect.bottom;
}

void OffsetRectBy(RECT& rect, const POINT& point) {
  rect.left -= point.x;
  rect.top -= point.y;
  rect.right -= point.x;
  rect.bottom -= point.y;
}

AP_InkCtrl::AP_InkCtrl(NX_Wnd* parent) : NX_Wnd(parent, false) {}

// Detaching here still reaches this class's Detach, which gives a held capture back; once the base
// destructor runs, a virtual call no longer would.
AP_InkCtrl::~AP_InkCtrl() {
  if (GetHwnd()) Detach();
}

void AP_InkCtrl::Attach(HWND handle) {
  NX_Wnd::Attach(handle);
  const RECT box = BoxRect();
  m_signature.SetBounds(box.right, box.bottom);
}

void AP_InkCtrl::Detach() {
  // Must come before the base detach, because StopCapturing compares the capture's owner with
  // GetHwnd().
  StopCapturing();
  NX_Wnd::Detach();
}

void AP_InkCtrl::Enable(bool enable) {
  m_inkEnabled = enable;
  if (!enable) StopCapturing();
}

LRESULT AP_InkCtrl::WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  const bool pen =
      message == WM_LBUTTONDOWN || message == WM_MOUSEMOVE || message == WM_LBUTTONUP;
  if (pen && handle == GetHwnd() && IsWindow(handle)) {
    if (!m_inkEnabled) return 0;
    // The client position as the message carries it, unsigned: a point left of or above the
    // box lies far outside it.
    const POINT point{LOWORD(static_cast<uintptr_t>(lParam)),
                      HIWORD(static_cast<uintptr_t>(lParam))};
    if (message == WM_LBUTTONDOWN && !m_capturing && RectContainsPoint(BoxRect(), point)) {
      SetCapture(handle);
      m_capturing = true;
    }
    bool added = false;
    if (m_capturing) {
      // The lift-off point is not lost by ending the capture first: this branch is already
      // entered, so the point is still offered to the signature and counted.
      if (message == WM_LBUTTONUP) StopCapturing();
      added = m_signature.AddPoint(point, message == WM_LBUTTONDOWN);
      ++m_inkCount;
    }
    if (added) DrawLastSegment();
  } else if (message == WM_CAPTURECHANGED && handle == GetHwnd()) {
    // Another window took the capture (or the box was disabled): the stroke has ended.
    if (static_cast<HWND>(lParam) != handle) m_capturing = false;
  } else if (message == WM_PAINT && handle == GetHwnd()) {
    const LRESULT result = NX_Wnd::WindowProc(handle, message, wParam, lParam);
    // Drawn after the base class has handled the paint, so the ink lies on top of it.
    DrawSegments();
    return result;
  }
  return NX_Wnd::WindowProc(handle, message, wParam, lParam);
}

void AP_InkCtrl::Clear() {
  Invalidate(true);
  StopCapturing();
  m_inkCount = 0;
  m_signature.RemoveAllPoints();
}

void AP_InkCtrl::SetFromText(const NX_String& text) {
  StopCapturing();
  m_signature.Decode(text.c_str());
  m_inkCount = DrawSegments();
}

NX_String AP_InkCtrl::ToText() {
  NX_String text;
  m_signature.ToText(text, "");
  return text;
}

RECT AP_InkCtrl::BoxRect() {
  RECT box;
  GetWindowRect(&box);
  // The corner is passed as a separate POINT, since left and top become 0 before right and bottom
  // are reduced. A window at (30, 50)-(230, 130) gives (0, 0)-(200, 80).
  OffsetRectBy(box, POINT{box.left, box.top});
  return box;
}

void AP_InkCtrl::SegmentTo(int32_t index, POINT segment[2]) const {
  bool startsStroke = false;
  m_signature.GetPoint(segment[1], index, startsStroke);
  segment[0] = segment[1];
  if (index > 0 && !startsStroke) {
    bool ignored = false;
    m_signature.GetPoint(segment[0], index - 1, ignored);
  }
}

int32_t AP_InkCtrl::DrawSegments() {
  const HWND window = GetHwnd();
  if (!window || !IsWindow(window) || m_signature.GetPointCount() == 0) return 0;
  const RECT box = BoxRect();
  const HDC dc = GetDC(window);
  int32_t drawn = 0;
  for (int32_t index = 0; index < m_signature.GetPointCount(); ++index) {
    POINT segment[2];
    SegmentTo(index, segment);
    if (!RectContainsPoint(box, segment[0]) || !RectContainsPoint(box, segment[1])) continue;
    Polyline(dc, segment, 2);
    ++drawn;
  }
  ReleaseDC(window, dc);
  return drawn;
}

void AP_InkCtrl::DrawLastSegment() {
  const HWND window = GetHwnd();
  const int32_t count = m_signature.GetPointCount();
  if (!window || count == 0) return;
  POINT segment[2];
  SegmentTo(count - 1, segment);
  const HDC dc = GetDC(window);
  Polyline(dc, segment, 2);
  ReleaseDC(window, dc);
}

void AP_InkCtrl::StopCapturing() {
  if (!m_capturing) return;
  // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into WindowProc while this
  // call is still running.
  m_capturing = false;
  const HWND window = GetHwnd();
  if (window && GetCapture() == window) ReleaseCapture();
}

#endif  // NX_BUILD_PDA
