// Dialogs from templates, the default dialog procedure, modal loops, tab order and the dialog
// manager's keys.
#include "platform/win/plat_dialog.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/win/plat_controls.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_win_internal.h"
#include "platform/win/plat_window.h"

namespace plat {
namespace winimpl {

namespace {

// GetKeyState reports a held key in its top bit, which makes the value negative.
bool ShiftDown() {
  return GetKeyState(static_cast<int32_t>(VK_SHIFT)) < 0;
}

// The controls of a dialog in tab order, entering control parents.
void CollectControls(HWND parent, std::vector<HWND>& out) {
  WindowPtr window = Lookup(parent);
  if (!window) return;
  // A control parent isn't listed itself, only what it contains, and when hidden or disabled its
  // whole subtree is left out. Other controls are listed even if hidden or disabled; IsTabStop
  // sorts those out later.
  for (HWND child : window->children) {
    WindowPtr record = Lookup(child);
    if (!record || record->part) continue;
    if (record->exStyle & WS_EX_CONTROLPARENT) {
      if ((record->style & WS_VISIBLE) && !(record->style & WS_DISABLED)) {
        CollectControls(child, out);
      }
    } else {
      out.push_back(child);
    }
  }
}

// Visible and enabled up to (not including) the dialog; the dialog itself may still be hidden
// while it is being initialised.
bool IsTabStop(HWND dialog, HWND control) {
  WindowPtr window = Lookup(control);
  if (!window || !(window->style & WS_TABSTOP)) return false;
  // Walks up through the parents, because a visible control inside a hidden or disabled one can't
  // take the focus. The walk also ends at a window that isn't a child.
  for (; window && window->handle != NormalizeHandle(dialog); window = Lookup(window->parent)) {
    if (!(window->style & WS_VISIBLE) || (window->style & WS_DISABLED)) return false;
    if (!(window->style & WS_CHILD)) break;
  }
  return true;
}

HWND FirstTabStop(HWND dialog) {
  // Control 0 isn't in the list, so the search starts at the last entry and its first step wraps
  // to index 0.
  return GetNextDlgTabItem(dialog, 0, false);
}

// Gives a control the focus as the dialog manager does: an edit selects all its text.
void FocusControl(HWND control) {
  SetFocus(control);
  // The control says through WM_GETDLGCODE whether it understands EM_SETSEL; the range 0 to -1
  // selects the whole text.
  if (SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) {
    SendMessage(control, EM_SETSEL, 0, -1);
  }
}

// An id set through DM_SETDEFID wins, then the first default push button in tab order, then IDOK.
// An id of 0 counts as not set.
int32_t DefaultButtonId(const WindowPtr& dialog) {
  if (dialog->dlgDefId) return dialog->dlgDefId;
  std::vector<HWND> controls;
  CollectControls(dialog->handle, controls);
  for (HWND control : controls) {
    WindowPtr record = Lookup(control);
    // The button type is a number in the low style bits, not a flag, so it has to be masked out
    // and compared whole.
    if (record && EqualsNoCase(record->cls->name, kButtonClass) &&
        (record->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      return static_cast<int32_t>(record->id);
    }
  }
  return IDOK;
}

void ClickCommand(HWND dialog, int32_t id) {
  HWND button = GetDlgItem(dialog, id);
  // A disabled button swallows the command, but a button that doesn't exist doesn't: the dialog
  // then gets WM_COMMAND with lParam 0. That is how Escape and WM_CLOSE reach a dialog that has no
  // cancel button.
  if (button && !IsWindowEnabled(button)) return;
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(id), BN_CLICKED),
              static_cast<LPARAM>(button));
}

HWND CreateFromTemplate(HINSTANCE module, const DialogTemplate& dialog, HWND parent,
                        DLGPROC procedure, LPARAM initParam, bool modal) {
  // The dialog is created hidden whatever the template says, so that its controls exist and
  // WM_INITDIALOG has run before it appears.
  uint32_t style = dialog.style & ~WS_VISIBLE;
  uint32_t exStyle = dialog.exStyle;
  if (modal) style &= ~WS_CHILD;
  // Marks a nested dialog so that CollectControls enters it and its controls join the tab order of
  // the outer dialog.
  if ((style & WS_CHILD) || (style & DS_CONTROL)) exStyle |= WS_EX_CONTROLPARENT;

  // The template gives the client area; the window adds its non-client parts.
  Window probe;
  probe.style = style;
  probe.exStyle = exStyle;
  probe.dialog = true;
  RECT insets = NonClientInsets(probe);
  int32_t width = dialog.cx + insets.left + insets.right;
  int32_t height = dialog.cy + insets.top + insets.bottom;
  int32_t x = dialog.x;
  int32_t y = dialog.y;
  // A child keeps its template position, which is relative to its parent. Other dialogs are
  // centred in the work area or moved by the client origin of the parent's top-level window: with
  // a work area from 0 to 800 and a width of 200, x becomes 300.
  if (!(style & WS_CHILD)) {
    if (style & DS_CENTER) {
      RECT area;
      SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
      x = area.left + (area.right - area.left - width) / 2;
      y = area.top + (area.bottom - area.top - height) / 2;
    } else if (parent) {
      POINT origin = ClientOrigin(GetTopLevelWindow(parent));
      x += origin.x;
      y += origin.y;
    }
  }
  HWND handle = CreateWindowEx(exStyle, kDialogClass, dialog.caption.c_str(), style, x, y, width,
                               height, parent, 0, module, nullptr);
  WindowPtr window = LookupOwn(handle);
  if (!window) return 0;
  // Set once the window exists, so the messages sent during CreateWindowEx don't reach the dialog
  // procedure.
  window->dlgProc = procedure;

  HFONT font = 0;
  if (!dialog.fontFace.empty()) {
    LOGFONT logFont;
    logFont.lfHeight = dialog.fontHeight;
    std::strncpy(logFont.lfFaceName, dialog.fontFace.c_str(), sizeof(logFont.lfFaceName) - 1);
    font = CreateFontIndirect(&logFont);
    // The dialog owns this font: the record keeps it so that WM_NCDESTROY can delete it, also when
    // creation fails further down. The controls merely borrow it.
    window->dlgFont = font;
    SendMessage(handle, WM_SETFONT, static_cast<WPARAM>(font), 0);
  }
  for (const DialogItemTemplate& item : dialog.items) {
    uint32_t itemStyle = item.style | WS_CHILD | (item.hidden ? 0 : WS_VISIBLE);
    HWND control = CreateWindowEx(
        item.exStyle, item.className.c_str(), item.text.c_str(), itemStyle, item.x, item.y, item.cx,
        item.cy, handle, static_cast<HMENU>(static_cast<intptr_t>(item.id)), module, nullptr);
    if (!control) {
      // Takes down the controls created so far together with the dialog, so the caller gets either
      // a complete dialog or 0.
      DestroyWindow(handle);
      return 0;
    }
    if (font) SendMessage(control, WM_SETFONT, static_cast<WPARAM>(font), 0);
    if (item.image) {
      if (EqualsNoCase(item.className, kStaticClass) && (item.style & SS_TYPEMASK) == SS_ICON) {
        SendMessage(control, STM_SETIMAGE, IMAGE_ICON,
                    static_cast<LPARAM>(LoadIcon(module, item.image)));
      } else if (EqualsNoCase(item.className, kStaticClass)) {
        SendMessage(control, STM_SETIMAGE, IMAGE_BITMAP,
                    static_cast<LPARAM>(LoadBitmap(module, item.image)));
      } else if (EqualsNoCase(item.className, kButtonClass)) {
        SendMessage(control, BM_SETIMAGE, IMAGE_BITMAP,
                    static_cast<LPARAM>(LoadBitmap(module, item.image)));
      }
    }
  }
  HWND first = FirstTabStop(handle);
  LRESULT focus = SendMessage(handle, WM_INITDIALOG, static_cast<WPARAM>(first), initParam);
  // The dialog procedure may have destroyed the window while it handled WM_INITDIALOG. The shared
  // pointer keeps the record readable, so the flag can still be tested; the same test follows the
  // focus change.
  if (window->destroyed) return 0;
  // An answer of 0 means that the procedure chose the focus itself, so it's left alone. The
  // control is checked again because the procedure may have destroyed it.
  if (focus && first && IsWindow(first)) {
    window->dlgFocus = first;
    if (!window->dlgEnded) FocusControl(first);
  }
  if (window->destroyed) return 0;
  // Tests the template's style, since WS_VISIBLE was removed from the local copy. A modal dialog
  // is shown by RunModalDialog instead, and one that has already ended isn't shown.
  if ((dialog.style & WS_VISIBLE) && !modal && !window->dlgEnded) ShowWindow(handle, SW_SHOW);
  return window->destroyed ? 0 : handle;
}

// The owner of a modal dialog: disabled while the dialog runs, unless it was disabled already.
class ModalOwner {
 public:
  explicit ModalOwner(HWND parent) {
    m_owner = parent ? GetTopLevelWindow(parent) : 0;
    // An owner that LookupOwn doesn't find is dropped, and the dialog then runs without one.
    if (m_owner && !LookupOwn(m_owner)) m_owner = 0;
    // Remembers whether this object did the disabling. With nested modal dialogs on the same
    // owner, the inner one finds it disabled and must leave it so when it ends, as the outer one
    // is still running.
    if (m_owner && IsWindowEnabled(m_owner)) {
      EnableWindow(m_owner, false);
      m_disabled = true;
    }
  }
  // A copy would enable the owner a second time, possibly while another dialog has it disabled.
  ModalOwner(const ModalOwner&) = delete;
  ModalOwner& operator=(const ModalOwner&) = delete;
  ~ModalOwner() { Release(); }

