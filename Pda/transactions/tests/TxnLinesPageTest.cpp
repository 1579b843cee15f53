// The lines pages of the four transaction editors, driven through the page's commands and its
// table's callback over device databases made with the builder: the item choice (customer
// check, modes, refusals by type, groups, Cancel, Remove, Undo), scans, totals and their texts,
// the table position, Receive Payment and the estimate's markup.
//
// The items list and the payment editor are stand-ins filled into their slots: the list notes
// what it was asked and the test chooses the item; the payment editor notes its preset amount.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "Pda/core/AP_ItemFinder.h"
#include "Pda/core/AP_Pickers.h"
#include "Pda/transactions/AP_TxnLineFrame.h"
#include "Pda/transactions/AP_TxnLinesPage.h"
#include "Pda/transactions/tests/TxnEditorTesting.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_menu.h"

namespace {

using namespace tovalo::testing;
using tovalo::testing::MessageBoxScript;

// The record of the last opening of the items list. NewItemPicker fills it, Choose uses it up, and
// the fixture resets it with `g_items = {}` before each test. The callback and context are the
// page's own, so choosing an item here runs the same page code as a choice in a real list.
struct ItemPickerStandIn {
  int opened = 0;
  int32_t preselected = 0;
  int32_t preselectedKind = 0;
  int32_t kindFilter = 0;
  void* context = nullptr;
  AP_PickCallback callback = nullptr;

  // Chooses the item of the kind as the list would: the finder stands on it.
  void Choose(ItemKind kind, int32_t recId) {
    // The callback is cleared once used, so a second Choose without a new opening stops here. The
    // assertion leaves only this function; the test itself goes on.
    ASSERT_NE(callback, nullptr);
    AP_ItemFinder finder;
    NX_Status status;
    ASSERT_TRUE(finder.OpenDefault(status));
    // The kind comes first because a record id is unique only within its item table. With the
    // finder on another kind, FindRecId could find a different item with the same number.
    finder.SelectItemType(static_cast<int32_t>(kind));
    ASSERT_TRUE(finder.FindRecId(status, recId));
    // The callback is copied and cleared before it is called. If the call opened the list again,
    // NewItemPicker would store a new callback, and clearing afterwards would wipe it out.
    const AP_PickCallback call = callback;
    callback = nullptr;
    // The finder is a local of Choose, so the page has to take what it needs from it before the
    // callback returns.
    call(context, status, nullptr, finder);
  }
};
ItemPickerStandIn g_items;

// Goes into the slot set by AP_SetNewItemPicker, with the signature the slot wants. No frame is
// returned, so no window ever closes over the page. Tests that need what follows the closing of
// the list call the page's OnActivate themselves.
NX_Frame* NewItemPicker(void* context, AP_PickCallback callback, int32_t kind,
                        int32_t preselectedKind, int32_t preselected) {
  ++g_items.opened;
  g_items.context = context;
  g_items.callback = callback;
  g_items.preselected = preselected;
  g_items.preselectedKind = preselectedKind;
  g_items.kindFilter = kind;
  return nullptr;  // nothing to show: the test chooses
}

int g_payments = 0;
double g_presetAmount = 0;
int32_t g_paymentCustomer = 0;
// Notes the payment it is opened for; it has no pages, so nothing is shown.
class PaymentStandIn : public AP_TxnFrameSet {
 public:
  PaymentStandIn() : AP_TxnFrameSet(0, false) {}
  int32_t NewRecId() override { return 0; }
  void OpenTxn(NX_Status&, int32_t customerRecId, int32_t) override {
    g_paymentCustomer = customerRecId;
  }
};
// Notes the amount when the editor is made, before OpenTxn gives it a customer. The new object
// goes to the caller; the tests keep no pointer to it and read only the globals.
AP_TxnFrameSet* NewPaymentEditor(double amount) {
  ++g_payments;
  g_presetAmount = amount;
  return new PaymentStandIn();
}

// The ids of a type's page, as the dialogs carry them.
struct PageIds {
  // IdsOf fills these by position, so the order here must match its lists. The numbers give no
  // hint of a mix-up: the credit memo has its total at 1730 and tax at 1731, while the invoice has
  // its total at 1464 and tax at 1463. A tax of 0 means that the page has no tax control, and the
  // tests then skip that check.
  uint16_t add, insert, remove, undo, total, tax, label;
};
PageIds IdsOf(AP_TxnType type) {
  switch (type) {
    case AP_TxnType::CreditMemo:
      return {1719, 1720, 1727, 1717, 1730, 1731, 1733};
    case AP_TxnType::Estimate:
      return {1548, 1549, 1550, 1544, 1553, 1554, 1552};
    case AP_TxnType::Invoice:
      return {1453, 1454, 1461, 1451, 1464, 1463, 1465};
    default:
      return {1617, 1616, 1622, 1627, 1625, 0, 1628};
  }
}

// Completes the refusal box's text, article included: for the estimate RefusalText gives "Can't
// add that item to an Estimate."
const char* ArticleOf(AP_TxnType type) {
  switch (type) {
    case AP_TxnType::CreditMemo:
      return "a Credit Memo";
    case AP_TxnType::Estimate:
      return "an Estimate";
    case AP_TxnType::Invoice:
      return "an Invoice";
    default:
      return "a Purchase Order";
  }
}

class TxnLinesPageTest : public TxnEditorTest {
 protected:
  TxnLinesPageTest() : m_ids(IdsOf(GetParam())) {
    // The notes are globals that outlive a test, so they are cleared before the slots are filled.
    // A count left by the test before would make checks such as "opened once" fail.
    g_items = {};
    g_payments = 0;
    g_presetAmount = 0;
    g_paymentCustomer = 0;
    AP_SetNewItemPicker(&NewItemPicker);
    AP_SetNewPaymentEditor(&NewPaymentEditor);
    // Both descriptions are the same, so a test can expect "widget" whichever one the type takes.
    // The price 4.10 and the cost 2.00 differ on purpose, so that a total shows which was used:
    // three pieces make 12.30 or 6.00.
    m_widget = m_db.AddItem(ItemKind::Item, "Widget",
                            {{"SalesDesc", "widget"}, {"PurchaseDesc", "widget"},
                             {"SalesPrice", "4.10"}, {"PurchaseCost", "2.00"}});
  }
  ~TxnLinesPageTest() override {
    // A line editor left open (a scan opens one) closes before the editor does.
    if (m_editor && Page() && Page()->GetChildFrame()) {
      // This destructor runs before the base fixture's, which closes the editor's pages. Pumping
      // afterwards lets messages that the closing posted be handled while the page still exists.
      Page()->GetChildFrame()->Close(0);
      m_driver.PumpUntilIdle();
    }
    AP_SetNewItemPicker(nullptr);
    AP_SetNewPaymentEditor(nullptr);
  }

  // Opens the transaction (0: a new one for the party) on its lines page.
  AP_TxnLinesPage* OpenLines(int32_t party, int32_t recId) {
    // A party of -1 with a record id opens a stored transaction; -1 with 0 opens a new one that
    // has no customer yet.
    Open(party, recId);
    // Page 1 is the lines page and page 0 the one before it. The result is null when another page,
    // or none, is shown, so callers assert it before use.
    m_editor->ShowPage(1);
    m_driver.PumpUntilIdle();
    return Page();
  }
  // Looks the page up afresh on each call. The class is checked before the cast, so the result is
  // null on the other page and after ClosePages. Tests that close or switch pages use this, or
  // OpenLines again, rather than a pointer taken earlier.
  AP_TxnLinesPage* Page() {
    NX_FramePage* page = m_editor->CurrentPage();
    return page && page->IsA(AP_TxnLinesPage::ClassName()) ? static_cast<AP_TxnLinesPage*>(page)
                                                           : nullptr;
  }
  // Counts the rows of the open document, not those stored in the database nor those the table
  // displays. The undo test compares this count with the table's own.
  int32_t Rows() {
    NX_Status status;
    return m_editor->Document()->Lines()->GetCount(status);
  }
  std::string Row(int32_t row, const char* name) {
    NX_RowBufferRecordset* lines = m_editor->Document()->Lines();
    NX_Status status;
    const NX_FieldValue* value =
        lines->FieldAt(status, row, lines->GetSchemaTable()->FindFieldByName(name));
    return value ? value->Text().c_str() : "<none>";
  }
  std::string Shown(uint16_t id) { return m_editor->CurrentPage()->GetControlText(id).c_str(); }
  // Calls the table's callback directly with a notification code, as the table would on a tap. No
  // mouse message is sent, so the row and column need not be visible or hit by a point.
  void Tap(int32_t row, int32_t column, int32_t code) {
    NX_String text;
    int32_t has = 1;
    AP_TxnLinesPage::Callback(Page(), text, &Page()->Table(), row, column, code, &has);
  }
  // Asks the callback for a cell's text as the table does when it draws. The text starts empty, so
  // a cell for which the callback writes nothing comes back as "".
  std::string CellText(int32_t row, int32_t column) {
    NX_String text;
    int32_t has = 1;
    AP_TxnLinesPage::Callback(Page(), text, &Page()->Table(), row, column, NX_TABLE_CELL_TEXT,
                              &has);
    return text.c_str();
  }
  bool Customer() const { return GetParam() != AP_TxnType::PurchaseOrder; }
  // Runs the command in the page directly, then pumps so that whatever it posted is handled as
  // well. The way from a real control or menu entry to the command is covered by
  // TheLinesCommandsReachTheirOperationsFromTheirControlsAndMenus.
  void Command(uint16_t id) {
    Page()->OnCommand(id);
    m_driver.PumpUntilIdle();
  }
  std::string RefusalText() const {
    return std::string("Can't add that item to ") + ArticleOf(GetParam()) + ".";
  }

