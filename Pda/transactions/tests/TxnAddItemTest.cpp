// Adding items to transaction lines on device databases made with the builder: the fill table
// as one table over item tables and transaction types; AddItemToTxn's modes for items and item
// groups with their member rules; refusals and failures, each leaving the lines, the mode and
// the count as they were; and the totals and the save over what was added.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_RowBufferRecordset.h"
#include "NX_Common_V1/NX_SchemaRows.h"
#include "Pda/transactions/AP_TxnAddItem.h"
#include "Pda/transactions/AP_TxnTotals.h"
#include "Pda/transactions/tests/TxnTesting.h"
#include "datamodel/SchemaTables.h"
#include "testing/LogCapture.h"

namespace {

using tovalo::testing::GroupMember;
using tovalo::testing::LogCapture;
using tovalo::testing::NamedTexts;
using tovalo::testing::Origin;

// The tests pass this as the sales tax code, so a taxed line shows "31" in SalesTaxCodeRef_RecId
// and an untaxed one "0". TheAddedLinesTotalAndSave stores a tax code record under the same id, so
// the two numbers must change together.
constexpr int32_t kTaxCode = 31;

// Adds to the database fixture the helpers that see a transaction as the editor does: OpenLines
// gives the buffered rows of one header, and Text and Rows turn them into strings, so that each
// expectation is plain text compared with plain text.
class TxnAddItemTest : public tovalo::testing::TxnDbTest {
 protected:
  // The lines of the header in their order, as the editor's row buffer holds them.
  std::unique_ptr<NX_RowBufferRecordset> OpenLines(AP_TxnType type, int32_t header,
                                                   NX_Schema* schema = nullptr) {
    // Without a schema of its own a caller gets the fixture's.
    // FailuresRemoveEveryRowTheCallInserted passes one in which a table refuses to open; that
    // schema must outlive the returned recordset, whose table comes from it.
    NX_Schema& tables = schema ? *schema : m_schema;
    NX_SchemaTable* table = tables.FindTableById(tovalo::testing::DeviceDbBuilder::LineTable(type));
    const NX_SchemaField* headerRef = table->FindFieldByName("HeaderRef_RecId");
    // The condition goes into the where clause, the clause into the filter and the filter into the
    // recordset. No pointer is kept or deleted here, so the chain must be built anew for every
    // recordset.
    NX_FieldValue* condition = NX_Record::NewValue(headerRef);
    condition->SetI32(header);
    auto lines = std::make_unique<NX_RowBufferRecordset>(
        new NX_Filter(table, new NX_FilterWhereExact(condition), headerRef->GetId()));
    NX_Status status;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and don't
    // compile in a function that returns one. A failed open is recorded, and the caller still gets
    // the recordset.
    EXPECT_TRUE(lines->OpenDefault(status)) << status.Description().c_str();
    return lines;
  }

  // A row's text of a field, by name ("" for NULL).
  static std::string Text(NX_RowBufferRecordset& lines, int32_t row, const char* name) {
    NX_Status status;
    const NX_SchemaField* field = lines.GetSchemaTable()->FindFieldByName(name);
    // An unknown field name is recorded as a failure and then skipped below, so a misspelt name in
    // a case table ends in a readable message and not in a null pointer being used.
    EXPECT_NE(field, nullptr) << name;
    const NX_FieldValue* value = field ? lines.FieldAt(status, row, field) : nullptr;
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    // A missing value gives "<no row>" and not "", because "" already means a NULL field.
    // Otherwise an expectation of an empty field would also pass on a row that isn't there.
    return value ? value->Text().c_str() : "<no row>";
  }

  // Every row as "ItemType:Desc".
  static std::vector<std::string> Rows(NX_RowBufferRecordset& lines) {
    NX_Status status;
    std::vector<std::string> rows;
    const int32_t count = lines.GetCount(status);
    for (int32_t row = 0; row < count; ++row) {
      rows.push_back(Text(lines, row, "ItemType") + ":" + Text(lines, row, "Desc"));
    }
    return rows;
  }

