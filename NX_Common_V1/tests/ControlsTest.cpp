// Control objects in a frame, driven as a user would: the numeric edit, the combo box's
// commands, list texts from a callback, buttons whose handler deletes them, and the file
// dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_FileDialog.h"
#include "NX_Common_V1/NX_Frame.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_filedlg.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_savedlg.h"
#include "platform/win/plat_window.h"
#include "testing/WindowTest.h"

namespace {

using namespace plat;
using tovalo::testing::Control;
using tovalo::testing::Dialog;
using tovalo::testing::WindowTest;

constexpr uint16_t kPanelDialog = 600;
constexpr int32_t kAmountId = 601;
constexpr int32_t kLevelId = 602;
constexpr int32_t kListId = 603;
constexpr int32_t kDeleteId = 604;
constexpr int32_t kTaxableId = 605;
constexpr int32_t kDateId = 606;
constexpr int32_t kPictureId = 607;

// Points at the running fixture's m_log, so that the frame and the controls can log without
// knowing the fixture. While it is null, Log drops its entries.
std::vector<std::string>* g_log = nullptr;
void Log(const std::string& entry) {
  if (g_log) g_log->push_back(entry);
}

// The low word of a WM_COMMAND's wParam is the control's id and the high word its notification
// code, so "604/0" is BN_CLICKED from the Delete button.
std::string CommandText(WPARAM wParam) {
  return std::to_string(LOWORD(wParam)) + "/" + std::to_string(HIWORD(wParam));
}

// A modeless frame with one control of each kind; it logs the commands it hears and whether
// they came as its own or by way of a control's handle.
class PanelFrame : public NX_Frame {
 public:
  // The control objects start without windows; Init binds them later. The amount takes negatives
  // and two decimals.
  PanelFrame()
      : NX_Frame(kPanelDialog, false, false),
        amount(this, true, 2),
        level(this),
        list(this),
        taxable(this),
        picture(this) {}

  // Binds the objects to the dialog's controls before the base class's Init runs. The date picker
  // is left out, because the test for it attaches an object of its own.
  bool Init() override {
    amount.Attach(GetControl(kAmountId));
    level.Attach(GetControl(kLevelId));
    list.Attach(GetControl(kListId));
    taxable.Attach(GetControl(kTaxableId));
    picture.Attach(GetControl(kPictureId));
    deleteButton = new NX_Button(this);
    deleteButton->Attach(GetControl(kDeleteId));
    return NX_Frame::Init();
  }
  ~PanelFrame() override { delete deleteButton; }

  LRESULT WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) override {
    // Typing brings EN_UPDATE and EN_CHANGE with it, which would clutter the log. The rest is
    // logged before the base class sees it, so a command's entry stands ahead of what OnCommand
    // adds.
    if (message == WM_COMMAND && HIWORD(wParam) != EN_CHANGE && HIWORD(wParam) != EN_UPDATE) {
      // A command whose handle isn't the frame's own was passed on through a control, which the
      // suffix makes visible to the tests.
      Log(CommandText(wParam) + (handle == GetHwnd() ? "" : " via control"));
    }
    return NX_Frame::WindowProc(handle, message, wParam, lParam);
  }
  // Runs while the button's click is still being handled. WasClicked has to be read before the
  // delete, and the pointer must be cleared after it: the destructor would otherwise delete the
  // button again, and a second tap would use a dead object. A tap on the list is only logged and
  // returns false, like other commands not handled here.
  bool OnCommand(WPARAM id) override {
    if (id == kDeleteId && deleteButton) {
      Log(deleteButton->WasClicked() ? "clicked" : "not clicked");
      delete deleteButton;  // the button's own handler deletes it
      deleteButton = nullptr;
      return true;
    }
    if (id == kListId) Log("list tapped");
    return false;
  }

  NX_NumberEditCtrl amount;
  NX_ComboBox level;
  NX_ListCtrl list;
  NX_CheckBox taxable;
  NX_Static picture;
  NX_Button* deleteButton = nullptr;
};

