// The Company page's sub-pages Details, Sync Method, Sync Res and Users.
#include <cstdio>
#include <ctime>

#include "Admin/AP_AdminApp.h"
#include "Admin/AP_AdminEdition.h"
#include "Admin/AP_AdminMainWnd.h"
#include "Admin/AP_CompanyPage.h"
#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "datamodel/Schemas.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_window.h"

namespace {

constexpr int32_t kQBCompanyTable = 700;
constexpr int32_t kRecId = 701;
constexpr int32_t kQuickbooksFilePath = 704;
// Details opens this file to find the address; the path shown to the user comes from
// kQuickbooksFilePath instead.
constexpr int32_t kServerFilePath = 705;
constexpr int32_t kCompanyName = 708;
constexpr int32_t kSyncMethod = 709;
constexpr int32_t kSyncResolution = 710;
constexpr int32_t kAutoFrequency = 711;
// The unit of this value depends on kAutoFrequency, so the two fields must be read together;
// FillIntervalCombo shows the three encodings.
constexpr int32_t kAutoInterval = 712;
// CompanyData's address.
constexpr int32_t kAddr1 = 1711;
constexpr int32_t kCity = 1714;
constexpr int32_t kState = 1715;
constexpr int32_t kPostal = 1716;
constexpr int32_t kCountry = 1717;
// UserConfig.
constexpr int32_t kUserRecId = 301;
constexpr int32_t kUserName = 305;
// Holds the kRecId of the company the user belongs to; FillUsers filters on it.
constexpr int32_t kUserCompanyRecId = 307;
constexpr int32_t kUserLastSync = 318;

constexpr const char* kCaptionMsg = "Tovalo Admin Msg";
constexpr const char* kTimeFormat = "%a %d %b %Y, %H:%M:%S";

// Looks the control up in the page's own window, so it can run only once that window exists, which
// is why the pages call it from OnInitDialog and not from their constructors.
void AttachControl(AP_CompanySubPage& page, NX_Wnd& control, int32_t id) {
  control.Attach(plat::GetDlgItem(page.GetHwnd(), id));
}

// Shows the bitmap resource in the picture static and deletes the one it showed before.
void ShowPicture(NX_Static& picture, uint32_t bitmapId) {
  // SetBitmap hands back the bitmap it replaces. The new one goes in first and the old one is
  // deleted afterwards, so the static is not left holding a deleted handle. Without the delete,
  // each change of option would leave one more GDI bitmap behind.
  const plat::HBITMAP previous = picture.SetBitmap(plat::LoadBitmap(NX_Wnd::Instance(), bitmapId));
  if (previous) plat::DeleteObject(previous);
}

// Takes the last bitmap out of the static and deletes it. It needs the control still attached, so
// DeInit calls it before Detach; with no window it does nothing.
void DeletePicture(NX_Static& picture) {
  if (!picture.GetHwnd()) return;
  if (const plat::HBITMAP previous = picture.SetBitmap(0)) plat::DeleteObject(previous);
}

// Takes the pointer by reference so that it can clear it: a second DeInit, for instance the one
// from the destructor, then finds null and skips the binding.
void Unbind(NX_FieldBinding*& binding) {
  if (binding) binding->Unbind();
  binding = nullptr;
}

// Turns a stored kSyncMethod into a word for the log. Values 1, 2 and 3 are the ones the PDA,
// timer and manual radio buttons are bound to; 0 belongs to no button, and other numbers give
// "Unknown" rather than failing.
const char* MethodLabel(int32_t method) {
  switch (method) {
    case 0: return "None";
    case 1: return "Roundtrip";
    case 2: return "Batch";
    case 3: return "Manual";
    default: return "Unknown";
  }
}

// Uses the numbers the Sync Res radio buttons are bound to: 1 for the PDA, 2 for QuickBooks and 4
// for manual. The values are not consecutive, so 3 falls to "Unknown".
const char* ResolutionLabel(int32_t resolution) {
  switch (resolution) {
    case 1: return "PDA Wins";
    case 2: return "Host Wins";
    case 4: return "Manual";
    default: return "Unknown";
  }
}

}  // namespace

