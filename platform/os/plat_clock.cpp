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
  if (millis <= 0) return;
  m_utcMillis.fetch_add(millis);
  m_monotonicMillis.fetch_add(millis);
}

void VirtualClock::SetLocalSeconds(int64_t localSeconds) {
  SetUtcMillis(LocalToUtcSeconds(localSeconds) * 1000);
}

Clock& GetClock() {
  return *g_clock.load();
}

Clock* SetClock(Clock* clock) {
  Clock* previous = g_clock.exchange(clock ? clock : &g_realClock);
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
    if (UtcToLocalSeconds(candidate) == localSeconds && (!found || candidate < best)) {
      best = candidate;
      found = true;
    }
  }
  // A local time skipped by a change to summer time: the offset from before the change.
  return found ? best : localSeconds - offsets[0];
}

std::string FormatTimeC(const char* format, const std::tm& time, size_t limit) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (format == nullptr || *format == '\0' || limit == 0) return std::string();
  std::vector<char> buffer(limit);
  size_t count = strftime_l(buffer.data(), limit, format, &time, cLocale);
  return std::string(buffer.data(), count);
}

int64_t LocalNowSeconds() {
  int64_t millis = NowUtcMillis();
  int64_t seconds = millis >= 0 ? millis / 1000 : -((-millis + 999) / 1000);
  return UtcToLocalSeconds(seconds) + g_localOffsetSeconds.load();
}

void SetLocalClockOffsetSeconds(int64_t offset) {
  g_localOffsetSeconds.store(offset);
}

int64_t LocalClockOffsetSeconds() {
  return g_localOffsetSeconds.load();
}

}  // namespace plat
