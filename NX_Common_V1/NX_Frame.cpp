// Frames: modal and modeless dialogs, the layout table, controls by id and the frame chain.
#include "NX_Common_V1/NX_Frame.h"

#include "NX_Common_V1/NX_Defs.h"
#include "NX_Common_V1/NX_Log.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_menu.h"
#include "platform/win/plat_window.h"

using namespace plat;

namespace {

// Frames run in one of two ways. DoModal parks a placeholder handle on the object until
// ModalDialogProc swaps in the real dialog, while Create builds a frame window with a child dialog
// whose messages ChildDialogProc hands to the frame. Resizing and Create on the handheld both lead
// to LayoutControls, which walks the table of GetLayoutTable. OpenChild, Close, ShowAgain and
// CloseStack move along the parent and child links and keep the three process-wide variables below
// in step. Init and Close can end in the frame's deletion, so the callers that go on afterwards
// first take a life token.
NX_Frame* g_currentFrame = nullptr;
bool g_closeChain = false;
bool g_menuBar = false;

const NX_LayoutRow kEmptyLayout[] = {{NX_LAYOUT_END, 0, {}}};

// A handheld frame window has neither caption nor border.
constexpr uint32_t kHandheldFrameStyle = WS_POPUP;

}  // namespace

NX_Frame::NX_Frame(uint16_t dialogId, bool closeOnOpenChild, bool scannerUser)
    : NX_Wnd(nullptr, scannerUser), m_closeOnOpenChild(closeOnOpenChild), m_dialogId(dialogId) {}

// Each link is cleared only where the other side still points here, because a neighbour may have
// been linked to another frame since.
NX_Frame::~NX_Frame() {
  if (g_currentFrame == this) g_currentFrame = nullptr;
  if (m_parentFrame && m_parentFrame->m_childFrame == this) m_parentFrame->m_childFrame = nullptr;
  if (m_childFrame && m_childFrame->m_parentFrame == this) m_childFrame->m_parentFrame = nullptr;
}

NX_Frame* NX_Frame::CurrentFrame() {
  return g_currentFrame;
}

void NX_Frame::SetCloseChain(bool on) {
  g_closeChain = on;
}

bool NX_Frame::CloseChain() {
  return g_closeChain;
}

// This overwrites the menu-bar flag, so a program that wants another value calls SetMenuBarFlag
// after choosing the profile.
void NX_Frame::UseProfile(ScreenProfile profile) {
  SetScreenProfile(profile);
  g_menuBar = profile == ScreenProfile::kHandheld;
}

bool NX_Frame::IsHandheldProfile() {
  return GetScreenProfile() == ScreenProfile::kHandheld;
}

void NX_Frame::SetMenuBarFlag(bool on) {
  g_menuBar = on;
}

bool NX_Frame::MenuBarFlag() {
  return g_menuBar;
}

int32_t NX_Frame::GetCtrlId() {
  return m_dialogId;
}

void NX_Frame::Attach(HWND handle) {
  // The placeholder goes first, so the base attaches the real dialog to an object that holds no
  // handle.
  if (GetHwnd() == kNoWindowPlaceholder) SetHandle(0);
  NX_Wnd::Attach(handle);
}

void NX_Frame::SetOpener(NX_Frame* opener) {
  // The former opener lets go of this frame only if it still counts it as its child; a newer child
  // of that opener stays linked.
  if (m_parentFrame && m_parentFrame->m_childFrame == this) m_parentFrame->m_childFrame = nullptr;
  m_parentFrame = opener;
  if (opener) opener->m_childFrame = this;
}

// --- Modal ----------------------------------------------------------------------------------

intptr_t NX_Frame::DoModal(HWND parent) {
  // The frame can be deleted while the dialog runs, so the token is a local copy and is tested
  // before members are touched again.
  std::shared_ptr<const bool> alive = LifeToken();
  // The dialog is created with a parameter of 0, so this placeholder is how ModalDialogProc finds
  // the object.
  SetHandle(kNoWindowPlaceholder);
  intptr_t result = DialogBoxParam(Instance(), m_dialogId, parent, &NX_Frame::ModalDialogProc, 0);
  if (!*alive) return result;
  // The dialog is gone: the frame can show it again later.
  SetHandle(0);
  ForgetSubclass();
  return result;
}