// --- Common ---------------------------------------------------------------------------------

AP_CompanySubPage::AP_CompanySubPage(AP_CompanyPage* owner, uint16_t dialogId)
    : NX_TabCtrlPage(&owner->SubTabs(), dialogId), m_owner(owner) {}

// The result of the table lookup is used without a test, so SvrSchema must contain the company
// table. Callers pass one of the 7xx field ids above.
const NX_SchemaField* AP_CompanySubPage::Field(int32_t fieldId) {
  return SvrSchema.FindTableById(kQBCompanyTable)->FindFieldById(fieldId);
}

// Takes over the binding in either case. With a recordset it is added there and then tied to the
// control; without one it is deleted, so a caller that kept the pointer must clear it or test
// Companies() before creating the binding.
void AP_CompanySubPage::Bind(NX_FieldBinding* binding, NX_Wnd& control) {
  if (NX_BoundRecordset* companies = Companies()) {
    companies->AddBinding(binding);
    binding->Bind(&control);
  } else {
    delete binding;
  }
}

// --- Details --------------------------------------------------------------------------------

AP_CompanyDetailsPage::AP_CompanyDetailsPage(AP_CompanyPage* owner)
    : AP_CompanySubPage(owner, AP_IDD_COMPANY_DETAILS), m_address(this), m_path(this) {}

// Runs DeInit while the control members still exist, so a page destroyed without an earlier DeInit
// still releases its binding and controls.
AP_CompanyDetailsPage::~AP_CompanyDetailsPage() {
  DeInit();
}

bool AP_CompanyDetailsPage::OnInitDialog() {
  AttachControl(*this, m_address, AP_IDC_DETAILS_ADDRESS);
  AttachControl(*this, m_path, AP_IDC_DETAILS_PATH);
  m_pathBinding = new NX_TextBinding(Field(kQuickbooksFilePath));
  Bind(m_pathBinding, m_path);
  // Without a recordset Bind has just deleted the binding, and DeInit would otherwise call Unbind
  // on a dangling pointer.
  if (!Companies()) m_pathBinding = nullptr;
  Refresh();
  return NX_TabCtrlPage::OnInitDialog();
}

// Can be called at any time: before the dialog window exists, or with no company recordset, it
// returns without touching a control. The other sub-pages guard their Refresh in the same way.
void AP_CompanyDetailsPage::Refresh() {
  if (!GetHwnd() || !Companies()) return;
  Companies()->ShowRecord(false);
  ShowAddress();
}

void AP_CompanyDetailsPage::DeInit() {
  Unbind(m_pathBinding);
  m_address.Detach();
  m_path.Detach();
}

// Builds the address from the company's record in its own server database, not from the company
// list. The box is emptied first, so each early return leaves it blank instead of showing the
// previous company's address.
void AP_CompanyDetailsPage::ShowAddress() {
  m_address.SetText("");
  NX_BoundRecordset* companies = Companies();
  if (!companies) return;
  const NX_String path = companies->FieldText(kServerFilePath);
  const int32_t recId = companies->FieldI32(kRecId);
  if (path.IsEmpty()) return;
  // A missing file is tested for separately so that the user gets an explanation; a database that
  // opens badly or has no row for this company just leaves the box empty.
  if (!NX_File(NX_Path(path), "rb").Exists()) {
    m_address.SetText(
        "\r\nNo address details are available as the\r\nTovalo database server file does not "
        "exist.");
    return;
  }
  NX_Status status;
  NX_Ptr<NX_Recordset> data = AP_AdminApp::Instance()->CompanyDataRs(status, NX_Path(path), recId);
  if (!data || status.Failed() || data->IsEOF()) return;
  NX_String text = data->FieldText(kAddr1);
  text += "\r\n";
  text += data->FieldText(kCity);
  text += "\r\n";
  text += data->FieldText(kState);
  // The state is optional, so the text may end in a line break here. Trimming first lets the comma
  // follow real text: with state "CA" and postal code "94000" the line reads "CA, 94000". When
  // address, city and state are all blank, the comma is left out.
  text.TrimRight();
  if (!text.IsEmpty()) text += ", ";
  text += data->FieldText(kPostal);
  text += "\r\n";
  text += data->FieldText(kCountry);
  m_address.SetText(text.c_str());
}

