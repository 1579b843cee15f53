// The formatting of log lines: printf conversions, with the text of %s and %c arguments escaped.
#include <sys/types.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "NX_Common_V1/NX_Log.h"

#pragma GCC diagnostic ignored "-Wformat-nonliteral"

namespace {

constexpr size_t kLineMax = static_cast<size_t>(NX_String::kFormatMax);
// Widths and precisions beyond a whole line cannot show anything more.
constexpr int kFieldMax = NX_String::kFormatMax + 1;

void AppendEscaped(std::string& out, const char* text, size_t length) {
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < length; ++i) {
    // Unsigned, so that bytes from 0x80 up compare above 0x20 and pass unchanged, as UTF-8 text
    // needs.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != 0x7F) {
      out += static_cast<char>(c);
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      // The high four bits come first: 0x07 becomes "\x07".
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
}

// Formats one value, whose type must be the one the directive names, since snprintf cannot check
// it. The stack buffer serves results of up to 255 characters; for longer ones the first call only
// measures.
template <class T>
void AppendFormatted(std::string& out, const std::string& directive, T value) {
  char small[256];
  int count = std::snprintf(small, sizeof small, directive.c_str(), value);
  // A negative count is a failure, for instance a wide text the locale cannot encode; the
  // conversion then adds nothing.
  if (count < 0) return;
  if (static_cast<size_t>(count) < sizeof small) {
    out.append(small, static_cast<size_t>(count));
    return;
  }
  // One extra byte for the terminating null: a count of 300 allocates 301 and appends 300.
  std::string large(static_cast<size_t>(count) + 1, '\0');
  std::snprintf(large.data(), large.size(), directive.c_str(), value);
  out.append(large.data(), static_cast<size_t>(count));
}

enum class Size { kDefault, kChar, kShort, kLong, kLongLong, kMax, kSize, kPtrDiff, kLongDouble };

// Reads a number of a conversion (digits, or '*' from the arguments) and appends it, bounded,
// to the directive. Answers the number, or -1 for a negative '*' argument.
int ReadNumber(const char*& p, va_list& args, std::string& directive) {
  long value = 0;
  if (*p == '*') {
    ++p;
    int argument = va_arg(args, int);
    // The negative argument itself is returned and nothing is appended, so the caller can still
    // turn a width of -8 into a left-justified 8.
    if (argument < 0) return argument;
    value = argument;
  } else {
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      // Digits past the bound are read but not counted, which prevents overflow: "999999" stops
      // growing at 99999 and is then cut to kFieldMax.
      if (value < kFieldMax) value = value * 10 + (*p - '0');
      ++p;
    }
  }
  if (value > kFieldMax) value = kFieldMax;
  directive += std::to_string(value);
  return static_cast<int>(value);
}

}  // namespace

