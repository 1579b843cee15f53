#include "Pda/records/AP_CustomerList.h"

#ifdef NX_BUILD_PDA

#include <algorithm>
#include <string>

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_EditPolicy.h"
#include "Pda/core/AP_MessageBox.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/records/AP_CustomerEditor.h"
#include "datamodel/Schemas.h"
#include "datamodel/UserPermissions.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_window.h"

namespace {

constexpr int32_t kCustomerTable = 1900;
constexpr int32_t kRecId = 1901;
constexpr int32_t kName = 1909;
constexpr int32_t kFullName = 1910;
constexpr int32_t kSublevel = 1914;
constexpr int32_t kBalance = 1948;
constexpr int32_t kTotalBalance = 1951;
// The like index of the full names.
constexpr int32_t kFullNameLikeIndex = 1969;

constexpr int32_t kNameColumn = 0;
constexpr int32_t kBalanceColumn = 1;

const NX_TableColumn kColumns[] = {
    {kNameColumn, 12, 180, 130, 0, NX_COLUMN_TAP_KIND6, 0, 0, "Name", 0},
    {kBalanceColumn, 2, 80, 55, 0, NX_COLUMN_TAP_KIND6, 1, 0, "Balance", 0},
    {NX_TABLE_COLUMNS_END, 0, 0, 0, 0, 0, 0, 0, "", 0},
};

// The grid: 237 pixels high with the input panel down, 159 with it up.
const NX_LayoutRow kLayout[] = {
    {AP_IDC_CUSTLIST_GRID, 1, {{-1, -1, -1, 237}, {-1, -1, -1, 159}}},
    {NX_LAYOUT_END, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
};

NX_SchemaTable* CustomerTable() { return PdaSchema.FindTableById(kCustomerTable); }

int32_t ControlInt(int32_t fieldId) {
  AP_ControlRecord* control = AP_ControlRecord::Current();
  return control ? control->GetInt(fieldId) : 0;
}

void SetControlInt(int32_t fieldId, int32_t value) {
  if (AP_ControlRecord* control = AP_ControlRecord::Current()) control->SetInt(fieldId, value);
}

}  // namespace

AP_CustomerListFrame::AP_CustomerListFrame()
    : NX_Frame(AP_IDD_CUSTOMER_LIST, true, false),
      m_grid(this),
      m_search(this),
      m_newButton(this) {
  SetMenuBarId(AP_IDR_CUSTOMER_LIST_MENUBAR);
  SetTitle("Tovalo");
  SetSecondTitle("Customers");
}

AP_CustomerListFrame::AP_CustomerListFrame(void* context, AP_PickCallback callback,
                                           int32_t preselectedRecId)
    : AP_CustomerListFrame() {
  m_context = context;
  m_callback = callback;
  m_preselected = preselectedRecId;
}

AP_CustomerListFrame::~AP_CustomerListFrame() = default;

const NX_LayoutRow* AP_CustomerListFrame::GetLayoutTable() { return kLayout; }

const NX_LayoutRow* AP_CustomerListLayout() { return kLayout; }

NX_Filter* AP_CustomerListFilter(const char* searchText) {
  NX_SchemaTable* table = CustomerTable();
  if (!searchText || !*searchText) return new NX_Filter(table, kFullName);
  return new NX_Filter(table, new NX_FilterWhereLike(table->FindFieldById(kFullName), searchText),
                       kFullNameLikeIndex);
}

NX_String AP_CustomerCellText(NX_Recordset& records, bool nameColumn) {
  const NX_FieldValue* sublevel = records.FieldById(kSublevel);
  const int32_t level = sublevel ? sublevel->GetI32() : 0;
  const NX_FieldValue* value =
      records.FieldById(nameColumn ? kName : level == 0 ? kTotalBalance : kBalance);
  NX_String text;
  if (nameColumn) {
    // Sub-levels beyond the deepest a full name can have are indented as that one.
    const int32_t indent = std::clamp(level, 0, 128);
    text = NX_String(std::string(2 * static_cast<size_t>(indent), ' ').c_str());
  }
  if (value) text += value->Text();
  return text;
}

bool AP_CustomerListFrame::Init() {
  m_newButton.Attach(GetControl(AP_IDC_CUSTLIST_NEW));
  NX_Status status;
  m_records.SetFilter(status, new NX_Filter(CustomerTable(), kFullName));
  if (!ReportStatus(status)) return NX_Frame::Init();
  // The device database through its default descriptor.
  if (!m_records.OpenDefault(status)) {
    ReportStatus(status);
    return NX_Frame::Init();
  }
  m_grid.Setup(AP_IDC_CUSTLIST_GRID, AP_IDC_CUSTLIST_CELL_EDIT, AP_IDC_CUSTLIST_LEFT,
               AP_IDC_CUSTLIST_RIGHT, AP_IDC_CUSTLIST_UP, AP_IDC_CUSTLIST_DOWN, 722, 728, 723,
               729, 726, 735, 727, 734);
  m_permission = AP_UserSetting(UCFG_CUSTOMER_PERMISSION);
  m_newButton.Show(AP_MayCreate(m_permission));
  NX_String widths;
  if (AP_ControlRecord* control = AP_ControlRecord::Current()) {
    control->GetString(widths, CTRL_CUST_LIST_COLUMN_WIDTHS);
  }
  m_columnsLoaded = m_columns.Load(status, &m_grid, kColumns, widths.c_str());
  if (m_columnsLoaded) {
    if (!AP_MaySeeBalance(m_permission)) m_columns.Hide(kBalanceColumn);
    m_grid.SetColumns(this, &CellText, m_columns);
    ShowCurrent();
    m_grid.SetFirstColumn(ControlInt(CTRL_CUSTOMER_COLUMN));
    m_grid.UpdateButtons();
    m_search.Attach(GetControl(AP_IDC_CUSTLIST_SEARCH));
    m_search.SetFocus();
  }
  return NX_Frame::Init();
}

void AP_CustomerListFrame::Destroy() {
  // The grid forgets its first column when it is detached, and the window goes (and comes
  // back) each time an editor opened from the list is shown.
  if (m_columnsLoaded) SetControlInt(CTRL_CUSTOMER_COLUMN, m_grid.GetFirstColumn());
  m_newButton.Detach();
  m_grid.Detach();  // stores the widths (NX_TABLE_WIDTHS_CHANGED)
  m_search.Detach();
  m_columns.Clear();
  NX_Frame::Destroy();
}

void AP_CustomerListFrame::ShowCurrent() {
  const int32_t recId = m_preselected != -1 ? m_preselected : ControlInt(CTRL_CUSTOMER_REC_ID);
  NX_Status status;
  int32_t row = 0;
  if (m_records.FindRecId(status, recId)) row = m_records.GetPosition();
  if (row < 0) row = 0;
  NX_Status countStatus;
  m_grid.SetRowCount(m_records.GetCount(countStatus));
  m_grid.ScrollRowIntoView(row);
  m_grid.SelectRow(row);
}

void AP_CustomerListFrame::Search() {
  const NX_String text = m_search.GetText();
  NX_Status status;
  m_records.SetFilter(status, AP_CustomerListFilter(text.c_str()));
  if (status.IsGood()) m_records.OpenDefault(status);
  if (!ReportStatus(status)) {
    m_grid.SetRowCount(0);
    m_grid.Invalidate(true);
    return;
  }
  ShowCurrent();
  m_grid.Invalidate(true);
}

bool AP_CustomerListFrame::OnCommand(plat::WPARAM id) {
  switch (id) {
    case AP_IDC_CUSTLIST_SEARCH:
      Search();
      return true;
    case AP_IDC_CUSTLIST_CLOSE:
      Close(0);
      return true;
    case AP_IDC_CUSTLIST_NEW:
      if (AP_MayCreate(AP_UserSetting(UCFG_CUSTOMER_PERMISSION))) {
        OpenEditor(0);
      } else {
        MessageBox("You do not have permission to create a new Customer", "Tovalo Msg",
                   NX_MB_OK);
      }
      return true;
    default:
      return NX_Frame::OnCommand(id);
  }
}

plat::LRESULT AP_CustomerListFrame::WindowProc(plat::HWND handle, plat::UINT message,
                                               plat::WPARAM wParam, plat::LPARAM lParam) {
  if (message == plat::WM_NOTIFY) m_grid.HeaderNotice(lParam);
  return NX_Frame::WindowProc(handle, message, wParam, lParam);
}

void AP_CustomerListFrame::OpenEditor(int32_t recId) {
  NX_Ptr<NX_Frame> self(this);
  NX_Ptr<NX_FrameSet> editor(new AP_CustomerFrameSet);
  NX_Status status;
  editor->Open(status, recId);
  if (!ReportStatus(status) || !editor->CurrentPage()) {
    NX_Status ignored;
    editor->ClosePages(ignored);
    return;
  }
  OpenChild(editor.Get());
}

void AP_CustomerListFrame::OnRowTapped(int32_t row) {
  NX_Ptr<NX_Frame> self(this);
  NX_Status status;
  m_records.MoveTo(status, row);
  if (!ReportStatus(status)) return;
  NX_FieldValue* recIdValue = m_records.FieldById(kRecId);
  const int32_t recId = recIdValue ? recIdValue->GetI32() : 0;
  SetControlInt(CTRL_CUSTOMER_REC_ID, recId);
  if (m_callback) {
    m_callback(m_context, status, this, m_records);
    Close(0);
    return;
  }
  OpenEditor(recId);
}

void AP_CustomerListFrame::CellText(void* owner, NX_String& text, NX_TableCtrl* table, int32_t row,
                                    int32_t column, int32_t code, int32_t* hasText) {
  auto* self = static_cast<AP_CustomerListFrame*>(owner);
  NX_Status status;
  switch (code) {
    case NX_TABLE_CELL_TEXT: {
      if (row >= table->GetRowCount()) {
        if (hasText) *hasText = 0;  // the blank new-row line
        return;
      }
      self->m_records.MoveTo(status, row);
      if (status.Failed()) return;
      text = AP_CustomerCellText(self->m_records,
                                 self->m_columns.VisibleColumnId(column) == kNameColumn);
      return;
    }
    case NX_TABLE_NEW_ROW:
      table->SetRowCount(self->m_records.GetCount(status));
      return;
    case NX_TABLE_WIDTHS_CHANGED: {
      NX_String widths;
      if (self->m_columns.SaveText(status, widths)) {
        if (AP_ControlRecord* control = AP_ControlRecord::Current()) {
          control->SetString(CTRL_CUST_LIST_COLUMN_WIDTHS, widths.c_str());
        }
      }
      return;
    }
    case NX_TABLE_HEADER_TAP:
      self->m_search.SetFocus();
      return;
    case NX_TABLE_TAP_OTHER:
    case NX_TABLE_TAP_KIND6:
      self->OnRowTapped(row);
      return;
    default:
      return;
  }
}

NX_Frame* AP_NewCustomerPicker(void* context, AP_PickCallback callback, int32_t preselectedRecId) {
  return new AP_CustomerListFrame(context, callback, preselectedRecId);
}

#endif  // NX_BUILD_PDA
