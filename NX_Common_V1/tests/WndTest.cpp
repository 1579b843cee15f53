// Window objects: routing through subclassed windows, binding, Move, TAB and ENTER, timers,
// colours and the scanner messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NX_Common_V1/NX_App.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Wnd.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"
#include "testing/WindowTest.h"

namespace {

using namespace plat;
using tovalo::testing::Control;
using tovalo::testing::Dialog;
using tovalo::testing::WindowTest;

// Points at the log of the running WndTest fixture and is null outside it. Window procedures are
// plain functions without access to the fixture, so they reach the log through this pointer.
std::vector<std::string>* g_log = nullptr;

// Drops the entry while no fixture is alive, so a window procedure may call it at any time.
void Log(const std::string& entry) {
  if (g_log) g_log->push_back(entry);
}

// A window object that logs the commands reaching it and handles the ids it is told to.
class LoggingWnd : public NX_Wnd {
 public:
  // The default of -1 handles nothing: OnCommand compares it with a low word, which lies between 0
  // and 65535.
  LoggingWnd(const char* name, NX_Wnd* parent, int32_t handledId = -1)
      : NX_Wnd(parent, false), m_name(name), m_handledId(handledId) {}

  // Logs before the base class routes the message, so "sees" comes ahead of "handles" and ahead of
  // the entries of the parents.
  LRESULT WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) Log(m_name + " sees " + std::to_string(LOWORD(wParam)));
    return NX_Wnd::WindowProc(handle, message, wParam, lParam);
  }
  bool OnCommand(WPARAM id) override {
    // Only the low word is the control's id; the high word carries the notification code.
    // Returning false lets the command go on to the parent object.
    if (static_cast<int32_t>(LOWORD(id)) != m_handledId) return false;
    Log(m_name + " handles " + std::to_string(LOWORD(id)));
    return true;
  }

 private:
  std::string m_name;
  int32_t m_handledId;
};

// A plain top-level window whose own procedure logs the commands it gets.
LRESULT HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) Log("window procedure gets " + std::to_string(LOWORD(wParam)));
  return DefWindowProc(window, message, wParam, lParam);
}

