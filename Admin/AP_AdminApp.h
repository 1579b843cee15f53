// AP_AdminApp: the administration program's application object, one per process. It keeps the
// program's settings (the paths of its files in the work folder, the window state it starts
// in), writes the paths other programs read (AdminDb, AdminExe), reads and completes the sync
// server's settings at start and starts the server, and serves the pages and the batch engine:
// record sets over the administration database and a company's server database, the owner of
// the databases' locks, the version texts.
//
// Files: what the program keeps "beside the program" lies in the work folder (PTH_AdminFolder):
// "TovaloAdmin.mrx" and "TovaloAdmin.log". AdminExe names the running binary.
//
// The batch engine (AP_BatchScheduler.cpp): the main window's one-second tick starts a company's
// due update, a batch (process type 3: step 5 for each of the company's users, step 6, step 1,
// step 2 for each user), or a round trip for one user (type 4: steps 5, 6, 1, 2) that another
// program asked for, each step on a step thread of its own (AP_StepThreads.h), one at a time.
// While it runs, the tray icon is animated and the Status page shows its progress.
//
// Work exclusion. A batch holds the process's work guard (which a device's sync takes too, so a
// device that logs on meanwhile is told the server is busy), the inter-process database lock and
// DbLock "TovaloAdmin" from its start to BatchComplete; a round trip holds the guard and the
// lock from its start to its last step. A batch asked for while other work runs waits in a
// queue of pending batches, which the tick takes before the schedule; a waiting batch counts as
// work (IsBusy), so nothing that waits for work slips in between a rebuild's batches. Once the
// lock is newly held, the open databases are reloaded when another program used them meanwhile.
//
// The exit waits for a running step (never cut off) and starts nothing after it began; batches
// still waiting are dropped (the quit asks first, AP_AdminMainWnd::CanExit).
//
// Threads: everything runs on the user-interface thread, except the record-set helpers and
// DbLockOwner, which any thread may call (each record set belongs to the calling thread), and
// the step threads, which touch only their parameters and the status sink.
#pragma once

#include <cstdint>
#include <deque>

#include "NX_Common_V1/NX_App.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_TrayIcon.h"
#include "Admin/AP_Schedule.h"
#include "Admin/AP_StatusSink.h"
#include "Admin/AP_StepThreads.h"

class AP_AdminMainWnd;
class AP_StepThread;

// The process types of the batch engine.
inline constexpr int32_t AP_kProcessBatch = 3;
inline constexpr int32_t AP_kProcessRoundtrip = 4;
// The name under which a batch update or a round trip holds the databases, and the holder a
// busy page names when no other is known.
inline constexpr const char* AP_kBatchProcess = "TovaloAdmin Batch Process";
// The holder named while devices are connected.
inline constexpr const char* AP_kSyncServerProcess = "TovaloAdmin Sync Server";

// The UserConfig marks that send a user's document numbers (credit memo, estimate, invoice,
// purchase order) and the print layouts of the same four to the device again.
inline constexpr int32_t AP_kUserResendMarks[] = {350, 373, 382, 448, 357, 379, 388, 454};

// The names under which the programs mark their work on the databases in DbLock.
inline constexpr const char* AP_kLockAdmin = "TovaloAdmin";
inline constexpr const char* AP_kLockValidator = "TovaloDbValidator";
inline constexpr const char* AP_kLockViewer = "TovaloDbViewer";

// The captions of the start-up's boxes.
inline constexpr const char* AP_kCaptionMarlix = "Marlix Tovalo";
inline constexpr const char* AP_kCaptionAdminMsg = "Tovalo Admin Msg";
inline constexpr const char* AP_kCaptionDbLocked = "Database Locked!";
inline constexpr const char* AP_kCaptionUpgradeFailed = "Tovalo DbUpgrade failed";
// The name under which the start takes the database lock.
inline constexpr const char* AP_kLockAtStart = "Tovalo Admin Initialize";

class AP_AdminApp : public NX_App {
 public:
  AP_AdminApp();
  ~AP_AdminApp() override;

  // The process's application object; null while none exists.
  static AP_AdminApp* Instance();
  // The main window of the process's application object; null before Initialize made it.
  static AP_AdminMainWnd* MainWindow();

  // The start: the library's window settings, the databases (PrepareDatabases), the main
  // window (shown, or hidden behind the tray icon), the server's settings and the accelerator
  // table. A failed status ends the program after its box.
  void Initialize(NX_Status& status) override;

