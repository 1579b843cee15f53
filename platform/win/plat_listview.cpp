// List view in report mode: columns and their order, items and sub-items, states, callback
// texts, owner-data item count, top index, count per page, item rectangles, scrolling and
// label editing. Taps, keys and the header are in plat_listview_input.cpp.
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/win/plat_gdi.h"
#include "platform/win/plat_listview_internal.h"

namespace plat::winimpl::listview {

// In this mode the list stores no rows, just a count and the item states; texts are asked from the
// parent. Code that touches data->items must rule this mode out first.
bool OwnerData(const WindowPtr& window) {
  return (window->style & LVS_OWNERDATA) != 0;
}

int32_t Count(const WindowPtr& window, const ListViewData* data) {
  return OwnerData(window) ? data->ownerCount : static_cast<int32_t>(data->items.size());
}

bool ValidItem(const WindowPtr& window, const ListViewData* data, int32_t index) {
  return index >= 0 && index < Count(window, data);
}

// The index must be valid, as stored rows are read without a check. In owner-data mode an item
// missing from the map has state 0.
UINT StateOf(const WindowPtr& window, ListViewData* data, int32_t index) {
  if (OwnerData(window)) {
    auto found = data->ownerStates.find(index);
    return found == data->ownerStates.end() ? 0 : found->second;
  }
  return data->items[index].state;
}

// Owner-data items have no stored value and report 0. For stored rows the index must be valid.
LPARAM ParamOf(const WindowPtr& window, const ListViewData* data, int32_t index) {
  return OwnerData(window) ? 0 : data->items[index].param;
}

int32_t HeaderHeight(const WindowPtr& window) {
  return (window->style & LVS_NOCOLUMNHEADER) ? 0 : kListHeaderHeight;
}

// Counts whole rows below the header. With a header of 20 and rows of 16, a client height of 100
// would give 5. The result can be 0 in a very low window, so callers that need a page size raise
// it to 1.
int32_t PerPage(const WindowPtr& window) {
  return std::max(0, (ClientSize(*window).cy - HeaderHeight(window)) / kListRowHeight);
}

namespace {

// Writes the state without telling the parent; ChangeState adds the notifications. A zero state is
// erased from the owner-data map, which keeps the map as small as the number of items with a
// state.
void StoreState(const WindowPtr& window, ListViewData* data, int32_t index, UINT state) {
  if (OwnerData(window)) {
    if (state) {
      data->ownerStates[index] = state;
    } else {
      data->ownerStates.erase(index);
    }
  } else {
    data->items[index].state = state;
  }
}

int32_t TotalWidth(const ListViewData* data) {
  int32_t total = 0;
  for (const Column& column : data->columns) total += column.width;
  return total;
}

// The text of a cell, asking the parent for callback texts.
std::string CellText(const WindowPtr& window, ListViewData* data, int32_t index, int32_t subItem) {
  // LVM_GETITEMTEXT hands its index over unchecked, so this test is what keeps the reads below
  // within the rows.
  if (!ValidItem(window, data, index) || subItem < 0) return std::string();
  bool callback = OwnerData(window);
  if (!callback) {
    const Item& item = data->items[index];
    // A row stores texts up to the highest sub-item ever set; those beyond it are empty.
    if (subItem >= static_cast<int32_t>(item.texts.size())) return std::string();
    if (!item.texts[subItem].callback) return item.texts[subItem].text;
    callback = true;
  }
  char buffer[kTextBufferSize] = {};
  NMLVDISPINFO info;
  info.item.mask = LVIF_TEXT;
  info.item.iItem = index;
  info.item.iSubItem = subItem;
  // The parent may either write into this buffer or point pszText at a string of its own; both
  // answers are handled below.
  info.item.pszText = buffer;
  info.item.cchTextMax = kTextBufferSize;
  info.item.lParam = ParamOf(window, data, index);
  SendNotify(window->handle, LVN_GETDISPINFO, &info.hdr);
  if (!info.item.pszText || info.item.pszText == LPSTR_TEXTCALLBACK) return std::string();
  // The length is bounded because the parent may fill the buffer to its end without a terminator.
  if (info.item.pszText == buffer) return std::string(buffer, strnlen(buffer, kTextBufferSize));
  return std::string(info.item.pszText);
}

// Does nothing for owner-data lists and invalid rows, so callers may pass an index that a handler
// has made stale.
void SetCellText(const WindowPtr& window, ListViewData* data, int32_t index, int32_t subItem,
                 const char* text) {
  if (OwnerData(window) || !ValidItem(window, data, index) || subItem < 0) return;
  Item& item = data->items[index];
  // Setting sub-item 3 on a row with one text grows it to four; the ones between stay empty.
  if (subItem >= static_cast<int32_t>(item.texts.size())) item.texts.resize(subItem + 1);
  item.texts[subItem].callback = text == LPSTR_TEXTCALLBACK;
  // LPSTR_TEXTCALLBACK is a marker and not a readable string, so it must be ruled out before the
  // pointer is copied from. A null text stores an empty one.
  item.texts[subItem].text = (text && text != LPSTR_TEXTCALLBACK) ? text : "";
}

// Client coordinates, also for rows out of view: with top 3, row 5 starts two row heights below
// the header, and row 2 one row height above that place. Scrolling right by originX moves the row
// left.
RECT RowRect(const WindowPtr& window, const ListViewData* data, int32_t index) {
  int32_t y = HeaderHeight(window) + (index - data->top) * kListRowHeight;
  int32_t x = -data->originX;
  return RECT{x, y, x + TotalWidth(data), y + kListRowHeight};
}

// Estimates the width from the longest text in bytes: 10 bytes give 10 * kStringCharWidth + 12. It
// reads the cell of each row, so on an owner-data list the parent gets one text request per row.
int32_t AutoWidth(const WindowPtr& window, ListViewData* data, int32_t column, bool header) {
  size_t widest = header ? data->columns[column].text.size() : 0;
  for (int32_t i = 0; i < Count(window, data); ++i) {
    widest = std::max(widest, CellText(window, data, i, column).size());
  }
  return static_cast<int32_t>(widest) * kStringCharWidth + 12;
}

// Fills in the fields named by the mask and leaves the others as they were. The caller has already
// checked iItem.
void FillItem(const WindowPtr& window, ListViewData* data, LVITEM* out) {
  int32_t index = out->iItem;
  if (out->mask & LVIF_TEXT) {
    std::string text = CellText(window, data, index, out->iSubItem);
    if (out->pszText && out->cchTextMax > 0) {
      CopyText(text, static_cast<WPARAM>(out->cchTextMax), reinterpret_cast<LPARAM>(out->pszText));
    }
  }
  if (out->mask & LVIF_PARAM) out->lParam = ParamOf(window, data, index);
  // stateMask picks the bits wanted; a mask of 0 reads as state 0.
  if (out->mask & LVIF_STATE) out->state = StateOf(window, data, index) & out->stateMask;
  if ((out->mask & LVIF_IMAGE) && !OwnerData(window)) out->iImage = data->items[index].image;
}

LRESULT InsertItem(const WindowPtr& window, ListViewData* data, const LVITEM* in) {
  // This message creates rows, so a sub-item is refused; its text is set afterwards through
  // SetCellText.
  if (!in || OwnerData(window) || in->iSubItem != 0) return -1;
  Item item;
  // A row has at least the text of sub-item 0, which the sorted insert below reads without a
  // check.
  item.texts.resize(1);
  if (in->mask & LVIF_TEXT) {
    item.texts[0].callback = in->pszText == LPSTR_TEXTCALLBACK;
    if (in->pszText && !item.texts[0].callback) item.texts[0].text = in->pszText;
  }
  if (in->mask & LVIF_PARAM) item.param = in->lParam;
  if (in->mask & LVIF_IMAGE) item.image = in->iImage;
  if (in->mask & LVIF_STATE) item.state = in->state & in->stateMask;
  // With check boxes on, a row without a state image gets image 1, unchecked; image 2 is checked.
  // An image given by the caller is kept.
  if ((data->exStyle & LVS_EX_CHECKBOXES) && !(item.state & LVIS_STATEIMAGEMASK)) {
    item.state |= INDEXTOSTATEIMAGEMASK(1);
  }
  int32_t count = Count(window, data);
  // An index past the end appends, a negative one inserts at the front.
  int32_t index = std::clamp(in->iItem, 0, count);
  // Sorting overrides the index asked for. A callback text cannot be sorted, since its text is not
  // stored here, and keeps the index.
  if ((window->style & LVS_SORTASCENDING) && !item.texts[0].callback) {
    index = 0;
    while (index < count &&
           CompareNoCase(data->items[index].texts[0].text, item.texts[0].text) <= 0) {
      ++index;
    }
  }
  data->items.insert(data->items.begin() + index, std::move(item));
  NMLISTVIEW inserted;
  inserted.iItem = index;
  // Sent after the insert, so a handler can already use the row.
  SendNotify(window->handle, LVN_INSERTITEM, &inserted.hdr);
  return index;
}

bool DeleteItem(const WindowPtr& window, ListViewData* data, int32_t index) {
  if (OwnerData(window) || !ValidItem(window, data, index)) return false;
  NMLISTVIEW deleted;
  deleted.iItem = index;
  deleted.lParam = data->items[index].param;
  // Sent before the row goes, so the parent can still read it and release what lParam refers to.
  SendNotify(window->handle, LVN_DELETEITEM, &deleted.hdr);
  // The handler may have destroyed the list or removed rows itself, so both are checked again
  // before erasing.
  if (window->destroyed || !ValidItem(window, data, index)) return false;
  data->items.erase(data->items.begin() + index);
  // With fewer rows the old top may lie too far down.
  Clamp(window, data);
  return true;
}

void DeleteAll(const WindowPtr& window, ListViewData* data) {
  if (OwnerData(window)) {
    data->ownerCount = 0;
    data->ownerStates.clear();
  } else if (!data->items.empty()) {
    NMLISTVIEW all;
    // A non-zero answer means the parent does not want a notification for each row.
    bool quiet = SendNotify(window->handle, LVN_DELETEALLITEMS, &all.hdr) != 0;
    if (window->destroyed) return;
    // The size is read again in each round because a handler may change the rows. They are cleared
    // together after the loop, so the indexes reported match the rows.
    for (int32_t i = 0; !quiet && i < static_cast<int32_t>(data->items.size()); ++i) {
      NMLISTVIEW deleted;
      deleted.iItem = i;
      deleted.lParam = data->items[i].param;
      SendNotify(window->handle, LVN_DELETEITEM, &deleted.hdr);
      if (window->destroyed) return;
    }
    data->items.clear();
  }
  data->top = 0;
}

// The label editor: Enter and a lost focus end the edit with the new text, Escape without.
void EndLabelEdit(HWND list, bool keep);

LRESULT LabelEditProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr edit = LookupOwn(handle);
  HWND list = edit ? edit->parent : 0;
  // Asks a dialog to leave Enter and Escape to the editor instead of using them for its buttons.
  if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_HASSETSEL;
  if (message == WM_CHAR && (wParam == 13 || wParam == 27)) {
    EndLabelEdit(list, wParam == 13);
    return 0;
  }
  if (message == WM_KILLFOCUS) {
    // The edit control handles the loss of focus first, because EndLabelEdit destroys its window.
    LRESULT result = EditProc(handle, message, wParam, lParam);
    EndLabelEdit(list, true);
    return result;
  }
  return EditProc(handle, message, wParam, lParam);
}

// Ends the edit once, whichever of key, focus loss or message comes first: the text is read, the
// parent is asked, the text is stored if accepted, and the editor is destroyed.
void EndLabelEdit(HWND list, bool keep) {
  WindowPtr window = LookupOwn(list);
  ListViewData* data = ControlOf<ListViewData>(window);
  if (!data || !data->labelEdit) return;
  // Cleared before anything else runs. Destroying the editor can take the focus from it and lead
  // back here; that second call then finds no editor and returns.
  HWND edit = std::exchange(data->labelEdit, 0);
  int32_t index = std::exchange(data->labelItem, -1);
  std::string text = GetWindowTextString(edit);
  NMLVDISPINFO info;
  info.item.mask = LVIF_TEXT;
  info.item.iItem = index;
  // A null text tells the parent that the edit was cancelled.
  info.item.pszText = keep ? text.data() : nullptr;
  info.item.cchTextMax = static_cast<int32_t>(text.size() + 1);
  LRESULT accept = SendNotify(list, LVN_ENDLABELEDIT, &info.hdr);
  // The new text is stored if the parent answers non-zero. SetCellText checks the index again, in
  // case the handler removed the row.
  if (!window->destroyed && keep && accept) SetCellText(window, data, index, 0, text.c_str());
  // If the handler destroyed the list, the editor may be gone with it.
  if (IsWindow(edit)) DestroyWindow(edit);
}

HWND BeginLabelEdit(const WindowPtr& window, ListViewData* data, int32_t index) {
  // One editor at a time: an open one is closed first and its text offered to the parent.
  if (data->labelEdit) EndLabelEdit(window->handle, true);
  if (index < 0 || !ValidItem(window, data, index)) return 0;
  // Scrolls before the cell is measured, as the editor is placed at the cell's position on screen.
  EnsureVisible(window, data, index);
  NMLVDISPINFO info;
  info.item.mask = LVIF_TEXT;
  info.item.iItem = index;
  // The parent refuses the edit with a non-zero answer.
  if (SendNotify(window->handle, LVN_BEGINLABELEDIT, &info.hdr) != 0 || window->destroyed) {
    return 0;
  }
  RECT cell = CellRect(window, data, index, 0);
  HWND edit = CreateWindowEx(0, kEditClass, CellText(window, data, index, 0).c_str(),
                             WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, cell.left,
                             cell.top, cell.right - cell.left, cell.bottom - cell.top,
                             window->handle, 0, window->instance, nullptr);
  WindowPtr record = LookupOwn(edit);
  if (!record) return 0;
  // From here on the editor's messages pass through LabelEditProc, which hands on to EditProc what
  // it does not handle.
  record->proc = LabelEditProc;
  // Both fields must be set before SetFocus, since EndLabelEdit does nothing while labelEdit is 0.
  data->labelEdit = edit;
  data->labelItem = index;
  SetFocus(edit);
  // Selects the whole text, so that typing replaces it.
  SendMessage(edit, EM_SETSEL, 0, -1);
  return edit;
}

}  // namespace

