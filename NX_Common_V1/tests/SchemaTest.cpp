// Schemas built from static rows: lookups, relations, repeated and stray rows, qbXML rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Schema.h"
#include "testing/DbTestSchema.h"
#include "testing/LogCapture.h"

namespace {

using tovalo::testing::DbTestSchema;

TEST(SchemaTest, LoadsTablesAndFieldsFromRows) {
  // Must exist before Build, which logs the stray row while loading.
  tovalo::testing::LogCapture log;
  DbTestSchema rows;
  rows.Table(100, "Control").Table(1900, "Customer");
  // Rows of one table need not stand together, and a repeated row appears twice.
  rows.Field(1900, 1901, "RecId", NX_FT_I32)
      .Field(100, 101, "RecId", NX_FT_I32)
      .Field(100, 173, "ReceivePayment_RecId", NX_FT_I32)
      .Field(1900, 1911, "Name", NX_FT_TEXT, 41)
      .Field(100, 173, "ReceivePayment_RecId", NX_FT_I32)
      .Field(1900, 1913, "Balance", NX_FT_DECIMAL, 2)
      .Field(777, 778, "Stray", NX_FT_I32);  // names no table: skipped
  NX_Schema& schema = rows.Build();
  EXPECT_TRUE(schema.IsLoaded());
  // The whole log is compared, so this also shows that the repeated row 173 is accepted without a
  // message.
  EXPECT_EQ(log.Lines(), std::vector<std::string>{
                             "*** Schema load: field 778 names table 777, which the schema does "
                             "not hold ***"});

  // Names match without regard to case but only as a whole: Customers, looked up below, finds
  // nothing.
  NX_SchemaTable* customer = schema.FindTableByName("cUSTOMER");
  ASSERT_NE(customer, nullptr);
  EXPECT_EQ(customer->GetId(), 1900);
  EXPECT_EQ(schema.TableForId(100)->GetName(), std::string("Control"));
  EXPECT_EQ(schema.FindTableById(777), nullptr);
  EXPECT_EQ(schema.FindTableByName("Customers"), nullptr);

  std::vector<int32_t> ids;
  for (NX_SchemaField* field = customer->GetFirstField(); field; field = field->GetNext()) {
    ids.push_back(field->GetId());
    EXPECT_EQ(field->GetTable(), customer);
  }
  // The list keeps the order of the rows, even though rows of table 100 stand between them.
  EXPECT_EQ(ids, (std::vector<int32_t>{1901, 1911, 1913}));
  // Three and not two, because row 173 counts each time it appears: 101, 173, 173.
  EXPECT_EQ(schema.TableForId(100)->FieldCount(), 3);
  EXPECT_EQ(schema.FindFieldById(778), nullptr);

  NX_SchemaField* name = customer->FindFieldByName("name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->GetType(), NX_FT_TEXT);
  EXPECT_EQ(name->GetLength(), 41);
  // For a decimal field the row's length of 2 selects the factory, here CreateShow2; for the text
  // field above, the length is kept as 41.
  EXPECT_EQ(customer->FieldForId(1913)->GetValueFactory(), &NX_DecimalValue::CreateShow2);
  // Both lookups must lead to the same object, since the schema code compares fields by pointer
  // here.
  EXPECT_EQ(schema.FindFieldById(1911), name);
}

TEST(SchemaTest, RelationsComeNewestFirstAndLinkTheirParents) {
  DbTestSchema rows;
  rows.Table(1900, "Customer").Table(8100, "Invoice");
  rows.Field(1900, 1901, "RecId", NX_FT_I32)
      .Field(8100, 8101, "RecId", NX_FT_I32)
      .Field(8100, 8109, "CustomerRef_RecId", NX_FT_I32)
      .Field(8100, 8110, "ShipToRef_RecId", NX_FT_I32);
  // The arguments are the key field, the field it refers to and the key field of the parent
  // relation, with 0 for none. So 8110 refers to no field of its own and hangs on 8109.
  rows.Relation(8109, 1901, 0).Relation(8110, 0, 8109);
  NX_Schema& schema = rows.Build();

  NX_SchemaRelation* customerRef = schema.FindRelationByFieldId(8109);
  ASSERT_NE(customerRef, nullptr);
  // Ids from the row have been resolved to the schema's own field object, across tables.
  EXPECT_EQ(customerRef->ReferencedField(), schema.FindFieldById(1901));
  EXPECT_EQ(customerRef->Parent(), nullptr);
  EXPECT_EQ(customerRef->GetTable()->GetId(), 8100);
  NX_SchemaRelation* shipTo = schema.FindRelationByFieldId(8110);
  ASSERT_NE(shipTo, nullptr);
  EXPECT_EQ(shipTo->ReferencedField(), nullptr);
  EXPECT_EQ(shipTo->Parent(), customerRef);

  std::vector<int32_t> order;
  NX_SchemaIterator<NX_SchemaRelation> it;
  schema.TableForId(8100)->GetRelationIterator(it);
  for (; it.Get(); it.Next()) order.push_back(it.Get()->KeyField()->GetId());
  // The rows came as 8109, 8110 and are walked the other way round, so code that uses the iterator
  // cannot rely on row order.
  EXPECT_EQ(order, (std::vector<int32_t>{8110, 8109}));
}

// Not all numeric types default to a zero: I8 and DECIMAL give an empty text, and DOUBLE is
// written with six decimals.
TEST(SchemaTest, DefaultTextsFollowTheType) {
  struct Case {
    NX_FieldType type;
    const char* text;
  } cases[] = {{NX_FT_TEXT, ""},
               {NX_FT_I8, ""},
               {NX_FT_I16, "0"},
               {NX_FT_U32, "0"},
               {NX_FT_DOUBLE, "0.000000"},
               {NX_FT_BOOL, "0"},
               {NX_FT_DATE, ""},
               {NX_FT_DECIMAL, ""},
               {NX_FT_BLOB, ""}};
  for (const Case& c : cases) {
    NX_SchemaNamedField field(1, "F", c.type, nullptr);
    // Starts non-empty so that an empty default proves the text was overwritten and not merely
    // left alone.
    NX_String text("x");
    field.DefaultString(text);
    EXPECT_STREQ(text.c_str(), c.text) << c.type;
  }
}

TEST(SchemaTest, QbxmlRowsCompareExactly) {
  // The schema objects are given pointers to these rows, and static storage keeps the rows valid
  // for as long as any object may use them.
  static const NX_SchemaTableRow kTable = {1900, "Customer", nullptr};
  // Both fields are called Name on purpose: only the map row for 1912 tells them apart when a
  // qbXML path is looked up.
  static const NX_SchemaFieldRow kFields[] = {
      {1900, 1911, "Name", NX_FT_TEXT, 41, 0, NX_VF_CREATE},
      {1900, 1912, "Name", NX_FT_TEXT, 41, 0, NX_VF_CREATE},
  };
  static const NX_QbxmlMessageRow kMessages[] = {
      {1900, 1, {"CustomerQueryRq", "CustomerQueryRs", nullptr}},
      {1900, 2, {"CustomerAddRq", nullptr, "CustomerAddRs"}},
  };
  static const NX_QbxmlFieldRow kMap = {1900, 1912, 0x3, "Name", "CustomerRet", nullptr};

  NX_Schema schema;
  auto* table = new NX_QbxmlSchemaTable(&kTable);
  schema.AddTable(table);
  table->AddField(new NX_QbxmlSchemaField(&kFields[0]));
  auto* mapped = new NX_QbxmlSchemaField(&kFields[1]);
  table->AddField(mapped);
  for (const NX_QbxmlMessageRow& row : kMessages) table->AddMessageRow(&row);
  mapped->SetFieldMapRow(&kMap);

  // The result is the row's index, counted from 0, while MessageNameForId takes the id in the row.
  // CustomerAddRq is therefore index 1 but id 2.
  EXPECT_EQ(table->FindMessageRow("CustomerAddRq"), 1);
  EXPECT_EQ(table->FindMessageRow("customeraddrq"), -1);
  EXPECT_EQ(table->MessageNameCount(0), 2);
  EXPECT_EQ(table->MessageNameCount(1), 1);  // the third name does not count past a gap
  EXPECT_STREQ(table->MessageNameForId(2), "CustomerAddRq");
  const char* second = nullptr;
  // The first name is returned and the second comes back through the pointer.
  EXPECT_STREQ(table->MessageNamesForId(1, &second), "CustomerQueryRq");
  EXPECT_STREQ(second, "CustomerQueryRs");
  // An unknown id gives an empty string and not null, so the result can be used as text without a
  // check.
  EXPECT_STREQ(table->MessageNameForId(9), "");
  EXPECT_EQ(schema.TableForMessageName("CustomerQueryRq"), table);
  // Only the request name leads to the table; CustomerQueryRs stands second in its row and is not
  // matched.
  EXPECT_EQ(schema.TableForMessageName("CustomerQueryRs"), nullptr);

  EXPECT_EQ(table->FieldForQbxmlPath("CustomerRet", "Name"), mapped);
  EXPECT_EQ(table->FieldForQbxmlPath("customerret", "Name"), nullptr);
  // An empty outer part is accepted and finds the same field as the two-part path.
  EXPECT_EQ(table->FieldForQbxmlPath3("", "CustomerRet", "Name"), mapped);
  // The first field has no map row, and its leaf name is then empty rather than null.
  EXPECT_STREQ(static_cast<NX_QbxmlSchemaField*>(table->GetFirstField())->QbxmlLeafName(), "");
  EXPECT_EQ(mapped->QbxmlFlags(), 0x3u);

  NX_SchemaIterator<NX_QbxmlSchemaTable> it;
  schema.GetMappedTableIterator(it);
  // The table counts as mapped and is the only one, so one step ends the walk with null.
  EXPECT_EQ(it.Get(), table);
  it.Next();
  EXPECT_EQ(it.Get(), nullptr);
}

}  // namespace
