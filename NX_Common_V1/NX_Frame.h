// NX_Frame: the library's dialog window. A dialog resource is shown either modally (DoModal,
// ended by EndModal: the window object's handle is the dialog) or modelessly (Create: a
// top-level frame window of the library's class holds the dialog as its child, and the object's
// handle is the frame window; the child dialog's messages reach the object as the frame's own).
//
// A frame lays out its controls by its layout table whenever it is resized, reaches controls
// by id through nested dialogs, reports a failed status in a message box, and belongs to a
// stack: a frame opened from another (OpenChild) is its child, and closing it shows its parent
// again, or, while the process-wide stack-closing flag is set, closes its parents down to the
// first one that stays open (StayOpen: the handheld's main window), which clears the flag.
//
// Profiles. The desktop profile sizes a frame window to its dialog, with a caption, and lays
// controls out by placement 0. The handheld profile (UseProfile) covers the screen below the
// navigation bar with a frame window without caption or border, gives it a menu bar at the
// bottom while the menu-bar flag is set, fills it with its dialog, lays the controls out by the
// input panel's state (placement 1 while the panel is up) and closes the whole stack on
// NX_WM_CLOSESTACK. A frame with dialog id 0 (a frame set, whose pages are its windows) creates
// nothing.
//
// Ownership: frames are reference-counted. A modeless frame holds a reference on itself (the
// stack's reference) from its first Create until Close, which releases it: a frame that nobody
// else holds dies in Close, and callers must not touch it afterwards; a frame with dialog id 0
// takes none. A modal frame is owned by whoever made it. Parents and children are not owned; a
// frame that dies unlinks itself from both. The current frame is the top of the stack: the last
// one created or shown again and not yet closed (one per process).
//
// Threads: the user-interface thread only.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Object.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_Wnd.h"
#include "platform/win/plat_window.h"

// One row of a frame's control layout table; a row whose control id is -1 ends the table.
// The low byte of `visible` shows (non-zero) or hides the control; each placement is left,
// top, width and height in the dialog's client coordinates, a negative value keeping the
// control's current one. Placement 0 is the normal layout, placement 1 the layout with the
// handheld's input panel raised.
struct NX_LayoutRect {
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
};

struct NX_LayoutRow {
  int32_t controlId;
  int32_t visible;
  NX_LayoutRect placement[2];
};

constexpr int32_t NX_LAYOUT_END = -1;

// Sent to any frame window: closes every frame of the stack down to the one that stays open
// (the main window), without asking anything.
constexpr plat::UINT NX_WM_CLOSESTACK = 0x401;

class NX_Frame : public NX_Wnd {
  NX_DECLARE_CLASS(NX_Frame, NX_Wnd)

 public:
  // The default style of the frame window: caption, system menu, minimise box.
  static constexpr uint32_t kDefaultFrameStyle = 0x00CA0000;

  // A frame over the dialog resource. closeOnOpenChild: the frame's window goes while a frame it
  // opened is shown (the handheld's frame stack); scannerUser: see NX_Wnd.
  NX_Frame(uint16_t dialogId, bool closeOnOpenChild, bool scannerUser);
  ~NX_Frame() override;

  // The dialog resource id.
  int32_t GetCtrlId() override;
  // A handle given while DoModal creates the dialog replaces its placeholder.
  void Attach(plat::HWND handle) override;
  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;

  // Modeless: creates the frame window (desktop: sized to the dialog; handheld: below the
  // navigation bar, with the menu bar while the flag is set) and the dialog in it, makes the
  // frame current and runs Init; on the handheld lays the controls out for the input panel;
  // with show, brings the frame to the front. Answers Init's result (false when the windows
  // could not be created). With dialog id 0 nothing is created and the answer is true.
  virtual bool Create(bool show);
  // The frame's initialisation once its dialog exists; derived frames fill their controls and
  // call the base last. Answers true.
  virtual bool Init();
  // Destroys the frame's window; the object lives on.
  virtual void Destroy();
  // The first row of the layout table; the base table is empty.
  virtual const NX_LayoutRow* GetLayoutTable();
  // Moves and shows or hides every listed control that has a window object, by the placement
  // of the index (0 or 1). The width and height of the frame are not used.
  virtual void LayoutControls(int32_t width, int32_t height, int32_t placement);
  // Closes the frame: shows its parent again (or, while the stack-closing flag is set, closes
  // the parent unless it stays open, and clears the flag where the closing stops), destroys
  // the window and releases the frame. The argument is not used.
  virtual void Close(int32_t argument);
  // Whether the frame stays open when a frame it opened closes under the stack-closing flag.
  virtual bool StayOpen();
  // True for a good status; otherwise shows its description in a message box owned by the
  // frame and answers false.
  virtual bool ReportStatus(const NX_Status& status);
  // Shows the frame window normally and brings it to the front.
  virtual void ShowForeground();

