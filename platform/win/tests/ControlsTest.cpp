/*
 * Checks how buttons, pictures, edits, combo boxes and list boxes change state, and which
 * notifications their parent receives in which order. The tests act as the program through
 * messages and SetWindowText, and as the user through m_driver, because many controls report the
 * user's changes but not the program's. The parent records the notifications in one list, which a
 * test clears when earlier steps should not count. Keys sent with Key and TypeKeys go to the
 * window that has the focus, so a test first gives it to the control it means, by SetFocus, a tap
 * or Type.
 */
#include <gtest/gtest.h>

#include "platform/win/plat_gdi.h"
#include "platform/win/tests/WinTestSupport.h"

namespace {

using namespace plat;
using wintest::Command;
using wintest::DriverFixture;
using wintest::RecordingWindow;
using Entries = std::vector<std::string>;

class ControlsTest : public DriverFixture {
 protected:
  ControlsTest() : m_parent("Form", WS_POPUP | WS_VISIBLE) {}

  RecordingWindow m_parent;
};

LRESULT Check(HWND control) {
  return SendMessage(control, BM_GETCHECK, 0, 0);
}

// WS_GROUP opens a group that runs up to the next control with that style: A, B and C form one,
// and button 4 starts another.
TEST_F(ControlsTest, RadioGroupsCheckOneButtonBeforeTheClickIsReported) {
  HWND first = m_parent.AddControl(kButtonClass, 1, "A", BS_AUTORADIOBUTTON | WS_GROUP);
  HWND second = m_parent.AddControl(kButtonClass, 2, "B", BS_AUTORADIOBUTTON);
  HWND third = m_parent.AddControl(kButtonClass, 3, "C", BS_AUTORADIOBUTTON);
  HWND other = m_parent.AddControl(kButtonClass, 4, "Other group", BS_AUTORADIOBUTTON | WS_GROUP);
  SendMessage(first, BM_SETCHECK, BST_CHECKED, 0);
  SendMessage(other, BM_SETCHECK, BST_CHECKED, 0);
  // Starts at a value no check state has, so a handler that is not called fails the test.
  LRESULT seenInHandler = -1;
  m_parent.OnMessage(WM_COMMAND, [&](WPARAM, LPARAM control) {
    seenInHandler = Check(static_cast<HWND>(control));
  });
  m_driver.Tap(2);
  EXPECT_EQ(m_parent.Messages().Entries(), (Entries{Command(2, BN_CLICKED)}));
  EXPECT_EQ(seenInHandler, BST_CHECKED);
  EXPECT_EQ(Check(first), BST_UNCHECKED);
  EXPECT_EQ(Check(second), BST_CHECKED);
  EXPECT_EQ(Check(third), BST_UNCHECKED);
  EXPECT_EQ(Check(other), BST_CHECKED);  // another group
  EXPECT_EQ(GetFocus(), second);

  // The program's BM_SETCHECK changes one button and tells no one.
  m_parent.Messages().Clear();
  // B and C are now both checked. Clearing the rest of the group is part of a click, not of
  // BM_SETCHECK.
  SendMessage(third, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(Check(second), BST_CHECKED);
  EXPECT_TRUE(m_parent.Messages().Entries().empty());
}

TEST_F(ControlsTest, CheckBoxesToggleAndThreeStateBoxesCycle) {
  HWND box = m_parent.AddControl(kButtonClass, 5, "Taxable", BS_AUTOCHECKBOX);
  HWND tri = m_parent.AddControl(kButtonClass, 6, "Maybe", BS_AUTO3STATE);
  HWND manual = m_parent.AddControl(kButtonClass, 7, "Manual", BS_CHECKBOX);
  std::vector<LRESULT> states;
  for (int i = 0; i < 2; ++i) {
    m_driver.Tap(5);
    states.push_back(Check(box));
  }
  for (int i = 0; i < 3; ++i) {
    m_driver.Tap(6);
    states.push_back(Check(tri));
  }
  m_driver.Tap(7);  // a plain check box only reports the click
  states.push_back(Check(manual));
  // The two-state box gives 1, 0; the three-state box 1, 2, 0, where 2 is BST_INDETERMINATE; the
  // manual box stays at 0.
  EXPECT_EQ(states, (std::vector<LRESULT>{1, 0, 1, 2, 0, 0}));
  SendMessage(box, BM_SETCHECK, BST_INDETERMINATE, 0);  // two states only
  EXPECT_EQ(Check(box), BST_CHECKED);

  // A disabled button ignores even a BM_CLICK sent by the program, so nothing reaches the parent.
  EnableWindow(box, false);
  m_parent.Messages().Clear();
  SendMessage(box, BM_CLICK, 0, 0);
  EXPECT_TRUE(m_parent.Messages().Entries().empty());
}

TEST_F(ControlsTest, NotifyingButtonsAndPicturesReportFocusAndTaps) {
  m_parent.AddControl(kButtonClass, 8, "Notify", BS_PUSHBUTTON | BS_NOTIFY);
  HWND picture = m_parent.AddControl(kStaticClass, 9, "", SS_BITMAP | SS_NOTIFY);
  m_parent.AddControl(kStaticClass, 10, "Label", SS_LEFT);
  HINSTANCE module = CreateResourceModule("pictures");
  AddBitmapResource(module, 738, 16, 16);
  HBITMAP home = LoadBitmap(module, 738);
  // STM_SETIMAGE answers the image shown before, which is 0 for a new control.
  EXPECT_EQ(SendMessage(picture, STM_SETIMAGE, IMAGE_BITMAP, static_cast<LPARAM>(home)), 0);
  EXPECT_EQ(SendMessage(picture, STM_GETIMAGE, IMAGE_BITMAP, 0), static_cast<LRESULT>(home));
  // BS_NOTIFY adds the focus report, which comes before the click. SS_NOTIFY lets the picture
  // report its tap, while the plain label stays silent. Neither static takes the focus, so no
  // BN_KILLFOCUS appears.
  m_driver.Tap(8);
  m_driver.Tap(9);
  m_driver.Tap(10);
  EXPECT_EQ(m_parent.Messages().Entries(),
            (Entries{Command(8, BN_SETFOCUS), Command(8, BN_CLICKED), Command(9, STN_CLICKED)}));
  EXPECT_NE(m_driver.Dump(picture).find("image=738"), std::string::npos);
  // The control does not own the bitmap it shows, so the test that loaded it deletes it.
  DeleteObject(home);
}

TEST_F(ControlsTest, EditsReportTypedAndProgramChangesAndFocus) {
  HWND edit = m_parent.AddControl(kEditClass, 11, "", WS_TABSTOP);
  HWND other = m_parent.AddControl(kEditClass, 12, "", WS_TABSTOP);
  HWND memo = m_parent.AddControl(kEditClass, 13, "", ES_MULTILINE);
  // Each typed character gives one EN_UPDATE and one EN_CHANGE, so "ab" gives two pairs after the
  // focus report. Tapping edit 12 then takes the focus from 11 before giving it to 12, and setting
  // "xy" adds one last pair.
  m_driver.Type(11, "ab");
  m_driver.Tap(12);
  SetWindowText(edit, "xy");
  SetWindowText(memo, "one\r\ntwo");  // a multi-line edit tells nothing of program changes
  EXPECT_EQ(m_parent.Messages().Entries(),
            (Entries{Command(11, EN_SETFOCUS), Command(11, EN_UPDATE), Command(11, EN_CHANGE),
                     Command(11, EN_UPDATE), Command(11, EN_CHANGE), Command(11, EN_KILLFOCUS),
                     Command(12, EN_SETFOCUS), Command(11, EN_UPDATE), Command(11, EN_CHANGE)}));
  EXPECT_EQ(GetWindowTextString(edit), "xy");
  EXPECT_EQ(GetFocus(), other);
}

TEST_F(ControlsTest, EditsKeepTheirLimitAndSelection) {
  HWND edit = m_parent.AddControl(kEditClass, 14, "", WS_TABSTOP);
  SendMessage(edit, EM_LIMITTEXT, 3, 0);
  EXPECT_EQ(SendMessage(edit, EM_GETLIMITTEXT, 0, 0), 3);
  // The fourth character is dropped and reported with EN_MAXTEXT instead of a change.
  m_driver.Type(14, "abcd");
  EXPECT_EQ(GetWindowTextString(edit), "abc");
  EXPECT_EQ(m_parent.Messages().Entries().back(), Command(14, EN_MAXTEXT));
  SetWindowText(edit, "hello");  // the program is not held to the limit
  EXPECT_EQ(GetWindowTextString(edit), "hello");

  // A limit of 0 lifts the limit of 3. The text already has five characters, so typing would
  // otherwise be refused.
  SendMessage(edit, EM_LIMITTEXT, 0, 0);
  // Positions 1 to 3 cover "el". Typing X replaces them, Backspace removes the X again, and Home
  // with Delete then removes the "h".
  SendMessage(edit, EM_SETSEL, 1, 3);
  uint32_t start = 0;
  uint32_t end = 0;
  EXPECT_EQ(SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                        reinterpret_cast<LPARAM>(&end)),
            static_cast<LRESULT>(MAKELONG(1, 3)));
  m_driver.TypeKeys("X");
  EXPECT_EQ(GetWindowTextString(edit), "hXlo");
  m_driver.Key(VK_BACK);
  EXPECT_EQ(GetWindowTextString(edit), "hlo");
  m_driver.Key(VK_HOME);
  m_driver.Key(VK_DELETE);
  EXPECT_EQ(GetWindowTextString(edit), "lo");
  // The range 0 to -1 selects the whole text, so EM_REPLACESEL replaces all of it.
  SendMessage(edit, EM_SETSEL, 0, -1);
  SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("new"));
  EXPECT_EQ(GetWindowTextString(edit), "new");
}

