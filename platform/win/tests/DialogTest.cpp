/*
 * Builds dialog templates in memory, opens them modeless or modal, and checks creation, focus,
 * keyboard handling and results. Item and Form make the templates, and LoggingDialogProc writes
 * what a dialog hears to g_log, which the tests compare as an ordered list. A modal call does not
 * return until its dialog ends, so the user's actions are queued with OnDialog before the call.
 * Each queued step names the caption of the dialog it is for and runs while that dialog waits.
 */
#include <gtest/gtest.h>

#include "platform/win/plat_dialog.h"
#include "platform/win/tests/WinTestSupport.h"

namespace {

using namespace plat;
using wintest::Command;
using wintest::DriverFixture;

// Global because a dialog procedure is a plain function and cannot capture. The fixture's
// constructor empties it, so no test sees entries from the one before.
std::vector<std::string> g_log;

// Logs button clicks, ends on IDOK and IDCANCEL, focuses the first tab stop.
intptr_t LoggingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // wParam is the control about to get the focus, so "init 101" names it. Returning 1 lets the
  // dialog manager set that focus; 0 would mean the procedure had set it itself.
  if (message == WM_INITDIALOG) {
    g_log.push_back("init " + std::to_string(GetDlgCtrlID(static_cast<HWND>(wParam))));
    return 1;
  }
  // Edits send WM_COMMAND too, with other codes in the high word, so this keeps their
  // notifications out of the log.
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    g_log.push_back(Command(LOWORD(wParam), HIWORD(wParam)));
    if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
    return 1;
  }
  return 0;
}

// Controls share one column and one size, and callers space them with y. Whether a control is
// shown depends on the item's hidden field, so style needs no WS_VISIBLE.
DialogItemTemplate Item(const char* className, int32_t id, const char* text, uint32_t style,
                        int32_t y = 0) {
  DialogItemTemplate item;
  item.className = className;
  item.id = id;
  item.text = text;
  item.style = style;
  item.x = 10;
  item.y = y;
  item.cx = 80;
  item.cy = 14;
  return item;
}

// Leaves out WS_VISIBLE; a test that needs a modeless dialog to be shown adds it to the style.
DialogTemplate Form(const char* caption, std::vector<DialogItemTemplate> items) {
  DialogTemplate dialog;
  dialog.caption = caption;
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  dialog.cx = 160;
  dialog.cy = 100;
  dialog.items = std::move(items);
  return dialog;
}

class DialogTest : public DriverFixture {
 protected:
  DialogTest() { g_log.clear(); }
};

TEST_F(DialogTest, ATemplateBuildsItsControlsAndFocusesTheFirstTabStop) {
  DialogTemplate form = Form("Customer", {Item(kStaticClass, 100, "Name:", 0),
                                          Item(kEditClass, 101, "Smith", WS_TABSTOP, 20),
                                          Item(kButtonClass, IDOK, "OK", WS_TABSTOP, 40)});
  form.items[2].hidden = true;
  form.style |= WS_VISIBLE;
  HWND dialog = CreateDialogIndirectParam(m_module, form, 0, LoggingDialogProc, 0);
  ASSERT_TRUE(dialog);
  // The label comes first but has no WS_TABSTOP, so the edit gets the focus.
  EXPECT_EQ(g_log, (std::vector<std::string>{"init 101"}));
  HWND edit = GetDlgItem(dialog, 101);
  EXPECT_EQ(GetFocus(), edit);
  // Both start at 9 so that the expected 0 and 5, the whole of "Smith", must have been written by
  // the edit.
  uint32_t start = 9;
  uint32_t end = 9;
  SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);  // the dialog manager selects the text it gives the focus to
  EXPECT_EQ(end, 5u);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDOK)));
  RECT client;
  GetClientRect(dialog, &client);
  EXPECT_EQ(client, (RECT{0, 0, 160, 100}));  // the template gives the client area
  EXPECT_EQ(GetWindowLong(dialog, DWL_DLGPROC), reinterpret_cast<intptr_t>(&LoggingDialogProc));
  DestroyWindow(dialog);
}

