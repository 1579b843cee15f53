// The .bmp reader (plat_bmp.h). All offsets and sizes are computed in 64 bits and compared with
// the size of the bytes before anything is read.
#include "platform/win/plat_bmp.h"

#include <string>

#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"

namespace plat {

namespace {

// Turns the bytes of a .bmp picture into an in-memory picture, and that picture into a Windows
// bitmap section. SHLoadDIBitmap reads a whole file, passes the bytes to DecodeBmp and the result
// to CreateBmpBitmap; a caller that already holds the bytes can start at DecodeBmp. DecodeBmp lets
// ReadBmpHeader check the signature and header size, then finishes its own checks before it
// allocates or reads pixels. Between the two steps pixels are top-down COLORREFs, whatever the
// file's depth and row order.
constexpr size_t kFileHeaderSize = 14;
constexpr int32_t kMaxSide = 8192;
constexpr uint64_t kMaxPixels = 16'000'000;
constexpr uint32_t kBitFields = 3;
// A file this long holds far more than the largest picture accepted.
constexpr int64_t kMaxFileSize = int64_t{256} * 1024 * 1024;

uint16_t U16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

uint32_t U32(const uint8_t* at) {
  // Each byte is widened before the shift, since shifting a promoted int left by 24 could reach
  // its sign bit.
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
         (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

int32_t I32(const uint8_t* at) {
  return static_cast<int32_t>(U32(at));
}

bool KnownInfoSize(uint32_t size) {
  return size == 40 || size == 108 || size == 124;
}

// Sets the last error and returns the same code, so DecodeBmp can refuse in one statement.
int32_t Refuse() {
  SetLastError(kErrorInvalidData);
  return kErrorInvalidData;
}

// One colour channel of a bit-field pixel, scaled to 0..255.
class Channel {
 public:
  // The shift is the number of zero bits below the mask and the maximum is the mask moved down by
  // it: 0x7C00 gives shift 10 and maximum 31. A zero mask has to return early, because the loop
  // would find no set bit to stop at.
  explicit Channel(uint32_t mask) : m_mask(mask) {
    if (!mask) return;
    while (!((mask >> m_shift) & 1)) ++m_shift;
    m_max = mask >> m_shift;
  }
  uint8_t Of(uint32_t pixel) const {
    // Also keeps the division below from dividing by zero; a channel without a mask reads as 0.
    if (!m_max) return 0;
    // Held in 64 bits because a mask may cover all 32 bits, and the product with 255 would then
    // overflow. With mask 0x7C00 a stored 16 becomes 16 * 255 / 31 = 131, and 31 becomes 255.
    const uint64_t value = (pixel & m_mask) >> m_shift;
    return static_cast<uint8_t>(value * 255 / m_max);
  }

 private:
  uint32_t m_mask;
  uint32_t m_shift = 0;
  uint32_t m_max = 0;
};

}  // namespace

bool ReadBmpHeader(const uint8_t* bytes, size_t size, BmpHeaderInfo& info) {
  // Cleared first, so a refusal leaves zeros rather than an earlier picture's sizes.
  info = BmpHeaderInfo{};
  // The extra 4 bytes are the information header's own size field, which is read next.
  if (!bytes || size < kFileHeaderSize + 4 || bytes[0] != 'B' || bytes[1] != 'M') {
    Refuse();
    return false;
  }
  const uint32_t infoSize = U32(bytes + kFileHeaderSize);
  if (!KnownInfoSize(infoSize) || kFileHeaderSize + infoSize > size) {
    Refuse();
    return false;
  }
  const uint8_t* header = bytes + kFileHeaderSize;
  info.width = I32(header + 4);
  info.height = I32(header + 8);
  info.bitsPerPixel = U16(header + 14);
  return true;
}

int32_t DecodeBmp(const uint8_t* bytes, size_t size, BmpPicture& picture) {
  picture = BmpPicture{};
  BmpHeaderInfo info;
  // 54 bytes cover every fixed field read below, up to the colour count at header offset 32.
  if (size < kFileHeaderSize + 40 || !ReadBmpHeader(bytes, size, info)) return Refuse();
  const uint8_t* header = bytes + kFileHeaderSize;
  const uint32_t infoSize = U32(header);
  const uint64_t pixelOffset = U32(bytes + 10);
  const int32_t width = info.width;
  const int32_t height = info.height;
  const int32_t bits = info.bitsPerPixel;
  const uint16_t planes = U16(header + 12);
  const uint32_t compression = U32(header + 16);
  const uint32_t coloursUsed = U32(header + 32);

  // The lower bound on the height also makes the negation below valid: the smallest int32_t has no
  // positive counterpart.
  if (width < 1 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide) {
    return Refuse();
  }
  const int32_t rows = height < 0 ? -height : height;
  // Needed besides the side limit: 8192 x 8192 would be about 67 million pixels, while 4000 x 4000
  // just passes.
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(rows) > kMaxPixels) return Refuse();
  if (planes != 1) return Refuse();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return Refuse();
  }
  const bool bitFields = compression == kBitFields;
  if (compression != 0 && !(bitFields && (bits == 16 || bits == 32))) return Refuse();

