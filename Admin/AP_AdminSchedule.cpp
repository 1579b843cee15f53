// The application's schedule of company updates: rebuilt at start and when a page changes a
// company, a company's next update queued at the end of its batch.
#include <algorithm>

#include "Admin/AP_AdminApp.h"
#include "NX_Common_V1/NX_Log.h"

namespace {

// Field ids of the company table that the schedule reads; every access to a column goes by one of
// these numbers.
constexpr int32_t kRecId = 701;
constexpr int32_t kCompanyName = 708;
constexpr int32_t kSyncMethod = 709;
constexpr int32_t kAutoFrequency = 711;
constexpr int32_t kAutoInterval = 712;
// SyncMethod "Timer Initiated", the only one scheduled.
constexpr int32_t kTimerInitiated = 2;
constexpr const char* kTimeFormat = "%a %d %b %Y, %H:%M:%S";

}  // namespace

// Removes the batch updates from the schedule, then adds one for each timer-initiated company;
// events with another action stay. When the company table cannot be opened, the list is left
// without batch updates.
void AP_AdminApp::CheckMissedBatch() {
  // Runs from the end, so that a removal does not move an event that is still to be looked at.
  for (int32_t i = m_schedule.Count() - 1; i >= 0; --i) {
    if (m_schedule.At(i)->action == AP_kActionBatchUpdate) m_schedule.Remove(m_schedule.At(i));
  }
  NX_Status status;
  NX_Ptr<NX_Recordset> companies = QBCompanyRs(status);
  if (!companies) {
    LogPrintf("*** The schedule could not be built: %s ***", status.Description().c_str());
    return;
  }
  for (companies->MoveFirst(status); status.IsGood() && !companies->IsEOF();
       companies->MoveNext(status)) {
    if (companies->FieldI32(kSyncMethod) == kTimerInitiated) ScheduleNext(*companies);
  }
}

// Replaces the company's queued update with one at the next time its frequency and interval give.
// The recordset must stand on the company's row; it is only read here and is not moved.
void AP_AdminApp::ScheduleNext(NX_Recordset& company) {
  if (company.FieldI32(kSyncMethod) != kTimerInitiated) return;
  const int32_t recId = company.FieldI32(kRecId);
  const NX_String name = company.FieldText(kCompanyName);
  const int32_t frequency = company.FieldI32(kAutoFrequency);
  const int32_t interval = company.FieldI32(kAutoInterval);
  // The old event goes first, so repeated calls leave one event per company, and a company with an
  // unknown frequency ends up with none.
  CancelScheduledUpdate(recId);
  if (frequency != AP_kFrequencyHourly && frequency != AP_kFrequencyDaily &&
      frequency != AP_kFrequencyWeekly) {
    // Any other frequency would make the company due at every tick.
    LogPrintf("Unknown update frequency %d for '%s' - not scheduled.", static_cast<int>(frequency),
              name.c_str());
    return;
  }
  LogPrintf("Last Update for '%s' for %s, freq %d, interval %d", name.c_str(),
            AP_ScheduleList::PrevTime(frequency, interval).Format(kTimeFormat).c_str(),
            static_cast<int>(frequency), static_cast<int>(interval));
  const NX_Date next = AP_ScheduleList::NextTime(frequency, interval);
  // A time of 0 stands for "no next time": nothing is queued.
  if (next.Seconds() == 0) return;
  NX_Status status;
  m_schedule.Add(status, next, AP_kActionBatchUpdate, recId);
  LogPrintf("Scheduling Update for '%s' for %s", name.c_str(), next.Format(kTimeFormat).c_str());
}

// Looks the row up by its id for callers that hold no recordset. A company that is gone, or a
// table that cannot be read, leaves the schedule as it is.
void AP_AdminApp::RescheduleCompany(int32_t companyRecId) {
  NX_Status status;
  NX_Ptr<NX_Recordset> companies = QBCompanyRs(status);
  if (companies && companies->FindRecId(status, companyRecId) && status.IsGood()) {
    ScheduleNext(*companies);
  }
}

// Answers whether an event was there, so that DropCompanyUpdates logs real removals only.
bool AP_AdminApp::CancelScheduledUpdate(int32_t companyRecId) {
  AP_ScheduleEvent* event = m_schedule.Find(AP_kActionBatchUpdate, companyRecId);
  if (!event) return false;
  m_schedule.Remove(event);
  return true;
}

// A company can wait in two places, the schedule and the queue of batches held back by other work;
// both are emptied of it. A batch already running is not touched.
void AP_AdminApp::DropCompanyUpdates(int32_t companyRecId) {
  if (CancelScheduledUpdate(companyRecId)) {
    LogPrintf("The scheduled update of company %d is dropped.", static_cast<int>(companyRecId));
  }
  // StartBatch queues a company only when it is not waiting yet, so erasing one entry is enough.
  const auto waiting = std::find(m_pendingBatches.begin(), m_pendingBatches.end(), companyRecId);
  if (waiting != m_pendingBatches.end()) {
    m_pendingBatches.erase(waiting);
    LogPrintf("The batch update of company %d waiting its turn is dropped.",
              static_cast<int>(companyRecId));
  }
}
