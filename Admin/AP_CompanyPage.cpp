// The Company page: choosing, applying, reverting and removing companies.
#include "Admin/AP_CompanyPage.h"

#include <string>
#include <utility>
#include <vector>

#include "Admin/AP_AdminApp.h"
#include "Admin/AP_AdminEdition.h"
#include "Admin/AP_AdminMainWnd.h"
#include "Admin/AP_CompanyItemsPage.h"
#include "Admin/AP_QBLauncher.h"
#include "Admin/AP_UserPage.h"
#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_Db.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageText.h"
#include "NX_Common_V1/NX_RecordCsv.h"
#include "datamodel/AP_RegistrySettings.h"
#include "datamodel/AP_DbValidator.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/DbLock.h"
#include "datamodel/DbPaths.h"
#include "datamodel/DbUpgrade.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_profile.h"
#include "platform/os/plat_registry.h"
#include "platform/os/plat_clock.h"
#include "platform/qb/plat_qb.h"
#include "platform/qb/plat_qb_codes.h"
#include "platform/win/plat_cursor.h"
#include "platform/win/plat_filedlg.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_window.h"
#include "sync/DbWorkGuard.h"
#include "sync/QbQuery.h"

namespace {

// Ids by which the code below looks up fields: 701 to 713 belong to the company record, 1701 and
// 1709 to the company data row, 306 to 318 to a user record, and 501 and 506 to a conflict.
constexpr int32_t kQBCompanyTable = 700;
constexpr int32_t kRecId = 701;
constexpr int32_t kServerFilePath = 705;
constexpr int32_t kLastReadDateTime = 707;
constexpr int32_t kCompanyName = 708;
constexpr int32_t kQuickbooksFilePath = 704;
constexpr int32_t kSyncFlags = 702;
constexpr int32_t kHeaderRecId = 703;
constexpr int32_t kLogFilePath = 706;
constexpr int32_t kSyncMethod = 709;
constexpr int32_t kSyncResolution = 710;
constexpr int32_t kAutoFrequency = 711;
constexpr int32_t kAutoInterval = 712;
constexpr int32_t kBarcode = 713;
constexpr int32_t kCompanyDataTable = 1700;
constexpr int32_t kCompanyDataRecId = 1701;
constexpr int32_t kCompanyDataName = 1709;
constexpr int32_t kUserFilePath = 306;
constexpr int32_t kUserCompanyRecId = 307;
constexpr int32_t kUserCompanyRecIdPda = 308;
constexpr int32_t kUserCompanyName = 310;
constexpr int32_t kUserLastSync = 318;
constexpr int32_t kConflictRecId = 501;
constexpr int32_t kConflictCompanyRecId = 506;

constexpr const char* kCaptionMsg = "Tovalo Admin Msg";
// The page actions' hold and how long an action waits for it.
constexpr const char* kPageHolder = "TovaloAdmin";
constexpr const char* kRemoveHolder = "Tovalo Admin Remove";
constexpr const char* kDbCheckHolder = "Tovalo Admin DbCheck";
constexpr int32_t kHoldWaitMillis = 5000;
// How long Add lets the accounting program settle once its window shows.
constexpr int64_t kProgramSettleMillis = 5000;

// In the order of m_pages: OnInitDialog pairs title and page by position, so a page moved in the
// constructor needs its title moved here.
const char* const kSubTabTitles[AP_CompanyPage::kSubPageCount] = {
    "Details", "Barcodes", "Items", "Sync Res", "Sync Method", "Users"};

// An empty path counts as absent, so callers can pass a record's path field without checking it
// first.
bool FileExists(const NX_String& path) {
  return !path.IsEmpty() && NX_File(NX_Path(path), "rb").Exists();
}

// The box belongs to the main window when there is one and to no window otherwise. The result is
// the button's id, which callers compare with IDOK or IDYES.
int32_t Box(const NX_String& text, const char* caption, uint32_t kind) {
  return plat::MessageBox(AP_AdminApp::MainWindow() ? AP_AdminApp::MainWindow()->GetHwnd() : 0,
                          text.c_str(), caption, kind);
}

// The hourglass while it lives, then the arrow.
class WaitCursor {
 public:
  WaitCursor() { plat::SetCursor(plat::LoadCursor(0, plat::IDC_WAIT)); }
  // A copy would bring the arrow back when it died, while the original was still waiting.
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  ~WaitCursor() { plat::SetCursor(plat::LoadCursor(0, plat::IDC_ARROW)); }
};

// Called after work with QuickBooks, whose window may be in front by then, so that the next prompt
// is seen. Without a main window nothing happens.
void BringMainWindowForward() {
  if (AP_AdminMainWnd* main = AP_AdminApp::MainWindow()) {
    plat::SetForegroundWindow(main->GetHwnd());
    plat::SetFocus(main->GetHwnd());
  }
}

constexpr const char* kNoCompanyNameText =
    "The company file is not reporting a company name.\n\nIf there is no company name setup "
    "within QuickBooks then this is not\nan issue.  However if you have setup your QuickBooks "
    "file with a\ncompany name then you may be the victim of a known bug within some\nQuickBooks "
    "files.\n\nThe good news is that Intuit have advised us that there is a fix\nthat works most "
    "times.\n\n  1: Open the company in QuickBooks\n  2: Under the File menu choose Easystep "
    "Interview\n  3: Go through the entire interview choosing No when asked if you\n     want to "
    "add accounts, have customers with balances, etc...\n  4: After finishing the entire "
    "interview click Leave to\n     close the interview\n  5: Close the company file\n  6: "
    "Re-open the company file\n\nFor now Tovalo will display the company file name in "
    "place\nof the company name.";

}  // namespace

// Works in two steps: a setting names the registry key, and that key's Path value holds the
// program's path. The output is written only on success; an unreadable or empty setting or an
// absent value gives false and leaves it as it was.
bool AP_QBProgramPath(NX_Path* program) {
  NX_Status status;
  const NX_String key = AP_ReadSetting(status, AP_Settings::kQBRegKey);
  plat::RegistryValue path;
  if (status.Failed() || key.IsEmpty() ||
      plat::RegistryStore::Desktop().GetValue(key.c_str(), "Path", &path) != plat::kErrorSuccess) {
    return false;
  }
  *program = NX_Path(path.data.c_str());
  return true;
}

// Suggests the company file named under DataFile in the PREFS section of qbw.ini, which is looked
// for in the program's own folder. Without such an entry the program's path takes its place, so
// the dialog starts in the program's folder. If the program's path is unknown, both parts stay as
// they were constructed.
AP_CompanyFileStart AP_CompanyFileDialogStart() {
  AP_CompanyFileStart start;
  NX_Path program;
  if (!AP_QBProgramPath(&program)) return start;
  const std::string programText = program.CStr();
  const NX_Path ini = NX_Path(program.Folder()).JoinChars("qbw.ini");
  std::string chosen = plat::GetPrivateProfileString("PREFS", "DataFile", "", ini.CStr());
  if (chosen.empty()) chosen = programText;
  const NX_Path file(chosen.c_str());
  start.folder = file.Folder();
  // FileName leaves the extension out, so it is added back: Books.qbw arrives as Books and then
  // .qbw.
  start.fileName = file.FileName();
  start.fileName += file.Extension();
  return start;
}

