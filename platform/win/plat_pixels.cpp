// Pixels of bitmaps and window surfaces, and drawing on them.
#include "platform/win/plat_pixels.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace plat::winimpl {

namespace {

uint8_t Red(COLORREF colour) {
  return static_cast<uint8_t>(colour & 0xFF);
}
uint8_t Green(COLORREF colour) {
  return static_cast<uint8_t>((colour >> 8) & 0xFF);
}
uint8_t Blue(COLORREF colour) {
  return static_cast<uint8_t>((colour >> 16) & 0xFF);
}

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

Pixels::Pixels(int32_t width, int32_t height)
    : Pixels(width, height, 32, true, std::array<COLORREF, 2>{}) {
  std::fill(m_bits.begin(), m_bits.end(), uint8_t{0xFF});
}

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
  int32_t row = m_topDown ? y : m_height - 1 - y;
  return static_cast<size_t>(row) * m_stride + static_cast<size_t>(x) * m_bitsPerPixel / 8;
}

COLORREF Pixels::Get(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return kInvalidColour;
  const uint8_t* pixel = &m_bits[Offset(x, y)];
  if (m_bitsPerPixel == 1) return m_palette[(*pixel >> (7 - x % 8)) & 1];
  return RGB(pixel[2], pixel[1], pixel[0]);
}

void Pixels::Set(int32_t x, int32_t y, COLORREF colour, const RECT* clip) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height || !Inside(clip, x, y)) return;
  uint8_t* pixel = &m_bits[Offset(x, y)];
  if (m_bitsPerPixel == 1) {
    auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
    bool second = Distance(colour, m_palette[1]) < Distance(colour, m_palette[0]);
    *pixel = second ? (*pixel | bit) : (*pixel & ~bit);
    return;
  }
  pixel[0] = Blue(colour);
  pixel[1] = Green(colour);
  pixel[2] = Red(colour);
}

void Pixels::Line(POINT from, POINT to, COLORREF colour, int32_t width, const RECT* clip) {
  int32_t dx = std::abs(to.x - from.x);
  int32_t dy = -std::abs(to.y - from.y);
  int32_t stepX = from.x < to.x ? 1 : -1;
  int32_t stepY = from.y < to.y ? 1 : -1;
  int32_t error = dx + dy;
  int32_t before = (std::max(width, 1) - 1) / 2;
  int32_t size = std::max(width, 1);
  for (POINT at = from; at.x != to.x || at.y != to.y;) {
    Fill(RECT{at.x - before, at.y - before, at.x - before + size, at.y - before + size}, colour,
         clip);
    int32_t twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      at.x += stepX;
    }
    if (twice <= dx) {
      error += dx;
      at.y += stepY;
    }
  }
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
