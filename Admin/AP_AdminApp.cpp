// The administration program's application object: its settings, the server's settings at
// start, the lock owner and the record sets the pages use.
#include "Admin/AP_AdminApp.h"

#include <cctype>
#include <cstring>

#include "Admin/AP_AdminEdition.h"
#include "Admin/AP_AdminMainWnd.h"
#include "Admin/AP_AdminWinMain.h"
#include "Admin/AP_LocalHostAddress.h"
#include "Admin/AP_SyncServer.h"
#include "Admin/AP_UpgradeFailed.h"
#include "Admin/printing/AP_DesktopLayouts.h"
#include "Admin/printing/AP_PrintLayoutStore.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_MessageText.h"
#include "NX_Common_V1/NX_Version.h"
#include "datamodel/AP_RegistrySettings.h"
#include "datamodel/DbLock.h"
#include "datamodel/DbPaths.h"
#include "datamodel/DbUpgrade.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_module.h"
#include "platform/win/plat_window.h"

namespace {

// These ids also fix the index RecIdOrdered asks for: table 300 is read through index 301, table
// 1700 through 1701. A table renumbered without its index would break that pairing.
constexpr int32_t kUserConfigTable = 300;
constexpr int32_t kConflictTable = 500;
constexpr int32_t kQBCompanyTable = 700;
// The QBCompany field holding the path of a company's server database; CompanyTableRs follows it
// from the company's row to the file.
constexpr int32_t kServerFilePathField = 705;
constexpr int32_t kCompanyDataTable = 1700;
// The common controls the pages use: the date and time picker.
constexpr uint32_t kDateTimePickerClasses = 0x100;

// Matches the Win32 INITCOMMONCONTROLSEX structure, so the order and width of the two fields are
// fixed, and size must hold the structure's own size when it is passed.
struct CommonControlsInit {
  uint32_t size;
  uint32_t classes;
};

// Points to the object without owning it: the constructor sets it and the destructor clears it.
AP_AdminApp* g_instance = nullptr;
// Stands outside the object because SetAttended is static and is called before the run. Initialize
// reads it only when the server could not start.
bool g_attended = false;

// A record set over the table of a database file ordered by the table's RecId index (its id is
// the table's plus one); create says whether a missing file is made.
NX_Ptr<NX_Recordset> RecIdOrdered(NX_Status& status, const NX_Path& dbPath, int32_t tableId,
                                  bool create) {
  NX_SchemaTable* table = RS_SchemaTableForId(status, SvrSchema, tableId);
  if (!table) return nullptr;
  NX_Ptr<NX_Recordset> set(new NX_Recordset(new NX_Filter(table, tableId + 1)));
  NX_DbDbTableCreate reference(dbPath, create);
  if (!set->Open(status, reference)) {
    // A failed open may leave the status good. The description is set only then, so a more exact
    // reason from Open is kept and the caller never gets null without an explanation.
    if (status.IsGood()) {
      status.SetDescriptionF("Unable to open table '%s' of '%s'.", table->GetName(), dbPath.CStr());
    }
    return nullptr;
  }
  return set;
}

// A dotted IPv4 address as typed: exactly three full stops and no letter (a host name is
// never questioned).
bool LooksLikeAddress(const NX_String& text) {
  // Only the shape counts, not the range of the numbers: "1.2.3" fails with two dots, "pc1.a.b.c"
  // fails at its first letter, and "..." passes.
  int32_t dots = 0;
  for (const char* p = text.c_str(); *p; ++p) {
    if (*p == '.') ++dots;
    if (std::isalpha(static_cast<unsigned char>(*p))) return false;
  }
  return dots == 3;
}

// Writes a value at start; a failure ends the server settings with the status failed.
bool Write(NX_Status& status, const AP_Setting& setting, const char* text) {
  return AP_WriteSetting(status, setting, text);
}

// The default print layouts; a failure is logged and shown.
bool InstallLayouts(NX_Status& status) {
  if (AP_InstallDefaultLayouts(status)) return true;
  // The status stays failed after the box, so PrepareDatabases returns false and the start ends
  // without asking for a second message here.
  LogText(status.Description().c_str());
  MsgBoxNoOwner(status.Description().c_str(), AP_kCaptionAdminMsg, NX_MB_OK);
  return false;
}

}  // namespace

