// The .bmp reader: pictures stored as bytes (printer images in the database, files on disk).
//
// The bytes come from outside, so nothing is read outside them and every size is checked
// before it is used. Accepted: at least 14 + 40 bytes beginning "BM"; an information header of
// 40, 108 or 124 bytes inside the bytes; a width of 1 to 8192 and a height of -8192 to 8192
// (not 0; negative: rows run top-down), at most 16 million pixels; one plane; 1, 4, 8, 16, 24
// or 32 bits per pixel; no compression, or bit fields for 16 and 32 bits (their masks inside
// the bytes); palette entries at most 2^bits and inside the bytes; the pixel rows (each padded
// to 4 bytes) inside the bytes from the pixel offset on. Everything else is refused with
// kErrorInvalidData, which is also left as the thread's last error. A palette index past the
// palette's entries reads as black.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/os/plat_path.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_win_types.h"

namespace plat {

// The sizes a .bmp file's headers announce, unchecked.
struct BmpHeaderInfo {
  int32_t width = 0;
  int32_t height = 0;  // as stored: negative for rows that run top-down
  int32_t bitsPerPixel = 0;
};

// A decoded picture: its pixels top-down, each as a COLORREF (RGB).
struct BmpPicture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;              // of the file
  bool topDown = false;                  // the file's rows run top-down
  std::array<COLORREF, 2> twoColours{};  // a 1-bit file's palette (missing entries black)
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  std::vector<COLORREF> pixels;  // width * height, row after row from the top

  COLORREF At(int32_t x, int32_t y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// Reads only the headers: true when "BM" and a file and information header of 40, 108 or 124
// bytes lie inside the bytes (the sizes are then reported whatever they are), else false with
// kErrorInvalidData as the last error. For a picture that cannot be decoded but whose size can
// be told.
bool ReadBmpHeader(const uint8_t* bytes, size_t size, BmpHeaderInfo& info);

// Decodes the bytes: kErrorSuccess with the picture filled, or kErrorInvalidData (the picture
// left empty; also the thread's last error).
int32_t DecodeBmp(const uint8_t* bytes, size_t size, BmpPicture& picture);

// A new bitmap section of a decoded picture (the caller deletes it): 1 bit per pixel with the
// file's two colours for a 1-bit file, else 24 bits; its rows in the file's direction. 0 when
// the section cannot be made (CreateDIBSection's error as the last error).
HBITMAP CreateBmpBitmap(const BmpPicture& picture);

// Reads a .bmp file into a new bitmap section (as CreateBmpBitmap). 0 with the thread's last
// error set: kErrorFileNotFound (or the file system's error) when the file cannot be read,
// kErrorInvalidData when its bytes are refused.
HBITMAP SHLoadDIBitmap(std::string_view path, PathSpace space = PathSpace::kDevice);

}  // namespace plat