AP_CompanyPage::AP_CompanyPage(NX_Wnd* parent)
    : NX_TabCtrlPage(parent, AP_IDD_COMPANY_PAGE),
      m_tabs(this),
      m_combo(this),
      m_apply(this),
      m_cancel(this),
      m_close(this),
      m_add(this),
      m_remove(this),
      m_batch(this) {
  // The sub-pages live as long as this object. DeInit only detaches the tabs, so OnInitDialog can
  // add the same pages again when OnDbCheck brings the page back.
  m_pages[0] = std::make_unique<AP_CompanyDetailsPage>(this);
  m_pages[1] = std::make_unique<AP_CompanyBarcodesPage>(this);
  m_pages[2] = std::make_unique<AP_CompanyItemsPage>(this);
  m_pages[3] = std::make_unique<AP_CompanySyncResPage>(this);
  m_pages[4] = std::make_unique<AP_CompanySyncMethodPage>(this);
  m_pages[5] = std::make_unique<AP_CompanyUsersPage>(this);
}

AP_CompanyPage::~AP_CompanyPage() {
  DeInit();
}

bool AP_CompanyPage::OnInitDialog() {
  NX_Status status;
  NX_SchemaTable* table = SvrSchema.FindTableById(kQBCompanyTable);
  auto companies = std::make_unique<NX_BoundRecordset>(new NX_Filter(table, kQBCompanyTable + 1));
  NX_DbDbTableCreate reference(PTH_TovaloAdminDbPath(), true);
  // On failure the record set is not kept and no control is attached. Methods such as SaveChanges,
  // AddCompany and CompanyRemove test m_companies and leave early.
  if (!companies->Open(status, reference)) {
    LogPrintf("*** The company page cannot open its companies: %s ***", status.Description().c_str());
    return true;
  }
  m_companies = std::move(companies);
  const plat::HWND page = GetHwnd();
  m_combo.Attach(plat::GetDlgItem(page, AP_IDC_COMPANY_COMBO));
  m_apply.Attach(plat::GetDlgItem(page, AP_IDC_COMPANY_APPLY));
  m_cancel.Attach(plat::GetDlgItem(page, AP_IDC_COMPANY_CANCEL));
  m_close.Attach(plat::GetDlgItem(page, AP_IDC_COMPANY_CLOSE));
  m_add.Attach(plat::GetDlgItem(page, AP_IDC_COMPANY_ADD));
  m_remove.Attach(plat::GetDlgItem(page, AP_IDC_COMPANY_REMOVE));
  m_batch.Attach(plat::GetDlgItem(page, AP_IDC_COMPANY_BATCH));
  m_combo.ResetContent();

  const int32_t count = m_companies->GetCount(status);
  if (count > 0) {
    for (int32_t position = 0; position < count; ++position) {
      m_companies->MoveTo(status, position);
      // The entry carries the company's record id, which SelectedCompanyRecId reads back. Entries
      // are added in record order, so m_selectedIndex serves both as combo index and as record
      // position.
      m_combo.AddItem(m_companies->FieldText(kCompanyName).c_str(), m_companies->FieldI32(kRecId));
    }
    // The remembered index can lie past the end when there are fewer companies than before: index
    // 3 with three companies falls back to 0.
    if (m_selectedIndex >= count) m_selectedIndex = 0;
    m_companies->MoveTo(status, m_selectedIndex);
  } else {
    // With no company stored, a new unsaved record stands in. IsNew then tells that the company
    // controls are to be hidden, and AddCompany cancels this record before it starts its own.
    m_companies->AddNew(status);
  }
  const bool pending = m_companies->IsNew();
  // The selection must stand before a sub-page comes up: the items page asks for
  // SelectedCompanyRecId while its dialog starts, and the answer 0 would leave its lists empty.
  if (!pending) m_combo.SetCurSel(m_selectedIndex);
  m_tabs.Attach(plat::GetDlgItem(page, AP_IDC_COMPANY_TABS));
  for (int32_t i = 0; i < kSubPageCount; ++i) {
    m_tabs.AddPage(kSubTabTitles[i], i, m_pages[static_cast<size_t>(i)].get());
  }
  m_tabs.SelectPage(m_selectedTab);
  if (!pending) {
    ShowCompanyControls();
    m_combo.SetCurSel(m_selectedIndex);
    // Puts the record set on the selected company and refreshes the sub-page, as a choice by the
    // user would.
    OnCompanySelected();
  } else {
    HideCompanyControls();
  }
  return NX_TabCtrlPage::OnInitDialog();
}

void AP_CompanyPage::DeInit() {
  m_tabs.Detach();
  m_combo.Detach();
  for (NX_Button* button : {&m_apply, &m_cancel, &m_close, &m_add, &m_remove, &m_batch}) {
    button->Detach();
  }
  // The record set goes last, because the items page's bindings live in it and refer to that
  // page's combos and texts.
  m_companies.reset();
}

void AP_CompanyPage::Refresh() {
  if (!GetHwnd()) return;
  // Only the users tab is refreshed from here; the other tabs keep what they show, with any
  // changes not yet applied.
  if (m_tabs.CurrentIndex() == AP_kCompanyUsersTab) RefreshSubPage();
}

void AP_CompanyPage::RefreshSubPage() {
  if (NX_TabCtrlPage* page = m_tabs.PageAt(m_tabs.CurrentIndex())) {
    // A sub-page whose dialog has no window has nothing to refresh.
    if (page->GetHwnd()) page->Refresh();
  }
}

// --- database check and rebuild ------------------------------------------------------------

namespace {

// Holds the check set through AP_SetDbCheckRunner. While it is empty, RunDbCheck uses
// AP_DbValidator. The static is made on first use, so the setter can be called at any point of the
// start-up.
AP_DbCheckRunner& DbCheckRunner() {
  static AP_DbCheckRunner runner;
  return runner;
}

AP_DbCheckResult RunDbCheck(NX_Status& status) {
  if (DbCheckRunner()) return DbCheckRunner()(status);
  AP_DbValidator validator;
  AP_DbCheckResult result;
  // The check counts as completed only when Run returns true and the status is good as well. The
  // error count and the damage flag are taken over in either case, since OnDbCheck also uses the
  // flag after an unfinished check.
  result.completed = validator.Run(status) && status.IsGood();
  result.errors = validator.ErrorCount();
  result.adminDbDamaged = validator.AdminDbHasErrors();
  return result;
}

}  // namespace

void AP_SetDbCheckRunner(AP_DbCheckRunner runner) {
  DbCheckRunner() = std::move(runner);
}