  // Adds an invoice with the given lines for a new customer and returns the header's record id.
  // Loops call it once per case, so that the lines one case changes are not the ones the next case
  // starts from.
  int32_t Invoice(const std::vector<NamedTexts>& lines = {}) {
    return m_db.AddTxn(AP_TxnType::Invoice, Origin::kDevice, m_db.AddCustomer("Acme"), false,
                       lines);
  }
};

// --- The fill table ---------------------------------------------------------------------------

struct FillCase {
  const char* what;
  // Selects the item table the record is added to. For the kinds that get a fill row, the same
  // number appears as text in the line's ItemType, for example "4" for a service.
  ItemKind kind;
  // The item's fields apart from its name, which is "Widget" in every case. A "Widget" in the
  // expected Desc therefore means that an empty description fell back to the name.
  NamedTexts item;
  AP_TxnType type;
  NamedTexts line;  // the line's fields after the fill ("" for NULL or empty)
};

// The price is 50 and the cost 40, so each side of the item is recognizable by its amount, and the
// estimate's markup comes out even: (50 - 40) / 40 = 25 %. Both descriptions are empty, to show
// which transactions put the name in their place.
const NamedTexts kWidget = {
    {"SalesDesc", ""}, {"PurchaseDesc", ""}, {"SalesPrice", "50"}, {"PurchaseCost", "40"}};

// Several cases carry a decoy that must not reach the line: SalesPrice 99 on the service that is
// only sold, Price 9 on the percentage item, Desc "plain" on the service bought and sold. The
// second markup is (60 - 48) / 48 = 25 %. The assembly's price 12.34567 keeps its five places as
// Rate, but is cut to 12.34 as Amount, where rounding would give 12.35.
const std::vector<FillCase>& FillCases() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for the loop over it.
  static const std::vector<FillCase> cases = {
      {"inventory on an invoice: no sales description takes the name",
       ItemKind::Item,
       kWidget,
       AP_TxnType::Invoice,
       {{"ItemType", "1"},
        {"Desc", "Widget"},
        {"Rate", "50.00"},
        {"Amount", "50.00"},
        {"Quantity", "1"},
        {"RateOrPercent", "0"},
        {"SalesTaxCodeRef_RecId", "31"}}},
      {"inventory on a purchase order: no purchase description stays empty",
       ItemKind::Item,
       kWidget,
       AP_TxnType::PurchaseOrder,
       {{"ItemType", "1"},
        {"Desc", ""},
        {"Rate", "40.00"},
        {"Amount", "40.00"},
        {"Quantity", "1"}}},
      {"inventory on an estimate: cost 40, price 50, markup 25 %",
       ItemKind::Item,
       kWidget,
       AP_TxnType::Estimate,
       {{"Desc", "Widget"},
        {"Rate", "40.00"},
        {"Amount", "50.00"},
        {"MarkupRatePercent", "25"},
        {"MarkupRateOrPercent", "1"},
        {"SalesTaxCodeRef_RecId", "31"}}},
      {"an estimate without a cost gets no markup",
       ItemKind::Item,
       {{"SalesPrice", "50"}, {"PurchaseCost", "0"}},
       AP_TxnType::Estimate,
       {{"Rate", "0.00"},
        {"Amount", "50.00"},
        {"MarkupRatePercent", ""},
        {"MarkupRateOrPercent", "0"}}},
      {"assembly on a credit memo: sales side; a copied decimal keeps the line's places",
       ItemKind::ItemAssembly,
       {{"SalesDesc", "Kit of four"}, {"SalesPrice", "12.34567"}},
       AP_TxnType::CreditMemo,
       {{"ItemType", "2"},
        {"Desc", "Kit of four"},
        {"Rate", "12.34567"},
        {"Amount", "12.34"},
        {"SalesTaxCodeRef_RecId", "31"}}},
      {"percentage non-inventory: percent only, no quantity",
       ItemKind::ItemNonInventory,
       {{"PriceOrPercent", "1"}, {"PricePercent", "15"}, {"Price", "9"}},
       AP_TxnType::Invoice,
       {{"ItemType", "3"},
        {"RateOrPercent", "1"},
        {"RatePercent", "15"},
        {"Rate", ""},
        {"Amount", ""},
        {"Quantity", ""},
        {"SalesTaxCodeRef_RecId", "31"}}},
      {"service sold only: its description or name and one price",
       ItemKind::ItemService,
       {{"Desc", ""}, {"Price", "80"}, {"SalesPrice", "99"}},
       AP_TxnType::Invoice,
       {{"ItemType", "4"},
        {"Desc", "Widget"},
        {"Rate", "80.00"},
        {"Amount", "80.00"},
        {"RateOrPercent", "0"},
        {"Quantity", "1"}}},
      {"service bought and sold on an estimate: sales description without name, cost as rate",
       ItemKind::ItemService,
       {{"SalesOrAndPurchase", "1"},
        {"SalesDesc", ""},
        {"SalesPrice", "60"},
        {"PurchaseCost", "48"},
        {"Desc", "plain"}},
       AP_TxnType::Estimate,
       {{"Desc", ""}, {"Rate", "48.00"}, {"Amount", "60.00"}, {"MarkupRatePercent", "25"}}},
      {"other charge bought and sold on a purchase order: purchase side",
       ItemKind::ItemOtherCharge,
       {{"SalesOrAndPurchase", "1"},
        {"PurchaseDesc", "Freight in"},
        {"PurchaseCost", "7.5"},
        {"SalesPrice", "9"}},
       AP_TxnType::PurchaseOrder,
       {{"ItemType", "6"}, {"Desc", "Freight in"}, {"Rate", "7.50"}, {"Amount", "7.50"}}},
      {"percentage discount: percent, no amount, no quantity, taxed",
       ItemKind::ItemDiscount,
       {{"ItemDesc", "Loyalty"}, {"DiscountRateOrPercent", "1"}, {"DiscountRatePercent", "10"}},
       AP_TxnType::Invoice,
       {{"ItemType", "11"},
        {"Desc", "Loyalty"},
        {"RateOrPercent", "1"},
        {"RatePercent", "10"},
        {"Amount", ""},
        {"Quantity", ""},
        {"SalesTaxCodeRef_RecId", "31"}}},
      {"subtotal: its name, never a tax code",
       ItemKind::ItemSubtotal,
       {{"ItemDesc", ""}},
       AP_TxnType::Estimate,
       {{"ItemType", "10"},
        {"Desc", "Widget"},
        {"Quantity", ""},
        {"Amount", ""},
        {"SalesTaxCodeRef_RecId", "0"}}},
      {"payment: amount 0.00, never a tax code",
       ItemKind::ItemPayment,
       {{"ItemDesc", "Cheque"}},
       AP_TxnType::Invoice,
       {{"ItemType", "7"},
        {"Desc", "Cheque"},
        {"Amount", "0.00"},
        {"Quantity", ""},
        {"SalesTaxCodeRef_RecId", "0"}}},
      {"a sales tax item has no fill row: identity only",
       ItemKind::ItemSalesTax,
       {},
       AP_TxnType::Invoice,
       {{"ItemType", "0"}, {"ItemRef_RecId", "0"}, {"Desc", ""}, {"SalesTaxCodeRef_RecId", "0"}}},
  };
  return cases;
}

