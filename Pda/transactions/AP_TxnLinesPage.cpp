/*
 * Shows the lines of a credit memo, estimate, invoice or purchase order as a table and lets the
 * user add, insert, replace, edit and remove them. The lines stay in the editor's document: the
 * table asks Callback for each cell's text, and CellText reads it from the row. An added item runs
 * from StartAdd or a tap through ChooseItem and the picker to OnItemPicked, after which OnActivate
 * posts a message that opens the line editor. m_mode carries the kind of operation across these
 * steps, and OnLineEditorClosed uses it to undo a cancelled add and then resets it. A constant row
 * per dialog holds the ids and the differences in behaviour.
 */
#include "Pda/transactions/AP_TxnLinesPage.h"

#ifdef NX_BUILD_PDA

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_WString.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Schema.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_ItemFinder.h"
#include "Pda/core/AP_ItemKind.h"
#include "Pda/core/AP_MessageBox.h"
#include "Pda/core/AP_Pickers.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/transactions/AP_TxnAddItem.h"
#include "Pda/transactions/AP_TxnEditor.h"
#include "Pda/transactions/AP_TxnEditorTables.h"
#include "Pda/transactions/AP_TxnLineFrame.h"
#include "datamodel/Schemas.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_menu.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_window.h"


// --- The per-type table ---------------------------------------------------------------------

enum class LinesColumns : uint8_t { kSales, kEstimate, kPurchase };

// One row describes one lines page, and the methods follow its flags in place of testing the type.
// Optional ids are 0 when the type lacks the control, and an id that may be 0 has to be tested
// before it is compared with a command id.
struct AP_TxnLinesInfo {
  uint16_t dialogId;
  AP_TxnType type;
  const char* article;  // "an Invoice": the refusal's text
  uint16_t list, edit, left, right, up, down;
  uint16_t date, taxText, totalText, totalLabel, calc, amtsIncTax;  // 0: none
  uint16_t add, insert, remove;
  int32_t widthsField;  // Control: the widths text
  int32_t calcField;    // Control: the calc box
  LinesColumns columns;
  bool calcFromControl;   // the calc box starts as the Control record says (else on)
  bool calcGatesTotals;   // totals shown only while the calc box is on, unless forced
  bool customerNeeded;    // the item choice needs the customer
  bool addGuardIsLock;    // Add and Insert test IsLocked (else CanEdit with its box)
  bool itemKindFilter;    // replacing passes the line's kind to the picker
  bool narrowItemEmpty;   // the Item cell is empty below 13 pixels
  // Extras of single types: the payment command and the kind list belong to the invoice, the
  // markup ids to the estimate.
  uint16_t receivePayment, showMarkup, markupButton, markupMenuAnchor, kindList;
  const NX_LayoutRow* layout;
};

namespace {

// Four pairs in the order in which Setup receives them: left, right, up and down. The first of
// each pair, 722, 723, 726 and 727, is the picture the dialog starts with.
constexpr uint32_t kNavigationBitmaps[] = {722, 728, 723, 729, 726, 735, 727, 734};
constexpr int32_t kNarrow = 13;  // pixels: a column narrower shows nothing (Tax, some Items)

// The title is copied by hand because a constexpr function can't call the C string functions. The
// empty braces have already zeroed the title, so a shorter text is terminated. Column 0, the item,
// is the one column that gets 1 in the field after the alignment.
constexpr NX_TableColumn Column(int32_t id, int32_t min, int32_t full, int32_t def, int32_t kind,
                                int32_t align, const char* title) {
  NX_TableColumn column{id, min, full, def, 0, kind, align, id == 0 ? 1 : 0, {}, 0};
  for (int i = 0; title[i] && i < 20; ++i) column.title[i] = title[i];
  return column;
}
constexpr NX_TableColumn kEnd = {NX_TABLE_COLUMNS_END, 0, 0, 0, 0, 0, 0, 0, {}, 0};

// The column ids are what CellText and Narrow go by, and they are numbered separately in each set.
// Id 4 is "%" here but "Amount" for the purchase order, and the tax is 6 here but 8 on the
// estimate. Changing an id or adding a column means changing those two methods as well.
constexpr NX_TableColumn kSalesColumns[] = {
    Column(0, 12, 155, 30, 1, 0, "Item"),   Column(1, 12, 180, 130, 5, 0, "Description"),
    Column(2, 2, 45, 30, 5, 1, "Qty"),      Column(3, 2, 80, 55, 5, 1, "Rate"),
    Column(4, 2, 30, 20, 5, 1, "%"),        Column(5, 2, 80, 55, 5, 1, "Amount"),
    Column(6, 2, 80, 45, 5, 0, "Tax"),      kEnd};
constexpr NX_TableColumn kEstimateColumns[] = {
    Column(0, 12, 155, 30, 1, 0, "Item"),   Column(1, 12, 180, 130, 5, 0, "Description"),
    Column(2, 2, 45, 30, 5, 1, "Qty"),      Column(3, 2, 80, 55, 5, 1, "Cost"),
    Column(4, 2, 30, 20, 5, 1, "%"),        Column(5, 2, 80, 55, 5, 1, "Markup"),
    Column(6, 2, 30, 20, 5, 1, "%"),        Column(7, 2, 80, 55, 5, 1, "Total"),
    Column(8, 2, 80, 45, 5, 0, "Tax"),      kEnd};
constexpr NX_TableColumn kPurchaseColumns[] = {
    Column(0, 12, 155, 30, 1, 0, "Item"),   Column(1, 12, 180, 130, 5, 0, "Description"),
    Column(2, 2, 45, 30, 5, 1, "Qty"),      Column(3, 2, 80, 55, 5, 1, "Rate"),
    Column(4, 2, 80, 55, 5, 1, "Amount"),   kEnd};

const NX_TableColumn* ColumnsOf(LinesColumns columns) {
  switch (columns) {
    case LinesColumns::kSales:
      return kSalesColumns;
    case LinesColumns::kEstimate:
      return kEstimateColumns;
    case LinesColumns::kPurchase:
      return kPurchaseColumns;
  }
  return kSalesColumns;
}

// The list view is 196 pixels high with the input panel down, 113 with it up; the totals, the
// calc box and Add, Insert, Remove move with it.
constexpr NX_LayoutRow Row(int32_t id, int32_t visible, NX_LayoutRect down, NX_LayoutRect up) {
  return {id, visible, {down, up}};
}
// Moves a control only vertically; the -1 entries keep its other values. For example, At(1731,
// 238, 158) puts the control at 238 pixels with the input panel down and at 158 with it up.
constexpr NX_LayoutRow At(int32_t id, int32_t down, int32_t up, int32_t visible = 1) {
  return Row(id, visible, {-1, down, -1, -1}, {-1, up, -1, -1});
}
constexpr NX_LayoutRow List(int32_t id) {
  return Row(id, 1, {-1, -1, -1, 196}, {-1, -1, -1, 113});
}
constexpr NX_LayoutRow kLayoutEnd = {NX_LAYOUT_END, 0, {{-1, -1, -1, -1}, {-1, -1, -1, -1}}};

// The row with a visibility of 0 is the calc box, which the credit memo, estimate and invoice keep
// hidden. The purchase order's row for it uses the default of 1.
constexpr NX_LayoutRow kCreditMemoLayout[] = {
    List(1709),         At(1731, 238, 158), At(1730, 253, 173), At(1728, 251, 171, 0),
    At(1719, 240, 160), At(1720, 240, 160), At(1727, 240, 160), kLayoutEnd};
constexpr NX_LayoutRow kEstimateLayout[] = {
    List(1555),         At(1554, 238, 158), At(1553, 253, 173), At(1551, 251, 171, 0),
    At(1548, 240, 160), At(1549, 240, 160), At(1550, 240, 160), kLayoutEnd};
constexpr NX_LayoutRow kInvoiceLayout[] = {
    List(1444),         At(1463, 238, 158), At(1464, 253, 173), At(1016, 251, 171, 0),
    At(1453, 240, 160), At(1454, 240, 160), At(1461, 240, 160), kLayoutEnd};
constexpr NX_LayoutRow kPurchaseOrderLayout[] = {
    List(1608),         At(1625, 253, 173), At(1624, 251, 171), At(1617, 240, 160),
    At(1616, 240, 160), At(1622, 240, 160), kLayoutEnd};

// The values are positional, so a new field must be filled in for every row. The calc box is
// hidden except on the purchase order, which is also the one type that restores its state from the
// Control record.
const AP_TxnLinesInfo kLinesPages[] = {
    {824, AP_TxnType::CreditMemo, "a Credit Memo", 1709, 1710, 1711, 1712, 1713, 1714, 1729,
     1731, 1730, 1733, 1728, 1898, 1719, 1720, 1727, 156, 169, LinesColumns::kSales, false,
     true, true, true, false, true, 0, 0, 0, 0, 0, kCreditMemoLayout},
    {814, AP_TxnType::Estimate, "an Estimate", 1555, 1557, 1558, 1559, 1560, 1561, 1541, 1554,
     1553, 1552, 1551, 1897, 1548, 1549, 1550, 154, 168, LinesColumns::kEstimate, false, false,
     true, true, true, false, 0, 1567, 1027, 1867, 0, kEstimateLayout},
    {800, AP_TxnType::Invoice, "an Invoice", 1444, 1002, 1445, 1446, 1447, 1448, 1443, 1463,
     1464, 1465, 1016, 1017, 1453, 1454, 1461, 155, 167, LinesColumns::kSales, false, false,
     true, false, true, false, 40124, 0, 0, 0, 1025, kInvoiceLayout},
    {818, AP_TxnType::PurchaseOrder, "a Purchase Order", 1608, 1609, 1610, 1611, 1612, 1613,
     1607, 0, 1625, 1628, 1624, 0, 1617, 1616, 1622, 157, 170, LinesColumns::kPurchase, true,
     false, false, true, false, true, 0, 0, 0, 0, 0, kPurchaseOrderLayout},
};

// Null means that the dialog is not a lines page. The functions that other code calls for any
// dialog rely on this to do nothing.
const AP_TxnLinesInfo* LinesInfoOf(uint16_t dialogId) {
  for (const AP_TxnLinesInfo& info : kLinesPages) {
    if (info.dialogId == dialogId) return &info;
  }
  return nullptr;
}

// The menu's result is used as an index into this list, so the order is the order on the screen.
// Entry 0 is blank and stands for no choice.
constexpr char kMarkups[][6] = {"",   "2.5", "5",   "7.5", "10",  "12.5", "15",  "17.5", "20",
                                "22.5", "25",  "30",  "35",  "40",  "45",   "50",  "60",   "70",
                                "80",  "90",  "100", "120", "140", "160",  "180", "200"};

// The kinds whose lines show no quantity, no rate, no markup, no tax.
bool KindIn(int32_t kind, std::initializer_list<int32_t> kinds) {
  for (const int32_t k : kinds) {
    if (k == kind) return true;
  }
  return false;
}

NX_String Money(double value) { return DecimalToString(value, 2, 2); }

}  // namespace

