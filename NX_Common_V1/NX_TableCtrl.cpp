// The table control: the list view's notifications turned into the owner's codes, scrolling by
// pages and columns, the in-place edit, the sort mark, width drags and the navigation pictures.
#include "NX_Common_V1/NX_TableCtrl.h"

#include <algorithm>
#include <cstring>

#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"

using namespace plat;

namespace {

// Scrolling the list view this far left brings its first column to the left edge.
constexpr int32_t kScrollToStart = -9999;
// Added only to the title in the header; the one in m_columns stays plain, so SetSortColumn can
// restore it.
constexpr char kSortMark[] = " *";

}  // namespace

NX_TableCtrl::NX_TableCtrl(NX_Wnd* parent) : NX_ListCtrl(parent), m_edit(this) {}

NX_TableCtrl::~NX_TableCtrl() {
  // The owner may be gone already: nothing more is told.
  m_callback = nullptr;
  // With the callback cleared, Report answers true without calling anyone, so Detach runs through
  // to its end.
  if (GetHwnd()) Detach();
}

// --- Binding --------------------------------------------------------------------------------

void NX_TableCtrl::Setup(int32_t listId, int32_t editId, int32_t leftId, int32_t rightId,
                         int32_t upId, int32_t downId, uint32_t leftOn, uint32_t leftOff,
                         uint32_t rightOn, uint32_t rightOff, uint32_t upOn, uint32_t upOff,
                         uint32_t downOn, uint32_t downOff) {
  const HWND dialog = GetParent() ? GetParent()->GetHwnd() : 0;
  const int32_t ids[] = {leftId, rightId, upId, downId};
  const uint32_t bitmaps[][2] = {
      {leftOn, leftOff}, {rightOn, rightOff}, {upOn, upOff}, {downOn, downOff}};
  for (size_t i = 0; i < m_buttons.size(); ++i) {
    m_buttons[i] = Button{ids[i], bitmaps[i][0], bitmaps[i][1], 0};
  }
  // Without an edit control the table still works; OpenEdit then does nothing for a tap on an edit
  // column.
  if (editId != 0) {
    if (const HWND edit = FindDlgItemDeep(dialog, editId)) {
      m_edit.Attach(edit);
      m_edit.Show(false);
    }
  }
  SetupWindow(FindDlgItemDeep(dialog, listId));
}

void NX_TableCtrl::Attach(HWND handle) {
  SetupWindow(handle);
}

void NX_TableCtrl::SetupWindow(HWND list) {
  SetHandle(list);
  if (!list) return;
  SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE,
              LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE);
  // One current row, and rows whose texts come from the owner.
  const intptr_t style = GetWindowLong(list, GWL_STYLE);
  SetWindowLong(list, GWL_STYLE,
                style | static_cast<intptr_t>(LVS_SHOWSELALWAYS | LVS_SINGLESEL | LVS_OWNERDATA));
  if (m_columns.empty()) return;
  SetFirstColumn(0);
  // A row already selected in the list is kept; otherwise the first cell becomes the current one.
  if (SelectedIndex() < 0) SelectCell(0, 0);
}

void NX_TableCtrl::Detach() {
  if (GetHwnd()) {
    // The widths are reported while the columns still exist, so the owner can read them. A false
    // answer means the owner destroyed the table in the callback, and no member may be touched
    // after that.
    if (!Report(NX_TABLE_WIDTHS_CHANGED, 0, 0)) return;
    // Deletes the first column until the list answers 0, which means none is left.
    while (SendMessage(GetHwnd(), LVM_DELETECOLUMN, 0, 0) != 0) {
    }
    // The pictures are looked up through the list's parent, so this must run before the handle is
    // cleared.
    ReleaseButtons();
  }
  if (m_edit.GetHwnd()) m_edit.Show(false);
  m_edit.Detach();
  SetHandle(0);
  Reset();
}

