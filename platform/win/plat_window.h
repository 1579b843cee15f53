// Windows of the headless window layer: classes and window procedures, creation and
// destruction, the window record (parent, owner, children in creation order, styles, id, text,
// rectangle, visible and enabled flags, user data, font, owning thread), fixed geometry, Z
// order, focus, activation, the mouse capture and painting. Nothing is shown on a screen; what
// a program draws lands in pixels the tests can read (plat_gdi.h).
//
// Thread rule: a window belongs to the thread that created it, and only that thread touches it.
// Functions that read or change a window answer failure (0, false, empty) when called from
// another thread; other threads talk to a window through PostMessage and SendMessage
// (plat_queue.h). IsWindow, GetWindowThreadProcessId, FindWindow and EnumWindows may be called
// from any thread. Classes are process-wide and may be registered from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_win_types.h"

namespace plat {

struct WNDCLASS {
  uint32_t style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int32_t cbClsExtra = 0;
  int32_t cbWndExtra = 0;
  HINSTANCE hInstance = 0;
  HICON hIcon = 0;
  HICON hIconSm = 0;
  HCURSOR hCursor = 0;
  HBRUSH hbrBackground = 0;
  const char* lpszMenuName = nullptr;
  const char* lpszClassName = nullptr;
};

// Passed with WM_NCCREATE and WM_CREATE (lParam points to it).
struct CREATESTRUCT {
  void* lpCreateParams = nullptr;
  HINSTANCE hInstance = 0;
  HMENU hMenu = 0;
  HWND hwndParent = 0;
  int32_t cy = 0;
  int32_t cx = 0;
  int32_t y = 0;
  int32_t x = 0;
  uint32_t style = 0;
  const char* lpszName = nullptr;
  const char* lpszClass = nullptr;
  uint32_t dwExStyle = 0;
};

// Registers a window class; class names compare without regard to case. Answers the class
// atom, 0 when the name is empty, the procedure missing or the name already registered.
ATOM RegisterClass(const WNDCLASS& windowClass);
bool UnregisterClass(const char* className, HINSTANCE instance);
bool GetClassInfo(HINSTANCE instance, const char* className, WNDCLASS* out);
// Copies the class name (as registered) into the buffer; answers its length, 0 on failure.
int32_t GetClassName(HWND window, char* buffer, int32_t bufferSize);

// Creates a window of a registered class. A child (WS_CHILD) needs a parent and takes the
// menu argument as its control id; any other window is top-level, owned by the top-level
// window of the given parent. Positions of children are in the parent's client coordinates.
// Sends WM_NCCREATE, WM_CREATE (-1 refuses), WM_SIZE and WM_MOVE, then shows the window when
// WS_VISIBLE is given. Answers 0 on failure.
HWND CreateWindowEx(uint32_t exStyle, const char* className, const char* windowName, uint32_t style,
                    int32_t x, int32_t y, int32_t width, int32_t height, HWND parent,
                    HMENU menuOrId, HINSTANCE instance, void* param);
// Destroys the window, its owned windows and its children: WM_DESTROY goes to the window and
// then its children, WM_NCDESTROY to the children and then the window. Its handle is never
// valid again. When it was active, its owner is activated if it can be, else the window below
// it in Z order, else the topmost one that can; this happens first, so the window hears that it
// lost the activation (WM_ACTIVATE) before its WM_DESTROY.
bool DestroyWindow(HWND window);

bool IsWindow(HWND window);
bool IsChild(HWND parent, HWND window);
// The parent of a child window, the owner of a top-level one.
HWND GetParent(HWND window);
// GW_HWNDFIRST, GW_HWNDLAST, GW_HWNDNEXT and GW_HWNDPREV walk the siblings of a child in
// creation order and the top-level windows of a thread in Z order (the topmost first).
HWND GetWindow(HWND window, UINT relation);
// The top-level window a window belongs to (itself when top-level).
HWND GetTopLevelWindow(HWND window);

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Window words: GWL_WNDPROC (the procedure, as an integer), GWL_USERDATA, GWL_STYLE,
// GWL_EXSTYLE, GWL_ID, GWL_HWNDPARENT, GWL_HINSTANCE, and for dialogs DWL_MSGRESULT,
// DWL_DLGPROC and DWL_USER. SetWindowLong answers the previous value.
intptr_t GetWindowLong(HWND window, int32_t index);
intptr_t SetWindowLong(HWND window, int32_t index, intptr_t value);

bool SetWindowText(HWND window, const char* text);
// Copies up to bufferSize - 1 characters and a terminating zero; answers the length copied.
int32_t GetWindowText(HWND window, char* buffer, int32_t bufferSize);
int32_t GetWindowTextLength(HWND window);
// The whole window text (WM_GETTEXT).
std::string GetWindowTextString(HWND window);

// Shows, hides, minimises or restores; answers whether the window was visible before.
// Minimising sends WM_SIZE with SIZE_MINIMIZED, restoring WM_SIZE with SIZE_RESTORED. Hiding a
// child that holds the focus moves the focus to the next tab stop of its top-level window
// (else to its parent); hiding the active window activates another (see DestroyWindow).
bool ShowWindow(HWND window, int32_t command);
bool IsWindowVisible(HWND window);
bool IsIconic(HWND window);
// Minimises a top-level window.
bool CloseWindow(HWND window);
// Answers whether the window was disabled before. Sends WM_ENABLE when the state changes;
// disabling sends WM_CANCELMODE first (which ends a capture) and takes the focus from the
// window itself, not from its children.
bool EnableWindow(HWND window, bool enable);
bool IsWindowEnabled(HWND window);

bool SetWindowPos(HWND window, HWND insertAfter, int32_t x, int32_t y, int32_t width,
                  int32_t height, UINT flags);
bool MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
// The window's rectangle in screen coordinates.
bool GetWindowRect(HWND window, RECT* rect);
// The client area: left and top 0, right and bottom its width and height.
bool GetClientRect(HWND window, RECT* rect);
bool ClientToScreen(HWND window, POINT* point);
bool ScreenToClient(HWND window, POINT* point);
// Painting. A window keeps the part of its client area to paint again (the bounding
// rectangle of what was invalidated) and whether to erase it first. While a visible window has
// something to paint, the thread's queue yields WM_PAINT for it (after posted messages and the
// quit request, before timers), until BeginPaint (or DefWindowProc) validates it. A window
// that becomes visible or is resized is invalidated whole. InvalidateRect and UpdateWindow may
// be called from any thread (the window's thread does the work).
bool InvalidateRect(HWND window, const RECT* rect, bool erase);
// Validates a rectangle (null: all); a rectangle that does not cover what is to be painted
// leaves it.
bool ValidateRect(HWND window, const RECT* rect);
// Answers whether the window has something to paint, and (when rect is given) its rectangle.
bool GetUpdateRect(HWND window, RECT* rect, bool erase);
// Sends WM_PAINT at once to the window and its visible children that have something to
// paint.
bool UpdateWindow(HWND window);
// How often the program invalidated the window (InvalidateRect).
int32_t InvalidationCount(HWND window);

// Focus and activation of the calling thread. SetFocus sends WM_KILLFOCUS to the window that
// loses the focus and WM_SETFOCUS to the one that gains it, activating its top-level window
// first when needed (WM_ACTIVATE to the old and then the new active window). Answers the
// window that had the focus.
HWND SetFocus(HWND window);
HWND GetFocus();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND window);
// The mouse capture of the calling thread: while a window holds it, every mouse message of
// the thread goes to that window, in its client coordinates, wherever the point lies. The
// window that loses it gets WM_CAPTURECHANGED; a window that is disabled (WM_CANCELMODE) or
// destroyed loses it.
HWND SetCapture(HWND window);
bool ReleaseCapture();
HWND GetCapture();
// The window under a point of the screen: the topmost visible top-level window of the calling
// thread that holds the point, then down through its visible children (the first created on
// top); hidden and disabled windows are passed over, and so are group boxes.
HWND WindowFromPoint(POINT point);
// Two presses within this many milliseconds (and two pixels) make a double click.
uint32_t GetDoubleClickTime();
// Activates the window's top-level window; a window of another process is asked to come to
// the front (plat_ipc.h).
bool SetForegroundWindow(HWND window);
HWND GetForegroundWindow();

