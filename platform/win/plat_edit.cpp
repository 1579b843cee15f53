// Edit controls: text, selection and caret, limit, typed characters and keys, and the change
// and focus notifications.
#include <algorithm>

#include "platform/win/plat_controls_internal.h"

namespace plat::winimpl {

namespace {

// Runs edit controls: EditProc attaches an EditData at WM_NCCREATE and from then on answers the
// window's messages with it. The text itself stays in the window record, and EditData holds byte
// offsets into it, so code that changes the text must also keep anchor and caret within its
// length. Typing, Delete and EM_REPLACESEL go through ReplaceSelection, which leaves an empty
// selection behind the inserted text, and Notify then announces the change. WM_SETTEXT sets the
// text directly and moves the caret to the start.
struct EditData : ControlData {
  int32_t anchor = 0;
  int32_t caret = 0;
  int32_t limit = kEditDefaultLimit;
  bool modified = false;

  // The anchor stays put while the caret moves, so either can come first: anchor 5 and caret 2
  // give the range 2 to 5.
  int32_t Start() const { return std::min(anchor, caret); }
  int32_t End() const { return std::max(anchor, caret); }

  void Describe(HWND self, std::string& line, std::string&) override {
    if (GetFocus() == self) {
      line += " sel=" + std::to_string(Start()) + "," + std::to_string(End());
    }
  }
};

int32_t Length(const WindowPtr& window) {
  return static_cast<int32_t>(window->text.size());
}

void Notify(const WindowPtr& window) {
  SendCommand(window->handle, EN_UPDATE);
  // The handler of EN_UPDATE may destroy the window, and then EN_CHANGE must not follow.
  if (!window->destroyed) SendCommand(window->handle, EN_CHANGE);
}

// Replaces the selection with text (cut to the limit when typed); answers false when nothing
// could be inserted because the limit is reached.
bool ReplaceSelection(const WindowPtr& window, EditData* data, std::string text, bool limited) {
  int32_t start = data->Start();
  int32_t end = data->End();
  if (limited) {
    // The selected text makes room for its replacement: with limit 10, length 9 and 3 characters
    // selected, room is 10 - (9 - 3) = 4, so a text of 6 is cut to 4.
    int32_t room = data->limit - (Length(window) - (end - start));
    if (room < static_cast<int32_t>(text.size())) {
      // Room is negative when the text is already longer than the limit. A text cut to nothing
      // still deletes a selection; it is refused only when nothing is selected.
      text.resize(static_cast<size_t>(std::max(room, 0)));
      if (text.empty() && start == end) return false;
    }
  }
  window->text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), text);
  data->anchor = data->caret = start + static_cast<int32_t>(text.size());
  data->modified = true;
  return true;
}

void TypeCharacter(const WindowPtr& window, EditData* data, char character) {
  uint32_t style = window->style;
  if (style & ES_READONLY) return;
  bool multiline = (style & ES_MULTILINE) != 0;
  unsigned char code = static_cast<unsigned char>(character);
  if (code == 8) {
    if (data->Start() == data->End()) {
      if (data->caret == 0) return;
      int32_t back = 1;
      // A line break is two bytes but goes as one: in "a\r\n" with the caret at 3, the anchor
      // moves to 1 and both bytes are removed.
      if (multiline && data->caret >= 2 && window->text[data->caret - 1] == '\n' &&
          window->text[data->caret - 2] == '\r') {
        back = 2;
      }
      // Backspace without a selection selects what precedes the caret, so that the replacement
      // below deletes it.
      data->anchor = data->caret - back;
    }
    ReplaceSelection(window, data, std::string(), false);
    Notify(window);
    return;
  }
  std::string insert;
  if (code == 13) {
    if (!multiline) return;
    insert = "\r\n";
  } else if (code == 9 && multiline) {
    insert = "\t";
  } else if (code < 32 || code == 127) {
    return;  // other control characters type nothing
  } else {
    if ((style & ES_NUMBER) && (code < '0' || code > '9')) return;
    char typed = character;
    // Only ASCII letters change case; other bytes are inserted as typed.
    if ((style & ES_UPPERCASE) && typed >= 'a' && typed <= 'z') typed = typed - 'a' + 'A';
    if ((style & ES_LOWERCASE) && typed >= 'A' && typed <= 'Z') typed = typed - 'A' + 'a';
    insert = std::string(1, typed);
  }
  if (!ReplaceSelection(window, data, insert, true)) {
    SendCommand(window->handle, EN_MAXTEXT);
    return;
  }
  Notify(window);
}

void MoveCaret(const WindowPtr& window, EditData* data, int32_t to, bool extend) {
  // The clamp lets callers pass caret - 1 or caret + 1 unchecked at either end of the text.
  // Without extend the anchor follows, which drops the selection.
  data->caret = std::clamp(to, 0, Length(window));
  if (!extend) data->anchor = data->caret;
}

}  // namespace

