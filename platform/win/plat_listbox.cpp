// List boxes (single selection) and the item list they share with combo boxes.
#include <algorithm>

#include "platform/win/plat_controls_internal.h"

namespace plat::winimpl {

// A negative index means "no fixed place": the item goes to the end, or with sorted to its
// alphabetical place. The selection is a position, so it moves along with its item.
int32_t ListItems::Insert(intptr_t index, const char* text, bool sorted) {
  Item item;
  item.text = text ? text : "";
  if (index < 0) {
    index = Count();
    if (sorted) {
      // upper_bound places a new item after equal ones: "b" added to "a", "B", "c" lands at 2. The
      // search relies on the items already being in this case-blind order.
      auto at = std::upper_bound(
          items.begin(), items.end(), item,
          [](const Item& a, const Item& b) { return CompareNoCase(a.text, b.text) < 0; });
      index = at - items.begin();
    }
  }
  // An index equal to the count is allowed and appends.
  if (index > Count()) return -1;
  items.insert(items.begin() + index, std::move(item));
  // With item 2 selected, inserting at 0, 1 or 2 makes the selection 3. No selection (-1) stays
  // -1, since index is not negative here.
  if (selection >= index) ++selection;
  return static_cast<int32_t>(index);
}

bool ListItems::Erase(WPARAM index) {
  if (!Valid(index)) return false;
  int32_t at = static_cast<int32_t>(index);
  items.erase(items.begin() + at);
  // Removing the selected item leaves nothing selected instead of passing the selection to a
  // neighbour.
  if (selection == at) {
    selection = -1;
  } else if (selection > at) {
    --selection;
  }
  return true;
}

// Searches in a circle from the item after start, so start itself is tried last: with 5 items and
// start 3 the order is 4, 0, 1, 2, 3. An invalid start begins at 0. Repeating the call with the
// last result steps through the matches.
int32_t ListItems::Find(WPARAM start, const char* text, bool exact) const {
  if (!text) return -1;
  std::string wanted = text;
  int32_t count = Count();
  int32_t first = Valid(start) ? static_cast<int32_t>(start) + 1 : 0;
  for (int32_t step = 0; step < count; ++step) {
    int32_t index = (first + step) % count;
    const std::string& item = items[index].text;
    bool match =
        exact ? EqualsNoCase(item, wanted)
              : item.size() >= wanted.size() && EqualsNoCase(item.substr(0, wanted.size()), wanted);
    if (match) return index;
  }
  return -1;
}

// Works out where a key moves the selection; -1 means the key moves nothing. With no selection (at
// is -1), both Up and Down give 0.
int32_t KeyTarget(WPARAM key, int32_t at, int32_t count, int32_t perPage) {
  int32_t last = count - 1;
  if (last < 0) return -1;
  switch (key) {
    case VK_UP:
      return std::max(at - 1, 0);
    case VK_DOWN:
      return std::min(at + 1, last);
    case VK_PRIOR:
      // A page step is one less than a page, so one row stays as overlap: from 10 with 5 per page,
      // Page Up gives 6 and Page Down 14.
      return perPage > 0 ? std::max(at - perPage + 1, 0) : -1;
    case VK_NEXT:
      return perPage > 0 ? std::min(std::max(at, 0) + perPage - 1, last) : -1;
    case VK_HOME:
      return 0;
    case VK_END:
      return last;
    default:
      return -1;
  }
}

// Leaves the old selection alone when nothing matches. It does not scroll; the caller does that.
int32_t ListItems::SelectPrefix(WPARAM start, const char* text) {
  int32_t index = Find(start, text, false);
  if (index >= 0) selection = index;
  return index;
}

// The limit handed to CopyText comes from the text, not from the buffer, so the buffer must have
// room for TextLength plus one byte.
LRESULT ListItems::CopyItemText(WPARAM index, LPARAM buffer) const {
  if (!Valid(index) || !buffer) return -1;
  const std::string& text = items[index].text;
  return CopyText(text, text.size() + 1, buffer);
}

LRESULT ListItems::TextLength(WPARAM index) const {
  return Valid(index) ? static_cast<LRESULT>(items[index].text.size()) : -1;
}

// A stored value of -1 looks the same as the answer for an invalid index.
LRESULT ListItems::Data(WPARAM index) const {
  return Valid(index) ? items[index].data : -1;
}

LRESULT ListItems::SetData(WPARAM index, LPARAM data) {
  if (!Valid(index)) return -1;
  items[index].data = data;
  return 1;
}

void ListItems::Describe(std::string& below) const {
  for (size_t i = 0; i < items.size(); ++i) {
    below += "item " + std::to_string(i) + " " + QuoteText(items[i].text) +
             " data=" + std::to_string(items[i].data) +
             (static_cast<int32_t>(i) == selection ? " selected" : "") + "\n";
  }
}

namespace {

struct ListBoxData : ControlData {
  ListItems list;
  // Index of the item drawn in the first row.
  int32_t top = 0;
  bool pressed = false;
  // Selection at button down, compared at button up to decide whether to notify.
  int32_t selectionBeforePress = -1;

