/*
 * Five transaction lists run on one frame class, each driven by a constant descriptor that names
 * its controls, columns, fields and Control record slots. Init settles the sort field, opens
 * m_records through a filter, loads the columns and hands the grid the CellText callback; from
 * then on cell texts, title taps and row taps arrive there. A title tap or a change in the
 * look-for box reopens m_records, and the grid's row count must be set again each time. A row tap
 * stores the record id before the editor opens as a child, so that the next Init can select that
 * row again.
 */
#include "Pda/transactions/AP_TxnList.h"

#ifdef NX_BUILD_PDA

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_FrameSet.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_RecordList.h"
#include "Pda/core/AP_TxnFrameSet.h"
#include "Pda/core/AP_UserConfig.h"
#include "datamodel/Schemas.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_window.h"

namespace {

using C = AP_TxnListCell;

// Text columns report a tapped cell as kind 6, amounts as kind 5: either opens the row.
constexpr int32_t kTextTap = NX_COLUMN_TAP_KIND6;
constexpr int32_t kAmountTap = NX_COLUMN_TAP_KIND5;

#define TEXT_COLUMN(id, title, min, full, width) {id, min, full, width, 0, kTextTap, 0, 0, title, 0}
#define AMOUNT_COLUMN(id, title) {id, 2, 80, 55, 0, kAmountTap, 1, 0, title, 0}
#define COLUMNS_END {NX_TABLE_COLUMNS_END, 0, 0, 0, 0, 0, 0, 0, "", 0}

// Credit memos and estimates share their widths; so do the first columns of every list.
#define DATE_COLUMN TEXT_COLUMN(0, "Date", 2, 110, 85)
#define NAME_COLUMN(id, title) TEXT_COLUMN(id, title, 12, 180, 130)

// The column ids must run from 0 without gaps: CellOf and SortBy use the id as the index into the
// fields array that follows, and ColumnCount is the bound for both arrays.
const NX_TableColumn kCreditMemoColumns[] = {
    DATE_COLUMN, TEXT_COLUMN(1, "Credit Memo No.", 2, 80, 50), NAME_COLUMN(2, "Customer"),
    NAME_COLUMN(3, "Job"), AMOUNT_COLUMN(4, "Amount "), COLUMNS_END};
const AP_TxnListColumn kCreditMemoFields[] = {
    {7319, C::Text, 7319}, {7320, C::Text, 7320}, {7313, C::Text, 7313},
    {7314, C::Text, 7314}, {7352, C::Text, 7352}};
// Fields 7319 (date) and 7352 (amount) have no row here, so LookForIndex gives 0 for them and the
// look-for box hides while they sort. The {0, 0} row ends the search loop.
const AP_TxnLookFor kCreditMemoLookFor[] = {{7320, 7361}, {7313, 7362}, {7314, 7363}, {0, 0}};

const NX_TableColumn kEstimateColumns[] = {
    DATE_COLUMN, TEXT_COLUMN(1, "Estimate No.", 2, 80, 50), NAME_COLUMN(2, "Customer"),
    NAME_COLUMN(3, "Job"), AMOUNT_COLUMN(4, "Amount"), COLUMNS_END};
const AP_TxnListColumn kEstimateFields[] = {
    {7716, C::Text, 7716}, {7717, C::Text, 7717}, {7712, C::Text, 7712},
    {7713, C::Text, 7713}, {7738, C::Text, 7738}};
const AP_TxnLookFor kEstimateLookFor[] = {{7717, 7747}, {7712, 7748}, {7713, 7749}, {0, 0}};

const NX_TableColumn kInvoiceColumns[] = {
    DATE_COLUMN,           TEXT_COLUMN(1, "Invoice No.", 2, 80, 50), NAME_COLUMN(2, "Customer"),
    NAME_COLUMN(3, "Job"), AMOUNT_COLUMN(4, "Amount"), AMOUNT_COLUMN(5, "Balance"), COLUMNS_END};
// The Amount cell is summed from the subtotal and taxes, while its title sorts by field 8146.
// Balance has sort field 0, so a tap on its title leaves the order as it is.
const AP_TxnListColumn kInvoiceFields[] = {
    {8118, C::Text, 8118},     {8119, C::Text, 8119}, {8112, C::Text, 8112},
    {8113, C::Text, 8113},     {8146, C::TxnTotal, 8146}, {8153, C::Text, 0}};
const AP_TxnLookFor kInvoiceLookFor[] = {{8119, 8164}, {8112, 8165}, {8113, 8166}, {0, 0}};

const NX_TableColumn kPurchaseOrderColumns[] = {
    DATE_COLUMN, TEXT_COLUMN(1, "PO No.", 2, 80, 50), NAME_COLUMN(2, "Vendor"),
    AMOUNT_COLUMN(3, "Amount"), COLUMNS_END};
const AP_TxnListColumn kPurchaseOrderFields[] = {
    {8517, C::Text, 8517}, {8518, C::Text, 8518}, {8510, C::Text, 8510}, {8540, C::Text, 8540}};
const AP_TxnLookFor kPurchaseOrderLookFor[] = {{8518, 8546}, {8510, 8547}, {0, 0}};

const NX_TableColumn kPaymentColumns[] = {DATE_COLUMN, NAME_COLUMN(1, "Customer"),
                                          AMOUNT_COLUMN(2, "Amount"), COLUMNS_END};
const AP_TxnListColumn kPaymentFields[] = {
    {8912, C::Text, 8912}, {8911, C::Text, 8911}, {8914, C::TwoDecimals, 0}};
// The customer name's index is not a like index: the filter's WHERE part narrows.
const AP_TxnLookFor kPaymentLookFor[] = {{8911, 8911}, {0, 0}};

#undef TEXT_COLUMN
#undef AMOUNT_COLUMN
#undef COLUMNS_END
#undef DATE_COLUMN
#undef NAME_COLUMN

// The values are positional, and long runs of them have the same type, so a swapped pair still
// compiles. Here 1682 is the grid, 1683 the cell edit, 1684 to 1687 left, right, up and down, 1691
// and 1692 the look-for box and its label, 1690 New and 1689 Close. The grid's id appears again in
// AP_TxnListLayout and must match.
const AP_TxnListInfo kCreditMemoList = {
    AP_TxnType::CreditMemo, 1693, 822, 889, "Credit Memos", 1682, 1683, 1684, 1685, 1686, 1687,
    1691, 1692, 1690, 1689, 113, 114, 115, 163, 7320,
    "You do not have permission to create new Credit Memos", nullptr, false, kCreditMemoColumns,
    kCreditMemoFields, kCreditMemoLookFor};
const AP_TxnListInfo kEstimateList = {
    AP_TxnType::Estimate, 1524, 810, 830, "Estimates", 1513, 1514, 1515, 1516, 1517, 1518, 1521,
    1522, 1519, 1520, 117, 118, 119, 162, 7717,
    "You do not have permission to create new Estimates", nullptr, false, kEstimateColumns,
    kEstimateFields, kEstimateLookFor};
const AP_TxnListInfo kInvoiceList = {
    AP_TxnType::Invoice, 1427, 799, 865, "Invoices", 1416, 1417, 1418, 1419, 1420, 1421, 1425,
    1426, 1424, 1423, 131, 132, 133, 161, 8119,
    "You do not have permission to create new Invoices", nullptr, true, kInvoiceColumns,
    kInvoiceFields, kInvoiceLookFor};
const AP_TxnListInfo kPurchaseOrderList = {
    AP_TxnType::PurchaseOrder, 1597, 816, 899, "Purchase Orders", 1590, 1591, 1592, 1593, 1594,
    1595, 1589, 1588, 1586, 1587, 136, 137, 138, 185, 8518,
    "You do not have permission to create new Purchase Orders", nullptr, false,
    kPurchaseOrderColumns, kPurchaseOrderFields, kPurchaseOrderLookFor};
// The default sort is the date, 8912, which has no look-for row, so without a stored sort field
// this list starts with the box hidden. The default widths give one number for each of the three
// columns.
const AP_TxnListInfo kPaymentList = {
    AP_TxnType::Payment, 40119, 933, 934, "Payments", 1904, 1911, 1906, 1907, 1908, 1909, 1902,
    1901, 1905, 1903, 173, 176, 175, 174, 8912,
    "You do not have permission to create new Payments", "50,100,50", true, kPaymentColumns,
    kPaymentFields, kPaymentLookFor};

// The array needs one entry for each of kTxnListCount: a missing one would be a null pointer,
// which AP_TxnListInfoFor dereferences.
const AP_TxnListInfo* const kLists[kTxnListCount] = {&kCreditMemoList, &kEstimateList,
                                                     &kInvoiceList, &kPurchaseOrderList,
                                                     &kPaymentList};

// Without a Control record the answer is 0, which SortField turns into the type's default sort.
int32_t ControlInt(int32_t fieldId) {
  AP_ControlRecord* control = AP_ControlRecord::Current();
  return control ? control->GetInt(fieldId) : 0;
}

void SetControlInt(int32_t fieldId, int32_t value) {
  if (AP_ControlRecord* control = AP_ControlRecord::Current()) control->SetInt(fieldId, value);
}

// Two decimals, rounded half away from zero ("-1.50", "0.00").
NX_String TwoDecimals(double value) {
  const long long cents = std::llround(value * 100.0);
  // The sign is printed apart from the digits because whole units can be zero: -0.05 gives cents
  // -5, magnitude 5 and "-0.05". The sign comes from the rounded cents, so -0.004 gives "0.00"
  // without a minus.
  const unsigned long long magnitude =
      static_cast<unsigned long long>(cents < 0 ? -cents : cents);
  char text[32];
  std::snprintf(text, sizeof text, "%s%llu.%02llu", cents < 0 ? "-" : "", magnitude / 100,
                magnitude % 100);
  return NX_String(text);
}

double Number(NX_Recordset& records, int32_t fieldId) {
  const NX_FieldValue* value = records.FieldById(fieldId);
  return value ? value->GetDouble() : 0.0;
}

}  // namespace

