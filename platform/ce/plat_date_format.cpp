/*
 * Writes a date or a time as UTF-16 text following a picture. GetTimeFormat and GetDateFormat each
 * validate only their own half of the SystemTime, then give Expand the letters they know and a
 * lambda that writes one run of such a letter. Expand handles quotes and plain characters itself,
 * so the lambdas see nothing but element runs. The text is built whole in a string, and Finish
 * copies it to the caller's buffer only if it fits, so a failure leaves the buffer untouched.
 */
#include "platform/ce/plat_date_format.h"

#include <string>

#include "platform/os/plat_error.h"

namespace plat {

namespace {

// Sunday must stay first: GetDateFormat computes an index that counts from Sunday as 0.
const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

// Stops at the count or at the terminator, whichever comes first. The plain cast to char16_t is
// right only for ASCII text.
void AppendAscii(std::u16string& out, const char* text, size_t count) {
  for (size_t i = 0; i < count && text[i] != '\0'; ++i) out += static_cast<char16_t>(text[i]);
}

void AppendNumber(std::u16string& out, int value, bool padded) {
  if (padded && value < 10) out += u'0';
  const std::string digits = std::to_string(value);
  AppendAscii(out, digits.c_str(), digits.size());
}

void AppendName(std::u16string& out, const char* name, bool whole) {
  // npos is the largest size_t, so the terminator ends a whole name; otherwise three letters are
  // kept, "Wed" for Wednesday.
  AppendAscii(out, name, whole ? std::string::npos : 3);
}

// Expands a picture: quoted text is copied without its quotes, each run of one of the element
// letters is written by the element writer (letter, length of the run, out), and every other
// unit stands for itself.
template <typename ElementWriter>
std::u16string Expand(const char16_t* picture, std::u16string_view letters,
                      ElementWriter writeElement) {
  std::u16string out;
  for (const char16_t* p = picture; *p != u'\0';) {
    const char16_t c = *p;
    // Quotes are dealt with before runs are counted, so letters inside them never reach the
    // element writer. At nine o'clock the picture h 'o''clock' gives 9 o'clock.
    if (c == u'\'') {
      ++p;
      if (*p == u'\'') {  // two quotes outside quoted text stand for one
        out += u'\'';
        ++p;
        continue;
      }
      while (*p != u'\0') {
        // Reading p[1] stays inside the picture, since *p is not the terminator here. The pair
        // must be tested before the single quote, or it would end the quoted text.
        if (*p == u'\'' && p[1] == u'\'') {
          out += u'\'';
          p += 2;
        } else if (*p == u'\'') {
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
    // The search is case-sensitive: M is no time element, so hh:MM at nine gives 09:MM.
    if (letters.find(c) == std::u16string_view::npos) {
      out.append(static_cast<size_t>(run), c);
    } else {
      writeElement(c, run, out);
    }
  }
  return out;
}

int32_t Finish(const std::u16string& text, char16_t* buffer, int32_t size, int32_t* error) {
  // The >= leaves room for the terminator: "09:05" has 5 units, needs a size of 6 and returns 6. A
  // negative size must be caught before the cast, which would turn it into a huge one.
  if (buffer == nullptr || size <= 0 || text.size() >= static_cast<size_t>(size)) {
    if (error) *error = kErrorInsufficientBuffer;
    return 0;
  }
  text.copy(buffer, text.size());
  buffer[text.size()] = u'\0';
  if (error) *error = kErrorSuccess;
  return static_cast<int32_t>(text.size() + 1);
}

int32_t Refuse(int32_t* error) {
  if (error) *error = kErrorInvalidParameter;
  return 0;
}

}  // namespace

int32_t GetTimeFormat(const SystemTime& time, const char16_t* picture, char16_t* buffer,
                      int32_t size, int32_t* error) {
  // Validity is judged on a whole SystemTime, so a fixed day is filled in and the caller's date
  // fields cannot cause a refusal.
  SystemTime check;  // the time fields on a valid day
  check.year = 2000;
  check.month = 1;
  check.day = 1;
  check.hour = time.hour;
  check.minute = time.minute;
  check.second = time.second;
  check.milliseconds = time.milliseconds;
  if (picture == nullptr || !IsValidSystemTime(check)) return Refuse(error);

  // Hours 0 and 12 both give 12, and 13 gives 1.
  const int hour12 = time.hour % 12 == 0 ? 12 : time.hour % 12;
  const std::u16string text =
      Expand(picture, u"hHmst", [&](char16_t letter, int run, std::u16string& out) {
        const bool padded = run >= 2;
        switch (letter) {
          case u'h':
            AppendNumber(out, hour12, padded);
            break;
          case u'H':
            AppendNumber(out, time.hour, padded);
            break;
          case u'm':
            AppendNumber(out, time.minute, padded);
            break;
          case u's':
            AppendNumber(out, time.second, padded);
            break;
          default:  // t
            out += time.hour < 12 ? u'A' : u'P';
            if (padded) out += u'M';
            break;
        }
      });
  return Finish(text, buffer, size, error);
}

int32_t GetDateFormat(const SystemTime& time, const char16_t* picture, char16_t* buffer,
                      int32_t size, int32_t* error) {
  SystemTime date;  // the date fields at midnight
  date.year = time.year;
  date.month = time.month;
  date.day = time.day;
  if (picture == nullptr || !IsValidSystemTime(date)) return Refuse(error);

  const int64_t days = DaysFromCivil(date.year, date.month, date.day);
  // Adding 4 makes day 0 a Thursday, index 4. The second +7 keeps days before 1970 in range: for
  // day -5, -1 % 7 is -1, which becomes 6, Saturday.
  const int dayOfWeek = static_cast<int>(((days + 4) % 7 + 7) % 7);  // 1970-01-01: a Thursday
  const std::u16string text =
      Expand(picture, u"dMy", [&](char16_t letter, int run, std::u16string& out) {
        switch (letter) {
          case u'd':
            if (run <= 2) {
              AppendNumber(out, time.day, run == 2);
            } else {
              AppendName(out, kDayNames[dayOfWeek], run >= 4);
            }
            break;
          case u'M':
            if (run <= 2) {
              AppendNumber(out, time.month, run == 2);
            } else {
              // The validity check above keeps the month within 1 to 12, and so the index within
              // the table.
              AppendName(out, kMonthNames[time.month - 1], run >= 4);
            }
            break;
          default:  // y
            if (run <= 2) {
              // For 2005, y gives 5 and yy gives 05.
              AppendNumber(out, time.year % 100, run == 2);
            } else {
              AppendNumber(out, time.year, false);
            }
            break;
        }
      });
  // For 2000-01-01 the picture ddd d MMM yy arrives here as "Sat 1 Jan 00", 12 units, so 13 is
  // returned.
  return Finish(text, buffer, size, error);
}

}  // namespace plat
