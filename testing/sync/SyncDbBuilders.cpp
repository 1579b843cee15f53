/*
 * Lets tests fill and inspect sync databases with plain field ids and texts instead of recordsets.
 * SyncTestDb opens a recordset on its path for each operation and keeps no rows itself, so a read
 * sees what the file holds at that moment. Writes go through StoreFieldText, and reads come back
 * as DbRecord copies that outlive the recordset. The admin and user builders add the schema and
 * the usual field sets on top. Failures are reported as test failures, except in Row, which
 * returns an empty record.
 */
#include "testing/sync/SyncDbBuilders.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "NX_Common_V1/NX_Db.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/Schemas.h"

namespace tovalo::testing {

namespace {

DbRecord ReadRecord(NX_Record& record) {
  DbRecord row;
  for (NX_FieldValue* value = record.GetFirstField(); value; value = value->GetNext()) {
    const NX_SchemaField* field = value->Definition();
    if (!field) continue;
    const bool blob = value->GetType() == NX_FT_BLOB;
    // A blob is taken by its length, so zero bytes inside it survive; the other types use their
    // text form.
    const std::string text = blob ? std::string(reinterpret_cast<const char*>(value->BlobBytes()),
                                                static_cast<size_t>(value->BlobLength()))
                                  : std::string(value->Text().c_str());
    // Text, blob, double and decimal fields get the number 0, so compare those through Text().
    const bool number = value->GetType() != NX_FT_TEXT && !blob &&
                        value->GetType() != NX_FT_DOUBLE && value->GetType() != NX_FT_DECIMAL;
    row.Set(field->GetId(), text, number ? value->GetI32() : 0);
  }
  return row;
}

}  // namespace

std::string DbRecord::Text(int32_t fieldId) const {
  auto it = m_texts.find(fieldId);
  return it == m_texts.end() ? std::string("<none>") : it->second;
}

// A 0 can mean a zero value, a missing field or a type without a whole number; Text() tells them
// apart.
int32_t DbRecord::Number(int32_t fieldId) const {
  auto it = m_numbers.find(fieldId);
  return it == m_numbers.end() ? 0 : it->second;
}

void DbRecord::Set(int32_t fieldId, std::string text, int32_t number) {
  m_texts[fieldId] = std::move(text);
  m_numbers[fieldId] = number;
}

SyncTestDb::SyncTestDb(const NX_Schema& schema, NX_Path path)
    : m_schema(schema), m_path(std::move(path)) {}

// Adds one row and returns its record id. The id is the value given for field tableId + 1, or else
// the next one from the control table: Add(700, {{701, "5"}}) uses 5, while Add(700, {{708, "A"}})
// draws one. For table 100 none is drawn, so without a given id the result is -1. An unknown table
// gives 0.
int32_t SyncTestDb::Add(int32_t tableId, const FieldTexts& values) const {
  NX_SchemaTable* table = m_schema.FindTableById(tableId);
  EXPECT_NE(table, nullptr) << "table " << tableId;
  if (!table) return 0;
  NX_Status status;
  int32_t recId = -1;
  for (const auto& [fieldId, text] : values) {
    if (fieldId == tableId + 1) recId = std::stoi(text);
  }
  if (recId < 0 && tableId != 100) {
    ControlTableRs control(m_schema);
    EXPECT_TRUE(control.Open(status, m_path)) << status.Description().c_str();
    recId = control.NextRecId(status);
  }
  NX_Recordset set(new NX_Filter(table, -1));
  NX_DbDbTableCreate reference(m_path, true);
  EXPECT_TRUE(set.Open(status, reference)) << status.Description().c_str();
  set.AddNew(status);
  if (recId >= 0) set.FieldById(tableId + 1)->SetI32(recId);
  for (const auto& [fieldId, text] : values) {
    NX_FieldValue* value = set.FieldById(fieldId);
    EXPECT_NE(value, nullptr) << "table " << tableId << " field " << fieldId;
    if (value) StoreFieldText(value, text);
  }
  EXPECT_TRUE(set.Update(status)) << status.Description().c_str();
  return recId;
}

// Changes the named fields of an existing row and leaves the others alone. The assertions return
// from this function, so an unknown field stops it before Update; the calling test carries on
// unless it checks for fatal failures.
void SyncTestDb::Set(int32_t tableId, int32_t recId, const FieldTexts& values) const {
  NX_Status status;
  NX_Recordset set(new NX_Filter(m_schema.FindTableById(tableId), -1));
  NX_DbDbTableCreate reference(m_path, true);
  ASSERT_TRUE(set.Open(status, reference)) << status.Description().c_str();
  ASSERT_TRUE(set.FindRecId(status, recId)) << "table " << tableId << " RecId " << recId;
  for (const auto& [fieldId, text] : values) {
    NX_FieldValue* value = set.FieldById(fieldId);
    ASSERT_NE(value, nullptr) << "field " << fieldId;
    StoreFieldText(value, text);
  }
  EXPECT_TRUE(set.Update(status)) << status.Description().c_str();
}

// The row must exist: a missing one is reported as a failure, not passed over.
void SyncTestDb::Delete(int32_t tableId, int32_t recId) const {
  NX_Status status;
  NX_Recordset set(new NX_Filter(m_schema.FindTableById(tableId), -1));
  NX_DbDbTableCreate reference(m_path, true);
  ASSERT_TRUE(set.Open(status, reference)) << status.Description().c_str();
  ASSERT_TRUE(set.FindRecId(status, recId)) << "table " << tableId << " RecId " << recId;
  EXPECT_TRUE(set.Delete(status)) << status.Description().c_str();
}

DbRecord SyncTestDb::Row(int32_t tableId, int32_t recId) const {
  NX_Status status;
  NX_Recordset set(new NX_Filter(m_schema.FindTableById(tableId), -1));
  NX_DbDbTableCreate reference(m_path, true);
  if (!set.Open(status, reference) || !set.FindRecId(status, recId)) return DbRecord();
  NX_Record* record = set.GetRecord();
  return record ? ReadRecord(*record) : DbRecord();
}

std::vector<DbRecord> SyncTestDb::Rows(int32_t tableId) const {
  NX_Status status;
  NX_Recordset set(new NX_Filter(m_schema.FindTableById(tableId), -1));
  NX_DbDbTableCreate reference(m_path, true);
  std::vector<DbRecord> rows;
  EXPECT_TRUE(set.Open(status, reference)) << status.Description().c_str();
  // An error ends the loop early; the check after it reports that, and the rows read so far are
  // still returned.
  while (status.IsGood() && !set.IsEOF() && set.GetRecord()) {
    rows.push_back(ReadRecord(*set.GetRecord()));
    set.MoveNext(status);
  }
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  return rows;
}

AdminDbBuilder::AdminDbBuilder(NX_Path path) : SyncTestDb(SvrSchema, std::move(path)) {}

int32_t AdminDbBuilder::AddCompany(const std::string& name, const std::string& serverFile,
                                   int32_t syncMethod, int32_t syncResolution) const {
  return Add(700, {{708, name},
                   {705, serverFile},
                   {709, std::to_string(syncMethod)},
                   {710, std::to_string(syncResolution)}});
}

// Without a pdaUserName the user's name is stored in 316 too, but an empty string passed on
// purpose is kept as empty. Leaving active out means active.
int32_t AdminDbBuilder::AddUser(const std::string& name, const std::string& userFile,
                                int32_t companyRecId, std::optional<bool> active,
                                std::optional<std::string> pdaUserName) const {
  FieldTexts values = {{305, name},
                       {306, userFile},
                       {307, std::to_string(companyRecId)},
                       {316, pdaUserName ? *pdaUserName : name}};
  values.push_back({314, active.value_or(true) ? "1" : "0"});
  return Add(300, values);
}

// The company comes first because its new id goes into the user's field 307. AddCompany and
// AddUser do not take the company file or the receive settings, so Set adds them afterwards.
int32_t AdminDbBuilder::AddDeviceSyncedUser(const std::string& companyName,
                                            const std::string& serverFile,
                                            const std::string& companyFile,
                                            const std::string& userName,
                                            const std::string& userFile) const {
  const int32_t company = AddCompany(companyName, serverFile, 1, 4);
  Set(700, company, {{704, companyFile}});
  const int32_t user = AddUser(userName, userFile, company, true);
  Set(300, user, kUserReceivesEverything);
  return user;
}

UserDbBuilder::UserDbBuilder(NX_Path path) : SyncTestDb(UsrSchema, std::move(path)) {}

void UserDbBuilder::SetState(const TfrStateServer& state) const {
  NX_Status status;
  // Save works on a copy, so the caller's state stays as it was.
  TfrStateServer copy = state;
  EXPECT_TRUE(copy.Save(status, Path())) << status.Description().c_str();
}

TfrStateServer UserDbBuilder::State() const {
  NX_Status status;
  TfrStateServer state;
  EXPECT_TRUE(state.Load(status, Path())) << status.Description().c_str();
  return state;
}

}  // namespace tovalo::testing