int32_t AP_TxnListInfo::ColumnCount() const {
  int32_t count = 0;
  while (columns[count].id != NX_TABLE_COLUMNS_END) ++count;
  return count;
}

int32_t AP_TxnListInfo::LookForIndex(int32_t sortField) const {
  for (const AP_TxnLookFor* row = lookFor; row->sortField != 0; ++row) {
    if (row->sortField == sortField) return row->lookForIndex;
  }
  return 0;
}

int32_t AP_TxnListInfo::ColumnOfSort(int32_t sortField) const {
  // Sort field 0 is refused up front because it marks columns that do not sort; otherwise 0 would
  // match the invoice's Balance and return 5.
  for (int32_t column = 0; sortField != 0 && column < ColumnCount(); ++column) {
    if (fields[column].sortField == sortField) return column;
  }
  return -1;
}

// The frame's constructor dereferences the result, so a frame may be made for the five listed
// types only.
const AP_TxnListInfo* AP_TxnListInfoFor(AP_TxnType type) {
  for (const AP_TxnListInfo* info : kLists) {
    if (info->type == type) return info;
  }
  return nullptr;
}

const AP_TxnListInfo* const* AP_TxnListInfos() { return kLists; }

AP_TxnListFrame* AP_NewTxnList(AP_TxnType type) {
  switch (type) {
    case AP_TxnType::CreditMemo:
      return new AP_CreditMemoListFrame;
    case AP_TxnType::Estimate:
      return new AP_EstimateListFrame;
    case AP_TxnType::Invoice:
      return new AP_InvoiceListFrame;
    case AP_TxnType::PurchaseOrder:
      return new AP_PurchaseOrderListFrame;
    case AP_TxnType::Payment:
      return new AP_PaymentListFrame;
  }
  return nullptr;
}