// --- Sync Method ----------------------------------------------------------------------------

AP_CompanySyncMethodPage::AP_CompanySyncMethodPage(AP_CompanyPage* owner)
    : AP_CompanySubPage(owner, AP_IDD_COMPANY_SYNC_METHOD),
      m_pda(this),
      m_timer(this),
      m_manual(this),
      m_frequency(this),
      m_interval(this),
      m_commit(this),
      m_fullRefresh(this),
      m_picture(this),
      m_description(this) {}

AP_CompanySyncMethodPage::~AP_CompanySyncMethodPage() {
  DeInit();
}

bool AP_CompanySyncMethodPage::OnInitDialog() {
  AttachControl(*this, m_pda, AP_IDC_METHOD_PDA);
  AttachControl(*this, m_timer, AP_IDC_METHOD_TIMER);
  AttachControl(*this, m_manual, AP_IDC_METHOD_MANUAL);
  AttachControl(*this, m_frequency, AP_IDC_METHOD_FREQUENCY);
  AttachControl(*this, m_interval, AP_IDC_METHOD_INTERVAL);
  AttachControl(*this, m_commit, AP_IDC_METHOD_COMMIT);
  AttachControl(*this, m_fullRefresh, AP_IDC_METHOD_FULL_REFRESH);
  AttachControl(*this, m_picture, AP_IDC_METHOD_PICTURE);
  AttachControl(*this, m_description, AP_IDC_METHOD_DESCRIPTION);
  // Starting state for a page without a company recordset: Refresh then returns early and the
  // timer option stays checked. With a recordset the bindings set the buttons from the record.
  m_timer.SetCheck(1);
  m_pda.SetCheck(0);
  m_manual.SetCheck(0);
  m_frequency.ResetContent();
  m_frequency.AddItem("Hourly", 1);
  m_frequency.AddItem("Daily", 2);
  m_frequency.AddItem("Weekly", 3);
  if (Companies()) {
    // The order must match controls[] below, because bindings and controls are paired by index.
    // The second argument is the value of kSyncMethod that the button stands for: 1 for PDA, 2 for
    // timer, 3 for manual.
    m_bindings = {new NX_RadioBinding(Field(kSyncMethod), 1),
                  new NX_RadioBinding(Field(kSyncMethod), 2),
                  new NX_RadioBinding(Field(kSyncMethod), 3),
                  new NX_ComboLookupBinding(Field(kAutoFrequency)),
                  new NX_ComboLookupBinding(Field(kAutoInterval))};
    NX_Wnd* controls[] = {&m_pda, &m_timer, &m_manual, &m_frequency, &m_interval};
    for (size_t i = 0; i < m_bindings.size(); ++i) Bind(m_bindings[i], *controls[i]);
  }
  Refresh();
  return NX_TabCtrlPage::OnInitDialog();
}

void AP_CompanySyncMethodPage::Refresh() {
  if (!GetHwnd() || !Companies()) return;
  // The interval list depends on the frequency, so it is rebuilt from the record before ShowRecord
  // runs; otherwise the interval binding would look for its value among the entries of another
  // frequency. UpdateMethodControls comes last because it reads the radio buttons.
  FillIntervalCombo(Companies()->FieldI32(kAutoFrequency));
  Companies()->ShowRecord(false);
  UpdateMethodControls();
}

