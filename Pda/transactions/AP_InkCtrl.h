// AP_InkCtrl: the signature box. Attached to a control of a screen, it takes the stylus as ink:
// a stroke starts where the pen goes down inside the box, every point of it is kept in the
// control's signature (AP_Signature) and drawn at once on the window, one segment from the point
// before; a pen put down outside the box draws nothing until it is lifted and put down inside.
// While pressed, the box holds the mouse capture, so it sees the pen also outside itself; the
// signature keeps only the points inside its bounds, and a stroke that comes back into the box
// goes on as a new stroke.
//
// The ink count tells whether the box holds ink: pen events taken (down, move, up while
// capturing) plus the segments drawn when a stored signature was shown; 0 after Clear.
//
// The segments are drawn again after every paint of the window, so a signature survives what
// covers or erases the box (the first showing of its screen, the input panel, a message box).
// With ink input off the pen's messages are swallowed; what the box holds still shows.
//
// Threads: the user-interface thread.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>

#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_Wnd.h"
#include "datamodel/AP_Signature.h"
#include "platform/win/plat_win_types.h"

// Whether the point lies in the rectangle, its edges included (left <= x <= right, top <= y <=
// bottom).
bool RectContainsPoint(const plat::RECT& rect, const plat::POINT& point);
// Subtracts the point from both corners of the rectangle.
void OffsetRectBy(plat::RECT& rect, const plat::POINT& point);

class AP_InkCtrl : public NX_Wnd {
  NX_DECLARE_CLASS(AP_InkCtrl, NX_Wnd)

 public:
  explicit AP_InkCtrl(NX_Wnd* parent);
  ~AP_InkCtrl() override;

  // Attaches as NX_Wnd does; the signature's bounds become the window's width and height.
  void Attach(plat::HWND handle) override;
  // Gives a capture the box holds back, then detaches.
  void Detach() override;
  // Switches ink input on or off; the window itself stays enabled. Switching it off ends a
  // stroke being written.
  void Enable(bool enable) override;
  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;

  // Wipes the box (the window is painted again, erased) and removes every point; ink count 0.
  void Clear();
  // Replaces the signature with the one of the text (an empty one for a malformed text) and
  // draws it: each segment whose ends both lie in the box is drawn and counted as ink.
  void SetFromText(const NX_String& text);
  // The signature text of the points (with an empty record text).
  NX_String ToText();

  int32_t InkCount() const { return m_inkCount; }
  bool IsInkEnabled() const { return m_inkEnabled; }
  bool IsCapturing() const { return m_capturing; }
  const AP_Signature& Signature() const { return m_signature; }

 private:
  // The window's rectangle moved to the origin: (0, 0, width, height).
  plat::RECT BoxRect();
  // The ends of the segment that ends at the point of the index: from the point before it, or
  // from the point itself when it is the first or starts a stroke.
  void SegmentTo(int32_t index, plat::POINT segment[2]) const;
  // Draws every segment whose ends lie in the box; answers how many were drawn.
  int32_t DrawSegments();
  // Draws the segment to the last point.
  void DrawLastSegment();
  // Ends a stroke being written, giving the capture back.
  void StopCapturing();

  AP_Signature m_signature;
  bool m_capturing = false;
  int32_t m_inkCount = 0;
  bool m_inkEnabled = true;
};

#endif  // NX_BUILD_PDA
