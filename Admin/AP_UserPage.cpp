// The User page: choosing, applying and reverting users, "Refresh user data...", and the
// discovery of the device software's users.
#include "Admin/AP_UserPage.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Admin/AP_AdminApp.h"
#include "Admin/AP_AdminEdition.h"
#include "Admin/AP_AdminMainWnd.h"
#include "Admin/AP_CompanyPage.h"
#include "Admin/AP_InstallDlg.h"
#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageText.h"
#include "NX_Common_V1/NX_RecordCsv.h"
#include "datamodel/AP_RegistrySettings.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/DbPaths.h"
#include "datamodel/DbUpgrade.h"
#include "datamodel/Schemas.h"
#include "datamodel/UserConfigDefaults.h"
#include "platform/palm/plat_instaide.h"
#include "platform/rapi/plat_ceutil.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_window.h"
#include "sync/DbWorkGuard.h"

namespace {

constexpr int32_t kUserTable = 300;
constexpr int32_t kRecId = 301;
constexpr int32_t kUserName = 305;
constexpr int32_t kUserFilePath = 306;
constexpr int32_t kCompanyRecId = 307;
constexpr int32_t kCompanyRecIdPda = 308;
constexpr int32_t kUserFilePathPda = 309;
constexpr int32_t kCompanyName = 310;
constexpr int32_t kRemovalMark = 313;
constexpr int32_t kUserActive = 314;
constexpr int32_t kPdaUserName = 316;
constexpr int32_t kPdaType = 317;
constexpr int32_t kDefaultItemAccounts[] = {412, 413, 414};
// QBCompany.
constexpr int32_t kQBRecId = 701;
constexpr int32_t kServerFilePath = 705;
constexpr int32_t kQBCompanyName = 708;
constexpr int32_t kSyncMethod = 709;
constexpr int32_t kPdaInitiated = 1;
// What the next sync sends again when a field changed: mark, then the fields.
struct ResendRule {
  int32_t mark;
  // A 0 fills the second place when one field alone sets the mark.
  int32_t fields[2];
};
// In the first rule, for example, a change to field 384 or field 381 sets mark 382.
constexpr ResendRule kResendRules[] = {{382, {384, 381}}, {373, {375, 372}}, {350, {353, 349}},
                                       {448, {450, 447}}, {441, {440, 0}},   {443, {442, 0}},
                                       {420, {419, 0}}};

constexpr const char* kCaptionMsg = "Tovalo Admin Msg";
constexpr const char* kRemoved = "Removed";
constexpr const char* kPageHolder = "TovaloAdmin";
constexpr int32_t kHoldWaitMillis = 5000;
// Tabs whose fields a sync rewrites: Settings, then the four transaction tabs.
constexpr int32_t kSyncRewrittenTabs[] = {0, 4, 5, 6, 7};
// The page at this index is cast to AP_UserCustomersTab, so it must agree with the order in which
// the constructor fills m_pages.
constexpr int32_t kCustomersTab = 1;

// Titles and m_pages are paired by index in OnInitDialog; the two orders must stay the same.
const char* const kTabTitles[AP_UserPage::kTabCount] = {
    "Settings", "Customer", "Vendor", "Items", "Invoice", "Credit Memo", "Estimate",
    "Purchase Order"};

// Without a main window the box has no owner, so it can still be shown.
int32_t Box(const NX_String& text, const char* caption, uint32_t kind) {
  return plat::MessageBox(AP_AdminApp::MainWindow() ? AP_AdminApp::MainWindow()->GetHwnd() : 0,
                          text.c_str(), caption, kind);
}

bool FileExists(const NX_String& path) {
  return !path.IsEmpty() && NX_File(NX_Path(path), "rb").Exists();
}

// A name the library left in its buffer: at most size - 1 bytes, up to the first NUL.
NX_String BoundedName(const char* buffer, size_t size) {
  // The last byte is left out of the search: in a buffer of 4 bytes without a NUL the name is the
  // first 3. The size must be at least 1.
  const void* end = std::memchr(buffer, 0, size - 1);
  const size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - buffer) : size - 1;
  return NX_String(buffer, static_cast<int32_t>(length));
}

NX_String ListEntry(NX_Recordset& users) {
  NX_String entry = users.FieldText(kUserName);
  entry += " (";
  entry += PdaTypeName(users.FieldI32(kPdaType));
  entry += ")";
  return entry;
}

}  // namespace

// --- the page -------------------------------------------------------------------------------