// --- The page -------------------------------------------------------------------------------

AP_TxnLinesPage::AP_TxnLinesPage(const AP_TxnLinesInfo& info, AP_TxnFrameSet* frameSet)
    : AP_TxnPage(info.dialogId, frameSet),
      m_info(info),
      m_table(this),
      m_calc(this),
      m_amtsIncTax(this) {
  // The menu bar and second title come from the command table, so the menu and the command ids
  // that OnCommand compares stay in step.
  if (const AP_TxnPageCommands* commands = AP_TxnPageCommandsOf(info.dialogId)) {
    SetMenuBarId(commands->menuBarId);
    SetTitle("Tovalo");
    SetSecondTitle(commands->title);
  }
}

AP_TxnLinesPage::~AP_TxnLinesPage() = default;

// The class is checked at run time before the cast. The result is null when the page has no frame
// set or one of another class.
AP_TxnEditor* AP_TxnLinesPage::Editor() const {
  NX_FrameSet* frameSet = GetFrameSet();
  return frameSet && frameSet->IsA(AP_TxnEditor::ClassName())
             ? static_cast<AP_TxnEditor*>(frameSet)
             : nullptr;
}

// Null as long as the editor has no document, so callers test it before they touch rows.
NX_RowBufferRecordset* AP_TxnLinesPage::Lines() const {
  AP_TxnEditor* editor = Editor();
  return editor && editor->Document() ? editor->Document()->Lines() : nullptr;
}

// Looks the name up in the schema of the editor's header table, which lets one piece of code serve
// all types. The editor is used without a test, so call this only while the page belongs to one. A
// name that the table doesn't have gives null.
NX_FieldValue* AP_TxnLinesPage::HeaderField(const char* name) const {
  AP_TxnEditor* editor = Editor();
  const NX_SchemaTable* table = PdaSchema.FindTableById(editor->Info().headerTable);
  const NX_SchemaField* field = table ? table->FindFieldByName(name) : nullptr;
  return field ? editor->FieldById(field->GetId()) : nullptr;
}

// Read-only access to one field of a row. Missing lines, an unknown name and a failed read all
// give null, and the callers turn that into an empty text, false or 0.
const NX_FieldValue* AP_TxnLinesPage::LineField(int32_t row, const char* name) const {
  NX_RowBufferRecordset* lines = Lines();
  const NX_SchemaField* field = lines ? lines->GetSchemaTable()->FindFieldByName(name) : nullptr;
  if (!field) return nullptr;
  NX_Status status;
  const NX_FieldValue* value = lines->FieldAt(status, row, field);
  return status.IsGood() ? value : nullptr;
}

