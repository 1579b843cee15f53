/*
 * Runs the inventory count as a frame set whose two pages work on one document of count lines.
 * Open puts the lines in the remembered order, opens the count and shows the list; a row tap or
 * New moves the document to a line and switches to the count page, whose Close saves the line and
 * returns to the list. The list reads through its own record set, m_rows, which has to be opened
 * again after the lines or their order change. Changes to the count go through Count(), while the
 * control record keeps the list's order, widths, first column and last opened line.
 */
#include "Pda/transactions/AP_InventoryCountScreen.h"

#include "Pda/core/AP_Pickers.h"

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Log.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_ItemFinder.h"
#include "Pda/core/AP_MessageBox.h"
#include "Pda/core/AP_Pickers.h"
#include "datamodel/Schemas.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"

namespace {

// The cast is unchecked, so kPages may be used with a frame set derived from AP_TxnFrameSet and no
// other.
NX_FramePage* MakeListPage(NX_FrameSet* frameSet, int32_t) {
  return new AP_InventoryCountListPage(static_cast<AP_TxnFrameSet*>(frameSet));
}
NX_FramePage* MakeCountPage(NX_FrameSet* frameSet, int32_t) {
  return new AP_InventoryCountPage(static_cast<AP_TxnFrameSet*>(frameSet));
}

// The position of a row is the page's index: kListPage and kCountPage below must follow this
// order.
const NX_PageTableRow kPages[] = {{AP_IDD_INVENTORY_LIST, &MakeListPage},
                                  {AP_IDD_INVENTORY_COUNT, &MakeCountPage},
                                  {NX_TABLE_END, nullptr}};
// The pages move the data themselves.
const NX_BindingTableRow kBindings[] = {{NX_TABLE_END, 0, 0, nullptr}};

constexpr int32_t kListPage = 0;
constexpr int32_t kCountPage = 1;

// The list's columns by id: 0 Qty, 1 Item Name, 2 Item Description, 3 Barcode, 4 Qty on
// Hand, 5 Difference. A tap on any cell opens the row's line.
const NX_TableColumn kColumns[] = {
    {0, 30, 45, 45, 0, NX_COLUMN_TAP_KIND6, 1, 0, "Qty", 0},
    {1, 130, 180, 180, 0, NX_COLUMN_TAP_KIND6, 0, 0, "Item Name", 0},
    {2, 130, 180, 180, 0, NX_COLUMN_TAP_KIND6, 0, 0, "Item Description", 0},
    {3, 130, 180, 180, 0, NX_COLUMN_TAP_KIND6, 0, 0, "Barcode", 0},
    {4, 30, 45, 45, 0, NX_COLUMN_TAP_KIND6, 1, 0, "Qty on Hand", 0},
    {5, 30, 45, 45, 0, NX_COLUMN_TAP_KIND6, 1, 0, "Difference", 0},
    {NX_TABLE_COLUMNS_END, 0, 0, 0, 0, 0, 0, 0, "", 0},
};

// The columns a title tap orders by, with their fields.
struct SortColumn {
  int32_t column;
  int32_t field;
};
// Quantity, quantity on hand and difference are missing here, so a tap on their titles changes
// nothing.
constexpr SortColumn kSortColumns[] = {
    {1, INV_LINE_NAME}, {2, INV_LINE_DESC}, {3, INV_LINE_BARCODE}};

// Returns 0 for a column that cannot be ordered by; OnHeaderTap takes that as the sign to do
// nothing.
int32_t SortFieldOf(int32_t column) {
  for (const SortColumn& sort : kSortColumns) {
    if (sort.column == column) return sort.field;
  }
  return 0;
}
// The way back from field to column. 0 can mean "not found" because column 0, Qty, is not in
// kSortColumns; a new entry for column 0 would break RememberedOrder.
int32_t SortColumnOf(int32_t field) {
  for (const SortColumn& sort : kSortColumns) {
    if (sort.field == field) return sort.column;
  }
  return 0;
}

// Dereferences the current control record without a test, so one must exist before the screen is
// opened and until it is gone.
AP_ControlRecord& Control() {
  return *AP_ControlRecord::Current();
}

// The remembered order of the list, 7215 (the name) when none is.
int32_t RememberedOrder() {
  // The stored number is accepted only if it maps to a column in kSortColumns. A field that is not
  // listed there falls back to the name.
  const int32_t field = Control().GetInt(CTRL_STOCK_TAKE_SORT_ORDER);
  return SortColumnOf(field) != 0 ? field : INV_LINE_NAME;
}

}  // namespace