// One row of the table below: the edit style, the keys typed, and the text the edit should then
// hold.
struct StyleCase {
  uint32_t style;
  const char* typed;
  const char* shown;
};

TEST_F(ControlsTest, EditStylesFilterWhatIsTyped) {
  // A "\n" stands for Enter. An edit with ES_MULTILINE and ES_WANTRETURN stores it as "\r\n",
  // while a plain single-line edit drops it.
  const StyleCase cases[] = {
      {ES_NUMBER, "a1b2", "12"},
      {ES_UPPERCASE, "abC", "ABC"},
      {ES_LOWERCASE, "AbC", "abc"},
      {ES_READONLY, "abc", ""},
      {ES_MULTILINE | ES_WANTRETURN, "a\nb", "a\r\nb"},
      {0, "a\nb", "ab"},
  };
  int32_t id = 100;
  for (const StyleCase& test : cases) {
    // The edits stay on the same parent, so each gets an id of its own, from 101 up. The style
    // printed on failure tells which row was wrong.
    HWND edit = m_parent.AddControl(kEditClass, ++id, "", WS_TABSTOP | test.style);
    SetFocus(edit);
    m_driver.TypeKeys(test.typed);
    EXPECT_EQ(GetWindowTextString(edit), test.shown) << test.style;
  }
  // The program can still read a password edit's text, but the dump must show one star for each of
  // its seven characters instead.
  HWND secret = m_parent.AddControl(kEditClass, 200, "hunter2", ES_PASSWORD);
  EXPECT_EQ(GetWindowTextString(secret), "hunter2");
  EXPECT_EQ(m_driver.Dump(secret).find("hunter2"), std::string::npos);
  EXPECT_NE(m_driver.Dump(secret).find("\"*******\""), std::string::npos);
}