AP_AdminApp::AP_AdminApp() {
  g_instance = this;
}

// The order matters. The sink loses its window first, so that a step still running has no window
// to notify; then the running step is waited for, and only after that are the window and the tray
// icon given up.
AP_AdminApp::~AP_AdminApp() {
  m_sink.SetRefreshWindow(0);
  EndStepsForExit();
  if (m_mainWnd) {
    AP_StopRequest::SetWindow(0);
    // A window still open (a start that ended after it was made) is closed as a frame, which
    // gives up the frame's own reference; the application's goes last.
    if (m_mainWnd->GetHwnd() && plat::IsWindow(m_mainWnd->GetHwnd())) m_mainWnd->CloseAfterRun();
    m_mainWnd->Release();
    m_mainWnd = nullptr;
  }
  m_tray.SetIcon(0, 0);
  // The test keeps an object that is no longer the registered one from clearing the pointer of
  // another that registered after it.
  if (g_instance == this) g_instance = nullptr;
}

AP_AdminApp* AP_AdminApp::Instance() {
  return g_instance;
}

AP_AdminMainWnd* AP_AdminApp::MainWindow() {
  return g_instance ? g_instance->m_mainWnd : nullptr;
}

void AP_AdminApp::MovePreviousWindowState() {
  NX_Status status;
  const NX_String previous = AP_ReadSetting(status, AP_Settings::kPreviousWindowState);
  // The delete has a status of its own, so a former value that cannot be deleted does not stop the
  // copy below, which depends only on the read.
  NX_Status deleteStatus;
  AP_DeleteSetting(deleteStatus, AP_Settings::kPreviousWindowState);
  if (status.IsGood() && !previous.IsEmpty()) {
    AP_WriteSetting(status, AP_Settings::kAdminWindowState, previous.c_str());
  }
}

// Runs in a fixed order: the databases must be ready before the schedule is built from them, and
// the window must exist before the sink, the stop request and the server's event messages can rely
// on it. An early return leaves the status failed, which ends the program.
void AP_AdminApp::Initialize(NX_Status& status) {
  NX_Wnd::SetInstance(GetInstance());
  NX_Wnd::SetFrameWindowClass(AP_kAdminAppName, AP_IDI_ADMIN_LARGE, AP_IDI_ADMIN_SMALL);
  const CommonControlsInit controls{sizeof(CommonControlsInit), kDateTimePickerClasses};
  plat::InitCommonControlsEx(&controls);
  if (!PrepareDatabases(status)) {
    // Covers a false result that came without a reason, so that the program does not go on as if
    // the start had succeeded.
    if (status.IsGood()) status.SetDescription("The databases could not be prepared.");
    return;
  }
  // The desktop layout files the folder lacks; one that cannot be written is logged.
  AP_WriteDesktopLayoutFiles(NX_Path(ProgramFolder(nullptr)));
  // Done before the window is made, because the window's one-second tick starts updates from this
  // schedule.
  CheckMissedBatch();
  m_mainWnd = new AP_AdminMainWnd;
  // This is the application's own reference, apart from the frame's. It keeps the object valid
  // after the window closes, until the destructor releases it.
  m_mainWnd->AddRef();
  m_mainWnd->Create(true);
  m_sink.SetRefreshWindow(m_mainWnd->GetHwnd());
  AP_StopRequest::SetWindow(m_mainWnd->GetHwnd());
  if (m_startInTray) {
    m_mainWnd->GoToTray();
  } else {
    plat::ShowWindow(m_mainWnd->GetHwnd(), GetShowCommand());
    plat::UpdateWindow(m_mainWnd->GetHwnd());
  }
  bool serverFailed = false;
  LoadServerSettings(status, &serverFailed);
  if (status.Failed()) {
    LogText(status.Description().c_str());
    // Only a failed server start can be forgiven, and only when attended. A setting that could not
    // be read or written leaves serverFailed false and ends the start in either case.
    if (serverFailed && g_attended) {
      // The user is there: the Server page shows why, and the server can be mended there.
      ServerAddEvent(status.Description());
      ServerAddEvent("ServerStart() failed.");
      status.Reset();
    } else {
      if (serverFailed) m_serverStartFailure = status.Description();
      MsgBoxNoOwner(status.Description().c_str(), AP_kCaptionAdminMsg, NX_MB_OK);
      return;
    }
  }
  LoadAccelerators(AP_IDR_ACCELERATORS);
}

