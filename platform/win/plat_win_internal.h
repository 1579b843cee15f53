// Internals shared by the sources of the window layer: the window record, the process-wide
// window table and the per-thread state. Not for use outside platform/win.
//
// Thread rules: the window table (handle to record, top-level order, published titles) is
// guarded by its mutex and may be read from any thread. A record's other fields belong to the
// window's thread. A thread state's queue part (posted, incoming, quit, alive) is guarded by
// the state's mutex; the rest belongs to its thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/plat_menu.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_win_types.h"
#include "platform/win/plat_window.h"

namespace plat::winimpl {

// Data a built-in control keeps per window.
struct ControlData {
  virtual ~ControlData() = default;
  // The control's state for the window-tree dump: " key=value" pairs for the window's line,
  // then further lines (each ending in a line feed) shown below it.
  virtual void Describe(HWND self, std::string& line, std::string& below) {}
};

struct WindowClass {
  std::string name;
  uint32_t style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = 0;
  HICON icon = 0;
  HICON iconSm = 0;
  HCURSOR cursor = 0;
  HBRUSH background = 0;
  ATOM atom = 0;
  bool builtIn = false;
};

struct ThreadState;

struct Window {
  HWND handle = 0;
  std::shared_ptr<const WindowClass> cls;
  std::shared_ptr<ThreadState> thread;
  WNDPROC proc = nullptr;
  HWND parent = 0;             // children only
  HWND owner = 0;              // top-level windows only
  std::vector<HWND> children;  // creation order
  uint32_t style = 0;
  uint32_t exStyle = 0;
  intptr_t id = 0;
  std::string text;
  RECT rect;  // parent's client coordinates for a child, screen coordinates otherwise
  HINSTANCE instance = 0;
  intptr_t userData = 0;
  bool minimized = false;
  RECT restoreRect;
  int32_t sipShrink = 0;  // height taken from the window while the input panel is up
  int32_t sipPreference = SIP_UNCHANGED;  // the input panel this window asks for when active
  HFONT font = 0;
  int32_t invalidations = 0;
  // The part of the client area to paint again (empty: none) and whether it is to be erased
  // first; see plat_paint.cpp.
  RECT update;
  bool updateErase = false;
  bool part = false;        // an inner part of a control (combo list, list header)
  bool noActivate = false;  // never activated (the handheld's menu bar)
  HMENU menu = 0;           // a top-level window's menu
  bool destroying = false;
  bool destroyed = false;
  // Dialogs.
  bool dialog = false;
  DLGPROC dlgProc = nullptr;
  intptr_t dlgMsgResult = 0;
  intptr_t dlgUser = 0;
  HWND dlgFocus = 0;  // focus kept while the dialog is inactive
  int32_t dlgDefId = 0;
  bool dlgEnded = false;
  intptr_t dlgResult = 0;
  HFONT dlgFont = 0;  // the template's font, deleted with the dialog
  std::unique_ptr<ControlData> control;
  std::unique_ptr<std::vector<MSG>> messageLog;  // see LogMessages
};
using WindowPtr = std::shared_ptr<Window>;

struct SentMessage {
  HWND window = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::function<LRESULT()> task;  // runs instead of a window message when set
  std::shared_ptr<ThreadState> sender;
  LRESULT result = 0;  // written before the state becomes done
  // kQueued, kTaken, kDone, kWithdrawn: queued to taken or withdrawn under the receiver's
  // mutex, done under the sender's mutex.
  std::atomic<int> state{0};
  static constexpr int kQueued = 0;
  static constexpr int kTaken = 1;
  static constexpr int kDone = 2;
  static constexpr int kWithdrawn = 3;
};

struct Timer {
  HWND window = 0;
  uintptr_t id = 0;
  uint32_t interval = 0;
  TIMERPROC proc = nullptr;
  int64_t due = 0;
};

struct ThreadState {
  uint32_t id = 0;
  std::mutex mutex;
  std::condition_variable wake;
  // Guarded by mutex.
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> incoming;
  bool quit = false;
  int32_t quitCode = 0;
  bool alive = true;
  // The event MsgWaitForMultipleObjects waits on, set when a message or a send arrives.
  std::atomic<intptr_t> waitEvent{-1};
  // The thread's own.
  std::vector<Timer> timers;
  uintptr_t nextThreadTimerId = 0x7F00;
  HWND focus = 0;
  HWND active = 0;
  HWND capture = 0;
  bool penDown = false;
  int32_t paintPending = 0;  // windows of the thread with something to paint
  // The last button press, to tell a double click (plat_input.cpp).
  HWND lastPressWindow = 0;
  POINT lastPressPoint;
  int64_t lastPressTime = 0;
  IdleHook idle;
  MessageLoopScope* loop = nullptr;
};
using ThreadPtr = std::shared_ptr<ThreadState>;

// The calling thread's state, created on first use and retired when the thread ends (its
// windows are then dropped without messages, waiting senders answered 0).
const ThreadPtr& CurrentThread();
bool IsCurrentThread(const ThreadPtr& thread);

// Window table.
HWND NormalizeHandle(HWND window);
// The desktop window: a handle of its own, the screen, and no owner for the windows made with
// it as parent.
HWND DesktopHandle();
bool IsLocalHandle(HWND window);
WindowPtr Lookup(HWND window);        // any thread; null for a stale or foreign handle
WindowPtr LookupOwn(HWND window);     // only a window of the calling thread
std::vector<HWND> TopLevelWindows();  // this process, creation order
std::vector<HWND> ThreadTopLevelWindows(const ThreadPtr& thread);
// The thread's top-level windows in Z order, the topmost first. A new window starts on top;
// activation brings a window to the top.
std::vector<HWND> ThreadZOrder(const ThreadPtr& thread);
void BringToTop(HWND window);
std::string PublishedTitle(HWND window);
void PublishTitle(HWND window, const std::string& title);
// Every window created from now on has a handle at least this value.
HWND NextHandleWatermark();
// Registers a new record and answers its handle.
HWND AddWindow(const WindowPtr& window);
void RemoveWindow(HWND window);

template <class T>
T* ControlOf(const WindowPtr& window) {
  return window ? dynamic_cast<T*>(window->control.get()) : nullptr;
}
template <class T>
T* ControlOf(HWND window) {
  return ControlOf<T>(LookupOwn(window));
}

std::shared_ptr<const WindowClass> FindClass(const std::string& name);
// Registers the layer's own classes once (plat_classes.cpp).
void RegisterBuiltInClasses();
void RegisterBuiltIn(const char* name, WNDPROC proc, uint32_t style);
// Drops the windows of a thread that ends, without messages.
void DropThreadWindows(const ThreadPtr& thread);

// Calls the window's current procedure.
LRESULT CallProc(const WindowPtr& window, UINT message, WPARAM wParam, LPARAM lParam);
// Handles the queued sends of the calling thread.
void ProcessIncomingSends();

// Notifications from a control to its parent.
LRESULT SendCommand(HWND control, uint16_t code);
LRESULT SendNotify(HWND control, int32_t code, NMHDR* header);

// Geometry.
RECT NonClientInsets(const Window& window);  // left, top, right, bottom thickness
SIZE ClientSize(const Window& window);
POINT ClientOrigin(HWND window);  // screen position of the client area's top left
void SetRect(const WindowPtr& window, const RECT& rect, bool notify);

// The handheld's input panel (plat_shell.cpp): a top-level window gives the panel's height up
// while the panel is up (up) or gets it back (!up), with WM_SIZE; a window that becomes active
// (a dialog excepted) takes the panel's state and then its input-panel preference applies.
void FitToInputPanel(const WindowPtr& window, bool up);
void InputPanelOnActivate(const WindowPtr& window);

// Focus helpers.
bool IsDescendant(HWND ancestor, HWND window);
void FocusLost(const WindowPtr& window);  // window going away
// Activates another window when the active one goes: its owner when that can be activated,
// else the next window below it in Z order (the order given, or the thread's), else the
// topmost one that can.
void ActivateFallback(HWND leaving);
void ActivateFallback(const WindowPtr& leaving, const std::vector<HWND>& zOrder);
// A child that loses the focus by being hidden hands it to the next tab stop of its
// top-level window, else to its parent.
void PassFocusOn(const WindowPtr& hidden);
// The window loses the mouse capture (if it or a child of it holds it), with
// WM_CAPTURECHANGED to the holder when notify is set.
void CaptureLost(HWND window, bool notify);

// Pen input of the calling thread at a point on the screen (plat_input.cpp): WM_LBUTTONDOWN,
// WM_MOUSEMOVE or WM_LBUTTONUP is posted to the window that holds the capture, else to the
// window under the point, in its client coordinates, with MK_LBUTTON while the pen is down. A
// press activates the window's top-level window and, close in time and place to the press
// before on the same window, is a double click (WM_LBUTTONDBLCLK) when its class takes them.
// The cursor follows the pen. Answers an empty text, or what kept the input from a window (a
// disabled window under the point, or none).
std::string PenInput(UINT message, POINT screen);

// Text comparison without regard to case (Windows-1252 letters).
bool EqualsNoCase(const std::string& a, const std::string& b);
int CompareNoCase(const std::string& a, const std::string& b);

// The dialog manager's hooks for windows created from templates (plat_dialog.cpp).
LRESULT DefDlgProcImpl(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Creates a modal dialog owned by the parent's top-level window and runs its loop: the owner
// is disabled meanwhile; when the loop would wait, the thread's idle hook is asked with the
// context, then `idle` (false lets the loop wait). At the end the owner is enabled again and
// takes activation back as the dialog is hidden, then the dialog is destroyed. Answers the
// value given to EndDialog, IDCANCEL when the loop met WM_QUIT (posted again for the outer
// loop), -1 when the dialog could not be created.
intptr_t RunModalDialog(HINSTANCE module, const DialogTemplate& dialog, HWND parent,
                        DLGPROC procedure, LPARAM initParam, IdleContext context,
                        const std::function<bool(HWND)>& idle);

// Runs a function on another thread of this process, among its queued sends; no answer is
// awaited. False when the thread has ended.
bool PostTask(const ThreadPtr& thread, std::function<LRESULT()> task);
// The same, waiting for its answer (0 when the thread has ended); on the calling thread the
// function runs at once.
LRESULT SendTask(const ThreadPtr& thread, std::function<LRESULT()> task);

// Painting (plat_paint.cpp). A window that becomes visible, and each visible child in it, is
// to be painted whole, erased first.
void InvalidateShown(const WindowPtr& window);
// The first window of the thread, in Z order and parents before their children, that is
// visible and has something to paint (only the filter window when one is given); 0 when none.
HWND WindowToPaint(const ThreadPtr& thread, HWND filter);
// A window that goes has nothing more to paint.
void ForgetPaint(const WindowPtr& window);

// This process's first top-level window of the class and title (either may be null).
HWND FindLocalWindow(const char* className, const char* windowName);

// Cross-process (plat_ipc.cpp): a handle of another process is served by that process.
HWND RemoteFind(const char* className, const char* windowName);
bool RemoteIsWindow(HWND window);
bool RemotePost(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// timeoutMillis < 0: wait until answered or the peer is gone.
bool RemoteSend(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int64_t timeoutMillis,
                LRESULT* result);
bool RemoteForeground(HWND window);

// Text of a window for a WM_GETTEXT answer.
LRESULT CopyText(const std::string& text, WPARAM bufferSize, LPARAM buffer);

}  // namespace plat::winimpl