void AP_CompanySyncMethodPage::DeInit() {
  // The picture has to be cleared while its static is still attached, and the bindings are
  // released before the controls they point to are detached.
  DeletePicture(m_picture);
  for (NX_FieldBinding*& binding : m_bindings) Unbind(binding);
  for (NX_Wnd* control : std::initializer_list<NX_Wnd*>{
           &m_pda, &m_timer, &m_manual, &m_frequency, &m_interval, &m_commit, &m_fullRefresh,
           &m_picture, &m_description}) {
    control->Detach();
  }
}

// The low word of id is the control and the high word its notification code. Edits mark the page
// as changed here, and the command goes on to the base class in every case, whose result is
// returned.
bool AP_CompanySyncMethodPage::OnCommand(plat::WPARAM id) {
  const int32_t control = plat::LOWORD(id);
  const int32_t code = plat::HIWORD(id);
  switch (control) {
    case AP_IDC_METHOD_PDA:
    case AP_IDC_METHOD_TIMER:
    case AP_IDC_METHOD_MANUAL:
      if (code == plat::BN_CLICKED) {
        MarkChanged();
        UpdateMethodControls();
      }
      break;
    case AP_IDC_METHOD_FREQUENCY:
      if (code == plat::CBN_SELCHANGE) {
        MarkChanged();
        // The entries of the old frequency mean nothing for the new one, so the list is refilled
        // at once and its first entry selected. Going from Hourly to Weekly, for example, replaces
        // "on the Hour" with "on Monday".
        FillIntervalCombo(static_cast<int32_t>(m_frequency.GetSelectedData()));
      }
      break;
    case AP_IDC_METHOD_INTERVAL:
      if (code == plat::CBN_SELCHANGE) MarkChanged();
      break;
    case AP_IDC_METHOD_COMMIT:
      if (code == plat::BN_CLICKED) CommitChanges();
      break;
    default:
      break;
  }
  return NX_TabCtrlPage::OnCommand(id);
}

// Brings the rest of the page into line with the radio buttons: the frequency and interval combos
// are enabled for the timer method only, while the commit button is enabled for all methods. If no
// button is checked, the picture and description stay as they were.
void AP_CompanySyncMethodPage::UpdateMethodControls() {
  const bool timer = m_timer.IsChecked();
  m_frequency.Enable(timer);
  m_interval.Enable(timer);
  m_commit.Enable(true);
  if (m_pda.IsChecked()) {
    ShowPicture(m_picture, AP_IDB_METHOD_PDA);
    m_description.SetText(
        "When using this method, every time the PDA is cradled, information is transferred "
        "between it and QuickBooks. This can sometimes take some time to complete but guarantees "
        "that updates will appear immediately the sync operation is complete. This is the default "
        "option and most suitable where the PDA user also uses QuickBooks.");
  } else if (timer) {
    ShowPicture(m_picture, AP_IDB_METHOD_TIMER);
    m_description.SetText(
        "Using this method and the timer settings, the Tovalo Admin program will periodically "
        "prepare the latest information from QuickBooks for when a PDA is inserted into the "
        "cradle. The information is held in a database of PDA and QuickBooks changes. This "
        "method is the fastest and is most suitable where there are several PDA users.");
  } else if (m_manual.IsChecked()) {
    ShowPicture(m_picture, AP_IDB_METHOD_MANUAL);
    m_description.SetText(
        "This method is similar to the 'Timer Initiated' method but updates to and from "
        "QuickBooks are performed manually when the 'Commit Changes!' button is pressed.");
  }
}

