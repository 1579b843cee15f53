#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "datamodel/tests/SchemaDataTesting.h"

namespace {

const NX_SchemaRelationRow* RelationByKey(const NX_SchemaRelationRow* rows, uint16_t key) {
  for (const NX_SchemaRelationRow& row : Rows(rows)) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

TEST(RelationsTest, UserRowsAreTheServerRowsWithoutReferencedFields) {
  auto server = Rows(SvrRelationRows);
  auto user = Rows(UsrRelationRows);
  EXPECT_EQ(server.size(), 146u);
  EXPECT_EQ(user.size(), 144u);

  // The user schema lacks the rows that refer by vendor name.
  size_t next = 0;
  for (const NX_SchemaRelationRow& row : server) {
    if (row.key == 6909 || row.key == 8510) continue;
    ASSERT_LT(next, user.size());
    EXPECT_EQ(user[next].key, row.key);
    EXPECT_EQ(user[next].referenced, 0) << row.key;
    EXPECT_EQ(user[next].parent, row.parent) << row.key;
    ++next;
  }
  EXPECT_EQ(next, user.size());
}

TEST(RelationsTest, RowsNameFieldsOfTheirSchema) {
  for (const SchemaKind& kind : kSchemaKinds) {
    if (!kind.relations) continue;
    std::set<uint16_t> keys;
    for (const NX_SchemaRelationRow& row : Rows(kind.relations)) {
      SCOPED_TRACE(std::string(kind.name) + " key " + std::to_string(row.key));
      const NX_SchemaFieldRow* key = FieldById(kind.dictionary, row.key);
      ASSERT_NE(key, nullptr);
      if (row.referenced != 0) {
        // The referenced field is a text of the key's own table.
        const NX_SchemaFieldRow* referenced = FieldById(kind.dictionary, row.referenced);
        ASSERT_NE(referenced, nullptr);
        EXPECT_EQ(referenced->tableId, key->tableId);
        EXPECT_EQ(referenced->type, NX_FT_TEXT);
      }
      // A parent is built before the relations that name it.
      if (row.parent != 0) {
        EXPECT_TRUE(keys.count(row.parent));
      }
      EXPECT_TRUE(keys.insert(row.key).second);
    }
  }
}

TEST(RelationsTest, ParentsDescribeTheReferredTable) {
  // A row keyed by a table's RecId describes the table's own key: no parent, and on the server
  // the table's ListID or TxnID as referenced field.
  std::set<uint16_t> ownKeys;
  for (const NX_SchemaRelationRow& row : Rows(SvrRelationRows)) {
    const NX_SchemaFieldRow* key = FieldById(SvrFieldDictionary, row.key);
    ASSERT_NE(key, nullptr);
    if (key->fieldId != key->tableId + 1) continue;
    ownKeys.insert(row.key);
    EXPECT_EQ(row.parent, 0) << row.key;
    const NX_SchemaFieldRow* referenced = FieldById(SvrFieldDictionary, row.referenced);
    ASSERT_NE(referenced, nullptr) << row.key;
    EXPECT_TRUE(std::string(referenced->name) == "ListID" ||
                std::string(referenced->name) == "TxnID")
        << row.key;
  }
  // Every parent is such a row, but for the terms and sales-tax references whose table the
  // record's type field chooses (1507, 4707) and the purchase order's vendor name (6909).
  std::set<uint16_t> otherParents;
  for (const NX_SchemaRelationRow& row : Rows(SvrRelationRows)) {
    if (row.parent != 0 && !ownKeys.count(row.parent)) otherParents.insert(row.parent);
  }
  EXPECT_EQ(otherParents, (std::set<uint16_t>{1507, 4707, 6909}));
}

TEST(RelationsTest, SpotChecks) {
  for (const SchemaKind& kind : kSchemaKinds) {
    if (!kind.relations) continue;
    SCOPED_TRACE(kind.name);
    // SalesRepRef_ListId is a referenced field, never a key.
    EXPECT_EQ(RelationByKey(kind.relations, 1947), nullptr);

    const NX_SchemaRelationRow* salesRep = RelationByKey(kind.relations, 1946);
    ASSERT_NE(salesRep, nullptr);
    EXPECT_EQ(salesRep->referenced, kind.kind == DB_S ? 1947 : 0);
    EXPECT_EQ(salesRep->parent, 6101);

    // Customer terms lead to the combined terms' parent reference, whose table the record
    // chooses.
    const NX_SchemaRelationRow* terms = RelationByKey(kind.relations, 1944);
    ASSERT_NE(terms, nullptr);
    EXPECT_EQ(terms->parent, 1507);
    const NX_SchemaRelationRow* combined = RelationByKey(kind.relations, 1507);
    ASSERT_NE(combined, nullptr);
    EXPECT_EQ(combined->parent, 0);
  }
  const NX_SchemaRelationRow* vendorName = RelationByKey(SvrRelationRows, 8510);
  ASSERT_NE(vendorName, nullptr);
  EXPECT_EQ(vendorName->referenced, 8512);
  EXPECT_EQ(vendorName->parent, 6909);
}

}  // namespace
