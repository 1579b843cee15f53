/*
 * Writes and reads database records as texts keyed by field id. Each TestDb call opens its own
 * record set, does its work and lets the set go, so nothing is held open between calls and a later
 * read goes through a newly opened set. AddRecord and ReadTable do the same for a table and path
 * given directly, while EncodedRecord needs no file. OldSchema builds tables in earlier layouts by
 * copying the current server rows and leaving out the fields a layout lacks.
 */
#include "testing/DbFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "NX_Common_V1/NX_Db.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/SchemaTables.h"
#include "datamodel/Schemas.h"

namespace tovalo::testing {

namespace {

// A blob takes the text's full length, zero bytes included. Other types parse a C string, which
// ends at the first zero byte.
void Store(NX_FieldValue* value, const std::string& text) {
  if (value->GetType() == NX_FT_BLOB) {
    value->SetBlob(reinterpret_cast<const uint8_t*>(text.data()),
                   static_cast<int32_t>(text.size()));
  } else {
    value->FromString(text.c_str());
  }
}

// The assertion leaves this helper only: the caller goes on, with the test marked as failed.
void StoreAll(NX_Recordset& set, const FieldTexts& values) {
  for (const auto& [fieldId, text] : values) {
    NX_FieldValue* value = set.GetRecord()->FieldById(fieldId, true);
    ASSERT_NE(value, nullptr) << "field " << fieldId;
    Store(value, text);
  }
}

DbRow RowOf(NX_Recordset& set) {
  DbRow row;
  for (NX_FieldValue* value = set.GetRecord()->GetFirstField(); value; value = value->GetNext()) {
    std::string text;
    if (value->GetType() == NX_FT_BLOB) {
      text.assign(reinterpret_cast<const char*>(value->BlobBytes()),
                  static_cast<size_t>(value->BlobLength()));
    } else {
      text = value->Text().c_str();
    }
    row.Set(value->Definition()->GetId(), text, value->GetI32());
  }
  return row;
}

// A record set over the table ordered by RecId (the table's first index).
std::unique_ptr<NX_Recordset> OpenSet(const NX_Schema& schema, const NX_Path& path,
                                      int32_t tableId) {
  NX_SchemaTable* table = schema.FindTableById(tableId);
  EXPECT_NE(table, nullptr) << "table " << tableId;
  if (!table) return nullptr;
  auto set = std::make_unique<NX_Recordset>(new NX_Filter(table, -1));
  NX_Status status;
  NX_DbDbTableCreate reference(path, true);
  EXPECT_TRUE(set->Open(status, reference)) << status.Description().c_str();
  // A failed open gives null, which callers must test before they use the set.
  return status.IsGood() ? std::move(set) : nullptr;
}

}  // namespace

std::string DbRow::Text(int32_t fieldId) const {
  const auto it = m_fields.find(fieldId);
  return it == m_fields.end() ? "<none>" : it->second.first;
}

int32_t DbRow::Number(int32_t fieldId) const {
  const auto it = m_fields.find(fieldId);
  return it == m_fields.end() ? 0 : it->second.second;
}

// The RecId field is the table id plus one, so for table 300 it is field 301. When the values name
// it, that number is used and the Control record is not asked for one.
int32_t TestDb::Add(int32_t tableId, const FieldTexts& values) {
  NX_Status status;
  int32_t recId = -1;
  for (const auto& [fieldId, text] : values) {
    if (fieldId == tableId + 1) recId = std::stoi(text);
  }
  // The block closes the Control record set before the table's own set is opened.
  if (recId < 0) {
    ControlTableRs control(m_schema);
    EXPECT_TRUE(control.Open(status, m_path)) << status.Description().c_str();
    recId = control.NextRecId(status);
  }
  std::unique_ptr<NX_Recordset> set = OpenSet(m_schema, m_path, tableId);
  if (!set) return -1;
  set->AddNew(status);
  // Set before the values, which may name the same field and then store the same number again.
  set->FieldById(tableId + 1)->SetI32(recId);
  StoreAll(*set, values);
  EXPECT_TRUE(set->Update(status)) << status.Description().c_str();
  return recId;
}

// FindRecId moves the set to the record, so Update changes that one. Fields not named in the
// values are not touched.
void TestDb::Set(int32_t tableId, int32_t recId, const FieldTexts& values) {
  std::unique_ptr<NX_Recordset> set = OpenSet(m_schema, m_path, tableId);
  NX_Status status;
  ASSERT_TRUE(set && set->FindRecId(status, recId)) << "table " << tableId << " RecId " << recId;
  StoreAll(*set, values);
  EXPECT_TRUE(set->Update(status)) << status.Description().c_str();
}

void TestDb::Delete(int32_t tableId, int32_t recId) {
  std::unique_ptr<NX_Recordset> set = OpenSet(m_schema, m_path, tableId);
  NX_Status status;
  ASSERT_TRUE(set && set->FindRecId(status, recId)) << "table " << tableId << " RecId " << recId;
  EXPECT_TRUE(set->Delete(status)) << status.Description().c_str();
}

// A missing record is no failure here, so a test can check with Exists that a record is gone.
DbRow TestDb::Row(int32_t tableId, int32_t recId) const {
  std::unique_ptr<NX_Recordset> set = OpenSet(m_schema, m_path, tableId);
  NX_Status status;
  if (!set || !set->FindRecId(status, recId)) return DbRow();
  return RowOf(*set);
}

// Reads the whole table and compares in RecId order. Number gives 0 for a field the record lacks,
// so a search for 0 also finds records without the field.
DbRow TestDb::RowWhere(int32_t tableId, int32_t fieldId, int32_t number) const {
  for (const DbRow& row : Rows(tableId)) {
    if (row.Number(fieldId) == number) return row;
  }
  return DbRow();
}

std::vector<DbRow> TestDb::Rows(int32_t tableId) const {
  std::vector<DbRow> rows;
  std::unique_ptr<NX_Recordset> set = OpenSet(m_schema, m_path, tableId);
  NX_Status status;
  // The BOF test covers an empty table, and the status test ends the loop when a move fails. A set
  // that did not open gives no rows; OpenSet has already reported it.
  for (; set && status.IsGood() && !set->IsBOF() && !set->IsEOF(); set->MoveNext(status)) {
    rows.push_back(RowOf(*set));
  }
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  return rows;
}

// Unlike TestDb::Add, this assigns no RecId: the values must carry one where the table needs it.
// Each failed assertion returns before the record is stored.
void AddRecord(NX_SchemaTable* table, const std::string& path, const FieldTexts& values) {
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
  while (status.IsGood() && !recordset.IsEOF()) {
    std::vector<std::string> row;
    for (int32_t field : fields) {
      NX_FieldValue* value = recordset.FieldById(field);
      // The text is copied into the row within this statement, before the temporary that Text
      // returns is gone.
      row.push_back(value ? value->Text().c_str() : "<none>");
    }
    rows.push_back(row);
    recordset.MoveNext(status);
  }
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  return rows;
}

// Fields are added in the order of the values, so that is the order the serializer finds them in.
std::string EncodedRecord(NX_SchemaTable* table, const FieldTexts& values) {
  NX_Record record;
  for (const auto& [fieldId, text] : values) {
    NX_FieldValue* value = NX_FieldValue::Create(table->FindFieldById(fieldId));
    Store(value, text);
    record.AddField(value);
  }
  NX_Buffer bytes;
  RecordSerializeToBuffer(*table, record, bytes);
  // The length is passed because the encoded bytes may contain zeros.
  return std::string(bytes.Chars(), static_cast<size_t>(bytes.Length()));
}

// Each entry names a table id and the fields to leave out. The lists for table 300 shrink as the
// layout gets newer: 13 fields are absent before 4_3, 11 before 4_4 (346 and 347 are present by
// then) and 8 before 4_4_006 (412 to 414 as well).
const OldLayout kUserConfigBefore4_3 = {
    300, {346, 347, 356, 357, 378, 379, 387, 388, 412, 413, 414, 453, 454}};
const OldLayout kQBCompanyBefore4_4 = {700, {714, 715, 716, 717, 718}};
const OldLayout kUserConfigBefore4_4 = {300,
                                        {356, 357, 378, 379, 387, 388, 412, 413, 414, 453, 454}};
const OldLayout kControlBefore4_4_006 = {100, {186, 187, 188, 189, 196}};
const OldLayout kUserConfigBefore4_4_006 = {300, {356, 357, 378, 379, 387, 388, 453, 454}};

// Both row arrays must be complete before the schema is loaded from them, because a later
// push_back could move the rows.
OldSchema::OldSchema(const std::vector<const OldLayout*>& layouts) {
  for (const OldLayout* layout : layouts) {
    for (const NX_SchemaTableRow* row = SvrTableRegistry; !NX_IsEndRow(*row); ++row) {
      if (row->id != layout->tableId) continue;
      m_tables.push_back(*row);
      // Takes the opener from the loaded server schema, so an old layout opens through the same
      // code as the current table.
      m_tables.back().opener = SvrSchema.FindTableById(row->id)->GetOpener();
    }
    for (const NX_SchemaFieldRow* row = SvrFieldDictionary; !NX_IsEndRow(*row); ++row) {
      // Keeps the dictionary's order; only the absent fields drop out.
      if (row->tableId == layout->tableId && std::find(layout->absent.begin(), layout->absent.end(),
                                                       row->fieldId) == layout->absent.end()) {
        m_fields.push_back(*row);
      }
    }
  }
  // The load gets no row counts, so each array needs a closing row, like the registries scanned
  // above.
  m_tables.push_back(NX_SchemaTableRow{0, "", nullptr});
  m_fields.push_back(NX_SchemaFieldRow{-1, 0, nullptr, NX_FT_TEXT, 0, 0, NX_VF_CREATE});
  SchemaLoadFromTables(m_schema, m_tables.data(), m_fields.data(), nullptr);
}

// With only kControlBefore4_4_006 loaded, table 100 comes from the old schema and table 300 from
// SvrSchema.
NX_SchemaTable* OldSchema::Table(int32_t tableId) {
  NX_SchemaTable* old = m_schema.FindTableById(tableId);
  return old ? old : SvrSchema.FindTableById(tableId);
}

}  // namespace tovalo::testing