  PageIds m_ids;
  int32_t m_widget = 0;
};

// A new transaction without a customer must stop before the items list is opened, not after a
// choice: the list's count stays 0 as well as the rows.
TEST_P(TxnLinesPageTest, AddWithoutACustomerShowsTheBoxAndAddsNothing) {
  if (!Customer()) GTEST_SKIP() << "a purchase order needs no customer to add lines";
  AP_TxnLinesPage* page = OpenLines(-1, 0);
  ASSERT_NE(page, nullptr);
  MessageBoxScript boxes;
  boxes.Expect("Customer Not Selected",
               "You need to select a Customer\nbefore adding lines.\n\nTax is calculated using "
               "the\nCustomer's taxation setting.",
               IDOK);
  // The expected box is scripted before this because the box asks for its answer while the command
  // runs. Pending at 0 afterwards proves that it was shown.
  Command(m_ids.add);
  EXPECT_EQ(boxes.Pending(), 0U);
  EXPECT_EQ(g_items.opened, 0);
  EXPECT_EQ(Rows(), 0);
}

// Walks through the insert modes on one transaction: 1 add, 2 insert and 3 replace while the list
// is open, 4 after an added item, 5 after a replaced one, and 0 once the line editor has closed.
// The rows go from 2 to 3 by Add, to 4 by Insert, stay at 4 by the replacement and reach 5 by the
// tap on the blank row.
TEST_P(TxnLinesPageTest, AddInsertAndReplaceEachPutTheItemWhereTheModeSays) {
  const int32_t recId = AddTxn(Origin::kDevice, false);  // lines "a" and "b"
  AP_TxnLinesPage* page = OpenLines(-1, recId);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(Rows(), 2);

  // Add appends (mode 1, then 4 once chosen); the line editor is asked for on the new row.
  Command(m_ids.add);
  EXPECT_EQ(page->LineInsertMode(), 1);
  ASSERT_EQ(g_items.opened, 1);
  // An added line has no item to stand on, so the list gets -1. A replaced line passes its own
  // item reference, which is 0 when it has none.
  EXPECT_EQ(g_items.preselected, -1);
  g_items.Choose(ItemKind::Item, m_widget);
  EXPECT_EQ(page->LineInsertMode(), 4);
  EXPECT_EQ(Rows(), 3);
  EXPECT_EQ(Row(2, "Desc"), "widget");
  EXPECT_EQ(Row(0, "Desc"), "a");
  // The test reports the line editor's result itself. 0 keeps the line, 1 is Cancel and 2 is
  // Delete; the page decides by its mode what Cancel has to undo.
  page->OnLineEditorClosed(0);
  EXPECT_EQ(page->LineInsertMode(), 0);

  // Insert puts the item before the current row.
  page->Table().SelectCell(1, 1);
  Command(m_ids.insert);
  EXPECT_EQ(page->LineInsertMode(), 2);
  // The current row is 1, line "b". The new row takes index 1 and "b" moves to 2, while "a" stays
  // where it was.
  g_items.Choose(ItemKind::Item, m_widget);
  ASSERT_EQ(Rows(), 4);
  EXPECT_EQ(Row(0, "Desc"), "a");
  EXPECT_EQ(Row(1, "Desc"), "widget");
  EXPECT_EQ(Row(2, "Desc"), "b");
  page->OnLineEditorClosed(0);

  // A tap on a line's Item cell replaces that line's item in place (3, then 5), count kept, with
  // the kind filter of the type; Cancel after a replacement keeps the line.
  page->Table().SelectCell(0, 0);
  Tap(0, 0, NX_TABLE_TAP_KIND1);
  EXPECT_EQ(page->LineInsertMode(), 3);
  EXPECT_EQ(g_items.preselected, 0);  // line "a" has no item
  // Record ids are counted per item table: the line's kind goes with the id.
  EXPECT_EQ(g_items.preselectedKind, 1);
  // Only the estimate and the invoice hand the line's kind to the list as a filter, so that a
  // replacement stays within the kind. The credit memo and the purchase order pass 0.
  const bool filtered = GetParam() == AP_TxnType::Estimate || GetParam() == AP_TxnType::Invoice;
  EXPECT_EQ(g_items.kindFilter, filtered ? 1 : 0);
  g_items.Choose(ItemKind::Item, m_widget);
  EXPECT_EQ(page->LineInsertMode(), 5);
  ASSERT_EQ(Rows(), 4);
  EXPECT_EQ(Row(0, "Desc"), "widget");
  EXPECT_EQ(Row(0, "ItemRef_RecId"), std::to_string(m_widget));
  // Mode 5 is what makes this Cancel harmless. After an add, in mode 4, the same result removes
  // the row; a replacement added none, so removing one would lose a line that was there before.
  page->OnLineEditorClosed(1);
  EXPECT_EQ(Rows(), 4);
  EXPECT_EQ(Row(0, "Desc"), "widget");

  // A tap on the blank row appends.
  Tap(4, 0, NX_TABLE_TAP_KIND1);
  // With 4 rows the blank row has index 4, one past the last line. The same tap that replaces on a
  // line therefore adds here, and the mode is 1 rather than 3.
  EXPECT_EQ(page->LineInsertMode(), 1);
  g_items.Choose(ItemKind::Item, m_widget);
  EXPECT_EQ(Rows(), 5);
  // The Item cell shows the item's name.
  EXPECT_EQ(CellText(4, 0), "Widget");
}

// Runs each kind of item through Add and compares the outcome with the table below. A refusal is
// decided in the list's callback, after the choice, so the list does open for kinds that are then
// refused.
TEST_P(TxnLinesPageTest, TheRefusalTableOfTheTypes) {
  const int32_t salesTax = m_db.AddItem(ItemKind::ItemSalesTax, "GST");
  const int32_t payment = m_db.AddItem(ItemKind::ItemPayment, "Deposit");
  const int32_t discount = m_db.AddItem(ItemKind::ItemDiscount, "Promo");
  const int32_t service =
      m_db.AddItem(ItemKind::ItemService, "Rush", {{"PriceOrPercent", "1"}, {"PricePercent", "5"}});
  struct Case {
    ItemKind kind;
    int32_t recId;
    // The columns must stay in the order of the index computed below. For the invoice the index is
    // 2, so the payment row gives true: one more row, mode 4 and no box. For the other three the
    // same row gives false and the box is expected.
    bool taken[4];  // credit memo, estimate, invoice, purchase order
  };
  const Case cases[] = {
      {ItemKind::ItemSalesTax, salesTax, {false, false, false, false}},
      {ItemKind::ItemPayment, payment, {false, false, true, false}},
      {ItemKind::ItemDiscount, discount, {true, true, true, false}},
      {ItemKind::ItemService, service, {true, true, true, false}},
      {ItemKind::Item, m_widget, {true, true, true, true}},
  };
  const int32_t recId = AddTxn(Origin::kDevice, false, {}, {});
  AP_TxnLinesPage* page = OpenLines(-1, recId);
  ASSERT_NE(page, nullptr);
  const int type = static_cast<int>(GetParam() == AP_TxnType::CreditMemo  ? 0
                                    : GetParam() == AP_TxnType::Estimate   ? 1
                                    : GetParam() == AP_TxnType::Invoice    ? 2
                                                                           : 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const int32_t before = Rows();
    Command(m_ids.add);
    MessageBoxScript boxes;
    // Scripted only for refused kinds, and between opening the list and choosing, since the box
    // comes from the choice.
    if (!c.taken[type]) boxes.Expect("Invalid Item Selected", RefusalText(), IDOK);
    g_items.Choose(c.kind, c.recId);
    EXPECT_EQ(boxes.Pending(), 0U);
    EXPECT_EQ(Rows(), before + (c.taken[type] ? 1 : 0));
    // A refusal leaves the mode as it was (1); an accepted item sets 4.
    EXPECT_EQ(page->LineInsertMode(), c.taken[type] ? 4 : 1);
    // Ends the round as the line editor's OK would, so that the next kind starts from a closed
    // editor and not from mode 4.
    page->OnLineEditorClosed(0);
  }
}

// A group is one choice but several rows. Cancel has to take back all the rows of that choice, so
// the page keeps their number in RowsAdded.
TEST_P(TxnLinesPageTest, CancelRightAfterAGroupRemovesAllItsRowsAndDeleteRemovesALine) {
  const int32_t labour = m_db.AddItem(ItemKind::ItemService, "Labour", {{"Desc", "labour"}});
  const int32_t group = m_db.AddItemGroup(
      "Kit", {{ItemKind::Item, m_widget, "2"}, {ItemKind::ItemService, labour, "1"}});
  const int32_t recId = AddTxn(Origin::kDevice, false);
  AP_TxnLinesPage* page = OpenLines(-1, recId);
  ASSERT_NE(page, nullptr);
  Command(m_ids.add);
  g_items.Choose(ItemKind::ItemGroup, group);
  EXPECT_EQ(Rows(), 5);  // two lines, the group line and its two members
  EXPECT_EQ(page->RowsAdded(), 3);
  // Cancel takes away the 3 rows of the group from 5, which leaves "a" and "b". Removing only the
  // current row would leave 4, with parts of the group still there.
  page->OnLineEditorClosed(1);
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(Row(0, "Desc"), "a");
  EXPECT_EQ(Row(1, "Desc"), "b");
  EXPECT_EQ(page->LineInsertMode(), 0);

  // Delete in the line editor removes the current line.
  page->Table().SelectCell(0, 1);
  // Delete works on the current row whatever was added before. Row 0 is "a", so "b" moves up to
  // index 0.
  page->OnLineEditorClosed(2);
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Row(0, "Desc"), "b");
}