TEST_F(DialogTest, AControlThatCannotBeCreatedFailsTheWholeDialog) {
  DialogTemplate form =
      Form("Broken", {Item(kEditClass, 101, "", WS_TABSTOP), Item("NoSuchClass", 102, "", 0)});
  EXPECT_EQ(CreateDialogIndirectParam(m_module, form, 0, LoggingDialogProc, 0), 0u);
  // A modal call reports failure as -1, which cannot be mistaken for a button id or for the 0 of a
  // failed modeless call.
  EXPECT_EQ(DialogBoxIndirectParam(m_module, form, 0, LoggingDialogProc, 0), -1);
  EXPECT_EQ(DialogBoxParam(m_module, 999, 0, LoggingDialogProc, 0), -1);  // no such template
  // The half-built dialog is gone, and the empty log shows that it failed before WM_INITDIALOG was
  // sent.
  EXPECT_EQ(FindWindow(nullptr, "Broken"), 0u);
  EXPECT_TRUE(g_log.empty());
}

TEST_F(DialogTest, ADialogWithAHiddenListBoxOpensAndItsListBoxAnswers) {
  DialogTemplate form = Form("Items", {Item(kEditClass, 1214, "", WS_TABSTOP),
                                       Item(kListBoxClass, 1025, "", LBS_NOTIFY, 20)});
  // Hiding affects only what is shown: the list box still exists, is found by its id and takes
  // items.
  form.items[1].hidden = true;
  HWND dialog = CreateDialogIndirectParam(m_module, form, 0, LoggingDialogProc, 0);
  ASSERT_TRUE(dialog);
  HWND list = GetDlgItem(dialog, 1025);
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Inventory Item")), 0);
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 1);
  DestroyWindow(dialog);
}

TEST_F(DialogTest, TabOrderSkipsHiddenAndDisabledControlsAndEntersNestedDialogs) {
  // A frame holding a nested dialog, as the program's frames hold their dialogs.
  DialogTemplate outer = Form("Frame", {Item(kEditClass, 1, "", WS_TABSTOP),
                                        Item(kEditClass, 2, "", WS_TABSTOP | WS_DISABLED, 20),
                                        Item(kStaticClass, 3, "label", 0, 40)});
  HWND frame = CreateDialogIndirectParam(m_module, outer, 0, LoggingDialogProc, 0);
  DialogTemplate inner;
  inner.style = WS_CHILD | WS_VISIBLE;
  inner.y = 60;
  inner.cx = 100;
  inner.cy = 30;
  inner.items = {Item(kButtonClass, 4, "a", WS_TABSTOP), Item(kButtonClass, 5, "b", WS_TABSTOP)};
  HWND nested = CreateDialogIndirectParam(m_module, inner, frame, LoggingDialogProc, 0);
  ASSERT_TRUE(nested);
  // Made without WS_VISIBLE, so it must be skipped although it has WS_TABSTOP.
  HWND hiddenEdit = CreateWindowEx(0, kEditClass, "", WS_CHILD | WS_TABSTOP, 0, 0, 10, 10, frame,
                                   static_cast<HMENU>(6), m_module, nullptr);
  ASSERT_TRUE(hiddenEdit);

  // Walks four steps from control 1. Only 1, 4 and 5 can be reached, since 2 is disabled, 3 is no
  // tab stop and 6 is hidden, so the fourth step repeats the first and shows that the order goes
  // round.
  auto order = [&](bool previous) {
    std::vector<int32_t> ids;
    HWND at = GetDlgItem(frame, 1);
    for (int i = 0; i < 4; ++i) {
      at = GetNextDlgTabItem(frame, at, previous);
      ids.push_back(GetDlgCtrlID(at));
    }
    return ids;
  };
  EXPECT_EQ(order(false), (std::vector<int32_t>{4, 5, 1, 4}));
  EXPECT_EQ(order(true), (std::vector<int32_t>{5, 4, 1, 5}));
  // With no starting control the search gives the first tab stop, or the last one when going
  // backwards.
  EXPECT_EQ(GetNextDlgTabItem(frame, 0, false), GetDlgItem(frame, 1));
  EXPECT_EQ(GetNextDlgTabItem(frame, 0, true), GetDlgItem(nested, 5));
  // Hiding the nested dialog takes both its buttons out of the order. Control 1 is then the only
  // stop left, and the search comes back to it.
  ShowWindow(nested, SW_HIDE);
  EXPECT_EQ(GetNextDlgTabItem(frame, GetDlgItem(frame, 1), false), GetDlgItem(frame, 1));
  DestroyWindow(frame);
}

