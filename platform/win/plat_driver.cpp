// The driver's script and its actions.
#include "platform/win/plat_driver.h"

#include <chrono>

#include "platform/win/plat_controls_internal.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_window.h"

namespace plat {

using namespace winimpl;

namespace {

// Bounds one PumpUntilIdle call: a handler that posts a new message for each one it gets ends in a
// report instead of a hang.
constexpr int kPumpLimit = 100000;

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// A zero handle gives "(no window)" without quotes, which keeps it apart from a window with an
// empty caption, shown as ''.
std::string CaptionOf(HWND window) {
  return window ? Quoted(GetWindowTextString(window)) : std::string("(no window)");
}

// Looks through the direct children first and goes deeper only if none matches, so a control of
// the window itself wins over one with the same id in a nested dialog. Windows marked as part are
// skipped together with everything below them.
HWND FindDeep(HWND parent, int32_t id) {
  WindowPtr window = LookupOwn(parent);
  if (!window) return 0;
  for (HWND child : window->children) {
    WindowPtr record = Lookup(child);
    // Compared as signed 32-bit values, so a caller's -1 finds an id stored as 0xFFFFFFFF.
    if (record && !record->part && static_cast<int32_t>(record->id) == id) return child;
  }
  for (HWND child : window->children) {
    WindowPtr record = Lookup(child);
    if (!record || record->part) continue;
    if (HWND found = FindDeep(child, id)) return found;
  }
  return 0;
}

// A client rectangle starts at (0, 0), so right and bottom are its width and height. The halves
// round down: 75 by 23 gives (37, 11).
POINT Center(HWND control) {
  RECT rect;
  GetClientRect(control, &rect);
  return POINT{rect.right / 2, rect.bottom / 2};
}

}  // namespace

Driver::Driver(FailureReporter reporter) : Driver(std::move(reporter), false) {}

// m_clock is declared before m_scopedClock and so exists by the time it is installed. The handlers
// set below capture this, so the driver must stay at its address and its destructor must take them
// out again.
Driver::Driver(FailureReporter reporter, bool realClock)
    : m_reporter(std::move(reporter)), m_scopedClock(realClock ? GetClock() : m_clock) {
  // Taken before the script can create a window: the destructor treats handles from this value up
  // as created during the driver's life and leaves lower ones alone.
  m_firstHandle = NextHandleWatermark();
  m_previousIdle = SetIdleHook([this](const IdleContext& context) { return OnIdle(context); });
  m_previousBox =
      SetMessageBoxHandler([this](const MessageBoxCall& call) { return AnswerMessageBox(call); });
  m_previousOpen = SetOpenFileHandler([this](const OpenFileCall& call) {
    Step step;
    // The empty string stands both for a scripted Cancel and for a step that could not be taken;
    // in the second case TakeStep has already reported it.
    return TakeStep(StepKind::kOpen, "open dialog " + Quoted(call.title), &step) ? step.text
                                                                                 : std::string();
  });
  m_previousSave = SetSaveFileHandler([this](const SaveFileCall& call) {
    Step step;
    SaveFileAnswer answer;
    // Without a step the answer keeps its default values. With one, an empty path means Cancel, so
    // ok follows from the path.
    if (TakeStep(StepKind::kSave, "save dialog " + Quoted(call.title), &step)) {
      answer.ok = !step.text.empty();
      answer.path = step.text;
    }
    return answer;
  });
  m_previousPrint = SetPrintDialogHandler([this](const PrintDialogCall&) {
    Step step;
    PrintDialogAnswer answer;
    if (TakeStep(StepKind::kPrint, "print dialog", &step)) {
      answer.ok = step.ok;
      answer.copies = step.copies;
      answer.printer = step.text;
    }
    return answer;
  });
  m_previousPopup = SetPopupMenuHandler([this](const PopupMenuCall& call) -> uint32_t {
    Step step;
    // A step with an empty text is used up and chooses nothing, without a failure.
    if (!TakeStep(StepKind::kPopup, "pop-up menu", &step) || step.text.empty()) return 0;
    for (const PopupMenuItem& item : call.items) {
      // The text must match exactly. Separators and submenu headings are passed over, so a heading
      // does not hide a later item with the same text. The first real match decides: if it is
      // disabled, the search ends with a report.
      if (item.text == step.text && !item.separator && !item.subMenu) {
        if (!item.enabled) {
          Fail("pop-up menu item " + Quoted(step.text) + " is disabled");
          return 0;
        }
        return item.id;
      }
    }
    Fail("pop-up menu has no item " + Quoted(step.text));
    return 0;
  });
}

// The order matters. Windows are destroyed while the driver's handlers are still installed, so a
// message box raised by closing code gets an answer instead of waiting. The earlier handlers come
// back after that, and the queue is emptied last.
Driver::~Driver() {
  std::deque<Step> left;
  // The steps move to a local queue first: the reporter may call DropSteps while the loop below
  // runs, and closing code must not use up a leftover step.
  left.swap(m_steps);
  for (const Step& step : left) Fail("script step not used: " + Describe(step));
  for (HWND window : ThreadTopLevelWindows(CurrentThread())) {
    // IsWindow is asked for each handle because destroying one window can take others in the list
    // with it.
    if (window >= m_firstHandle && IsWindow(window)) DestroyWindow(window);
  }
  SetMessageBoxHandler(std::move(m_previousBox));
  SetOpenFileHandler(std::move(m_previousOpen));
  SetPopupMenuHandler(std::move(m_previousPopup));
  SetPrintDialogHandler(std::move(m_previousPrint));
  SetSaveFileHandler(std::move(m_previousSave));
  SetIdleHook(std::move(m_previousIdle));
  // Drop what the windows left behind in the queue; WM_PAINT stays until a window that is
  // still there is painted.
  MSG message;
  while (PeekMessage(&message, 0, 0, 0, PM_REMOVE) && message.message != WM_PAINT) {
  }
}

// Returns normally once the reporter does, so the caller must itself skip the action or let the
// blocking call go. Without a reporter the text is dropped.
void Driver::Fail(const std::string& text) {
  if (m_reporter) m_reporter(text);
}

void Driver::Unscripted(const std::string& what) {
  const std::string text = "nothing scripted for " + what;
  if (m_unscriptedReporter) {
    m_unscriptedReporter(text);
  } else {
    Fail(text);
  }
}

void Driver::SetUnscriptedReporter(FailureReporter reporter) {
  m_unscriptedReporter = std::move(reporter);
}

// A running step may call this too: OnIdle and OnBoxIdle take a step out of the queue before they
// run its action.
void Driver::DropSteps() {
  m_steps.clear();
}

void Driver::OnDialog(const std::string& caption, std::function<void()> steps) {
  Step step;
  step.kind = StepKind::kDialog;
  step.caption = caption;
  step.action = std::move(steps);
  m_steps.push_back(std::move(step));
}

// An empty text accepts any text, but the caption is compared even when it is empty, unlike that
// of a dialog step.
void Driver::AnswerBox(const std::string& caption, int32_t answer, const std::string& text) {
  Step step;
  step.kind = StepKind::kBox;
  step.caption = caption;
  step.text = text;
  step.answer = answer;
  m_steps.push_back(std::move(step));
}

void Driver::AnswerOpenDialog(const std::string& path) {
  Step step;
  step.kind = StepKind::kOpen;
  step.text = path;
  m_steps.push_back(std::move(step));
}

void Driver::AnswerSaveDialog(const std::string& path) {
  Step step;
  step.kind = StepKind::kSave;
  step.text = path;
  m_steps.push_back(std::move(step));
}

void Driver::AnswerPrintDialog(bool ok, uint16_t copies, const std::string& printer) {
  Step step;
  step.kind = StepKind::kPrint;
  step.ok = ok;
  step.copies = copies;
  step.text = printer;
  m_steps.push_back(std::move(step));
}

void Driver::ChoosePopupItem(const std::string& text) {
  Step step;
  step.kind = StepKind::kPopup;
  step.text = text;
  m_steps.push_back(std::move(step));
}

std::string Driver::Describe(const Step& step) {
  switch (step.kind) {
    case StepKind::kDialog:
      return step.caption.empty() ? "a dialog" : "dialog " + Quoted(step.caption);
    case StepKind::kBox:
      return "message box " + Quoted(step.caption);
    case StepKind::kOpen:
      return "open dialog";
    case StepKind::kSave:
      return "save dialog";
    case StepKind::kPrint:
      return "print dialog";
    case StepKind::kPopup:
      return "pop-up menu";
  }
  return std::string();
}

// Moves the front step out if its kind fits. Otherwise it reports, leaves both *step and the queue
// as they were and returns false, so a step of another kind still waits for its own call.
bool Driver::TakeStep(StepKind kind, const std::string& what, Step* step) {
  if (m_steps.empty()) {
    Unscripted(what);
    return false;
  }
  if (m_steps.front().kind != kind) {
    Fail(what + " came, but the script expects " + Describe(m_steps.front()));
    return false;
  }
  *step = std::move(m_steps.front());
  m_steps.pop_front();
  return true;
}

// Called when a loop has nothing left to dispatch. True means the driver did something and the
// loop should look again; false leaves the wait to the loop, or the answer to the message-box
// handler.
bool Driver::OnIdle(const IdleContext& context) {
  if (context.box) return OnBoxIdle(context);
  HWND waiting = context.modal ? context.dialog : GetActiveWindow();
  std::string what = context.modal ? "dialog " + CaptionOf(waiting)
                                   : "message loop (active window " + CaptionOf(waiting) + ")";
  // Ends the wait by the means that fits the loop. Without it a loop that finds no usable step
  // would come back here with the same report again and again.
  auto unblock = [&] {
    if (context.modal) {
      EndDialog(context.dialog, IDCANCEL);
    } else {
      PostQuitMessage(0);
    }
    return true;
  };
  if (m_steps.empty()) {
    // Applies to the plain message loop alone: a modal dialog with no step left is still reported
    // and cancelled, or it would stay up with nobody to answer it.
    if (m_serve && !context.modal) return false;
    Unscripted(what);
    return unblock();
  }
  Step& front = m_steps.front();
  if (front.kind != StepKind::kDialog) {
    // The text is complete before Fail calls the reporter, which may empty the queue; front must
    // not be used after this call.
    Fail(what + " is waiting, but the script expects " + Describe(front));
    return unblock();
  }
  std::string caption = waiting ? GetWindowTextString(waiting) : std::string();
  // The caption must match exactly unless the step leaves it empty. A step for "Options" does not
  // take a dialog titled "Options 2": that dialog is cancelled and the step stays at the front.
  if (!front.caption.empty() && front.caption != caption) {
    Fail(what + " is waiting, but the script expects " + Describe(front));
    return unblock();
  }
  // Taken out before its action runs, because the action may open another dialog. That dialog's
  // loop re-enters OnIdle and must find the following step at the front.
  Step step = std::move(front);
  m_steps.pop_front();
  if (step.action) step.action();
  // Handles what the action left in the queue. If the dialog is still up afterwards, its loop goes
  // idle again and asks for the next step, so a single step that does not close it leads to a
  // report and IDCANCEL.
  PumpUntilIdle();
  return true;
}

bool Driver::OnBoxIdle(const IdleContext& context) {
  const MessageBoxCall& call = *context.box;
  // A dialog step without a caption is not used for a box; it stays for the next dialog.
  if (m_steps.empty() || m_steps.front().kind != StepKind::kDialog ||
      m_steps.front().caption.empty() || m_steps.front().caption != call.caption) {
    return false;  // the message-box handler answers it (AnswerMessageBox)
  }
  Step step = std::move(m_steps.front());
  m_steps.pop_front();
  if (step.action) step.action();
  PumpUntilIdle();
  // A step may have tapped a button and so ended the box. It is recorded here with that result; a
  // box that is still up is left for a later step or for AnswerMessageBox, which does its own
  // recording, so it is not listed twice.
  WindowPtr box = LookupOwn(context.dialog);
  if (box && box->dlgEnded) {
    MessageBoxCall shown = call;
    shown.answer = static_cast<int32_t>(box->dlgResult);
    m_boxes.push_back(shown);
  }
  return true;
}

int32_t Driver::AnswerMessageBox(const MessageBoxCall& call) {
  MessageBoxCall shown = call;
  std::string what = "message box " + Quoted(call.caption) + " (" + call.text + ")";
  bool expected = !m_steps.empty() && m_steps.front().kind == StepKind::kBox &&
                  m_steps.front().caption == call.caption &&
                  (m_steps.front().text.empty() || m_steps.front().text == call.text);
  if (!expected) {
    // Decides who hears of it. An empty script counts as unscripted, and so does a front step of
    // another kind if m_boxesDefault is set. A front step that is a box answer for a different box
    // is a failure even then. In each case the step stays in the queue.
    if (m_steps.empty() || (m_boxesDefault && m_steps.front().kind != StepKind::kBox)) {
      Unscripted(what);
    } else {
      Fail(what + " came, but the script expects " + Describe(m_steps.front()));
    }
    shown.answer = SafeMessageBoxAnswer(call.flags);
  } else {
    shown.answer = m_steps.front().answer;
    m_steps.pop_front();
  }
  // Boxes answered by default are recorded as well, so Boxes() also shows what the script did not
  // expect.
  m_boxes.push_back(shown);
  return shown.answer;
}

// Goes from the innermost loop outwards and passes over loops without a dialog or whose dialog is
// already destroyed, as may happen while a dialog is closing.
HWND Driver::CurrentWindow() {
  if (MessageLoopScope* loop = CurrentMessageLoop()) {
    for (; loop; loop = loop->Outer()) {
      if (loop->Dialog() && IsWindow(loop->Dialog())) return loop->Dialog();
    }
  }
  return GetActiveWindow();
}

HWND Driver::FindControl(int32_t id) {
  HWND window = CurrentWindow();
  return window ? FindDeep(window, id) : 0;
}

HWND Driver::Control(int32_t id) {
  HWND found = FindControl(id);
  if (!found) Fail("no control " + std::to_string(id) + " in " + CaptionOf(CurrentWindow()));
  return found;
}

// Checks the control and each parent up to its top-level window, since a visible button on a
// hidden page cannot be tapped. The report names the control even when a parent is the hidden or
// disabled one.
bool Driver::CheckUsable(HWND control) {
  WindowPtr window = LookupOwn(control);
  if (!window) {
    Fail("the window is gone");
    return false;
  }
  std::string name =
      "control " + std::to_string(window->id) + " in " + CaptionOf(GetTopLevelWindow(control));
  for (WindowPtr record = window; record; record = Lookup(record->parent)) {
    if (!(record->style & WS_VISIBLE)) {
      Fail(name + " is hidden");
      return false;
    }
    if (record->style & WS_DISABLED) {
      Fail(name + " is disabled");
      return false;
    }
    // The top-level window is the last one checked. Going on to an owner, which is usually
    // disabled while its modal dialog is up, would make the dialog's own controls count as
    // disabled.
    if (!(record->style & WS_CHILD)) break;
  }
  return true;
}

HWND Driver::Usable(int32_t id) {
  HWND control = Control(id);
  return control && CheckUsable(control) ? control : 0;
}

void Driver::Tap(int32_t id) {
  if (HWND control = Usable(id)) Tap(control);
}

void Driver::Tap(HWND control) {
  if (!CheckUsable(control)) return;
  POINT at = Center(control);
  // x goes into the low word and y into the high word: (37, 11) becomes 0x000B0025.
  LPARAM position = MAKELPARAM(static_cast<uint32_t>(at.x), static_cast<uint32_t>(at.y));
  // Both messages are posted before either is dispatched, so a control that tracks the pen in a
  // loop of its own after the press finds the release waiting.
  PostMessage(control, WM_LBUTTONDOWN, MK_LBUTTON, position);
  PostMessage(control, WM_LBUTTONUP, 0, position);
  PumpUntilIdle();
}

void Driver::Type(int32_t id, const std::string& text) {
  HWND control = Usable(id);
  if (!control) return;
  SetFocus(control);
  // Read back instead of assuming control, because a control may pass the focus on to a child.
  HWND focus = GetFocus();
  if (focus && (SendMessage(focus, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)) {
    // Selects all the text, so the first character typed replaces the old content. With an empty
    // text to type, the old content stays, selected.
    SendMessage(focus, EM_SETSEL, 0, -1);
  }
  PumpUntilIdle();
  TypeKeys(text);
}

void Driver::TypeKeys(const std::string& text) {
  for (char character : text) {
    if (character == '\t') {
      Key(VK_TAB);
    } else if (character == '\n') {
      Key(VK_RETURN);
    } else {
      // Asked again for each character, since a Tab or a handler may have moved the focus. If it
      // is lost halfway, the characters before that point have already been delivered.
      HWND focus = GetFocus();
      if (!focus) {
        Fail("typing " + Quoted(text) + " with no window that has the focus");
        return;
      }
      // Each byte is a message of its own. The cast keeps a byte such as 0xE9 at 233; a signed
      // char would turn it into a negative number and set all the higher bits.
      PostMessage(focus, WM_CHAR, static_cast<uint8_t>(character), 1);
      PumpUntilIdle();
    }
  }
}

void Driver::Key(uint32_t virtualKey) {
  HWND target = GetFocus();
  if (!target) target = GetActiveWindow();
  if (!target) {
    Fail("key pressed with no window to take it");
    return;
  }
  PostMessage(target, WM_KEYDOWN, virtualKey, 1);
  // Repeat count 1 with the two top bits set, as Windows marks a key that was down and is now
  // released. It goes to the window that got the key-down, even if that moves the focus.
  PostMessage(target, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
  PumpUntilIdle();
}

// Changes the key state without posting a message, and the destructor does not undo it, so each
// press needs a matching call with down false.
void Driver::Hold(uint32_t virtualKey, bool down) {
  SetKeyDown(virtualKey, down);
}

namespace {

// Tells the two kinds of list apart by window class. Choose and ChooseIndex treat whatever is not
// a list box as a combo box.
bool IsListBox(HWND control) {
  WindowPtr window = LookupOwn(control);
  return window && EqualsNoCase(window->cls->name, kListBoxClass);
}

}  // namespace

void Driver::Choose(int32_t listId, const std::string& item) {
  HWND control = Usable(listId);
  if (!control) return;
  bool listBox = IsListBox(control);
  int32_t index = listBox ? ListBoxFindItem(control, item) : ComboFindItem(control, item);
  if (index < 0) {
    Fail(std::string(listBox ? "list box " : "combo box ") + std::to_string(listId) +
         " has no item " + Quoted(item));
    return;
  }
  // Goes by index from here, so ChooseIndex checks the control again and does the choosing for
  // both ways of naming an item.
  ChooseIndex(listId, index);
}

void Driver::ChooseIndex(int32_t listId, int32_t index) {
  HWND control = Usable(listId);
  if (!control) return;
  bool listBox = IsListBox(control);
  if (!(listBox ? ListBoxChoose(control, index) : ComboChoose(control, index))) {
    Fail(std::string(listBox ? "list box " : "combo box ") + std::to_string(listId) +
         " has no item " + std::to_string(index));
    return;
  }
  PumpUntilIdle();
}

void Driver::DismissCombo(int32_t comboId) {
  HWND combo = Usable(comboId);
  if (!combo) return;
  if (!ComboDismiss(combo)) Fail("control " + std::to_string(comboId) + " is not a combo box");
  PumpUntilIdle();
}

// Like the other list, tab and picker actions: the control's helper gives the input and answers
// false if it cannot, which is reported. Messages are processed in both cases.
void Driver::TapItem(int32_t listId, int32_t row, int32_t column) {
  HWND list = Usable(listId);
  if (!list) return;
  if (!ListViewTapItem(list, row, column)) {
    Fail("list " + std::to_string(listId) + " has no row " + std::to_string(row));
  }
  PumpUntilIdle();
}

void Driver::DoubleTapItem(int32_t listId, int32_t row, int32_t column) {
  HWND list = Usable(listId);
  if (!list) return;
  if (!ListViewDoubleTapItem(list, row, column)) {
    Fail("list " + std::to_string(listId) + " has no row " + std::to_string(row));
  }
  PumpUntilIdle();
}

void Driver::TapCheckBox(int32_t listId, int32_t row) {
  HWND list = Usable(listId);
  if (!list) return;
  if (!ListViewTapCheckBox(list, row)) {
    Fail("list " + std::to_string(listId) + " has no check box in row " + std::to_string(row));
  }
  PumpUntilIdle();
}

void Driver::TapHeader(int32_t listId, int32_t column) {
  HWND list = Usable(listId);
  if (!list) return;
  if (!ListViewTapHeader(list, column)) {
    Fail("list " + std::to_string(listId) + " has no column " + std::to_string(column));
  }
  PumpUntilIdle();
}

void Driver::DragColumn(int32_t listId, int32_t column, int32_t width) {
  HWND list = Usable(listId);
  if (!list) return;
  if (!ListViewDragColumn(list, column, width)) {
    Fail("list " + std::to_string(listId) + " has no column " + std::to_string(column));
  }
  PumpUntilIdle();
}

void Driver::MoveColumn(int32_t listId, int32_t column, int32_t position) {
  HWND list = Usable(listId);
  if (!list) return;
  if (!ListViewMoveColumn(list, column, position)) {
    Fail("list " + std::to_string(listId) + " has no column " + std::to_string(column) +
         " that the user can move");
  }
  PumpUntilIdle();
}

void Driver::SelectTab(int32_t tabId, int32_t index) {
  HWND tab = Usable(tabId);
  if (!tab) return;
  if (!TabTap(tab, index)) {
    Fail("tab control " + std::to_string(tabId) + " has no tab " + std::to_string(index));
  }
  PumpUntilIdle();
}

void Driver::SetDate(int32_t pickerId, const SYSTEMTIME& date) {
  HWND picker = Usable(pickerId);
  if (!picker) return;
  if (!DateTimeUserSet(picker, &date)) {
    Fail("date picker " + std::to_string(pickerId) + " does not take that date");
  }
  PumpUntilIdle();
}

void Driver::ClearDate(int32_t pickerId) {
  HWND picker = Usable(pickerId);
  if (!picker) return;
  // The null date stands for "no date"; a picker that does not offer it refuses, and that is
  // reported.
  if (!DateTimeUserSet(picker, nullptr)) {
    Fail("date picker " + std::to_string(pickerId) + " offers no \"no date\"");
  }
  PumpUntilIdle();
}

void Driver::ClickUpDown(int32_t upDownId, bool up) {
  HWND control = Usable(upDownId);
  if (!control) return;
  if (!UpDownClick(control, up)) {
    Fail("control " + std::to_string(upDownId) + " is not an up-down control");
  }
  PumpUntilIdle();
}

void Driver::MenuCommand(uint32_t command) {
  HWND window = CurrentWindow();
  if (!window) {
    Fail("menu command " + std::to_string(command) + " with no window");
    return;
  }
  // An empty string means the command was accepted; otherwise it holds the reason, to which the
  // window's caption is added.
  std::string refused = ChooseMenuCommand(window, command);
  if (!refused.empty()) Fail(refused + " in " + CaptionOf(GetTopLevelWindow(window)));
  PumpUntilIdle();
}

void Driver::Pen(UINT message, HWND window, int32_t x, int32_t y) {
  if (!IsWindow(window)) {
    Fail("pen input on a window that is gone");
    return;
  }
  // The window serves just as the origin of the point. With its client area at (10, 40) on the
  // screen, (5, 5) becomes (15, 45), and PenInput finds the receiver from there.
  POINT screen{x, y};
  ClientToScreen(window, &screen);
  std::string refused = PenInput(message, screen);
  if (!refused.empty()) Fail(refused);
  PumpUntilIdle();
}

void Driver::Press(HWND window, int32_t x, int32_t y) {
  Pen(WM_LBUTTONDOWN, window, x, y);
}

void Driver::Press(int32_t id, int32_t x, int32_t y) {
  // Uses Control and not Usable: the named control only gives the origin, so it may be hidden or
  // disabled itself.
  if (HWND control = Control(id)) Press(control, x, y);
}

void Driver::MoveTo(HWND window, int32_t x, int32_t y) {
  Pen(WM_MOUSEMOVE, window, x, y);
}

void Driver::MoveTo(int32_t id, int32_t x, int32_t y) {
  if (HWND control = Control(id)) MoveTo(control, x, y);
}

void Driver::Release(HWND window, int32_t x, int32_t y) {
  Pen(WM_LBUTTONUP, window, x, y);
}

void Driver::Release(int32_t id, int32_t x, int32_t y) {
  if (HWND control = Control(id)) Release(control, x, y);
}

// Each press and release is processed before the next. Nothing here moves the virtual clock, so
// the second press follows at once. If the first tap destroys the window, the remaining input is
// reported.
void Driver::DoubleTap(HWND window, int32_t x, int32_t y) {
  for (int i = 0; i < 2; ++i) {
    Press(window, x, y);
    Release(window, x, y);
  }
}

void Driver::DoubleTap(int32_t id, int32_t x, int32_t y) {
  if (HWND control = Control(id)) DoubleTap(control, x, y);
}

void Driver::TrayClick(UINT iconId, UINT mouseMessage) {
  for (const TrayIcon& icon : GetTrayIcons()) {
    if (icon.id == iconId && IsWindow(icon.owner)) {
      PostMessage(icon.owner, icon.callbackMessage, iconId, static_cast<LPARAM>(mouseMessage));
      PumpUntilIdle();
      // Returns right after processing the click, during which the program may add or remove
      // icons.
      return;
    }
  }
  Fail("no tray icon " + std::to_string(iconId));
}

// Asks the window to close, as its close button does. The window may refuse or put up a question
// first, so it can still exist afterwards.
void Driver::Close(HWND window) {
  if (!IsWindow(window)) {
    Fail("closing a window that is gone");
    return;
  }
  PostMessage(window, WM_CLOSE, 0, 0);
  PumpUntilIdle();
}

void Driver::Minimize(HWND window) {
  if (!IsWindow(window)) {
    Fail("minimising a window that is gone");
    return;
  }
  ShowWindow(window, SW_MINIMIZE);
  PumpUntilIdle();
}

void Driver::RaiseInputPanel(bool up) {
  if (!SipShowIM(up ? SIPF_ON : SIPF_OFF)) Fail("this screen has no input panel");
  PumpUntilIdle();
}

void Driver::Advance(int64_t millis) {
  // The clock moves before messages are processed, so timer handlers already see the new time.
  // Code that must see times in between needs several smaller calls.
  m_clock.Advance(millis);
  PumpUntilIdle();
}

void Driver::PumpUntilIdle() {
  MessageLoopScope* loop = CurrentMessageLoop();
  for (int count = 0; count < kPumpLimit; ++count) {
    // Checked before each message: once the loop has been ended, for instance by EndDialog, what
    // is still queued belongs to the loop outside it.
    if (loop && loop->Ended()) return;
    MSG message;
    if (!PeekMessage(&message, 0, 0, 0, PM_REMOVE)) return;
    if (message.message == WM_QUIT) {
      // PeekMessage has removed the request, so it is posted again with the same exit code.
      // Returning at once is needed, as the next peek would only fetch it again.
      PostQuitMessage(static_cast<int32_t>(message.wParam));  // for the loop that waits for it
      return;
    }
    DispatchAsCurrentLoop(message);
  }
  Fail("messages keep coming: stopped after " + std::to_string(kPumpLimit));
}

bool Driver::WaitForMessages(int64_t timeoutMillis) {
  const ThreadPtr& thread = CurrentThread();
  // Uses the steady clock because the wait is for another thread's real work, for which the
  // virtual clock does not move.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
  bool arrived = false;
  {
    // Held for the wait alone. A handler run by the pump below may call QuitPending, which takes
    // the same mutex and would block on itself.
    std::unique_lock<std::mutex> lock(thread->mutex);
    // The condition is tested before waiting and after each wake-up, so work that is already there
    // returns at once and a stray wake-up does not count. At the deadline its last value is the
    // result.
    arrived = thread->wake.wait_until(lock, deadline, [&] {
      return !thread->posted.empty() || !thread->incoming.empty() || thread->quit;
    });
  }
  PumpUntilIdle();
  return arrived;
}

bool Driver::QuitPending() const {
  const ThreadPtr& thread = CurrentThread();
  std::lock_guard<std::mutex> lock(thread->mutex);
  return thread->quit;
}

}  // namespace plat
