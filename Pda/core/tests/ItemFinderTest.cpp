// The item finder over a real device database: the rows of all item tables in their name
// orders, one table at a time, the searches by record id and by bar code, and the getters.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Pda/core/AP_ItemFinder.h"
#include "Pda/core/AP_ItemKind.h"
#include "Pda/core/tests/DeviceScreenTesting.h"

namespace {

using tovalo::testing::DeviceScreenTest;
using Names = std::vector<std::string>;

// Fills the item tables of a fresh device database directly, so every test knows which rows the
// finder should show. The stock is built around a few overlaps: a bar code held by two tables, a
// sub-item, and an inactive item.
class ItemFinderTest : public DeviceScreenTest {
 protected:
  // An active item of a table laid out as Item (RecId +1, Barcode +9, Name +10, FullName +11,
  // IsActive +12, Sublevel +15).
  static void AddItem(int32_t table, int32_t recId, const std::string& fullName,
                      const std::string& barcode = "", bool active = true) {
    // The name is the part after the last colon: "Bolt:Long" gives "Long" with sub-level 1.
    // Without a colon rfind answers npos, and adding 1 wraps to 0, so the whole text is the name.
    const std::string name = fullName.substr(fullName.rfind(':') + 1);
    Add(table, {{table + 1, recId},
                {table + 9, barcode},
                {table + 10, name},
                {table + 11, fullName},
                {table + 12, int32_t(active)},
                {table + 15, int32_t(std::count(fullName.begin(), fullName.end(), ':'))}});
  }

  // The names of every row, walked forward.
  static Names Walk(AP_ItemFinder& finder) {
    NX_Status status;
    Names names;
    // The cap of 100 rows ends the walk even if MoveNext never reached the end. The comparison
    // with the expected names would then fail instead of hanging.
    for (finder.MoveFirst(status); !finder.IsEOF() && names.size() < 100; finder.MoveNext(status)) {
      names.push_back(finder.CurrentName().c_str());
    }
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return names;
  }

