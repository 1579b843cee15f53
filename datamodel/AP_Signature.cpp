// The signature's points, its record and text form, and its bitmap.
#include "datamodel/AP_Signature.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_Log.h"
#include "platform/os/plat_error.h"

namespace {

constexpr int32_t kPrefixLength = static_cast<int32_t>(sizeof(kSignatureTextPrefix) - 1);
constexpr int32_t kGroupBytes = 45;
// The record's bytes besides its text and points: three markers, the time, the text's NUL and
// the point count.
constexpr int64_t kRecordFixedBytes = 12;
constexpr int32_t kTrimStep = 9;
// Trimming stops at this count or below. A cut is made only from 11 points up, so at least 2
// remain and the unsigned count cannot wrap below zero.
constexpr size_t kFewestTrimmed = 10;
// The widest and highest coordinates the record's bytes hold.
constexpr int32_t kMaxX = 255;
// A byte's sign bit is spent on the stroke start: -1 to -127 stand for y 1 to 127, which leaves
// -128 free for y 0.
constexpr int32_t kMaxY = 127;

// 9 + ceil(r / 45) + 4 x ceil(r / 3) + 1, in 64 bits so that no length overflows it.
int64_t EncodedSize(int64_t length) {
  // 45 is a multiple of 3, so only the last group can need padding and the character count follows
  // from the whole length. For 46 bytes: 9 + 2 + 4 x 16 + 1 = 76.
  return kPrefixLength + (length + kGroupBytes - 1) / kGroupBytes + 4 * ((length + 2) / 3) + 1;
}

char SixBits(uint32_t value) {
  // Callers pass shifted values with surplus high bits; the mask drops them.
  value &= 0x3F;
  return value == 0 ? '`' : static_cast<char>(32 + value);
}

uint8_t FromChar(char c) {
  // The grave accent (96) gives 64, which the mask turns into 0. Other characters wrap into 0 to
  // 63 instead of being refused.
  return static_cast<uint8_t>((static_cast<unsigned char>(c) - 32) & 0x3F);
}

}  // namespace

int32_t UuEncode(const uint8_t* data, int32_t length, char* buffer) {
  if (length < 0) return 0;
  const int64_t size = EncodedSize(length);
  if (size > INT32_MAX) return 0;
  if (!buffer) return static_cast<int32_t>(size);
  // The groups leave the last byte untouched, so this clearing supplies the closing NUL.
  std::memset(buffer, 0, static_cast<size_t>(size));
  std::memcpy(buffer, kSignatureTextPrefix, kPrefixLength);
  char* out = buffer + kPrefixLength;
  for (int32_t start = 0; start < length; start += kGroupBytes) {
    const int32_t count = std::min(kGroupBytes, length - start);
    *out++ = static_cast<char>(32 + count);
    for (int32_t i = 0; i < count; i += 3) {
      const uint32_t b0 = data[start + i];
      // Bytes past the end of the group count as zero; the length character tells the decoder how
      // many are real. A single byte 0x31 becomes "!,0``".
      const uint32_t b1 = i + 1 < count ? data[start + i + 1] : 0;
      const uint32_t b2 = i + 2 < count ? data[start + i + 2] : 0;
      *out++ = SixBits(b0 >> 2);
      *out++ = SixBits((b0 << 4) | (b1 >> 4));
      *out++ = SixBits((b1 << 2) | (b2 >> 6));
      *out++ = SixBits(b2);
    }
  }
  return static_cast<int32_t>(size);
}

int32_t UuDecode(const char* text, uint8_t* buffer, int32_t* decoded) {
  // Set before any check, so a refused text and a size query both report 0 bytes.
  if (decoded) *decoded = 0;
  if (!text || std::strncmp(text, kSignatureTextPrefix, kPrefixLength) != 0) return -1;
  const size_t textLength = std::strlen(text);
  // The prefix check comes first: it guarantees at least 9 characters, so the size is never below
  // 1. The estimate counts length characters as data; the 14 characters for one byte give 5.
  const int64_t size = (static_cast<int64_t>(textLength) - 8) * 3 / 4 + 1;
  if (size > INT32_MAX) return -1;
  // Only the prefix has been checked here; a malformed group shows up in the call with a buffer.
  if (!buffer) return static_cast<int32_t>(size);
  std::memset(buffer, 0, static_cast<size_t>(size));
  const char* in = text + kPrefixLength;
  const char* const end = text + textLength;
  int64_t written = 0;
  while (in < end) {  // a NUL where a length character is due ends the text
    const char lengthChar = *in++;
    const int32_t count = lengthChar == '`' ? 0 : static_cast<unsigned char>(lengthChar) - 32;
    // The unsigned cast above keeps characters over 127 positive, so they fail the upper limit
    // instead of passing as small numbers.
    if (count < 0 || count > kGroupBytes) return -1;
    const int32_t characters = 4 * ((count + 2) / 3);
    // Both limits must hold before the group is touched: the first guards the reads from the text,
    // the second the writes to the buffer.
    if (end - in < characters || written + count > size) return -1;
    for (int32_t i = 0; i < count; i += 3, in += 4) {
      const uint8_t c0 = FromChar(in[0]);
      const uint8_t c1 = FromChar(in[1]);
      const uint8_t c2 = FromChar(in[2]);
      const uint8_t c3 = FromChar(in[3]);
      const uint8_t bytes[3] = {static_cast<uint8_t>((c0 << 2) | (c1 >> 4)),
                                static_cast<uint8_t>((c1 << 4) | (c2 >> 2)),
                                static_cast<uint8_t>((c2 << 6) | c3)};
      // The last three bytes of a group may include padding; only the real ones are copied.
      const int32_t take = std::min(3, count - i);
      std::memcpy(buffer + written, bytes, static_cast<size_t>(take));
      written += take;
    }
    if (count < kGroupBytes) break;
  }
  if (decoded) *decoded = static_cast<int32_t>(written);
  return static_cast<int32_t>(size);
}

