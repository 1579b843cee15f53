// Combo boxes: items with data, sorted insertion, the selection, the list part (id 1000) and
// the edit part (id 1001) of a drop-down combo, the notifications of a choice, and the arrow
// keys.
#include <algorithm>

#include "platform/win/plat_controls_internal.h"

namespace plat::winimpl {

namespace {

// Implements the combo box class on a ListItems held by the combo itself, not by its list part.
// ComboProc creates the parts and serves the CB_ messages; a drop-down list has no edit part and
// keeps its shown text in the window. Changes of selection go through ShowSelection, while text
// changes in the edit part come back as WM_COMMAND and may move the selection. Handlers of the
// notifications can destroy the combo, so longer sequences test for that between steps.
// ComboChoose and ComboDismiss play a user's choice or cancellation through the same helpers.
struct ComboData : ControlData {
  ListItems list;
  bool dropped = false;
  HWND listPart = 0;
  HWND edit = 0;
  bool quietEdit = false;    // the combo sets its edit part: no edit notifications
  bool showingItem = false;  // the edit part shows the selected item: the selection stays

  void Describe(HWND, std::string& line, std::string& below) override {
    line += " items=" + std::to_string(list.Count()) + " sel=" + std::to_string(list.selection);
    list.Describe(below);
  }
};

// The low two style bits tell simple, drop-down and drop-down list apart.
uint32_t KindOf(const WindowPtr& window) {
  return window->style & 0x3;
}

// The flags hold just during SetWindowText, whose notifications reach WM_COMMAND before it
// returns. With showsItem the selection is left alone; without it, as for WM_SETTEXT, the
// selection follows the new text though the parent hears nothing.
void SetEditText(ComboData* data, const std::string& text, bool showsItem) {
  if (!data->edit) return;
  data->quietEdit = true;
  data->showingItem = showsItem;
  SetWindowText(data->edit, text.c_str());
  data->quietEdit = false;
  data->showingItem = false;
}

// Shows the selected item's text (or none) in the combo box.
void ShowSelection(const WindowPtr& window, ComboData* data) {
  int32_t selection = data->list.selection;
  // A selection of -1 shows as empty text. Any other value must be a valid index, as it is used
  // unchecked.
  std::string text = selection >= 0 ? data->list.items[selection].text : std::string();
  if (data->edit) {
    SetEditText(data, text, true);
  } else {
    window->text = text;
  }
}

// After the edit part changed: an open list selects the item the text names, a closed one
// keeps no selection.
void FollowEditText(ComboData* data) {
  // The edit part must exist. The search starts at -1, before the first item, and takes whole
  // texts, so an open list with no such item ends up with no selection.
  data->list.selection =
      data->dropped
          ? data->list.Find(static_cast<WPARAM>(-1), GetWindowTextString(data->edit).c_str(), true)
          : -1;
}

void Drop(const WindowPtr& window, ComboData* data, bool open) {
  // Asking for the state the list already has sends nothing, so the parent hears of real changes
  // alone.
  if (data->dropped == open) return;
  // Set before the notification, so a handler that asks with CB_GETDROPPEDSTATE gets the new
  // state.
  data->dropped = open;
  SendCommand(window->handle, open ? CBN_DROPDOWN : CBN_CLOSEUP);
  // Done after CBN_DROPDOWN, so items that a handler adds on opening can match the text.
  if (open && !window->destroyed && data->edit) FollowEditText(data);
}

// The user's choice of an item: the list part tells the combo box, which tells its parent
// and closes the list when it is open.
void UserSelect(const WindowPtr& window, ComboData* data, int32_t index) {
  HWND combo = window->handle;
  bool wasDropped = data->dropped;
  // Selection and text are updated before the first message, so handlers already see the chosen
  // item. An open list then yields CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE; a closed one skips
  // the middle one.
  data->list.selection = index;
  ShowSelection(window, data);
  SendMessage(combo, WM_COMMAND, MAKEWPARAM(kComboListId, LBN_SELCHANGE),
              static_cast<LPARAM>(data->listPart));
  if (window->destroyed) return;
  SendCommand(combo, CBN_SELENDOK);
  if (window->destroyed) return;
  if (wasDropped) Drop(window, data, false);
  if (window->destroyed) return;
  SendCommand(combo, CBN_SELCHANGE);
}

}  // namespace

LRESULT ComboProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = LookupOwn(handle);
  if (message == WM_NCCREATE) AttachControl<ComboData>(window);
  ComboData* data = ControlOf<ComboData>(window);
  if (!data) return DefWindowProc(handle, message, wParam, lParam);
  ListItems& list = data->list;
  const char* text = reinterpret_cast<const char*>(lParam);
  switch (message) {
    case WM_CREATE: {
      SIZE size = ClientSize(*window);
      // A drop-down list accepts no typing, so it gets no edit part; the other kinds start theirs
      // with the window's text.
      if (KindOf(window) != CBS_DROPDOWNLIST) {
        data->edit = CreateWindowEx(0, kEditClass, window->text.c_str(),
                                    WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, size.cx,
                                    std::min<int32_t>(size.cy, 20), handle,
                                    static_cast<HMENU>(kComboEditId), window->instance, nullptr);
        if (WindowPtr edit = Lookup(data->edit)) edit->part = true;
      }
      // The list part takes the height below the first 20 units: a client height of 200 leaves
      // 180, one of 15 leaves 0. It is created without WS_VISIBLE.
      data->listPart = CreateWindowEx(0, kComboListClass, "", WS_CHILD, 0, 20, size.cx,
                                      std::max<int32_t>(size.cy - 20, 0), handle,
                                      static_cast<HMENU>(kComboListId), window->instance, nullptr);
      if (WindowPtr part = Lookup(data->listPart)) part->part = true;
      // Without its list part the combo reports a failed creation.
      return data->listPart ? 0 : -1;
    }
    case WM_SETTEXT: {
      if (data->edit) {
        SetEditText(data, text ? text : "", false);
        return 1;
      }
      // A drop-down list can only show one of its items, so other text is refused and the
      // selection stays.
      int32_t index = list.Find(static_cast<WPARAM>(-1), text ? text : "", true);
      if (index < 0) return CB_ERR;
      list.selection = index;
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
      // The test for a nonzero sender matters: without an edit part the stored handle is 0 and
      // would match a message that names no control.
      if (from && from == data->edit) {
        // Runs before CBN_EDITCHANGE goes out, so the parent's handler finds the selection already
        // matching the text.
        if (code == EN_CHANGE && !data->showingItem) FollowEditText(data);
        if (code == EN_UPDATE && !data->quietEdit) SendCommand(handle, CBN_EDITUPDATE);
        if (code == EN_CHANGE && !data->quietEdit) SendCommand(handle, CBN_EDITCHANGE);
        if (code == EN_SETFOCUS) SendCommand(handle, CBN_SETFOCUS);
        // Focus moving within the combo is not a loss for the parent.
        if (code == EN_KILLFOCUS && !IsDescendant(handle, GetFocus())) {
          SendCommand(handle, CBN_KILLFOCUS);
        }
      }
      return 0;
    }
    case CB_ADDSTRING:
      // -1 appends, unless CBS_SORT asks for the sorted place.
      return list.Insert(-1, text, (window->style & CBS_SORT) != 0);
    case CB_INSERTSTRING: {
      auto index = static_cast<intptr_t>(wParam);
      // A negative index means the end: -1 with 4 items inserts at 4. CBS_SORT is not applied
      // here.
      return list.Insert(index < 0 ? list.Count() : index, text, false);
    }
    case CB_DELETESTRING: {
      // Remembered before Erase, to tell whether the erased item was the one shown; otherwise the
      // text can stay.
      int32_t selection = list.selection;
      if (!list.Erase(wParam)) return CB_ERR;
      if (selection == static_cast<int32_t>(wParam)) ShowSelection(window, data);
      return list.Count();
    }
    case CB_RESETCONTENT:
      list.items.clear();
      list.selection = -1;
      ShowSelection(window, data);
      return 0;
    case CB_GETCOUNT:
      return list.Count();
    case CB_GETCURSEL:
      return list.selection;
    case CB_SETCURSEL:
      // An invalid index such as -1 clears the selection, and the -1 returned equals CB_ERR.
      list.selection = list.Valid(wParam) ? static_cast<int32_t>(wParam) : -1;
      ShowSelection(window, data);
      return list.selection;
    case CB_GETLBTEXT:
      return list.CopyItemText(wParam, lParam);
    case CB_GETLBTEXTLEN:
      return list.TextLength(wParam);
    case CB_GETITEMDATA:
      return list.Data(wParam);
    case CB_SETITEMDATA:
      return list.SetData(wParam, lParam);
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return list.Find(wParam, text, message == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
      int32_t index = list.SelectPrefix(wParam, text);
      if (index >= 0) ShowSelection(window, data);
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
      // The two halves are sign-extended, so 0xFFFF arrives as -1: start 0 with end -1 selects the
      // whole text.
      SendMessage(data->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<int16_t>(LOWORD(lParam))),
                  static_cast<int16_t>(HIWORD(lParam)));
      return 1;
    case WM_GETDLGCODE:
      // With the list open all keys are claimed, so a dialog does not take Enter and Escape for
      // its default and cancel buttons.
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (data->dropped ? DLGC_WANTALLKEYS : 0);
    case WM_KEYDOWN: {
      // Both keys close the list and differ in the notification alone. The selection stays as the
      // arrow keys left it, and each of those moves has already sent CBN_SELCHANGE.
      if (data->dropped && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        SendCommand(handle, wParam == VK_RETURN ? CBN_SELENDOK : CBN_SELENDCANCEL);
        if (!window->destroyed) Drop(window, data, false);
        return 0;
      }
      // Home and End move the caret of a drop-down combo's edit part.
      bool caretKey = wParam == VK_HOME || wParam == VK_END;
      int32_t target =
          data->edit && caretKey ? -1 : KeyTarget(wParam, list.selection, list.Count(), 0);
      if (target < 0 || target == list.selection) return 0;
      // In an open list a key just moves the selection; in a closed one it counts as a complete
      // choice.
      if (data->dropped) {
        list.selection = target;
        ShowSelection(window, data);
        SendCommand(handle, CBN_SELCHANGE);
      } else {
        UserSelect(window, data, target);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
      SetFocus(handle);
      return 0;
    case WM_SETFOCUS:
      // With an edit part the focus moves on to it, and CBN_SETFOCUS follows from its EN_SETFOCUS;
      // sending it here too would report it twice.
      if (data->edit) {
        SetFocus(data->edit);
        SendMessage(data->edit, EM_SETSEL, 0, -1);
      } else {
        SendCommand(handle, CBN_SETFOCUS);
      }
      return 0;
    case WM_KILLFOCUS:
      // Losing the focus with the list open counts as a cancelled choice.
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

// Has no behaviour of its own, since the items and the selection live in the combo's data.
LRESULT ComboListProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(handle, message, wParam, lParam);
}

int32_t ComboFindItem(HWND combo, const std::string& text) {
  ComboData* data = ControlOf<ComboData>(combo);
  if (!data) return -1;
  return data->list.Find(static_cast<WPARAM>(-1), text.c_str(), true);
}

// -1 means the window is no combo box, which keeps it apart from an empty one with 0.
int32_t ComboItemCount(HWND combo) {
  ComboData* data = ControlOf<ComboData>(combo);
  return data ? data->list.Count() : -1;
}

// False means nothing was done: no combo box or no such item. Once the sequence has begun the
// result is true, even when a handler destroys the combo on the way. The focus is moved in by a
// click message if it is elsewhere, then the list opens so that UserSelect also closes it.
bool ComboChoose(HWND combo, int32_t index) {
  WindowPtr window = LookupOwn(combo);
  ComboData* data = ControlOf<ComboData>(window);
  if (!data || !data->list.Valid(static_cast<WPARAM>(index))) return false;
  if (!IsDescendant(combo, GetFocus())) SendMessage(combo, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  if (window->destroyed) return true;
  Drop(window, data, true);
  if (!window->destroyed) UserSelect(window, data, index);
  return true;
}

// Opens the list and leaves it without a choice. The parent gets CBN_DROPDOWN (unless the list was
// open), CBN_SELENDCANCEL and CBN_CLOSEUP, but no CBN_SELCHANGE.
bool ComboDismiss(HWND combo) {
  WindowPtr window = LookupOwn(combo);
  ComboData* data = ControlOf<ComboData>(window);
  if (!data) return false;
  if (!IsDescendant(combo, GetFocus())) SendMessage(combo, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  if (window->destroyed) return true;
  Drop(window, data, true);
  if (window->destroyed) return true;
  SendMessage(combo, WM_COMMAND, MAKEWPARAM(kComboListId, LBN_SELCANCEL),
              static_cast<LPARAM>(data->listPart));
  if (window->destroyed) return true;
  SendCommand(combo, CBN_SELENDCANCEL);
  if (window->destroyed) return true;
  Drop(window, data, false);
  return true;
}

}  // namespace plat::winimpl
