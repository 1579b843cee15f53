// Inside the layer: the pixels behind bitmaps and painted windows, and the device contexts of
// windows. Not for use outside platform/win.
//
// Pixels are device-independent rows of 1, 24 or 32 bits per pixel (1-bit pixels are indexes
// into a palette of two colours), top-down or bottom-up, each row padded to 4 bytes, as a
// bitmap section lays them out. Drawing follows the platform's rules: a line leaves out its
// last point, a rectangle is filled up to (not including) its right and bottom edge, and
// nothing is drawn outside the pixels or the clip rectangle.
//
// Thread safety: a Pixels object is used under the drawing objects' lock (plat_gdi.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/plat_win_types.h"

namespace plat::winimpl {

constexpr COLORREF kInvalidColour = 0xFFFFFFFF;

class Pixels {
 public:
  // Whether pixels of this size may be made: each side positive and at most 64 Mi pixels of
  // at most 32 bits in all.
  static bool Fits(int64_t width, int64_t height);

  // White pixels of 32 bits, top-down: a window's surface or a compatible bitmap.
  Pixels(int32_t width, int32_t height);
  // A bitmap section, all bytes 0.
  Pixels(int32_t width, int32_t height, int32_t bitsPerPixel, bool topDown,
         const std::array<COLORREF, 2>& palette);

  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  uint8_t* Bits() { return m_bits.data(); }

  // kInvalidColour outside the pixels.
  COLORREF Get(int32_t x, int32_t y) const;
  void Set(int32_t x, int32_t y, COLORREF colour, const RECT* clip);
  // A line of the pen's width from `from` up to, not including, `to`.
  void Line(POINT from, POINT to, COLORREF colour, int32_t width, const RECT* clip);
  void Fill(const RECT& rect, COLORREF colour, const RECT* clip);
  // A 32-bit surface takes a new size, keeping what overlaps; new pixels are white.
  void Resize(int32_t width, int32_t height);
  // A stable digest of the size and every pixel, as 8 hexadecimal digits.
  std::string Digest() const;

 private:
  size_t Offset(int32_t x, int32_t y) const;

  int32_t m_width;
  int32_t m_height;
  int32_t m_bitsPerPixel;
  bool m_topDown;
  size_t m_stride;
  std::array<COLORREF, 2> m_palette;
  std::vector<uint8_t> m_bits;
};

// A device context drawing on a window's surface, whose client area has the given size;
// drawing is clipped to `clip` when given (BeginPaint's rectangle).
HDC CreateWindowDc(HWND window, SIZE client, const RECT* clip);
// Fills the area with the brush's colour where the window has pixels; answers whether it had.
bool EraseWindowSurface(HWND window, SIZE client, const RECT& area, HBRUSH brush);
// The digest of a window's pixels; empty when nothing was ever drawn on it.
std::string WindowSurfaceDigest(HWND window);
// How the dump names an image: its resource id, else the digest of its pixels ("0" when it
// has neither).
std::string ImageText(HGDIOBJ image);
void DropWindowSurface(HWND window);

}  // namespace plat::winimpl