TEST_F(DialogTest, TheDialogManagerHandlesTabEnterAndEscape) {
  DialogTemplate form =
      Form("Keys", {Item(kEditClass, 10, "", WS_TABSTOP),
                    Item(kEditClass, 11, "", WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN, 20),
                    Item(kButtonClass, 12, "Go", WS_TABSTOP | BS_DEFPUSHBUTTON, 40),
                    Item(kButtonClass, 13, "Other", WS_TABSTOP, 60),
                    Item(kButtonClass, IDCANCEL, "Cancel", WS_TABSTOP, 80)});
  m_driver.OnDialog("Keys", [&] {
    m_driver.Key(VK_RETURN);  // in the single-line edit: the default button
    m_driver.Key(VK_TAB);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 11);
    m_driver.TypeKeys("a\nb");  // the multi-line edit wants Enter
    EXPECT_EQ(GetWindowTextString(GetFocus()), "a\r\nb");
    // Shift counts as held until it is released, so the release must come before the next keys.
    m_driver.Hold(VK_SHIFT, true);
    m_driver.Key(VK_TAB);
    m_driver.Hold(VK_SHIFT, false);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 10);
    m_driver.Tap(13);
    // Drops the entries made so far, including the tap on 13, so the log compared at the end
    // covers only the keys that follow.
    g_log.clear();
    m_driver.Key(VK_RETURN);  // on a push button: that button
    EnableWindow(GetDlgItem(m_driver.CurrentWindow(), 12), false);
    SetFocus(GetDlgItem(m_driver.CurrentWindow(), 10));
    m_driver.Key(VK_RETURN);  // a disabled default button does nothing
    // Escape acts as a click on Cancel: it is logged, and the dialog procedure then ends the
    // dialog with IDCANCEL.
    m_driver.Key(VK_ESCAPE);
  });
  EXPECT_EQ(DialogBoxIndirectParam(m_module, form, 0, LoggingDialogProc, 0), IDCANCEL);
  EXPECT_EQ(g_log,
            (std::vector<std::string>{Command(13, BN_CLICKED), Command(IDCANCEL, BN_CLICKED)}));
}

TEST_F(DialogTest, ArrowKeysMoveThroughARadioGroupAndCheckWhatTheyReach) {
  DialogTemplate form =
      Form("Terms", {Item(kButtonClass, 20, "Net 15", WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON),
                     Item(kButtonClass, 21, "Net 30", BS_AUTORADIOBUTTON, 20),
                     Item(kButtonClass, 22, "COD", BS_AUTORADIOBUTTON | WS_DISABLED, 40),
                     Item(kButtonClass, 23, "Prepaid", BS_AUTORADIOBUTTON, 60),
                     Item(kEditClass, 24, "", WS_TABSTOP | WS_GROUP, 80)});
  // Holds the id of the control each key reached, negated if that control was not checked, so one
  // list proves both focus and check.
  std::vector<int32_t> checked;
  m_driver.OnDialog("Terms", [&] {
    HWND dialog = m_driver.CurrentWindow();
    // Starting from 20, Down reaches 21 and Right passes the disabled 22 to 23. The next Down goes
    // round to 20, because WS_GROUP on the edit ends the group, and Up goes round the other way to
    // 23.
    for (uint32_t key : {VK_DOWN, VK_RIGHT, VK_DOWN, VK_UP}) {
      m_driver.Key(key);
      int32_t id = GetDlgCtrlID(GetFocus());
      checked.push_back(IsDlgButtonChecked(dialog, id) == BST_CHECKED ? id : -id);
    }
    m_driver.Tap(24);
    m_driver.Key(VK_UP);  // an edit wants the arrows for its caret
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 24);
    // Ends the dialog without a click, so the log compared below holds only the clicks made by the
    // arrow keys.
    EndDialog(dialog, IDOK);
  });
  DialogBoxIndirectParam(m_module, form, 0, LoggingDialogProc, 0);
  EXPECT_EQ(checked, (std::vector<int32_t>{21, 23, 20, 23}));  // past the disabled one, round
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"init 20", Command(21, BN_CLICKED), Command(23, BN_CLICKED),
                                      Command(20, BN_CLICKED), Command(23, BN_CLICKED)}));
}

