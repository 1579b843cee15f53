// A customer's signature: the pen points of its strokes, their text form and their bitmap.
// Every writer and reader of signature text uses this code: the capture screen and the printing
// of the handheld, and the desktop program's layout check.
//
// Text form, kept in the Signature field of estimates and invoices, synchronised with them and
// passed on to the accounting program as a data extension: "~v1____1:" and the uuencoded stroke
// record, on one line, at most 1023 characters. The record, byte by byte:
//   0        '1'
//   1        bitmap format: '2' (200 x 100 pixels, rows top-down) as written; '1' (156 x 100,
//            rows bottom-up) is read too
//   2        '1'
//   3        capture time: seconds since 1970 of the device's local clock, 32 bits big-endian
//   7        the record text, t bytes and a NUL (every capture writes it empty)
//   8 + t    point count n, 32 bits big-endian
//   12 + t   n points in capture order: an x byte, then a signed y byte
// A negative y byte marks a point that starts a stroke (the pen went down there) at y = -y;
// -128 marks a stroke start at y 0. Any other point continues the stroke before it. So a
// coordinate fits a byte: x at most 255, y at most 127.
//
// Uuencoding: the record in groups of 45 bytes (the last one shorter), each written as a length
// character (32 + its length: 'M' for a full group) and 4 characters per 3 bytes, the last 3
// padded with zero bytes; a 6-bit value v is the character 32 + v, 0 the grave accent. Nothing
// follows the last group.
//
// Signature texts come from other devices and the desktop, so they are outside input. Decoding
// is all or nothing: a text without the prefix, with a length character out of range or that
// promises more characters than the text holds, a record text without its NUL, or a point count
// larger than the bytes left gives an empty signature. Decoding never reads past the text's
// NUL or the decoded bytes, and checks a point count before it appends any point.
//
// A value object of one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_String.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_win_types.h"

// The prefix of every signature text.
inline constexpr char kSignatureTextPrefix[] = "~v1____1:";

// The size of the text form of `length` bytes, its NUL included. Without a buffer, answers only
// that; with one (of at least that size) clears it, writes the prefix and the groups and
// answers the same size.
int32_t UuEncode(const uint8_t* data, int32_t length, char* buffer);
// -1 for a text that does not start with the prefix; otherwise the size a buffer for the
// decoded bytes needs ((text length - 8) x 3 / 4 + 1, an upper bound). With a buffer of that
// size: clears it and decodes the groups up to the first one shorter than 45 bytes (or up to a
// NUL where a length character is due), setting *decoded to the number of bytes; -1 for a
// malformed text (a length character below the blank or above 'M' other than the grave accent,
// or a group whose characters run past the text).
int32_t UuDecode(const char* text, uint8_t* buffer, int32_t* decoded = nullptr);

class AP_Signature {
 public:
  // The longest text form, its NUL included.
  static constexpr int32_t kMaxTextSize = 1024;

  // No points, bounds 0, record bytes 0, time 0, empty record text.
  AP_Signature();
  AP_Signature(const AP_Signature&) = delete;
  AP_Signature& operator=(const AP_Signature&) = delete;
  ~AP_Signature();

  // The capture area: points with 0 <= x <= width and 0 <= y <= height are taken (and only those
  // that fit the record's bytes).
  void SetBounds(int32_t width, int32_t height);

  // Appends a point of the capture area and answers true. A point outside is not stored and
  // makes the next stored point start a stroke; so does an empty signature, whatever the caller
  // says.
  bool AddPoint(const plat::POINT& point, bool startsStroke);
  bool AddPoint(int32_t x, int32_t y, bool startsStroke);

  int32_t GetPointCount() const { return static_cast<int32_t>(m_points.size()); }
  // The point at a zero-based index, with its real coordinates, and whether it starts a stroke;
  // false for an index out of range.
  bool GetPoint(plat::POINT& point, int32_t index, bool& startsStroke) const;

  // Both remove every point.
  void Clear();
  void RemoveAllPoints();

  // The signature text of the points with the given record text (empty when Encode refuses).
  const NX_String& ToText(NX_String& text, const char* recordText);
  // The size of the text form, its NUL included. First the points are cut, nine at a time from
  // the end, while the text would be longer than kMaxTextSize and more than 10 points remain; a
  // record text too long for that is refused (0, the points kept). Without a buffer only the
  // size is answered. With one (of that size) the record bytes become '1', '2', '1', the capture
  // time now (the device's clock) and the record text the given one, and the text is written.
  int32_t Encode(char* buffer, const char* recordText);
  // Replaces the points, record bytes, capture time and record text with those of a signature
  // text; a malformed text (see above) leaves the signature empty and answers false. Points are
  // taken as they are stored, not checked against the bounds.
  bool Decode(const char* text);

  // A new 1-bit bitmap section of the strokes (the caller deletes it): format '2' 200 x 100
  // pixels top-down, '1' 156 x 100 bottom-up, palette index 0 black and 1 white, 2835 pixels
  // per metre. Each point draws a one-pixel black line from the point before it, leaving out
  // its own pixel; a stroke's first point draws nothing. 0 without points, for another format
  // byte, or when the section cannot be made (logged with the platform's last error).
  plat::HBITMAP CreateBitmap() const;

  // The record bytes as written or decoded (0 before either).
  char GetFormat() const { return m_format; }
  uint32_t GetCaptureTime() const { return m_time; }
  const NX_String& GetRecordText() const { return m_text; }

 private:
  struct Point {
    uint8_t x = 0;
    int8_t y = 0;  // negative: the start of a stroke
  };

  void Reset();

  std::vector<Point> m_points;
  int32_t m_width = 0;
  int32_t m_height = 0;
  bool m_penUpPending = false;
  char m_firstMarker = 0;
  char m_format = 0;
  char m_thirdMarker = 0;
  uint32_t m_time = 0;
  NX_String m_text;
};