AP_UserPage::AP_UserPage(NX_Wnd* parent)
    : NX_TabCtrlPage(parent, AP_IDD_USER_PAGE),
      m_combo(this),
      m_tabs(this),
      m_apply(this),
      m_cancel(this),
      m_close(this),
      m_install(this) {
  // The tabs are only made here; they join the tab control in OnInitDialog and belong to the page
  // until it is destroyed.
  m_pages[0] = std::make_unique<AP_UserSettingsTab>(this);
  m_pages[1] = std::make_unique<AP_UserCustomersTab>(this);
  m_pages[2] = std::make_unique<AP_UserVendorsTab>(this);
  m_pages[3] = std::make_unique<AP_UserItemsTab>(this);
  m_pages[4] = std::make_unique<AP_UserInvoicesTab>(this);
  m_pages[5] = std::make_unique<AP_UserCreditMemosTab>(this);
  m_pages[6] = std::make_unique<AP_UserEstimatesTab>(this);
  m_pages[7] = std::make_unique<AP_UserPurchaseOrdersTab>(this);
}

AP_UserPage::~AP_UserPage() {
  DeInit();
}

// Opens the users, attaches the controls and restores the user and tab last chosen. When the users
// cannot be opened it still answers true and m_users stays null, which is why the other methods
// test m_users before they use it.
bool AP_UserPage::OnInitDialog() {
  NX_Status status;
  NX_SchemaTable* table = SvrSchema.FindTableById(kUserTable);
  auto users = std::make_unique<NX_BoundRecordset>(new NX_Filter(table, kRecId));
  NX_DbDbTableCreate reference(PTH_TovaloAdminDbPath(), true);
  if (!users->Open(status, reference)) {
    LogPrintf("*** The user page cannot open its users: %s ***", status.Description().c_str());
    return true;
  }
  m_users = std::move(users);
  const plat::HWND page = GetHwnd();
  m_combo.Attach(plat::GetDlgItem(page, AP_IDC_USER_COMBO));
  m_apply.Attach(plat::GetDlgItem(page, AP_IDC_USER_APPLY));
  m_cancel.Attach(plat::GetDlgItem(page, AP_IDC_USER_CANCEL));
  m_close.Attach(plat::GetDlgItem(page, AP_IDC_USER_CLOSE));
  m_install.Attach(plat::GetDlgItem(page, AP_IDC_USER_INSTALL));
  m_tabs.Attach(plat::GetDlgItem(page, AP_IDC_USER_TABS));
  m_combo.ResetContent();

  const int32_t count = m_users->GetCount(status);
  if (count > 0) {
    for (int32_t position = 0; position < count; ++position) {
      m_users->MoveTo(status, position);
      // Removed users are left out of the combo but keep their position in the recordset, so a
      // combo index is not a recordset position. The RecId stored with each entry connects the
      // two.
      if (m_users->FieldText(kRemovalMark) == kRemoved) continue;
      m_combo.AddItem(ListEntry(*m_users).c_str(), m_users->FieldI32(kRecId));
    }
    // The index was remembered earlier by QuerySaveChanges or PreselectUser, and the table may
    // have become shorter since.
    if (m_selectedIndex >= count || m_selectedIndex < 0) m_selectedIndex = 0;
    m_users->MoveTo(status, m_selectedIndex);
  } else {
    // With no users the recordset stands on a new record; IsNew then hides the controls below and
    // makes Apply and ForceDataRefresh do nothing.
    m_users->AddNew(status);
  }
  for (int32_t i = 0; i < kTabCount; ++i) {
    m_tabs.AddPage(kTabTitles[i], i, m_pages[static_cast<size_t>(i)].get());
  }
  m_tabs.SelectPage(m_selectedTab);
  if (!m_users->IsNew()) {
    ShowUserControls();
    const int32_t recId = m_users->FieldI32(kRecId);
    // Nothing stays selected when the current row is a removed user, because the combo has no
    // entry for it; SelectedUserRecId then answers 0.
    m_combo.SetCurSel(-1);
    for (int32_t i = 0; i < m_combo.GetCount(); ++i) {
      if (m_combo.GetItemData(i) == recId) m_combo.SetCurSel(i);
    }
  } else {
    HideUserControls();
  }
  return NX_TabCtrlPage::OnInitDialog();
}

// Lets go of the controls before the recordset. The destructor calls it too, so it must work on a
// page whose dialog was not opened.
void AP_UserPage::DeInit() {
  m_combo.Detach();
  m_tabs.Detach();
  for (NX_Button* button : {&m_apply, &m_cancel, &m_close, &m_install}) button->Detach();
  m_users.reset();
}

void AP_UserPage::Refresh() {
  if (!GetHwnd() || !m_users) return;
  // Unapplied edits are the administrator's: a sync's screen update does not drop them.
  if (IsDataChanged()) return;
  // Only a visible tab whose fields a sync rewrites is reloaded. The Customer, Vendor and Items
  // tabs (1, 2 and 3) are left as they are.
  const int32_t tab = m_tabs.CurrentIndex();
  if (std::find(std::begin(kSyncRewrittenTabs), std::end(kSyncRewrittenTabs), tab) ==
      std::end(kSyncRewrittenTabs)) {
    return;
  }
  DiscardChanges();
}

