// The Customers list over a device database made with the builder, driven as a user would: the
// search by the start of the full name, the indented names and the balances, the picker's
// preselection and its callback, the editor it opens, New, and what it keeps in the Control
// record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_FrameSet.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_Pickers.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "Pda/records/AP_CustomerEditor.h"
#include "Pda/records/AP_CustomerList.h"
#include "Pda/records/tests/RecordScreenTesting.h"
#include "datamodel/UserPermissions.h"
#include "platform/win/plat_window.h"
#include "testing/MessageBoxScript.h"

namespace {

using namespace plat;
using tovalo::testing::DeviceDbBuilder;
using tovalo::testing::DeviceScreenTest;
using tovalo::testing::MessageBoxScript;

// Bits of the customer permission mask; the fixture starts with all three set, and single tests
// take some away.
constexpr int32_t kCreate = 0x0001;
constexpr int32_t kChange = 0x0002;
constexpr int32_t kSeeBalance = 0x0100;

using Picked = tovalo::testing::Picked;

// Gives the shared callback the field that holds a customer's record id, 1901.
void OnPicked(void* context, NX_Status&, NX_Frame* list, NX_Recordset& records) {
  tovalo::testing::TakePicked(context, list, records, 1901);
}

// Fills the database with names and balances chosen to tell similar rules apart, and opens the
// list either for browsing or as a picker. The row numbers in the tests are positions in the full
// list of seven rows.
class CustomerListTest : public tovalo::testing::NameListTest<AP_CustomerListFrame> {
 protected:
  CustomerListTest()
      : NameListTest(&AP_AddCustomerResources, UCFG_CUSTOMER_PERMISSION,
                     kCreate | kChange | kSeeBalance, AP_PickerKind::Customer) {
    m_acme = m_db.AddCustomer("Acme", {{"TotalBalance", "5.00"}});
    // A job called Smith under another customer: its own name would match a search for "sm", its
    // full name "Acme:Smith" does not.
    m_acmeSmith = m_db.AddJob(m_acme, "Smith", {{"Balance", "1.00"}});
    // Smith and Kitchen have two different balances each. The list shows the total for a customer,
    // 100.00, and the own balance for a job, 25.00.
    m_smith = m_db.AddCustomer("Smith", {{"TotalBalance", "100.00"}, {"Balance", "60.00"}});
    m_kitchen = m_db.AddJob(m_smith, "Kitchen", {{"Balance", "25.00"}, {"TotalBalance", "99.00"}});
    m_sink = m_db.AddJob(m_kitchen, "Sink", {{"Balance", "3.00"}});
    m_db.AddCustomer("smalls", {{"TotalBalance", "7.00"}});
    m_db.AddCustomer("Zed");
    ShowMain();
  }

  int32_t m_acme = 0, m_acmeSmith = 0, m_smith = 0, m_kitchen = 0, m_sink = 0;
};

TEST_F(CustomerListTest, TheSearchNarrowsByTheStartOfTheFullName) {
  OpenList();
  // Each row reads as name, bar, balance. The order ignores case, so "smalls" stands before
  // "Smith"; in plain byte order it would come after "Zed". Zed has no balance and shows an empty
  // cell.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Acme|5.00", "  Smith|1.00", "smalls|7.00",
                                              "Smith|100.00", "  Kitchen|25.00", "    Sink|3.00",
                                              "Zed|"}));
  const std::vector<std::string> sm = {"smalls|7.00", "Smith|100.00", "  Kitchen|25.00",
                                       "    Sink|3.00"};
  m_driver.Type(AP_IDC_CUSTLIST_SEARCH, "sm");
  EXPECT_EQ(Rows(), sm);
  m_driver.Type(AP_IDC_CUSTLIST_SEARCH, "SM");
  EXPECT_EQ(Rows(), sm);
  // The colon is part of the full name, so this leaves out Smith itself and keeps Kitchen and all
  // that lies below it, still indented as in the full list.
  m_driver.Type(AP_IDC_CUSTLIST_SEARCH, "smith:k");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"  Kitchen|25.00", "    Sink|3.00"}));
  m_driver.Type(AP_IDC_CUSTLIST_SEARCH, "mith");  // never inside a name
  EXPECT_EQ(Rows(), std::vector<std::string>{});
  // The edit is emptied and its command sent by hand; an empty search brings back all seven rows.
  SetWindowText(m_list->GetControl(AP_IDC_CUSTLIST_SEARCH), "");
  m_list->OnCommand(AP_IDC_CUSTLIST_SEARCH);
  EXPECT_EQ(Rows().size(), 7u);
  const std::string dump = m_driver.Dump(m_list->GetControl(AP_IDC_CUSTLIST_GRID));
  EXPECT_NE(dump.find("columns \"Name\":130 \"Balance\":55r"), std::string::npos) << dump;
}