// --- The frame set ----------------------------------------------------------------------------

AP_InventoryCountFrameSet::AP_InventoryCountFrameSet() : AP_TxnFrameSet(kCountPage, false) {
  // The schemas must be built before FindTableById can find the lines table. The count is made
  // last, because it takes a reference to the document set here.
  BuildSchemas();
  SetDocument(new NX_BoundRecordset(
      new NX_Filter(PdaSchema.FindTableById(INV_LINE_TABLE), INV_LINE_REC_ID)));
  SetRecIdField(INV_LINE_REC_ID);
  SetSyncFlagsField(INV_LINE_SYNC_FLAGS);
  BuildPages(kPages, kBindings);
  SetTitle("Inventory Count");
  SetMenuBarId(AP_IDR_INVENTORY_LIST_MENUBAR);
  m_count = std::make_unique<AP_InventoryCount>(*GetDocument(), *this);
}

AP_InventoryCountFrameSet::~AP_InventoryCountFrameSet() {
  // A negative header id means there is no header to finish, so nothing is closed.
  if (m_count->HeaderRecId() < 0) return;
  NX_Status status;
  // A destructor has no caller to hand a status to, so a failure goes to the log.
  if (!m_count->Close(status, m_count->TxnDate())) {
    LogPrintf("*** The inventory count could not be closed: %s", status.Description().c_str());
  }
}

// Each failing step returns before ShowFirstPage, and the caller learns of it from status alone.
void AP_InventoryCountFrameSet::Open(NX_Status& status, int32_t) {
  if (!GetDocument()->OpenDefault(status)) {
    // OpenDefault can return false with a good status; the text gives the caller something to show
    // in that case.
    if (status.IsGood()) status.SetDescription("The inventory count's lines could not be opened.");
    return;
  }
  const int32_t order = RememberedOrder();
  // Written back at once, so that a missing or unlisted order is replaced in the control record by
  // the one in use.
  Control().SetInt(CTRL_STOCK_TAKE_SORT_ORDER, order);
  if (order != INV_LINE_REC_ID && !OrderLinesBy(status, order)) return;
  if (!m_count->Open(status)) return;
  ShowFirstPage();
}

// Replacing the filter changes the order, and the set must then be opened again, which can leave
// it on a different record. Callers that need a particular line have to go to it afterwards.
bool AP_InventoryCountFrameSet::OrderLinesBy(NX_Status& status, int32_t fieldId) {
  NX_BoundRecordset* lines = GetDocument();
  lines->SetFilter(status, new NX_Filter(PdaSchema.FindTableById(INV_LINE_TABLE), fieldId));
  if (status.Failed()) return false;
  if (!lines->OpenDefault(status) && status.IsGood()) {
    status.SetDescription("The inventory count's lines could not be opened.");
  }
  // The working record follows the set to the record it now stands on.
  if (status.IsGood()) lines->ShowRecord(true);
  return status.IsGood();
}

int32_t AP_InventoryCountFrameSet::NewRecId() {
  return Control().NextRecIdQuiet();
}

NX_Schema* AP_InventoryCountFrameSet::GetSchema() {
  return &PdaSchema;
}

const NX_BindingTableRow* AP_InventoryCountFrameSet::GetBindingTable() {
  return kBindings;
}

// --- The list page ----------------------------------------------------------------------------

AP_InventoryCountListPage::AP_InventoryCountListPage(AP_TxnFrameSet* frameSet)
    : AP_TxnPage(AP_IDD_INVENTORY_LIST, frameSet), m_date(this), m_table(this), m_focus(this) {
  SetMenuBarId(AP_IDR_INVENTORY_LIST_MENUBAR);
  SetTitle("Inventory Count");
}

AP_InventoryCountListPage::~AP_InventoryCountListPage() = default;

