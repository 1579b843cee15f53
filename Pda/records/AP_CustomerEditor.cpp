/*
 * Ties the Customer table to the shared record editor: constant tables say which control shows
 * which field on which page, and one AP_RecordEditorKind hands them to the base classes. The frame
 * set holds a single document that the pages share, so an edit on one page and a save from another
 * meet in the same working record. A save runs its checks first, then writes the customer, and
 * only then renames the jobs below it. Starting a job saves the customer shown and then turns the
 * same document into the new record. The page classes add just what differs from the base: labels,
 * hidden controls, which fields open and where the focus goes.
 */
#include "Pda/records/AP_CustomerEditor.h"

#ifdef NX_BUILD_PDA

#include <string>

#include "NX_Common_V1/NX_Binding.h"
#include "NX_Common_V1/NX_BoundRecordset.h"
#include "NX_Common_V1/NX_ComboBoxTableLookup.h"
#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_FullName.h"
#include "Pda/core/AP_LookupCombos.h"
#include "Pda/core/AP_MessageBox.h"
#include "Pda/core/AP_RecordChecks.h"
#include "Pda/core/AP_RecordCopy.h"
#include "Pda/core/AP_TxnFrameSet.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/records/AP_CustomerList.h"
#include "datamodel/Schemas.h"
#include "datamodel/UserPermissions.h"
#include "platform/win/plat_window.h"

