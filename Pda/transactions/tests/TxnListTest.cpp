// The five transaction lists over a device database made with the builder, driven as a user
// would: New within the rights, sorting by a tapped title, narrowing by the start of the sort
// column, an editor opened and closed, and the state kept in the Control record.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_MainFrame.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "Pda/transactions/AP_PaymentEditor.h"
#include "Pda/transactions/AP_TxnEditor.h"
#include "Pda/transactions/AP_TxnEditorTables.h"
#include "Pda/transactions/AP_TxnList.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_window.h"
#include "testing/MessageBoxScript.h"

namespace {

using namespace plat;
using tovalo::testing::DeviceDbBuilder;
using tovalo::testing::DeviceScreenTest;
using tovalo::testing::MessageBoxScript;
using tovalo::testing::Origin;

// Drives the list frame of each transaction type through taps, typed text and menu commands, and
// compares rows, windows and stored values. The fixture's constructor fills a device database with
// three transactions, makes its own control record and user config the current ones and opens an
// empty main frame; OpenList then opens a list as its child. Expected ids and texts come from the
// type's AP_TxnListInfo, so one test body serves several types, with branches where payments or
// invoices differ. Frames are held by raw pointers paired with life tokens. Rights and stored list
// values are set before OpenList, since the tests check what a newly opened list makes of them.
constexpr uint16_t kMainDialog = 9500;
constexpr int32_t kCreate = 0x0001;

// An empty frame that serves only as the parent the lists are opened under; its dialog is added to
// the module by the fixture, which has to happen before Create.
class MainScreen : public NX_Frame {
 public:
  MainScreen() : NX_Frame(kMainDialog, false, false) {}
  bool StayOpen() override { return true; }
};

// Payments have a frame set class of their own, and the other types go through AP_NewTxnEditor.
// The casts to AP_PaymentFrameSet and AP_TxnEditor in the New test rely on this split.
AP_TxnFrameSet* NewEditor(AP_TxnType type) {
  if (type == AP_TxnType::Payment) return new AP_PaymentFrameSet;
  return AP_NewTxnEditor(type);
}

class TxnListTest : public DeviceScreenTest, public ::testing::WithParamInterface<AP_TxnType> {
 protected:
  // m_info is a reference into the list's own table, bound from the test parameter before the body
  // runs, so the parameter must be a type that has a list.
  TxnListTest() : m_info(*AP_TxnListInfoFor(GetParam())) {
    AddDialogResource(Module(), kMainDialog, NX_HandheldDialog(240, 268, {}));
    AP_AddTxnEditorDialogs(Module());
    AP_AddTxnListResources(Module());
    AP_AddPaymentResources(Module());
    AP_SetNewTxnEditor(&NewEditor);
    NX_Status status;
    m_control.Init(status, PdaSchema);
    // The current control record and user config are pointers to members of this fixture; both are
    // set before a frame is created, and the destructor clears them again.
    AP_ControlRecord::SetCurrent(&m_control);
    m_db.SetAllPermissions(kCreate);
    m_config.Init(PdaSchema);
    AP_UserConfig::SetCurrent(&m_config);
    const bool vendor = GetParam() == AP_TxnType::PurchaseOrder;
    // Dates, numbers, names and amounts in different orders.
    const char* names[] = {"Smith", "acorn", "Acme"};
    const char* amounts[] = {"30.00", "10.00", "20.00"};
    for (int i = 0; i < 3; ++i) {
      const int32_t party = vendor ? m_db.AddVendor(names[i]) : m_db.AddCustomer(names[i]);
      m_party.push_back(party);
      // The formulas give Smith the newest date, number 101 and 30.00; acorn the middle date, 102
      // and 10.00; Acme the oldest date, 100 and 20.00. So dates ascending give Acme, acorn,
      // Smith; numbers give Acme, Smith, acorn; amounts give acorn, Acme, Smith. Names without
      // regard to case give the same order as dates. m_txn and m_party keep this insertion order,
      // so index 0 is Smith.
      m_txn.push_back(m_db.AddTxn(GetParam(), Origin::kDevice, party, false, {},
                                  {{"TxnDate", std::to_string(1700000000 + 86400 * (2 - i))},
                                   {"RefNumber", std::to_string(100 + (i + 1) % 3)},
                                   {vendor ? "VendorName" : "CustomerName", names[i]},
                                   {Amount(), amounts[i]}}));
    }
    m_main = new MainScreen;
    // The token is shared with the frame and can still be read once the frame is gone, which the
    // raw pointer does not allow.
    m_mainAlive = m_main->LifeToken();
    m_main->Create(true);
  }
  ~TxnListTest() override {
    if (m_mainAlive && *m_mainAlive) {
      // A test may end with a list or an editor still on top. Closing that frame with the chain
      // flag on can take the main screen along, so the token is read again before m_main is used.
      // The flag is static and is switched off again for the next test.
      NX_Frame::SetCloseChain(true);
      if (NX_Frame* top = NX_Frame::CurrentFrame(); top && top != m_main) top->Close(0);
      NX_Frame::SetCloseChain(false);
      if (*m_mainAlive) m_main->Close(0);
    }
    AP_SetNewTxnEditor(nullptr);
    // Cleared here because m_config and m_control are destroyed right after this body, and the
    // current pointers would otherwise outlive them.
    AP_UserConfig::SetCurrent(nullptr);
    AP_ControlRecord::SetCurrent(nullptr);
  }

