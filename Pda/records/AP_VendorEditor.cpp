#include "Pda/records/AP_VendorEditor.h"

#ifdef NX_BUILD_PDA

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

constexpr NX_BinderFunction kText = &MakeTextBinding;
constexpr NX_BinderFunction kCombo = &MakeComboLookupBinding;
constexpr NX_BinderFunction kCheck = &MakeCheckBoxBinding;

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

template <typename Page>
NX_FramePage* MakePage(NX_FrameSet* frameSet, int32_t) {
  return new Page(static_cast<AP_VendorFrameSet*>(frameSet));
}

const NX_PageTableRow kPages[] = {{790, &MakePage<AP_VendorContactPage>},
                                  {793, &MakePage<AP_VendorAddressPage>},
                                  {794, &MakePage<AP_VendorAccountPage>},
                                  {795, &MakePage<AP_VendorNotesPage>},
                                  {NX_TABLE_END, nullptr}};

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

// The text a binding holds for its control (its control's, stored first); empty without one.
NX_String BoundText(NX_FrameSet& frameSet, int32_t ctrlId) {
  NX_String text;
  if (NX_FieldBinding* binding = frameSet.FindBinding(ctrlId)) binding->SaveAndGetText(text);
  return text;
}

bool IsStateOfUsOrCanada(const NX_String& state) {
  return state.IsEmpty() || IsValidStateCode(AP_COUNTRY_UNITED_STATES, state.c_str()) ||
         IsValidStateCode(AP_COUNTRY_CANADA, state.c_str());
}

bool IsNineDigits(const NX_String& text) {
  if (text.GetLength() != 9) return false;
  for (const char c : std::string_view(text.c_str())) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

const AP_VendorPageInfo* AP_VendorPages() { return kPageInfo; }

const NX_BindingTableRow* AP_VendorBindingTable() { return kBindings; }

const NX_LayoutRow* AP_VendorPageLayout(uint16_t dialogId) { return LayoutOf(dialogId); }

const AP_VendorPageInfo* AP_VendorPageInfoOf(uint16_t dialogId) {
  for (const AP_VendorPageInfo& info : kPageInfo) {
    if (info.dialogId == dialogId) return &info;
  }
  return nullptr;
}

// --- The frame set --------------------------------------------------------------------------

AP_VendorFrameSet::AP_VendorFrameSet() : NX_FrameSet(false, false) {
  SetSyncFlagsField(kSyncFlags);
  SetRecIdField(kRecId);
}

const NX_BindingTableRow* AP_VendorFrameSet::GetBindingTable() { return kBindings; }

const NX_PageTableRow* AP_VendorFrameSet::GetPageTable() { return kPages; }

NX_Schema* AP_VendorFrameSet::GetSchema() { return &PdaSchema; }

int32_t AP_VendorFrameSet::NewRecId() {
  AP_ControlRecord* control = AP_ControlRecord::Current();
  return control ? control->NextRecIdQuiet() : -1;
}

int32_t AP_VendorFrameSet::Permission() { return AP_UserSetting(UCFG_VENDOR_PERMISSION); }

int32_t AP_VendorFrameSet::WorkingInt(int32_t fieldId) {
  NX_FieldValue* value = FieldById(fieldId);
  return value ? value->GetI32() : 0;
}

void AP_VendorFrameSet::Open(NX_Status& status, int32_t recId) {
  auto* document =
      new NX_BoundRecordset(new NX_Filter(PdaSchema.FindTableById(kVendorTable), kRecId));
  SetDocument(document);
  BuildPages(kPages, kBindings);
  if (!document->OpenDefault(status)) return;
  if (recId != 0) {
    if (!GoToRecord(status, recId)) return;
  } else if (!New(status)) {
    if (status.IsGood()) status.SetDescription("A new vendor could not be started.");
    return;
  }
  ShowFirstPage();
}

bool AP_VendorFrameSet::New(NX_Status& status) {
  return NX_FrameSet::New(status) && status.IsGood();
}

void AP_VendorFrameSet::MarkActive() {
  if (NX_FieldValue* active = FieldById(kIsActive)) active->SetI32(1);
}

bool AP_VendorFrameSet::Save(NX_Status& status) {
  NX_BoundRecordset* document = GetDocument();
  if (!document) return false;
  // A stored vendor the user may not change is never written.
  if (!IsNew() && !AP_MayChangeRecord(Permission(), WorkingInt(kSyncFlags))) return true;

  document->ReadControls();
  NX_String name = BoundText(*this, 1002);
  name.Trim();
  if (NX_FieldValue* value = FieldById(kName)) value->SetString(name);
  if (name.IsEmpty()) {
    MsgBoxNoOwner("Vendor name is required.  Please enter a vendor name.", "Name required",
                  NX_MB_OK);
    return false;
  }
  if (name.Find(':')) {
    MsgBoxNoOwner("Vendor name cannot contain a ':' character.  Please enter a valid vendor "
                  "name.",
                  "Invalid Character", NX_MB_OK);
    return false;
  }
  if (WorkingInt(kEligible1099) != 0) {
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
      MsgBoxNoOwner("Tax Id Must be 9 numeric digits and a complete vendor address must be "
                    "provided.",
                    "Invalid Tax Id", NX_MB_OK);
      return false;
    }
  }
  if (!IsStateOfUsOrCanada(BoundText(*this, 1367))) {
    MsgBoxNoOwner("An invalid state has been entered.\n\nPlease enter a valid US or Canada state.",
                  "Invalid State", NX_MB_OK);
    return false;
  }
  const int32_t recId = WorkingInt(kRecId);
  if (!CheckUniqueName(status, kVendorTable, kRecId, recId, kName, name, "vendor")) return false;
  NX_BusyNotice notice;
  notice.Show("Saving Vendor...");
  MarkActive();
  const bool saved = NX_FrameSet::Save(status);
  notice.Hide();
  if (!saved) return false;
  if (AP_ControlRecord* control = AP_ControlRecord::Current()) {
    control->SetInt(CTRL_VENDOR_REC_ID, recId);
  }
  return status.IsGood();
}