// A printed transaction is locked, as the fixture does not grant kEditPrinted. Each command must
// show its box and leave both the rows and the items list alone.
TEST_P(TxnLinesPageTest, ALockedTransactionRefusesAddInsertAndRemove) {
  const int32_t recId = AddTxn(Origin::kDevice, true);  // printed
  AP_TxnLinesPage* page = OpenLines(-1, recId);
  ASSERT_NE(page, nullptr);
  const bool invoice = GetParam() == AP_TxnType::Invoice;
  const std::string name = AP_TxnEditorInfoFor(GetParam())->name;
  for (const uint16_t id : {m_ids.add, m_ids.insert}) {
    MessageBoxScript boxes;
    if (invoice) {
      // The invoice has its own title here. This form of Expect names no text, so only the title
      // is given; the other types are held to the full text with their name in it.
      boxes.Expect("Editing/Printing not allowed", IDOK);
    } else {
      boxes.Expect("Editing not allowed",
                   "This " + name + " has been printed or has already been sent to QuickBooks.",
                   IDOK);
    }
    Command(id);
    EXPECT_EQ(boxes.Pending(), 0U);
  }
  {
    MessageBoxScript boxes;
    // Remove shows the same title for all four types, unlike Add and Insert above.
    boxes.Expect("Editing/Printing not allowed", IDOK);
    page->Table().SelectCell(0, 1);
    Command(m_ids.remove);
    EXPECT_EQ(boxes.Pending(), 0U);
  }
  EXPECT_EQ(g_items.opened, 0);
  EXPECT_EQ(Rows(), 2);
}

TEST_P(TxnLinesPageTest, ScansAddTheItemOrShowTheirBox) {
  const int32_t recId = AddTxn(Origin::kDevice, false);
  AP_TxnLinesPage* page = OpenLines(-1, recId);
  ASSERT_NE(page, nullptr);
  AP_ItemFinder finder;
  NX_Status status;
  ASSERT_TRUE(finder.OpenDefault(status));
  finder.SelectItemType(static_cast<int32_t>(ItemKind::Item));
  ASSERT_TRUE(finder.FindRecId(status, m_widget));
  // A scan brings its own finder, already standing on the item, so the items list is not opened.
  // From there it follows the path of Add: the row is appended and the mode ends at 4.
  page->AddScannedItem(status, finder);
  EXPECT_TRUE(status.IsGood());
  EXPECT_EQ(Rows(), 3);
  EXPECT_EQ(Row(2, "Desc"), "widget");
  EXPECT_EQ(page->LineInsertMode(), 4);

  // A refused item shows the box, adds nothing, and the mode stays 1.
  const int32_t salesTax = m_db.AddItem(ItemKind::ItemSalesTax, "GST");
  // The same finder is moved to another item table, again kind first and record id second.
  finder.SelectItemType(static_cast<int32_t>(ItemKind::ItemSalesTax));
  ASSERT_TRUE(finder.FindRecId(status, salesTax));
  MessageBoxScript boxes;
  boxes.Expect("Invalid Item Selected", RefusalText(), IDOK);
  page->AddScannedItem(status, finder);
  EXPECT_EQ(boxes.Pending(), 0U);
  EXPECT_EQ(Rows(), 3);
  // The scan before left the mode at 4. Finding 1 here shows that each scan starts as a new add
  // and that the refusal stops it before the step that sets 4.
  EXPECT_EQ(page->LineInsertMode(), 1);
}

// The scan meets the same lock as the Add button, with the same title for each type, although it
// never goes through the Add command.
TEST_P(TxnLinesPageTest, AScanOnALockedTransactionAddsNothing) {
  const int32_t recId = AddTxn(Origin::kDevice, true);
  AP_TxnLinesPage* page = OpenLines(-1, recId);
  ASSERT_NE(page, nullptr);
  AP_ItemFinder finder;
  NX_Status status;
  ASSERT_TRUE(finder.OpenDefault(status));
  finder.SelectItemType(static_cast<int32_t>(ItemKind::Item));
  ASSERT_TRUE(finder.FindRecId(status, m_widget));
  MessageBoxScript boxes;
  boxes.Expect(GetParam() == AP_TxnType::Invoice ? "Editing/Printing not allowed"
                                                 : "Editing not allowed",
               IDOK);
  page->AddScannedItem(status, finder);
  EXPECT_EQ(boxes.Pending(), 0U);
  EXPECT_EQ(Rows(), 2);
}

// Tells recomputed totals from stored ones. The fixture writes "0.00" as the totals and amounts of
// a device transaction, so 3 x 4.10 = "$ 12.30" can only come from recomputing. The desktop
// transaction has the same line but other totals, so a recomputed 12.30 would show up there as an
// error. The stored texts also come without the "$ ".
TEST_P(TxnLinesPageTest, TotalsAreRecomputedOnDeviceTransactionsAndStoredOnesShownOtherwise) {
  const std::vector<NamedTexts> lines = {
      {{"ItemType", "1"}, {"Desc", "a"}, {"Quantity", "3"}, {"Rate", "4.10"}}};
  const int32_t device = AddTxn(Origin::kDevice, false, {}, lines);
  OpenLines(-1, device);
  ASSERT_NE(Page(), nullptr);
  EXPECT_EQ(Shown(m_ids.total), "$ 12.30");
  if (m_ids.tax) {
    EXPECT_EQ(Shown(m_ids.tax), "$ 0.00");
  }
  NX_Status status;
  // The next OpenLines puts a new editor into m_editor, so the pages of this one are closed first.
  m_editor->ClosePages(status);
  m_driver.PumpUntilIdle();

  NamedTexts totals;
  if (GetParam() != AP_TxnType::PurchaseOrder) {
    // The invoice's total is put together from these three: 10.00 + 1.00 + 0.50 = 11.50, with 1.00
    // + 0.50 = 1.50 as its tax. The purchase order has no such fields, only its TotalAmount.
    totals = {{"Subtotal", "10.00"}, {"Tax1Total", "1.00"}, {"Tax2Total", "0.50"}};
  }
  if (GetParam() != AP_TxnType::Invoice) totals.emplace_back("TotalAmount", "20.00");
  const int32_t desktop = AddTxn(Origin::kDesktop, false, totals, lines);
  OpenLines(-1, desktop);
  ASSERT_NE(Page(), nullptr);
  // The invoice shows its subtotal and taxes; the others their stored total.
  EXPECT_EQ(Shown(m_ids.total), GetParam() == AP_TxnType::Invoice ? "11.50" : "20.00");
  if (m_ids.tax) {
    EXPECT_EQ(Shown(m_ids.tax), "1.50");
  }
}

// Undo has to restore both sides: the document's rows and the table's row count, which was already
// down to 1. If only the document were restored, the table would still show a single line.
TEST_P(TxnLinesPageTest, UndoBringsTheRowsBack) {
  const int32_t recId = AddTxn(Origin::kDevice, false);
  AP_TxnLinesPage* page = OpenLines(-1, recId);
  ASSERT_NE(page, nullptr);
  page->Table().SelectCell(0, 1);
  Command(m_ids.remove);
  ASSERT_EQ(Rows(), 1);
  MessageBoxScript boxes;
  boxes.Expect("Undo Changes", IDYES);
  Command(m_ids.undo);
  EXPECT_EQ(boxes.Pending(), 0U);
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(Page()->Table().GetRowCount(), 2);
}

TEST_P(TxnLinesPageTest, TheTablePositionSurvivesAPageSwitch) {
  const int32_t recId = AddTxn(Origin::kDevice, false);
  AP_TxnLinesPage* page = OpenLines(-1, recId);
  ASSERT_NE(page, nullptr);
  // Row 1 and column 2 are away from the first cell, so a table that merely started at the top
  // left would not pass. ShowPage(0) and back is what must not lose the position.
  page->Table().SelectCell(1, 2);
  m_editor->ShowPage(0);
  m_driver.PumpUntilIdle();
  m_editor->ShowPage(1);
  m_driver.PumpUntilIdle();
  ASSERT_NE(Page(), nullptr);
  EXPECT_EQ(Page()->Table().GetCurrentRow(), 1);
  EXPECT_EQ(Page()->Table().GetCurrentColumn(), 2);
}