// The class is registered by the initialiser of a static, so just once per process however many
// tests call this; a second registration under the same name would fail. The size of 300 by 200 at
// the screen's origin is what the Move test starts from.
HWND CreateHost() {
  static bool registered = [] {
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = HostProc;
    windowClass.lpszClassName = "WndTestHost";
    return RegisterClass(windowClass) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowEx(0, "WndTestHost", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                        0, 0, 0, nullptr);
}

// For a child window the menu argument of CreateWindowEx holds the control id, hence the cast. The
// size is fixed at 80 by 20, and the Move test counts on it.
HWND AddChild(HWND parent, const char* className, int32_t id, uint32_t style, int32_t x = 10,
              int32_t y = 10) {
  return CreateWindowEx(0, className, "", style | WS_CHILD | WS_VISIBLE | WS_TABSTOP, x, y, 80, 20,
                        parent, static_cast<HMENU>(id), 0, nullptr);
}

class WndTest : public WindowTest {
 protected:
  // Runs before each test body and opens the log; the destructor closes it again, so that no
  // pointer to a dead fixture remains.
  WndTest() { g_log = &m_log; }
  ~WndTest() override { g_log = nullptr; }

  std::vector<std::string> m_log;
};

TEST_F(WndTest, ACommandClimbsFromTheControlsObjectToItsParentsAndEndsAtTheOwnersProcedure) {
  struct Case {
    int32_t buttonHandles;
    int32_t parentHandles;
    std::vector<std::string> log;
  };
  // With -1 on both sides nobody handles the command, so it passes both objects and ends in
  // HostProc. With 7 on the parent it stops there, and with 7 on both the button's object takes it
  // first and the parent never sees it.
  const Case cases[] = {
      {-1, -1, {"button sees 7", "parent sees 7", "window procedure gets 7"}},
      {-1, 7, {"button sees 7", "parent sees 7", "parent handles 7"}},
      {7, 7, {"button sees 7", "button handles 7"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.log.back());
    HWND host = CreateHost();
    HWND button = AddChild(host, kButtonClass, 7, BS_PUSHBUTTON);
    LoggingWnd parent("parent", nullptr, test.parentHandles);
    LoggingWnd buttonObject("button", &parent, test.buttonHandles);
    parent.Attach(host);
    buttonObject.Attach(button);
    // Drops whatever was logged while the windows were made and attached, so that the comparison
    // covers the tap alone.
    m_log.clear();
    m_driver.Tap(7);
    EXPECT_EQ(m_log, test.log);
    DestroyWindow(host);
  }
}

// The button has no object here, so its command first shows up at the object of the window that
// receives it. FromHandle gives null both for a window without an object and for handle 0.
TEST_F(WndTest, NotificationsOfControlsWithoutObjectsGoToTheReceivingWindowsObject) {
  HWND host = CreateHost();
  AddChild(host, kButtonClass, 8, BS_PUSHBUTTON);
  LoggingWnd parent("parent", nullptr);
  parent.Attach(host);
  m_driver.Tap(8);
  EXPECT_EQ(m_log, (std::vector<std::string>{"parent sees 8", "window procedure gets 8"}));
  EXPECT_EQ(NX_Wnd::FromHandle(host), &parent);
  EXPECT_EQ(NX_Wnd::FromHandle(GetDlgItem(host, 8)), nullptr);
  EXPECT_EQ(NX_Wnd::FromHandle(0), nullptr);
}

TEST_F(WndTest, DetachingOrDestroyingTheObjectGivesTheWindowItsProcedureBack) {
  HWND host = CreateHost();
  HWND edit = AddChild(host, kEditClass, 9, ES_AUTOHSCROLL);
  // The edit's own procedure, read before subclassing. Detach and the destructor must both put
  // back exactly this value.
  const intptr_t own = GetWindowLong(edit, GWL_WNDPROC);
  {
    NX_Wnd object(nullptr, false);
    object.Attach(edit);
    EXPECT_EQ(GetWindowLong(edit, GWL_WNDPROC), reinterpret_cast<intptr_t>(&NX_Wnd::SubclassProc));
    object.Detach();
    EXPECT_EQ(GetWindowLong(edit, GWL_WNDPROC), own);
    EXPECT_EQ(object.GetHwnd(), 0u);
    // Left attached on purpose: the closing brace destroys the object, and the check after it
    // shows that the destructor restores the procedure without a call to Detach.
    object.Attach(edit);  // and again
    EXPECT_EQ(NX_Wnd::FromHandle(edit), &object);
  }
  EXPECT_EQ(GetWindowLong(edit, GWL_WNDPROC), own);
  m_driver.Type(9, "still types");
  EXPECT_EQ(GetWindowTextString(edit), "still types");
}

// The window is destroyed without a Detach first. The object must then be free to take a new
// window, and commands must climb from it through the same parent as before.
TEST_F(WndTest, AnObjectReattachedAfterItsWindowWentSubclassesTheNewWindow) {
  HWND host = CreateHost();
  LoggingWnd parent("parent", nullptr);
  LoggingWnd object("button", &parent);
  parent.Attach(host);
  object.Attach(AddChild(host, kButtonClass, 10, BS_PUSHBUTTON));
  DestroyWindow(object.GetHwnd());
  object.Attach(AddChild(host, kButtonClass, 11, BS_PUSHBUTTON));
  m_driver.Tap(11);
  EXPECT_EQ(m_log, (std::vector<std::string>{"button sees 11", "parent sees 11",
                                             "window procedure gets 11"}));
}

// A window class whose creation reports which frame is creating its modal dialog.
NX_Wnd* g_creatingFrame = nullptr;
LRESULT ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_CREATE reaches this control while the dialog is still being built, before DoModal has
  // returned a result. The lookup by the placeholder is recorded here because it finds the frame
  // only during that time.
  if (message == WM_CREATE) g_creatingFrame = NX_Wnd::FromHandle(kNoWindowPlaceholder);
  return DefWindowProc(window, message, wParam, lParam);
}

TEST_F(WndTest, WhileAModalDialogIsMadeItsFrameIsFoundByThePlaceholderHandle) {
  static bool registered = [] {
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = ProbeProc;
    windowClass.lpszClassName = "WndTestProbe";
    return RegisterClass(windowClass) != 0;
  }();
  ASSERT_TRUE(registered);
  // The probe is one of the dialog's own controls, so making the dialog is what runs ProbeProc.
  AddDialogResource(Module(), 300,
                    Dialog("Probe", 100, 60, false,
                           {Control("WndTestProbe", 301, "", 0, 0, 0, 10, 10),
                            Control(kButtonClass, IDOK, "OK", BS_DEFPUSHBUTTON, 10, 30, 40, 14)}));
  NX_Frame frame(300, false, false);
  EXPECT_EQ(NX_Wnd::FromHandle(kNoWindowPlaceholder), nullptr);
  // Has to be set up before DoModal, which returns only once the dialog has ended. The callback
  // runs inside it, when the frame is found by its real handle, and its EndModal(4) supplies the 4
  // expected below.
  m_driver.OnDialog("Probe", [&] {
    EXPECT_EQ(NX_Wnd::FromHandle(m_driver.CurrentWindow()), &frame);
    frame.EndModal(4);
  });
  EXPECT_EQ(frame.DoModal(0), 4);
  EXPECT_EQ(g_creatingFrame, &frame);
  // After the modal run the frame holds no window, and the placeholder no longer leads to it.
  EXPECT_EQ(frame.GetHwnd(), 0u);
  EXPECT_EQ(NX_Wnd::FromHandle(kNoWindowPlaceholder), nullptr);

  // WM_INITDIALOG of a dialog no frame is waiting for attaches nothing.
  HWND host = CreateHost();
  EXPECT_EQ(NX_Frame::ModalDialogProc(host, WM_INITDIALOG, 0, 0), 1);
  EXPECT_EQ(NX_Wnd::FromHandle(host), nullptr);
}

TEST_F(WndTest, MoveKeepsWhatIsNegativeInTheParentsCoordinates) {
  struct Case {
    int32_t left, top, width, height;
    RECT expected;  // top-level: screen; child: the parent's client area
  };
  HWND host = CreateHost();
  // A value of -1 keeps the current one. From (0, 0) and 300 by 200, the second case moves left to
  // 30 and sets the height to 50, so right becomes 30 + 300 = 330 and bottom 0 + 50 = 50.
  const Case topLevel[] = {
      {-1, -1, 200, -1, {0, 0, 200, 200}},
      {30, -1, -1, 50, {30, 0, 330, 50}},
      {-1, 40, -1, -1, {0, 40, 300, 240}},
  };
  for (const Case& test : topLevel) {
    // All cases use the same host, so its place and size are reset first; otherwise a kept value
    // would come from the case before.
    SetWindowPos(host, 0, 0, 0, 300, 200, SWP_NOZORDER);
    NX_Wnd window(nullptr, false);
    window.Attach(host);
    window.Move(test.left, test.top, test.width, test.height);
    RECT rect;
    window.GetWindowRect(&rect);
    EXPECT_EQ(rect, test.expected)
        << test.left << "," << test.top << "," << test.width << "," << test.height;
  }
  SetWindowPos(host, 0, 0, 0, 300, 200, SWP_NOZORDER);
  POINT origin{0, 0};
  // GetWindowRect answers in screen coordinates, while the child cases are written in the host's
  // client coordinates. The client origin on the screen is added to the expected values to bridge
  // the two.
  ClientToScreen(host, &origin);
  // The edit starts at (15, 25) with 80 by 20, so keeping all but the top of 50 gives 15, 50, 95,
  // 70. Zero is a real position and not a request to keep, as the last case shows.
  const Case child[] = {
      {-1, 50, -1, -1, {15, 50, 95, 70}},
      {-1, -1, 40, 10, {15, 25, 55, 35}},
      {0, 0, -1, -1, {0, 0, 80, 20}},
  };
  for (const Case& test : child) {
    HWND edit = AddChild(host, kEditClass, 12, 0, 15, 25);
    NX_Wnd window(nullptr, false);
    window.Attach(edit);
    window.Move(test.left, test.top, test.width, test.height);
    RECT rect;
    window.GetWindowRect(&rect);
    RECT expected = test.expected;
    expected.left += origin.x;
    expected.right += origin.x;
    expected.top += origin.y;
    expected.bottom += origin.y;
    EXPECT_EQ(rect, expected) << test.left << "," << test.top << "," << test.width << ","
                              << test.height;
    window.Detach();
    DestroyWindow(edit);
  }
}

// A modeless frame of three edits with objects, a multi-line edit and a button without one.
class FormFrame : public NX_Frame {
 public:
  // The three edits name the frame as their parent object, which is the path their commands and
  // the TAB search take. They are members, so they live as long as the frame.
  FormFrame()
      : NX_Frame(310, false, false), first(this, false), second(this, false), notes(this, false) {}

  bool Init() override {
    // The objects are attached here and not in the constructor, because the controls exist only
    // once the dialog has been made.
    first.Attach(GetControl(311));
    second.Attach(GetControl(312));
    notes.Attach(GetControl(313));
    return NX_Frame::Init();
  }
  bool OnCommand(WPARAM id) override {
    // A high word other than 0 is a notification code. Without this test, typing into an edit
    // would fill the log with entries besides the ENTER command.
    if (HIWORD(id) != 0) return false;  // the edits' change and focus notifications
    Log("frame hears " + std::to_string(LOWORD(id)));
    return true;
  }

  NX_Wnd first;
  NX_Wnd second;
  NX_Wnd notes;
};

// The order of the controls is the TAB order the focus test expects: 311, 312, 313, 314. The third
// is multi-line, so that it would accept a line break if one reached it.
void AddFormDialog() {
  AddDialogResource(
      WindowTest::Module(), 310,
      Dialog("Form", 200, 120, true,
             {Control(kEditClass, 311, "", WS_TABSTOP, 10, 10, 100, 14),
              Control(kEditClass, 312, "", WS_TABSTOP, 10, 30, 100, 14),
              Control(kEditClass, 313, "", WS_TABSTOP | ES_MULTILINE, 10, 50, 100, 30),
              Control(kButtonClass, 314, "Go", WS_TABSTOP, 10, 90, 40, 14)}));
}

TEST_F(WndTest, TabMovesTheFocusThroughTheParentsTabStopsBothWaysAndWraps) {
  AddFormDialog();
  auto* frame = new FormFrame;
  ASSERT_TRUE(frame->Create(true));
  frame->first.SetFocus();
  std::vector<int32_t> order;
  for (int i = 0; i < 4; ++i) {
    m_driver.Key(VK_TAB);
    order.push_back(GetDlgCtrlID(GetFocus()));
    // The focus goes from 311 to 312, 313 and 314. It is then put back on 311 by hand, so the
    // fourth TAB lands on 312 again.
    if (order.back() == 314) frame->first.SetFocus();  // the button has no object to take TAB
  }
  EXPECT_EQ(order, (std::vector<int32_t>{312, 313, 314, 312}));
  // Shift stays down for both keys: the first goes back from 312 to 311, the second from 311 round
  // to 314.
  m_driver.Hold(VK_SHIFT, true);
  m_driver.Key(VK_TAB);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 311);
  m_driver.Key(VK_TAB);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 314);  // backwards from the first wraps to the last
  m_driver.Hold(VK_SHIFT, false);
  frame->Close(0);
}