void AP_VendorFrameSet::CreatePurchaseOrder(NX_Status& status) {
  if (!AP_MayCreate(AP_UserSetting(AP_TxnPermissionField(AP_TxnType::PurchaseOrder)))) {
    Ask("You do not have permission to create a new Purchase Order", "Tovalo Msg", NX_MB_OK);
    return;
  }
  if (MsgBoxNoOwner("Do you want to create a new PO for this Vendor?", "Create New PO",
                    NX_MB_YESNO) != NX_IDYES) {
    return;
  }
  // The save checks tell the user why a save is refused.
  if (!Save(status) || status.Failed()) return;
  NX_FramePage* page = CurrentPage();
  NX_Ptr<NX_FrameSet> editor(AP_MakeTxnEditor(AP_TxnType::PurchaseOrder));
  if (!editor || !page) {
    status.SetDescription("The transaction editor is not available.");
    return;
  }
  const int32_t vendor = WorkingInt(kRecId);
  page->OpenChild(editor.Get());
  editor->OpenTxn(status, vendor, 0);
}

// --- The pages ------------------------------------------------------------------------------

AP_VendorPage::AP_VendorPage(uint16_t dialogId, AP_VendorFrameSet* frameSet)
    : NX_FramePage(dialogId, frameSet, false, false), m_info(AP_VendorPageInfoOf(dialogId)) {
  SetMenuBarId(m_info->menuBarId);
  SetTitle("Tovalo");
  SetSecondTitle(m_info->caption);
}

AP_VendorFrameSet* AP_VendorPage::Editor() const {
  return static_cast<AP_VendorFrameSet*>(GetFrameSet());
}