void AP_AdminApp::LoadSettings(NX_Status&) {
  const NX_Path folder = PTH_AdminFolder();
  m_adminDbPath = folder.JoinChars("TovaloAdmin.mrx");
  m_logPath = folder.JoinChars("TovaloAdmin.log");
  RegisterPaths();
  NX_Status readStatus;
  // Any value but "Maximized" starts in the tray, including an empty one from a first run or a
  // failed read; the read's status is not passed on.
  m_startInTray = AP_ReadSetting(readStatus, AP_Settings::kAdminWindowState) != "Maximized";
  m_toolsEnabled = false;
}

void AP_AdminApp::RegisterPaths() {
  NX_Status status;
  if (!AP_WriteSetting(status, AP_Settings::kAdminDb, m_adminDbPath.CStr())) {
    MsgBoxNoOwner(status.Description().c_str(), AP_kCaptionMarlix, NX_MB_OK);
  }
  NX_Status exeStatus;
  const std::string exe = plat::ModuleFilePath(nullptr);
  if (!AP_WriteSetting(exeStatus, AP_Settings::kAdminExe, exe.c_str())) {
    MsgBoxNoOwner("Unable to set admin exe path into registry", AP_kCaptionMarlix, NX_MB_OK);
  }
  // Only the three names the programs themselves write are reset to "None"; any other text in
  // DbLock is left as it is.
  NX_Status lockStatus;
  const NX_String lock = AP_ReadSetting(lockStatus, AP_Settings::kDbLock);
  if (lock == AP_kLockAdmin || lock == AP_kLockValidator || lock == AP_kLockViewer) {
    if (!AP_WriteSetting(lockStatus, AP_Settings::kDbLock, AP_Settings::kDbLockNone)) {
      MsgBoxNoOwner("Unable to clear DbLock value in registry", AP_kCaptionMarlix, NX_MB_OK);
    }
  }
}

// From the successful acquire on, there is one way out, through DbLockRelease, so neither a failed
// upgrade nor a failed layout install leaves the lock held. A step added here must not return
// before it.
bool AP_AdminApp::PrepareDatabases(NX_Status& status) {
  BuildSchemas();
  if (!DbLockAcquire(status, AP_kLockAtStart, true, false)) {
    NX_String text;
    // The acquire's own text is replaced by one naming the holder, which DbLockOwner looks up
    // afresh.
    MessageTextFormat(text, "ERR_DB_LOCK", {{"user", DbLockOwner()}});
    status.SetMessage(text, "ERR_DB_LOCK");
    MsgBoxNoOwner(status.Description().c_str(), AP_kCaptionDbLocked, NX_MB_OK);
    return false;
  }
  // The layouts are installed only after a good upgrade, and shared user databases are repaired
  // only when both succeeded.
  const bool prepared = UpgradeDatabases(status) && InstallLayouts(status);
  if (prepared) RepairSharedUserDbPaths();
  DbLockRelease();
  return prepared;
}

bool AP_AdminApp::UpgradeDatabases(NX_Status& status) {
  if (DbUpgrade(status)) return true;
  const NX_Path folder = PTH_AdminFolder();
  const NX_String question = FormatString(
      "DbUpgrade() failed with message:\n%s\n\nIf you are unable to resolve the error "
      "preventing\na successful upgrade of the Tovalo databases then\nit is recommended that "
      "you allow me to delete all\nfiles with a MRX extension from the folder:\n   %s\n\nClick "
      "YES to attempt to delete files.",
      status.Description().c_str(), folder.CStr());
  if (MsgBoxNoOwner(question.c_str(), AP_kCaptionUpgradeFailed, NX_MB_YESNO) != NX_IDYES) {
    LogPrintf("*** User elects not to allow delete of *.mrx files. ***");
    // The status still carries the upgrade's error, which becomes the reason the start ends.
    return false;
  }
  // The upgrade's error is already in the question's text. It must be cleared here, or a
  // successful move would still return with a failed status.
  status.Reset();
  NX_Path movedTo;
  if (AP_MoveDatabasesAside(status, NX_Date(), &movedTo)) return true;
  LogText(status.Description().c_str());
  const NX_String failed = FormatString(
      "Attempt to delete files failed.\n\nIt is suggested you remove any MRX files from:\n   "
      "%s\nmanually using Windows Explorer and then restart TovaloAdmin.",
      folder.CStr());
  MsgBoxNoOwner(failed.c_str(), AP_kCaptionUpgradeFailed, NX_MB_YESNO);
  return false;
}