// Returns to the unbound state. The button records are dropped without freeing bitmaps, which is
// why Detach calls ReleaseButtons first.
void NX_TableCtrl::Reset() {
  m_owner = nullptr;
  m_callback = nullptr;
  m_rowCount = 0;
  m_topRow = 0;
  m_firstColumn = 0;
  m_trackColumn = -1;
  m_tracking = false;
  m_currentRow = -1;
  m_currentColumn = -1;
  m_cellLeft = true;
  m_editing = false;
  m_sortColumn = -1;
  m_newRowLine = false;
  m_columns.clear();
  m_buttons = {};
}

// Only shown columns are copied, so column indexes in this class are positions among the shown
// columns, not ids.
void NX_TableCtrl::SetColumns(void* owner, NX_TableCallback callback,
                              const NX_TableColumns& columns) {
  m_columns.clear();
  for (int32_t i = 0; i < columns.GetCount(); ++i) {
    NX_TableColumn column = columns.GetAt(i);
    if (!column.shown) continue;
    // A column without a width starts at its minimum, which then also counts as its default.
    if (column.width == 0) {
      column.width = column.minWidth;
      column.defaultWidth = column.minWidth;
    }
    m_columns.push_back(column);
  }
  m_owner = owner;
  m_callback = callback;
  m_sortColumn = -1;
  m_firstColumn = 0;
  if (!GetHwnd()) return;
  while (SendMessage(GetHwnd(), LVM_DELETECOLUMN, 0, 0) != 0) {
  }
  for (size_t i = 0; i < m_columns.size(); ++i) {
    const NX_TableColumn& column = m_columns[i];
    const auto index = static_cast<int32_t>(i);
    InsertColumn(column.title, index, column.width,
                 column.alignment == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT);
    SetColumnWidth(index, column.width);
  }
  SetFirstColumn(0);
}

// --- The owner ------------------------------------------------------------------------------

bool NX_TableCtrl::Report(int32_t code, int32_t row, int32_t column, NX_String& text,
                          int32_t* hasText) {
  if (!m_callback) return true;
  // The owner may destroy the table inside the callback. The token is held locally and outlives
  // the object, so afterwards it can still tell whether members may be used; callers must stop at
  // once on false.
  std::shared_ptr<const bool> alive = LifeToken();
  int32_t flag = 1;
  m_callback(m_owner, text, this, row, column, code, hasText ? hasText : &flag);
  return *alive;
}

bool NX_TableCtrl::Report(int32_t code, int32_t row, int32_t column) {
  NX_String text;
  return Report(code, row, column, text);
}

void NX_TableCtrl::CellText(int32_t row, int32_t column, NX_String& text) {
  text.Empty();
  if (row < 0 || row >= m_rowCount) return;
  // Starts as 1, so an owner that leaves the flag alone has its text used; setting it to 0
  // discards the text.
  int32_t hasText = 1;
  Report(NX_TABLE_CELL_TEXT, row, column, text, &hasText);
  if (!hasText) text.Empty();
}

void NX_TableCtrl::FillDisplayInfo(LPARAM lParam) {
  auto* info = reinterpret_cast<NMLVDISPINFO*>(lParam);
  if (!(info->item.mask & LVIF_TEXT)) return;
  const int32_t row = info->item.iItem;
  NX_String text;
  if (row < m_rowCount) {
    CellText(row, info->item.iSubItem, text);
  } else if (m_newRowLine && row == m_rowCount && info->item.iSubItem == 0) {
    // The blank line: the owner hears of it once per row painted, and it stays empty.
    if (!Report(NX_TABLE_NEW_ROW, 0, 0, text)) return;
    text.Empty();
  }
  // The list may pass no buffer, or the callback marker in place of one; neither can be written
  // to.
  if (!info->item.pszText || info->item.pszText == LPSTR_TEXTCALLBACK ||
      info->item.cchTextMax <= 0) {
    return;
  }
  // One byte is kept for the NUL: a buffer of 10 takes at most 9 characters, and a longer text is
  // cut.
  const auto length = std::min<size_t>(static_cast<size_t>(text.GetLength()),
                                       static_cast<size_t>(info->item.cchTextMax) - 1);
  std::memcpy(info->item.pszText, text.c_str(), length);
  info->item.pszText[length] = '\0';
}

