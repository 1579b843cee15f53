// Progress bar and up-down control.
#include <algorithm>
#include <cstdlib>

#include "platform/win/plat_controls_internal.h"

namespace plat::winimpl {

namespace {

// Runs the window procedures of two controls that hold a number within a range, and the click on
// the second one's arrows. WM_NCCREATE attaches a data struct to the window; later messages fetch
// it, and without it they go to DefWindowProc. A range may run backwards, so limits are taken as
// its smaller and larger end. The up-down control can mirror its number in a buddy window:
// UpdateBuddy writes it there and ReadBuddy takes it back when the position is asked for.
struct ProgressData : ControlData {
  int32_t low = 0;
  int32_t high = 100;
  int32_t position = 0;
  int32_t step = 10;

  // std::clamp needs its lower bound first, hence the min and max for a backwards range.
  void Clamp() { position = std::clamp(position, std::min(low, high), std::max(low, high)); }

  void Describe(HWND, std::string& line, std::string&) override {
    line += " pos=" + std::to_string(position) + " range=" + std::to_string(low) + ".." +
            std::to_string(high);
  }
};

// The buddy is held as a bare handle whose window may be gone, so UpdateBuddy asks IsWindow before
// writing.
struct UpDownData : ControlData {
  int32_t low = 100;  // the control's own default range runs backwards
  int32_t high = 0;
  int32_t position = 0;
  HWND buddy = 0;

  int32_t Minimum() const { return std::min(low, high); }
  int32_t Maximum() const { return std::max(low, high); }

