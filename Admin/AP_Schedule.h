// The schedule of automatic company updates: the next due batch update of each company whose
// sync method is "Timer Initiated", kept in memory in the order the events were added. Times are
// local wall-clock seconds of the system's clock (NX_Date); a restart computes every due time
// afresh from now, so a time missed while the program was not running is not caught up.
//
// The due times: hourly at a number of seconds past the full hour, daily at a number of seconds
// after midnight, weekly at 06:00 on a day of the week (0 Sunday to 6 Saturday). The arithmetic
// is on wall-clock seconds, which know no zone and no summer time.
//
// Threads: the user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Status.h"

// The only action ever queued: a batch update of a company.
inline constexpr int32_t AP_kActionBatchUpdate = 1;

// The company's update frequencies (QBCompany AutoFrequency).
inline constexpr int32_t AP_kFrequencyHourly = 1;
inline constexpr int32_t AP_kFrequencyDaily = 2;
inline constexpr int32_t AP_kFrequencyWeekly = 3;

struct AP_ScheduleEvent {
  uint32_t id = 0;
  NX_Date due{0};
  int32_t action = AP_kActionBatchUpdate;
  int32_t companyRecId = 0;
};

class AP_ScheduleList {
 public:
  // The first event in list order whose due time is strictly earlier than now; null when none.
  AP_ScheduleEvent* NextDue(const NX_Date& now) const;
  AP_ScheduleEvent* NextDue() const { return NextDue(NX_Date()); }
  AP_ScheduleEvent* Find(int32_t action, int32_t companyRecId) const;
  // Appends an event with the next id.
  AP_ScheduleEvent* Add(NX_Status& status, const NX_Date& due, int32_t action,
                        int32_t companyRecId);
  // Removes (and frees) the event with the same id; nothing when there is none.
  void Remove(const AP_ScheduleEvent* event);
  int32_t Count() const { return static_cast<int32_t>(m_events.size()); }
  AP_ScheduleEvent* At(int32_t index) const { return m_events[static_cast<size_t>(index)].get(); }

  // The next due time of an update of that frequency and interval, from now: a time equal to
  // now stays. Another frequency gives now.
  static NX_Date NextTime(int32_t frequency, int32_t interval, const NX_Date& now);
  static NX_Date NextTime(int32_t frequency, int32_t interval) {
    return NextTime(frequency, interval, NX_Date());
  }
  // The latest due time not after now (for the log). Another frequency gives now.
  static NX_Date PrevTime(int32_t frequency, int32_t interval, const NX_Date& now);
  static NX_Date PrevTime(int32_t frequency, int32_t interval) {
    return PrevTime(frequency, interval, NX_Date());
  }

 private:
  std::vector<std::unique_ptr<AP_ScheduleEvent>> m_events;
  uint32_t m_nextId = 1;
};
