#include "NX_Common_V1/NX_Date.h"

#include <cctype>

namespace {

constexpr int64_t kDay = 86400;

int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
int64_t FloorMod(int64_t a, int64_t b) {
  return a - FloorDiv(a, b) * b;
}

// Days since 1970-01-01 of a civil date (month 1 to 12).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2;
  const int64_t era = FloorDiv(year, 400);
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, int64_t& month, int64_t& day) {
  days += 719468;
  const int64_t era = FloorDiv(days, 146097);
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  year = yearOfEra + era * 400 + (month <= 2);
}

bool IsLeapYear(int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int64_t DaysInMonth(int64_t year, int64_t month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int32_t ToSeconds(int64_t seconds) {
  return (seconds < INT32_MIN || seconds > INT32_MAX) ? NX_Date::kNoDate
                                                      : static_cast<int32_t>(seconds);
}

// Reads an integer as "%d" does (white space, sign, digits), bounded so it cannot overflow.
bool ReadNumber(const char*& p, int64_t& value) {
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    if (value < 1000000000) value = value * 10 + (*p - '0');
  }
  if (negative) value = -value;
  return true;
}

}  // namespace

void NX_Date::AddSeconds(int32_t seconds) {
  m_seconds =
      static_cast<int32_t>(static_cast<uint32_t>(m_seconds) + static_cast<uint32_t>(seconds));
}

void NX_Date::SubtractSeconds(int32_t seconds) {
  m_seconds =
      static_cast<int32_t>(static_cast<uint32_t>(m_seconds) - static_cast<uint32_t>(seconds));
}

NX_Date NX_Date::Plus(int32_t seconds) const {
  NX_Date date(*this);
  date.AddSeconds(seconds);
  return date;
}

NX_Date NX_Date::Minus(int32_t seconds) const {
  NX_Date date(*this);
  date.SubtractSeconds(seconds);
  return date;
}

int32_t NX_Date::NowSeconds() {
  return ToSeconds(plat::LocalNowSeconds());
}

NX_Date NX_Date::Today() {
  const int64_t now = NowSeconds();
  return NX_Date(static_cast<int32_t>(now - FloorMod(now, kDay)));
}

void NX_Date::SetTm(const std::tm& time) {
  const int64_t months = (static_cast<int64_t>(time.tm_year) + 1900) * 12 + time.tm_mon;
  const int64_t days =
      DaysFromCivil(FloorDiv(months, 12), FloorMod(months, 12) + 1, 1) + time.tm_mday - 1;
  m_seconds = ToSeconds(days * kDay + static_cast<int64_t>(time.tm_hour) * 3600 +
                        static_cast<int64_t>(time.tm_min) * 60 + time.tm_sec);
}

std::tm NX_Date::GetTm() const {
  const int64_t days = FloorDiv(m_seconds, kDay);
  const int64_t secondOfDay = m_seconds - days * kDay;
  int64_t year = 0;
  int64_t month = 0;
  int64_t day = 0;
  CivilFromDays(days, year, month, day);
  std::tm time{};
  time.tm_sec = static_cast<int>(secondOfDay % 60);
  time.tm_min = static_cast<int>(secondOfDay / 60 % 60);
  time.tm_hour = static_cast<int>(secondOfDay / 3600);
  time.tm_mday = static_cast<int>(day);
  time.tm_mon = static_cast<int>(month - 1);
  time.tm_year = static_cast<int>(year - 1900);
  time.tm_wday = static_cast<int>(FloorMod(days + 4, 7));  // 1970-01-01 was a Thursday
  time.tm_yday = static_cast<int>(days - DaysFromCivil(year, 1, 1));
  time.tm_isdst = 0;
  return time;
}

void NX_Date::SetSystemTime(const plat::SystemTime& time) {
  if (time.year < 1 || time.month < 1 || time.month > 12 || time.day < 1 ||
      time.day > DaysInMonth(time.year, time.month) || time.hour > 23 || time.minute > 59 ||
      time.second > 59) {
    m_seconds = kNoDate;
    return;
  }
  m_seconds = ToSeconds(DaysFromCivil(time.year, time.month, time.day) * kDay + time.hour * 3600 +
                        time.minute * 60 + time.second);
}

plat::SystemTime NX_Date::GetSystemTime() const {
  const std::tm parts = GetTm();
  plat::SystemTime time;
  time.year = static_cast<uint16_t>(parts.tm_year + 1900);
  time.month = static_cast<uint16_t>(parts.tm_mon + 1);
  time.dayOfWeek = static_cast<uint16_t>(parts.tm_wday);
  time.day = static_cast<uint16_t>(parts.tm_mday);
  time.hour = static_cast<uint16_t>(parts.tm_hour);
  time.minute = static_cast<uint16_t>(parts.tm_min);
  time.second = static_cast<uint16_t>(parts.tm_sec);
  return time;
}

bool NX_Date::ParseDate(const char* text) {
  int64_t parts[3] = {0, 0, 0};
  const char* p = text ? text : "";
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && *p++ != '-') break;
    if (!ReadNumber(p, parts[i])) break;
  }
  const int64_t year = parts[0];
  const int64_t month = parts[1];
  const int64_t day = parts[2];
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    m_seconds = kNoDate;
    return false;
  }
  m_seconds = ToSeconds(DaysFromCivil(year, month, day) * kDay);
  return m_seconds != kNoDate;
}

NX_String NX_Date::Format(const char* format) const {
  return FormatParts(format, GetTm());
}

#ifdef NX_BUILD_PDA
NX_String NX_Date::ToString() const {
  return m_seconds == kNoDate ? NX_String() : Format("ddd dd MM yyyy HH':'mm':'ss");
}
NX_String NX_Date::FormatDate() const {
  return Format("ddd dd MM yyyy");
}
NX_String NX_Date::FormatTime() const {
  return Format("hh':'mm");
}
NX_String NX_Date::MonthText() const {
  return Format("MM");
}
NX_String NX_Date::YearText() const {
  return Format("yy");
}
#else
NX_String NX_Date::ToString() const {
  return m_seconds == kNoDate ? NX_String() : Format("%A, %B %d, %Y, %H:%M:%S");
}
NX_String NX_Date::FormatDate() const {
  return Format("%a %d %b %Y");
}
NX_String NX_Date::FormatTime() const {
  return Format("%I:%M");
}
NX_String NX_Date::MonthText() const {
  return Format("%m");
}
NX_String NX_Date::YearText() const {
  return Format("%y");
}
#endif
