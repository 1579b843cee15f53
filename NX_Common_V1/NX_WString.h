// NX_WString: the library's UTF-16 text (char16_t units, NUL-terminated), the form in which
// texts reach the platform on the handheld and the device files on the desktop. Same design as
// NX_String: copies share one reference-counted buffer, a buffer is copied before it is written
// while another string shares it, and all empty strings share one static buffer.
//
// Narrow and wide: an 8-bit text widens byte for byte (each byte becomes the unit of the same
// value, 0 to 255, no code page); NX_String::AssignWide narrows back to the low byte of each
// unit, so every 8-bit text survives the trip unchanged.
//
// Thread safety: buffer counts change atomically, so copies of one string may live on
// different threads; a single NX_WString object is not safe for concurrent use.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "NX_Common_V1/NX_String.h"

class NX_WString {
 public:
  // Longest formatted text in units (the formatting buffer holds one unit more, for the NUL).
  static constexpr int32_t kFormatMax = 2013;

  NX_WString();
  explicit NX_WString(char16_t c);
  NX_WString(const char16_t* text);  // NOLINT(google-explicit-constructor): texts convert freely
  NX_WString(const char16_t* text, int32_t count);
  explicit NX_WString(const NX_String& narrow);
  explicit NX_WString(const char* narrow);
  NX_WString(const NX_WString& other);
  NX_WString(NX_WString&& other) noexcept;
  ~NX_WString();

  NX_WString& operator=(const NX_WString& other);
  NX_WString& operator=(NX_WString&& other) noexcept;

  // A null or empty source gives the shared empty buffer. Otherwise the text goes into this
  // string's own buffer when that is unshared and large enough, else into a new one of exactly
  // the needed capacity.
  void Assign(const char16_t* text);
  void AssignChar(char16_t c);
  // Each byte becomes the unit of the same value.
  void AssignNarrow(const char* narrow);
  void Empty();

  const char16_t* c_str() const { return m_text; }
  int32_t GetLength() const;
  bool IsEmpty() const { return GetLength() == 0; }
  // The unit at a position; 0 for a position outside the text.
  char16_t GetAt(int32_t index) const;
  // The 8-bit text of the low byte of each unit.
  NX_String ToNarrow() const { return NX_String(m_text); }

  // Exact unit-by-unit comparison; a null or empty text equals the empty string.
  bool Equals(const char16_t* text) const;
  bool operator==(const NX_WString& other) const;
  bool operator!=(const NX_WString& other) const { return !(*this == other); }
  bool operator==(const char16_t* text) const { return Equals(text); }
  bool operator!=(const char16_t* text) const { return !Equals(text); }

  // The first count units (the whole string when it is not longer).
  NX_WString Left(int32_t count) const;
  // Up to count units from start; a start at or beyond the end gives an empty string.
  NX_WString Mid(int32_t start, int32_t count) const;
  // The last count units (the whole string when it is not longer, empty for 0).
  NX_WString Right(int32_t count) const;

  // Search from start, which must not lie beyond the end (a check failure and false
  // otherwise); true and the zero-based position when found.
  bool Find(char16_t c, int32_t start = 0, int32_t* position = nullptr) const;
  bool FindText(const char16_t* text, int32_t start = 0, int32_t* position = nullptr) const;

  // printf-style formatting of UTF-16 text. The format is UTF-16; %s and %ls take a UTF-16
  // text, %hs and %S an 8-bit text (widened byte for byte), %c and %lc a UTF-16 unit, %hc and
  // %C an 8-bit character; numbers and %% as in printf. Results longer than kFormatMax units
  // are cut there. (The compiler cannot check UTF-16 formats, so callers pass only formats
  // written in the code, never outside text.)
  void Format(const char16_t* format, ...);
  void FormatV(const char16_t* format, va_list args);

  NX_WString& operator+=(const NX_WString& other);
  NX_WString& operator+=(const char16_t* text);
  NX_WString& operator+=(char16_t c);

  // When either side is empty the result shares the other side's buffer.
  friend NX_WString operator+(const NX_WString& left, const NX_WString& right);
  friend NX_WString operator+(const NX_WString& left, const char16_t* right);
  friend NX_WString operator+(const NX_WString& left, char16_t right);
  friend NX_WString operator+(const char16_t* left, const NX_WString& right);

  // The buffer header in front of the text (count, capacity, length).
  struct Header;

 private:
  Header* GetHeader() const;
  static char16_t* NewBuffer(int32_t capacity);
  static void ReleaseBuffer(char16_t* text);
  // Copies count units into this string (own buffer when unshared and large enough).
  void AssignUnits(const char16_t* text, int32_t count);
  void SetLength(int32_t length);
  void AppendUnits(const char16_t* units, int32_t count);
  static NX_WString Concat(const char16_t* left, int32_t leftLength, const char16_t* right,
                           int32_t rightLength);

  char16_t* m_text;
};

// The number of units of a UTF-16 text up to its NUL (0 for null).
int32_t WideLength(const char16_t* text);
