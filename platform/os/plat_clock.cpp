/*
 * Supplies the current time through one replaceable clock and converts between UTC seconds, local
 * seconds and calendar fields. Readers go through an atomic pointer to the installed clock, while
 * the real-time helpers bypass it. Local time is built in two steps: the zone offset from the C
 * library, then the separately stored device offset. Calendar work uses whole days since 1970 and
 * rounds downwards, so times before 1970 split correctly.
 */
#include "platform/os/plat_clock.h"

#include <locale.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace plat {

namespace {

RealClock g_realClock;
std::atomic<Clock*> g_clock{&g_realClock};
std::atomic<int64_t> g_localOffsetSeconds{0};

constexpr int64_t kDaySeconds = 86400;

// Rounds towards negative infinity where plain division rounds towards zero: second -1 divided by
// 86400 gives day -1, not day 0. The divisors used here are positive.
int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
int64_t FloorMod(int64_t a, int64_t b) {
  return a - FloorDiv(a, b) * b;
}

}  // namespace

int64_t RealClock::NowUtcMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t RealClock::MonotonicMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void RealClock::SleepMillis(int64_t millis) {
  if (millis > 0) std::this_thread::sleep_for(std::chrono::milliseconds(millis));
}

int64_t RealMonotonicMillis() {
  return g_realClock.MonotonicMillis();
}

void RealSleepMillis(int64_t millis) {
  g_realClock.SleepMillis(millis);
}

void VirtualClock::Advance(int64_t millis) {
  // Ignoring zero and negative steps keeps the monotonic reading from going back.
  if (millis <= 0) return;
  m_utcMillis.fetch_add(millis);
  m_monotonicMillis.fetch_add(millis);
}

void VirtualClock::SetLocalSeconds(int64_t localSeconds) {
  // Moves UTC alone; the monotonic reading stays put, and the device offset is not taken out, so
  // LocalNowSeconds still adds it on top.
  SetUtcMillis(LocalToUtcSeconds(localSeconds) * 1000);
}

Clock& GetClock() {
  return *g_clock.load();
}

Clock* SetClock(Clock* clock) {
  Clock* previous = g_clock.exchange(clock ? clock : &g_realClock);
  // The real clock is reported as null, which SetClock accepts as a request to restore it, so the
  // result can be passed straight back.
  return previous == &g_realClock ? nullptr : previous;
}

int64_t UtcToLocalSeconds(int64_t utcSeconds) {
  time_t t = static_cast<time_t>(utcSeconds);
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return utcSeconds;
  return utcSeconds + local.tm_gmtoff;
}

int64_t LocalToUtcSeconds(int64_t localSeconds) {
  // The zone's offsets a day either side cover any change around this time; a candidate is
  // the local time minus one of them, and it is right when it maps back.
  const int64_t day = 86400;
  const int64_t offsets[] = {UtcToLocalSeconds(localSeconds - day) - (localSeconds - day),
                             UtcToLocalSeconds(localSeconds) - localSeconds,
                             UtcToLocalSeconds(localSeconds + day) - (localSeconds + day)};
  int64_t best = 0;
  bool found = false;
  for (int64_t offset : offsets) {
    int64_t candidate = localSeconds - offset;
    // When clocks go back from offset 7200 to 3600, a repeated local time L maps back from both L
    // - 7200 and L - 3600; the smaller, earlier one wins.
    if (UtcToLocalSeconds(candidate) == localSeconds && (!found || candidate < best)) {
      best = candidate;
      found = true;
    }
  }
  // A local time skipped by a change to summer time: the offset from before the change.
  return found ? best : localSeconds - offsets[0];
}

int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // Years are counted from March, so a leap day falls at the end and January and February belong
  // to the year before.
  year -= month <= 2;
  const int64_t era = FloorDiv(year, 400);
  const int64_t yearOfEra = year - era * 400;
  // Gives 0 for 1 March, 31 for 1 April and 306 for 1 January.
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int64_t* year, int64_t* month, int64_t* day) {
  days += 719468;
  const int64_t era = FloorDiv(days, 146097);
  const int64_t dayOfEra = days - era * 146097;
  // Takes out the leap days before dividing by 365. The last day of an era, 146096, becomes 146096
  // - 100 + 4 - 1 = 145999, giving year 399 rather than 400.
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  *day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  *month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  *year = yearOfEra + era * 400 + (*month <= 2);
}

int64_t DaysInMonth(int64_t year, int64_t month) {
  static const int64_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  // The month must be 1 to 12, since it indexes the table unchecked.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

SystemTime SystemTimeFromSeconds(int64_t seconds) {
  const int64_t days = FloorDiv(seconds, kDaySeconds);
  const int64_t secondOfDay = seconds - days * kDaySeconds;
  int64_t year = 0;
  int64_t month = 0;
  int64_t day = 0;
  CivilFromDays(days, &year, &month, &day);
  SystemTime time;
  time.year = static_cast<uint16_t>(year);
  time.month = static_cast<uint16_t>(month);
  time.dayOfWeek = static_cast<uint16_t>(FloorMod(days + 4, 7));  // 1970-01-01 was a Thursday
  time.day = static_cast<uint16_t>(day);
  time.hour = static_cast<uint16_t>(secondOfDay / 3600);
  time.minute = static_cast<uint16_t>(secondOfDay / 60 % 60);
  time.second = static_cast<uint16_t>(secondOfDay % 60);
  return time;
}

bool IsValidSystemTime(const SystemTime& time) {
  // The month range is tested before DaysInMonth uses it as an index.
  return time.year >= 1601 && time.year <= 30827 && time.month >= 1 && time.month <= 12 &&
         time.day >= 1 && time.day <= DaysInMonth(time.year, time.month) && time.hour < 24 &&
         time.minute < 60 && time.second < 60 && time.milliseconds < 1000;
}

bool SecondsFromSystemTime(const SystemTime& time, int64_t* seconds) {
  if (!IsValidSystemTime(time)) return false;
  *seconds = DaysFromCivil(time.year, time.month, time.day) * kDaySeconds + time.hour * 3600 +
             time.minute * 60 + time.second;
  return true;
}

std::string FormatTimeC(const char* format, const std::tm& time, size_t limit) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (format == nullptr || *format == '\0' || limit == 0) return std::string();
  std::vector<char> buffer(limit);
  // A count of 0 means the text did not fit or is empty; the buffer is then not read.
  size_t count = strftime_l(buffer.data(), limit, format, &time, cLocale);
  return std::string(buffer.data(), count);
}

int64_t LocalNowMillis() {
  const int64_t millis = NowUtcMillis();
  // Rounding down keeps the remainder within 0 to 999: -1 ms is second -1 plus 999 ms.
  const int64_t seconds = FloorDiv(millis, 1000);
  return (UtcToLocalSeconds(seconds) + g_localOffsetSeconds.load()) * 1000 +
         (millis - seconds * 1000);
}

int64_t LocalNowSeconds() {
  return FloorDiv(LocalNowMillis(), 1000);
}

void SetLocalClockOffsetSeconds(int64_t offset) {
  g_localOffsetSeconds.store(offset);
}

int64_t LocalClockOffsetSeconds() {
  return g_localOffsetSeconds.load();
}

}  // namespace plat
