/*
 * Runs the time and date formatters over tables of fixed moments and picture strings and compares
 * the exact text each produces. Most checks go through Formatted, which calls the formatter it is
 * handed on a buffer of a chosen size and turns a refusal into an error text, so successes and
 * failures compare as plain strings. Both formatters share one signature, so the size test can
 * loop over the two. The range test feeds each bad moment to both, since each formatter checks
 * just the half of the moment it prints.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ce/plat_date_format.h"
#include "platform/os/plat_error.h"
#include "testing/TimeZone.h"

namespace {

using tovalo::testing::SystemTimeAt;

using Formatter = int32_t (*)(const plat::SystemTime&, const char16_t*, char16_t*, int32_t,
                              int32_t*);

// Copies each byte to one UTF-16 unit, which is right for ASCII pictures only.
std::u16string Wide(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

// The formatted text (ASCII), or "<error N>" when the formatter refused.
std::string Formatted(Formatter format, const plat::SystemTime& time, const std::string& picture,
                      int32_t size = 128) {
  std::u16string buffer(static_cast<size_t>(size), u'#');
  // Starts at a value no success should leave, so a formatter that forgets to store its error is
  // noticed.
  int32_t error = -1;
  const int32_t written = format(time, Wide(picture).c_str(), buffer.data(), size, &error);
  if (written == 0) return "<error " + std::to_string(error) + ">";
  EXPECT_EQ(error, plat::kErrorSuccess);
  // The returned count includes the terminating 0: "2:13:5" gives 7, with the 0 at index 6.
  EXPECT_EQ(buffer[static_cast<size_t>(written - 1)], u'\0');
  return std::string(buffer.begin(), buffer.begin() + written - 1);
}

const plat::SystemTime kAfternoon = SystemTimeAt(2004, 2, 4, 14, 13, 5);  // a Wednesday

// Runs longer than two letters act like two ("hhh" gives "02"). In the row with quotes, 'h' stays
// a letter, the bare h becomes 2, a doubled quote gives one quote inside or outside quoted text,
// and the unclosed 'open runs to the end. Midnight and noon both print hour 12 on the 12-hour
// clock.
TEST(DateFormatTest, TimeElementsQuotesAndOtherCharacters) {
  struct Case {
    plat::SystemTime time;
    const char* picture;
    const char* text;
  } cases[] = {
      {kAfternoon, "h:m:s", "2:13:5"},
      {kAfternoon, "hh:mm:ss", "02:13:05"},
      {kAfternoon, "H HH hhh", "14 14 02"},
      {kAfternoon, "t tt", "P PM"},
      {kAfternoon, "hh':'mm", "02:13"},
      {kAfternoon, "'h' h 'it''s' '' 'open", "h 2 it's ' open"},
      {kAfternoon, "dddd d MM yyyy", "dddd d MM yyyy"},  // date letters are left for the date
      {kAfternoon, "", ""},
      {SystemTimeAt(2004, 2, 4, 0, 0, 0), "h:mm tt|HH:mm:ss", "12:00 AM|00:00:00"},
      {SystemTimeAt(2004, 2, 4, 12, 0, 0), "h t", "12 P"},
      {SystemTimeAt(2004, 2, 4, 23, 59, 59), "hh:mm:ss tt", "11:59:59 PM"},
      {SystemTimeAt(2004, 2, 4, 9, 7, 3), "H:mm", "9:07"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Formatted(plat::GetTimeFormat, c.time, c.picture), c.text) << c.picture;
  }
}

TEST(DateFormatTest, DateElementsTakeTheDayOfTheWeekFromTheDate) {
  plat::SystemTime wrongWeekday = kAfternoon;
  // Says Saturday for a date that is a Wednesday; the expected "Wed" shows that this field is
  // ignored.
  wrongWeekday.dayOfWeek = 6;
  // One or two y's print the year within its century, without or with a leading zero (2000 gives
  // "0" and "00"); three or more print it whole.
  struct Case {
    plat::SystemTime time;
    const char* picture;
    const char* text;
  } cases[] = {
      {wrongWeekday, "d dd ddd dddd ddddd", "4 04 Wed Wednesday Wednesday"},
      {kAfternoon, "M MM MMM MMMM", "2 02 Feb February"},
      {kAfternoon, "y yy yyy yyyy", "4 04 2004 2004"},
      {kAfternoon, "ddd dd MM yyyy 14:13:05", "Wed 04 02 2004 14:13:05"},
      {kAfternoon, "'dd' h:mm 'o''clock'", "dd h:mm o'clock"},
      {SystemTimeAt(2000, 12, 31, 0, 0, 0), "y yy dddd MMMM", "0 00 Sunday December"},
      {SystemTimeAt(1970, 1, 1, 0, 0, 0), "ddd", "Thu"},
      {SystemTimeAt(1601, 1, 1, 0, 0, 0), "dddd yyyy", "Monday 1601"},
      {SystemTimeAt(2037, 12, 31, 0, 0, 0), "ddd", "Thu"},
      {SystemTimeAt(2004, 2, 29, 0, 0, 0), "ddd d MMM", "Sun 29 Feb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Formatted(plat::GetDateFormat, c.time, c.picture), c.text) << c.picture;
  }
}

TEST(DateFormatTest, TimesOutOfRangeAndNullPicturesAreRefused) {
  const std::string refused = "<error " + std::to_string(plat::kErrorInvalidParameter) + ">";
  // Changes one field of a copy of kAfternoon, so each moment breaks a single rule.
  auto with = [](auto change) {
    plat::SystemTime time = kAfternoon;
    change(time);
    return time;
  };
  for (const plat::SystemTime& time : {with([](plat::SystemTime& t) { t.hour = 24; }),
                                       with([](plat::SystemTime& t) { t.minute = 60; }),
                                       with([](plat::SystemTime& t) { t.second = 60; }),
                                       with([](plat::SystemTime& t) { t.milliseconds = 1000; })}) {
    EXPECT_EQ(Formatted(plat::GetTimeFormat, time, "h"), refused);
    EXPECT_EQ(Formatted(plat::GetDateFormat, time, "d"), "4");  // the date pass reads only the date
  }
  for (const plat::SystemTime& time :
       {with([](plat::SystemTime& t) { t.month = 13; }),
        with([](plat::SystemTime& t) { t.month = 0; }),
        with([](plat::SystemTime& t) { t.day = 30; }), with([](plat::SystemTime& t) { t.day = 0; }),
        with([](plat::SystemTime& t) { t.year = 1600; })}) {
    EXPECT_EQ(Formatted(plat::GetDateFormat, time, "d"), refused);
    EXPECT_EQ(Formatted(plat::GetTimeFormat, time, "h"), "2");
  }
  char16_t buffer[8];
  int32_t error = 0;
  // A null picture cannot pass through Formatted, which takes a std::string, so the formatters are
  // called directly.
  EXPECT_EQ(plat::GetTimeFormat(kAfternoon, nullptr, buffer, 8, &error), 0);
  EXPECT_EQ(error, plat::kErrorInvalidParameter);
  EXPECT_EQ(plat::GetDateFormat(kAfternoon, nullptr, buffer, 8, &error), 0);
  EXPECT_EQ(error, plat::kErrorInvalidParameter);
}

// The buffer is a bound: a text that fits with its terminating 0 is written, a longer one
// writes nothing at all.
TEST(DateFormatTest, ATextThatDoesNotFitWritesNothing) {
  const std::string tooLong = "<error " + std::to_string(plat::kErrorInsufficientBuffer) + ">";
  for (Formatter format : {plat::GetTimeFormat, plat::GetDateFormat}) {
    // 127 letters and the terminating 0 fill the default 128 units exactly; one letter more is
    // refused.
    EXPECT_EQ(Formatted(format, kAfternoon, std::string(127, 'x')), std::string(127, 'x'));
    EXPECT_EQ(Formatted(format, kAfternoon, std::string(128, 'x')), tooLong);
    EXPECT_EQ(Formatted(format, kAfternoon, "x", 1), tooLong);
    // Even an empty text needs one unit for its 0, and its count of 1 keeps it apart from a
    // refusal's 0.
    EXPECT_EQ(Formatted(format, kAfternoon, "", 1), "");

    std::u16string buffer(8, u'#');
    // Without its quotes the text has 8 digits and needs 9 units. The null error pointer is
    // allowed.
    EXPECT_EQ(format(kAfternoon, u"'12345678'", buffer.data(), 8, nullptr), 0);
    EXPECT_EQ(buffer, std::u16string(8, u'#'));
  }
  EXPECT_EQ(Formatted(plat::GetDateFormat, kAfternoon, "dddd", 9), tooLong);  // "Wednesday"
  EXPECT_EQ(Formatted(plat::GetDateFormat, kAfternoon, "dddd", 10), "Wednesday");
}

}  // namespace