// Keeps the scroll position within the content after changes of rows, columns or size. With 20
// rows and 6 per page, top is at most 14; if everything fits it is 0.
void Clamp(const WindowPtr& window, ListViewData* data) {
  data->top = std::clamp(data->top, 0, std::max(0, Count(window, data) - PerPage(window)));
  data->originX =
      std::clamp(data->originX, 0, std::max(0, TotalWidth(data) - ClientSize(*window).cx));
}

// Changes the bits in mask and reports it to the parent; false means refused or the row is gone.
// The index must be valid on entry.
bool ChangeState(const WindowPtr& window, ListViewData* data, int32_t index, UINT state,
                 UINT mask) {
  UINT old = StateOf(window, data, index);
  // Bits outside mask keep their value: a selected and focused row (3) with state 0 and mask
  // LVIS_SELECTED (2) becomes 1, still focused.
  UINT now = (old & ~mask) | (state & mask);
  // No change sends no notifications and counts as success.
  if (now == old) return true;
  NMLISTVIEW change;
  change.iItem = index;
  change.uOldState = old;
  change.uNewState = now;
  change.uChanged = LVIF_STATE;
  change.lParam = ParamOf(window, data, index);
  // The parent may veto with a non-zero answer. Owner-data lists skip this question.
  if (!OwnerData(window) && SendNotify(window->handle, LVN_ITEMCHANGING, &change.hdr) != 0) {
    return false;
  }
  if (window->destroyed || !ValidItem(window, data, index)) return false;
  StoreState(window, data, index, now);
  // Sent after storing, so a handler that reads the state gets the new one.
  SendNotify(window->handle, LVN_ITEMCHANGED, &change.hdr);
  return true;
}