namespace {

constexpr int32_t kCustomerTable = 1900;
constexpr int32_t kRecId = 1901;
constexpr int32_t kSyncFlags = 1904;
constexpr int32_t kName = 1909;
// The full name, IsActive, the parent reference and the sub-level have no row in kBindings, so
// reading the controls leaves them alone. PrepareSave and CreateJob set them in code.
constexpr int32_t kFullName = 1910;
constexpr int32_t kIsActive = 1911;
constexpr int32_t kParentRef = 1912;
constexpr int32_t kSublevel = 1914;
// The deepest sub-level of a job.
constexpr int32_t kMaxJobSublevel = 4;

constexpr NX_BinderFunction kText = &MakeTextBinding;
constexpr NX_BinderFunction kCombo = &MakeComboLookupBinding;
constexpr NX_BinderFunction kDate = &MakeDateBinding;

// Each row gives page dialog, control, field and binder. The dialog id is part of the key because
// control ids repeat between pages: 1178 is field 1952 on page 757 but field 1964 on page 758.
// Field 1915 is bound twice, to 1137 on the bill page and 1173 on the ship page, so both edit the
// same value.
const NX_BindingTableRow kBindings[] = {
    {736, 1114, 1909, kText},  {736, 1115, 1917, kText},  {736, 1116, 1919, kText},
    {736, 1117, 1940, kText},  {736, 1118, 1934, kText},  {736, 1120, 1937, kText},
    {736, 1119, 1938, kText},  {757, 1175, 1942, kCombo}, {757, 1176, 1944, kCombo},
    {757, 1178, 1952, kCombo}, {757, 1179, 1954, kCombo}, {757, 1002, 1956, kText},
    {757, 1003, 1958, kText},  {757, 1005, 1948, kText},  {757, 1028, 1939, kText},
    {758, 1191, 1959, kCombo}, {758, 1002, 1960, kDate},  {758, 1003, 1961, kDate},
    {758, 1004, 1962, kDate},  {758, 1005, 1963, kText},  {758, 1178, 1964, kCombo},
    {754, 1137, 1915, kText},  {754, 1127, 1920, kText},  {754, 1138, 1921, kText},
    {754, 1139, 1922, kText},  {754, 1140, 1923, kText},  {754, 1141, 1924, kText},
    {754, 1142, 1925, kText},  {754, 1143, 1926, kText},  {755, 1173, 1915, kText},
    {755, 1166, 1927, kText},  {755, 1167, 1928, kText},  {755, 1168, 1929, kText},
    {755, 1169, 1930, kText},  {755, 1170, 1931, kText},  {755, 1171, 1932, kText},
    {755, 1172, 1933, kText},  {753, 1002, 1966, kText},  {NX_TABLE_END, 0, 0, nullptr}};

// The second parameter stays unused because each page class passes its own dialog id to its base.
// The downcast holds only while this table is used with an AP_CustomerFrameSet, which GetPageTable
// of that class provides for.
template <typename Page>
NX_FramePage* MakePage(NX_FrameSet* frameSet, int32_t) {
  return new Page(static_cast<AP_CustomerFrameSet*>(frameSet));
}

// The dialogs stand in the same order as in kPageInfo; keep the two in step when a page is added
// or moved.
const NX_PageTableRow kPages[] = {{736, &MakePage<AP_CustomerContactPage>},
                                  {754, &MakePage<AP_CustomerBillAddressPage>},
                                  {755, &MakePage<AP_CustomerShipAddressPage>},
                                  {757, &MakePage<AP_CustomerSaleDetailsPage>},
                                  {758, &MakePage<AP_CustomerJobPage>},
                                  {753, &MakePage<AP_CustomerNotesPage>},
                                  {NX_TABLE_END, nullptr}};

// One bit per command, so a command's value must stay below 32. CopyBillAddress is 12 by the
// static_assert in the header, which puts the three create commands at 8, 9 and 10 and makes
// kCreatesTapless 0x700.
constexpr uint32_t Bit(AP_CustomerCommand command) { return 1U << static_cast<int>(command); }
constexpr uint32_t kCreatesTapless = Bit(AP_CustomerCommand::CreateEstimate) |
                                     Bit(AP_CustomerCommand::CreateInvoice) |
                                     Bit(AP_CustomerCommand::CreateCreditMemo);

// Save, Undo, New, Close, Home, next, previous, Notes, Create Estimate, Create Invoice, Create
// Credit Memo, New Job, Copy Bill Address.
const AP_CustomerPageInfo kPageInfo[kCustomerPageCount] = {
    {736, 828, "Customer Details", "Customer Details", AP_RecordPage::kContact, 1114,
     {1122, 1121, 1123, 1027, 0, 1124, 0, 1126, 1111, 1112, 1113, 1109, 0}, 0},
    {754, 849, "Customer Bill Address", "Customer Bill Address", AP_RecordPage::kContact, 1127,
     {1145, 1151, 1144, 1152, 1154, 1150, 1149, 1153, 1148, 1146, 1147, 0, 0}, 0},
    {755, 850, "Customer Ship Address", "Customer Ship Address", AP_RecordPage::kContact, 1166,
     {1163, 1164, 1162, 1165, 1159, 1160, 1161, 1155, 1156, 1157, 1158, 0, 1174}, 0},
    {757, 841, "Customer Details", "Customer Sale Details", AP_RecordPage::kDetails, 1002,
     {1188, 1187, 1189, 1186, 1183, 1184, 1185, 1177, 1180, 1181, 1182, 0, 0}, 0},
    {758, 851, "Customer Job Status", "Customer Job Details", AP_RecordPage::kJobDetails, 1005,
     {1194, 1195, 1193, 1196, 1200, 0, 1202, 0, 1197, 1198, 1199, 0, 0}, kCreatesTapless},
    {753, 853, "Customer Notes", "", AP_RecordPage::kNotes, 0,
     {0, 0, 0, 1027, 1133, 0, 0, 0, 1128, 1129, 1130, 0, 0}, kCreatesTapless},
};

// Layout rows: a fixed top for every edit and combo (the rest as in the dialog); the job
// page's combos and the notes edit change height with the input panel.
constexpr NX_LayoutRow Top(int32_t id, int32_t top) {
  // A value of -1 keeps what the dialog has. Top(1114, 24) moves the edit to 24 in both
  // arrangements and leaves its other three values as they are.
  return {id, 1, {{-1, top, -1, -1}, {-1, top, -1, -1}}};
}
constexpr NX_LayoutRow kLayoutEnd = {NX_LAYOUT_END, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}}};
const NX_LayoutRow kLayout736[] = {Top(1114, 24),  Top(1115, 64),  Top(1116, 84), Top(1117, 104),
                                   Top(1118, 124), Top(1119, 144), Top(1120, 164), kLayoutEnd};
const NX_LayoutRow kLayout754[] = {Top(1137, -1),  Top(1127, 44),  Top(1138, 64),
                                   Top(1139, 84),  Top(1140, 104), Top(1141, 124),
                                   Top(1142, 144), Top(1143, 164), kLayoutEnd};