// The low word of id is the control and the high word the notification, so a combo message is
// acted on only for a changed selection and a button message only for a click. The base class gets
// the command in either case.
bool AP_UserPage::OnCommand(plat::WPARAM id) {
  const int32_t control = plat::LOWORD(id);
  const int32_t code = plat::HIWORD(id);
  if (control == AP_IDC_USER_COMBO) {
    if (code == plat::CBN_SELCHANGE) OnUserSelected();
  } else if (code == plat::BN_CLICKED) {
    switch (control) {
      case AP_IDC_USER_APPLY:
        SaveChanges();
        break;
      case AP_IDC_USER_CANCEL:
        DiscardChanges();
        break;
      case AP_IDC_USER_CLOSE:
        // Answering No to saving still closes the program; only a save that failed or was held
        // back at the company question keeps the window open.
        if (PromptSaveChanges()) {
          if (AP_AdminMainWnd* main = AP_AdminApp::MainWindow()) main->Close(0);
        }
        break;
      case AP_IDC_USER_REFRESH:
        ForceDataRefresh();
        break;
      case AP_IDC_USER_INSTALL:
        InstallToDevice();
        break;
      default:
        break;
    }
  }
  return NX_TabCtrlPage::OnCommand(id);
}

void AP_UserPage::InstallToDevice() {
  // A changed record is offered for saving first; the install reads the stored one.
  QuerySaveChanges();
  // Read after the save question; 0 means that no user is selected and there is nothing to
  // install.
  const int32_t recId = SelectedUserRecId();
  if (recId == 0) return;
  AP_InstallDlg dialog(recId);
  dialog.DoModal(GetHwnd());
}

int32_t AP_UserPage::SelectedUserRecId() {
  const int32_t selected = m_combo.GetCurSel();
  return selected < 0 ? 0 : static_cast<int32_t>(m_combo.GetItemData(selected));
}

void AP_UserPage::RefreshTab() {
  if (NX_TabCtrlPage* tab = m_tabs.PageAt(m_tabs.CurrentIndex())) {
    // A tab whose window does not exist yet has nothing to redraw.
    if (tab->GetHwnd()) tab->Refresh();
  }
}

void AP_UserPage::SaveChanges() {
  if (!m_users) return;
  NX_Status status;
  bool kept = false;
  if (!Apply(status, &kept)) {
    Box(status.Description(), kCaptionMsg, plat::MB_OK);
    return;
  }
  // When the change was held back at the company question, the base class is not told of a save,
  // so the edits remain open for another Apply.
  if (!kept) NX_TabCtrlPage::SaveChanges();
}

void AP_UserPage::DiscardChanges() {
  if (!m_users) return;
  NX_Status status;
  // With no selection the recordset stays where it is, and that record is shown again.
  if (const int32_t recId = SelectedUserRecId()) m_users->FindRecId(status, recId);
  // Unapplied filter edits go with the rest.
  static_cast<AP_UserCustomersTab*>(m_pages[kCustomersTab].get())->ForgetFilter();
  m_users->ShowRecord(true);
  // Comes after ShowRecord so that the tab is redrawn from the restored values.
  RefreshTab();
  NX_TabCtrlPage::DiscardChanges();
}

// Called when the page is about to be left. It notes the user and tab for the next OnInitDialog,
// and a save that did not go through does not hold the administrator on the page.
bool AP_UserPage::QuerySaveChanges() {
  if (m_users) {
    // A negative position or tab index, meaning none, is stored as 0, the first.
    m_selectedIndex = std::max(m_users->GetPosition(), 0);
    m_selectedTab = std::max(m_tabs.CurrentIndex(), 0);
  }
  if (!PromptSaveChanges()) {
    // A failed save is dropped; edits kept back from the company change stay for Apply.
    if (!m_keptByNo) SetDataChanged(false);
    return true;
  }
  return NX_TabCtrlPage::QuerySaveChanges();
}

// True means that no edits are pending: there were none, they were saved, or the user chose to
// drop them. False means that they were not stored, and m_keptByNo then separates the answer No at
// the company question from a failed save.
bool AP_UserPage::PromptSaveChanges() {
  m_keptByNo = false;
  if (!m_users || !IsDataChanged()) return true;
  if (Box("The current record has changed, do you wish to save the changes?", kCaptionMsg,
          plat::MB_YESNO | plat::MB_ICONQUESTION) == plat::IDYES) {
    NX_Status status;
    bool kept = false;
    if (!Apply(status, &kept)) {
      Box(status.Description(), kCaptionMsg, plat::MB_OK);
      return false;
    }
    if (kept) {
      m_keptByNo = true;
      return false;
    }
  } else {
    // The answer No drops the edits by showing the record again.
    m_users->ShowRecord(true);
  }
  SetDataChanged(false);
  return true;
}

