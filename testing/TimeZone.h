// Sets the process's time zone (TZ, then tzset) for the lifetime of the object and restores the
// previous one. The zones are POSIX rules, so no zone database is needed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/plat_clock.h"

namespace tovalo::testing {

// Zones with summer time on both hemispheres, a half-hour zone and UTC, for tests that must
// hold in every zone.
inline constexpr const char* kTestZones[] = {
    "UTC0",
    "CET-1CEST,M3.5.0,M10.5.0/3",       // central Europe: summer time from late March
    "EST5EDT,M3.2.0,M11.1.0",           // US east coast
    "AEST-10AEDT,M10.1.0,M4.1.0/3",     // south-east Australia: summer time over new year
    "IST-5:30",                          // India: half an hour, no summer time
};

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone);
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;
  ~ScopedTimeZone();

 private:
  bool m_hadZone = false;
  std::string m_previous;
};

// The seconds the system's dates count for a local wall-clock day and time (month 1 to 12).
int32_t LocalSeconds(int year, int month, int day, int hour, int minute, int second);
// A system time of a day and time (month 1 to 12; day of the week and milliseconds 0).
plat::SystemTime SystemTimeAt(int year, int month, int day, int hour, int minute, int second);

}  // namespace tovalo::testing
