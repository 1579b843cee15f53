#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/tests/SchemaDataTesting.h"

namespace {

template <class Row>
std::vector<uint32_t> TableOrder(std::span<const Row> rows) {
  std::vector<uint32_t> order;
  for (const Row& row : rows) {
    if (order.empty() || order.back() != row.tableId) order.push_back(row.tableId);
  }
  return order;
}

// The server tables that the accounting program exchanges: all but the administration tables
// and the two combination tables the sync helpers fill themselves.
std::set<uint32_t> MappedTables() {
  const std::set<uint32_t> unmapped = {100, 300, 480, 900, 500, 700, 1500, 4700};
  std::set<uint32_t> tables;
  for (const NX_SchemaTableRow& table : Rows(SvrTableRegistry)) {
    if (!unmapped.count(static_cast<uint32_t>(table.id))) tables.insert(table.id);
  }
  return tables;
}

const NX_QbxmlMessageRow* FirstMessageRow(uint32_t tableId, uint32_t operation) {
  for (const NX_QbxmlMessageRow& row : Rows(QbxmlMessageMap)) {
    if (row.tableId == tableId && row.operation == operation) return &row;
  }
  return nullptr;
}

const NX_QbxmlFieldRow* FieldMapRow(uint32_t tableId, uint32_t fieldId) {
  for (const NX_QbxmlFieldRow& row : Rows(QbxmlFieldMap)) {
    if (row.tableId == tableId && row.fieldId == fieldId) return &row;
  }
  return nullptr;
}

// The first field of a server table, in field order, whose map row has this element path.
int32_t FieldForPath(int16_t tableId, const char* outer, const char* parent, const char* leaf) {
  for (const NX_SchemaFieldRow* field : TableFields(SvrFieldDictionary, tableId)) {
    const NX_QbxmlFieldRow* row = FieldMapRow(tableId, field->fieldId);
    if (!row) continue;
    if ((outer == nullptr) != (row->outer == nullptr)) continue;
    if (outer && std::string(outer) != row->outer) continue;
    if (std::string(parent) == row->parent && std::string(leaf) == row->leaf) {
      return field->fieldId;
    }
  }
  return -1;
}

TEST(QbxmlMessageMapTest, CoversTheExchangedTablesTableByTable) {
  auto rows = Rows(QbxmlMessageMap);
  EXPECT_EQ(rows.size(), 282u);
  std::vector<uint32_t> order = TableOrder(rows);
  std::set<uint32_t> tables(order.begin(), order.end());
  EXPECT_EQ(order.size(), tables.size()) << "the rows of a table stand together";
  EXPECT_EQ(tables, MappedTables());
  EXPECT_EQ(tables.size(), 39u);
}

TEST(QbxmlMessageMapTest, NamesFollowTheOperation) {
  struct Naming {
    const char* first;
    const char* second;  // null: absent
  };
  const Naming naming[] = {{"AddRq", "Add"}, {"QueryRq", nullptr}, {"ModRq", "Mod"},
                           {"DelRq", "Del"}, {"AddRs", "Ret"},     {"QueryRs", "Ret"},
                           {"ModRs", ""},    {"DelRs", ""}};
  // Query rows named otherwise: the elements inside a response that lead to a table.
  const std::set<std::string> elementRows = {"ItemSalesTaxRef",      "ItemGroupLine",
                                             "CreditMemoLineRet",    "CreditMemoLineGroupRet",
                                             "EstimateLineRet",      "EstimateLineGroupRet",
                                             "InvoiceLineRet",       "InvoiceLineGroupRet",
                                             "PurchaseOrderLineRet", "PurchaseOrderLineGroupRet"};
  std::set<std::string> firstNames;
  std::set<std::string> otherRows;
  std::map<uint32_t, std::string> baseOfTable;
  for (const NX_QbxmlMessageRow& row : Rows(QbxmlMessageMap)) {
    ASSERT_LT(row.operation, 8u);
    ASSERT_NE(row.names[0], nullptr);
    std::string first = row.names[0];
    SCOPED_TRACE(first);
    EXPECT_EQ(row.names[2], nullptr);
    // A response element leads to one table only.
    EXPECT_TRUE(firstNames.insert(first).second);

    const Naming& expected = naming[row.operation];
    if (!first.ends_with(expected.first)) {
      EXPECT_EQ(row.operation, NX_QBOP_QUERY_RQ);
      EXPECT_EQ(row.names[1], nullptr);
      otherRows.insert(first);
      continue;
    }
    std::string base = first.substr(0, first.size() - std::string(expected.first).size());
    // One base name per table.
    auto [known, added] = baseOfTable.emplace(row.tableId, base);
    EXPECT_EQ(known->second, base);
    if (expected.second == nullptr) {
      EXPECT_EQ(row.names[1], nullptr);
    } else {
      ASSERT_NE(row.names[1], nullptr);
      EXPECT_EQ(row.names[1], *expected.second ? base + expected.second : std::string());
    }
  }
  EXPECT_EQ(otherRows, elementRows);
}

TEST(QbxmlMessageMapTest, SpotChecks) {
  struct Case {
    uint32_t table;
    uint32_t operation;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {2900, NX_QBOP_ADD_RQ, "ItemInventoryAddRq", "ItemInventoryAdd"},
      {3000, NX_QBOP_ADD_RQ, "ItemInventoryAssemblyAddRq", "ItemInventoryAssemblyAdd"},
      {2100, NX_QBOP_MOD_RQ, "CustomerMsgModRq", "CustomerMsgMod"},
      {1700, NX_QBOP_QUERY_RS, "CompanyQueryRs", "CompanyRet"},
      {7200, NX_QBOP_ADD_RQ, "InventoryAdjustmentLineAddRq", "InventoryAdjustmentLineAdd"},
      // The first row of an operation wins over the extra element rows.
      {8300, NX_QBOP_QUERY_RQ, "InvoiceLineQueryRq", nullptr},
      {8700, NX_QBOP_DEL_RS, "PurchaseOrderLineDelRs", ""},
  };
  for (const Case& c : cases) {
    const NX_QbxmlMessageRow* row = FirstMessageRow(c.table, c.operation);
    ASSERT_NE(row, nullptr) << c.first;
    EXPECT_STREQ(row->names[0], c.first);
    if (c.second) {
      EXPECT_STREQ(row->names[1], c.second);
    } else {
      EXPECT_EQ(row->names[1], nullptr);
    }
  }
  // Operations a table does not have.
  EXPECT_EQ(FirstMessageRow(1700, NX_QBOP_ADD_RQ), nullptr);
  EXPECT_EQ(FirstMessageRow(8900, NX_QBOP_MOD_RQ), nullptr);
  EXPECT_EQ(FirstMessageRow(7150, NX_QBOP_QUERY_RQ), nullptr);

  // A response element finds its table by the row's first name.
  uint32_t table = 0;
  for (const NX_QbxmlMessageRow& row : Rows(QbxmlMessageMap)) {
    if (std::string(row.names[0]) == "InvoiceLineGroupRet") table = row.tableId;
  }
  EXPECT_EQ(table, 8300u);
}

TEST(QbxmlFieldMapTest, RowsNameServerFieldsOfTheExchangedTables) {
  auto rows = Rows(QbxmlFieldMap);
  EXPECT_EQ(rows.size(), 888u);
  std::vector<uint32_t> order = TableOrder(rows);
  std::set<uint32_t> tables(order.begin(), order.end());
  EXPECT_EQ(order.size(), tables.size()) << "the rows of a table stand together";
  EXPECT_EQ(tables, MappedTables());

  std::set<std::pair<uint32_t, uint32_t>> mapped;
  for (const NX_QbxmlFieldRow& row : rows) {
    const NX_SchemaFieldRow* field =
        FieldById(SvrFieldDictionary, static_cast<int32_t>(row.fieldId));
    ASSERT_NE(field, nullptr) << row.fieldId;
    EXPECT_EQ(static_cast<uint32_t>(field->tableId), row.tableId) << row.fieldId;
    // A field takes one row; a second would replace the first when attached.
    EXPECT_TRUE(mapped.insert({row.tableId, row.fieldId}).second) << row.fieldId;
  }

  // Every server field of those tables has a row but these.
  const std::set<std::pair<uint32_t, uint32_t>> unmapped = {
      {1700, 1705}, {1700, 1706}, {1700, 1707}, {1700, 1708}, {3300, 3306},
      {3300, 3307}, {3300, 3308}, {7200, 7206}, {7200, 7207}, {7200, 7219},
      {7200, 7220}, {7300, 7360}, {7700, 7746}, {8500, 8545}};
  std::set<std::pair<uint32_t, uint32_t>> without;
  for (uint32_t table : tables) {
    for (const NX_SchemaFieldRow* field :
         TableFields(SvrFieldDictionary, static_cast<int16_t>(table))) {
      if (!mapped.count({table, static_cast<uint32_t>(field->fieldId)})) {
        without.insert({table, static_cast<uint32_t>(field->fieldId)});
      }
    }
  }
  EXPECT_EQ(without, unmapped);
}

TEST(QbxmlFieldMapTest, FlagsAndElementPaths) {
  const std::set<uint32_t> usedFlags = {0x10, 0x20, 0x60, 0x01, 0x02, 0x06, 0x41, 0x03};
  // Fields whose element sits in the aggregate under a name of its own (an item group's Desc
  // is QuickBooks' ItemDesc; the invoice field's name keeps its old misspelling).
  const std::map<uint32_t, std::string> leafOnly = {{1971, "BusinessNumber"},
                                                    {3032, "BuildPoint"},
                                                    {3110, "ItemDesc"},
                                                    {7161, "TxnDate"},
                                                    {8135, "IsFinanceCharge"}};
  for (const NX_QbxmlFieldRow& row : Rows(QbxmlFieldMap)) {
    SCOPED_TRACE(row.fieldId);
    EXPECT_TRUE(usedFlags.count(row.flags));
    ASSERT_NE(row.parent, nullptr);
    if (row.outer) {
      EXPECT_STRNE(row.parent, "");
    }
    if (*row.parent) {
      EXPECT_STRNE(row.leaf, "");
    } else {
      auto named = leafOnly.find(row.fieldId);
      EXPECT_EQ(row.leaf, named == leafOnly.end() ? std::string() : named->second);
    }
  }
}

TEST(QbxmlFieldMapTest, SpotChecks) {
  struct PathCase {
    int16_t table;
    const char* outer;
    const char* parent;
    const char* leaf;
    int32_t field;
  };
  const PathCase paths[] = {
      {1900, nullptr, "BillAddress", "City", 1923},
      {1900, nullptr, "ShipAddress", "County", 1931},  // ShipAddress_State
      {3500, "SalesOrPurchase", "AccountRef", "ListID", 3526},
      {3500, nullptr, "AccountRef", "ListID", -1},    // the outer element is part of the path
      {2900, nullptr, "TaxCodeRef", "ListID", 2917},  // sales before purchase tax code
  };
  for (const PathCase& c : paths) {
    EXPECT_EQ(FieldForPath(c.table, c.outer, c.parent, c.leaf), c.field)
        << c.table << " " << c.parent << "/" << c.leaf;
  }

  struct FlagCase {
    uint32_t table;
    uint32_t field;
    uint32_t flags;
  };
  const FlagCase flags[] = {
      {1900, 1909, 0x41},  // Name: always in Add, in Mod unless default
      {1900, 1920, 0x60},  // address: unless default
      {1900, 1905, 0x06},  // ListID
      {1900, 1908, 0x02},  // EditSequence
      {1900, 1901, 0x10},  // RecId: never sent
      {1900, 1906, 0x10},  // TimeCreated
      {3500, 3517, 0x03},
  };
  for (const FlagCase& c : flags) {
    const NX_QbxmlFieldRow* row = FieldMapRow(c.table, c.field);
    ASSERT_NE(row, nullptr) << c.field;
    EXPECT_EQ(row->flags, c.flags) << c.field;
  }
}

}  // namespace
