// Basic types of the headless window layer: handles, message parameters, rectangles and the
// message record. The names and the meaning of the values are those the system's window code
// was written against; the layer itself is our own.
//
// Handles are plain integers. A window handle is never reused within a process and carries the
// process id in its upper half, so a handle of another process can be told apart; its lowest
// bit is always clear and ignored on the way in (callers may pass "handle | 1"). 0 means no
// window; -1 is accepted everywhere and names no window.
//
// Text is 8-bit (Windows-1252) throughout the layer.
#pragma once

#include <cstdint>

namespace plat {

using HWND = uintptr_t;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using ATOM = uint16_t;
using COLORREF = uint32_t;

// Handles of other kinds of objects: menus, accelerator tables, resource modules and the
// drawing objects. Each kind has its own table; a value of 0 means none.
using HMENU = uintptr_t;
using HACCEL = uintptr_t;
using HINSTANCE = uintptr_t;
using HGDIOBJ = uintptr_t;
using HDC = uintptr_t;
using HFONT = uintptr_t;
using HBRUSH = uintptr_t;
using HPEN = uintptr_t;
using HBITMAP = uintptr_t;
using HICON = uintptr_t;
using HCURSOR = uintptr_t;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = intptr_t (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, uintptr_t, uint32_t);
using WNDENUMPROC = bool (*)(HWND, LPARAM);

struct POINT {
  int32_t x = 0;
  int32_t y = 0;
};

struct SIZE {
  int32_t cx = 0;
  int32_t cy = 0;
};

struct RECT {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct MSG {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  uint32_t time = 0;
  POINT pt;
};

// The header of every WM_NOTIFY notification.
struct NMHDR {
  HWND hwndFrom = 0;
  uintptr_t idFrom = 0;
  int32_t code = 0;
};

constexpr uint16_t LOWORD(uintptr_t value) {
  return static_cast<uint16_t>(value & 0xFFFF);
}
constexpr uint16_t HIWORD(uintptr_t value) {
  return static_cast<uint16_t>((value >> 16) & 0xFFFF);
}
constexpr uint32_t MAKELONG(uint32_t low, uint32_t high) {
  return (low & 0xFFFF) | ((high & 0xFFFF) << 16);
}
constexpr WPARAM MAKEWPARAM(uint32_t low, uint32_t high) {
  return MAKELONG(low, high);
}
constexpr LPARAM MAKELPARAM(uint32_t low, uint32_t high) {
  return static_cast<LPARAM>(MAKELONG(low, high));
}
// The signed 16-bit halves of a packed position (client coordinates may be negative).
constexpr int32_t GET_X_LPARAM(LPARAM value) {
  return static_cast<int16_t>(LOWORD(value));
}
constexpr int32_t GET_Y_LPARAM(LPARAM value) {
  return static_cast<int16_t>(HIWORD(value));
}

constexpr COLORREF RGB(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) |
         (static_cast<COLORREF>(blue) << 16);
}

// The value callers store as "no window" placeholder.
constexpr HWND kNoWindowPlaceholder = static_cast<HWND>(-1);

}  // namespace plat