// Finds a top-level window by class and title (either may be null; both compare without
// regard to case): first among this process's windows in creation order, then among the
// windows other processes of the same user publish (plat_ipc.h).
HWND FindWindow(const char* className, const char* windowName);
// Calls the procedure for each top-level window of this process, in creation order, until it
// answers false.
bool EnumWindows(WNDENUMPROC procedure, LPARAM lParam);
// The layer's id of the thread that owns the window (0 for none); the process id on request.
uint32_t GetWindowThreadProcessId(HWND window, uint32_t* processId);
// The layer's id of the calling thread.
uint32_t GetCurrentUiThreadId();

// The screen. The desktop has a 1024 x 768 screen with captions and frames on top-level
// windows; the handheld a 240 x 320 screen whose top 26 pixels hold the navigation bar, with
// no non-client area on top-level windows. The profile is process-wide; tests set it.
enum class ScreenProfile { kDesktop, kHandheld };
void SetScreenProfile(ScreenProfile profile);
ScreenProfile GetScreenProfile();
int32_t GetSystemMetrics(int32_t index);
// SPI_GETWORKAREA (param: RECT*) and SPI_GETSIPINFO (param: SIPINFO*, plat_menu.h).
bool SystemParametersInfo(UINT action, UINT uiParam, void* param, UINT winIni);

// A record of the messages that reach a window's procedure, sent or dispatched, in order (for
// tests that check what a program told a control). LogMessages starts it, or stops and drops
// it; both answer false for a window that is not the calling thread's.
bool LogMessages(HWND window, bool on);
std::vector<MSG> LoggedMessages(HWND window);

// The desktop window: IsWindow answers true, its rectangles are the screen, and a top-level
// window (or dialog) made with it as parent has no owner. It takes no messages.
HWND GetDesktopWindow();

// Every control class of the layer is always registered; kept for callers that ask.
bool InitCommonControlsEx(const void* init);

}  // namespace plat