TEST_F(WndTest, EnterInAControlIsTheParentsCommandAndIsNotPassedOn) {
  AddFormDialog();
  auto* frame = new FormFrame;
  ASSERT_TRUE(frame->Create(true));
  // The line feed in the typed text stands for ENTER. It becomes one command with the edit's id,
  // while "a" and "b" arrive as ordinary characters.
  m_driver.Type(313, "a\nb");
  EXPECT_EQ(m_log, std::vector<std::string>{"frame hears 313"});
  EXPECT_EQ(frame->notes.GetText(), "ab");  // no line break reached the edit
  frame->Close(0);
}

TEST_F(WndTest, AControlFindsItsFrameAndTakesItsFont) {
  AddFormDialog();
  auto* frame = new FormFrame;
  ASSERT_TRUE(frame->Create(true));
  // The parent of nested is an edit object, so the search has to climb two steps to reach the
  // frame. For the frame itself the result is null, since the search does not count its starting
  // point.
  NX_Wnd nested(&frame->first, false);
  EXPECT_EQ(nested.FindParentFrame(), frame);
  EXPECT_EQ(frame->FindParentFrame(), nullptr);

  frame->first.SetFont("Tahoma", -13, true);
  frame->second.SetFont("A face name longer than thirty-one characters", 16, false);
  LOGFONT font;
  auto fontOf = [](NX_Wnd& window) {
    // WM_GETFONT asks the control itself, so the test sees the font the window really uses and not
    // a value stored in the object.
    return static_cast<HFONT>(SendMessage(window.GetHwnd(), WM_GETFONT, 0, 0));
  };
  ASSERT_GT(GetObject(fontOf(frame->first), sizeof(font), &font), 0);
  EXPECT_EQ(font.lfHeight, -13);
  EXPECT_EQ(font.lfWeight, FW_BOLD);
  EXPECT_STREQ(font.lfFaceName, "Tahoma");
  ASSERT_GT(GetObject(fontOf(frame->second), sizeof(font), &font), 0);
  EXPECT_EQ(font.lfWeight, 0);
  // A LOGFONT face name has room for 32 characters with the closing NUL, so a longer name is cut
  // after 31.
  EXPECT_STREQ(font.lfFaceName, "A face name longer than thirty-");  // 31 characters
  frame->Close(0);
}

