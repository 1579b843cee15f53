// The batch engine of the administration program: the tick, the starts of a batch update and of
// a round trip, the step starts and the sequencer that follows each step's end, and the end of
// a batch.
#include <algorithm>

#include "Admin/AP_AdminApp.h"
#include "Admin/AP_AdminEdition.h"
#include "Admin/AP_AdminMainWnd.h"
#include "Admin/AP_SyncServer.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_MessageText.h"
#include "datamodel/AP_RegistrySettings.h"
#include "datamodel/Backups.h"
#include "datamodel/DbLock.h"
#include "sync/DbWorkGuard.h"

namespace {

// QBCompany.
constexpr int32_t kQuickbooksFilePath = 704;
constexpr int32_t kServerFilePath = 705;
constexpr int32_t kLastReadDateTime = 707;
constexpr int32_t kCompanyName = 708;
constexpr int32_t kSyncResolution = 710;
// UserConfig.
constexpr int32_t kUserName = 305;
constexpr int32_t kUserFilePath = 306;
constexpr int32_t kUserCompany = 307;

// Seconds in a day, the unit in which NX_Date counts here.
constexpr int32_t kDay = 86400;

// A company's values copied out of its row, so that a step can be prepared without keeping the
// recordset open.
struct CompanyRow {
  NX_String name;
  NX_Path qbFilePath;
  NX_Path svrPath;
  int32_t syncResolution = 0;
  int32_t lastRead = 0;
};

struct UserRow {
  NX_String name;
  NX_Path usrPath;
  int32_t companyRecId = 0;
};

// Opens the table anew on each call, so a company changed or deleted between two steps is noticed.
// The row is filled only on success; false covers a missing company and a failed read alike.
bool FindCompany(int32_t recId, CompanyRow* row) {
  NX_Status status;
  NX_Ptr<NX_Recordset> set = AP_AdminApp::Instance()->QBCompanyRs(status);
  if (!set || !set->FindRecId(status, recId) || status.Failed()) return false;
  row->name = set->FieldText(kCompanyName);
  row->qbFilePath = NX_Path(set->FieldText(kQuickbooksFilePath));
  row->svrPath = NX_Path(set->FieldText(kServerFilePath));
  row->syncResolution = set->FieldI32(kSyncResolution);
  row->lastRead = set->FieldI32(kLastReadDateTime);
  return true;
}

// The same for a user. companyRecId ties the user to a company, and steps 2 and 5 find their
// company through it.
bool FindUser(int32_t recId, UserRow* row) {
  NX_Status status;
  NX_Ptr<NX_Recordset> set = AP_AdminApp::Instance()->UserConfigRs(status);
  if (!set || !set->FindRecId(status, recId) || status.Failed()) return false;
  row->name = set->FieldText(kUserName);
  row->usrPath = NX_Path(set->FieldText(kUserFilePath));
  row->companyRecId = set->FieldI32(kUserCompany);
  return true;
}

// The parameters of a step for the company, and for the user of steps 2 and 5.
AP_StepParams StepParamsFor(int32_t step, int32_t companyRecId, const CompanyRow& company,
                            int32_t userRecId = 0, const UserRow* user = nullptr) {
  AP_StepParams params;
  params.step = step;
  params.sync.qbFilePath = company.qbFilePath;
  params.sync.svrPath = company.svrPath;
  params.sync.syncResolution = company.syncResolution;
  params.sync.companyRecId = companyRecId;
  params.sync.userRecId = user ? userRecId : 0;
  if (user) params.sync.usrPath = user->usrPath;
  return params;
}

// Sets the mark the tick reads before it starts anything: any value but kDbLockNone holds new
// batches back. A failed write is logged and the caller goes on.
void WriteDbLock(const char* mark) {
  NX_Status status;
  if (!AP_WriteSetting(status, AP_Settings::kDbLock, mark)) {
    LogPrintf("*** Unable to write DbLock '%s': %s ***", mark, status.Description().c_str());
  }
}

// Records the user whose round trip has ended. The sequencer calls it after a failed step and
// after the last step alike, before the work is released.
void WriteAdminFlag(int32_t userRecId) {
  NX_Status status;
  AP_WriteSetting(status, AP_Settings::kAdminFlag, FormatString("%d", static_cast<int>(userRecId)).c_str());
}

void RefreshStatusPage() {
  if (AP_AdminMainWnd* main = AP_AdminApp::MainWindow()) main->RefreshPage(AP_IDD_STATUS_PAGE);
}

// Whether the work guard is held (by a device's sync, say).
bool GuardHeld() {
  return !ProcessDbWorkGuard().Holder().IsEmpty();
}

}  // namespace

