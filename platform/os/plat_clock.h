// The one clock of the system. Programs read the real clock; tests install a virtual clock that
// they advance themselves, so time-dependent behaviour (dates, timers, idle time-outs) is tested
// without waiting.
//
// What the clock governs: the current time (NowUtcMillis, LocalNowSeconds), elapsed time
// measured by the system (MonotonicMillis) and the system's own sleeps (SleepMillis; a virtual
// clock advances instead of sleeping). Blocking waits on events, threads and sockets wait in
// real time; their time-outs are upper bounds, not clock readings.
//
// Local time: the system keeps local wall-clock seconds (no zone, no daylight shift once taken
// apart). The time zone is the process's (TZ). The handheld's "set the device clock" sets an
// offset that is added to local time; the host clock is never changed. The handheld's clock
// (platform/ce) keeps that offset in its device root and sets it here as it reads it.
//
// Thread safety: all functions may be called from any thread; installing a clock is done by
// one test at a time, while no other thread reads it.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>

namespace plat {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since 1970-01-01 00:00 UTC.
  virtual int64_t NowUtcMillis() = 0;
  // Milliseconds of a clock that never goes back, from an arbitrary start.
  virtual int64_t MonotonicMillis() = 0;
  virtual void SleepMillis(int64_t millis) = 0;
};

class RealClock : public Clock {
 public:
  int64_t NowUtcMillis() override;
  int64_t MonotonicMillis() override;
  void SleepMillis(int64_t millis) override;
};

// A clock that stands still until it is advanced. Sleeping advances it.
class VirtualClock : public Clock {
 public:
  explicit VirtualClock(int64_t utcMillis = 1100000000000LL) : m_utcMillis(utcMillis) {}

  int64_t NowUtcMillis() override { return m_utcMillis.load(); }
  int64_t MonotonicMillis() override { return m_monotonicMillis.load(); }
  void SleepMillis(int64_t millis) override { Advance(millis); }

  void Advance(int64_t millis);
  void SetUtcMillis(int64_t utcMillis) { m_utcMillis.store(utcMillis); }
  // Sets the clock so that local wall-clock time (in the process's zone) reads the given
  // seconds.
  void SetLocalSeconds(int64_t localSeconds);

 private:
  std::atomic<int64_t> m_utcMillis;
  std::atomic<int64_t> m_monotonicMillis{0};
};

// The installed clock (the real one unless a test installed another).
Clock& GetClock();
// Installs a clock (null: the real clock again); answers the previous one.
Clock* SetClock(Clock* clock);

// Installs a clock for the lifetime of a scope.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& clock) : m_previous(SetClock(&clock)) {}
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
  ~ScopedClock() { SetClock(m_previous); }

 private:
  Clock* m_previous;
};

inline int64_t NowUtcMillis() {
  return GetClock().NowUtcMillis();
}
inline int64_t MonotonicMillis() {
  return GetClock().MonotonicMillis();
}
inline void SleepMillis(int64_t millis) {
  GetClock().SleepMillis(millis);
}

// Elapsed time and sleeps of the real clock, whatever clock is installed: for waits on the
// network and other real devices, whose limits are upper bounds, not clock readings.
int64_t RealMonotonicMillis();
void RealSleepMillis(int64_t millis);

// Local wall-clock seconds for a UTC second, in the process's time zone.
int64_t UtcToLocalSeconds(int64_t utcSeconds);
// The UTC second at which local wall-clock time reads the given seconds: the earlier one when
// the local time occurs twice; a local time skipped by the change to summer time gets the
// instant it would have had before the change (which reads the length of the gap later).
int64_t LocalToUtcSeconds(int64_t localSeconds);

// A date and time taken apart as the platform passes it: month 1 to 12, day of the week 0 for
// Sunday.
struct SystemTime {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t dayOfWeek = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
};

// Civil dates of the proleptic Gregorian calendar, by exact integer arithmetic (no zone).
// Days since 1970-01-01 of a date, month 1 to 12 (a day past the month's end runs on).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day);
// The date of a day since 1970-01-01 (month 1 to 12).
void CivilFromDays(int64_t days, int64_t* year, int64_t* month, int64_t* day);
// Days of a month (1 to 12) of a year.
int64_t DaysInMonth(int64_t year, int64_t month);

// Seconds since 1970-01-01 00:00 taken apart as a system time (day of the week filled in,
// milliseconds 0); for seconds of the years a system time holds (1601 to 30827).
SystemTime SystemTimeFromSeconds(int64_t seconds);
// True when every field is in range: year 1601 to 30827, a day of its month, hour, minute,
// second and milliseconds. The day of the week is not checked.
bool IsValidSystemTime(const SystemTime& time);
// The seconds of a valid system time (milliseconds dropped, never rounded); false, with the
// seconds unchanged, for a time out of range.
bool SecondsFromSystemTime(const SystemTime& time, int64_t* seconds);

// strftime of a taken-apart time in the C locale (English names, whatever the process's
// locale); empty when the text needs more than limit - 1 characters.
std::string FormatTimeC(const char* format, const std::tm& time, size_t limit);

// Local wall-clock seconds now, including the device clock offset.
int64_t LocalNowSeconds();
// The same in milliseconds.
int64_t LocalNowMillis();
// The offset the handheld's "set the device clock" applies to local time.
void SetLocalClockOffsetSeconds(int64_t offset);
int64_t LocalClockOffsetSeconds();

}  // namespace plat