  // Moves the window state from its former value name to AdminWindowState (the former value
  // goes; an empty one moves nothing). Before the application object's run.
  static void MovePreviousWindowState();
  // The paths of the program's files, RegisterPaths, and the window state to start in.
  void LoadSettings(NX_Status& status) override;
  // Writes AdminDb (the administration database) and AdminExe (the running binary), and resets
  // a DbLock left behind by a run that ended during a batch, a check or the viewer. Each failed
  // write is shown in a box "Marlix Tovalo"; the start goes on.
  void RegisterPaths();
  // The start's work on the databases, before the main window: builds the schemas, takes the
  // inter-process database lock (asking while another program holds it; given up: a box
  // "Database Locked!" naming the holder), upgrades the databases (a failed upgrade asks whether
  // to start afresh: Yes moves the databases aside, AP_UpgradeFailed.h) and installs the default
  // print layouts (a failure is shown in a box "Tovalo Admin Msg") and repairs users that share
  // a database (RepairSharedUserDbPaths). The lock is held until then, so no other program
  // writes the databases meanwhile, then given back. False
  // with the status failed when the program is to end.
  bool PrepareDatabases(NX_Status& status);
  // Reads the server's settings, proposes this computer's address when the stored local address
  // differs from it, writes the defaults of a missing port and auto-start, and starts the server
  // unless the auto-start is off. A failed read, write or start fails the status.
  void LoadServerSettings(NX_Status& status);
  // The same, telling whether it was the server's start that failed.
  void LoadServerSettings(NX_Status& status, bool* serverFailed);

  // Whether somebody plays the program's user (a driver script): then a server that cannot
  // start at start-up does not end the program; its failure goes to the server's event history,
  // where the Server page shows it. Otherwise the start ends after its box and the reason stays
  // in ServerStartFailure. Set before the run.
  static void SetAttended(bool attended);
  // Why the start ended because the server could not start; empty when it did not end so.
  const NX_String& ServerStartFailure() const { return m_serverStartFailure; }

  // The owner of the databases: DbLock when it names one; while it reads "None", the holder of
  // the inter-process lock, or "None" while that lock is free (whatever name a holder that died
  // left behind). Empty when a value cannot be read.
  NX_String DbLockOwner();

  // Record sets ordered by their table's RecId index, or null with the status failed (nothing
  // stays open). UserConfig of the administration database (its file is not created);
  // QBCompany and Conflict of the administration database (created when missing).
  NX_Ptr<NX_Recordset> UserConfigRs(NX_Status& status);
  NX_Ptr<NX_Recordset> QBCompanyRs(NX_Status& status);
  NX_Ptr<NX_Recordset> ConflictRs(NX_Status& status);
  // CompanyData of a server database (created when missing), standing on the record with that
  // RecId unless it is 0; an unknown RecId fails with the text of ERR_QB_COMPANY_REC.
  NX_Ptr<NX_Recordset> CompanyDataRs(NX_Status& status, const NX_Path& serverDbPath, int32_t recId);
  // A table of the server database of the company with that RecId, in its default order, at
  // its first record; null when the company is not found or anything fails.
  NX_Ptr<NX_Recordset> CompanyTableRs(NX_Status& status, int32_t companyRecId, int32_t tableId);

  // A user's database beside the company's server database: the server file's name without
  // extension, "_", the user name (path separators, "..", ':', control characters, characters
  // no file name holds and a leading dot each made '_'), "_", the device type name, ".mrx".
  // Two names can give one path ("Joe?" and "Joe*"): a user is given FreeUserDbPath of it.
  static NX_Path UserDbPath(const NX_String& userName, const NX_Path& serverFile, int32_t pdaType);
  // Whether the path is the base or one FreeUserDbPath makes of it (the base's file name, "_"
  // and a number).
  static bool IsUserDbPathFor(const NX_Path& path, const NX_Path& base);
  // A path for the database of the user with that RecId that nobody else has: the base, else
  // the base with "_2", "_3", ... put before its extension, the first that no other UserConfig
  // row, no company's server database and not the administration database names and where no
  // file stands. Empty with the status failed when the rows cannot be read.
  NX_Path FreeUserDbPath(NX_Status& status, int32_t userRecId, const NX_Path& base);
  // Whether a UserConfig row other than the user's names the database file.
  bool UserDbPathNamedByOther(NX_Status& status, const NX_Path& path, int32_t userRecId);
  // Rows that name one user database (left by a version that gave "Joe?" and "Joe*" one path):
  // the row with the lowest RecId keeps the file, each other gets a free path, so an empty
  // database and a full refresh at its next sync, and its numbers and layouts marked to be sent
  // again; each move logged.
  void RepairSharedUserDbPaths();

  // The program's product version ("5.0.003.0") and the date and time of its build.
  static NX_String VersionText();
  static NX_String BuildDateText();

  // ---- the batch engine (AP_BatchScheduler.cpp) ----