// Applies a state to one item, or to the whole list with index -1. For one item, others that may
// not share its selection or focus are cleared first, then the item is changed.
bool SetItemState(const WindowPtr& window, ListViewData* data, int32_t index, UINT state, UINT mask,
                  bool exclusiveSelection) {
  if (index == -1 && OwnerData(window)) {
    // An owner-data list tells a change to all items once, as item -1.
    for (int32_t i = 0; i < Count(window, data); ++i) {
      StoreState(window, data, i, (StateOf(window, data, i) & ~mask) | (state & mask));
    }
    NMLISTVIEW change;
    change.iItem = -1;
    change.uNewState = state & mask;
    change.uChanged = LVIF_STATE;
    SendNotify(window->handle, LVN_ITEMCHANGED, &change.hdr);
    return true;
  }
  if (index == -1) {
    // Handlers run in each round, so the count and the window are checked again every time.
    for (int32_t i = 0; i < Count(window, data) && !window->destroyed; ++i) {
      ChangeState(window, data, i, state, mask);
    }
    return true;
  }
  if (!ValidItem(window, data, index)) return false;
  UINT clear = 0;
  // Selecting clears other selections if the caller wants it or the style allows one selected
  // item. LVM_SETITEMSTATE passes false, so in a multiple-selection list it adds to the selection.
  if ((mask & state & LVIS_SELECTED) && (exclusiveSelection || (window->style & LVS_SINGLESEL))) {
    clear |= LVIS_SELECTED;
  }
  // One item at most has the focus, whatever the selection style.
  if (mask & state & LVIS_FOCUSED) clear |= LVIS_FOCUSED;
  if (clear) {
    for (int32_t i = 0; i < Count(window, data) && !window->destroyed; ++i) {
      // Goes through ChangeState, so the parent hears of each row that loses a state and may veto
      // it. With row 2 selected, selecting row 4 reports row 2 first.
      if (i != index && (StateOf(window, data, i) & clear)) ChangeState(window, data, i, 0, clear);
    }
  }
  if (window->destroyed || !ValidItem(window, data, index)) return false;
  return ChangeState(window, data, index, state, mask);
}

