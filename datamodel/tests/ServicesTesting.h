// Support for the tests of the database services: records of a schema table held outside any
// database, and records added to a table of a database file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "datamodel/RecordsetHelpers.h"
#include "platform/os/plat_module.h"

// A record of a schema table that belongs to no database; it can create any field of the
// table.
class LooseRecord {
 public:
  LooseRecord(const NX_Schema& schema, int32_t tableId) : m_record(&m_table) {
    m_table.SetSchemaTable(schema.TableForId(tableId));
  }
  NX_Record& Record() { return m_record; }
  NX_SchemaTable& Table() { return *m_table.GetSchemaTable(); }
  NX_FieldValue* Field(int32_t fieldId) { return m_record.FieldById(fieldId, true); }
  void SetText(int32_t fieldId, const char* text) { Field(fieldId)->SetString(NX_String(text)); }
  void SetNumber(int32_t fieldId, int32_t number) { Field(fieldId)->SetI32(number); }
  // The value's text, or "(absent)".
  std::string Text(int32_t fieldId) {
    NX_FieldValue* value = m_record.FieldById(fieldId, false);
    return value ? value->Text().c_str() : "(absent)";
  }

 private:
  NX_TableBase m_table;
  NX_Record m_record;
};

// Adds a record to a table of the database file: the setter fills the new record's fields.
inline void AddRecord(const NX_Path& dbPath, const NX_Schema& schema, int32_t tableId,
                      const std::function<void(NX_Recordset&)>& setter) {
  NX_Status status;
  NX_Ptr<NX_Recordset> set = RS_RsForTable(status, dbPath, schema.TableForId(tableId), -1);
  ASSERT_TRUE(set) << status.Description().c_str();
  set->AddNew(status);
  setter(*set);
  EXPECT_TRUE(set->Update(status)) << status.Description().c_str();
}

// Makes the system see the program under a path for the lifetime of the object.
class ScopedModulePath {
 public:
  explicit ScopedModulePath(const std::string& path) { plat::SetModulePath(path); }
  ScopedModulePath(const ScopedModulePath&) = delete;
  ScopedModulePath& operator=(const ScopedModulePath&) = delete;
  ~ScopedModulePath() { plat::SetModulePath(""); }
};