// Fills the interval list with entries whose data value is what gets stored in kAutoInterval:
// seconds past the hour for hourly, seconds past midnight for daily, a weekday number for weekly.
// A frequency outside 1 to 3 leaves the present list untouched.
void AP_CompanySyncMethodPage::FillIntervalCombo(int32_t frequency) {
  if (frequency < 1 || frequency > 3) return;
  m_interval.ResetContent();
  if (frequency == 1) {
    m_interval.AddItem("on the Hour", 0);
    // Gives 10 to 50 minutes in steps of ten, stored as seconds: "10 mins past" is 600 and "50
    // mins past" is 3000.
    for (int32_t minutes = 10; minutes <= 50; minutes += 10) {
      m_interval.AddItem(FormatString("%d mins past", static_cast<int>(minutes)).c_str(),
                         minutes * 60);
    }
  } else if (frequency == 2) {
    for (int32_t hour = 0; hour < 24; ++hour) {
      // Only the label uses the twelve-hour form; the stored value counts from midnight. Hour 0
      // gives "00:00am" with 0, hour 12 gives "12:00pm" with 43200, and hour 13 gives "01:00pm"
      // with 46800.
      const int32_t shown = hour == 0 ? 0 : (hour > 12 ? hour - 12 : hour);
      m_interval.AddItem(
          FormatString("%02d:00%s", static_cast<int>(shown), hour < 12 ? "am" : "pm").c_str(),
          hour * 3600);
    }
  } else {
    const char* const days[] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                "Friday", "Saturday", "Sunday"};
    for (int32_t i = 0; i < 7; ++i) {
      // The list begins with Monday but the stored numbers begin with Sunday as 0: Monday (i = 0)
      // is 1, Saturday (i = 5) is 6, and Sunday (i = 6) wraps round to 0.
      m_interval.AddItem(FormatString("on %s", days[i]).c_str(), (i + 1) % 7);
    }
  }
  m_interval.SetCurSel(0);
}

// Starts a batch for the current company by hand. The checks run from cheapest to most drastic:
// unapplied edits, another holder of the database lock, then the confirmed removal of data. Each
// of them can end the method before anything has been started.
void AP_CompanySyncMethodPage::CommitChanges() {
  const plat::HWND owner = AP_AdminApp::MainWindow() ? AP_AdminApp::MainWindow()->GetHwnd() : 0;
  if (Owner()->IsDataChanged()) {
    plat::MessageBox(owner, "You must apply any changes before running a sync.", kCaptionMsg,
                     plat::MB_OK);
    return;
  }
  AP_AdminApp* app = AP_AdminApp::Instance();
  const NX_String lockOwner = app->DbLockOwner();
  // "None" is the text that stands for a free lock; any other text is taken as the name of the
  // program holding it and is shown to the user.
  if (lockOwner != "None") {
    plat::MessageBox(
        owner,
        FormatString("It appears that an update is already being performed\nby the '%s' "
                     "program.\n\nStop and re-start of TovaloAdmin often clears the\ndblock when "
                     "'%s' is not actually running...\nelse... please try again later.",
                     lockOwner.c_str(), lockOwner.c_str())
            .c_str(),
        kCaptionMsg, plat::MB_OK);
    return;
  }
  NX_BoundRecordset* companies = Companies();
  if (!companies) return;
  LogPrintf("CommitChanges! pressed for company: '%s', Sync Method: %s, Sync Resolution: %s",
            companies->FieldText(kCompanyName).c_str(),
            MethodLabel(companies->FieldI32(kSyncMethod)),
            ResolutionLabel(companies->FieldI32(kSyncResolution)));
  // Kept as a plain number before any removal, so the calls at the end do not have to read the
  // recordset again.
  const int32_t companyRecId = companies->FieldI32(kRecId);
  if (m_fullRefresh.IsChecked()) {
    const int32_t answer = plat::MessageBox(
        owner,
        "The check box option 'Force Full Refresh' is checked.\n\nThis option removes the "
        "desktop and pda data files\nin preparation for them being refreshed from the\nQuickBooks "
        "database.\n\nUse of CommitChanges with this option checked will cause\n*all* data on all "
        "pda devices that is *not* already\nin QuickBooks to be lost.\n\nYes - to proceed with "
        "data refresh.\nNo   - to cancel action.",
        kCaptionMsg, plat::MB_YESNO);
    if (answer != plat::IDYES) {
      // Answering No also clears the check box, so the next press runs an ordinary commit unless
      // the user ticks it again.
      m_fullRefresh.SetCheck(0);
      return;
    }
    LogPrintf("*** User elects to proceed with the 'Force Full Refresh' option. ***");
    NX_Status status;
    // If the removal fails, the reason is shown and no batch starts. The box stays ticked, so
    // pressing the button again asks the same question.
    if (!Owner()->CompanyRemove(status, true)) {
      plat::MessageBox(owner, status.Description().c_str(), kCaptionMsg, plat::MB_OK);
      return;
    }
  }
  // The company's scheduled update is cancelled before the batch is started, so that it is no
  // longer pending beside this run. The switch to the status page comes last and is skipped when
  // there is no main window.
  app->CancelScheduledUpdate(companyRecId);
  app->StartBatch(companyRecId);
  if (AP_AdminMainWnd* main = AP_AdminApp::MainWindow()) main->Tabs().SelectPage(AP_kStatusPageIndex);
}