AP_Signature::AP_Signature() = default;

AP_Signature::~AP_Signature() = default;

void AP_Signature::SetBounds(int32_t width, int32_t height) {
  // Points already stored are not checked again. Until bounds are set, both are 0 and only the
  // point (0, 0) is taken.
  m_width = width;
  m_height = height;
}

bool AP_Signature::AddPoint(const plat::POINT& point, bool startsStroke) {
  return AddPoint(point.x, point.y, startsStroke);
}

bool AP_Signature::AddPoint(int32_t x, int32_t y, bool startsStroke) {
  // Checked in 32 bits, before the casts below could wrap a large coordinate into a valid byte.
  if (x < 0 || y < 0 || x > m_width || y > m_height || x > kMaxX || y > kMaxY) {
    m_penUpPending = true;
    return false;
  }
  if (m_penUpPending || m_points.empty()) {
    startsStroke = true;
    m_penUpPending = false;
  }
  Point point;
  point.x = static_cast<uint8_t>(x);
  // Negating 0 would lose the mark, hence -128. A stroke start at y 5 is stored as -5, a
  // continuing point as 5.
  point.y = static_cast<int8_t>(!startsStroke ? y : y == 0 ? -128 : -y);
  m_points.push_back(point);
  return true;
}

bool AP_Signature::GetPoint(plat::POINT& point, int32_t index, bool& startsStroke) const {
  if (index < 0 || index >= GetPointCount()) return false;
  const Point& stored = m_points[static_cast<size_t>(index)];
  startsStroke = stored.y < 0;
  point.x = stored.x;
  point.y = stored.y == -128 ? 0 : std::abs(int32_t{stored.y});
  return true;
}

void AP_Signature::Clear() {
  RemoveAllPoints();
}

void AP_Signature::RemoveAllPoints() {
  // The format, capture time and record text stay; Reset clears those too, but not the bounds.
  m_points.clear();
}

void AP_Signature::Reset() {
  RemoveAllPoints();
  m_firstMarker = m_format = m_thirdMarker = 0;
  m_time = 0;
  m_text.Empty();
}

const NX_String& AP_Signature::ToText(NX_String& text, const char* recordText) {
  text.Empty();
  // This sizing call may already cut the points, so the second call finds them fitting and must
  // answer the same size.
  const int32_t size = Encode(nullptr, recordText);
  if (size <= 0) return text;
  std::vector<char> buffer(static_cast<size_t>(size));
  if (Encode(buffer.data(), recordText) != size) return text;
  text.AssignN(buffer.data(), size - 1);
  return text;
}

int32_t AP_Signature::Encode(char* buffer, const char* recordText) {
  if (!recordText) recordText = "";
  const int64_t textLength = static_cast<int64_t>(std::strlen(recordText));
  auto sizeFor = [textLength](size_t points) {
    return EncodedSize(textLength + kRecordFixedBytes + 2 * static_cast<int64_t>(points));
  };
  // With an empty record text 367 points fit (746 bytes, size 1023); 370 are cut once, to 361.
  size_t kept = m_points.size();
  while (sizeFor(kept) > kMaxTextSize && kept > kFewestTrimmed) kept -= kTrimStep;
  if (sizeFor(kept) > kMaxTextSize) return 0;
  // Happens before the buffer is looked at, so even a size query shortens the signature for good.
  m_points.resize(kept);
  const auto size = static_cast<int32_t>(sizeFor(kept));
  if (!buffer) return size;

  m_firstMarker = '1';
  // CreateBitmap chooses its size by this byte, so freshly captured points have no bitmap until
  // they have been encoded with a buffer.
  m_format = '2';
  m_thirdMarker = '1';
  m_time = static_cast<uint32_t>(NX_Date::NowSeconds());
  m_text = recordText;
  std::vector<uint8_t> record(static_cast<size_t>(textLength + kRecordFixedBytes) + 2 * kept);
  NX_ByteWriter writer(record.data(), record.size());
  writer.U8(static_cast<uint8_t>(m_firstMarker));
  writer.U8(static_cast<uint8_t>(m_format));
  writer.U8(static_cast<uint8_t>(m_thirdMarker));
  writer.U32BE(m_time);
  writer.Text(recordText, static_cast<size_t>(textLength));
  writer.U32BE(static_cast<uint32_t>(kept));
  for (const Point& point : m_points) {
    writer.U8(point.x);
    writer.U8(static_cast<uint8_t>(point.y));
  }
  if (!writer.Ok()) return 0;
  return UuEncode(record.data(), static_cast<int32_t>(record.size()), buffer);
}