// Adds up the widths of the columns shown before this one. With order 2, 0, 1 and widths 50, 60,
// 30 for columns 0, 1, 2, column 1 starts 80 from the row's left edge. An unknown column gives an
// empty cell at the right end.
RECT CellRect(const WindowPtr& window, const ListViewData* data, int32_t index, int32_t column) {
  RECT row = RowRect(window, data, index);
  int32_t left = row.left;
  for (int32_t shown : data->order) {
    if (shown == column) break;
    left += data->columns[shown].width;
  }
  int32_t width = column >= 0 && column < static_cast<int32_t>(data->columns.size())
                      ? data->columns[column].width
                      : 0;
  return RECT{left, row.top, left + width, row.bottom};
}

// Keeps order a list of each column index once when a column is inserted. The indexes from column
// up move by one first: order 1, 0 with a new column 1 becomes 2, 0 and then 2, 1, 0. Call it
// together with the insert into columns.
void OrderInsert(ListViewData* data, int32_t column) {
  for (int32_t& shown : data->order) {
    if (shown >= column) ++shown;
  }
  data->order.insert(data->order.begin() + std::min<size_t>(column, data->order.size()), column);
}

// Counterpart of OrderInsert: removing column 0 from order 2, 0, 1 leaves 2, 1, which is
// renumbered to 1, 0.
void OrderErase(ListViewData* data, int32_t column) {
  std::erase(data->order, column);
  for (int32_t& shown : data->order) {
    if (shown > column) --shown;
  }
}

