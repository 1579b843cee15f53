// Window objects: the window list, binding and subclassing, message routing, timers, colours
// and the library's settings.
#include "NX_Common_V1/NX_Wnd.h"

#include <strings.h>

#include <cstring>

#include "NX_Common_V1/NX_App.h"
#include "NX_Common_V1/NX_Array.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"

using namespace plat;

namespace {

// The system colour of button faces; a class background of colour + 1 paints with it.
constexpr uintptr_t kColorButtonFace = 15;
// A window marked with this extended style is passed over by TAB.
constexpr intptr_t kSkipTabStyle = 0x10;

// The state shared by all window objects. The lock of the windows array guards the other fields
// too, so each access to them takes that lock first.
struct WindowLibrary {
  NX_PtrArray windows;  // every live window object, in construction order; not owned
  HINSTANCE instance = 0;
  NX_String frameClass;
  uint16_t largeIcon = 0;
  uint16_t smallIcon = 0;
  ATOM frameClassAtom = 0;
};

// Lives for the whole process: window objects may outlive static destruction.
WindowLibrary& Library() {
  static WindowLibrary* library = new WindowLibrary;
  return *library;
}

// Gives null when there is no application object or it has no scanner; callers test for it and
// then skip the scanner work.
NX_Scanner* AppScanner() {
  NX_App* app = NX_App::Current();
  return app ? app->GetScanner() : nullptr;
}

bool IsComboBox(HWND window) {
  // Zero-filled, so if no class name is written the comparison sees an empty text and answers
  // false.
  char name[201] = {};
  GetClassName(window, name, sizeof(name));
  return strcasecmp(name, "COMBOBOX") == 0;
}

}  // namespace

// The object enters the list before it has a window; FromHandle finds it once Attach has stored a
// handle. m_alive is a shared flag that message handlers copy, so they can still read it after the
// object is gone.
NX_Wnd::NX_Wnd(NX_Wnd* parent, bool scannerUser)
    : m_parent(parent), m_scannerUser(scannerUser), m_alive(std::make_shared<bool>(true)) {
  WindowLibrary& library = Library();
  NX_AutoLock lock(library.windows.GetLock());
  library.windows.Add(this);
}

NX_Wnd::~NX_Wnd() {
  *m_alive = false;
  // Must run while m_hwnd is still set, since the timer is stopped through that handle.
  KillTimer();
  // The window may outlive this object, so its own procedure is put back; without that, its
  // messages would reach SubclassProc, find no object and get only the default handling.
  if (m_savedProc && IsWindow(m_subclassed)) {
    SetWindowLong(m_subclassed, GWL_WNDPROC, reinterpret_cast<intptr_t>(m_savedProc));
  }
  if (m_font) DeleteObject(m_font);
  if (m_brush) DeleteObject(m_brush);
  WindowLibrary& library = Library();
  NX_AutoLock lock(library.windows.GetLock());
  library.windows.Remove(this, false);
}

// --- The library's settings -------------------------------------------------------------------

void NX_Wnd::SetInstance(HINSTANCE instance) {
  WindowLibrary& library = Library();
  NX_AutoLock lock(library.windows.GetLock());
  library.instance = instance;
}

HINSTANCE NX_Wnd::Instance() {
  WindowLibrary& library = Library();
  NX_AutoLock lock(library.windows.GetLock());
  return library.instance;
}

void NX_Wnd::SetFrameWindowClass(const char* className, uint16_t largeIconId,
                                 uint16_t smallIconId) {
  WindowLibrary& library = Library();
  NX_AutoLock lock(library.windows.GetLock());
  // A new name drops the old registration, so the next RegisterFrameWindowClass registers again.
  // Under the same name, ignoring case, the atom stays, and changed icon ids do not reach the
  // class already registered.
  if (!library.frameClass.EqualsNoCase(className)) library.frameClassAtom = 0;
  library.frameClass = className;
  library.largeIcon = largeIconId;
  library.smallIcon = smallIconId;
}

NX_String NX_Wnd::FrameWindowClassName() {
  WindowLibrary& library = Library();
  NX_AutoLock lock(library.windows.GetLock());
  return library.frameClass;
}