bool AP_Signature::Decode(const char* text) {
  Reset();
  const int32_t size = UuDecode(text, nullptr);
  if (size < 0) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // The reader is limited to this count, not to the buffer size, which is only an upper bound and
  // ends in zero bytes.
  int32_t decoded = 0;
  if (UuDecode(text, bytes.data(), &decoded) < 0) return false;
  NX_ByteReader reader(bytes.data(), static_cast<size_t>(decoded));
  uint8_t markers[3] = {};
  uint32_t time = 0;
  NX_String recordText;
  uint32_t count = 0;
  // The header is read into locals and checked once afterwards, so a bad text leaves the members
  // as Reset set them.
  for (uint8_t& marker : markers) reader.U8(&marker);
  reader.U32BE(&time);
  reader.Text(&recordText);
  reader.U32BE(&count);
  // The count is checked before anything is taken, so no count makes it allocate or loop.
  if (!reader.Ok() || count > reader.Remaining() / 2) return false;

  // The markers are taken unchecked; a text with another format byte still decodes, but
  // CreateBitmap answers 0 for it.
  m_firstMarker = static_cast<char>(markers[0]);
  m_format = static_cast<char>(markers[1]);
  m_thirdMarker = static_cast<char>(markers[2]);
  m_time = time;
  m_text = recordText;
  m_points.resize(count);
  for (Point& point : m_points) {
    uint8_t y = 0;
    reader.U8(&point.x);
    reader.U8(&y);
    point.y = static_cast<int8_t>(y);
  }
  return true;
}

plat::HBITMAP AP_Signature::CreateBitmap() const {
  if (m_points.empty()) return 0;
  int32_t width = 0;
  int32_t height = 0;  // negative: rows top-down
  switch (m_format) {
    case '2':
      width = 200;
      height = -100;
      break;
    case '1':
      width = 156;
      height = 100;
      break;
    default:
      return 0;
  }
  const plat::HDC screen = plat::GetDC(0);
  if (!screen) return 0;
  const plat::HDC memory = plat::CreateCompatibleDC(screen);
  if (!memory) {
    plat::ReleaseDC(0, screen);
    return 0;
  }
  plat::BITMAPINFO info;
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 1;
  info.bmiHeader.biCompression = plat::BI_RGB;
  info.bmiHeader.biXPelsPerMeter = 2835;
  info.bmiHeader.biYPelsPerMeter = 2835;
  info.bmiColors[0] = plat::RGBQUAD{0, 0, 0, 0};
  info.bmiColors[1] = plat::RGBQUAD{255, 255, 255, 0};
  void* bits = nullptr;
  const plat::HBITMAP bitmap = plat::CreateDIBSection(screen, &info, plat::DIB_RGB_COLORS, &bits);
  if (!bitmap || !bits) {
    // Logged before the clean-up, whose calls could replace the last error.
    LogPrintf("Unable to CreateDIBSection, Error %d", plat::GetLastError());
    if (bitmap) plat::DeleteObject(bitmap);
    plat::DeleteDC(memory);
    plat::ReleaseDC(0, screen);
    return 0;
  }
  // Bitmap rows are padded to 32 bits: 200 pixels take 28 bytes, 156 take 20.
  const size_t stride = ((static_cast<size_t>(width) + 31) / 32) * 4;
  std::memset(bits, 0xFF, stride * static_cast<size_t>(std::abs(height)));  // all white

  const plat::HGDIOBJ previous = plat::SelectObject(memory, bitmap);
  plat::POINT last;
  for (size_t i = 0; i < m_points.size(); ++i) {
    bool startsStroke = false;
    plat::POINT point;
    // Cannot fail, as the index stays below the point count; it also turns the stored y back into
    // a real one.
    GetPoint(point, static_cast<int32_t>(i), startsStroke);
    // A stroke's first point, or a first point that is not marked so, has nothing before it.
    const plat::POINT segment[2] = {i == 0 || startsStroke ? point : last, point};
    plat::Polyline(memory, segment, 2);
    last = point;
  }
  // The bitmap must be out of the device context before the context is deleted and the caller
  // receives it.
  plat::SelectObject(memory, previous);
  plat::DeleteDC(memory);
  plat::ReleaseDC(0, screen);
  return bitmap;
}