// ---- the tick ----

void AP_AdminApp::OnBatchTimer() {
  // A box of the tick's own (a lock conflict, a failed step 1) keeps dispatching timers.
  if (m_inTick) return;
  m_inTick = true;
  // While a process runs, the tick does nothing but follow its thread: it turns the icon until the
  // thread has ended, then starts what comes next. Steps therefore never overlap, and no batch
  // starts between two of them.
  if (m_stepThread) {
    if (!m_stepThread->Ended()) {
      ShowTrayIcon(m_trayFrame);
      // Goes through the icon ids from first to last and back to the first, which needs the ids of
      // the frames to be consecutive.
      m_trayFrame = m_trayFrame == AP_IDI_TRAY_LAST_FRAME ? AP_IDI_TRAY_FIRST_FRAME : m_trayFrame + 1;
      RefreshStatusPage();  // a timed phase's bar moves on
    } else {
      m_stepThread->Join();
      // Cleared before the sequencer runs, because that may store the thread of the next step
      // here; clearing it afterwards would lose that thread.
      m_stepThread = nullptr;
      StepSequencer();
    }
    m_inTick = false;
    return;
  }
  if (!m_exiting && !m_holdsWork && !GuardHeld()) {
    // Nothing starts while the databases are marked by other work (a database check).
    NX_Status status;
    // A mark that cannot be read counts as set, so nothing starts on this tick.
    const NX_String mark = AP_ReadSetting(status, AP_Settings::kDbLock);
    const bool unmarked = status.IsGood() && mark == AP_Settings::kDbLockNone;
    // Waiting batches go before due events, and one tick starts at most one batch. The company is
    // taken off the queue first, since StartBatch may put it back.
    if (unmarked && !m_pendingBatches.empty()) {
      const int32_t company = m_pendingBatches.front();
      m_pendingBatches.pop_front();
      StartBatch(company);
    } else if (unmarked) {
      if (AP_ScheduleEvent* event = m_schedule.NextDue()) {
        // Copied out because the event is removed before the batch starts. BatchComplete later
        // queues the company's next update.
        const int32_t action = event->action;
        const int32_t company = event->companyRecId;
        m_schedule.Remove(event);
        if (action == AP_kActionBatchUpdate) {
          StartBatch(company);
        } else {
          LogPrintf("Unknown action %d in schedule. Ignored", static_cast<int>(action));
        }
        RefreshStatusPage();
      }
    }
  }
  m_inTick = false;
}

// ---- starting and ending a process ----

bool AP_AdminApp::HoldWork(bool wait) {
  // Two locks are taken in a fixed order: the work guard, which a device's sync also uses, then
  // the database lock. If the second is refused, the first is given back, so a false answer leaves
  // nothing held.
  if (!ProcessDbWorkGuard().TryAcquire(AP_kBatchProcess)) return false;
  NX_Status status;
  if (!DbLockAcquire(status, AP_kBatchProcess, wait, false)) {
    if (status.Failed()) LogPrintf("*** %s ***", status.Description().c_str());
    ProcessDbWorkGuard().Release();
    return false;
  }
  // The holder's name could not be written; the lock is held all the same.
  if (status.Failed()) LogPrintf("*** %s ***", status.Description().c_str());
  // Set before the reload, because ReleaseWork returns at once while this is false and the locks
  // would stay held if the reload failed.
  m_holdsWork = true;
  NX_Status reload;
  // Another program may have written while the lock was free; the process must not go on with data
  // read before that.
  if (!DbReloadIfOtherProgramWrote(reload)) {
    ReleaseWork();
    return false;
  }
  return true;
}

