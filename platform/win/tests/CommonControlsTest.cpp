/*
 * Drives tab, date picker, progress and up-down controls from two sides and checks which side the
 * parent window hears about. Each test adds controls to one recording parent, sends messages as
 * the program, and lets m_driver act as the user. Answers and recorded notifications are compared
 * with exact values and in order, so a surplus notification fails a test as a missing one does.
 * Handlers and notification answers set on the parent stay in force until changed, so the order of
 * steps within a test matters.
 */
#include <gtest/gtest.h>

#include "platform/win/tests/WinTestSupport.h"

namespace {

using namespace plat;
using wintest::DriverFixture;
using wintest::Notify;
using wintest::RecordingWindow;
using Entries = std::vector<std::string>;

// The base fixture is constructed before m_parent and destroyed after it, so the window lives
// within the lifetime of what DriverFixture sets up.
class CommonControlsTest : public DriverFixture {
 protected:
  CommonControlsTest() : m_parent("Controls", WS_POPUP | WS_VISIBLE) {}

  RecordingWindow m_parent;
};

// Appends by inserting at the current count: with two tabs present the new one gets index 2.
// TCM_GETITEM later hands data back in lParam.
void AddTab(HWND tab, const char* text, LPARAM data) {
  TCITEM item;
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = const_cast<char*>(text);
  item.lParam = data;
  SendMessage(tab, TCM_INSERTITEM, static_cast<WPARAM>(SendMessage(tab, TCM_GETITEMCOUNT, 0, 0)),
              reinterpret_cast<LPARAM>(&item));
}

TEST_F(CommonControlsTest, TabsChangeOnATapUnlessTheParentRefuses) {
  HWND tab = m_parent.AddControl(kTabControlClass, 40, "", WS_TABSTOP, 0, 0, 300, 200);
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), -1);
  AddTab(tab, "Company", 11);
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 0);  // the first tab is current
  AddTab(tab, "User", 12);
  AddTab(tab, "Server", 13);
  char text[16];
  TCITEM item;
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = text;
  item.cchTextMax = sizeof(text);
  ASSERT_TRUE(SendMessage(tab, TCM_GETITEM, 1, reinterpret_cast<LPARAM>(&item)));
  EXPECT_STREQ(text, "User");
  EXPECT_EQ(item.lParam, 12);

  m_driver.SelectTab(40, 2);
  m_driver.SelectTab(40, 2);  // the current tab: nothing to change
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 2);
  // A nonzero answer refuses the change: tab 2 stays current and no TCN_SELCHANGE follows. The
  // three user actions therefore leave three entries: two from the first, none from the second,
  // one from the third.
  m_parent.AnswerNotify(TCN_SELCHANGING, 1);
  m_driver.SelectTab(40, 0);
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(m_parent.Messages().Entries(),
            (Entries{Notify(40, TCN_SELCHANGING), Notify(40, TCN_SELCHANGE),
                     Notify(40, TCN_SELCHANGING)}));

  m_parent.Messages().Clear();
  // The answer is the previous index, 2. The refusal set above is still in force but does not
  // matter here, because the parent is not asked.
  EXPECT_EQ(SendMessage(tab, TCM_SETCURSEL, 1, 0), 2);  // the program's choice tells no one
  EXPECT_EQ(SendMessage(tab, TCM_SETCURSEL, 7, 0), -1);
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 1);
  EXPECT_TRUE(m_parent.Messages().Entries().empty());
  // Deleting "Company" shifts the current tab from index 1 to 0. Deleting the current tab itself
  // then leaves no selection, although "Server" remains.
  SendMessage(tab, TCM_DELETEITEM, 0, 0);
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 0);  // still "User"
  SendMessage(tab, TCM_DELETEITEM, 0, 0);
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), -1);
  RECT area{0, 0, 300, 200};
  SendMessage(tab, TCM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&area));
  EXPECT_EQ(area, (RECT{2, 22, 298, 198}));
}

// Does not check the date, so a test can also build one that does not exist, such as February 29,
// 2005.
SYSTEMTIME Date(uint16_t year, uint16_t month, uint16_t day) {
  SYSTEMTIME date;
  date.wYear = year;
  date.wMonth = month;
  date.wDay = day;
  return date;
}