// Registers on the first call and returns the stored atom afterwards; a failed attempt leaves 0,
// so the next call tries again. SetInstance and SetFrameWindowClass have to come first, because
// their values are read here.
ATOM RegisterFrameWindowClass() {
  WindowLibrary& library = Library();
  NX_AutoLock lock(library.windows.GetLock());
  if (library.frameClassAtom) return library.frameClassAtom;
  WNDCLASS windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  // Windows of this class send their messages to the library from the start, which is why Attach
  // finds SubclassProc already in place and saves no procedure.
  windowClass.lpfnWndProc = &NX_Wnd::SubclassProc;
  windowClass.hInstance = library.instance;
  windowClass.hIcon = LoadIcon(library.instance, library.largeIcon);
  windowClass.hIconSm = LoadIcon(library.instance, library.smallIcon);
  windowClass.hCursor = LoadCursor(0, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(kColorButtonFace + 1);
  windowClass.lpszClassName = library.frameClass.c_str();
  library.frameClassAtom = RegisterClass(windowClass);
  return library.frameClassAtom;
}

// --- Lookup ---------------------------------------------------------------------------------

NX_Wnd* NX_Wnd::FromHandle(HWND handle) {
  // Detached objects hold handle 0, so a search for 0 would return one of them.
  if (handle == 0) return nullptr;
  WindowLibrary& library = Library();
  NX_AutoLock lock(library.windows.GetLock());
  for (int32_t i = 0; i < library.windows.GetCount(); ++i) {
    auto* window = static_cast<NX_Wnd*>(library.windows.GetAt(i));
    if (window->m_hwnd == handle) return window;
  }
  return nullptr;
}

// Starts at the parent, so a frame that asks gets the frame around it, not itself.
NX_Wnd* NX_Wnd::FindParentFrame() const {
  for (NX_Wnd* window = m_parent; window; window = window->m_parent) {
    if (window->IsA("NX_Frame")) return window;
  }
  return nullptr;
}

// Searches depth first: at each level the direct children by id, then the inside of each child.
// With repeated ids, a direct child therefore wins over a nested one.
HWND FindDlgItemDeep(HWND window, int32_t controlId) {
  if (!window) return 0;
  // Control ids are compared as 16 bits, so an id of -1 is looked up as 65535.
  if (HWND found = GetDlgItem(window, LOWORD(static_cast<uint32_t>(controlId)))) return found;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (HWND found = FindDlgItemDeep(child, controlId)) return found;
  }
  return 0;
}

// --- Binding --------------------------------------------------------------------------------

void NX_Wnd::Attach(HWND handle) {
  // Stored before the early returns, so FromHandle finds the object even when the window is not
  // subclassed here.
  m_hwnd = handle;
  // While the earlier subclassed window still exists, its saved procedure is kept and only m_hwnd
  // changes; call Detach first to move the subclassing to another window.
  if (m_savedProc && IsWindow(m_subclassed)) return;
  ForgetSubclass();
  if (!IsWindow(handle)) return;
  auto current = reinterpret_cast<WNDPROC>(GetWindowLong(handle, GWL_WNDPROC));
  // A window whose messages already pass through the library is not subclassed twice: its
  // saved procedure would lead back here.
  if (!current || current == &NX_Wnd::SubclassProc) return;
  SetWindowLong(handle, GWL_WNDPROC, reinterpret_cast<intptr_t>(&NX_Wnd::SubclassProc));
  m_savedProc = current;
  m_subclassed = handle;
}

// The object stays in the library's list and can be attached again.
void NX_Wnd::Detach() {
  if (m_savedProc && IsWindow(m_subclassed)) {
    SetWindowLong(m_subclassed, GWL_WNDPROC, reinterpret_cast<intptr_t>(m_savedProc));
  }
  ForgetSubclass();
  m_hwnd = 0;
}

// The two fields belong together: m_savedProc is the procedure of m_subclassed, so neither may be
// cleared alone.
void NX_Wnd::ForgetSubclass() {
  m_savedProc = nullptr;
  m_subclassed = 0;
}

// --- Window operations ----------------------------------------------------------------------

void NX_Wnd::SetFont(const char* faceName, int32_t height, bool bold) {
  LOGFONT logFont;
  logFont.lfHeight = height;
  logFont.lfWeight = bold ? FW_BOLD : 0;
  if (faceName) std::strncpy(logFont.lfFaceName, faceName, sizeof(logFont.lfFaceName) - 1);
  HFONT font = CreateFontIndirect(&logFont);
  // The window gets the new font before the old one is deleted, so it is not left drawing with a
  // deleted font. The object owns the new font until the next call or its destruction.
  SendMessage(m_hwnd, WM_SETFONT, static_cast<WPARAM>(font), 0);
  if (m_font) DeleteObject(m_font);
  m_font = font;
}