  // Modal: shows the dialog owned by the parent window and answers what ended it (-1 when the
  // dialog cannot be created).
  intptr_t DoModal(plat::HWND parent);
  bool EndModal(intptr_t result);

  // A dialog control, searched through nested dialogs.
  plat::HWND GetControl(int32_t controlId);
  // A new edit wrapper of the control with this frame as parent, with one reference.
  NX_Ptr<NX_EditCtrl> WrapControl(int32_t controlId);
  // The text of a control, through its window object when it has one, else through a
  // temporary edit wrapper that is detached afterwards.
  void SetControlText(int32_t controlId, const char* text);
  NX_String GetControlText(int32_t controlId);

  // Makes the frame this one's child (each remembers the other) and creates its window shown;
  // then, when this frame closes on opening a child, destroys this frame's window (the object
  // lives on, and Close of the child creates the window again).
  void OpenChild(NX_Frame* child);
  // The frame that opened this one (not owned); setting it also makes this frame the opener's
  // child.
  void SetOpener(NX_Frame* opener);
  NX_Frame* GetOpener() const { return m_parentFrame; }
  NX_Frame* GetChildFrame() const { return m_childFrame; }
  bool ClosesOnOpenChild() const { return m_closeOnOpenChild; }
  uint16_t GetDialogId() const { return m_dialogId; }
  plat::HWND GetChildDialog() const { return m_childDialog; }
  const NX_String& GetTitle() const { return m_title; }
  void SetTitle(const char* title) { m_title = title; }
  const NX_String& GetSecondTitle() const { return m_secondTitle; }
  void SetSecondTitle(const char* title) { m_secondTitle = title; }
  uint32_t GetMenuBarId() const { return m_menuBarId; }
  void SetMenuBarId(uint32_t menuBarId) { m_menuBarId = menuBarId; }
  uint32_t GetFrameStyle() const { return m_frameStyle; }
  void SetFrameStyle(uint32_t style) { m_frameStyle = style; }

  // The top of the stack: the last frame created or shown again and not yet closed; null when
  // none.
  static NX_Frame* CurrentFrame();
  // The stack-closing flag (also called the close chain): off unless a program, a frame set or
  // NX_WM_CLOSESTACK switches it on; the closing clears it where it stops.
  static void SetCloseChain(bool on);
  static bool CloseChain();
  // The profile of the process's frames, also the window layer's screen profile: the handheld
  // profile turns the menu-bar flag on, the desktop profile turns it off.
  static void UseProfile(plat::ScreenProfile profile);
  static bool IsHandheldProfile();
  // Whether frames the handheld profile creates get a menu bar (and are shorter by it).
  static void SetMenuBarFlag(bool on);
  static bool MenuBarFlag();

  static intptr_t ModalDialogProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam,
                                  plat::LPARAM lParam);
  static intptr_t ChildDialogProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam,
                                  plat::LPARAM lParam);

 private:
  // The windows of Create, by profile; answer the frame window (0 when it was not created).
  plat::HWND CreateDesktopWindows();
  plat::HWND CreateHandheldWindows();
  // The layout placement for the present state: 1 while the handheld's input panel is up.
  static int32_t CurrentPlacement();
  // Shows the frame again after its child closed: redraws its window, or creates it anew.
  void ShowAgain();
  // NX_WM_CLOSESTACK: closes the top of the stack under the stack-closing flag.
  void CloseStack();
  // Releases the reference the frame holds on itself while its window is open (or deletes
  // a frame that nobody holds).
  void ReleaseSelf();

  NX_Frame* m_childFrame = nullptr;   // the frame this one opened; not owned
  NX_Frame* m_parentFrame = nullptr;  // the frame that opened this one; not owned
  bool m_closeOnOpenChild;
  uint16_t m_dialogId;
  uint32_t m_menuBarId = 0;  // the handheld's menu bar resource
  NX_String m_title;
  NX_String m_secondTitle;
  plat::HWND m_childDialog = 0;
  uint32_t m_frameStyle = kDefaultFrameStyle;
  bool m_holdsSelf = false;
};