TEST_F(CommonControlsTest, DatePickersHoldADateOrNoDate) {
  // A new picker starts at the driver's local time, so the clock is fixed before either picker is
  // made.
  m_driver.Clock().SetLocalSeconds(1118793600 + 10 * 3600 + 30 * 60);  // 2005-06-15 10:30
  HWND picker = m_parent.AddControl(kDateTimeClass, 41, "", DTS_SHOWNONE | WS_TABSTOP);
  HWND plain = m_parent.AddControl(kDateTimeClass, 42, "", DTS_LONGDATEFORMAT | WS_TABSTOP);
  SYSTEMTIME got;
  ASSERT_EQ(SendMessage(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got)), GDT_VALID);
  EXPECT_EQ(got.wYear, 2005);
  EXPECT_EQ(got.wMonth, 6);
  EXPECT_EQ(got.wDay, 15);
  EXPECT_EQ(got.wDayOfWeek, 3);
  EXPECT_EQ(got.wHour, 10);
  EXPECT_EQ(GetWindowTextString(picker), "6/15/2005");
  EXPECT_EQ(GetWindowTextString(plain), "Wednesday, June 15, 2005");

  EXPECT_EQ(SendMessage(plain, DTM_SETSYSTEMTIME, GDT_NONE, 0), 0);  // no "no date" offered
  EXPECT_EQ(SendMessage(picker, DTM_SETSYSTEMTIME, GDT_NONE, 0), 1);
  EXPECT_EQ(SendMessage(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got)), GDT_NONE);
  EXPECT_EQ(GetWindowTextString(picker), "");
  // A refused date leaves the old state alone, here "no date". 2004 is a leap year, so the same
  // day is accepted there.
  SYSTEMTIME bad = Date(2005, 2, 29);
  EXPECT_EQ(SendMessage(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&bad)), 0);
  EXPECT_EQ(SendMessage(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got)), GDT_NONE);
  SYSTEMTIME leap = Date(2004, 2, 29);
  EXPECT_EQ(SendMessage(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&leap)), 1);
  EXPECT_EQ(GetWindowTextString(picker), "2/29/2004");

  std::vector<std::string> changes;
  m_parent.OnMessage(WM_NOTIFY, [&](WPARAM, LPARAM lParam) {
    auto* change = reinterpret_cast<NMDATETIMECHANGE*>(lParam);
    // Every notification starts with the same header, so the code can be read first. The date
    // fields may be read only once the code matches.
    if (change->nmhdr.code != DTN_DATETIMECHANGE) return;
    changes.push_back(change->dwFlags == GDT_NONE ? "none"
                                                  : std::to_string(change->st.wYear) + "-" +
                                                        std::to_string(change->st.wMonth) + "-" +
                                                        std::to_string(change->st.wDay));
  });
  m_driver.SetDate(41, Date(2006, 1, 2));
  m_driver.ClearDate(41);
  m_driver.ClearDate(42);
  EXPECT_EQ(changes, (Entries{"2006-1-2", "none"}));
  EXPECT_EQ(TakeFailures(), (Entries{"date picker 42 offers no \"no date\""}));
}

TEST_F(CommonControlsTest, ProgressBarsKeepTheirPositionInTheRange) {
  HWND bar = m_parent.AddControl(kProgressClass, 43, "", 0);
  // PBM_SETPOS answers the position before the call: first 0, then 50.
  EXPECT_EQ(SendMessage(bar, PBM_SETPOS, 50, 0), 0);
  EXPECT_EQ(SendMessage(bar, PBM_SETPOS, 150, 0), 50);
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 100);  // held at the top of the range
  // The answer packs the old limits, 0 and 100. Shrinking the range also pulls the position from
  // 100 down to 20.
  EXPECT_EQ(SendMessage(bar, PBM_SETRANGE32, 0, 20), static_cast<LRESULT>(MAKELONG(0, 100)));
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 20);
  PBRANGE range;
  EXPECT_EQ(SendMessage(bar, PBM_GETRANGE, 1, reinterpret_cast<LPARAM>(&range)), 0);
  EXPECT_EQ(range.iHigh, 20);
  SendMessage(bar, PBM_SETRANGE, 0, MAKELPARAM(10, 30));
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 20);
  // From 20 the first step reaches 26. The second would reach 32, past 30, so it goes back to the
  // low end, 10.
  SendMessage(bar, PBM_SETSTEP, 6, 0);
  SendMessage(bar, PBM_STEPIT, 0, 0);
  SendMessage(bar, PBM_STEPIT, 0, 0);  // past the end: starts again
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 10);
}

