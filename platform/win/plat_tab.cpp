// Tab control: tabs with texts and data, the current tab, and the notifications of a tap, in
// which the parent may refuse the change.
#include <algorithm>

#include "platform/win/plat_controls_internal.h"

namespace plat::winimpl {

namespace {

// Keeps a list of tabs and the index of the current one, -1 for none. TabProc serves the messages
// that edit the list and moves the selection along with its tab. TabTap plays a pen tap: it asks
// the parent with TCN_SELCHANGING, changes the selection, then reports TCN_SELCHANGE. Tab
// positions are computed from text lengths at this fixed character width, so no font is measured.
constexpr int32_t kTabCharWidth = 6;

struct Tab {
  std::string text;
  LPARAM param = 0;
  int32_t image = -1;
};

struct TabData : ControlData {
  std::vector<Tab> tabs;
  int32_t selection = -1;

  int32_t Count() const { return static_cast<int32_t>(tabs.size()); }
  bool Valid(int32_t index) const { return index >= 0 && index < Count(); }

  void Describe(HWND, std::string& line, std::string& below) override {
    line += " tabs=" + std::to_string(tabs.size()) + " sel=" + std::to_string(selection);
    for (size_t i = 0; i < tabs.size(); ++i) {
      below += "tab " + std::to_string(i) + " " + QuoteText(tabs[i].text) +
               (static_cast<int32_t>(i) == selection ? " selected" : "") + "\n";
    }
  }
};

// Fills only the fields the caller's mask names; text also needs a buffer with a positive size.
void CopyTab(const Tab& tab, TCITEM* out) {
  if ((out->mask & TCIF_TEXT) && out->pszText && out->cchTextMax > 0) {
    CopyText(tab.text, static_cast<WPARAM>(out->cchTextMax),
             reinterpret_cast<LPARAM>(out->pszText));
  }
  if (out->mask & TCIF_PARAM) out->lParam = tab.param;
  if (out->mask & TCIF_IMAGE) out->iImage = tab.image;
}

void StoreTab(const TCITEM* in, Tab* tab) {
  // A null text leaves the tab's present text as it is, as does a mask without TCIF_TEXT.
  if ((in->mask & TCIF_TEXT) && in->pszText) tab->text = in->pszText;
  if (in->mask & TCIF_PARAM) tab->param = in->lParam;
  if (in->mask & TCIF_IMAGE) tab->image = in->iImage;
}

}  // namespace

LRESULT TabProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = LookupOwn(handle);
  if (message == WM_NCCREATE) AttachControl<TabData>(window);
  TabData* data = ControlOf<TabData>(window);
  if (!data) return DefWindowProc(handle, message, wParam, lParam);
  int32_t index = static_cast<int32_t>(static_cast<intptr_t>(wParam));
  TCITEM* item = reinterpret_cast<TCITEM*>(lParam);
  switch (message) {
    case TCM_GETITEMCOUNT:
      return data->Count();
    case TCM_INSERTITEM: {
      if (!item || index < 0) return -1;
      Tab tab;
      StoreTab(item, &tab);
      // An index past the end appends, and the answer is the place really used.
      int32_t at = std::min(index, data->Count());
      data->tabs.insert(data->tabs.begin() + at, tab);
      // The count already includes the new tab, so the first tab of an empty control becomes
      // current. Otherwise the selection stays on the same tab: with tab 1 current, inserting at 0
      // makes it 2.
      if (data->selection < 0 && data->Count() == 1) {
        data->selection = 0;
      } else if (data->selection >= at) {
        ++data->selection;
      }
      return at;
    }
    case TCM_GETITEM:
      if (!item || !data->Valid(index)) return 0;
      CopyTab(data->tabs[index], item);
      return 1;
    case TCM_SETITEM:
      if (!item || !data->Valid(index)) return 0;
      StoreTab(item, &data->tabs[index]);
      return 1;
    case TCM_DELETEITEM:
      if (!data->Valid(index)) return 0;
      data->tabs.erase(data->tabs.begin() + index);
      // Deleting the current tab leaves none selected, with no neighbour chosen; deleting an
      // earlier one moves the index down by one.
      if (data->selection == index) {
        data->selection = -1;
      } else if (data->selection > index) {
        --data->selection;
      }
      return 1;
    case TCM_DELETEALLITEMS:
      data->tabs.clear();
      data->selection = -1;
      return 1;
    case TCM_GETCURSEL:
      return data->selection;
    case TCM_SETCURSEL: {
      if (!data->Valid(index)) return -1;
      int32_t previous = data->selection;
      // Sets the selection without notifying the parent; the notifications come from TabTap alone.
      data->selection = index;
      return previous;
    }
    case TCM_GETITEMRECT: {
      RECT* rect = reinterpret_cast<RECT*>(lParam);
      if (!rect || !data->Valid(index)) return 0;
      int32_t left = 0;
      for (int32_t i = 0; i <= index; ++i) {
        // Each tab is 6 per character plus 12, at least 40 wide, and starts where the one before
        // ends. Texts of 3 and 10 characters give 40 (30 raised) and 72, so the second tab spans
        // 40 to 112.
        int32_t width =
            std::max(40, static_cast<int32_t>(data->tabs[i].text.size()) * kTabCharWidth + 12);
        if (i == index) *rect = RECT{left, 0, left + width, kTabHeight};
        left += width;
      }
      return 1;
    }
    case TCM_ADJUSTRECT: {
      RECT* rect = reinterpret_cast<RECT*>(lParam);
      if (!rect) return 0;
      // With wParam 0 a window rectangle shrinks to the page area below the tabs; otherwise a page
      // area grows to the window rectangle around it, by the same amounts.
      int32_t sign = wParam ? -1 : 1;
      rect->left += sign * 2;
      rect->right -= sign * 2;
      rect->bottom -= sign * 2;
      rect->top += sign * (kTabHeight + 2);
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
      SetFocus(handle);
      return 0;
    default:
      return DefWindowProc(handle, message, wParam, lParam);
  }
}

// True means the tap reached a valid tab, even if the parent refused the change or the tab was
// already current; false means no such tab or control on this thread.
bool TabTap(HWND tab, int32_t index) {
  WindowPtr window = LookupOwn(tab);
  TabData* data = ControlOf<TabData>(window);
  if (!data || !data->Valid(index)) return false;
  SendMessage(tab, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  // The press sets the focus, and handlers it runs may destroy the window, so this is checked
  // before the data is read again.
  if (window->destroyed || index == data->selection) return true;
  NMHDR changing;
  // A nonzero answer is the parent's refusal and leaves the selection alone.
  if (SendNotify(tab, TCN_SELCHANGING, &changing) != 0 || window->destroyed) return true;
  // The parent may have deleted tabs while handling the notification, so the index is checked
  // again.
  if (!data->Valid(index)) return true;
  // Stored before TCN_SELCHANGE, so a parent asking for TCM_GETCURSEL in its handler gets the new
  // tab.
  data->selection = index;
  NMHDR changed;
  SendNotify(tab, TCN_SELCHANGE, &changed);
  return true;
}

}  // namespace plat::winimpl