TEST_F(DialogTest, AModalDialogRunsTheScriptAndAnswersItsResult) {
  wintest::RecordingWindow owner("Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  DialogTemplate form = Form("Question", {Item(kButtonClass, IDOK, "OK", WS_TABSTOP)});
  m_driver.OnDialog("Question", [&] {
    // The owner is disabled while the dialog is open, and the checks after the call show that it
    // is enabled and active again once the dialog has closed.
    EXPECT_FALSE(IsWindowEnabled(owner.Handle()));
    EXPECT_EQ(GetActiveWindow(), m_driver.CurrentWindow());
    EXPECT_EQ(GetParent(m_driver.CurrentWindow()), owner.Handle());
    m_driver.Tap(IDOK);
  });
  EXPECT_EQ(DialogBoxIndirectParam(m_module, form, owner.Handle(), LoggingDialogProc, 0), IDOK);
  EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
  EXPECT_EQ(GetActiveWindow(), owner.Handle());
  EXPECT_EQ(FindWindow(nullptr, "Question"), 0u);
}

TEST_F(DialogTest, NestedModalDialogsTakeTheirStepsInOrder) {
  // outerProc must convert to a plain function pointer and so cannot capture; a static can be used
  // without that. It is assigned separately so that each run takes its own module.
  static HINSTANCE module;
  module = m_module;
  AddDialogResource(m_module, 200, Form("Inner", {Item(kButtonClass, IDOK, "OK", WS_TABSTOP)}));
  DialogTemplate outer = Form("Outer", {Item(kButtonClass, 50, "More", WS_TABSTOP),
                                        Item(kButtonClass, IDOK, "OK", WS_TABSTOP, 20)});
  DLGPROC outerProc = [](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) -> intptr_t {
    // The inner dialog runs inside this message, and "inner 1" is logged only once it has closed
    // with IDOK. The click on 50 is not logged, because it does not reach LoggingDialogProc.
    if (message == WM_COMMAND && LOWORD(wParam) == 50) {
      g_log.push_back("inner " +
                      std::to_string(DialogBoxParam(module, 200, dialog, LoggingDialogProc, 0)));
      return 1;
    }
    return LoggingDialogProc(dialog, message, wParam, lParam);
  };
  // This tap does not return until the inner dialog has closed, so the second step runs inside the
  // first. The third then finds the outer dialog waiting again.
  m_driver.OnDialog("Outer", [&] { m_driver.Tap(50); });
  m_driver.OnDialog("Inner", [&] { m_driver.Tap(IDOK); });
  m_driver.OnDialog("Outer", [&] { m_driver.Tap(IDOK); });
  EXPECT_EQ(DialogBoxIndirectParam(m_module, outer, 0, outerProc, 0), IDOK);
  EXPECT_EQ(g_log, (std::vector<std::string>{"init 50", "init 1", Command(IDOK, BN_CLICKED),
                                             "inner 1", Command(IDOK, BN_CLICKED)}));
}

TEST_F(DialogTest, AModalDialogWithNothingScriptedFailsNamingItsCaption) {
  DialogTemplate form = Form("Delete Customer?", {Item(kButtonClass, IDOK, "OK", WS_TABSTOP)});
  // A dialog nobody scripted is cancelled and reported as a failure, so the test goes on instead
  // of waiting for ever.
  EXPECT_EQ(DialogBoxIndirectParam(m_module, form, 0, LoggingDialogProc, 0), IDCANCEL);
  EXPECT_EQ(TakeFailures(),
            (std::vector<std::string>{"nothing scripted for dialog 'Delete Customer?'"}));

  m_driver.OnDialog("Something Else", [&] { m_driver.Tap(IDOK); });
  EXPECT_EQ(DialogBoxIndirectParam(m_module, form, 0, LoggingDialogProc, 0), IDCANCEL);
  EXPECT_EQ(TakeFailures(), (std::vector<std::string>{
                                "dialog 'Delete Customer?' is waiting, but the script expects "
                                "dialog 'Something Else'"}));
  EXPECT_EQ(m_driver.PendingSteps(), 1u);  // the step still waits for its dialog
  // Opening the dialog the step names uses it up, and its tap on OK gives IDOK.
  DialogTemplate other = Form("Something Else", {Item(kButtonClass, IDOK, "OK", WS_TABSTOP)});
  EXPECT_EQ(DialogBoxIndirectParam(m_module, other, 0, LoggingDialogProc, 0), IDOK);
}

TEST_F(DialogTest, QuitInAModalLoopEndsItAndReachesTheOuterLoop) {
  DialogTemplate form = Form("Busy", {Item(kButtonClass, IDOK, "OK", WS_TABSTOP)});
  // The quit message ends the modal loop as if cancelled, but is not swallowed there: the outer
  // GetMessage still answers 0 and carries exit code 4.
  m_driver.OnDialog("Busy", [] { PostQuitMessage(4); });
  EXPECT_EQ(DialogBoxIndirectParam(m_module, form, 0, LoggingDialogProc, 0), IDCANCEL);
  MSG message;
  EXPECT_EQ(GetMessage(&message, 0, 0, 0), 0);
  EXPECT_EQ(message.wParam, 4u);
}

}  // namespace