// --- Notifications --------------------------------------------------------------------------

LRESULT NX_TableCtrl::WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  // lParam is a notification header only for WM_NOTIFY, so the message is tested before the header
  // is read.
  if (message != WM_NOTIFY || !header || !GetHwnd() || header->hwndFrom != GetHwnd()) {
    return NX_Wnd::WindowProc(handle, message, wParam, lParam);
  }
  // Taken before the handlers run, since each of them can call the owner and lose the table.
  std::shared_ptr<const bool> alive = LifeToken();
  switch (header->code) {
    case LVN_GETDISPINFO:
      FillDisplayInfo(lParam);
      return 1;
    case LVN_ITEMACTIVATE: {
      const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
      OnTap(activate->iItem, activate->iSubItem);
      break;
    }
    case LVN_COLUMNCLICK: {
      const int32_t column = reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem;
      // The cell is left first, so the owner has the edited text before it acts on the header tap.
      if (LeaveCell()) Report(NX_TABLE_HEADER_TAP, 0, column);
      break;
    }
    case LVN_ITEMCHANGED: {
      const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
      const bool selected =
          (change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED);
      // Only a move to another row leaves the cell here; a tap on another column of the same row
      // is handled by OnTap.
      if ((change->uChanged & LVIF_STATE) && selected && change->iItem != m_currentRow) {
        LeaveCell();
      }
      break;
    }
    default:
      break;
  }
  if (!*alive) return 0;
  return NX_Wnd::WindowProc(handle, message, wParam, lParam);
}

// Ends an open edit, then reports the current cell as left, once per MakeCurrent. Answers false
// only when the owner destroyed the table, so callers go on only after true.
bool NX_TableCtrl::LeaveCell() {
  if (m_editing) {
    std::shared_ptr<const bool> alive = LifeToken();
    EndEdit();
    if (!*alive) return false;
  }
  if (m_cellLeft || m_currentRow < 0) return true;
  // Set before the report, so that a callback which leads back here does not report the same cell
  // twice.
  m_cellLeft = true;
  return Report(NX_TABLE_CELL_LEFT, m_currentRow, m_currentColumn);
}

void NX_TableCtrl::MakeCurrent(int32_t row, int32_t column) {
  m_currentRow = row;
  m_currentColumn = column;
  // Arms one NX_TABLE_CELL_LEFT notice for the new cell.
  m_cellLeft = false;
}

void NX_TableCtrl::OnTap(int32_t row, int32_t column) {
  // The old cell must be left before MakeCurrent, because LeaveCell reports the row and column
  // stored as current.
  if (row < 0 || !LeaveCell()) return;
  MakeCurrent(row, column);
  const bool known = column >= 0 && column < static_cast<int32_t>(m_columns.size());
  // A column outside the list counts as kind 0, which ends in the default case below.
  const int32_t kind = known ? m_columns[column].kind : 0;
  // An edit column sends no tap notice; the owner is asked for the cell's text now and hears of
  // the result when the edit ends.
  if (kind == NX_COLUMN_EDIT) {
    OpenEdit(row, column);
    return;
  }
  NX_String text;
  CellText(row, column, text);
  switch (kind) {
    case NX_COLUMN_TAP_KIND1:
      Report(NX_TABLE_TAP_KIND1, row, column, text);
      break;
    case NX_COLUMN_TAP_KIND2:
      Report(NX_TABLE_TAP_KIND2, row, column, text);
      break;
    case NX_COLUMN_TAP_KIND6:
      Report(NX_TABLE_TAP_KIND6, row, column, text);
      break;
    default:  // kind 5 and the kinds the control does not know
      Report(NX_TABLE_TAP_OTHER, row, column, text);
      break;
  }
}

// --- The in-place edit ----------------------------------------------------------------------