// --- Sync Res -------------------------------------------------------------------------------

AP_CompanySyncResPage::AP_CompanySyncResPage(AP_CompanyPage* owner)
    : AP_CompanySubPage(owner, AP_IDD_COMPANY_SYNC_RES),
      m_quickBooks(this),
      m_pda(this),
      m_manual(this),
      m_picture(this),
      m_description(this) {}

AP_CompanySyncResPage::~AP_CompanySyncResPage() {
  DeInit();
}

bool AP_CompanySyncResPage::OnInitDialog() {
  AttachControl(*this, m_quickBooks, AP_IDC_RES_QUICKBOOKS);
  AttachControl(*this, m_pda, AP_IDC_RES_PDA);
  AttachControl(*this, m_manual, AP_IDC_RES_MANUAL);
  AttachControl(*this, m_picture, AP_IDC_RES_PICTURE);
  AttachControl(*this, m_description, AP_IDC_RES_DESCRIPTION);
  m_quickBooks.SetCheck(0);
  m_manual.SetCheck(0);
  m_pda.SetCheck(1);
  if (Companies()) {
    // Listed in the order of controls[], which puts QuickBooks first; that is why the values run
    // 2, 1, 4. Changing one order without the other would store the wrong winner for conflicts.
    m_bindings = {new NX_RadioBinding(Field(kSyncResolution), 2),
                  new NX_RadioBinding(Field(kSyncResolution), 1),
                  new NX_RadioBinding(Field(kSyncResolution), 4)};
    NX_Wnd* controls[] = {&m_quickBooks, &m_pda, &m_manual};
    for (size_t i = 0; i < m_bindings.size(); ++i) Bind(m_bindings[i], *controls[i]);
  }
  Refresh();
  return NX_TabCtrlPage::OnInitDialog();
}

void AP_CompanySyncResPage::Refresh() {
  if (!GetHwnd() || !Companies()) return;
  Companies()->ShowRecord(false);
  UpdateDescription();
}

void AP_CompanySyncResPage::DeInit() {
  DeletePicture(m_picture);
  for (NX_FieldBinding*& binding : m_bindings) Unbind(binding);
  for (NX_Wnd* control : std::initializer_list<NX_Wnd*>{&m_quickBooks, &m_pda, &m_manual,
                                                        &m_picture, &m_description}) {
    control->Detach();
  }
}

// All three options are handled alike: a click marks the company as changed and swaps the picture
// and text. The choice itself reaches the record through the bindings, not from here.
bool AP_CompanySyncResPage::OnCommand(plat::WPARAM id) {
  const int32_t control = plat::LOWORD(id);
  if (plat::HIWORD(id) == plat::BN_CLICKED &&
      (control == AP_IDC_RES_QUICKBOOKS || control == AP_IDC_RES_PDA ||
       control == AP_IDC_RES_MANUAL)) {
    MarkChanged();
    UpdateDescription();
  }
  return NX_TabCtrlPage::OnCommand(id);
}

