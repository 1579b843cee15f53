// The Vendors list over a device database made with the builder, driven as a user would: the
// search by the start of the name, the balances, New, the picker (also as the purchase order
// header opens it), the editor it opens, and what it keeps in the Control record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_FrameSet.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_PartyPicker.h"
#include "Pda/core/AP_Pickers.h"
#include "Pda/core/AP_TxnFrameSet.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "Pda/records/AP_VendorEditor.h"
#include "Pda/records/AP_VendorList.h"
#include "Pda/records/tests/RecordScreenTesting.h"
#include "Pda/transactions/AP_TxnEditor.h"
#include "Pda/transactions/AP_TxnEditorInfo.h"
#include "Pda/transactions/AP_TxnEditorTables.h"
#include "datamodel/UserPermissions.h"
#include "platform/win/plat_window.h"
#include "testing/MessageBoxScript.h"

namespace {

using namespace plat;
using tovalo::testing::DeviceDbBuilder;
using tovalo::testing::DeviceScreenTest;
using tovalo::testing::MessageBoxScript;

// Opens the vendor list for browsing and as a picker, works it through the driver, and checks its
// rows, the callback and the control record. That record carries the last vendor, the column
// widths and the first column from one list to the next, so some tests close a list and open
// another. A pick ends the list, while a browse tap shows the editor and the list comes back when
// the editor closes.
constexpr int32_t kCreate = 0x0001;
constexpr int32_t kChange = 0x0002;
constexpr int32_t kSeeBalance = 0x0100;

using Picked = tovalo::testing::Picked;

// Passes the pick on to the shared TakePicked with 6901, the field that holds a vendor's record
// id.
void OnPicked(void* context, NX_Status&, NX_Frame* list, NX_Recordset& records) {
  tovalo::testing::TakePicked(context, list, records, 6901);
}

class VendorListTest : public tovalo::testing::NameListTest<AP_VendorListFrame> {
 protected:
  VendorListTest()
      : NameListTest(&AP_AddVendorResources, UCFG_VENDOR_PERMISSION,
                     kCreate | kChange | kSeeBalance, AP_PickerKind::Vendor) {
    // The list sorts by name and not by the order of adding, so ACE Hardware, Acme Supply, Placid
    // Lake Co and Zed take rows 0 to 3. The row numbers in the tests rest on this.
    m_acme = m_db.AddVendor("Acme Supply", {{"Balance", "12.50"}, {"Address_Addr1", "1 Main St"}});
    m_ace = m_db.AddVendor("ACE Hardware", {{"Balance", "3.00"}});
    m_placid = m_db.AddVendor("Placid Lake Co");
    m_zed = m_db.AddVendor("Zed");
    ShowMain();
  }

  int32_t m_acme = 0, m_ace = 0, m_placid = 0, m_zed = 0;
};

TEST_F(VendorListTest, TheSearchNarrowsByTheStartOfTheName) {
  OpenList();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"ACE Hardware|3.00", "Acme Supply|12.50",
                                              "Placid Lake Co|", "Zed|"}));
  // Placid Lake Co also contains ac, but not at its start, so it must drop out. ACE Hardware
  // stays, which shows that case is ignored.
  m_driver.Type(AP_IDC_VENDLIST_SEARCH, "ac");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"ACE Hardware|3.00", "Acme Supply|12.50"}));
  SetWindowText(m_list->GetControl(AP_IDC_VENDLIST_SEARCH), "");
  // Makes the list read the emptied search box again.
  m_list->OnCommand(AP_IDC_VENDLIST_SEARCH);
  EXPECT_EQ(Rows().size(), 4u);
  EXPECT_TRUE(IsWindowVisible(m_list->GetControl(AP_IDC_VENDLIST_GRID)));
}

TEST_F(VendorListTest, WithoutTheBalanceRightOnlyTheNameColumnIsShown) {
  SetMask(kCreate | kChange);
  OpenList();
  EXPECT_EQ(Rows()[1], "Acme Supply");
  const std::string dump = m_driver.Dump(m_list->GetControl(AP_IDC_VENDLIST_GRID));
  // The line break right after the width shows that no second column follows.
  EXPECT_NE(dump.find("columns \"Name\":130\n"), std::string::npos) << dump;
}

