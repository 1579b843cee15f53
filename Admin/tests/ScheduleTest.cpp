// The due times of the schedule of company updates, in every test zone (the times are
// wall-clock seconds, so a summer-time change day is a day like any other), the list's strict
// due test, and the status sink's progress values.
#include <gtest/gtest.h>

#include <string>

#include "Admin/AP_Schedule.h"
#include "Admin/AP_StatusSink.h"
#include "platform/os/plat_clock.h"
#include "testing/TimeZone.h"

namespace {

using tovalo::testing::LocalSeconds;

// A plain aggregate, so the table below can spell times as braces. The conversion to seconds waits
// until Seconds() is called, by which time the loop has set the zone.
struct When {
  int year, month, day, hour, minute, second;
  int32_t Seconds() const { return LocalSeconds(year, month, day, hour, minute, second); }
};

TEST(ScheduleTimes, NextAndPreviousDueTimesOfEachFrequency) {
  const struct {
    const char* what;
    int32_t frequency;
    // Its meaning depends on the frequency. For 1 it is seconds past the hour (600 is ten past),
    // for 2 seconds past midnight (21600 is 06:00), for 3 the weekday from 0 for Sunday to 6 for
    // Saturday, with 06:00 as the fixed time.
    int32_t interval;
    When now;
    // A moment that is exactly due differs by frequency. Hourly and daily return now as both next
    // and previous. Weekly returns neither: Monday 15 June 06:00 gives 22 June as next and 8 June
    // as previous. An unlisted frequency such as 7 returns now for both.
    When next;
    When prev;
  } cases[] = {
      {"hourly, before the minute", 1, 600, {2026, 6, 10, 10, 5, 0}, {2026, 6, 10, 10, 10, 0},
       {2026, 6, 10, 9, 10, 0}},
      {"hourly, after it", 1, 600, {2026, 6, 10, 10, 15, 0}, {2026, 6, 10, 11, 10, 0},
       {2026, 6, 10, 10, 10, 0}},
      {"hourly, exactly", 1, 600, {2026, 6, 10, 10, 10, 0}, {2026, 6, 10, 10, 10, 0},
       {2026, 6, 10, 10, 10, 0}},
      {"hourly, last hour of the year", 1, 600, {2026, 12, 31, 23, 30, 0}, {2027, 1, 1, 0, 10, 0},
       {2026, 12, 31, 23, 10, 0}},
      {"daily, before", 2, 21600, {2026, 6, 10, 5, 0, 0}, {2026, 6, 10, 6, 0, 0},
       {2026, 6, 9, 6, 0, 0}},
      {"daily, after", 2, 21600, {2026, 6, 10, 7, 0, 0}, {2026, 6, 11, 6, 0, 0},
       {2026, 6, 10, 6, 0, 0}},
      {"daily, exactly", 2, 21600, {2026, 6, 10, 6, 0, 0}, {2026, 6, 10, 6, 0, 0},
       {2026, 6, 10, 6, 0, 0}},
      {"daily, 31 December 23:00", 2, 21600, {2026, 12, 31, 23, 0, 0}, {2027, 1, 1, 6, 0, 0},
       {2026, 12, 31, 6, 0, 0}},
      {"daily, seconds of the interval", 2, 3 * 3600 + 25 * 60 + 7, {2026, 2, 28, 4, 0, 0},
       {2026, 3, 1, 3, 25, 7}, {2026, 2, 28, 3, 25, 7}},
      {"daily, a summer-time change day", 2, 7200, {2026, 3, 29, 1, 0, 0}, {2026, 3, 29, 2, 0, 0},
       {2026, 3, 28, 2, 0, 0}},
      {"daily, the change back", 2, 7200, {2026, 10, 25, 3, 0, 0}, {2026, 10, 26, 2, 0, 0},
       {2026, 10, 25, 2, 0, 0}},
      // 15 June 2026 is a Monday.
      {"weekly Monday, Monday 05:59", 3, 1, {2026, 6, 15, 5, 59, 0}, {2026, 6, 15, 6, 0, 0},
       {2026, 6, 8, 6, 0, 0}},
      {"weekly Monday, Monday 06:00", 3, 1, {2026, 6, 15, 6, 0, 0}, {2026, 6, 22, 6, 0, 0},
       {2026, 6, 8, 6, 0, 0}},
      {"weekly Monday, Monday 07:00", 3, 1, {2026, 6, 15, 7, 0, 0}, {2026, 6, 22, 6, 0, 0},
       {2026, 6, 15, 6, 0, 0}},
      {"weekly Monday, Tuesday", 3, 1, {2026, 6, 16, 9, 0, 0}, {2026, 6, 22, 6, 0, 0},
       {2026, 6, 15, 6, 0, 0}},
      {"weekly Sunday, Saturday", 3, 0, {2026, 6, 20, 12, 0, 0}, {2026, 6, 21, 6, 0, 0},
       {2026, 6, 14, 6, 0, 0}},
      {"weekly Saturday, Sunday", 3, 6, {2026, 6, 21, 12, 0, 0}, {2026, 6, 27, 6, 0, 0},
       {2026, 6, 20, 6, 0, 0}},
      {"weekly Sunday, over a change day", 3, 0, {2026, 3, 28, 12, 0, 0}, {2026, 3, 29, 6, 0, 0},
       {2026, 3, 22, 6, 0, 0}},
      {"another frequency: now", 7, 600, {2026, 6, 10, 10, 5, 0}, {2026, 6, 10, 10, 5, 0},
       {2026, 6, 10, 10, 5, 0}},
  };
  // The clock is declared before the guard that installs it, so it is still alive when the guard
  // is destroyed.
  plat::VirtualClock clock;
  plat::ScopedClock scopedClock(clock);
  for (const char* zone : tovalo::testing::kTestZones) {
    tovalo::testing::ScopedTimeZone scoped(zone);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(zone) + ": " + c.what);
      // Set anew for each case, because the same wall-clock time has to be established within the
      // zone now in force.
      clock.SetLocalSeconds(c.now.Seconds());
      // Stops the test if the clock doesn't read the intended time, since the due times below are
      // computed from now and would then be judged against the wrong moment.
      ASSERT_EQ(NX_Date::NowSeconds(), c.now.Seconds());
      EXPECT_EQ(AP_ScheduleList::NextTime(c.frequency, c.interval).Seconds(), c.next.Seconds());
      EXPECT_EQ(AP_ScheduleList::PrevTime(c.frequency, c.interval).Seconds(), c.prev.Seconds());
    }
  }
}