// Checks the databases and, if the user agrees, rebuilds them. It waits until nobody uses them,
// runs the check under a hold and a lock, and offers the rebuild when errors were found or the
// check could not finish. RemoveDataFiles then deletes the data files. With an intact
// administration database a batch is started for each company; with a damaged one that file is
// deleted too, and the user has to attach companies and users again.
void AP_CompanyPage::OnDbCheck() {
  AP_AdminApp* app = AP_AdminApp::Instance();
  // Lock owner and busy state are read afresh on each round, and both must be free to go on. The
  // box names the lock's owner if there is one and otherwise the busy holder; Cancel ends the
  // check.
  for (;;) {
    const NX_String owner = app->DbLockOwner();
    NX_Status busy;
    if (owner == "None" && !app->IsBusy(busy)) break;
    const NX_String holder = owner == "None" ? app->BusyHolder() : owner;
    if (Box(FormatString("Process %s is seems to be accessing the databases.\n\n\nClick OK to retry.",
                         holder.c_str()),
            "Databases In Use", plat::MB_OKCANCEL) != plat::IDOK) {
      return;
    }
  }
  const NX_String report = NX_String((plat::WorkFolder() + "/TovaloDbCheckReport.txt").c_str());
  if (Box(FormatString(
              "The database validation routine will perform an integrity check\nof all databases "
              "including TovaloAdmin.mrx, Company(s).mrx and\nCompany_User(s).mrx\n\nThe routine "
              "takes a few minutes to complete and presents a\nmessage box detailing the result of "
              "the check.\n\nThe following report file will also be created:\n    %s\n\nShould "
              "errors be detected a course of action to fix may\nalso be presented.\n\nClick Ok  "
              "   to proceed with the check.\nClick Cancel to cancel this action.",
              report.c_str()),
          "Database Validation Routine", plat::MB_OKCANCEL) != plat::IDOK) {
    LogPrintf("DbCheck - User decides not to run test.");
    return;
  }
  LogPrintf("DbCheck run started.");
  NX_Status status;
  // The page hold and the lock stay held through the rebuild's deletions.
  DbWorkHold hold(status, kDbCheckHolder, kHoldWaitMillis);
  if (!hold.Held()) {
    Box(status.Description(), kCaptionMsg, plat::MB_OK);
    return;
  }
  if (!DbLockAcquire(status, kDbCheckHolder, true, false)) return;
  AP_DbCheckResult result;
  if (AP_WriteSetting(status, AP_Settings::kDbLock, "TovaloDbValidator")) {
    result = RunDbCheck(status);
    // The setting is put back with a status of its own, so that a failure of the check stays in
    // status for the message below.
    NX_Status reset;
    AP_WriteSetting(reset, AP_Settings::kDbLock, "None");
  }
  DbLockRelease();
  int32_t errors = result.errors;
  const bool adminDamaged = result.adminDbDamaged;
  NX_String failure;
  if (!result.completed || status.Failed()) {
    // A check that could not finish met damage it could not read past, the commonest kind: the
    // rebuild is offered all the same (the administration database goes too when the check
    // stopped inside it).
    failure = status.Failed() ? status.Description() : NX_String("The check did not complete.");
    LogPrintf("DbCheck failed; will Reset() status for cleanup; %s", failure.c_str());
    Box(failure, "DbCheck Failed", plat::MB_OK);
    // The loops in RemoveDataFiles run only while the status is good, so the failure of the check
    // is cleared once its text has been kept in failure.
    status.Reset();
    errors = 0;
  } else if (errors == 0) {
    LogPrintf("DbCheck run completed - no errors detected.");
    Box("No errors were detected.", "Databases Ok", plat::MB_OK);
    return;
  }
  const NX_String unfinished =
      failure.IsEmpty() ? NX_String() : FormatString("The check could not finish: %s\n\n", failure.c_str());
  if (Box(unfinished + FormatString(
              "%ld errors were detected.\n\nReport file contains detailed description:\n   %s\n\n"
              "The suggested repair in this instance is to\nperform a rebuild of the affected "
              "files.\n\nThe rebuild will also prepare the repaired files\nfor the Pda "
              "devices...HOWEVER...the repair WILL\ndelete any Invoices, Purchase Orders and "
              "other\nchanges and transactions not yet sent to\nQuickBooks from the Pdas.  "
              "Suggested is that\nyou copy or print any such detail from the Pdas\nfor later "
              "re-entry.\n\nThis database check routine can be run at any\ntime.\n\nClick Ok     "
              "to proceed to rebuild the files.\nClick Cancel to return to TovaloAdmin.",
              static_cast<long>(errors), report.c_str()),
          "Database Check Result", plat::MB_OKCANCEL) != plat::IDOK) {
    LogPrintf("User decides not to rebuild databases.");
    return;
  }
  if (!RemoveDataFiles(status, adminDamaged)) {
    LogPrintf("%s", status.Description().c_str());
    Box(FormatString(
            "Remove of files failed with the following error:\n   %s\n\nPlease close TovaloAdmin "
            "and delete all '*.mrx'\nfiles from the Program Files\\Marlix\\Tovalo folder\nusing "
            "Windows Explorer.\n\nThen restart TovaloAdmin and re-attach Company\nand Users.\nThen "
            "click Company->SyncMethod->CommitChanges to start\nrebuild.",
            status.Description().c_str()),
        "Remove Files Failed", plat::MB_OK);
    return;
  }
  // The company and user records are still there, so each company can be read again from
  // QuickBooks without being attached anew.
  if (!adminDamaged) {
    LogPrintf("TovaloAdmin.mrx was ok - Starting batch builds.");
    NX_Ptr<NX_Recordset> companies = app->QBCompanyRs(status);
    // The ids are gathered and the record set is let go before a batch is started, so no batch
    // starts while this walk has the company table open.
    std::vector<int32_t> recIds;
    if (companies) {
      for (companies->MoveFirst(status); status.IsGood() && !companies->IsEOF();
           companies->MoveNext(status)) {
        LogPrintf("Starting batch build for '%s'.", companies->FieldText(kServerFilePath).c_str());
        recIds.push_back(companies->FieldI32(kRecId));
      }
    }
    companies = nullptr;
    if (status.Failed()) {
      LogPrintf("Batch rebuild failed.");
      Box(status.Description(), kCaptionMsg, plat::MB_OK);
      return;
    }
    if (AP_AdminMainWnd* main = AP_AdminApp::MainWindow()) main->Tabs().SelectPage(AP_kStatusPageIndex);
    // Queued in table order; the batch engine runs them one after another.
    for (int32_t recId : recIds) {
      app->CancelScheduledUpdate(recId);
      app->StartBatch(recId);
    }
    return;
  }
  LogPrintf("There were errors in TovaloAdmin.mrx");
  // The page's own record set has the administration database open, so it must be let go before
  // the file can be deleted.
  DeInit();
  const NX_Path adminDb = PTH_TovaloAdminDbPath();
  NX_Status deletion;
  // The file is looked for again after the deletion, so one that is still there counts as a
  // failure even when the deletion reported success.
  if (!DeleteDatabaseFile(deletion, adminDb) || FileExists(adminDb.ToString())) {
    LogPrintf("Delete of file '%s' failed - user requested to delete via Windows Explorer.",
              adminDb.CStr());
    Box(FormatString(
            "Unable to remove file:\n   %s\n\nThe file is probably held open by TovaloAdmin.\n\n"
            "Please close TovaloAdmin and remove the file\nusing Windows Explorer; then restart "
            "TovaloAdmin,\nand re-attach Company and Users.\n\nAfter re-attach of Company and "
            "Users click\nCompany->SyncMethod->CommitChanges to start rebuild.",
            adminDb.CStr()),
        "File In Use", plat::MB_OK);
    // DeInit took away the record set and the controls, so the page has to be set up again even
    // though the file is still there.
    OnInitDialog();
    if (AP_UserPage* users = UserPage()) users->RefreshDeviceUsers();
    Refresh();
    return;
  }
  OnInitDialog();
  if (AP_UserPage* users = UserPage()) users->RefreshDeviceUsers();
  Refresh();
  LogPrintf("Deleted file '%s' ok.", adminDb.CStr());
  app->CheckMissedBatch();
  if (AP_AdminMainWnd* main = AP_AdminApp::MainWindow()) main->RefreshPage(0);
  Box("\nThe Database cleanup routine has detached TovaloAdmin\nfrom your QuickBooks company "
      "file.\n\nTo complete the rebuild:\n - Click Add to re-attach your QuickBooks company.\n - "
      "Then attach users to the company.\n - Click Company->SyncMethod->CommitChanges to start "
      "rebuild.\n\nAfter rebuild is complete perform a sync to send\nthe rebuilt data to the Pda.",
      "Cleanup Success", plat::MB_OK);
}