// Attaches the controls first, then loads the columns, and only if that succeeds sets up rows,
// selection, buttons and totals. The base Init runs near the end, after the layout's controls have
// been wrapped. If the columns can't be loaded, the status is shown and the page still opens,
// without a filled table.
bool AP_TxnLinesPage::Init() {
  // The controls the editor binds (the date).
  for (const NX_BindingTableRow* row = GetFrameSet()->GetBindingTable();
       row && row->dialogId != NX_TABLE_END; ++row) {
    // The binding table covers all pages of the editor, so rows of other dialogs are skipped, as
    // are rows whose control this dialog doesn't have.
    if (row->dialogId != GetDialogId() || !GetControl(row->ctrlId)) continue;
    std::unique_ptr<NX_Wnd> control = AP_MakeBoundControl(this, row->binder);
    control->Attach(GetControl(row->ctrlId));
    m_bound.push_back(std::move(control));
  }
  m_calc.Attach(GetControl(m_info.calc));
  if (m_info.amtsIncTax) m_amtsIncTax.Attach(GetControl(m_info.amtsIncTax));
  m_table.Setup(m_info.list, m_info.edit, m_info.left, m_info.right, m_info.up, m_info.down, 722,
                728, 723, 729, 726, 735, 727, 734);
  AP_TxnEditor* editor = Editor();
  // Without a user configuration the mask is 0, which grants nothing.
  m_permission = AP_UserConfig::Current()
                     ? AP_UserConfig::Current()->GetInt(AP_TxnPermissionField(m_info.type))
                     : 0;
  AP_ControlRecord* control = AP_ControlRecord::Current();
  NX_String widths;
  // The saved widths stay an empty text when there is no Control record.
  if (control) control->GetString(widths, m_info.widthsField);
  NX_Status status;
  const bool loaded = m_columns.Load(status, &m_table, ColumnsOf(m_info.columns), widths.c_str());
  if (loaded) {
    // Tells Destroy that the table really was set up. Otherwise a failed load would overwrite the
    // remembered position with that of an empty table.
    m_columnsLoaded = true;
    m_table.SetColumns(this, &Callback, m_columns);
    m_table.SetNewRowLine(true);
    // The row count must be known before the remembered row is compared with it below.
    RefreshRowCount();
    // Destroy fills this array: top row, first column, current row, current column. If lines have
    // gone since, the old row may no longer exist and the first cell is selected. With 3 lines, a
    // remembered row 2 is restored, while row 3, the blank line for a new row, leads back to the
    // first cell.
    const int32_t* position = editor->TablePosition();
    if (position[2] < m_table.GetRowCount()) {
      m_table.SelectCell(position[2], position[3]);
      m_table.SetFirstColumn(position[1]);
    } else {
      m_table.SelectCell(0, 0);
      m_table.SetFirstColumn(0);
    }
    m_table.UpdateButtons();
    // CanEdit(false) asks without showing its message box, as opening a page should not.
    const bool editable = editor->CanEdit(false);
    const auto show = [this](uint16_t id, bool shown) {
      if (const plat::HWND handle = GetControl(id)) {
        plat::ShowWindow(handle, shown ? plat::SW_SHOW : plat::SW_HIDE);
      }
    };
    const AP_TxnPageCommands* commands = AP_TxnPageCommandsOf(m_info.dialogId);
    const uint16_t newId = commands->Id(AP_TxnCommand::New);
    const uint16_t saveId = commands->Id(AP_TxnCommand::Save);
    // Bit 0x1 of the mask is the right to create a transaction.
    const bool create = (m_permission & 0x1) != 0;
    // Three cases. A transaction that may not be changed gets its bound controls disabled, and New
    // follows the create right. An editable one without a fixed party lets both New and Save
    // depend on that right. With a fixed party, Save is shown without asking for it.
    if (!editable) {
      for (auto& bound : m_bound) plat::EnableWindow(bound->GetHwnd(), false);
      if (m_info.amtsIncTax) plat::EnableWindow(m_amtsIncTax.GetHwnd(), false);
      show(newId, create);
    } else if (!editor->FixedParty()) {
      show(newId, create);
      show(saveId, create);
    } else {
      show(saveId, true);
    }
    // Turning an estimate into an invoice creates an invoice, so the invoice's mask is asked and
    // not the estimate's.
    if (m_info.dialogId == 814) {
      const int32_t invoiceMask =
          AP_UserConfig::Current() ? AP_UserConfig::Current()->GetInt(
                                         AP_TxnPermissionField(AP_TxnType::Invoice))
                                   : 0;
      show(commands->Id(AP_TxnCommand::ToInvoice), (invoiceMask & 0x1) != 0);
    }
    if (m_info.amtsIncTax) show(m_info.amtsIncTax, false);
    // Only a type with calcFromControl starts from the saved state; the others start with the box
    // on. Without a Control record the purchase order's box starts off.
    const bool calcOn =
        m_info.calcFromControl ? (control && control->GetBool(m_info.calcField)) : true;
    m_calc.SetCheck(calcOn ? 1 : 0);
    // Forced, so that the first figures appear whatever the calc box says.
    ShowTotals(true);
  } else {
    AP_ReportStatus(status);
  }
  // Runs after the page has attached its own controls, because handles that already have an object
  // are passed over.
  AP_AttachLayoutControls(*this, m_laidOut);
  const bool done = AP_TxnPage::Init();
  // Shown after the layout, which sets its rows' visibility.
  if (loaded) {
    const int32_t* position = editor->TablePosition();
    if (position[2] < m_table.GetRowCount()) m_table.SetFirstColumn(position[1]);
  }
  return done;
}

// Everything worth keeping is read before the controls are detached, since afterwards the calc box
// has no handle and the table no position.
void AP_TxnLinesPage::Destroy() {
  AP_ControlRecord* control = AP_ControlRecord::Current();
  if (control && m_calc.GetHwnd()) control->SetBool(m_info.calcField, CalcOn());
  // Remembered only if Init loaded the columns. The position lives in the editor, so it survives
  // this page and is there when the page is built again.
  if (AP_TxnEditor* editor = Editor(); editor && m_columnsLoaded) {
    int32_t* position = editor->TablePosition();
    position[0] = m_table.GetTopRow();
    position[1] = m_table.GetFirstColumn();
    // A table without a current cell answers with a negative number, which is stored as 0 so that
    // Init can use it as an index.
    position[2] = m_table.GetCurrentRow() < 0 ? 0 : m_table.GetCurrentRow();
    position[3] = m_table.GetCurrentColumn() < 0 ? 0 : m_table.GetCurrentColumn();
  }
  // The table goes before the columns, because its callback looks columns up in m_columns.
  m_table.Detach();
  m_columns.Clear();
  m_columnsLoaded = false;
  m_calc.Detach();
  if (m_info.amtsIncTax) m_amtsIncTax.Detach();
  for (auto& bound : m_bound) bound->Detach();
  m_bound.clear();
  for (auto& control : m_laidOut) control->Detach();
  m_laidOut.clear();
  AP_TxnPage::Destroy();
}

const NX_LayoutRow* AP_TxnLinesPage::GetLayoutTable() { return m_info.layout; }

// Off also when the box has no window, so this can be asked before Init and after Destroy.
bool AP_TxnLinesPage::CalcOn() { return m_calc.GetHwnd() && m_calc.IsChecked(); }

// UpdateWindow paints at once and doesn't wait for the next paint message.
void AP_TxnLinesPage::Redraw() {
  m_table.Invalidate(true);
  if (GetHwnd()) plat::UpdateWindow(GetHwnd());
}

// Brings the table in line with the document after rows were added or removed. Missing lines or a
// failed count give 0 rows, so the table never asks for rows that can't be read.
void AP_TxnLinesPage::RefreshRowCount() {
  NX_RowBufferRecordset* lines = Lines();
  NX_Status status;
  const int32_t count = lines ? lines->GetCount(status) : 0;
  m_table.SetRowCount(status.IsGood() ? count : 0);
}

// The argument is the position on the screen, not the column's id, so it is translated first. Tax
// columns, and the item column where the type says so, are blanked when narrower than 13 pixels:
// at 12 the cell is empty, at 13 it has its text. Other columns are never blanked.
bool AP_TxnLinesPage::Narrow(int32_t column) {
  const int32_t id = m_columns.VisibleColumnId(column);
  const int32_t taxId = m_info.columns == LinesColumns::kEstimate ? 8 : 6;
  const bool watched = (id == 0 && m_info.narrowItemEmpty) ||
                       (id == taxId && m_info.columns != LinesColumns::kPurchase);
  const std::vector<NX_TableColumn>& columns = m_table.GetColumns();
  return watched && column >= 0 && column < static_cast<int32_t>(columns.size()) &&
         columns[column].width < kNarrow;
}