  // Masks: inside a 108- or 124-byte header, else the 12 bytes after the 40-byte one.
  uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  // Default layout of uncompressed 16-bit pixels: five bits a colour, the top bit ignored. Bit
  // fields replace it below.
  if (bits == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  }
  uint64_t paletteStart = kFileHeaderSize + infoSize;
  if (bitFields) {
    const uint64_t maskStart = kFileHeaderSize + 40;
    if (maskStart + 12 > size) return Refuse();
    for (int i = 0; i < 3; ++i) masks[i] = U32(bytes + maskStart + 4 * i);
    if (infoSize == 40) paletteStart += 12;
  }

  std::vector<COLORREF> palette;
  if (bits <= 8) {
    const uint64_t most = uint64_t{1} << bits;
    // A count of 0 means a full table, so a 4-bit file then needs 16 entries, or 64 bytes. The
    // count is compared with the maximum before it is used in the size sum.
    const uint64_t entries = coloursUsed ? coloursUsed : most;
    if (entries > most || paletteStart + 4 * entries > size) return Refuse();
    palette.reserve(static_cast<size_t>(entries));
    for (uint64_t i = 0; i < entries; ++i) {
      const uint8_t* entry = bytes + paletteStart + 4 * i;
      // An entry is stored blue, green, red and a spare byte, while RGB takes red first.
      palette.push_back(RGB(entry[2], entry[1], entry[0]));
    }
  }

  // Rows are padded to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // units, so 12 bytes.
  const uint64_t stride =
      (static_cast<uint64_t>(width) * static_cast<uint64_t>(bits) + 31) / 32 * 4;
  // The offset is tested first so that the subtraction cannot wrap below zero.
  if (pixelOffset > size || stride * static_cast<uint64_t>(rows) > size - pixelOffset) {
    return Refuse();
  }

  // The picture is filled from here on, after the last refusal, which is what keeps it empty on
  // failure.
  picture.width = width;
  picture.height = rows;
  picture.bitsPerPixel = bits;
  picture.topDown = height < 0;
  picture.xPelsPerMeter = I32(header + 24);
  picture.yPelsPerMeter = I32(header + 28);
  for (size_t i = 0; i < palette.size() && i < 2; ++i) picture.twoColours[i] = palette[i];
  picture.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(rows));

  const Channel red(masks[0]);
  const Channel green(masks[1]);
  const Channel blue(masks[2]);
  const auto fromPalette = [&palette](uint32_t index) -> COLORREF {
    return index < palette.size() ? palette[index] : RGB(0, 0, 0);
  };
  for (int32_t fileRow = 0; fileRow < rows; ++fileRow) {
    const uint8_t* row = bytes + pixelOffset + stride * static_cast<uint64_t>(fileRow);
    // In a bottom-up file of 10 rows, file row 0 lands in picture row 9.
    const int32_t y = picture.topDown ? fileRow : rows - 1 - fileRow;
    COLORREF* out = picture.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width; ++x) {
      switch (bits) {
        case 1:
          // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 5.
          out[x] = fromPalette((row[x / 8] >> (7 - x % 8)) & 1);
          break;
        case 4:
          // The even pixel of a pair sits in the high half of the byte.
          out[x] = fromPalette((row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F);
          break;
        case 8:
          out[x] = fromPalette(row[x]);
          break;
        case 16: {
          const uint32_t pixel = U16(row + 2 * x);
          out[x] = RGB(red.Of(pixel), green.Of(pixel), blue.Of(pixel));
          break;
        }
        case 24:
          out[x] = RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
          break;
        // 32 bits, the one depth left after the check above.
        default: {
          const uint32_t pixel = U32(row + 4 * x);
          out[x] = RGB(red.Of(pixel), green.Of(pixel), blue.Of(pixel));
          break;
        }
      }
    }
  }
  return kErrorSuccess;
}

