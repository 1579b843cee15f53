// The driver: operates the headless window layer as a user would (tap, type, press keys,
// choose combo items, tabs, list rows and menu commands, answer boxes and dialogs, advance
// the clock) and dumps the window tree as stable text. Tests use it, and it is the seam a
// visual front end can use later.
//
// The script: blocking calls take their answers from the driver's script, in order. When a
// loop would wait (a modal dialog, or GetMessage), the next step must be a dialog step for
// the waiting window, and the driver runs it; a save dialog, print dialog or pop-up menu takes
// the next step, which must be of its kind. A message box waits like a dialog, once its own
// loop has dispatched what was queued: a dialog step with its caption runs while it is up
// (the clock may advance, timers tick; a Tap on one of its buttons answers it), else the next
// step must be an answer for it. A blocking call with nothing (or something else) scripted is
// reported to the failure reporter with the dialog's caption and then let go: a dialog is
// ended with IDCANCEL, a message loop gets WM_QUIT, a box gets the answer that changes nothing
// (SafeMessageBoxAnswer), a dialog is cancelled, a pop-up chooses nothing. Steps left over
// when the driver ends are reported too.
//
// Actions post the input to the window that would receive it and then process messages as
// the innermost running loop would, until nothing is left (timers included, on the driver's
// virtual clock). An action the user could not take (a control that is missing, hidden or
// disabled, an item that is not there) is reported and skipped.
//
// Controls are named by id and searched, through nested dialogs, in the current window: the
// dialog of the innermost modal loop, else the active window.
//
// One driver per thread, on the thread that owns the windows. While it lives it installs its
// own virtual clock, the thread's idle hook and the handlers of message boxes, open and save
// dialogs, print dialogs and pop-up menus. At the end it restores them and destroys the
// top-level windows that were created while it lived.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "platform/os/plat_clock.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_filedlg.h"
#include "platform/win/plat_menu.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_printdlg.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_savedlg.h"
#include "platform/win/plat_win_types.h"

namespace plat {

class Driver {
 public:
  using FailureReporter = std::function<void(const std::string&)>;

  explicit Driver(FailureReporter reporter);
  // With realClock the process keeps its clock (a driver script in a real run); Advance must
  // then not be used.
  Driver(FailureReporter reporter, bool realClock);
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;
  ~Driver();

  VirtualClock& Clock() { return m_clock; }

  // Script steps.
  // A dialog (or, for GetMessage, the active window) with this caption is waiting; empty
  // caption: any dialog that is not a message box. A message box with this caption waits too:
  // the steps run while it is up, and may answer it by tapping one of its buttons (its ids are
  // the answers, IDOK ...).
  void OnDialog(const std::string& caption, std::function<void()> steps);
  // The next message box has this caption (and this text, unless empty); it is answered so
  // once its loop has nothing else to do.
  void AnswerBox(const std::string& caption, int32_t answer, const std::string& text = "");
  // The next open or save dialog chooses the path (empty: Cancel).
  void AnswerOpenDialog(const std::string& path);
  void AnswerSaveDialog(const std::string& path);
  void AnswerPrintDialog(bool ok, uint16_t copies = 1, const std::string& printer = "Printer");
  // The next pop-up menu chooses the enabled item with this text (empty: nothing).
  void ChoosePopupItem(const std::string& text);
  size_t PendingSteps() const { return m_steps.size(); }
  // Forgets the steps not yet taken: from now on every blocking call is let go as with nothing
  // scripted. The failure reporter may call it.
  void DropSteps();
  // Where the reports of blocking calls that came when the script was used up go ("nothing
  // scripted for ..."), instead of to the failure reporter: a script that plays the start of a
  // run and leaves the rest to the defaults (empty: back to the failure reporter).
  void SetUnscriptedReporter(FailureReporter reporter);
  // Once the steps are used up, the program's main message loop waits for messages as without
  // a driver instead of being told to quit.
  void ServeWhenDone() { m_serve = true; }
  // A message box that comes while the next step is no answer gets the default answer, logged as
  // unscripted, instead of failing the script (a program whose start may ask, or may not).
  void AnswerOtherBoxesByDefault() { m_boxesDefault = true; }

  // The message-box handler (plat_msgbox.h): plays the script.
  int32_t AnswerMessageBox(const MessageBoxCall& call);

  // The window actions address and a control in it.
  HWND CurrentWindow();
  HWND Control(int32_t id);
  // The same without reporting a control that is not there (0).
  HWND FindControl(int32_t id);

