// printf-style formatting of UTF-16 text. Texts and characters are copied unit by unit; each
// number conversion is handed to the C library's snprintf with a conversion rebuilt from the
// parsed parts (flags, width, precision, length, conversion letter), so nothing of the format
// text itself ever reaches snprintf as a format.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "NX_Common_V1/NX_WString.h"

namespace {

// Caps parsed widths and precisions; nothing longer fits the result anyway.
constexpr int32_t kFieldMax = NX_WString::kFormatMax + 1;

// The parsed length modifier decides which type FormatV fetches from the arguments and, through
// LengthText, what snprintf is told. Both must agree, or snprintf reads a value of the wrong size.
enum class Length { kNone, kChar, kShort, kLong, kLongLong, kSize, kMax, kPtrDiff, kLongDouble };

// Collects the result in the caller's buffer and silently drops units after the first kFormatMax,
// which leaves the last place of the buffer for the NUL.
class Output {
 public:
  explicit Output(char16_t* buffer) : m_buffer(buffer) {}
  void Put(char16_t unit) {
    if (m_count < NX_WString::kFormatMax) m_buffer[m_count++] = unit;
  }
  // A negative count writes nothing, so callers pass width minus length without checking which is
  // larger.
  void Pad(int32_t count) {
    for (int32_t i = 0; i < count && m_count < NX_WString::kFormatMax; ++i) Put(u' ');
  }
  int32_t Count() const { return m_count; }