void AP_UserPage::OnUserSelected() {
  // The combo already shows the new user while m_users still stands on the old one. The question
  // must come before FindRecId, or the edits would be written to the wrong user.
  PromptSaveChanges();
  SetDataChanged(false);
  if (!m_users) return;
  NX_Status status;
  if (const int32_t recId = SelectedUserRecId()) m_users->FindRecId(status, recId);
  RefreshTab();
}

// True means busy, with the message for the user in status: somebody holds the database lock, or a
// batch is still waiting. An owner of "None" means the lock is free.
bool AP_UserPage::SyncInProgress(NX_Status& status) {
  AP_AdminApp& app = *AP_AdminApp::Instance();
  if (app.DbLockOwner() == "None" && app.PendingBatchCount() == 0) return false;
  NX_String text;
  MessageTextFormat(text, "ERR_SYNC_IN_PROGRESS");
  status.SetMessage(text, "ERR_SYNC_IN_PROGRESS");
  return true;
}

// Opens the user table of the user schema once, so that the database is there for later; the
// recordset itself is dropped on return.
bool AP_UserPage::CreateUserDatabase(NX_Status& status, const NX_Path& path) {
  NX_Recordset set(new NX_Filter(UsrSchema.FindTableById(kUserTable), kRecId));
  NX_DbDbTableCreate reference(path, true);
  return set.Open(status, reference);
}

void AP_UserPage::LogRecord(NX_Status& status, const char* prefix, NX_Record& record) {
  NX_Buffer line;
  CsvFromRecord(*SvrSchema.FindTableById(kUserTable), record, ',', line);
  // After a failure only the prefix is logged, since the line may not hold a whole record.
  LogPrintf("%s%s", prefix, status.IsGood() ? reinterpret_cast<const char*>(line.Data()) : "");
}

void AP_UserPage::ShowUserControls() {
  m_tabs.Show(true);
  m_tabs.Enable(true);
  m_apply.Show(true);
  m_cancel.Show(true);
}

void AP_UserPage::HideUserControls() {
  m_tabs.Show(false);
  m_tabs.Enable(false);
  m_apply.Show(false);
  m_cancel.Show(false);
}

// Remembers the row for the next OnInitDialog, so it has to run before the page opens. An unknown
// name leaves the earlier choice in place.
bool AP_UserPage::PreselectUser(const NX_String& name) {
  NX_Status status;
  NX_Ptr<NX_Recordset> users = AP_AdminApp::Instance()->UserConfigRs(status);
  if (!users) return false;
  int32_t position = 0;
  for (users->MoveFirst(status); status.IsGood() && !users->IsEOF(); users->MoveNext(status)) {
    if (users->FieldText(kUserName) == name) {
      m_selectedIndex = position;
      return true;
    }
    // Removed users are counted too, because OnInitDialog uses the number as a position among all
    // rows.
    ++position;
  }
  return false;
}

// The way to WriteUser: it refuses at once while a sync is under way, then waits up to 5 seconds
// for the database work hold, which lasts until the write has returned. A page without a user
// record answers true, having nothing to store.
bool AP_UserPage::Apply(NX_Status& status, bool* kept) {
  if (kept) *kept = false;
  if (!m_users || m_users->IsNew()) return true;
  if (SyncInProgress(status)) return false;
  DbWorkHold hold(status, kPageHolder, kHoldWaitMillis);
  if (!hold.Held()) return false;
  return WriteUser(status, kept);
}

