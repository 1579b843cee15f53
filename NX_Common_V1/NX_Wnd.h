// NX_Wnd: the base of every window object of the library (frames, dialogs, tab pages and the
// control wrappers). An object wraps one window handle of the window layer.
//
// Routing: Attach subclasses a window, so its messages pass through NX_Wnd::SubclassProc.
// A control's notification reaches the control's own object first, then climbs the chain of
// parent objects (each WindowProc that does not handle a message hands it to its parent's),
// and only the object that owns the message's handle ends it with the saved window procedure
// (or DefWindowProc). A virtual handler answers true when it handled the message and false to
// let it travel on.
//
// Ownership: an object owns its font and its background brush; it never owns its parent, and
// it never destroys its window (the classes that create windows destroy them). Destroying an
// object stops its timer and puts the saved window procedure back on a window that still
// exists, so no message reaches a dead object.
//
// Threads: window objects are created, used and destroyed on the thread that owns their
// windows (the user-interface thread). The process-wide window list is guarded, so threads
// that each own windows do not disturb one another; the library's settings (instance, frame
// class) are set once at start-up before the first frame exists.
#pragma once

#include <cstdint>
#include <memory>

#include "NX_Common_V1/NX_Object.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_WString.h"
#include "platform/win/plat_win_types.h"

// Messages of the bar-code scanner: a read arrived, and the scanner's event.
constexpr plat::UINT NX_WM_SCANDATA = 0x402;
constexpr plat::UINT NX_WM_SCANEVENT = 0x403;

// An unset colour of a window object.
constexpr plat::COLORREF NX_NO_COLOUR = 0xFFFFFFFF;

class NX_Wnd : public NX_Object {
  NX_DECLARE_CLASS(NX_Wnd, NX_Object)

 public:
  // A window object without a handle; it joins the window list.
  NX_Wnd(NX_Wnd* parent, bool scannerUser);
  ~NX_Wnd() override;