// Gives each test a fresh panel and an empty log. The log is installed before the frame is
// created, and the resources are added first because the frame is built from dialog 600. On the
// way out the frame closes while m_log still exists, so commands sent during closing have
// somewhere to go.
class ControlsTest : public WindowTest {
 protected:
  ControlsTest() {
    g_log = &m_log;
    AddBitmapResource(Module(), 700, 16, 16);
    AddDialogResource(
        Module(), kPanelDialog,
        Dialog(
            "Panel", 300, 220, true,
            {Control(kEditClass, kAmountId, "", WS_TABSTOP, 10, 10, 100, 14),
             Control(kComboBoxClass, kLevelId, "", CBS_DROPDOWNLIST | WS_TABSTOP, 10, 30, 100, 80),
             Control(kListViewClass, kListId, "", LVS_REPORT | WS_TABSTOP, 10, 60, 200, 80),
             Control(kButtonClass, kDeleteId, "Delete", WS_TABSTOP, 10, 150, 50, 14),
             Control(kButtonClass, kTaxableId, "Taxable", BS_AUTOCHECKBOX | WS_TABSTOP, 70, 150, 60,
                     14),
             Control(kDateTimeClass, kDateId, "", WS_TABSTOP, 140, 150, 80, 14),
             Control(kStaticClass, kPictureId, "", SS_BITMAP, 230, 150, 16, 16)}));
    m_frame = new PanelFrame;
    m_frame->Create(true);
  }
  ~ControlsTest() override {
    m_frame->Close(0);
    g_log = nullptr;
  }

  std::vector<std::string> m_log;
  PanelFrame* m_frame = nullptr;
};

// --- Numeric edit ----------------------------------------------------------------------------

struct TypingCase {
  bool negatives;
  int32_t decimals;
  const char* before;
  // Both selection values are caret positions as EM_SETSEL takes them: equal values only place the
  // caret, while 0 and 2 in "12" select the whole text.
  uint32_t selectionStart;
  uint32_t selectionEnd;
  // These keys go in one after another, so a refused key doesn't stop the ones behind it: ".7"
  // without decimals loses the point and still adds the 7.
  const char* typed;
  const char* after;
};

TEST_F(ControlsTest, TheNumericEditLetsOnlyNumbersBeTyped) {
  const TypingCase cases[] = {
      {true, 2, "", 0, 0, "12.345", "12.34"},  // no third decimal
      {true, 2, "1.25", 0, 0, "9", "91.25"},   // digits before the point pass
      {true, 2, "1.25", 1, 1, "7", "17.25"},   // ... also right in front of it
      {true, 2, "12", 2, 2, "-", "-12"},       // the minus goes to the front
      {true, 2, "-12", 3, 3, "-", "12"},       // and away again
      {true, 2, "12", 1, 1, "-5", "-152"},     // the caret stays with its digit
      {true, 2, "12", 0, 2, "-", "-"},         // a selection from the front is replaced
      {false, 2, "12", 2, 2, "-", "12"},       // no negatives
      {true, 0, "5", 1, 1, ".7", "57"},        // no decimals: no point
      {true, 2, "1.5", 3, 3, ".", "1.5"},      // one point only
      {true, 2, "12", 2, 2, "a \t\nx", "12"},  // nothing else, TAB and ENTER included
      {true, 2, "12", 2, 2, "\b", "1"},        // Backspace
  };
  NX_NumberEditCtrl& amount = m_frame->amount;
  // In the "-5" row the caret stands between 1 and 2. The minus goes to the front and makes "-12",
  // the caret moves along to stay behind the 1, and the 5 lands there: "-152".
  for (const TypingCase& test : cases) {
    SCOPED_TRACE(std::string(test.before) + " + " + test.typed);
    NX_NumberEditCtrl edit(m_frame, test.negatives, test.decimals);
    // The handle is kept in a local because the window changes hands: amount lets go of it, this
    // row's edit with its own rules takes it, and amount gets it back at the end of the loop.
    HWND box = amount.GetHwnd();
    amount.Detach();
    edit.Attach(box);
    SetWindowText(edit.GetHwnd(), test.before);
    edit.SetFocus();
    SendMessage(edit.GetHwnd(), EM_SETSEL, test.selectionStart, test.selectionEnd);
    m_driver.TypeKeys(test.typed);
    EXPECT_EQ(edit.GetText(), test.after);
    // TAB and ENTER are among the typed keys, and neither may move the focus out of the edit.
    EXPECT_EQ(GetFocus(), edit.GetHwnd());
    edit.Detach();
    amount.Attach(box);
  }
}