  void Describe(HWND, std::string& line, std::string& below) override {
    line += " items=" + std::to_string(list.Count()) + " sel=" + std::to_string(list.selection);
    list.Describe(below);
  }
};

// Counts whole rows and is at least 1, so the scrolling sums also work in a window lower than one
// row.
int32_t PerPage(const WindowPtr& window) {
  return std::max(1, ClientSize(*window).cy / kListBoxItemHeight);
}

// Scrolls as little as needed: with 5 rows and top 0, item 7 gives top 3. The final clamp brings
// top to 0 for an empty list.
void ShowItem(const WindowPtr& window, ListBoxData* data, int32_t index) {
  if (index < data->top) data->top = index;
  if (index >= data->top + PerPage(window)) data->top = index - PerPage(window) + 1;
  data->top = std::clamp(data->top, 0, std::max(0, data->list.Count() - 1));
}

int32_t ItemAt(const ListBoxData* data, LPARAM position) {
  int32_t y = GET_Y_LPARAM(position);
  // Division rounds towards zero, so without this test a point just above the client area would
  // count as the top row.
  if (y < 0) return -1;
  int32_t index = data->top + y / kListBoxItemHeight;
  return data->list.Valid(static_cast<WPARAM>(index)) ? index : -1;
}

void NotifySelection(const WindowPtr& window, int32_t before, int32_t after) {
  if (before != after && (window->style & LBS_NOTIFY)) SendCommand(window->handle, LBN_SELCHANGE);
}

}  // namespace

LRESULT ListBoxProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = LookupOwn(handle);
  // The list data exists from WM_NCCREATE on; a message without it goes to the default procedure.
  if (message == WM_NCCREATE) AttachControl<ListBoxData>(window);
  ListBoxData* data = ControlOf<ListBoxData>(window);
  if (!data) return DefWindowProc(handle, message, wParam, lParam);
  ListItems& list = data->list;
  const char* text = reinterpret_cast<const char*>(lParam);
  switch (message) {
    case LB_ADDSTRING:
      return list.Insert(-1, text, (window->style & LBS_SORT) != 0);
    case LB_INSERTSTRING: {
      auto index = static_cast<intptr_t>(wParam);
      return list.Insert(index < 0 ? list.Count() : index, text, false);
    }
    case LB_DELETESTRING:
      return list.Erase(wParam) ? list.Count() : LB_ERR;
    case LB_RESETCONTENT:
      list.items.clear();
      list.selection = -1;
      data->top = 0;
      return 0;
    case LB_GETCOUNT:
      return list.Count();
    case LB_GETCURSEL:
      return list.selection;
    case LB_SETCURSEL:
      // Clearing with -1 also ends in the LB_ERR below, so that answer does not tell a cleared
      // selection from a bad index.
      if (static_cast<intptr_t>(wParam) == -1) list.selection = -1;
      if (!list.Valid(wParam)) return LB_ERR;
      list.selection = static_cast<int32_t>(wParam);
      ShowItem(window, data, list.selection);
      return list.selection;
    case LB_GETSEL:
      return list.Valid(wParam) ? (static_cast<int32_t>(wParam) == list.selection ? 1 : 0) : LB_ERR;
    case LB_GETTEXT:
      return list.CopyItemText(wParam, lParam);
    case LB_GETTEXTLEN:
      return list.TextLength(wParam);
    case LB_GETITEMDATA:
      return list.Data(wParam);
    case LB_SETITEMDATA:
      return list.SetData(wParam, lParam);
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return list.Find(wParam, text, message == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      int32_t index = list.SelectPrefix(wParam, text);
      if (index >= 0) ShowItem(window, data, index);
      return index;
    }
    case LB_GETTOPINDEX:
      return data->top;
    case LB_SETTOPINDEX:
      if (!list.Valid(wParam)) return LB_ERR;
      data->top = static_cast<int32_t>(wParam);
      return 0;
    case LB_GETITEMHEIGHT:
      return kListBoxItemHeight;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      SendCommand(handle, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      SendCommand(handle, LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN: {
      if (!IsDescendant(handle, GetFocus())) SetFocus(handle);
      // SetFocus runs focus handlers, which may destroy this window.
      if (window->destroyed) return 0;
      data->pressed = true;
      data->selectionBeforePress = list.selection;
      int32_t index = ItemAt(data, lParam);
      // Press and drag change the selection silently; the parent hears of it once, at button up.
      if (index >= 0) list.selection = index;
      return 0;
    }
    case WM_MOUSEMOVE:
      if (data->pressed && (wParam & MK_LBUTTON) && ItemAt(data, lParam) >= 0) {
        list.selection = ItemAt(data, lParam);
      }
      return 0;
    case WM_LBUTTONUP:
      if (data->pressed) {
        // Cleared before notifying, so code run by the notification finds the press already over.
        data->pressed = false;
        NotifySelection(window, data->selectionBeforePress, list.selection);
      }
      return 0;
    case WM_LBUTTONDBLCLK:
      if (window->style & LBS_NOTIFY) SendCommand(handle, LBN_DBLCLK);
      return 0;
    case WM_KEYDOWN: {
      int32_t target = KeyTarget(wParam, list.selection, list.Count(), PerPage(window));
      // Other keys and an empty list end here.
      if (target < 0) return 0;
      int32_t before = list.selection;
      list.selection = target;
      ShowItem(window, data, target);
      // Sent last, so a handler already sees the new selection and top index.
      NotifySelection(window, before, target);
      return 0;
    }
    default:
      return DefWindowProc(handle, message, wParam, lParam);
  }
}

// Start -1 makes the search begin at item 0; the match is on the whole text, ignoring case.
int32_t ListBoxFindItem(HWND list, const std::string& text) {
  ListBoxData* data = ControlOf<ListBoxData>(list);
  return data ? data->list.Find(static_cast<WPARAM>(-1), text.c_str(), true) : -1;
}

// Chooses an item by sending a real click, so focus, selection and notification take the same path
// as for a user.
bool ListBoxChoose(HWND list, int32_t index) {
  WindowPtr window = LookupOwn(list);
  ListBoxData* data = ControlOf<ListBoxData>(window);
  if (!data || !data->list.Valid(static_cast<WPARAM>(index))) return false;
  // The row must be in view first, because the click position is counted from top: item 7 with top
  // 3 is clicked in the middle of the fifth row.
  ShowItem(window, data, index);
  LPARAM at = MAKELPARAM(
      static_cast<uint32_t>(ClientSize(*window).cx / 2),
      static_cast<uint32_t>((index - data->top) * kListBoxItemHeight + kListBoxItemHeight / 2));
  SendMessage(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  if (!window->destroyed) SendMessage(list, WM_LBUTTONUP, 0, at);
  return true;
}

}  // namespace plat::winimpl