AP_UserPage* AP_CompanyPage::UserPage() {
  AP_AdminMainWnd* main = AP_AdminApp::MainWindow();
  // The user page is expected at tab index 1. With no main window or another kind of page there
  // the result is null, which callers test.
  return main ? dynamic_cast<AP_UserPage*>(main->Tabs().PageAt(1)) : nullptr;
}

// Deletes the companies' server databases, then the users' databases with their .snc companions,
// then the conflict records. The first failure ends it and what is already deleted stays deleted.
// Since an absent file counts as removed, a later run passes over those files and carries on.
bool AP_CompanyPage::RemoveDataFiles(NX_Status& status, bool adminDbDamaged) {
  AP_AdminApp* app = AP_AdminApp::Instance();
  const auto remove = [&](const NX_String& path) {
    if (!FileExists(path)) return true;
    LogPrintf("Removing file '%s'", path.c_str());
    return DeleteDatabaseFile(status, NX_Path(path));
  };
  {
    NX_Ptr<NX_Recordset> companies = app->QBCompanyRs(status);
    if (!companies) return false;
    for (companies->MoveFirst(status); status.IsGood() && !companies->IsEOF();
         companies->MoveNext(status)) {
      if (!remove(companies->FieldText(kServerFilePath))) return false;
    }
    if (status.Failed()) return false;
  }
  {
    NX_Ptr<NX_Recordset> users = app->UserConfigRs(status);
    if (!users) return false;
    for (users->MoveFirst(status); status.IsGood() && !users->IsEOF(); users->MoveNext(status)) {
      const NX_String userFile = users->FieldText(kUserFilePath);
      if (!remove(userFile)) return false;
      if (!userFile.IsEmpty()) {
        // The companion has the user file's name with another extension: user1.mrx goes with
        // user1.snc. An empty path is skipped, because it has no name to derive one from.
        NX_Path companion(userFile);
        companion.SetExtension(".snc");
        if (!remove(companion.ToString())) return false;
      }
    }
    if (status.Failed()) return false;
  }
  // OnDbCheck deletes the whole administration database in this case, and the conflict records go
  // with it.
  if (adminDbDamaged) {
    LogPrintf("TovaloAdmin.mrx has errors so no attempt to remove Conflict records.");
    return true;
  }
  LogPrintf("Removing Conflict records.");
  NX_Ptr<NX_Recordset> conflicts = app->ConflictRs(status);
  if (!conflicts) return false;
  // The record ids are gathered first and deleted in a second loop, so that no record is removed
  // from under the walk through the set.
  std::vector<int32_t> doomed;
  const int32_t count = conflicts->GetCount(status);
  if (count > 0) {
    for (conflicts->MoveFirst(status); status.IsGood() && !conflicts->IsEOF();
         conflicts->MoveNext(status)) {
      doomed.push_back(conflicts->FieldI32(kConflictRecId));
    }
  }
  for (int32_t recId : doomed) {
    if (!conflicts->FindRecId(status, recId) || !conflicts->Delete(status)) {
      // A lookup can find nothing without setting an error. The description gives the caller's
      // message box a text in that case, while an existing error is kept.
      if (status.IsGood()) status.SetDescriptionF("Conflict %d could not be deleted.", static_cast<int>(recId));
      return false;
    }
  }
  return status.IsGood();
}

bool AP_CompanyPage::OnCommand(plat::WPARAM id) {
  const int32_t control = plat::LOWORD(id);
  const int32_t code = plat::HIWORD(id);
  // The combo is handled apart because its notification is CBN_SELCHANGE, while the buttons answer
  // only to BN_CLICKED. In both cases the base class gets the command afterwards.
  if (control == AP_IDC_COMPANY_COMBO) {
    if (code == plat::CBN_SELCHANGE) OnCompanySelected();
  } else if (code == plat::BN_CLICKED) {
    switch (control) {
      case AP_IDC_COMPANY_ADD:
        AddCompany();
        break;
      case AP_IDC_COMPANY_REMOVE:
        OnRemove();
        break;
      case AP_IDC_COMPANY_APPLY:
        SaveChanges();
        break;
      case AP_IDC_COMPANY_CANCEL:
        DiscardChanges();
        break;
      case AP_IDC_COMPANY_DB_CHECK:
        OnDbCheck();
        break;
      case AP_IDC_COMPANY_CLOSE:
        // The window closes only when there were no changes, or when they have been stored or
        // dropped. A failed save keeps it open.
        if (ConfirmLeaveRecord()) {
          if (AP_AdminMainWnd* main = AP_AdminApp::MainWindow()) main->Close(0);
        }
        break;
      default:
        break;
    }
  }
  return NX_TabCtrlPage::OnCommand(id);
}

void AP_CompanyPage::ShowCompanyControls() {
  m_tabs.Show(true);
  m_tabs.Enable(true);
  for (NX_Button* button : {&m_apply, &m_cancel, &m_remove}) button->Show(true);
  // The batch button is hidden here as well as in HideCompanyControls, so it stays out of sight in
  // both states.
  m_batch.Show(false);
}

void AP_CompanyPage::HideCompanyControls() {
  m_tabs.Show(false);
  m_tabs.Enable(false);
  for (NX_Button* button : {&m_apply, &m_cancel, &m_remove, &m_batch}) button->Show(false);
}

