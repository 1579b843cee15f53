// Combo boxes: items with data, sorted insertion, the selection, the list part (id 1000) and
// the edit part (id 1001) of a drop-down combo, and the notifications of a choice.
#include <algorithm>

#include "platform/win/plat_controls_internal.h"

namespace plat::winimpl {

namespace {

struct ComboItem {
  std::string text;
  intptr_t data = 0;
};

struct ComboData : ControlData {
  std::vector<ComboItem> items;
  int32_t selection = -1;
  bool dropped = false;
  HWND list = 0;
  HWND edit = 0;
  bool settingEdit = false;  // the program sets the edit part: no edit notifications

  int32_t Count() const { return static_cast<int32_t>(items.size()); }
  bool Valid(WPARAM index) const {
    return static_cast<intptr_t>(index) >= 0 && static_cast<intptr_t>(index) < Count();
  }

  void Describe(HWND, std::string& line, std::string& below) override {
    line += " items=" + std::to_string(items.size()) + " sel=" + std::to_string(selection);
    for (size_t i = 0; i < items.size(); ++i) {
      below += "item " + std::to_string(i) + " " + QuoteText(items[i].text) +
               " data=" + std::to_string(items[i].data) +
               (static_cast<int32_t>(i) == selection ? " selected" : "") + "\n";
    }
  }
};

uint32_t KindOf(const WindowPtr& window) {
  return window->style & 0x3;
}

void SetEditText(ComboData* data, const std::string& text) {
  if (!data->edit) return;
  data->settingEdit = true;
  SetWindowText(data->edit, text.c_str());
  data->settingEdit = false;
}

// Shows the selected item's text (or none) in the combo box.
void ShowSelection(const WindowPtr& window, ComboData* data) {
  std::string text = data->selection >= 0 ? data->items[data->selection].text : std::string();
  if (data->edit) {
    SetEditText(data, text);
  } else {
    window->text = text;
  }
}

int32_t Find(const ComboData* data, WPARAM start, const char* text, bool exact) {
  if (!text) return static_cast<int32_t>(CB_ERR);
  std::string wanted = text;
  int32_t count = data->Count();
  int32_t first = static_cast<intptr_t>(start) < 0 || static_cast<intptr_t>(start) >= count
                      ? 0
                      : static_cast<int32_t>(start) + 1;
  for (int32_t step = 0; step < count; ++step) {
    int32_t index = (first + step) % count;
    const std::string& item = data->items[index].text;
    bool match =
        exact ? EqualsNoCase(item, wanted)
              : item.size() >= wanted.size() && EqualsNoCase(item.substr(0, wanted.size()), wanted);
    if (match) return index;
  }
  return static_cast<int32_t>(CB_ERR);
}

int32_t Insert(const WindowPtr& window, ComboData* data, int32_t index, const char* text) {
  ComboItem item;
  item.text = text ? text : "";
  if (index < 0) {
    index = data->Count();
    if (window->style & CBS_SORT) {
      auto at = std::upper_bound(
          data->items.begin(), data->items.end(), item,
          [](const ComboItem& a, const ComboItem& b) { return CompareNoCase(a.text, b.text) < 0; });
      index = static_cast<int32_t>(at - data->items.begin());
    }
  }
  if (index > data->Count()) return static_cast<int32_t>(CB_ERR);
  data->items.insert(data->items.begin() + index, item);
  if (data->selection >= index) ++data->selection;
  return index;
}

void Drop(const WindowPtr& window, ComboData* data, bool open) {
  if (data->dropped == open) return;
  data->dropped = open;
  SendCommand(window->handle, open ? CBN_DROPDOWN : CBN_CLOSEUP);
}

}  // namespace

LRESULT ComboProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = LookupOwn(handle);
  if (message == WM_NCCREATE) AttachControl<ComboData>(window);
  ComboData* data = ControlOf<ComboData>(window);
  if (!data) return DefWindowProc(handle, message, wParam, lParam);
  switch (message) {
    case WM_CREATE: {
      SIZE size = ClientSize(*window);
      if (KindOf(window) != CBS_DROPDOWNLIST) {
        data->edit = CreateWindowEx(0, kEditClass, window->text.c_str(),
                                    WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, size.cx,
                                    std::min<int32_t>(size.cy, 20), handle,
                                    static_cast<HMENU>(kComboEditId), window->instance, nullptr);
        if (WindowPtr edit = Lookup(data->edit)) edit->part = true;
      }
      data->list = CreateWindowEx(0, kComboListClass, "", WS_CHILD, 0, 20, size.cx,
                                  std::max<int32_t>(size.cy - 20, 0), handle,
                                  static_cast<HMENU>(kComboListId), window->instance, nullptr);
      if (WindowPtr list = Lookup(data->list)) list->part = true;
      return data->list ? 0 : -1;
    }
    case WM_SETTEXT: {
      const char* text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      if (data->edit) {
        SetEditText(data, text);
        return 1;
      }
      int32_t index = Find(data, static_cast<WPARAM>(-1), text, true);
      if (index < 0) return CB_ERR;
      data->selection = index;
      ShowSelection(window, data);
      return 1;
    }
    case WM_GETTEXT:
      return data->edit ? SendMessage(data->edit, WM_GETTEXT, wParam, lParam)
                        : CopyText(window->text, wParam, lParam);
    case WM_GETTEXTLENGTH:
      return data->edit ? SendMessage(data->edit, WM_GETTEXTLENGTH, 0, 0)
                        : static_cast<LRESULT>(window->text.size());
    case WM_COMMAND: {
      HWND from = static_cast<HWND>(lParam);
      uint16_t code = HIWORD(wParam);
      if (from && from == data->edit) {
        if (code == EN_UPDATE && !data->settingEdit) SendCommand(handle, CBN_EDITUPDATE);
        if (code == EN_CHANGE && !data->settingEdit) SendCommand(handle, CBN_EDITCHANGE);
        if (code == EN_SETFOCUS) SendCommand(handle, CBN_SETFOCUS);
        if (code == EN_KILLFOCUS && !IsDescendant(handle, GetFocus())) {
          SendCommand(handle, CBN_KILLFOCUS);
        }
      }
      return 0;
    }
    case CB_ADDSTRING:
      return Insert(window, data, -1, reinterpret_cast<const char*>(lParam));
    case CB_INSERTSTRING:
      return Insert(
          window, data,
          static_cast<intptr_t>(wParam) < 0 ? data->Count() : static_cast<int32_t>(wParam),
          reinterpret_cast<const char*>(lParam));
    case CB_DELETESTRING: {
      if (!data->Valid(wParam)) return CB_ERR;
      int32_t index = static_cast<int32_t>(wParam);
      data->items.erase(data->items.begin() + index);
      if (data->selection == index) {
        data->selection = -1;
        ShowSelection(window, data);
      } else if (data->selection > index) {
        --data->selection;
      }
      return data->Count();
    }
    case CB_RESETCONTENT:
      data->items.clear();
      data->selection = -1;
      ShowSelection(window, data);
      return 0;
    case CB_GETCOUNT:
      return data->Count();
    case CB_GETCURSEL:
      return data->selection;
    case CB_SETCURSEL:
      if (!data->Valid(wParam)) {
        data->selection = -1;
        ShowSelection(window, data);
        return CB_ERR;
      }
      data->selection = static_cast<int32_t>(wParam);
      ShowSelection(window, data);
      return data->selection;
    case CB_GETLBTEXT:
      if (!data->Valid(wParam) || !lParam) return CB_ERR;
      return CopyText(data->items[wParam].text, data->items[wParam].text.size() + 1, lParam);
    case CB_GETLBTEXTLEN:
      return data->Valid(wParam) ? static_cast<LRESULT>(data->items[wParam].text.size()) : CB_ERR;
    case CB_GETITEMDATA:
      return data->Valid(wParam) ? data->items[wParam].data : CB_ERR;
    case CB_SETITEMDATA:
      if (!data->Valid(wParam)) return CB_ERR;
      data->items[wParam].data = lParam;
      return 1;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return Find(data, wParam, reinterpret_cast<const char*>(lParam),
                  message == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
      int32_t index = Find(data, wParam, reinterpret_cast<const char*>(lParam), false);
      if (index < 0) return CB_ERR;
      data->selection = index;
      ShowSelection(window, data);
      return index;
    }
    case CB_SHOWDROPDOWN:
      Drop(window, data, wParam != 0);
      return 1;
    case CB_GETDROPPEDSTATE:
      return data->dropped ? 1 : 0;
    case CB_LIMITTEXT:
      if (!data->edit) return CB_ERR;
      SendMessage(data->edit, EM_LIMITTEXT, wParam, 0);
      return 1;
    case CB_GETEDITSEL:
      return data->edit ? SendMessage(data->edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
      if (!data->edit) return CB_ERR;
      SendMessage(data->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<int16_t>(LOWORD(lParam))),
                  static_cast<int16_t>(HIWORD(lParam)));
      return 1;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
      SetFocus(handle);
      return 0;
    case WM_SETFOCUS:
      if (data->edit) {
        SetFocus(data->edit);
        SendMessage(data->edit, EM_SETSEL, 0, -1);
      } else {
        SendCommand(handle, CBN_SETFOCUS);
      }
      return 0;
    case WM_KILLFOCUS:
      if (data->dropped) {
        SendCommand(handle, CBN_SELENDCANCEL);
        if (!window->destroyed) Drop(window, data, false);
      }
      if (!window->destroyed && !data->edit) SendCommand(handle, CBN_KILLFOCUS);
      return 0;
    default:
      return DefWindowProc(handle, message, wParam, lParam);
  }
}