// --- Totals ---------------------------------------------------------------------------------

void AP_TxnLinesPage::ShowTotals(bool force) {
  // Only the credit memo has the gate, and force passes it. The other types refresh here whatever
  // the box says, which is why several callers test CalcOn themselves.
  if (m_info.calcGatesTotals && !force && !CalcOn()) return;
  AP_TxnEditor* editor = Editor();
  if (!editor) return;
  const NX_FieldValue* flags = HeaderField("SyncFlags");
  NX_String taxText, totalText;
  // A transaction created on the handheld has its totals worked out by the editor. For the others
  // the stored header amounts are shown, so viewing one doesn't change its figures.
  if (flags && (flags->GetI32() & SF_PDA_NEW) != 0) {
    editor->UpdateTotals(taxText, totalText);
    const char* number = totalText.c_str();
    // atof stops at the first character that is not part of a number, so a leading "$" would give
    // 0. "$12.50" becomes 12.5.
    if (*number == '$') ++number;
    m_total = std::atof(number);
  } else {
    const auto amount = [this](const char* name) {
      const NX_FieldValue* value = HeaderField(name);
      return value ? value->GetDouble() : 0.0;
    };
    // Both tax amounts are shown as one figure. For an invoice with a subtotal of 100 and taxes of
    // 7 and 8 this gives a tax of 15 and a total of 115. A missing field counts as 0.
    const double tax = amount("Tax1Total") + amount("Tax2Total");
    // An invoice from the desktop shows its subtotal and taxes, as the invoices list does.
    m_total = m_info.type == AP_TxnType::Invoice ? amount("Subtotal") + tax
                                                 : amount("TotalAmount");
    taxText = Money(tax);
    totalText = Money(m_total);
  }
  // The purchase order has no tax text, so its id is 0. m_total is kept as a number because
  // ReceivePayment passes it on.
  if (m_info.taxText) plat::SetWindowText(GetControl(m_info.taxText), taxText.c_str());
  plat::SetWindowText(GetControl(m_info.totalText), totalText.c_str());
}

// --- The table's callback -------------------------------------------------------------------

void AP_TxnLinesPage::Callback(void* owner, NX_String& text, NX_TableCtrl* table, int32_t row,
                               int32_t column, int32_t code, int32_t* hasText) {
  // owner is the page that Init gave to SetColumns. The codes tell whether the table reports an
  // event or asks for a text, and only the latter sets text.
  auto* self = static_cast<AP_TxnLinesPage*>(owner);
  switch (code) {
    case NX_TABLE_NEW_ROW:
      self->RefreshRowCount();
      return;
    case NX_TABLE_WIDTHS_CHANGED: {
      NX_Status status;
      NX_String widths;
      // Saved as soon as the user changes a width, so nothing about widths is left to do in
      // Destroy. If the text can't be made, the old one is kept.
      if (self->m_columns.SaveText(status, widths) && AP_ControlRecord::Current()) {
        AP_ControlRecord::Current()->SetString(self->m_info.widthsField, widths.c_str());
      }
      return;
    }
    case NX_TABLE_TAP_KIND1:
      // With itemKindFilter such a tap opens the item choice whatever its column; the other types
      // want it in the item column.
      if (self->m_info.itemKindFilter || self->m_columns.VisibleColumnId(column) == 0) {
        self->ChooseItem(row);
      }
      return;
    case NX_TABLE_CELL_LEFT:
      // Leaving a cell may have changed an amount. With the calc box off, the totals wait until
      // something forces them.
      if (self->CalcOn()) self->ShowTotals(false);
      table->Invalidate(true);
      return;
    case NX_TABLE_HEADER_TAP:
      table->FitColumn(column);
      return;
    case NX_TABLE_TAP_OTHER:
      // A tap on the blank line below the last row has no line to edit and is ignored.
      if (row < table->GetRowCount()) self->OpenLineEditor(row);
      return;
    case NX_TABLE_CELL_TEXT:
      // The row equal to the count is the blank line for a new row: it gets an empty text and
      // hasText is left alone. Rows beyond it are marked as having no text. With 3 lines, row 3 is
      // the blank one and row 4 the first without text.
      if (row >= table->GetRowCount()) {
        if (row > table->GetRowCount() && hasText) *hasText = 0;
        text = NX_String();
        return;
      }
      text = self->CellText(row, self->m_columns.VisibleColumnId(column));
      if (self->Narrow(column) && !text.IsEmpty()) text = NX_String();
      return;
    default:
      return;
  }
}

// Finds the text of a cell by the column's id, not by its place on the screen. The lambdas hold
// the rules shared by several columns, mainly which kinds leave a cell empty. It only reads the
// line and returns an empty text for whatever it can't find.
NX_String AP_TxnLinesPage::CellText(int32_t row, int32_t columnId) {
  const auto fieldText = [this, row](const char* name) {
    const NX_FieldValue* value = LineField(row, name);
    return value ? value->Text() : NX_String();
  };
  const auto flag = [this, row](const char* name) {
    const NX_FieldValue* value = LineField(row, name);
    return value && value->GetBool();
  };
  const NX_FieldValue* kindValue = LineField(row, "ItemType");
  const int32_t kind = kindValue ? kindValue->GetI32() : 0;
  const bool percent = flag("RateOrPercent");
  const auto rate = [&] {
    return KindIn(kind, {5, 10}) ? NX_String() : fieldText(percent ? "RatePercent" : "Rate");
  };
  const auto tax = [&]() -> NX_String {
    // Kinds 5, 7 and 10 show no tax even if the row holds a code. A code of 0 means none.
    if (KindIn(kind, {5, 7, 10})) return NX_String();
    const NX_FieldValue* code = LineField(row, "SalesTaxCodeRef_RecId");
    if (!code || code->GetI32() == 0) return NX_String();
    // The lookup is opened anew for each cell drawn. It holds no state between calls, but it makes
    // this one of the costly columns, like the item's name.
    NX_Recordset codes(new NX_Filter(PdaSchema.FindTableById(6300), 6301));
    NX_Status status;
    if (!codes.OpenDefault(status) || !codes.FindRecId(status, code->GetI32())) return NX_String();
    const NX_SchemaField* name = PdaSchema.FindTableById(6300)->FindFieldByName("Name");
    const NX_FieldValue* value = name ? codes.FieldByDef(name) : nullptr;
    return value ? value->Text() : NX_String();
  };
  const bool estimate = m_info.columns == LinesColumns::kEstimate;
  const int32_t last = estimate ? 8 : 6;
  switch (columnId) {
    case 0: {
      int32_t table = 0, recIdField = 0, nameField = 0;
      // Kind 12 has no item record. For the others ItemKindTables names the table, its key field
      // and its name field, and an unknown kind leaves the cell empty.
      if (kind == 12 || !ItemKindTables(kind, &table, &recIdField, &nameField)) return {};
      // A group is referred to through a field of its own; reading ItemRef_RecId for kind 5 would
      // look up the wrong key.
      const NX_FieldValue* key = LineField(row, kind == 5 ? "ItemGroupRef_RecId" : "ItemRef_RecId");
      if (!key) return {};
      NX_Recordset items(new NX_Filter(PdaSchema.FindTableById(table), recIdField));
      NX_Status status;
      if (!items.OpenDefault(status) || !items.FindRecId(status, key->GetI32())) return {};
      return items.FieldText(nameField);
    }
    case 1:
      return fieldText("Desc");
    case 2:
      // A percentage has no quantity, in line with the line editor, which empties and disables
      // that box.
      return KindIn(kind, {5, 7, 10, 11}) || percent ? NX_String() : fieldText("Quantity");
    case 3:
      return rate();
    case 4:
      // In the purchase order's columns id 4 is the amount. In the other sets it is the sign that
      // marks the rate as a percentage.
      if (m_info.columns == LinesColumns::kPurchase) return fieldText("Amount");
      return percent ? NX_String("%") : NX_String();
    default:
      break;
  }
  // From id 5 on the estimate's columns differ from the sales columns: markup, its "%", then the
  // total. On the others id 5 is the amount.
  if (estimate) {
    const bool markupPercent = flag("MarkupRateOrPercent");
    if (columnId == 5) {
      return KindIn(kind, {5, 10, 11}) ? NX_String()
                                       : fieldText(markupPercent ? "MarkupRatePercent"
                                                                 : "MarkupRate");
    }
    if (columnId == 6) return markupPercent && !KindIn(kind, {5, 10}) ? NX_String("%") : NX_String();
    if (columnId == 7) return fieldText("Amount");
  } else if (columnId == 5) {
    return fieldText("Amount");
  }
  if (columnId == last) return tax();
  return {};
}

