/*
 * Tests the window layer through its public calls: handles, subclassing, destruction, window
 * words, frame geometry, size and move messages, focus, activation, message logs and window
 * search. Two kinds of window serve as witnesses. Windows of the logging class write to the global
 * g_events, while a RecordingWindow keeps a log of its own and can run a function on a message.
 * The usual pattern is to build the windows, clear the log, do one thing and compare the whole
 * list, so a message too many fails as surely as a missing one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/plat_controls.h"
#include "platform/win/plat_window.h"
#include "platform/win/tests/WinTestSupport.h"

namespace {

using namespace plat;
using wintest::Command;
using wintest::RecordingWindow;

// Shared by the tests and never emptied by LoggingProc, so a test must clear it just before the
// step it wants to observe.
std::vector<std::string> g_events;

// A class whose procedure logs creation, destruction and user messages with the window text.
LRESULT LoggingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The window text can still be read in both destruction messages, which is how the events tell
  // the windows apart.
  if (message == WM_DESTROY) g_events.push_back("destroy " + GetWindowTextString(window));
  if (message == WM_NCDESTROY) g_events.push_back("ncdestroy " + GetWindowTextString(window));
  if (message == WM_USER) g_events.push_back("class " + GetWindowTextString(window));
  return DefWindowProc(window, message, wParam, lParam);
}

const char* LoggingClass() {
  // Registered on the first call only; later calls just return the name.
  static bool registered = [] {
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = LoggingProc;
    windowClass.lpszClassName = "LoggingWindow";
    return RegisterClass(windowClass) != 0;
  }();
  EXPECT_TRUE(registered);
  return "LoggingWindow";
}

// For a child window the menu argument of CreateWindowEx carries the control id, hence the cast of
// id.
HWND Create(const char* name, uint32_t style = WS_OVERLAPPED, HWND parent = 0, int32_t id = 0) {
  return CreateWindowEx(0, LoggingClass(), name, style, 0, 0, 100, 50, parent,
                        static_cast<HMENU>(id), 0, nullptr);
}

TEST(WindowTest, HandlesAreNeverReusedAndBadHandlesAreHarmless) {
  HWND first = Create("first");
  ASSERT_TRUE(IsWindow(first));
  // New handles have a clear low bit, so handle | 1 can name the same window without meeting
  // another one.
  EXPECT_EQ(first & 1, 0u);
  EXPECT_TRUE(IsWindow(first | 1));  // the handheld passes handle | 1
  EXPECT_EQ(GetWindowTextString(first | 1), "first");
  ASSERT_TRUE(DestroyWindow(first));
  HWND second = Create("second");
  // The new window must not take over the old number, or a stale handle would silently reach the
  // wrong window.
  EXPECT_NE(second, first);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(GetWindowTextString(first), "");
  EXPECT_FALSE(DestroyWindow(first));

  for (HWND bad : {HWND{0}, kNoWindowPlaceholder}) {
    EXPECT_FALSE(IsWindow(bad));
    EXPECT_EQ(SendMessage(bad, WM_USER, 0, 0), 0);
    // Posting to 0 addresses the thread's own queue and not a window, so the round for 0 uses the
    // placeholder instead.
    EXPECT_FALSE(PostMessage(bad == 0 ? kNoWindowPlaceholder : bad, WM_USER, 0, 0));
    EXPECT_FALSE(SetWindowText(bad, "x"));
    RECT rect;
    EXPECT_FALSE(GetWindowRect(bad, &rect));
  }
  DestroyWindow(second);
}

TEST(WindowTest, SubclassingSeesMessagesFirstAndCallsTheSavedProcedure) {
  // A lambda converts to WNDPROC only if it captures nothing; a static can be used inside it
  // without a capture.
  static WNDPROC saved = nullptr;
  HWND window = Create("sub");
  WNDPROC subclass = [](HWND handle, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_USER) g_events.push_back("subclass");
    return CallWindowProc(saved, handle, message, wParam, lParam);
  };
  // SetWindowLong returns the procedure it replaces, and the subclass passes messages on to that
  // one.
  saved = reinterpret_cast<WNDPROC>(
      SetWindowLong(window, GWL_WNDPROC, reinterpret_cast<intptr_t>(subclass)));
  EXPECT_EQ(saved, &LoggingProc);
  g_events.clear();
  SendMessage(window, WM_USER, 0, 0);
  EXPECT_EQ(g_events, (std::vector<std::string>{"subclass", "class sub"}));

  // With the old procedure back, the same message leaves only the class entry, so the subclass is
  // out of the chain.
  SetWindowLong(window, GWL_WNDPROC, reinterpret_cast<intptr_t>(saved));
  g_events.clear();
  SendMessage(window, WM_USER, 0, 0);
  EXPECT_EQ(g_events, (std::vector<std::string>{"class sub"}));
  DestroyWindow(window);
}

TEST(WindowTest, DestroyingGoesParentFirstAndEndsChildrenFirst) {
  HWND owner = Create("owner");
  // A popup created with a parent handle is owned by that window and is not its child; GetParent
  // still returns the owner.
  HWND owned = Create("owned", WS_POPUP, owner);
  HWND first = Create("first", WS_CHILD, owner, 1);
  HWND grandchild = Create("grandchild", WS_CHILD, first, 2);
  HWND second = Create("second", WS_CHILD, owner, 3);
  EXPECT_EQ(GetParent(owned), owner);
  EXPECT_EQ(GetWindow(owner, GW_CHILD), first);
  EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), second);
  // Drops what earlier tests left in the shared list.
  g_events.clear();
  DestroyWindow(owner);
  // The owned popup is finished completely before its owner starts. Then "destroy" runs down the
  // tree, each parent before its children, and "ncdestroy" comes back up, with grandchild before
  // first and the owner last.
  EXPECT_EQ(g_events, (std::vector<std::string>{
                          "destroy owned", "ncdestroy owned", "destroy owner", "destroy first",
                          "destroy grandchild", "destroy second", "ncdestroy grandchild",
                          "ncdestroy first", "ncdestroy second", "ncdestroy owner"}));
  for (HWND gone : {owner, owned, first, grandchild, second}) EXPECT_FALSE(IsWindow(gone));
}

TEST(WindowTest, ClassProceduresTolerateAnotherWindowsHandle) {
  RecordingWindow parent;
  HWND button = parent.AddControl(kButtonClass, 10, "Keep", BS_AUTOCHECKBOX);
  HWND edit = parent.AddControl(kEditClass, 11, "text", 0);
  WNDCLASS editClass;
  WNDCLASS buttonClass;
  // The class names are given in other spellings on purpose: the lookup ignores case.
  ASSERT_TRUE(GetClassInfo(0, "EDIT", &editClass));
  ASSERT_TRUE(GetClassInfo(0, "button", &buttonClass));

  // Each procedure gets a window of a different class, so it must not assume that the handle
  // carries its own control's data.
  CallWindowProc(editClass.lpfnWndProc, button, WM_CHAR, 'x', 0);
  CallWindowProc(editClass.lpfnWndProc, button, EM_SETSEL, 0, -1);
  CallWindowProc(buttonClass.lpfnWndProc, edit, BM_SETCHECK, BST_CHECKED, 0);
  CallWindowProc(buttonClass.lpfnWndProc, parent.Handle(), BM_CLICK, 0, 0);
  // Adding 2 gives a different even handle, whereas adding 1 would still name the parent.
  EXPECT_EQ(CallWindowProc(editClass.lpfnWndProc, parent.Handle() + 2, WM_CHAR, 'x', 0), 0);

  EXPECT_EQ(GetWindowTextString(button), "Keep");
  EXPECT_EQ(SendMessage(button, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(GetWindowTextString(edit), "text");
  // An empty log shows that no click or change notification went out either.
  EXPECT_TRUE(parent.Messages().Entries().empty());
}

TEST(WindowTest, WindowWordsTextAndClassName) {
  RecordingWindow parent;
  HWND edit = parent.AddControl("edit", 1234, "", ES_NUMBER);
  EXPECT_EQ(GetWindowLong(edit, GWL_ID), 1234);
  EXPECT_EQ(GetWindowLong(edit, GWL_STYLE) & (WS_CHILD | ES_NUMBER), WS_CHILD | ES_NUMBER);
  // SetWindowLong returns the previous value, which is 0 for a word not set before.
  EXPECT_EQ(SetWindowLong(edit, GWL_USERDATA, 77), 0);
  EXPECT_EQ(GetWindowLong(edit, GWL_USERDATA), 77);
  EXPECT_EQ(GetWindowLong(edit, DWL_USER), 0);  // not a dialog

  char name[32];
  // The window was created as "edit" but reports the class's own spelling; the result 4 leaves out
  // the terminating zero.
  EXPECT_EQ(GetClassName(edit, name, sizeof(name)), 4);
  EXPECT_STREQ(name, "Edit");

  SetWindowText(edit, "123456");
  // Room for three characters and the terminating zero: "123456" is cut to "123", while
  // GetWindowTextLength still reports the full 6.
  char text[4];
  EXPECT_EQ(GetWindowText(edit, text, sizeof(text)), 3);
  EXPECT_STREQ(text, "123");
  EXPECT_EQ(GetWindowTextLength(edit), 6);
  EXPECT_EQ(GetDlgCtrlID(edit), 1234);
}

// One case of the geometry test: the client area expected for a window of 200 by 200 pixels with
// these styles under this profile.
struct GeometryCase {
  ScreenProfile profile;
  uint32_t style;
  uint32_t exStyle;
  RECT client;
};

TEST(WindowTest, ClientAreasFollowTheFrameStyles) {
  // On the desktop the first case loses 8 pixels in width and 28 in height, giving 192 by 172. The
  // second loses 6 and 26. In both, the extra 20 in height go with the caption style. On the
  // handheld the same overlapped style loses nothing.
  const GeometryCase cases[] = {
      {ScreenProfile::kDesktop, WS_OVERLAPPEDWINDOW, 0, {0, 0, 192, 172}},
      {ScreenProfile::kDesktop, WS_POPUP | WS_CAPTION, 0, {0, 0, 194, 174}},
      {ScreenProfile::kDesktop, WS_POPUP | WS_BORDER, WS_EX_CLIENTEDGE, {0, 0, 194, 194}},
      {ScreenProfile::kDesktop, WS_POPUP, 0, {0, 0, 200, 200}},
      {ScreenProfile::kHandheld, WS_OVERLAPPEDWINDOW, 0, {0, 0, 200, 200}},
  };
  for (const GeometryCase& test : cases) {
    SetScreenProfile(test.profile);
    HWND window = CreateWindowEx(test.exStyle, LoggingClass(), "g", test.style, 10, 20, 200, 200, 0,
                                 0, 0, nullptr);
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client, test.client) << test.style;
    DestroyWindow(window);
  }
  SetScreenProfile(ScreenProfile::kHandheld);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
  HWND frame = Create("frame");
  HWND child = CreateWindowEx(0, LoggingClass(), "c", WS_CHILD | WS_BORDER, 5, 6, 50, 20, frame,
                              static_cast<HMENU>(1), 0, nullptr);
  RECT screen;
  GetWindowRect(child, &screen);
  // The frame stands at 0,0 and has no border under this profile, so the child's position is also
  // its screen position: 5 + 50 = 55 and 6 + 20 = 26.
  EXPECT_EQ(screen, (RECT{5, 6, 55, 26}));
  POINT point{0, 0};
  ClientToScreen(child, &point);
  EXPECT_EQ(point.x, 6);  // inside the 1-pixel border
  EXPECT_EQ(point.y, 7);
  DestroyWindow(frame);
  // The profile is set for more than one window and outlives the test, so the desktop is put back
  // for those that follow.
  SetScreenProfile(ScreenProfile::kDesktop);
}

TEST(WindowTest, MovingResizingAndMinimisingSendTheirMessages) {
  RecordingWindow window("w", WS_POPUP);
  std::vector<std::string> sizes;
  // WM_SIZE packs the width in the low word and the height in the high word; the kind is 0 for a
  // normal size and 1 for minimised.
  window.OnMessage(WM_SIZE, [&](WPARAM kind, LPARAM size) {
    sizes.push_back(std::to_string(kind) + " " + std::to_string(LOWORD(size)) + "x" +
                    std::to_string(HIWORD(size)));
  });
  window.Watch(WM_MOVE, "move");
  ShowWindow(window.Handle(), SW_SHOW);
  // SWP_NOSIZE makes the two zeros for width and height count for nothing, so this step only moves
  // the window.
  SetWindowPos(window.Handle(), 0, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  MoveWindow(window.Handle(), 30, 40, 120, 80, true);
  MoveWindow(window.Handle(), 30, 40, 120, 80, true);  // no change: no message
  ShowWindow(window.Handle(), SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(window.Handle()));
  ShowWindow(window.Handle(), SW_RESTORE);
  EXPECT_FALSE(IsIconic(window.Handle()));
  // Only the first step changes the position. Resizing at the same place, minimising and restoring
  // add no further move.
  EXPECT_EQ(window.Messages().Entries(), (std::vector<std::string>{"move"}));
  EXPECT_EQ(sizes, (std::vector<std::string>{"0 120x80", "1 0x0", "0 120x80"}));
  RECT rect;
  GetWindowRect(window.Handle(), &rect);
  // The rectangle holds edges, not sizes: 30 + 120 = 150 and 40 + 80 = 120.
  EXPECT_EQ(rect, (RECT{30, 40, 150, 120}));
}

TEST(WindowTest, FocusAndActivationArriveInOrder) {
  RecordingWindow first("first", WS_POPUP | WS_VISIBLE);
  RecordingWindow second("second", WS_POPUP | WS_VISIBLE);
  for (RecordingWindow* window : {&first, &second}) {
    // Watch can log just a fixed name, and here the entry depends on the low word of wParam, so an
    // action writes it.
    window->OnMessage(WM_ACTIVATE, [window](WPARAM state, LPARAM) {
      window->Messages().Add(LOWORD(state) ? "activate" : "deactivate");
    });
    window->Watch(WM_SETFOCUS, "setfocus");
    window->Watch(WM_KILLFOCUS, "killfocus");
  }
  HWND firstEdit = first.AddControl(kEditClass, 1, "", WS_TABSTOP);
  HWND secondEdit = second.AddControl(kEditClass, 2, "", WS_TABSTOP);
  // Creating visible windows may already have moved activation and focus, so both are taken away
  // and the logs cleared to start from a known state.
  SetActiveWindow(0);
  SetFocus(0);
  first.Messages().Clear();
  second.Messages().Clear();

  SetFocus(firstEdit);
  SetFocus(secondEdit);
  EXPECT_EQ(GetActiveWindow(), second.Handle());
  EXPECT_EQ(GetForegroundWindow(), second.Handle());
  // Focusing a control first activates its top-level window, which briefly takes the focus itself
  // and then loses it to the control. When the focus goes to the other window, deactivation is
  // heard before the control's EN_KILLFOCUS.
  EXPECT_EQ(first.Messages().Entries(),
            (std::vector<std::string>{"activate", "setfocus", "killfocus", Command(1, EN_SETFOCUS),
                                      "deactivate", Command(1, EN_KILLFOCUS)}));
  EXPECT_EQ(
      second.Messages().Entries(),
      (std::vector<std::string>{"activate", "setfocus", "killfocus", Command(2, EN_SETFOCUS)}));

  second.Messages().Clear();
  EnableWindow(secondEdit, false);  // a disabled window gives up the focus
  EXPECT_EQ(GetFocus(), 0u);
  EXPECT_EQ(second.Messages().Entries(), (std::vector<std::string>{Command(2, EN_KILLFOCUS)}));
  EXPECT_EQ(SetFocus(secondEdit), 0u);
  EXPECT_EQ(GetFocus(), 0u);
}

TEST(WindowTest, TheActiveWindowThatGoesHandsActivationToTheWindowBelowItOrToItsOwner) {
  std::vector<std::string> heard;  // outlives the windows
  RecordingWindow first("first", WS_POPUP | WS_VISIBLE);
  RecordingWindow second("second", WS_POPUP | WS_VISIBLE);
  RecordingWindow third("third", WS_POPUP | WS_VISIBLE);
  // Activation lifts a window to the top, so these two calls place first and then second above
  // third.
  SetActiveWindow(first.Handle());
  SetActiveWindow(second.Handle());  // Z order: second, first, third
  EXPECT_EQ(GetWindow(second.Handle(), GW_HWNDNEXT), first.Handle());
  EXPECT_EQ(GetWindow(first.Handle(), GW_HWNDNEXT), third.Handle());
  // Builds a callback per window; heard is captured by reference and must therefore live longer
  // than the windows that call it.
  auto activation = [&heard](const char* name) {
    return [&heard, name](WPARAM wParam, LPARAM) {
      heard.push_back(std::string(name) +
                      (LOWORD(wParam) == WA_INACTIVE ? " inactive" : " active"));
    };
  };
  first.OnMessage(WM_ACTIVATE, activation("first"));
  second.OnMessage(WM_ACTIVATE, activation("second"));
  second.OnMessage(WM_DESTROY, [&heard](WPARAM, LPARAM) { heard.push_back("second destroyed"); });
  DestroyWindow(second.Handle());
  EXPECT_EQ(GetActiveWindow(), first.Handle());  // below it, though third was made last
  // Both hear of it, before the window that goes is destroyed.
  EXPECT_EQ(heard,
            (std::vector<std::string>{"second inactive", "first active", "second destroyed"}));

  ShowWindow(first.Handle(), SW_HIDE);  // hiding works the same way
  EXPECT_EQ(GetActiveWindow(), third.Handle());
  ShowWindow(first.Handle(), SW_SHOW);

  // An owned window gives activation back to its owner, wherever the owner stands.
  RecordingWindow owned("owned", WS_POPUP | WS_VISIBLE, third.Handle());
  // This puts first above third. If Z order alone decided, first would be activated below; the
  // expected third shows that the owner goes before it.
  SetActiveWindow(first.Handle());
  SetActiveWindow(owned.Handle());  // Z order: owned, first, third
  DestroyWindow(owned.Handle());
  EXPECT_EQ(GetActiveWindow(), third.Handle());
}

TEST(WindowTest, AHiddenControlHandsTheFocusToTheNextTabStopAndADisabledFrameKeepsIt) {
  RecordingWindow frame("frame", WS_POPUP | WS_VISIBLE);
  HWND first = frame.AddControl(kEditClass, 1, "", WS_TABSTOP);
  HWND second = frame.AddControl(kEditClass, 2, "", WS_TABSTOP);
  HWND label = frame.AddControl(kStaticClass, 3, "", 0);
  HWND third = frame.AddControl(kEditClass, 4, "", WS_TABSTOP);
  SetFocus(second);
  // The search starts after the hidden control and passes over the label, which has no WS_TABSTOP,
  // so third gets the focus.
  ShowWindow(second, SW_HIDE);
  EXPECT_EQ(GetFocus(), third);
  ShowWindow(third, SW_HIDE);
  EXPECT_EQ(GetFocus(), first);  // round to the start
  ShowWindow(first, SW_HIDE);
  EXPECT_EQ(GetFocus(), frame.Handle());  // no tab stop left: the parent
  ShowWindow(first, SW_SHOW);
  // The label is no tab stop but takes the focus when asked directly.
  SetFocus(label);
  ShowWindow(label, SW_SHOW);
  EXPECT_EQ(GetFocus(), label);  // showing moves nothing

  frame.Messages().Clear();
  SetFocus(first);
  // Unlike a disabled control, a disabled frame leaves the focus with its child: the log shows no
  // EN_KILLFOCUS.
  EnableWindow(frame.Handle(), false);
  EXPECT_EQ(GetFocus(), first);
  EXPECT_EQ(frame.Messages().Entries(), (std::vector<std::string>{Command(1, EN_SETFOCUS)}));
  EnableWindow(frame.Handle(), true);
}

TEST(WindowTest, AMessageLogKeepsWhatReachesTheProcedureInOrder) {
  RecordingWindow window("Logged", WS_POPUP);
  HWND handle = window.Handle();
  EXPECT_TRUE(LoggedMessages(handle).empty());  // not asked for: nothing kept
  ASSERT_TRUE(LogMessages(handle, true));
  // Posted before the other message is sent, yet logged after it, because a posted message waits
  // in the queue until DispatchMessage.
  PostMessage(handle, WM_USER + 2, 5, 6);
  SendMessage(handle, WM_USER + 1, 3, 4);
  MSG message;
  while (PeekMessage(&message, handle, WM_USER, WM_USER + 9, PM_REMOVE)) DispatchMessage(&message);
  std::vector<MSG> logged = LoggedMessages(handle);
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].message, WM_USER + 1);  // sent: at once
  EXPECT_EQ(logged[0].wParam, 3u);
  EXPECT_EQ(logged[0].lParam, 4);
  EXPECT_EQ(logged[1].message, WM_USER + 2);  // posted: when dispatched
  EXPECT_EQ(logged[1].hwnd, handle);
  // Switching the log off also drops what it had kept.
  LogMessages(handle, false);
  EXPECT_TRUE(LoggedMessages(handle).empty());
  EXPECT_FALSE(LogMessages(0, true));
}

TEST(WindowTest, FindWindowByClassOrTitle) {
  RecordingWindow window("Tovalo Admin");
  // Class and title are both compared without regard to case, and null matches anything. If both
  // are given, both must match, so "Edit" with this title finds nothing.
  EXPECT_EQ(FindWindow("testrecorder", nullptr), window.Handle());
  EXPECT_EQ(FindWindow(nullptr, "TOVALO ADMIN"), window.Handle());
  EXPECT_EQ(FindWindow("TestRecorder", "Tovalo Admin"), window.Handle());
  EXPECT_EQ(FindWindow("Edit", "Tovalo Admin"), 0u);
  // The search goes by the current title, so the old one stops matching at once.
  SetWindowText(window.Handle(), "Renamed");
  EXPECT_EQ(FindWindow(nullptr, "Tovalo Admin"), 0u);
  EXPECT_EQ(FindWindow(nullptr, "Renamed"), window.Handle());
  HWND child = window.AddControl(kStaticClass, 5, "Child", 0);
  EXPECT_NE(FindWindow(nullptr, "Child"), child);  // only top-level windows are found
}

}  // namespace