const NX_LayoutRow* AP_VendorPage::GetLayoutTable() { return LayoutOf(GetDialogId()); }

void AP_VendorPage::LayoutControls(int32_t width, int32_t height, int32_t placement) {
  NX_FramePage::LayoutControls(width, height, placement);
  for (const int32_t id : m_hidden) {
    if (const plat::HWND control = GetControl(id)) plat::ShowWindow(control, plat::SW_HIDE);
  }
}

void AP_VendorPage::ShowControl(int32_t id, bool show) {
  if (show) {
    m_hidden.erase(id);
  } else {
    m_hidden.insert(id);
  }
  if (const plat::HWND control = GetControl(id)) {
    plat::ShowWindow(control, show ? plat::SW_SHOW : plat::SW_HIDE);
  }
}

void AP_VendorPage::EnableControl(int32_t id, bool enable) {
  if (const plat::HWND control = GetControl(id)) plat::EnableWindow(control, enable);
}

void AP_VendorPage::FocusControl(int32_t id) {
  if (const plat::HWND control = GetControl(id)) plat::SetFocus(control);
}

bool AP_VendorPage::Init() {
  // A wrapper of the right kind for every bound control, so the frame set can bind it.
  for (const NX_BindingTableRow* row = kBindings; row->dialogId != NX_TABLE_END; ++row) {
    if (row->dialogId != GetDialogId()) continue;
    const plat::HWND handle = GetControl(row->ctrlId);
    if (!handle) continue;  // the frame set's attach reports it
    std::unique_ptr<NX_Wnd> control;
    if (row->binder == kCheck) {
      control = std::make_unique<NX_Button>(this);
    } else if (row->binder == kCombo && row->fieldId == 6934) {  // vendor type
      control = std::make_unique<AP_ComboBoxIndentedLookup>(
          this, PdaSchema.FindTableById(7100), 7109, 7109, 7115);
    } else if (row->binder == kCombo) {  // terms
      control = std::make_unique<NX_ComboBoxTableLookup>(this, PdaSchema.FindTableById(1500),
                                                         1509, 1509, 1507);
    } else {
      control = std::make_unique<NX_EditCtrl>(this);
    }
    control->Attach(handle);
    m_controls.push_back(std::move(control));
    m_controlIds.push_back(row->ctrlId);
  }
  m_permission = AP_VendorFrameSet::Permission();
  ApplyAccess();
  AfterAccess();
  return NX_FramePage::Init();
}

void AP_VendorPage::Destroy() {
  for (std::unique_ptr<NX_Wnd>& control : m_controls) control->Detach();
  m_controls.clear();
  m_controlIds.clear();
  NX_FramePage::Destroy();
}

void AP_VendorPage::EnableFields(bool enable) {
  for (const int32_t id : m_controlIds) EnableControl(id, enable);
}

void AP_VendorPage::ApplyAccess() {
  const AP_VendorPageInfo& info = Info();
  // The Create PO picture follows the purchase orders' create right.
  const uint16_t createId = info.Id(AP_VendorCommand::CreatePO);
  if (AP_MayCreate(AP_UserSetting(AP_TxnPermissionField(AP_TxnType::PurchaseOrder)))) {
    ShowControl(createId, true);
  } else if (info.kind == AP_RecordPage::kNotes) {
    ShowControl(createId, false);
  }
  m_access = AP_RecordAccess(info.kind, m_permission, Editor()->WorkingInt(kSyncFlags));
  if (info.kind == AP_RecordPage::kNotes) return;
  if (!m_access.fieldsEnabled) EnableFields(false);
  if (m_access.showNew) ShowControl(info.Id(AP_VendorCommand::New), true);
  if (m_access.showSave) {
    ShowControl(info.Id(AP_VendorCommand::Save), true);
    if (m_access.fieldsEnabled) FocusControl(info.focusId);
  }
}