  // Replaces the window's font: face name (up to 31 characters), height, bold.
  virtual void SetFont(const char* faceName, int32_t height, bool bold);
  virtual void SetText(const char* text);
  virtual NX_String GetText();
  // The window text as UTF-16, as the handheld hands texts to the platform: each unit stands
  // for the byte of its value (see NX_WString), and the 8-bit operations above do the work.
  void SetText(const NX_WString& text);
  void GetText(NX_WString& text);
  virtual int32_t GetCtrlId();
  // Binds the object to a window and, unless the object already subclasses a live window,
  // subclasses it. Attaching while another live window is subclassed only replaces the handle.
  virtual void Attach(plat::HWND handle);
  // Puts the saved window procedure back and forgets the handle.
  virtual void Detach();
  plat::HWND GetHwnd() const { return m_hwnd; }
  // The window's rectangle in screen coordinates.
  virtual void GetWindowRect(plat::RECT* rect);
  virtual void Invalidate(bool erase);
  virtual void Show(bool show);
  virtual void Enable(bool enable);
  virtual void SetFocus();
  // Moves and sizes the window in its parent's client coordinates (screen coordinates for a
  // top-level window); a negative value keeps the current one.
  virtual void Move(int32_t left, int32_t top, int32_t width, int32_t height);
  // A command or a control's notification, by the whole wParam; answers whether it was
  // handled. The base handles nothing.
  virtual bool OnCommand(plat::WPARAM id);
  // The window became active; answers whether it was handled.
  virtual bool OnActivate();
  // The control id of the window of this thread that has the keyboard focus.
  virtual int32_t GetFocusCtrlId();
  // Asks the application's scanner to deliver reads to this window (as NX_WM_SCANDATA); with
  // mark, the window also becomes a scanner user.
  virtual void ScannerEnable(bool mark);
  // Stops the delivery of reads; with unmark the window stops being a scanner user, with close
  // the scanner is closed too.
  virtual void ScannerDisable(bool unmark, bool close);
  // The names the handheld's screens use.
  void EnableScan(bool mark) { ScannerEnable(mark); }
  void DisableScan(bool unmark, bool close) { ScannerDisable(unmark, close); }
  // A bar-code read arrived.
  virtual void OnScan(const NX_String& text);
  // A tick of the window's timer.
  virtual void OnTimer(uint16_t timerId);
  // The library's handling of a message of the given handle (see NX_Wnd.cpp).
  virtual plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                                   plat::LPARAM lParam);

  // The first live object bound to the handle; null for none (and for handle 0). The handle -1
  // finds the frame that is creating its modal dialog.
  static NX_Wnd* FromHandle(plat::HWND handle);
  // The nearest object up the parent chain that is a frame; null when none.
  NX_Wnd* FindParentFrame() const;
  NX_Wnd* GetParent() const { return m_parent; }
  // Reads false once the object is destroyed: code that calls handlers which may delete the
  // object tests it before it touches the object again.
  std::shared_ptr<const bool> LifeToken() const { return m_alive; }
  bool IsScannerUser() const { return m_scannerUser; }

  // A message box owned by the window: OK only, caption "Tovalo Msg".
  int32_t ShowMessage(const char* text);
  // A message box owned by the window; kinds and answers of NX_MessageBox.h.
  int32_t MessageBox(const char* text, const char* caption, int32_t kind);

  // Starts the window's one timer (a second call replaces the stored id) and answers its id;
  // without a handle the id is only stored.
  uint16_t SetTimer(uint16_t timerId, uint32_t millis);
  void KillTimer();
  // Stops the timer of that id on the window (the handheld's form); the stored id is cleared
  // when it is that one.
  void KillTimer(uint16_t timerId);
  uint16_t GetTimerId() const { return m_timerId; }

  // For a colour message of this window as a child control: applies the text colour and the
  // background colour to the device context and answers the background brush (0 when none).
  plat::HBRUSH ApplyColours(plat::HDC dc);
  // Sets the colours: a brush is made for the background; NX_NO_COLOUR leaves either unset.
  void ApplyColours(plat::COLORREF background, plat::COLORREF text);

  // The library's settings: the module its resources and windows come from, and the class of
  // the frame windows with its large and small icons. Set before the first frame exists.
  static void SetInstance(plat::HINSTANCE instance);
  static plat::HINSTANCE Instance();
  static void SetFrameWindowClass(const char* className, uint16_t largeIconId,
                                  uint16_t smallIconId);
  static NX_String FrameWindowClassName();

  // The window procedure Attach installs, and the procedure of the library's timers.
  static plat::LRESULT SubclassProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam);
  static void TimerProc(plat::HWND handle, plat::UINT message, uintptr_t timerId, uint32_t time);

 protected:
  // What a message that no handler took gets: the parent objects' WindowProc first, then, for
  // the object that owns the handle, the saved procedure or DefWindowProc.
  plat::LRESULT DefaultProcessing(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                                  plat::LPARAM lParam);
  // The window procedure that was installed before Attach subclassed the window (or, when
  // there is none, DefWindowProc) called with the message.
  plat::LRESULT CallSavedProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                              plat::LPARAM lParam);
  bool IsSubclassed() const { return m_savedProc != nullptr; }
  // Binds a handle without subclassing (windows the library creates with its own procedure).
  void SetHandle(plat::HWND handle) { m_hwnd = handle; }
  // Forgets a saved procedure whose window is gone.
  void ForgetSubclass();

 private:
  // Moves the focus to the next (or previous) tab stop, as TAB does.
  void TabToNextControl();

  NX_Wnd* m_parent;
  bool m_scannerUser;
  uint16_t m_timerId = 0;
  plat::HWND m_hwnd = 0;
  plat::WNDPROC m_savedProc = nullptr;
  plat::HWND m_subclassed = 0;  // the window m_savedProc was taken from
  plat::HFONT m_font = 0;
  plat::HBRUSH m_brush = 0;
  plat::COLORREF m_background = NX_NO_COLOUR;
  plat::COLORREF m_textColour = NX_NO_COLOUR;
  std::shared_ptr<bool> m_alive;
};

// The window with the control id: a direct child of the window, else the first match of a
// depth-first search through the children. 0 when there is none.
plat::HWND FindDlgItemDeep(plat::HWND window, int32_t controlId);

// Registers the frame window class once (style redraw on resize, procedure
// NX_Wnd::SubclassProc, the library's instance, icons and class name, arrow cursor, button-face
// background); answers the class atom (0 when it cannot be registered).
plat::ATOM RegisterFrameWindowClass();