  HWND Handle() const { return m_owner; }
  // May be called more than once: the flag is cleared, so the destructor does nothing after an
  // explicit call.
  void Release() {
    if (m_disabled && IsWindow(m_owner)) EnableWindow(m_owner, true);
    m_disabled = false;
  }

 private:
  HWND m_owner = 0;
  bool m_disabled = false;
};

}  // namespace

intptr_t RunModalDialog(HINSTANCE module, const DialogTemplate& dialog, HWND parent,
                        DLGPROC procedure, LPARAM initParam, IdleContext context,
                        const std::function<bool(HWND)>& idle) {
  // The owner is disabled before the dialog is created, so it takes no input while WM_INITDIALOG
  // runs either.
  ModalOwner owner(parent);
  HWND handle = CreateFromTemplate(module, dialog, owner.Handle(), procedure, initParam, true);
  WindowPtr window = LookupOwn(handle);
  intptr_t result = -1;
  if (window) {
    // EndDialog may already have been called from WM_INITDIALOG. The dialog then never appears,
    // the loop below is skipped and the result given to EndDialog is answered.
    if (!window->dlgEnded) ShowWindow(handle, SW_SHOW);
    // Registers this loop under the dialog's handle, which is how EndDialog finds it. Messages of
    // other windows are refused by IsDialogMessage and go through plain translation and dispatch.
    MessageLoopScope loop(
        [handle](MSG& message) {
          if (!IsDialogMessage(handle, &message)) {
            TranslateMessage(&message);
            DispatchMessage(&message);
          }
        },
        handle);
    context.dialog = handle;
    context.modal = true;
    bool quit = false;
    while (!window->destroyed && !window->dlgEnded) {
      MSG message;
      if (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
          // WM_QUIT is meant for the outermost loop, and PeekMessage has just removed it, so it's
          // posted again with the same exit code before this loop stops.
          PostQuitMessage(static_cast<int32_t>(message.wParam));
          quit = true;
          break;
        }
        loop.Dispatch(message);
        continue;
      }
      IdleHook hook = CurrentThread()->idle;
      // Reached when the queue is empty. Each hook that answers true may have posted messages or
      // ended the dialog, so the loop starts over; the thread waits only when neither had work to
      // do.
      if (hook && hook(context)) continue;
      if (idle && idle(handle)) continue;
      WaitMessage();
    }
    // A result given to EndDialog goes before the quit case. A dialog that was destroyed without
    // EndDialog answers -1, like one that couldn't be created.
    result = window->dlgEnded ? window->dlgResult : (quit ? IDCANCEL : -1);
  }
  // As the dialog ends, the owner is enabled again and takes activation back from it.
  owner.Release();
  if (window && !window->destroyed) {
    ShowWindow(handle, SW_HIDE);
    // Hiding sends messages whose handlers may destroy the dialog, hence the second test.
    if (!window->destroyed) DestroyWindow(handle);
  }
  return result;
}

