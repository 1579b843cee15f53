#include <gtest/gtest.h>

#include <string>

#include "platform/os/plat_clock.h"
#include "testing/TimeZone.h"

namespace {

using tovalo::testing::ScopedTimeZone;

// 2024-01-15 12:00 and 2024-07-15 12:00 UTC.
constexpr int64_t kJanuaryUtc = 1705320000;
constexpr int64_t kJulyUtc = 1721044800;
constexpr int64_t kYear2024Local = 1704067200;  // 2024-01-01 00:00 as local seconds

struct ZoneCase {
  const char* zone;
  int64_t januaryOffset;  // seconds local time is ahead of UTC
  int64_t julyOffset;
  int changes;            // changes to and from summer time in 2024
};

constexpr ZoneCase kZones[] = {
    {"UTC0", 0, 0, 0},
    {"CET-1CEST,M3.5.0,M10.5.0/3", 3600, 7200, 2},
    {"EST5EDT,M3.2.0,M11.1.0", -5 * 3600, -4 * 3600, 2},
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", 11 * 3600, 10 * 3600, 2},
    {"IST-5:30", 5 * 3600 + 1800, 5 * 3600 + 1800, 0},
};

TEST(ClockTest, LocalSecondsFollowTheZoneAndItsSummerTime) {
  for (const ZoneCase& zone : kZones) {
    SCOPED_TRACE(zone.zone);
    ScopedTimeZone scoped(zone.zone);
    EXPECT_EQ(plat::UtcToLocalSeconds(kJanuaryUtc), kJanuaryUtc + zone.januaryOffset);
    EXPECT_EQ(plat::UtcToLocalSeconds(kJulyUtc), kJulyUtc + zone.julyOffset);
    EXPECT_EQ(plat::LocalToUtcSeconds(kJulyUtc + zone.julyOffset), kJulyUtc);
  }
}

// Every half hour of 2024 in local time: a time that exists maps to its (earliest) instant;
// a time skipped by the change to summer time reads an hour later; a time that occurs twice
// when summer time ends maps to its first occurrence.
TEST(ClockTest, LocalToUtcOverAWholeYearOfChanges) {
  for (const ZoneCase& zone : kZones) {
    SCOPED_TRACE(zone.zone);
    ScopedTimeZone scoped(zone.zone);
    int skipped = 0;
    int repeated = 0;
    for (int64_t local = kYear2024Local; local < kYear2024Local + 366 * 86400; local += 1800) {
      int64_t utc = plat::LocalToUtcSeconds(local);
      int64_t back = plat::UtcToLocalSeconds(utc);
      if (back != local) {
        ++skipped;
        EXPECT_EQ(back, local + 3600) << "local " << local;
        continue;
      }
      EXPECT_NE(plat::UtcToLocalSeconds(utc - 3600), local) << "not the first occurrence";
      if (plat::UtcToLocalSeconds(utc + 3600) == local) ++repeated;
    }
    // Both changes happen on the hour, so each affects two half-hour steps.
    EXPECT_EQ(skipped, zone.changes);
    EXPECT_EQ(repeated, zone.changes);
  }
}

TEST(ClockTest, VirtualClockReadsTheLocalTimeItWasSetTo) {
  for (const ZoneCase& zone : kZones) {
    SCOPED_TRACE(zone.zone);
    ScopedTimeZone scoped(zone.zone);
    plat::VirtualClock clock;
    plat::ScopedClock installed(clock);
    const int64_t local = kJulyUtc + 12345;
    clock.SetLocalSeconds(local);
    EXPECT_EQ(plat::LocalNowSeconds(), local);
    clock.Advance(61500);
    EXPECT_EQ(plat::LocalNowSeconds(), local + 61);

    plat::SetLocalClockOffsetSeconds(-3600);  // the handheld's clock set an hour back
    EXPECT_EQ(plat::LocalNowSeconds(), local + 61 - 3600);
    EXPECT_EQ(plat::LocalNowMillis(), (local + 61 - 3600) * 1000 + 500);
    plat::SetLocalClockOffsetSeconds(0);
  }
}

// The calendar at the edges a system time holds, and the leap years the Gregorian rules make.
TEST(ClockTest, SystemTimesOfTheWholeCalendar) {
  struct Case {
    int64_t seconds;
    uint16_t year, month, day, dayOfWeek, hour, minute, second;
  } cases[] = {
      {-11644473600, 1601, 1, 1, 1, 0, 0, 0},  // the first second a system time holds
      {-2203977600, 1900, 2, 28, 3, 0, 0, 0},  // 1900 is no leap year: 1 March follows
      {-2203891200, 1900, 3, 1, 4, 0, 0, 0},
      {951782400, 2000, 2, 29, 2, 0, 0, 0},  // 2000 is one
      {-1, 1969, 12, 31, 3, 23, 59, 59},
      {4107456000, 2100, 2, 28, 0, 0, 0, 0},         // 2100 is not
      {910670515199, 30827, 12, 31, 5, 23, 59, 59},  // the last second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    const plat::SystemTime time = plat::SystemTimeFromSeconds(c.seconds);
    EXPECT_EQ(time.year, c.year);
    EXPECT_EQ(time.month, c.month);
    EXPECT_EQ(time.day, c.day);
    EXPECT_EQ(time.dayOfWeek, c.dayOfWeek);
    EXPECT_EQ(time.hour * 3600 + time.minute * 60 + time.second,
              c.hour * 3600 + c.minute * 60 + c.second);
    int64_t back = 0;
    ASSERT_TRUE(plat::SecondsFromSystemTime(time, &back));
    EXPECT_EQ(back, c.seconds);
  }
  EXPECT_FALSE(plat::IsValidSystemTime(plat::SystemTimeFromSeconds(-11644473601)));  // 1600
  EXPECT_EQ(plat::DaysInMonth(1900, 2), 28);
  EXPECT_EQ(plat::DaysInMonth(2000, 2), 29);
  EXPECT_EQ(plat::DaysInMonth(2003, 2), 28);
  EXPECT_EQ(plat::DaysInMonth(2004, 2), 29);
  int64_t unchanged = 7;
  plat::SystemTime thirtyOfFebruary = plat::SystemTimeFromSeconds(951782400);
  thirtyOfFebruary.day = 30;
  EXPECT_FALSE(plat::SecondsFromSystemTime(thirtyOfFebruary, &unchanged));
  EXPECT_EQ(unchanged, 7);
}

TEST(ClockTest, TimeTextsUseTheCLocale) {
  std::tm time{};
  time.tm_year = 104;
  time.tm_mon = 1;
  time.tm_mday = 4;
  time.tm_wday = 3;
  time.tm_hour = 13;
  EXPECT_EQ(plat::FormatTimeC("%A, %B %d, %Y, %H:%M:%S", time, 128),
            "Wednesday, February 04, 2004, 13:00:00");
  EXPECT_EQ(plat::FormatTimeC("%Y-%m-%d", time, 10), "");  // needs 10 characters and the NUL
  EXPECT_EQ(plat::FormatTimeC("%Y-%m-%d", time, 11), "2004-02-04");
}

}  // namespace