// Scrolls as little as needed: with top 3 and 5 rows per page, row 12 gives top 8. The page counts
// as at least one row, so a very low window still moves to the row.
void EnsureVisible(const WindowPtr& window, ListViewData* data, int32_t index) {
  int32_t perPage = std::max(1, PerPage(window));
  if (index < data->top) data->top = index;
  if (index >= data->top + perPage) data->top = index - perPage + 1;
  Clamp(window, data);
}

// Paints what is in view: the text of every cell of a row and a column that show in the client
// area, asking the parent for callback texts (LVN_GETDISPINFO) as it draws them; cells out of
// view are never asked for.
void Paint(const WindowPtr& window, ListViewData* data) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window->handle, &paint);
  SIZE client = ClientSize(*window);
  int32_t count = Count(window, data);
  for (int32_t row = data->top; row < count && !window->destroyed; ++row) {
    RECT rowRect = RowRect(window, data, row);
    // Rows run downwards, so the first one below the client area ends the painting.
    if (rowRect.top >= client.cy) break;
    for (int32_t column : data->order) {
      RECT cell = CellRect(window, data, row, column);
      // Tested before CellText, which may ask the parent. Columns of width 0 are skipped as well.
      if (cell.right <= 0 || cell.left >= client.cx || cell.left >= cell.right) continue;
      std::string text = CellText(window, data, row, column);
      // Leaves the inner loop; the condition of the outer loop then ends it too. Returning here
      // would skip EndPaint.
      if (window->destroyed) break;
      // Clipping stops a long text from running into the next column.
      ExtTextOut(dc, cell.left + 2, cell.top, ETO_CLIPPED, &cell, text.c_str(),
                 static_cast<UINT>(text.size()), nullptr);
    }
  }
  EndPaint(window->handle, &paint);
}

// Writes the columns in display order and the rows in view. Reading callback texts sends
// LVN_GETDISPINFO, so describing a list can run the parent's code.
void ListViewData::Describe(HWND self, std::string& line, std::string& below) {
  WindowPtr window = LookupOwn(self);
  if (!window) return;
  int32_t count = Count(window, this);
  line += " items=" + std::to_string(count) + " top=" + std::to_string(top);
  if (!columns.empty()) {
    below += "columns";
    for (int32_t shown : order) {
      const Column& column = columns[shown];
      below += ' ' + QuoteText(column.text) + ':' + std::to_string(column.width);
      if (column.format & LVCFMT_RIGHT) below += "r";
    }
    below += "\n";
  }
  int32_t last = std::min(count, top + std::max(PerPage(window), 1));
  for (int32_t i = top; i < last; ++i) {
    UINT state = StateOf(window, this, i);
    below += "row " + std::to_string(i);
    if (state & LVIS_SELECTED) below += " selected";
    if (state & LVIS_FOCUSED) below += " focused";
    if (exStyle & LVS_EX_CHECKBOXES) {
      // The state image number sits from bit 12 up: 0x2000 gives 2, checked.
      below += ((state & LVIS_STATEIMAGEMASK) >> 12) == 2 ? " checked" : " unchecked";
    }
    // A list without columns still shows the text of sub-item 0.
    std::vector<int32_t> cells = order.empty() ? std::vector<int32_t>{0} : order;
    for (size_t c = 0; c < cells.size(); ++c) {
      below += (c == 0 ? " " : " | ") + QuoteText(CellText(window, this, i, cells[c]));
    }
    below += "\n";
  }
}