  bool Payment() const { return GetParam() == AP_TxnType::Payment; }
  // The field the fixture writes the amount to. An invoice has its amount put together from the
  // subtotal and the taxes, so the subtotal alone is enough when no tax is given.
  const char* Amount() const {
    switch (GetParam()) {
      case AP_TxnType::Invoice:
        return "Subtotal";
      default:
        return "TotalAmount";
    }
  }
  // The column of the party's name.
  int32_t NameColumn() const { return Payment() ? 1 : 2; }
  // The amount is the last column, except on the invoice list, where the balance follows it: with
  // six columns that gives 6 - 2 = 4, and for the three columns of payments 3 - 1 = 2.
  int32_t AmountColumn() const { return m_info.ColumnCount() - (GetParam() == AP_TxnType::Invoice ? 2 : 1); }

  // Replaces m_list and its token together, so a test that opens a second list must close the
  // first one before the call. Pumping until idle lets the posted messages of the opening run
  // before the caller looks at the rows.
  AP_TxnListFrame* OpenList() {
    m_list = AP_NewTxnList(GetParam());
    m_listAlive = m_list->LifeToken();
    m_main->OpenChild(m_list);
    m_driver.PumpUntilIdle();
    return m_list;
  }
  bool ListAlive() const { return m_listAlive && *m_listAlive; }
  std::string LookForText() {
    char text[64] = {};
    GetWindowText(m_list->GetControl(m_info.lookForId), text, sizeof text);
    return text;
  }
  bool LookForShown() { return IsWindowVisible(m_list->GetControl(m_info.lookForId)); }

  // Calls the list's static cell callback directly with the frame as its context, so the text is
  // what the grid would be given, without any drawing.
  std::string Cell(int32_t row, int32_t column) {
    NX_String text;
    int32_t hasText = 1;
    AP_TxnListFrame::CellText(m_list, text, &m_list->Grid(), row, column, NX_TABLE_CELL_TEXT,
                              &hasText);
    return text.c_str();
  }
  // The name column of every row.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int32_t row = 0; row < m_list->Grid().GetRowCount(); ++row) {
      names.push_back(Cell(row, NameColumn()));
    }
    return names;
  }

  const AP_TxnListInfo& m_info;
  DeviceDbBuilder m_db;
  AP_ControlRecord m_control;
  AP_UserConfig m_config;
  std::vector<int32_t> m_party, m_txn;
  MainScreen* m_main = nullptr;
  std::shared_ptr<const bool> m_mainAlive;
  AP_TxnListFrame* m_list = nullptr;
  std::shared_ptr<const bool> m_listAlive;
};

