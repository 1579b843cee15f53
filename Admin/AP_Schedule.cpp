// The schedule's list and the due times of the three frequencies.
#include "Admin/AP_Schedule.h"

#include <algorithm>

namespace {

constexpr int32_t kHour = 3600;
constexpr int32_t kDay = 86400;
// Weekly updates run at 06:00.
constexpr int32_t kWeeklyTimeOfDay = 6 * kHour;

// Seconds after midnight, and midnight, of a wall-clock time.
int32_t TimeOfDay(const NX_Date& date) {
  const std::tm tm = date.GetTm();
  return tm.tm_hour * kHour + tm.tm_min * 60 + tm.tm_sec;
}

NX_Date Midnight(const NX_Date& date) {
  return date.Minus(TimeOfDay(date));
}

NX_Date HourStart(const NX_Date& date) {
  const std::tm tm = date.GetTm();
  return date.Minus(tm.tm_min * 60 + tm.tm_sec);
}

int32_t Weekday(const NX_Date& date) {
  return date.GetTm().tm_wday;
}

}  // namespace

AP_ScheduleEvent* AP_ScheduleList::NextDue(const NX_Date& now) const {
  for (const auto& event : m_events) {
    // List order decides, not the due time: of two overdue events the one added first is returned,
    // even if the other was due earlier.
    if (now.IsLaterThan(event->due)) return event.get();
  }
  return nullptr;
}

AP_ScheduleEvent* AP_ScheduleList::Find(int32_t action, int32_t companyRecId) const {
  for (const auto& event : m_events) {
    if (event->action == action && event->companyRecId == companyRecId) return event.get();
  }
  return nullptr;
}

AP_ScheduleEvent* AP_ScheduleList::Add(NX_Status&, const NX_Date& due, int32_t action,
                                       int32_t companyRecId) {
  auto event = std::make_unique<AP_ScheduleEvent>();
  // Ids count up and are not given out again after a removal, so Remove can identify an event by
  // its id alone.
  event->id = m_nextId++;
  event->due = due;
  event->action = action;
  event->companyRecId = companyRecId;
  m_events.push_back(std::move(event));
  // The list keeps ownership. The pointer stays valid while the list grows, because the vector
  // moves only the owning pointers, and ends with Remove.
  return m_events.back().get();
}

void AP_ScheduleList::Remove(const AP_ScheduleEvent* event) {
  if (!event) return;
  // The event is read here, so it must still exist; after the erase below the caller's pointer
  // must not be used.
  const uint32_t id = event->id;
  const auto found = std::find_if(m_events.begin(), m_events.end(),
                                  [id](const auto& held) { return held->id == id; });
  if (found != m_events.end()) m_events.erase(found);
}

NX_Date AP_ScheduleList::NextTime(int32_t frequency, int32_t interval, const NX_Date& now) {
  switch (frequency) {
    case AP_kFrequencyHourly: {
      // The interval is in seconds past the hour. With 900, a now of 10:40:00 finds 10:15 already
      // past and gives 11:15:00, while 10:15:00 exactly gives itself.
      NX_Date next = HourStart(now).Plus(interval);
      if (now.IsLaterThan(next)) next = next.Plus(kHour);
      return next;
    }
    case AP_kFrequencyDaily: {
      // Taken apart and put together again, so the hour, minute and second are the interval's
      // whatever the day.
      std::tm tm = Midnight(now).GetTm();
      // With 30600 (08:30) and a now of 31 January 09:00 this makes day 32, and the NX_Date built
      // from the parts has to carry it into February.
      if (TimeOfDay(now) > interval) tm.tm_mday += 1;
      tm.tm_hour = interval / kHour;
      tm.tm_min = (interval % kHour) / 60;
      tm.tm_sec = interval % 60;
      return NX_Date(tm);
    }
    case AP_kFrequencyWeekly: {
      // The interval is a weekday here. On a Wednesday (3) at 10:00, interval 5 gives 2 days
      // (Friday), interval 1 gives 1 - 3 + 7 = 5 (Monday), and interval 3 gives 7, as today's
      // 06:00 has passed.
      const int32_t weekday = Weekday(now);
      int32_t days;
      if (interval == weekday && TimeOfDay(now) < kWeeklyTimeOfDay) {
        days = 0;
      } else if (interval > weekday) {
        days = interval - weekday;
      } else {
        days = interval - weekday + 7;
      }
      return Midnight(now).Plus(days * kDay + kWeeklyTimeOfDay);
    }
    default:
      return now;
  }
}

NX_Date AP_ScheduleList::PrevTime(int32_t frequency, int32_t interval, const NX_Date& now) {
  switch (frequency) {
    case AP_kFrequencyHourly: {
      NX_Date prev = HourStart(now).Plus(interval);
      // With 900 and a now of 10:05:00, 10:15 is still to come, so the result is 09:15:00.
      if (prev.IsLaterThan(now)) prev = prev.Minus(kHour);
      return prev;
    }
    case AP_kFrequencyDaily: {
      NX_Date prev = Midnight(now).Plus(interval);
      // With 30600 (08:30) and a now of 07:00, yesterday's 08:30 is the result.
      if (TimeOfDay(now) < interval) prev = prev.Minus(kDay);
      return prev;
    }
    case AP_kFrequencyWeekly: {
      // The mirror of NextTime, counting days back: on a Wednesday (3), interval 1 gives 2 days
      // (Monday) and interval 5 gives 3 - 5 + 7 = 5 (last Friday).
      const int32_t weekday = Weekday(now);
      int32_t days;
      if (interval == weekday && TimeOfDay(now) > kWeeklyTimeOfDay) {
        days = 0;
      } else if (interval < weekday) {
        days = weekday - interval;
      } else {
        days = weekday - interval + 7;
      }
      return Midnight(now).Minus(days * kDay).Plus(kWeeklyTimeOfDay);
    }
    default:
      return now;
  }
}