// Also hands out the window record, which callers need for the style, the size and the destroyed
// flag.
ListViewData* ListOf(HWND list, WindowPtr* window) {
  *window = LookupOwn(list);
  return ControlOf<ListViewData>(*window);
}

}  // namespace plat::winimpl::listview

namespace plat::winimpl {

using namespace listview;

// Turns messages into calls of the functions above. Many of these notify the parent, whose
// handlers may send messages back to this list before the call returns.
LRESULT ListViewProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = LookupOwn(handle);
  if (message == WM_NCCREATE) AttachControl<ListViewData>(window);
  ListViewData* data = ControlOf<ListViewData>(window);
  if (!data) return DefWindowProc(handle, message, wParam, lParam);
  // lParam is read as an item or a column depending on the message; a case may use just the view
  // that fits it.
  LVITEM* item = reinterpret_cast<LVITEM*>(lParam);
  LVCOLUMN* column = reinterpret_cast<LVCOLUMN*>(lParam);
  // An index of -1 arrives as a huge unsigned value and becomes -1 again here.
  int32_t index = static_cast<int32_t>(static_cast<intptr_t>(wParam));
  int32_t columns = static_cast<int32_t>(data->columns.size());
  switch (message) {
    case WM_CREATE:
      if (!(window->style & LVS_NOCOLUMNHEADER)) {
        SIZE size = ClientSize(*window);
        data->header = CreateWindowEx(0, kHeaderClass, "", WS_CHILD | WS_VISIBLE, 0, 0, size.cx,
                                      kListHeaderHeight, handle, 0, window->instance, nullptr);
        if (WindowPtr header = Lookup(data->header)) header->part = true;
      }
      return 0;
    case WM_SIZE:
      Clamp(window, data);
      return 0;
    case WM_PAINT:
      Paint(window, data);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS: {
      NMHDR header;
      SendNotify(handle, NM_SETFOCUS, &header);
      return 0;
    }
    case WM_KILLFOCUS: {
      NMHDR header;
      SendNotify(handle, NM_KILLFOCUS, &header);
      return 0;
    }
    case WM_NOTIFY: {
      NMHDR* from = reinterpret_cast<NMHDR*>(lParam);
      if (!from || from->hwndFrom != data->header || !window->parent) return 0;
      // A click on a header item becomes LVN_COLUMNCLICK from the list, with the column in
      // iSubItem. The header's other notifications go to the parent unchanged, and its answer goes
      // back to the header.
      if (from->code == HDN_ITEMCLICK) {
        NMLISTVIEW click;
        click.iSubItem = reinterpret_cast<NMHEADER*>(lParam)->iItem;
        SendNotify(handle, LVN_COLUMNCLICK, &click.hdr);
        return 0;
      }
      return SendMessage(window->parent, WM_NOTIFY, wParam, lParam);
    }
    case LVM_GETITEMCOUNT:
      return Count(window, data);
    case LVM_SETITEMCOUNT:
      if (OwnerData(window)) {
        data->ownerCount = std::max(index, 0);
        // Drops the states of items past the new count. Otherwise shrinking from 100 to 10 and
        // growing again would bring back old selections.
        for (auto it = data->ownerStates.begin(); it != data->ownerStates.end();) {
          it = it->first >= data->ownerCount ? data->ownerStates.erase(it) : std::next(it);
        }
        Clamp(window, data);
      }
      return 1;
    case LVM_INSERTITEM:
      return InsertItem(window, data, item);
    case LVM_DELETEITEM:
      return DeleteItem(window, data, index) ? 1 : 0;
    case LVM_DELETEALLITEMS:
      DeleteAll(window, data);
      return 1;
    case LVM_GETITEM:
      if (!item || !ValidItem(window, data, item->iItem)) return 0;
      FillItem(window, data, item);
      return 1;
    case LVM_SETITEM:
      if (!item || !ValidItem(window, data, item->iItem)) return 0;
      if (item->mask & LVIF_TEXT)
        SetCellText(window, data, item->iItem, item->iSubItem, item->pszText);
      // The value and the image belong to the whole row, so they are taken with sub-item 0 alone,
      // whereas a text can be set for any sub-item.
      if (item->iSubItem == 0 && !OwnerData(window)) {
        if (item->mask & LVIF_PARAM) data->items[item->iItem].param = item->lParam;
        if (item->mask & LVIF_IMAGE) data->items[item->iItem].image = item->iImage;
      }
      // Comes last because it notifies the parent, whose handler then sees the new text and value.
      if (item->mask & LVIF_STATE) {
        SetItemState(window, data, item->iItem, item->state, item->stateMask, false);
      }
      return 1;
    case LVM_SETITEMTEXT:
      if (!item || !ValidItem(window, data, index) || OwnerData(window)) return 0;
      SetCellText(window, data, index, item->iSubItem, item->pszText);
      return 1;
    case LVM_GETITEMTEXT: {
      if (!item || !item->pszText || item->cchTextMax <= 0) return 0;
      std::string text = CellText(window, data, index, item->iSubItem);
      return CopyText(text, static_cast<WPARAM>(item->cchTextMax),
                      reinterpret_cast<LPARAM>(item->pszText));
    }
    case LVM_SETITEMSTATE:
      if (!item) return 0;
      return SetItemState(window, data, index, item->state, item->stateMask, false) ? 1 : 0;
    case LVM_GETITEMSTATE:
      return ValidItem(window, data, index)
                 ? static_cast<LRESULT>(StateOf(window, data, index) & static_cast<UINT>(lParam))
                 : 0;
    case LVM_GETNEXTITEM: {
      // Other search flags are ignored. An item must have both states if both are asked for; with
      // neither, the next item matches.
      UINT wanted = static_cast<UINT>(lParam) & (LVNI_SELECTED | LVNI_FOCUSED);
      // Starts after index, so -1 begins at item 0 and passing the last answer steps through the
      // selected items.
      for (int32_t i = std::max(index + 1, 0); i < Count(window, data); ++i) {
        if ((StateOf(window, data, i) & wanted) == wanted) return i;
      }
      return -1;
    }
    case LVM_GETSELECTEDCOUNT: {
      int32_t selected = 0;
      for (int32_t i = 0; i < Count(window, data); ++i) {
        if (StateOf(window, data, i) & LVIS_SELECTED) ++selected;
      }
      return selected;
    }
    case LVM_INSERTCOLUMN: {
      if (!column) return -1;
      Column added;
      if ((column->mask & LVCF_TEXT) && column->pszText) added.text = column->pszText;
      if (column->mask & LVCF_WIDTH) added.width = std::max(column->cx, 0);
      if (column->mask & LVCF_FMT) added.format = column->fmt;
      // An index past the last column appends.
      int32_t at = std::clamp(index, 0, columns);
      data->columns.insert(data->columns.begin() + at, added);
      OrderInsert(data, at);
      Clamp(window, data);
      return at;
    }
    case LVM_DELETECOLUMN:
      if (index < 0 || index >= columns) return 0;
      data->columns.erase(data->columns.begin() + index);
      OrderErase(data, index);
      Clamp(window, data);
      return 1;
    case LVM_GETCOLUMNORDERARRAY:
    case LVM_SETCOLUMNORDERARRAY: {
      auto* order = reinterpret_cast<int32_t*>(lParam);
      // wParam is the number of entries in the caller's array and must equal the column count.
      if (!order || index != columns) return 0;
      if (message == LVM_GETCOLUMNORDERARRAY) {
        std::copy(data->order.begin(), data->order.end(), order);
        return 1;
      }
      std::vector<int32_t> wanted(order, order + columns);
      // Sorted, a valid order reads 0, 1, 2 and so on: 2, 0, 1 passes, while 0, 0, 2 fails at the
      // second entry. CellRect and Paint index columns with these values unchecked.
      std::vector<int32_t> sorted = wanted;
      std::sort(sorted.begin(), sorted.end());
      for (int32_t i = 0; i < columns; ++i) {
        if (sorted[i] != i) return 0;  // not each column once
      }
      data->order = wanted;
      InvalidateRect(handle, nullptr, true);
      return 1;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
      if (!info) return -1;
      Hit hit = HitTest(window, data, info->pt, message == LVM_SUBITEMHITTEST);
      info->flags = hit.flags;
      info->iItem = hit.item;
      // Without an item hit, the sub-item is reported as 0.
      info->iSubItem = hit.item >= 0 ? hit.subItem : 0;
      return hit.item;
    }
    case LVM_GETCOLUMN:
      if (!column || index < 0 || index >= columns) return 0;
      if (column->mask & LVCF_WIDTH) column->cx = data->columns[index].width;
      if (column->mask & LVCF_FMT) column->fmt = data->columns[index].format;
      if (column->mask & LVCF_SUBITEM) column->iSubItem = index;
      if ((column->mask & LVCF_TEXT) && column->pszText && column->cchTextMax > 0) {
        CopyText(data->columns[index].text, static_cast<WPARAM>(column->cchTextMax),
                 reinterpret_cast<LPARAM>(column->pszText));
      }
      return 1;
    case LVM_SETCOLUMN:
      if (!column || index < 0 || index >= columns) return 0;
      if (column->mask & LVCF_WIDTH) data->columns[index].width = std::max(column->cx, 0);
      if (column->mask & LVCF_FMT) data->columns[index].format = column->fmt;
      if ((column->mask & LVCF_TEXT) && column->pszText)
        data->columns[index].text = column->pszText;
      Clamp(window, data);
      return 1;
    case LVM_GETCOLUMNWIDTH:
      return index >= 0 && index < columns ? data->columns[index].width : 0;
    case LVM_SETCOLUMNWIDTH: {
      if (index < 0 || index >= columns) return 0;
      int32_t width = static_cast<int32_t>(lParam);
      // -1 fits the width to the cell texts, -2 to the column title as well. Other negative widths
      // become 0.
      if (width == -1 || width == -2) width = AutoWidth(window, data, index, width == -2);
      data->columns[index].width = std::max(width, 0);
      Clamp(window, data);
      return 1;
    }
    case LVM_GETHEADER:
      return static_cast<LRESULT>(data->header);
    case LVM_GETTOPINDEX:
      return data->top;
    case LVM_GETCOUNTPERPAGE:
      return PerPage(window);
    case LVM_SCROLL: {
      int32_t dx = static_cast<int32_t>(static_cast<intptr_t>(wParam));
      int32_t dy = static_cast<int32_t>(lParam);
      // The distance is in pixels but rows scroll whole: two and a half row heights move 2 rows.
      // Anything shorter than a row still moves one, so small scrolls are not lost.
      int32_t rows = dy / kListRowHeight;
      if (rows == 0 && dy != 0) rows = dy > 0 ? 1 : -1;
      data->originX += dx;
      data->top += rows;
      Clamp(window, data);
      InvalidateRect(handle, nullptr, true);
      return 1;
    }
    case LVM_ENSUREVISIBLE:
      if (!ValidItem(window, data, index)) return 0;
      EnsureVisible(window, data, index);
      return 1;
    case LVM_GETITEMRECT: {
      RECT* rect = reinterpret_cast<RECT*>(lParam);
      if (!rect || !ValidItem(window, data, index)) return 0;
      // The caller passes the wanted part in rect->left, so it must be read before the rectangle
      // is overwritten.
      UINT code = static_cast<UINT>(rect->left);
      *rect = code == LVIR_LABEL ? CellRect(window, data, index, 0) : RowRect(window, data, index);
      // Rows have no separate icon area, so it is reported with width 0.
      if (code == LVIR_ICON) rect->right = rect->left;
      return 1;
    }
    case LVM_GETSUBITEMRECT: {
      RECT* rect = reinterpret_cast<RECT*>(lParam);
      if (!rect || !ValidItem(window, data, index)) return 0;
      // Here top carries the sub-item and left the wanted part; both are read before the answer
      // replaces them.
      int32_t subItem = rect->top;
      UINT code = static_cast<UINT>(rect->left);
      // Sub-item 0 is valid even in a list without columns.
      if (subItem < 0 || subItem >= std::max(columns, 1)) return 0;
      *rect = (subItem == 0 && code == LVIR_BOUNDS) ? RowRect(window, data, index)
                                                    : CellRect(window, data, index, subItem);
      return 1;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_KEYDOWN:
      return OnListInput(window, data, message, wParam, lParam);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      uint32_t old = data->exStyle;
      // A mask of 0 replaces the whole extended style; otherwise just the bits in the mask change.
      uint32_t mask = wParam ? static_cast<uint32_t>(wParam) : 0xFFFFFFFFu;
      data->exStyle = (old & ~mask) | (static_cast<uint32_t>(lParam) & mask);
      // Rows added before check boxes were switched on get the unchecked image, as InsertItem
      // gives to new ones.
      if ((data->exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES)) {
        for (Item& each : data->items) {
          if (!(each.state & LVIS_STATEIMAGEMASK)) each.state |= INDEXTOSTATEIMAGEMASK(1);
        }
      }
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return data->exStyle;
    case LVM_EDITLABEL:
      // Index -1 cancels an open edit and drops its text.
      if (index == -1) {
        EndLabelEdit(handle, false);
        return 0;
      }
      return static_cast<LRESULT>(BeginLabelEdit(window, data, index));
    case LVM_GETSTRINGWIDTH:
      // Bytes times a fixed width, the same measure AutoWidth uses but without its extra 12.
      return lParam ? static_cast<LRESULT>(std::strlen(reinterpret_cast<const char*>(lParam))) *
                          kStringCharWidth
                    : 0;
    case LVM_REDRAWITEMS:
    case LVM_UPDATE:
      InvalidateRect(handle, nullptr, true);
      return 1;
    default:
      return DefWindowProc(handle, message, wParam, lParam);
  }
}

}  // namespace plat::winimpl
