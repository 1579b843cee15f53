// Text forms of numbers, booleans and decimals, and the small text conversions beside them.
// All number texts use the C locale; 32-bit results are clamped to their range.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "NX_Common_V1/NX_String.h"

namespace {

// Nine digits are the most that fit an int32_t whatever they are: 999999999 is below 2147483647,
// while ten nines are not.
constexpr int32_t kMaxPlaces = 9;

int32_t ClampToInt32(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int64_t PowerOfTen(int32_t places) {
  int64_t scale = 1;
  for (int32_t i = 0; i < places; ++i) scale *= 10;
  return scale;
}

}  // namespace

NX_String LongToString(int32_t value) { return FormatString("%ld", static_cast<long>(value)); }

NX_String ULongToString(uint32_t value) {
  return FormatString("%lu", static_cast<unsigned long>(value));
}

NX_String DoubleToString(double value) { return FormatString("%f", value); }

// Reads leading blanks, one sign and then digits up to the first other character, so "12ab" gives
// 12 and a text without digits gives 0.
int32_t StringToLong(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Holding the value at 2147483648 keeps the next multiplication within 64 bits. It is one
    // above INT32_MAX so that "-2147483648" can still be reached; ClampToInt32 cuts the positive
    // case.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  return ClampToInt32(negative ? -value : value);
}

double StringToDouble(const char* text) {
  if (text == nullptr) return 0.0;
  return std::strtod(text, nullptr);
}

// The first character of choices stands for true and the second for false; with fewer than two
// characters "1" and "0" are used.
NX_String BoolToString(bool value, const char* choices) {
  if (choices == nullptr || choices[0] == '\0' || choices[1] == '\0') choices = "10";
  return NX_String(value ? choices[0] : choices[1]);
}

bool StringToBool(const char* text) {
  if (text == nullptr) return false;
  // strchr also finds the terminating NUL, so without the first test an empty text would count as
  // true.
  return text[0] != '\0' && std::strchr("1YyTt", text[0]) != nullptr;
}

// Both parts carry the sign: -1.25 at two places gives -1 and -25. The outputs are written even
// when the answer is false.
bool SplitDecimal(double value, int32_t places, int32_t* whole, int32_t* fraction) {
  if (places < 0) places = 0;
  if (places > kMaxPlaces) places = kMaxPlaces;
  // NaN fails both comparisons, so the negated range test catches it too.
  if (!(value > -2147483648.0 && value < 2147483648.0)) {  // out of range, or NaN
    *whole = std::isnan(value) ? 0 : (value > 0 ? INT32_MAX : INT32_MIN);
    *fraction = 0;
    return false;
  }
  const int64_t scale = PowerOfTen(places);
  const double wholePart = std::trunc(value);
  const double scaled = static_cast<double>(scale) * (value - wholePart);
  const double fractionPart = std::trunc(scaled);
  const double rest = scaled - fractionPart;
  int64_t w = static_cast<int64_t>(wholePart);
  int64_t f = static_cast<int64_t>(fractionPart);
  if (value >= 0) {
    // The small tolerance makes up for binary fractions: 1.005 at two places scales to just under
    // 0.5, yet still rounds up to 1.01.
    if (rest + 1e-9 >= 0.5) ++f;
    // Rounding can fill the fraction: 1.999 at two places gives 99, then 100, which becomes whole
    // 2 and fraction 0.
    if (f >= scale) {
      f -= scale;
      ++w;
    }
  } else {
    if (rest - 1e-9 <= -0.5) --f;
    if (f <= -scale) {
      f += scale;
      --w;
    }
  }
  *whole = ClampToInt32(w);
  *fraction = static_cast<int32_t>(f);
  // The carry of the rounding may reach a whole the range does not hold (2147483647.999 rounds
  // to 2147483648.00), which is refused as one given directly is.
  return w > INT32_MIN && w <= INT32_MAX;
}

// Trailing zeros are dropped down to minPlaces: 3 and 50 at two places print "3.5" with minPlaces
// 0 and "3.50" with 2.
NX_String DecimalPartsToString(int32_t whole, int32_t fraction, int32_t places,
                               int32_t minPlaces) {
  if (places <= 0 || (fraction == 0 && minPlaces == 0)) return LongToString(whole);
  if (places > kMaxPlaces) places = kMaxPlaces;
  // Either part may hold the sign, since -0.25 splits into 0 and -25.
  const bool negative = whole < 0 || fraction < 0;
  const long long w = std::llabs(static_cast<long long>(whole));
  const long long f = std::llabs(static_cast<long long>(fraction));
  // Zero padding keeps the place value: 5 at three places must read "005".
  NX_String digits = FormatString("%0*lld", static_cast<int>(places), f);
  int32_t keep = digits.GetLength();
  while (keep > minPlaces && keep > 0 && digits[keep - 1] == '0') --keep;
  digits = digits.Left(keep);
  return FormatString(negative ? "-%lld.%s" : "%lld.%s", w, digits.c_str());
}

NX_String DecimalToString(double value, int32_t places, int32_t minPlaces) {
  int32_t whole = 0;
  int32_t fraction = 0;
  SplitDecimal(value, places, &whole, &fraction);
  return DecimalPartsToString(whole, fraction, places, minPlaces);
}

// The parts are simply added because SplitDecimal gives them the same sign.
double DecimalPartsToDouble(int32_t whole, int32_t fraction, int32_t places) {
  if (places < 1) return static_cast<double>(whole) + fraction;
  double f = fraction;
  for (int32_t i = 0; i < places; ++i) f *= 0.1;
  return whole + f;
}

// The buffer needs count + 1 bytes for the NUL. Only the low byte of a character is kept.
int32_t WideToNarrow(char* out, const char16_t* wideText, int32_t count) {
  int32_t n = 0;
  if (wideText != nullptr) {
    for (; n < count && wideText[n] != 0; ++n) out[n] = static_cast<char>(wideText[n] & 0xFF);
  }
  out[n] = '\0';
  return n;
}

NX_String LfToCrLf(const char* text, int32_t length) {
  if (text == nullptr) return NX_String();
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  NX_String result;
  int32_t runStart = 0;
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] == '\n' && i > 0 && text[i - 1] != '\r') {
      NX_String run(text + runStart, i - runStart);
      result += run;
      result += '\r';
      // The next run starts at the line feed itself, so it is copied after the carriage return.
      runStart = i;
    }
  }
  result += NX_String(text + runStart, length - runStart);
  return result;
}