bool NX_Frame::EndModal(intptr_t result) {
  return EndDialog(GetHwnd(), result);
}

intptr_t NX_Frame::ModalDialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return 0;
  NX_Wnd* window = FromHandle(kNoWindowPlaceholder);
  if (window && window->IsA("NX_Frame")) {
    auto* frame = static_cast<NX_Frame*>(window);
    // Attaching before Init frees the placeholder, so an Init that runs another frame's DoModal
    // does not get this frame from the lookup.
    frame->Attach(dialog);
    frame->Init();
  }
  // Answering 1 to WM_INITDIALOG leaves it to the system to set the initial focus.
  return 1;
}

// --- Modeless -------------------------------------------------------------------------------

bool NX_Frame::Create(bool show) {
  // Leaving here also keeps g_currentFrame as it was, so a frame without a dialog does not become
  // the top of the stack through Create.
  if (m_dialogId == 0) return true;
  const bool handheld = IsHandheldProfile();
  HWND frame = handheld ? CreateHandheldWindows() : CreateDesktopWindows();
  // ShowAgain can call Create again on the same object. Without this test each call would add a
  // reference, while ReleaseSelf gives back one.
  if (!m_holdsSelf) {
    m_holdsSelf = true;
    AddRef();
  }
  // Set before Init, so a child that Init opens becomes current after this frame and stays on top.
  g_currentFrame = this;
  std::shared_ptr<const bool> alive = LifeToken();
  bool initialised = Init();
  if (!*alive) return initialised;
  // The controls Init attached take their places for the input panel as it is now.
  if (handheld && IsWindow(GetHwnd())) LayoutControls(0, 0, CurrentPlacement());
  // Init may have destroyed the window while the object lives on, for instance by opening a child
  // from a frame that closes on doing so.
  if (show && IsWindow(GetHwnd())) ShowForeground();
  return initialised && frame != 0;
}

