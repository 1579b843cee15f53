// Writing and reading records of the system's databases in tests, through record sets as the
// programs do.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Schema.h"

namespace tovalo::testing {

// Field ids with the values to store, as texts (numbers too); a blob field takes the text's
// bytes.
using FieldTexts = std::vector<std::pair<int32_t, std::string>>;

// Adds one record to the table of the database file (created when missing).
void AddRecord(NX_SchemaTable* table, const std::string& path, const FieldTexts& values);
// Every record of the table, each as the texts of the asked fields ("<none>" for a value the
// record lacks).
std::vector<std::vector<std::string>> ReadTable(NX_SchemaTable* table, const std::string& path,
                                                const std::vector<int32_t>& fields);
// A record of the table encoded as it is stored (the form a conflict keeps its copies in).
std::string EncodedRecord(NX_SchemaTable* table, const FieldTexts& values);

// One record read back: each field's text (a blob's bytes) and 32-bit number.
class DbRow {
 public:
  bool Exists() const { return !m_fields.empty(); }
  // "<none>" for a field the record lacks.
  std::string Text(int32_t fieldId) const;
  // 0 for a field the record lacks.
  int32_t Number(int32_t fieldId) const;
  void Set(int32_t fieldId, std::string text, int32_t number) {
    m_fields[fieldId] = {std::move(text), number};
  }
  bool operator==(const DbRow& other) const = default;

 private:
  std::map<int32_t, std::pair<std::string, int32_t>> m_fields;
};

// A database file of one kind (its schema) in a test, written and read through record sets as
// the programs do. Records get their RecId (field T + 1 of table T) from the database's Control
// record unless the values set it.
class TestDb {
 public:
  TestDb(const NX_Schema& schema, NX_Path path) : m_schema(schema), m_path(std::move(path)) {}

  const NX_Path& Path() const { return m_path; }
  const NX_Schema& Schema() const { return m_schema; }

  // Adds a record; answers its RecId.
  int32_t Add(int32_t tableId, const FieldTexts& values);
  // Changes fields of the record with that RecId.
  void Set(int32_t tableId, int32_t recId, const FieldTexts& values);
  void Delete(int32_t tableId, int32_t recId);
  // The record with that RecId; one that does not exist reads as empty.
  DbRow Row(int32_t tableId, int32_t recId) const;
  // The first record whose field holds the number (such as a user record's Svr_RecId).
  DbRow RowWhere(int32_t tableId, int32_t fieldId, int32_t number) const;
  // Every record of the table, in RecId order.
  std::vector<DbRow> Rows(int32_t tableId) const;

 private:
  const NX_Schema& m_schema;
  NX_Path m_path;
};

// The fields a server table lacked in its layout before a version.
struct OldLayout {
  int32_t tableId;
  std::vector<int32_t> absent;
};
extern const OldLayout kUserConfigBefore4_3;
extern const OldLayout kQBCompanyBefore4_4;
extern const OldLayout kUserConfigBefore4_4;
extern const OldLayout kControlBefore4_4_006;
extern const OldLayout kUserConfigBefore4_4_006;

// A schema holding server tables in older layouts; the rows live as long as the schema.
class OldSchema {
 public:
  explicit OldSchema(const std::vector<const OldLayout*>& layouts);
  OldSchema(const OldSchema&) = delete;
  OldSchema& operator=(const OldSchema&) = delete;

  // The table in its older layout, else the current one.
  NX_SchemaTable* Table(int32_t tableId);

 private:
  std::vector<NX_SchemaTableRow> m_tables;
  std::vector<NX_SchemaFieldRow> m_fields;
  NX_Schema m_schema;
};

}  // namespace tovalo::testing
