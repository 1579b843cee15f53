// NX_String: the library's 8-bit, NUL-terminated text. Copies share one reference-counted
// buffer; a buffer is copied before it is written while another string shares it (copy on
// write). All empty strings share one static buffer that is never freed.
//
// Thread safety: buffer counts change atomically, so copies of one string may live on
// different threads; a single NX_String object is not safe for concurrent use.
//
// Positions and lengths are 32-bit. Searches answer through an optional position out parameter
// and return whether they found anything.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "NX_Common_V1/NX_Defs.h"

class NX_String {
 public:
  // Longest formatted text (the formatting buffer is one byte larger, for the NUL).
  static constexpr int32_t kFormatMax = 10239;

  NX_String();
  explicit NX_String(char c);
  NX_String(const char* text);  // NOLINT(google-explicit-constructor): texts convert freely
  NX_String(const char* text, int32_t count);
  explicit NX_String(const char16_t* wideText);
  NX_String(const NX_String& other);
  NX_String(NX_String&& other) noexcept;
  ~NX_String();

  NX_String& operator=(const NX_String& other);
  NX_String& operator=(NX_String&& other) noexcept;
  NX_String& operator=(const char* text) {
    Assign(text);
    return *this;
  }

  // Null or "" give the empty string.
  void Assign(const char* text);
  // Exactly count bytes of the text (the caller guarantees they can be read); when the last of
  // them is a NUL, the length is the text's up to its first NUL.
  void AssignN(const char* text, int32_t count);
  // Each UTF-16 unit's low byte becomes one character.
  void AssignWide(const char16_t* wideText);
  void Empty();
  // Empties the text but keeps an unshared buffer for the next assignment.
  void Clear();

  const char* c_str() const { return m_text; }
  int32_t GetLength() const;
  bool IsEmpty() const { return GetLength() == 0; }
  // The character at a position; '\0' for a position outside the text.
  char GetAt(int32_t index) const;
  char operator[](int32_t index) const { return GetAt(index); }

  // Byte-wise, case-sensitive comparison; null equals the empty string.
  bool Equals(const char* text) const;
  bool NotEquals(const char* text) const { return !Equals(text); }
  // Comparison that ignores the case of ASCII letters.
  bool EqualsNoCase(const char* text) const;
  bool operator==(const NX_String& other) const;
  bool operator!=(const NX_String& other) const { return !(*this == other); }
  bool operator==(const char* text) const { return Equals(text); }
  bool operator!=(const char* text) const { return !Equals(text); }

  NX_String Left(int32_t count) const;
  NX_String Mid(int32_t start, int32_t count) const;
  NX_String MidFrom(int32_t start) const;
  NX_String Right(int32_t count) const;

  bool Find(char c, int32_t start = 0, int32_t* position = nullptr) const;
  bool FindText(const char* text, int32_t start = 0, int32_t* position = nullptr) const;
  bool FindTextNoCase(const char* text, int32_t start = 0, int32_t* position = nullptr) const;
  // Searches from index start back to the beginning; a start outside the text searches from
  // the last character.
  bool ReverseFind(char c, int32_t start = -1, int32_t* position = nullptr) const;
  // The last occurrence, ignoring case, whose last character lies at or before index start
  // (a start outside the text: anywhere in the text).
  bool ReverseFindTextNoCase(const char* text, int32_t start = -1,
                             int32_t* position = nullptr) const;

  void MakeLower();
  void MakeUpper();
  void Fill(char c, int32_t count);
  void PrependChars(char c, int32_t count);
  void AppendChars(char c, int32_t count);
  void TrimLeft();
  void TrimRight();
  void Trim();

  NX_String& operator+=(const NX_String& other);
  NX_String& operator+=(const char* text);
  NX_String& operator+=(char c);

  // printf-style formatting into the string; results are cut at kFormatMax characters.
  void Format(const char* format, ...) NX_PRINTF(2, 3);
  void FormatV(const char* format, va_list args) NX_PRINTF(2, 0);

  friend NX_String operator+(const NX_String& left, const NX_String& right);
  friend NX_String operator+(const NX_String& left, const char* right);
  friend NX_String operator+(const char* left, const NX_String& right);
  friend NX_String operator+(const NX_String& left, char right);

  // The buffer header in front of the text (count, capacity, length).
  struct Header;

 private:
  Header* GetHeader() const;
  static char* NewBuffer(int32_t capacity);
  static void ReleaseBuffer(char* text);
  // Makes the buffer unshared and able to hold at least capacity characters, keeping the text.
  void PrepareWrite(int32_t capacity);
  void SetLength(int32_t length);
  void AppendBytes(const char* bytes, int32_t count);
  static NX_String Concat(const char* left, int32_t leftLength, const char* right,
                          int32_t rightLength);

  char* m_text;
};

NX_String FormatString(const char* format, ...) NX_PRINTF(1, 2);
NX_String FormatStringV(const char* format, va_list args) NX_PRINTF(1, 0);

// Number and boolean texts.
NX_String LongToString(int32_t value);
NX_String ULongToString(uint32_t value);
NX_String DoubleToString(double value);
// Leading white space skipped, optional sign, decimal digits up to the first other character;
// 0 when there are none; clamped to the 32-bit range.
int32_t StringToLong(const char* text);
inline int32_t StringToLong(const NX_String& text) {
  return StringToLong(text.c_str());
}
double StringToDouble(const char* text);
inline double StringToDouble(const NX_String& text) {
  return StringToDouble(text.c_str());
}
// One character: choices[0] for true, choices[1] for false ("10" for field values).
NX_String BoolToString(bool value, const char* choices);
// True when the first character is '1', 'Y', 'y', 'T' or 't'.
bool StringToBool(const char* text);
inline bool StringToBool(const NX_String& text) {
  return StringToBool(text.c_str());
}

// Fixed-point texts of decimal values: the value is split into a whole part and a fraction of
// `places` digits (rounded half away from zero with a tolerance of 1e-9), and printed with at
// least minPlaces and at most places digits after the point.
NX_String DecimalToString(double value, int32_t places, int32_t minPlaces);
// False when the value, rounded, lies outside what a 32-bit whole holds (strictly between
// -2^31 and 2^31); the parts are then clamped to the nearest end.
bool SplitDecimal(double value, int32_t places, int32_t* whole, int32_t* fraction);
NX_String DecimalPartsToString(int32_t whole, int32_t fraction, int32_t places, int32_t minPlaces);
double DecimalPartsToDouble(int32_t whole, int32_t fraction, int32_t places);

// Copies at most count UTF-16 units (up to a NUL) as their low bytes into out, which holds
// count + 1 bytes, and NUL-terminates it; returns the number copied.
int32_t WideToNarrow(char* out, const char16_t* wideText, int32_t count);
// A copy with a carriage return put before every line feed that lacks one (not before a line
// feed at the very start). A length of -1 means up to the NUL.
NX_String LfToCrLf(const char* text, int32_t length);
