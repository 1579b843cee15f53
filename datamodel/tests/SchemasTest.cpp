// The built schemas: tables, fields, value factories, relations and qbXML rows as BuildSchemas
// attaches them, and the lookups the programs make in them.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Record.h"
#include "datamodel/Schemas.h"
#include "datamodel/tests/SchemaDataTesting.h"

namespace {

struct BuiltKind {
  const SchemaKind& rows;
  NX_Schema& schema;
  AP_OpenerColumn openers;  // the ones the build installs
};

std::vector<BuiltKind> BuiltKinds() {
  const AP_SchemaOpeners& openers = AP_BuildOpeners();
  return {{kSchemaKinds[0], PdaSchema, openers.device},
          {kSchemaKinds[1], UsrSchema, openers.user},
          {kSchemaKinds[2], SvrSchema, openers.server}};
}

std::vector<NX_SchemaTable*> Tables(const NX_Schema& schema) {
  std::vector<NX_SchemaTable*> tables;
  NX_SchemaIterator<NX_SchemaTable> it;
  for (schema.GetTableIterator(it); it.Get(); it.Next()) tables.push_back(it.Get());
  return tables;
}

std::vector<NX_SchemaField*> Fields(const NX_SchemaTable& table) {
  std::vector<NX_SchemaField*> fields;
  NX_SchemaIterator<NX_SchemaField> it;
  for (table.GetFieldIterator(it); it.Get(); it.Next()) fields.push_back(it.Get());
  return fields;
}

std::vector<int32_t> RelationKeys(const NX_SchemaTable& table) {
  std::vector<int32_t> keys;
  NX_SchemaIterator<NX_SchemaRelation> it;
  for (table.GetRelationIterator(it); it.Get(); it.Next()) {
    keys.push_back(it.Get()->KeyField()->GetId());
  }
  return keys;
}

NX_QbxmlSchemaTable& ServerTable(int32_t tableId) {
  NX_SchemaTable* table = SvrSchema.TableForId(tableId);
  EXPECT_NE(table, nullptr) << tableId;
  EXPECT_NE(table ? table->QbxmlTable() : nullptr, nullptr) << tableId;
  return *table->QbxmlTable();
}

int32_t IdOf(const NX_SchemaField* field) {
  return field ? field->GetId() : 0;
}

class SchemasTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildSchemas(); }
};

TEST_F(SchemasTest, EachSchemaHoldsItsRegistryAndItsDictionaryRowsInOrder) {
  for (const BuiltKind& kind : BuiltKinds()) {
    SCOPED_TRACE(kind.rows.name);
    EXPECT_TRUE(kind.schema.IsLoaded());
    std::vector<NX_SchemaTable*> tables = Tables(kind.schema);
    auto registry = Rows(kind.rows.registry);
    ASSERT_EQ(tables.size(), registry.size());
    ASSERT_EQ(tables.size(), 47u);

    size_t fieldCount = 0;
    for (size_t i = 0; i < tables.size(); ++i) {
      NX_SchemaTable& table = *tables[i];
      EXPECT_EQ(table.GetId(), registry[i].id);
      EXPECT_STREQ(table.GetName(), registry[i].name);
      EXPECT_EQ(table.GetSchema(), &kind.schema);
      EXPECT_NE(table.GetOpener(), nullptr);
      EXPECT_EQ(table.GetOpener(), AP_FindOpener(kind.openers, table.GetId()));
      // Only the server's tables carry qbXML rows.
      EXPECT_EQ(table.QbxmlTable() != nullptr, &kind.schema == &SvrSchema) << table.GetName();

      // Every definition answers from its own dictionary row, in the dictionary's order.
      std::vector<const NX_SchemaFieldRow*> rows = TableFields(kind.rows.dictionary, table.GetId());
      std::vector<NX_SchemaField*> fields = Fields(table);
      ASSERT_EQ(fields.size(), rows.size()) << table.GetName();
      EXPECT_EQ(table.FieldCount(), static_cast<int32_t>(rows.size()));
      for (size_t f = 0; f < fields.size(); ++f) {
        auto* definition = dynamic_cast<NX_SchemaFieldDef*>(fields[f]);
        ASSERT_NE(definition, nullptr);
        EXPECT_EQ(definition->Row(), rows[f]) << table.GetName() << " place " << f;
        EXPECT_EQ(definition->GetTable(), &table);
        EXPECT_EQ(dynamic_cast<NX_QbxmlSchemaField*>(fields[f]) != nullptr,
                  &kind.schema == &SvrSchema);
      }
      fieldCount += fields.size();
    }
    EXPECT_EQ(fieldCount, Rows(kind.rows.dictionary).size());
  }

  // A second build changes nothing.
  NX_SchemaField* first = SvrSchema.FindFieldById(1901);
  BuildSchemas();
  EXPECT_EQ(SvrSchema.FindFieldById(1901), first);
  EXPECT_EQ(Tables(SvrSchema).size(), 47u);
}