HBITMAP CreateBmpBitmap(const BmpPicture& picture) {
  // The pixel count must match the sides, because At indexes the vector without a check of its
  // own.
  if (picture.width < 1 || picture.height < 1 ||
      picture.pixels.size() !=
          static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height)) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  const bool twoColour = picture.bitsPerPixel == 1;
  BITMAPINFO info;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = picture.topDown ? -picture.height : picture.height;
  info.bmiHeader.biBitCount = twoColour ? 1 : 24;
  info.bmiHeader.biXPelsPerMeter = picture.xPelsPerMeter;
  info.bmiHeader.biYPelsPerMeter = picture.yPelsPerMeter;
  if (twoColour) {
    for (int i = 0; i < 2; ++i) {
      const COLORREF colour = picture.twoColours[static_cast<size_t>(i)];
      info.bmiColors[i].rgbRed = static_cast<uint8_t>(colour & 0xFF);
      info.bmiColors[i].rgbGreen = static_cast<uint8_t>((colour >> 8) & 0xFF);
      info.bmiColors[i].rgbBlue = static_cast<uint8_t>((colour >> 16) & 0xFF);
    }
  }
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits);
  if (!bitmap) return 0;
  // Must equal the row size of the section, with the same padding to 4 bytes as in DecodeBmp.
  const size_t stride = (static_cast<size_t>(picture.width) * (twoColour ? 1 : 24) + 31) / 32 * 4;
  auto* base = static_cast<uint8_t*>(bits);
  for (int32_t sectionRow = 0; sectionRow < picture.height; ++sectionRow) {
    // Section rows follow the sign given to biHeight, so a bottom-up section takes the picture's
    // last row first.
    const int32_t y = picture.topDown ? sectionRow : picture.height - 1 - sectionRow;
    uint8_t* row = base + stride * static_cast<size_t>(sectionRow);
    for (int32_t x = 0; x < picture.width; ++x) {
      const COLORREF colour = picture.At(x, y);
      if (twoColour) {
        // When both colours are equal every pixel takes index 0. Just the bits of the second
        // colour are written, so the others rely on the section starting out zeroed.
        const bool second = colour == picture.twoColours[1] && colour != picture.twoColours[0];
        if (second) row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
      } else {
        row[3 * x] = static_cast<uint8_t>((colour >> 16) & 0xFF);
        row[3 * x + 1] = static_cast<uint8_t>((colour >> 8) & 0xFF);
        row[3 * x + 2] = static_cast<uint8_t>(colour & 0xFF);
      }
    }
  }
  return bitmap;
}

HBITMAP SHLoadDIBitmap(std::string_view path, PathSpace space) {
  File file;
  if (int32_t error = file.Open(path, space, "rb")) {
    SetLastError(error);
    return 0;
  }
  const int64_t length = file.Length();
  if (length < 0) {
    SetLastError(file.LastError() ? file.LastError() : kErrorIoDevice);
    return 0;
  }
  if (length > kMaxFileSize) {
    Refuse();
    return 0;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  // A short read counts as a failure; when the file reports no error of its own, an I/O error
  // stands in for it. An empty file passes here and is refused by DecodeBmp.
  if (file.Read(bytes.data(), bytes.size()) != bytes.size()) {
    SetLastError(file.LastError() ? file.LastError() : kErrorIoDevice);
    return 0;
  }
  BmpPicture picture;
  if (DecodeBmp(bytes.data(), bytes.size(), picture) != kErrorSuccess) return 0;
  return CreateBmpBitmap(picture);
}

}  // namespace plat
