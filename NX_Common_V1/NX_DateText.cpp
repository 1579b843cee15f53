// The texts of dates: strftime formats on the desktop, the device's date and time pictures on
// the handheld. Both use English names whatever the process's locale.
#include <cstdio>
#include <string>

#include "NX_Common_V1/NX_Date.h"

namespace {

// Longest text, as the platforms' 128-character buffers allow.
constexpr size_t kTextLimit = 128;

#ifdef NX_BUILD_PDA

const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

void AppendNumber(std::string& out, int value, bool padded) {
  char digits[16];
  std::snprintf(digits, sizeof digits, padded ? "%02d" : "%d", value);
  out += digits;
}

// A picture of the device's date and time formatting: d, dd (day), ddd, dddd (day name), M, MM
// (month), MMM, MMMM (month name), y, yy (year of the century), yyyy (year), h, hh (hour 1 to
// 12), H, HH (hour 0 to 23), m, mm, s, ss, t, tt (A/P, AM/PM); text between single quotes is
// written as it is ('' is one quote); any other character stands for itself.
std::string FormatPicture(const char* picture, const std::tm& time) {
  std::string out;
  for (const char* p = picture; *p != '\0';) {
    const char c = *p;
    if (c == '\'') {
      ++p;
      if (*p == '\'') {  // two quotes outside quoted text stand for one
        out += '\'';
        ++p;
        continue;
      }
      while (*p != '\0') {
        if (*p == '\'' && p[1] == '\'') {
          out += '\'';
          p += 2;
        } else if (*p == '\'') {
          ++p;
          break;
        } else {
          out += *p++;
        }
      }
      continue;
    }
    int run = 0;
    while (p[run] == c) ++run;
    p += run;
    const int hour12 = time.tm_hour % 12 == 0 ? 12 : time.tm_hour % 12;
    const int year = time.tm_year + 1900;
    switch (c) {
      case 'd':
        if (run <= 2) {
          AppendNumber(out, time.tm_mday, run == 2);
        } else {
          const std::string name = kDayNames[time.tm_wday % 7];
          out += run == 3 ? name.substr(0, 3) : name;
        }
        break;
      case 'M':
        if (run <= 2) {
          AppendNumber(out, time.tm_mon + 1, run == 2);
        } else {
          const std::string name = kMonthNames[time.tm_mon % 12];
          out += run == 3 ? name.substr(0, 3) : name;
        }
        break;
      case 'y':
        if (run <= 2) {
          AppendNumber(out, year % 100, run == 2);
        } else {
          AppendNumber(out, year, false);
        }
        break;
      case 'h':
        AppendNumber(out, hour12, run >= 2);
        break;
      case 'H':
        AppendNumber(out, time.tm_hour, run >= 2);
        break;
      case 'm':
        AppendNumber(out, time.tm_min, run >= 2);
        break;
      case 's':
        AppendNumber(out, time.tm_sec, run >= 2);
        break;
      case 't':
        out += time.tm_hour < 12 ? 'A' : 'P';
        if (run >= 2) out += 'M';
        break;
      default:
        out.append(static_cast<size_t>(run), c);
        break;
    }
  }
  return out;
}

#endif

}  // namespace

NX_String NX_Date::FormatParts(const char* format, const std::tm& time) {
  if (format == nullptr) return NX_String();
#ifdef NX_BUILD_PDA
  std::string text = FormatPicture(format, time);
  if (text.size() >= kTextLimit) return NX_String();
  return NX_String(text.c_str());
#else
  return NX_String(plat::FormatTimeC(format, time, kTextLimit).c_str());
#endif
}