AP_InventoryCountFrameSet* AP_InventoryCountListPage::CountFrameSet() const {
  return static_cast<AP_InventoryCountFrameSet*>(GetFrameSet());
}

// The table is built from the inside out: columns with their stored widths, then the rows, then
// the row count, and after that the selection, which needs the rows to be there. A failure on the
// way is reported and ends Init with the result of ReportStatus.
bool AP_InventoryCountListPage::Init() {
  m_date.Attach(GetControl(AP_IDC_INV_DATE));
  m_focus.Attach(GetControl(AP_IDC_INV_FOCUS));
  m_date.SetDate(CountFrameSet()->Count().TxnDate());

  // The picture numbers are pairs of enabled and disabled, in the same order as kNavigationBitmaps
  // in the resources; a number changed here must be changed there too.
  m_table.Setup(AP_IDC_INV_TABLE, AP_IDC_INV_CELL_EDIT, AP_IDC_INV_LEFT, AP_IDC_INV_RIGHT,
                AP_IDC_INV_UP, AP_IDC_INV_DOWN, 722, 728, 723, 729, 726, 735, 727, 734);
  NX_String widths;
  Control().GetString(widths, CTRL_STOCK_TAKE_WIDTHS);
  NX_Status status;
  if (!m_columns.Load(status, &m_table, kColumns, widths.c_str())) return ReportStatus(status);
  m_table.SetColumns(this, &TableRequest, m_columns);
  if (!OpenRows(status)) return ReportStatus(status);
  ShowRowCount();
  // The last saved line is selected and shown.
  const int32_t last = Control().GetInt(CTRL_STOCK_TAKE_REC_ID);
  // 0 means that no line has been remembered. A remembered line that has since been deleted gives
  // -1 from RowOfLine, and the list then opens without a selection.
  const int32_t row = last != 0 ? RowOfLine(last) : -1;
  if (row >= 0) {
    m_table.SelectRow(row);
    m_table.ScrollRowIntoView(row);
  }
  m_table.SetFirstColumn(Control().GetInt(CTRL_STOCK_TAKE_FIRST_COLUMN));
  m_table.SetSortColumn(SortColumnOf(RememberedOrder()));
  const bool done = NX_FramePage::Init();
  // Set after the base Init, so that its work cannot move the focus away from this one-unit edit
  // control again.
  m_focus.SetFocus();
  return done;
}

// The date and the first column are read while their controls are still attached. The table is
// detached before m_columns is cleared, since it was set up with those columns.
void AP_InventoryCountListPage::Destroy() {
  StoreDate();
  Control().SetInt(CTRL_STOCK_TAKE_FIRST_COLUMN, m_table.GetFirstColumn());
  m_table.Detach();
  m_columns.Clear();
  NX_FramePage::Destroy();
}

void AP_InventoryCountListPage::StoreDate() {
  NX_Status status;
  // Without a window the picker has no date to give, and the header keeps the one it has.
  if (!m_date.GetHwnd()) return;
  if (!CountFrameSet()->Count().StoreTxnDate(status, m_date.GetDate())) ReportStatus(status);
}

// Reads the order from the control record, so a new order must be stored there before this is
// called.
bool AP_InventoryCountListPage::OpenRows(NX_Status& status) {
  m_rows.SetFilter(status,
                   new NX_Filter(PdaSchema.FindTableById(INV_LINE_TABLE), RememberedOrder()));
  if (status.IsGood() && !m_rows.OpenDefault(status) && status.IsGood()) {
    status.SetDescription("The inventory count's lines could not be opened.");
  }
  return status.IsGood();
}

int32_t AP_InventoryCountListPage::RowCount() {
  NX_Status status;
  return m_rows.GetCount(status);
}

// Walks the rows from the top and leaves m_rows on the last one it looked at. That does no harm
// because CellText and OpenRow move to their own row before reading.
int32_t AP_InventoryCountListPage::RowOfLine(int32_t recId) {
  NX_Status status;
  const int32_t count = RowCount();
  for (int32_t row = 0; row < count; ++row) {
    m_rows.MoveTo(status, row);
    // A row that cannot be read is passed over and the search goes on.
    const NX_FieldValue* value = status.IsGood() ? m_rows.FieldById(INV_LINE_REC_ID) : nullptr;
    if (value && value->GetI32() == recId) return row;
  }
  return -1;
}