  // The tick: animates the tray icon while a step runs, hands an ended step to the sequencer,
  // else starts a pending batch or the first due scheduled update.
  void OnBatchTimer();
  // Starts a batch update of the company, or queues it while other work runs; one of a company
  // that no longer exists is dropped (logged).
  void StartBatch(int32_t companyRecId);
  // Starts a round trip for the user of the company, or refuses it (logged).
  void StartRoundtrip(int32_t companyRecId, int32_t userRecId);
  // Ends a batch: gives up the lock and the guard, DbLock "None", the company's next update
  // queued, the Status page refreshed.
  void BatchComplete(int32_t companyRecId);
  // The step thread has ended: the next step, or the end of the process.
  void StepSequencer();
  void StartStep(int32_t step, int32_t companyRecId, int32_t userRecId);
  void RunStep1();
  void RunStep2(int32_t userRecId);
  void RunStep5(int32_t userRecId);
  void RunStep6(int32_t companyRecId);
  // The first user of the company after the user with that RecId (0: from the first), in RecId
  // order; 0 when none.
  int32_t NextCompanyUser(NX_Status& status, int32_t companyRecId, int32_t afterUserRecId);
  // A company whose server database file is gone gets LastReadDateTime 0.
  void ResetReadTimeIfNoServerDb(int32_t companyRecId);
  // The program ends: waits for a running step, gives up what the process holds, and starts
  // nothing afterwards.
  void EndStepsForExit();

  // Whether work on the databases runs or waits (a mark or another program's lock, a step
  // thread, the work guard, a device's connection, a batch waiting its turn): true with
  // ERR_SYNC_IN_PROGRESS in the status.
  bool IsBusy(NX_Status& status);
  // The names of the companies whose batches wait their turn, in turn, separated by ", ".
  NX_String PendingBatchNames();
  // The holder a busy action names: the owner of the databases, else the sync server while
  // devices are connected, else the batch process.
  NX_String BusyHolder();

  // ---- the schedule ----

  // Rebuilds the schedule from the timer-initiated companies.
  void CheckMissedBatch();
  // Queues the next update of the company the record set stands on (replacing one queued).
  void ScheduleNext(NX_Recordset& company);
  void RescheduleCompany(int32_t companyRecId);
  // Removes the company's queued update; true when there was one.
  bool CancelScheduledUpdate(int32_t companyRecId);
  // A removed company: its scheduled update and its batch waiting its turn go (logged).
  void DropCompanyUpdates(int32_t companyRecId);

  AP_ScheduleList& Schedule() { return m_schedule; }
  AP_StatusSink& StatusSink() { return m_sink; }
  // 0 until the first batch or round trip of the run, then the type of the last one.
  int32_t ProcessType() const { return m_processType; }
  bool StepThreadExists() const { return m_stepThread.Get() != nullptr; }
  // A step thread exists and its step has not returned yet.
  bool StepRunning() const { return m_stepThread && !m_stepThread->Ended(); }
  int32_t PendingBatchCount() const { return static_cast<int32_t>(m_pendingBatches.size()); }

  NX_TrayIcon& TrayIcon() { return m_tray; }
  const NX_Path& AdminDbPath() const { return m_adminDbPath; }
  const NX_Path& LogPath() const { return m_logPath; }
  bool StartInTray() const { return m_startInTray; }
  void SetStartInTray(bool inTray) { m_startInTray = inTray; }
  bool ToolsEnabled() const { return m_toolsEnabled; }
  void SetToolsEnabled(bool enabled) { m_toolsEnabled = enabled; }

 private:
  // The upgrade, and the question after a failed one.
  bool UpgradeDatabases(NX_Status& status);

  // Takes the guard and the lock for a batch (waiting, asking) or a round trip (not waiting),
  // and reloads what another program wrote; false with nothing held.
  bool HoldWork(bool wait);
  // Gives up what the running process holds.
  void ReleaseWork();
  // Ends the running process without its completion: a batch through BatchComplete, a round
  // trip giving up its hold.
  void EndProcess();
  // What follows a step's end, by step.
  void AfterStep5(int32_t userRecId, bool logName);
  void AfterStep6();
  void AfterStep1();
  void AfterStep2(int32_t userRecId);
  // Makes and starts the thread of a step; a thread that cannot be made ends the process.
  void StartStepThread(AP_StepParams params, const NX_String& companyName);
  // Shows the tray icon (while the program is in the tray).
  void ShowTrayIcon(uint32_t icon);

  NX_Path m_logPath;
  NX_Path m_adminDbPath;
  bool m_toolsEnabled = false;
  bool m_startInTray = false;
  NX_TrayIcon m_tray;
  AP_StatusSink m_sink;
  AP_ScheduleList m_schedule;
  NX_Ptr<AP_StepThread> m_stepThread;
  int32_t m_processType = 0;
  int32_t m_currentStep = 0;
  int32_t m_companyRecId = 0;
  int32_t m_userRecId = 0;
  uint32_t m_trayFrame = 185;
  std::deque<int32_t> m_pendingBatches;
  bool m_holdsWork = false;
  bool m_inTick = false;
  bool m_exiting = false;
  int32_t m_lastBackupSecond = 0;
  NX_String m_serverStartFailure;
  // Held with a reference of the application's for the whole run.
  AP_AdminMainWnd* m_mainWnd = nullptr;
};