// Gives the locks back in the reverse order of HoldWork. A second call does nothing, so each way
// out of a process may call it without knowing whether another already has.
void AP_AdminApp::ReleaseWork() {
  if (!m_holdsWork) return;
  m_holdsWork = false;
  // However the process ended, the icon is at rest again.
  ShowTrayIcon(AP_IDI_TRAY);
  if (DbLock().HoldCount() > 0) {
    DbLockRelease();
  } else {
    LogPrintf("*** The database lock was not held at the end of the batch. ***");
  }
  ProcessDbWorkGuard().Release();
}

// Ends in one of four ways: the company is gone and dropped, the batch is queued, it is put off to
// its next regular time, or it runs. A running batch does step 5 for each user, step 6, step 1,
// then step 2 for each user. With users 3 and 7 that is 5(3), 5(7), 6, 1, 2(3), 2(7).
void AP_AdminApp::StartBatch(int32_t companyRecId) {
  if (m_exiting) return;
  CompanyRow company;
  if (!FindCompany(companyRecId, &company)) {
    LogPrintf("Batch update of company %d dropped: the company no longer exists.",
              static_cast<int>(companyRecId));
    DropCompanyUpdates(companyRecId);
    RefreshStatusPage();
    return;
  }
  // Other work runs, or a backup of this second exists: the batch waits for the tick.
  const bool busy = StepThreadExists() || m_holdsWork || GuardHeld();
  // Example: a batch made its backup in second 1000 and ended at once. Another one started in that
  // same second is put back, and a tick in second 1001 or later can start it.
  if (busy || NX_Date::NowSeconds() == m_lastBackupSecond) {
    // The queue now stands for this update; leaving the event in the schedule too would run the
    // company twice.
    CancelScheduledUpdate(companyRecId);
    if (std::find(m_pendingBatches.begin(), m_pendingBatches.end(), companyRecId) ==
        m_pendingBatches.end()) {
      if (busy) {
        // Held back by other work, the company goes to the end of the queue. Held back only by the
        // second of the last backup, it goes to the front and keeps its turn.
        m_pendingBatches.push_back(companyRecId);
        LogPrintf("Batch update of company %d queued: other work runs.", static_cast<int>(companyRecId));
      } else {
        m_pendingBatches.push_front(companyRecId);
      }
    }
    return;
  }
  // Unlike a round trip, a batch asks to wait for the database lock. If it still gets none, it is
  // not queued but scheduled for its next regular time.
  if (!HoldWork(true)) {
    LogPrintf("Batch update of company %d not started: the databases are in use.",
              static_cast<int>(companyRecId));
    RescheduleCompany(companyRecId);
    return;
  }
  // Done while the databases are held, as it may write the company's row, and before step 1, which
  // reads the time from that row.
  ResetReadTimeIfNoServerDb(companyRecId);
  m_processType = AP_kProcessBatch;
  m_companyRecId = companyRecId;
  m_userRecId = 0;
  m_trayFrame = AP_IDI_TRAY_FIRST_FRAME;
  m_sink.Reset();
  m_sink.Begin();
  m_sink.Progress("Updating Quickbooks and Tovalo databases", 0, 100);
  // Keeps the tick from starting other work. From here on each way out must reset the mark, which
  // BatchComplete and EndStepsForExit do.
  WriteDbLock(AP_kLockAdmin);
  // A batch never changes data without its backup.
  NX_Status status;
  // Noted before the backup is made, so that a failed attempt also uses up its second.
  m_lastBackupSecond = NX_Date::NowSeconds();
  if (!BackupDataFiles(status)) {
    LogPrintf("*** The backup before the batch update failed: %s ***", status.Description().c_str());
    m_sink.SetDescription(status.Description());
    m_sink.Progress(status.Description().c_str(), 100, 100);
    BatchComplete(companyRecId);
    return;
  }
  // 0 with a good status means the company has no users: step 5 is left out and the batch begins
  // with step 6. A failed status ends the batch instead.
  const int32_t first = NextCompanyUser(status, companyRecId, 0);
  if (status.Failed()) {
    LogPrintf("*** %s ***", status.Description().c_str());
    BatchComplete(companyRecId);
    return;
  }
  if (first != 0) {
    StartStep(5, companyRecId, first);
  } else {
    StartStep(6, companyRecId, 0);
  }
}