TEST_F(CustomerListTest, BalancesAreHiddenWithoutTheirRight) {
  // The stored widths still name the Balance column, which must not bring it back; the width of
  // Name is used all the same.
  m_control.SetString(CTRL_CUST_LIST_COLUMN_WIDTHS, "Name,100,Balance,70");
  SetMask(kCreate | kChange);
  OpenList();
  EXPECT_EQ(Rows()[3], "Smith");
  const std::string dump = m_driver.Dump(m_list->GetControl(AP_IDC_CUSTLIST_GRID));
  // The line break right after the width shows that no second column follows.
  EXPECT_NE(dump.find("columns \"Name\":100\n"), std::string::npos) << dump;
}

TEST_F(CustomerListTest, ThePickerPreselectsAndHandsBackTheTappedRow) {
  struct Case {
    int32_t preselected;
    int32_t lastOpened;
    int32_t row;
  };
  // A given id wins over the customer last opened. With -1 the last opened one is selected, here
  // Acme's job in row 1. With 0 that customer is ignored and the first row is taken, although Sink
  // was the last one opened.
  const Case cases[] = {{m_kitchen, m_acme, 4}, {-1, m_acmeSmith, 1}, {0, m_sink, 0}};
  Picked picked;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preselected);
    m_control.SetInt(CTRL_CUSTOMER_REC_ID, c.lastOpened);
    NX_Frame* frame = AP_NewCustomerPicker(&picked, &OnPicked, c.preselected);
    OpenList(static_cast<AP_CustomerListFrame*>(frame));
    EXPECT_EQ(m_list->Grid().GetCurrentRow(), c.row);
    m_list->Close(0);
    m_driver.PumpUntilIdle();
  }
  // Closing a picker without a tap must not call back.
  EXPECT_EQ(picked.calls, 0);
  // The picker slot makes the same list.
  AP_SetNewPicker(AP_PickerKind::Customer, &AP_NewCustomerPicker);
  OpenList(static_cast<AP_CustomerListFrame*>(
      AP_MakePicker(AP_PickerKind::Customer, &picked, &OnPicked, -1)));
  // The slot is shared by the whole program and is needed only while the list is made, so it is
  // emptied at once.
  AP_SetNewPicker(AP_PickerKind::Customer, nullptr);
  ASSERT_TRUE(m_list->IsPicker());
  m_driver.TapItem(AP_IDC_CUSTLIST_GRID, 5, 0);
  EXPECT_EQ(picked.calls, 1);
  EXPECT_EQ(picked.context, &picked);
  EXPECT_EQ(picked.recId, m_sink);
  // The list has closed by now, so its pointer is only compared and never followed.
  EXPECT_EQ(picked.list, m_list);
  EXPECT_EQ(m_control.GetInt(CTRL_CUSTOMER_REC_ID), m_sink);
  EXPECT_FALSE(ListAlive());
  EXPECT_EQ(NX_Frame::CurrentFrame(), m_main);
}

TEST_F(CustomerListTest, AHeaderTapFocusesTheSearch) {
  OpenList();
  // The focus is moved to the grid first, or the check would pass without the tap doing anything.
  SetFocus(m_list->GetControl(AP_IDC_CUSTLIST_GRID));
  m_driver.TapHeader(AP_IDC_CUSTLIST_GRID, 1);
  EXPECT_EQ(GetFocus(), m_list->GetControl(AP_IDC_CUSTLIST_SEARCH));
}