// Calls FillTxnLine directly, without AddItemToTxn and its refusals. That is how a sales tax item
// can get as far as a line here, although AddItemToTxn refuses it. All cases share one database,
// which makes the check for repeated record ids reach across them.
TEST_F(TxnAddItemTest, TheFillTableOverItemTablesAndTransactionTypes) {
  const int32_t customer = m_db.AddCustomer("Acme");
  const int32_t vendor = m_db.AddVendor("Maple Supply");
  std::set<std::string> recIds;
  for (const FillCase& c : FillCases()) {
    SCOPED_TRACE(c.what);
    const int32_t item = m_db.AddItem(c.kind, "Widget", c.item);
    // A purchase order belongs to a vendor and the other types to a customer, so the party is
    // chosen by the type.
    const int32_t header = m_db.AddTxn(
        c.type, Origin::kDevice, c.type == AP_TxnType::PurchaseOrder ? vendor : customer, false);
    auto lines = OpenLines(c.type, header);
    auto finder = Finder(c.kind, item);
    NX_Status status;
    // The new header has no lines yet, so row 0 is the only row. It has to be there before the
    // fill, which is given a row number to write to.
    ASSERT_TRUE(lines->InsertRow(status, 0));
    ASSERT_TRUE(FillTxnLine(status, static_cast<int32_t>(c.type), finder->CurrentTableId(), header,
                            *finder, *lines, 0, true, kTaxCode))
        << status.Description().c_str();
    // Only the fields a case lists are compared. A field left out of the list is not checked, so a
    // new rule needs its field added to each case it touches.
    for (const auto& [field, text] : c.line)
      EXPECT_EQ(Text(*lines, 0, field.c_str()), text) << field;
    // The sales tax item is the exception, as its line keeps ItemRef_RecId "0", which its own case
    // checks. Every other kind must refer to the item just added.
    if (c.kind != ItemKind::ItemSalesTax) {
      EXPECT_EQ(Text(*lines, 0, "ItemRef_RecId"), std::to_string(item));
    }
    // The flags, the header link and the record id are checked for every case, including the one
    // without a fill row: they belong to the line's identity and don't depend on the item kind.
    EXPECT_EQ(Text(*lines, 0, "SyncFlags"), "16");
    EXPECT_EQ(Text(*lines, 0, "HeaderRef_RecId"), std::to_string(header));
    const std::string recId = Text(*lines, 0, "RecId");
    EXPECT_GE(std::stol(recId), CTRL_FIRST_DEVICE_REC_ID);
    // The insert answers false in second when the id is already in the set, so two cases that were
    // given the same id fail here.
    EXPECT_TRUE(recIds.insert(recId).second) << "record id " << recId << " taken twice";
  }
}