LRESULT DefDlgProcImpl(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = LookupOwn(handle);
  if (!window) return 0;
  // WM_NCCREATE marks the record as a dialog. A window that was never marked gets the ordinary
  // default handling below.
  if (message == WM_NCCREATE) window->dialog = true;
  if (!window->dialog) return DefWindowProc(handle, message, wParam, lParam);
  if (window->dlgProc) {
    intptr_t answer = window->dlgProc(handle, message, wParam, lParam);
    if (answer) {
      // For these messages the procedure's answer is itself the result, such as the brush for a
      // colour message. For the others a non-zero answer only means "handled", and the result is
      // taken from dlgMsgResult.
      switch (message) {
        case WM_INITDIALOG:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
          return answer;
        default:
          return window->dlgMsgResult;
      }
    }
    if (window->destroyed) return 0;
  }
  switch (message) {
    case WM_INITDIALOG:
      return 0;
    // Closing is turned into a click on cancel, and nothing is destroyed here; a disabled cancel
    // button therefore blocks it.
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(handle, IDCANCEL);
      if (!cancel || IsWindowEnabled(cancel)) ClickCommand(handle, IDCANCEL);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        // Remembers the focused control on deactivation, so the next activation can return to it.
        if (IsDescendant(handle, focus) && focus != handle) window->dlgFocus = focus;
      } else {
        HWND target = window->dlgFocus;
        if (!IsWindow(target) || !IsDescendant(handle, target)) target = FirstTabStop(handle);
        if (target) {
          // Leaves the focus alone if one of the controls already has it. SetFocus is used here
          // rather than FocusControl, so coming back to the dialog doesn't select the text of an
          // edit anew.
          if (!IsDescendant(handle, GetFocus()) || GetFocus() == handle) SetFocus(target);
        } else if (!IsDescendant(handle, GetFocus())) {
          SetFocus(handle);
        }
      }
      return 0;
    // The dialog itself shouldn't hold the focus, so it's passed on to the remembered control or
    // the first tab stop. Without either it stays on the dialog.
    case WM_SETFOCUS: {
      HWND target = window->dlgFocus;
      if (!IsWindow(target) || !IsDescendant(handle, target)) target = FirstTabStop(handle);
      if (target) FocusControl(target);
      return 0;
    }
    case WM_NEXTDLGCTL: {
      HWND target =
          lParam ? static_cast<HWND>(wParam) : GetNextDlgTabItem(handle, GetFocus(), wParam != 0);
      if (target) FocusControl(target);
      return 0;
    }
    case DM_GETDEFID:
      // The id is in the low word, which IsDialogMessage takes out for Enter; the high word says
      // that an id is present.
      return static_cast<LRESULT>(
          MAKELONG(static_cast<uint32_t>(DefaultButtonId(window)), DC_HASDEFID));
    case DM_SETDEFID: {
      // Read before dlgDefId is overwritten, as otherwise the old default button couldn't be found
      // and would keep its default look.
      int32_t old = DefaultButtonId(window);
      window->dlgDefId = static_cast<int32_t>(wParam);
      HWND oldButton = GetDlgItem(handle, old);
      HWND newButton = GetDlgItem(handle, window->dlgDefId);
      if (oldButton && oldButton != newButton) {
        SendMessage(oldButton, BM_SETSTYLE, BS_PUSHBUTTON, 1);
      }
      if (newButton) SendMessage(newButton, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
      return 1;
    }
    case WM_NCDESTROY:
      if (window->dlgFont) {
        // By now the child controls that borrowed the font are gone. Clearing the field prevents a
        // second delete.
        DeleteObject(window->dlgFont);
        window->dlgFont = 0;
      }
      return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      return 0;
    default:
      return DefWindowProc(handle, message, wParam, lParam);
  }
}

}  // namespace winimpl