// Copies plain text and rebuilds each conversion as a directive of its own with bounded numbers,
// so that snprintf gets one argument at a time and text arguments can be escaped first.
NX_String LogFormatV(const char* format, va_list arguments) {
  if (format == nullptr) return NX_String();
  va_list args;
  // The copy leaves the caller's list untouched. As a local it can also bind to ReadNumber's
  // reference where va_list is an array type, which a parameter could not.
  va_copy(args, arguments);
  std::string out;
  const char* p = format;
  while (*p != '\0' && out.size() <= kLineMax) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out += '%';
      ++p;
      continue;
    }
    // The end of the format is tested before strchr, because strchr also finds the terminating
    // null.
    std::string directive = "%";
    while (*p != '\0' && std::strchr("-+ #0", *p)) directive += *p++;
    if (*p == '*' || std::isdigit(static_cast<unsigned char>(*p))) {
      int width = ReadNumber(p, args, directive);
      if (width < 0) {  // a negative width is a left-justified one
        directive.insert(1, 1, '-');
        // Comparing before negating keeps the smallest int from overflowing.
        directive += std::to_string(width < -kFieldMax ? kFieldMax : -width);
      }
    }
    // For %s the precision counts characters of the raw text and the width those of the escaped
    // text. "%.3s" of "a", line feed, "bc" takes three characters and writes the four of "a\nb";
    // "%6s" would pad those four with two blanks.
    const std::string widthDirective = directive;  // flags and width, without the precision
    int precision = -1;
    if (*p == '.') {
      ++p;
      directive += '.';
      if (*p == '*' || std::isdigit(static_cast<unsigned char>(*p))) {
        precision = ReadNumber(p, args, directive);
        // ReadNumber appended nothing, so the last character is the dot. The precision stays
        // negative, which makes %s take the whole text.
        if (precision < 0) directive.pop_back();  // a negative precision is none
      } else {
        precision = 0;
      }
    }

    Size size = Size::kDefault;
    const char* sizeStart = p;
    if (p[0] == 'h' && p[1] == 'h') {
      size = Size::kChar, p += 2;
    } else if (p[0] == 'l' && p[1] == 'l') {
      size = Size::kLongLong, p += 2;
    } else if (*p == 'h') {
      size = Size::kShort, ++p;
    } else if (*p == 'l') {
      size = Size::kLong, ++p;
    } else if (*p == 'q') {
      size = Size::kLongLong, ++p;
    } else if (*p == 'j') {
      size = Size::kMax, ++p;
    } else if (*p == 'z') {
      size = Size::kSize, ++p;
    } else if (*p == 't') {
      size = Size::kPtrDiff, ++p;
    } else if (*p == 'L') {
      size = Size::kLongDouble, ++p;
    }
    directive.append(sizeStart, static_cast<size_t>(p - sizeStart));
    // Only "ll" is standard C, so "%qd" is passed on as "%lld".
    if (size == Size::kLongLong && *sizeStart == 'q')
      directive.replace(directive.size() - 1, 1, "ll");
    const char conversion = *p;
    if (conversion == '\0') {  // an unfinished conversion is written as it stands
      out.append(start);
      break;
    }
    ++p;
    directive += conversion;

    // Each case must take exactly the type that was passed, or every later argument would be
    // misread.
    switch (conversion) {
      case 'd':
      case 'i':
        switch (size) {
          case Size::kLong:
            AppendFormatted(out, directive, va_arg(args, long));
            break;
          case Size::kLongLong:
            AppendFormatted(out, directive, va_arg(args, long long));
            break;
          case Size::kMax:
            AppendFormatted(out, directive, va_arg(args, intmax_t));
            break;
          case Size::kSize:
            AppendFormatted(out, directive, va_arg(args, ssize_t));
            break;
          case Size::kPtrDiff:
            AppendFormatted(out, directive, va_arg(args, ptrdiff_t));
            break;
          // char and short arguments arrive promoted to int; the "hh" or "h" kept in the directive
          // makes snprintf narrow them again.
          default:
            AppendFormatted(out, directive, va_arg(args, int));
            break;
        }
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        switch (size) {
          case Size::kLong:
            AppendFormatted(out, directive, va_arg(args, unsigned long));
            break;
          case Size::kLongLong:
            AppendFormatted(out, directive, va_arg(args, unsigned long long));
            break;
          case Size::kMax:
            AppendFormatted(out, directive, va_arg(args, uintmax_t));
            break;
          case Size::kSize:
            AppendFormatted(out, directive, va_arg(args, size_t));
            break;
          case Size::kPtrDiff:
            AppendFormatted(out, directive, va_arg(args, ptrdiff_t));
            break;
          default:
            AppendFormatted(out, directive, va_arg(args, unsigned int));
            break;
        }
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (size == Size::kLongDouble) {
          AppendFormatted(out, directive, va_arg(args, long double));
        } else {
          AppendFormatted(out, directive, va_arg(args, double));
        }
        break;
      case 'p':
        AppendFormatted(out, directive, va_arg(args, void*));
        break;
      case 'c': {
        char c = static_cast<char>(va_arg(args, int));
        std::string escaped;
        // Escaped by length, not as a C string, so a null character shows as "\x00" instead of
        // vanishing.
        AppendEscaped(escaped, &c, 1);
        AppendFormatted(out, widthDirective + "s", escaped.c_str());
        break;
      }
      case 's': {
        if (size == Size::kLong) {  // a wide text: no control characters are looked for
          AppendFormatted(out, directive, va_arg(args, const wchar_t*));
          break;
        }
        const char* text = va_arg(args, const char*);
        if (text == nullptr) text = "(null)";
        // With a precision the text needs no terminating null, as strnlen looks no further than
        // that many bytes.
        size_t length =
            precision >= 0 ? strnlen(text, static_cast<size_t>(precision)) : std::strlen(text);
        // Escaping never shortens a text, so one character over the limit already overfills the
        // line and the rest need not be copied.
        if (length > kLineMax) length = kLineMax + 1;
        std::string escaped;
        AppendEscaped(escaped, text, length);
        AppendFormatted(out, widthDirective + "s", escaped.c_str());
        break;
      }
      // The pointer is still taken from the list, so that later arguments stay matched to their
      // conversions.
      case 'n':  // never written through
        (void)va_arg(args, void*);
        break;
      default:  // not a conversion: written as it stands
        out.append(start, static_cast<size_t>(p - start));
        break;
    }
  }
  va_end(args);
  // The loop may overshoot by its last conversion; the cut is made once, here, and may fall inside
  // an escape.
  if (out.size() > kLineMax) out.resize(kLineMax);
  return NX_String(out.c_str(), static_cast<int32_t>(out.size()));
}