void NX_TableCtrl::OpenEdit(int32_t row, int32_t column) {
  const HWND edit = m_edit.GetHwnd();
  RECT cell;
  if (!edit || !GetSubItemRect(row, column, &cell, LVIR_LABEL)) return;
  // The cell's rectangle, from the list's client coordinates into those of the edit's parent.
  POINT corners[2] = {{cell.left, cell.top}, {cell.right, cell.bottom}};
  MapWindowPoints(GetHwnd(), plat::GetParent(edit), corners, 2);
  // Takes a position and a size, so the size is the difference of the corners: x from 40 to 140
  // gives a width of 100.
  SetWindowPos(edit, 0, corners[0].x, corners[0].y, corners[1].x - corners[0].x,
               corners[1].y - corners[0].y, SWP_NOZORDER);
  NX_String text;
  CellText(row, column, text);
  m_edit.SetText(text.c_str());
  m_edit.Show(true);
  m_edit.Enable(true);
  // Set before the edit takes the focus, so that losing it again at any moment ends the edit
  // properly.
  m_editing = true;
  m_edit.SetFocus();
  // Selects the whole text, so typing replaces it.
  SendMessage(edit, EM_SETSEL, 0, -1);
}

void NX_TableCtrl::EndEdit() {
  if (m_editing) {
    // Cleared before the report and before hiding: both can take the focus from the edit, and its
    // WM_KILLFOCUS handler would otherwise end the same edit again.
    m_editing = false;
    NX_String text = m_edit.GetText();
    if (!Report(NX_TABLE_EDIT_ENDED, m_currentRow, m_currentColumn, text)) return;
  }
  if (m_edit.GetHwnd()) m_edit.Show(false);
  NX_Wnd::Invalidate(true);
}

// Drops the typed text: the owner gets no NX_TABLE_EDIT_ENDED. The cell stays current, and its
// leaving is still reported later.
void NX_TableCtrl::CloseEditSilently() {
  m_editing = false;
  if (m_edit.GetHwnd()) m_edit.Show(false);
  NX_Wnd::Invalidate(true);
}

LRESULT NX_TableCtrl::CellEdit::WindowProc(HWND handle, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  if (handle == GetHwnd()) {
    if (message == WM_GETDLGCODE) {
      // Asks the dialog for all keys; otherwise Enter and Escape would go to its default and
      // Cancel buttons instead of arriving here as WM_CHAR.
      return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_HASSETSEL;
    }
    if (message == WM_CHAR && wParam == VK_ESCAPE) {
      m_table->CloseEditSilently();
      return 0;
    }
    if (message == WM_CHAR && wParam == VK_RETURN) {
      // Going through LeaveCell gives the owner the edit's end first and the cell's leaving after
      // it.
      if (m_table->m_editing) m_table->LeaveCell();
      return 0;
    }
    if (message == WM_KILLFOCUS) {
      std::shared_ptr<const bool> alive = LifeToken();
      const LRESULT result = NX_EditCtrl::WindowProc(handle, message, wParam, lParam);
      // The flag is already off when the focus is lost because EndEdit or CloseEditSilently hid
      // the edit, so those cases are passed over.
      if (*alive && m_table->m_editing) m_table->LeaveCell();
      return result;
    }
  }
  return NX_EditCtrl::WindowProc(handle, message, wParam, lParam);
}

// --- Rows -----------------------------------------------------------------------------------

void NX_TableCtrl::SetRowCount(int32_t rows) {
  m_rowCount = std::max(rows, 0);
  if (!GetHwnd()) return;
  if (ItemCount() != ListRows()) SetItemCount(ListRows());
  // Read back from the list, because a smaller count can move its top row.
  m_topRow = GetTopIndex();
}

void NX_TableCtrl::SetNewRowLine(bool on) {
  m_newRowLine = on;
  // The count is the same, but passing it again lets the list's own count follow the flag.
  SetRowCount(m_rowCount);
}