 private:
  char16_t* m_buffer;
  int32_t m_count = 0;
};

// A text argument, wide or narrow, cut to the precision and padded to the width.
template <class Unit>
void PutText(Output& out, const Unit* text, int32_t width, int32_t precision, bool left) {
  // Spelled as an array of Unit so that one definition serves both text kinds. The precision
  // applies to it too: a null text under %.3s gives "(nu".
  static const Unit kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
  if (text == nullptr) text = kNull;
  int32_t length = 0;
  while (text[length] != 0 && (precision < 0 || length < precision) && length < kFieldMax) {
    ++length;
  }
  // Texts are padded with blanks only: "abc" in a width of 5 gets two of them, in front here or
  // behind when left-aligned.
  if (!left) out.Pad(width - length);
  for (int32_t i = 0; i < length; ++i) {
    // Goes through the unsigned type so that an 8-bit character above 127 keeps its value and is
    // not sign-extended.
    out.Put(static_cast<char16_t>(static_cast<std::make_unsigned_t<Unit>>(text[i])));
  }
  if (left) out.Pad(width - length);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The conversion is rebuilt by FormatV from checked parts, never taken from outside text.
template <class T>
void PutNumber(Output& out, const char* conversion, T value) {
  char narrow[kFieldMax + 1];
  int n = std::snprintf(narrow, sizeof narrow, conversion, value);
  if (n < 0) return;
  // snprintf returns the length the full text would have had, which can exceed the array. The cap
  // is the number of characters that fit in front of its NUL, so the loop stays on written data.
  if (n > kFieldMax) n = kFieldMax;
  for (int i = 0; i < n; ++i) out.Put(static_cast<char16_t>(static_cast<unsigned char>(narrow[i])));
}
#pragma GCC diagnostic pop

bool IsFlag(char16_t c) {
  return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0';
}
bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Moves p past the digits and gives 0 when there are none, so "%.f" means precision 0. The cap is
// applied after each digit, which keeps value * 10 small however many digits follow.
int32_t ReadNumber(const char16_t*& p) {
  int32_t value = 0;
  while (IsDigit(*p)) {
    value = value * 10 + (*p++ - u'0');
    if (value > kFieldMax) value = kFieldMax;
  }
  return value;
}

// Moves p past the modifier, looking one character further to tell h from hh and l from ll;
// without a modifier p stays on the conversion letter.
Length ReadLength(const char16_t*& p) {
  switch (*p) {
    case u'h':
      ++p;
      if (*p == u'h') {
        ++p;
        return Length::kChar;
      }
      return Length::kShort;
    case u'l':
      ++p;
      if (*p == u'l') {
        ++p;
        return Length::kLongLong;
      }
      return Length::kLong;
    case u'z':
      ++p;
      return Length::kSize;
    case u'j':
      ++p;
      return Length::kMax;
    case u't':
      ++p;
      return Length::kPtrDiff;
    case u'L':
      ++p;
      return Length::kLongDouble;
    default:
      return Length::kNone;
  }
}

const char* LengthText(Length length) {
  switch (length) {
    case Length::kChar:
      return "hh";
    case Length::kShort:
      return "h";
    case Length::kLong:
      return "l";
    case Length::kLongLong:
      return "ll";
    case Length::kSize:
      return "z";
    case Length::kMax:
      return "j";
    case Length::kPtrDiff:
      return "t";
    case Length::kLongDouble:
      return "L";
    case Length::kNone:
      return "";
  }
  return "";
}

}  // namespace

// Walks the format once, reading each conversion as flags, width, precision, length and letter.
// Arguments are fetched in that same order, a '*' width or precision before the value itself, so
// no step may be moved. The string is changed only at the end, which lets an argument point to
// this string's own text.
void NX_WString::FormatV(const char16_t* format, va_list args) {
  char16_t buffer[kFormatMax + 1];
  Output out(buffer);
  const char16_t* p = format != nullptr ? format : u"";
  while (*p != 0) {
    if (*p != u'%') {
      out.Put(*p++);
      continue;
    }
    // Remembers the '%' so that an unknown or unfinished conversion can be copied out whole.
    const char16_t* start = p++;
    char flags[8];
    int32_t flagCount = 0;
    bool left = false;
    while (IsFlag(*p)) {
      if (*p == u'-') left = true;
      // Only five flags are kept, which bounds flags and spec; further ones are read past, though
      // a '-' among them still sets left.
      if (flagCount < 5) flags[flagCount++] = static_cast<char>(*p);
      ++p;
    }
    flags[flagCount] = '\0';
    int32_t width = 0;
    if (*p == u'*') {
      ++p;
      width = va_arg(args, int);
      if (width < 0) {
        left = true;
        // INT32_MIN has no positive counterpart in 32 bits, so it goes straight to the cap.
        width = width == INT32_MIN ? kFieldMax : -width;
      }
      if (width > kFieldMax) width = kFieldMax;
    } else {
      width = ReadNumber(p);
    }
    // -1 stands for no precision, which differs from 0: %s writes the whole text, %.0s none of it.
    int32_t precision = -1;
    if (*p == u'.') {
      ++p;
      if (*p == u'*') {
        ++p;
        precision = va_arg(args, int);
        if (precision < 0) precision = -1;
        if (precision > kFieldMax) precision = kFieldMax;
      } else {
        precision = ReadNumber(p);
      }
    }
    Length length = ReadLength(p);
    char16_t conversion = *p;
    if (conversion == 0) {
      // An unfinished conversion at the end is written as it stands.
      for (const char16_t* q = start; q < p; ++q) out.Put(*q);
      break;
    }
    ++p;

    char spec[48];
    // Captures by reference, so it uses the values at the time of the call, and it returns spec,
    // which the next call overwrites. The longest result is %, 5 flags, 4 digits, a dot with 4
    // digits, 2 length letters and the conversion letter: 18 characters.
    auto build = [&](char letter) {
      char widthText[16] = "";
      char precisionText[16] = "";
      if (width > 0) std::snprintf(widthText, sizeof widthText, "%d", static_cast<int>(width));
      if (precision >= 0) {
        std::snprintf(precisionText, sizeof precisionText, ".%d", static_cast<int>(precision));
      }
      std::snprintf(spec, sizeof spec, "%%%s%s%s%s%c", flags, widthText, precisionText,
                    LengthText(length), letter);
      return spec;
    };

    switch (conversion) {
      case u'%':
        out.Put(u'%');
        break;
      case u's':
      case u'S': {
        // The two letters have opposite defaults: %S is narrow unless written %lS, %s is wide
        // unless written %hs.
        bool narrow = conversion == u'S' ? length != Length::kLong : length == Length::kShort;
        if (narrow) {
          PutText(out, va_arg(args, const char*), width, precision, left);
        } else {
          PutText(out, va_arg(args, const char16_t*), width, precision, left);
        }
        break;
      }
      case u'c':
      case u'C': {
        bool narrow = conversion == u'C' ? length != Length::kLong : length == Length::kShort;
        // Characters passed through "..." arrive promoted to int, whichever kind they are.
        int value = va_arg(args, int);
        char16_t unit = narrow ? static_cast<char16_t>(static_cast<unsigned char>(value))
                               : static_cast<char16_t>(value);
        if (!left) out.Pad(width - 1);
        if (unit != 0) out.Put(unit);  // a NUL would end the text
        if (left) out.Pad(width - 1);
        break;
      }
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        // The h and hh modifiers stay in the rebuilt conversion, so snprintf does the narrowing:
        // 300 under %hhu prints 44.
        const char* conv = build(static_cast<char>(conversion));
        bool isSigned = conversion == u'd' || conversion == u'i';
        switch (length) {
          case Length::kLong:
            if (isSigned) {
              PutNumber(out, conv, va_arg(args, long));
            } else {
              PutNumber(out, conv, va_arg(args, unsigned long));
            }
            break;
          case Length::kLongLong:
            if (isSigned) {
              PutNumber(out, conv, va_arg(args, long long));
            } else {
              PutNumber(out, conv, va_arg(args, unsigned long long));
            }
            break;
          case Length::kSize:
            PutNumber(out, conv, va_arg(args, size_t));
            break;
          case Length::kMax:
            if (isSigned) {
              PutNumber(out, conv, va_arg(args, intmax_t));
            } else {
              PutNumber(out, conv, va_arg(args, uintmax_t));
            }
            break;
          case Length::kPtrDiff:
            PutNumber(out, conv, va_arg(args, ptrdiff_t));
            break;
          default:  // char, short and int all arrive as int
            if (isSigned) {
              PutNumber(out, conv, va_arg(args, int));
            } else {
              PutNumber(out, conv, va_arg(args, unsigned int));
            }
            break;
        }
        break;
      }
      case u'e':
      case u'E':
      case u'f':
      case u'F':
      case u'g':
      case u'G':
      case u'a':
      case u'A': {
        const char* conv = build(static_cast<char>(conversion));
        if (length == Length::kLongDouble) {
          PutNumber(out, conv, va_arg(args, long double));
        } else {
          // A float argument arrives as double, so only the L modifier needs a type of its own.
          PutNumber(out, conv, va_arg(args, double));
        }
        break;
      }
      case u'p': {
        // Clears a modifier that does not belong with p before build reads it.
        length = Length::kNone;
        PutNumber(out, build('p'), va_arg(args, void*));
        break;
      }
      case u'n':
        // Writing the count back through a pointer is not offered; the argument is skipped.
        (void)va_arg(args, void*);
        break;
      default:
        // Not a conversion: written as it stands.
        for (const char16_t* q = start; q < p; ++q) out.Put(*q);
        break;
    }
  }
  // The count is at most kFormatMax, the last index of the buffer.
  buffer[out.Count()] = 0;
  AssignUnits(buffer, out.Count());
}