// ItemKindTables: the eleven kinds with their tables and fields; anything else answers false
// with the outputs cleared.
TEST(ItemKindTablesTest, KindsOneToElevenHaveTablesAndFields) {
  // Samples the first, a middle and the last kind, then the numbers just outside the range, 0 and
  // 12, and a negative one. A table of 0 marks a case that must answer false.
  const struct {
    int32_t kind, table, recId, name;
  } cases[] = {{1, 2900, 2901, 2910}, {5, 3100, 3101, 3109}, {11, 5100, 5101, 5109},
               {0, 0, 0, 0},          {12, 0, 0, 0},         {-3, 0, 0, 0}};
  for (const auto& c : cases) {
    // The outputs start at 7, a value no case expects, so an output that the call leaves alone is
    // noticed, also where the expected value is 0.
    int32_t table = 7, recId = 7, name = 7;
    EXPECT_EQ(ItemKindTables(c.kind, &table, &recId, &name), c.table != 0) << c.kind;
    EXPECT_EQ(table, c.table);
    EXPECT_EQ(recId, c.recId);
    EXPECT_EQ(name, c.name);
  }
}

// --- Modes and groups -------------------------------------------------------------------------

const std::vector<NamedTexts> kThreeLines = {{{"ItemType", "1"}, {"Desc", "a"}},
                                             {{"ItemType", "1"}, {"Desc", "b"}},
                                             {{"ItemType", "1"}, {"Desc", "c"}}};

// Adding and inserting both put the new line at the given row: row 3 of a, b, c is the end, while
// row 1 moves b and c down and makes the count 4. Replacing row 1 removes b and leaves the count
// at 3. The mode after the call tells which of the two happened.
TEST_F(TxnAddItemTest, AnItemIsInsertedOrReplacesTheLineAtTheRow) {
  const int32_t item = m_db.AddItem(ItemKind::Item, "Widget", {{"SalesDesc", "new"}});
  const struct {
    int32_t mode;
    int32_t row;
    std::vector<std::string> rows;
    int32_t count;
    int32_t modeAfter;
  } cases[] = {
      {LIM_ADD_LINE, 3, {"1:a", "1:b", "1:c", "1:new"}, 4, LIM_LINE_ADDED},
      {LIM_INSERT_LINE, 1, {"1:a", "1:new", "1:b", "1:c"}, 4, LIM_LINE_ADDED},
      {LIM_REPLACE_ITEM, 1, {"1:a", "1:new", "1:c"}, 3, LIM_ITEM_REPLACED},
      {0, 2, {"1:a", "1:b", "1:new"}, 3, LIM_ITEM_REPLACED},  // any other mode replaces
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const int32_t header = Invoice(kThreeLines);
    auto lines = OpenLines(AP_TxnType::Invoice, header);
    auto finder = Finder(ItemKind::Item, item);
    NX_Status status;
    // The mode and the count are both read and written by the call, so each case passes its own
    // copies. The count starts at 3 to agree with the lines of kThreeLines.
    int32_t mode = c.mode;
    int32_t count = 3;
    ASSERT_TRUE(AddItemToTxn(status, 8100, 2900, header, mode, c.row, *lines, *finder, count, false,
                             kTaxCode))
        << status.Description().c_str();
    EXPECT_EQ(Rows(*lines), c.rows);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(mode, c.modeAfter);
  }
}