TEST_P(TxnLinesPageTest, ReceivePaymentPresetsTheInvoiceTotal) {
  if (GetParam() != AP_TxnType::Invoice) GTEST_SKIP() << "only the invoice receives payments";
  const std::vector<NamedTexts> lines = {
      {{"ItemType", "1"}, {"Desc", "a"}, {"Quantity", "3"}, {"Rate", "4.10"}}};
  const int32_t recId = AddTxn(Origin::kDevice, false, {}, lines);
  OpenLines(-1, recId);
  ASSERT_NE(Page(), nullptr);
  // The invoice's Receive Payment command. The preset amount is the recomputed total of the lines,
  // 3 x 4.10, not the stored 0.00 that the fixture wrote.
  Command(40124);
  EXPECT_EQ(g_payments, 1);
  EXPECT_DOUBLE_EQ(g_presetAmount, 12.30);
  EXPECT_EQ(g_paymentCustomer, m_party);  // a new payment for the invoice's customer
}

// Marking up all lines sets a percentage on lines with a rate and passes over the others. The item
// line gets flag 1 and 12.5; the subtotal line, kind 10 and without a rate, keeps flag 0.
TEST_P(TxnLinesPageTest, TheEstimateMarkupChangesOnlyLinesWithARate) {
  if (GetParam() != AP_TxnType::Estimate) GTEST_SKIP() << "only the estimate has markups";
  const std::vector<NamedTexts> lines = {
      {{"ItemType", "1"}, {"Desc", "a"}, {"Quantity", "1"}, {"Rate", "10.00"}},
      {{"ItemType", "10"}, {"Desc", "subtotal"}}};
  const int32_t recId = AddTxn(Origin::kDevice, false, {}, lines);
  AP_TxnLinesPage* page = OpenLines(-1, recId);
  ASSERT_NE(page, nullptr);
  page->ApplyMarkupToAll(12.5);
  EXPECT_EQ(Row(0, "MarkupRateOrPercent"), "1");
  // Only the first characters are compared, because the field's text may go on with more decimals.
  EXPECT_EQ(Row(0, "MarkupRatePercent").substr(0, 4), "12.5");
  EXPECT_EQ(Row(1, "MarkupRateOrPercent"), "0");

  // Show Markup on an estimate from the desktop says "N/A".
  NX_Status status;
  m_editor->ClosePages(status);
  m_driver.PumpUntilIdle();
  const int32_t desktop = AddTxn(Origin::kDesktop, false, {}, lines);
  OpenLines(-1, desktop);
  MessageBoxScript boxes;
  boxes.Expect("Estimate markup", "Total markup on this estimate is\n\nN/A", IDOK);
  Command(1567);
  EXPECT_EQ(boxes.Pending(), 0U);
}

TEST_P(TxnLinesPageTest, TheMarkupMenuAppliesTheChosenPercentageAndNothingElse) {
  if (GetParam() != AP_TxnType::Estimate) GTEST_SKIP() << "only the estimate has markups";
  const std::vector<NamedTexts> lines = {
      {{"ItemType", "1"}, {"Desc", "a"}, {"Quantity", "1"}, {"Rate", "10.00"}},
      {{"ItemType", "10"}, {"Desc", "subtotal"}}};
  const int32_t recId = AddTxn(Origin::kDevice, false, {}, lines);
  AP_TxnLinesPage* page = OpenLines(-1, recId);
  ASSERT_NE(page, nullptr);
  std::vector<PopupMenuCall> shown;
  // The observer holds a reference to the local vector, so it is taken out again at the end while
  // the vector still exists.
  SetPopupMenuObserver([&shown](const PopupMenuCall& call) { shown.push_back(call); });
  struct Case {
    const char* chosen;  // "": the menu dismissed
    const char* percent;  // the first line's MarkupRatePercent after it ("": untouched)
  };
  // The order matters, since all four rounds work on the same open estimate. The dismissed menu
  // comes first, while the flag is still 0. The values then go up to 200 and back to 2.5, which
  // shows that a choice replaces the percentage before it and does not add to it.
  const Case cases[] = {{"", ""}, {"12.5", "12.5"}, {"200", "200"}, {"2.5", "2.5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    // The choice is given before the command, since the menu needs it while the command is still
    // running.
    m_driver.ChoosePopupItem(c.chosen);
    Command(1027);
    EXPECT_EQ(Row(0, "MarkupRateOrPercent"), *c.percent ? "1" : "0");
    // For the dismissed menu the compared length is 0, so this line says nothing then; the flag
    // above is what shows the line untouched.
    EXPECT_EQ(Row(0, "MarkupRatePercent").substr(0, std::strlen(c.percent)), c.percent);
    EXPECT_EQ(Row(1, "MarkupRateOrPercent"), "0");  // no rate: never marked up
  }
  // One menu for each command, the dismissed one included. The indexing below relies on this.
  ASSERT_EQ(shown.size(), std::size(cases));
  // The 26 entries, an empty one first, at the hidden anchor's top-left corner.
  ASSERT_EQ(shown[0].items.size(), 26U);
  EXPECT_EQ(shown[0].items[0].text, "");
  EXPECT_EQ(shown[0].items[1].text, "2.5");
  EXPECT_EQ(shown[0].items[25].text, "200");
  RECT anchor{};
  GetWindowRect(page->GetControl(1867), &anchor);
  EXPECT_EQ(shown[0].x, anchor.left);
  EXPECT_EQ(shown[0].y, anchor.top);
  EXPECT_TRUE(m_editor->IsModified());

  // An estimate that may not be changed shows no menu.
  NX_Status status;
  m_editor->ClosePages(status);
  m_driver.PumpUntilIdle();
  OpenLines(-1, AddTxn(Origin::kDevice, true, {}, lines));
  ASSERT_NE(Page(), nullptr);
  // A printed estimate is locked, so the choice returns 0 without opening a menu. The number of
  // menus seen, checked last, stays at the number of cases.
  EXPECT_EQ(Page()->ChooseMarkup(), 0);
  SetPopupMenuObserver(nullptr);
  EXPECT_EQ(shown.size(), std::size(cases));
}

// Follows the column widths through a whole round: from the Control record into the table, changed
// by dragging, written back, and read again by a new page. On the way it checks from which width a
// column leaves out its text.
TEST_P(TxnLinesPageTest, NarrowColumnsShowNothingAndDraggedWidthsComeBackFromTheControlRecord) {
  const int32_t code = m_db.AddTaxCode("Tax", {{"Name", "TX"}, {"Tax1Rate", "5"}});
  std::vector<NamedTexts> lines = {
      {{"ItemType", "1"}, {"Desc", "w"}, {"ItemRef_RecId", std::to_string(m_widget)}}};
  // Purchase order lines carry no tax code.
  if (GetParam() != AP_TxnType::PurchaseOrder) {
    lines[0].emplace_back("SalesTaxCodeRef_RecId", std::to_string(code));
  }
  const int32_t recId = AddTxn(Origin::kDevice, false, {}, lines);
  // The widths the Control record holds for the type (title and width pairs).
  const int32_t widthsField = GetParam() == AP_TxnType::CreditMemo ? 156
                              : GetParam() == AP_TxnType::Estimate ? 154
                              : GetParam() == AP_TxnType::Invoice  ? 155
                                                                   : 157;
  // Has to be set before the page opens, as the page takes its widths then. Columns that the text
  // does not name, such as Qty, keep their default.
  m_control.SetString(widthsField, "Item,40,Description,60");
  AP_TxnLinesPage* page = OpenLines(-1, recId);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Table().GetColumns()[0].width, 40);
  EXPECT_EQ(page->Table().GetColumns()[1].width, 60);
  EXPECT_EQ(page->Table().GetColumns()[2].width, 30);  // Qty: its default

  const bool purchase = GetParam() == AP_TxnType::PurchaseOrder;
  // The index of the Tax column, which stands further right on the estimate. The purchase order
  // has none and skips its cases.
  const int32_t tax = GetParam() == AP_TxnType::Estimate ? 8 : 6;
  // Below 13 pixels the Tax column shows nothing; so does the Item column of the credit memo
  // and the purchase order. A drag's end writes the widths into the Control record.
  struct Case {
    int32_t column, width;
    bool shown;
  };
  // For each column 13 comes before 12, one step on either side of the limit. Ending at 12 also
  // sets up the later checks, which look for "Item,12" in the stored text and for 12 in the
  // reopened table.
  std::vector<Case> cases = {{0, 13, true}, {0, 12, GetParam() == AP_TxnType::Estimate ||
                                                        GetParam() == AP_TxnType::Invoice}};
  if (!purchase) {
    cases.push_back({tax, 13, true});
    cases.push_back({tax, 12, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.column) + " width " + std::to_string(c.width));
    // Begin and end stand for a drag of the column's edge. The end is what makes the page store
    // the widths, so assigning a width directly would not test the writing.
    page->Table().BeginColumnTrack(c.column);
    page->Table().EndColumnTrack(c.width);
    m_driver.PumpUntilIdle();
    ASSERT_EQ(page->Table().GetColumns()[c.column].width, c.width);
    const std::string expected = c.column == 0 ? "Widget" : "TX";
    EXPECT_EQ(CellText(0, c.column), c.shown ? expected : "");
  }
  NX_String stored;
  m_control.GetString(stored, widthsField);
  EXPECT_NE(std::string(stored.c_str()).find("Item,12"), std::string::npos) << stored.c_str();

  // The widths come back the next time the page opens.
  NX_Status status;
  m_editor->ClosePages(status);
  m_driver.PumpUntilIdle();
  // A new page with a new table, so the 12 and the 60 below can only come from the Control record.
  // The 60 was never dragged: storing one column's width must not lose the others.
  page = OpenLines(-1, recId);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Table().GetColumns()[0].width, 12);
  EXPECT_EQ(page->Table().GetColumns()[1].width, 60);
  if (!purchase) {
    EXPECT_EQ(page->Table().GetColumns()[tax].width, 12);
  }
}