// --- Choosing items -------------------------------------------------------------------------

bool AP_TxnLinesPage::HasCustomer() {
  // The purchase order deals with a vendor and so skips the check.
  if (!m_info.customerNeeded) return true;
  bool has = false;
  // The two sources mark a missing customer differently: the estimate's own id is -1, while the
  // header field of the others is 0. The message box below appears on each refusal, so ask only in
  // answer to a user action or a scan.
  if (m_info.type == AP_TxnType::Estimate) {
    has = Editor()->CustomerRecId() != -1;
  } else {
    const NX_FieldValue* customer = HeaderField("CustomerRef_RecId");
    has = customer && customer->GetI32() != 0;
  }
  if (!has) {
    MessageBox("You need to select a Customer\nbefore adding lines.\n\nTax is calculated using "
               "the\nCustomer's taxation setting.",
               "Customer Not Selected", NX_MB_OK);
  }
  return has;
}

void AP_TxnLinesPage::ChooseItem(int32_t row) {
  AP_TxnEditor* editor = Editor();
  // HasCustomer stands last because it may show a message, which should not appear for a
  // transaction that can't be changed anyway.
  if (!editor || !editor->CanEdit(false) || !HasCustomer()) return;
  // A mode set by StartAdd wins over the row. Without one, the row tapped decides: with 3 lines,
  // row 3 or beyond adds a line and rows 0 to 2 replace the item of that line.
  if (m_mode == LIM_ADD_LINE || m_mode == LIM_INSERT_LINE) {
    OpenItemPicker();
  } else if (row >= m_table.GetRowCount()) {
    m_mode = LIM_ADD_LINE;
    OpenItemPicker();
  } else {
    m_mode = LIM_REPLACE_ITEM;
    OpenItemPickerForLine();
  }
}

void AP_TxnLinesPage::OpenItemPicker() {
  // No picker means that nothing is opened, and the lines stay as they are.
  if (NX_Frame* picker = AP_MakeItemPicker(this, &Picked, -1, 0, -1)) {
    OpenChild(picker);
  }
}

void AP_TxnLinesPage::OpenItemPickerForLine() {
  // Takes the current row and not a parameter, so the tapped row must already be the selected one.
  // OnItemPicked uses the same row for the replacement.
  const int32_t row = m_table.GetCurrentRow();
  const NX_FieldValue* kindValue = LineField(row, "ItemType");
  const int32_t kind = kindValue ? kindValue->GetI32() : 0;
  // For a group the key comes from the group reference. -1 stands for no item to preselect.
  const NX_FieldValue* item = LineField(row, kind == 5 ? "ItemGroupRef_RecId" : "ItemRef_RecId");
  const int32_t preselected = item ? item->GetI32() : -1;
  // Record ids are counted per item table: the line's kind names the item's table.
  NX_Frame* picker =
      AP_MakeItemPicker(this, &Picked, m_info.itemKindFilter ? kind : 0, kind, preselected);
  if (picker) OpenChild(picker);
}

void AP_TxnLinesPage::Picked(void* context, NX_Status& status, NX_Frame* list,
                             NX_Recordset& records) {
  auto* self = static_cast<AP_TxnLinesPage*>(context);
  // A finder can stand on a record of several item tables, so it is asked for the current one. Any
  // other recordset has a single table, taken from its schema, and 0 is passed when there is none.
  const auto* finder = dynamic_cast<AP_ItemFinder*>(&records);
  const int32_t table = finder ? finder->CurrentTableId()
                               : (records.GetSchemaTable() ? records.GetSchemaTable()->GetId() : 0);
  self->OnItemPicked(status, records, table);
}

// Puts the picked item into the lines and selects its row. It returns false when the item was
// refused or a step failed, having already told the user in either case except a missing editor or
// lines.
bool AP_TxnLinesPage::OnItemPicked(NX_Status& status, NX_Recordset& item, int32_t itemTable) {
  AP_TxnEditor* editor = Editor();
  NX_RowBufferRecordset* lines = Lines();
  if (!editor || !lines) return false;
  const int32_t headerTable = editor->Info().headerTable;
  const auto refuse = [this] {
    const std::string text = std::string("Can't add that item to ") + m_info.article + ".";
    MessageBox(text.c_str(), "Invalid Item Selected", NX_MB_OK);
    return false;
  };
  // Asked before the lines are touched, so a refused item leaves no trace.
  if (AP_TxnRefusedItemKind(headerTable, itemTable, item) != 0) return refuse();
  int32_t count = lines->GetCount(status);
  if (status.Failed()) return AP_ReportStatus(status), false;
  // The difference between the new count and this one gives the rows that a cancelled add must
  // take out again. If a group turns 5 lines into 9, m_rowsAdded is 4; replacing one line by one
  // leaves the count unchanged and gives 0 + 1 = 1.
  const int32_t before = count;
  // Without a current row the item goes to the end.
  const int32_t row = m_table.GetCurrentRow() < 0 ? count : m_table.GetCurrentRow();
  const NX_FieldValue* recId = HeaderField("RecId");
  // A purchase order has no customer tax code; it passes 0 and a false tax flag.
  const NX_FieldValue* taxCode =
      m_info.type == AP_TxnType::PurchaseOrder ? nullptr
                                               : HeaderField("CustomerSalesTaxCodeRef_RecId");
  const bool flag = m_info.type != AP_TxnType::PurchaseOrder && editor->TaxState() != 0;
  int32_t refusedKind = 0;
  // The call below is given m_mode and may change it. The earlier value is needed to restore it on
  // failure and to work out the rows added.
  const int32_t modeBefore = m_mode;
  if (!AddItemToTxn(status, headerTable, itemTable, recId ? recId->GetI32() : 0, m_mode, row,
                    *lines, item, count, flag, taxCode ? taxCode->GetI32() : 0, &refusedKind)) {
    m_mode = modeBefore;
    // A false result has two meanings: a failed status is an error to report, and a good one means
    // that the item itself was refused.
    if (status.Failed()) return AP_ReportStatus(status), false;
    return refuse();
  }
  // A replacement puts its rows in place of one line.
  m_rowsAdded = count - before + (modeBefore == LIM_ADD_LINE || modeBefore == LIM_INSERT_LINE ? 0 : 1);
  // The count is set before the selection, because a row added at the end doesn't exist for the
  // table until then.
  m_table.SetRowCount(count);
  m_table.SelectCell(row, m_table.GetCurrentColumn() < 0 ? 0 : m_table.GetCurrentColumn());
  return true;
}