LRESULT ComboListProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(handle, message, wParam, lParam);
}

int32_t ComboFindItem(HWND combo, const std::string& text) {
  ComboData* data = ControlOf<ComboData>(combo);
  if (!data) return -1;
  return Find(data, static_cast<WPARAM>(-1), text.c_str(), true);
}

int32_t ComboItemCount(HWND combo) {
  ComboData* data = ControlOf<ComboData>(combo);
  return data ? data->Count() : -1;
}

bool ComboChoose(HWND combo, int32_t index) {
  WindowPtr window = LookupOwn(combo);
  ComboData* data = ControlOf<ComboData>(window);
  if (!data || index < 0 || index >= data->Count()) return false;
  if (!IsDescendant(combo, GetFocus())) SendMessage(combo, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  if (window->destroyed) return true;
  Drop(window, data, true);
  if (window->destroyed) return true;
  data->selection = index;
  ShowSelection(window, data);
  SendMessage(combo, WM_COMMAND, MAKEWPARAM(kComboListId, LBN_SELCHANGE),
              static_cast<LPARAM>(data->list));
  if (window->destroyed) return true;
  SendCommand(combo, CBN_SELENDOK);
  if (window->destroyed) return true;
  Drop(window, data, false);
  if (window->destroyed) return true;
  SendCommand(combo, CBN_SELCHANGE);
  return true;
}

bool ComboDismiss(HWND combo) {
  WindowPtr window = LookupOwn(combo);
  ComboData* data = ControlOf<ComboData>(window);
  if (!data) return false;
  if (!IsDescendant(combo, GetFocus())) SendMessage(combo, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  if (window->destroyed) return true;
  Drop(window, data, true);
  if (window->destroyed) return true;
  SendMessage(combo, WM_COMMAND, MAKEWPARAM(kComboListId, LBN_SELCANCEL),
              static_cast<LPARAM>(data->list));
  if (window->destroyed) return true;
  SendCommand(combo, CBN_SELENDCANCEL);
  if (window->destroyed) return true;
  Drop(window, data, false);
  return true;
}

}  // namespace plat::winimpl