TEST_F(VendorListTest, ThePickerPreselectsAndHandsBackTheTappedRow) {
  struct Case {
    int32_t preselected;
    int32_t lastOpened;
    int32_t row;
  };
  // A given id wins over the last opened vendor, and -1 falls back on that vendor. 0 does neither:
  // the third case has Zed as last opened, yet starts on row 0.
  const Case cases[] = {{m_placid, m_acme, 2}, {-1, m_acme, 1}, {0, m_zed, 0}};
  Picked picked;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preselected);
    m_control.SetInt(CTRL_VENDOR_REC_ID, c.lastOpened);
    OpenList(static_cast<AP_VendorListFrame*>(AP_NewVendorPicker(&picked, &OnPicked, c.preselected)));
    EXPECT_EQ(m_list->Grid().GetCurrentRow(), c.row);
    // Closing without a tap must not call back, hence the count of 0 after the loop.
    m_list->Close(0);
    m_driver.PumpUntilIdle();
  }
  EXPECT_EQ(picked.calls, 0);
  // The slot has to be filled before AP_MakePicker can use it; the fixture empties it at the end.
  AP_SetNewPicker(AP_PickerKind::Vendor, &AP_NewVendorPicker);
  OpenList(static_cast<AP_VendorListFrame*>(
      AP_MakePicker(AP_PickerKind::Vendor, &picked, &OnPicked, -1)));
  ASSERT_TRUE(m_list->IsPicker());
  m_driver.TapItem(AP_IDC_VENDLIST_GRID, 3, 0);
  EXPECT_EQ(picked.calls, 1);
  EXPECT_EQ(picked.context, &picked);
  EXPECT_EQ(picked.recId, m_zed);
  // Compares addresses only, as the list is already gone by now.
  EXPECT_EQ(picked.list, m_list);
  EXPECT_EQ(m_control.GetInt(CTRL_VENDOR_REC_ID), m_zed);
  EXPECT_FALSE(ListAlive());
  EXPECT_EQ(NX_Frame::CurrentFrame(), m_main);
}

// The purchase order header's vendor combo opens the registered Vendors list; the tapped
// vendor becomes the order's, with its address.
TEST_F(VendorListTest, ThePurchaseOrderHeaderPicksItsVendorFromTheList) {
  // The list fixture leaves out the transaction editors, so their dialogs and maker are added
  // before the order is made.
  AP_AddTxnEditorDialogs(Module());
  AP_RegisterTxnEditors();
  AP_SetNewPicker(AP_PickerKind::Vendor, &AP_NewVendorPicker);
  NX_Ptr<NX_FrameSet> order(AP_MakeTxnEditor(AP_TxnType::PurchaseOrder));
  ASSERT_TRUE(order);
  NX_Status status;
  order->OpenTxn(status, -1, 0);  // a new order whose vendor is still to be chosen
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  m_main->OpenChild(order.Get());
  order->ShowPage(0);
  m_driver.PumpUntilIdle();
  m_driver.Tap(AP_TxnPartyLookup(AP_TxnType::PurchaseOrder).ctrlId);
  m_driver.PumpUntilIdle();
  NX_Frame* top = NX_Frame::CurrentFrame();
  ASSERT_NE(top, nullptr);
  // Gives null if some other screen came up, and the next check then ends the test.
  auto* list = dynamic_cast<AP_VendorListFrame*>(top);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->IsPicker());
  m_driver.TapItem(AP_IDC_VENDLIST_GRID, 1, 0);  // Acme Supply
  m_driver.PumpUntilIdle();
  auto* editor = static_cast<AP_TxnEditor*>(order.Get());
  EXPECT_EQ(editor->FieldById(AP_TxnEditorInfoFor(AP_TxnType::PurchaseOrder)->partyField)->GetI32(),
            m_acme);
  EXPECT_EQ(editor->FieldById(8519)->Text(), NX_String("1 Main St"));
  EXPECT_EQ(m_control.GetInt(CTRL_VENDOR_REC_ID), m_acme);
  // Closes the pages while order still holds the editor and before the fixture takes down the
  // screens.
  order->ClosePages(status);
}

