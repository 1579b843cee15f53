/*
 * Checks the field dictionaries of the three database kinds (device, user and server) against the
 * vocabulary tables, where each field carries a mask of the kinds that have it. Some tests walk
 * the vocabulary and compare masks, types and names; others walk the dictionary rows and check
 * ids, table order and field order. The registries link the two, since they tell which kinds hold
 * a table. The tests only read constant data and can run in any order. A deliberate change to a
 * field usually needs matching changes in the counts, the spot checks or the expected runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/AdminTableFields.h"
#include "datamodel/ItemTableFields.h"
#include "datamodel/ListTableFields.h"
#include "datamodel/TransactionTableFields.h"
#include "datamodel/tests/SchemaDataTesting.h"

namespace {

// The span only refers to the tables and does not own them. The name is also the key under which
// the Counts test looks up the expected number of fields.
struct VocabularyGroup {
  const char* name;
  std::span<const AP_TableFields> tables;
};

const VocabularyGroup kGroups[] = {
    {"administration", AdminTableFields},
    {"list", ListTableFields},
    {"item", ItemTableFields},
    {"transaction", TransactionTableFields},
};

// The pointers lead into the constant tables themselves, so they stay valid after the vector is
// gone. The order is that of the groups, then of the tables within each.
std::vector<const AP_TableFields*> VocabularyTables() {
  std::vector<const AP_TableFields*> tables;
  for (const VocabularyGroup& group : kGroups) {
    for (const AP_TableFields& table : group.tables) tables.push_back(&table);
  }
  return tables;
}

// The run must appear without gaps: {311, 465} is not found in 311, 313, 465. That lets a case
// prove that a field is absent between two others.
bool ContainsRun(const std::vector<int16_t>& ids, const std::vector<int16_t>& run) {
  return std::search(ids.begin(), ids.end(), run.begin(), run.end()) != ids.end();
}

TEST(FieldDictionaryTest, Counts) {
  // The administration tables carry one field more than their lists: the server's removal mark
  // of a user (UserConfig 313).
  const std::map<std::string, size_t> fieldsOfGroup = {
      {"administration", 251}, {"list", 314}, {"item", 305}, {"transaction", 391}};
  size_t total = 0;
  size_t tables = 0;
  for (const VocabularyGroup& group : kGroups) {
    size_t count = 0;
    for (const AP_TableFields& table : group.tables) count += table.fields.size();
    EXPECT_EQ(count, fieldsOfGroup.at(group.name)) << group.name;
    total += count;
    tables += group.tables.size();
  }
  EXPECT_EQ(total, 1261u);
  EXPECT_EQ(tables, 50u);

  // A field counts once in the dictionary of each kind in its mask, so these three numbers add up
  // to more than 1261. A new field for user and server, for example, raises the second and third
  // by one and leaves the first alone.
  EXPECT_EQ(Rows(PdaFieldDictionary).size(), 856u);
  EXPECT_EQ(Rows(UsrFieldDictionary).size(), 1000u);
  EXPECT_EQ(Rows(SvrFieldDictionary).size(), 1153u);
}

TEST(FieldDictionaryTest, VocabularyTablesAreTheRegistryTables) {
  std::set<int16_t> seen;
  for (const AP_TableFields* table : VocabularyTables()) {
    // The insert reports false when the id is already in the set, which catches a table listed in
    // two groups.
    EXPECT_TRUE(seen.insert(table->tableId).second) << table->tableName;
    uint8_t holding = KindsHolding(table->tableId);
    ASSERT_NE(holding, 0) << table->tableName << " is in no registry";
    for (const SchemaKind& kind : kSchemaKinds) {
      for (const NX_SchemaTableRow& row : Rows(kind.registry)) {
        if (row.id == table->tableId) {
          EXPECT_STREQ(row.name, table->tableName);
        }
      }
    }
    // A field belongs only to kinds whose registry holds its table.
    for (const AP_FieldEntry& field : table->fields) {
      EXPECT_NE(field.kinds, 0) << table->tableName << " " << field.id;
      // What remains after masking is a kind that has the field but not its table. A field marked
      // DB_S in a table held only by device and user would leave DB_S here and fail.
      EXPECT_EQ(field.kinds & ~holding, 0) << table->tableName << " " << field.id;
    }
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(FieldDictionaryTest, EachDictionaryListsTheTablesOfItsRegistryInOrder) {
  for (const SchemaKind& kind : kSchemaKinds) {
    std::vector<int16_t> tableOrder;
    for (const NX_SchemaFieldRow& row : Rows(kind.dictionary)) {
      // An id is added only when it differs from that of the row before. Rows of tables 100, 100,
      // 300, 100 would give 100, 300, 100, so a table whose rows are split also fails the
      // comparison with the registry.
      if (tableOrder.empty() || tableOrder.back() != row.tableId) {
        tableOrder.push_back(row.tableId);
        // Every table starts with its record id, field T + 1.
        EXPECT_EQ(row.fieldId, row.tableId + 1) << kind.name << " " << row.tableId;
        EXPECT_STREQ(row.name, "RecId") << kind.name << " " << row.tableId;
        EXPECT_EQ(row.type, NX_FT_I32);
      }
    }
    std::vector<int16_t> registryOrder;
    for (const NX_SchemaTableRow& table : Rows(kind.registry)) registryOrder.push_back(table.id);
    EXPECT_EQ(tableOrder, registryOrder) << kind.name;
  }
}

TEST(FieldDictionaryTest, FieldIdsNameOneFieldExceptTheControlRepeats) {
  for (const SchemaKind& kind : kSchemaKinds) {
    std::map<int16_t, int16_t> tableOfField;
    std::map<std::pair<int16_t, int16_t>, int> places;
    for (const NX_SchemaFieldRow& row : Rows(kind.dictionary)) {
      // For an id already present, emplace changes nothing and returns the existing entry. The
      // comparison below therefore fails when a second table uses the same field id.
      auto [known, added] = tableOfField.emplace(row.fieldId, row.tableId);
      EXPECT_EQ(known->second, row.tableId) << kind.name << " field " << row.fieldId;
      ++places[{row.tableId, row.fieldId}];
    }
    for (const auto& [field, count] : places) {
      // Only fields 173 and 177 of table 100 may appear twice, and they must do so in all three
      // dictionaries. Any other pair of table and field has to appear once.
      bool repeated = field.first == 100 && (field.second == 173 || field.second == 177);
      EXPECT_EQ(count, repeated ? 2 : 1) << kind.name << " field " << field.second;
    }
  }
}

TEST(FieldDictionaryTest, FieldNamesAreUniqueWithinATableExceptKnownPairs) {
  // Lookups by name find the first of these; the system addresses them by id.
  const std::map<int16_t, std::set<std::string>> shared = {
      {100, {"receivepayment_recid", "timetracking_recid"}},  // the repeated rows
      {300,
       {"lastsyncdatetime", "creditmemolayout", "estimatelayout", "invoicelayout",
        "purchaseorderlayout"}},
  };
  for (const AP_TableFields* table : VocabularyTables()) {
    std::map<std::string, int> uses;
    for (const AP_FieldEntry& field : table->fields) ++uses[Folded(field.name)];
    std::set<std::string> repeated;
    for (const auto& [name, count] : uses) {
      if (count > 1) {
        EXPECT_EQ(count, 2) << table->tableName << " " << name;
        repeated.insert(name);
      }
    }
    auto expected = shared.find(table->tableId);
    // A table without an entry must have no repeated name. The sets are compared whole, so an
    // expected pair that has gone away fails just like a new one.
    EXPECT_EQ(repeated, expected == shared.end() ? std::set<std::string>{} : expected->second)
        << table->tableName;
  }
}

TEST(FieldDictionaryTest, TypesLengthsAndValueFactoriesAgree) {
  const std::set<uint32_t> used = {NX_FT_TEXT,     NX_FT_I32,  NX_FT_DECIMAL, NX_FT_DATE,
                                   NX_FT_DATETIME, NX_FT_BOOL, NX_FT_BLOB};
  for (const AP_TableFields* table : VocabularyTables()) {
    for (const AP_FieldEntry& field : table->fields) {
      SCOPED_TRACE(std::string(table->tableName) + " " + field.name);
      EXPECT_TRUE(used.count(field.type));
      // A decimal needs one of the other value factories and a length of 2 or 5. Every other type
      // must use the plain NX_VF_CREATE.
      if (field.type == NX_FT_DECIMAL) {
        EXPECT_NE(field.factory, NX_VF_CREATE);
        EXPECT_TRUE(field.length == 2 || field.length == 5);  // money; quantities, rates, prices
      } else {
        EXPECT_EQ(field.factory, NX_VF_CREATE);
      }
      if (field.type == NX_FT_TEXT) {
        // For text, -1 and positive lengths are accepted, but 0 is not. Other types may have it:
        // AmountIncludesVAT is a BOOL of length 0.
        EXPECT_TRUE(field.length == -1 || field.length > 0);
      }
    }
  }
}

// The standard fields keep their type, length and kinds in every table that has them.
TEST(FieldDictionaryTest, StandardFields) {
  // These are rules for a field's mask, not masks themselves, because two of them depend on which
  // kinds hold the table being checked.
  enum Kinds { kAllHolding, kServerOnly, kUserOnly, kUserAndServer, kServerOrUserAndServer };
  struct Case {
    const char* name;
    bool suffix;  // the name is a suffix of the field names
    NX_FieldType type;
    int16_t length;
    Kinds kinds;
  };
  const Case cases[] = {
      {"RecId", false, NX_FT_I32, -1, kAllHolding},
      {"SyncFlags", false, NX_FT_I32, -1, kAllHolding},
      {"Svr_RecId", false, NX_FT_I32, -1, kUserOnly},
      {"ListID", false, NX_FT_TEXT, 36, kServerOnly},
      {"TxnID", false, NX_FT_TEXT, 36, kServerOnly},
      {"TimeCreated", false, NX_FT_TEXT, 24, kServerOnly},
      {"TimeModified", false, NX_FT_TEXT, 24, kServerOnly},
      {"EditSequence", false, NX_FT_TEXT, 16, kUserAndServer},
      {"TxnLineID", false, NX_FT_TEXT, 36, kUserAndServer},
      {"_ListId", true, NX_FT_TEXT, 36, kServerOrUserAndServer},
  };
  for (const Case& c : cases) {
    int found = 0;
    for (const AP_TableFields* table : VocabularyTables()) {
      uint8_t holding = KindsHolding(table->tableId);
      for (const AP_FieldEntry& field : table->fields) {
        std::string name = field.name;
        // The suffix "_ListId" has seven characters, so the size test asks for something in front
        // of it: "SalesRepRef_ListId" matches, the bare suffix does not. The comparison respects
        // case, so the plain "ListID" stays with its own row.
        bool matches = c.suffix ? name.size() > 7 && name.ends_with(c.name) : name == c.name;
        if (!matches) continue;
        ++found;
        SCOPED_TRACE(std::string(table->tableName) + " " + name);
        EXPECT_EQ(field.type, c.type);
        EXPECT_EQ(field.length, c.length);
        switch (c.kinds) {
          case kAllHolding:
            EXPECT_EQ(field.kinds, holding);
            break;
          case kServerOnly:
            EXPECT_EQ(field.kinds, DB_S);
            break;
          case kUserOnly:
            EXPECT_EQ(field.kinds, DB_U);
            break;
          case kUserAndServer:
            // The expected mask is cut down to the kinds that hold the table. In a table found
            // only on the server, EditSequence must be marked DB_S and not DB_US.
            EXPECT_EQ(field.kinds, holding & DB_US);
            break;
          case kServerOrUserAndServer:
            EXPECT_TRUE(field.kinds == DB_S || field.kinds == DB_US);
            break;
        }
      }
    }
    // A misspelled name in the cases would match no field and pass without checking anything; this
    // makes it fail.
    EXPECT_GT(found, 0) << c.name;
  }
}

// Fields the programs rely on by id, typos in their names included.
TEST(FieldDictionaryTest, SpotChecks) {
  struct Case {
    int16_t table;
    int16_t field;
    const char* name;
    NX_FieldType type;
    int16_t length;
    NX_ValueFactoryId factory;
    uint8_t kinds;
  };
  // The odd spellings are the expected values, so correcting "DeafultServiceItem" in the tables
  // would fail here. Fields 356 and 357 share a name and differ in type and length, which only a
  // lookup by id can tell apart.
  const Case cases[] = {
      {300, 408, "ItemSalesTaxPermssion", NX_FT_I32, -1, NX_VF_CREATE, DB_PUS},
      {700, 717, "DeafultServiceItem", NX_FT_TEXT, 255, NX_VF_CREATE, DB_S},
      {8100, 8135, "IsFinanaceCharge", NX_FT_BOOL, 1, NX_VF_CREATE, DB_PUS},
      {1900, 1947, "SalesRepRef_ListId", NX_FT_TEXT, 36, NX_VF_CREATE, DB_US},
      {300, 313, "RemovalMark", NX_FT_TEXT, -1, NX_VF_CREATE, DB_S},
      {300, 356, "CreditMemoLayout", NX_FT_I32, 1, NX_VF_CREATE, DB_PUS},
      {300, 357, "CreditMemoLayout", NX_FT_BOOL, -1, NX_VF_CREATE, DB_PUS},
      {1700, 1702, "Svr_RecId", NX_FT_I32, -1, NX_VF_CREATE, DB_U},
      {1700, 1703, "Pda_SlotId", NX_FT_I32, -1, NX_VF_CREATE, DB_U},
      {1700, 1705, "ListID", NX_FT_TEXT, 36, NX_VF_CREATE, DB_S},
      {1700, 1708, "EditSequence", NX_FT_TEXT, 16, NX_VF_CREATE, DB_US},
      {1700, 1736, "BusinessNumber", NX_FT_TEXT, 21, NX_VF_CREATE, DB_PUS},
      {8100, 8167, "AmountIncludesVAT", NX_FT_BOOL, 0, NX_VF_CREATE, DB_PUS},
      {8100, 8163, "KeepOpen", NX_FT_DATE, 10, NX_VF_CREATE, DB_PU},
      {6300, 6312, "Tax1Rate", NX_FT_DECIMAL, 5, NX_VF_DECIMAL_SHOW0, DB_PUS},
      {1900, 1948, "Balance", NX_FT_DECIMAL, 2, NX_VF_DECIMAL_SHOW2, DB_PUS},
      {7200, 7213, "DateTime", NX_FT_DATETIME, 50, NX_VF_CREATE, DB_PUS},
      {290, 293, "Data", NX_FT_BLOB, -1, NX_VF_CREATE, DB_PU},
      {500, 508, "HstRecord", NX_FT_BLOB, 0, NX_VF_CREATE, DB_S},
      {480, 483, "Adm_RecId", NX_FT_I32, -1, NX_VF_CREATE, DB_U},
      {8500, 8510, "VendorName", NX_FT_TEXT, 41, NX_VF_CREATE, DB_PUS},
  };
  for (const Case& c : cases) {
    for (const SchemaKind& kind : kSchemaKinds) {
      SCOPED_TRACE(std::string(kind.name) + " " + c.name);
      const NX_SchemaFieldRow* row = FieldById(kind.dictionary, c.field);
      if (!(c.kinds & kind.kind)) {
        // The mask is checked both ways: a kind outside it must not have the field. Field 1702 is
        // marked DB_U, so it has to be missing from the device and server dictionaries.
        EXPECT_EQ(row, nullptr);
        continue;
      }
      ASSERT_NE(row, nullptr);
      // The lookup goes by field id alone, so the table has to be checked separately.
      EXPECT_EQ(row->tableId, c.table);
      EXPECT_STREQ(row->name, c.name);
      EXPECT_EQ(row->type, c.type);
      EXPECT_EQ(row->length, c.length);
      EXPECT_EQ(row->factory, c.factory);
    }
  }
}

// A record's fields are encoded in field order, so these runs are part of every file format.
TEST(FieldDictionaryTest, FieldOrderIsNotIdOrder) {
  struct Case {
    uint8_t kinds;
    int16_t table;
    std::vector<int16_t> run;
  };
  // Each run holds only neighbouring fields, so an insertion, removal or swap inside it fails. For
  // table 300, {311, 313, 465} on the server and {311, 465} elsewhere together place field 313 and
  // show that the other two kinds lack it there.
  const Case cases[] = {
      // Control lists 173 and 177 twice each.
      {DB_PUS, 100, {161, 173, 139}},
      {DB_PUS, 100, {166, 173, 176}},
      {DB_PUS, 100, {175, 177, 178}},
      {DB_PUS, 100, {145, 177, 120}},
      // CompanyData swaps the user database's slot and server record ids.
      {DB_P, 1700, {1701, 1704, 1709}},
      {DB_U, 1700, {1701, 1703, 1702, 1704, 1708, 1709}},
      {DB_S, 1700, {1701, 1704, 1705, 1706, 1707, 1708, 1709}},
      // The removal mark follows field 311 on the server only.
      {DB_S, 300, {311, 313, 465}},
      {DB_PU, 300, {311, 465}},
      // A lookup by name finds the layout record id before its changed flag.
      {DB_PUS, 300, {354, 356, 357, 343}},
      {DB_PUS, 300, {316, 317, 318, 319, 320}},
      // The device keeps the VAT flag before the signature.
      {DB_P, 8100, {8162, 8163, 8167, 8168}},
      {DB_S, 8100, {8159, 8160, 8161, 8167, 8168, 8169}},
      {DB_P, 7700, {7745, 7746, 7750, 7751}},
      {DB_P, 8100, {8136, 8138, 8137, 8140}},
      {DB_S, 8100, {8136, 8138, 8139, 8137, 8140, 8141}},
  };
  for (const Case& c : cases) {
    for (const SchemaKind& kind : kSchemaKinds) {
      // One case may cover several kinds: a DB_PUS run is searched in all three dictionaries, a
      // DB_P run only in that of the device.
      if (!(c.kinds & kind.kind)) continue;
      EXPECT_TRUE(ContainsRun(TableFieldIds(kind.dictionary, c.table), c.run))
          << kind.name << " table " << c.table << " from field " << c.run.front();
    }
  }
}

}  // namespace