HWND NX_Frame::CreateDesktopWindows() {
  RegisterFrameWindowClass();
  HINSTANCE instance = Instance();
  NX_String className = FrameWindowClassName();
  HWND frame = CreateWindowEx(0, className.c_str(), m_title.c_str(), m_frameStyle, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, instance, nullptr);
  // The handle is set before the dialog is made, since the dialog already forwards messages to its
  // parent's handle while it is being created.
  SetHandle(frame);
  m_childDialog = 0;
  if (frame) {
    m_childDialog = CreateDialogParam(instance, m_dialogId, frame, &NX_Frame::ChildDialogProc, 0);
  }
  if (m_childDialog) {
    // The frame's client area takes the dialog's size.
    RECT dialogClient;
    RECT frameClient;
    RECT frameWindow;
    GetClientRect(m_childDialog, &dialogClient);
    GetClientRect(frame, &frameClient);
    plat::GetWindowRect(frame, &frameWindow);
    // The dialog's client width plus what the frame's borders take: with a dialog of 300, a frame
    // client of 480 and a frame window of 496, the result is 300 - 480 + 496 = 316.
    int32_t width = dialogClient.right - frameClient.right + (frameWindow.right - frameWindow.left);
    int32_t height =
        dialogClient.bottom - frameClient.bottom + (frameWindow.bottom - frameWindow.top);
    SetWindowPos(frame, 0, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  }
  return frame;
}

HWND NX_Frame::CreateHandheldWindows() {
  RegisterFrameWindowClass();
  HINSTANCE instance = Instance();
  NX_String className = FrameWindowClassName();
  const int32_t height = kHandheldScreenHeight - kNavigationBarHeight;
  HWND frame =
      CreateWindowEx(0, className.c_str(), m_title.c_str(), kHandheldFrameStyle, 0,
                     kNavigationBarHeight, kHandheldScreenWidth, height, 0, 0, instance, nullptr);
  SetHandle(frame);
  m_childDialog = 0;
  if (!frame) return 0;
  if (g_menuBar) {
    SHMENUBARINFO info;
    info.cbSize = sizeof(info);
    info.hwndParent = frame;
    info.nToolBarId = m_menuBarId;
    info.hInstRes = instance;
    if (!SHCreateMenuBar(&info)) {
      LogPrintf("*** NX_Frame::Create - no menu bar %u for dialog %u", m_menuBarId, m_dialogId);
    }
    // Shortening the frame before the dialog exists means the client area read below already
    // leaves out the menu bar's strip.
    SetWindowPos(frame, 0, 0, 0, kHandheldScreenWidth, height - kMenuBarHeight,
                 SWP_NOMOVE | SWP_NOZORDER);
  }
  m_childDialog = CreateDialogParam(instance, m_dialogId, frame, &NX_Frame::ChildDialogProc, 0);
  if (m_childDialog) {
    RECT client;
    GetClientRect(frame, &client);
    SetWindowPos(m_childDialog, 0, 0, 0, client.right, client.bottom, SWP_NOZORDER);
  }
  return frame;
}

intptr_t NX_Frame::ChildDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The dialog's messages are the frame's own, but for its own size and its end (the frame
  // has its own) and the dialog manager's default-button messages, whose numbers the frame's
  // messages share. A dialog procedure's answer to a notification reaches the sender through
  // the dialog's message result.
  switch (message) {
    case WM_SIZE:
    case WM_DESTROY:
    case WM_NCDESTROY:
    case DM_GETDEFID:
    case DM_SETDEFID:
      return 0;
    default:
      break;
  }
  LRESULT result = SubclassProc(plat::GetParent(dialog), message, wParam, lParam);
  // Handling the message may have closed the frame and its dialog with it, so the window is
  // checked before the result is stored.
  if (IsWindow(dialog)) SetWindowLong(dialog, DWL_MSGRESULT, result);
  return result;
}

bool NX_Frame::Init() {
  return true;
}

// The stack links and the self-reference are left alone, so a later Create can bring the same
// frame back in its place.
void NX_Frame::Destroy() {
  HWND handle = GetHwnd();
  if (handle && handle != kNoWindowPlaceholder) DestroyWindow(handle);
  SetHandle(0);
  ForgetSubclass();
  m_childDialog = 0;
}

void NX_Frame::ShowForeground() {
  ShowWindow(GetHwnd(), SW_SHOWNORMAL);
  SetForegroundWindow(GetHwnd());
}

// --- Layout and messages --------------------------------------------------------------------

const NX_LayoutRow* NX_Frame::GetLayoutTable() {
  return kEmptyLayout;
}

void NX_Frame::LayoutControls(int32_t, int32_t, int32_t placement) {
  if (!NX_VERIFY(placement == 0 || placement == 1)) return;
  // A modeless frame's controls live in its child dialog, a modal frame's in its own.
  HWND container = m_childDialog ? m_childDialog : GetHwnd();
  // An override of GetLayoutTable may answer null, which counts as an empty table.
  for (const NX_LayoutRow* row = GetLayoutTable(); row && row->controlId != NX_LAYOUT_END; ++row) {
    HWND control = GetDlgItem(container, row->controlId);
    NX_Wnd* object = control ? FromHandle(control) : nullptr;
    if (!object) continue;
    const NX_LayoutRect& rect = row->placement[placement];
    object->Move(rect.left, rect.top, rect.width, rect.height);
    // Higher bits do not count: 0x0100 hides the control, 0x0101 shows it.
    object->Show((row->visible & 0xFF) != 0);
  }
}

int32_t NX_Frame::CurrentPlacement() {
  if (!IsHandheldProfile()) return 0;
  SIPINFO info;
  // A failed query counts as a lowered panel and gives placement 0.
  return SipGetInfo(&info) && (info.fdwFlags & SIPF_ON) ? 1 : 0;
}

LRESULT NX_Frame::WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE) {
    if (handle != GetHwnd()) return 0;
    // The low word is the width and the high word the height: 0x014000F0 gives 240 by 320.
    const int32_t width = LOWORD(static_cast<uintptr_t>(lParam));
    const int32_t height = HIWORD(static_cast<uintptr_t>(lParam));
    // On the handheld the dialog fills the frame whatever its height.
    if (IsHandheldProfile() && m_childDialog && wParam != SIZE_MINIMIZED) {
      SetWindowPos(m_childDialog, 0, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    }
    LayoutControls(width, height, CurrentPlacement());
  } else if (message == NX_WM_CLOSESTACK && handle == GetHwnd()) {
    CloseStack();  // this frame may be gone now
    // Returning at once keeps the base procedure from running on a frame that may have been
    // deleted.
    return 1;
  }
  return NX_Wnd::WindowProc(handle, message, wParam, lParam);
}