// Follows the calc box through its three uses: its state when the page opens, what it holds back
// while off, and what closing stores. The types differ in the first two, so the expectations are
// split by type.
TEST_P(TxnLinesPageTest, TheCalcBoxGatesTheCreditMemosTotalsAndThePurchaseOrderKeepsIt) {
  const std::vector<NamedTexts> lines = {
      {{"ItemType", "1"}, {"Desc", "a"}, {"Quantity", "3"}, {"Rate", "4.10"}},
      {{"ItemType", "1"}, {"Desc", "b"}, {"Quantity", "1"}, {"Rate", "1.00"}}};
  const uint16_t calc = GetParam() == AP_TxnType::CreditMemo ? 1728
                        : GetParam() == AP_TxnType::Estimate ? 1551
                        : GetParam() == AP_TxnType::Invoice  ? 1016
                                                             : 1624;
  const int32_t calcField = GetParam() == AP_TxnType::CreditMemo ? 169
                            : GetParam() == AP_TxnType::Estimate ? 168
                            : GetParam() == AP_TxnType::Invoice  ? 167
                                                                 : 170;
  const bool purchase = GetParam() == AP_TxnType::PurchaseOrder;
  const int32_t recId = AddTxn(Origin::kDevice, false, {}, lines);
  // The purchase order's box starts as the Control record says; the others' start on.
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "stored on" : "stored off");
    // Set before the page opens, where the box gets its first state. With false stored, the credit
    // memo, estimate and invoice still start checked, and only the purchase order starts
    // unchecked.
    m_control.SetBool(calcField, stored);
    AP_TxnLinesPage* page = OpenLines(-1, recId);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(SendMessage(page->GetControl(calc), BM_GETCHECK, 0, 0) == 1, purchase ? stored : true);
    NX_Status status;
    m_editor->ClosePages(status);
    m_driver.PumpUntilIdle();
  }

  // With the box off, only the credit memo keeps its texts until a forced showing.
  AP_TxnLinesPage* page = OpenLines(-1, recId);
  ASSERT_NE(page, nullptr);
  // 3 x 4.10 + 1 x 1.00 = 13.30. After line "b" is removed the right total is 12.30, so the text
  // tells whether it has been renewed.
  EXPECT_EQ(Shown(m_ids.total), "$ 13.30");
  // BM_SETCHECK changes the mark without the notification that a click sends, so no command of the
  // page runs and the text is not touched by this step.
  SendMessage(page->GetControl(calc), BM_SETCHECK, 0, 0);
  page->Table().SelectCell(1, 1);
  Command(m_ids.remove);
  ASSERT_EQ(Rows(), 1);
  // Removing shows totals only while the box is on.
  EXPECT_EQ(Shown(m_ids.total), "$ 13.30");
  // False asks for an unforced showing. The credit memo respects its box and keeps the old 13.30;
  // the other types show the new total even with the box off.
  page->ShowTotals(false);
  EXPECT_EQ(Shown(m_ids.total),
            GetParam() == AP_TxnType::CreditMemo ? "$ 13.30" : "$ 12.30");
  // A tap on "Total:" forces them.
  m_driver.Tap(m_ids.label);
  m_driver.PumpUntilIdle();
  // The tap forces the showing, so the credit memo catches up here; the others already had this
  // text.
  EXPECT_EQ(Shown(m_ids.total), "$ 12.30");
  // Closing keeps the box's state in the Control record.
  m_control.SetBool(calcField, true);
  MessageBoxScript boxes;
  // The removed line is a pending change, so closing asks about it. The answer No drops the line's
  // removal but must not drop the box's state, which goes to the Control record and not into the
  // transaction.
  boxes.Expect("Save Changes", IDNO);
  // The Close command's id differs by page, so it is looked up from the page's dialog id.
  Command(AP_TxnPageCommandsOf(page->GetDialogId())->Id(AP_TxnCommand::Close));
  EXPECT_FALSE(m_control.GetBool(calcField));
}

// The other tests call OnCommand directly. This one goes through taps on the controls and through
// the menu, so it fails when an id is not connected to its operation even though the operation
// itself works.
TEST_P(TxnLinesPageTest, TheLinesCommandsReachTheirOperationsFromTheirControlsAndMenus) {
  const std::vector<NamedTexts> lines = {
      {{"ItemType", "1"}, {"Desc", "a"}, {"Quantity", "3"}, {"Rate", "4.10"}},
      {{"ItemType", "1"}, {"Desc", "b"}, {"Quantity", "1"}, {"Rate", "1.00"}}};
  const int32_t recId = AddTxn(Origin::kDevice, false, {}, lines);
  struct Case {
    const char* what;
    uint16_t id;
    std::function<void(MessageBoxScript&)> check;
  };
  // The checks capture by reference and look the page up when they run, so each sees the page of
  // its own round. A failed assertion inside one leaves only that check, and the round still
  // closes its pages.
  std::vector<Case> cases = {
      {"Add", m_ids.add,
       [&](MessageBoxScript&) {
         EXPECT_EQ(g_items.opened, 1);
         EXPECT_EQ(Page()->LineInsertMode(), 1);
       }},
      {"Insert", m_ids.insert,
       [&](MessageBoxScript&) {
         EXPECT_EQ(g_items.opened, 1);
         EXPECT_EQ(Page()->LineInsertMode(), 2);
       }},
      {"Remove", m_ids.remove,
       [&](MessageBoxScript&) {
         ASSERT_EQ(Rows(), 1);
         // Row 0, "a", was selected, so "b" remains, and the total drops from 13.30 to the 1.00 of
         // that line.
         EXPECT_EQ(Row(0, "Desc"), "b");
         EXPECT_EQ(Shown(m_ids.total), "$ 1.00");
       }},
      {"Total:", m_ids.label, [&](MessageBoxScript&) { EXPECT_EQ(Shown(m_ids.total), "$ 13.30"); }},
  };
  if (GetParam() == AP_TxnType::Invoice) {
    cases.push_back({"Receive Payment", 40124, [&](MessageBoxScript&) {
                       EXPECT_EQ(g_payments, 1);
                       EXPECT_DOUBLE_EQ(g_presetAmount, 13.30);
                     }});
  }
  if (GetParam() == AP_TxnType::Estimate) {
    cases.push_back({"Show Markup", 1567, [&](MessageBoxScript& boxes) {
                       EXPECT_EQ(boxes.Pending(), 0U);
                     }});
  }
  for (const Case& c : cases) {
    for (const bool menu : {false, true}) {
      // "Total:" and the invoice's Receive Payment come from one place each.
      const bool inMenu = c.id != m_ids.label;
      const bool tapped = c.id != 40124 && c.id != 1567;
      if ((menu && !inMenu) || (!menu && !tapped)) continue;
      SCOPED_TRACE(std::string(c.what) + (menu ? " menu" : " tap"));
      // The checks expect counts of exactly 1, so the notes start from zero in each round.
      g_items = {};
      g_payments = 0;
      AP_TxnLinesPage* page = OpenLines(-1, recId);
      ASSERT_NE(page, nullptr);
      page->Table().SelectCell(0, 1);
      // Opening the page has already shown the right total. Overwriting it makes the checks on the
      // text mean something: "$ 13.30" after "Total:" must have been written by the command.
      SetWindowText(page->GetControl(m_ids.total), "stale");
      MessageBoxScript boxes;
      if (c.id == 1567) boxes.Expect("Estimate markup", IDOK);
      if (menu) {
        m_driver.MenuCommand(c.id);
      } else {
        m_driver.Tap(c.id);
      }
      m_driver.PumpUntilIdle();
      c.check(boxes);
      EXPECT_EQ(boxes.Pending(), 0U);
      NX_Status status;
      // Closes without saving, so the stored transaction keeps its two lines and the next round
      // finds the same start, even after Remove.
      m_editor->ClosePages(status);
      m_driver.PumpUntilIdle();
    }
  }
}

TEST_P(TxnLinesPageTest, EstimateToInvoiceIsShownOnlyToUsersWhoMayCreateInvoices) {
  if (GetParam() != AP_TxnType::Estimate) GTEST_SKIP() << "only the estimate converts";
  const int32_t recId = AddTxn(Origin::kDevice, false);
  // The right that counts is the invoice's, not the estimate's, and only its kCreate bit. The mask
  // 0x0200 is not zero but lacks that bit, so the button stays hidden; a plain test for non-zero
  // would show it.
  for (const int32_t invoiceMask : {0, kCreate, 0x0200}) {
    SCOPED_TRACE(invoiceMask);
    m_config.SetInt(AP_TxnPermissionField(AP_TxnType::Invoice), invoiceMask);
    AP_TxnLinesPage* page = OpenLines(-1, recId);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(IsWindowVisible(page->GetControl(1566)), (invoiceMask & kCreate) != 0);
    NX_Status status;
    m_editor->ClosePages(status);
    m_driver.PumpUntilIdle();
  }
}