// Reads the list in its stored order. CB_GETLBTEXT is given no buffer size, so an item and its
// terminator must fit in 64 bytes.
std::vector<std::string> Items(HWND combo) {
  std::vector<std::string> items;
  for (LRESULT i = 0; i < SendMessage(combo, CB_GETCOUNT, 0, 0); ++i) {
    char text[64];
    SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    items.push_back(text);
  }
  return items;
}

// Answers the index at which the item landed, which in a sorted combo box need not be the last.
LRESULT Add(HWND combo, const char* text) {
  return SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

TEST_F(ControlsTest, ComboItemsSortAndTheSelectionFollowsItsItem) {
  HWND combo = m_parent.AddControl(kComboBoxClass, 20, "", CBS_DROPDOWNLIST | CBS_SORT);
  EXPECT_EQ(Add(combo, "beta"), 0);
  EXPECT_EQ(Add(combo, "Alpha"), 0);
  EXPECT_EQ(Add(combo, "gamma"), 2);
  EXPECT_EQ(Add(combo, "ALPHA"), 1);  // after its equal
  // CB_INSERTSTRING puts the item where it is told, even in a sorted combo box, so "zeta" comes
  // first.
  EXPECT_EQ(SendMessage(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("zeta")), 0);
  EXPECT_EQ(Items(combo), (std::vector<std::string>{"zeta", "Alpha", "ALPHA", "beta", "gamma"}));

  SendMessage(combo, CB_SETCURSEL, 3, 0);
  EXPECT_EQ(GetWindowTextString(combo), "beta");
  Add(combo, "aardvark");  // inserted before the selection: the selection moves with "beta"
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 4);
  SendMessage(combo, CB_DELETESTRING, 0, 0);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 3);
  // Index 3 is "beta", the selected item. Deleting it clears both the selection and the text
  // instead of passing them to a neighbour.
  SendMessage(combo, CB_DELETESTRING, 3, 0);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(GetWindowTextString(combo), "");

  EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 99, 0), CB_ERR);
  // Filled beforehand to show that a failed CB_GETLBTEXT leaves the buffer untouched.
  char text[8] = "keep";
  EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, 99, reinterpret_cast<LPARAM>(text)), CB_ERR);
  EXPECT_STREQ(text, "keep");
  EXPECT_EQ(SendMessage(combo, CB_GETITEMDATA, 99, 0), CB_ERR);
  // A start of -1 searches from the first item. CB_FINDSTRING matches a beginning and
  // CB_FINDSTRINGEXACT a whole item, both ignoring case, so "alpha" finds "Alpha" at 1 before
  // "ALPHA" at 2.
  EXPECT_EQ(
      SendMessage(combo, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("gam")),
      3);
  EXPECT_EQ(SendMessage(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>("alpha")),
            1);
  EXPECT_TRUE(SetWindowText(combo, "GAMMA"));  // a drop-down list selects the matching item
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 3);
  // No item matches, so the call fails: a drop-down list cannot show text that is not in its list.
  EXPECT_FALSE(SetWindowText(combo, "delta"));
}