using namespace winimpl;

HWND CreateDialogParam(HINSTANCE module, uint32_t templateId, HWND parent, DLGPROC procedure,
                       LPARAM initParam) {
  // The shared pointer keeps the template alive while creation reads it, even though handlers run
  // in between.
  std::shared_ptr<const DialogTemplate> dialog = FindDialogResource(module, templateId);
  if (!dialog) return 0;
  return CreateFromTemplate(module, *dialog, parent, procedure, initParam, false);
}

HWND CreateDialogIndirectParam(HINSTANCE module, const DialogTemplate& dialog, HWND parent,
                               DLGPROC procedure, LPARAM initParam) {
  return CreateFromTemplate(module, dialog, parent, procedure, initParam, false);
}

intptr_t DialogBoxParam(HINSTANCE module, uint32_t templateId, HWND parent, DLGPROC procedure,
                        LPARAM initParam) {
  std::shared_ptr<const DialogTemplate> dialog = FindDialogResource(module, templateId);
  if (!dialog) return -1;
  return RunModalDialog(module, *dialog, parent, procedure, initParam, IdleContext{}, nullptr);
}

intptr_t DialogBoxIndirectParam(HINSTANCE module, const DialogTemplate& dialog, HWND parent,
                                DLGPROC procedure, LPARAM initParam) {
  return RunModalDialog(module, dialog, parent, procedure, initParam, IdleContext{}, nullptr);
}