// The descriptor is looked up again for the base class because NX_Frame is constructed before
// m_info is bound. The reference stays valid since the descriptors are static constants.
AP_TxnListFrame::AP_TxnListFrame(AP_TxnType type)
    : NX_Frame(AP_TxnListInfoFor(type)->dialogId, true, false),
      m_info(*AP_TxnListInfoFor(type)),
      m_grid(this),
      m_lookFor(this),
      m_lookForLabel(this),
      m_newButton(this) {
  SetMenuBarId(m_info.menuBarId);
  SetTitle("Tovalo");
  SetSecondTitle(m_info.title);
}

AP_TxnListFrame::~AP_TxnListFrame() = default;

namespace {
// The grid: keeps its position and width; 237 pixels high with the input panel down, 159 up.
template <int32_t ListId>
const NX_LayoutRow kLayout[] = {
    {ListId, 1, {{-1, -1, -1, 237}, {-1, -1, -1, 159}}},
    {NX_LAYOUT_END, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
};
}  // namespace

// The grid's id is a template argument, so each list gets its own constant table that outlives the
// call.
const NX_LayoutRow* AP_TxnListLayout(const AP_TxnListInfo& info) {
  switch (info.type) {
    case AP_TxnType::CreditMemo:
      return kLayout<1682>;
    case AP_TxnType::Estimate:
      return kLayout<1513>;
    case AP_TxnType::Invoice:
      return kLayout<1416>;
    case AP_TxnType::PurchaseOrder:
      return kLayout<1590>;
    case AP_TxnType::Payment:
      return kLayout<1904>;
  }
  return nullptr;
}

const NX_LayoutRow* AP_TxnListFrame::GetLayoutTable() { return AP_TxnListLayout(m_info); }

// A stored field that belongs to no column of this list is replaced by the default: 0 gives 7320
// for credit memos. Nothing is written here; Init stores the corrected value.
int32_t AP_TxnListFrame::SortField() const {
  const int32_t field = ControlInt(m_info.ctrlSort);
  return m_info.ColumnOfSort(field) >= 0 ? field : m_info.defaultSort;
}

bool AP_TxnListFrame::OpenRecords(const NX_String& lookFor) {
  NX_SchemaTable* table = PdaSchema.FindTableById(static_cast<int32_t>(m_info.type));
  const int32_t sortField = SortField();
  const int32_t lookForIndex = m_info.LookForIndex(sortField);
  // Sorted by 7320, the credit memo text "10" filters on that field and uses index 7361. With an
  // empty text, or a sort field without a look-for index, the text is ignored and the sort field
  // itself serves as the index.
  NX_Filter* filter =
      lookFor.IsEmpty() || lookForIndex == 0
          ? new NX_Filter(table, sortField)
          : new NX_Filter(table,
                          new NX_FilterWhereLike(table->FindFieldById(sortField), lookFor.c_str()),
                          lookForIndex);
  NX_Status status;
  m_records.SetFilter(status, filter);
  if (status.IsGood()) m_records.OpenDefault(status);
  return ReportStatus(status);
}

bool AP_TxnListFrame::Init() {
  m_newButton.Attach(GetControl(m_info.newId));
  m_lookFor.Attach(GetControl(m_info.lookForId));
  m_lookForLabel.Attach(GetControl(m_info.lookForLabelId));
  m_permission = AP_UserSetting(AP_TxnPermissionField(m_info.type));
  m_newButton.Show(AP_MayCreate(m_permission));
  // A sort field of 0 (or one that is no column's) starts the list by the type's default.
  if (SortField() != ControlInt(m_info.ctrlSort)) SetControlInt(m_info.ctrlSort, SortField());
  // Leaving here keeps m_columnsLoaded false, so Destroy does not overwrite the stored first
  // column with that of a grid that was never set up.
  if (!OpenRecords(NX_String())) return NX_Frame::Init();
  m_grid.Setup(m_info.listId, m_info.cellEditId, m_info.leftId, m_info.rightId, m_info.upId,
               m_info.downId, 722, 728, 723, 729, 726, 735, 727, 734);
  NX_String widths;
  if (AP_ControlRecord* control = AP_ControlRecord::Current()) {
    control->GetString(widths, m_info.ctrlWidths);
  }
  if (widths.IsEmpty() && m_info.defaultWidths) widths = NX_String(m_info.defaultWidths);
  NX_Status status;
  m_columnsLoaded = m_columns.Load(status, &m_grid, m_info.columns, widths.c_str());
  if (!m_columnsLoaded) {
    ReportStatus(status);
    return NX_Frame::Init();
  }
  // The grid can call back with this frame as owner from here on, so the records and the columns
  // must be ready before it.
  m_grid.SetColumns(this, &CellText, m_columns);
  ShowCurrent();
  m_grid.SetFirstColumn(ControlInt(m_info.ctrlFirstColumn));
  m_grid.SetSortColumn(m_info.ColumnOfSort(SortField()));
  m_grid.UpdateButtons();
  // The records were just opened without a text. A text kept from the previous window, say "10",
  // would make LookFor skip the same text when it is typed again.
  m_shownLookFor.clear();
  const bool narrows = m_info.LookForIndex(SortField()) != 0;
  ShowLookFor(narrows);
  if (narrows) m_lookFor.SetFocus();
  return NX_Frame::Init();
}

void AP_TxnListFrame::Destroy() {
  // The grid forgets its first column when it is detached, and the window goes (and comes
  // back) each time an editor opened from the list is shown.
  if (m_columnsLoaded) SetControlInt(m_info.ctrlFirstColumn, m_grid.GetFirstColumn());
  m_newButton.Detach();
  m_lookFor.Detach();
  m_lookForLabel.Detach();
  m_grid.Detach();  // stores the widths (NX_TABLE_WIDTHS_CHANGED)
  // Cleared after the detach because the grid's widths notice passes through CellText, which still
  // hands m_columns to AP_ListGridNotice.
  m_columns.Clear();
  m_columnsLoaded = false;
  NX_Frame::Destroy();
}

bool AP_TxnListFrame::OnActivate() { return true; }

void AP_TxnListFrame::ShowLookFor(bool show) {
  m_lookFor.Show(show);
  m_lookForLabel.Show(show);
}

void AP_TxnListFrame::ShowCurrent() {
  NX_Status status;
  int32_t row = 0;
  // A failed search is not reported; row 0 is taken instead. The row count is set before scrolling
  // and selecting, since both refer to a row of the reopened set.
  if (m_records.FindRecId(status, ControlInt(m_info.ctrlLastOpened))) {
    row = m_records.GetPosition();
  }
  if (row < 0) row = 0;
  NX_Status countStatus;
  m_grid.SetRowCount(m_records.GetCount(countStatus));
  m_grid.ScrollRowIntoView(row);
  m_grid.SelectRow(row);
}

void AP_TxnListFrame::SortBy(int32_t column) {
  const int32_t sortField =
      column >= 0 && column < m_info.ColumnCount() ? m_info.fields[column].sortField : 0;
  if (sortField != 0) {
    // Stored before the look-for text is emptied and the list reopened, because OpenRecords takes
    // its order from SortField, which reads this value.
    SetControlInt(m_info.ctrlSort, sortField);
    m_lookFor.SetText("");
    // Forced because the text shown may already be empty, and an unforced call would then return
    // without reopening the records in the new order.
    LookFor(true);
    m_grid.SetSortColumn(column);
  } else if (m_info.LookForIndex(SortField()) != 0) {
    // A title that does not sort empties the look-for text.
    m_lookFor.SetText("");
    // Unforced: if the list was not narrowed, it is already complete and stays open as it is.
    LookFor(false);
  }
  const bool narrows = m_info.LookForIndex(SortField()) != 0;
  ShowLookFor(narrows);
  if (narrows) m_lookFor.SetFocus();
}

void AP_TxnListFrame::LookFor(bool force) {
  const std::string text = m_lookFor.GetText().c_str();
  // The edit tells each change more than once; the list opens once per text.
  if (!force && text == m_shownLookFor) return;
  // Remembered before the records open, so a text that fails is not tried again, with its message,
  // on the edit's next notice.
  m_shownLookFor = text;
  if (!OpenRecords(NX_String(text.c_str()))) {
    // With no rows the grid has no cells to ask for from a set that failed to open.
    m_grid.SetRowCount(0);
    m_grid.Invalidate(true);
    return;
  }
  ShowCurrent();
  m_grid.Invalidate(true);
}

void AP_TxnListFrame::OpenEditor(int32_t recId) {
  // Holds this frame for the length of the call, while the editor is built and opened as its
  // child.
  NX_Ptr<NX_Frame> self(this);
  NX_Ptr<AP_TxnFrameSet> editor(AP_MakeTxnEditor(m_info.type));
  NX_Status status;
  if (!editor) {
    status.SetDescription("The transaction editor is not available.");
    ReportStatus(status);
    return;
  }
  editor->OpenTxn(status, -1, recId);  // no customer: the user picks one
  if (!ReportStatus(status) || !editor->CurrentPage()) {
    // The pages are closed with a status of their own, so a failure while closing shows no second
    // message.
    NX_Status ignored;
    editor->ClosePages(ignored);
    return;
  }
  OpenChild(editor.Get());
}

void AP_TxnListFrame::OpenRow(int32_t row) {
  NX_Ptr<NX_Frame> self(this);
  NX_Status status;
  m_records.MoveTo(status, row);
  if (!ReportStatus(status)) return;
  // The type's value is also its table's id, and the record id is read from the field numbered one
  // above it.
  const int32_t recId = m_records.FieldI32(static_cast<int32_t>(m_info.type) + 1);
  // Stored before the editor opens: this list's window goes meanwhile, and ShowCurrent finds the
  // row by this id when Init runs again.
  SetControlInt(m_info.ctrlLastOpened, recId);
  OpenEditor(recId);
}

void AP_TxnListFrame::New() {
  // The right is read afresh instead of taken from m_permission, so a change since Init counts.
  if (!AP_MayCreate(AP_UserSetting(AP_TxnPermissionField(m_info.type)))) {
    MessageBox(m_info.noCreateText, "Tovalo Msg", NX_MB_OK);
    return;
  }
  // Record id 0 asks for a new transaction. The last opened id stays as it was, so the list comes
  // back to the row opened before.
  OpenEditor(0);
}

bool AP_TxnListFrame::OnCommand(plat::WPARAM id) {
  // The low word is the control's id; for a control's notice the high word holds the notice code.
  // Dropping it sends every notice of the look-for box to LookFor, which ignores those that leave
  // the text unchanged.
  const auto command = static_cast<int32_t>(id & 0xFFFF);
  if (command == m_info.lookForId) {
    LookFor(false);
  } else if (command == m_info.newId) {
    New();
  } else if (command == m_info.closeId) {
    Close(0);
  } else if (command == m_info.leftId) {
    m_grid.ScrollLeft();
  } else if (command == m_info.rightId) {
    m_grid.ScrollRight();
  } else if (command == m_info.upId) {
    m_grid.PageUp();
  } else if (command == m_info.downId) {
    m_grid.PageDown();
  } else {
    return NX_Frame::OnCommand(id);
  }
  return true;
}

plat::LRESULT AP_TxnListFrame::WindowProc(plat::HWND handle, plat::UINT message,
                                          plat::WPARAM wParam, plat::LPARAM lParam) {
  // The header's notices go to the grid first, and the message still continues to the base class.
  if (message == plat::WM_NOTIFY && lParam) m_grid.HeaderNotice(lParam);
  return NX_Frame::WindowProc(handle, message, wParam, lParam);
}

NX_String AP_TxnListFrame::CellOf(int32_t column) {
  if (column < 0 || column >= m_info.ColumnCount()) return NX_String();
  const AP_TxnListColumn& field = m_info.fields[column];
  switch (field.cell) {
    case AP_TxnListCell::TwoDecimals:
      return TwoDecimals(Number(m_records, field.field));
    case AP_TxnListCell::TxnTotal: {
      const int32_t table = static_cast<int32_t>(m_info.type);
      const NX_SchemaTable* schema = PdaSchema.FindTableById(table);
      double total = 0;
      // The parts are found by name in the type's table, and one the table lacks adds nothing.
      // Subtotal 100, Tax1Total 5 and Tax2Total 2.5 give "107.50".
      for (const char* name : {"Subtotal", "Tax1Total", "Tax2Total"}) {
        const NX_SchemaField* part = schema->FindFieldByName(name);
        if (part) total += Number(m_records, part->GetId());
      }
      return TwoDecimals(total);
    }
    case AP_TxnListCell::Text:
      break;
  }
  return m_records.FieldText(field.field);
}

void AP_TxnListFrame::CellText(void* owner, NX_String& text, NX_TableCtrl* table, int32_t row,
                               int32_t column, int32_t code, int32_t* hasText) {
  // The owner is the frame that Init passed to SetColumns. The column argument is a position among
  // the visible columns, so VisibleColumnId turns it into the id that indexes the descriptor's
  // fields.
  auto* self = static_cast<AP_TxnListFrame*>(owner);
  switch (AP_ListGridNotice(self->m_records, self->m_columns, self->m_info.ctrlWidths, table, row,
                            code, hasText)) {
    case AP_GridNotice::kCellText:
      text = self->CellOf(self->m_columns.VisibleColumnId(column));
      return;
    case AP_GridNotice::kHeaderTapped:
      self->SortBy(self->m_columns.VisibleColumnId(column));
      return;
    case AP_GridNotice::kRowTapped:
      self->OpenRow(row);
      return;
    case AP_GridNotice::kNone:
      return;
  }
}

#endif  // NX_BUILD_PDA