// Stores the edited user and settles which database file it uses. The order matters: changes are
// detected while the stored record still has the old values, the old file is dealt with next, the
// new database is made, and the row is updated last. Must run under the hold that Apply takes.
bool AP_UserPage::WriteUser(NX_Status& status, bool* kept) {
  NX_Ptr<NX_Recordset> companies = AP_AdminApp::Instance()->QBCompanyRs(status);
  if (!companies) return false;
  NX_BoundRecordset& users = *m_users;
  // Brings the controls' contents into the record first; each comparison below is between these
  // values and the stored ones.
  users.ReadControls();
  const int32_t companyRecId = users.FieldI32(kCompanyRecId);
  const NX_FieldValue* storedCompany = users.StoredFieldById(kCompanyRecId);
  // A record without a stored value counts as company 0, so a first assignment is a change as
  // well.
  const bool companyChanged = (storedCompany ? storedCompany->GetI32() : 0) != companyRecId;
  for (const ResendRule& rule : kResendRules) {
    for (int32_t field : rule.fields) {
      // Marks are only set here and not cleared, so one left by an earlier change survives this
      // save.
      if (field != 0 && users.IsFieldIdChanged(field)) users.FieldById(rule.mark)->SetBool(true);
    }
  }
  // The Customer tab keeps its filter edits to itself until this call, so they must reach the
  // record before Update.
  static_cast<AP_UserCustomersTab*>(m_pages[kCustomersTab].get())->StoreFilter(users);

  const NX_String userName = users.FieldText(kUserName);
  // Differing names are logged but do not stop the save.
  if (users.FieldText(kPdaUserName) != userName) {
    LogPrintf(
        "User '%s' has the device user name '%s': the conduit finds the user by the "
        "second, the sync server by the first.",
        userName.c_str(), users.FieldText(kPdaUserName).c_str());
  }
  NX_String companyName;
  bool found = false;
  // Company 0 means none and skips the search. The break leaves companies on the matching row,
  // whose name and server file are read below.
  for (companies->MoveFirst(status); companyRecId != 0 && status.IsGood() && !companies->IsEOF();
       companies->MoveNext(status)) {
    if (companies->FieldI32(kQBRecId) == companyRecId) {
      found = true;
      break;
    }
  }
  // Tested before found, so that a read error is not taken for a user without a company.
  if (status.Failed()) return false;
  if (!found) {
    LogPrintf("User '%s' updated - no associated company", userName.c_str());
  } else {
    companyName = companies->FieldText(kQBCompanyName);
    const NX_Path serverFile(companies->FieldText(kServerFilePath));
    const NX_Path base = AP_AdminApp::UserDbPath(userName, serverFile, users.FieldI32(kPdaType));
    const int32_t recId = users.FieldI32(kRecId);
    AP_AdminApp& app = *AP_AdminApp::Instance();
    const NX_String oldFile = users.FieldText(kUserFilePath);
    // The user keeps the database it has while its company and name stay; a new one gets a path
    // no other user has.
    const bool keep = !companyChanged && !oldFile.IsEmpty() &&
                      AP_AdminApp::IsUserDbPathFor(NX_Path(oldFile), base) &&
                      !app.UserDbPathNamedByOther(status, NX_Path(oldFile), recId);
    // A failed lookup also answers "not named by another", so keep cannot be relied on until
    // status has been checked.
    if (status.Failed()) return false;
    // For a changed company the path is free of both named paths and existing files, so the old
    // file is not the one chosen here.
    const NX_Path userFile = keep ? NX_Path(oldFile) : app.FreeUserDbPath(status, recId, base);
    if (status.Failed()) return false;
    LogPrintf("User '%s' updated - assigned to company '%s'", userName.c_str(), companyName.c_str());
    // Without an old file there is no data to lose, so the question is not asked.
    if (companyChanged && FileExists(oldFile)) {
      const int32_t answer = plat::MessageBox(
          0,
          "Warning!  You have changed the company associated with a user.\nAny data on the PDA "
          "related to the old company will be removed\nduring the next sync process.  If you need "
          "to save some data that\nexists currently on the PDA then click NO below, re-cradle "
          "your PDA,\nand sync data to QuickBooks.\n\nRemove previous company data from PDA on "
          "next sync?",
          "Tovalo Admin", plat::MB_YESNO | plat::MB_ICONWARNING);
      if (answer != plat::IDYES) {
        LogPrintf("User '%s' keeps the company: the change is not applied.", userName.c_str());
        // Nothing has been written or deleted so far. The result is true because this is no error,
        // and kept tells the caller that the edits are still waiting.
        if (kept) *kept = true;
        return true;
      }
      // Rows may still share a path; deleting the file would then take away the other user's data.
      if (app.UserDbPathNamedByOther(status, NX_Path(oldFile), recId)) {
        LogPrintf("File '%s' is kept: another user's database is there too.", oldFile.c_str());
      } else {
        LogPrintf("Deleting file '%s'", oldFile.c_str());
        // The lookup may have failed and answered false, so status is checked before anything is
        // deleted.
        if (status.Failed() || !DeleteDatabaseFile(status, NX_Path(oldFile))) return false;
      }
      // The chosen accounts belonged to the old company, so they are emptied and have to be chosen
      // again.
      for (int32_t field : kDefaultItemAccounts) users.FieldById(field)->SetString("");
    }
    // Made before the row names it, so that a failure here does not leave the stored row pointing
    // to a database that could not be created.
    if (!CreateUserDatabase(status, userFile)) return false;
    users.FieldById(kUserFilePath)->SetString(userFile.ToString());
  }
  // Only a user with no device company yet takes the new one at once. A first assignment to
  // company 7 sets this field to 7; a later change to company 9 leaves it at 7, so the row still
  // shows which company the device had.
  if (users.FieldI32(kCompanyRecIdPda) == 0) {
    users.FieldById(kCompanyRecIdPda)->SetI32(companyRecId);
    users.FieldById(kUserFilePathPda)->SetString("");
  }
  users.FieldById(kCompanyName)->SetString(companyName);
  // Logged before Update, while the stored record still holds the old values; the same call after
  // it gives the new ones.
  if (NX_Record* stored = users.StoredRecord()) LogRecord(status, "Old: ", *stored);
  if (!users.Update(status)) return false;
  if (NX_Record* stored = users.StoredRecord()) LogRecord(status, "New: ", *stored);
  return true;
}