// Covers the time between posting the message for a line's editor and handling it. The order of
// steps is the test: post, delete the row, and only then pump. Pumping earlier would open the
// editor while its row still existed.
TEST_P(TxnLinesPageTest, ALineGoneBeforeTheEditorsMessageIsHandledOpensNothing) {
  const int32_t recId = AddTxn(Origin::kDevice, false);
  AP_TxnLinesPage* page = OpenLines(-1, recId);
  ASSERT_NE(page, nullptr);
  Command(m_ids.add);
  g_items.Choose(ItemKind::Item, m_widget);
  ASSERT_EQ(Rows(), 3);
  page->OnActivate();  // the picker closed: the message for row 2 is posted
  NX_Status status;
  ASSERT_TRUE(m_editor->Document()->Lines()->DeleteRow(status, 2));
  Tap(0, 0, NX_TABLE_NEW_ROW);  // the row count refreshed
  m_driver.PumpUntilIdle();
  // The message named row 2, but only rows 0 and 1 are left. The handler has to check the row
  // again and open nothing.
  EXPECT_EQ(page->GetChildFrame(), nullptr);
  EXPECT_EQ(Rows(), 2);
}

// The line editor's ids by type: description, quantity, rate, unit label, OK, Cancel, Delete,
// read-only label.
struct EditorIds {
  // Filled by position in EditorIdsOf. The ids are unique only within one dialog: 1027 is OK on
  // the invoice's line editor but the unit button of the markup on the estimate's, and 1002 is the
  // invoice's description but the estimate's markup field.
  uint16_t desc, quantity, rate, unit, ok, cancel, remove, readOnly;
};
EditorIds EditorIdsOf(AP_TxnType type) {
  switch (type) {
    case AP_TxnType::CreditMemo:
      return {1822, 1824, 1825, 1826, 1829, 1830, 1831, 1863};
    case AP_TxnType::Estimate:
      return {1832, 1833, 1835, 1836, 1839, 1840, 1841, 1864};
    case AP_TxnType::Invoice:
      return {1002, 1003, 1004, 1819, 1027, 1030, 1090, 1865};
    default:
      return {1842, 1843, 1844, 1845, 1848, 1849, 1850, 1866};
  }
}

// Adds the line editor, the child frame of the lines page, to the lines fixture. A test opens it
// with OpenOn, changes controls with Set and ends with Press; the result is then read from the
// document's row, since the editor is gone.
class TxnLineFrameTest : public TxnLinesPageTest {
 protected:
  // Null when no child is open or when the child is of another class. Tests look it up each time,
  // as OK, Cancel and Delete close the frame.
  AP_TxnLineFrame* LineEditor() {
    NX_Frame* child = Page() ? Page()->GetChildFrame() : nullptr;
    return child && child->IsA(AP_TxnLineFrame::ClassName()) ? static_cast<AP_TxnLineFrame*>(child)
                                                             : nullptr;
  }
  // Opens the line editor on a row as a tap on its Description cell does.
  AP_TxnLineFrame* OpenOn(int32_t row) {
    // The pump belongs to the opening: the page opens the editor through a posted message, so
    // right after the tap there is none yet.
    Tap(row, 1, NX_TABLE_TAP_OTHER);
    m_driver.PumpUntilIdle();
    return LineEditor();
  }
  std::string Text(uint16_t id) { return LineEditor()->GetControlText(id).c_str(); }
  // Writes straight into the control, even a disabled one. Like Text and Press it uses the editor
  // without a check, so a test asserts that one is open first.
  void Set(uint16_t id, const char* text) { SetWindowText(LineEditor()->GetControl(id), text); }
  void Press(uint16_t id) {
    LineEditor()->OnCommand(id);
    m_driver.PumpUntilIdle();
  }
  EditorIds m_e = EditorIdsOf(GetParam());
};

// Goes the whole way of a line: Add, choice, editor, OK with a quantity, then Cancel after a new
// add, Cancel on an existing line, and Delete. The rows go 0, 1, 2, 1 and end at 0.
TEST_P(TxnLineFrameTest, AnAddedItemOpensTheEditorWhoseOkStoresTheQuantityAndShowsTheTotal) {
  const int32_t recId = AddTxn(Origin::kDevice, false, {}, {});
  AP_TxnLinesPage* page = OpenLines(-1, recId);
  ASSERT_NE(page, nullptr);
  Command(m_ids.add);
  g_items.Choose(ItemKind::Item, m_widget);
  page->OnActivate();  // the picker closed
  m_driver.PumpUntilIdle();
  ASSERT_NE(LineEditor(), nullptr);
  EXPECT_EQ(Text(m_e.desc), "widget");
  Set(m_e.quantity, "3");
  Press(m_e.ok);
  EXPECT_EQ(LineEditor(), nullptr);
  EXPECT_EQ(Row(0, "Quantity").substr(0, 1), "3");
  EXPECT_EQ(page->LineInsertMode(), 0);
  // The estimate's rate is the cost (2.00); the others take the price, the order the cost.
  const bool cost = GetParam() == AP_TxnType::PurchaseOrder;
  if (GetParam() != AP_TxnType::Estimate) {
    // The quantity 3 gives 3 x 2.00 = 6.00 on the purchase order, which takes the cost, and 3 x
    // 4.10 = 12.30 on the credit memo and the invoice, which take the price.
    EXPECT_EQ(Shown(m_ids.total), cost ? "$ 6.00" : "$ 12.30");
  }

  // Cancel right after an add removes the line; Cancel on an existing line keeps it.
  Command(m_ids.add);
  g_items.Choose(ItemKind::Item, m_widget);
  page->OnActivate();
  m_driver.PumpUntilIdle();
  ASSERT_NE(LineEditor(), nullptr);
  EXPECT_EQ(Rows(), 2);
  // The editor was opened for a row just added, so Cancel takes the row away again: 2 rows become
  // 1. On the existing line below, the same button only drops the typed text.
  Press(m_e.cancel);
  EXPECT_EQ(Rows(), 1);
  ASSERT_NE(OpenOn(0), nullptr);
  Set(m_e.desc, "changed");
  Press(m_e.cancel);
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(Row(0, "Desc"), "widget");
  // Delete removes it.
  ASSERT_NE(OpenOn(0), nullptr);
  Press(m_e.remove);
  EXPECT_EQ(Rows(), 0);
}

TEST_P(TxnLineFrameTest, PercentageAndDiscountLinesAndTheRateRight) {
  // Grants the right to change rates (0x0200) before the page opens; the last part of the test
  // takes it away again.
  m_config.SetInt(AP_TxnPermissionField(GetParam()), kCreate | 0x0200);
  const std::vector<NamedTexts> lines = {
      {{"ItemType", "3"}, {"Desc", "rush"}, {"RateOrPercent", "1"}, {"RatePercent", "5"}},
      {{"ItemType", "11"}, {"Desc", "promo"}, {"Rate", "-2.50"}}};
  const int32_t recId = AddTxn(Origin::kDevice, false, {}, lines);
  ASSERT_NE(OpenLines(-1, recId), nullptr);

  ASSERT_NE(OpenOn(0), nullptr);
  // A percentage has no quantity: the field is empty and disabled, and OK must store an empty text
  // and not a 0.
  EXPECT_FALSE(IsWindowEnabled(LineEditor()->GetControl(m_e.quantity)));
  EXPECT_EQ(Text(m_e.quantity), "");
  EXPECT_EQ(Text(m_e.unit), "%");
  EXPECT_TRUE(IsWindowEnabled(LineEditor()->GetControl(m_e.rate)));
  Press(m_e.ok);
  EXPECT_EQ(Row(0, "Quantity"), "");

  // A discount (which purchase orders do not take) is edited positive and stored negative,
  // typed with or without its "-".
  if (GetParam() != AP_TxnType::PurchaseOrder) {
    for (const char* typed : {"3", "-3"}) {
      ASSERT_NE(OpenOn(1), nullptr);
      // The first round finds the stored -2.50 shown as 2.50, hence "2". It stores -3, so the
      // second round finds "3". Both typed forms end as -3: the sign is set by the kind of line
      // and is not simply turned round, which would make "-3" positive.
      EXPECT_EQ(Text(m_e.rate).substr(0, 1), typed[0] == '3' ? "2" : "3");
      Set(m_e.rate, typed);
      Press(m_e.ok);
      EXPECT_EQ(Row(1, "Rate").substr(0, 2), "-3");
    }
  }

  // Without 0x0200 the rate cannot be changed.
  m_config.SetInt(AP_TxnPermissionField(GetParam()), kCreate);
  NX_Status status;
  // Leaving the lines page and coming back makes it take up the changed right before the editor is
  // opened again.
  m_editor->ShowPage(0);
  m_editor->ShowPage(1);
  m_driver.PumpUntilIdle();
  ASSERT_NE(OpenOn(1), nullptr);
  EXPECT_FALSE(IsWindowEnabled(LineEditor()->GetControl(m_e.rate)));
  Press(m_e.cancel);
}

// A printed transaction can still be looked at line by line. The editor opens with its read-only
// label, without Cancel and Delete, and OK only closes it.
TEST_P(TxnLineFrameTest, AReadOnlyEditorShowsReadOnlyAndItsOkWritesNothing) {
  const int32_t recId = AddTxn(Origin::kDevice, true);  // printed
  ASSERT_NE(OpenLines(-1, recId), nullptr);
  ASSERT_NE(OpenOn(0), nullptr);
  EXPECT_TRUE(IsWindowVisible(LineEditor()->GetControl(m_e.readOnly)));
  EXPECT_FALSE(IsWindowVisible(LineEditor()->GetControl(m_e.cancel)));
  EXPECT_FALSE(IsWindowVisible(LineEditor()->GetControl(m_e.remove)));
  EXPECT_FALSE(IsWindowEnabled(LineEditor()->GetControl(m_e.desc)));
  // Writes past the disabled state, which stops only the user's typing. OK now has a changed text
  // in front of it, so the unchanged row proves that it does not write at all.
  Set(m_e.desc, "changed");
  Press(m_e.ok);
  EXPECT_EQ(LineEditor(), nullptr);
  EXPECT_EQ(Row(0, "Desc"), "a");
  EXPECT_FALSE(m_editor->IsModified());
}

