// The list view's input: hit tests, taps and double taps on items and check boxes, keys, and
// its header (taps, width drags, column drags); also the driver's actions on lists.
#include <algorithm>
#include <cstdlib>

#include "platform/win/plat_listview_internal.h"

namespace plat::winimpl::listview {

namespace {

// Turns pen, key and driver actions into list state changes and notifications. Messages to the
// list enter OnListInput, where HitTest finds the cell and PressItem stores a press that
// ReleaseItem later tells as a click. Messages to the header enter HeaderProc and go on to
// OnHeaderInput, which keeps its own press in headerPress. The driver functions call the same
// press, release, track and drop steps directly, so a program gets the same kinds of notification
// from them. Handlers run inside SendNotify and may destroy the list, which is why the destroyed
// flag is tested before its data is used again.
constexpr int32_t kDividerSlop = 4;
// The pen must move sideways by more than this before a column press becomes a drag: 4 pixels is
// still a click, 5 starts one.
constexpr int32_t kDragThreshold = 4;

// The style is tested as well as the flag, so a state icon hit on a list without check boxes
// counts as a press on the item.
bool OnCheckBox(const ListViewData* data, const Hit& hit) {
  return hit.item >= 0 && (data->exStyle & LVS_EX_CHECKBOXES) &&
         (hit.flags & LVHT_ONITEMSTATEICON) && hit.subItem == 0;
}

// The state image is an index in bits 12 to 15: 1 is unchecked, 2 is checked. A state of 0x1000
// gives image 1, so image 2 (0x2000) is asked for, and the next toggle goes back to 1. An item
// with no image yet (0) becomes checked. ChangeState may be refused by the program, and then the
// box stays as it was.
void ToggleCheck(const WindowPtr& window, ListViewData* data, int32_t item) {
  UINT image = (StateOf(window, data, item) & LVIS_STATEIMAGEMASK) >> 12;
  ChangeState(window, data, item, INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
}

// A miss is reported with item -1 and a zero lParam, as there is no item whose param could be
// read.
NMITEMACTIVATE Activation(const WindowPtr& window, const ListViewData* data, const Hit& hit,
                          POINT at) {
  NMITEMACTIVATE info;
  info.iItem = hit.item;
  info.iSubItem = hit.subItem;
  info.ptAction = at;
  info.lParam = hit.item >= 0 ? ParamOf(window, data, hit.item) : 0;
  return info;
}

// Leaves the focus alone if it is already inside the list. Moving it sends messages whose handlers
// may destroy the list, so callers test for that afterwards.
void TakeFocus(const WindowPtr& window) {
  if (!IsDescendant(window->handle, GetFocus())) SetFocus(window->handle);
}

// The pen goes down on what the hit found: a check box changes, an item becomes the selected
// and focused one.
void PressItem(const WindowPtr& window, ListViewData* data, const Hit& hit, POINT at) {
  TakeFocus(window);
  if (window->destroyed) return;
  // The press is stored for a miss as well, so that ReleaseItem still tells a click on empty
  // space, with item -1.
  data->press = Press{};
  data->press.active = true;
  data->press.hit = hit;
  data->press.at = at;
  if (hit.item < 0) return;
  if (OnCheckBox(data, hit)) {
    ToggleCheck(window, data, hit.item);
    return;
  }
  const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
  // Must be read before SetItemState sets both flags. Read afterwards, it would be true on the
  // first tap, and a two-click list would activate at once instead of on the second tap.
  data->press.wasSelected = (StateOf(window, data, hit.item) & both) == both;
  SetItemState(window, data, hit.item, both, both, true);
}

// The pen comes up: the press is a click, which may activate its item.
void ReleaseItem(const WindowPtr& window, ListViewData* data) {
  if (!data->press.active) return;
  // Copied and cleared before NM_CLICK goes out, so that another release arriving while the
  // handler runs finds no active press and tells no second click.
  Press press = data->press;
  data->press = Press{};
  NMITEMACTIVATE click = Activation(window, data, press.hit, press.at);
  SendNotify(window->handle, NM_CLICK, &click.hdr);
  // A press on a check box is told as a click but does not activate the item; the box itself
  // already changed when the pen went down.
  if (window->destroyed || press.hit.item < 0 || OnCheckBox(data, press.hit)) return;
  bool oneClick = (data->exStyle & LVS_EX_ONECLICKACTIVATE) != 0;
  bool secondClick = (data->exStyle & LVS_EX_TWOCLICKACTIVATE) && press.wasSelected;
  if (!oneClick && !secondClick) return;
  // Built anew after NM_CLICK, so that it carries the param the item has now.
  NMITEMACTIVATE activate = Activation(window, data, press.hit, press.at);
  SendNotify(window->handle, LVN_ITEMACTIVATE, &activate.hdr);
}

// Clears the pending press so that the pen coming up after the double tap sends no further
// NM_CLICK. An item is activated here whatever the one-click or two-click style says, while a
// check box just toggles and sends neither NM_DBLCLK nor LVN_ITEMACTIVATE.
void DoubleClickItem(const WindowPtr& window, ListViewData* data, const Hit& hit, POINT at) {
  data->press = Press{};
  TakeFocus(window);
  if (window->destroyed) return;
  if (OnCheckBox(data, hit)) {
    ToggleCheck(window, data, hit.item);
    return;
  }
  NMITEMACTIVATE twice = Activation(window, data, hit, at);
  SendNotify(window->handle, NM_DBLCLK, &twice.hdr);
  if (window->destroyed || hit.item < 0) return;
  NMITEMACTIVATE activate = Activation(window, data, hit, at);
  SendNotify(window->handle, LVN_ITEMACTIVATE, &activate.hdr);
}

// Scans the items' states, as no focused index is kept. The first match wins; an empty list or one
// without a focused item gives -1.
int32_t FocusedItem(const WindowPtr& window, ListViewData* data) {
  for (int32_t i = 0; i < Count(window, data); ++i) {
    if (StateOf(window, data, i) & LVIS_FOCUSED) return i;
  }
  return -1;
}

// Return sends NM_RETURN and then activates the focused item, and space toggles its check box;
// without a focused item both do nothing. Other keys go to KeyTarget, and the item it names
// becomes the selected and focused one.
void OnKey(const WindowPtr& window, ListViewData* data, WPARAM key) {
  int32_t focused = FocusedItem(window, data);
  if (key == VK_RETURN) {
    if (focused < 0) return;
    NMHDR header;
    SendNotify(window->handle, NM_RETURN, &header);
    if (window->destroyed) return;
    NMITEMACTIVATE activate;
    activate.iItem = focused;
    activate.lParam = ParamOf(window, data, focused);
    SendNotify(window->handle, LVN_ITEMACTIVATE, &activate.hdr);
    return;
  }
  if (key == VK_SPACE) {
    if (focused >= 0 && (data->exStyle & LVS_EX_CHECKBOXES)) ToggleCheck(window, data, focused);
    return;
  }
  // A page counts as at least one row, even when PerPage gives 0 for a very low list.
  int32_t target = KeyTarget(key, focused, Count(window, data), std::max(PerPage(window), 1));
  if (target < 0) return;
  const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
  SetItemState(window, data, target, both, both, true);
  // Handlers called by SetItemState may have destroyed the list or deleted items, so the target is
  // checked again before scrolling to it.
  if (!window->destroyed && ValidItem(window, data, target)) EnsureVisible(window, data, target);
}

// --- The header ----------------------------------------------------------------------------

struct Span {
  // The span is half open: left belongs to the column, right is the first pixel after it. Both are
  // equal for a column of width 0.
  int32_t left = 0;
  int32_t right = 0;
};

// Where a column shows on the header (and the list), in client coordinates.
Span SpanOf(const WindowPtr& list, const ListViewData* data, int32_t column) {
  // CellRect wants a row too; the top one serves, since just the horizontal edges are kept.
  RECT cell = CellRect(list, data, data->top, column);
  return Span{cell.left, cell.right};
}

// The notice holds the pointer, not a copy, so the HDITEM must live until SendNotify returns.
// Clicks pass null.
NMHEADER HeaderNotice(int32_t column, HDITEM* item) {
  NMHEADER notice;
  notice.iItem = column;
  notice.pitem = item;
  return notice;
}

// Asks the program for leave to change the width. False means that a handler answered nonzero or
// that the list is gone, and in both cases the caller must not go on tracking.
bool BeginTrack(const WindowPtr& list, ListViewData* data, int32_t column) {
  HDITEM item;
  item.mask = HDI_WIDTH;
  item.cxy = data->columns[column].width;
  NMHEADER notice = HeaderNotice(column, &item);
  return SendNotify(data->header, HDN_BEGINTRACK, &notice.hdr) == 0 && !list->destroyed;
}

// Tells the width under way without storing it; the column itself changes in EndTrack. A pen left
// of the column's left edge gives a negative width, which is told as 0.
void Track(ListViewData* data, int32_t column, int32_t width) {
  HDITEM item;
  item.mask = HDI_WIDTH;
  item.cxy = std::max(width, 0);
  NMHEADER notice = HeaderNotice(column, &item);
  SendNotify(data->header, HDN_TRACK, &notice.hdr);
}

// The order matters: HDN_ENDTRACK, then HDN_ITEMCHANGING, which refuses the width by a nonzero
// answer, then the new width is stored, then HDN_ITEMCHANGED tells it.
void EndTrack(const WindowPtr& list, ListViewData* data, int32_t column, int32_t width) {
  HWND header = data->header;
  HDITEM item;
  item.mask = HDI_WIDTH;
  item.cxy = std::max(width, 0);
  NMHEADER notice = HeaderNotice(column, &item);
  SendNotify(header, HDN_ENDTRACK, &notice.hdr);
  if (list->destroyed) return;
  if (SendNotify(header, HDN_ITEMCHANGING, &notice.hdr) != 0 || list->destroyed) return;
  // A handler may have deleted columns in the meantime, so the index is checked again before it is
  // used.
  if (column >= static_cast<int32_t>(data->columns.size())) return;
  // Taken from the item and not from the parameter: handlers had a pointer to it, so a width they
  // wrote there is the one stored.
  data->columns[column].width = item.cxy;
  Clamp(list, data);
  InvalidateRect(list->handle, nullptr, true);
  SendNotify(header, HDN_ITEMCHANGED, &notice.hdr);
}

// A column missing from the order gives the order's size, one past the last place.
int32_t PositionOf(const ListViewData* data, int32_t column) {
  auto at = std::find(data->order.begin(), data->order.end(), column);
  return static_cast<int32_t>(at - data->order.begin());
}

bool BeginDrag(const WindowPtr& list, ListViewData* data, int32_t column) {
  HDITEM item;
  item.mask = HDI_ORDER;
  item.iOrder = PositionOf(data, column);
  NMHEADER notice = HeaderNotice(column, &item);
  return SendNotify(data->header, HDN_BEGINDRAG, &notice.hdr) == 0 && !list->destroyed;
}

// The position is the place in the finished order, because the column is taken out before it is
// put back. With order 0, 1, 2, dropping column 0 at position 2 leaves 1, 2 and then gives 1, 2,
// 0. The clamp to size - 1 is therefore the end of the shortened order.
void Drop(const WindowPtr& list, ListViewData* data, int32_t column, int32_t position) {
  HDITEM item;
  item.mask = HDI_ORDER;
  item.iOrder = std::clamp(position, 0, static_cast<int32_t>(data->order.size()) - 1);
  NMHEADER notice = HeaderNotice(column, &item);
  if (SendNotify(data->header, HDN_ENDDRAG, &notice.hdr) != 0 || list->destroyed) return;
  if (column >= static_cast<int32_t>(data->columns.size())) return;
  std::erase(data->order, column);
  data->order.insert(data->order.begin() + item.iOrder, column);
  InvalidateRect(list->handle, nullptr, true);
}

// The column whose right border the point is on (the last such), -1 for none.
int32_t DividerAt(const WindowPtr& list, const ListViewData* data, int32_t x) {
  // Later columns overwrite earlier ones so that a column of width 0 can be pulled open again:
  // with widths 50 and 0 both borders are at 50, and a pen at 52 takes the second column.
  int32_t found = -1;
  for (int32_t column : data->order) {
    if (std::abs(SpanOf(list, data, column).right - x) <= kDividerSlop) found = column;
  }
  return found;
}

// The right edge is excluded, so a border pixel belongs to the next column and a column of width 0
// is never found. HitTest uses this for the list's rows too.
int32_t ColumnAt(const WindowPtr& list, const ListViewData* data, int32_t x) {
  for (int32_t column : data->order) {
    Span span = SpanOf(list, data, column);
    if (x >= span.left && x < span.right) return column;
  }
  return -1;
}

// The place in the order a column dropped at the point takes.
int32_t DropPosition(const WindowPtr& list, const ListViewData* data, int32_t x) {
  // Dropping on a column takes its place. With three columns 50 wide starting at 0, x = 70 gives
  // 1; x = 200 is past them all and gives 3 - 1 = 2, the last place.
  int32_t position = 0;
  for (int32_t column : data->order) {
    if (x < SpanOf(list, data, column).right) return position;
    ++position;
  }
  return position - 1;
}

// A column of -1 in the press means idle. A press that misses or is refused leaves it so, and the
// moves and the release that follow do nothing.
LRESULT OnHeaderInput(const WindowPtr& header, const WindowPtr& list, ListViewData* data,
                      UINT message, LPARAM position) {
  HeaderPress& press = data->headerPress;
  int32_t x = GET_X_LPARAM(position);
  switch (message) {
    case WM_LBUTTONDOWN: {
      press = HeaderPress{};
      // Borders are tried before columns because the zone around a border overlaps the columns on
      // both sides.
      int32_t divider = DividerAt(list, data, x);
      if (divider >= 0) {
        if (!BeginTrack(list, data, divider)) return 0;
        press.tracking = true;
      }
      press.column = divider >= 0 ? divider : ColumnAt(list, data, x);
      press.startX = x;
      // Capture brings the moves and the release here even when the pen leaves the header.
      if (press.column >= 0) SetCapture(header->handle);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (press.column < 0) return 0;
      if (press.tracking) {
        // The width is the pen's distance from the column's left edge: a column starting at 100
        // with the pen at 180 is told as 80.
        Track(data, press.column, x - SpanOf(list, data, press.column).left);
      } else if (!press.dragging && (data->exStyle & LVS_EX_HEADERDRAGDROP) &&
                 std::abs(x - press.startX) > kDragThreshold) {
        press.dragging = BeginDrag(list, data, press.column);
        if (!press.dragging) press.column = -1;  // refused: neither a drag nor a click
      }
      return 0;
    case WM_LBUTTONUP: {
      // Copied before the capture is released, since HeaderProc wipes headerPress on
      // WM_CAPTURECHANGED and the press would be lost.
      HeaderPress ended = press;
      press = HeaderPress{};
      if (GetCapture() == header->handle) ReleaseCapture();
      if (ended.column < 0 || list->destroyed) return 0;
      if (ended.tracking) {
        EndTrack(list, data, ended.column, x - SpanOf(list, data, ended.column).left);
      } else if (ended.dragging) {
        Drop(list, data, ended.column, DropPosition(list, data, x));
      } else {
        // Neither tracked nor dragged, so it is a click on the column that was pressed, wherever
        // the pen came up.
        NMHEADER click = HeaderNotice(ended.column, nullptr);
        SendNotify(header->handle, HDN_ITEMCLICK, &click.hdr);
      }
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace

// Outside the client area the flags give the directions, combined at a corner, and no item. Inside
// it, a point on the header, below the last item or beside the columns keeps the default
// LVHT_NOWHERE.
Hit HitTest(const WindowPtr& window, const ListViewData* data, POINT point, bool subItems) {
  Hit hit;
  SIZE client = ClientSize(*window);
  UINT outside = 0;
  if (point.y < 0) outside |= LVHT_ABOVE;
  if (point.y >= client.cy) outside |= LVHT_BELOW;
  if (point.x < 0) outside |= LVHT_TOLEFT;
  if (point.x >= client.cx) outside |= LVHT_TORIGHT;
  if (outside) {
    hit.flags = outside;
    return hit;
  }
  if (point.y < HeaderHeight(window)) return hit;
  // Rows count from the first visible item: with top 5, a point in the third row under the header
  // is item 5 + 2 = 7.
  int32_t item = data->top + (point.y - HeaderHeight(window)) / kListRowHeight;
  int32_t column = ColumnAt(window, data, point.x);
  if (!ValidItem(window, data, item) || column < 0) return hit;
  // Without full-row select, a point beyond column 0 counts as a miss unless the caller asks for
  // sub-items; taps do not ask.
  if (!subItems && column != 0 && !(data->exStyle & LVS_EX_FULLROWSELECT)) return hit;
  hit.item = item;
  hit.subItem = column;
  bool onCheckBox = column == 0 && (data->exStyle & LVS_EX_CHECKBOXES) &&
                    point.x < SpanOf(window, data, 0).left + kCheckBoxWidth;
  hit.flags = onCheckBox ? LVHT_ONITEMSTATEICON : LVHT_ONITEMLABEL;
  return hit;
}

LRESULT OnListInput(const WindowPtr& window, ListViewData* data, UINT message, WPARAM wParam,
                    LPARAM lParam) {
  POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (message) {
    case WM_LBUTTONDOWN:
      PressItem(window, data, HitTest(window, data, at, false), at);
      return 0;
    case WM_LBUTTONUP:
      ReleaseItem(window, data);
      return 0;
    case WM_LBUTTONDBLCLK:
      DoubleClickItem(window, data, HitTest(window, data, at, false), at);
      return 0;
    case WM_KEYDOWN:
      OnKey(window, data, wParam);
      return 0;
    default:
      return 0;
  }
}

}  // namespace plat::winimpl::listview

namespace plat::winimpl {

using namespace listview;

namespace {

// The item and column a driver's tap names, with the point it is told at (the cell's centre).
Hit NamedHit(const WindowPtr& window, ListViewData* data, int32_t item, int32_t subItem, UINT flags,
             POINT* at) {
  // Scrolling comes first, since it moves the cell whose rectangle is read next.
  EnsureVisible(window, data, item);
  RECT cell = CellRect(window, data, item, subItem);
  *at = POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
  Hit hit;
  hit.item = item;
  hit.subItem = subItem;
  hit.flags = flags;
  return hit;
}

// The driver's tap (or double tap) on a cell or its check box, once the row is scrolled into
// view.
bool TapNamed(HWND list, int32_t item, int32_t subItem, UINT flags, bool twice) {
  WindowPtr window;
  ListViewData* data = ListOf(list, &window);
  if (!data || !ValidItem(window, data, item)) return false;
  POINT at;
  Hit hit = NamedHit(window, data, item, subItem, flags, &at);
  // Same order as with the pen, so a double tap sends NM_CLICK before NM_DBLCLK. The hit was built
  // without HitTest, so a sub-item can be tapped even without full-row select.
  PressItem(window, data, hit, at);
  if (!window->destroyed) ReleaseItem(window, data);
  if (twice && !window->destroyed) DoubleClickItem(window, data, hit, at);
  return true;
}

bool HasColumn(const ListViewData* data, int32_t column) {
  return data && data->header && column >= 0 && column < static_cast<int32_t>(data->columns.size());
}

}  // namespace

LRESULT HeaderProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr header = LookupOwn(handle);
  WindowPtr list;
  // The header's state lives in its parent list's data; without that, messages get the default
  // handling.
  ListViewData* data = header ? ListOf(header->parent, &list) : nullptr;
  if (!data) return DefWindowProc(handle, message, wParam, lParam);
  int32_t index = static_cast<int32_t>(static_cast<intptr_t>(wParam));
  auto* order = reinterpret_cast<int32_t*>(lParam);
  int32_t columns = static_cast<int32_t>(data->columns.size());
  switch (message) {
    case HDM_GETITEMCOUNT:
      return columns;
    case HDM_GETITEMRECT: {
      RECT* rect = reinterpret_cast<RECT*>(lParam);
      if (!rect || !HasColumn(data, index)) return 0;
      Span span = SpanOf(list, data, index);
      *rect = RECT{span.left, 0, span.right, kListHeaderHeight};
      return 1;
    }
    case HDM_ORDERTOINDEX:
      // Turns a place in the shown order into a column index; a place out of range is handed back
      // unchanged.
      return index >= 0 && index < columns ? data->order[index] : index;
    case HDM_GETORDERARRAY:
    case HDM_SETORDERARRAY:
      // Passed on to the list, so that the order is read and set in one place.
      return SendMessage(
          list->handle,
          message == HDM_GETORDERARRAY ? LVM_GETCOLUMNORDERARRAY : LVM_SETCOLUMNORDERARRAY, wParam,
          reinterpret_cast<LPARAM>(order));
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      return OnHeaderInput(header, list, data, message, lParam);
    case WM_CAPTURECHANGED:
      data->headerPress = HeaderPress{};  // a press the header lost before the pen came up
      return 0;
    default:
      return DefWindowProc(handle, message, wParam, lParam);
  }
}

bool ListViewTapItem(HWND list, int32_t item, int32_t subItem) {
  return TapNamed(list, item, subItem, LVHT_ONITEMLABEL, false);
}

bool ListViewDoubleTapItem(HWND list, int32_t item, int32_t subItem) {
  return TapNamed(list, item, subItem, LVHT_ONITEMLABEL, true);
}

bool ListViewTapCheckBox(HWND list, int32_t item) {
  WindowPtr window;
  ListViewData* data = ListOf(list, &window);
  // Refused here, because without the style the tap would be taken as a press on the item and
  // select it.
  if (!data || !(data->exStyle & LVS_EX_CHECKBOXES)) return false;
  return TapNamed(list, item, 0, LVHT_ONITEMSTATEICON, false);
}

// Sends the click notice directly, without going through a header press.
bool ListViewTapHeader(HWND list, int32_t column) {
  WindowPtr window;
  ListViewData* data = ListOf(list, &window);
  if (!HasColumn(data, column)) return false;
  NMHEADER click = HeaderNotice(column, nullptr);
  SendNotify(data->header, HDN_ITEMCLICK, &click.hdr);
  return true;
}

// False means there is no such column or no header. A drag the program refuses still returns true,
// with the width unchanged.
bool ListViewDragColumn(HWND list, int32_t column, int32_t width) {
  WindowPtr window;
  ListViewData* data = ListOf(list, &window);
  if (!HasColumn(data, column)) return false;
  if (!BeginTrack(window, data, column)) return true;
  Track(data, column, width);
  if (!window->destroyed) EndTrack(window, data, column, width);
  return true;
}

// Needs the same style as a drag by pen. A refused move also returns true, and Drop brings a
// position out of range to the nearest end.
bool ListViewMoveColumn(HWND list, int32_t column, int32_t position) {
  WindowPtr window;
  ListViewData* data = ListOf(list, &window);
  if (!HasColumn(data, column) || !(data->exStyle & LVS_EX_HEADERDRAGDROP)) return false;
  if (BeginDrag(window, data, column)) Drop(window, data, column, position);
  return true;
}

}  // namespace plat::winimpl