void AP_VendorPage::NewRecord() {
  if (!AP_MayCreate(m_permission)) {
    MessageBox("You do not have permission to create a new Vendor", "Tovalo Msg", NX_MB_OK);
    return;
  }
  NX_Ptr<NX_FrameSet> hold(GetFrameSet());
  NX_Status status;
  Editor()->New(status);
  AP_ReportStatus(status);
  Editor()->ShowFirstPage();
}

bool AP_VendorPage::OnCommand(plat::WPARAM id) {
  int found = -1;
  for (int i = 0; i < kVendorCommandCount && id != 0; ++i) {
    if (Info().ids[i] == id) found = i;
  }
  if (found < 0) return NX_FramePage::OnCommand(id);
  // A command may close the editor and this page: keep both until it is done.
  NX_Ptr<NX_FrameSet> hold(GetFrameSet());
  NX_Ptr<NX_Frame> self(this);
  AP_VendorFrameSet* editor = Editor();
  NX_Status status;
  switch (static_cast<AP_VendorCommand>(found)) {
    case AP_VendorCommand::Save:
      editor->Save(status);
      break;
    case AP_VendorCommand::Undo:
      editor->Undo(true);
      break;
    case AP_VendorCommand::New:
      NewRecord();
      break;
    case AP_VendorCommand::Close:
      if (Info().kind == AP_RecordPage::kNotes) {
        editor->PrevPage();
      } else {
        editor->SaveChangesPrompt(status);
      }
      break;
    case AP_VendorCommand::Home:
      editor->AskSaveChanges(status);
      break;
    case AP_VendorCommand::NextPage:
      editor->NextPage();
      break;
    case AP_VendorCommand::PrevPage:
      editor->PrevPage();
      break;
    case AP_VendorCommand::Notes:
      editor->ShowSubPage(AP_IDD_VENDOR_NOTES);
      break;
    case AP_VendorCommand::CreatePO:
      editor->CreatePurchaseOrder(status);
      break;
  }
  AP_ReportStatus(status);
  return true;
}

// --- Contact page ---------------------------------------------------------------------------

void AP_VendorContactPage::NewRecord() {
  if (!AP_MayCreate(Permission())) {
    MessageBox("You do not have permission to create a new Vendor", "Tovalo Msg", NX_MB_OK);
    return;
  }
  NX_Ptr<NX_FrameSet> hold(GetFrameSet());
  NX_Status status;
  Editor()->New(status);
  AP_ReportStatus(status);
  FocusControl(1360);
  FocusControl(1002);
  ShowControl(Info().Id(AP_VendorCommand::Save), true);
  EnableFields(true);
}

// --- Address page ---------------------------------------------------------------------------

bool AP_VendorAddressPage::Init() {
  SetControlText(AP_IDC_VEND_STATE_LABEL, AP_STATE_LABEL);
  return AP_VendorPage::Init();
}

void AP_VendorAddressPage::AfterAccess() {
  // The company line takes the focus when the user may only change stored vendors.
  if (Access().fieldsEnabled && Access().showSave && (Permission() & 0x0003) == 0x0002) {
    FocusControl(1362);
  }
}

// --- Account page ---------------------------------------------------------------------------

void AP_VendorAccountPage::EnableAccountFields(bool enable, bool allFields) {
  for (const int32_t id : {1399, 1400, 1006, 1383, 1016}) EnableControl(id, enable);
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
  for (const int32_t id : {1016, 1383, AP_IDC_VEND_TAX_ID_LABEL}) ShowControl(id, true);
}

// --- Notes page -----------------------------------------------------------------------------

void AP_VendorNotesPage::AfterAccess() {
  FocusControl(1398);
  // Notes are shown, not edited.
  EnableFields(false);
  ShowControl(Info().Id(AP_VendorCommand::Save), false);
  ShowControl(Info().Id(AP_VendorCommand::Undo), false);
}

#endif  // NX_BUILD_PDA