// A window procedure is a plain function and cannot capture, so ComboSpy finds its log and the
// procedure it wraps here. With a null log it only passes messages on.
std::vector<std::string>* g_comboLog = nullptr;
WNDPROC g_comboProc = nullptr;

// Records what the combo box itself hears from its parts, as the library's wrapper would.
LRESULT ComboSpy(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Logs before passing the message on, so a part's entry stands ahead of the notifications the
  // combo box sends in response. The selection is read at that same moment. CB_GETCURSEL comes
  // back through this function too, but it is not WM_COMMAND and so is not logged.
  if (message == WM_COMMAND && g_comboLog) {
    g_comboLog->push_back("part " + std::to_string(LOWORD(wParam)) + " " +
                          std::to_string(HIWORD(wParam)) +
                          " sel=" + std::to_string(SendMessage(window, CB_GETCURSEL, 0, 0)));
  }
  return CallWindowProc(g_comboProc, window, message, wParam, lParam);
}

TEST_F(ControlsTest, ChoosingAComboItemNotifiesInOrder) {
  HWND combo = m_parent.AddControl(kComboBoxClass, 21, "", CBS_DROPDOWNLIST);
  for (const char* text : {"Net 15", "Net 30", "COD"}) Add(combo, text);
  // SetWindowLong answers the procedure it replaces, which ComboSpy needs to hand each message on.
  g_comboProc = reinterpret_cast<WNDPROC>(
      SetWindowLong(combo, GWL_WNDPROC, reinterpret_cast<intptr_t>(&ComboSpy)));
  // The spy writes into the parent's own list, so that both kinds of entry appear in one order.
  Entries& log = const_cast<Entries&>(m_parent.Messages().Entries());
  g_comboLog = &log;
  SendMessage(combo, CB_SETCURSEL, 0, 0);  // the program's choice tells no one
  m_driver.Choose(21, "COD");
  m_driver.DismissCombo(21);
  // The log belongs to this test's parent, so the spy must let go of it before the parent is
  // destroyed.
  g_comboLog = nullptr;
  // Part 1000 reports LBN_SELCHANGE (1) when the selection is already 2, and the parent hears of
  // it only after that, with CBN_CLOSEUP ahead of CBN_SELCHANGE. Dismissing the list gives
  // LBN_SELCANCEL (3) and no CBN_SELCHANGE, and "COD" stays.
  EXPECT_EQ(
      log, (Entries{Command(21, CBN_SETFOCUS), Command(21, CBN_DROPDOWN), "part 1000 1 sel=2",
                    Command(21, CBN_SELENDOK), Command(21, CBN_CLOSEUP), Command(21, CBN_SELCHANGE),
                    Command(21, CBN_DROPDOWN), "part 1000 3 sel=2", Command(21, CBN_SELENDCANCEL),
                    Command(21, CBN_CLOSEUP)}));
  EXPECT_EQ(GetWindowTextString(combo), "COD");
}