// The result 0 stands for no selection, and ReturnToSelected, CompanyRemove and the items page
// test for it.
int32_t AP_CompanyPage::SelectedCompanyRecId() {
  const int32_t selected = m_combo.GetCurSel();
  return selected < 0 ? 0 : static_cast<int32_t>(m_combo.GetItemData(selected));
}

bool AP_CompanyPage::OnCompanySelected() {
  // The record set still stands on the company being left, although the combo already shows the
  // new one. Changes must therefore be settled before FindRecId moves away, or they would be lost
  // or stored in the wrong record.
  if (!ConfirmLeaveRecord()) return false;
  const int32_t selected = m_combo.GetCurSel();
  if (selected < 0 || !m_companies) return false;
  m_selectedIndex = selected;
  NX_Status status;
  if (!m_companies->FindRecId(status, SelectedCompanyRecId()) || status.Failed()) return false;
  RefreshSubPage();
  return true;
}

// Returns true when the current record may be left: nothing changed, or the user's answer has been
// carried out. False means that the save failed; the changed flag then stays set, so the question
// comes again at the next attempt.
bool AP_CompanyPage::ConfirmLeaveRecord() {
  if (!m_companies || !IsDataChanged()) return true;
  NX_Status status;
  // With no stored company there is only the unsaved record from OnInitDialog, for which no
  // question is asked.
  if (m_companies->GetCount(status) <= 0) return true;
  const int32_t answer =
      Box("The current record has changed, do you wish to save the changes?", kCaptionMsg,
          plat::MB_YESNO | plat::MB_ICONQUESTION);
  if (answer == plat::IDYES) {
    LogPrintf("Company '%s' - Updated", m_companies->FieldText(kCompanyName).c_str());
    if (!ApplyChanges(status)) {
      Box(status.Description(), kCaptionMsg, plat::MB_OK);
      return false;
    }
  } else {
    // What the controls show of the changes is dropped with them.
    m_companies->ShowRecord(true);
  }
  SetDataChanged(false);
  return true;
}

void AP_CompanyPage::SaveChanges() {
  if (!m_companies) return;
  LogPrintf("Company '%s' - Updated", m_companies->FieldText(kCompanyName).c_str());
  NX_Status status;
  if (!ApplyChanges(status)) {
    // The base class is told only after the write has succeeded, so a failed Apply ends here with
    // its message.
    Box(status.Description(), kCaptionMsg, plat::MB_OK);
    return;
  }
  AP_AdminApp::Instance()->CheckMissedBatch();
  NX_TabCtrlPage::SaveChanges();
}

void AP_CompanyPage::DiscardChanges() {
  if (!m_companies) return;
  NX_Status status;
  // Looking up the selected company again puts the record set back on its stored record, and the
  // refresh then shows it. If the lookup fails, the base class is not told that the changes are
  // gone.
  if (!m_companies->FindRecId(status, SelectedCompanyRecId()) || status.Failed()) return;
  RefreshSubPage();
  NX_TabCtrlPage::DiscardChanges();
}

bool AP_CompanyPage::QuerySaveChanges() {
  // Company and tab are remembered for OnInitDialog, which selects them again when the page is
  // next set up. No selection is remembered as 0, the first entry.
  m_selectedIndex = m_combo.GetCurSel() < 0 ? 0 : m_combo.GetCurSel();
  m_selectedTab = m_tabs.CurrentIndex() < 0 ? 0 : m_tabs.CurrentIndex();
  // With no company chosen (none attached yet) there is nothing to keep the user here for.
  if (m_combo.GetCurSel() < 0) return NX_TabCtrlPage::QuerySaveChanges();
  if (!OnCompanySelected()) {
    // A failed save has already been reported by ConfirmLeaveRecord. Clearing the flag and
    // returning true lets the user leave the page all the same, without the changes.
    SetDataChanged(false);
    return true;
  }
  return NX_TabCtrlPage::QuerySaveChanges();
}

// True means that the caller must stop, with the message already in status. Either a lock owner
// other than None or a pending batch is enough.
bool AP_CompanyPage::IsSyncInProgress(NX_Status& status) {
  AP_AdminApp& app = *AP_AdminApp::Instance();
  if (app.DbLockOwner() == "None" && app.PendingBatchCount() == 0) return false;
  NX_String text;
  MessageTextFormat(text, "ERR_SYNC_IN_PROGRESS");
  status.SetMessage(text, "ERR_SYNC_IN_PROGRESS");
  return true;
}

void AP_CompanyPage::LogRecord(NX_Status& status, const NX_SchemaTable& table, NX_Record& record,
                               const char* prefix) {
  NX_Buffer line;
  CsvFromRecord(table, record, ',', line);
  // The status is that of the surrounding write. If it has failed, only the prefix is logged.
  LogPrintf("%s%s", prefix, status.IsGood() ? reinterpret_cast<const char*>(line.Data()) : "");
}

bool AP_CompanyPage::ApplyChanges(NX_Status& status) {
  if (!m_companies) return false;
  if (IsSyncInProgress(status)) return false;
  // The hold is waited for up to 5000 milliseconds and covers the whole write. AddCompany has a
  // hold of its own by then and calls WriteCompany directly.
  DbWorkHold hold(status, kPageHolder, kHoldWaitMillis);
  if (!hold.Held()) return false;
  return WriteCompany(status);
}

bool AP_CompanyPage::WriteCompany(NX_Status& status) {
  const NX_SchemaTable& table = *m_companies->GetSchemaTable();
  // The stored record is logged on both sides of Update, so the log shows the values before and
  // after. A record may have no stored form yet, hence the null test.
  if (NX_Record* stored = m_companies->StoredRecord()) LogRecord(status, table, *stored, "Old: ");
  if (!m_companies->Update(status)) return false;
  if (NX_Record* stored = m_companies->StoredRecord()) LogRecord(status, table, *stored, "New: ");
  return true;
}

// Walks a record set of its own, so the page's m_companies stays where it is. Paths are compared
// as text.
bool AP_CompanyPage::CompanyFileKnown(const NX_Path& path) {
  NX_Status status;
  NX_Ptr<NX_Recordset> companies = AP_AdminApp::Instance()->QBCompanyRs(status);
  // The conditional skips MoveFirst when the record set could not be opened; the loop then does
  // not run and the file counts as unknown.
  for (companies ? companies->MoveFirst(status) : void(); companies && !companies->IsEOF();
       companies->MoveNext(status)) {
    if (companies->FieldText(kQuickbooksFilePath) == path.ToString()) return true;
  }
  return false;
}

// Undoes a started Add: the unsaved record is cancelled and the record set goes back to the
// company the combo still shows. With an empty combo only the cancelling is left to do.
void AP_CompanyPage::ReturnToSelected() {
  NX_Status status;
  if (m_companies->IsNew()) m_companies->CancelNew(status);
  if (const int32_t recId = SelectedCompanyRecId()) m_companies->FindRecId(status, recId);
}

