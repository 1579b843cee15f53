/*
 * Runs a searchable two-column list over one table. Init filters and opens the record set, loads
 * the columns and fills the grid; the grid then calls CellText, which leaves the common work to
 * AP_ListGridNotice and itself supplies a cell's text, moves the focus or passes a tap to
 * OnRowTapped. Typing in the search edit arrives in OnCommand and replaces the filter. Drawing and
 * tapping share one record set with one current record, so each moves it to its row before reading
 * a field. What must outlast the window goes through the Control record.
 */
#include "Pda/core/AP_RecordList.h"

#ifdef NX_BUILD_PDA

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_EditPolicy.h"
#include "Pda/core/AP_MessageBox.h"
#include "Pda/core/AP_UserConfig.h"
#include "datamodel/Schemas.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_window.h"

namespace {

// Both columns are loaded in this order, and Init hides the balance afterwards if the permission
// forbids it. The NX_TABLE_COLUMNS_END row closes the table and has to stay last.
const NX_TableColumn kColumns[] = {
    {AP_RECORD_LIST_NAME_COLUMN, 12, 180, 130, 0, NX_COLUMN_TAP_KIND6, 0, 0, "Name", 0},
    {AP_RECORD_LIST_BALANCE_COLUMN, 2, 80, 55, 0, NX_COLUMN_TAP_KIND6, 1, 0, "Balance", 0},
    {NX_TABLE_COLUMNS_END, 0, 0, 0, 0, 0, 0, 0, "", 0},
};

// Without a Control record this answers 0, which callers use like a stored value: first column 0,
// or a record id that ShowCurrent tries to find.
int32_t ControlInt(int32_t fieldId) {
  AP_ControlRecord* control = AP_ControlRecord::Current();
  return control ? control->GetInt(fieldId) : 0;
}

void SetControlInt(int32_t fieldId, int32_t value) {
  if (AP_ControlRecord* control = AP_ControlRecord::Current()) control->SetInt(fieldId, value);
}

}  // namespace

// The kind is kept by reference and must outlive the frame: the layout, control ids and cell text
// are read from it later.
AP_RecordListFrame::AP_RecordListFrame(const AP_RecordListKind& kind)
    : NX_Frame(kind.dialogId, true, false),
      m_kind(kind),
      m_grid(this),
      m_search(this),
      m_newButton(this) {
  SetMenuBarId(kind.menuBarId);
  SetTitle("Tovalo");
  SetSecondTitle(kind.title);
}

// Builds the browsing form first, then adds the callback; a non-null callback is what makes
// OnRowTapped pick instead of edit.
AP_RecordListFrame::AP_RecordListFrame(const AP_RecordListKind& kind, void* context,
                                       AP_PickCallback callback, int32_t preselectedRecId)
    : AP_RecordListFrame(kind) {
  m_context = context;
  m_callback = callback;
  m_preselected = preselectedRecId;
}

AP_RecordListFrame::~AP_RecordListFrame() = default;

const NX_LayoutRow* AP_RecordListFrame::GetLayoutTable() { return m_kind.layout.data(); }

// Null counts as empty text. With text, the filter gets a like condition on the search field and
// is given the like index where the other form has the field itself.
NX_Filter* AP_RecordListFilter(const AP_RecordListKind& kind, const char* searchText) {
  NX_SchemaTable* table = PdaSchema.FindTableById(kind.tableId);
  if (!searchText || !*searchText) return new NX_Filter(table, kind.searchField);
  return new NX_Filter(table,
                       new NX_FilterWhereLike(table->FindFieldById(kind.searchField), searchText),
                       kind.searchLikeIndex);
}