void AP_InventoryCountListPage::ShowRowCount() {
  m_table.SetRowCount(RowCount());
  m_table.Invalidate(true);
}

bool AP_InventoryCountListPage::OnCommand(plat::WPARAM id) {
  // The low 16 bits of a WM_COMMAND parameter are the control id; the high 16 bits hold the
  // notification code, which is dropped here. Id 1027 means Clear Inventory on this page and
  // Lookup on the count page.
  switch (static_cast<int32_t>(id & 0xFFFF)) {
    case AP_IDC_INV_NEW:
      OnNew();
      return true;
    case AP_IDC_INV_CLEAR_ALL:
      OnClearInventory();
      return true;
    case AP_IDC_INV_CLOSE_LIST:
    case AP_IDC_INV_HIDDEN_CLOSE: {
      // The date must be stored before AskSaveChanges, which can close the page and the picker
      // with it.
      StoreDate();
      NX_Status status;
      CountFrameSet()->AskSaveChanges(status);
      AP_ReportStatus(status);  // the page may be gone
      return true;
    }
    default:
      return AP_TxnPage::OnCommand(id);
  }
}

plat::LRESULT AP_InventoryCountListPage::WindowProc(plat::HWND handle, plat::UINT message,
                                                    plat::WPARAM wParam, plat::LPARAM lParam) {
  // Notifications of the table's header reach the parent window as WM_NOTIFY, so the page passes
  // them on. The base still gets the message afterwards.
  if (message == plat::WM_NOTIFY) m_table.HeaderNotice(lParam);
  return AP_TxnPage::WindowProc(handle, message, wParam, lParam);
}

// Callback of the table; owner is the page that Init gave to SetColumns. The table counts columns
// by their place on the screen, and VisibleColumnId turns that into the ids of kColumns.
void AP_InventoryCountListPage::TableRequest(void* owner, NX_String& text, NX_TableCtrl* table,
                                             int32_t row, int32_t column, int32_t code,
                                             int32_t* hasText) {
  auto* self = static_cast<AP_InventoryCountListPage*>(owner);
  switch (code) {
    case NX_TABLE_CELL_TEXT: {
      // The table may ask for rows past the end; clearing hasText tells it that there is nothing
      // to draw.
      if (row >= self->RowCount()) {
        *hasText = 0;
        return;
      }
      text = self->CellText(row, self->m_columns.VisibleColumnId(column));
      return;
    }
    case NX_TABLE_WIDTHS_CHANGED: {
      NX_Status status;
      NX_String widths;
      if (self->m_columns.SaveText(status, widths)) {
        Control().SetString(CTRL_STOCK_TAKE_WIDTHS, widths.c_str());
      }
      return;
    }
    case NX_TABLE_HEADER_TAP:
      self->OnHeaderTap(self->m_columns.VisibleColumnId(column));
      return;
    case NX_TABLE_TAP_KIND6:
      self->OpenRow(row);
      return;
    default:
      return;
  }
}

NX_String AP_InventoryCountListPage::CellText(int32_t row, int32_t column) {
  // Indexed by column id 0 to 4, so the order must follow kColumns. Column 5 has no field and is
  // worked out from the two quantities of the row.
  static constexpr int32_t kFields[] = {INV_LINE_QUANTITY, INV_LINE_NAME, INV_LINE_DESC,
                                        INV_LINE_BARCODE, INV_LINE_QUANTITY_ON_HAND};
  NX_Status status;
  m_rows.MoveTo(status, row);
  if (status.Failed()) return NX_String();
  if (column == 5) {
    return AP_InventoryCount::DifferenceText(m_rows.FieldById(INV_LINE_QUANTITY),
                                             m_rows.FieldById(INV_LINE_QUANTITY_ON_HAND));
  }
  if (column < 0 || column > 4) return NX_String();
  return m_rows.FieldText(kFields[column]);
}