// CanEdit(true) tells the user why the change is refused, while the lock test is silent. The row
// of the page's type decides which is used.
bool AP_TxnLinesPage::AddGuard() {
  AP_TxnEditor* editor = Editor();
  if (!editor) return false;
  return m_info.addGuardIsLock ? !editor->IsLocked() : editor->CanEdit(true);
}

void AP_TxnLinesPage::StartAdd(int32_t mode) {
  if (!AddGuard()) return;
  // An open cell edit is ended before the mode changes and the selection moves, so its text
  // belongs to the row it was typed in.
  if (m_table.IsEditing()) m_table.EndEdit();
  m_mode = mode;
  // Adding moves to the end, while inserting stays at the current row, which OnItemPicked takes as
  // the place for the item. In an empty table both come to the same.
  if (mode == LIM_ADD_LINE || m_table.GetRowCount() == 0) m_table.ScrollToEnd();
  ChooseItem(m_table.GetCurrentRow());
}

void AP_TxnLinesPage::AddScannedItem(NX_Status& status, AP_ItemFinder& finder) {
  // A scan passes the guards of Add: a locked transaction or one without a customer takes none.
  if (!AddGuard() || !HasCustomer()) return;
  // The same steps as StartAdd, but the scanned item is already known, so no picker is opened.
  m_mode = LIM_ADD_LINE;
  if (m_table.IsEditing()) m_table.EndEdit();
  m_table.ScrollToEnd();
  // OnItemPicked has shown any refusal or error by now, so nothing more is said here.
  if (!OnItemPicked(status, finder, finder.CurrentTableId()) || status.Failed()) return;
  if (CalcOn()) ShowTotals(false);
  m_table.Invalidate(true);
  // Set after the item is in, because OnActivate opens the line editor only in this mode or after
  // a replacement. It is called by hand since no picker closes here and brings the page back to
  // the front.
  m_mode = LIM_LINE_ADDED;
  OnActivate();
}

// Removes the current row after checking it against the row count. The following lines move up by
// one, so a second call at the same row takes the next line; OnLineEditorClosed uses this to
// remove a whole group.
void AP_TxnLinesPage::RemoveLine() {
  AP_TxnEditor* editor = Editor();
  const int32_t row = m_table.GetCurrentRow();
  if (!editor || !editor->CanEdit(true) || row < 0 || row >= m_table.GetRowCount()) return;
  NX_Status status;
  Lines()->DeleteRow(status, row);
  AP_ReportStatus(status);
  // After a failed delete the table is left as it was, since the row is still there.
  if (status.Failed()) return;
  m_table.SetCurrentColumn(0);
  RefreshRowCount();
  if (CalcOn()) ShowTotals(false);
}

// --- The line editor ------------------------------------------------------------------------

bool AP_TxnLinesPage::OnActivate() {
  AP_TxnEditor* editor = Editor();
  // Only the invoice asks again whether it may be changed; for the other types the mode alone
  // decides.
  const bool editable = m_info.type != AP_TxnType::Invoice || (editor && editor->CanEdit(false));
  if (editable && (m_mode == LIM_LINE_ADDED || m_mode == LIM_ITEM_REPLACED) && GetHwnd()) {
    const int32_t row = m_table.GetCurrentRow();
    if (row >= 0 && row < m_table.GetRowCount()) {
      // Posted, not called directly, so that the activation finishes before another frame is
      // opened over the page.
      plat::PostMessage(GetHwnd(), AP_WM_OPEN_LINE_EDITOR, static_cast<plat::WPARAM>(row), 0);
    }
  }
  return AP_TxnPage::OnActivate();
}

void AP_TxnLinesPage::OpenLineEditor(int32_t row) {
  AP_TxnEditor* editor = Editor();
  // An open child frame blocks a second editor, which matters because the request may arrive as a
  // delayed message.
  if (!editor || row < 0 || row >= m_table.GetRowCount() || GetChildFrame()) return;
  // The editor's Cancel and Delete act on the current row.
  if (m_table.GetCurrentRow() != row) m_table.SelectCell(row, 0);
  OpenChild(new AP_TxnLineFrame(m_info.type, this, row, editor->CanEdit(false), m_permission));
}

// The line editor calls this before it closes. 0 keeps the line and refreshes the totals, 1
// cancels and 2 deletes. A cancel removes rows only after an add; after a replacement the new item
// stays.
void AP_TxnLinesPage::OnLineEditorClosed(int32_t result) {
  if (result == 0) {
    ShowTotals(false);
  } else if (result == 1 && m_mode == LIM_LINE_ADDED) {
    // Every row the add inserted goes: a group's line and its members.
    for (int32_t i = 0; i < m_rowsAdded; ++i) RemoveLine();
  } else if (result == 2) {
    RemoveLine();
  }
  // Reset after every result. A leftover mode would reopen the editor on the next activation or
  // turn a tap on a line into an add.
  m_mode = 0;
  if (GetHwnd()) plat::SHSipPreference(GetHwnd(), plat::SIP_DOWN);
}

// --- Commands -------------------------------------------------------------------------------

void AP_TxnLinesPage::Undo() {
  AP_TxnEditor* editor = Editor();
  // Nothing is refreshed when the editor reports that it did not undo.
  if (!editor || !editor->Undo(true)) return;
  if (m_table.IsEditing()) m_table.EndEdit();
  RefreshRowCount();
  const int32_t rows = m_table.GetRowCount();
  // Selects the blank line below the last row; in an empty table that is row 0.
  m_table.SelectCell(rows == 0 ? 0 : rows, 0);
  if (rows == 0) m_table.SetFirstColumn(0);
  if (CalcOn()) ShowTotals(false);
  Redraw();
}

void AP_TxnLinesPage::ReceivePayment() {
  // Refreshes m_total first, because the payment editor is created with that amount.
  ShowTotals(true);
  const NX_FieldValue* customer = HeaderField("CustomerRef_RecId");
  // The header marks a missing customer with 0, while OpenTxn is given -1 for it.
  const int32_t customerRecId = customer && customer->GetI32() != 0 ? customer->GetI32() : -1;
  NX_Ptr<AP_TxnFrameSet> payment(AP_MakePaymentEditor(m_total));
  if (!payment) return;
  NX_Status status;
  payment->OpenTxn(status, customerRecId, 0);
  // The payment is opened as a child only if OpenTxn produced a page. The status is reported in
  // both cases.
  if (payment->CurrentPage()) OpenChild(payment.Get());
  AP_ReportStatus(status);
}

void AP_TxnLinesPage::ShowMarkup() {
  ShowTotals(true);
  NX_String text = Editor()->MarkupText();
  // A markup of zero, in any of these spellings, is shown as "N/A".
  if (text.IsEmpty() || text == "0.00" || text == "$ 0.00") text = "N/A";
  const std::string message = std::string("Total markup on this estimate is\n\n") + text.c_str();
  MsgBoxNoOwner(message.c_str(), "Estimate markup", NX_MB_OK);
}