void NX_Wnd::SetText(const char* text) {
  SetWindowText(m_hwnd, text);
}

NX_String NX_Wnd::GetText() {
  return NX_String(GetWindowTextString(m_hwnd).c_str());
}

// Keeps only the low byte of each unit, so characters above 255 do not survive.
void NX_Wnd::SetText(const NX_WString& text) {
  SetText(text.ToNarrow().c_str());
}

void NX_Wnd::GetText(NX_WString& text) {
  text = NX_WString(GetText());
}

int32_t NX_Wnd::GetCtrlId() {
  return GetDlgCtrlID(m_hwnd);
}

void NX_Wnd::GetWindowRect(RECT* rect) {
  if (!rect) return;
  *rect = RECT();
  // The plat:: prefix is needed here and in similar calls, because the method of the same name
  // hides the platform function.
  plat::GetWindowRect(m_hwnd, rect);
}

void NX_Wnd::Invalidate(bool erase) {
  InvalidateRect(m_hwnd, nullptr, erase);
}

void NX_Wnd::Show(bool show) {
  ShowWindow(m_hwnd, show ? SW_SHOW : SW_HIDE);
}

void NX_Wnd::Enable(bool enable) {
  EnableWindow(m_hwnd, enable);
}

void NX_Wnd::SetFocus() {
  plat::SetFocus(m_hwnd);
}

// A negative value keeps the current one: Move(-1, -1, 200, -1) changes only the width. For that
// reason a negative position cannot be requested.
void NX_Wnd::Move(int32_t left, int32_t top, int32_t width, int32_t height) {
  RECT current;
  if (!plat::GetWindowRect(m_hwnd, &current)) return;
  // A child is placed in its parent's client coordinates, a top-level window on the screen.
  POINT origin{current.left, current.top};
  if (GetWindowLong(m_hwnd, GWL_STYLE) & WS_CHILD) ScreenToClient(plat::GetParent(m_hwnd), &origin);
  if (left < 0) left = origin.x;
  if (top < 0) top = origin.y;
  if (width < 0) width = current.right - current.left;
  if (height < 0) height = current.bottom - current.top;
  SetWindowPos(m_hwnd, 0, left, top, width, height, SWP_NOZORDER);
}

// False means not handled: WindowProc then passes the message to the parent object and at last to
// the default handling.
bool NX_Wnd::OnCommand(WPARAM) {
  return false;
}

// Runs when the window becomes active, before the scanner is switched. True ends the message after
// that switch; false lets it travel on.
bool NX_Wnd::OnActivate() {
  return false;
}

int32_t NX_Wnd::GetFocusCtrlId() {
  return GetDlgCtrlID(GetFocus());
}

// With mark set, the window counts as a scanner user, and WindowProc starts the scanner again at
// each later activation; it passes false itself, since the mark is then already there.
void NX_Wnd::ScannerEnable(bool mark) {
  if (mark) m_scannerUser = true;
  if (NX_Scanner* scanner = AppScanner()) scanner->PollForScan(m_hwnd, NX_WM_SCANDATA);
  NX_Status::ThreadStatus().Reset();
}

// Deactivation calls this with both arguments false, which cancels the pending read but keeps the
// mark, so the next activation resumes scanning.
void NX_Wnd::ScannerDisable(bool unmark, bool close) {
  if (unmark) m_scannerUser = false;
  if (NX_Scanner* scanner = AppScanner()) {
    scanner->CancelRead();
    if (close) scanner->Close();
  }
  NX_Status::ThreadStatus().Reset();
}

void NX_Wnd::OnScan(const NX_String&) {}

void NX_Wnd::OnTimer(uint16_t) {}

int32_t NX_Wnd::ShowMessage(const char* text) {
  return MessageBox(text, "Tovalo Msg", NX_MB_OK);
}

int32_t NX_Wnd::MessageBox(const char* text, const char* caption, int32_t kind) {
  // The placeholder is not a real window and cannot own a message box.
  HWND owner = m_hwnd == kNoWindowPlaceholder ? 0 : m_hwnd;
  return ShowMessageBox(owner, text, caption, kind);
}