const NX_LayoutRow kLayout755[] = {Top(1173, -1),  Top(1166, 44),  Top(1167, 64),
                                   Top(1168, 84),  Top(1169, 104), Top(1170, 124),
                                   Top(1171, 144), Top(1172, 164), kLayoutEnd};
const NX_LayoutRow kLayout757[] = {Top(1175, -1),  Top(1176, 44),  Top(1178, 64),
                                   Top(1179, 84),  Top(1002, 104), Top(1003, 124),
                                   Top(1005, 144), Top(1028, 164), kLayoutEnd};
const NX_LayoutRow kLayout758[] = {{1191, 1, {{-1, -1, -1, 18}, {-1, -1, -1, 19}}},
                                   {1178, 1, {{-1, 44, -1, 18}, {-1, 44, -1, 19}}},
                                   Top(1002, 64),
                                   Top(1003, 84),
                                   Top(1004, 104),
                                   Top(1005, 124),
                                   kLayoutEnd};
const NX_LayoutRow kLayout753[] = {{1002, 1, {{-1, -1, -1, 237}, {-1, -1, -1, 159}}},
                                   kLayoutEnd};

// Needs a case for each page dialog. An id without one gets nullptr, meaning there are no rows for
// it.
const NX_LayoutRow* LayoutOf(uint16_t dialogId) {
  switch (dialogId) {
    case 736:
      return kLayout736;
    case 754:
      return kLayout754;
    case 755:
      return kLayout755;
    case 757:
      return kLayout757;
    case 758:
      return kLayout758;
    case 753:
      return kLayout753;
    default:
      return nullptr;
  }
}

// The create commands and their texts.
constexpr AP_RecordCreate kCreates[] = {
    {static_cast<int>(AP_CustomerCommand::CreateInvoice), AP_TxnType::Invoice, "Create New Invoice",
     "Do you want to create a new invoice for this customer?",
     "You do not have permission to create a new Invoice"},
    {static_cast<int>(AP_CustomerCommand::CreateEstimate), AP_TxnType::Estimate,
     "Create New Estimate", "Do you want to create a new estimate for this customer?",
     "You do not have permission to create a new Estimate"},
    {static_cast<int>(AP_CustomerCommand::CreateCreditMemo), AP_TxnType::CreditMemo,
     "Create New Credit Memo", "Do you want to create a new credit memo for this customer?",
     "You do not have permission to create a new Credit Memo"},
};

// The wrappers of the combos and date edits.
std::unique_ptr<NX_Wnd> MakeControl(NX_FramePage* page, const NX_BindingTableRow& row) {
  // The binder decides first: date rows get a date control, and text rows get null, so no wrapper
  // is made for them here. Only combo rows reach the switch, where the field picks the lookup
  // table.
  if (row.binder == kDate) return std::make_unique<NX_DateTimeCtrl>(page);
  if (row.binder != kCombo) return nullptr;
  const auto table = [](int32_t id) { return PdaSchema.FindTableById(id); };
  switch (row.fieldId) {
    case 1942:  // customer type
      return std::make_unique<AP_ComboBoxIndentedLookup>(page, table(2300), 2309, 2309, 2314);
    case 1944:  // terms
      return std::make_unique<NX_ComboBoxTableLookup>(page, table(1500), 1509, 1509, 1507);
    case 1952:  // tax code
      return std::make_unique<NX_ComboBoxTableLookup>(page, table(6300), 6309, 6309);
    case 1954:  // tax item
      return std::make_unique<NX_ComboBoxTableLookup>(page, table(4700), 4709, 4709, 4707);
    case 1964:  // job type
      return std::make_unique<AP_ComboBoxIndentedLookup>(page, table(5500), 5510, 5509, 5514);
    default:  // the job status: the string table's texts
      return std::make_unique<NX_ComboBox>(page);
  }
}

