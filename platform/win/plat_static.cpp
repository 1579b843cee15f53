// Static controls (texts, pictures that may notify a tap) and scroll bars.
#include <algorithm>

#include "platform/win/plat_controls_internal.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_pixels.h"

namespace plat::winimpl {

namespace {

// Implements the static control and the scroll bar, each a window procedure over data attached at
// WM_NCCREATE. A static holds an image handle with its type and turns a pen release into
// STN_CLICKED for its parent. A scroll bar only stores a range and a position, kept inside that
// range.
struct StaticData : ControlData {
  HGDIOBJ image = 0;
  WPARAM imageType = IMAGE_BITMAP;

  void Describe(HWND, std::string& line, std::string&) override {
    if (image) line += " image=" + ImageText(image);
  }
};

struct ScrollBarData : ControlData {
  int32_t minimum = 0;
  int32_t maximum = 100;
  int32_t position = 0;

  void Describe(HWND, std::string& line, std::string&) override {
    line += " pos=" + std::to_string(position) + " range=" + std::to_string(minimum) + ".." +
            std::to_string(maximum);
  }
};

}  // namespace

LRESULT StaticProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = LookupOwn(handle);
  if (message == WM_NCCREATE) AttachControl<StaticData>(window);
  StaticData* data = ControlOf<StaticData>(window);
  if (!data) return DefWindowProc(handle, message, wParam, lParam);
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case STM_SETIMAGE:
    case STM_SETICON: {
      HGDIOBJ previous = data->image;
      // STM_SETICON carries the handle in wParam; STM_SETIMAGE carries the type there and the
      // handle in lParam. The former handle is answered and not deleted here, so it remains the
      // caller's concern.
      data->image = static_cast<HGDIOBJ>(message == STM_SETICON ? wParam : lParam);
      data->imageType = message == STM_SETICON ? IMAGE_ICON : wParam;
      InvalidateRect(handle, nullptr, true);
      return static_cast<LRESULT>(previous);
    }
    case STM_GETIMAGE:
      // Answers 0 when the image held is of another type than the one asked for.
      return data->imageType == wParam ? static_cast<LRESULT>(data->image) : 0;
    case STM_GETICON:
      return data->imageType == IMAGE_ICON ? static_cast<LRESULT>(data->image) : 0;
    case WM_LBUTTONUP:
      // Without SS_NOTIFY the parent hears nothing of the tap.
      if (window->style & SS_NOTIFY) SendCommand(handle, STN_CLICKED);
      return 0;
    default:
      return DefWindowProc(handle, message, wParam, lParam);
  }
}

LRESULT ScrollBarProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = LookupOwn(handle);
  if (message == WM_NCCREATE) AttachControl<ScrollBarData>(window);
  ScrollBarData* data = ControlOf<ScrollBarData>(window);
  if (!data) return DefWindowProc(handle, message, wParam, lParam);
  switch (message) {
    case SBM_SETPOS: {
      int32_t previous = data->position;
      // std::clamp is undefined when the upper bound is below the lower, so the upper is raised to
      // the minimum: with a range of 10..5, every position becomes 10.
      data->position = std::clamp(static_cast<int32_t>(wParam), data->minimum,
                                  std::max(data->minimum, data->maximum));
      return previous;
    }
    case SBM_GETPOS:
      return data->position;
    case SBM_SETRANGE:
      data->minimum = static_cast<int32_t>(wParam);
      data->maximum = static_cast<int32_t>(lParam);
      // The position follows a narrower range: 80 becomes 50 when the range is set to 0..50.
      data->position =
          std::clamp(data->position, data->minimum, std::max(data->minimum, data->maximum));
      return 1;
    case SBM_GETRANGE:
      // Either pointer may be 0 when the caller wants only one bound.
      if (wParam) *reinterpret_cast<int32_t*>(wParam) = data->minimum;
      if (lParam) *reinterpret_cast<int32_t*>(lParam) = data->maximum;
      return 1;
    default:
      return DefWindowProc(handle, message, wParam, lParam);
  }
}

}  // namespace plat::winimpl