// --- Timers ---------------------------------------------------------------------------------

uint16_t NX_Wnd::SetTimer(uint16_t timerId, uint32_t millis) {
  if (m_hwnd && m_hwnd != kNoWindowPlaceholder) {
    m_timerId = static_cast<uint16_t>(plat::SetTimer(m_hwnd, timerId, millis, &NX_Wnd::TimerProc));
  } else {
    m_timerId = timerId;
  }
  return m_timerId;
}

void NX_Wnd::KillTimer() {
  if (!m_timerId) return;
  if (m_hwnd && m_hwnd != kNoWindowPlaceholder) plat::KillTimer(m_hwnd, m_timerId);
  m_timerId = 0;
}

void NX_Wnd::KillTimer(uint16_t timerId) {
  if (m_hwnd && m_hwnd != kNoWindowPlaceholder) plat::KillTimer(m_hwnd, timerId);
  if (timerId == m_timerId) m_timerId = 0;
}

void NX_Wnd::TimerProc(HWND handle, UINT, uintptr_t timerId, uint32_t) {
  NX_Wnd* window = FromHandle(handle);
  // A tick can still be waiting when its timer is stopped; a cleared m_timerId drops it. The id
  // itself is not compared, so a window with several timers gets the ticks of all of them.
  if (window && window->m_timerId != 0) window->OnTimer(static_cast<uint16_t>(timerId));
}

// --- Colours --------------------------------------------------------------------------------

HBRUSH NX_Wnd::ApplyColours(HDC dc) {
  if (m_textColour != NX_NO_COLOUR) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, m_textColour);
  }
  // Without a brush the result is 0 and the background colour is left alone. Otherwise the
  // returned brush still belongs to this object, and the receiver must not delete it.
  if (!m_brush) return 0;
  SetBkColor(dc, m_background);
  return m_brush;
}

// Stores the colours for the next WM_CTLCOLOR message but repaints nothing; call Invalidate to
// show them at once.
void NX_Wnd::ApplyColours(COLORREF background, COLORREF text) {
  if (m_brush) DeleteObject(m_brush);
  m_brush = background != NX_NO_COLOUR ? CreateSolidBrush(background) : 0;
  m_background = background;
  m_textColour = text;
}

// --- Messages -------------------------------------------------------------------------------

LRESULT NX_Wnd::SubclassProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  // May be null, for example while a frame window is being created and no object is attached yet;
  // such messages end in DefWindowProc.
  NX_Wnd* self = FromHandle(handle);
  // Date-time pickers keep their own handling of their own messages.
  if (self && self->m_savedProc && self->IsA("NX_DateTimeCtrl")) {
    return CallWindowProc(self->m_savedProc, handle, message, wParam, lParam);
  }
  NX_Wnd* target = self;
  // Controls report to their parent window, so handle is the parent here. The message goes to the
  // control's own object first, and DefaultProcessing brings it back up if that object does not
  // handle it.
  if (message == WM_COMMAND) {
    uint16_t code = HIWORD(wParam);
    HWND control = static_cast<HWND>(lParam);
    NX_Wnd* controlObject = control ? FromHandle(control) : nullptr;
    // These two combo box codes are passed on only if the receiving window is itself a combo box;
    // elsewhere they end here.
    if (code == CBN_SELENDCANCEL || code == CBN_KILLFOCUS) {
      if (!IsComboBox(handle)) return 0;
    } else if (code == EN_KILLFOCUS) {
      // Loss of focus in an edit field is reported only while a library object is bound to that
      // field.
      if (!controlObject || !controlObject->m_hwnd) return 0;
    }
    if (controlObject) target = controlObject;
  } else if (message == WM_NOTIFY) {
    // wParam carries the control's id, and the deep search also finds a control nested inside
    // another child window.
    HWND control = FindDlgItemDeep(handle, static_cast<int32_t>(wParam));
    if (NX_Wnd* controlObject = control ? FromHandle(control) : nullptr) target = controlObject;
  }
  if (target) return target->WindowProc(handle, message, wParam, lParam);
  return DefWindowProc(handle, message, wParam, lParam);
}

