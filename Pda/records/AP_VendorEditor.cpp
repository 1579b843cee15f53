/*
 * Edits one vendor record on four pages and decides whether it may be stored. The constant tables
 * tie dialogs, controls, fields, layouts and commands together, and kKind bundles them for the
 * shared record editor that AP_VendorFrameSet is built on. Save pulls the controls into the
 * working record, runs its checks and writes last, so a refused check leaves the stored vendor as
 * it was. The page classes add what differs per page, such as focus, locked fields and hidden
 * commands, from the access state and the user's permissions.
 */
#include "Pda/records/AP_VendorEditor.h"

#ifdef NX_BUILD_PDA

#include <string_view>

#include "NX_Common_V1/NX_Binding.h"
#include "NX_Common_V1/NX_BoundRecordset.h"
#include "NX_Common_V1/NX_ComboBoxTableLookup.h"
#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_Edition.h"
#include "Pda/core/AP_LookupCombos.h"
#include "Pda/core/AP_MessageBox.h"
#include "Pda/core/AP_RecordChecks.h"
#include "Pda/core/AP_TxnFrameSet.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/records/AP_VendorList.h"
#include "datamodel/Schemas.h"
#include "datamodel/UserPermissions.h"
#include "platform/win/plat_window.h"

namespace {

constexpr int32_t kVendorTable = 6900;
constexpr int32_t kRecId = 6901;
constexpr int32_t kSyncFlags = 6904;
constexpr int32_t kName = 6909;
constexpr int32_t kIsActive = 6910;
constexpr int32_t kAddr1 = 6916;
constexpr int32_t kCity = 6919;
constexpr int32_t kState = 6920;
constexpr int32_t kPostal = 6921;
constexpr int32_t kTaxId = 6939;
constexpr int32_t kEligible1099 = 6940;

// MakeControl tells the kind of a control by comparing a row's binder with these pointers, so a
// check box or combo row has to use them to get its wrapper.
constexpr NX_BinderFunction kText = &MakeTextBinding;
constexpr NX_BinderFunction kCombo = &MakeComboLookupBinding;
constexpr NX_BinderFunction kCheck = &MakeCheckBoxBinding;

// Page dialog, control, field and binder of each bound control, closed by the NX_TABLE_END row.
// Field 6911 is bound twice, to 1003 on the contact page and to 1362 on the address page, so both
// edits show one company name.
const NX_BindingTableRow kBindings[] = {
    {790, 1002, 6909, kText},  {790, 1003, 6911, kText},  {790, 1360, 6913, kText},
    {790, 1359, 6915, kText},  {790, 1358, 6929, kText},  {790, 1357, 6923, kText},
    {790, 1356, 6927, kText},  {790, 1355, 6926, kText},  {794, 1399, 6934, kCombo},
    {794, 1400, 6936, kCombo}, {794, 1006, 6938, kText},  {794, 1381, 6931, kText},
    {794, 1382, 6933, kText},  {794, 1383, 6939, kText},  {794, 1016, 6940, kCheck},
    {794, 1391, 6928, kText},  {793, 1362, 6911, kText},  {793, 1363, 6916, kText},
    {793, 1364, 6917, kText},  {793, 1365, 6918, kText},  {793, 1366, 6919, kText},
    {793, 1367, 6920, kText},  {793, 1368, 6921, kText},  {793, 1369, 6922, kText},
    {795, 1398, 6932, kText},  {NX_TABLE_END, 0, 0, nullptr}};

// Builds the page for a kPages row. The downcast holds as long as the table is used by an
// AP_VendorFrameSet; no other frame set may use it.
template <typename Page>
NX_FramePage* MakePage(NX_FrameSet* frameSet, int32_t) {
  return new Page(static_cast<AP_VendorFrameSet*>(frameSet));
}

const NX_PageTableRow kPages[] = {{790, &MakePage<AP_VendorContactPage>},
                                  {793, &MakePage<AP_VendorAddressPage>},
                                  {794, &MakePage<AP_VendorAccountPage>},
                                  {795, &MakePage<AP_VendorNotesPage>},
                                  {NX_TABLE_END, nullptr}};

// Bit mask by command number: CreatePO is 8, so the bit is 1 << 8 = 256. AddPageDialog tests the
// same bit to decide whether the picture takes a tap.
constexpr uint32_t kCreatePOTapless = 1U << static_cast<int>(AP_VendorCommand::CreatePO);

// Save, Undo, New, Close, Home, next, previous, Notes, Create PO.
const AP_VendorPageInfo kPageInfo[kVendorPageCount] = {
    {790, 856, "Vendor Details", "Vendor Contact Details", AP_RecordPage::kContact, 1002,
     {1352, 1353, 1351, 1354, 1347, 1349, 0, 1346, 1348}, 0},
    {793, 857, "Vendor Address", "Vendor Address Details", AP_RecordPage::kContact, 1363,
     {1372, 1371, 1373, 1370, 1376, 1375, 1374, 1361, 1377}, 0},
    {794, 860, "Vendors Details", "Vendor Account Details", AP_RecordPage::kDetails, 1006,
     {1387, 1388, 1386, 1389, 1380, 0, 1385, 1378, 1379}, 0},
    {795, 862, "Vendor Notes", "", AP_RecordPage::kNotes, 1398,
     {1396, 1395, 0, 1394, 0, 0, 0, 0, 1392}, kCreatePOTapless},
};

// Layout rows: a fixed top for the edits of pages 790 and 793, the dialog's rectangles on 794
// (the ABN row stays hidden), the notes edit's height with the input panel.
constexpr NX_LayoutRow Top(int32_t id, int32_t top) {
  // Both rectangles get the same top, and -1 leaves a value to the dialog: Top(1002, -1) keeps the
  // first row where the dialog has it, Top(1003, 44) pins the second.
  return {id, 1, {{-1, top, -1, -1}, {-1, top, -1, -1}}};
}
constexpr NX_LayoutRow AsDialog(int32_t id, int32_t visible) {
  return {id, visible, {{-1, -1, -1, -1}, {-1, -1, -1, -1}}};
}
constexpr NX_LayoutRow kLayoutEnd = {NX_LAYOUT_END, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}}};
const NX_LayoutRow kLayout790[] = {Top(1002, -1),  Top(1003, 44),  Top(1360, 64),
                                   Top(1359, 84),  Top(1358, 104), Top(1357, 124),
                                   Top(1356, 144), Top(1355, 164), kLayoutEnd};