bool AP_CompanyPage::ServerFileTaken(const NX_Path& serverFile) {
  // A company file called TovaloAdmin.qbw would lead to TovaloAdmin.mrx, so the administration
  // database counts as taken although no company record names it.
  if (serverFile == PTH_TovaloAdminDbPath()) return true;
  NX_Status status;
  NX_Ptr<NX_Recordset> companies = AP_AdminApp::Instance()->QBCompanyRs(status);
  for (companies ? companies->MoveFirst(status) : void(); companies && !companies->IsEOF();
       companies->MoveNext(status)) {
    if (NX_Path(companies->FieldText(kServerFilePath)) == serverFile) return true;
  }
  return false;
}

// Attaches a company file chosen by the user. The name checks and questions come first, then
// QuickBooks is started, and only then is the hold taken and a new record filled.
// ReadCompanyFromQuickBooks reads the company data, WriteCompany stores the record, and the combo
// gets its entry last. A refusal or failure around the new record goes through ReturnToSelected,
// so that the page is back on the company it showed.
void AP_CompanyPage::AddCompany() {
  if (!m_companies) return;
  NX_Status status;
  if (IsSyncInProgress(status)) {
    Box(status.Description(), kCaptionMsg, plat::MB_OK);
    return;
  }
  const AP_CompanyFileStart start = AP_CompanyFileDialogStart();
  plat::OpenFileCall call;
  call.owner = GetHwnd();
  call.initialFolder = start.folder.c_str();
  call.fileName = start.fileName.c_str();
  call.filters = {{"QuickBooks Files (*.QBW, *.QBA)", "*.qbw; *.qba"}};
  call.filterIndex = 1;
  call.flags = plat::OFN_HIDEREADONLY | plat::OFN_PATHMUSTEXIST | plat::OFN_FILEMUSTEXIST;
  const std::string chosen = plat::OpenFileDialog(call);
  if (chosen.empty()) return;
  const NX_Path companyFile(chosen.c_str());
  // Only the name of the chosen file counts, not its folder: Shop.qbw gives Shop.mrx and Shop.log
  // in the administration folder, wherever it lies. This is why two files of one name collide in
  // the check below.
  const NX_String stem = companyFile.FileName();
  const NX_Path serverFile = PTH_AdminFolder().JoinChars((stem + ".mrx").c_str());
  const NX_Path logFile = PTH_AdminFolder().JoinChars((stem + ".log").c_str());

  if (CompanyFileKnown(companyFile)) {
    const NX_String text =
        FormatString("A company with the path\n%s\nAlready exists within Tovalo\n", companyFile.CStr());
    LogPrintf("%s", text.c_str());
    plat::MessageBox(0, text.c_str(), "Tovalo Admin", plat::MB_OK);
    ReturnToSelected();
    return;
  }
  // Two company files of one name would share one server database, and one named like the
  // administration database would overwrite it.
  if (ServerFileTaken(serverFile)) {
    const NX_String text = FormatString(
        "A company with the server database\n%s\nalready exists within Tovalo.\nRename the company "
        "file before adding it.",
        serverFile.CStr());
    LogPrintf("%s", text.c_str());
    plat::MessageBox(0, text.c_str(), "Tovalo Admin", plat::MB_OK);
    ReturnToSelected();
    return;
  }
  // A server database left by an earlier company of that name would end up with two companies'
  // data.
  const bool stale = FileExists(serverFile.ToString());
  if (stale &&
      Box(FormatString("The Tovalo database file\n%s\nalready exists.\n\nDelete it and read the "
                       "company afresh from QuickBooks?",
                       serverFile.CStr()),
          kCaptionMsg, plat::MB_YESNO) != plat::IDYES) {
    LogPrintf("Add of '%s' ends: its server database '%s' is kept.", companyFile.CStr(),
              serverFile.CStr());
    return;
  }

  // The accounting program's window, when its request processor needs one, before the
  // databases are held: starting it may take minutes.
  const bool needsWindow = plat::qb::InstalledProcessorNeedsProgramWindow();
  // The launch is tried in either case, but the wait follows only when it returns 0 and the
  // processor needs the window. Another result does not end the Add, because
  // ReadCompanyFromQuickBooks lets the user retry when access fails.
  if (QBLauncher().Launch(chosen) == 0 && needsWindow) plat::SleepMillis(kProgramSettleMillis);

  DbWorkHold hold(status, kPageHolder, kHoldWaitMillis);
  if (!hold.Held()) {
    Box(status.Description(), kCaptionMsg, plat::MB_OK);
    return;
  }
  if (stale) {
    LogPrintf("Deleting file '%s'", serverFile.CStr());
    if (!DeleteDatabaseFile(status, serverFile)) {
      Box(status.Description(), kCaptionMsg, plat::MB_OK);
      return;
    }
  }
  // An unsaved record is already pending when no company was stored at the start, and it must go
  // before another one is added.
  if (m_companies->IsNew()) m_companies->CancelNew(status);
  m_companies->AddNew(status);
  ControlTableRs control(SvrSchema);
  // A control table that cannot be opened gives -1, so the test below covers that and a failed id
  // alike.
  const int32_t recId = control.Open(status, PTH_TovaloAdminDbPath()) ? control.NextRecId(status) : -1;
  if (recId < 0 || status.Failed()) {
    LogPrintf("Unable to get control record when adding company %s", companyFile.CStr());
    ReturnToSelected();
    return;
  }
  m_companies->FieldById(kRecId)->SetI32(recId);
  // The file's name serves until QuickBooks reports the company's own. It also remains when
  // QuickBooks returns no company data.
  m_companies->FieldById(kCompanyName)->SetString(stem);
  m_companies->FieldById(kHeaderRecId)->SetI32(0);
  m_companies->FieldById(kSyncFlags)->SetI32(0);
  m_companies->FieldById(kQuickbooksFilePath)->SetString(companyFile.ToString());
  m_companies->FieldById(kServerFilePath)->SetString(serverFile.ToString());
  m_companies->FieldById(kLogFilePath)->SetString(logFile.ToString());
  // With 0 as the last read time the first update reads everything.
  m_companies->FieldById(kLastReadDateTime)->SetI32(0);
  m_companies->FieldById(kSyncResolution)->SetI32(2);
  m_companies->FieldById(kSyncMethod)->SetI32(1);
  m_companies->FieldById(kAutoFrequency)->SetI32(2);
  m_companies->FieldById(kAutoInterval)->SetI32(21600);
  m_companies->FieldById(kBarcode)->SetI32(0);

  // The record id and both paths must be in the record by now, because the reading takes them from
  // there and not from arguments.
  if (!ReadCompanyFromQuickBooks(status, *m_companies)) {
    LogPrintf("Failed to add company from file %s. Status %s", companyFile.CStr(),
              status.Description().c_str());
    Box(status.Description(), kCaptionMsg, plat::MB_OK);
    // The error has been shown, so a fresh status lets the deletion below report a failure of its
    // own.
    status = NX_Status();
    // The server database this Add made goes with the company it was made for.
    if (FileExists(serverFile.ToString()) && !DeleteDatabaseFile(status, serverFile)) {
      LogPrintf("*** %s ***", status.Description().c_str());
    }
    status = NX_Status();
    ReturnToSelected();
    return;
  }
  BringMainWindowForward();
  if (m_companies->FieldText(kCompanyName).IsEmpty()) {
    // QuickBooks answered with an empty name, which replaced the file's name set above, so that
    // one is put back after the notice.
    Box(kNoCompanyNameText, "Tovalo Admin", plat::MB_OK);
    m_companies->FieldById(kCompanyName)->SetString(stem);
  }
  RefreshSubPage();
  const NX_String name = m_companies->FieldText(kCompanyName);
  LogPrintf("Company added '%s' QuickBooks file '%s'", name.c_str(), companyFile.CStr());
  // The bound controls show the new company, so that the write reads its values back.
  m_companies->ShowRecord(false);
  if (!WriteCompany(status)) {
    Box(status.Description(), kCaptionMsg, plat::MB_OK);
    return;
  }
  // The entry is added only after the write has succeeded, so the combo lists stored companies. It
  // becomes the last one: with three entries its index is 2.
  m_combo.AddItem(name.c_str(), recId);
  m_selectedIndex = m_combo.GetCount() - 1;
  m_combo.SetCurSel(m_selectedIndex);
  // This is the first company, so the tabs and buttons hidden by HideCompanyControls come back.
  if (m_combo.GetCount() == 1) ShowCompanyControls();
  SetDataChanged(false);
  AP_AdminApp::Instance()->CheckMissedBatch();
}