  void Describe(HWND, std::string& line, std::string&) override {
    line += " pos=" + std::to_string(position) + " range=" + std::to_string(low) + ".." +
            std::to_string(high);
  }
};

std::string Thousands(int32_t value) {
  // Widened before negating, because the smallest int32_t has no positive counterpart.
  std::string digits = std::to_string(value < 0 ? -static_cast<int64_t>(value) : value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits remains: 1234567 gets them before i = 1 and i
    // = 4, giving 1,234,567. The i > 0 test keeps 123 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

void UpdateBuddy(const WindowPtr& window, const UpDownData* data) {
  if (!data->buddy || !(window->style & UDS_SETBUDDYINT) || !IsWindow(data->buddy)) return;
  std::string text = (window->style & UDS_NOTHOUSANDS) ? std::to_string(data->position)
                                                       : Thousands(data->position);
  SetWindowText(data->buddy, text.c_str());
}

// Reads the buddy's number (thousands separators allowed); false when it holds none.
bool ReadBuddy(const UpDownData* data, int32_t* value) {
  std::string text = GetWindowTextString(data->buddy);
  text.erase(std::remove(text.begin(), text.end(), ','), text.end());
  // Tested apart, since strtol would leave end on the terminator and make an empty text pass as 0.
  if (text.empty()) return false;
  char* end = nullptr;
  long parsed = std::strtol(text.c_str(), &end, 10);
  // Text left over after the number rejects the whole: "1,234" gives 1234, "12x" gives nothing.
  if (!end || *end != '\0') return false;
  *value = static_cast<int32_t>(std::clamp<long>(parsed, INT32_MIN, INT32_MAX));
  return true;
}

}  // namespace

LRESULT ProgressProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = LookupOwn(handle);
  if (message == WM_NCCREATE) AttachControl<ProgressData>(window);
  ProgressData* data = ControlOf<ProgressData>(window);
  if (!data) return DefWindowProc(handle, message, wParam, lParam);
  // Taken before the switch changes anything, since the range messages answer the old range. Each
  // end is cut to 16 bits here.
  LRESULT oldRange = static_cast<LRESULT>(
      MAKELONG(static_cast<uint32_t>(data->low), static_cast<uint32_t>(data->high)));
  int32_t oldPosition = data->position;
  switch (message) {
    case PBM_SETRANGE:
      // The words are signed: 0xFFF6 sets -10.
      data->low = static_cast<int16_t>(LOWORD(lParam));
      data->high = static_cast<int16_t>(HIWORD(lParam));
      data->Clamp();
      return oldRange;
    case PBM_SETRANGE32:
      data->low = static_cast<int32_t>(wParam);
      data->high = static_cast<int32_t>(lParam);
      data->Clamp();
      return oldRange;
    case PBM_GETRANGE:
      if (lParam) {
        auto* range = reinterpret_cast<PBRANGE*>(lParam);
        range->iLow = data->low;
        range->iHigh = data->high;
      }
      // wParam selects which end is returned; the struct, when given, receives both in full.
      return wParam ? data->low : data->high;
    case PBM_SETPOS:
      data->position = static_cast<int32_t>(wParam);
      data->Clamp();
      return oldPosition;
    case PBM_DELTAPOS:
      // The amount is signed, so the bar can also move back.
      data->position += static_cast<int32_t>(wParam);
      data->Clamp();
      return oldPosition;
    case PBM_SETSTEP: {
      int32_t oldStep = data->step;
      data->step = static_cast<int32_t>(wParam);
      return oldStep;
    }
    case PBM_STEPIT:
      data->position += data->step;
      // Stepping past the top starts again at low: in 0..100 with step 10, 95 becomes 105 and then
      // 0. Reaching exactly 100 stays there until the next step.
      if (data->position > std::max(data->low, data->high)) data->position = data->low;
      data->Clamp();
      return oldPosition;
    case PBM_GETPOS:
      return data->position;
    default:
      return DefWindowProc(handle, message, wParam, lParam);
  }
}

LRESULT UpDownProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = LookupOwn(handle);
  if (message == WM_NCCREATE) AttachControl<UpDownData>(window);
  UpDownData* data = ControlOf<UpDownData>(window);
  if (!data) return DefWindowProc(handle, message, wParam, lParam);
  int32_t oldPosition = data->position;
  switch (message) {
    case UDM_SETRANGE:
      // The low word is the high end here, the reverse of UDM_SETRANGE32, where wParam is the low
      // end.
      data->high = static_cast<int16_t>(LOWORD(lParam));
      data->low = static_cast<int16_t>(HIWORD(lParam));
      data->position = std::clamp(data->position, data->Minimum(), data->Maximum());
      return 0;
    case UDM_GETRANGE:
      return static_cast<LRESULT>(
          MAKELONG(static_cast<uint32_t>(data->high), static_cast<uint32_t>(data->low)));
    case UDM_SETRANGE32:
      data->low = static_cast<int32_t>(wParam);
      data->high = static_cast<int32_t>(lParam);
      data->position = std::clamp(data->position, data->Minimum(), data->Maximum());
      return 0;
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int32_t*>(wParam) = data->low;
      if (lParam) *reinterpret_cast<int32_t*>(lParam) = data->high;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32:
      // UDM_SETPOS carries a signed 16-bit position in the low word, UDM_SETPOS32 a full one.
      data->position = std::clamp(message == UDM_SETPOS
                                      ? static_cast<int32_t>(static_cast<int16_t>(LOWORD(lParam)))
                                      : static_cast<int32_t>(lParam),
                                  data->Minimum(), data->Maximum());
      UpdateBuddy(window, data);
      return oldPosition;
    case UDM_GETPOS:
    case UDM_GETPOS32: {
      bool error = false;
      if (data->buddy && (window->style & UDS_SETBUDDYINT)) {
        int32_t value = 0;
        // The user may have typed into the buddy, so its text decides. A missing or out-of-range
        // number keeps the last position and raises the error flag.
        if (ReadBuddy(data, &value) && value >= data->Minimum() && value <= data->Maximum()) {
          data->position = value;
        } else {
          error = true;
        }
      }
      if (message == UDM_GETPOS32) {
        if (lParam) *reinterpret_cast<int32_t*>(lParam) = error ? 1 : 0;
        return data->position;
      }
      // The 16-bit form returns the position in the low word and the error flag in the high word.
      return static_cast<LRESULT>(MAKELONG(static_cast<uint32_t>(data->position), error ? 1u : 0u));
    }
    case UDM_SETBUDDY: {
      HWND previous = data->buddy;
      data->buddy = static_cast<HWND>(wParam);
      UpdateBuddy(window, data);
      return static_cast<LRESULT>(previous);
    }
    case UDM_GETBUDDY:
      return static_cast<LRESULT>(data->buddy);
    default:
      return DefWindowProc(handle, message, wParam, lParam);
  }
}

// Performs one click on an arrow: asks through UDN_DELTAPOS, moves the position, updates the buddy
// and then tells the parent. The answer is true even when the move was refused; false means that
// no control data was found.
bool UpDownClick(HWND upDown, bool up) {
  WindowPtr window = LookupOwn(upDown);
  UpDownData* data = ControlOf<UpDownData>(window);
  if (!data) return false;
  // "Up" heads for the high end, which in the default range 100..0 means counting down.
  int32_t towardsHigh = data->high >= data->low ? 1 : -1;
  NMUPDOWN change;
  change.iPos = data->position;
  change.iDelta = up ? towardsHigh : -towardsHigh;
  // A non-zero answer refuses the step. The handler may also have destroyed the window, so that is
  // tested before going on.
  if (SendNotify(upDown, UDN_DELTAPOS, &change.hdr) != 0 || window->destroyed) return true;
  // iDelta is read back because the handler may have changed it; 64 bits keep the sum from
  // overflowing.
  int64_t target = static_cast<int64_t>(data->position) + change.iDelta;
  if (target > data->Maximum()) {
    // In a range 0..10, a step up from 10 gives 0 with UDS_WRAP and stays at 10 without.
    target = (window->style & UDS_WRAP) ? data->Minimum() : data->Maximum();
  } else if (target < data->Minimum()) {
    target = (window->style & UDS_WRAP) ? data->Maximum() : data->Minimum();
  }
  data->position = static_cast<int32_t>(target);
  UpdateBuddy(window, data);
  // Writing the buddy's text can run other code, so the window is tested again, as it is between
  // the two scroll messages.
  if (window->destroyed || !window->parent) return true;
  UINT scroll = (window->style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
  SendMessage(window->parent, scroll,
              MAKEWPARAM(SB_THUMBPOSITION, static_cast<uint32_t>(data->position)),
              static_cast<LPARAM>(upDown));
  if (!window->destroyed) {
    SendMessage(window->parent, scroll,
                MAKEWPARAM(SB_ENDSCROLL, static_cast<uint32_t>(data->position)),
                static_cast<LPARAM>(upDown));
  }
  return true;
}

}  // namespace plat::winimpl