LRESULT EditProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = LookupOwn(handle);
  // Attaching comes before the lookup below, so WM_NCCREATE itself already finds its data.
  if (message == WM_NCCREATE) AttachControl<EditData>(window);
  EditData* data = ControlOf<EditData>(window);
  if (!data) return DefWindowProc(handle, message, wParam, lParam);
  bool multiline = (window->style & ES_MULTILINE) != 0;
  switch (message) {
    case WM_SETTEXT:
      window->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      data->anchor = data->caret = 0;
      data->modified = false;
      // Only a single-line control announces a text set this way; a multiline one changes
      // silently. The limit is not applied here.
      if (!multiline) Notify(window);
      return 1;
    case WM_CHAR:
      TypeCharacter(window, data, static_cast<char>(wParam));
      return 0;
    case WM_KEYDOWN: {
      if ((wParam == VK_UP || wParam == VK_DOWN) && window->part) {
        // The edit part of a combo box: the arrows move the combo box's selection.
        WindowPtr combo = Lookup(window->parent);
        if (combo && EqualsNoCase(combo->cls->name, kComboBoxClass)) {
          return SendMessage(combo->handle, WM_KEYDOWN, wParam, lParam);
        }
      }
      // GetKeyState sets the top bit while the key is down, which makes the result negative.
      bool extend = GetKeyState(static_cast<int32_t>(VK_SHIFT)) < 0;
      switch (wParam) {
        case VK_LEFT:
          MoveCaret(window, data, data->caret - 1, extend);
          break;
        case VK_RIGHT:
          MoveCaret(window, data, data->caret + 1, extend);
          break;
        case VK_HOME:
          MoveCaret(window, data, 0, extend);
          break;
        case VK_END:
          MoveCaret(window, data, Length(window), extend);
          break;
        case VK_DELETE:
          if (window->style & ES_READONLY) break;
          if (data->Start() == data->End()) {
            if (data->caret >= Length(window)) break;
            // Delete without a selection selects the byte after the caret, and at the end of the
            // text it does nothing and sends nothing.
            data->anchor = data->caret + 1;
          }
          ReplaceSelection(window, data, std::string(), false);
          Notify(window);
          break;
        default:
          break;
      }
      return 0;
    }
    case EM_GETSEL:
      if (wParam) *reinterpret_cast<uint32_t*>(wParam) = static_cast<uint32_t>(data->Start());
      if (lParam) *reinterpret_cast<uint32_t*>(lParam) = static_cast<uint32_t>(data->End());
      // The result packs both offsets into 16 bits each, so larger ones read as 65535; the
      // pointers above receive the full values.
      return static_cast<LRESULT>(MAKELONG(static_cast<uint32_t>(std::min(data->Start(), 0xFFFF)),
                                           static_cast<uint32_t>(std::min(data->End(), 0xFFFF))));
    case EM_SETSEL: {
      int32_t start = static_cast<int32_t>(wParam);
      int32_t end = static_cast<int32_t>(lParam);
      int32_t length = Length(window);
      // A start of -1 drops the selection and leaves the caret where it is.
      if (start == -1) {
        data->anchor = data->caret;
        return 0;
      }
      // A negative or too large end means the end of the text, so 0 and -1 select everything. A
      // start beyond the end is kept, since Start and End sort the two.
      if (end < 0 || end > length) end = length;
      data->anchor = std::clamp(start, 0, length);
      data->caret = end;
      return 0;
    }
    case EM_REPLACESEL:
      // The limit holds here as it does for typing, but the read-only style is not consulted: it
      // stops only the user's keys.
      if (ReplaceSelection(window, data,
                           lParam ? reinterpret_cast<const char*>(lParam) : std::string(), true)) {
        Notify(window);
      }
      return 0;
    case EM_LIMITTEXT:
      // Zero asks for the largest limit, and larger requests are capped to it. Text already longer
      // than a new limit is not cut.
      data->limit = wParam == 0 ? kEditMaximumLimit
                                : static_cast<int32_t>(std::min<WPARAM>(wParam, kEditMaximumLimit));
      return 0;
    case EM_GETLIMITTEXT:
      return data->limit;
    case EM_SETREADONLY:
      if (wParam) {
        window->style |= ES_READONLY;
      } else {
        window->style &= ~ES_READONLY;
      }
      return 1;
    case EM_GETMODIFY:
      return data->modified ? 1 : 0;
    case EM_SETMODIFY:
      data->modified = wParam != 0;
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if (!multiline) return code;
      const MSG* key = reinterpret_cast<const MSG*>(lParam);
      // A multiline control claims all keys except Tab, Escape and, without ES_WANTRETURN, Return,
      // which are left to the dialog. With no key message to look at, it claims them all.
      if (key && key->message == WM_KEYDOWN &&
          (key->wParam == VK_TAB || key->wParam == VK_ESCAPE ||
           (key->wParam == VK_RETURN && !(window->style & ES_WANTRETURN)))) {
        return code;
      }
      return code | DLGC_WANTALLKEYS;
    }
    case WM_LBUTTONDOWN:
      SetFocus(handle);
      // The focus change sends notifications whose handlers may destroy the window, hence the
      // check. The click position is not used: the caret goes to the end of the text.
      if (!window->destroyed) data->anchor = data->caret = Length(window);
      return 0;
    case WM_SETFOCUS:
      SendCommand(handle, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      SendCommand(handle, EN_KILLFOCUS);
      return 0;
    default:
      return DefWindowProc(handle, message, wParam, lParam);
  }
}

}  // namespace plat::winimpl
