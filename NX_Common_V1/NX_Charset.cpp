/*
 * Converts text between Windows-1252 and UTF-8, going through the Unicode character in both
 * directions. One table covers the bytes whose character differs from their value and is searched
 * backwards for the return trip. Towards UTF-8 every byte has a result; the other way, malformed
 * input and characters without a byte become a question mark and raise the lost flag. The
 * functions returning NX_String settle the length and the memory, then leave the work to the
 * byte-level ones.
 */
#include "NX_Common_V1/NX_Charset.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// Unicode characters of the bytes 0x80 to 0x9F; the undefined ones keep their own value.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// A negative length means the text ends at its zero byte; a null text counts as empty whatever
// length is given.
int32_t TextLength(const char* text, int32_t length) {
  if (text == nullptr) return 0;
  if (length >= 0) return length;
  size_t n = std::strlen(text);
  return n > static_cast<size_t>(INT32_MAX - 64) ? INT32_MAX - 64 : static_cast<int32_t>(n);
}

}  // namespace

char32_t Cp1252ToUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHighControls[byte - 0x80];
  return byte;
}

char UnicodeToCp1252(char32_t character) {
  if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
    return static_cast<char>(character);
  }
  // The undefined bytes stand in the table as themselves, so they survive a round trip. For
  // example, 0x0160 is found at index 10 and gives 0x8A.
  for (int i = 0; i < 32; ++i) {
    if (kHighControls[i] == character) return static_cast<char>(0x80 + i);
  }
  return '?';
}

int32_t Cp1252Utf8Size(unsigned char byte) {
  char32_t c = Cp1252ToUnicode(byte);
  // Three bytes are enough, as the largest character in the table is 0x2122.
  return c < 0x80 ? 1 : (c < 0x800 ? 2 : 3);
}

// The caller provides room for 3 bytes; no zero byte is added.
int32_t Cp1252ToUtf8Bytes(unsigned char byte, char* out) {
  char32_t c = Cp1252ToUnicode(byte);
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    // For example, 0xE9 becomes C3 A9.
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  // For example, byte 0x80 is character 0x20AC and becomes E2 82 AC.
  out[0] = static_cast<char>(0xE0 | (c >> 12));
  out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (c & 0x3F));
  return 3;
}

// Each pass uses at least one input byte and writes exactly one, so an output of length bytes is
// enough. The lost flag is only ever set, so the caller clears it beforehand.
int32_t Utf8ToCp1252(const char* text, int32_t length, char* out, bool* lost) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  int32_t in = 0;
  int32_t written = 0;
  while (in < length) {
    unsigned char lead = p[in];
    if (lead < 0x80) {
      out[written++] = static_cast<char>(lead);
      ++in;
      continue;
    }
    // A size of 0 marks a continuation byte (0x80 to 0xBF) where a lead byte should stand.
    int32_t size = lead >= 0xF0 ? 4 : (lead >= 0xE0 ? 3 : (lead >= 0xC0 ? 2 : 0));
    char32_t c = size == 4 ? (lead & 0x07) : (size == 3 ? (lead & 0x0F) : (lead & 0x1F));
    bool valid = size != 0 && lead < 0xF5 && in + size <= length;
    for (int32_t i = 1; valid && i < size; ++i) {
      unsigned char next = p[in + i];
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms and surrogates are malformed too.
    if (valid) {
      valid = !(size == 2 && c < 0x80) && !(size == 3 && c < 0x800) &&
              !(size == 4 && (c < 0x10000 || c > 0x10FFFF)) && !(c >= 0xD800 && c <= 0xDFFF);
    }
    if (!valid) {
      out[written++] = '?';
      if (lost != nullptr) *lost = true;
      // Skipping just the lead byte keeps what follows a broken sequence: E2 41 gives a question
      // mark and then A.
      ++in;
      continue;
    }
    const char byte = UnicodeToCp1252(c);
    if (byte == '?' && c != U'?' && lost != nullptr) *lost = true;
    out[written++] = byte;
    in += size;
  }
  return written;
}

NX_String Cp1252ToUtf8(const char* text, int32_t length) {
  length = TextLength(text, length);
  std::string out;
  out.reserve(static_cast<size_t>(length));
  char bytes[3];
  for (int32_t i = 0; i < length; ++i) {
    out.append(bytes,
               static_cast<size_t>(Cp1252ToUtf8Bytes(static_cast<unsigned char>(text[i]), bytes)));
  }
  return NX_String(out.c_str(), static_cast<int32_t>(out.size()));
}

NX_String Utf8ToCp1252(const char* text, int32_t length, bool* lost) {
  length = TextLength(text, length);
  if (length == 0) return NX_String();
  std::unique_ptr<char[]> out(new char[static_cast<size_t>(length)]);
  int32_t n = Utf8ToCp1252(text, length, out.get(), lost);
  return NX_String(out.get(), n);
}
