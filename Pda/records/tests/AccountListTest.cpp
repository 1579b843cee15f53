// The Accounts list over a device database made with the builder: the type it opens on (asked
// for, or that of the account already chosen), the order and indentation of the accounts, the
// type combo and what it stores, and the account a tap hands to the opener.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_Pickers.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "Pda/records/AP_AccountList.h"
#include "Pda/records/AP_VendorEditor.h"
#include "platform/win/plat_window.h"

namespace {

using namespace plat;
using tovalo::testing::DeviceDbBuilder;
using tovalo::testing::DeviceScreenTest;

// Id of the empty 240 by 268 dialog that the fixture adds for the tests' own main screen.
constexpr uint16_t kMainDialog = 9500;
constexpr int32_t kIncome = 9;
constexpr int32_t kExpense = 7;

class MainScreen : public NX_Frame {
 public:
  MainScreen() : NX_Frame(kMainDialog, false, false) {}
  bool StayOpen() override { return true; }
};

// What the callback saw. The call count is not reset between lists, so a test can open a second
// list and still prove that it reported nothing.
struct Picked {
  int32_t recId = 0;
  std::string name;
  int calls = 0;
};

// Copies the id and the name out of the recordset during the call, so the test can check them
// after the list has closed.
void OnPicked(void* context, NX_Status&, NX_Frame*, NX_Recordset& records) {
  auto* picked = static_cast<Picked*>(context);
  picked->recId = records.FieldById(1101)->GetI32();
  picked->name = records.FieldById(1109)->Text().c_str();
  ++picked->calls;
}

// Builds the database, the current records and a main screen before each test. OpenList then puts
// the list above that screen through the picker slot. The current records and the slot are shared
// beyond the fixture, so the destructor has to clear them.
class AccountListTest : public DeviceScreenTest {
 protected:
  AccountListTest() {
    AddDialogResource(Module(), kMainDialog, NX_HandheldDialog(240, 268, {}));
    AP_AddVendorResources(Module());
    NX_Status status;
    m_control.Init(status, PdaSchema);
    AP_ControlRecord::SetCurrent(&m_control);
    m_db.SetAllPermissions(0x0003);
    m_config.Init(PdaSchema);
    AP_UserConfig::SetCurrent(&m_config);
    const auto type = [](int32_t t) { return std::to_string(t); };
    // The accounts are added out of alphabetical order, so the expected rows show the list's
    // sorting and not the order of insertion.
    m_sales = m_db.AddAccount("Sales", {{"AccountType", type(kIncome)}});
    // Parts is a child of Sales. By its own name it would come before Sales, but by its full name
    // "Sales:Parts" it comes after, and sublevel 1 gives it two leading spaces.
    m_parts = m_db.AddAccount("Parts", {{"AccountType", type(kIncome)},
                                        {"FullName", "Sales:Parts"},
                                        {"Sublevel", "1"}});
    m_consulting = m_db.AddAccount("Consulting", {{"AccountType", type(kIncome)}});
    m_rent = m_db.AddAccount("Rent", {{"AccountType", type(kExpense)}});
    m_office = m_db.AddAccount("Office", {{"AccountType", type(kExpense)}});
    // Neither income nor expense, so this account is expected only under "All".
    m_checking = m_db.AddAccount("Checking", {{"AccountType", "3"}});
    m_main = new MainScreen;
    m_mainAlive = m_main->LifeToken();
    m_main->Create(true);
  }
  ~AccountListTest() override {
    // The frames are held by raw pointer, so the life token is asked before the main screen is
    // touched. Closing the top frame with the close chain on may take the main screen along, hence
    // the second look at the token before Close.
    if (m_mainAlive && *m_mainAlive) {
      NX_Frame::SetCloseChain(true);
      if (NX_Frame* top = NX_Frame::CurrentFrame(); top && top != m_main) top->Close(0);
      NX_Frame::SetCloseChain(false);
      if (*m_mainAlive) m_main->Close(0);
    }
    AP_SetNewPicker(AP_PickerKind::Account, nullptr);
    // Both records are members of the fixture and are about to be destroyed, so the current
    // pointers must not keep their addresses.
    AP_UserConfig::SetCurrent(nullptr);
    AP_ControlRecord::SetCurrent(nullptr);
  }