// The base classes work from this one object, which keeps pointers to the tables above, so those
// must live as long as the program does. The counts are written by hand: createCount has to match
// the entries of kCreates, and pageCount those of kPageInfo. A new page needs a row in kPages and
// kPageInfo, a case in LayoutOf and a higher kCustomerPageCount.
const AP_RecordEditorKind kKind = {
    .tableId = kCustomerTable,
    .recIdField = kRecId,
    .syncFlagsField = kSyncFlags,
    .permissionSetting = UCFG_CUSTOMER_PERMISSION,
    .ctrlRecId = CTRL_CUSTOMER_REC_ID,
    .nameCtrlId = 1114,
    .nameField = kName,
    .title = "Customer",
    .noun = "customer",
    .bindings = kBindings,
    .pages = kPages,
    .pageInfo = kPageInfo,
    .pageCount = kCustomerPageCount,
    .layoutOf = &LayoutOf,
    .notesDialogId = AP_IDD_CUSTOMER_NOTES,
    .creates = kCreates,
    .createCount = 3,
    .newCompanion = static_cast<int>(AP_CustomerCommand::NewJob),
    .makeControl = &MakeControl,
};

}  // namespace

const AP_RecordEditorKind& AP_CustomerEditorKind() { return kKind; }

const AP_CustomerPageInfo* AP_CustomerPages() { return kPageInfo; }

const NX_BindingTableRow* AP_CustomerBindingTable() { return kBindings; }

const NX_LayoutRow* AP_CustomerPageLayout(uint16_t dialogId) { return LayoutOf(dialogId); }

const AP_CustomerPageInfo* AP_CustomerPageInfoOf(uint16_t dialogId) {
  return kKind.PageOf(dialogId);
}

// --- The frame set --------------------------------------------------------------------------

AP_CustomerFrameSet::AP_CustomerFrameSet() : AP_RecordFrameSet(kKind) {}

const NX_PageTableRow* AP_CustomerFrameSet::GetPageTable() { return kPages; }

int32_t AP_CustomerFrameSet::Permission() { return AP_UserSetting(UCFG_CUSTOMER_PERMISSION); }

// Changes only the document, not the table. Both out values matter to the caller: the status for
// failures, and descendantsStale for the renaming that Save does after the write.
bool AP_CustomerFrameSet::PrepareSave(NX_Status& status, bool* descendantsStale) {
  NX_BoundRecordset* document = GetDocument();
  // Must come first: the full name is built from the name field, which holds the user's latest
  // typing only after the controls were read.
  document->ReadControls();
  if (!AP_SetOwnFullName(status, *document, kRecId, kParentRef, kName, kFullName,
                         descendantsStale)) {
    return false;
  }
  if (NX_FieldValue* active = FieldById(kIsActive)) active->SetI32(1);
  return status.IsGood();
}

// Goes from cheap checks to the write, and each step that answers false ends the save before the
// later ones. True does not prove that something was written, since a customer the user may not
// change also answers true.
bool AP_CustomerFrameSet::Save(NX_Status& status) {
  if (!GetDocument()) return false;
  // A stored customer the user may not change is never written.
  if (!MayWrite()) return true;
  NX_String name;
  // 1141 and 1170 are the state edits of the bill and the ship page. Both are checked at every
  // save, whichever page is shown.
  if (!TakeName(name) || !CheckStates({1141, 1170})) return false;
  const int32_t recId = WorkingInt(kRecId);
  bool descendantsStale = false;
  if (!PrepareSave(status, &descendantsStale)) return false;
  NX_FieldValue* fullNameValue = FieldById(kFullName);
  // Copied out because it is used twice: for the uniqueness check before the write and for the
  // jobs after it. A missing field gives an empty name.
  const NX_String fullName = fullNameValue ? fullNameValue->Text() : NX_String();
  // Uniqueness is judged on the full name, not the plain name, so two jobs may share a name as
  // long as they sit under different customers.
  if (!CheckUniqueName(status, kCustomerTable, kRecId, recId, kFullName, fullName, "customer")) {
    return false;
  }
  if (!WriteRecord(status, recId)) return false;
  // The jobs below take the new full name now that the customer has it in the table.
  if (descendantsStale &&
      !AP_UpdateChildFullNames(status, PdaSchema.FindTableById(kCustomerTable), kRecId, kParentRef,
                               kName, kFullName, recId, fullName)) {
    return false;
  }
  return status.IsGood();
}

// --- The pages ------------------------------------------------------------------------------

AP_CustomerFrameSet* AP_CustomerPage::Editor() const {
  return static_cast<AP_CustomerFrameSet*>(GetFrameSet());
}

// --- Contact page ---------------------------------------------------------------------------