void NX_TableCtrl::SelectRow(int32_t row) {
  // Selecting comes before MakeCurrent, so a change notice sent meanwhile still finds the old row
  // as current and leaves it.
  SelectItem(row);
  MakeCurrent(row, m_currentColumn);
}

void NX_TableCtrl::SelectCell(int32_t row, int32_t column) {
  SelectItem(row);
  MakeCurrent(row, column);
}

int32_t NX_TableCtrl::GetTopRow() {
  if (GetHwnd()) m_topRow = GetTopIndex();
  return m_topRow;
}

int32_t NX_TableCtrl::RowsPerPage() {
  return GetCountPerPage();
}

int32_t NX_TableCtrl::LastTop() {
  // The blank line counts as one more row: 100 rows at 10 per page give 90, or 91 with the line.
  // Fewer rows than a page give 0.
  return std::max(m_rowCount - RowsPerPage() + (m_newRowLine ? 1 : 0), 0);
}

void NX_TableCtrl::SetTopRow(int32_t top) {
  const int32_t current = GetTopIndex();
  RECT first;
  if (top != current && GetItemRect(0, &first, LVIR_BOUNDS)) {
    // The list scrolls by pixels, so the row difference is multiplied by the height of row 0: from
    // top 10 to 12 with rows of 17 pixels is 34.
    SendMessage(GetHwnd(), LVM_SCROLL, 0, (top - current) * (first.bottom - first.top));
  }
  // The list may stop short of the row asked for, so the real top is stored.
  m_topRow = GetTopIndex();
}

void NX_TableCtrl::PageDown() {
  const int32_t perPage = RowsPerPage();
  // The cell is left before scrolling because an open edit would stay where it is while the rows
  // move under it.
  if (m_rowCount < perPage || !LeaveCell()) return;
  // The last step is shortened to end on a full page: 25 rows at 10 per page go from top 0 to 10,
  // then to 15.
  SetTopRow(std::min(GetTopRow() + perPage, LastTop()));
  Invalidate(true);
}

void NX_TableCtrl::PageUp() {
  const int32_t top = GetTopRow();
  if (top == 0 || !LeaveCell()) return;
  SetTopRow(std::max(top - RowsPerPage(), 0));
  Invalidate(true);
}

void NX_TableCtrl::ScrollToEnd() {
  // Makes room for the line after the last data row, whose index is m_rowCount: 20 rows at 8 per
  // page give top 13.
  SetTopRow(std::max(m_rowCount + 1 - RowsPerPage(), 0));
  SelectRow(m_rowCount);
  Invalidate(true);
}

void NX_TableCtrl::ScrollRowIntoView(int32_t row) {
  const int32_t perPage = RowsPerPage();
  const int32_t lastTop = std::max(m_rowCount - perPage, 0);
  // Puts the row about half a page below the top: of 100 rows at 10 per page, row 50 gives top 45
  // and row 95 gives the last top, 90. The selection does not change.
  SetTopRow(row < lastTop ? std::max(row - perPage / 2, 0) : lastTop);
}

// --- Columns --------------------------------------------------------------------------------

int32_t NX_TableCtrl::ClientWidth() {
  RECT client;
  return GetClientRect(GetHwnd(), &client) ? client.right : 0;
}

// Measures from the first column shown: with widths 100, 80 and 60, first column 1 and a client
// width of 120, column 2 starts at 80 and shows 40.
int32_t NX_TableCtrl::VisibleWidth(int32_t column) {
  if (column < m_firstColumn || column >= static_cast<int32_t>(m_columns.size())) return 0;
  int32_t start = 0;
  for (int32_t i = m_firstColumn; i < column; ++i) start += m_columns[i].width;
  return std::clamp(ClientWidth() - start, 0, m_columns[column].width);
}

bool NX_TableCtrl::LastColumnShowsDefault() {
  if (m_columns.empty()) return true;
  const auto last = static_cast<int32_t>(m_columns.size()) - 1;
  // Compared with the default width, which a drag also updates, and not with the current one.
  return VisibleWidth(last) >= m_columns[last].defaultWidth;
}