  // Makes the list by way of the picker slot, as a screen would, and takes its life token before
  // it is opened. Each call replaces m_list and the token, so a loop has to close one list before
  // it opens the next.
  AP_AccountListFrame* OpenList(int32_t preselected, int32_t type) {
    AP_SetNewKindPicker(AP_PickerKind::Account, &AP_NewAccountPicker);
    m_list = static_cast<AP_AccountListFrame*>(
        AP_MakePicker(AP_PickerKind::Account, &m_picked, &OnPicked, preselected, type));
    m_listAlive = m_list->LifeToken();
    m_main->OpenChild(m_list);
    m_driver.PumpUntilIdle();
    return m_list;
  }
  // m_list keeps its old value after the list closes; only this tells whether it may still be
  // used.
  bool ListAlive() const { return m_listAlive && *m_listAlive; }
  // The texts keep their leading spaces, so comparing rows checks the indentation along with the
  // order.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int32_t i = 0; i < m_list->List().ItemCount(); ++i) {
      rows.push_back(m_list->List().GetItemText(i, 0).c_str());
    }
    return rows;
  }
  std::string ShownType() {
    NX_ComboBox& combo = m_list->TypeCombo();
    return combo.GetItemText(combo.GetCurSel()).c_str();
  }

  DeviceDbBuilder m_db;
  AP_ControlRecord m_control;
  AP_UserConfig m_config;
  int32_t m_sales = 0, m_parts = 0, m_consulting = 0, m_rent = 0, m_office = 0, m_checking = 0;
  MainScreen* m_main = nullptr;
  std::shared_ptr<const bool> m_mainAlive;
  AP_AccountListFrame* m_list = nullptr;
  std::shared_ptr<const bool> m_listAlive;
  Picked m_picked;
};

// The type it opens on and the selection, by the preselected account.
TEST_F(AccountListTest, TheListOpensOnTheTypeOfTheChosenAccount) {
  struct Case {
    const char* what;
    int32_t preselected;
    const char* type;
    std::vector<std::string> rows;
    int32_t selected;
  };
  const std::vector<std::string> income = {"Consulting", "Sales", "  Parts"};
  // Every case asks for Income. Rent is of type 7, so its list opens on Expense all the same, with
  // Rent at index 1 after Office. Id 999 matches no account, so the requested type stands and
  // nothing is selected.
  const Case cases[] = {
      {"nothing chosen yet", 0, "Income", income, -1},
      {"an expense account chosen", m_rent, "Expense", {"Office", "Rent"}, 1},
      {"an income sub-account chosen", m_parts, "Income", income, 2},
      {"an unknown account", 999, "Income", income, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenList(c.preselected, kIncome);
    EXPECT_EQ(ShownType(), c.type);
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(m_list->List().SelectedIndex(), c.selected);
    // The focus is in the search edit even when a row is selected.
    EXPECT_EQ(GetFocus(), m_list->GetControl(AP_IDC_ACCTLIST_SEARCH));
    m_list->Close(0);
    m_driver.PumpUntilIdle();
  }
  // The combo holds "All" and the sixteen types.
  OpenList(0, kIncome);
  EXPECT_EQ(m_list->TypeCombo().GetCount(), 17);
  EXPECT_EQ(std::string(m_list->TypeCombo().GetItemText(16).c_str()), "Non Posting");
  EXPECT_EQ(m_list->TypeCombo().GetItemData(16), 16);
}

TEST_F(AccountListTest, TheTypeComboRefiltersAndIsRemembered) {
  OpenList(0, kIncome);
  m_driver.Choose(AP_IDC_ACCTLIST_TYPE, "All");
  // Under "All" the types are mixed in one alphabetical order, and Parts still follows its parent.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Checking", "Consulting", "Office", "Rent", "Sales",
                                              "  Parts"}));
  // "All" is stored as 0, a single type as its own number, so choosing Expense below leaves 7.
  EXPECT_EQ(m_control.GetInt(CTRL_ACCOUNT_FILTER), 0);
  m_driver.Choose(AP_IDC_ACCTLIST_TYPE, "Expense");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Office", "Rent"}));
  EXPECT_EQ(m_control.GetInt(CTRL_ACCOUNT_FILTER), kExpense);
  // The search edit filters nothing.
  m_driver.Type(AP_IDC_ACCTLIST_SEARCH, "Re");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Office", "Rent"}));
}

TEST_F(AccountListTest, ATapHandsTheAccountOverAndCloses) {
  OpenList(m_rent, kExpense);
  // Row 0 is Office while Rent is the preselected row, so the result shows that the tapped account
  // is handed over and not the earlier choice.
  m_driver.TapItem(AP_IDC_ACCTLIST_LIST, 0);
  EXPECT_EQ(m_picked.calls, 1);
  EXPECT_EQ(m_picked.recId, m_office);
  EXPECT_EQ(m_picked.name, "Office");
  EXPECT_FALSE(ListAlive());
  EXPECT_EQ(NX_Frame::CurrentFrame(), m_main);
  // The close picture closes it without a choice.
  OpenList(0, kIncome);
  m_driver.Tap(AP_IDC_ACCTLIST_CLOSE);
  EXPECT_FALSE(ListAlive());
  // Still the one call from the tap above.
  EXPECT_EQ(m_picked.calls, 1);
}

}  // namespace
