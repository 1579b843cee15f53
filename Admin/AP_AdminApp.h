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
// Threads: everything runs on the user-interface thread, except the record-set helpers and
// DbLockOwner, which any thread may call (each record set belongs to the calling thread).
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_App.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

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
  // print layouts (a failure is shown in a box "Tovalo Admin Msg"). The lock is held until the
  // layouts are in, so no other program writes the databases meanwhile, then given back. False
  // with the status failed when the program is to end.
  bool PrepareDatabases(NX_Status& status);
  // Reads the server's settings, proposes this computer's address when the stored local address
  // differs from it, writes the defaults of a missing port and auto-start, and starts the server
  // unless the auto-start is off. A failed read, write or start fails the status.
  void LoadServerSettings(NX_Status& status);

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

  // The program's product version ("5.0.003.0") and the date and time of its build.
  static NX_String VersionText();
  static NX_String BuildDateText();

  const NX_Path& AdminDbPath() const { return m_adminDbPath; }
  const NX_Path& LogPath() const { return m_logPath; }
  bool StartInTray() const { return m_startInTray; }
  void SetStartInTray(bool inTray) { m_startInTray = inTray; }
  bool ToolsEnabled() const { return m_toolsEnabled; }
  void SetToolsEnabled(bool enabled) { m_toolsEnabled = enabled; }

 private:
  // The upgrade, and the question after a failed one.
  bool UpgradeDatabases(NX_Status& status);

  NX_Path m_logPath;
  NX_Path m_adminDbPath;
  bool m_toolsEnabled = false;
  bool m_startInTray = false;
};
