/*
 * Turns typed text into a field's value, or refuses it and leaves the value untouched. Each small
 * reader checks that the whole text has one form, with nothing left over at the end.
 * AP_SetFieldFromText picks the reader by the value's type and calls a setter only once the reader
 * has agreed. Decimals are sorted out first, then whole numbers through a table of ranges, then
 * the other types in a switch. No state is kept between calls.
 */
#include "Admin/AP_FieldText.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_SchemaRows.h"

namespace {

// The text without blanks at either end.
NX_String Trimmed(const NX_String& text) {
  NX_String trimmed = text;
  trimmed.Trim();
  return trimmed;
}

bool IsDigit(char c) {
  // isdigit is undefined for a negative char, which a byte above 127 can be, hence the cast.
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Decimal digits from p on: their value (at most ten digits) and where they end.
bool ReadDigits(const char*& p, int64_t& value) {
  if (!IsDigit(*p)) return false;
  value = 0;
  for (int32_t count = 0; IsDigit(*p); ++p, ++count) {
    // The eleventh digit is refused, leading zeros counted, so the value stays at or below
    // 9999999999 and cannot overflow 64 bits.
    if (count == 10) return false;
    value = value * 10 + (*p - '0');
  }
  return true;
}

// An optional sign and digits, nothing else, within low and high.
bool ReadWhole(const NX_String& text, int64_t low, int64_t high, int64_t& value) {
  const char* p = text.c_str();
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (!ReadDigits(p, value) || *p != '\0') return false;
  // The sign is applied before the range test: "-32768" passes for a signed 16-bit field, "-1"
  // fails for an unsigned one.
  if (negative) value = -value;
  return value >= low && value <= high;
}

// A finite decimal number and nothing else.
bool ReadReal(const NX_String& text, double& value) {
  // strtod reads nothing from an empty text yet leaves end at the terminator, so the test below
  // would take it for 0.
  if (text.IsEmpty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // isfinite turns away "inf" and "nan", which strtod reads, and an overflow such as "1e999".
  return end && *end == '\0' && std::isfinite(value);
}

// year-month-day, each part digits.
bool ReadDay(const NX_String& text) {
  const char* p = text.c_str();
  int64_t part = 0;
  for (int32_t i = 0; i < 3; ++i) {
    if (i > 0 && *p++ != '-') return false;
    if (!ReadDigits(p, part)) return false;
  }
  if (*p != '\0') return false;
  // The loop settles only the shape; whether the three numbers make a day is left to ParseDate.
  NX_Date day(0);
  return day.ParseDate(text.c_str());
}

// hours:minutes of one day.
bool ReadTimeOfDay(const NX_String& text) {
  const char* p = text.c_str();
  int64_t hours = 0;
  int64_t minutes = 0;
  if (!ReadDigits(p, hours) || *p++ != ':' || !ReadDigits(p, minutes) || *p != '\0') return false;
  return hours <= 23 && minutes <= 59;
}

bool ReadFlag(const NX_String& text, bool& flag) {
  NX_String lower = text;
  lower.MakeLower();
  for (const char* yes : {"1", "true", "yes", "t", "y"}) {
    if (lower == yes) {
      flag = true;
      return true;
    }
  }
  for (const char* no : {"0", "false", "no", "f", "n"}) {
    if (lower == no) {
      flag = false;
      return true;
    }
  }
  return false;
}

struct WholeRange {
  // The bounds are 64 bits wide so that one table holds both INT32_MIN and UINT32_MAX.
  uint32_t type;
  int64_t low;
  int64_t high;
};
constexpr WholeRange kWholeRanges[] = {
    {NX_FT_I16, INT16_MIN, INT16_MAX}, {NX_FT_U16, 0, UINT16_MAX},
    {NX_FT_I32, INT32_MIN, INT32_MAX}, {NX_FT_U32, 0, UINT32_MAX},
};

}  // namespace

bool AP_SetFieldFromText(NX_FieldValue& value, const NX_String& typed, NX_String* takes) {
  const NX_String text = Trimmed(typed);
  // Always answers false, so a refusing branch can return it directly; a null takes just drops the
  // description.
  const auto refuse = [takes](const NX_String& what) {
    if (takes) *takes = what;
    return false;
  };
  if (value.AsDecimal()) {
    double number = 0;
    // The number serves only this check, which keeps the size below 2 to the power 31; the text
    // itself is stored. "2147483647.5" passes, "2147483648" does not.
    if (!text.IsEmpty() && (!ReadReal(text, number) || std::fabs(number) >= 2147483648.0)) {
      return refuse("a decimal number, or nothing");
    }
    value.SetString(text);
    return true;
  }
  const uint32_t type = value.GetType();
  for (const WholeRange& range : kWholeRanges) {
    if (range.type != type) continue;
    int64_t number = 0;
    if (!ReadWhole(text, range.low, range.high, number)) {
      return refuse(FormatString("a whole number from %lld to %lld",
                                 static_cast<long long>(range.low),
                                 static_cast<long long>(range.high)));
    }
    if (type == NX_FT_U32) {
      value.SetU32(static_cast<uint32_t>(number));
    } else {
      value.FromString(text.c_str());
    }
    return true;
  }
  switch (type) {
    case NX_FT_TEXT:
      // A text keeps its blanks.
      value.SetString(typed);
      return true;
    case NX_FT_I8:
    case NX_FT_U8:
      // The untrimmed text counts here, so a single blank is a character of its own.
      if (typed.GetLength() > 1) return refuse("one character");
      value.FromString(typed.c_str());
      return true;
    case NX_FT_DOUBLE: {
      double number = 0;
      if (!ReadReal(text, number)) return refuse("a decimal number");
      value.SetDouble(number);
      return true;
    }
    case NX_FT_DATE:
    case NX_FT_DATETIME:
      if (!text.IsEmpty() && !ReadDay(text)) return refuse("a date as year-month-day, or nothing");
      value.FromString(text.c_str());
      return true;
    case NX_FT_TIME:
      if (!text.IsEmpty() && !ReadTimeOfDay(text)) return refuse("a time as hours:minutes, or nothing");
      value.FromString(text.c_str());
      return true;
    case NX_FT_BOOL: {
      bool flag = false;
      if (!ReadFlag(text, flag)) return refuse("1 or 0 (true or false, yes or no)");
      value.SetBool(flag);
      return true;
    }
    default:
      return refuse("no text: its bytes are not typed in here");
  }
}