// Returns the chosen percentage, or 0 when there is nothing to apply. OnCommand treats 0 as no
// choice, so a markup of 0 can't be set this way.
double AP_TxnLinesPage::ChooseMarkup() {
  AP_TxnEditor* editor = Editor();
  if (!editor || !editor->CanEdit(false)) return 0;
  NX_PopupMenu menu(this);
  menu.Attach(GetControl(m_info.markupMenuAnchor));
  for (const char* entry : kMarkups) menu.AddItem(NX_WString(entry), 0);
  // The hidden anchor control gives the menu its place, in screen coordinates.
  plat::RECT rect{};
  plat::GetWindowRect(GetControl(m_info.markupMenuAnchor), &rect);
  const int32_t chosen = menu.Track(plat::POINT{rect.left, rect.top});
  // Rejects both no choice and the blank first entry. A result of 5, for example, picks "12.5" and
  // returns 12.5.
  if (chosen <= 0 || chosen >= static_cast<int32_t>(std::size(kMarkups))) return 0;
  return std::atof(kMarkups[chosen]);
}

// Sets one percentage on every line with a rate. The loop ends at the first failed read, and lines
// done before it keep the new markup.
void AP_TxnLinesPage::ApplyMarkupToAll(double percent) {
  NX_RowBufferRecordset* lines = Lines();
  if (!lines) return;
  NX_Status status;
  const int32_t count = lines->GetCount(status);
  NX_SchemaTable* table = lines->GetSchemaTable();
  const NX_SchemaField* rate = table->FindFieldByName("Rate");
  const NX_SchemaField* orPercent = table->FindFieldByName("MarkupRateOrPercent");
  const NX_SchemaField* markupPercent = table->FindFieldByName("MarkupRatePercent");
  const NX_SchemaField* markupRate = table->FindFieldByName("MarkupRate");
  for (int32_t row = 0; row < count && status.IsGood(); ++row) {
    const NX_FieldValue* value = lines->FieldAt(status, row, rate);
    if (status.Failed() || !value) break;
    if (value->IsDefault()) continue;  // no rate
    // The three markup fields are changed together: the flag says percentage, the percentage is
    // set and the amount is cleared. This way a line never holds two markups.
    lines->EditFieldAt(status, row, orPercent)->SetBool(true);
    lines->EditFieldAt(status, row, markupPercent)->SetDouble(percent);
    lines->EditFieldAt(status, row, markupRate)->SetDefault();
  }
  AP_ReportStatus(status);
}

// The page's own controls come first, then the commands shared by the editor's pages, then the
// base class. Menu items use the ids of the controls, so a tap and a menu choice take the same
// branch.
bool AP_TxnLinesPage::OnCommand(plat::WPARAM wParam) {
  const auto id = static_cast<uint16_t>(wParam & 0xFFFF);
  const AP_TxnPageCommands* commands = AP_TxnPageCommandsOf(m_info.dialogId);
  // The editor may close this page: keep it until the command is done.
  NX_Ptr<NX_FrameSet> hold(GetFrameSet());
  if (id == m_info.add) {
    StartAdd(LIM_ADD_LINE);
  } else if (id == m_info.insert) {
    StartAdd(LIM_INSERT_LINE);
  } else if (id == m_info.remove) {
    // The table is redrawn even if there was no line to remove.
    if (m_table.GetRowCount() > 0) RemoveLine();
    Redraw();
  } else if (id == commands->Id(AP_TxnCommand::Undo)) {
    Undo();
  } else if (id == commands->Id(AP_TxnCommand::Close)) {
    // The calc state is saved before the command runs, since that may close the page.
    if (AP_ControlRecord::Current()) AP_ControlRecord::Current()->SetBool(m_info.calcField, CalcOn());
    return AP_RunPageCommand(*this, commands, wParam);
  } else if (id == m_info.totalLabel || (m_info.amtsIncTax && id == m_info.amtsIncTax)) {
    ShowTotals(true);
    Redraw();
  } else if (id == m_info.calc) {
    // The base class still gets the command after the refresh, unlike the branches that end with
    // true.
    ShowTotals(true);
    return AP_TxnPage::OnCommand(wParam);
  } else if (m_info.receivePayment && id == m_info.receivePayment) {
    ReceivePayment();
  } else if (m_info.showMarkup && id == m_info.showMarkup) {
    ShowMarkup();
  } else if (m_info.markupButton && id == m_info.markupButton) {
    const double percent = ChooseMarkup();
    if (percent != 0) {
      ApplyMarkupToAll(percent);
      ShowTotals(true);
      Redraw();
    }
  } else {
    // The page's command row is tried first, and only an id it doesn't know goes to the base
    // class.
    return AP_RunPageCommand(*this, commands, wParam) || AP_TxnPage::OnCommand(wParam);
  }
  return true;
}

plat::LRESULT AP_TxnLinesPage::WindowProc(plat::HWND handle, plat::UINT message,
                                          plat::WPARAM wParam, plat::LPARAM lParam) {
  if (message == AP_WM_OPEN_LINE_EDITOR) {
    // The row is looked up now: a row deleted meanwhile opens nothing.
    const auto row = static_cast<int32_t>(wParam);
    // Rows from the count upwards are dropped here; OpenLineEditor rejects negative ones and makes
    // the remaining checks.
    if (row < m_table.GetRowCount()) OpenLineEditor(row);
    return 1;
  }
  // The table only looks at the notice; the message still goes on to the base class.
  if (message == plat::WM_NOTIFY) m_table.HeaderNotice(lParam);
  if (message == plat::WM_COMMAND) {
    const auto id = static_cast<uint16_t>(wParam & 0xFFFF);
    // The four scroll pictures are handled here and not in OnCommand. There is no return, so the
    // base class sees the command as well.
    if (id == m_info.left) m_table.ScrollLeft();
    if (id == m_info.right) m_table.ScrollRight();
    if (id == m_info.up) m_table.PageUp();
    if (id == m_info.down) m_table.PageDown();
  }
  return AP_TxnPage::WindowProc(handle, message, wParam, lParam);
}

// --- Factory and resources ------------------------------------------------------------------

NX_FramePage* AP_MakeTxnLinesPage(NX_FrameSet* frameSet, int32_t pageIndex) {
  // The cast is unchecked and the lookup's result is used at once. Call this only for an
  // AP_TxnEditor and a page index whose dialog is one that AP_IsTxnLinesPage accepts.
  auto* editor = static_cast<AP_TxnEditor*>(frameSet);
  const uint16_t dialogId = editor->GetPageTable()[pageIndex].dialogId;
  return new AP_TxnLinesPage(*LinesInfoOf(dialogId), editor);
}

bool AP_IsTxnLinesPage(uint16_t dialogId) { return LinesInfoOf(dialogId) != nullptr; }

// Gives each control named in the frame's layout table a wrapper object if it has none yet. The
// caller owns the vector and must detach the wrappers before clearing it, as both Destroy methods
// do.
void AP_AttachLayoutControls(NX_Frame& frame, std::vector<std::unique_ptr<NX_Wnd>>& controls) {
  for (const NX_LayoutRow* row = frame.GetLayoutTable(); row && row->controlId != NX_LAYOUT_END;
       ++row) {
    const plat::HWND handle = frame.GetControl(row->controlId);
    // Controls that are missing from the dialog are skipped. So are those that already have an
    // object, since a second one would compete for the same window.
    if (!handle || NX_Wnd::FromHandle(handle)) continue;
    controls.push_back(std::make_unique<NX_Static>(&frame));
    controls.back()->Attach(handle);
  }
}