TEST_F(SchemasTest, ValueFactoriesMakeTheValueClassOfTheFieldType) {
  for (const BuiltKind& kind : BuiltKinds()) {
    for (NX_SchemaTable* table : Tables(kind.schema)) {
      for (NX_SchemaField* field : Fields(*table)) {
        SCOPED_TRACE(std::string(kind.rows.name) + " " + table->GetName() + " " + field->GetName());
        ASSERT_NE(field->GetValueFactory(), nullptr);
        std::unique_ptr<NX_FieldValue> value(NX_Record::NewValue(field));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->Definition(), field);
        EXPECT_EQ(value->GetType(), field->GetType());
        const NX_DecimalValue* decimal = value->AsDecimal();
        EXPECT_EQ(decimal != nullptr, field->GetType() == NX_FT_DECIMAL);
        if (decimal) {
          const NX_ValueFactoryId factory = static_cast<NX_SchemaFieldDef*>(field)->Row()->factory;
          EXPECT_EQ(decimal->Places(), field->GetLength());
          EXPECT_EQ(decimal->MinShown(), factory == NX_VF_DECIMAL_SHOW2 ? 2 : 0);
          EXPECT_TRUE(decimal->IsNull());
        }
        EXPECT_TRUE(value->IsDefault());
      }
    }
  }
  // The text of a decimal follows its factory: money shows two decimals, a rate no forced ones.
  struct Case {
    int32_t field;
    double value;
    const char* text;
  };
  const Case cases[] = {{1948, 12.5, "12.50"}, {6312, 7.25, "7.25"}, {6312, 8.0, "8"}};
  for (const Case& c : cases) {
    std::unique_ptr<NX_FieldValue> value(NX_Record::NewValue(UsrSchema.FindFieldById(c.field)));
    value->SetDouble(c.value);
    EXPECT_STREQ(value->Text().c_str(), c.text) << c.field;
  }
}

TEST_F(SchemasTest, RelationsAreBuiltFromTheirRows) {
  EXPECT_EQ(PdaSchema.FindRelationByFieldId(1946), nullptr);
  for (const BuiltKind& kind : BuiltKinds()) {
    size_t relations = 0;
    for (NX_SchemaTable* table : Tables(kind.schema)) relations += RelationKeys(*table).size();
    if (!kind.rows.relations) {
      EXPECT_EQ(relations, 0u) << kind.rows.name;
      continue;
    }
    auto rows = Rows(kind.rows.relations);
    EXPECT_EQ(relations, rows.size()) << kind.rows.name;
    for (const NX_SchemaRelationRow& row : rows) {
      SCOPED_TRACE(std::string(kind.rows.name) + " key " + std::to_string(row.key));
      NX_SchemaRelation* relation = kind.schema.FindRelationByFieldId(row.key);
      ASSERT_NE(relation, nullptr);
      EXPECT_EQ(relation->KeyField(), kind.schema.FindFieldById(row.key));
      EXPECT_EQ(relation->GetTable(), relation->KeyField()->GetTable());
      EXPECT_EQ(IdOf(relation->ReferencedField()), row.referenced);
      EXPECT_EQ(relation->Parent() ? relation->Parent()->KeyField()->GetId() : 0, row.parent);
    }
  }
}

TEST_F(SchemasTest, QbxmlRowsAreAttachedToTheServerTablesAndFields) {
  size_t messageRows = 0;
  size_t mappedFields = 0;
  std::set<int32_t> tablesWithMessages;
  std::set<int32_t> tablesWithMappedFields;
  NX_SchemaIterator<NX_QbxmlSchemaTable> it;
  size_t tables = 0;
  for (SvrSchema.GetMappedTableIterator(it); it.Get(); it.Next()) {
    NX_QbxmlSchemaTable& table = *it.Get();
    ++tables;
    // The table's message rows, in the map's order.
    std::vector<const NX_QbxmlMessageRow*> expected;
    for (const NX_QbxmlMessageRow& row : Rows(QbxmlMessageMap)) {
      if (static_cast<int32_t>(row.tableId) == table.GetId()) expected.push_back(&row);
    }
    ASSERT_EQ(table.MessageRowCount(), static_cast<int32_t>(expected.size())) << table.GetName();
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(table.MessageName(static_cast<int32_t>(i), 0), expected[i]->names[0]);
    }
    if (!expected.empty()) tablesWithMessages.insert(table.GetId());
    messageRows += expected.size();

    for (NX_SchemaField* field : Fields(table)) {
      const NX_QbxmlFieldRow* row = static_cast<NX_QbxmlSchemaField*>(field)->FieldMapRow();
      if (!row) continue;
      ++mappedFields;
      tablesWithMappedFields.insert(table.GetId());
      EXPECT_EQ(static_cast<int32_t>(row->tableId), table.GetId());
      EXPECT_EQ(static_cast<int32_t>(row->fieldId), field->GetId());
    }
  }
  EXPECT_EQ(tables, 47u);
  EXPECT_EQ(messageRows, 282u);
  EXPECT_EQ(mappedFields, 888u);
  EXPECT_EQ(tablesWithMessages.size(), 39u);
  EXPECT_EQ(tablesWithMappedFields, tablesWithMessages);
}