bool EndDialog(HWND handle, intptr_t result) {
  WindowPtr window = LookupOwn(handle);
  if (!window || !window->dialog) return false;
  // Just records the end and the result. The modal loop sees the flag, leaves, and destroys the
  // window, so the calling handler can go on using the dialog until it returns.
  window->dlgEnded = true;
  window->dlgResult = result;
  // The dialog's loop needn't be the innermost one, so the outer loops are searched too.
  for (MessageLoopScope* loop = CurrentMessageLoop(); loop; loop = loop->Outer()) {
    if (loop->Dialog() == window->handle) loop->End();
  }
  return true;
}

LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefDlgProcImpl(dialog, message, wParam, lParam);
}

HWND GetDlgItem(HWND dialog, int32_t id) {
  WindowPtr window = LookupOwn(dialog);
  if (!window) return 0;
  for (HWND child : window->children) {
    WindowPtr record = Lookup(child);
    // When several children share an id, the first in the list is the one found.
    if (record && static_cast<int32_t>(record->id) == id) return child;
  }
  return 0;
}

int32_t GetDlgCtrlID(HWND control) {
  WindowPtr window = LookupOwn(control);
  return window && (window->style & WS_CHILD) ? static_cast<int32_t>(window->id) : 0;
}

LRESULT SendDlgItemMessage(HWND dialog, int32_t id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog, id);
  return control ? SendMessage(control, message, wParam, lParam) : 0;
}

bool SetDlgItemText(HWND dialog, int32_t id, const char* text) {
  HWND control = GetDlgItem(dialog, id);
  return control && SetWindowText(control, text);
}

int32_t GetDlgItemText(HWND dialog, int32_t id, char* buffer, int32_t bufferSize) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) {
    // Leaves an empty string rather than old contents when the control doesn't exist.
    if (buffer && bufferSize > 0) buffer[0] = '\0';
    return 0;
  }
  return GetWindowText(control, buffer, bufferSize);
}

bool CheckDlgButton(HWND dialog, int32_t id, UINT check) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return false;
  SendMessage(control, BM_SETCHECK, check, 0);
  return true;
}