// Deletes the user's database, marks everything for sending again and, unless the company's syncs
// are started from the device, runs a batch to rebuild the data. Pending edits must be applied
// first, because the Update below would store the record as it stands.
void AP_UserPage::ForceDataRefresh() {
  if (!m_users || m_users->IsNew()) return;
  if (IsDataChanged()) {
    Box("You must apply any changes before running this utility.", kCaptionMsg, plat::MB_OK);
    return;
  }
  const NX_String userName = m_users->FieldText(kUserName);
  const NX_String userFile = m_users->FieldText(kUserFilePath);
  // A user gets a database path only through a company, so an empty path means there is nothing to
  // refresh.
  if (userFile.IsEmpty()) {
    Box(FormatString("User '%s' is *not* attached to a company\nso this utility will have no effect.",
                     userName.c_str()),
        kCaptionMsg, plat::MB_OK);
    return;
  }
  if (Box(FormatString(
              "This utility will force a refresh of the data\nheld on the desktop (and the pda) for "
              "the\npda user '%s'.\n\nThe data is refreshed by removing some files\nfrom the "
              "desktop and then rebuilding them\nfrom data held in QuickBooks.\n\nAny data for user "
              "'%s' that is *not* already\nin QuickBooks *will* be lost.\n\nYes - to proceed to "
              "with refresh.\nNo   - to abort/cancel.",
              userName.c_str(), userName.c_str()),
          kCaptionMsg, plat::MB_YESNO) != plat::IDYES) {
    return;
  }
  AP_AdminApp* app = AP_AdminApp::Instance();
  NX_Status status;
  // Checked after the question, since work may have started while the box was open.
  if (app->IsBusy(status)) {
    Box(status.Description(), kCaptionMsg, plat::MB_OK);
    return;
  }
  LogPrintf("Request for ForceDataRefresh for user '%s'", userName.c_str());
  const int32_t companyRecId = m_users->FieldI32(kCompanyRecId);
  {
    // The hold covers the deletion and the marks together, and it ends with this block, before the
    // batch is started.
    DbWorkHold hold(status, kPageHolder, kHoldWaitMillis);
    if (!hold.Held()) {
      Box(status.Description(), kCaptionMsg, plat::MB_OK);
      return;
    }
    // A missing file is only noted, because the marks still have to be set for a full refresh.
    if (!FileExists(userFile)) LogPrintf("User file '%s' does not exist.", userFile.c_str());
    // The file is looked for again afterwards, so a deletion that reports success but leaves the
    // file is treated as a failure.
    if (!DeleteDatabaseFile(status, NX_Path(userFile)) || FileExists(userFile)) {
      LogPrintf("*** Unable to remove user file '%s' ***", userFile.c_str());
      Box(FormatString("Unable to remove user file '%s'", userFile.c_str()), kCaptionMsg,
          plat::MB_OK);
      return;
    }
    // The marks follow the deletion: they are stored only once the old database is really gone.
    for (int32_t mark : AP_kUserResendMarks) m_users->FieldById(mark)->SetBool(true);
    if (!m_users->Update(status)) {
      Box(status.Description(), kCaptionMsg, plat::MB_OK);
      return;
    }
    LogPrintf("User file '%s' removed ok.", userFile.c_str());
  }
  NX_Ptr<NX_Recordset> companies = app->QBCompanyRs(status);
  if (!companies) {
    Box(status.Description(), kCaptionMsg, plat::MB_OK);
    return;
  }
  bool found = false;
  for (companies->MoveFirst(status); status.IsGood() && !companies->IsEOF();
       companies->MoveNext(status)) {
    if (companies->FieldI32(kQBRecId) == companyRecId) {
      found = true;
      break;
    }
  }
  if (!found) {
    LogPrintf("*** did not find AP_QBCOMPANY_RECID for user ***");
    return;
  }
  // No batch is run for such a company; the marks stay in the user's row for the next sync.
  if (companies->FieldI32(kSyncMethod) == kPdaInitiated) {
    LogPrintf("SyncMethod is PdaInitiated so batch run not performed.");
    return;
  }
  LogPrintf("Doing batch run to refresh data.");
  // The scheduled update is taken back first, as the batch started here does the company's work
  // now.
  app->CancelScheduledUpdate(companyRecId);
  app->StartBatch(companyRecId);
  if (AP_AdminMainWnd* main = AP_AdminApp::MainWindow()) main->Tabs().SelectPage(AP_kStatusPageIndex);
}

// --- device user discovery ------------------------------------------------------------------