const NX_LayoutRow kLayout793[] = {Top(1362, -1),  Top(1363, 44),  Top(1364, 64),
                                   Top(1365, 84),  Top(1366, 104), Top(1367, 124),
                                   Top(1368, 144), Top(1369, 164), kLayoutEnd};
const NX_LayoutRow kLayout794[] = {AsDialog(1399, 1), AsDialog(1400, 1), AsDialog(1016, 1),
                                   AsDialog(AP_IDC_VEND_ABN_LABEL, 0),
                                   AsDialog(AP_IDC_VEND_ABN, 0), AsDialog(1383, 1),
                                   AsDialog(1006, 1), AsDialog(1381, 1), AsDialog(1382, 1),
                                   AsDialog(1391, 1), kLayoutEnd};
const NX_LayoutRow kLayout795[] = {{1398, 1, {{-1, -1, -1, 237}, {-1, -1, -1, 159}}},
                                   kLayoutEnd};

const NX_LayoutRow* LayoutOf(uint16_t dialogId) {
  switch (dialogId) {
    case 790:
      return kLayout790;
    case 793:
      return kLayout793;
    case 794:
      return kLayout794;
    case 795:
      return kLayout795;
    default:
      return nullptr;
  }
}

bool IsNineDigits(const NX_String& text) {
  // Length first, then each character: "123456789" passes, while "12-345678" is also 9 long but
  // stops at the dash. An empty text fails on its length.
  if (text.GetLength() != 9) return false;
  for (const char c : std::string_view(text.c_str())) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The create command and its texts.
constexpr AP_RecordCreate kCreates[] = {
    {static_cast<int>(AP_VendorCommand::CreatePO), AP_TxnType::PurchaseOrder, "Create New PO",
     "Do you want to create a new PO for this Vendor?",
     "You do not have permission to create a new Purchase Order"},
};

// The wrappers of the 1099 box and the combos.
std::unique_ptr<NX_Wnd> MakeControl(NX_FramePage* page, const NX_BindingTableRow& row) {
  if (row.binder == kCheck) return std::make_unique<NX_Button>(page);
  if (row.binder != kCombo) return nullptr;
  // The combo rows are 6934 and 6936, and any combo field but 6934 gets the terms table. A third
  // combo would need its own case here.
  if (row.fieldId == 6934) {  // vendor type
    return std::make_unique<AP_ComboBoxIndentedLookup>(page, PdaSchema.FindTableById(7100), 7109,
                                                       7109, 7115);
  }
  // terms
  return std::make_unique<NX_ComboBoxTableLookup>(page, PdaSchema.FindTableById(1500), 1509, 1509,
                                                  1507);
}

// pageCount and createCount have to match the lengths of kPageInfo and kCreates. The Vendors list
// names the same control record field, CTRL_VENDOR_REC_ID, so both work on one remembered vendor.
const AP_RecordEditorKind kKind = {
    .tableId = kVendorTable,
    .recIdField = kRecId,
    .syncFlagsField = kSyncFlags,
    .permissionSetting = UCFG_VENDOR_PERMISSION,
    .ctrlRecId = CTRL_VENDOR_REC_ID,
    .nameCtrlId = 1002,
    .nameField = kName,
    .title = "Vendor",
    .noun = "vendor",
    .bindings = kBindings,
    .pages = kPages,
    .pageInfo = kPageInfo,
    .pageCount = kVendorPageCount,
    .layoutOf = &LayoutOf,
    .notesDialogId = AP_IDD_VENDOR_NOTES,
    .creates = kCreates,
    .createCount = 1,
    .newCompanion = -1,
    .makeControl = &MakeControl,
};

}  // namespace