// Runs steps 5, 6, 1 and 2 for a single user. A request that cannot start now is refused and
// logged, never queued.
void AP_AdminApp::StartRoundtrip(int32_t companyRecId, int32_t userRecId) {
  if (m_exiting) return;
  if (m_stepThread) {
    LogPrintf("Roundtrip request refused - a step is running.");
    return;
  }
  CompanyRow company;
  UserRow user;
  // The user must belong to the company: step 5 works on the user's own company and step 6 on the
  // one given, so a mismatch would treat two different companies in one round trip.
  if (!FindCompany(companyRecId, &company) || !FindUser(userRecId, &user) ||
      user.companyRecId != companyRecId) {
    LogPrintf("Roundtrip request refused - unknown company or user.");
    return;
  }
  // Passes false for the wait, so a lock held elsewhere refuses the request.
  if (m_holdsWork || !HoldWork(false)) {
    LogPrintf("Roundtrip request refused - the databases are in use.");
    return;
  }
  ResetReadTimeIfNoServerDb(companyRecId);
  m_processType = AP_kProcessRoundtrip;
  m_companyRecId = companyRecId;
  m_userRecId = userRecId;
  m_trayFrame = AP_IDI_TRAY_FIRST_FRAME;
  m_sink.Reset();
  m_sink.Begin();
  m_sink.Progress("Updating Quickbooks and Tovalo databases", 0, 100);
  StartStep(5, companyRecId, userRecId);
}

// The end of each batch, good or failed. The tick removed the event that started it, so without
// the rescheduling here a timer-initiated company would not come up again until the schedule is
// rebuilt.
void AP_AdminApp::BatchComplete(int32_t companyRecId) {
  LogPrintf("BatchComplete()");
  ReleaseWork();
  WriteDbLock(AP_Settings::kDbLockNone);
  RescheduleCompany(companyRecId);
  RefreshStatusPage();
}

// Ends a process whose next step cannot be started. A round trip has no place in the schedule and
// set no mark, so for it giving up the locks is enough.
void AP_AdminApp::EndProcess() {
  if (m_processType == AP_kProcessBatch) {
    BatchComplete(m_companyRecId);
  } else {
    ReleaseWork();
    RefreshStatusPage();
  }
}

// Sets m_exiting first, which stops the tick, StartBatch and StartRoundtrip from beginning
// anything. The running step is waited for, not broken off, and as the sequencer is not called, no
// further step follows it.
void AP_AdminApp::EndStepsForExit() {
  m_exiting = true;
  if (!m_pendingBatches.empty()) {
    LogPrintf("The program ends: the batch updates waiting for %s are dropped.",
              PendingBatchNames().c_str());
  }
  m_pendingBatches.clear();
  if (m_stepThread) {
    LogPrintf("Waiting for the running step to end.");
    m_stepThread->Join();
    m_stepThread = nullptr;
  }
  if (m_holdsWork) {
    ReleaseWork();
    // Only a batch set the mark. Nothing is rescheduled, since the schedule is built again at the
    // next start.
    if (m_processType == AP_kProcessBatch) WriteDbLock(AP_Settings::kDbLockNone);
  }
}

// ---- the steps ----

void AP_AdminApp::StartStep(int32_t step, int32_t companyRecId, int32_t userRecId) {
  m_currentStep = step;
  m_companyRecId = companyRecId;
  // Steps 6 and 1 leave the user alone. In a round trip for user 7, step 6 is started with user 0,
  // yet m_userRecId stays 7 and AfterStep1 can start step 2 for that user.
  if (step == 2 || step == 5) m_userRecId = userRecId;
  switch (step) {
    case 1:
      RunStep1();
      break;
    case 2:
      RunStep2(userRecId);
      break;
    case 5:
      RunStep5(userRecId);
      break;
    case 6:
      RunStep6(companyRecId);
      break;
    default:
      break;
  }
}

void AP_AdminApp::RunStep1() {
  CompanyRow company;
  if (!FindCompany(m_companyRecId, &company)) {
    LogPrintf("Unable to perform Step1: company %d not found.", static_cast<int>(m_companyRecId));
    EndProcess();
    return;
  }
  LogPrintf("HstToSvr started  for '%s'", company.name.c_str());
  AP_StepParams params = StepParamsFor(1, m_companyRecId, company);
  // A date is given only when the company was read before and its server database exists. It lies
  // one day before the last read: a read on the 10th gives the 9th.
  if (company.lastRead != 0 && NX_File(company.svrPath, "rb").Exists()) {
    params.fromDate = NX_Date(company.lastRead).Minus(kDay).Format("%Y-%m-%d");
  }
  if (params.fromDate.IsEmpty()) {
    LogPrintf("Step1 from-date none");
  } else {
    LogPrintf("Step1 from-date '%s' (logged only: the whole company is read)",
              params.fromDate.c_str());
  }
  m_sink.Progress(FormatString("Updating Tovalo database '%s' from Quickbooks", company.name.c_str()).c_str(),
                  0, 100);
  StartStepThread(std::move(params), company.name);
}

