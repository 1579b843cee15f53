// NX_Date: the one date and time type of the system. It holds local wall-clock time: seconds
// since 1 January 1970 00:00 of a clock that runs on local time, so taking it apart and putting
// it together apply no time zone or summer-time shift. All conversions are exact integer
// civil-date arithmetic (proleptic Gregorian calendar); only NowSeconds reads the zone. On the
// handheld NowSeconds reads the device clock (platform/ce), which a sync sets.
//
// No date: -1 (ToString gives ""). Stored dates use 0 for none: readers of stored values test
// them with IsUnset, which treats 0 and -1 as unset. A stored date is a 32-bit count, so the
// days it can hold run from 1901-12-14 to 2038-01-19; those before 1970 are negative and are
// dates like any other, and 1970-01-01 00:00, which is 0, reads as none.
//
// Texts are always English (C locale). The desktop build formats with strftime formats; the
// handheld build with the device's time and date pictures ("ddd dd MM yyyy", "hh':'mm", ...):
// a picture goes through the time formatter and its result through the date formatter, so one
// picture may mix both. Quoted text and the AM/PM marker come out of the first pass unquoted,
// so a picture keeps date letters (d, M, y) out of them.
//
// A value class.
#pragma once

#include <cstdint>
#include <ctime>

#include "NX_Common_V1/NX_String.h"
#include "platform/os/plat_clock.h"

class NX_Date {
 public:
  static constexpr int32_t kNoDate = -1;

  // Now.
  NX_Date() : m_seconds(NowSeconds()) {}
  explicit NX_Date(int32_t seconds) : m_seconds(seconds) {}
  explicit NX_Date(const std::tm& time) { SetTm(time); }
  explicit NX_Date(const plat::SystemTime& time) { SetSystemTime(time); }
  NX_Date(const NX_Date& other) = default;
  NX_Date& operator=(const NX_Date& other) = default;
  virtual ~NX_Date() = default;

  // True for a stored date value that means "none": 0, or the no-date value.
  static bool IsUnset(int32_t storedSeconds) {
    return storedSeconds == 0 || storedSeconds == kNoDate;
  }

  int32_t Seconds() const { return m_seconds; }
  void Assign(const NX_Date& other) { m_seconds = other.m_seconds; }
  void SetSeconds(int32_t seconds) { m_seconds = seconds; }
  void AddSeconds(int32_t seconds);
  void SubtractSeconds(int32_t seconds);
  NX_Date Plus(int32_t seconds) const;
  NX_Date Minus(int32_t seconds) const;

  bool Equal(const NX_Date& other) const { return m_seconds == other.m_seconds; }
  bool NotEqual(const NX_Date& other) const { return m_seconds != other.m_seconds; }
  bool EqualsSeconds(int32_t seconds) const { return m_seconds == seconds; }
  bool NotEqualsSeconds(int32_t seconds) const { return m_seconds != seconds; }
  bool IsLaterThan(const NX_Date& other) const { return m_seconds > other.m_seconds; }

  // The current local wall-clock time: the device clock on the handheld.
  static int32_t NowSeconds();
  // Today at 00:00:00.
  static NX_Date Today();

  // Puts together a taken-apart time (fields out of range roll over, as mktime does); a time
  // outside the 32-bit range gives no date.
  void SetTm(const std::tm& time);
  // Takes the date apart (month 0 to 11, years since 1900, weekday, day of the year; the
  // summer-time flag is 0).
  std::tm GetTm() const;
  // The same with a system time (month 1 to 12; milliseconds dropped, never rounded). A time
  // with a field out of range gives no date.
  void SetSystemTime(const plat::SystemTime& time);
  plat::SystemTime GetSystemTime() const;

  // Desktop: strftime of the taken-apart time; handheld: a time and date picture. Empty when
  // the text (or, on the handheld, the time pass's text) needs more than 127 characters.
  NX_String Format(const char* format) const;
  // "%A, %B %d, %Y, %H:%M:%S" on the desktop ("Wednesday, February 04, 2004, 13:05:09"),
  // "ddd dd MM yyyy HH':'mm':'ss" on the handheld; "" for no date.
  NX_String ToString() const;
  // "%a %d %b %Y" / "ddd dd MM yyyy".
  NX_String FormatDate() const;
  // "%I:%M" / "hh':'mm": the hour 1 to 12, without AM or PM.
  NX_String FormatTime() const;
  // "%m" / "MM".
  NX_String MonthText() const;
  // "%y" / "yy".
  NX_String YearText() const;

  // Reads "year-month-day" (as "%d-%d-%d" reads it; missing parts are 0) and sets that day at
  // 00:00:00. A year, month or day out of range gives no date; answers whether a date was set.
  bool ParseDate(const char* text);
  // The same; the time of day is not read.
  bool ParseDateTime(const char* text) { return ParseDate(text); }

#ifdef NX_BUILD_PDA
  // Asks the user for a date under the caption: the handheld shows no date picker, so the
  // answer is false and the date stays as it is.
  bool PickDate(const char* /*caption*/) {
    return false;
  }
#endif

 private:
  int32_t m_seconds;
};