TEST_P(TxnLineFrameTest, AScanReplacesTheDescriptionsSelection) {
  const int32_t recId = AddTxn(Origin::kDevice, false);
  ASSERT_NE(OpenLines(-1, recId), nullptr);
  ASSERT_NE(OpenOn(0), nullptr);
  Set(m_e.desc, "abcd");
  // The selection runs from 1 up to but not including 3, which is "bc" in "abcd". The scanned "XY"
  // takes its place and gives "aXYd"; the text before and after must stay.
  SendMessage(LineEditor()->GetControl(m_e.desc), EM_SETSEL, 1, 3);
  LineEditor()->OnScan(NX_String("XY"));
  EXPECT_EQ(Text(m_e.desc), "aXYd");
  Press(m_e.cancel);
}

// Checks the label made from a line's tax code. A rate is shown with one decimal, so 7 becomes
// "7.0"; an exempt tax shows "-"; and the piggyback flag adds " P". No code at all gives the same
// text as a code exempt from both taxes.
TEST_P(TxnLineFrameTest, TheRatesLabelFollowsTheTaxCodeAndNoCodeStoresZero) {
  if (GetParam() == AP_TxnType::PurchaseOrder) GTEST_SKIP() << "purchase orders carry no tax";
  struct Case {
    const char* what;
    NamedTexts code;  // empty: no tax code on the line
    const char* label;
  };
  const Case cases[] = {
      {"exempt zero", {{"Tax1Rate", "0"}, {"Tax2Rate", "0"}, {"IsTax1Exempt", "1"},
                       {"IsTax2Exempt", "1"}}, "GST - PST -"},
      {"rates", {{"Tax1Rate", "7"}, {"Tax2Rate", "8"}}, "GST 7.0 PST 8.0"},
      {"piggyback", {{"Tax1Rate", "7"}, {"Tax2Rate", "8"}, {"IsPiggybackRate", "1"}},
       "GST 7.0 PST 8.0 P"},
      {"none chosen", {}, "GST - PST -"},
  };
  const uint16_t label = GetParam() == AP_TxnType::Invoice ? 1895 : 1860;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 0 stands for no tax code. OK must store that 0 back and not the id of some code, which the
    // comparison after Press checks.
    const int32_t code = c.code.empty() ? 0 : m_db.AddTaxCode(c.what, c.code);
    const int32_t recId = AddTxn(Origin::kDevice, false, {},
                                 {{{"ItemType", "1"}, {"Desc", "a"},
                                   {"SalesTaxCodeRef_RecId", std::to_string(code)}}});
    ASSERT_NE(OpenLines(-1, recId), nullptr);
    ASSERT_NE(OpenOn(0), nullptr);
    EXPECT_EQ(Text(label), c.label);
    Press(m_e.ok);
    EXPECT_EQ(Row(0, "SalesTaxCodeRef_RecId"), std::to_string(code));
    NX_Status status;
    m_editor->ClosePages(status);
    m_driver.PumpUntilIdle();
  }
}

TEST_P(TxnLineFrameTest, TheCostFollowsTheItemKindsRightAndTheEstimateShowsItAlways) {
  const uint16_t cost = GetParam() == AP_TxnType::CreditMemo ? 1827
                        : GetParam() == AP_TxnType::Estimate ? 1837
                        : GetParam() == AP_TxnType::Invoice  ? 1028
                                                             : 1846;
  const std::vector<NamedTexts> lines = {
      {{"ItemType", "1"}, {"Desc", "w"}, {"ItemRef_RecId", std::to_string(m_widget)}}};
  for (const bool right : {false, true}) {
    SCOPED_TRACE(right ? "with 0x0040" : "without");
    // The right to see costs is read from field 400 and not from the transaction type's own mask.
    // It is set before the page and the editor open.
    m_config.SetInt(400, right ? 0x0040 : 0);
    const int32_t recId = AddTxn(Origin::kDevice, false, {}, lines);
    ASSERT_NE(OpenLines(-1, recId), nullptr);
    ASSERT_NE(OpenOn(0), nullptr);
    const bool shown = right || GetParam() == AP_TxnType::Estimate;
    EXPECT_EQ(IsWindowVisible(LineEditor()->GetControl(cost)), shown);
    if (shown) {
      // The line refers to the item but holds no cost itself, so 2.00 is the Widget's PurchaseCost
      // and not its SalesPrice of 4.10. The field is shown for information only and stays
      // disabled.
      EXPECT_EQ(Text(cost).substr(0, 4), "2.00");
      EXPECT_FALSE(IsWindowEnabled(LineEditor()->GetControl(cost)));
    }
    Press(m_e.cancel);
    NX_Status status;
    m_editor->ClosePages(status);
    m_driver.PumpUntilIdle();
  }
}

// The button switches between "$" and "%", and the unit decides which field OK writes:
// MarkupRatePercent with flag 1, or MarkupRate with flag 0. The first round types before switching
// and the second after, so the typed number has to survive the switch.
TEST_P(TxnLineFrameTest, TheEstimatesUnitButtonChoosesTheMarkupField) {
  if (GetParam() != AP_TxnType::Estimate) GTEST_SKIP() << "only estimate lines have markups";
  const int32_t recId = AddTxn(Origin::kDevice, false, {},
                               {{{"ItemType", "1"}, {"Desc", "w"}, {"Rate", "10.00"}}});
  ASSERT_NE(OpenLines(-1, recId), nullptr);
  ASSERT_NE(OpenOn(0), nullptr);
  EXPECT_EQ(Text(1027), "$");
  Set(1002, "15");
  Press(1027);
  EXPECT_EQ(Text(1027), "%");
  Press(m_e.ok);
  EXPECT_EQ(Row(0, "MarkupRateOrPercent"), "1");
  EXPECT_EQ(Row(0, "MarkupRatePercent").substr(0, 2), "15");
  ASSERT_NE(OpenOn(0), nullptr);
  EXPECT_EQ(Text(1027), "%");
  Press(1027);
  Set(1002, "4");
  Press(m_e.ok);
  EXPECT_EQ(Row(0, "MarkupRateOrPercent"), "0");
  EXPECT_EQ(Row(0, "MarkupRate").substr(0, 1), "4");
}

// All the ways out other than OK and Delete must drop what was typed. The rounds share one open
// transaction, so each also relies on the one before having left row 0 as "a".
TEST_P(TxnLineFrameTest, EveryCancellingCommandLeavesTheLineAsItWas) {
  // Cancel, command 1001 (not on the credit memo), the close bitmap and the menu bar's Close.
  const uint16_t close = GetParam() == AP_TxnType::CreditMemo ? 1853
                         : GetParam() == AP_TxnType::Estimate ? 1852
                         : GetParam() == AP_TxnType::Invoice  ? 1820
                                                              : 1851;
  const uint16_t menuClose = GetParam() == AP_TxnType::PurchaseOrder ? 40095 : 40102;
  std::vector<uint16_t> commands = {m_e.cancel, close, menuClose};
  if (GetParam() != AP_TxnType::CreditMemo) commands.push_back(1001);
  const int32_t recId = AddTxn(Origin::kDevice, false);
  ASSERT_NE(OpenLines(-1, recId), nullptr);
  for (const uint16_t id : commands) {
    SCOPED_TRACE(id);
    ASSERT_NE(OpenOn(0), nullptr);
    Set(m_e.desc, "changed");
    Set(m_e.quantity, "9");
    if (id == close) {
      // The bitmap and the menu entry are used as the user would, so their connection to the
      // command is tested too; the other ids go straight to OnCommand.
      m_driver.Tap(id);
      m_driver.PumpUntilIdle();
    } else if (id == menuClose) {
      m_driver.MenuCommand(id);
      m_driver.PumpUntilIdle();
    } else {
      Press(id);
    }
    EXPECT_EQ(LineEditor(), nullptr);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(Row(0, "Desc"), "a");
    EXPECT_FALSE(m_editor->IsModified());
  }
}