const AP_RecordEditorKind& AP_VendorEditorKind() { return kKind; }

// Holds kVendorPageCount entries in page order, with no end row. A command id of 0 means that the
// page lacks the command, as next on 794 or New on 795.
const AP_VendorPageInfo* AP_VendorPages() { return kPageInfo; }

const NX_BindingTableRow* AP_VendorBindingTable() { return kBindings; }

const NX_LayoutRow* AP_VendorPageLayout(uint16_t dialogId) { return LayoutOf(dialogId); }

const AP_VendorPageInfo* AP_VendorPageInfoOf(uint16_t dialogId) { return kKind.PageOf(dialogId); }

// --- The frame set --------------------------------------------------------------------------

AP_VendorFrameSet::AP_VendorFrameSet() : AP_RecordFrameSet(kKind) {}

const NX_PageTableRow* AP_VendorFrameSet::GetPageTable() { return kPages; }

int32_t AP_VendorFrameSet::Permission() { return AP_UserSetting(UCFG_VENDOR_PERMISSION); }

bool AP_VendorFrameSet::Save(NX_Status& status) {
  NX_BoundRecordset* document = GetDocument();
  if (!document) return false;
  // A stored vendor the user may not change is never written.
  if (!MayWrite()) return true;
  // The checks below read the working record, not the controls, so this has to come before them.
  // It stays behind MayWrite, which answers true without taking over any edit.
  document->ReadControls();
  NX_String name;
  if (!TakeName(name)) return false;
  // A vendor without the 1099 mark may have a blank address and any tax id text; with it, all four
  // address parts and the tax id must hold.
  if (WorkingInt(kEligible1099) != 0) {
    // A field that can't be found reads as empty, so it refuses the save instead of following a
    // null pointer.
    const auto text = [this](int32_t fieldId) {
      NX_FieldValue* value = FieldById(fieldId);
      return value ? value->Text() : NX_String();
    };
    if (text(kAddr1).IsEmpty() || text(kCity).IsEmpty() || text(kState).IsEmpty() ||
        text(kPostal).IsEmpty()) {
      MsgBoxNoOwner("A complete vendor address must be provided, including state and zip code.",
                    "Invalid Tax Id", NX_MB_OK);
      return false;
    }
    if (!IsNineDigits(text(kTaxId))) {
      MsgBoxNoOwner(
          "Tax Id Must be 9 numeric digits and a complete vendor address must be "
          "provided.",
          "Invalid Tax Id", NX_MB_OK);
      return false;
    }
  }
  // 1367 is the control bound to the state field 6920. The check runs with or without the 1099
  // mark.
  if (!CheckStates({1367})) return false;
  const int32_t recId = WorkingInt(kRecId);
  // recId goes along because a stored vendor's own row already holds the name.
  if (!CheckUniqueName(status, kVendorTable, kRecId, recId, kName, name, "vendor")) return false;
  // Set after the last check, so a refused save doesn't touch it. A vendor that was inactive
  // becomes active with the save.
  if (NX_FieldValue* active = FieldById(kIsActive)) active->SetI32(1);
  return WriteRecord(status, recId) && status.IsGood();
}