// The group goes in at row 2 as four lines, its own and three for the members. Adding gives 3 + 4
// = 7 lines and keeps c behind the group; replacing takes c out first, 3 - 1 + 4 = 6. Unlike a
// single item, a group leaves the mode at LIM_LINE_ADDED even when it replaced a line.
TEST_F(TxnAddItemTest, AGroupBecomesItsLineAndOneLinePerMember) {
  const int32_t widget = m_db.AddItem(ItemKind::Item, "Widget", {{"SalesDesc", "widget"}});
  const int32_t labour = m_db.AddItem(ItemKind::ItemService, "Labour", {{"Desc", "labour"}});
  const int32_t group =
      m_db.AddItemGroup("Starter kit", {{ItemKind::Item, widget, "6"},
                                        {ItemKind::GroupMemberWithoutItem, 0, "3"},
                                        {ItemKind::ItemService, labour, "2"}});
  // The expected rows in the group's own member order, which also fixes the row numbers used
  // below: 2 is the group line, 3 the widget, 4 the member without an item and 5 the labour. That
  // member's row shows "12:" because no description is filled in.
  const std::vector<std::string> members = {"5:Starter kit", "1:widget", "12:", "4:labour"};
  const struct {
    int32_t mode;
    int32_t count;
    std::vector<std::string> before, after;
  } cases[] = {{LIM_ADD_LINE, 7, {"1:a", "1:b"}, {"1:c"}},
               {LIM_REPLACE_ITEM, 6, {"1:a", "1:b"}, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const int32_t header = Invoice(kThreeLines);
    auto lines = OpenLines(AP_TxnType::Invoice, header);
    auto finder = Finder(ItemKind::ItemGroup, group);
    NX_Status status;
    int32_t mode = c.mode;
    int32_t count = 3;
    ASSERT_TRUE(
        AddItemToTxn(status, 8100, 3100, header, mode, 2, *lines, *finder, count, false, kTaxCode))
        << status.Description().c_str();
    std::vector<std::string> expected = c.before;
    expected.insert(expected.end(), members.begin(), members.end());
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(Rows(*lines), expected);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(mode, LIM_LINE_ADDED);
    // The group line: the group's reference, no item, no quantity.
    EXPECT_EQ(Text(*lines, 2, "ItemGroupRef_RecId"), std::to_string(group));
    // The group is referred to through ItemGroupRef_RecId alone. ItemRef_RecId stays "0", so code
    // that reads a line has to look at ItemType before it chooses the reference.
    EXPECT_EQ(Text(*lines, 2, "ItemRef_RecId"), "0");
    EXPECT_EQ(Text(*lines, 2, "Quantity"), "");
    // Members on a sales transaction take the group's quantities.
    EXPECT_EQ(Text(*lines, 3, "Quantity"), "6");
    EXPECT_EQ(Text(*lines, 5, "Quantity"), "2");
    // The member without an item has its identity and kind, nothing else.
    EXPECT_EQ(Text(*lines, 4, "HeaderRef_RecId"), std::to_string(header));
    // The empty member still needs its flags and header link, or it would not be a complete line
    // of this transaction. Its tax code stays "0" although kTaxCode was passed.
    EXPECT_EQ(Text(*lines, 4, "SyncFlags"), "16");
    EXPECT_EQ(Text(*lines, 4, "ItemRef_RecId"), "0");
    EXPECT_EQ(Text(*lines, 4, "Quantity"), "");
    EXPECT_EQ(Text(*lines, 4, "SalesTaxCodeRef_RecId"), "0");
  }
}

// A member whose record can't be found is no failure: the call succeeds, skips it and writes a log
// entry. The count of 2 is the group line and the widget. The widget's quantity is 1, although the
// group says 6, because the group's quantities are not taken over on a purchase order.
TEST_F(TxnAddItemTest, APurchaseOrderKeepsQuantityOneAndAMissingMemberIsLeftOut) {
  const int32_t widget = m_db.AddItem(ItemKind::Item, "Widget", {{"PurchaseDesc", "widget"}});
  // No assembly is added in this test, so the reference to 4711 finds no record.
  const int32_t group = m_db.AddItemGroup(
      "Kit", {{ItemKind::Item, widget, "6"}, {ItemKind::ItemAssembly, 4711, "1"}});
  const int32_t header =
      m_db.AddTxn(AP_TxnType::PurchaseOrder, Origin::kDevice, m_db.AddVendor("Maple"), false);
  auto lines = OpenLines(AP_TxnType::PurchaseOrder, header);
  auto finder = Finder(ItemKind::ItemGroup, group);
  // Must exist before the call, since the entry about the left-out member is written during it.
  LogCapture log;
  NX_Status status;
  int32_t mode = LIM_ADD_LINE;
  int32_t count = 0;
  ASSERT_TRUE(AddItemToTxn(status, 8500, 3100, header, mode, 0, *lines, *finder, count, false, 0))
      << status.Description().c_str();
  EXPECT_EQ(Rows(*lines), (std::vector<std::string>{"5:Kit", "1:widget"}));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Text(*lines, 1, "Quantity"), "1");
  bool logged = false;
  for (const std::string& line : log.Lines()) {
    // One and the same log line has to hold the "***" mark, the group's name and the member's id.
    // Finding them spread over several lines does not count.
    logged |= line.find("***") != std::string::npos && line.find("Kit") != std::string::npos &&
              line.find("4711") != std::string::npos;
  }
  EXPECT_TRUE(logged) << "the left-out member is named in the log";
}

