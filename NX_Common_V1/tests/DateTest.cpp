#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "NX_Common_V1/NX_Date.h"
#include "platform/os/plat_clock.h"
#include "testing/SystemFolder.h"
#include "testing/TimeZone.h"

#ifdef NX_BUILD_PDA
#include "platform/ce/plat_device_clock.h"
#include "platform/os/plat_error.h"
#endif

namespace {

using tovalo::testing::kTestZones;
using tovalo::testing::ScopedTimeZone;
using tovalo::testing::SystemFolder;

constexpr int32_t kFeb4th2004 = 1075852800;               // 2004-02-04 00:00:00
constexpr int32_t kFeb4th2004At130509 = kFeb4th2004 + 47109;  // 13:05:09

// The seconds taken apart with no zone at all: what local wall-clock seconds must give.
std::tm Utc(time_t seconds) {
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  return parts;
}

struct TextCase {
  int32_t seconds;
  const char* toString;
  const char* formatDate;
  const char* formatTime;  // 12-hour, without AM or PM
  const char* monthText;
  const char* yearText;
};

#ifdef NX_BUILD_PDA
const TextCase kTextCases[] = {
    {kFeb4th2004 + 51185, "Wed 04 02 2004 14:13:05", "Wed 04 02 2004", "02:13", "02", "04"},
    {kFeb4th2004At130509, "Wed 04 02 2004 13:05:09", "Wed 04 02 2004", "01:05", "02", "04"},
    {kFeb4th2004, "Wed 04 02 2004 00:00:00", "Wed 04 02 2004", "12:00", "02", "04"},
    {kFeb4th2004 + 43200, "Wed 04 02 2004 12:00:00", "Wed 04 02 2004", "12:00", "02", "04"},
    {0, "Thu 01 01 1970 00:00:00", "Thu 01 01 1970", "12:00", "01", "70"},
    {INT32_MAX, "Tue 19 01 2038 03:14:07", "Tue 19 01 2038", "03:14", "01", "38"},
};
#else
const TextCase kTextCases[] = {
    {kFeb4th2004 + 51185, "Wednesday, February 04, 2004, 14:13:05", "Wed 04 Feb 2004", "02:13",
     "02", "04"},
    {kFeb4th2004At130509, "Wednesday, February 04, 2004, 13:05:09", "Wed 04 Feb 2004", "01:05",
     "02", "04"},
    {kFeb4th2004, "Wednesday, February 04, 2004, 00:00:00", "Wed 04 Feb 2004", "12:00", "02", "04"},
    {kFeb4th2004 + 43200, "Wednesday, February 04, 2004, 12:00:00", "Wed 04 Feb 2004", "12:00",
     "02", "04"},
    {0, "Thursday, January 01, 1970, 00:00:00", "Thu 01 Jan 1970", "12:00", "01", "70"},
    {INT32_MAX, "Tuesday, January 19, 2038, 03:14:07", "Tue 19 Jan 2038", "03:14", "01", "38"},
};
#endif

TEST(DateTest, TextsOfAfternoonsAndMidnightsInEveryZone) {
  for (const char* zone : kTestZones) {
    SCOPED_TRACE(zone);
    ScopedTimeZone scoped(zone);
    for (const TextCase& c : kTextCases) {
      SCOPED_TRACE(c.toString);
      const NX_Date date(c.seconds);
      EXPECT_EQ(date.ToString(), c.toString);
      EXPECT_EQ(date.FormatDate(), c.formatDate);
      EXPECT_EQ(date.FormatTime(), c.formatTime);
      EXPECT_EQ(date.MonthText(), c.monthText);
      EXPECT_EQ(date.YearText(), c.yearText);
    }
    EXPECT_EQ(NX_Date(NX_Date::kNoDate).ToString(), "");
  }
}

TEST(DateTest, FormatTakesOnePictureAndBoundsItsText) {
  const NX_Date date(kFeb4th2004 + 51185);  // 14:13:05
#ifdef NX_BUILD_PDA
  // The time pass and then the date pass read one picture.
  EXPECT_EQ(date.Format("dddd, MMMM d, yyyy h:m:s"), "Wednesday, February 4, 2004 2:13:5");
  EXPECT_EQ(date.Format("MMM d 'at' H'h'mm"), "Feb 4 at 14h13");
  // Quoted text leaves the time pass unquoted, so the date pass reads a date letter in it.
  EXPECT_EQ(date.Format("'d'"), "4");
  std::string days;
  for (int i = 0; i < 12; ++i) days += "dddd,";  // 12 x "Wednesday,": 120 characters
  EXPECT_EQ(date.Format((days + "1234567").c_str()).GetLength(), 127);  // fits with its 0
  EXPECT_EQ(date.Format((days + "12345678").c_str()), "");              // the date pass's text
  EXPECT_EQ(date.Format(std::string(128, 'x').c_str()), "");            // the time pass's text
#else
  EXPECT_EQ(date.Format("%Y_%m_%d@%H-%M-%S"), "2004_02_04@14-13-05");
  EXPECT_EQ(date.Format(std::string(127, 'x').c_str()).GetLength(), 127);
  EXPECT_EQ(date.Format(std::string(128, 'x').c_str()), "");
#endif
  EXPECT_EQ(date.Format(nullptr), "");
  EXPECT_EQ(date.Format(""), "");
}

TEST(DateTest, ParseDateReadsYearMonthDayOrGivesNoDate) {
  struct Case {
    const char* text;
    int32_t seconds;
  } cases[] = {
      {"2004-02-04", kFeb4th2004},
      {"2004-2-4", kFeb4th2004},
      {" 2004- 2- 4 13:05", kFeb4th2004},  // the time of day is not read
      {"2004-02-04x", kFeb4th2004},
      {"2004-02-29", 1078012800},
      {"1970-01-01", 0},
      {"1969-07-20", -14256000},
      {"1901-12-14", -2147472000},    // the first day the 32-bit seconds hold whole
      {"2038-01-19", 2147472000},     // the last
      {"2004-02", NX_Date::kNoDate},  // a missing day is 0
      {"2004-02-", NX_Date::kNoDate},
      {"2004", NX_Date::kNoDate},
      {"2004/02/04", NX_Date::kNoDate},
      {"2004 -02-04", NX_Date::kNoDate},
      {"", NX_Date::kNoDate},
      {"today", NX_Date::kNoDate},
      {"-1-1", NX_Date::kNoDate},
      {"0-1-1", NX_Date::kNoDate},
      {"2004-13-01", NX_Date::kNoDate},
      {"2004-00-10", NX_Date::kNoDate},
      {"2004--1-10", NX_Date::kNoDate},
      {"2004-01-00", NX_Date::kNoDate},
      {"2004-01-32", NX_Date::kNoDate},
      {"2004-02-30", NX_Date::kNoDate},
      {"2003-02-29", NX_Date::kNoDate},
      {"2004-04-31", NX_Date::kNoDate},
      {"2004-65538-01", NX_Date::kNoDate},  // a month that is 2 in 16 bits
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

// Every second of a day on which clocks change, in every zone: a system time and back.
TEST(DateTest, EverySecondOfADayRoundTripsThroughASystemTime) {
  const int32_t day = 1711843200;  // 2024-03-31: summer time begins in Europe
  for (const char* zone : kTestZones) {
    SCOPED_TRACE(zone);
    ScopedTimeZone scoped(zone);
    for (int32_t seconds = day; seconds < day + 86400; ++seconds) {
      const plat::SystemTime time = NX_Date(seconds).GetSystemTime();
      ASSERT_EQ(time.hour * 3600 + time.minute * 60 + time.second, seconds - day) << seconds;
      ASSERT_EQ(NX_Date(time).Seconds(), seconds);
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
  EXPECT_EQ(with([](plat::SystemTime& t) { t.milliseconds = 1000; }), NX_Date::kNoDate);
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
  SystemFolder device;  // the handheld reads its device's clock, which was never set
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

#ifdef NX_BUILD_PDA
// The handheld's now is its device's clock: set, it reads the set time and runs on with the
// platform clock.
TEST(DateTest, NowIsTheDeviceClock) {
  SystemFolder device;
  for (const char* zone : kTestZones) {
    SCOPED_TRACE(zone);
    ScopedTimeZone scoped(zone);
    plat::VirtualClock clock;
    plat::ScopedClock installed(clock);
    const int32_t afternoon = kFeb4th2004 + 51185;  // 14:13:05
    ASSERT_EQ(plat::SetLocalTime(NX_Date(afternoon).GetSystemTime()), plat::kErrorSuccess);
    EXPECT_EQ(NX_Date::NowSeconds(), afternoon);
    EXPECT_EQ(NX_Date().Seconds(), afternoon);
    clock.Advance((86399 - 51185) * 1000LL);  // 23:59:59
    EXPECT_EQ(NX_Date::NowSeconds(), kFeb4th2004 + 86399);
    EXPECT_EQ(NX_Date::Today().Seconds(), kFeb4th2004);
    clock.Advance(1000);
    EXPECT_EQ(NX_Date::Today().Seconds(), kFeb4th2004 + 86400);
  }
  plat::SetLocalClockOffsetSeconds(0);
}

TEST(DateTest, PickDateAnswersFalseAndKeepsTheDate) {
  NX_Date date(kFeb4th2004);
  EXPECT_FALSE(date.PickDate("Credit Memo Date"));
  EXPECT_EQ(date.Seconds(), kFeb4th2004);
}
#endif

// 0 and the no-date value are none; a date before 1970 is stored as negative seconds and is a
// date.
TEST(DateTest, StoredDatesOfZeroAndNoDateAreUnset) {
  EXPECT_TRUE(NX_Date::IsUnset(NX_Date::kNoDate));
  EXPECT_TRUE(NX_Date::IsUnset(0));
  EXPECT_FALSE(NX_Date::IsUnset(-86400));
  EXPECT_FALSE(NX_Date::IsUnset(INT32_MIN));
  EXPECT_FALSE(NX_Date::IsUnset(1));
}

}  // namespace