// The company comes from the user's row. If either is missing the whole process ends, unlike step
// 5, which goes on without its user.
void AP_AdminApp::RunStep2(int32_t userRecId) {
  UserRow user;
  CompanyRow company;
  if (!FindUser(userRecId, &user) || !FindCompany(user.companyRecId, &company)) {
    LogPrintf("Unable to perform Step2: user %d or its company not found.", static_cast<int>(userRecId));
    EndProcess();
    return;
  }
  LogPrintf("SvrToUsr started  for '%s' and '%s'", user.name.c_str(), company.name.c_str());
  m_sink.Progress(FormatString("Updating database for user '%s'.", user.name.c_str()).c_str(), 80, 100);
  LogPrintf("Svr->Usr - starting thread.");
  StartStepThread(StepParamsFor(2, user.companyRecId, company, userRecId, &user), company.name);
}

void AP_AdminApp::RunStep5(int32_t userRecId) {
  UserRow user;
  if (!FindUser(userRecId, &user)) {
    LogPrintf("Step5: user not found (rec_id %d) - continuing", static_cast<int>(userRecId));
    // A missing user does not end the process. False keeps AfterStep5 from looking the user up
    // again for its log line.
    AfterStep5(userRecId, false);
    return;
  }
  CompanyRow company;
  if (!FindCompany(user.companyRecId, &company)) {
    LogPrintf("Unable to perform Step5: company %d not found.", static_cast<int>(user.companyRecId));
    EndProcess();
    return;
  }
  LogPrintf("UsrToSvr started  for '%s' and '%s'", user.name.c_str(), company.name.c_str());
  m_sink.Progress(FormatString("Merging updates from '%s' with '%s' Tovalo database",
                               user.name.c_str(), company.name.c_str())
                      .c_str(),
                  90, 100);
  StartStepThread(StepParamsFor(5, user.companyRecId, company, userRecId, &user), company.name);
}

void AP_AdminApp::RunStep6(int32_t companyRecId) {
  CompanyRow company;
  if (!FindCompany(companyRecId, &company)) {
    LogPrintf("Unable to perform Step6: company %d not found.", static_cast<int>(companyRecId));
    EndProcess();
    return;
  }
  m_sink.Progress(FormatString("Updating Quickbooks from '%s' Tovalo database", company.name.c_str()).c_str(),
                  95, 100);
  StartStepThread(StepParamsFor(6, companyRecId, company), company.name);
}

// Adds what all steps share, the sink and the administration database's path and folder, and
// starts the thread. The thread works with a pointer to m_sink, so the application object must
// outlive it; EndStepsForExit joins it for that reason.
void AP_AdminApp::StartStepThread(AP_StepParams params, const NX_String& companyName) {
  params.sink = &m_sink;
  params.sync.admPath = m_adminDbPath;
  params.sync.folder = NX_Path(m_adminDbPath.Folder());
  // Copied because params is moved into the thread object below, while the messages still need the
  // number.
  const int32_t step = params.step;
  // The sequencer judges a step by this sink, so a result left by the step before must not be
  // counted against this one.
  m_sink.Reset();
  NX_Ptr<AP_StepThread> thread(new AP_StepThread(std::move(params)));
  int32_t error = 0;
  if (!thread->Start(&error)) {
    NX_Status status;
    if (step == 2) {
      status.SetDescriptionF("Unable to start step2 thread; error = %d", static_cast<int>(error));
    } else {
      status.SetDescriptionF("Unable to start step%d thread, error %d", static_cast<int>(step),
                             static_cast<int>(error));
    }
    LogPrintf("Unable to perform Step%d for '%s' %s", static_cast<int>(step), companyName.c_str(),
              status.Description().c_str());
    EndProcess();
    return;
  }
  // Stored only once it has started, so the tick never waits for the end of a thread that did not
  // run.
  m_stepThread = thread;
}