TEST_F(CustomerListTest, ABrowseTapOpensTheEditorAndTheListComesBackOnTheSavedCustomer) {
  OpenList();
  m_driver.TapItem(AP_IDC_CUSTLIST_GRID, 4, 1);
  NX_Frame* top = NX_Frame::CurrentFrame();
  ASSERT_NE(top, nullptr);
  ASSERT_TRUE(top->IsA(AP_CustomerPage::ClassName()));
  auto* page = static_cast<AP_CustomerPage*>(top);
  // Row 4 of the full list is Kitchen; the tap on its balance cell opens the same customer as one
  // on the name would.
  EXPECT_EQ(page->Editor()->WorkingInt(1901), m_kitchen);
  EXPECT_EQ(m_control.GetInt(CTRL_CUSTOMER_REC_ID), m_kitchen);
  EXPECT_EQ(m_list->GetHwnd(), 0u);  // the list's window goes while the editor is shown
  page->OnCommand(1027);              // Close
  m_driver.PumpUntilIdle();
  ASSERT_TRUE(ListAlive());
  EXPECT_EQ(NX_Frame::CurrentFrame(), m_list);
  EXPECT_EQ(m_list->Grid().GetCurrentRow(), 4);
}

TEST_F(CustomerListTest, HomeOnAPageClosesTheEditorAndTheListDownToTheMainScreen) {
  OpenList();
  m_driver.TapItem(AP_IDC_CUSTLIST_GRID, 3, 0);
  auto* page = static_cast<AP_CustomerPage*>(NX_Frame::CurrentFrame());
  ASSERT_TRUE(page && page->IsA(AP_CustomerPage::ClassName()));
  // Goes on to the second page, so that Home is pressed on a page the list did not open itself.
  page->Editor()->NextPage();
  m_driver.PumpUntilIdle();
  // Each page is a frame of its own, so the pointer to the first one is replaced before it is used
  // again.
  page = static_cast<AP_CustomerPage*>(NX_Frame::CurrentFrame());
  ASSERT_EQ(page->GetDialogId(), AP_IDD_CUSTOMER_BILL);
  m_driver.Tap(1154);  // Home
  EXPECT_FALSE(ListAlive());
  EXPECT_EQ(NX_Frame::CurrentFrame(), m_main);
}

TEST_F(CustomerListTest, NewNeedsTheCreateRight) {
  SetMask(kChange);
  OpenList();
  EXPECT_FALSE(IsWindowVisible(m_list->GetControl(AP_IDC_CUSTLIST_NEW)));
  {
    MessageBoxScript boxes;
    boxes.Expect("Tovalo Msg", "You do not have permission to create a new Customer", IDOK);
    // The button is hidden, but the menu can still send its command, so the right has to be
    // checked again when the command arrives.
    m_driver.MenuCommand(AP_IDC_CUSTLIST_NEW);
  }
  EXPECT_EQ(NX_Frame::CurrentFrame(), m_list);
  m_list->Close(0);
  // The list is closed and opened again, so that the button is shown or hidden by the new mask.
  SetMask(kCreate);
  OpenList();
  ASSERT_TRUE(IsWindowVisible(m_list->GetControl(AP_IDC_CUSTLIST_NEW)));
  m_driver.Tap(AP_IDC_CUSTLIST_NEW);
  NX_Frame* top = NX_Frame::CurrentFrame();
  ASSERT_TRUE(top && top->IsA(AP_CustomerPage::ClassName()));
  auto* page = static_cast<AP_CustomerPage*>(top);
  EXPECT_TRUE(page->Editor()->IsNew());
  EXPECT_EQ(page->Editor()->WorkingInt(1904), 16);
}

TEST_F(CustomerListTest, WidthsAndTheFirstColumnComeBack) {
  OpenList();
  m_driver.DragColumn(AP_IDC_CUSTLIST_GRID, 0, 100);
  m_list->Grid().SetFirstColumn(1);
  // The settings are read only after the list has closed, and the second list then has to start
  // from them.
  m_list->Close(0);
  m_driver.PumpUntilIdle();
  NX_String widths;
  m_control.GetString(widths, CTRL_CUST_LIST_COLUMN_WIDTHS);
  // Stored as pairs of column name and width: Name has the dragged 100, Balance keeps its 55.
  EXPECT_STREQ(widths.c_str(), "Name,100,Balance,55");
  EXPECT_EQ(m_control.GetInt(CTRL_CUSTOMER_COLUMN), 1);
  OpenList();
  EXPECT_EQ(m_list->Grid().GetColumns()[0].width, 100);
  EXPECT_EQ(m_list->Grid().GetFirstColumn(), 1);
}

}  // namespace
