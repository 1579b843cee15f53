// Pixels of bitmaps and window surfaces, and drawing on them.
#include "platform/win/plat_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace plat::winimpl {

namespace {

// Stores a pixel grid as raw bytes and draws into it. Get reads one pixel and Set writes one, both
// finding the byte through Offset. Fill calls Set for its pixels and Line stamps squares through
// Fill, so the clip is tested in Set alone. Colours arrive with red in the low byte and are stored
// blue first. The constructors do not reject large sizes, so a caller has to ask Fits beforehand.
uint8_t Red(COLORREF colour) {
  return static_cast<uint8_t>(colour & 0xFF);
}
uint8_t Green(COLORREF colour) {
  return static_cast<uint8_t>((colour >> 8) & 0xFF);
}
uint8_t Blue(COLORREF colour) {
  return static_cast<uint8_t>((colour >> 16) & 0xFF);
}

// Squared distance over the three channels; its largest value is 3 * 255 * 255 = 195075.
int32_t Distance(COLORREF a, COLORREF b) {
  int32_t red = Red(a) - Red(b);
  int32_t green = Green(a) - Green(b);
  int32_t blue = Blue(a) - Blue(b);
  return red * red + green * green + blue * blue;
}

bool Inside(const RECT* clip, int32_t x, int32_t y) {
  return !clip || (x >= clip->left && x < clip->right && y >= clip->top && y < clip->bottom);
}

}  // namespace

bool Pixels::Fits(int64_t width, int64_t height) {
  constexpr int64_t kMostPixels = int64_t{64} * 1024 * 1024;
  // Both sides are bounded before the multiplication, so the product is at most 2^52 and cannot
  // overflow.
  return width > 0 && height > 0 && width <= kMostPixels && height <= kMostPixels &&
         width * height <= kMostPixels;
}

Pixels::Pixels(int32_t width, int32_t height)
    : Pixels(width, height, 32, true, std::array<COLORREF, 2>{}) {
  std::fill(m_bits.begin(), m_bits.end(), uint8_t{0xFF});
}

// Rows are rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, 16 bytes. The later initialisers read m_width, m_height and m_stride, so those members
// must stay declared first.
Pixels::Pixels(int32_t width, int32_t height, int32_t bitsPerPixel, bool topDown,
               const std::array<COLORREF, 2>& palette)
    : m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_bitsPerPixel(bitsPerPixel),
      m_topDown(topDown),
      m_stride(((static_cast<size_t>(m_width) * bitsPerPixel + 31) / 32) * 4),
      m_palette(palette),
      m_bits(m_stride * static_cast<size_t>(m_height), 0) {}

size_t Pixels::Offset(int32_t x, int32_t y) const {
  // Bottom-up pixels keep their last row first: with height 10, y = 0 is stored row 9.
  int32_t row = m_topDown ? y : m_height - 1 - y;
  return static_cast<size_t>(row) * m_stride + static_cast<size_t>(x) * m_bitsPerPixel / 8;
}

COLORREF Pixels::Get(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return kInvalidColour;
  const uint8_t* pixel = &m_bits[Offset(x, y)];
  // The leftmost pixel is the byte's high bit: x = 10 reads bit 5 of byte 1.
  if (m_bitsPerPixel == 1) return m_palette[(*pixel >> (7 - x % 8)) & 1];
  return RGB(pixel[2], pixel[1], pixel[0]);
}

void Pixels::Set(int32_t x, int32_t y, COLORREF colour, const RECT* clip) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height || !Inside(clip, x, y)) return;
  uint8_t* pixel = &m_bits[Offset(x, y)];
  if (m_bitsPerPixel == 1) {
    auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
    // The nearer palette entry wins; a tie goes to entry 0.
    bool second = Distance(colour, m_palette[1]) < Distance(colour, m_palette[0]);
    *pixel = second ? (*pixel | bit) : (*pixel & ~bit);
    return;
  }
  pixel[0] = Blue(colour);
  pixel[1] = Green(colour);
  pixel[2] = Red(colour);
}

