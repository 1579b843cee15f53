#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "NX_Common_V1/NX_Date.h"
#include "platform/os/plat_clock.h"
#include "testing/TimeZone.h"

namespace {

using tovalo::testing::kTestZones;
using tovalo::testing::ScopedTimeZone;

constexpr int32_t kFeb4th2004 = 1075852800;               // 2004-02-04 00:00:00
constexpr int32_t kFeb4th2004At130509 = kFeb4th2004 + 47109;  // 13:05:09

// The seconds taken apart with no zone at all: what local wall-clock seconds must give.
std::tm Utc(time_t seconds) {
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  return parts;
}

TEST(DateTest, TextsOfTheExamplesInEveryZone) {
  for (const char* zone : kTestZones) {
    SCOPED_TRACE(zone);
    ScopedTimeZone scoped(zone);
    NX_Date date;
    ASSERT_TRUE(date.ParseDate("2004-02-04"));
    EXPECT_EQ(date.Seconds(), kFeb4th2004);
    NX_Date time(kFeb4th2004At130509);
#ifdef NX_BUILD_PDA
    EXPECT_EQ(date.FormatDate(), "Wed 04 02 2004");
    EXPECT_EQ(time.ToString(), "Wed 04 02 2004 13:05:09");
    EXPECT_EQ(time.Format("dddd, MMMM d, yyyy h:m:s tt 'o''clock' ''"),
              "Wednesday, February 4, 2004 1:5:9 PM o'clock '");
#else
    EXPECT_EQ(date.FormatDate(), "Wed 04 Feb 2004");
    EXPECT_EQ(time.ToString(), "Wednesday, February 04, 2004, 13:05:09");
    EXPECT_EQ(time.Format("%Y_%m_%d@%H-%M-%S"), "2004_02_04@13-05-09");
#endif
    EXPECT_EQ(time.FormatTime(), "01:05");
    EXPECT_EQ(time.MonthText(), "02");
    EXPECT_EQ(time.YearText(), "04");
    EXPECT_EQ(NX_Date(NX_Date::kNoDate).ToString(), "");
  }
}

TEST(DateTest, ParseDateReadsYearMonthDayOrGivesNoDate) {
  struct Case {
    const char* text;
    int32_t seconds;
  } cases[] = {
      {"2004-02-04", kFeb4th2004},
      {" 2004-2-4 13:05", kFeb4th2004},  // the time of day is not read
      {"2004-02-29", 1078012800},
      {"1970-01-01", 0},
      {"2004-02", NX_Date::kNoDate},  // a missing day is 0
      {"2004", NX_Date::kNoDate},
      {"", NX_Date::kNoDate},
      {"today", NX_Date::kNoDate},
      {"2004-13-01", NX_Date::kNoDate},
      {"2004-00-10", NX_Date::kNoDate},
      {"2003-02-29", NX_Date::kNoDate},
      {"2004-04-31", NX_Date::kNoDate},
      {"99999999999999999999-01-01", NX_Date::kNoDate},
      {"1901-12-13", NX_Date::kNoDate},  // before the 32-bit seconds
      {"2038-01-20", NX_Date::kNoDate},  // after them
  };
  for (const Case& c : cases) {
    NX_Date date(12345);
    EXPECT_EQ(date.ParseDate(c.text), c.seconds != NX_Date::kNoDate) << c.text;
    EXPECT_EQ(date.Seconds(), c.seconds) << c.text;
  }
  NX_Date date;
  date.ParseDateTime("2004-02-04 13:05:09");
  EXPECT_EQ(date.Seconds(), kFeb4th2004);
}

// Local wall-clock seconds are taken apart and put together with no zone or summer-time shift:
// exactly as the zone-free calendar does, over the whole 32-bit range and in every zone.
TEST(DateTest, TakingApartAndPuttingTogetherIsExactInEveryZone) {
  for (const char* zone : kTestZones) {
    SCOPED_TRACE(zone);
    ScopedTimeZone scoped(zone);
    for (int64_t s = INT32_MIN + 1; s <= INT32_MAX; s += 259207) {
      const auto seconds = static_cast<int32_t>(s);
      const std::tm expected = Utc(seconds);
      const std::tm parts = NX_Date(seconds).GetTm();
      ASSERT_EQ(parts.tm_year, expected.tm_year) << seconds;
      ASSERT_EQ(parts.tm_mon, expected.tm_mon) << seconds;
      ASSERT_EQ(parts.tm_mday, expected.tm_mday) << seconds;
      ASSERT_EQ(parts.tm_hour, expected.tm_hour) << seconds;
      ASSERT_EQ(parts.tm_min, expected.tm_min) << seconds;
      ASSERT_EQ(parts.tm_sec, expected.tm_sec) << seconds;
      ASSERT_EQ(parts.tm_wday, expected.tm_wday) << seconds;
      ASSERT_EQ(parts.tm_yday, expected.tm_yday) << seconds;
      ASSERT_EQ(NX_Date(parts).Seconds(), seconds);

      plat::SystemTime system = NX_Date(seconds).GetSystemTime();
      system.milliseconds = 999;  // dropped, never rounded up
      ASSERT_EQ(NX_Date(system).Seconds(), seconds);
    }
  }
}

TEST(DateTest, PuttingTogetherRollsFieldsOverAndRefusesBadSystemTimes) {
  std::tm parts{};
  parts.tm_year = 103;  // 2003
  parts.tm_mon = 12;    // the 13th month: January 2004
  parts.tm_mday = 35;   // 4 February
  parts.tm_hour = 13;
  parts.tm_min = 4;
  parts.tm_sec = 69;
  EXPECT_EQ(NX_Date(parts).Seconds(), kFeb4th2004At130509);
  parts.tm_mon = -1;  // December 2002
  parts.tm_mday = 0;  // 30 November
  parts.tm_hour = -1;
  parts.tm_min = 0;
  parts.tm_sec = 0;
  EXPECT_EQ(NX_Date(parts).Seconds(), timegm(&parts));
  parts.tm_year = 200;  // 2100: past the 32-bit seconds
  EXPECT_EQ(NX_Date(parts).Seconds(), NX_Date::kNoDate);

  plat::SystemTime good;
  good.year = 2004;
  good.month = 2;
  good.day = 4;
  good.hour = 13;
  good.minute = 5;
  good.second = 9;
  good.milliseconds = 500;
  EXPECT_EQ(NX_Date(good).Seconds(), kFeb4th2004At130509);
  EXPECT_EQ(NX_Date(kFeb4th2004At130509).GetSystemTime().dayOfWeek, 3);

  auto with = [&](auto change) {
    plat::SystemTime time = good;
    change(time);
    return NX_Date(time).Seconds();
  };
  EXPECT_EQ(with([](plat::SystemTime& t) { t.month = 13; }), NX_Date::kNoDate);
  EXPECT_EQ(with([](plat::SystemTime& t) { t.day = 30; }), NX_Date::kNoDate);
  EXPECT_EQ(with([](plat::SystemTime& t) { t.day = 0; }), NX_Date::kNoDate);
  EXPECT_EQ(with([](plat::SystemTime& t) { t.hour = 24; }), NX_Date::kNoDate);
  EXPECT_EQ(with([](plat::SystemTime& t) { t.second = 60; }), NX_Date::kNoDate);
}

// Today is midnight of the local day, whatever the time of day, also on the days the clocks
// change.
TEST(DateTest, TodayIsTheLocalMidnightInEveryZone) {
  const int32_t days[] = {
      1711843200,  // 2024-03-31: summer time begins in Europe
      1729987200,  // 2024-10-27: it ends
      1710028800,  // 2024-03-10: begins in the US
      1730592000,  // 2024-11-03: ends
      1728172800,  // 2024-10-06: begins in Australia
      1712448000,  // 2024-04-07: ends
  };
  for (const char* zone : kTestZones) {
    SCOPED_TRACE(zone);
    ScopedTimeZone scoped(zone);
    plat::VirtualClock clock;
    plat::ScopedClock installed(clock);
    for (int32_t day : days) {
      clock.SetLocalSeconds(day + 1);
      EXPECT_EQ(NX_Date::NowSeconds(), day + 1);
      EXPECT_EQ(NX_Date::Today().Seconds(), day);
      clock.SetLocalSeconds(day + 86399);
      EXPECT_EQ(NX_Date::Today().Seconds(), day);
      EXPECT_EQ(NX_Date().Seconds(), day + 86399);
    }
  }
}

TEST(DateTest, StoredDatesOfZeroOrLessAreUnset) {
  EXPECT_TRUE(NX_Date::IsUnset(NX_Date::kNoDate));
  EXPECT_TRUE(NX_Date::IsUnset(0));
  EXPECT_TRUE(NX_Date::IsUnset(-86400));
  EXPECT_FALSE(NX_Date::IsUnset(1));
}

}  // namespace