class TickingWnd : public NX_Wnd {
 public:
  TickingWnd() : NX_Wnd(nullptr, false) {}
  void OnTimer(uint16_t timerId) override { ticks.push_back(timerId); }
  std::vector<uint16_t> ticks;
};

TEST_F(WndTest, TimersTickIntoOnTimerAndStopWithTheObject) {
  HWND host = CreateHost();
  // Made with new because the test deletes it while its window lives on, to see what becomes of a
  // running timer.
  auto* window = new TickingWnd;
  // The id comes back although no window exists yet. Timer 55 does not start on Attach either: the
  // ticks below are all from 77.
  EXPECT_EQ(window->SetTimer(55, 100), 55);  // no handle yet: only stored
  window->Attach(host);
  EXPECT_EQ(window->SetTimer(77, 100), 77);
  m_driver.Advance(100);
  m_driver.Advance(100);
  EXPECT_EQ(window->ticks, (std::vector<uint16_t>{77, 77}));
  window->KillTimer();
  EXPECT_EQ(window->GetTimerId(), 0);
  // Time for two more ticks at a period of 100; the count must stay at 2.
  m_driver.Advance(250);
  EXPECT_EQ(window->ticks.size(), 2u);

  window->SetTimer(78, 100);
  delete window;
  // Five periods pass after the object is gone. PeekMessage then looks for a timer message still
  // waiting for the host, which would be there if the destructor had left the timer running.
  m_driver.Clock().Advance(500);
  MSG message;
  EXPECT_FALSE(PeekMessage(&message, host, WM_TIMER, WM_TIMER, PM_NOREMOVE));
}