// The right is tested twice: New is hidden without it, and the command sent from the menu is still
// refused with the type's message, so hiding the button is not the only guard.
TEST_P(TxnListTest, NewNeedsTheCreateRight) {
  m_config.SetInt(AP_TxnPermissionField(GetParam()), 0);
  OpenList();
  EXPECT_FALSE(IsWindowVisible(m_list->GetControl(m_info.newId)));
  {
    MessageBoxScript boxes;
    boxes.Expect("Tovalo Msg", m_info.noCreateText, IDOK);
    m_driver.MenuCommand(static_cast<uint32_t>(m_info.newId));
  }
  EXPECT_EQ(NX_Frame::CurrentFrame(), m_list);
  // The first list is closed before the right is given back, and the second one is opened
  // afterwards so that it reads the new value.
  m_list->Close(0);
  m_driver.PumpUntilIdle();
  m_config.SetInt(AP_TxnPermissionField(GetParam()), kCreate);
  OpenList();
  ASSERT_TRUE(IsWindowVisible(m_list->GetControl(m_info.newId)));
  m_driver.Tap(m_info.newId);
  m_driver.PumpUntilIdle();
  NX_Frame* top = NX_Frame::CurrentFrame();
  // The class is checked before the static_cast below, which would otherwise be undefined for a
  // frame that is not an editor page.
  ASSERT_TRUE(top && top->IsA(AP_TxnPage::ClassName()));
  AP_TxnFrameSet* editor = static_cast<AP_TxnPage*>(top)->GetTxnFrameSet();
  EXPECT_TRUE(editor->IsNew());
  // No customer given: the user picks one.
  const bool fixed = Payment() ? static_cast<AP_PaymentFrameSet*>(editor)->FixedParty()
                               : static_cast<AP_TxnEditor*>(editor)->FixedParty();
  EXPECT_FALSE(fixed);
  // The list gives up its window while the editor is open, but the frame object stays; m_list may
  // still be used here.
  EXPECT_EQ(m_list->GetHwnd(), 0u);
}