// Chooses a text by the status code and asks whether to try again; codes without a text of their
// own show the status description. The result is IDYES only for Yes and IDNO for anything else, so
// the caller can test a single value.
int32_t AP_CompanyPage::QBAccessErrorPrompt(NX_Status& status, const NX_Path& companyFile) {
  NX_String text;
  switch (status.Code()) {
    case plat::qb::kQbOtherCompanyOpen:
      text = FormatString(
          "The QuickBooks company file:\n'%s'\nis unable to be opened, at this time, by the Tovalo "
          "applications.\n\nThe reason that the QuickBooks file cannot be opened is that the "
          "QuickBooks application has a different company file open.\n\nPlease open the "
          "file\n'%s'\nin QuickBooks and click.\nYES to retry access to QuickBooks.\nNO  to skip "
          "this step.",
          companyFile.CStr(), companyFile.CStr());
      break;
    case plat::qb::kQbDialogOpen:
      text =
          "TovaloAdmin is not able to access QuickBooks at this time as\nthere is a window or "
          "dialog box opened within QuickBooks.\nClose the dialog box within QuickBooks and "
          "click\nYES to retry access to QuickBooks.\nNO  to skip this step\n";
      break;
    case plat::qb::kQbCompanyNotOpen:
    case plat::qb::kQbCompanyNotAccessible:
      text = FormatString(
          "Company file '%s' is not open in QuickBooks.\n\nPlease open the file in QuickBooks and "
          "click.\nYES to retry access to QuickBooks.\nNO  to skip this step.",
          companyFile.CStr());
      break;
    default:
      text = status.Description();
      break;
  }
  return Box(text, "QuickBooks Access Error", plat::MB_YESNO) == plat::IDYES ? plat::IDYES
                                                                             : plat::IDNO;
}

// Adds a row to the server database's company data and fills it from a QuickBooks query. The query
// is repeated until it succeeds or the user declines, in which case its error stays in status for
// the caller to show. The company record passed in only gets its name set; storing it is left to
// the caller.
bool AP_CompanyPage::ReadCompanyFromQuickBooks(NX_Status& status, NX_Recordset& companies) {
  const NX_Path companyFile(companies.FieldText(kQuickbooksFilePath));
  const NX_Path serverFile(companies.FieldText(kServerFilePath));
  NX_Ptr<NX_Recordset> data = AP_AdminApp::Instance()->CompanyDataRs(status, serverFile, 0);
  if (!data) return false;
  data->AddNew(status);
  if (status.Failed()) return false;
  WaitCursor wait;
  QbQueryResult result;
  for (;;) {
    result.RunCompanyQuery(status, companyFile);
    if (status.IsGood()) break;
    BringMainWindowForward();
    if (QBAccessErrorPrompt(status, companyFile) != plat::IDYES) return false;
    // Status and result are cleared before the next attempt, since the loop ends on a good status
    // and must not see the old error or old records.
    status = NX_Status();
    result.Clear();
  }
  const QbTableBucket* bucket = result.FindBucket(kCompanyDataTable);
  if (!bucket || bucket->records.empty()) {
    Box("No Company data returned from QuickBooks.", kCaptionMsg, plat::MB_OK);
    LogPrintf("*** No Company data returned from QuickBooks ***");
    // An empty answer is reported but is not a failure: the new row is dropped and the result is
    // true as long as cancelling it works.
    data->CancelNew(status);
    return status.IsGood();
  }
  NX_Record& answered = *bucket->records.front();
  NX_Record* row = data->GetRecord();
  const NX_SchemaTable& table = *data->GetSchemaTable();
  NX_SchemaIterator<NX_SchemaField> it;
  for (table.GetFieldIterator(it); it.Get(); it.Next()) {
    const NX_FieldValue* value = answered.FieldById(it.Get()->GetId(), false);
    // Fields are matched by id. Those the answer lacks keep the value they have in the new row.
    if (value) row->FieldByDef(it.Get(), true)->Assign(*value);
  }
  companies.FieldById(kCompanyName)->SetString(data->FieldText(kCompanyDataName));
  // Set after the copying, which may have put the answer's own value into this field; the row must
  // carry the company's record id.
  data->FieldById(kCompanyDataRecId)->SetI32(companies.FieldI32(kRecId));
  if (!data->Update(status)) {
    Box(status.Description(), kCaptionMsg, plat::MB_OK);
    return false;
  }
  return true;
}

void AP_CompanyPage::OnRemove() {
  NX_Status status;
  // A Cancel by the user also returns true, so the message appears only for real failures.
  if (!CompanyRemove(status, false)) {
    LogPrintf("******* CompanyRemove() failed %s ", status.Description().c_str());
    Box(status.Description(), "Company Remove Failed", plat::MB_OK);
  }
}