// Called by the tick once the step's thread is joined. A failure ends the whole process, with no
// later step and no further user; otherwise the step that ended decides what follows.
void AP_AdminApp::StepSequencer() {
  if (m_sink.Failed()) {
    const NX_String text = m_sink.Description();
    LogText(text.c_str());
    ShowTrayIcon(AP_IDI_TRAY);
    m_sink.Progress(text.c_str(), 100, 100);
    if (m_processType == AP_kProcessRoundtrip) {
      WriteAdminFlag(m_userRecId);
      ReleaseWork();
      RefreshStatusPage();
    } else {
      BatchComplete(m_companyRecId);
    }
    // Step 1's failure is also shown, once the databases are given up.
    if (m_currentStep == 1) {
      // The tick's m_inTick is still set while this box is open, so timers that arrive meanwhile
      // start nothing.
      if (AP_AdminMainWnd* main = AP_AdminApp::MainWindow()) {
        main->MessageBox(text.c_str(), AP_kCaptionAdmin, NX_MB_OK);
      }
    }
    return;
  }
  switch (m_currentStep) {
    case 5:
      AfterStep5(m_userRecId, true);
      break;
    case 6:
      AfterStep6();
      break;
    case 1:
      AfterStep1();
      break;
    case 2:
      AfterStep2(m_userRecId);
      break;
    default:
      break;
  }
}

void AP_AdminApp::AfterStep5(int32_t userRecId, bool logName) {
  UserRow user;
  if (logName && FindUser(userRecId, &user)) {
    LogPrintf("UsrToSvr finished for '%s'", user.name.c_str());
  }
  // A round trip has one user and goes straight on. A batch first takes in the updates of each of
  // its users, so that step 6 passes them on together.
  if (m_processType == AP_kProcessRoundtrip) {
    StartStep(6, m_companyRecId, 0);
    return;
  }
  NX_Status status;
  const int32_t next = NextCompanyUser(status, m_companyRecId, userRecId);
  if (next != 0) {
    StartStep(5, m_companyRecId, next);
  } else {
    StartStep(6, m_companyRecId, 0);
  }
}

void AP_AdminApp::AfterStep6() {
  CompanyRow company;
  if (!FindCompany(m_companyRecId, &company)) {
    LogPrintf("Company not found at the completion of Step6, stange");
    EndProcess();
    return;
  }
  // Step 1 ignores the user id given here; StartStep keeps it for steps 2 and 5 only.
  StartStep(1, m_companyRecId, m_userRecId);
}

void AP_AdminApp::AfterStep1() {
  CompanyRow company;
  if (!FindCompany(m_companyRecId, &company)) {
    LogPrintf("Unable to find company record at the end of Step 1\n%s",
              FormatString("Company with RecId(%d) not found.", static_cast<int>(m_companyRecId)).c_str());
    EndProcess();
    return;
  }
  // The step itself set LastReadDateTime, committed after the server database.
  LogPrintf("HstToSvr finished for '%s'", company.name.c_str());
  if (m_processType == AP_kProcessRoundtrip) {
    StartStep(2, m_companyRecId, m_userRecId);
    return;
  }
  NX_Status status;
  // Starts again from the first user: step 5 went through the users before, and step 2 now goes
  // through them a second time.
  const int32_t first = NextCompanyUser(status, m_companyRecId, 0);
  if (first != 0) {
    StartStep(2, m_companyRecId, first);
    return;
  }
  LogPrintf("No users for '%s', nothing else to do", company.name.c_str());
  m_sink.Progress("Batch Update Complete (no users)", 100, 100);
  BatchComplete(m_companyRecId);
}