void Pixels::Line(POINT from, POINT to, COLORREF colour, int32_t width, const RECT* clip) {
  int64_t size = std::clamp(width, 1, 64);
  // An even width has its extra pixel to the right and below: width 4 covers x - 1 to x + 2.
  int64_t before = (size - 1) / 2;
  int64_t x = from.x;
  int64_t y = from.y;
  int64_t endX = to.x;
  int64_t endY = to.y;
  bool drawEnd = false;
  int64_t margin = size + 1;
  if (std::max(std::abs(endX - x), std::abs(endY - y)) > 2 * (m_width + m_height + margin)) {
    // A line that runs far beyond the pixels is first cut to the part near them.
    double left = static_cast<double>(-margin);
    double top = static_cast<double>(-margin);
    double right = static_cast<double>(m_width + margin);
    double bottom = static_cast<double>(m_height + margin);
    double dx = static_cast<double>(endX - x);
    double dy = static_cast<double>(endY - y);
    // Liang-Barsky clipping: enter and leave are the fractions of the line where it comes into and
    // goes out of the enlarged area. On 100 x 100 pixels with width 1, a line from (0,50) to
    // (1000,50) gets leave = 102 / 1000 and is cut at x = 102.
    double p[] = {-dx, dx, -dy, dy};
    double q[] = {x - left, right - x, y - top, bottom - y};
    double enter = 0;
    double leave = 1;
    for (int i = 0; i < 4; ++i) {
      if (p[i] == 0) {
        // Parallel to this edge and beyond it, so no part of the line comes near.
        if (q[i] < 0) return;
      } else if (p[i] < 0) {
        enter = std::max(enter, q[i] / p[i]);
      } else {
        leave = std::min(leave, q[i] / p[i]);
      }
    }
    if (enter > leave) return;
    int64_t startX = x + std::llround(enter * dx);
    int64_t startY = y + std::llround(enter * dy);
    if (leave < 1) {
      endX = x + std::llround(leave * dx);
      endY = y + std::llround(leave * dy);
      drawEnd = true;  // the line goes on beyond the cut
    }
    x = startX;
    y = startY;
  }
  int64_t dx = std::abs(endX - x);
  int64_t dy = -std::abs(endY - y);
  int64_t stepX = x < endX ? 1 : -1;
  int64_t stepY = y < endY ? 1 : -1;
  // Bresenham's error term, with dy held negative. From (0,0) to (3,1) it starts at 3 - 1 = 2 and
  // plots (0,0), (1,0) and (2,1).
  int64_t error = dx + dy;
  auto plot = [&](int64_t atX, int64_t atY) {
    Fill(RECT{static_cast<int32_t>(atX - before), static_cast<int32_t>(atY - before),
              static_cast<int32_t>(atX - before + size), static_cast<int32_t>(atY - before + size)},
         colour, clip);
  };
  while (x != endX || y != endY) {
    plot(x, y);
    int64_t twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += stepX;
    }
    if (twice <= dx) {
      error += dx;
      y += stepY;
    }
  }
  if (drawEnd) plot(x, y);
}

void Pixels::Fill(const RECT& rect, COLORREF colour, const RECT* clip) {
  int32_t left = std::max(rect.left, 0);
  int32_t top = std::max(rect.top, 0);
  int32_t right = std::min(rect.right, m_width);
  int32_t bottom = std::min(rect.bottom, m_height);
  for (int32_t y = top; y < bottom; ++y) {
    for (int32_t x = left; x < right; ++x) Set(x, y, colour, clip);
  }
}

void Pixels::Resize(int32_t width, int32_t height) {
  if (width == m_width && height == m_height) return;
  // The copy is 32-bit and top-down. Moving it in replaces the buffer, so a pointer taken from
  // Bits() earlier is no longer valid.
  Pixels resized(width, height);
  for (int32_t y = 0; y < std::min(height, m_height); ++y) {
    for (int32_t x = 0; x < std::min(width, m_width); ++x) resized.Set(x, y, Get(x, y), nullptr);
  }
  *this = std::move(resized);
}

std::string Pixels::Digest() const {
  uint32_t hash = 2166136261u;
  auto mix = [&hash](uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
      // 32-bit FNV-1a, fed low byte first so that the digest does not depend on the machine's byte
      // order.
      hash = (hash ^ ((value >> shift) & 0xFF)) * 16777619u;
    }
  };
  mix(static_cast<uint32_t>(m_width));
  mix(static_cast<uint32_t>(m_height));
  for (int32_t y = 0; y < m_height; ++y) {
    for (int32_t x = 0; x < m_width; ++x) mix(Get(x, y));
  }
  char text[16];
  std::snprintf(text, sizeof(text), "%08X", hash);
  return text;
}

}  // namespace plat::winimpl