void NX_TableCtrl::SetFirstColumn(int32_t column) {
  if (column < 0 || column >= static_cast<int32_t>(m_columns.size())) column = 0;
  m_firstColumn = column;
  int32_t offset = 0;
  for (int32_t i = 0; i < column; ++i) offset += m_columns[i].width;
  // LVM_SCROLL moves relative to the present position, so the list goes to its start first; the
  // offset then counts from a known point. With widths 100 and 80, column 2 gives 180.
  SendMessage(GetHwnd(), LVM_SCROLL, static_cast<WPARAM>(kScrollToStart), 0);
  SendMessage(GetHwnd(), LVM_SCROLL, static_cast<WPARAM>(offset), 0);
}

void NX_TableCtrl::ScrollLeft() {
  if (m_firstColumn == 0 || !LeaveCell()) return;
  SetFirstColumn(m_firstColumn - 1);
  Invalidate(true);
}

void NX_TableCtrl::ScrollRight() {
  // A last column wider than the list never shows its default width: the scrolling stops
  // once it is the first column shown, instead of starting over.
  const auto last = static_cast<int32_t>(m_columns.size()) - 1;
  if (LastColumnShowsDefault() || m_firstColumn >= last || !LeaveCell()) return;
  SetFirstColumn(m_firstColumn + 1);
  Invalidate(true);
}

void NX_TableCtrl::FitColumn(int32_t column) {
  if (column < 0 || column >= static_cast<int32_t>(m_columns.size())) return;
  NX_TableColumn& fitted = m_columns[column];
  // A column is only ever widened here; one at or above its full width is just aligned again.
  if (fitted.width < fitted.fullWidth) {
    fitted.width = fitted.fullWidth;
    SetColumnWidth(column, fitted.width);
    const auto last = static_cast<int32_t>(m_columns.size()) - 1;
    // If the widened column is still cut off, the view moves on by one column, not until it fits.
    if (VisibleWidth(column) < fitted.width && m_firstColumn < last) ++m_firstColumn;
  }
  SetFirstColumn(m_firstColumn);
  Invalidate(true);
}

void NX_TableCtrl::SetSortColumn(int32_t column) {
  const auto count = static_cast<int32_t>(m_columns.size());
  auto setTitle = [this](int32_t index, const NX_String& title) {
    LVCOLUMN item;
    item.mask = LVCF_TEXT;
    item.pszText = const_cast<char*>(title.c_str());
    SendMessage(GetHwnd(), LVM_SETCOLUMN, static_cast<WPARAM>(index),
                reinterpret_cast<LPARAM>(&item));
  };
  // The plain title is put back before the new mark is set, so choosing the same column again does
  // not add a second mark. A column out of range only removes the mark.
  if (m_sortColumn >= 0 && m_sortColumn < count) {
    setTitle(m_sortColumn, NX_String(m_columns[m_sortColumn].title));
  }
  m_sortColumn = column >= 0 && column < count ? column : -1;
  if (m_sortColumn >= 0) {
    NX_String title = m_columns[m_sortColumn].title;
    title += kSortMark;
    setTitle(m_sortColumn, title);
  }
}

// --- Width drags ----------------------------------------------------------------------------

void NX_TableCtrl::HeaderNotice(plat::LPARAM lParam) {
  if (!lParam) return;
  const auto* notice = reinterpret_cast<const plat::NMHEADER*>(lParam);
  if (notice->hdr.code == plat::HDN_BEGINTRACK) BeginColumnTrack(notice->iItem);
  if (notice->hdr.code == plat::HDN_TRACK && notice->pitem) TrackColumnWidth(notice->pitem->cxy);
  if (notice->hdr.code == plat::HDN_ENDTRACK && notice->pitem) EndColumnTrack(notice->pitem->cxy);
}

void NX_TableCtrl::BeginColumnTrack(int32_t column) {
  // An open edit is ended first, since it would not follow the moving column edge.
  if (column < 0 || column >= static_cast<int32_t>(m_columns.size()) || !LeaveCell()) return;
  m_trackColumn = column;
  m_tracking = true;
}