UINT IsDlgButtonChecked(HWND dialog, int32_t id) {
  // A missing control answers 0, which reads the same as unchecked.
  return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

bool CheckRadioButton(HWND dialog, int32_t firstId, int32_t lastId, int32_t checkId) {
  if (!LookupOwn(dialog)) return false;
  // Both ends of the range are included, and ids without a control are skipped. If checkId lies
  // outside the range, the whole group ends up unchecked.
  for (int32_t id = firstId; id <= lastId; ++id) {
    if (HWND control = GetDlgItem(dialog, id)) {
      SendMessage(control, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
  return true;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, bool previous) {
  if (!LookupOwn(dialog)) return 0;
  std::vector<HWND> controls;
  CollectControls(NormalizeHandle(dialog), controls);
  if (controls.empty()) return 0;
  size_t count = controls.size();
  auto at = std::find(controls.begin(), controls.end(), NormalizeHandle(control));
  // For an unknown control the start is chosen so that the first step lands on the wanted end:
  // forward from count - 1 to index 0, backward from 0 to count - 1.
  size_t start = at != controls.end() ? static_cast<size_t>(at - controls.begin())
                                      : (previous ? 0 : count - 1);
  for (size_t step = 1; step <= count; ++step) {
    // count is added before the subtraction because the values are unsigned. Going back from index
    // 0 of 4 gives (0 + 4 - 1) % 4 = 3. The last step returns to the start, so a sole tab stop
    // answers itself.
    size_t index = previous ? (start + count - step) % count : (start + step) % count;
    if (IsTabStop(dialog, controls[index])) return controls[index];
  }
  return 0;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, bool previous) {
  WindowPtr window = LookupOwn(control);
  WindowPtr parent = window ? Lookup(window->parent) : nullptr;
  if (!LookupOwn(dialog) || !parent) return 0;
  // The group: from the nearest sibling at or before the control that starts a group, up to
  // the next one that does.
  const std::vector<HWND>& siblings = parent->children;
  auto at = std::find(siblings.begin(), siblings.end(), window->handle);
  auto first = at;
  // Begins with the control itself, so one that has WS_GROUP starts its own group. Without a group
  // mark the run begins at the first sibling. For siblings A (group), B, C, D (group) and control
  // B, the group is A, B, C with start 1.
  for (; first != siblings.begin(); --first) {
    WindowPtr record = Lookup(*first);
    if (record && (record->style & WS_GROUP)) break;
  }
  auto last = at + 1;
  for (; last != siblings.end(); ++last) {
    WindowPtr record = Lookup(*last);
    if (record && (record->style & WS_GROUP)) break;
  }
  std::vector<HWND> group(first, last);
  size_t count = group.size();
  size_t start = static_cast<size_t>(at - first);
  for (size_t step = 1; step < count; ++step) {
    size_t index = previous ? (start + count - step) % count : (start + step) % count;
    WindowPtr record = Lookup(group[index]);
    if (record && (record->style & WS_VISIBLE) && !(record->style & WS_DISABLED)) {
      return group[index];
    }
  }
  return window->handle;
}

bool IsDialogMessage(HWND dialog, MSG* message) {
  if (!message || !LookupOwn(dialog)) return false;
  if (NormalizeHandle(message->hwnd) != NormalizeHandle(dialog) &&
      !IsChild(dialog, message->hwnd)) {
    return false;
  }
  // Asks the control with the message attached, so its answer can depend on the key. When it wants
  // the key, the cases below break out to the normal translation and dispatch.
  auto wants = [&](LRESULT flags) {
    return (SendMessage(message->hwnd, WM_GETDLGCODE, message->wParam,
                        reinterpret_cast<LPARAM>(message)) &
            flags) != 0;
  };
  if (message->message == WM_KEYDOWN) {
    switch (message->wParam) {
      case VK_TAB:
        if (wants(DLGC_WANTTAB | DLGC_WANTALLKEYS)) break;
        // Tab counts as handled even if there's no tab stop to go to, so the control doesn't get
        // it as input.
        if (HWND next = GetNextDlgTabItem(dialog, GetFocus(), ShiftDown())) FocusControl(next);
        return true;
      case VK_RETURN: {
        if (wants(DLGC_WANTALLKEYS)) break;
        HWND focus = GetFocus();
        LRESULT code = focus ? SendMessage(focus, WM_GETDLGCODE, 0, 0) : 0;
        // A focused push button is clicked itself, whether or not it's the default; from other
        // controls Enter goes to the default button.
        int32_t id = (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))
                         ? GetDlgCtrlID(focus)
                         : LOWORD(SendMessage(dialog, DM_GETDEFID, 0, 0));
        ClickCommand(dialog, id);
        return true;
      }
      case VK_ESCAPE:
        if (wants(DLGC_WANTALLKEYS)) break;
        ClickCommand(dialog, IDCANCEL);
        return true;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN: {
        if (wants(DLGC_WANTARROWS | DLGC_WANTALLKEYS)) break;
        // The arrows move within the group; an automatic radio button is checked as it is
        // reached.
        HWND next = GetNextDlgGroupItem(dialog, message->hwnd,
                                        message->wParam == VK_LEFT || message->wParam == VK_UP);
        // The group holds no other usable control; the key is used up all the same.
        if (!next || next == NormalizeHandle(message->hwnd)) return true;
        if (SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) {
          SetFocus(next);
          WindowPtr radio = LookupOwn(next);
          // Looked up after SetFocus, as focus handlers may have destroyed the button. The check
          // test avoids a second click if taking the focus already checked it.
          if (radio && (radio->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
              SendMessage(next, BM_GETCHECK, 0, 0) != BST_CHECKED) {
            SendMessage(next, BM_CLICK, 0, 0);
          }
        } else {
          FocusControl(next);
        }
        return true;
      }
      default:
        break;
    }
  } else if (message->message == WM_CHAR) {
    WPARAM key = message->wParam;
    // Characters 9, 13 and 27 are Tab, Enter and Escape. Their key presses are handled above, so
    // the characters are dropped unless the control wants the key.
    if ((key == 9 && !wants(DLGC_WANTTAB | DLGC_WANTALLKEYS)) ||
        ((key == 13 || key == 27) && !wants(DLGC_WANTALLKEYS))) {
      return true;
    }
  }
  TranslateMessage(message);
  DispatchMessage(message);
  return true;
}

}  // namespace plat