namespace {

plat::DialogItemTemplate Text(uint16_t id, const char* text, uint32_t style, int32_t x, int32_t y,
                              int32_t w, int32_t h = 10) {
  return NX_ControlDlu(plat::kStaticClass, id, text, style, x, y, w, h);
}

}  // namespace

// Where the page's own controls lie (dialog units). The layout gives the list view the page
// down to the foot, where the editor's New and Save buttons sit on the left; the foot's right
// holds the totals (a column under "Total:") and Add, Insert and Remove. The navigation
// pictures sit left of the date, the estimate's "^%" right of the editor's pictures.
void AP_AddTxnLinesPageControls(uint16_t dialogId, std::vector<plat::DialogItemTemplate>& items) {
  const AP_TxnLinesInfo* info = LinesInfoOf(dialogId);
  if (!info) return;
  constexpr int32_t kTotalsX = 83, kTotalsWidth = 38;
  items.push_back(NX_ControlDlu(plat::kListViewClass, info->list, "", plat::LVS_REPORT, 0, 18,
                                160, 96));
  // The edit box starts hidden with a nominal size; it is the one given to the table in Setup for
  // editing cells.
  plat::DialogItemTemplate edit =
      NX_ControlDlu(plat::kEditClass, info->edit, "", 0, 0, 0, 10, 10);
  edit.hidden = true;
  items.push_back(std::move(edit));
  const uint16_t pictures[] = {info->left, info->right, info->up, info->down};
  const uint32_t bitmaps[] = {722, 723, 726, 727};
  for (int i = 0; i < 4; ++i) {
    // Each picture is 10 wide in steps of 11, so the four start at 2, 13, 24 and 35.
    items.push_back(NX_ControlDlu(plat::kStaticClass, pictures[i], "",
                                  plat::SS_BITMAP | plat::SS_NOTIFY, 2 + 11 * i, 4, 10, 10,
                                  bitmaps[i]));
  }
  items.push_back(Text(info->totalLabel, "Total:", plat::SS_NOTIFY, kTotalsX, 140, kTotalsWidth, 9));
  if (info->taxText) {
    items.push_back(Text(info->taxText, "", plat::SS_RIGHT, kTotalsX, 148, kTotalsWidth, 9));
  }
  // The purchase order's calc box, shown, sits right of its total.
  const bool calcShown = info->calcFromControl;
  // Where the calc box is visible, the total gives up 9 units: it runs from 83 to 112 and the box
  // from 113 to 121. Otherwise the total takes the full width, and the hidden box lies under its
  // end.
  items.push_back(Text(info->totalText, "", plat::SS_RIGHT, kTotalsX, 157,
                       calcShown ? kTotalsWidth - 9 : kTotalsWidth, 9));
  items.push_back(NX_ControlDlu(plat::kButtonClass, info->calc, "calc",
                                plat::BS_AUTOCHECKBOX | plat::WS_TABSTOP,
                                kTotalsX + kTotalsWidth - 8, 157, 8, 9));
  if (info->amtsIncTax) {
    plat::DialogItemTemplate box =
        NX_ControlDlu(plat::kButtonClass, info->amtsIncTax, "Amts Inc Tax",
                      plat::BS_AUTOCHECKBOX | plat::WS_TABSTOP, 61, 148, 20, 9);
    box.hidden = true;
    items.push_back(std::move(box));
  }
  const uint16_t buttons[] = {info->add, info->insert, info->remove};
  const char* const texts[] = {"Add", "Ins", "Rem"};
  for (int i = 0; i < 3; ++i) {
    // SS_NOTIFY makes these static texts send a command when tapped. They start at 123, 135 and
    // 147, so the last one ends at 158 of the 160 units.
    items.push_back(Text(buttons[i], texts[i], plat::SS_CENTER | plat::SS_NOTIFY, 123 + 12 * i,
                         150, 11));
  }
  if (info->markupButton) {
    items.push_back(NX_ControlDlu(plat::kButtonClass, info->markupButton, "^%",
                                  plat::BS_PUSHBUTTON, 61, 140, 19, 9));
    // The anchor shares the button's corner, so the menu opens at the button.
    plat::DialogItemTemplate anchor = Text(info->markupMenuAnchor, "", 0, 61, 140, 4, 4);
    anchor.hidden = true;
    items.push_back(std::move(anchor));
  }
  if (info->kindList) {
    plat::DialogItemTemplate list =
        NX_ControlDlu(plat::kListBoxClass, info->kindList, "", 0, 0, 0, 40, 30);
    list.hidden = true;
    items.push_back(std::move(list));
  }
}

// Adds only the bitmaps that the module doesn't have, so its own pictures are kept and a second
// call changes nothing.
void AP_AddTxnLinesPageResources(plat::HINSTANCE module) {
  for (const uint32_t bitmap : kNavigationBitmaps) {
    int32_t width = 0, height = 0;
    if (!plat::FindBitmapResource(module, bitmap, &width, &height)) {
      plat::AddBitmapResource(module, bitmap, 12, 12);
    }
  }
}

// Appends to the menu without clearing it, so entries already there stay in front. The payment and
// markup entries appear only for the types that have them.
void AP_AddTxnLinesPageMenu(uint16_t dialogId, std::vector<plat::MenuItemTemplate>& action) {
  const AP_TxnLinesInfo* info = LinesInfoOf(dialogId);
  if (!info) return;
  action.push_back({"Add Item", info->add, 0, {}});
  action.push_back({"Insert Item", info->insert, 0, {}});
  action.push_back({"Remove Item", info->remove, 0, {}});
  if (info->receivePayment) action.push_back({"Receive Payment", info->receivePayment, 0, {}});
  if (info->showMarkup) action.push_back({"Show Markup", info->showMarkup, 0, {}});
}

// Lists what the page uses so that the dialog can be checked against it. The first loops name
// controls by class, the last one names ids that arrive as commands; an id such as the total label
// is in both because it can be tapped.
void AP_AddTxnLinesPageScreen(uint16_t dialogId, NX_ScreenInfo& screen) {
  const AP_TxnLinesInfo* info = LinesInfoOf(dialogId);
  if (!info) return;
  screen.controls.push_back({info->list, plat::kListViewClass});
  screen.controls.push_back({info->edit, plat::kEditClass});
  for (const uint16_t id : {info->left, info->right, info->up, info->down, info->totalLabel,
                            info->totalText, info->taxText, info->add, info->insert,
                            info->remove}) {
    if (id) screen.controls.push_back({id, plat::kStaticClass});
  }
  for (const uint16_t id : {info->calc, info->amtsIncTax, info->markupButton}) {
    if (id) screen.controls.push_back({id, plat::kButtonClass});
  }
  for (const uint16_t id : {info->add, info->insert, info->remove, info->totalLabel, info->calc,
                            info->amtsIncTax, info->receivePayment, info->showMarkup,
                            info->markupButton}) {
    if (id) screen.commands.push_back(id);
  }
  // The layout replaces the one in screen, and assign replaces its bitmap list, while the controls
  // and commands above are only added to.
  screen.layout = info->layout;
  screen.bitmaps.assign(std::begin(kNavigationBitmaps), std::end(kNavigationBitmaps));
}

#endif  // NX_BUILD_PDA