void NX_TableCtrl::TrackColumnWidth(int32_t width) {
  if (!m_tracking) return;
  NX_TableColumn& tracked = m_columns[m_trackColumn];
  tracked.width = std::max(width, 0);
  // The dragged width becomes the default too, so LastColumnShowsDefault, and with it scrolling
  // right, goes by what the user chose.
  tracked.defaultWidth = tracked.width;
}

void NX_TableCtrl::EndColumnTrack(int32_t width) {
  if (!m_tracking) return;
  TrackColumnWidth(width);
  // Copied because m_trackColumn is reset before the width is checked.
  const int32_t column = m_trackColumn;
  const int32_t minimum = m_columns[column].minWidth;
  m_tracking = false;
  m_trackColumn = -1;
  if (m_columns[column].width < minimum) {
    // Posted, not sent, so the parent deals with it after this notification has returned. The
    // narrow width itself stays as dragged.
    PostMessage(plat::GetParent(GetHwnd()), NX_WM_COLUMN_TOO_NARROW, static_cast<WPARAM>(column),
                minimum);
  }
  // Comes last because the owner may destroy the table in the callback.
  Report(NX_TABLE_WIDTHS_CHANGED, 0, 0);
}

// --- Navigation pictures --------------------------------------------------------------------

void NX_TableCtrl::Invalidate(bool erase) {
  UpdateButtons();
  NX_Wnd::Invalidate(erase);
}

void NX_TableCtrl::UpdateButtons() {
  if (!GetHwnd()) return;
  const int32_t top = GetTopRow();
  SetButton(m_buttons[kUp], top > 0);
  SetButton(m_buttons[kLeft], m_firstColumn > 0);
  // Follows the conditions of PageDown: rows must remain below, and they must fill at least one
  // page.
  SetButton(m_buttons[kDown], top < LastTop() && m_rowCount >= RowsPerPage());
  SetButton(m_buttons[kRight], !LastColumnShowsDefault());
}

void NX_TableCtrl::SetButton(Button& button, bool enabled) {
  const HWND picture = button.id ? FindDlgItemDeep(plat::GetParent(GetHwnd()), button.id) : 0;
  const uint32_t wanted = enabled ? button.enabledBitmap : button.disabledBitmap;
  if (!picture || wanted == 0) return;
  const auto current = static_cast<HBITMAP>(SendMessage(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
  // Nothing is loaded when the picture still shows this button's own bitmap and it comes from the
  // wanted resource.
  if (current && current == button.shown && ImageResourceId(current) == wanted) return;
  const HBITMAP bitmap = LoadBitmap(Instance(), wanted);
  if (!bitmap) return;
  const auto old = static_cast<HBITMAP>(
      SendMessage(picture, STM_SETIMAGE, IMAGE_BITMAP, static_cast<LPARAM>(bitmap)));
  // STM_SETIMAGE hands back the bitmap it replaces and does not free it, so it is deleted here.
  if (old && old != bitmap) DeleteObject(old);
  button.shown = bitmap;
}

void NX_TableCtrl::ReleaseButtons() {
  for (Button& button : m_buttons) {
    if (!button.shown) continue;
    const HWND picture = button.id ? FindDlgItemDeep(plat::GetParent(GetHwnd()), button.id) : 0;
    if (!picture) {
      DeleteObject(button.shown);  // the picture is gone: nobody else holds the bitmap
    } else if (static_cast<HBITMAP>(SendMessage(picture, STM_GETIMAGE, IMAGE_BITMAP, 0)) ==
               button.shown) {
      // The picture is emptied before the bitmap is deleted, so it does not keep a dead handle to
      // paint with.
      SendMessage(picture, STM_SETIMAGE, IMAGE_BITMAP, 0);
      DeleteObject(button.shown);
    }
    // Cleared so that a second call does not delete the same bitmap again.
    button.shown = 0;
  }
}