// --- Refusals and failures --------------------------------------------------------------------

// A refusal answers false with the status clear and the kind told; a failure answers false with
// the status set. Either way the lines, the mode and the count are as before, a line to be
// replaced still there, and no record id of the Control record is lost to a row left behind.
TEST_F(TxnAddItemTest, RefusedItemsAndGroupsChangeNothing) {
  const int32_t tax = m_db.AddItem(ItemKind::ItemSalesTax, "GST");
  const int32_t payment = m_db.AddItem(ItemKind::ItemPayment, "Cheque");
  const int32_t discount = m_db.AddItem(ItemKind::ItemDiscount, "Promo");
  const int32_t percent =
      m_db.AddItem(ItemKind::ItemNonInventory, "Fee", {{"PriceOrPercent", "1"}});
  const int32_t widget = m_db.AddItem(ItemKind::Item, "Widget");
  // The valid widget comes first and the member to be refused second. Code that inserted members
  // while still checking them would already have added lines and used record ids when it met the
  // second one.
  const auto groupOf = [&](const char* name, ItemKind kind, int32_t recId) {
    return m_db.AddItemGroup(name, {{ItemKind::Item, widget, "1"}, {kind, recId, "1"}});
  };
  const struct {
    const char* what;
    AP_TxnType type;
    ItemKind kind;
    int32_t recId;
    // The item kind the call must report: 8 for sales tax, 7 for payment, 11 for discount, 3 for
    // the percentage item. For a group with a bad member it is the member's kind; for an empty
    // group it is the group's own, 5.
    int32_t refused;
  } cases[] = {
      {"a sales tax item", AP_TxnType::Invoice, ItemKind::ItemSalesTax, tax, 8},
      {"a payment on an estimate", AP_TxnType::Estimate, ItemKind::ItemPayment, payment, 7},
      {"a group with a sales tax member", AP_TxnType::Invoice, ItemKind::ItemGroup,
       groupOf("Taxed", ItemKind::ItemSalesTax, tax), 8},
      {"a group with a payment member on a credit memo", AP_TxnType::CreditMemo,
       ItemKind::ItemGroup, groupOf("Paid", ItemKind::ItemPayment, payment), 7},
      {"a group with a discount member on a purchase order", AP_TxnType::PurchaseOrder,
       ItemKind::ItemGroup, groupOf("Promo kit", ItemKind::ItemDiscount, discount), 11},
      {"a group with a percentage member on a purchase order", AP_TxnType::PurchaseOrder,
       ItemKind::ItemGroup, groupOf("Fee kit", ItemKind::ItemNonInventory, percent), 3},
      {"an empty group", AP_TxnType::Invoice, ItemKind::ItemGroup, m_db.AddItemGroup("Empty", {}),
       5},
  };
  const int32_t customer = m_db.AddCustomer("Acme");
  const int32_t vendor = m_db.AddVendor("Maple");
  for (const auto& c : cases) {
    // Replacing is the harder case, because the line at row 1 is to be removed. Running both modes
    // shows that b is not given up before the item has been accepted.
    for (const int32_t startMode : {LIM_ADD_LINE, LIM_REPLACE_ITEM}) {
      SCOPED_TRACE(std::string(c.what) + (startMode == LIM_ADD_LINE ? ", added" : ", replacing"));
      const int32_t party = c.type == AP_TxnType::PurchaseOrder ? vendor : customer;
      const int32_t header = m_db.AddTxn(c.type, Origin::kDevice, party, false, kThreeLines);
      auto lines = OpenLines(c.type, header);
      auto finder = Finder(c.kind, c.recId);
      // Read directly before the call, so that a changed counter afterwards can only come from the
      // call itself.
      const int32_t nextId = m_control.GetInt(CTRL_NEXT_REC_ID);
      NX_Status status;
      int32_t mode = startMode;
      int32_t count = 3;
      // Starts at -1, which is neither an item kind nor the 0 that the failure test expects, so a
      // call that never sets it is noticed.
      int32_t refused = -1;
      EXPECT_FALSE(AddItemToTxn(status, static_cast<int32_t>(c.type), finder->CurrentTableId(),
                                header, mode, 1, *lines, *finder, count, false, 0, &refused));
      // The good status is what tells a refusal from a failure, as both answer false. A caller has
      // to look at the status before it treats the refused kind as the reason.
      EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
      EXPECT_EQ(refused, c.refused);
      EXPECT_EQ(mode, startMode);
      EXPECT_EQ(count, 3);
      EXPECT_EQ(Rows(*lines), (std::vector<std::string>{"1:a", "1:b", "1:c"}));
      // Equal rows alone would not show a change still waiting in the buffer, which the next save
      // would then handle.
      EXPECT_FALSE(lines->IsChanged());
      EXPECT_EQ(m_control.GetInt(CTRL_NEXT_REC_ID), nextId) << "refused before any record id";
    }
  }
}