// Lookups of fields and tables by id and by name.
TEST_F(SchemasTest, FieldAndTableLookups) {
  struct Case {
    NX_Schema* schema;
    const char* table;  // null: a search over the whole schema by id
    int32_t id;         // looked up when no name is given
    const char* name;
    int32_t expectedId;  // 0: none
    const char* expectedTable;
    NX_FieldType expectedType;
  };
  const Case cases[] = {
      // A companion text of the user and server schemas; the device has none.
      {&SvrSchema, nullptr, 1947, nullptr, 1947, "Customer", NX_FT_TEXT},
      {&UsrSchema, nullptr, 1947, nullptr, 1947, "Customer", NX_FT_TEXT},
      {&PdaSchema, nullptr, 1947, nullptr, 0, nullptr, NX_FT_TEXT},
      // A name shared by two fields finds the first; ids tell them apart.
      {&UsrSchema, "UserConfig", 0, "CreditMemoLayout", 356, "UserConfig", NX_FT_I32},
      {&SvrSchema, "userconfig", 0, "CREDITMEMOLAYOUT", 356, "UserConfig", NX_FT_I32},
      {&PdaSchema, "UserConfig", 357, nullptr, 357, "UserConfig", NX_FT_BOOL},
      {&PdaSchema, "UserConfig", 0, "LastSyncDateTime", 318, "UserConfig", NX_FT_DATETIME},
      // The removal mark of a user is the server's alone.
      {&SvrSchema, "UserConfig", 0, "RemovalMark", 313, "UserConfig", NX_FT_TEXT},
      {&UsrSchema, "UserConfig", 313, nullptr, 0, nullptr, NX_FT_TEXT},
      // Names are kept as the files have them, typos included.
      {&SvrSchema, "QBCompany", 0, "DeafultServiceItem", 717, "QBCompany", NX_FT_TEXT},
      {&SvrSchema, "QBCompany", 0, "DefaultServiceItem", 0, nullptr, NX_FT_TEXT},
      {&PdaSchema, "Invoice", 0, "IsFinanaceCharge", 8135, "Invoice", NX_FT_BOOL},
      // The user database swaps the slot and server record ids of CompanyData.
      {&UsrSchema, "CompanyData", 0, "Svr_RecId", 1702, "CompanyData", NX_FT_I32},
      {&UsrSchema, "companydata", 0, "pda_slotid", 1703, "CompanyData", NX_FT_I32},
      {&SvrSchema, "CompanyData", 0, "EditSequence", 1708, "CompanyData", NX_FT_TEXT},
      {&SvrSchema, "TfrState", 281, nullptr, 0, nullptr, NX_FT_I32},
      {&PdaSchema, "itemsalestaxgrplnitm", 4501, nullptr, 4501, "ItemSalesTaxGrpLnItm", NX_FT_I32},
      {&SvrSchema, nullptr, 906, nullptr, 906, "SyncWorker", NX_FT_BLOB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table ? c.table : "schema") + " " +
                 (c.name ? c.name : std::to_string(c.id)));
    NX_SchemaField* field = nullptr;
    if (c.table) {
      NX_SchemaTable* table = c.schema->TableForName(c.table);
      if (!table) {
        EXPECT_EQ(c.expectedId, 0);
        continue;
      }
      EXPECT_EQ(c.schema->TableForId(table->GetId()), table);
      field = c.name ? table->FieldForName(c.name) : table->FieldForId(c.id);
    } else {
      field = c.schema->FindFieldById(c.id);
    }
    ASSERT_EQ(IdOf(field), c.expectedId);
    if (!field) continue;
    EXPECT_STREQ(field->GetTable()->GetName(), c.expectedTable);
    EXPECT_EQ(field->GetType(), c.expectedType);
  }
}