TEST_F(VendorListTest, ABrowseTapOpensTheEditorAndTheListComesBackOnTheSavedVendor) {
  OpenList();
  // Column 1 is the balance, so a tap beside the name opens the vendor too.
  m_driver.TapItem(AP_IDC_VENDLIST_GRID, 2, 1);
  NX_Frame* top = NX_Frame::CurrentFrame();
  ASSERT_NE(top, nullptr);
  ASSERT_TRUE(top->IsA(AP_VendorPage::ClassName()));
  auto* page = static_cast<AP_VendorPage*>(top);
  EXPECT_EQ(page->Editor()->WorkingInt(6901), m_placid);
  EXPECT_EQ(m_list->GetHwnd(), 0u);  // the list's window goes while the editor is shown
  // Save Zed from the editor: the list comes back on it.
  NX_Status status;
  // Moves the same editor to another record, so the list has to come back on the saved vendor, row
  // 3, and not on the tapped row 2.
  ASSERT_TRUE(page->Editor()->GoToRecord(status, m_zed));
  ASSERT_TRUE(page->Editor()->Save(status));
  page->OnCommand(1354);  // Close
  m_driver.PumpUntilIdle();
  ASSERT_TRUE(ListAlive());
  EXPECT_EQ(NX_Frame::CurrentFrame(), m_list);
  EXPECT_EQ(m_list->Grid().GetCurrentRow(), 3);
}

TEST_F(VendorListTest, NewNeedsTheCreateRight) {
  SetMask(kChange);
  OpenList();
  EXPECT_FALSE(IsWindowVisible(m_list->GetControl(AP_IDC_VENDLIST_NEW)));
  {
    MessageBoxScript boxes;
    boxes.Expect("Tovalo Msg", "You do not have permission to create new Vendors", IDOK);
    // The menu command still arrives while the button is hidden, so the list has to test the right
    // itself.
    m_driver.MenuCommand(AP_IDC_VENDLIST_NEW);
  }
  EXPECT_EQ(NX_Frame::CurrentFrame(), m_list);
  m_list->Close(0);
  SetMask(kCreate);
  OpenList();
  ASSERT_TRUE(IsWindowVisible(m_list->GetControl(AP_IDC_VENDLIST_NEW)));
  m_driver.Tap(AP_IDC_VENDLIST_NEW);
  NX_Frame* top = NX_Frame::CurrentFrame();
  ASSERT_TRUE(top && top->IsA(AP_VendorPage::ClassName()));
  auto* page = static_cast<AP_VendorPage*>(top);
  EXPECT_TRUE(page->Editor()->IsNew());
  // The value is in the working record before any save.
  EXPECT_EQ(page->Editor()->WorkingInt(6904), 16);
}

TEST_F(VendorListTest, WidthsAndTheFirstColumnComeBack) {
  OpenList();
  // Only the name column is dragged, so the stored text has 100 for it and 55 for Balance.
  m_driver.DragColumn(AP_IDC_VENDLIST_GRID, 0, 100);
  m_list->Grid().SetFirstColumn(1);
  m_list->Close(0);
  m_driver.PumpUntilIdle();
  NX_String widths;
  m_control.GetString(widths, CTRL_VEND_LIST_COLUMN_WIDTHS);
  EXPECT_STREQ(widths.c_str(), "Name,100,Balance,55");
  EXPECT_EQ(m_control.GetInt(CTRL_VENDOR_COLUMN), 1);
  // This is a new list object, so it can know the width and the first column only from what the
  // closed one stored.
  OpenList();
  EXPECT_EQ(m_list->Grid().GetColumns()[0].width, 100);
  EXPECT_EQ(m_list->Grid().GetFirstColumn(), 1);
}

}  // namespace