// The record id is what links the two sets: it is read from m_rows at the tapped row, and the
// document is then moved to the line with that id.
void AP_InventoryCountListPage::OpenRow(int32_t row) {
  NX_Ptr<NX_FrameSet> hold(GetFrameSet());
  StoreDate();
  NX_Status status;
  m_rows.MoveTo(status, row);
  const NX_FieldValue* value = status.IsGood() ? m_rows.FieldById(INV_LINE_REC_ID) : nullptr;
  if (!value) return;
  const int32_t recId = value->GetI32();
  if (!CountFrameSet()->GoToRecord(status, recId)) {
    ReportStatus(status);
    return;
  }
  // Remembered after the move has succeeded; the next Init selects this line in the list.
  Control().SetInt(CTRL_STOCK_TAKE_REC_ID, recId);
  CountFrameSet()->ShowPage(kCountPage);
}

// The count page is shown only once NewLine has given the document a line to work on.
void AP_InventoryCountListPage::OnNew() {
  NX_Ptr<NX_FrameSet> hold(GetFrameSet());
  StoreDate();
  NX_Status status;
  if (!CountFrameSet()->Count().NewLine(status)) {
    ReportStatus(status);
    return;
  }
  CountFrameSet()->ShowPage(kCountPage);
}

void AP_InventoryCountListPage::OnClearInventory() {
  NX_Status status;
  CountFrameSet()->Count().ClearInventory(status);
  // The document's lines are changed through the count, and m_rows is a separate set, so it is
  // opened again before the rows are counted.
  if (ReportStatus(status) && OpenRows(status)) ShowRowCount();
  ReportStatus(status);
}

void AP_InventoryCountListPage::OnHeaderTap(int32_t column) {
  const int32_t field = SortFieldOf(column);
  if (field == 0) return;
  NX_Status status;
  AP_InventoryCountFrameSet* frameSet = CountFrameSet();
  // Opening the lines in a new order moves the document, so a fresh line is started to give it a
  // defined place again.
  if (!frameSet->OrderLinesBy(status, field) || !frameSet->Count().NewLine(status)) {
    ReportStatus(status);
    return;
  }
  // Must come before OpenRows, which takes its order from the control record. For a tap on column
  // 3 the stored field is INV_LINE_BARCODE.
  Control().SetInt(CTRL_STOCK_TAKE_SORT_ORDER, field);
  m_table.SetSortColumn(column);
  if (OpenRows(status)) ShowRowCount();
  ReportStatus(status);
}

// --- The count page ---------------------------------------------------------------------------

AP_InventoryCountPage::AP_InventoryCountPage(AP_TxnFrameSet* frameSet)
    : AP_TxnPage(AP_IDD_INVENTORY_COUNT, frameSet),
      m_name(this),
      m_desc(this),
      m_barcode(this),
      m_quantity(this, true, 5) {
  SetMenuBarId(AP_IDR_INVENTORY_COUNT_MENUBAR);
  SetTitle("Inventory");
}

AP_InventoryCountPage::~AP_InventoryCountPage() = default;

AP_InventoryCountFrameSet* AP_InventoryCountPage::CountFrameSet() const {
  return static_cast<AP_InventoryCountFrameSet*>(GetFrameSet());
}

// The controls are attached before ShowLine writes to them.
bool AP_InventoryCountPage::Init() {
  m_name.Attach(GetControl(AP_IDC_INV_NAME));
  m_desc.Attach(GetControl(AP_IDC_INV_DESC));
  m_barcode.Attach(GetControl(AP_IDC_INV_BARCODE));
  m_quantity.Attach(GetControl(AP_IDC_INV_QUANTITY));
  ShowLine();
  return NX_FramePage::Init();
}

void AP_InventoryCountPage::Destroy() {
  m_name.Detach();
  m_desc.Detach();
  m_barcode.Detach();
  m_quantity.Detach();
  NX_FramePage::Destroy();
}

void AP_InventoryCountPage::ShowLine() {
  AP_InventoryCount& count = CountFrameSet()->Count();
  m_name.SetText(count.LineText(INV_LINE_NAME).c_str());
  m_desc.SetText(count.LineText(INV_LINE_DESC).c_str());
  m_barcode.SetText(count.LineText(INV_LINE_BARCODE).c_str());
  m_quantity.SetText(count.LineText(INV_LINE_QUANTITY).c_str());
  m_quantity.Enable(true);
  PlaceCaret();
}