TEST_F(SchemasTest, MessageNamesAndTheTablesTheyLeadTo) {
  struct NamesCase {
    int32_t table;
    uint32_t operation;
    const char* first;
    const char* second;
  };
  const NamesCase names[] = {
      {2900, NX_QBOP_ADD_RQ, "ItemInventoryAddRq", "ItemInventoryAdd"},
      {3000, NX_QBOP_ADD_RQ, "ItemInventoryAssemblyAddRq", "ItemInventoryAssemblyAdd"},
      // The first row of an operation, not the element rows that follow.
      {8300, NX_QBOP_QUERY_RQ, "InvoiceLineQueryRq", ""},
      {1900, NX_QBOP_QUERY_RS, "CustomerQueryRs", "CustomerRet"},
      {1900, NX_QBOP_MOD_RS, "CustomerModRs", ""},
      {1700, NX_QBOP_ADD_RQ, "", ""},  // company data is only read
      {100, NX_QBOP_QUERY_RQ, "", ""},
  };
  for (const NamesCase& c : names) {
    const char* second = "unset";
    EXPECT_STREQ(ServerTable(c.table).MessageNamesForId(c.operation, &second), c.first);
    EXPECT_STREQ(second, c.second) << c.first;
    EXPECT_STREQ(ServerTable(c.table).MessageNameForId(c.operation), c.first);
  }

  struct TableCase {
    const char* message;
    int32_t table;  // 0: none
  };
  const TableCase tables[] = {
      {"InvoiceLineGroupRet", 8300},
      {"ItemSalesTaxRef", 4500},
      {"ItemGroupLine", 3300},
      {"CustomerQueryRs", 1900},
      {"CompanyQueryRs", 1700},
      {"invoicelinegroupret", 0},  // message names compare exactly
      {"CustomerRet", 0},          // only first names lead to a table
  };
  for (const TableCase& c : tables) {
    NX_SchemaTable* table = SvrSchema.TableForMessageName(c.message);
    EXPECT_EQ(table ? table->GetId() : 0, c.table) << c.message;
    EXPECT_EQ(UsrSchema.TableForMessageName(c.message), nullptr) << c.message;
  }

  // How many names a row carries: up to the first absent or empty one.
  NX_QbxmlSchemaTable& customer = ServerTable(1900);
  struct CountCase {
    const char* message;
    int32_t count;
  };
  const CountCase counts[] = {
      {"CustomerAddRq", 2}, {"CustomerQueryRq", 1}, {"CustomerQueryRs", 2}, {"CustomerDelRs", 1}};
  for (const CountCase& c : counts) {
    int32_t index = customer.FindMessageRow(c.message);
    ASSERT_GE(index, 0) << c.message;
    EXPECT_EQ(customer.MessageNameCount(index), c.count) << c.message;
  }
  EXPECT_EQ(customer.FindMessageRow("customeraddrq"), -1);
}

TEST_F(SchemasTest, RelationLookups) {
  struct Case {
    NX_Schema* schema;
    int32_t key;
    bool exists;
    int32_t referenced;    // 0: none
    int32_t parentKey;     // 0: no parent
    const char* referred;  // the parent's table
    int32_t referredKey;   // the parent's companion: the referred table's own key text
  };
  const Case cases[] = {
      // A companion is never a key.
      {&SvrSchema, 1947, false, 0, 0, nullptr, 0},
      {&UsrSchema, 1947, false, 0, 0, nullptr, 0},
      {&SvrSchema, 1946, true, 1947, 6101, "SalesRep", 6105},
      {&UsrSchema, 1946, true, 0, 6101, "SalesRep", 0},
      // Terms lead to the combined terms, whose table the record's type field chooses.
      {&SvrSchema, 1944, true, 1945, 1507, "CombinedTerms", 1505},
      {&SvrSchema, 1507, true, 1505, 0, nullptr, 0},
      {&SvrSchema, 7347, true, 7348, 4707, "ItemSalesTaxComb", 4705},
      // A table's own key.
      {&SvrSchema, 8101, true, 8105, 0, nullptr, 0},
      {&UsrSchema, 8101, true, 0, 0, nullptr, 0},
      // The purchase order's vendor by name: the server's alone.
      {&SvrSchema, 8510, true, 8512, 6909, "Vendor", 6905},
      {&UsrSchema, 8510, false, 0, 0, nullptr, 0},
      {&UsrSchema, 6909, false, 0, 0, nullptr, 0},
      // The line's header.
      {&SvrSchema, 8309, true, 8310, 8101, "Invoice", 8105},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.schema == &SvrSchema ? "server " : "user ") + std::to_string(c.key));
    NX_SchemaRelation* relation = c.schema->FindRelationByFieldId(c.key);
    ASSERT_EQ(relation != nullptr, c.exists);
    if (!relation) continue;
    EXPECT_EQ(relation->GetTable()->FindRelationByFieldId(c.key), relation);
    EXPECT_EQ(IdOf(relation->ReferencedField()), c.referenced);
    NX_SchemaRelation* parent = relation->Parent();
    ASSERT_EQ(parent ? parent->KeyField()->GetId() : 0, c.parentKey);
    if (!parent) continue;
    EXPECT_STREQ(parent->GetTable()->GetName(), c.referred);
    EXPECT_EQ(IdOf(parent->ReferencedField()), c.referredKey);
  }

  // A table gives its relations newest first.
  EXPECT_EQ(RelationKeys(*SvrSchema.TableForId(1900)),
            (std::vector<int32_t>{1964, 1954, 1952, 1946, 1944, 1942, 1912, 1901}));
  EXPECT_EQ(RelationKeys(*SvrSchema.TableForId(8500)),
            (std::vector<int32_t>{8537, 8533, 8513, 8510, 8511, 8501}));
  EXPECT_EQ(RelationKeys(*UsrSchema.TableForId(8500)),
            (std::vector<int32_t>{8537, 8533, 8513, 8511, 8501}));
}