TEST_F(ControlsTest, WithCtrlHeldAKeyThatBreaksTheNumberIsUndone) {
  NX_NumberEditCtrl& amount = m_frame->amount;
  amount.SetText("12");
  amount.SetFocus();
  // The caret goes between the 1 and the 2. The result "132" therefore also shows that undoing the
  // letter put the caret back there, since the 3 went in at the same place.
  SendMessage(amount.GetHwnd(), EM_SETSEL, 1, 1);
  m_driver.Hold(VK_CONTROL, true);
  m_driver.TypeKeys("a");
  m_driver.TypeKeys("3");
  m_driver.Hold(VK_CONTROL, false);
  EXPECT_EQ(amount.GetText(), "132");  // the letter came back out, the digit stayed
}

TEST_F(ControlsTest, TheNumericEditTakesOnlyValidNumbers) {
  struct Case {
    bool negatives;
    int32_t decimals;
    const char* text;
    bool valid;
  };
  // The setting decides along with the text: "-1" fails only because negatives are off, and "1.0"
  // because no decimals are allowed. An empty text counts as valid, so a field can be cleared.
  const Case cases[] = {
      {true, 2, "", true},     {true, 2, "-1.25", true},  {true, 2, "1-2", true},
      {false, 2, "-1", false}, {true, 2, "--1", false},   {true, 2, "1.234", false},
      {true, 0, "1.0", false}, {true, 2, "1.2.3", false}, {true, 2, "1e5", false},
      {true, 0, "123", true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    NX_NumberEditCtrl edit(m_frame, test.negatives, test.decimals);
    // Asked before Attach: the check works on the given text and the two settings and needs no
    // window.
    EXPECT_EQ(edit.IsValidNumber(test.text), test.valid);
    edit.Attach(m_frame->GetControl(kAmountId));
    // The 7 is a marker written straight to the window. If SetText refuses a text such as "1.234",
    // the 7 must still be there afterwards.
    SetWindowText(edit.GetHwnd(), "7");
    edit.SetText(test.text);
    EXPECT_EQ(edit.GetText(), test.valid ? test.text : "7");
    edit.Detach();
  }
}

// --- Combo box -------------------------------------------------------------------------------

TEST_F(ControlsTest, AChoiceInTheComboIsToldToTheFrameAsTheCombosOwnCommand) {
  NX_ComboBox& level = m_frame->level;
  level.AddItem("Retail", 1);
  level.AddItem("Wholesale", 2);
  // Drops what creating the frame and filling the list may have logged, so the comparison sees the
  // choice alone.
  m_log.clear();
  m_driver.Choose(kLevelId, "Wholesale");
  // Focus, then the list part's selection change re-issued as the combo's, then the combo's
  // own selection change; the other notifications stop at the combo object.
  EXPECT_EQ(m_log, (std::vector<std::string>{"602/3", "602/1 via control", "602/1"}));
  EXPECT_EQ(level.GetCurSel(), 1);
  // The data is the value handed to AddItem, not the position: "Wholesale" sits at index 1 and
  // carries 2.
  EXPECT_EQ(level.GetSelectedData(), 2);

  m_log.clear();
  m_driver.DismissCombo(kLevelId);
  // Code 3 again, as for the focus above, but this time with the suffix: it came through a
  // control's handle. Dismissing the list leaves the earlier choice in place.
  EXPECT_EQ(m_log, std::vector<std::string>{"602/3 via control"});
  EXPECT_EQ(level.GetCurSel(), 1);
}

// Records which item and column it was asked for and leaves the text alone. The context is the
// vector given to SetTextCallback.
void DroppingCallback(void* context, NX_String& text, NX_Wnd*, int32_t item, int32_t column) {
  static_cast<std::vector<std::string>*>(context)->push_back(std::to_string(item) + "," +
                                                             std::to_string(column));
}

TEST_F(ControlsTest, ComboItemsAreReadWholeAndBadIndexesGiveNothing) {
  NX_ComboBox& level = m_frame->level;
  const std::string longText(300, 'x');
  // The result is 1 although this first item is then read at index 0, so it must not be taken for
  // the item's index.
  EXPECT_EQ(level.AddItem(longText.c_str(), 9), 1);
  level.AddItem("Short", 4);
  EXPECT_EQ(level.GetCount(), 2);
  EXPECT_EQ(level.GetItemText(0), longText.c_str());
  EXPECT_EQ(level.GetItemData(1), 4);
  EXPECT_EQ(level.GetItemText(2), "");
  EXPECT_EQ(level.GetItemText(-1), "");
  level.SetCurSel(0);
  EXPECT_EQ(level.GetCurSel(), 0);
  level.SetCurSel(-1);
  EXPECT_EQ(level.GetCurSel(), -1);
  // The items behind a deleted one move up, so "Short" goes from index 1 to 0.
  level.DeleteItem(0);
  EXPECT_EQ(level.GetItemText(0), "Short");
  level.ResetContent();
  EXPECT_EQ(level.GetCount(), 0);

  std::vector<std::string> calls;
  level.SetTextCallback(&calls, DroppingCallback);
  level.Invalidate(true);
  // Invalidating calls the callback once with -1 for both item and column, which names no row. A
  // callback has to test the item before using it as an index.
  EXPECT_EQ(calls, std::vector<std::string>{"-1,-1"});
}

// --- List view -------------------------------------------------------------------------------

struct Balances {
  std::vector<std::string> calls;
};

// Makes the text from the row and column: row 1 gives "Customer 200" in column 0 and "$ 200" in
// column 1. For item -1 it only records the call, as there is no row to describe.
void BalanceTexts(void* context, NX_String& text, NX_Wnd*, int32_t item, int32_t column) {
  auto* balances = static_cast<Balances*>(context);
  balances->calls.push_back(std::to_string(item) + "," + std::to_string(column));
  if (item >= 0) text.Format("%s %d", column == 0 ? "Customer" : "$", (item + 1) * 100);
}

TEST_F(ControlsTest, ListTextsComeFromTheCallbackWhenShownAndRead) {
  NX_ListCtrl& list = m_frame->list;
  Balances balances;
  list.SetTextCallback(&balances, BalanceTexts);
  list.InsertColumn("Balance", 1, 60, LVCFMT_RIGHT);
  for (int32_t row = 0; row < 2; ++row) {
    // LPSTR_TEXTCALLBACK stores no text; the list view asks for it whenever it needs it. Each
    // column has to be marked on its own, hence the second call for column 1.
    list.AddItem(LPSTR_TEXTCALLBACK, 10 + row);
    list.SetSubItemText(row, 1, LPSTR_TEXTCALLBACK);
  }
  std::string dump = m_driver.Dump(list.GetHwnd());
  EXPECT_NE(dump.find("row 0 \"Customer 100\" | \"$ 100\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("row 1 \"Customer 200\" | \"$ 200\""), std::string::npos) << dump;
  EXPECT_EQ(list.GetItemText(1, 1), "$ 200");

  balances.calls.clear();
  list.Refresh(true);
  // Refreshing announces itself with the -1 call and asks for no row's text at that moment.
  EXPECT_EQ(balances.calls, std::vector<std::string>{"-1,-1"});
}

TEST_F(ControlsTest, ListSelectionDataAndCheckBoxes) {
  NX_ListCtrl& list = m_frame->list;
  EXPECT_EQ(list.SelectedIndex(), -1);  // empty
  list.AddItem("Able", 11);
  int32_t index = -1;
  EXPECT_EQ(list.InsertItem("Baker", &index, 22), 1);
  // The new position comes back through the pointer. Callers that don't need it pass null, as for
  // "Cole".
  EXPECT_EQ(index, 1);
  list.InsertItem("Cole", nullptr, 0);
  list.SetItemText(2, "Cole & Co", 0);
  EXPECT_EQ(list.ItemCount(), 3);
  EXPECT_EQ(list.SelectedIndex(), -1);  // nothing selected
  EXPECT_EQ(list.GetItemText(2, 0), "Cole & Co");

  m_log.clear();
  m_driver.TapItem(kListId, 1);
  EXPECT_EQ(list.SelectedIndex(), 1);
  EXPECT_EQ(list.SelectedData(), 22);
  // Searches the log instead of comparing all of it, since a tap may bring other notifications as
  // well.
  EXPECT_NE(std::find(m_log.begin(), m_log.end(), "list tapped"), m_log.end());
  list.SelectItem(0);
  EXPECT_EQ(list.SelectedIndex(), 0);
  EXPECT_EQ(list.ItemData(0), 11);

  EXPECT_TRUE(list.GetCheck(0));  // never set: only "unchecked" reads false
  list.SetCheck(0, false);
  EXPECT_FALSE(list.GetCheck(0));
  list.SetCheck(0, true);
  EXPECT_TRUE(list.GetCheck(0));
  list.DeleteAllItems();
  EXPECT_EQ(list.ItemCount(), 0);
}

// --- Buttons, check boxes, pictures, date pickers ------------------------------------------

TEST_F(ControlsTest, AButtonWhoseHandlerDeletesItLeavesNothingBehind) {
  m_driver.Tap(kDeleteId);
  EXPECT_EQ(m_log, (std::vector<std::string>{"604/0", "clicked"}));
  EXPECT_EQ(m_frame->deleteButton, nullptr);
  m_log.clear();
  m_driver.Tap(kDeleteId);  // the button goes on without its object
  // The window outlives its object, so the command still arrives, but OnCommand finds a null
  // pointer and adds no "clicked".
  EXPECT_EQ(m_log, std::vector<std::string>{"604/0"});
}

TEST_F(ControlsTest, CheckBoxesAndPictures) {
  NX_CheckBox& taxable = m_frame->taxable;
  EXPECT_FALSE(taxable.IsChecked());
  // BS_AUTOCHECKBOX makes the control flip its own mark on a tap; no handler here does it.
  m_driver.Tap(kTaxableId);
  EXPECT_TRUE(taxable.IsChecked());
  taxable.SetCheck(BST_UNCHECKED);
  EXPECT_FALSE(taxable.IsChecked());

  NX_Static& picture = m_frame->picture;
  HBITMAP bitmap = LoadBitmap(Module(), 700);
  picture.SetBitmap(bitmap);
  EXPECT_EQ(picture.GetBitmap(), bitmap);
  // SetBitmap hands back the bitmap it replaces, here the one loaded above. It is taken out of the
  // control before it is deleted, so the control isn't left showing a deleted bitmap.
  DeleteObject(picture.SetBitmap(0));
}

// Logs each message that reaches the object before passing it on. "own" means it was addressed to
// the picker's window, "routed" that it came with another handle.
class WatchedPicker : public NX_DateTimeCtrl {
 public:
  explicit WatchedPicker(NX_Wnd* parent) : NX_DateTimeCtrl(parent) {}
  LRESULT WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) override {
    Log("picker " + std::to_string(message) + (handle == GetHwnd() ? " own" : " routed"));
    return NX_DateTimeCtrl::WindowProc(handle, message, wParam, lParam);
  }
};

