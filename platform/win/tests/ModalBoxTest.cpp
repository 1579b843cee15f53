// Message boxes as the modal dialogs they are: activation and focus around a box, its loop,
// and the script's ways to answer it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/tests/WinTestSupport.h"

namespace {

using namespace plat;
using wintest::Command;
using wintest::DriverFixture;
using wintest::RecordingWindow;
using Entries = std::vector<std::string>;

// A global because OwnerProc is a plain function and cannot capture a test's variables.
// CreateOwner empties it for each new owner.
Entries g_ownerLog;

// The owner's dialog procedure: logs activation, enabling and its edit's focus notifications.
intptr_t OwnerProc(HWND, UINT message, WPARAM wParam, LPARAM) {
  // The low word of wParam is 0 when the window loses activation; both ways of gaining it are
  // non-zero.
  if (message == WM_ACTIVATE) g_ownerLog.push_back(LOWORD(wParam) ? "activate" : "deactivate");
  if (message == WM_ENABLE) g_ownerLog.push_back(wParam ? "enabled" : "disabled");
  if (message == WM_COMMAND) g_ownerLog.push_back(Command(LOWORD(wParam), HIWORD(wParam)));
  // Zero leaves the message to the dialog's default handling, so logging does not change how the
  // owner behaves.
  return 0;
}

class ModalBoxTest : public DriverFixture {
 protected:
  // A modeless dialog with two edits, the first one focused.
  HWND CreateOwner() {
    DialogTemplate form;
    form.caption = "Invoice";
    form.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    form.cx = 200;
    form.cy = 80;
    for (int32_t id : {10, 11}) {
      DialogItemTemplate edit;
      edit.className = kEditClass;
      edit.id = id;
      edit.style = WS_TABSTOP;
      // Ids 10 and 11 give tops of 0 and 20, so the edits, 14 high, do not overlap.
      edit.y = (id - 10) * 20;
      edit.cx = 100;
      edit.cy = 14;
      form.items.push_back(edit);
    }
    HWND owner = CreateDialogIndirectParam(m_module, form, 0, OwnerProc, 0);
    SetFocus(GetDlgItem(owner, 10));
    // Cleared last, so the activation and focus messages from creating the dialog stay out of the
    // tests' logs.
    g_ownerLog.clear();
    return owner;
  }
};

TEST_F(ModalBoxTest, ABoxTakesActivationAndTheFocusFromItsOwnerAndGivesThemBack) {
  HWND owner = CreateOwner();
  HWND edit = GetDlgItem(owner, 10);
  std::string dump;
  // The steps have to be registered before MessageBox is called, because that call returns only
  // when the box has been answered. They run from inside it.
  m_driver.OnDialog("Tovalo Msg", [&] {
    HWND box = m_driver.CurrentWindow();
    EXPECT_EQ(GetActiveWindow(), box);
    EXPECT_EQ(GetParent(box), owner);
    EXPECT_FALSE(IsWindowEnabled(owner));
    dump = m_driver.Dump(box);
    m_driver.Tap(edit);  // the owner takes no input while the box is up
    m_driver.Tap(IDNO);
  });
  EXPECT_EQ(MessageBox(owner, "Save changes\nto this invoice?", "Tovalo Msg", MB_YESNO), IDNO);
  // The owner is enabled again before it is activated, and only then does its edit regain the
  // focus. A disabled owner could not take the activation back.
  EXPECT_EQ(g_ownerLog, (Entries{"disabled", "deactivate", Command(10, EN_KILLFOCUS), "enabled",
                                 "activate", Command(10, EN_SETFOCUS)}));
  EXPECT_EQ(GetFocus(), edit);
  // At 436,333 with a size of 152 by 102 the box is centred on 512,384, not on its small owner.
  // The text is 126 wide, exactly the two 60-wide buttons and the gap of 6 between them.
  EXPECT_EQ(dump,
            "#32770 \"Tovalo Msg\" active @436,333 152x102\n"
            "  Static 65535 \"Save changes\\nto this invoice?\" @10,10 126x26\n"
            "  Button 6 \"&Yes\" focus @10,46 60x20 default\n"
            "  Button 7 \"&No\" @76,46 60x20\n");
  ASSERT_EQ(m_driver.Boxes().size(), 1u);
  EXPECT_EQ(m_driver.Boxes()[0].answer, IDNO);
  EXPECT_EQ(TakeFailures(), (Entries{"control 10 in 'Invoice' is disabled"}));
  DestroyWindow(owner);
}

TEST_F(ModalBoxTest, TimersAndPostedMessagesRunWhileABoxWaitsForItsAnswer) {
  RecordingWindow owner("Sync", WS_POPUP | WS_VISIBLE);
  int ticks = 0;
  owner.OnMessage(WM_TIMER, [&](WPARAM, LPARAM) { ++ticks; });
  owner.Watch(WM_USER, "posted");
  SetTimer(owner.Handle(), 8765, 250, nullptr);
  PostMessage(owner.Handle(), WM_USER, 0, 0);
  m_driver.OnDialog("Tovalo Sync Msg", [&] {
    // The box's own loop dispatches what was already queued before it runs the steps, so the
    // posted message has arrived by now.
    EXPECT_EQ(owner.Messages().Entries(), (Entries{"posted"}));  // before the box waited
    // Each step of 250 ms makes the timer due once, which gives the four ticks expected below.
    for (int i = 0; i < 4; ++i) m_driver.Advance(250);
  });
  // The steps above leave the box open, so this queued answer is what ends it. It also names the
  // text the box must show.
  m_driver.AnswerBox("Tovalo Sync Msg", IDRETRY, "Sync failed.");
  EXPECT_EQ(MessageBox(owner.Handle(), "Sync failed.", "Tovalo Sync Msg", MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(ticks, 4);
  KillTimer(owner.Handle(), 8765);
}

// A box with a time-out stays up until that much time has passed on the clock, then answers
// what changes nothing; the observer hears that the time-out answered. An answer in time wins.
TEST_F(ModalBoxTest, ABoxLeftUpAnswersTheSafeChoiceAfterItsTimeOut) {
  std::vector<MessageBoxCall> observed;
  SetMessageBoxObserver([&](const MessageBoxCall& call) { observed.push_back(call); });
  const struct {
    uint32_t flags;
    int32_t answer;
  } cases[] = {{MB_YESNO | MB_ICONWARNING, IDNO}, {MB_OK, IDOK}, {MB_YESNOCANCEL, IDCANCEL}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.flags);
    bool upBeforeTheTimeOut = false;
    m_driver.OnDialog("Marlix Tovalo", [&] {
      // Stops at 299,999 ms, one short of the limit, where the box must still be up; the next
      // millisecond ends it. The flag carries that finding out of the steps to be checked after
      // the call returns.
      m_driver.Advance(5 * 60 * 1000 - 1);
      upBeforeTheTimeOut = FindWindow(nullptr, "Marlix Tovalo") != 0;
      m_driver.Advance(1);
    });
    EXPECT_EQ(MessageBoxTimeout(0, "Change company?", "Marlix Tovalo", test.flags, 5 * 60 * 1000),
              test.answer);
    EXPECT_TRUE(upBeforeTheTimeOut);
    EXPECT_EQ(FindWindow(nullptr, "Marlix Tovalo"), 0u);
    ASSERT_FALSE(observed.empty());
    EXPECT_TRUE(observed.back().timedOut);
    EXPECT_EQ(observed.back().answer, test.answer);
    EXPECT_EQ(m_driver.Boxes().back().answer, test.answer);
  }
  // Answered before the time-out: the answer stands, and the timer goes with the box.
  m_driver.OnDialog("Marlix Tovalo", [&] {
    m_driver.Advance(60 * 1000);
    m_driver.Tap(IDYES);
  });
  EXPECT_EQ(MessageBoxTimeout(0, "Change company?", "Marlix Tovalo", MB_YESNO, 5 * 60 * 1000),
            IDYES);
  EXPECT_FALSE(observed.back().timedOut);
  // Goes well past the five minutes of the box already answered. A timer left behind would come
  // due here.
  m_driver.Advance(10 * 60 * 1000);
  // No time-out: the box waits as long as its steps take.
  m_driver.OnDialog("Marlix Tovalo", [&] {
    m_driver.Advance(24 * 60 * 60 * 1000);
    m_driver.Tap(IDYES);
  });
  EXPECT_EQ(MessageBox(0, "Change company?", "Marlix Tovalo", MB_YESNO), IDYES);
  SetMessageBoxObserver(nullptr);
  EXPECT_TRUE(TakeFailures().empty());
}

TEST_F(ModalBoxTest, ABoxWhoseOwnerGoesWhileItWaitsGoesWithItAndAnswersNothing) {
  // Allocated by hand so that the object outlives its window: the WM_CLOSE destroys the window
  // during the box's loop, and the object is deleted only after the checks.
  auto* owner = new RecordingWindow("Doomed", WS_POPUP | WS_VISIBLE);
  HWND handle = owner->Handle();
  PostMessage(handle, WM_CLOSE, 0, 0);  // dispatched by the box's own loop
  EXPECT_EQ(MessageBox(handle, "Still there?", "Tovalo Msg", MB_YESNO), 0);
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(FindWindow(nullptr, "Tovalo Msg"), 0u);
  delete owner;
}

TEST_F(ModalBoxTest, AQuitMessageEndsABoxWithTheAnswerThatChangesNothingAndStaysQueued) {
  const struct {
    uint32_t flags;
    int32_t answer;
  } cases[] = {
      {MB_OK, IDOK}, {MB_YESNO, IDNO}, {MB_YESNOCANCEL, IDCANCEL}, {MB_OKCANCEL, IDCANCEL}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.flags);
    // Quitting from within the steps ends the box with the answer that changes nothing: No, or
    // Cancel where the layout has it, or OK when that is the only button.
    m_driver.OnDialog("Tovalo Msg", [] { PostQuitMessage(6); });
    EXPECT_EQ(MessageBox(0, "Save changes?", "Tovalo Msg", test.flags), test.answer);
    MSG message;
    // GetMessage returns 0 for WM_QUIT, and the exit code 6 shows it is the same request. Fetching
    // it here also empties the queue for the next case.
    EXPECT_EQ(GetMessage(&message, 0, 0, 0), 0);  // the program's loop ends too
    EXPECT_EQ(message.wParam, 6u);
  }
}

struct EscapeCase {
  uint32_t flags;
  int32_t focused;  // the default button
  int32_t answer;   // 0: Escape does not end the box
};

TEST_F(ModalBoxTest, EscapeAnswersCancelOrTheOnlyButtonAndTheDefaultButtonCanMove) {
  const EscapeCase cases[] = {{MB_OKCANCEL, IDOK, IDCANCEL},
                              {MB_OK, IDOK, IDOK},
                              {MB_YESNO, IDYES, 0},
                              {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE, 0},
                              {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO, IDCANCEL}};
  for (const EscapeCase& test : cases) {
    SCOPED_TRACE(test.flags);
    int32_t focused = 0;
    m_driver.OnDialog("Question", [&] {
      // The focus is read while the box is up, since it sits on the default button. MB_DEFBUTTON3
      // moves it to Ignore in an Abort/Retry/Ignore box, and MB_DEFBUTTON2 moves it to No in a
      // Yes/No/Cancel box.
      focused = GetDlgCtrlID(GetFocus());
      m_driver.Key(VK_ESCAPE);
    });
    // Queued only where Escape leaves the box open, as it would otherwise never end. It answers
    // with the focused button, so the result matches test.focused.
    if (test.answer == 0) m_driver.AnswerBox("Question", test.focused);
    EXPECT_EQ(MessageBox(0, "Go on?", "Question", test.flags),
              test.answer == 0 ? test.focused : test.answer);
    EXPECT_EQ(focused, test.focused);
  }
  EXPECT_EQ(m_driver.Boxes().size(), std::size(cases));
}

// No driver and no handler: the box stands as in a program.
TEST(ModalBoxDefaultTest, TheDefaultAnswersOnceTheQueueIsEmpty) {
  RecordingWindow owner("Admin", WS_POPUP | WS_VISIBLE);
  owner.Watch(WM_USER, "posted");
  PostMessage(owner.Handle(), WM_USER, 0, 0);
  // Switches to defaults that change nothing: No for Yes/No and Abort for Abort/Retry/Ignore. The
  // next line overrides a single layout and leaves the others as they are.
  UseSafeMessageBoxDefaults();
  EXPECT_EQ(MessageBox(owner.Handle(), "Delete?", "Admin", MB_YESNO), IDNO);
  SetMessageBoxDefault(MB_YESNO, IDYES);
  EXPECT_EQ(MessageBox(owner.Handle(), "Retry?", "Admin", MB_ABORTRETRYIGNORE), IDABORT);
  // Puts every layout back to its usual default, since these settings outlast the test. From MB_OK
  // to MB_RETRYCANCEL that gives OK, OK, Abort, Yes, Yes and Retry.
  for (uint32_t layout = MB_OK; layout <= MB_RETRYCANCEL; ++layout) {
    SetMessageBoxDefault(layout, layout == MB_ABORTRETRYIGNORE ? IDABORT
                                 : layout == MB_RETRYCANCEL    ? IDRETRY
                                 : layout <= MB_OKCANCEL       ? IDOK
                                                               : IDYES);
  }
  // Nothing in this test pumps messages itself, so the post can only have been delivered by a
  // box's loop before the default answered.
  EXPECT_EQ(owner.Messages().Entries(), (Entries{"posted"}));
  EXPECT_EQ(GetActiveWindow(), owner.Handle());
}

}  // namespace