// Must run after ShowRecord has set the buttons, as in Refresh, because it reads the choice from
// them and not from the record. With no button checked, the old picture and text remain.
void AP_CompanySyncResPage::UpdateDescription() {
  static const char kConflicts[] =
      "During a sync, conflicts can occur if the same information has been updated in "
      "QuickBooks and on the PDA. ";
  if (m_quickBooks.IsChecked()) {
    ShowPicture(m_picture, AP_IDB_RES_QUICKBOOKS);
    m_description.SetText((NX_String(kConflicts) +
                           "With this setting the information within QuickBooks will be chosen "
                           "as the correct entry.")
                              .c_str());
  } else if (m_pda.IsChecked()) {
    ShowPicture(m_picture, AP_IDB_RES_PDA);
    m_description.SetText((NX_String(kConflicts) +
                           "With this setting the information from the PDA will be chosen as the "
                           "correct entry.")
                              .c_str());
  } else if (m_manual.IsChecked()) {
    ShowPicture(m_picture, AP_IDB_RES_MANUAL);
    m_description.SetText((NX_String(kConflicts) +
                           "With this setting an entries are made in the conflicts list which are "
                           "resolved manually.")
                              .c_str());
  }
}

// --- Users ----------------------------------------------------------------------------------

AP_CompanyUsersPage::AP_CompanyUsersPage(AP_CompanyPage* owner)
    : AP_CompanySubPage(owner, AP_IDD_COMPANY_USERS), m_users(this) {}

AP_CompanyUsersPage::~AP_CompanyUsersPage() {
  DeInit();
}

bool AP_CompanyUsersPage::OnInitDialog() {
  AttachControl(*this, m_users, AP_IDC_USERS_LIST);
  m_users.SetColumn(0, "User", 100, plat::LVCFMT_LEFT);
  m_users.InsertColumn("Last Update", 1, 152, plat::LVCFMT_LEFT);
  // The message takes a mask and a value. Passing the same flag in both switches on full-row
  // selection and leaves the other extended styles alone.
  plat::SendMessage(m_users.GetHwnd(), plat::LVM_SETEXTENDEDLISTVIEWSTYLE,
                    plat::LVS_EX_FULLROWSELECT, plat::LVS_EX_FULLROWSELECT);
  Refresh();
  return NX_TabCtrlPage::OnInitDialog();
}

void AP_CompanyUsersPage::Refresh() {
  if (!GetHwnd() || !Companies()) return;
  FillUsers(Companies()->FieldI32(kRecId));
}

void AP_CompanyUsersPage::DeInit() {
  m_users.Detach();
}

// Reads through all user configurations and lists those of one company. If the recordset cannot be
// had, the old list stays; if a move fails midway, the rows read so far remain.
void AP_CompanyUsersPage::FillUsers(int32_t companyRecId) {
  NX_Status status;
  NX_Ptr<NX_Recordset> users = AP_AdminApp::Instance()->UserConfigRs(status);
  if (!users) return;
  m_users.DeleteAllItems();
  for (users->MoveFirst(status); status.IsGood() && !users->IsEOF(); users->MoveNext(status)) {
    if (users->FieldI32(kUserCompanyRecId) != companyRecId) continue;
    // The user's record id is stored as the row's data. The returned index is needed for the
    // second column, because skipped users make row numbers differ from recordset positions.
    const int32_t row = m_users.InsertItem(users->FieldText(kUserName).c_str(), nullptr,
                                           users->FieldI32(kUserRecId));
    const int32_t lastSync = users->FieldI32(kUserLastSync);
    m_users.SetItemText(row, lastSync == 0 ? "never" : NX_Date(lastSync).Format(kTimeFormat).c_str(),
                        1);
  }
}