// --- The pages ------------------------------------------------------------------------------

AP_VendorFrameSet* AP_VendorPage::Editor() const {
  return static_cast<AP_VendorFrameSet*>(GetFrameSet());
}

// --- Contact page ---------------------------------------------------------------------------

void AP_VendorContactPage::NewRecord() {
  NewHere("You do not have permission to create a new Vendor", 1360, 1002);
}

// --- Address page ---------------------------------------------------------------------------

void AP_VendorAddressPage::SetUp() { SetControlText(AP_IDC_VEND_STATE_LABEL, AP_STATE_LABEL); }

// Of the two low permission bits, 2 must be set and 1 clear: a mask of 6 gives 6 & 3 = 2 and moves
// the focus, a mask of 3 gives 3 and doesn't. Without enabled fields or a visible Save the focus
// isn't moved here.
void AP_VendorAddressPage::AfterAccess() {
  // The company line takes the focus when the user may only change stored vendors.
  if (Access().fieldsEnabled && Access().showSave && (Permission() & 0x0003) == 0x0002) {
    FocusControl(1362);
  }
}

// --- Account page ---------------------------------------------------------------------------

void AP_VendorAccountPage::EnableAccountFields(bool enable, bool allFields) {
  for (const int32_t id : {1399, 1400, 1006, 1383, 1016}) EnableControl(id, enable);
  // Without allFields the name on check, account, email and ABN edits keep their state, which lets
  // AfterAccess lock five controls and leave the rest alone.
  if (!allFields) return;
  for (const int32_t id : {1381, 1382, 1391, AP_IDC_VEND_ABN}) EnableControl(id, enable);
}

void AP_VendorAccountPage::AfterAccess() {
  if (!Access().deviceFieldsEnabled) {
    // Type, terms, credit limit, tax id and the 1099 box change only on a vendor created on
    // the handheld.
    EnableAccountFields(false, false);
  } else {
    FocusControl(1006);
  }
  // Runs after both branches, so a locked tax id or 1099 box is still shown.
  for (const int32_t id : {1016, 1383, AP_IDC_VEND_TAX_ID_LABEL}) ShowControl(id, true);
}

// --- Notes page -----------------------------------------------------------------------------

void AP_VendorNotesPage::AfterAccess() {
  // A refused Create PO stays hidden.
  if (!AP_MayCreate(AP_UserSetting(AP_TxnPermissionField(AP_TxnType::PurchaseOrder)))) {
    ShowControl(Info().Id(AP_VendorCommand::CreatePO), false);
  }
  // The focus is set before the fields are disabled, since Windows gives none to a disabled
  // window.
  FocusControl(1398);
  // Notes are shown, not edited.
  EnableFields(false);
  ShowControl(Info().Id(AP_VendorCommand::Save), false);
  ShowControl(Info().Id(AP_VendorCommand::Undo), false);
}

#endif  // NX_BUILD_PDA