// Takes the place of a table's opener: it puts a description into the status and returns no table.
// The test below expects this to come out of AddItemToTxn as a failed status.
NX_DbTable* RefusingOpener(NX_Status& status, const NX_TableCreate&) {
  status.SetDescription("table refused");
  return nullptr;
}

// Makes the call fail at different depths: at the first line, at the group line, at the second
// member and at a member's table. At every depth the rows already inserted must go again, and a
// line to be replaced must still be there.
TEST_F(TxnAddItemTest, FailuresRemoveEveryRowTheCallInserted) {
  const int32_t widget = m_db.AddItem(ItemKind::Item, "Widget");
  const int32_t fee = m_db.AddItem(ItemKind::ItemNonInventory, "Fee");
  // The member from the refusing table stands last, behind two widgets that can be added, so the
  // failure concerns a group that is otherwise in order.
  const int32_t group = m_db.AddItemGroup("Kit", {{ItemKind::Item, widget, "1"},
                                                  {ItemKind::Item, widget, "2"},
                                                  {ItemKind::ItemNonInventory, fee, "1"}});

  // The device schema with the non-inventory table refusing to open.
  std::vector<NX_SchemaTableRow> tableRows;
  NX_SchemaIterator<NX_SchemaTable> it;
  // Copies each table's id, name and opener from the fixture's schema, so the second schema
  // differs from it in a single opener.
  for (m_schema.GetTableIterator(it); it.Get(); it.Next()) {
    // The explicit cast is needed because braces don't allow an int32_t variable to be narrowed to
    // the row's 16-bit id. The name starts zeroed and is written by the bounded snprintf below.
    NX_SchemaTableRow row{static_cast<int16_t>(it.Get()->GetId()), {}, it.Get()->GetOpener()};
    std::snprintf(row.name, sizeof row.name, "%s", it.Get()->GetName());
    if (row.id == 3500) row.opener = &RefusingOpener;
    tableRows.push_back(row);
  }
  // The loader is given a pointer and no count, so this empty row closes the list.
  tableRows.push_back(NX_SchemaTableRow{});
  // Declared outside the loops, because the recordsets opened on it in the passes below must be
  // gone before it is.
  NX_Schema refusing;
  SchemaLoadFromTables(refusing, tableRows.data(), PdaFieldDictionary, nullptr);

  const struct {
    const char* what;
    ItemKind kind;
    int32_t recId;
    // Sets how many ids are left. INT32_MAX leaves none, so the first line already fails.
    // INT32_MAX - 2 leaves two, INT32_MAX - 2 for the group line and INT32_MAX - 1 for the first
    // widget, and the second widget finds none. 0 means that the counter is not touched.
    int32_t nextRecId;  // the Control record's counter before the call
    bool refusingSchema;
  } cases[] = {
      {"no record id for an item", ItemKind::Item, widget, INT32_MAX, false},
      {"no record id for the group line", ItemKind::ItemGroup, group, INT32_MAX, false},
      {"no record id for the second member", ItemKind::ItemGroup, group, INT32_MAX - 2, false},
      {"a member table that cannot be opened", ItemKind::ItemGroup, group, 0, true},
  };
  for (const auto& c : cases) {
    for (const int32_t startMode : {LIM_ADD_LINE, LIM_REPLACE_ITEM}) {
      SCOPED_TRACE(std::string(c.what) + (startMode == LIM_ADD_LINE ? ", added" : ", replacing"));
      const int32_t header = Invoice(kThreeLines);
      auto lines = OpenLines(AP_TxnType::Invoice, header, c.refusingSchema ? &refusing : nullptr);
      auto finder = Finder(c.kind, c.recId);
      // Kept so that the used-up counter can be put back at the end of the pass. The case with the
      // refusing schema relies on this: it must fail because of the table and not for want of a
      // record id.
      const int32_t savedNext = m_control.GetInt(CTRL_NEXT_REC_ID);
      if (c.nextRecId != 0) m_control.SetInt(CTRL_NEXT_REC_ID, c.nextRecId);
      NX_Status status;
      int32_t mode = startMode;
      int32_t count = 3;
      int32_t refused = -1;
      EXPECT_FALSE(AddItemToTxn(status, 8100, finder->CurrentTableId(), header, mode, 1, *lines,
                                *finder, count, false, 0, &refused));
      EXPECT_TRUE(status.Failed());
      // The -1 from above must have been replaced by 0: a failure names no refused kind, so a
      // caller can't mistake it for a refusal.
      EXPECT_EQ(refused, 0);
      EXPECT_EQ(mode, startMode);
      EXPECT_EQ(count, 3);
      EXPECT_EQ(Rows(*lines), (std::vector<std::string>{"1:a", "1:b", "1:c"}));
      // Nothing is left to save: no row under the id -1 or without one.
      EXPECT_FALSE(lines->IsChanged());
      m_control.SetInt(CTRL_NEXT_REC_ID, savedNext);
    }
  }
}

