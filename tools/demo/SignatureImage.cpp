// The signature's bitmap as a .bmp file: a 14-byte file header ("BM", the file's size, the
// offset of the rows), the bitmap's 40-byte information header and two palette entries, all
// little-endian, then the rows as the bitmap stores them.
#include "tools/demo/SignatureImage.h"

#include <algorithm>
#include <cstdlib>

#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_File.h"
#include "datamodel/AP_Signature.h"
#include "platform/win/plat_gdi.h"

namespace {

// One character of the text picture stands for a cell of 4 by 10 pixels, so a bitmap of 200 by 50
// gives 5 lines of 50 characters.
constexpr int32_t kBlockWidth = 4;
constexpr int32_t kBlockHeight = 10;

// Deletes the bitmap when the writer is done with it.
class BitmapHolder {
 public:
  explicit BitmapHolder(plat::HBITMAP bitmap) : m_bitmap(bitmap) {}
  // A copy would hold the same handle, and the second destructor would delete it again.
  BitmapHolder(const BitmapHolder&) = delete;
  BitmapHolder& operator=(const BitmapHolder&) = delete;
  ~BitmapHolder() {
    if (m_bitmap) plat::DeleteObject(m_bitmap);
  }
  plat::HBITMAP Get() const { return m_bitmap; }

 private:
  plat::HBITMAP m_bitmap;
};

// The bitmap's palette, read as the printing reads it: selected into a memory context.
bool ReadPalette(plat::HBITMAP bitmap, plat::RGBQUAD (&colors)[2]) {
  const plat::HDC dc = plat::CreateCompatibleDC(0);
  if (!dc) return false;
  // The colour table is read through the context, so the bitmap has to be selected first. The
  // previous object goes back before the context is deleted, which leaves the bitmap free for its
  // holder to delete.
  const plat::HGDIOBJ previous = plat::SelectObject(dc, bitmap);
  const bool read = plat::GetDIBColorTable(dc, 0, 2, colors) == 2;
  plat::SelectObject(dc, previous);
  plat::DeleteDC(dc);
  return read;
}

std::vector<uint8_t> BmpBytes(const plat::DIBSECTION& section, const plat::RGBQUAD (&colors)[2]) {
  const plat::BITMAPINFOHEADER& header = section.dsBmih;
  // The height is negative for a top-down bitmap, so the size takes its absolute value.
  // bmWidthBytes is the stored row length, padding included.
  const auto rowBytes = static_cast<uint32_t>(section.dsBm.bmWidthBytes) *
                        static_cast<uint32_t>(std::abs(header.biHeight));
  const uint32_t offset = 14 + 40 + 8;
  // The vector starts zeroed, which leaves the header's reserved bytes 6 to 9 at zero without a
  // write.
  std::vector<uint8_t> bytes(offset + rowBytes);
  uint8_t* p = bytes.data();
  p[0] = 'B';
  p[1] = 'M';
  PutU32LE(p + 2, offset + rowBytes);
  PutU32LE(p + 10, offset);
  p += 14;
  PutU32LE(p, header.biSize);
  PutU32LE(p + 4, static_cast<uint32_t>(header.biWidth));
  // The sign of the height survives the cast and tells a reader the row order, so the rows can be
  // copied as they stand.
  PutU32LE(p + 8, static_cast<uint32_t>(header.biHeight));
  PutU16LE(p + 12, header.biPlanes);
  PutU16LE(p + 14, header.biBitCount);
  PutU32LE(p + 16, header.biCompression);
  PutU32LE(p + 20, rowBytes);
  PutU32LE(p + 24, static_cast<uint32_t>(header.biXPelsPerMeter));
  PutU32LE(p + 28, static_cast<uint32_t>(header.biYPelsPerMeter));
  PutU32LE(p + 32, 2);
  PutU32LE(p + 36, 2);
  p += 40;
  for (const plat::RGBQUAD& color : colors) {
    *p++ = color.rgbBlue;
    *p++ = color.rgbGreen;
    *p++ = color.rgbRed;
    *p++ = 0;
  }
  const auto* rows = static_cast<const uint8_t*>(section.dsBm.bmBits);
  std::copy(rows, rows + rowBytes, p);
  return bytes;
}

void Describe(const AP_Signature& signature, const plat::DIBSECTION& section,
              SignatureImage* image) {
  image->points = signature.GetPointCount();
  for (int32_t i = 0; i < image->points; ++i) {
    plat::POINT point;
    bool startsStroke = false;
    signature.GetPoint(point, i, startsStroke);
    // Strokes here and black pixels below are added to what the image already holds, so the counts
    // are right only when they start at zero.
    image->strokes += startsStroke ? 1 : 0;
  }
  image->format = signature.GetFormat();
  image->captureTime = signature.GetCaptureTime();
  image->width = section.dsBmih.biWidth;
  image->height = std::abs(section.dsBmih.biHeight);
  const bool topDown = section.dsBmih.biHeight < 0;
  const auto* rows = static_cast<const uint8_t*>(section.dsBm.bmBits);
  const int32_t stride = section.dsBm.bmWidthBytes;
  // Both divisions round up, so a partial cell at the edge still gets a character: a height of 51
  // gives (51 + 9) / 10 = 6 lines.
  std::vector<std::string> picture(
      static_cast<size_t>((image->height + kBlockHeight - 1) / kBlockHeight),
      std::string(static_cast<size_t>((image->width + kBlockWidth - 1) / kBlockWidth), ' '));
  for (int32_t y = 0; y < image->height; ++y) {
    // y counts from the top of the picture. In a bottom-up bitmap of height 50, y = 0 is stored
    // row 49.
    const uint8_t* row = rows + (topDown ? y : image->height - 1 - y) * stride;
    for (int32_t x = 0; x < image->width; ++x) {
      // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 shifted right by 5.
      if ((row[x / 8] >> (7 - x % 8)) & 1) continue;  // index 1: white
      ++image->blackPixels;
      picture[static_cast<size_t>(y / kBlockHeight)][static_cast<size_t>(x / kBlockWidth)] = '#';
    }
  }
  auto blank = [](const std::string& line) { return line.find('#') == std::string::npos; };
  while (!picture.empty() && blank(picture.back())) picture.pop_back();
  // Blank lines go from the end first, then from the start; those between marks stay. A picture
  // with no black pixel ends up empty.
  auto first = std::find_if_not(picture.begin(), picture.end(), blank);
  image->picture.assign(first, picture.end());
}

}  // namespace