// --- Controls -------------------------------------------------------------------------------

HWND NX_Frame::GetControl(int32_t controlId) {
  // In a modeless frame the search starts at the frame window, with the controls one level down in
  // the child dialog, so a search of direct children would miss them.
  return FindDlgItemDeep(GetHwnd(), controlId);
}

NX_Ptr<NX_EditCtrl> NX_Frame::WrapControl(int32_t controlId) {
  NX_Ptr<NX_EditCtrl> wrapper(new NX_EditCtrl(this));
  wrapper->Attach(GetControl(controlId));
  return wrapper;
}

void NX_Frame::SetControlText(int32_t controlId, const char* text) {
  HWND control = GetControl(controlId);
  if (!control) return;
  if (NX_Wnd* object = FromHandle(control)) {
    object->SetText(text);
    return;
  }
  NX_Ptr<NX_EditCtrl> wrapper = WrapControl(controlId);
  wrapper->SetText(text);
  wrapper->Detach();
}

NX_String NX_Frame::GetControlText(int32_t controlId) {
  HWND control = GetControl(controlId);
  if (!control) return NX_String();
  if (NX_Wnd* object = FromHandle(control)) return object->GetText();
  NX_Ptr<NX_EditCtrl> wrapper = WrapControl(controlId);
  NX_String text = wrapper->GetText();
  // The text is read first, because the wrapper has no control to read once it is detached.
  wrapper->Detach();
  return text;
}

bool NX_Frame::ReportStatus(const NX_Status& status) {
  if (status.IsGood()) return true;
  ShowMessage(status.Description().c_str());
  return false;
}

// --- The chain ------------------------------------------------------------------------------

bool NX_Frame::StayOpen() {
  return false;
}

void NX_Frame::OpenChild(NX_Frame* child) {
  // A frame that was its own child would make the walk along m_childFrame in CloseStack endless.
  if (!child || child == this) return;
  std::shared_ptr<const bool> alive = LifeToken();
  // Linked before Create, so a child that closes in its Init already has a parent to show again.
  child->SetOpener(this);
  child->Create(true);
  // A child that closed itself in its Init has shown this frame again already.
  if (*alive && m_closeOnOpenChild && m_childFrame == child) Destroy();
}

// Under the flag the calls nest. With a main frame that stays open, A above it and B on top, B's
// Close calls A's Close, which clears the flag and shows the main frame; then A's window is
// destroyed, and B's last.
void NX_Frame::Close(int32_t) {
  if (g_currentFrame == this) g_currentFrame = nullptr;
  if (NX_Frame* parent = m_parentFrame) {
    if (parent->m_childFrame == this) parent->m_childFrame = nullptr;
    // The link is cut before the parent is called, since the parent's own Close may free it.
    m_parentFrame = nullptr;
    if (g_closeChain && !parent->StayOpen()) {
      parent->Close(0);
    } else {
      g_closeChain = false;  // the closing stops at a frame that stays open
      parent->ShowAgain();
    }
  } else {
    g_closeChain = false;
  }
  Destroy();
  // This must stay the last step, as it may delete the object.
  ReleaseSelf();
}

void NX_Frame::ShowAgain() {
  if (IsWindow(GetHwnd())) {
    g_currentFrame = this;
    Invalidate(true);
  } else {
    // Init runs again on this path, so a derived Init must cope with being called more than once
    // on one object.
    Create(true);
  }
}

void NX_Frame::CloseStack() {
  NX_Frame* top = g_currentFrame;
  if (!top) {
    for (top = this; top->m_childFrame;) top = top->m_childFrame;
  }
  // The frame that stays open is never closed: with nothing above it, nothing happens.
  if (top->StayOpen()) return;
  // Set after the StayOpen test, so the early return leaves the flag untouched.
  g_closeChain = true;
  // Close is virtual: when the top is a page listed by a frame set, this closes the whole editor
  // through ClosePages.
  top->Close(0);
}

void NX_Frame::ReleaseSelf() {
  if (m_holdsSelf) {
    // Cleared before Release, which may delete the frame.
    m_holdsSelf = false;
    Release();
  } else if (RefCount() == 0) {
    delete this;
  }
}