TEST_P(TxnListTest, TitlesSortAndTheLookForTextNarrowsByTheStartOfTheSortColumn) {
  OpenList();
  // The type's default order: numbers (payments: dates, oldest first).
  EXPECT_EQ(m_control.GetInt(m_info.ctrlSort), m_info.defaultSort);
  EXPECT_EQ(Names(), Payment() ? (std::vector<std::string>{"Acme", "acorn", "Smith"})
                               : (std::vector<std::string>{"Acme", "Smith", "acorn"}));
  // The look-for box belongs to sort columns that can be matched by their start. A date is not one
  // of them, so payments, which start by date, open without the box.
  EXPECT_EQ(LookForShown(), !Payment());
  m_driver.TapHeader(m_info.listId, 0);  // date
  EXPECT_FALSE(LookForShown());
  EXPECT_EQ(Names(), (std::vector<std::string>{"Acme", "acorn", "Smith"}));
  m_driver.TapHeader(m_info.listId, NameColumn());
  ASSERT_TRUE(LookForShown());
  EXPECT_EQ(GetFocus(), m_list->GetControl(m_info.lookForId));
  EXPECT_EQ(LookForText(), "");
  EXPECT_EQ(Names().size(), 3u);
  struct Case {
    const char* text;
    std::vector<std::string> names;
  };
  // Matching ignores case and is tied to the start of the name: "cme" does not find Acme. The
  // percent sign is an ordinary character, not a wildcard, so it finds nothing.
  const Case cases[] = {{"ac", {"Acme", "acorn"}}, {"AC", {"Acme", "acorn"}},
                        {"Acm", {"Acme"}},         {"cme", {}},
                        {"%", {}},                 {"", {"Acme", "acorn", "Smith"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (*c.text) {
      m_driver.Type(m_info.lookForId, c.text);
    } else {  // the text deleted
      SetWindowText(m_list->GetControl(m_info.lookForId), "");
      // Setting the text directly is followed by the box's command sent by hand, so that the list
      // reads the now empty text and shows the three rows again.
      m_list->OnCommand(static_cast<WPARAM>(m_info.lookForId));
    }
    std::vector<std::string> names = Names();
    // Both sides are sorted because this loop checks which rows are left, not their order.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = c.names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
  }
  // Leaves Smith alone in the list, so the three rows counted after the next tap show that the
  // filter was dropped and not only the text.
  m_driver.Type(m_info.lookForId, "sm");
  // A title tap empties the look-for text and lists every row again.
  m_driver.TapHeader(m_info.listId, AmountColumn());
  EXPECT_EQ(LookForText(), "");
  EXPECT_EQ(Names().size(), 3u);
  if (Payment()) {
    // Its amounts do not sort: the customer order stays, the box with it.
    EXPECT_TRUE(LookForShown());
    EXPECT_EQ(m_control.GetInt(m_info.ctrlSort), 8911);
  } else {
    EXPECT_FALSE(LookForShown());
    EXPECT_EQ(Names(), (std::vector<std::string>{"acorn", "Acme", "Smith"}));
  }
}

TEST_P(TxnListTest, AnOpenedRowComesBackSelectedUnderTheSameSort) {
  OpenList();
  m_driver.TapHeader(m_info.listId, NameColumn());
  const std::vector<std::string> names = Names();
  const int32_t smith =
      static_cast<int32_t>(std::find(names.begin(), names.end(), "Smith") - names.begin());
  // If Smith were missing, find would return the end and the index would be 3, so this stops the
  // test before a row that does not exist is tapped.
  ASSERT_LT(smith, 3);
  m_driver.TapItem(m_info.listId, smith, 0);
  m_driver.PumpUntilIdle();
  NX_Frame* top = NX_Frame::CurrentFrame();
  ASSERT_TRUE(top && top->IsA(AP_TxnPage::ClassName()));
  EXPECT_EQ(m_list->GetHwnd(), 0u);
  EXPECT_EQ(m_control.GetInt(m_info.ctrlLastOpened), m_txn[0]);  // Smith
  AP_TxnFrameSet* editor = static_cast<AP_TxnPage*>(top)->GetTxnFrameSet();
  EXPECT_FALSE(editor->IsNew());
  NX_Status status;
  editor->ClosePages(status);
  m_driver.PumpUntilIdle();
  ASSERT_TRUE(ListAlive());
  EXPECT_EQ(NX_Frame::CurrentFrame(), m_list);
  // The fields array is indexed by column number, so the same index serves both the sort field and
  // the grid's sort column.
  EXPECT_EQ(m_list->SortField(), m_info.fields[NameColumn()].sortField);
  EXPECT_EQ(m_list->Grid().GetCurrentRow(), smith);
  EXPECT_EQ(m_list->Grid().GetSortColumn(), NameColumn());
  EXPECT_TRUE(LookForShown());
}

TEST_P(TxnListTest, WidthsAndTheFirstColumnSurviveANewList) {
  OpenList();
  m_driver.DragColumn(m_info.listId, 1, 77);
  m_list->Grid().SetFirstColumn(1);
  m_list->Close(0);
  m_driver.PumpUntilIdle();
  NX_String widths;
  m_control.GetString(widths, m_info.ctrlWidths);
  // The commas on both sides make sure that 77 is a whole entry of the stored text and not part of
  // a number such as 177.
  EXPECT_NE(std::string(widths.c_str()).find(",77,"), std::string::npos) << widths.c_str();
  if (GetParam() == AP_TxnType::CreditMemo) {
    EXPECT_NE(std::string(widths.c_str()).find("Amount ,"), std::string::npos);
  }
  EXPECT_EQ(m_control.GetInt(m_info.ctrlFirstColumn), 1);
  // A new frame object is opened here, so the width and first column it shows can only come from
  // the control record.
  OpenList();
  EXPECT_EQ(m_list->Grid().GetColumns()[1].width, 77);
  EXPECT_EQ(m_list->Grid().GetFirstColumn(), 1);
}

TEST_P(TxnListTest, AnUnknownStoredSortStartsByTheDefault) {
  m_control.SetInt(m_info.ctrlSort, 12345);
  OpenList();
  // The bad value is also replaced in the record, not just ignored for this one list.
  EXPECT_EQ(m_control.GetInt(m_info.ctrlSort), m_info.defaultSort);
  EXPECT_EQ(Names().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Lists, TxnListTest,
                         ::testing::Values(AP_TxnType::CreditMemo, AP_TxnType::Estimate,
                                           AP_TxnType::Invoice, AP_TxnType::PurchaseOrder,
                                           AP_TxnType::Payment),
                         [](const ::testing::TestParamInfo<AP_TxnType>& param) {
                           // The suffix of a parameterized test name may not hold spaces or
                           // punctuation, so the number of the type is used.
                           return std::to_string(static_cast<int32_t>(param.param));
                         });

// A separate suite, so that these tests are instantiated for two types only. Each of them skips
// the type it is not about.
class TxnListOneTypeTest : public TxnListTest {};

TEST_P(TxnListOneTypeTest, TheInvoiceAmountHoldsBothTaxesAndItsBalanceDoesNotSort) {
  if (GetParam() != AP_TxnType::Invoice) GTEST_SKIP();
  const int32_t taxed = m_db.AddTxn(AP_TxnType::Invoice, Origin::kDevice, m_party[0], false, {},
                                    {{"RefNumber", "1"},
                                     {"Subtotal", "100.00"},
                                     {"Tax1Total", "7.50"},
                                     {"Tax2Total", "2.25"},
                                     {"BalanceRemaining", "40.5"}});
  // Marking the new invoice as the last opened makes the list select it, so the test finds its row
  // without knowing where the sort puts it.
  m_control.SetInt(m_info.ctrlLastOpened, taxed);
  OpenList();
  const int32_t row = m_list->Grid().GetCurrentRow();
  EXPECT_EQ(Cell(row, 1), "1");
  // 100.00 + 7.50 + 2.25 = 109.75; the balance, stored as 40.5, is shown with two decimals.
  EXPECT_EQ(Cell(row, 4), "109.75");
  EXPECT_EQ(Cell(row, 5), "40.50");
  // A tap on the balance title leaves the number sort as it was, along with its column and the
  // look-for box.
  m_driver.TapHeader(m_info.listId, 5);
  EXPECT_EQ(m_control.GetInt(m_info.ctrlSort), 8119);
  EXPECT_EQ(m_list->Grid().GetSortColumn(), 1);
  EXPECT_TRUE(LookForShown());
}

TEST_P(TxnListOneTypeTest, PaymentsStartByDateWithTwoDecimalAmountsAndDefaultWidths) {
  if (GetParam() != AP_TxnType::Payment) GTEST_SKIP();
  // This date is later than the fixture's newest, 1700172800, so the payment lands in the last
  // row, 3, while row 0 stays Acme with 20.00.
  m_db.AddTxn(AP_TxnType::Payment, Origin::kDevice, m_party[0], false, {},
              {{"TxnDate", "1800000000"}, {"TotalAmount", "-3.5"}});
  OpenList();
  EXPECT_EQ(m_list->Grid().GetSortColumn(), 0);
  EXPECT_EQ(Cell(3, 2), "-3.50");
  EXPECT_EQ(Cell(0, 2), "20.00");
  const std::vector<NX_TableColumn>& columns = m_list->Grid().GetColumns();
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[0].width, 50);
  EXPECT_EQ(columns[1].width, 100);
  EXPECT_EQ(columns[2].width, 50);
}

TEST_P(TxnListOneTypeTest, TheListsPassTheResourceCheckAndAreTheMainWindowsTiles) {
  if (GetParam() != AP_TxnType::Invoice) GTEST_SKIP();
  AP_RegisterTxnListScreens();
  const plat::HINSTANCE module = plat::CreateResourceModule("TxnListCheck");
  AP_AddResources(module);
  int32_t lists = 0;
  for (const NX_ScreenInfo& screen : AP_Screens()) {
    if (screen.name.find("ListFrame") != std::string::npos) ++lists;
  }
  // Without this count the loop below could pass simply because no list screen was registered.
  EXPECT_GE(lists, 5);
  for (const std::string& finding : NX_CheckScreens(module, AP_Screens())) {
    // Findings about other screens are passed over; only those that name a list frame fail the
    // test.
    EXPECT_EQ(finding.find("ListFrame"), std::string::npos) << finding;
  }
  int32_t count = 0;
  const AP_MainCommand* commands = AP_MainCommands(&count);
  for (const uint32_t tile : {1693u, 1524u, 1427u, 1597u, 40119u}) {
    bool found = false;
    for (int32_t i = 0; i < count; ++i) found = found || commands[i].command == tile;
    EXPECT_TRUE(found) << tile;
  }
}

INSTANTIATE_TEST_SUITE_P(Lists, TxnListOneTypeTest,
                         ::testing::Values(AP_TxnType::Invoice, AP_TxnType::Payment),
                         [](const ::testing::TestParamInfo<AP_TxnType>& param) {
                           return std::to_string(static_cast<int32_t>(param.param));
                         });

}  // namespace