TEST_P(TxnLineFrameTest, AmtsIncTaxIsHiddenAndChangesNothingAndBareKindsShowOnlyTheDescription) {
  const uint16_t amtsIncTax = GetParam() == AP_TxnType::CreditMemo ? 1899
                              : GetParam() == AP_TxnType::Estimate ? 1900
                              : GetParam() == AP_TxnType::Invoice  ? 1016
                                                                   : 0;
  const std::vector<NamedTexts> lines = {
      {{"ItemType", "1"}, {"Desc", "a"}, {"Quantity", "2"}, {"Rate", "1.00"}},
      {{"ItemType", "5"}, {"Desc", "kit"}},
      {{"ItemType", "10"}, {"Desc", "subtotal"}},
      {{"ItemType", "12"}, {"Desc", "kit part"}}};
  const int32_t recId = AddTxn(Origin::kDevice, false, {}, lines);
  ASSERT_NE(OpenLines(-1, recId), nullptr);
  ASSERT_NE(OpenOn(0), nullptr);
  if (amtsIncTax) {
    // The control must exist and be hidden. Without this check, a control missing from the dialog
    // could pass as one that is not visible.
    ASSERT_NE(LineEditor()->GetControl(amtsIncTax), 0U);
    EXPECT_FALSE(IsWindowVisible(LineEditor()->GetControl(amtsIncTax)));
    const bool modified = m_editor->IsModified();
    const std::string total = Shown(m_ids.total);
    // The command counts as handled, yet the editor stays open and neither the modified state nor
    // the shown total changes.
    EXPECT_TRUE(LineEditor()->OnCommand(amtsIncTax));
    m_driver.PumpUntilIdle();
    ASSERT_NE(LineEditor(), nullptr);
    EXPECT_EQ(m_editor->IsModified(), modified);
    EXPECT_EQ(Shown(m_ids.total), total);
  }
  Press(m_e.cancel);

  // Item groups, subtotals and (on the invoice) group lines without an item show only the
  // description and the buttons; the purchase order hides the price fields of groups only.
  const uint16_t quantityLabel = GetParam() == AP_TxnType::CreditMemo ? 1854
                                 : GetParam() == AP_TxnType::Estimate ? 1857
                                 : GetParam() == AP_TxnType::Invoice  ? 1860
                                                                      : 0;
  struct Case {
    int32_t row, kind;
  };
  for (const Case c : {Case{1, 5}, Case{2, 10}, Case{3, 12}}) {
    SCOPED_TRACE(c.kind);
    // Whether the row shows only its description. On the purchase order that is kind 5 alone. On
    // the others kinds 5 and 10 are bare, and kind 12 only on the invoice: for a credit memo's
    // kind 12 both sides of the "or" are false, so its price fields are shown.
    const bool bare = GetParam() == AP_TxnType::PurchaseOrder
                          ? c.kind == 5
                          : c.kind != 12 || GetParam() == AP_TxnType::Invoice;
    ASSERT_NE(OpenOn(c.row), nullptr);
    EXPECT_TRUE(IsWindowVisible(LineEditor()->GetControl(m_e.desc)));
    EXPECT_TRUE(IsWindowVisible(LineEditor()->GetControl(m_e.ok)));
    EXPECT_EQ(IsWindowVisible(LineEditor()->GetControl(m_e.quantity)), !bare);
    EXPECT_EQ(IsWindowVisible(LineEditor()->GetControl(m_e.rate)), !bare);
    if (quantityLabel) {
      EXPECT_EQ(IsWindowVisible(LineEditor()->GetControl(quantityLabel)), !bare);
    }
    if (GetParam() == AP_TxnType::Invoice) {
      EXPECT_EQ(IsWindowVisible(LineEditor()->GetControl(1943)), !bare);
      EXPECT_EQ(IsWindowVisible(LineEditor()->GetControl(1863)), !bare);  // "Date"
    }
    if (GetParam() == AP_TxnType::Estimate) {
      // Of these three kinds only 12 has a markup on the estimate; 5 and 10 are bare.
      EXPECT_EQ(IsWindowVisible(LineEditor()->GetControl(1002)), c.kind == 12);  // markup
    }
    if (amtsIncTax) {
      EXPECT_FALSE(IsWindowVisible(LineEditor()->GetControl(amtsIncTax)));
    }
    Press(m_e.cancel);
  }
}

TEST_P(TxnLineFrameTest, TheEstimatesDiscountMovesItsTaxRatesIntoTheFreedRows) {
  if (GetParam() != AP_TxnType::Estimate) GTEST_SKIP() << "only estimate lines have markups";
  const std::vector<NamedTexts> lines = {
      {{"ItemType", "1"}, {"Desc", "w"}, {"Rate", "10.00"}},
      {{"ItemType", "11"}, {"Desc", "promo"}, {"Rate", "-2.50"}}};
  const int32_t recId = AddTxn(Origin::kDevice, false, {}, lines);
  ASSERT_NE(OpenLines(-1, recId), nullptr);
  // Turns the control's screen position into one relative to its parent, so the expected 110 and
  // 115 hold wherever the dialog stands on the screen.
  const auto top = [this](uint16_t id) {
    RECT rect{};
    GetWindowRect(LineEditor()->GetControl(id), &rect);
    POINT corner{rect.left, rect.top};
    ScreenToClient(GetParent(LineEditor()->GetControl(id)), &corner);
    return corner.y;
  };
  ASSERT_NE(OpenOn(0), nullptr);
  const int32_t ratesY = top(1860);
  // On an ordinary line the label must be somewhere else. Otherwise finding it at 110 on the
  // discount line would not prove that it moved.
  EXPECT_NE(ratesY, 110);
  EXPECT_TRUE(IsWindowVisible(LineEditor()->GetControl(1002)));
  Press(m_e.cancel);
  ASSERT_NE(OpenOn(1), nullptr);
  EXPECT_EQ(top(1860), 110);
  EXPECT_EQ(top(1900), 115);
  // The markup, cost and related controls that a discount does not use. Hiding them frees the rows
  // into which the tax rates move.
  for (const uint16_t hidden : {1002, 1027, 1867, 1837, 1834}) {
    EXPECT_FALSE(IsWindowVisible(LineEditor()->GetControl(hidden))) << hidden;
  }
  Press(m_e.cancel);
}

TEST_P(TxnLineFrameTest, TheServiceDateShowsAndStoresNoDateAsZero) {
  if (GetParam() != AP_TxnType::Invoice) GTEST_SKIP() << "only invoice lines have service dates";
  constexpr int32_t kDay = 1700006400;  // a date value of the device database
  constexpr int32_t kBefore1970 = -14256000;  // 20 July 1969: negative seconds, a date
  const int32_t recId = AddTxn(Origin::kDevice, false, {},
                               {{{"ItemType", "1"}, {"Desc", "none"}, {"ServiceDate", "0"}},
                                {{"ItemType", "1"}, {"Desc", "dated"},
                                 {"ServiceDate", std::to_string(kDay)}},
                                {{"ItemType", "1"}, {"Desc", "old"},
                                 {"ServiceDate", std::to_string(kBefore1970)}}});
  ASSERT_NE(OpenLines(-1, recId), nullptr);
  // Asks the date control itself: GDT_VALID when a date is set and GDT_NONE when its box is
  // cleared.
  const auto pickerState = [this] {
    SYSTEMTIME time{};
    return SendMessage(LineEditor()->GetControl(1943), DTM_GETSYSTEMTIME, 0,
                       reinterpret_cast<LPARAM>(&time));
  };
  // No date shows none, and OK keeps 0.
  ASSERT_NE(OpenOn(0), nullptr);
  EXPECT_EQ(pickerState(), GDT_NONE);
  const auto stored = [this](int32_t row) {
    NX_RowBufferRecordset* lines = m_editor->Document()->Lines();
    NX_Status status;
    const NX_FieldValue* value = lines->FieldAt(
        status, row, lines->GetSchemaTable()->FindFieldByName("ServiceDate"));
    // A missing value gives -1, so it cannot pass for the 0 that means no date.
    return value ? value->GetI32() : -1;
  };
  Press(m_e.ok);
  EXPECT_EQ(stored(0), 0);
  // A date shows and comes back as it was; cleared, it stores 0.
  ASSERT_NE(OpenOn(1), nullptr);
  EXPECT_EQ(pickerState(), GDT_VALID);
  Press(m_e.ok);
  // 1700006400 is 19676 whole days of 86400 seconds, so a control that keeps only the date gives
  // back exactly the same number.
  EXPECT_EQ(stored(1), kDay);
  ASSERT_NE(OpenOn(2), nullptr);
  EXPECT_EQ(pickerState(), GDT_VALID);
  Press(m_e.ok);
  // A negative value is a date like others; only 0 means none. A check for values above 0 would
  // show this line without a date and lose it on OK. The value is 165 whole days before 1970, so
  // it too comes back unchanged.
  EXPECT_EQ(stored(2), kBefore1970);
  ASSERT_NE(OpenOn(1), nullptr);
  // Clears the control as the user would by unticking it. OK must then overwrite the stored date
  // with 0 and not leave the old one.
  SendMessage(LineEditor()->GetControl(1943), DTM_SETSYSTEMTIME, GDT_NONE, 0);
  Press(m_e.ok);
  EXPECT_EQ(stored(1), 0);
}

// No name function is given here, so the tests are numbered in the order of the values: a name
// ending in /2 is the invoice.
INSTANTIATE_TEST_SUITE_P(LineEditors, TxnLineFrameTest,
                         ::testing::Values(AP_TxnType::CreditMemo, AP_TxnType::Estimate,
                                           AP_TxnType::Invoice, AP_TxnType::PurchaseOrder));

// The lines page tests carry the type's name in place of a number, so a failure on the estimate
// ends in /Estimate. A new type would need its own case in TxnTypeTestName, whose default is
// "PurchaseOrder", since names within a suite must differ.
INSTANTIATE_TEST_SUITE_P(Lines, TxnLinesPageTest,
                         ::testing::Values(AP_TxnType::CreditMemo, AP_TxnType::Estimate,
                                           AP_TxnType::Invoice, AP_TxnType::PurchaseOrder),
                         TxnTypeTestName);

}  // namespace
