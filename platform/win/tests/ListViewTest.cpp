/*
 * Drives a report-style list view with messages, simulated pen input and keys, and checks its
 * state together with the notifications that reach its parent. The fixture's parent window records
 * what it receives; its WM_NOTIFY handler also logs item state changes as text in m_changes and
 * supplies the texts the list asks for. A test calls CreateList first, because the helpers send to
 * m_list, and then fills the list with AddItems or, for owner-data lists, LVM_SETITEMCOUNT. The
 * order of the notifications is part of what is checked, so tests clear the records just before
 * the step they look at.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win/tests/WinTestSupport.h"

namespace {

using namespace plat;
using wintest::DriverFixture;
using wintest::Notify;
using wintest::RecordingWindow;
using Entries = std::vector<std::string>;

// Control id of the list. Notifications from its header carry the id 0 instead, which is how the
// expected entries tell the two apart.
constexpr int32_t kList = 30;

class ListViewTest : public DriverFixture {
 protected:
  ListViewTest() : m_parent("List", WS_POPUP | WS_VISIBLE) {
    m_parent.OnMessage(WM_NOTIFY, [this](WPARAM, LPARAM lParam) {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      // The code has to be read through NMHDR first, as it decides which larger structure lParam
      // points to; those structures begin with the NMHDR.
      if (header->code == LVN_ITEMCHANGED || header->code == LVN_ITEMCHANGING) {
        auto* change = reinterpret_cast<NMLISTVIEW*>(lParam);
        // Written as "changed 2 0->3": the item, then its old and new state. The 3 is LVIS_FOCUSED
        // (1) plus LVIS_SELECTED (2).
        m_changes.push_back(
            std::string(header->code == LVN_ITEMCHANGED ? "changed " : "changing ") +
            std::to_string(change->iItem) + " " + std::to_string(change->uOldState) + "->" +
            std::to_string(change->uNewState));
      }
      if (header->code == LVN_GETDISPINFO) {
        auto* info = reinterpret_cast<NMLVDISPINFO*>(lParam);
        // Answers with a text made from the position, such as "r2c1", so a test can see which cell
        // was asked for. The text goes into the buffer that came with the request, within its
        // size.
        std::snprintf(info->item.pszText, static_cast<size_t>(info->item.cchTextMax), "r%dc%d",
                      info->item.iItem, info->item.iSubItem);
      }
    });
  }

  // The default height of 100 holds a header of 20 pixels and five rows of 16. The two columns
  // take 180 of the 200 pixels in width, so nothing scrolls sideways until a test adds a column.
  HWND CreateList(uint32_t style, int32_t height = 100) {
    m_list = m_parent.AddControl(kListViewClass, kList, "", LVS_REPORT | WS_TABSTOP | style, 0, 0,
                                 200, height);
    AddColumn("Name", 120);
    AddColumn("Balance", 60);
    return m_list;
  }

  void AddColumn(const char* title, int32_t width) {
    LVCOLUMN column;
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<char*>(title);
    column.cx = width;
    SendMessage(m_list, LVM_INSERTCOLUMN, 99, reinterpret_cast<LPARAM>(&column));  // appends
  }

  // The lParam of 100 + i marks an item apart from its text and its row, so item 2 carries 102.
  void AddItems(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      std::string name = "item" + std::to_string(i);
      LVITEM item;
      item.mask = LVIF_TEXT | LVIF_PARAM;
      item.iItem = i;
      item.pszText = name.data();
      item.lParam = 100 + i;
      SendMessage(m_list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
    }
  }

  // The buffer starts out zeroed, so a row that does not exist reads as "".
  std::string Text(int32_t row, int32_t column) {
    char buffer[64] = {};
    LVITEM item;
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = sizeof(buffer);
    SendMessage(m_list, LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return buffer;
  }

  // Only the bits in mask change; a state of 0 clears them. Row -1 addresses all items at once.
  void SetState(int32_t row, UINT state, UINT mask) {
    LVITEM item;
    item.state = state;
    item.stateMask = mask;
    SendMessage(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                reinterpret_cast<LPARAM>(&item));
  }

  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessage(m_list, message, wParam, lParam);
  }

  RecordingWindow m_parent;
  HWND m_list = 0;
  Entries m_changes;
};

TEST_F(ListViewTest, ItemsSubItemsAndCallbackTexts) {
  CreateList(0);
  AddItems(3);
  LVITEM sub;
  sub.iSubItem = 1;
  sub.pszText = const_cast<char*>("12.30");
  Send(LVM_SETITEMTEXT, 0, reinterpret_cast<LPARAM>(&sub));
  // This is a marker and not a string: the list keeps no text for the cell and asks the parent
  // whenever it is read.
  sub.pszText = LPSTR_TEXTCALLBACK;
  Send(LVM_SETITEMTEXT, 2, reinterpret_cast<LPARAM>(&sub));
  EXPECT_EQ(Send(LVM_GETITEMCOUNT), 3);
  EXPECT_EQ(Text(0, 1), "12.30");
  EXPECT_EQ(Text(1, 1), "");
  m_parent.Messages().Clear();
  EXPECT_EQ(Text(2, 1), "r2c1");  // asked from the parent
  EXPECT_EQ(m_parent.Messages().Entries(), (Entries{Notify(kList, LVN_GETDISPINFO)}));
  LVITEM param;
  param.mask = LVIF_PARAM;
  param.iItem = 2;
  ASSERT_TRUE(Send(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&param)));
  EXPECT_EQ(param.lParam, 102);
  EXPECT_EQ(Text(9, 0), "");

  m_parent.Messages().Clear();
  EXPECT_TRUE(Send(LVM_DELETEITEM, 0));
  EXPECT_EQ(Text(0, 0), "item1");
  Send(LVM_DELETEALLITEMS);
  EXPECT_EQ(Send(LVM_GETITEMCOUNT), 0);
  // The first entry belongs to the single deletion. Deleting all is announced once and then
  // followed by one entry for each of the two items left.
  EXPECT_EQ(m_parent.Messages().Entries(),
            (Entries{Notify(kList, LVN_DELETEITEM), Notify(kList, LVN_DELETEALLITEMS),
                     Notify(kList, LVN_DELETEITEM), Notify(kList, LVN_DELETEITEM)}));
}

TEST_F(ListViewTest, OwnerDataListsHoldACountAndAskForEveryText) {
  CreateList(LVS_OWNERDATA);
  Send(LVM_SETITEMCOUNT, 500);
  EXPECT_EQ(Send(LVM_GETITEMCOUNT), 500);
  EXPECT_EQ(Text(499, 1), "r499c1");
  LVITEM item;
  item.mask = LVIF_TEXT;
  item.pszText = const_cast<char*>("x");
  // The items of an owner-data list exist only as a count, so inserting one is refused with -1.
  EXPECT_EQ(Send(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)), -1);
  SetState(450, LVIS_SELECTED, LVIS_SELECTED);
  Send(LVM_ENSUREVISIBLE, 450);
  EXPECT_GT(Send(LVM_GETTOPINDEX), 400);
  // Five rows fit, so with 10 items the top index can be at most 10 - 5 = 5. Item 450 is gone and
  // its selection with it.
  Send(LVM_SETITEMCOUNT, 10);  // the top index and the states follow the new count
  EXPECT_EQ(Send(LVM_GETTOPINDEX), 5);
  EXPECT_EQ(Send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), -1);
}

TEST_F(ListViewTest, PaintingAsksForTheTextsOfTheCellsInViewOnly) {
  // The header takes 20 pixels and four rows 64, which leaves 8 of the 92 for the fifth row.
  CreateList(LVS_OWNERDATA, 92);  // a header and four rows whole, a fifth in part
  AddColumn("Phone", 80);         // starts at 180: in view in part
  AddColumn("Notes", 50);         // starts at 260: out of view
  Send(LVM_SETITEMCOUNT, 500);
  Entries asked;
  m_parent.OnMessage(WM_NOTIFY, [&asked](WPARAM, LPARAM lParam) {
    auto* info = reinterpret_cast<NMLVDISPINFO*>(lParam);
    if (info->hdr.code == LVN_GETDISPINFO) {
      asked.push_back(std::to_string(info->item.iItem) + "," + std::to_string(info->item.iSubItem));
    }
  });
  // A row below the view is brought in as the last whole one, so 203 puts row 200 at the top.
  Send(LVM_ENSUREVISIBLE, 203);  // rows 200 to 203 whole
  m_driver.PumpUntilIdle();
  Entries expected;
  // Row 204 shows in part and is asked for too. The order is row by row, and the column that
  // starts at 260 is left out because the list is 200 wide.
  for (int32_t row = 200; row <= 204; ++row) {
    for (int32_t column = 0; column < 3; ++column) {
      expected.push_back(std::to_string(row) + "," + std::to_string(column));
    }
  }
  EXPECT_EQ(asked, expected);
  asked.clear();
  m_driver.PumpUntilIdle();  // painted: nothing is asked again until something changes
  EXPECT_TRUE(asked.empty());
}

TEST_F(ListViewTest, ATapChangesTheOldItemThenTheNewOneThenClicksAndActivates) {
  CreateList(LVS_SINGLESEL);
  // wParam is the mask of the styles to change and lParam their new values, so both bits are named
  // twice.
  Send(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE,
       LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE);
  AddItems(4);
  // Gives item 0 the state 3, so that the tap has an old item to take selection and focus from.
  SetState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_parent.Messages().Clear();
  m_changes.clear();
  m_driver.TapItem(kList, 2, 1);
  EXPECT_EQ(m_parent.Messages().Entries(),
            (Entries{Notify(kList, NM_SETFOCUS), Notify(kList, LVN_ITEMCHANGING),
                     Notify(kList, LVN_ITEMCHANGED), Notify(kList, LVN_ITEMCHANGING),
                     Notify(kList, LVN_ITEMCHANGED), Notify(kList, NM_CLICK),
                     Notify(kList, LVN_ITEMACTIVATE)}));
  EXPECT_EQ(m_changes,
            (Entries{"changing 0 3->0", "changed 0 3->0", "changing 2 0->3", "changed 2 0->3"}));
  EXPECT_EQ(Send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
  EXPECT_EQ(Send(LVM_GETSELECTEDCOUNT), 1);

  // A parent that refuses the change keeps the item as it is.
  m_parent.AnswerNotify(LVN_ITEMCHANGING, 1);
  m_changes.clear();
  SetState(3, LVIS_SELECTED, LVIS_SELECTED);
  // Item 2 would lose only its selection (3 to 1), because SetState asks for no focus. The refusal
  // for it does not keep the list from asking about item 3, and no "changed" follows either
  // question.
  EXPECT_EQ(m_changes, (Entries{"changing 2 3->1", "changing 3 0->2"}));
  EXPECT_EQ(Send(LVM_GETITEMSTATE, 3, LVIS_SELECTED), 0);
  EXPECT_EQ(Send(LVM_GETITEMSTATE, 2, LVIS_SELECTED), static_cast<LRESULT>(LVIS_SELECTED));
}

TEST_F(ListViewTest, CheckBoxesAreStateImages) {
  CreateList(0);
  AddItems(2);
  Send(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
  // The image index sits above the lower 12 bits: index 1, unchecked, is 4096 and index 2,
  // checked, is 8192. Items that were there before the style was set get index 1 as well.
  EXPECT_EQ(Send(LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK),
            static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(1)));
  m_driver.TapCheckBox(kList, 1);
  EXPECT_EQ(m_changes, (Entries{"changing 1 4096->8192", "changed 1 4096->8192"}));
  SetState(0, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
  EXPECT_EQ(Send(LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK),
            static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(2)));
  // Row 1 was checked by a tap and row 0 by setting its state; both must read the same.
  std::string dump = m_driver.Dump(m_list);
  EXPECT_NE(dump.find("row 0 checked \"item0\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("row 1 checked \"item1\""), std::string::npos) << dump;
}

TEST_F(ListViewTest, ScrollingTopIndexPagesAndRectangles) {
  CreateList(0, 100);  // rows of 16 under a 20-pixel header: 5 rows a page
  AddItems(12);
  EXPECT_EQ(Send(LVM_GETCOUNTPERPAGE), 5);
  // The distance is in pixels: two rows are 32. A longer one stops at the last full page, here 12
  // - 5 = 7.
  Send(LVM_SCROLL, 0, 2 * kListRowHeight);
  EXPECT_EQ(Send(LVM_GETTOPINDEX), 2);
  Send(LVM_SCROLL, 0, 100 * kListRowHeight);
  EXPECT_EQ(Send(LVM_GETTOPINDEX), 7);  // the last page
  // A row above the view becomes the top one, while a row below it becomes the last whole one: 9
  // gives 9 - 5 + 1 = 5.
  Send(LVM_ENSUREVISIBLE, 1);
  EXPECT_EQ(Send(LVM_GETTOPINDEX), 1);
  Send(LVM_ENSUREVISIBLE, 9);
  EXPECT_EQ(Send(LVM_GETTOPINDEX), 5);

  RECT rect;
  // On the way in, left names the part wanted; on return it holds a coordinate.
  rect.left = LVIR_BOUNDS;
  ASSERT_TRUE(Send(LVM_GETITEMRECT, 6, reinterpret_cast<LPARAM>(&rect)));
  // Row 5 is at the top, so row 6 begins at 20 + 16 = 36. The bounds span both columns, 120 + 60 =
  // 180, and the label only the first.
  EXPECT_EQ(rect, (RECT{0, 36, 180, 52}));  // one row below the top one
  rect.left = LVIR_LABEL;
  Send(LVM_GETITEMRECT, 6, reinterpret_cast<LPARAM>(&rect));
  EXPECT_EQ(rect, (RECT{0, 36, 120, 52}));
  rect.left = LVIR_BOUNDS;
  // For a sub-item, top carries the column on the way in.
  rect.top = 1;
  Send(LVM_GETSUBITEMRECT, 6, reinterpret_cast<LPARAM>(&rect));
  EXPECT_EQ(rect, (RECT{120, 36, 180, 52}));

  AddColumn("Notes", 100);  // 280 pixels of columns in 200: scrolls sideways
  // Scrolling sideways moves the row's left edge the other way. The offset stays between 0 and 280
  // - 200 = 80, so -9999 ends at 0 and 9999 at 80.
  Send(LVM_SCROLL, 50, 0);
  Send(LVM_GETITEMRECT, 6, reinterpret_cast<LPARAM>(&rect));
  EXPECT_EQ(rect.left, -50);
  Send(LVM_SCROLL, static_cast<WPARAM>(-9999), 0);
  Send(LVM_GETITEMRECT, 6, reinterpret_cast<LPARAM>(&rect));
  EXPECT_EQ(rect.left, 0);
  Send(LVM_SCROLL, 9999, 0);
  Send(LVM_GETITEMRECT, 6, reinterpret_cast<LPARAM>(&rect));
  EXPECT_EQ(rect.left, -80);
}

TEST_F(ListViewTest, HeaderDragsAndTapsReachTheListsParent) {
  CreateList(0);
  AddItems(1);
  m_parent.Messages().Clear();
  m_driver.DragColumn(kList, 1, 40);
  EXPECT_EQ(Send(LVM_GETCOLUMNWIDTH, 1), 40);
  m_driver.TapHeader(kList, 1);
  // The drag's notifications come from the header and pass through to the list's parent, while the
  // tap arrives as the list's own LVN_COLUMNCLICK.
  EXPECT_EQ(m_parent.Messages().Entries(),
            (Entries{Notify(0, HDN_BEGINTRACK), Notify(0, HDN_TRACK), Notify(0, HDN_ENDTRACK),
                     Notify(0, HDN_ITEMCHANGING), Notify(0, HDN_ITEMCHANGED),
                     Notify(kList, LVN_COLUMNCLICK)}));
  m_parent.Messages().Clear();
  m_parent.AnswerNotify(HDN_BEGINTRACK, 1);  // the parent refuses the drag
  m_driver.DragColumn(kList, 1, 90);
  EXPECT_EQ(Send(LVM_GETCOLUMNWIDTH, 1), 40);
  // A refused start ends the drag at once: no tracking follows and the width stays 40.
  EXPECT_EQ(m_parent.Messages().Entries(), (Entries{Notify(0, HDN_BEGINTRACK)}));
}

TEST_F(ListViewTest, LabelEditingEndsWithTheNewTextOrWithout) {
  CreateList(LVS_EDITLABELS);
  AddItems(2);
  m_parent.OnMessage(WM_NOTIFY, [&](WPARAM, LPARAM lParam) {
    auto* info = reinterpret_cast<NMLVDISPINFO*>(lParam);
    if (info->hdr.code == LVN_ENDLABELEDIT) {
      // A null text means that the user gave up the edit.
      m_changes.push_back(info->item.pszText ? info->item.pszText : "(cancelled)");
    }
  });
  // The new label is taken over only if the parent answers with a value other than 0.
  m_parent.AnswerNotify(LVN_ENDLABELEDIT, 1);
  HWND edit = static_cast<HWND>(Send(LVM_EDITLABEL, 1));
  ASSERT_TRUE(edit);
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(GetWindowTextString(edit), "item1");
  // The line feed ends the edit. Since the label becomes "Renamed" and not "item1Renamed", typing
  // replaces the old text.
  m_driver.TypeKeys("Renamed\n");
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_EQ(Text(1, 0), "Renamed");
  edit = static_cast<HWND>(Send(LVM_EDITLABEL, 0));
  m_driver.TypeKeys("Other");
  m_driver.Key(VK_ESCAPE);
  EXPECT_EQ(Text(0, 0), "item0");
  EXPECT_EQ(m_changes, (Entries{"Renamed", "(cancelled)"}));
}

// A point and the answer expected for it. subItems chooses LVM_SUBITEMHITTEST instead of
// LVM_HITTEST, and an item of -1 means that no row was hit.
struct HitCase {
  const char* what;
  POINT point;
  bool subItems;
  int32_t item;
  int32_t subItem;
  UINT flags;
};

TEST_F(ListViewTest, HitTestsFindTheRowAndColumnUnderAPoint) {
  CreateList(0, 100);  // a 20-pixel header, rows of 16, columns of 120 and 60
  AddItems(12);
  Send(LVM_SCROLL, 0, 2 * kListRowHeight);  // row 2 at the top
  // The row follows from the height below the header: y 55 gives (55 - 20) / 16 = 2, the third row
  // shown, which is item 4 as item 2 is at the top. An x of 130 lies in the second column, which
  // runs from 120 to 180; without full rows a plain hit test finds nothing there.
  const HitCase plain[] = {
      {"first column", {10, 20}, false, 2, 0, LVHT_ONITEMLABEL},
      {"third row shown", {119, 55}, false, 4, 0, LVHT_ONITEMLABEL},
      {"second column without full rows", {130, 20}, false, -1, 0, LVHT_NOWHERE},
      {"second column, sub-items", {130, 20}, true, 2, 1, LVHT_ONITEMLABEL},
      {"the header", {10, 5}, true, -1, 0, LVHT_NOWHERE},
      {"right of the columns", {190, 30}, true, -1, 0, LVHT_NOWHERE},
      {"above", {10, -1}, false, -1, 0, LVHT_ABOVE},
      {"right of the list", {200, 30}, false, -1, 0, LVHT_TORIGHT},
  };
  auto check = [&](const HitCase& test) {
    SCOPED_TRACE(test.what);
    LVHITTESTINFO info;
    info.pt = test.point;
    LRESULT item =
        Send(test.subItems ? LVM_SUBITEMHITTEST : LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(item, test.item);
    EXPECT_EQ(info.iItem, test.item);
    EXPECT_EQ(info.iSubItem, test.subItem);
    EXPECT_EQ(info.flags, test.flags);
  };
  for (const HitCase& test : plain) check(test);

  // A mask of 0 lets the styles in lParam apply without a selection among them.
  Send(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
  // A y of 40 gives the second row shown, item 3. The check box covers x 5 but no longer x 16.
  const HitCase full[] = {
      {"second column with full rows", {130, 20}, false, 2, 1, LVHT_ONITEMLABEL},
      {"the check box", {5, 40}, false, 3, 0, LVHT_ONITEMSTATEICON},
      {"beside the check box", {16, 40}, false, 3, 0, LVHT_ONITEMLABEL},
  };
  for (const HitCase& test : full) check(test);
}

TEST_F(ListViewTest, ThePenSelectsClicksAndActivatesByDoubleOrSecondTap) {
  CreateList(LVS_SINGLESEL);
  AddItems(4);
  // The middle of a row while the list is not scrolled: row 1 gives 20 + 16 + 8 = 44.
  auto rowPoint = [](int32_t row) { return kListHeaderHeight + row * kListRowHeight + 8; };
  m_parent.Messages().Clear();
  m_driver.Press(kList, 30, rowPoint(1));
  m_driver.Release(kList, 30, rowPoint(1));
  m_driver.Press(kList, 30, rowPoint(1));  // soon again: a double click
  m_driver.Release(kList, 30, rowPoint(1));
  // The second press finds the item selected already, so no state changes; it brings NM_DBLCLK in
  // place of another NM_CLICK and then the activation.
  EXPECT_EQ(m_parent.Messages().Entries(),
            (Entries{Notify(kList, NM_SETFOCUS), Notify(kList, LVN_ITEMCHANGING),
                     Notify(kList, LVN_ITEMCHANGED), Notify(kList, NM_CLICK),
                     Notify(kList, NM_DBLCLK), Notify(kList, LVN_ITEMACTIVATE)}));
  EXPECT_EQ(Send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);

  // Two-click activation: a tap on the item already selected activates it.
  Send(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_TWOCLICKACTIVATE, LVS_EX_TWOCLICKACTIVATE);
  m_parent.Messages().Clear();
  m_driver.TapItem(kList, 2);
  m_driver.TapItem(kList, 2);
  EXPECT_EQ(
      m_parent.Messages().Entries(),
      (Entries{Notify(kList, LVN_ITEMCHANGING), Notify(kList, LVN_ITEMCHANGED),
               Notify(kList, LVN_ITEMCHANGING), Notify(kList, LVN_ITEMCHANGED),
               Notify(kList, NM_CLICK), Notify(kList, NM_CLICK), Notify(kList, LVN_ITEMACTIVATE)}));
  m_parent.Messages().Clear();
  m_driver.DoubleTapItem(kList, 0);
  EXPECT_EQ(m_parent.Messages().Entries().back(), Notify(kList, LVN_ITEMACTIVATE));
}

TEST_F(ListViewTest, KeysMoveTheSelectionReturnActivatesAndSpaceChecks) {
  // The header's 20 pixels and three rows of 16 make 68.
  CreateList(LVS_SINGLESEL, 68);  // three rows a page
  Send(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
  AddItems(6);
  SetFocus(m_list);
  m_parent.Messages().Clear();
  // Page Down lands on item 3, which scrolls the list by one row, and Up steps back to 2. Item 2
  // is in view already, so the top stays at 1.
  for (uint32_t key : {VK_DOWN, VK_DOWN, VK_NEXT, VK_UP}) m_driver.Key(key);
  EXPECT_EQ(Send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED | LVNI_FOCUSED), 2);
  EXPECT_EQ(Send(LVM_GETTOPINDEX), 1);  // item 3 was scrolled into view on the way
  m_changes.clear();
  m_parent.Messages().Clear();
  m_driver.Key(VK_SPACE);
  m_driver.Key(VK_RETURN);
  m_driver.Key(VK_END);
  EXPECT_EQ(Send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 5);
  // 4099 is an unchecked box (4096) plus selected and focused (3). Space turns only the box,
  // giving 8195; End then takes the 3 from item 2, which keeps its check, and gives it to item 5.
  EXPECT_EQ(m_changes,
            (Entries{"changing 2 4099->8195", "changed 2 4099->8195", "changing 2 8195->8192",
                     "changed 2 8195->8192", "changing 5 4096->4099", "changed 5 4096->4099"}));
  // The first two entries are the changing and changed of the check box, so Return's own begin at
  // index 2.
  Entries keys(m_parent.Messages().Entries().begin() + 2,
               m_parent.Messages().Entries().begin() + 4);
  EXPECT_EQ(keys, (Entries{Notify(kList, NM_RETURN), Notify(kList, LVN_ITEMACTIVATE)}));
}

TEST_F(ListViewTest, OwnerDataListsTellNoChangingAndAChangeToAllAsItemMinusOne) {
  CreateList(LVS_OWNERDATA);
  Send(LVM_SETITEMCOUNT, 50);
  m_driver.TapItem(kList, 3);
  SetState(-1, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(Send(LVM_GETSELECTEDCOUNT), 50);
  SetState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  // A change to all 50 items is told once and not per item. Its old state reads 0 even though item
  // 3 had 3 before, so a parent cannot rely on it there.
  EXPECT_EQ(m_changes, (Entries{"changed 3 0->3", "changed -1 0->2", "changed -1 0->0"}));
  EXPECT_EQ(Send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), -1);
}

TEST_F(ListViewTest, ThePenDragsAColumnsBorderAndItsHeaderToAnotherPlace) {
  CreateList(0);
  AddItems(1);
  m_parent.Messages().Clear();
  HWND header = static_cast<HWND>(Send(LVM_GETHEADER));
  // The border is at 120, so it can be gripped a little to the side. The new width follows the
  // pen's place: released at 80, a column that starts at 0 becomes 80 wide, not 120 - 41 = 79.
  m_driver.Press(header, 121, 10);  // on the first column's right border
  m_driver.MoveTo(header, 100, 10);
  m_driver.MoveTo(header, 80, 10);
  m_driver.Release(header, 80, 10);
  EXPECT_EQ(Send(LVM_GETCOLUMNWIDTH, 0), 80);
  m_driver.Press(header, 100, 10);  // on the second column, now at 80 to 140
  m_driver.Release(header, 100, 10);
  // Each of the two moves brings its own HDN_TRACK. The press and release without a move count as
  // a tap on the header.
  EXPECT_EQ(m_parent.Messages().Entries(),
            (Entries{Notify(0, HDN_BEGINTRACK), Notify(0, HDN_TRACK), Notify(0, HDN_TRACK),
                     Notify(0, HDN_ENDTRACK), Notify(0, HDN_ITEMCHANGING),
                     Notify(0, HDN_ITEMCHANGED), Notify(kList, LVN_COLUMNCLICK)}));

  // Without LVS_EX_HEADERDRAGDROP a column stays where it is; with it the header moves it.
  m_driver.MoveColumn(kList, 1, 0);
  // The driver reports a move it cannot make as a failure, which is fetched here as the expected
  // result.
  EXPECT_EQ(TakeFailures(), (Entries{"list 30 has no column 1 that the user can move"}));
  Send(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_HEADERDRAGDROP, LVS_EX_HEADERDRAGDROP);
  m_parent.Messages().Clear();
  m_driver.Press(header, 100, 10);
  m_driver.MoveTo(header, 60, 10);
  m_driver.Release(header, 10, 10);  // dropped on the first place
  // The array lists column indexes by place from left to right, so {1, 0} means that the second
  // column now shows first.
  int32_t order[2] = {};
  Send(LVM_GETCOLUMNORDERARRAY, 2, reinterpret_cast<LPARAM>(order));
  EXPECT_EQ(order[1], 0);
  EXPECT_EQ(order[0], 1);
  EXPECT_EQ(m_parent.Messages().Entries(),
            (Entries{Notify(0, HDN_BEGINDRAG), Notify(0, HDN_ENDDRAG)}));
  RECT rect;
  // Asks for column 0. It keeps its index although it now shows in second place, behind the 60
  // pixels of "Balance".
  rect.top = 0;
  rect.left = LVIR_LABEL;
  Send(LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&rect));
  EXPECT_EQ(rect.left, 60);  // the first column now shows after the second
  EXPECT_NE(m_driver.Dump(m_list).find("columns \"Balance\":60 \"Name\":80"), std::string::npos);

  // Moving column 0 to the first place would give {0, 1}; with the refusal, column 1 stays in
  // front.
  m_parent.AnswerNotify(HDN_ENDDRAG, 1);  // the parent keeps the order
  m_driver.MoveColumn(kList, 0, 0);
  Send(LVM_GETCOLUMNORDERARRAY, 2, reinterpret_cast<LPARAM>(order));
  EXPECT_EQ(order[0], 1);
}

}  // namespace
