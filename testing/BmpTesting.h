// Writes .bmp files for tests: any of the accepted formats, with the fields a test may want to
// damage afterwards at known offsets.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tovalo::testing {

struct BmpSpec {
  int32_t width = 1;
  int32_t height = 1;  // negative: rows top-down
  int32_t bits = 24;
  uint32_t infoSize = 40;
  uint32_t compression = 0;                      // 3: bit fields (masks below)
  uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};  // red, green, blue
  std::vector<uint32_t> palette;                 // 0x00RRGGBB entries for 1, 4 and 8 bits
  // The stored value of the pixel at x and y counted from the top: a palette index, a raw 16-
  // or 32-bit value, or 0x00RRGGBB for 24 bits.
  std::function<uint32_t(int32_t x, int32_t y)> value = [](int32_t, int32_t) { return 0u; };
};

// Offsets of fields in the bytes.
constexpr size_t kBmpPixelOffsetAt = 10;
constexpr size_t kBmpInfoSizeAt = 14;
constexpr size_t kBmpWidthAt = 18;
constexpr size_t kBmpHeightAt = 22;
constexpr size_t kBmpPlanesAt = 26;
constexpr size_t kBmpBitsAt = 28;
constexpr size_t kBmpCompressionAt = 30;
constexpr size_t kBmpColoursUsedAt = 46;

inline void PutLe(std::string& bytes, size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i)
    bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

inline std::string MakeBmp(const BmpSpec& spec) {
  const bool fields = spec.compression == 3;
  const size_t maskBytes = fields && spec.infoSize == 40 ? 12 : 0;
  const size_t paletteAt = 14 + spec.infoSize + maskBytes;
  const size_t pixelsAt = paletteAt + 4 * spec.palette.size();
  const int32_t rows = spec.height < 0 ? -spec.height : spec.height;
  const size_t stride =
      (static_cast<size_t>(spec.width) * static_cast<size_t>(spec.bits) + 31) / 32 * 4;
  std::string bytes(pixelsAt + stride * static_cast<size_t>(rows), '\0');
  bytes[0] = 'B';
  bytes[1] = 'M';
  PutLe(bytes, 2, static_cast<uint32_t>(bytes.size()), 4);
  PutLe(bytes, kBmpPixelOffsetAt, static_cast<uint32_t>(pixelsAt), 4);
  PutLe(bytes, kBmpInfoSizeAt, spec.infoSize, 4);
  PutLe(bytes, kBmpWidthAt, static_cast<uint32_t>(spec.width), 4);
  PutLe(bytes, kBmpHeightAt, static_cast<uint32_t>(spec.height), 4);
  PutLe(bytes, kBmpPlanesAt, 1, 2);
  PutLe(bytes, kBmpBitsAt, static_cast<uint32_t>(spec.bits), 2);
  PutLe(bytes, kBmpCompressionAt, spec.compression, 4);
  PutLe(bytes, kBmpColoursUsedAt, static_cast<uint32_t>(spec.palette.size()), 4);
  if (fields) {
    for (int i = 0; i < 3; ++i) PutLe(bytes, 54 + 4 * static_cast<size_t>(i), spec.masks[i], 4);
  }
  for (size_t i = 0; i < spec.palette.size(); ++i)
    PutLe(bytes, paletteAt + 4 * i, spec.palette[i], 4);
  for (int32_t fileRow = 0; fileRow < rows; ++fileRow) {
    const int32_t y = spec.height < 0 ? fileRow : rows - 1 - fileRow;
    const size_t row = pixelsAt + stride * static_cast<size_t>(fileRow);
    for (int32_t x = 0; x < spec.width; ++x) {
      const uint32_t value = spec.value(x, y);
      const size_t at = static_cast<size_t>(x);
      switch (spec.bits) {
        case 1:
          if (value & 1)
            bytes[row + at / 8] = static_cast<char>(bytes[row + at / 8] | (0x80 >> (at % 8)));
          break;
        case 4:
          bytes[row + at / 2] =
              static_cast<char>(bytes[row + at / 2] | ((value & 0x0F) << (at % 2 ? 0 : 4)));
          break;
        case 8:
          bytes[row + at] = static_cast<char>(value);
          break;
        case 16:
          PutLe(bytes, row + 2 * at, value, 2);
          break;
        case 24:
          PutLe(bytes, row + 3 * at, value, 3);
          break;
        default:
          PutLe(bytes, row + 4 * at, value, 4);
          break;
      }
    }
  }
  return bytes;
}

}  // namespace tovalo::testing