void AP_CustomerContactPage::EnableFields(bool enable) {
  AP_CustomerPage::EnableFields(enable);
  // New Job is hidden, not just disabled, while the fields are closed.
  ShowControl(Info().Id(AP_CustomerCommand::NewJob), enable);
}

void AP_CustomerContactPage::NewRecord() {
  NewHere("You do not have permission create a new customer", 1115, 1114);
}

bool AP_CustomerContactPage::OnPageCommand(int command) {
  // False says the command is not one of this page's own. New Job answers true even when CreateJob
  // refuses, because the user has been told by then.
  if (command != static_cast<int>(AP_CustomerCommand::NewJob)) return false;
  // Holds the frame set while CreateJob runs, since that shows message boxes and goes on using the
  // editor after they close.
  NX_Ptr<NX_FrameSet> hold(GetFrameSet());
  CreateJob();
  return true;
}

bool AP_CustomerContactPage::CreateJob() {
  AP_CustomerFrameSet* editor = Editor();
  // Permission and sync state are asked before anything is saved or changed, so these two refusals
  // leave the record and the user's edits as they were.
  switch (AP_CheckNewJob(Permission(), editor->WorkingInt(kSyncFlags))) {
    case AP_NewJobCheck::kNoPermission:
      MessageBox("You don't have permission to create a new job", "Tovalo Msg", NX_MB_OK);
      return false;
    case AP_NewJobCheck::kNotSynced:
      MessageBox(
          "You cannot create a new job for a customer that hasn't been synced to "
          "QuickBooks",
          "Tovalo Msg", NX_MB_OK);
      return false;
    case AP_NewJobCheck::kAllowed:
      break;
  }
  NX_Status status;
  // Saved first because the document is reused for the job below, and because the copied fields
  // are read from the table. The save stands even if the sub-level check or the user's No then
  // ends the command.
  if (!editor->Save(status) || status.Failed()) {
    AP_ReportStatus(status);
    return false;
  }
  const int32_t sublevel = editor->WorkingInt(kSublevel);
  // The job lands one level below the record shown: from sub-level 3 a job at 4 can still be made,
  // from 4 it is refused.
  if (sublevel >= kMaxJobSublevel) {
    NX_FieldValue* name = editor->FieldById(kName);
    const std::string text = std::string("No more Jobs may be added to ") +
                             (name ? name->Text().c_str() : "") +
                             ".  Maximum sublevel has been reached.";
    MsgBoxNoOwner(text.c_str(), "No More Jobs", NX_MB_OK);
    return false;
  }
  if (MsgBoxNoOwner("Do you want to create a new job for this customer?", "Create New Job",
                    NX_MB_YESNO) != NX_IDYES) {
    return false;
  }
  NX_BusyNotice notice;
  notice.Show("Creating New Job...");
  // Read before AddNew, like the sub-level above, because the working record belongs to the new
  // job after that.
  const int32_t parentId = editor->WorkingInt(kRecId);
  // The id first: without one nothing is started and the customer stays shown.
  AP_ControlRecord* control = AP_ControlRecord::Current();
  const int32_t recId = control ? control->NextRecId(status) : -1;
  if (recId < 0) {
    // No control record, or a negative id without an error, leaves the status good; the text gives
    // the report something to say.
    if (status.IsGood()) status.SetDescription(NX_FrameSet::kNoRecIdText);
    notice.Hide();
    AP_ReportStatus(status);
    return false;
  }
  // The customer as stored (it was just saved) gives the copied fields.
  NX_Recordset parent(new NX_Filter(PdaSchema.FindTableById(kCustomerTable), kRecId));
  // A recordset of its own reads the parent, as the document is about to leave that record. A
  // parent that is not found may leave the status good, so a text is set here too.
  if (!parent.OpenDefault(status) || !parent.FindRecId(status, parentId)) {
    if (status.IsGood()) status.SetDescriptionF("Record %d was not found.", parentId);
    notice.Hide();
    AP_ReportStatus(status);
    return false;
  }
  NX_BoundRecordset* document = editor->GetDocument();
  document->AddNew(status);
  if (status.Failed()) {
    notice.Hide();
    AP_ReportStatus(status);
    return false;
  }
  AP_CopyFlaggedFields(parent, *document);
  document->CopyWorkingRecord();
  // Written after both copies, so that nothing taken from the customer replaces them. For a
  // customer with id 42 at sub-level 1 and a next id of 57, the job gets id 57, parent 42 and
  // sub-level 2.
  const std::pair<int32_t, int32_t> own[] = {
      {kRecId, recId}, {kSyncFlags, SF_PDA_NEW}, {kParentRef, parentId}, {kSublevel, sublevel + 1}};
  for (const auto& [fieldId, value] : own) {
    if (NX_FieldValue* stored = document->StoredFieldById(fieldId)) stored->SetI32(value);
  }
  document->ShowRecord(true);
  notice.Hide();
  // The name edit 1114 is to end up with the focus. Going through 1115 first gives it a real
  // change of focus even if it had the focus before.
  FocusControl(1115);
  FocusControl(1114);
  return true;
}

