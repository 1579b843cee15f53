// Records of every table under every schema that holds it: encoded and decoded with the
// record format, and stored in and read back from a database file of each kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_RecordCodec.h"
#include "datamodel/Schemas.h"
#include "testing/DbTestSupport.h"
#include "testing/MrxReader.h"

namespace {

using namespace tovalo::testing;

using Bytes = std::vector<uint8_t>;

// Holds a reference, so copies of this struct still lead to the one global schema, with whatever
// BuildSchemas put into it.
struct NamedSchema {
  const char* name;
  NX_Schema& schema;
};

std::vector<NamedSchema> AllSchemas() {
  return {{"device", PdaSchema}, {"user", UsrSchema}, {"server", SvrSchema}};
}

// Lists tables in the iterator's order. The database file test counts on two calls giving the same
// order, because it pairs encodings with tables by index.
std::vector<NX_SchemaTable*> Tables(const NX_Schema& schema) {
  std::vector<NX_SchemaTable*> tables;
  NX_SchemaIterator<NX_SchemaTable> it;
  for (schema.GetTableIterator(it); it.Get(); it.Next()) tables.push_back(it.Get());
  return tables;
}

// Values that differ from the type's default and from field to field (each is made from the
// field id), so a field read into another's place, or not read at all, shows.
int32_t NumberFor(int32_t fieldId) {
  // Field 173 gives 0x5A000000 + 2768 + 3 = 0x5A000AD3. Neighbouring ids differ by 16, and the
  // fixed high byte makes a chance match unlikely when the Control test searches the encoding for
  // these values.
  return 0x5A000000 + fieldId * 16 + 3;
}

NX_String TextFor(int32_t fieldId) {
  // The letter is a byte above 0x7F, so text handling that copes with ASCII alone would show up in
  // the comparison.
  return NX_String("\xE9") + LongToString(fieldId);  // a Windows-1252 letter, then the id
}

Bytes BlobFor(int32_t fieldId) {
  // The id's two low bytes between 0x00 and 0xFF: field 8168 (0x1FE8) gives 00 1F E8 FF. The
  // leading zero exposes code that treats a blob as a zero-terminated string.
  return {0x00, static_cast<uint8_t>(fieldId >> 8), static_cast<uint8_t>(fieldId), 0xFF};
}

int32_t FractionFor(const NX_SchemaField& field) {
  // Decimals of length 5 get a five-digit fraction and the others a two-digit one. Filling and
  // checking both call this, so they agree on the value.
  return field.GetLength() == 5 ? 12345 : 67;
}

// Walks the schema's field list rather than the record's. A field listed twice, as in Control, is
// simply set twice to the same value, because the value depends on the id alone.
void FillRecord(const NX_SchemaTable& table, NX_Record& record) {
  for (NX_SchemaField* field = table.GetFirstField(); field; field = field->GetNext()) {
    // Passing true obtains a value even though the record starts empty; ExpectFilled passes false,
    // so there a field that was not read back is reported as missing.
    NX_FieldValue* value = record.FieldByDef(field, true);
    const int32_t id = field->GetId();
    switch (field->GetType()) {
      case NX_FT_TEXT:
        value->SetString(TextFor(id));
        break;
      case NX_FT_I32:
        value->SetI32(NumberFor(id));
        break;
      case NX_FT_DATE:
      case NX_FT_DATETIME:
        value->SetI32(1000000000 + id);
        break;
      case NX_FT_DECIMAL:
        // The whole part is the field id, so field 7526 holds 7526 with its fraction set
        // separately. ExpectFilled compares the two parts one by one.
        value->AsDecimal()->SetPair(id, FractionFor(*field));
        break;
      case NX_FT_BOOL:
        // The one value that differs from the default; a bool has no room for the field id.
        value->SetBool(true);
        break;
      case NX_FT_BLOB: {
        Bytes blob = BlobFor(id);
        value->SetBlob(blob.data(), static_cast<int32_t>(blob.size()));
        break;
      }
      default:
        // A field type without a case fails here by name instead of being left unset; a new type
        // needs a case both here and in ExpectFilled.
        ADD_FAILURE() << "type " << field->GetType() << " of field " << id;
        break;
    }
  }
}

// The counterpart of FillRecord: both must derive the same value for a type. A failed ASSERT
// leaves just this function, so the calling test goes on to its next step.
void ExpectFilled(const NX_SchemaTable& table, NX_Record& record) {
  for (NX_SchemaField* field = table.GetFirstField(); field; field = field->GetNext()) {
    const int32_t id = field->GetId();
    SCOPED_TRACE(std::string(table.GetName()) + " " + field->GetName());
    NX_FieldValue* value = record.FieldByDef(field, false);
    ASSERT_NE(value, nullptr);
    switch (field->GetType()) {
      case NX_FT_TEXT:
        EXPECT_STREQ(value->Text().c_str(), TextFor(id).c_str());
        break;
      case NX_FT_I32:
        EXPECT_EQ(value->GetI32(), NumberFor(id));
        break;
      case NX_FT_DATE:
      case NX_FT_DATETIME:
        EXPECT_EQ(value->GetI32(), 1000000000 + id);
        break;
      case NX_FT_DECIMAL:
        ASSERT_NE(value->AsDecimal(), nullptr);
        EXPECT_EQ(value->AsDecimal()->Whole(), id);
        EXPECT_EQ(value->AsDecimal()->Fraction(), FractionFor(*field));
        break;
      case NX_FT_BOOL:
        EXPECT_TRUE(value->GetBool());
        break;
      case NX_FT_BLOB:
        // Building the vector from pointer and length makes the comparison cover the size as well
        // as the bytes.
        EXPECT_EQ(Bytes(value->BlobBytes(), value->BlobBytes() + value->BlobLength()), BlobFor(id));
        break;
      default:
        ADD_FAILURE() << "type " << field->GetType();
        break;
    }
  }
}

// Returns the bytes as a plain vector, so that encodings can be compared, searched and kept after
// the buffer is gone.
Bytes Encode(const NX_SchemaTable& table, NX_Record& record) {
  NX_Buffer buffer;
  RecordSerializeToBuffer(table, record, buffer);
  return Bytes(buffer.Data(), buffer.Data() + buffer.Length());
}

size_t Occurrences(const Bytes& bytes, const Bytes& pattern) {
  size_t count = 0;
  // Each search resumes one byte after the start of the last match, not after its end, so
  // overlapping matches count as well: AA AA occurs twice in AA AA AA.
  for (auto it = bytes.begin();
       (it = std::search(it, bytes.end(), pattern.begin(), pattern.end())) != bytes.end(); ++it) {
    ++count;
  }
  return count;
}

Bytes BigEndian(int32_t value) {
  // Shifting is done on the unsigned value, which keeps sign extension out of it. NumberFor(173)
  // becomes 5A 00 0A D3, the byte order in which the Control test looks for numbers in a record.
  const auto word = static_cast<uint32_t>(value);
  return {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
          static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
}

class SchemaRecordsTest : public ::testing::Test {
 protected:
  // Runs once ahead of the tests of this suite, which all walk or look up tables in the global
  // schemas.
  static void SetUpTestSuite() { BuildSchemas(); }
};

TEST_F(SchemaRecordsTest, EveryTableEncodesAndDecodesUnderEverySchemaThatHoldsIt) {
  for (const NamedSchema& kind : AllSchemas()) {
    for (NX_SchemaTable* table : Tables(kind.schema)) {
      SCOPED_TRACE(std::string(kind.name) + " " + table->GetName());
      NX_Record record;
      FillRecord(*table, record);
      const Bytes bytes = Encode(*table, record);
      // The size is computed apart from the encoding, so the two must be kept in step when the
      // format of a field changes.
      EXPECT_EQ(RecordSerializedSize(*table, record), static_cast<int32_t>(bytes.size()));

      NX_Record back;
      NX_ByteReader in(bytes.data(), bytes.size());
      ASSERT_TRUE(RecordDeserialize(*table, back, in));
      // Nothing left over means the decoder took exactly as many bytes as the encoder wrote.
      EXPECT_EQ(in.Remaining(), 0u);
      ExpectFilled(*table, back);
      // Encoding the decoded record again must give identical bytes, which also covers what the
      // field-by-field check does not look at.
      EXPECT_EQ(Encode(*table, back), bytes);

      // One byte short is refused.
      NX_Record shortRecord;
      // Cutting the last byte leaves the final field incomplete, so the decoder has to notice the
      // end of input even after all earlier fields were read.
      NX_ByteReader shortIn(bytes.data(), bytes.size() - 1);
      EXPECT_FALSE(RecordDeserialize(*table, shortRecord, shortIn));
    }
  }
}

TEST_F(SchemaRecordsTest, ControlEncodesTwoOfItsFieldsTwice) {
  for (const NamedSchema& kind : AllSchemas()) {
    SCOPED_TRACE(kind.name);
    NX_SchemaTable* control = kind.schema.TableForId(100);
    ASSERT_NE(control, nullptr);
    // Counts places in the schema's field list; the count of values in the record follows
    // separately below.
    int32_t places173 = 0;
    int32_t places177 = 0;
    for (NX_SchemaField* field = control->GetFirstField(); field; field = field->GetNext()) {
      if (field->GetId() == 173) ++places173;
      if (field->GetId() == 177) ++places177;
    }
    EXPECT_EQ(places173, 2);
    EXPECT_EQ(places177, 2);

    NX_Record record;
    FillRecord(*control, record);
    const Bytes bytes = Encode(*control, record);
    EXPECT_EQ(Occurrences(bytes, BigEndian(NumberFor(173))), 2u);
    EXPECT_EQ(Occurrences(bytes, BigEndian(NumberFor(177))), 2u);
    // Field 176 is the comparison case: listed once and found once, it shows that the search does
    // not count numbers double by itself.
    EXPECT_EQ(Occurrences(bytes, BigEndian(NumberFor(176))), 1u);

    // The record holds one value per field id, which both places read back into.
    NX_Record back;
    NX_ByteReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(RecordDeserialize(*control, back, in));
    int32_t values173 = 0;
    // Goes through the values the record actually holds, where a second entry for 173 would show;
    // a lookup by id would return one value either way.
    for (NX_FieldValue* value = back.GetFirstField(); value; value = value->GetNext()) {
      if (value->Definition()->GetId() == 173) ++values173;
    }
    EXPECT_EQ(values173, 1);
    EXPECT_EQ(back.FieldById(173, false)->GetI32(), NumberFor(173));
    EXPECT_EQ(back.FieldById(177, false)->GetI32(), NumberFor(177));
  }
}

// The handheld and the desktop build one device schema, with the fields the desktop added for
// VAT and business numbers, so each reads the other's device records and transfer files. This
// test runs in both builds.
TEST_F(SchemaRecordsTest, TheDeviceSchemaCarriesTheVatAndBusinessNumberFields) {
  struct Case {
    int32_t table;
    int32_t field;
    const char* name;
    NX_FieldType type;
  };
  const Case cases[] = {
      {100, 196, "AmountIncludesVAT", NX_FT_BOOL},
      {2900, 2941, "AmountIncludesVAT", NX_FT_BOOL},
      {3000, 3041, "AmountIncludesVAT", NX_FT_BOOL},
      {3500, 3540, "AmountIncludesVAT", NX_FT_BOOL},
      {3700, 3738, "AmountIncludesVAT", NX_FT_BOOL},
      {4900, 4940, "AmountIncludesVAT", NX_FT_BOOL},
      {5100, 5123, "AmountIncludesVAT", NX_FT_BOOL},
      {7300, 7364, "AmountIncludesVAT", NX_FT_BOOL},
      {7500, 7527, "AmountIncludesVAT", NX_FT_BOOL},
      {7700, 7750, "AmountIncludesVAT", NX_FT_BOOL},
      {7900, 7930, "AmountIncludesVAT", NX_FT_BOOL},
      {8100, 8167, "AmountIncludesVAT", NX_FT_BOOL},
      {8300, 8327, "AmountIncludesVAT", NX_FT_BOOL},
      {8500, 8548, "AmountIncludesVAT", NX_FT_BOOL},
      {8700, 8730, "AmountIncludesVAT", NX_FT_BOOL},
      {1700, 1736, "BusinessNumber", NX_FT_TEXT},
      {1900, 1971, "BusinessNumber", NX_FT_TEXT},
      {6900, 6948, "BusinessNumber", NX_FT_TEXT},
      {6300, 6318, "TaxType", NX_FT_I32},
      {7500, 7526, "Tax1Amount", NX_FT_DECIMAL},
      {7900, 7929, "Tax1Amount", NX_FT_DECIMAL},
      {8300, 8326, "Tax1Amount", NX_FT_DECIMAL},
      {8700, 8729, "Tax1Amount", NX_FT_DECIMAL},
  };
  for (const Case& c : cases) {
    // The field id marks the failing row, since the names repeat from table to table.
    SCOPED_TRACE(c.field);
    NX_SchemaTable* table = PdaSchema.TableForId(c.table);
    ASSERT_NE(table, nullptr);
    NX_SchemaField* field = table->FieldForId(c.field);
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->GetName(), c.name);
    EXPECT_EQ(field->GetType(), c.type);
  }

  // A device invoice carries the VAT flag, before the signature.
  NX_SchemaTable& invoice = *PdaSchema.TableForId(8100);
  // Collects the two ids in the order of the field list. Comparing with the exact list proves both
  // the order and that each occurs once.
  std::vector<int32_t> order;
  for (NX_SchemaField* field = invoice.GetFirstField(); field; field = field->GetNext()) {
    if (field->GetId() == 8167 || field->GetId() == 8168) order.push_back(field->GetId());
  }
  EXPECT_EQ(order, (std::vector<int32_t>{8167, 8168}));
  EXPECT_STREQ(invoice.FieldForId(8168)->GetName(), "Signature");
}

// Each kind's tables stored in a database file of that kind: the file lists every table under
// its id and name, its record slot holds the record's encoding, and a table opened again reads
// the record back.
TEST_F(SchemaRecordsTest, RecordsOfEveryTableLiveInADatabaseFileOfEachKind) {
  DbTestFolder folder;
  for (const NamedSchema& kind : AllSchemas()) {
    SCOPED_TRACE(kind.name);
    const std::string file = std::string(kind.name) + ".mrx";
    const NX_Path path = folder.SystemPath(file);
    // One encoding per table, in the order of Tables(); index i is matched with tables[i] after
    // the file has been read.
    std::vector<Bytes> encoded;
    {
      // Keeps each table open until the block ends, so all tables of the file are open together.
      // The references are gone before the commit and before the tables are opened again.
      std::vector<NX_Ptr<NX_DbTable>> open;
      for (NX_SchemaTable* table : Tables(kind.schema)) {
        NX_Status status;
        // The flag is true here, where neither file nor table exists yet, and false for the second
        // opening below.
        NX_DbDbTableCreate reference(table, path, true);
        NX_Ptr<NX_DbTable> dbTable;
        {
          NX_PtrArray& list = NX_DbTable::OpenTableList();
          // The lock on the list of open tables is held for the call to NX_DbFileTableOpen and
          // given up at the end of this inner block, before the insert.
          NX_AutoLock lock(list.GetLock());
          dbTable = NX_DbFileTableOpen(status, reference);
        }
        ASSERT_TRUE(dbTable && status.IsGood())
            << table->GetName() << ": " << status.Description().c_str();
        NX_Record record(dbTable.Get());
        FillRecord(*table, record);
        ASSERT_TRUE(dbTable->Insert(status, record)) << status.Description().c_str();
        // Encoded after the insert, so anything Insert changed in the record is part of the
        // expected bytes.
        encoded.push_back(Encode(*table, record));
        open.push_back(dbTable);
      }
    }
    NX_Status commit;
    // The file is read directly from disk next, so the inserted records have to be written out
    // first.
    ASSERT_TRUE(CommitAllDatabases(commit)) << commit.Description().c_str();

    MrxFile mrx;
    std::string error;
    ASSERT_TRUE(ReadMrx(folder.HostPath(file), mrx, error)) << error;
    // Each layout problem is reported as a failure of its own, and the test carries on to compare
    // the tables.
    for (const std::string& problem : CheckMrxLayout(mrx)) ADD_FAILURE() << problem;
    std::vector<NX_SchemaTable*> tables = Tables(kind.schema);
    // Equal counts, together with finding each table by name below, rule out extra tables in the
    // file.
    ASSERT_EQ(mrx.tables.size(), tables.size());
    for (size_t i = 0; i < tables.size(); ++i) {
      const MrxTable* stored = mrx.Table(tables[i]->GetName());
      ASSERT_NE(stored, nullptr) << tables[i]->GetName();
      EXPECT_EQ(stored->tableId, static_cast<uint32_t>(tables[i]->GetId()));
      ASSERT_EQ(stored->records.size(), 1u) << tables[i]->GetName();
      EXPECT_EQ(stored->records[0].data, encoded[i]) << tables[i]->GetName();
    }

    for (NX_SchemaTable* table : tables) {
      NX_Status status;
      NX_DbDbTableCreate reference(table, path, false);
      NX_Ptr<NX_DbTable> dbTable;
      {
        NX_PtrArray& list = NX_DbTable::OpenTableList();
        NX_AutoLock lock(list.GetLock());
        dbTable = NX_DbFileTableOpen(status, reference);
      }
      ASSERT_TRUE(dbTable && status.IsGood()) << table->GetName();
      NX_Record back(dbTable.Get());
      // Position 0 is the single record inserted above. Reading it through the library completes
      // the round trip that the raw comparison of bytes began.
      ASSERT_TRUE(dbTable->ReadAt(status, 0, back)) << status.Description().c_str();
      ExpectFilled(*table, back);
    }
  }
}

}  // namespace