  // 3 inventory items, 2 non-inventory items, one of each sales-tax kind, a group and a
  // discount; and an inactive inventory item that the finder never sees.
  void AddStock() {
    // Ids and codes are chosen for the tests: "222" also belongs to a service item below, and 104
    // is the one inactive row, with a bar code of its own to search for.
    AddItem(2900, 101, "Bolt", "111");
    AddItem(2900, 102, "Anchor", "222");
    AddItem(2900, 103, "Bolt:Long", "333");
    AddItem(2900, 104, "Zinc", "999", false);
    AddItem(3500, 201, "Paper");
    // Written out because AddItem does not set field 3522, which makes the price of this item read
    // as a percentage.
    Add(3500, {{3501, 202}, {3510, "Ink"}, {3511, "Ink"}, {3512, 1}, {3522, 1}});
    AddItem(4900, 301, "Repair", "222");
    AddItem(4900, 302, "Install", "444");
    // The tables from here on number their fields differently from Item, for example 4110 instead
    // of 4112 for the active mark, so AddItem cannot fill them.
    Add(4100, {{4101, 401}, {4109, "GST"}, {4110, 1}, {4111, "Goods tax"}});
    Add(4300, {{4301, 501}, {4309, "GST+PST"}, {4310, 1}, {4311, "Both taxes"}});
    Add(3100, {{3101, 601}, {3109, "Kit"}, {3113, 1}, {3110, "A kit"}});
    Add(5100, {{5101, 701},
               {5109, "Promo"},
               {5110, "Promo"},
               {5111, 1},
               {5114, 0},
               {5115, "Spring promotion"}});
  }
};

TEST_F(ItemFinderTest, KindsAndTablesArePairedBothWays) {
  for (const ItemKindTablePair& pair : ItemKindTablePairs) {
    EXPECT_EQ(TableIdForItemKind(int32_t(pair.kind)), pair.tableId);
    EXPECT_EQ(ItemKindForTableId(pair.tableId), int32_t(pair.kind));
  }
  // Kinds outside the pairs and tables that hold no items answer 0 instead of failing, and callers
  // can take 0 as "none".
  EXPECT_EQ(TableIdForItemKind(0), 0);
  EXPECT_EQ(TableIdForItemKind(12), 0);
  EXPECT_EQ(ItemKindForTableId(1900), 0);
  EXPECT_EQ(AP_ItemFinder::NameOrderField(5100), 5110);
  EXPECT_EQ(AP_ItemFinder::NameOrderField(3100), 3109);
  EXPECT_EQ(AP_ItemFinder::NameOrderField(1900), 0);
}

TEST_F(ItemFinderTest, AnEmptyDatabaseHasNoRowsAndMovesStayAtTheEnds) {
  AP_ItemFinder finder;
  NX_Status status;
  ASSERT_TRUE(finder.OpenDefault(status)) << status.Description().c_str();
  // With no rows the finder stands before the start at position -1. Moving back stays there,
  // moving to the last row ends past the end, and the getters answer null, empty text or 0 in
  // between.
  EXPECT_EQ(finder.GetCount(status), 0);
  EXPECT_TRUE(finder.IsBOF());
  EXPECT_EQ(finder.GetPosition(), -1);
  finder.MovePrev(status);
  EXPECT_TRUE(finder.IsBOF());
  EXPECT_EQ(finder.FieldById(2910), nullptr);
  EXPECT_STREQ(finder.CurrentName().c_str(), "");
  EXPECT_EQ(finder.CurrentTableId(), 0);
  finder.MoveLast(status);
  EXPECT_TRUE(finder.IsEOF());
  finder.MoveNext(status);
  EXPECT_TRUE(finder.IsEOF());
  EXPECT_FALSE(finder.FindRecId(status, 101));
  EXPECT_FALSE(finder.FindByBarcode(status, "111"));
  // Finding nothing is an ordinary outcome and leaves the status good.
  EXPECT_TRUE(status.IsGood());
}

TEST_F(ItemFinderTest, AllTablesAreOneSequenceInListAndNameOrder) {
  AddStock();
  AP_ItemFinder finder;
  NX_Status status;
  ASSERT_TRUE(finder.OpenDefault(status)) << status.Description().c_str();
  // 3 inventory, 2 non-inventory, 2 service, and one each of group, sales tax, sales-tax group and
  // discount make 11. The inactive item is not counted.
  EXPECT_EQ(finder.GetCount(status), 11);
  // Items by full name, the sub-item after its parent; then non-inventory, service, group,
  // sales tax, sales-tax group and discount items.
  EXPECT_EQ(Walk(finder), (Names{"Anchor", "Bolt", "Long", "Ink", "Paper", "Install", "Repair",
                                 "Kit", "GST", "GST+PST", "Promo"}));
  struct Row {
    int32_t row;
    int32_t kind;
    int32_t recId;
  };
  // The rows are picked where one table ends and the next begins, since that is where an error in
  // turning a row into a table and a place within it would show.
  for (const Row& expected : {Row{0, 1, 102}, Row{2, 1, 103}, Row{3, 3, 202}, Row{4, 3, 201},
                              Row{8, 8, 401}, Row{9, 9, 501}, Row{10, 11, 701}}) {
    finder.MoveTo(status, expected.row);
    EXPECT_EQ(finder.GetPosition(), expected.row);
    EXPECT_EQ(finder.CurrentItemType(), expected.kind) << expected.row;
    EXPECT_EQ(finder.CurrentRecId(), expected.recId) << expected.row;
    // The pairs stand in the order of their kinds, starting at 1, so kind 3 is entry 2. The record
    // id is field +1 in each of these tables.
    EXPECT_EQ(finder.FieldById(ItemKindTablePairs[expected.kind - 1].tableId + 1)->GetI32(),
              expected.recId);
  }
  // Row 11 is one past the last row, 10. Moving there ends the sequence, and a step back returns
  // to the last row.
  finder.MoveTo(status, 11);
  EXPECT_TRUE(finder.IsEOF());
  finder.MovePrev(status);
  EXPECT_EQ(finder.GetPosition(), 10);

  // The second non-inventory item in name order: row 3 + 0 + 1.
  EXPECT_TRUE(finder.FindRecId(status, 201));
  EXPECT_EQ(finder.GetPosition(), 4);
  // A search by record id in all-tables mode finds the row without narrowing the finder to its
  // table; -1 still means all tables.
  EXPECT_EQ(finder.SelectedTable(), -1);
  EXPECT_STREQ(finder.CurrentName().c_str(), "Paper");
  // An inactive item is neither a row nor found.
  EXPECT_FALSE(finder.FindRecId(status, 104));
  EXPECT_FALSE(finder.FindByBarcode(status, "999"));
  EXPECT_TRUE(status.IsGood());
}

TEST_F(ItemFinderTest, OneTableAtATime) {
  AddStock();
  AP_ItemFinder finder;
  NX_Status status;
  ASSERT_TRUE(finder.OpenDefault(status));
  finder.SelectItemType(8);
  // SelectedTable is an index from 0, one less than the kind: kind 8 is table 7.
  EXPECT_EQ(finder.SelectedTable(), 7);
  EXPECT_EQ(finder.GetCount(status), 1);
  EXPECT_EQ(finder.CurrentItemType(), 8);
  finder.SelectItemType(9);
  EXPECT_EQ(finder.CurrentItemType(), 9);
  finder.SelectItemType(12);  // no table: nothing changes
  EXPECT_EQ(finder.SelectedTable(), 8);

  finder.SelectItemType(1);
  // Leaves the first row, so that a selection which wrongly started over would show "Anchor"
  // instead of "Bolt".
  finder.MoveNext(status);
  EXPECT_STREQ(finder.CurrentName().c_str(), "Bolt");
  finder.SelectTable(0);  // already selected: the row stays
  EXPECT_STREQ(finder.CurrentName().c_str(), "Bolt");
  EXPECT_EQ(Walk(finder), (Names{"Anchor", "Bolt", "Long"}));
  EXPECT_TRUE(finder.IsEOF());
  // The walk has left the finder past the end, and the search must work from there too.
  EXPECT_TRUE(finder.FindRecId(status, 103));
  EXPECT_STREQ(finder.CurrentName().c_str(), "Long");
  EXPECT_FALSE(finder.FindRecId(status, 301));  // a service item, not in this table

  // Kind 0 goes back to all tables and to the first row of the whole sequence.
  finder.SelectItemType(0);
  EXPECT_EQ(finder.SelectedTable(), -1);
  EXPECT_EQ(finder.GetPosition(), 0);
  EXPECT_EQ(finder.GetCount(status), 11);
}

TEST_F(ItemFinderTest, BarCodesAreFoundInTheFirstOfTheFourTablesThatHasThem) {
  AddStock();
  AP_ItemFinder finder;
  NX_Status status;
  ASSERT_TRUE(finder.OpenDefault(status));
  // In Item and in ItemService: the inventory item.
  EXPECT_TRUE(finder.FindByBarcode(status, "222"));
  EXPECT_EQ(finder.CurrentRecId(), 102);
  EXPECT_EQ(finder.SelectedTable(), 0);
  // Only in ItemService: one-table mode on service items.
  EXPECT_TRUE(finder.FindByBarcode(status, "444"));
  EXPECT_EQ(finder.CurrentTableId(), 4900);
  EXPECT_EQ(finder.CurrentItemType(), 4);
  EXPECT_STREQ(finder.CurrentName().c_str(), "Install");
  EXPECT_EQ(finder.GetCount(status), 2);
  // Unknown: the selection stays.
  EXPECT_FALSE(finder.FindByBarcode(status, "12345"));
  EXPECT_EQ(finder.CurrentTableId(), 4900);
  EXPECT_TRUE(status.IsGood());
}

TEST_F(ItemFinderTest, TheGettersReadEachTablesOwnFields) {
  AddStock();
  // A percentage item that also has a plain price in 3523. The percentage in 3524 must win, so
  // "9.99" may not appear.
  Add(3500, {{3501, 203},
             {3510, "Toner"},
             {3511, "Toner"},
             {3512, 1},
             {3522, 1},
             {3524, "12.5"},
             {3523, "9.99"}});
  // With 3520 set, the item has separate texts and prices for buying and selling. The finder must
  // show "Sold" and 4.5, not "Bought" and 3.
  Add(3500, {{3501, 204},
             {3510, "Label"},
             {3511, "Label"},
             {3512, 1},
             {3520, 1},
             {3521, "Bought"},
             {3527, "Sold"},
             {3528, "4.5"},
             {3523, "3"}});
  AP_ItemFinder finder;
  NX_Status status;
  ASSERT_TRUE(finder.OpenDefault(status));
  struct Case {
    int32_t recId;
    std::string price;
    std::string description;
    std::string barcode;
    int32_t sublevel;
  };
  finder.SelectItemType(0);
  // The cases cover what each table offers as a price: 202 has no percentage stored and reads
  // "0.0%", 204 is given two decimals, the discount, group and tax items show their description,
  // and 103 has no price at all and reads as empty.
  for (const Case& c : {Case{202, "0.0%", "", "", 0}, Case{204, "4.50", "Sold", "", 0},
                        Case{701, "Spring promotion", "Spring promotion", "", 0},
                        Case{601, "A kit", "A kit", "", 0},
                        Case{401, "Goods tax", "Goods tax", "", 0}, Case{103, "", "", "333", 1}}) {
    ASSERT_TRUE(finder.FindRecId(status, c.recId)) << c.recId;
    EXPECT_EQ(finder.CurrentPriceText().c_str(), c.price) << c.recId;
    EXPECT_EQ(finder.CurrentDescription().c_str(), c.description) << c.recId;
    EXPECT_EQ(finder.CurrentBarcode().c_str(), c.barcode) << c.recId;
    EXPECT_EQ(finder.CurrentSublevel(), c.sublevel) << c.recId;
  }
  ASSERT_TRUE(finder.FindRecId(status, 203));
  const std::string percent = finder.CurrentPriceText().c_str();
  // Only the start and the percent sign are fixed, so the number of decimals is left open.
  EXPECT_EQ(percent.rfind("12.5", 0), 0u) << percent;
  EXPECT_EQ(percent.back(), '%') << percent;
}

TEST_F(ItemFinderTest, ItemsThatShareAFullNameAreNeverTakenForOneAnother) {
  AddItem(2900, 801, "Widget", "W1");
  AddItem(2900, 802, "Widget", "W2");
  AddItem(2900, 803, "Widget", "W3");
  AP_ItemFinder finder;
  NX_Status status;
  ASSERT_TRUE(finder.OpenDefault(status));
  // The ids are asked for out of their stored order. A search that went by the full name alone
  // would stop at the same "Widget" each time and fail for at least two of them.
  for (int32_t recId : {803, 801, 802}) {
    ASSERT_TRUE(finder.FindRecId(status, recId));
    EXPECT_EQ(finder.CurrentRecId(), recId);
  }
  // Neither code belongs to the first "Widget" added, so landing on the first row with a matching
  // name would be noticed.
  for (const auto& [barcode, recId] : {std::pair{"W2", 802}, std::pair{"W3", 803}}) {
    ASSERT_TRUE(finder.FindByBarcode(status, barcode));
    EXPECT_EQ(finder.CurrentRecId(), recId) << barcode;
  }
  EXPECT_TRUE(status.IsGood());
}

TEST_F(ItemFinderTest, AnItemIsFoundByItsKindAndIdThoughOtherTablesHoldTheSameId) {
  // Record ids are counted per table: id 7 names an inventory, a service and a sales-tax item.
  AddItem(2900, 7, "Bolt");
  AddItem(2900, 8, "Anchor");
  AddItem(4900, 7, "Repair");
  AddItem(4900, 9, "Install");
  Add(4100, {{4101, 7}, {4109, "GST"}, {4110, 1}});
  AP_ItemFinder finder;
  NX_Status status;
  ASSERT_TRUE(finder.OpenDefault(status));
  struct Case {
    int32_t selectedKind;  // 0: all tables
    int32_t kind, recId;
    bool found;
    int32_t position;
    std::string name;
  };
  // All tables: Anchor, Bolt, Install, Repair, GST.
  for (const Case& c :
       {Case{0, 4, 7, true, 3, "Repair"}, Case{0, 1, 7, true, 1, "Bolt"},
        Case{0, 8, 7, true, 4, "GST"}, Case{0, 3, 7, false, 0, ""}, Case{0, 0, 7, false, 0, ""},
        Case{0, 4, 8, false, 0, ""}, Case{4, 4, 7, true, 1, "Repair"}, Case{4, 1, 7, false, 0, ""},
        Case{1, 1, 7, true, 1, "Bolt"}}) {
    SCOPED_TRACE(std::to_string(c.selectedKind) + ": " + std::to_string(c.kind) + "/" +
                 std::to_string(c.recId));
    // Both calls are needed: selecting the table that is already selected keeps the row, so only
    // MoveFirst makes each case start from the first row.
    finder.SelectItemType(c.selectedKind);
    finder.MoveFirst(status);
    // Kind and id must both match, and within the selection: id 8 exists only as an inventory
    // item, so 4/8 is not found, nor is 1/7 while only service items are selected. "Repair" is row
    // 3 among all tables but row 1 among the service items.
    EXPECT_EQ(finder.FindItem(status, c.kind, c.recId), c.found);
    // A miss has no row to compare, so the position and name in those cases are only placeholders.
    if (!c.found) continue;
    EXPECT_EQ(finder.GetPosition(), c.position);
    EXPECT_EQ(finder.CurrentName().c_str(), c.name);
    EXPECT_EQ(finder.CurrentItemType(), c.kind);
  }
  // FindRecId in all tables takes the first table that holds the id.
  finder.SelectItemType(0);
  ASSERT_TRUE(finder.FindRecId(status, 7));
  EXPECT_STREQ(finder.CurrentName().c_str(), "Bolt");
  EXPECT_TRUE(status.IsGood());
}

}  // namespace
