/*
 * Switches the process's TZ variable for a scope and turns calendar fields into the date values
 * that tests compare. The zone is process-wide, so scopes must nest and not overlap across
 * threads.
 */
#include "testing/TimeZone.h"

#include <cstdlib>
#include <ctime>

#include "NX_Common_V1/NX_Date.h"

namespace tovalo::testing {

ScopedTimeZone::ScopedTimeZone(const char* zone) {
  if (const char* previous = std::getenv("TZ")) {
    m_hadZone = true;
    // Copied, because the setenv below may invalidate the pointer from getenv.
    m_previous = previous;
  }
  setenv("TZ", zone, 1);
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (m_hadZone) {
    setenv("TZ", m_previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

int32_t LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm time{};
  // std::tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return NX_Date(time).Seconds();
}

plat::SystemTime SystemTimeAt(int year, int month, int day, int hour, int minute, int second) {
  plat::SystemTime time;
  time.year = static_cast<uint16_t>(year);
  time.month = static_cast<uint16_t>(month);
  time.day = static_cast<uint16_t>(day);
  time.hour = static_cast<uint16_t>(hour);
  time.minute = static_cast<uint16_t>(minute);
  time.second = static_cast<uint16_t>(second);
  return time;
}

}  // namespace tovalo::testing