TEST_F(CommonControlsTest, UpDownArrowsAskTheParentAndMoveTheBuddy) {
  HWND buddy = m_parent.AddControl(kEditClass, 44, "", WS_TABSTOP);
  HWND arrows = m_parent.AddControl(kUpDownClass, 45, "", UDS_SETBUDDYINT);
  std::vector<std::string> scrolls;
  m_parent.OnMessage(WM_VSCROLL, [&](WPARAM wParam, LPARAM) {
    scrolls.push_back(std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
  });
  std::vector<std::string> deltas;
  m_parent.OnMessage(WM_NOTIFY, [&](WPARAM, LPARAM lParam) {
    auto* change = reinterpret_cast<NMUPDOWN*>(lParam);
    if (change->hdr.code == UDN_DELTAPOS) {
      deltas.push_back(std::to_string(change->iPos) + "+" + std::to_string(change->iDelta));
    }
  });
  SendMessage(arrows, UDM_SETBUDDY, static_cast<WPARAM>(buddy), 0);
  SendMessage(arrows, UDM_SETRANGE32, 0, 5000);
  SendMessage(arrows, UDM_SETPOS32, 0, 1233);
  // The parent is asked before the move, so iPos is still 1233. After it come two WM_VSCROLL
  // messages, SB_THUMBPOSITION (4) and SB_ENDSCROLL (8), both with the new position.
  m_driver.ClickUpDown(45, true);
  EXPECT_EQ(GetWindowTextString(buddy), "1,234");
  EXPECT_EQ(deltas, (Entries{"1233+1"}));
  EXPECT_EQ(scrolls, (Entries{"4 1234", "8 1234"}));

  m_driver.Type(44, "7");  // the user types into the buddy
  // Starts at 1 so that the 0 expected below must have been written by the control.
  int32_t error = 1;
  EXPECT_EQ(SendMessage(arrows, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), 7);
  EXPECT_EQ(error, 0);
  m_driver.Type(44, "x");
  SendMessage(arrows, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error));
  EXPECT_EQ(error, 1);

  m_parent.AnswerNotify(UDN_DELTAPOS, 1);
  m_driver.ClickUpDown(45, false);
  // The buddy still holds "x", so this is the last position that could be read as a number.
  EXPECT_EQ(SendMessage(arrows, UDM_GETPOS32, 0, 0), 7);  // refused
  m_parent.AnswerNotify(UDN_DELTAPOS, 0);
  SendMessage(arrows, UDM_SETRANGE, 0, MAKELPARAM(9, 0));  // high 9, low 0
  SendMessage(arrows, UDM_SETPOS, 0, MAKELPARAM(9, 0));
  m_driver.ClickUpDown(45, true);
  EXPECT_EQ(SendMessage(arrows, UDM_GETPOS32, 0, 0), 9);  // held at the end
}

TEST_F(CommonControlsTest, UpDownsWithoutARangeRunBackwardsAndMayWrap) {
  HWND arrows = m_parent.AddControl(kUpDownClass, 46, "", UDS_WRAP);
  // The default range has its low end at 100 and its high end at 0, and the position starts at 0.
  // Up is therefore already at the end and wraps to 100; down from 100 wraps back to 0.
  EXPECT_EQ(SendMessage(arrows, UDM_GETRANGE, 0, 0), static_cast<LRESULT>(MAKELONG(0, 100)));
  m_driver.ClickUpDown(46, true);                           // up runs towards the high end, 0
  EXPECT_EQ(SendMessage(arrows, UDM_GETPOS32, 0, 0), 100);  // and wraps
  m_driver.ClickUpDown(46, false);
  EXPECT_EQ(SendMessage(arrows, UDM_GETPOS32, 0, 0), 0);
}

}  // namespace