TEST_F(SchemasTest, QbxmlElementPathsOfFields) {
  struct Case {
    int32_t table;
    const char* outer;  // null: looked up by parent and leaf only
    const char* parent;
    const char* leaf;
    int32_t field;  // 0: none
  };
  const Case cases[] = {
      {1900, nullptr, "BillAddress", "City", 1923},
      {1900, nullptr, "ShipAddress", "County", 1931},  // a state sits in an element so named
      {1900, nullptr, "billaddress", "City", 0},       // element names compare exactly
      {1900, nullptr, "BillAddress", "Addr4", 0},
      {1900, nullptr, "SalesRepRef", "ListID", 1947},
      // Sales and purchase tax codes share a path; the first in field order wins.
      {2900, nullptr, "TaxCodeRef", "ListID", 2917},
      {3500, "SalesOrPurchase", "AccountRef", "ListID", 3526},
      {3500, "SalesAndPurchase", "IncomeAccountRef", "ListID", 3530},
      {3500, "SalesAndPurchase", "AccountRef", "ListID", 0},
      {8500, nullptr, "VendorRef", "ListID", 8512},
  };
  for (const Case& c : cases) {
    NX_QbxmlSchemaTable& table = ServerTable(c.table);
    NX_QbxmlSchemaField* field = c.outer ? table.FieldForQbxmlPath3(c.outer, c.parent, c.leaf)
                                         : table.FieldForQbxmlPath(c.parent, c.leaf);
    EXPECT_EQ(IdOf(field), c.field) << c.table << " " << c.parent << "/" << c.leaf;
  }

  // The attached row of a field: the flags that choose the requests it goes into, and its path.
  struct RowCase {
    int32_t field;
    bool mapped;
    uint32_t flags;
    const char* outer;
    const char* parent;
    const char* leaf;
  };
  const RowCase rows[] = {
      {1909, true, 0x41, "", "", ""},  // Name: always in an Add, in a Mod unless default
      {1920, true, 0x60, "", "BillAddress", "Addr1"},
      {1905, true, 0x06, "", "", ""},  // ListID
      {1908, true, 0x02, "", "", ""},  // EditSequence
      {1901, true, 0x10, "", "", ""},  // RecId: never sent
      {1906, true, 0x10, "", "", ""},  // TimeCreated
      {1971, true, 0x10, "", "", "BusinessNumber"},
      {3526, true, 0x20, "SalesOrPurchase", "AccountRef", "ListID"},
      {1705, false, 0, "", "", ""},  // CompanyData's key is not exchanged
      {7360, false, 0, "", "", ""},
  };
  for (const RowCase& c : rows) {
    SCOPED_TRACE(c.field);
    auto* field = static_cast<NX_QbxmlSchemaField*>(SvrSchema.FindFieldById(c.field));
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->FieldMapRow() != nullptr, c.mapped);
    if (c.mapped) {
      EXPECT_EQ(field->QbxmlFlags(), c.flags);
    }
    EXPECT_STREQ(field->QbxmlOuterName(), c.outer);
    EXPECT_STREQ(field->QbxmlParentName(), c.parent);
    EXPECT_STREQ(field->QbxmlLeafName(), c.leaf);
  }
}

}  // namespace