TEST_F(ControlsTest, ADropDownComboTypesIntoItsEditPart) {
  HWND combo = m_parent.AddControl(kComboBoxClass, 22, "", CBS_DROPDOWN | WS_TABSTOP);
  Add(combo, "Retail");
  // The focus goes to the edit part inside the combo box, but the parent hears only from the combo
  // box: one pair for each of the three characters.
  m_driver.Type(22, "Who");
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), kComboEditId);
  EXPECT_EQ(GetWindowTextString(combo), "Who");
  EXPECT_EQ(
      m_parent.Messages().Entries(),
      (Entries{Command(22, CBN_SETFOCUS), Command(22, CBN_EDITUPDATE), Command(22, CBN_EDITCHANGE),
               Command(22, CBN_EDITUPDATE), Command(22, CBN_EDITCHANGE),
               Command(22, CBN_EDITUPDATE), Command(22, CBN_EDITCHANGE)}));
  m_parent.Messages().Clear();
  SetWindowText(combo, "Set by program");  // no edit notifications
  // The focus is already inside the combo box, so no second CBN_SETFOCUS is recorded.
  m_driver.Choose(22, "Retail");
  EXPECT_EQ(GetWindowTextString(combo), "Retail");
  EXPECT_EQ(m_parent.Messages().Entries(),
            (Entries{Command(22, CBN_DROPDOWN), Command(22, CBN_SELENDOK), Command(22, CBN_CLOSEUP),
                     Command(22, CBN_SELCHANGE)}));
}

TEST_F(ControlsTest, ADropDownComboKeepsNoSelectionOnceItsTextIsEdited) {
  HWND combo = m_parent.AddControl(kComboBoxClass, 23, "", CBS_DROPDOWN | WS_TABSTOP);
  for (const char* text : {"Retail", "Wholesale"}) Add(combo, text);
  auto selection = [&] { return SendMessage(combo, CB_GETCURSEL, 0, 0); };
  m_driver.Choose(23, "Wholesale");
  EXPECT_EQ(selection(), 1);
  m_driver.Type(23, "Zzz");  // the user replaced the item
  EXPECT_EQ(selection(), CB_ERR);
  m_driver.Choose(23, "Wholesale");
  EXPECT_EQ(selection(), 1);
  // Even text equal to item 0 leaves no selection until the list is opened.
  SetWindowText(combo, "Retail");  // the program's text counts too
  EXPECT_EQ(selection(), CB_ERR);
  m_driver.DismissCombo(23);  // opening the list selects the item the text names
  EXPECT_EQ(selection(), 0);
  // "Reta" only begins an item. Opening the list needs a whole match, so it selects nothing and
  // leaves the text as typed.
  m_driver.Type(23, "Reta");
  m_driver.DismissCombo(23);
  EXPECT_EQ(selection(), CB_ERR);
  EXPECT_EQ(GetWindowTextString(combo), "Reta");
}