bool WriteSignatureImage(NX_Status& status, const char* text, const NX_Path& file,
                         SignatureImage* image) {
  AP_Signature signature;
  if (!signature.Decode(text)) {
    status.SetDescription("The text is not a signature.");
    return false;
  }
  // The rows stay in the bitmap's own memory, so the holder must outlive both Describe and
  // BmpBytes.
  BitmapHolder bitmap(signature.CreateBitmap());
  plat::DIBSECTION section;
  plat::RGBQUAD colors[2];
  if (!bitmap.Get() ||
      plat::GetObject(bitmap.Get(), sizeof(section), &section) != sizeof(section) ||
      !ReadPalette(bitmap.Get(), colors)) {
    status.SetDescriptionF("The signature of %d points and format '%c' has no bitmap.",
                           signature.GetPointCount(), signature.GetFormat());
    return false;
  }
  // The image is filled before the file is opened, so a failed write still leaves the description
  // with the caller.
  Describe(signature, section, image);
  const std::vector<uint8_t> bytes = BmpBytes(section, colors);
  NX_File out;
  if (!out.OpenPath(status, file, "wb")) return false;
  if (out.Write(status, bytes.data(), static_cast<int32_t>(bytes.size())) !=
      static_cast<int32_t>(bytes.size())) {
    return false;
  }
  return out.Sync(status);
}