void AP_AdminApp::AfterStep2(int32_t userRecId) {
  UserRow user;
  if (!FindUser(userRecId, &user)) {
    LogPrintf("User not found at the completion of Step2 - stange");
    EndProcess();
    return;
  }
  LogPrintf("SvrToUsr finished for '%s'", user.name.c_str());
  // The end of a round trip: the flag is written while the databases are still held, then the
  // locks are given back. There is no next run to schedule.
  if (m_processType == AP_kProcessRoundtrip) {
    ShowTrayIcon(AP_IDI_TRAY);
    WriteAdminFlag(userRecId);
    m_sink.Progress("Roundtrip Update Complete", 100, 100);
    ReleaseWork();
    RefreshStatusPage();
    return;
  }
  NX_Status status;
  const int32_t next = NextCompanyUser(status, m_companyRecId, userRecId);
  if (next != 0) {
    StartStep(2, m_companyRecId, next);
    return;
  }
  ShowTrayIcon(AP_IDI_TRAY);
  m_sink.Progress("Batch Update Complete", 100, 100);
  BatchComplete(m_companyRecId);
}

// Walks the users in table order and answers the next one of the company, or 0 at the end. With
// rows (user 3, company 1), (user 4, company 2) and (user 7, company 1), company 1 gets 3 after 0,
// 7 after 3, and 0 after 7.
int32_t AP_AdminApp::NextCompanyUser(NX_Status& status, int32_t companyRecId,
                                     int32_t afterUserRecId) {
  NX_Ptr<NX_Recordset> users = UserConfigRs(status);
  if (!users) {
    // No administration database of users: no users.
    status.Reset();
    return 0;
  }
  if (afterUserRecId != 0) {
    // The search starts behind the last user handled, so no position has to be kept between steps
    // that run several ticks apart.
    if (!users->FindRecId(status, afterUserRecId) || status.Failed()) return 0;
    users->MoveNext(status);
  } else {
    users->MoveFirst(status);
  }
  for (; status.IsGood() && !users->IsEOF(); users->MoveNext(status)) {
    if (users->FieldI32(kUserCompany) == companyRecId) return users->FieldI32(301);
  }
  return 0;
}

// Sets the last read time to 0 when the server database file is missing, so that RunStep1 gives no
// from-date for a database that has to be filled from nothing. An existing file leaves the row
// unchanged.
void AP_AdminApp::ResetReadTimeIfNoServerDb(int32_t companyRecId) {
  NX_Status status;
  NX_Ptr<NX_Recordset> companies = QBCompanyRs(status);
  if (!companies || !companies->FindRecId(status, companyRecId) || status.Failed()) return;
  if (NX_File(NX_Path(companies->FieldText(kServerFilePath)), "rb").Exists()) return;
  companies->GetRecord()->FieldById(kLastReadDateTime, true)->SetI32(0);
  if (!companies->Update(status)) {
    LogPrintf("*** Unable to reset LastReadDateTime: %s ***", status.Description().c_str());
  }
}

// ---- busy ----

bool AP_AdminApp::IsBusy(NX_Status& status) {
  // Waiting batches count as busy even when nothing runs at the moment. The status gets its
  // message only when the answer is true.
  const bool busy = DbLockOwner() != AP_Settings::kDbLockNone || StepThreadExists() || GuardHeld() ||
                    !m_pendingBatches.empty() || ServerRunningConnections() > 0;
  if (busy) {
    NX_String text;
    MessageTextFormat(text, "ERR_SYNC_IN_PROGRESS");
    status.SetMessage(text, "ERR_SYNC_IN_PROGRESS");
  }
  return busy;
}

// The names for the log, separated by commas. A company that can no longer be found appears by its
// number, as in "'Alpha', company 12".
NX_String AP_AdminApp::PendingBatchNames() {
  NX_String names;
  for (int32_t recId : m_pendingBatches) {
    CompanyRow company;
    if (!names.IsEmpty()) names += ", ";
    names += FindCompany(recId, &company) ? "'" + company.name + "'"
                                          : FormatString("company %d", static_cast<int>(recId));
  }
  return names;
}

// Names who is busy, for use after IsBusy said yes: first the owner of the database lock, then the
// sync server if it has connections. What remains, a step, the guard or the queue, is put down to
// the batch, which is also the answer when nothing runs.
NX_String AP_AdminApp::BusyHolder() {
  const NX_String owner = DbLockOwner();
  if (!owner.IsEmpty() && owner != AP_Settings::kDbLockNone) return owner;
  if (ServerRunningConnections() > 0) return AP_kSyncServerProcess;
  return AP_kBatchProcess;
}

void AP_AdminApp::ShowTrayIcon(uint32_t icon) {
  m_tray.SetIcon(icon, 0);
}
