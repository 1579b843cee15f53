/*
 * Shows items in a grid fed by one item finder, m_finder, whose current row is what the cells, the
 * cost check and a tapped row read. Init resolves the kind to show, opens the finder, loads the
 * columns and hands the grid the static CellText callback; from then on the grid asks for texts
 * and reports taps through it. m_kind steers the finder, the find box and the stored filter, so a
 * change of kind has to reach all three. Destroy and Init run in pairs whenever the window goes
 * and comes back, and the Control record carries the first column and the widths between them.
 * AP_NewItem stands apart from the list and works for any frame.
 */
#include "Pda/records/AP_ItemList.h"

#ifdef NX_BUILD_PDA

#include <algorithm>
#include <iterator>
#include <string>

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_WString.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_MessageBox.h"
#include "Pda/core/AP_RecordList.h"
#include "Pda/core/AP_UserConfig.h"
#include "datamodel/Schemas.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_window.h"

namespace {

// These ids, not grid positions, identify a column: hiding Cost shifts the positions after it but
// leaves the ids alone.
enum Column : int32_t { kName, kDescription, kPrice, kCost, kQuantity, kBarcode };

// The first value of a row is the Column id that CellText later gets back for a visible column.
// The NX_TABLE_COLUMNS_END row closes the table and has to stay last.
const NX_TableColumn kColumns[] = {
    {kName, 12, 180, 130, 0, NX_COLUMN_TAP_KIND6, 0, 1, "Name", 0},
    {kDescription, 12, 180, 130, 0, NX_COLUMN_TAP_KIND6, 0, 1, "Description", 0},
    {kPrice, 2, 80, 55, 0, NX_COLUMN_TAP_KIND5, 1, 1, "Price", 0},
    {kCost, 2, 80, 55, 0, NX_COLUMN_TAP_KIND5, 1, 1, "Cost", 0},
    {kQuantity, 2, 45, 30, 0, NX_COLUMN_TAP_KIND5, 1, 1, "QOH", 0},
    {kBarcode, 12, 180, 130, 0, NX_COLUMN_TAP_KIND6, 0, 1, "Barcode", 0},
    {NX_TABLE_COLUMNS_END, 0, 0, 0, 0, 0, 0, 0, "", 0},
};

// The grid: 237 pixels high with the input panel down, 159 with it up.
const NX_LayoutRow kLayout[] = {
    {AP_IDC_ITEMLIST_GRID, 1, {{-1, -1, -1, 237}, {-1, -1, -1, 159}}},
    {NX_LAYOUT_END, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
};

// The find box of the kinds that have one (1 to 6): the table, the field the typed text must
// begin with, and the lookup index on it.
struct FindBox {
  int32_t tableId;
  int32_t field;
  int32_t index;
};
// Indexed by kind - 1, so the order of the rows is the order of the kinds: kind 3 takes the third
// row, table 3500 with field 3511 and index 3539.
constexpr FindBox kFindBoxes[] = {{2900, 2911, 2940}, {3000, 3011, 3040}, {3500, 3511, 3539},
                                  {4900, 4911, 4939}, {3100, 3109, 3112}, {3700, 3710, 3737}};

// Guards each use of kind - 1 as an index into kFindBoxes: kind 0 ("All") would give -1, and kind
// 7 would read past the sixth row.
bool HasFindBox(int32_t kind) { return kind >= 1 && kind <= 6; }

// The kinds without an editor, and their box texts (kinds 2 and 5 to 11).
struct NoDetail {
  int32_t kind;
  const char* caption;
  const char* text;
};
// OnRowTapped searches this by kind after ruling out the kinds with an editor (1, 3 and 4), which
// is why those three have no row. A kind found in neither place gives no box.
constexpr NoDetail kNoDetail[] = {
    {2, "Item Assembly", "Detail for ItemAssembly records cannot be viewed."},
    {5, "Item Group", "Detail for ItemGroup records cannot be viewed."},
    {6, "Item Other Charge", "Detail for ItemOtherCharge records cannot be viewed."},
    {7, "Item Payment", "Detail for ItemPayment records cannot be viewed."},
    {8, "Item Sales Tax", "Detail for ItemSalesTax records cannot be viewed."},
    {9, "Item Sales Tax Group ", "Detail for ItemSalesTax Group records cannot be viewed."},
    {10, "Item Subtotal", "Detail for ItemSubTotal records cannot be viewed."},
    {11, "Item Discount", "Detail for ItemDiscount records cannot be viewed."},
};

// The three kinds a new item may have, in the order the kind menu offers them.
struct NewKind {
  int32_t kind;
  const char* menuText;
  const char* refusal;
};
// The kind is stored as the menu entry's data, so the rows can be reordered without changing what
// a choice means. The refusal is looked up by kind as well.
constexpr NewKind kNewKinds[] = {
    {1, "Inventory Item",
     "You do not have permission to create a new inventory item. Please see your Tovalo "
     "Administrator for appropriate permission."},
    {3, "Non Inventory Item",
     "You do not have permission to create a new non inventory item.  Please see your Tovalo "
     "Administrator for appropriate permission."},
    {4, "Service Item",
     "You do not have permission to create a new service item.  Please see your Tovalo "
     "Administrator for appropriate permission."},
};

// The name edit of a kind's main page (inventory, non-inventory, service).
int32_t NameEditOf(int32_t kind) { return kind == 1 ? 1002 : kind == 3 ? 1254 : 1292; }

// Null until AP_SetNewItemEditor is called; until then AP_MakeItemEditor answers null for each
// kind, and both New and a tapped row report the editor as unavailable.
AP_NewItemEditorFunction g_newItemEditor = nullptr;

// Without a Control record this answers 0, which the callers here read as all kinds for the filter
// and as the first column for the grid.
int32_t ControlInt(int32_t fieldId) {
  AP_ControlRecord* control = AP_ControlRecord::Current();
  return control ? control->GetInt(fieldId) : 0;
}

// Field id 0 is skipped, so a caller can pass a looked-up field id straight on without testing it
// first.
void SetControlInt(int32_t fieldId, int32_t value) {
  if (fieldId == 0) return;
  if (AP_ControlRecord* control = AP_ControlRecord::Current()) control->SetInt(fieldId, value);
}

// Answers 0 both for no Control record and for nothing remembered; FindRememberedItem then doesn't
// search at all.
int32_t LastItemOf(int32_t kind) {
  AP_ControlRecord* control = AP_ControlRecord::Current();
  return control ? control->GetLastItemRecId(kind) : 0;
}

// Stands the finder on the item of the kind that the Control record remembers for a list kind:
// record ids are counted per item table, and "All" remembers the inventory item's.
bool FindRememberedItem(NX_Status& status, AP_ItemFinder& finder, int32_t listKind) {
  // With nothing remembered the finder isn't asked and the status isn't touched, so the callers
  // fall back to row 0 without an error.
  const int32_t recId = LastItemOf(listKind);
  return recId != 0 && finder.FindItem(status, listKind == 0 ? 1 : listKind, recId);
}

// Asks the kind of a new item at control 1025 of the frame; an inventory item when the frame
// has no such control; 0 when nothing was chosen.
int32_t AskNewItemKind(NX_Frame* from) {
  plat::HWND anchor = from->GetControl(AP_IDC_ITEMLIST_NEW_ITEM_MENU);
  if (!anchor) return 1;
  NX_PopupMenu menu(from);
  for (const NewKind& kind : kNewKinds) menu.AddItem(NX_WString(kind.menuText), kind.kind);
  plat::RECT rect{};
  plat::GetWindowRect(anchor, &rect);
  // The menu opens 20 pixels right of and below the control's top left corner: a control at 100,
  // 40 on the screen gives 120, 60.
  const int32_t chosen = menu.Track(plat::POINT{rect.left + 20, rect.top + 20});
  // Track answers an entry's position, negative for no choice, while the item data holds the kind:
  // position 1 is kind 3, not kind 1.
  return chosen < 0 ? 0 : static_cast<int32_t>(menu.ItemData(chosen));
}

void ReportMissingEditor(NX_Frame* frame) {
  NX_Status status;
  status.SetDescription("The item editor is not available.");
  frame->ReportStatus(status);
}

}  // namespace

// Doubles as the test for an editable kind: AP_MakeItemEditor and the tap and scan handlers take a
// nonzero answer to mean that the kind has an editor. A new editable kind has to be added here
// first.
int32_t AP_ItemRecIdField(int32_t itemKind) {
  switch (itemKind) {
    case 1:
      return 2901;
    case 3:
      return 3501;
    case 4:
      return 4901;
    default:
      return 0;
  }
}

void AP_SetNewItemEditor(AP_NewItemEditorFunction function) { g_newItemEditor = function; }

// Tests the slot before calling through it, and the kind as well, so the function in the slot is
// called only with 1, 3 or 4.
NX_FrameSet* AP_MakeItemEditor(int32_t itemKind) {
  return g_newItemEditor && AP_ItemRecIdField(itemKind) != 0 ? g_newItemEditor(itemKind)
                                                             : nullptr;
}

// Each early return hands back the untouched choice, which is how the caller tells a cancelled,
// refused or failed creation from a done one. The kind and record id are filled in only after the
// editor has been opened as a child.
AP_NewItemChoice AP_NewItem(NX_Frame* from, const NX_String& number) {
  AP_NewItemChoice choice;
  if (!from) return choice;
  // Holds the frame for the whole call, because it is still used after the menu, the message boxes
  // and the opening of the child.
  NX_Ptr<NX_Frame> keep(from);
  const int32_t kind = AskNewItemKind(from);
  if (kind == 0) return choice;
  if (!AP_MayCreateItem(AP_UserItemMasks(), kind)) {
    for (const NewKind& refused : kNewKinds) {
      if (refused.kind == kind) from->MessageBox(refused.refusal, "No Permission", NX_MB_OK);
    }
    return choice;
  }
  NX_Ptr<NX_FrameSet> editor(AP_MakeItemEditor(kind));
  if (!editor) {
    ReportMissingEditor(from);
    return choice;
  }
  NX_Status status;
  // Record id 0 asks the editor for a new record; OpenEditor passes the id of an existing one
  // here.
  editor->Open(status, 0);
  // An editor can also come back without a page, so both are tested. The status of closing the
  // pages is dropped, since the status of the open has already gone through AP_ReportStatus.
  if (!AP_ReportStatus(status) || !editor->CurrentPage()) {
    NX_Status ignored;
    editor->ClosePages(ignored);
    return choice;
  }
  from->OpenChild(editor.Get());
  // Stored only once the editor is open, so a cancelled or refused creation leaves the remembered
  // filter alone. A list made later with kind -1 starts on this kind.
  SetControlInt(CTRL_ITEM_FILTER, kind);
  if (!number.IsEmpty()) {
    NX_FramePage* page = editor->CurrentPage();
    // The name edit's id depends on the kind, and the page shown may lack it; the number is then
    // left out without a message and the creation still counts.
    if (plat::HWND edit = page ? page->GetControl(NameEditOf(kind)) : plat::HWND{}) {
      plat::SetWindowText(edit, number.c_str());
    }
  }
  choice.kind = kind;
  // Read from the editor rather than from the finder, because the record is new. Kind 4, for
  // example, reads field 4901; a missing field gives record id 0 while the kind is still set.
  const NX_FieldValue* recId = editor->FieldById(AP_ItemRecIdField(kind));
  choice.recId = recId ? recId->GetI32() : 0;
  return choice;
}

// Reads whatever row the finder stands on and doesn't move it, so the caller has to place the
// finder first. An unknown column gives an empty text.
NX_String AP_ItemCellText(const AP_ItemFinder& finder, int32_t columnId, bool seeCost) {
  switch (columnId) {
    case kName: {
      // Sub-levels beyond the deepest a full name can have are indented as that one.
      const int32_t indent = std::clamp(finder.CurrentSublevel(), 0, 128);
      // Two blanks per level: sub-level 3 gives 6 blanks, a negative one gives none, and 500 is
      // held at 128 and gives 256.
      NX_String text(std::string(2 * static_cast<size_t>(indent), ' ').c_str());
      text += finder.CurrentName();
      return text;
    }
    case kDescription:
      return finder.CurrentDescription();
    case kPrice:
      return finder.CurrentPriceText();
    case kCost:
      // A cost the user may not see is left blank, so the column can stay visible for the rows
      // whose cost may be shown.
      return seeCost ? finder.CurrentPurchaseCost() : NX_String();
    case kQuantity:
      return finder.CurrentQuantityOnHand();
    case kBarcode:
      return finder.CurrentBarcode();
    default:
      return NX_String();
  }
}

// Gives the screen registration the same rows that GetLayoutTable gives the frame, so the two
// can't drift apart.
const NX_LayoutRow* AP_ItemListLayout() { return kLayout; }

// Leaves the members at their defaults: no callback, which makes a tap open an editor, and -1 for
// both the kind and the preselected item, which makes Init and ShowCurrent use what the Control
// record remembers.
AP_ItemListFrame::AP_ItemListFrame()
    : NX_Frame(AP_IDD_ITEM_LIST, true, true),
      m_grid(this),
      m_find(this),
      m_findLabel(this),
      m_newButton(this),
      m_kindBox(this) {
  SetMenuBarId(AP_IDR_ITEM_LIST_MENUBAR);
  SetTitle("Tovalo");
  SetSecondTitle("Items");
}

// The callback alone decides that this is a picker; with a null one a tapped row would open the
// editor as in browsing.
AP_ItemListFrame::AP_ItemListFrame(void* context, AP_PickCallback callback,
                                   int32_t preselectedRecId, int32_t itemKind,
                                   int32_t preselectedKind)
    : NX_Frame(AP_IDD_ITEM_LIST, true, false),
      m_grid(this),
      m_find(this),
      m_findLabel(this),
      m_newButton(this),
      m_kindBox(this),
      m_context(context),
      m_callback(callback),
      m_preselected(preselectedRecId),
      m_preselectedKind(preselectedKind),
      m_kind(itemKind) {
  SetMenuBarId(AP_IDR_ITEM_LIST_MENUBAR);
  SetTitle("Tovalo");
  SetSecondTitle("Items");
}

AP_ItemListFrame::~AP_ItemListFrame() = default;

const NX_LayoutRow* AP_ItemListFrame::GetLayoutTable() { return kLayout; }

// Runs again whenever the window is rebuilt, so it must work from members that Destroy leaves in
// place, such as m_kind. The order matters: the kind is settled before the finder selects it, and
// the columns are loaded, and Cost hidden, before the grid receives them.
bool AP_ItemListFrame::Init() {
  // Starts with the values of kind 1, because SetFindFields isn't called below when the list shows
  // all kinds.
  m_findField = kFindBoxes[0].field;
  m_findIndex = kFindBoxes[0].index;
  m_newButton.Attach(GetControl(AP_IDC_ITEMLIST_NEW));
  m_findLabel.Attach(GetControl(AP_IDC_ITEMLIST_FIND_LABEL));
  m_find.Attach(GetControl(AP_IDC_ITEMLIST_FIND));
  m_kindBox.Attach(GetControl(AP_IDC_ITEMLIST_KIND));
  m_kindBox.ResetContent();
  m_kindBox.AddItem("All", 0);
  m_kindBox.LoadStringTable(AP_IDS_ITEM_KINDS);
  // Only -1 falls back to the stored filter. Once resolved, the kind stays in m_kind, so a rebuilt
  // window keeps it even if the stored filter has changed since.
  if (m_kind == -1) m_kind = ControlInt(CTRL_ITEM_FILTER);
  int32_t entry = -1;
  // Matches on the entry's data, not its position. If no entry carries the kind, -1 goes to
  // SetCurSel and nothing is selected.
  for (int32_t i = 0; i < m_kindBox.GetCount() && entry < 0; ++i) {
    if (m_kindBox.GetItemData(i) == m_kind) entry = i;
  }
  m_kindBox.SetCurSel(entry);

  NX_Status status;
  // On failure the frame still comes up, but with the grid not set up; m_columnsLoaded stays false
  // and tells Destroy so.
  if (!m_finder.OpenDefault(status)) {
    AP_ReportStatus(status);
    return NX_Frame::Init();
  }
  m_finder.SelectItemType(m_kind);
  m_grid.Setup(AP_IDC_ITEMLIST_GRID, AP_IDC_ITEMLIST_CELL_EDIT, AP_IDC_ITEMLIST_LEFT,
               AP_IDC_ITEMLIST_RIGHT, AP_IDC_ITEMLIST_UP, AP_IDC_ITEMLIST_DOWN, 722, 728, 723,
               729, 726, 735, 727, 734);
  NX_String widths;
  if (AP_ControlRecord* control = AP_ControlRecord::Current()) {
    control->GetString(widths, CTRL_ITEM_LIST_COLUMN_WIDTHS);
  }
  m_columnsLoaded = m_columns.Load(status, &m_grid, kColumns, widths.c_str());
  if (!m_columnsLoaded) return NX_Frame::Init();
  m_masks = AP_UserItemMasks();
  // Done before SetColumns, since the grid is given the columns as they stand then. This rests on
  // the user's rights as a whole; CanSeeCost decides cell by cell.
  if (!AP_ItemCostColumnShown(m_masks)) m_columns.Hide(kCost);
  m_grid.SetColumns(this, &CellText, m_columns);
  m_newButton.Show(AP_MayCreateSomeItem(m_masks));
  ShowCurrent();
  // Puts back the column that Destroy stored, so returning from an editor doesn't scroll the grid
  // back to the left.
  m_grid.SetFirstColumn(ControlInt(CTRL_ITEM_COLUMN));
  m_grid.UpdateButtons();
  if (m_kind != 0) {
    SetFindFields(m_kind);
    m_find.SetFocus();
  } else {
    m_findLabel.Show(false);
    m_find.Enable(false);
    m_find.Show(false);
  }
  return NX_Frame::Init();
}

void AP_ItemListFrame::Destroy() {
  // The grid forgets its first column when it is detached, and the window goes (and comes
  // back) each time an editor opened from the list is shown.
  if (m_columnsLoaded) SetControlInt(CTRL_ITEM_COLUMN, m_grid.GetFirstColumn());
  m_newButton.Detach();
  m_findLabel.Detach();
  m_find.Detach();
  m_kindBox.Detach();
  m_grid.Detach();  // stores the widths (NX_TABLE_WIDTHS_CHANGED)
  // Cleared only after the grid is detached, because the width notice sent by Detach goes through
  // CellText, which still reads m_columns.
  m_columns.Clear();
  m_columnsLoaded = false;
  NX_Frame::Destroy();
}

// For a kind without a find box the field and index keep their earlier values; Narrow tests the
// kind itself before using them.
void AP_ItemListFrame::SetFindFields(int32_t kind) {
  const bool shown = HasFindBox(kind);
  m_findLabel.Show(shown);
  m_find.Enable(shown);
  m_find.Show(shown);
  if (!shown) return;
  m_findField = kFindBoxes[kind - 1].field;
  m_findIndex = kFindBoxes[kind - 1].index;
}

void AP_ItemListFrame::ShowCurrent() {
  m_finder.SelectItemType(m_kind);
  NX_Status status;
  // The preselected item's own kind wins, as a record id means little without its table: a list of
  // all kinds with preselected kind 4 and id 17 looks for service item 17.
  const int32_t kind = m_preselectedKind != 0 ? m_preselectedKind : m_kind;
  // -1 looks for the remembered item, 0 looks for nothing, and another value is a record id. The
  // value isn't reset, so each rebuild and each narrowing tries it again.
  const bool found = m_preselected == -1
                         ? FindRememberedItem(status, m_finder, m_kind)
                         : m_preselected != 0 && m_finder.FindItem(status, kind, m_preselected);
  // Falls to row 0 when nothing was found or the finder has no position to give.
  const int32_t row = found ? std::max(m_finder.GetPosition(), 0) : 0;
  NX_Status countStatus;
  // The row count goes in before the selection, so that the row exists when it is selected.
  m_grid.SetRowCount(m_finder.GetCount(countStatus));
  m_grid.SelectRow(row);
  m_grid.ScrollRowIntoView(row);
}

bool AP_ItemListFrame::CanSeeCost() const {
  return AP_MaySeeItemCost(m_masks, m_finder.CurrentItemType());
}

void AP_ItemListFrame::Narrow() {
  // Only the kinds with a find box have a table to narrow.
  if (!HasFindBox(m_kind)) return;
  // The finder numbers its tables from 0 and the kinds start at 1, hence kind - 1.
  NX_Recordset* records = m_finder.TableAt(m_kind - 1);
  if (!records) return;
  NX_SchemaTable* table = PdaSchema.FindTableById(kFindBoxes[m_kind - 1].tableId);
  const NX_String text = m_find.GetText();
  // An empty box drops the condition, which brings back the whole table. Otherwise the text is
  // matched against the name field along its index: for kind 1 that is table 2900, field 2911 and
  // index 2940.
  NX_Filter* filter =
      text.IsEmpty()
          ? new NX_Filter(table, m_findField)
          : new NX_Filter(table, new NX_FilterWhereLike(table->FindFieldById(m_findField),
                                                         text.c_str()),
                          m_findIndex);
  NX_Status status;
  records->SetFilter(status, filter);
  // The changed filter takes effect by opening the table again, which is tried only if the filter
  // was accepted. After a failure the grid keeps the rows it had.
  if (status.IsGood()) records->OpenDefault(status);
  if (!ReportStatus(status)) return;
  ShowCurrent();
  // Repaints even if the row count is unchanged, since the same rows may now hold other items.
  m_grid.Invalidate(true);
}

void AP_ItemListFrame::OnKindChanged() {
  const auto kind = static_cast<int32_t>(m_kindBox.GetSelectedData());
  // The command arrives for more than a changed choice, because OnCommand doesn't look at the
  // notification code; without this test each one would reset the selection and empty the find
  // box.
  if (kind == m_kind) return;
  m_kind = kind;
  SetControlInt(CTRL_ITEM_FILTER, kind);
  SetFindFields(kind);
  m_finder.SelectItemType(kind);
  NX_Status status;
  const bool found = FindRememberedItem(status, m_finder, kind);
  if (status.Failed()) return;
  const int32_t row = found ? std::max(m_finder.GetPosition(), 0) : 0;
  m_grid.SetRowCount(m_finder.GetCount(status));
  m_grid.SelectRow(row);
  m_grid.ScrollRowIntoView(row);
  m_grid.Invalidate(true);
  // m_kind is already the new kind here, so a narrowing set off by emptying the box works on the
  // new kind's table.
  m_find.SetText("");
  m_find.SetFocus();
}

void AP_ItemListFrame::OnNew() {
  NX_Ptr<NX_Frame> self(this);
  const AP_NewItemChoice choice = AP_NewItem(this, NX_String());
  // A cancelled or refused New leaves the list on its kind.
  if (choice.kind != 0) m_kind = choice.kind;
}

bool AP_ItemListFrame::OnCommand(plat::WPARAM id) {
  // The low word of the parameter is the control's id; the high word, with the notification code,
  // is masked off.
  switch (static_cast<int32_t>(id & 0xFFFF)) {
    case AP_IDC_ITEMLIST_FIND:
      Narrow();
      return true;
    case AP_IDC_ITEMLIST_CLOSE:
      Close(0);
      return true;
    case AP_IDC_ITEMLIST_NEW:
      OnNew();
      return true;
    case AP_IDC_ITEMLIST_KIND:
      OnKindChanged();
      return true;
    case AP_IDC_ITEMLIST_HOME:
      // The flag has to be set before Close, which is the only difference between Home and the
      // plain close button.
      SetCloseChain(true);
      Close(0);
      return true;
    default:
      return NX_Frame::OnCommand(id);
  }
}

plat::LRESULT AP_ItemListFrame::WindowProc(plat::HWND handle, plat::UINT message,
                                           plat::WPARAM wParam, plat::LPARAM lParam) {
  // The grid sees header notices first, and the message still goes on to the frame in each case.
  if (message == plat::WM_NOTIFY) m_grid.HeaderNotice(lParam);
  return NX_Frame::WindowProc(handle, message, wParam, lParam);
}

bool AP_ItemListFrame::OpenEditor(int32_t kind, int32_t recId) {
  NX_Ptr<NX_Frame> self(this);
  NX_Ptr<NX_FrameSet> editor(AP_MakeItemEditor(kind));
  if (!editor) {
    ReportMissingEditor(this);
    return false;
  }
  NX_Status status;
  editor->Open(status, recId);
  if (!AP_ReportStatus(status) || !editor->CurrentPage()) {
    NX_Status ignored;
    editor->ClosePages(ignored);
    return false;
  }
  // Showing the child takes this list's window down through Destroy, so nothing here touches the
  // controls afterwards.
  OpenChild(editor.Get());
  return true;
}

void AP_ItemListFrame::OnRowTapped(int32_t row) {
  NX_Ptr<NX_Frame> self(this);
  NX_Status status;
  m_finder.MoveTo(status, row);
  AP_ReportStatus(status);
  // The id and kind are copied before anything opens or closes, so the later steps don't depend on
  // where the finder stands.
  const int32_t recId = m_finder.CurrentRecId();
  const int32_t kind = m_finder.CurrentItemType();
  // Stored in both forms of the list, so an item picked or opened here is the one a later list
  // with preselection -1 starts on.
  SetControlInt(AP_ControlRecord::LastItemRecIdField(kind), recId);
  if (m_callback) {
    // Tested before the editor, so a picker can hand over kinds that have none. Close comes after
    // the callback because the finder it reads belongs to this frame.
    m_callback(m_context, status, this, m_finder);
    Close(0);
    return;
  }
  if (AP_ItemRecIdField(kind) != 0) {
    OpenEditor(kind, recId);
    return;
  }
  for (const NoDetail& noDetail : kNoDetail) {
    if (noDetail.kind == kind) MessageBox(noDetail.text, noDetail.caption, NX_MB_OK);
  }
}

void AP_ItemListFrame::OnScan(const NX_String& text) {
  NX_Ptr<NX_Frame> self(this);
  // A finder of its own: the list's rows and narrowing stay as they are.
  AP_ItemFinder finder;
  NX_Status status;
  if (!finder.OpenDefault(status)) return;
  const bool found = finder.FindByBarcode(status, text);
  if (status.Failed()) return;
  if (found) {
    const int32_t kind = finder.CurrentItemType();
    // Forgets the remembered item of this kind, so a list that relies on it starts on the first
    // row after a scan.
    SetControlInt(AP_ControlRecord::LastItemRecIdField(kind), 0);
    if (AP_ItemRecIdField(kind) != 0) OpenEditor(kind, finder.CurrentRecId());
    return;
  }
  // An empty scan that matched nothing ends without a message.
  if (text.IsEmpty()) return;
  const std::string message =
      std::string("The item number  '") + text.c_str() + "' does not exist !";
  MessageBox(message.c_str(), "Item Not Found", NX_MB_OK);
}

void AP_ItemListFrame::CellText(void* owner, NX_String& text, NX_TableCtrl* table, int32_t row,
                                int32_t column, int32_t code, int32_t* hasText) {
  // The grid hands back the owner given to SetColumns in Init, which is this frame.
  auto* self = static_cast<AP_ItemListFrame*>(owner);
  switch (AP_ListGridNotice(self->m_finder, self->m_columns, CTRL_ITEM_LIST_COLUMN_WIDTHS, table,
                            row, code, hasText)) {
    case AP_GridNotice::kCellText: {
      // Turns a grid position into a Column id: with Cost hidden, position 3 is id 4, the
      // quantity, and not the cost.
      const int32_t columnId = self->m_columns.VisibleColumnId(column);
      text = AP_ItemCellText(self->m_finder, columnId, columnId == kCost && self->CanSeeCost());
      return;
    }
    case AP_GridNotice::kRowTapped:
      self->OnRowTapped(row);
      return;
    case AP_GridNotice::kHeaderTapped:
    case AP_GridNotice::kNone:
      return;
  }
}

// The order of the arguments differs from the constructor's, and as they are all int32_t a mix-up
// would still compile: the preselected id comes last here but third there.
NX_Frame* AP_NewItemPicker(void* context, AP_PickCallback callback, int32_t listKind,
                           int32_t preselectedKind, int32_t preselectedRecId) {
  return new AP_ItemListFrame(context, callback, preselectedRecId, listKind, preselectedKind);
}

#endif  // NX_BUILD_PDA
