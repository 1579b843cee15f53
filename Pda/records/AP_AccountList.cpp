/*
 * Shows the accounts as an indented list filtered by type, either as a screen of its own or, when
 * given a callback, as a picker. Rows are positions in m_records: the list asks ItemText for each
 * text, and a tap moves the same record set to the tapped row. Refilter replaces the filter and
 * reopens the set, after which the list has to be redrawn. The chosen type, and outside picker
 * mode the chosen account, are kept in the control record.
 */
#include "Pda/records/AP_AccountList.h"

#ifdef NX_BUILD_PDA

#include <algorithm>
#include <string>

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Record.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_MessageBox.h"
#include "datamodel/Schemas.h"
#include "platform/win/plat_window.h"

namespace {

constexpr int32_t kAccountTable = 1100;
constexpr int32_t kRecId = 1101;
constexpr int32_t kName = 1109;
constexpr int32_t kFullName = 1110;
constexpr int32_t kSublevel = 1114;
constexpr int32_t kAccountType = 1115;
// The index of the accounts by type (then full name).
constexpr int32_t kTypeIndex = 1115;

// The list view: 237 pixels high with the input panel down, 159 with it up.
const NX_LayoutRow kLayout[] = {
    {AP_IDC_ACCTLIST_LIST, 1, {{-1, -1, -1, 237}, {-1, -1, -1, 159}}},
    {NX_LAYOUT_END, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
};

NX_SchemaTable* AccountTable() { return PdaSchema.FindTableById(kAccountTable); }

// Without a control record this gives 0, which OnActivate takes as no account and Refilter as all
// types.
int32_t ControlInt(int32_t fieldId) {
  AP_ControlRecord* control = AP_ControlRecord::Current();
  return control ? control->GetInt(fieldId) : 0;
}

// Without a control record the value is dropped silently.
void SetControlInt(int32_t fieldId, int32_t value) {
  if (AP_ControlRecord* control = AP_ControlRecord::Current()) control->SetInt(fieldId, value);
}

}  // namespace

// A preselectedRecId of -1 stands for the account remembered in the control record, and 0 for
// none. The accountType counts only for a picker whose preselected account is not found, since
// Init replaces it otherwise.
AP_AccountListFrame::AP_AccountListFrame(void* context, AP_PickCallback callback,
                                         int32_t preselectedRecId, int32_t accountType)
    : NX_Frame(AP_IDD_ACCOUNT_LIST, true, false),
      m_list(this),
      m_type(this),
      m_search(this),
      m_context(context),
      m_callback(callback),
      m_preselected(preselectedRecId),
      m_accountType(accountType) {
  SetMenuBarId(AP_IDR_ACCOUNT_LIST_MENUBAR);
  SetTitle("Tovalo");
}

AP_AccountListFrame::~AP_AccountListFrame() = default;

const NX_LayoutRow* AP_AccountListFrame::GetLayoutTable() { return kLayout; }

const NX_LayoutRow* AP_AccountListLayout() { return kLayout; }

// Type 0 means no restriction and orders the accounts by full name; another type is matched
// exactly through the type index. A false result means the failure was reported and the records
// must not be shown.
bool AP_AccountListFrame::Refilter(NX_Status& status) {
  NX_SchemaTable* table = AccountTable();
  NX_Filter* filter = nullptr;
  if (m_accountType != 0) {
    NX_FieldValue* wanted = NX_Record::NewValue(table->FindFieldById(kAccountType));
    wanted->SetI32(m_accountType);
    filter = new NX_Filter(table, new NX_FilterWhereExact(wanted), kTypeIndex);
  } else {
    filter = new NX_Filter(table, kFullName);
  }
  m_records.SetFilter(status, filter);
  if (status.IsGood()) m_records.OpenDefault(status);
  return ReportStatus(status);
}

bool AP_AccountListFrame::Init() {
  m_type.Attach(GetControl(AP_IDC_ACCTLIST_TYPE));
  // Carries 0 as item data, the value Refilter reads as all types.
  m_type.InsertItem(-1, "All", 0);
  m_type.LoadStringTable(AP_IDS_ACCOUNT_TYPES);
  NX_Status status;
  if (m_callback) {
    // The list opens on the type of the account already chosen, not the type asked for.
    m_records.SetFilter(status, new NX_Filter(AccountTable(), kRecId));
    if (status.IsGood()) m_records.OpenDefault(status);
    if (!ReportStatus(status)) return NX_Frame::Init();
    // The set is opened without a type restriction first, so the account is found whatever its
    // type. A picker asked for type 3 with a preselected account of type 5 opens on 5.
    if (m_records.FindRecId(status, m_preselected)) {
      m_accountType = m_records.FieldI32(kAccountType);
    }
    // Not finding the account is no error here, and Refilter needs a good status to go on to open
    // the records.
    status.Reset();
  } else {
    m_accountType = ControlInt(CTRL_ACCOUNT_FILTER);
  }
  for (int32_t i = 0; i < m_type.GetCount(); ++i) {
    if (m_type.GetItemData(i) == m_accountType) m_type.SetCurSel(i);
  }
  if (!Refilter(status)) return NX_Frame::Init();
  // Attached only once the records are open, because the text callback reads them. Until then the
  // missing window handle makes OnActivate return early.
  m_list.Attach(GetControl(AP_IDC_ACCTLIST_LIST));
  m_list.SetTextCallback(this, &ItemText);
  m_list.Invalidate(true);
  OnActivate();
  m_search.Attach(GetControl(AP_IDC_ACCTLIST_SEARCH));
  // Must follow OnActivate, which moves the focus to the list when it finds the account.
  m_search.SetFocus();
  return NX_Frame::Init();
}

void AP_AccountListFrame::Destroy() {
  m_type.Detach();
  m_list.Detach();
  m_search.Detach();
  NX_Frame::Destroy();
}

bool AP_AccountListFrame::OnActivate() {
  if (!m_list.GetHwnd()) return false;  // not yet set up by Init
  int32_t recId = m_preselected;
  if (recId == -1) recId = ControlInt(CTRL_ACCOUNT_REC_ID);
  if (recId == 0) return false;
  NX_Status status;
  const bool found = m_records.FindRecId(status, recId);
  // Taken straight after the search, while the set still stands on the record found.
  const int32_t position = m_records.GetPosition();
  NX_Status countStatus;
  const int32_t count = m_records.GetCount(countStatus);
  if (!ReportStatus(status) || !ReportStatus(countStatus)) return false;
  // The count has to be set before SelectItem, so that the row to select exists.
  m_list.SetItemCount(count);
  if (found && count > 0 && position >= 0) {
    m_list.SelectItem(position);
    m_list.SetFocus();
  }
  return false;
}

void AP_AccountListFrame::ItemText(void* context, NX_String& text, NX_Wnd*, int32_t item,
                                   int32_t) {
  auto* self = static_cast<AP_AccountListFrame*>(context);
  NX_Status status;
  // Item -1 asks for the number of rows, not for a text.
  if (item == -1) {
    self->m_list.SetItemCount(self->m_records.GetCount(status));
    return;
  }
  // This moves the set that the whole frame shares, so after drawing it stands on whichever row
  // was drawn last. OnItemTapped therefore moves it again before reading.
  self->m_records.MoveTo(status, item);
  if (status.Failed()) return;
  // Levels beyond the deepest an account can have are indented as that one.
  const int32_t level = std::clamp((self->m_records).FieldI32(kSublevel), 0, 128);
  // Two spaces a level: level 3 gives 6 spaces, and a stored 200 is cut to 128 and gives 256.
  text = NX_String(std::string(2 * static_cast<size_t>(level), ' ').c_str());
  if (const NX_FieldValue* name = self->m_records.FieldById(kName)) text += name->Text();
}

void AP_AccountListFrame::OnItemTapped() {
  const int32_t item = m_list.SelectedIndex();
  if (item < 0) return;
  // Keeps the frame, and with it m_records, alive through the callback and Close.
  NX_Ptr<NX_Frame> self(this);
  NX_Status status;
  m_records.MoveTo(status, item);
  if (!ReportStatus(status)) return;
  if (m_callback) {
    // The set stands on the tapped account during this call. The frame closes right afterwards, so
    // the receiver should take what it needs now.
    m_callback(m_context, status, this, m_records);
    Close(0);
    return;
  }
  SetControlInt(CTRL_ACCOUNT_REC_ID, m_records.FieldI32(kRecId));
}

void AP_AccountListFrame::OnTypeChanged() {
  const int32_t index = m_type.GetCurSel();
  if (index < 0) return;
  const auto type = static_cast<int32_t>(m_type.GetItemData(index));
  // Saved before the comparison and in picker mode too, so a type chosen in a picker is also the
  // one the plain list opens on next.
  SetControlInt(CTRL_ACCOUNT_FILTER, type);
  if (type == m_accountType) return;
  m_accountType = type;
  NX_Status status;
  if (!Refilter(status)) {
    // Empties the list so that it does not ask for rows of a set that could not be opened.
    m_list.SetItemCount(0);
    return;
  }
  m_list.Invalidate(true);
}

bool AP_AccountListFrame::OnCommand(plat::WPARAM id) {
  // The low word is the control's id and the high word its notification code. The code is ignored,
  // so the handlers themselves must cope with no selection or an unchanged type.
  switch (plat::LOWORD(id)) {
    case AP_IDC_ACCTLIST_CLOSE:
      Close(0);
      return true;
    case AP_IDC_ACCTLIST_LIST:
      OnItemTapped();
      return true;
    case AP_IDC_ACCTLIST_TYPE:
      OnTypeChanged();
      return true;
    default:
      return NX_Frame::OnCommand(id);
  }
}

// A null callback gives the plain list screen instead of a picker.
NX_Frame* AP_NewAccountPicker(void* context, AP_PickCallback callback, int32_t preselectedRecId,
                              int32_t accountType) {
  return new AP_AccountListFrame(context, callback, preselectedRecId, accountType);
}

#endif  // NX_BUILD_PDA
