/*
 * Runs real modal dialogs, message loops and common dialogs while a scripted user answers them,
 * and checks what the user's steps caused and which failures were reported. A test queues steps
 * first and then makes the blocking call; the driver plays the steps from inside that call, so
 * results are read after it returns. The sample dialog procedures hand their values back through
 * one global pointer, which a test sets before the dialog opens and clears afterwards. Later tests
 * play the same kind of steps from text scripts, and these first drop the fixture's driver because
 * a thread can have one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "platform/win/plat_dialog.h"
#include "platform/win/plat_driver_script.h"
#include "platform/win/plat_filedlg.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_menu.h"
#include "platform/win/tests/WinTestSupport.h"

namespace {

using namespace plat;
using wintest::DriverFixture;

// What the sample dialog read back when OK was pressed.
struct CustomerForm {
  std::string name;
  bool taxable = false;
  int32_t terms = 0;
  intptr_t priceLevel = 0;
  // Stays -1 when no row is selected, the same value LVM_GETNEXTITEM returns for "none".
  int32_t row = -1;
};

// Target of the dialog procedures, which get no pointer of their own. It refers to a local of the
// running test, so it must be cleared before that local goes. While it is null, OK still closes
// the dialog but stores nothing.
CustomerForm* g_form = nullptr;

DialogItemTemplate Item(const char* className, int32_t id, const char* text, uint32_t style,
                        int32_t x, int32_t y, int32_t cx, int32_t cy) {
  DialogItemTemplate item;
  item.className = className;
  item.id = id;
  item.text = text;
  item.style = style;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  return item;
}

// The ids here are the ones the procedures and scripts use. WS_GROUP on 103 opens the radio group
// and WS_GROUP on 105 ends it, so tapping 104 clears 103 and leaves other controls alone. The item
// order is also the order of the controls in the expected dump.
DialogTemplate CustomerTemplate() {
  DialogTemplate dialog;
  dialog.caption = "Customer";
  dialog.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  dialog.cx = 200;
  dialog.cy = 190;
  dialog.items = {
      Item(kStaticClass, 100, "Name:", 0, 10, 10, 50, 14),
      Item(kEditClass, 101, "", WS_TABSTOP | ES_AUTOHSCROLL, 65, 10, 120, 14),
      Item(kButtonClass, 102, "Taxable", BS_AUTOCHECKBOX | WS_TABSTOP, 10, 30, 80, 14),
      Item(kButtonClass, 103, "Net 15", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 10, 50, 60, 14),
      Item(kButtonClass, 104, "Net 30", BS_AUTORADIOBUTTON, 75, 50, 60, 14),
      Item(kComboBoxClass, 105, "", CBS_DROPDOWNLIST | CBS_SORT | WS_TABSTOP | WS_GROUP, 10, 70,
           120, 60),
      Item(kListViewClass, 106, "", LVS_REPORT | LVS_SINGLESEL | WS_TABSTOP | WS_BORDER, 10, 90,
           180, 68),
      Item(kButtonClass, IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 60, 165, 50, 16),
      Item(kButtonClass, IDCANCEL, "Cancel", WS_TABSTOP, 120, 165, 50, 16),
  };
  return dialog;
}

intptr_t CustomerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      struct Level {
        const char* text;
        intptr_t data;
      };
      // The combo box sorts, so each insertion can move earlier entries: Retail goes in at 0,
      // Wholesale at 1, then Member at 0, which pushes the other two down. The data is therefore
      // attached at the index CB_ADDSTRING just returned and not at a loop counter.
      for (Level level : {Level{"Retail", 1}, Level{"Wholesale", 2}, Level{"Member", 3}}) {
        LRESULT index =
            SendDlgItemMessage(dialog, 105, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(level.text));
        SendDlgItemMessage(dialog, 105, CB_SETITEMDATA, static_cast<WPARAM>(index), level.data);
      }
      HWND list = GetDlgItem(dialog, 106);
      const char* titles[] = {"Name", "Balance"};
      for (int32_t i = 0; i < 2; ++i) {
        LVCOLUMN column;
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.pszText = const_cast<char*>(titles[i]);
        column.cx = i == 0 ? 100 : 60;
        column.fmt = i == 0 ? LVCFMT_LEFT : LVCFMT_RIGHT;
        SendMessage(list, LVM_INSERTCOLUMN, static_cast<WPARAM>(i),
                    reinterpret_cast<LPARAM>(&column));
      }
      const char* names[] = {"Able", "Baker", "Cole"};
      for (int32_t i = 0; i < 3; ++i) {
        LVITEM item;
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<char*>(names[i]);
        SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
        // The same structure is reused for the second column: iItem still names the row, while
        // iSubItem and the text change.
        item.iSubItem = 1;
        item.pszText = LPSTR_TEXTCALLBACK;  // balances come from the dialog on request
        SendMessage(list, LVM_SETITEMTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      }
      // Checks 103 and clears 104, so the terms read back as 15 unless the user taps 104.
      CheckRadioButton(dialog, 103, 104, 103);
      // A nonzero result lets the dialog manager set the initial focus itself.
      return 1;
    }
    case WM_NOTIFY: {
      auto* info = reinterpret_cast<NMLVDISPINFO*>(lParam);
      // Notifications share just the header, so the code is tested before the display fields
      // behind it are used.
      if (info->hdr.code == LVN_GETDISPINFO) {
        // Writes into the buffer the list supplies, limited by its size. Row 0 gives 0 and 30,
        // hence "0.30"; row 1 gives 12 and 0, hence "12.00".
        std::snprintf(info->item.pszText, static_cast<size_t>(info->item.cchTextMax), "%d.%02d",
                      info->item.iItem * 12, info->item.iItem == 0 ? 30 : 0);
      }
      return 0;
    }
    case WM_COMMAND:
      // The pointer test guards the storing alone. Closing is handled separately below, so a test
      // that needs no form can still press OK.
      if (LOWORD(wParam) == IDOK && g_form) {
        char name[64];
        GetDlgItemText(dialog, 101, name, sizeof(name));
        g_form->name = name;
        g_form->taxable = IsDlgButtonChecked(dialog, 102) == BST_CHECKED;
        g_form->terms = IsDlgButtonChecked(dialog, 103) ? 15 : 30;
        LRESULT selection = SendDlgItemMessage(dialog, 105, CB_GETCURSEL, 0, 0);
        // The item's data is stored because the index depends on sorting: Member sits at index 0
        // but carries 3, Retail sits at index 1 and carries 1.
        g_form->priceLevel =
            SendDlgItemMessage(dialog, 105, CB_GETITEMDATA, static_cast<WPARAM>(selection), 0);
        // Starting from -1 makes the search include row 0. With nothing selected the result is -1,
        // which matches the form's initial value.
        g_form->row = static_cast<int32_t>(SendDlgItemMessage(
            dialog, 106, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
      }
      // The button's id becomes the result of DialogBoxIndirectParam, which is how the tests tell
      // OK from Cancel.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
      return 1;
    default:
      return 0;
  }
}

using DriverTest = DriverFixture;

TEST_F(DriverTest, ASampleDialogIsDrivenEndToEndAndDumped) {
  CustomerForm form;
  g_form = &form;
  std::string dump;
  // Queues the steps for the dialog with this caption. They run later, inside the modal call
  // below, which would otherwise wait for input that never comes.
  m_driver.OnDialog("Customer", [&] {
    m_driver.Type(101, "Baker & Sons");
    m_driver.Tap(102);
    m_driver.Tap(104);
    m_driver.Choose(105, "Wholesale");
    m_driver.TapItem(106, 1);
    // The dump has to be taken before OK is tapped, as the window is gone once the modal call
    // ends.
    dump = m_driver.Dump(m_driver.CurrentWindow());
    m_driver.Tap(IDOK);
  });
  EXPECT_EQ(DialogBoxIndirectParam(m_module, CustomerTemplate(), 0, CustomerProc, 0), IDOK);
  g_form = nullptr;
  EXPECT_EQ(form.name, "Baker & Sons");
  EXPECT_TRUE(form.taxable);
  EXPECT_EQ(form.terms, 30);
  EXPECT_EQ(form.priceLevel, 2);
  EXPECT_EQ(form.row, 1);
  // The combo box entries appear in sorted order with the data that moved along with them. The
  // list reports three items but shows rows 0 and 1, so Cole is counted without being printed. The
  // focus is on the list because its row was the last thing tapped before the dump, and "60r"
  // marks the right-aligned column.
  EXPECT_EQ(dump,
            "#32770 \"Customer\" active @0,0 206x216\n"
            "  Static 100 \"Name:\" @10,10 50x14\n"
            "  Edit 101 \"Baker & Sons\" @65,10 120x14\n"
            "  Button 102 \"Taxable\" @10,30 80x14 checked\n"
            "  Button 103 \"Net 15\" @10,50 60x14 unchecked\n"
            "  Button 104 \"Net 30\" @75,50 60x14 checked\n"
            "  ComboBox 105 \"Wholesale\" @10,70 120x60 items=3 sel=2\n"
            "    item 0 \"Member\" data=3\n"
            "    item 1 \"Retail\" data=1\n"
            "    item 2 \"Wholesale\" data=2 selected\n"
            "  SysListView32 106 \"\" focus @10,90 180x68 items=3 top=0\n"
            "    columns \"Name\":100 \"Balance\":60r\n"
            "    row 0 \"Able\" | \"0.30\"\n"
            "    row 1 selected focused \"Baker\" | \"12.00\"\n"
            "  Button 1 \"OK\" @60,165 50x16 default\n"
            "  Button 2 \"Cancel\" @120,165 50x16\n");
}

// Calls the driver's answer function directly, without going through MessageBox, to check the
// matching of caption and text and the record kept of each box.
TEST_F(DriverTest, MessageBoxesAreAnsweredFromTheScriptInOrder) {
  MessageBoxCall call;
  call.caption = "Tovalo Msg";
  call.text = "Save changes?";
  call.flags = MB_YESNOCANCEL;
  m_driver.AnswerBox("Tovalo Msg", IDYES, "Save changes?");
  // Without a text the step accepts whatever the box says, which is why "Another text" below still
  // gets IDNO.
  m_driver.AnswerBox("Tovalo Msg", IDNO);
  EXPECT_EQ(m_driver.AnswerMessageBox(call), IDYES);
  call.text = "Another text";
  EXPECT_EQ(m_driver.AnswerMessageBox(call), IDNO);
  ASSERT_EQ(m_driver.Boxes().size(), 2u);
  EXPECT_EQ(m_driver.Boxes()[1].text, "Another text");
  EXPECT_EQ(m_driver.Boxes()[1].answer, IDNO);
}

// Here the prompts come through the platform calls themselves, which shows that the fixture's
// driver is connected to them.
TEST_F(DriverTest, BoxesAndOpenDialogsOfTheServicesPlayTheScript) {
  m_driver.AnswerBox("Tovalo DbUpgrade failed", IDNO);
  m_driver.AnswerOpenDialog("C:\\Data\\Items.iif");
  m_driver.AnswerOpenDialog("");
  EXPECT_EQ(MessageBox(0, "Delete the database files?", "Tovalo DbUpgrade failed",
                       MB_YESNO | MB_ICONQUESTION),
            IDNO);
  OpenFileCall open;
  open.title = "Import";
  EXPECT_EQ(OpenFileDialog(open), "C:\\Data\\Items.iif");
  EXPECT_EQ(OpenFileDialog(open), "");  // cancelled
  // Open dialogs leave no entry among the boxes: two have been answered by now and the count is
  // still one.
  ASSERT_EQ(m_driver.Boxes().size(), 1u);
  EXPECT_EQ(m_driver.Boxes()[0].text, "Delete the database files?");

  // The script is used up, so this call returns the same empty path as a cancel. The reported
  // failure is what tells the two apart.
  EXPECT_EQ(OpenFileDialog(open), "");
  EXPECT_EQ(TakeFailures(),
            (std::vector<std::string>{"nothing scripted for open dialog 'Import'"}));
}

// Pairs a set of buttons with the answer an unscripted box falls back to: Cancel where the box has
// that button, No for a yes/no box, and OK when there is nothing else.
struct UnscriptedBox {
  uint32_t flags;
  int32_t answer;
};

TEST_F(DriverTest, AnUnscriptedBoxFailsNamingItsCaptionAndLetsTheCodeGoOn) {
  const UnscriptedBox cases[] = {{MB_OK, IDOK},
                                 {MB_OKCANCEL, IDCANCEL},
                                 {MB_YESNO, IDNO},
                                 {MB_YESNOCANCEL, IDCANCEL},
                                 {MB_RETRYCANCEL, IDCANCEL}};
  for (const UnscriptedBox& test : cases) {
    MessageBoxCall call;
    call.caption = "Database Locked!";
    call.text = "Retry?";
    // The icon bits are mixed in so that the fallback has to be chosen from the button bits and
    // not from the whole flags value.
    call.flags = test.flags | MB_ICONQUESTION;
    EXPECT_EQ(m_driver.AnswerMessageBox(call), test.answer) << test.flags;
    // One failure is expected on each pass, so TakeFailures must also empty the list; otherwise
    // the second pass would find two.
    EXPECT_EQ(
        TakeFailures(),
        (std::vector<std::string>{"nothing scripted for message box 'Database Locked!' (Retry?)"}));
  }
  // A box that does not match the next step is reported with both captions and gets its default
  // answer, so the code under test runs on.
  m_driver.AnswerBox("Tovalo Msg", IDOK);
  MessageBoxCall other;
  other.caption = "Tovalo Admin";
  other.text = "Done";
  EXPECT_EQ(m_driver.AnswerMessageBox(other), IDOK);
  EXPECT_EQ(TakeFailures(),
            (std::vector<std::string>{"message box 'Tovalo Admin' (Done) came, but the script "
                                      "expects message box 'Tovalo Msg'"}));
  // With the expected caption the box now fits the step that the mismatch left waiting.
  other.caption = "Tovalo Msg";
  EXPECT_EQ(m_driver.AnswerMessageBox(other), IDOK);
}

// Ends the loop when button 7 is pressed. The 5 travels in WM_QUIT and comes back as the result of
// RunLoop, so a test can tell this quit from the driver's own, which carries 0.
LRESULT SampleFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == 7) PostQuitMessage(5);
  return DefWindowProc(window, message, wParam, lParam);
}

// Builds a top-level window whose children cover the states a tap can meet: 7 usable, 8 disabled,
// 9 hidden. The tests do not destroy the frame themselves; a driver removes windows created during
// its lifetime when it goes.
HWND CreateSampleFrame() {
  // A window class can be registered once per process under a name, and several tests create this
  // frame, so the result of the first registration is kept in a static.
  static bool registered = [] {
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = SampleFrameProc;
    windowClass.lpszClassName = "SampleFrame";
    return RegisterClass(windowClass) != 0;
  }();
  EXPECT_TRUE(registered);
  HWND frame = CreateWindowEx(0, "SampleFrame", "Sample", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, 0, 0, 0, nullptr);
  // For a child window the menu argument carries the control id, which WM_COMMAND later delivers
  // in the low word.
  CreateWindowEx(0, kButtonClass, "Exit", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 60, 20, frame,
                 static_cast<HMENU>(7), 0, nullptr);
  CreateWindowEx(0, kButtonClass, "Off", WS_CHILD | WS_VISIBLE | WS_DISABLED, 10, 40, 60, 20, frame,
                 static_cast<HMENU>(8), 0, nullptr);
  CreateWindowEx(0, kButtonClass, "Hidden", WS_CHILD, 10, 70, 60, 20, frame, static_cast<HMENU>(9),
                 0, nullptr);
  return frame;
}

// Pumps messages until the quit message, then returns its exit code. GetMessage gives 0 for
// WM_QUIT and a negative value on error; the error becomes -1 here, so it cannot pass for an exit
// code of 0 or 5.
int32_t RunLoop() {
  MSG message;
  int32_t result;
  while ((result = GetMessage(&message, 0, 0, 0)) > 0) DispatchAsCurrentLoop(message);
  return result == 0 ? static_cast<int32_t>(message.wParam) : -1;
}

TEST_F(DriverTest, AMessageLoopIsDrivenByTheScriptUntilItQuits) {
  HWND frame = CreateSampleFrame();
  // Steps are matched by the caption of the active window, so the frame has to be active before
  // the loop starts.
  ASSERT_EQ(GetActiveWindow(), frame);
  // OnDialog serves an ordinary window with its own message loop just as it serves a modal dialog.
  m_driver.OnDialog("Sample", [&] { m_driver.Tap(7); });
  EXPECT_EQ(RunLoop(), 5);

  EXPECT_EQ(RunLoop(), 0);  // nothing scripted: the loop is told to quit
  EXPECT_EQ(
      TakeFailures(),
      (std::vector<std::string>{"nothing scripted for message loop (active window 'Sample')"}));
}

// Calls the driver outside any modal loop. Each impossible action adds one failure and returns, so
// the sequence continues and the messages can be compared in order.
TEST_F(DriverTest, ActionsTheUserCannotTakeAreReportedAndSkipped) {
  HWND frame = CreateSampleFrame();
  m_driver.Tap(8);
  m_driver.Tap(9);
  m_driver.Tap(77);
  // Control 7 exists but is a button, so the lookup of the item fails rather than the lookup of
  // the control.
  m_driver.Choose(7, "Anything");
  m_driver.MenuCommand(40003);
  // Disabling the frame is enough to block control 7, whose own style was not changed: the driver
  // looks at the parent's state too.
  EnableWindow(frame, false);
  m_driver.Tap(7);
  EXPECT_EQ(TakeFailures(),
            (std::vector<std::string>{
                "control 8 in 'Sample' is disabled", "control 9 in 'Sample' is hidden",
                "no control 77 in 'Sample'", "combo box 7 has no item 'Anything'",
                "no menu of the window offers command 40003 in 'Sample'",
                "control 7 in 'Sample' is disabled"}));
  MSG message;
  // A click that got through to control 7 would have left a quit message. PM_NOREMOVE looks for
  // one without taking it out of the queue.
  EXPECT_FALSE(PeekMessage(&message, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE));  // nothing was clicked
}

TEST_F(DriverTest, StepsLeftOverAreReportedAndTheDriversWindowsGo) {
  // Declared outside the block because the driver reports its unused steps from its destructor,
  // after the last statement of the block.
  std::vector<std::string> failures;
  HWND frame = 0;
  // Created before the inner driver, so it is not one of the windows that driver cleans up.
  wintest::RecordingWindow earlier("Earlier", WS_POPUP | WS_VISIBLE);
  {
    Driver driver([&](const std::string& failure) { failures.push_back(failure); });
    frame = CreateSampleFrame();
    driver.OnDialog("Never", [] {});
    driver.AnswerBox("Tovalo Msg", IDOK);
    driver.AnswerSaveDialog("");
    InvalidateRect(earlier.Handle(), nullptr, true);  // still to be painted as the driver goes
  }
  // The pending paint must survive the driver's end: cleaning up must not dispatch messages that
  // belong to windows it did not create.
  EXPECT_TRUE(GetUpdateRect(earlier.Handle(), nullptr, false));
  // Leftover steps are listed in the order they were queued, each naming its caption where the
  // step has one.
  EXPECT_EQ(failures, (std::vector<std::string>{"script step not used: dialog 'Never'",
                                                "script step not used: message box 'Tovalo Msg'",
                                                "script step not used: save dialog"}));
  EXPECT_FALSE(IsWindow(frame));
}

// Plays one step of each remaining prompt kind through the platform calls, then lets prompts meet
// a step of another kind and an empty script.
TEST_F(DriverTest, SaveDialogsPrintDialogsAndPopupMenusTakeTheirSteps) {
  m_driver.AnswerSaveDialog("/data/export.csv");
  // An empty path stands for Cancel: the call returns false and clears the path left by the
  // previous dialog.
  m_driver.AnswerSaveDialog("");
  m_driver.AnswerPrintDialog(true, 2, "Laser");
  m_driver.ChoosePopupItem("Open");
  SaveFileCall save;
  save.title = "Export";
  std::string path;
  EXPECT_TRUE(GetSaveFileName(save, &path));
  EXPECT_EQ(path, "/data/export.csv");
  EXPECT_FALSE(GetSaveFileName(save, &path));
  EXPECT_EQ(path, "");

  PRINTDLG print;
  // Asks for a printer context in hDC. The caller owns it, hence the DeleteDC below.
  print.Flags = PD_RETURNDC;
  ASSERT_TRUE(PrintDlg(&print));
  EXPECT_EQ(print.nCopies, 2);
  EXPECT_NE(print.hDC, 0u);
  DeleteDC(print.hDC);

  HWND frame = CreateSampleFrame();
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_STRING, 41, "Open");
  AppendMenu(menu, MF_STRING, 42, "Exit");
  // With TPM_RETURNCMD the chosen command id is the return value, so 41 is "Open" and 0 means that
  // nothing was chosen.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, frame, nullptr), 41);

  // Prompts of the wrong kind or none at all are reported and answered with nothing.
  m_driver.AnswerSaveDialog("/x");
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, frame, nullptr), 0);
  // The pop-up menu did not consume the save step, so the save dialog still gets "/x". After that
  // the queue is empty, which is why the print dialog fails with "nothing scripted".
  EXPECT_TRUE(GetSaveFileName(save, &path));
  EXPECT_FALSE(PrintDlg(&print));
  EXPECT_EQ(TakeFailures(),
            (std::vector<std::string>{"pop-up menu came, but the script expects save dialog",
                                      "nothing scripted for print dialog"}));
  DestroyMenu(menu);
}

// Time moves by the driver's Advance calls and not by sleeping, so the edge of the timer can be
// checked exactly: after 249 of its 250 milliseconds the dialog is still up, and one more closes
// it with result 7.
TEST_F(DriverTest, AdvancingTheClockRunsTheTimersOfAWaitingDialog) {
  DialogTemplate form = CustomerTemplate();
  form.caption = "Please Wait";
  DLGPROC proc = [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> intptr_t {
    if (message == WM_INITDIALOG) SetTimer(dialog, 8765, 250, nullptr);
    if (message == WM_TIMER && wParam == 8765) EndDialog(dialog, 7);
    return 0;
  };
  m_driver.OnDialog("Please Wait", [&] {
    m_driver.Advance(249);
    EXPECT_TRUE(IsWindowVisible(m_driver.CurrentWindow()));
    m_driver.Advance(1);
  });
  EXPECT_EQ(DialogBoxIndirectParam(m_module, form, 0, proc, 0), 7);
}

TEST_F(DriverTest, AScriptWaitsForAnotherThreadsWork) {
  DialogTemplate form = CustomerTemplate();
  form.caption = "Sync";
  // Static because the dialog procedure must be a lambda without captures to convert to a DLGPROC.
  // WM_INITDIALOG fills it before the script step starts the worker, so the worker reads a valid
  // handle.
  static HWND dialog;
  DLGPROC proc = [](HWND window, UINT message, WPARAM wParam, LPARAM) -> intptr_t {
    if (message == WM_INITDIALOG) dialog = window;
    if (message == WM_USER + 5) EndDialog(window, static_cast<intptr_t>(wParam));
    return 0;
  };
  // Lives outside the step so that it can be joined after the dialog has closed; destroying a
  // joinable thread would terminate the program.
  std::thread worker;
  m_driver.OnDialog("Sync", [&] {
    worker = std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      PostMessage(dialog, WM_USER + 5, 3, 0);
    });
    // Keeps the step waiting until the worker's message arrives. Its wParam of 3 is what the
    // procedure passes to EndDialog, and so the dialog's result.
    EXPECT_TRUE(m_driver.WaitForMessages(10000));
  });
  EXPECT_EQ(DialogBoxIndirectParam(m_module, form, 0, proc, 0), 3);
  worker.join();
}

}  // namespace

namespace {

TEST_F(DriverTest, AScriptPlaysRowsCtrlTapsFileDialogsAndLetsOtherBoxesDefault) {
  // The script's driver replaces the fixture's: one driver per thread.
  m_driverOwner.reset();
  std::vector<std::string> reports;
  auto report = [&reports](const std::string& text) { reports.push_back(text); };
  // Lines are checked when the script is constructed, so a bad one shows in IsValid before
  // anything is played. "tab" needs both numbers, and "boxes" does not take just any word.
  EXPECT_TRUE(DriverScript("tab 1058 2\ncheckrow 20 1\nserve\nboxes default\n", report).IsValid());
  EXPECT_FALSE(DriverScript("tab 1058\n", report).IsValid());
  EXPECT_FALSE(DriverScript("boxes sometimes\n", report).IsValid());

  CustomerForm form;
  g_form = &form;
  {
    // The open and save steps are taken by the calls in this block, and the last three steps play
    // inside the dialog, where "tap 1" is OK. The block ends the script's life before the next one
    // is created, since each brings its own driver.
    DriverScript script(
        "boxes default\nopen /data/in.iif\nsave /data/out.csv\nrow 106 2\nctrltap 102\ntap 1\n",
        report);
    ASSERT_TRUE(script.IsValid());
    // A box the script does not answer gets the default while an open dialog is next.
    EXPECT_EQ(MessageBox(0, "Go on?", "Question", MB_YESNO), IDNO);
    OpenFileCall open;
    open.title = "Import";
    EXPECT_EQ(OpenFileDialog(open), "/data/in.iif");
    SaveFileCall save;
    save.title = "Export";
    std::string path;
    EXPECT_TRUE(GetSaveFileName(save, &path));
    EXPECT_EQ(path, "/data/out.csv");
    EXPECT_EQ(DialogBoxIndirectParam(m_module, CustomerTemplate(), 0, CustomerProc, 0), IDOK);
    EXPECT_TRUE(script.Finish()) << script.Failure();
  }
  // Rows count from 0, so 2 is Cole. The tap with Ctrl toggles the check box like a plain one.
  EXPECT_EQ(form.row, 2);
  EXPECT_TRUE(form.taxable);
  {
    // "last" is the list's last row as the step finds it.
    DriverScript script("row 106 last\ntap 1\n", report);
    ASSERT_TRUE(script.IsValid());
    EXPECT_EQ(DialogBoxIndirectParam(m_module, CustomerTemplate(), 0, CustomerProc, 0), IDOK);
    EXPECT_TRUE(script.Finish()) << script.Failure();
  }
  g_form = nullptr;
  EXPECT_EQ(form.row, 2) << "Cole, the third of three";
  // Taking the default is not silent: the box is still passed to the report function, although
  // Finish succeeded.
  EXPECT_NE(std::find(reports.begin(), reports.end(),
                      "nothing scripted for message box 'Question' (Go on?)"),
            reports.end());
}

// Script text is UTF-8 while menu texts are Windows-1252, so the two bytes C3 A9 in the script
// must match the single byte E9 in the menu.
TEST_F(DriverTest, AScriptChoosesThePopupMenuItemItNames) {
  m_driverOwner.reset();
  std::vector<std::string> reports;
  auto report = [&reports](const std::string& text) { reports.push_back(text); };
  // The item's text is required; a bare "popup" makes the script invalid.
  EXPECT_FALSE(DriverScript("popup\n", report).IsValid());
  DriverScript script("popup Caf\xC3\xA9 List\npopup Exit\n", report);
  ASSERT_TRUE(script.IsValid());
  HWND frame = CreateSampleFrame();
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_STRING, 41, "Caf\xE9 List");
  AppendMenu(menu, MF_STRING | MF_GRAYED, 42, "Exit");
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, frame, nullptr), 41);
  // A disabled item is not chosen: the menu closes with nothing and the script fails.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, frame, nullptr), 0);
  EXPECT_FALSE(script.Finish());
  // Searches for a part of the message, because the failure also carries the script's name and the
  // line.
  EXPECT_NE(script.Failure().find("pop-up menu item 'Exit' is disabled"), std::string::npos)
      << script.Failure();
  DestroyMenu(menu);
}

TEST_F(DriverTest, AQuitThatComesDuringAScriptsWaitEndsTheWaitAndTheRun) {
  m_driverOwner.reset();
  std::vector<std::string> reports;
  auto report = [&reports](const std::string& text) { reports.push_back(text); };
  // The text of control 8 is "Off", so the condition cannot come true and the wait can end just by
  // timeout or by the quit.
  DriverScript script("wait 8 20000 equals Never\ntap 7\n", report);
  ASSERT_TRUE(script.IsValid());
  HWND frame = CreateSampleFrame();
  // Another thread's message makes the frame quit, as a stop signal's would.
  std::thread stopper([frame] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostMessage(frame, WM_COMMAND, 7, 0);
  });
  const auto start = std::chrono::steady_clock::now();
  // The quit is first met by the wait inside the script, yet the exit code 5 still has to reach
  // this loop. The driver must pass the quit on and not swallow it.
  EXPECT_EQ(RunLoop(), 5);
  stopper.join();
  // Ten seconds lies well between the worker's 20 milliseconds and the limit written in the wait
  // step, so passing means that the quit ended the wait and not the timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(script.Finish());
  EXPECT_EQ(script.Failure(),
            "driver script, line 1 (wait 8 20000 equals Never): the program was told to end "
            "during the wait");
}

// Checks that a row named by text is compared with the whole first cell, and that a missing row or
// a control that is not a list stops the script with a message.
TEST_F(DriverTest, AScriptTapsARowByTheTextOfItsFirstCell) {
  m_driverOwner.reset();
  std::vector<std::string> reports;
  auto report = [&reports](const std::string& text) { reports.push_back(text); };
  CustomerForm form;
  g_form = &form;
  struct Case {
    const char* line;
    int32_t row;  // the row selected at OK; -1 none
    const char* failure;
  };
  // "Bake" is no row although "Baker" starts so; 107 is no list.
  const Case cases[] = {{"row 106 Cole", 2, ""},
                        {"row 106 Baker", 1, ""},
                        {"row 106 Bake", -1,
                         "driver script, line 1 (row 106 Bake): list 106 has no row 'Bake'"},
                        {"row 107 Able", -1,
                         "driver script, line 1 (row 107 Able): list 107 has no row 'Able'"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Resets the row to -1 so that a selection from the previous case cannot count for this one.
    form = CustomerForm();
    DriverScript script(std::string(c.line) + "\ntap 1\n", report);
    ASSERT_TRUE(script.IsValid());
    // The result is left unchecked because it differs: OK when the row was found, something else
    // when the script stopped before "tap 1".
    DialogBoxIndirectParam(m_module, CustomerTemplate(), 0, CustomerProc, 0);
    // An empty failure text marks the cases that should succeed, so Finish must be true for
    // exactly those.
    EXPECT_EQ(script.Finish(), *c.failure == '\0');
    EXPECT_EQ(script.Failure(), c.failure);
    if (*c.failure == '\0') {
      EXPECT_EQ(form.row, c.row);
    }
  }
  g_form = nullptr;
}

}  // namespace

namespace {

// The sample form with thirty customers in its list, none of them the list's first page.
intptr_t ThirtyCustomersProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    HWND list = GetDlgItem(dialog, 106);
    LVCOLUMN column;
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<char*>("Name");
    column.cx = 150;
    SendMessage(list, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&column));
    for (int32_t i = 0; i < 30; ++i) {
      // The buffer lives for one pass only. That is enough, since SendMessage returns after the
      // insertion and the list keeps its own copy of the text.
      std::string name = "Customer " + std::to_string(i);
      LVITEM item;
      item.mask = LVIF_TEXT;
      item.iItem = i;
      item.pszText = name.data();
      SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
    }
    return 1;
  }
  // Unlike CustomerProc, this one stores the form on Cancel as well. The test relies on it to
  // prove that a failed tap selected nothing.
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    if (g_form) {
      char name[64];
      GetDlgItemText(dialog, 101, name, sizeof(name));
      g_form->name = name;
      g_form->row = static_cast<int32_t>(SendDlgItemMessage(
          dialog, 106, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }
    EndDialog(dialog, LOWORD(wParam));
    return 1;
  }
  return 0;
}

TEST_F(DriverTest, AScriptTapsListRowsBelowThePageAndTypesUtf8AsWindowsText) {
  m_driverOwner.reset();
  std::vector<std::string> reports;
  auto report = [&reports](const std::string& text) { reports.push_back(text); };
  // The process id keeps test processes that run side by side from writing to the same file.
  const std::string dumpFile =
      ::testing::TempDir() + "driver_dump_" + std::to_string(getpid()) + ".txt";

  CustomerForm form;
  g_form = &form;
  {
    // One script covers both conversions: the typed UTF-8 becomes Windows-1252 in the edit
    // control, and the dump turns it back into UTF-8. Row 25 lies outside the list's first page,
    // so the tap has to scroll.
    DriverScript script("type 101 P\xC3\xA2tisserie No\xC3\xABl\ntapitem 106 25\ndump " +
                            dumpFile + "\ntap 1\n",
                        report);
    ASSERT_TRUE(script.IsValid()) << script.Failure();
    EXPECT_EQ(DialogBoxIndirectParam(m_module, CustomerTemplate(), 0, ThirtyCustomersProc, 0),
              IDOK);
    EXPECT_TRUE(script.Finish()) << script.Failure();
  }
  EXPECT_EQ(form.name, "P\xE2tisserie No\xEBl");  // one byte per letter
  EXPECT_EQ(form.row, 25);
  // Binary mode keeps the bytes as written, which matters for the UTF-8 comparison below.
  std::ifstream in(dumpFile, std::ios::binary);
  std::ostringstream dump;
  dump << in.rdbuf();
  std::remove(dumpFile.c_str());
  EXPECT_NE(dump.str().find("\"P\xC3\xA2tisserie No\xC3\xABl\""), std::string::npos) << dump.str();
  // The tapped row was scrolled into view: the list no longer starts at its first row.
  EXPECT_EQ(dump.str().find("items=30 top=0"), std::string::npos) << dump.str();
  EXPECT_NE(dump.str().find("row 25 selected focused \"Customer 25\""), std::string::npos);

  // A row the list does not have is reported and tapped nowhere; the steps after it are dropped.
  form = CustomerForm();
  {
    // The rows run from 0 to 29, so 30 is the first one past the end. The third argument is the
    // name that failures show in place of "driver script".
    DriverScript script("tapitem 106 30\ntap 1\n", report, "rows.script");
    ASSERT_TRUE(script.IsValid());
    // After a failed step the script never reaches its "tap 1"; the dialog is closed with
    // IDCANCEL, so the modal call still returns.
    EXPECT_EQ(DialogBoxIndirectParam(m_module, CustomerTemplate(), 0, ThirtyCustomersProc, 0),
              IDCANCEL);
    EXPECT_FALSE(script.Finish());
    EXPECT_EQ(script.Failure(), "rows.script, line 1 (tapitem 106 30): list 106 has no row 30");
  }
  g_form = nullptr;
  EXPECT_EQ(form.row, -1);

  // Lines the script cannot play: texts without a Windows-1252 form, malformed rows, and bytes
  // that are no UTF-8 at all, which the failure names as such.
  constexpr const char* kNoAction = "no action a script can play";
  constexpr const char* kNoUtf8 = "the line is not UTF-8";
  // The two messages separate valid UTF-8 that cannot be played from broken UTF-8: a C3 or E9 lead
  // byte without the bytes that must follow, and FF, which never occurs in UTF-8. The remaining
  // lines have a missing, negative or surplus argument.
  const struct {
    const char* line;
    const char* failure;
  } kBadLines[] = {
      {"type 101 \xC5\x81\xC3\xB3\x64\xC5\xBA", kNoAction},
      {"choose 105 \xF0\x9F\x98\x80", kNoAction},
      {"answer \xC5\x81|ok", kNoAction},
      {"wait 101 10 equals \xC3", kNoUtf8},
      {"type 101 Caf\xE9", kNoUtf8},
      {"tap\xFF 101", kNoUtf8},
      {"tapitem 106", kNoAction},
      {"tapitem 106 -1", kNoAction},
      {"tapitem 106 2 x", kNoAction},
      {"tapitem 106 2 1 4", kNoAction},
      {"tapheader 106", kNoAction},
      {"tapheader 106 -1", kNoAction},
      {"tapheader 106 1 2", kNoAction},
  };
  for (const auto& bad : kBadLines) {
    DriverScript script(std::string(bad.line) + "\n", report, "bad.script");
    EXPECT_FALSE(script.IsValid()) << bad.line;
    // The expected text contains the raw line, so the failure must repeat even invalid bytes
    // unchanged.
    EXPECT_EQ(script.Failure(),
              std::string("bad.script, line 1 (") + bad.line + "): " + bad.failure);
  }
  // The accepted counterparts of the lines above: "tapitem" may have one more number after the
  // row, and a non-ASCII letter is fine when Windows-1252 has it.
  EXPECT_TRUE(DriverScript("tapitem 106 2 1\nanswer No\xC3\xABl|yes\n", report).IsValid());
  EXPECT_TRUE(DriverScript("tapheader 106 1\n", report).IsValid());
}

}  // namespace