TEST_F(ControlsTest, ArrowKeysMoveAClosedCombosSelectionAsAChoiceDoes) {
  HWND list = m_parent.AddControl(kComboBoxClass, 24, "", CBS_DROPDOWNLIST | WS_TABSTOP);
  HWND drop = m_parent.AddControl(kComboBoxClass, 25, "", CBS_DROPDOWN | WS_TABSTOP);
  for (HWND combo : {list, drop}) {
    for (const char* text : {"Net 15", "Net 30", "COD"}) Add(combo, text);
  }
  SetFocus(list);
  // Drops the entry made by taking the focus, so that only the key presses count.
  m_parent.Messages().Clear();
  // From no selection the Downs reach 0, 1 and 2 and then stop, and Up goes back to 1. That makes
  // four changes of two entries each, without CBN_DROPDOWN or CBN_CLOSEUP because the list stays
  // closed.
  for (uint32_t key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_UP}) m_driver.Key(key);
  EXPECT_EQ(SendMessage(list, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(GetWindowTextString(list), "Net 30");
  Entries change{Command(24, CBN_SELENDOK), Command(24, CBN_SELCHANGE)};
  Entries expected;
  for (int i = 0; i < 4; ++i) expected.insert(expected.end(), change.begin(), change.end());
  EXPECT_EQ(m_parent.Messages().Entries(), expected);  // the last Down changed nothing

  m_driver.Type(25, "Zzz");  // the arrows reach the combo from its edit part
  // Typing left no selection, so Down starts at the first item.
  m_driver.Key(VK_DOWN);
  EXPECT_EQ(SendMessage(drop, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(GetWindowTextString(drop), "Net 15");
}

TEST_F(ControlsTest, AListBoxKeepsSortedItemsAndReportsTheUsersSelection) {
  HWND list = m_parent.AddControl(kListBoxClass, 26, "", LBS_STANDARD | WS_TABSTOP, 10, 10, 100,
                                  3 * kListBoxItemHeight);
  for (const char* text : {"Service Item", "Inventory Item", "Non Inventory Item", "Other"}) {
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  // LB_INSERTSTRING ignores the sort order. The list is now Inventory Item, First, Non Inventory
  // Item, Other, Service Item.
  EXPECT_EQ(SendMessage(list, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("First")), 1);
  SendMessage(list, LB_SETITEMDATA, 2, 4);
  char text[32];
  // The answer is the length without the terminator: "Non Inventory Item" has 18 characters.
  EXPECT_EQ(SendMessage(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text)), 18);
  EXPECT_STREQ(text, "Non Inventory Item");
  EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 2, 0), 4);
  EXPECT_EQ(SendMessage(list, LB_GETTEXT, 9, reinterpret_cast<LPARAM>(text)), LB_ERR);
  EXPECT_EQ(
      SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("serv")),
      4);
  EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 4, 0), 4);  // the program tells no one
  // LB_DELETESTRING answers how many items are left, 4 of 5.
  EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 0, 0), 4);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 3);  // the selection moved with its item
  EXPECT_TRUE(m_parent.Messages().Entries().empty());

  m_driver.Choose(26, "Non Inventory Item");
  m_driver.ChooseIndex(26, 1);  // already selected: no change to tell
  // End moves from 1 to 3, the last item, and reports it. Down has nowhere to go and reports
  // nothing, so only two LBN_SELCHANGE entries are expected.
  m_driver.Key(VK_END);
  m_driver.Key(VK_DOWN);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 2);  // two rows inside the border
  EXPECT_EQ(
      m_parent.Messages().Entries(),
      (Entries{Command(26, LBN_SETFOCUS), Command(26, LBN_SELCHANGE), Command(26, LBN_SELCHANGE)}));
  // Selecting -1 clears the selection, after which LB_GETCURSEL answers LB_ERR.
  SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
}

}  // namespace