void AP_InventoryCountPage::PlaceCaret() {
  const plat::LRESULT length = m_quantity.GetText().GetLength();
  // Equal start and end place the caret without selecting text. For "12" both are 2, so the next
  // character is added at the end instead of replacing the quantity.
  plat::SendMessage(m_quantity.GetHwnd(), plat::EM_SETSEL, static_cast<plat::WPARAM>(length),
                    length);
}

void AP_InventoryCountPage::ShowQuantity(const NX_String& text) {
  m_quantity.SetText(text.c_str());
  PlaceCaret();
}

// Hands over the quantity now in the field together with the item. The fields are drawn again when
// the count reports success; reporting the status is left to the caller.
void AP_InventoryCountPage::CountItem(NX_Status& status, AP_ItemFinder& finder) {
  if (CountFrameSet()->Count().CountItem(status, finder, m_quantity.GetText())) ShowLine();
}

bool AP_InventoryCountPage::OnCommand(plat::WPARAM id) {
  const int32_t command = static_cast<int32_t>(id & 0xFFFF);
  AP_InventoryCount& count = CountFrameSet()->Count();
  NX_String text = m_quantity.GetText();
  // The position in AP_IDC_INV_DIGITS is the digit itself. The ids are not consecutive (1105 is 1
  // but 1102 is 2), so the digit cannot be had by subtraction.
  for (int32_t digit = 0; digit < 10; ++digit) {
    if (command != AP_IDC_INV_DIGITS[digit]) continue;
    // TypeDigit changes text in place, and its return value decides whether the field is written
    // again. A refused digit still counts as handled.
    if (count.TypeDigit(digit, text)) ShowQuantity(text);
    return true;
  }
  static constexpr struct {
    int32_t command;
    int32_t step;
  } kSteps[] = {{AP_IDC_INV_PLUS_1, 1},
                {AP_IDC_INV_PLUS_10, 10},
                {AP_IDC_INV_MINUS_10, -10},
                {AP_IDC_INV_MINUS_1, -1}};
  for (const auto& key : kSteps) {
    if (command != key.command) continue;
    if (count.StepQuantity(key.step, text)) ShowQuantity(text);
    return true;
  }
  switch (command) {
    case AP_IDC_INV_CLEAR:
      // Empties the field on the screen; the line itself is not touched until it is saved.
      ShowQuantity(NX_String());
      return true;
    case AP_IDC_INV_DELETE:
      OnDelete();
      return true;
    case AP_IDC_INV_CLOSE_COUNT:
      OnClose();
      return true;
    case AP_IDC_INV_QUANTITY:
      return true;  // a typed character
    case AP_IDC_INV_LOOKUP:
      OnLookup();
      return true;
    default:
      return AP_TxnPage::OnCommand(id);
  }
}

// The page passes itself as context, and OnItemPicked casts it back.
void AP_InventoryCountPage::OnLookup() {
  // The items list picks the item; the pick is counted like a scan.
  NX_Frame* picker = AP_MakeItemPicker(this, &OnItemPicked, -1, 0, -1);
  if (!picker) return;
  OpenChild(picker);
}

// The cast relies on the picker of AP_MakeItemPicker delivering an AP_ItemFinder as its record
// set.
void AP_InventoryCountPage::OnItemPicked(void* context, NX_Status& status, NX_Frame*,
                                         NX_Recordset& records) {
  auto* page = static_cast<AP_InventoryCountPage*>(context);
  page->CountItem(status, static_cast<AP_ItemFinder&>(records));
  page->ReportStatus(status);
}

void AP_InventoryCountPage::OnDelete() {
  NX_Status status;
  if (CountFrameSet()->Count().DeleteLine(status)) ShowLine();
  ReportStatus(status);
}

// If the line cannot be saved the page stays open with the typed quantity. hold keeps the frame
// set referenced while ShowPage replaces the page this method runs on.
void AP_InventoryCountPage::OnClose() {
  NX_Ptr<NX_FrameSet> hold(GetFrameSet());
  NX_Status status;
  if (!CountFrameSet()->Count().SaveLine(status, m_quantity.GetText())) {
    ReportStatus(status);
    return;
  }
  CountFrameSet()->ShowPage(kListPage);
}