// Deletes the data files of the selected company and of its users, then its conflict records. With
// refreshOnly the company and its attachments stay and are marked for a full reading; otherwise
// the users are detached and the company record goes too. True means done, cancelled or nothing
// selected. False leaves the reason in status, and steps already taken are not undone.
bool AP_CompanyPage::CompanyRemove(NX_Status& status, bool refreshOnly) {
  LogPrintf("CompanyRemove() clicked.");
  AP_AdminApp* app = AP_AdminApp::Instance();
  // Each retry starts with a new status, so the answer of the previous round does not carry over.
  for (NX_Status busy; app->IsBusy(busy); busy = NX_Status()) {
    const NX_String text = FormatString(
        "Process %s is seems to be accessing the databases.\n\nClick OK if you wish to retry.",
        app->BusyHolder().c_str());
    if (Box(text, "Databases In Use", plat::MB_OKCANCEL) != plat::IDOK) return true;
  }
  if (!m_companies) return true;
  const int32_t companyRecId = SelectedCompanyRecId();
  if (companyRecId == 0 || !m_companies->FindRecId(status, companyRecId)) return status.IsGood();
  NX_Ptr<NX_Recordset> users = app->UserConfigRs(status);
  if (!users) return false;
  NX_Ptr<NX_Recordset> conflicts = app->ConflictRs(status);
  if (!conflicts) return false;

  const NX_String name = m_companies->FieldText(kCompanyName);
  const NX_String serverFile = m_companies->FieldText(kServerFilePath);
  NX_String text = "You are about to delete the Tovalo files and records for";
  text += "\n'";
  text += name;
  text += "'\n\n";
  if (FileExists(serverFile)) {
    text += serverFile;
    text += "\n";
  }
  // This walk only lists files for the question and changes nothing; a second walk over the same
  // records deletes them after the user has agreed. Files that do not exist are left out of the
  // list.
  for (users->MoveFirst(status); !users->IsEOF(); users->MoveNext(status)) {
    if (users->FieldI32(kUserCompanyRecId) != companyRecId) continue;
    const NX_String userFile = users->FieldText(kUserFilePath);
    if (FileExists(userFile)) {
      text += userFile;
      text += "\n";
    }
  }
  int32_t conflictCount = 0;
  for (conflicts->MoveFirst(status); !conflicts->IsEOF(); conflicts->MoveNext(status)) {
    if (conflicts->FieldI32(kConflictCompanyRecId) == companyRecId) ++conflictCount;
  }
  if (conflictCount > 0) text += FormatString("and %d conflicts.\n", static_cast<int>(conflictCount));
  text += "\n";
  text += "Pressing <OK> will delete these file(s)\n";
  text += "Pressing <Cancel> will abort the deletion of these file(s)";
  if (Box(text, "Marlix Tovalo", plat::MB_OKCANCEL) != plat::IDOK) {
    LogPrintf("User Cancels Remove at msg %s", text.c_str());
    return true;
  }
  LogPrintf("User says Ok to %s", text.c_str());
  // A caller that passes true has already decided and is not asked. Any answer but Yes means
  // complete removal.
  if (!refreshOnly &&
      Box("Would you like to just delete the desktop and\npda databases in preparation for having "
          "them\nrefreshed during the next update with QuickBooks?\n\nSelecting YES will attempt "
          "to preserve the\ncompany and user settings.  Data will be\nreloaded from QuickBooks on "
          "the next sync.\n\nSelecting NO will remove the company from\nTovaloAdmin completely "
          "*and* detach the\ncompany from each of the pda users.\nThe company can be re-added at a "
          "later time.",
          kCaptionMsg, plat::MB_YESNO) == plat::IDYES) {
    refreshOnly = true;
    LogPrintf("User chooses to refresh data files only.");
  }

  // Taken only after the questions, so that the databases are not held while a box waits for an
  // answer.
  DbWorkHold hold(status, kRemoveHolder, kHoldWaitMillis);
  if (!hold.Held()) return false;
  LogPrintf("Deleting file '%s'", serverFile.c_str());
  if (!DeleteDatabaseFile(status, NX_Path(serverFile))) return false;
  for (users->MoveFirst(status); status.IsGood() && !users->IsEOF(); users->MoveNext(status)) {
    if (users->FieldI32(kUserCompanyRecId) != companyRecId) continue;
    const NX_Path userFile(users->FieldText(kUserFilePath));
    LogPrintf("Deleting file '%s'", userFile.CStr());
    if (!DeleteDatabaseFile(status, userFile)) return false;
    // The conduit's companion file of the user's database.
    if (!userFile.IsEmpty()) {
      NX_Path companion = userFile;
      companion.SetExtension(".snc");
      if (!DeleteDatabaseFile(status, companion)) return false;
    }
    if (!refreshOnly) {
      // Only a complete removal detaches the user. In a refresh these fields must stay, because
      // they tie the user to the company and name the file to be built again.
      users->FieldById(kUserCompanyRecId)->SetI32(0);
      users->FieldById(kUserCompanyRecIdPda)->SetI32(0);
      users->FieldById(kUserFilePath)->SetString("");
      users->FieldById(kUserCompanyName)->SetString("");
      users->FieldById(kUserLastSync)->SetI32(0);
    }
    // The marks are set in both cases, since the user's database is gone either way.
    for (int32_t mark : AP_kUserResendMarks) users->FieldById(mark)->SetBool(true);
    if (!users->Update(status)) return false;
  }
  if (status.Failed()) return false;
  // Only this company's conflicts are gathered, and they are deleted after the walk for the same
  // reason as in RemoveDataFiles.
  std::vector<int32_t> doomed;
  for (conflicts->MoveFirst(status); !conflicts->IsEOF(); conflicts->MoveNext(status)) {
    if (conflicts->FieldI32(kConflictCompanyRecId) == companyRecId) {
      doomed.push_back(conflicts->FieldI32(kConflictRecId));
    }
  }
  LogPrintf("Deleting %ld conflict records", static_cast<long>(doomed.size()));
  for (int32_t recId : doomed) {
    if (!conflicts->FindRecId(status, recId) || !conflicts->Delete(status)) {
      if (status.IsGood()) status.SetDescriptionF("Conflict %d could not be deleted.", static_cast<int>(recId));
      return false;
    }
  }
  if (refreshOnly) {
    // The next update reads everything again.
    m_companies->FieldById(kLastReadDateTime)->SetI32(0);
    if (!m_companies->Update(status)) return false;
    // A refresh ends here: the company's record and its combo entry stay, and the page keeps its
    // selection.
    return true;
  }
  if (!m_companies->Delete(status)) return false;
  LogPrintf("Company record removed from TovaloAdmin.mrx");
  // Nothing runs any more for a company that is gone.
  app->DropCompanyUpdates(companyRecId);
  // The selection has not moved since the start, so the selected entry is that of the company just
  // deleted.
  m_combo.DeleteItem(m_combo.GetCurSel());
  if (m_combo.GetCount() == 0) {
    m_combo.SetCurSel(-1);
    HideCompanyControls();
  } else {
    m_combo.SetCurSel(0);
    m_selectedIndex = 0;
  }
  // The flag must be cleared first: OnCompanySelected asks about changed data, and here that would
  // offer to save changes to a deleted record. With an empty combo that call finds no selection
  // and does nothing more.
  SetDataChanged(false);
  OnCompanySelected();
  LogPrintf("RemoveCompany() completed successfully");
  return true;
}