// Windows asks a control's parent for its colours, passing the control's handle in lParam. The
// parent object must find the child's object by that handle, let it set up the device context and
// return its brush.
TEST_F(WndTest, AChildsColoursAnswerItsParentsColourMessage) {
  HWND host = CreateHost();
  HWND edit = AddChild(host, kEditClass, 15, 0);
  HWND label = AddChild(host, kStaticClass, 16, 0);
  NX_Wnd parent(nullptr, false);
  NX_Wnd coloured(&parent, false);
  NX_Wnd plain(&parent, false);
  parent.Attach(host);
  coloured.Attach(edit);
  plain.Attach(label);
  // The second colour is the one for the text, as GetTextColor shows below.
  coloured.ApplyColours(RGB(255, 255, 0), RGB(0, 0, 255));
  HDC dc = GetDC(host);
  HBRUSH brush = static_cast<HBRUSH>(
      SendMessage(host, WM_CTLCOLOREDIT, static_cast<WPARAM>(dc), static_cast<LPARAM>(edit)));
  EXPECT_NE(brush, 0u);
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 255));
  // The label has an object but no colours, so the answer is 0 and no brush is supplied.
  EXPECT_EQ(
      SendMessage(host, WM_CTLCOLORSTATIC, static_cast<WPARAM>(dc), static_cast<LPARAM>(label)), 0);
  // Passing NX_NO_COLOUR twice withdraws the colours, after which the overload taking a device
  // context has no brush to give.
  coloured.ApplyColours(NX_NO_COLOUR, NX_NO_COLOUR);
  EXPECT_EQ(coloured.ApplyColours(dc), 0u);
  ReleaseDC(host, dc);
}