bool AP_UserPage::RefreshDeviceUsers() {
  NX_StringArray palmUsers;
  NX_StringArray ceUsers;
  NX_Status status;
  const bool palmLoaded = GetHotSyncUsers(status, palmUsers);
  // One missing library must not make the next step look failed, so status is cleared between the
  // sources.
  status.Reset();
  const bool ceLoaded = GetActiveSyncUsers(status, ceUsers);
  status.Reset();
  NX_Ptr<NX_Recordset> users = AP_AdminApp::Instance()->UserConfigRs(status);
  if (!users) {
    Box(status.Description(), kCaptionMsg, plat::MB_OK);
    return false;
  }
  // Users are added or revived before the unknown ones are offered for removal. Each source is
  // compared only with rows of its own device type when removing.
  AddDeviceUsers(palmUsers, *users, UCFG_PDA_TYPE_PALM);
  AddDeviceUsers(ceUsers, *users, UCFG_PDA_TYPE_CE);
  // A source whose library is missing says nothing about its users.
  if (palmLoaded) RemoveUnknownUsers(palmUsers, *users, UCFG_PDA_TYPE_PALM);
  if (ceLoaded) RemoveUnknownUsers(ceUsers, *users, UCFG_PDA_TYPE_CE);
  return true;
}

bool AP_UserPage::GetHotSyncUsers(NX_Status& status, NX_StringArray& names) {
  plat::PalmInstallAide library;
  int32_t error = 0;
  // The library must have both entry points; either one missing is reported in the same way as a
  // library that does not load.
  if (!plat::LoadPalmInstallAide(&library, &error) || !library.getUserCount || !library.getUser) {
    NX_String text;
    MessageTextFormat(text, "ERR_LOAD_PALM_DLL",
                      {{"dll", NX_String(plat::kPalmInstallAideLibrary)}, {"err", error}});
    status.SetMessage(text, "ERR_LOAD_PALM_DLL");
    LogPrintf("%s", status.Description().c_str());
    return false;
  }
  const int32_t count = library.getUserCount();
  // The library takes a 16-bit index. If count were above 32767 the index would turn negative
  // after the last value, and the first test then ends the loop.
  for (int16_t index = 0; index >= 0 && index < count; ++index) {
    char name[plat::kPalmUserNameBytes] = {};
    // Set again for every user, because the library receives a pointer to it and may change it.
    int16_t length = plat::kPalmUserNameBytes;
    // A user that cannot be read is skipped; the others are still listed.
    if (library.getUser(index, name, &length) < 0) continue;
    names.Add(BoundedName(name, sizeof name));
  }
  return true;
}

// Walks the device profiles and reads each one's display name. Failures are logged and answered
// with false and do not touch status, so the caller has only the result to go by.
bool AP_UserPage::GetActiveSyncUsers(NX_Status& status, NX_StringArray& names) {
  (void)status;
  plat::ActiveSyncServiceUtil library;
  int32_t error = 0;
  if (!plat::LoadActiveSyncServiceUtil(&library, &error)) {
    LogPrintf("Failed to load WinCE helper, %s", plat::kActiveSyncUtilLibrary);
    return false;
  }
  if (!library.enumProfiles || !library.openEx || !library.getString || !library.close) {
    LogPrintf("*** %s lacks an entry point ***", plat::kActiveSyncUtilLibrary);
    return false;
  }
  plat::CeSvcHandle enumeration = 0;
  uint32_t profile = 0;
  // The number of profiles is not known beforehand; the first index that gives a result other than
  // 0 ends the walk.
  for (uint32_t index = 0; library.enumProfiles(&enumeration, index, &profile) == 0; ++index) {
    if (profile == 0xFFFFFFFFu) continue;
    // The profile's key is its number in eight hexadecimal digits with leading zeros: 0x1A2B
    // becomes "00001a2b".
    const NX_String key = FormatString("%08x", static_cast<unsigned>(profile));
    plat::CeSvcHandle handle = 0;
    if (library.openEx(enumeration, key.c_str(), false, &handle) < 0) continue;
    char name[plat::kActiveSyncNameBytes] = {};
    if (library.getString(handle, "DisplayName", name, sizeof name) >= 0) {
      names.Add(BoundedName(name, sizeof name));
    }
    // Reached whether or not the name could be read, so each handle opened above is closed.
    library.close(handle);
  }
  return true;
}

// A name not in the table is added, a removed one is made active again, and one already active is
// left alone. Users are matched by name only, so a name that exists with the other device type
// counts as found.
void AP_UserPage::AddDeviceUsers(const NX_StringArray& names, NX_Recordset& users,
                                 int32_t pdaType) {
  for (int32_t i = 0; i < names.GetCount(); ++i) {
    const NX_String& name = names.GetAt(i);
    // A fresh status for every name, so that one failure does not stop the names after it.
    NX_Status status;
    if (FindUserByName(status, users, name)) {
      if (users.FieldText(kRemovalMark) != kRemoved) continue;
      users.FieldById(kRemovalMark)->SetString("");
      users.FieldById(kUserActive)->SetBool(true);
      if (users.Update(status)) {
        LogPrintf("User '%s' was previously removed, now active again", name.c_str());
      }
    } else if (status.IsGood() && AddUser(status, users, name, pdaType)) {
      LogPrintf("User '%s' automatically added", name.c_str());
    }
  }
  if (names.GetCount() == 0) LogPrintf("There are no %s PDA users defined", PdaTypeName(pdaType));
}