// If the filter or the open fails, the error is reported and the frame's own Init still runs, but
// the grid and the search edit stay unattached.
bool AP_RecordListFrame::Init() {
  m_newButton.Attach(GetControl(m_kind.newId));
  NX_Status status;
  m_records.SetFilter(status,
                      new NX_Filter(PdaSchema.FindTableById(m_kind.tableId), m_kind.searchField));
  if (!ReportStatus(status)) return NX_Frame::Init();
  // The device database through its default descriptor.
  if (!m_records.OpenDefault(status)) {
    ReportStatus(status);
    return NX_Frame::Init();
  }
  // The eight numbers are the ids of AP_GRID_NAVIGATION_BITMAPS in the same order, so a change has
  // to be made in both places.
  m_grid.Setup(m_kind.gridId, m_kind.cellEditId, m_kind.leftId, m_kind.rightId, m_kind.upId,
               m_kind.downId, 722, 728, 723, 729, 726, 735, 727, 734);
  m_permission = AP_UserSetting(m_kind.permissionSetting);
  m_newButton.Show(AP_MayCreate(m_permission));
  NX_String widths;
  if (AP_ControlRecord* control = AP_ControlRecord::Current()) {
    control->GetString(widths, m_kind.ctrlWidths);
  }
  m_columnsLoaded = m_columns.Load(status, &m_grid, kColumns, widths.c_str());
  if (m_columnsLoaded) {
    if (!AP_MaySeeBalance(m_permission)) m_columns.Hide(AP_RECORD_LIST_BALANCE_COLUMN);
    m_grid.SetColumns(this, &CellText, m_columns);
    ShowCurrent();
    // Puts back the column that Destroy stored, so a list scrolled to column 1 before an editor
    // opened returns there.
    m_grid.SetFirstColumn(ControlInt(m_kind.ctrlFirstColumn));
    m_grid.UpdateButtons();
    m_search.Attach(GetControl(m_kind.searchId));
    m_search.SetFocus();
  }
  return NX_Frame::Init();
}

void AP_RecordListFrame::Destroy() {
  // The grid forgets its first column when it is detached, and the window goes (and comes
  // back) each time an editor opened from the list is shown.
  if (m_columnsLoaded) SetControlInt(m_kind.ctrlFirstColumn, m_grid.GetFirstColumn());
  m_newButton.Detach();
  // Detaching must come before m_columns.Clear: the widths notice goes through CellText to
  // AP_ListGridNotice, which reads the widths from m_columns.
  m_grid.Detach();  // stores the widths (NX_TABLE_WIDTHS_CHANGED)
  m_search.Detach();
  m_columns.Clear();
  NX_Frame::Destroy();
}

void AP_RecordListFrame::ShowCurrent() {
  const int32_t recId = m_preselected != -1 ? m_preselected : ControlInt(m_kind.ctrlRecId);
  NX_Status status;
  int32_t row = 0;
  // An id that is not found, for instance because the search text filters it out, leaves the row
  // at 0.
  if (m_records.FindRecId(status, recId)) row = m_records.GetPosition();
  if (row < 0) row = 0;
  NX_Status countStatus;
  // The count is set first so that the row lies within the grid when it is scrolled to and
  // selected. An empty list still passes row 0.
  m_grid.SetRowCount(m_records.GetCount(countStatus));
  m_grid.ScrollRowIntoView(row);
  m_grid.SelectRow(row);
}

void AP_RecordListFrame::Search() {
  const NX_String text = m_search.GetText();
  NX_Status status;
  m_records.SetFilter(status, AP_RecordListFilter(m_kind, text.c_str()));
  // A failed SetFilter skips the open and keeps its status, so the one check below covers both
  // steps.
  if (status.IsGood()) m_records.OpenDefault(status);
  if (!ReportStatus(status)) {
    // The old rows belong to the previous filter; a count of 0 keeps the grid from asking for
    // their cells.
    m_grid.SetRowCount(0);
    m_grid.Invalidate(true);
    return;
  }
  ShowCurrent();
  m_grid.Invalidate(true);
}

bool AP_RecordListFrame::OnCommand(plat::WPARAM id) {
  const auto command = static_cast<int32_t>(id);
  if (command == m_kind.searchId) {
    Search();
    return true;
  }
  if (command == m_kind.closeId) {
    Close(0);
    return true;
  }
  if (command == m_kind.newId) {
    // Hiding the New button is not enough, since the File menu sends the same id. The setting is
    // read afresh here instead of using m_permission.
    if (AP_MayCreate(AP_UserSetting(m_kind.permissionSetting))) {
      OpenEditor(0);
    } else {
      MessageBox(m_kind.noCreateText, "Tovalo Msg", NX_MB_OK);
    }
    return true;
  }
  return NX_Frame::OnCommand(id);
}

plat::LRESULT AP_RecordListFrame::WindowProc(plat::HWND handle, plat::UINT message,
                                             plat::WPARAM wParam, plat::LPARAM lParam) {
  if (message == plat::WM_NOTIFY) m_grid.HeaderNotice(lParam);
  return NX_Frame::WindowProc(handle, message, wParam, lParam);
}