TEST(ScheduleList, DueIsStrictlyEarlierAndEventsKeepTheirOrder) {
  AP_ScheduleList list;
  NX_Status status;
  const int32_t ten = LocalSeconds(2026, 6, 10, 10, 0, 0);
  // The later event is added first, so list order and time order disagree. That is what lets the
  // checks tell the two apart.
  AP_ScheduleEvent* later = list.Add(status, NX_Date(ten + 60), AP_kActionBatchUpdate, 4);
  AP_ScheduleEvent* first = list.Add(status, NX_Date(ten), AP_kActionBatchUpdate, 7);
  EXPECT_NE(later->id, first->id);
  EXPECT_EQ(list.NextDue(NX_Date(ten)), nullptr) << "a time equal to now is not due yet";
  EXPECT_EQ(list.NextDue(NX_Date(ten + 1)), first);
  // In list order, not by time.
  EXPECT_EQ(list.NextDue(NX_Date(ten + 61)), later);
  // Find needs both values to agree: the same 7 under action 2 finds nothing.
  EXPECT_EQ(list.Find(AP_kActionBatchUpdate, 7), first);
  EXPECT_EQ(list.Find(2, 7), nullptr);
  list.Remove(first);
  EXPECT_EQ(list.Count(), 1);
  // Removing null is allowed and does nothing.
  list.Remove(nullptr);
  // What remains is due at ten plus 60 seconds, so one second past ten nothing is due any more.
  EXPECT_EQ(list.NextDue(NX_Date(ten + 1)), nullptr);
}

TEST(StatusSink, ProgressKeepsTheTextAndTimesAPhase) {
  plat::VirtualClock clock;
  plat::ScopedClock scoped(clock);
  AP_StatusSink sink;
  EXPECT_TRUE(sink.Progress("Updating Quickbooks and Tovalo databases", 0, 100));
  // A null text changes the numbers and keeps the last text.
  EXPECT_TRUE(sink.Progress(nullptr, 40, 100));
  AP_StatusSink::ProgressState state = sink.Snapshot();
  EXPECT_EQ(state.text, "Updating Quickbooks and Tovalo databases");
  EXPECT_EQ(state.step, 40);
  // Ordinary steps start no phase, so the start time stays 0.
  EXPECT_EQ(state.startTime, 0);

  const int32_t start = NX_Date::NowSeconds();
  // A step of -1 opens a timed phase, and the total is then read as seconds: the end is expected
  // 120 seconds after the start.
  sink.Progress("Waiting for QuickBooks", -1, 120);
  state = sink.Snapshot();
  EXPECT_EQ(state.startTime, start);
  EXPECT_EQ(state.endTime, start + 120);
  clock.Advance(30000);
  // A step equal to its total closes the phase. After 30000 ms the end moves from start + 120 to
  // start + 30, while the text stays because null was passed.
  sink.Progress(nullptr, 100, 100);
  state = sink.Snapshot();
  EXPECT_EQ(state.text, "Waiting for QuickBooks");
  EXPECT_EQ(state.endTime, start + 30) << "the phase ends when its end is reported";
  sink.Begin();
  EXPECT_EQ(sink.Snapshot().startTime, 0) << "a new process forgets the phase";
}

}  // namespace