void AP_AdminApp::SetAttended(bool attended) {
  g_attended = attended;
}

void AP_AdminApp::LoadServerSettings(NX_Status& status) {
  LoadServerSettings(status, nullptr);
}

// Each read is made only while the status is good, so the first failure is the one reported and
// nothing is written from incomplete settings. serverFailed may be null, and is set only when
// ServerStart itself fails.
void AP_AdminApp::LoadServerSettings(NX_Status& status, bool* serverFailed) {
  NX_String local = AP_ReadSetting(status, AP_Settings::kServerHostLocalAddr);
  const NX_String remote =
      status.IsGood() ? AP_ReadSetting(status, AP_Settings::kServerHostRemoteAddr) : NX_String();
  const NX_String port =
      status.IsGood() ? AP_ReadSetting(status, AP_Settings::kServerHostPort) : NX_String();
  const NX_String autoStart =
      status.IsGood() ? AP_ReadSetting(status, AP_Settings::kServerAutoStart) : NX_String();
  if (status.Failed()) return;

  const NX_String pc = LocalHostAddress();
  if (local.IsEmpty()) {
    LogPrintf("No Server_HostLocalAddr in registry - setting from IpConfig('%s')", pc.c_str());
    if (!Write(status, AP_Settings::kServerHostLocalAddr, pc.c_str())) return;
    local = pc;
  }
  // A "No" stores nothing, so the question returns at the next start while the two addresses still
  // differ.
  if (local != pc && LooksLikeAddress(local)) {
    const NX_String question = FormatString(
        "TovaloAdmin detects that the current HostLocalAddress\nfor the Server is different than "
        "the current\nsetting of this computers HostLocalAddress.\n\n    Server setting:   '%s'\n"
        "    PC setting:            '%s'\n\nI can change the Server setting to '%s'\nat this "
        "time if you like.\n\nThe changed settings will *need* to be made to\nall devices that "
        "sync with this PC.\n\nChange to *all* devices *can* be made *manually*\nby edit in the "
        "'Sync To Server' screen on the\ndevice.\n\nSending the changed settings to PocketPC "
        "devices\n*can* be performed by cradling EACH device and\nusing the upgrade button on the "
        "User screen.\n   TovaloAdmin->User->Upgrade/Install\n\nSending the changed settings to "
        "Palm devices\n*will* be performed on next HotSync.\n\nYes - to change Server "
        "HostLocalAddress.\nNo  - to leave as is.",
        local.c_str(), pc.c_str(), pc.c_str());
    if (MsgBoxNoOwner(question.c_str(), AP_kCaptionAdminMsg, NX_MB_YESNO) == NX_IDYES) {
      if (!Write(status, AP_Settings::kServerHostLocalAddr, pc.c_str())) return;
      // The remote address follows only if it was the same as the old local one; a separate
      // outside address is kept. The comparison needs the old value, so local is changed after it.
      if (remote == local && !Write(status, AP_Settings::kServerHostRemoteAddr, pc.c_str())) {
        return;
      }
      local = pc;
    }
  }
  if (port.IsEmpty()) {
    LogPrintf("No Server_HostPort in registry - setting to default (8327).");
    if (!Write(status, AP_Settings::kServerHostPort, AP_Settings::kDefaultServerPort)) return;
  }
  if (autoStart.IsEmpty()) {
    LogPrintf("No Server_AutoStart in registry - setting to default (1).");
    if (!Write(status, AP_Settings::kServerAutoStart, "1")) return;
  }
  // autoStart still holds what was read, so an empty value counts as on, in line with the default
  // "1" just written. Any other value, such as "0", leaves the server off.
  if (autoStart == "1" || autoStart.IsEmpty()) {
    ServerAddEvent("AutoStarted server on app startup.");
    if (!ServerStart(status) && serverFailed) *serverFailed = true;
  } else {
    LogPrintf("AutoStart server NOT enabled on app startup.");
  }
}

