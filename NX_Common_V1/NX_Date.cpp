/*
 * Turns a date's count of seconds into calendar parts and back, and reads dates from text. Parts
 * are put together in 64 bits and narrowed by one helper, which answers no date for what 32 bits
 * cannot hold. Parsed text takes the same path as a system time and so shares its checks. Adding
 * and subtracting seconds skip them and wrap.
 */
#include "NX_Common_V1/NX_Date.h"

#include <cctype>

#ifdef NX_BUILD_PDA
#include "platform/ce/plat_device_clock.h"
#endif

namespace {

constexpr int64_t kDay = 86400;

// Rounds down where C++ division rounds toward zero, so times before 1970 fall in the right day:
// -1 over 86400 gives day -1, and FloorMod then gives second 86399.
int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
int64_t FloorMod(int64_t a, int64_t b) {
  return a - FloorDiv(a, b) * b;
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
    // Digits past the bound are consumed but not counted, so a long number stays below 10000000000
    // yet remains too large for ParseDate's range check.
    if (value < 1000000000) value = value * 10 + (*p - '0');
  }
  if (negative) value = -value;
  return true;
}

}  // namespace

void NX_Date::AddSeconds(int32_t seconds) {
  // Unsigned arithmetic wraps where signed overflow would be undefined. The no-date value is not
  // special here: -1 plus 60 gives 59.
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

#ifdef NX_BUILD_PDA
// The device clock, which a sync sets (platform/ce).
int32_t NX_Date::NowSeconds() {
  return NX_Date(plat::GetLocalTime()).Seconds();
}
#else
int32_t NX_Date::NowSeconds() {
  return ToSeconds(plat::LocalNowSeconds());
}
#endif

NX_Date NX_Date::Today() {
  const int64_t now = NowSeconds();
  return NX_Date(static_cast<int32_t>(now - FloorMod(now, kDay)));
}

void NX_Date::SetTm(const std::tm& time) {
  // Counting in months lets a month outside 0 to 11 carry into the year: tm_year 104 with tm_mon
  // 12 makes 24060 months, which is January 2005.
  const int64_t months = (static_cast<int64_t>(time.tm_year) + 1900) * 12 + time.tm_mon;
  const int64_t days =
      plat::DaysFromCivil(FloorDiv(months, 12), FloorMod(months, 12) + 1, 1) + time.tm_mday - 1;
  m_seconds = ToSeconds(days * kDay + static_cast<int64_t>(time.tm_hour) * 3600 +
                        static_cast<int64_t>(time.tm_min) * 60 + time.tm_sec);
}

std::tm NX_Date::GetTm() const {
  const plat::SystemTime parts = GetSystemTime();
  std::tm time{};
  time.tm_sec = parts.second;
  time.tm_min = parts.minute;
  time.tm_hour = parts.hour;
  time.tm_mday = parts.day;
  time.tm_mon = parts.month - 1;
  time.tm_year = parts.year - 1900;
  time.tm_wday = parts.dayOfWeek;
  time.tm_yday =
      static_cast<int>(FloorDiv(m_seconds, kDay) - plat::DaysFromCivil(parts.year, 1, 1));
  time.tm_isdst = 0;
  return time;
}

void NX_Date::SetSystemTime(const plat::SystemTime& time) {
  int64_t seconds = 0;
  m_seconds = plat::SecondsFromSystemTime(time, &seconds) ? ToSeconds(seconds) : kNoDate;
}

plat::SystemTime NX_Date::GetSystemTime() const {
  return plat::SystemTimeFromSeconds(m_seconds);
}

bool NX_Date::ParseDate(const char* text) {
  int64_t parts[3] = {0, 0, 0};
  const char* p = text ? text : "";
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && *p++ != '-') break;
    if (!ReadNumber(p, parts[i])) break;
  }
  // Set before the checks, so a refused text does not leave the old date. The range check must
  // precede the narrowing to 16 bits, which would turn month 65538 into 2.
  m_seconds = kNoDate;
  for (int64_t part : parts) {
    if (part < 0 || part > UINT16_MAX) return false;
  }
  plat::SystemTime day;
  day.year = static_cast<uint16_t>(parts[0]);
  day.month = static_cast<uint16_t>(parts[1]);
  day.day = static_cast<uint16_t>(parts[2]);
  SetSystemTime(day);
  return m_seconds != kNoDate;
}