// On success users stands on the row found, and AddDeviceUsers updates that row. False can also
// mean that reading failed, so a caller must check status before adding the name, or it could add
// a duplicate.
bool AP_UserPage::FindUserByName(NX_Status& status, NX_Recordset& users, const NX_String& name) {
  const int32_t count = users.GetCount(status);
  for (int32_t position = 0; status.IsGood() && position < count; ++position) {
    users.MoveTo(status, position);
    if (status.IsGood() && users.FieldText(kUserName) == name) return true;
  }
  return false;
}

bool AP_UserPage::AddUser(NX_Status& status, NX_Recordset& users, const NX_String& name,
                          int32_t pdaType) {
  users.AddNew(status);
  ControlTableRs control(SvrSchema);
  // The RecId comes from the control table of the same database; -1 stands for a table that could
  // not be opened.
  const int32_t recId = control.Open(status, PTH_TovaloAdminDbPath()) ? control.NextRecId(status) : -1;
  if (recId < 0 || status.Failed()) {
    // Takes back the half-made row, so that users is not left on a new record without a RecId.
    users.CancelNew(status);
    return false;
  }
  users.FieldById(kRecId)->SetI32(recId);
  UserConfigSetDefaults(users, name, pdaType);
  UserConfigSetDefaultPermissions(users);
  return users.Update(status);
}

// Offers each user of this device type that the device software does not list for removal, one
// question at a time. The caller runs it only for a source that loaded; an empty list then means
// that every user of the type is asked about.
void AP_UserPage::RemoveUnknownUsers(const NX_StringArray& names, NX_Recordset& users,
                                     int32_t pdaType) {
  NX_Status status;
  if (AP_ReadSetting(status, AP_Settings::kInactiveUsers) == "Leave") return;
  // A setting that cannot be read does not stop the walk; only the value "Leave" does.
  status.Reset();
  users.MoveFirst(status);
  while (status.IsGood() && !users.IsBOF() && !users.IsEOF()) {
    const NX_String name = users.FieldText(kUserName);
    // A user of another device type counts as known, because this list says nothing about it.
    bool known = users.FieldI32(kPdaType) != pdaType;
    for (int32_t i = 0; !known && i < names.GetCount(); ++i) known = names.GetAt(i) == name;
    if (known) {
      users.MoveNext(status);
      continue;
    }
    if (Box(FormatString("User '%s' seems unknown to ActiveSync or HotSync.\nIs it ok for "
                         "TovaloAdmin to remove this user?",
                         name.c_str()),
            kCaptionMsg, plat::MB_YESNO) != plat::IDYES) {
      LogPrintf("User elects not to remove user '%s'.", name.c_str());
      users.MoveNext(status);
      continue;
    }
    LogPrintf("Removing user '%s' as no longer needed.", name.c_str());
    const NX_String file = users.FieldText(kUserFilePath);
    // Remembered because the row after a deleted one moves into its place.
    const int32_t position = users.GetPosition();
    {
      // Taken for each removal and only after the answer, so the databases are not held while a
      // question is on the screen.
      DbWorkHold hold(status, kPageHolder, kHoldWaitMillis);
      if (!hold.Held()) {
        LogPrintf("*** %s ***", status.Description().c_str());
        return;
      }
      // Trouble with the file has a status of its own: it is logged, and the row is deleted all
      // the same.
      NX_Status fileStatus;
      if (AP_AdminApp::Instance()->UserDbPathNamedByOther(fileStatus, NX_Path(file),
                                                          users.FieldI32(kRecId))) {
        LogPrintf("User database file: '%s' is kept: another user's database is there too.",
                  file.c_str());
      } else if (fileStatus.IsGood() && FileExists(file)) {
        if (!DeleteDatabaseFile(fileStatus, NX_Path(file)) || FileExists(file)) {
          LogPrintf("User database file: '%s' could not be removed", file.c_str());
        }
      }
      if (!users.Delete(status)) return;
    }
    const int32_t count = users.GetCount(status);
    // With rows 0 to 4, deleting row 2 leaves 4 rows and the old row 3 now stands at 2, so the
    // walk goes on from 2. Deleting row 4 leaves 4 rows as well, and position 4 is past the end.
    if (status.Failed() || position >= count) return;
    users.MoveTo(status, position);
  }
}