// --- Address pages --------------------------------------------------------------------------

void AP_CustomerBillAddressPage::SetUp() { SetControlText(AP_IDC_CUST_STATE_LABEL_BILL, "Prov:"); }

void AP_CustomerShipAddressPage::SetUp() { SetControlText(AP_IDC_CUST_STATE_LABEL_SHIP, "Prov:"); }

bool AP_CustomerShipAddressPage::OnPageCommand(int command) {
  if (command != static_cast<int>(AP_CustomerCommand::CopyBillAddress)) return false;
  CopyBillAddress();
  return true;
}

void AP_CustomerShipAddressPage::CopyBillAddress() {
  if (!Access().fieldsEnabled) return;  // a read-only page takes nothing
  static constexpr std::pair<int32_t, int32_t> kPairs[] = {{1127, 1166}, {1138, 1167}, {1139, 1168},
                                                           {1140, 1169}, {1141, 1170}, {1142, 1171},
                                                           {1143, 1172}};
  // The texts come through the editor by control id, not from this page, which has no bill
  // controls. Control 1127 (field 1920) goes to 1166 (field 1927), for example. They reach the
  // record when PrepareSave next reads the controls.
  for (const auto& [bill, ship] : kPairs) {
    SetControlText(ship, AP_BoundText(*Editor(), bill).c_str());
  }
}

// --- Sale details page ----------------------------------------------------------------------

void AP_CustomerSaleDetailsPage::SetUp() {
  ShowControl(AP_IDC_CUST_TAX_ITEM_LABEL, false);
  ShowControl(1179, false);
  // The balance is for display. EnableFields leaves 1005 out of its list, so it stays disabled
  // from here on.
  EnableControl(1005, false);
  if (!AP_MaySeeBalance(Permission())) {
    ShowControl(AP_IDC_CUST_BALANCE_LABEL, false);
    ShowControl(1005, false);
  }
}

void AP_CustomerSaleDetailsPage::EnableFields(bool enable) {
  for (const int32_t id : {1175, 1176, 1178, 1179, 1002, 1003, 1028}) EnableControl(id, enable);
}

void AP_CustomerSaleDetailsPage::AfterAccess() {
  // With the device fields open nothing is taken back. Otherwise the loop below closes what
  // EnableFields(true) opened, except 1028, which then gets the focus if the page is editable at
  // all.
  if (Access().deviceFieldsEnabled) {
    FocusControl(1002);
    return;
  }
  // Type, terms, tax code, tax item, resale number and credit limit change only on a customer
  // created on the handheld.
  for (const int32_t id : {1175, 1176, 1178, 1179, 1002, 1005, 1003}) EnableControl(id, false);
  if (Access().fieldsEnabled) FocusControl(1028);
}

// --- Job page -------------------------------------------------------------------------------

void AP_CustomerJobPage::SetUp() {
  // MakeControl gives 1191 a plain combo with no table behind it, so its texts are loaded here.
  // The cast also covers a control that is missing or of another type: the list is then left
  // unfilled.
  if (auto* status = dynamic_cast<NX_ComboBox*>(BoundControl(1191))) {
    status->LoadStringTable(AP_IDS_JOB_STATUS);
  }
}

void AP_CustomerJobPage::AfterAccess() {
  if (Access().fieldsEnabled) {
    FocusControl(1005);
  } else {
    EnableFields(false);  // job details change only on a customer created on the handheld
  }
}

#endif  // NX_BUILD_PDA