TEST_F(ControlsTest, ADatePickerKeepsItsOwnHandling) {
  WatchedPicker picker(m_frame);
  picker.Attach(m_frame->GetControl(kDateId));
  m_log.clear();
  SYSTEMTIME date;
  date.wYear = 2024;
  date.wMonth = 2;
  date.wDay = 29;
  m_driver.SetDate(kDateId, date);
  // Its own messages never reach the object; its notification does, and goes no further.
  EXPECT_EQ(m_log, std::vector<std::string>{"picker " + std::to_string(WM_NOTIFY) + " routed"});
  SYSTEMTIME shown;
  // Reads the date from the window itself, not through the object, to show that the control did
  // its work without the object's help. GDT_VALID means that a date is set.
  EXPECT_EQ(SendMessage(picker.GetHwnd(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown)),
            GDT_VALID);
  EXPECT_EQ(shown.wDay, 29);
}

// --- File dialogs ----------------------------------------------------------------------------

TEST_F(ControlsTest, FileDialogsAnswerTheChosenPathOrNothing) {
  OpenFileCall openCall;
  // The observer writes into a local by reference, so it has to be removed before that local goes
  // out of scope.
  SetOpenFileObserver([&](const OpenFileCall& call) { openCall = call; });
  // The filter is a list of description and pattern pairs, each string ended by a zero. The last
  // \0 and the literal's own terminator form the double zero that closes the list, so there are
  // two pairs.
  const char filter[] = "Layouts (*.xml)\0*.xml\0All Files (*.*)\0*.*\0";
  NX_Status status;

  // The answer is set up before the call, because FileOpenDialog returns only with the dialog's
  // result.
  m_driver.AnswerOpenDialog("C:\\Layouts\\Invoice.xml");
  NX_Path chosen = FileOpenDialog(status, m_frame->GetHwnd(), "Open Layout", NX_Path("C:\\Layouts"),
                                  filter, NX_Path("Default.xml"));
  EXPECT_EQ(chosen.ToString(), "C:\\Layouts\\Invoice.xml");
  EXPECT_EQ(openCall.owner, m_frame->GetHwnd());
  EXPECT_EQ(openCall.title, "Open Layout");
  EXPECT_EQ(openCall.initialFolder, "C:\\Layouts");
  EXPECT_EQ(openCall.fileName, "Default.xml");
  ASSERT_EQ(openCall.filters.size(), 2u);
  EXPECT_EQ(openCall.filters[1].pattern, "*.*");
  // Filter indexes count from 1, so this is the Layouts filter, whereas filters[1] above is the
  // second one.
  EXPECT_EQ(openCall.filterIndex, 1);
  EXPECT_TRUE(openCall.flags & OFN_HIDEREADONLY);

  // An empty answer chooses nothing. The same status goes on into the save dialogs below, which
  // still show, so giving no file isn't recorded as a failure.
  m_driver.AnswerOpenDialog("");
  EXPECT_TRUE(FileOpenDialog(status, 0, "Open", NX_Path(), filter, NX_Path()).IsEmpty());
  SetOpenFileObserver(nullptr);

  SaveFileCall saveCall;
  SetSaveFileObserver([&](const SaveFileCall& call, const SaveFileAnswer&) { saveCall = call; });
  m_driver.AnswerSaveDialog("C:\\Out\\Copy.xml");
  EXPECT_EQ(
      FileSaveDialog(status, 0, "Save Layout", NX_Path("C:\\Out"), filter, NX_Path("Invoice.xml"))
          .ToString(),
      "C:\\Out\\Copy.xml");
  EXPECT_EQ(saveCall.fileName, "Invoice.xml");
  // Finding both pairs shows that the zeros inside the filter reached the save dialog and did not
  // cut it short.
  EXPECT_EQ(ParseFileFilters(saveCall.filter.c_str()).size(), 2u);
  m_driver.AnswerSaveDialog("");
  EXPECT_TRUE(FileSaveDialog(status, 0, "Save", NX_Path(), filter, NX_Path()).IsEmpty());
  SetSaveFileObserver(nullptr);

  // A failed status shows no dialog at all (an unscripted dialog would fail the test).
  status.SetDescription("earlier failure");
  EXPECT_TRUE(FileOpenDialog(status, 0, "Open", NX_Path(), filter, NX_Path()).IsEmpty());
  EXPECT_TRUE(FileSaveDialog(status, 0, "Save", NX_Path(), filter, NX_Path()).IsEmpty());
}

}  // namespace
