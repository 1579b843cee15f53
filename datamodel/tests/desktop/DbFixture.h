// Writing and reading records of the system's databases in tests, through record sets as the
// programs do.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