// A scanner that always has a read and counts what it is asked.
class ScriptedScanner : public NX_Scanner {
 public:
  // Only records who asked. No read is started, so the test sends the scan message itself.
  void PollForScan(HWND window, UINT message) override {
    polls.push_back(window);
    EXPECT_EQ(message, NX_WM_SCANDATA);
  }
  void CancelRead() override { ++cancels; }
  void Close() override { ++closes; }
  bool IsReadOk(uint32_t requestId, uint32_t message) override {
    reads.push_back({requestId, message});
    return true;
  }
  NX_WString ScanText() override { return u"0123456789"; }
  void OnScanEvent() override { ++events; }

  std::vector<HWND> polls;
  std::vector<std::pair<uint32_t, uint32_t>> reads;  // request id and message
  int cancels = 0;
  int closes = 0;
  int events = 0;
};

class ScanningApp : public NX_App {
 public:
  explicit ScanningApp(ScriptedScanner* scanner) : NX_App(scanner) {}
};

class ScanWnd : public NX_Wnd {
 public:
  explicit ScanWnd(bool scannerUser) : NX_Wnd(nullptr, scannerUser) {}
  void OnScan(const NX_String& text) override { scans.push_back(text.c_str()); }
  std::vector<std::string> scans;
};

TEST_F(WndTest, AScannerUserArmsReadsWhenActivatedAndTakesThemAsScans) {
  auto* scanner = new ScriptedScanner;
  // The window objects are never handed the scanner; the app made here is their link to it, so it
  // must exist before a window is activated.
  ScanningApp app(scanner);
  HWND user = CreateHost();
  HWND other = CreateHost();
  ScanWnd userObject(true);
  ScanWnd otherObject(false);
  userObject.Attach(user);
  otherObject.Attach(other);

  SetActiveWindow(user);
  EXPECT_EQ(scanner->polls, std::vector<HWND>{user});
  // The message carries the request id in the low word of wParam.
  EXPECT_EQ(SendMessage(user, NX_WM_SCANDATA, 0x50007, 0), 1);
  EXPECT_EQ(scanner->reads, (std::vector<std::pair<uint32_t, uint32_t>>{{7, NX_WM_SCANDATA}}));
  EXPECT_EQ(userObject.scans, std::vector<std::string>{"0123456789"});
  // Taking a scan arms the next read at once, hence a second poll without another activation.
  EXPECT_EQ(scanner->polls, (std::vector<HWND>{user, user}));  // re-armed for the next read
  EXPECT_EQ(SendMessage(user, NX_WM_SCANEVENT, 0, 0), 1);
  EXPECT_EQ(scanner->events, 1);

  // Only the difference counts, as the steps above may already have cancelled reads.
  int cancelsBefore = scanner->cancels;
  SetActiveWindow(other);  // the user is left, and the other window cancels reads too
  EXPECT_EQ(scanner->cancels, cancelsBefore + 2);
  // The messages are answered with 1 here too, but a window that does not use the scanner passes
  // them neither to OnScan nor to the scanner, so its event count stays at 1.
  EXPECT_EQ(SendMessage(other, NX_WM_SCANDATA, 0, 0), 1);
  EXPECT_EQ(SendMessage(other, NX_WM_SCANEVENT, 0, 0), 1);
  EXPECT_TRUE(otherObject.scans.empty());
  EXPECT_EQ(scanner->events, 1);

  // The role given in the constructor can be changed later. Enabling alone closes nothing; the
  // single close counted below comes from the disabling call.
  otherObject.ScannerEnable(true);
  EXPECT_TRUE(otherObject.IsScannerUser());
  otherObject.ScannerDisable(true, true);
  EXPECT_FALSE(otherObject.IsScannerUser());
  EXPECT_EQ(scanner->closes, 1);
}

// The app is made without a scanner of its own. A scan message to a scanner user is still answered
// with 1, but OnScan is not called.
TEST_F(WndTest, TheDesktopScannerDeliversNothing) {
  NX_App app;
  HWND user = CreateHost();
  ScanWnd object(true);
  object.Attach(user);
  SetActiveWindow(user);
  EXPECT_EQ(SendMessage(user, NX_WM_SCANDATA, 0, 0), 1);
  EXPECT_TRUE(object.scans.empty());
}

}  // namespace