LRESULT NX_Wnd::WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  // OnCommand or OnActivate may delete this object. The copied flag outlives it, so it must be
  // tested after each such call before any member is used.
  std::shared_ptr<const bool> alive = m_alive;
  switch (message) {
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      NX_Wnd* child = FromHandle(static_cast<HWND>(lParam));
      // The parent window receives this message, but the colours come from the object of the
      // control named in lParam.
      return child ? static_cast<LRESULT>(child->ApplyColours(static_cast<HDC>(wParam))) : 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        bool handled = OnActivate();
        if (!*alive) return handled ? 1 : 0;
        if (m_scannerUser) {
          ScannerEnable(false);
        } else {
          // A window that does not use the scanner cancels any read still pending from the window
          // before it.
          ScannerDisable(false, false);
        }
        if (handled) return 1;
      } else if (m_scannerUser) {
        ScannerDisable(false, false);
      }
      break;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header && header->code == NM_CLICK) {
        // A click notification is treated like a command, with the control's id in wParam.
        if (OnCommand(wParam)) return 1;
        if (!*alive) return 0;
      }
      break;
    }
    case WM_COMMAND:
      if (OnCommand(wParam)) return 1;
      if (!*alive) return 0;
      break;
    case WM_CHAR:
      if (wParam == VK_TAB) {
        TabToNextControl();
        return 0;
      }
      if (wParam == VK_RETURN && m_parent) {
        // ENTER in a child reaches the parent as a command with the child's id and notification
        // code 0, the same form as a button click. The key is consumed whatever the parent
        // answers.
        m_parent->OnCommand(static_cast<WPARAM>(GetDlgCtrlID(handle)));
        return 0;
      }
      break;
    case NX_WM_SCANDATA: {
      NX_Scanner* scanner = AppScanner();
      if (m_scannerUser && scanner && scanner->IsReadOk(LOWORD(wParam), message)) {
        // The text is copied before the next read is started, so that read cannot change what
        // OnScan receives.
        const NX_String text = scanner->ScanText().ToNarrow();
        scanner->PollForScan(m_hwnd, NX_WM_SCANDATA);
        // Comes last because the handler may delete this object; nothing after it touches a
        // member.
        OnScan(text);
      }
      return 1;
    }
    case NX_WM_SCANEVENT:
      if (m_scannerUser) {
        if (NX_Scanner* scanner = AppScanner()) scanner->OnScanEvent();
      }
      return 1;
    default:
      break;
  }
  return DefaultProcessing(handle, message, wParam, lParam);
}

// Offers the message to the chain of parents first; a result other than 0 counts as handled and
// stops the walk.
LRESULT NX_Wnd::DefaultProcessing(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_parent) {
    std::shared_ptr<const bool> alive = m_alive;
    LRESULT result = m_parent->WindowProc(handle, message, wParam, lParam);
    if (result != 0 || !*alive) return result;
  }
  // Only the object that owns the window runs its default handling. For a command sent to a
  // dialog, the button's object passes it up, the dialog's object calls the saved procedure, and
  // the button's object then returns 0 here, so it runs once.
  if (handle != m_hwnd) return 0;
  return CallSavedProc(handle, message, wParam, lParam);
}

LRESULT NX_Wnd::CallSavedProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_savedProc) return CallWindowProc(m_savedProc, handle, message, wParam, lParam);
  // Windows of the library's own class have no saved procedure and end here.
  return DefWindowProc(handle, message, wParam, lParam);
}

void NX_Wnd::TabToNextControl() {
  // GetKeyState sets the top bit while the key is down, which makes the result negative.
  bool backwards = GetKeyState(static_cast<int32_t>(VK_SHIFT)) < 0;
  HWND next = 0;
  if (m_parent) {
    next = GetNextDlgTabItem(m_parent->GetHwnd(), m_hwnd, backwards);
    if (next && (GetWindowLong(next, GWL_EXSTYLE) & kSkipTabStyle)) {
      // When the next control is to be passed over, the search starts afresh in the foreground
      // window, at its first or last stop depending on the direction.
      next = GetNextDlgTabItem(GetForegroundWindow(), 0, backwards);
    }
  } else {
    // Without a parent object this window is itself taken as the dialog whose controls are
    // searched.
    next = GetNextDlgTabItem(m_hwnd, 0, backwards);
  }
  if (next) plat::SetFocus(next);
}
