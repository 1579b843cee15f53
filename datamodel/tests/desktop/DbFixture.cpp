/*
 * Puts records into database files for tests and reads them back as texts, through the engine's
 * record sets. Adding a record and encoding one share a single conversion from text to field
 * value, so both forms of a record get their values alike. Failures to open, write or read are
 * raised as gtest failures inside the helpers, not returned.
 */
#include "datamodel/tests/desktop/DbFixture.h"

#include <gtest/gtest.h>

#include "NX_Common_V1/NX_Db.h"

namespace tovalo::testing {

namespace {

// A blob takes its length from size(), so zero bytes inside the text are kept; the other types get
// a C string, which ends at the first zero byte.
void Store(NX_FieldValue* value, const std::string& text) {
  if (value->GetType() == NX_FT_BLOB) {
    value->SetBlob(reinterpret_cast<const uint8_t*>(text.data()),
                   static_cast<int32_t>(text.size()));
  } else {
    value->FromString(text.c_str());
  }
}

}  // namespace

void AddRecord(NX_SchemaTable* table, const std::string& path, const FieldTexts& values) {
  // A failed ASSERT returns from this function only; the calling test runs on.
  ASSERT_NE(table, nullptr);
  NX_Status status;
  NX_Recordset recordset(new NX_Filter(table, -1));
  NX_DbDbTableCreate reference(NX_Path(path.c_str()), true);
  ASSERT_TRUE(recordset.Open(status, reference)) << status.Description().c_str();
  recordset.AddNew(status);
  for (const auto& [fieldId, text] : values) {
    NX_FieldValue* value = recordset.FieldById(fieldId);
    ASSERT_NE(value, nullptr) << "field " << fieldId;
    Store(value, text);
  }
  ASSERT_TRUE(recordset.Update(status)) << status.Description().c_str();
}

std::vector<std::vector<std::string>> ReadTable(NX_SchemaTable* table, const std::string& path,
                                                const std::vector<int32_t>& fields) {
  NX_Status status;
  NX_Recordset recordset(new NX_Filter(table, -1));
  NX_DbDbTableCreate reference(NX_Path(path.c_str()), false);
  EXPECT_TRUE(recordset.Open(status, reference)) << status.Description().c_str();
  std::vector<std::vector<std::string>> rows;
  // The EXPECT above does not return, so the loop tests the status itself.
  while (status.IsGood() && !recordset.IsEOF()) {
    std::vector<std::string> row;
    for (int32_t field : fields) {
      NX_FieldValue* value = recordset.FieldById(field);
      row.push_back(value ? value->Text().c_str() : "<none>");
    }
    rows.push_back(row);
    recordset.MoveNext(status);
  }
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  return rows;
}

std::string EncodedRecord(NX_SchemaTable* table, const FieldTexts& values) {
  NX_Record record;
  for (const auto& [fieldId, text] : values) {
    NX_FieldValue* value = NX_FieldValue::Create(table->FindFieldById(fieldId));
    Store(value, text);
    record.AddField(value);
  }
  NX_Buffer bytes;
  RecordSerializeToBuffer(*table, record, bytes);
  return std::string(bytes.Chars(), static_cast<size_t>(bytes.Length()));
}

}  // namespace tovalo::testing