NX_String AP_AdminApp::DbLockOwner() {
  NX_Status status;
  const NX_String mark = AP_ReadSetting(status, AP_Settings::kDbLock);
  if (status.Failed()) return NX_String();
  if (mark != AP_Settings::kDbLockNone) return mark;
  SemaphoreLock& lock = DbLock();
  // With a hold count above zero this process is the holder, so the try is skipped and the
  // recorded name is read instead.
  if (lock.HoldCount() == 0) {
    // Not held here: a try that takes it proves it free, whatever name a holder that died left
    // behind. The try writes no name.
    if (lock.Acquire()) {
      lock.Release();
      return AP_Settings::kDbLockNone;
    }
  }
  const NX_String holder = DbLockReadProcess(status);
  return status.IsGood() ? holder : NX_String();
}

NX_Ptr<NX_Recordset> AP_AdminApp::UserConfigRs(NX_Status& status) {
  return RecIdOrdered(status, PTH_TovaloAdminDbPath(), kUserConfigTable, false);
}

NX_Ptr<NX_Recordset> AP_AdminApp::QBCompanyRs(NX_Status& status) {
  return RecIdOrdered(status, PTH_TovaloAdminDbPath(), kQBCompanyTable, true);
}

NX_Ptr<NX_Recordset> AP_AdminApp::ConflictRs(NX_Status& status) {
  return RecIdOrdered(status, PTH_TovaloAdminDbPath(), kConflictTable, true);
}

NX_Ptr<NX_Recordset> AP_AdminApp::CompanyDataRs(NX_Status& status, const NX_Path& serverDbPath,
                                                int32_t recId) {
  NX_Ptr<NX_Recordset> set = RecIdOrdered(status, serverDbPath, kCompanyDataTable, true);
  // RecId 0 means no particular record: the set is returned open, without a search.
  if (!set || recId == 0) return set;
  if (!set->FindRecId(status, recId)) {
    // A search that fails with a good status means the record does not exist; a read error keeps
    // its own text.
    if (status.IsGood()) {
      NX_String text;
      MessageTextFormat(text, "ERR_QB_COMPANY_REC");
      status.SetMessage(text, "ERR_QB_COMPANY_REC");
    }
    return nullptr;
  }
  return set;
}

// Goes from the company's RecId to its QBCompany row, from there to the server database's path,
// and opens the table in that file. Each stage returns null with the reason in the status.
NX_Ptr<NX_Recordset> AP_AdminApp::CompanyTableRs(NX_Status& status, int32_t companyRecId,
                                                 int32_t tableId) {
  NX_Ptr<NX_Recordset> companies = QBCompanyRs(status);
  if (!companies) return nullptr;
  if (!companies->FindRecId(status, companyRecId)) {
    if (status.IsGood()) {
      status.SetDescriptionF("Company with RecId(%d) not found in TovaloAdmin.mrx.",
                             static_cast<int>(companyRecId));
    }
    return nullptr;
  }
  const NX_Path serverDbPath(companies->FieldText(kServerFilePathField));
  NX_SchemaTable* table = RS_SchemaTableForId(status, SvrSchema, tableId);
  NX_Ptr<NX_Recordset> set = table ? RS_RsForTable(status, serverDbPath, table, -1) : nullptr;
  if (!set) return nullptr;
  // Callers may read fields at once, so a set that could not be placed on its first record is not
  // handed out.
  set->MoveFirst(status);
  return status.IsGood() ? set : nullptr;
}

NX_String AP_AdminApp::VersionText() {
  return NX_VersionInfo().ProductVersion();
}

NX_String AP_AdminApp::BuildDateText() {
  return NX_VersionInfo().BuildDate();
}