void AP_RecordListFrame::OpenEditor(int32_t recId) {
  // Holds the list for the length of the call, because showing the child takes this list's window
  // away.
  NX_Ptr<NX_Frame> self(this);
  NX_Ptr<NX_FrameSet> editor(m_kind.newEditor());
  NX_Status status;
  editor->Open(status, recId);
  // A good status alone is not enough: an editor without a current page is not shown either. The
  // status of closing its pages is dropped.
  if (!ReportStatus(status) || !editor->CurrentPage()) {
    NX_Status ignored;
    editor->ClosePages(ignored);
    return;
  }
  OpenChild(editor.Get());
}

void AP_RecordListFrame::OnRowTapped(int32_t row) {
  NX_Ptr<NX_Frame> self(this);
  NX_Status status;
  // Drawing cells moves the record set too, so it has to be put on the tapped row before the id is
  // read.
  m_records.MoveTo(status, row);
  if (!ReportStatus(status)) return;
  const int32_t recId = m_records.FieldI32(m_kind.recIdField);
  // Stored before the branch, so a picked record and an edited one are both remembered.
  SetControlInt(m_kind.ctrlRecId, recId);
  if (m_callback) {
    // The callback runs before Close because it receives the list's own record set, standing on
    // the tapped row.
    m_callback(m_context, status, this, m_records);
    Close(0);
    return;
  }
  OpenEditor(recId);
}

AP_GridNotice AP_ListGridNotice(NX_Recordset& records, NX_TableColumns& columns,
                                int32_t ctrlWidths, NX_TableCtrl* table, int32_t row, int32_t code,
                                int32_t* hasText) {
  NX_Status status;
  switch (code) {
    case NX_TABLE_CELL_TEXT:
      // With 5 records the rows are 0 to 4, so a request for row 5 is the blank line and must not
      // move the record set.
      if (row >= table->GetRowCount()) {
        if (hasText) *hasText = 0;  // the blank new-row line
        return AP_GridNotice::kNone;
      }
      records.MoveTo(status, row);
      // After a failed move the caller gets kNone and sets no text, so a cell does not show
      // another record's data.
      return status.Failed() ? AP_GridNotice::kNone : AP_GridNotice::kCellText;
    case NX_TABLE_NEW_ROW:
      table->SetRowCount(records.GetCount(status));
      return AP_GridNotice::kNone;
    case NX_TABLE_WIDTHS_CHANGED: {
      NX_String widths;
      // If SaveText fails or there is no Control record, the widths stored earlier stay as they
      // were.
      if (columns.SaveText(status, widths)) {
        if (AP_ControlRecord* control = AP_ControlRecord::Current()) {
          control->SetString(ctrlWidths, widths.c_str());
        }
      }
      return AP_GridNotice::kNone;
    }
    case NX_TABLE_HEADER_TAP:
      return AP_GridNotice::kHeaderTapped;
    case NX_TABLE_TAP_OTHER:
    case NX_TABLE_TAP_KIND6:
      return AP_GridNotice::kRowTapped;
    default:
      return AP_GridNotice::kNone;
  }
}

void AP_RecordListFrame::CellText(void* owner, NX_String& text, NX_TableCtrl* table, int32_t row,
                                  int32_t column, int32_t code, int32_t* hasText) {
  auto* self = static_cast<AP_RecordListFrame*>(owner);
  switch (AP_ListGridNotice(self->m_records, self->m_columns, self->m_kind.ctrlWidths, table, row,
                            code, hasText)) {
    case AP_GridNotice::kCellText:
      // The grid counts visible columns only, so the position is turned into a column id before
      // comparing. The records already stand on the row.
      text = self->m_kind.cellText(
          self->m_records, self->m_columns.VisibleColumnId(column) == AP_RECORD_LIST_NAME_COLUMN,
          self->m_permission);
      return;
    case AP_GridNotice::kHeaderTapped:
      self->m_search.SetFocus();
      return;
    case AP_GridNotice::kRowTapped:
      // A tap may close the list, so nothing uses self after this call.
      self->OnRowTapped(row);
      return;
    case AP_GridNotice::kNone:
      return;
  }
}

#endif  // NX_BUILD_PDA