// --- Totals and save --------------------------------------------------------------------------

// What AddItemToTxn put in is what the totals compute over and the save stores: every line with
// its header link, SyncFlags 16 and a record id of its own.
TEST_F(TxnAddItemTest, TheAddedLinesTotalAndSave) {
  // The id has to be the 31 of kTaxCode, through which the lines find this code. Only the first
  // tax applies, at 10 %.
  m_db.AddTaxCode(
      "G", {{"RecId", "31"}, {"Tax1Rate", "10"}, {"IsTax1Exempt", "0"}, {"IsTax2Exempt", "1"}});
  const int32_t widget = m_db.AddItem(ItemKind::Item, "Widget", {{"SalesPrice", "10"}});
  const int32_t labour = m_db.AddItem(ItemKind::ItemService, "Labour", {{"Price", "25"}});
  const int32_t discount =
      m_db.AddItem(ItemKind::ItemDiscount, "Promo",
                   {{"DiscountRateOrPercent", "1"}, {"DiscountRatePercent", "10"}});
  const int32_t group = m_db.AddItemGroup(
      "Kit", {{ItemKind::Item, widget, "6"}, {ItemKind::ItemService, labour, "2"}});
  const int32_t header = Invoice();
  auto lines = OpenLines(AP_TxnType::Invoice, header);
  NX_Status status;
  int32_t count = 0;
  const struct {
    ItemKind kind;
    // The order matters, as the discount works on the line directly before it. With the single
    // widget in between it takes 10 % of 10; right behind the group it would meet a different
    // line.
    int32_t recId;
  } picks[] = {
      {ItemKind::ItemGroup, group}, {ItemKind::Item, widget}, {ItemKind::ItemDiscount, discount}};
  for (const auto& pick : picks) {
    auto finder = Finder(pick.kind, pick.recId);
    // Set again for each pick, because the call before left LIM_LINE_ADDED in it. Passing the
    // count as the row puts every pick at the end: the group brings 3 lines, the widget makes 4
    // and the discount 5.
    int32_t mode = LIM_ADD_LINE;
    ASSERT_TRUE(AddItemToTxn(status, 8100, finder->CurrentTableId(), header, mode, count, *lines,
                             *finder, count, true, kTaxCode))
        << status.Description().c_str();
  }
  ASSERT_EQ(count, 5);
  AP_TxnTotals totals;
  // The totals are computed from the buffered rows before anything is saved, as in an editor that
  // shows them while lines are being added.
  ASSERT_TRUE(CalcTxnTotals(status, 8100, *lines, totals)) << status.Description().c_str();
  // 6 x 10 + 2 x 25 + 10, less 10 % of the widget line before the discount: 120 - 1.
  EXPECT_DOUBLE_EQ(totals.subtotal, 119);
  // 10 % of 119. The discount line carries the tax code too and so lowers the taxed amount;
  // without that the tax would be 12.
  EXPECT_DOUBLE_EQ(totals.tax1, 11.9);
  ASSERT_TRUE(lines->SaveRows(status)) << status.Description().c_str();

  // Reads the invoice line table after the save. This invoice is the only one in the test and
  // began without lines, so the five records are exactly the lines added above.
  const auto stored = Records(8300);
  ASSERT_EQ(stored.size(), 5u);
  std::set<std::string> recIds;
  for (const auto& record : stored) {
    EXPECT_EQ(std::string(record[Column(8300, "HeaderRef_RecId")].c_str()), std::to_string(header));
    EXPECT_EQ(std::string(record[Column(8300, "SyncFlags")].c_str()), "16");
    const std::string recId = record[Column(8300, "RecId")].c_str();
    EXPECT_GE(std::stol(recId), CTRL_FIRST_DEVICE_REC_ID);
    // Every stored line needs an id of its own, the group line as well as its members.
    EXPECT_TRUE(recIds.insert(recId).second) << recId;
  }
}

}  // namespace