  // Actions.
  void Tap(int32_t id);
  void Tap(HWND control);
  // Gives the control the focus as Tab does (an edit selects all its text) and types the text;
  // a tab or a line feed in the text presses Tab or Enter.
  void Type(int32_t id, const std::string& text);
  // Types into the window that has the focus, at its caret.
  void TypeKeys(const std::string& text);
  void Key(uint32_t virtualKey);
  void Hold(uint32_t virtualKey, bool down);
  // Chooses an item of a combo box (opening its list, tapping the item) or of a list box
  // (tapping the item).
  void Choose(int32_t listId, const std::string& item);
  void ChooseIndex(int32_t listId, int32_t index);
  void DismissCombo(int32_t comboId);
  // List views: a tap (or double tap) on a cell, as the pen gives it there once the row is
  // scrolled into view; a tap on a row's check box or a column's header; a column's right
  // border dragged to a width; a column's header dragged to another place in the order.
  void TapItem(int32_t listId, int32_t row, int32_t column = 0);
  void DoubleTapItem(int32_t listId, int32_t row, int32_t column = 0);
  void TapCheckBox(int32_t listId, int32_t row);
  void TapHeader(int32_t listId, int32_t column);
  void DragColumn(int32_t listId, int32_t column, int32_t width);
  void MoveColumn(int32_t listId, int32_t column, int32_t position);
  void SelectTab(int32_t tabId, int32_t index);
  void SetDate(int32_t pickerId, const SYSTEMTIME& date);
  void ClearDate(int32_t pickerId);
  void ClickUpDown(int32_t upDownId, bool up);
  void MenuCommand(uint32_t command);
  // Pen input at a point given in the client coordinates of a window, or of the control with
  // the id in the current window; the point may lie outside it. The input goes to the window
  // that holds the capture, else to the window under the point, in that window's client
  // coordinates (a disabled window there is reported and the input skipped): press, move the
  // pen (pressed or not), release. A second press soon after the first at the same place is a
  // double click for a window whose class takes them; DoubleTap presses and releases twice.
  void Press(HWND window, int32_t x, int32_t y);
  void Press(int32_t id, int32_t x, int32_t y);
  void MoveTo(HWND window, int32_t x, int32_t y);
  void MoveTo(int32_t id, int32_t x, int32_t y);
  void Release(HWND window, int32_t x, int32_t y);
  void Release(int32_t id, int32_t x, int32_t y);
  void DoubleTap(HWND window, int32_t x, int32_t y);
  void DoubleTap(int32_t id, int32_t x, int32_t y);
  void TrayClick(UINT iconId, UINT mouseMessage);
  void Close(HWND window);
  void Minimize(HWND window);
  void RaiseInputPanel(bool up);

  // Time and messages.
  void Advance(int64_t millis);
  void PumpUntilIdle();
  // Waits in real time until a message or a send arrives for this thread (another thread's
  // work), then processes messages; answers whether one arrived.
  bool WaitForMessages(int64_t timeoutMillis);
  // Whether this thread's message loop has been told to quit (PostQuitMessage) and has not
  // taken the request yet.
  bool QuitPending() const;

  // The window tree of the calling thread's top-level windows, or of one window: one line
  // per window (class, id, text, state, rectangle, and "painted=" with a digest of its pixels
  // when something was drawn on it), its control's details below it, then its children,
  // indented by two blanks per level.
  std::string Dump();
  std::string Dump(HWND window);

  // The message boxes answered so far (caption and text as shown, with their answers).
  const std::vector<MessageBoxCall>& Boxes() const { return m_boxes; }

  void Fail(const std::string& text);

 private:
  void Unscripted(const std::string& what);
  enum class StepKind { kDialog, kBox, kOpen, kSave, kPrint, kPopup };
  struct Step {
    StepKind kind = StepKind::kDialog;
    std::string caption;
    std::string text;
    std::function<void()> action;
    int32_t answer = 0;
    bool ok = false;
    uint16_t copies = 1;
  };

  bool OnIdle(const IdleContext& context);
  bool OnBoxIdle(const IdleContext& context);
  bool TakeStep(StepKind kind, const std::string& what, Step* step);
  static std::string Describe(const Step& step);
  HWND Usable(int32_t id);
  bool CheckUsable(HWND control);
  void Pen(UINT message, HWND window, int32_t x, int32_t y);

  FailureReporter m_reporter;
  FailureReporter m_unscriptedReporter;
  VirtualClock m_clock;
  ScopedClock m_scopedClock;
  std::deque<Step> m_steps;
  std::vector<MessageBoxCall> m_boxes;
  IdleHook m_previousIdle;
  MessageBoxHandler m_previousBox;
  OpenFileHandler m_previousOpen;
  SaveFileHandler m_previousSave;
  PrintDialogHandler m_previousPrint;
  PopupMenuHandler m_previousPopup;
  HWND m_firstHandle = 0;
  bool m_serve = false;
  bool m_boxesDefault = false;
};

}  // namespace plat
