// Small views over the schema lists for the tests: a list as a span without its end row, the
// three kinds of database side by side, and the fields of one table in a dictionary.
#pragma once

#include <cctype>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "datamodel/FieldEntry.h"
#include "datamodel/SchemaTables.h"

template <class Row>
std::span<const Row> Rows(const Row* first) {
  size_t count = 0;
  while (!NX_IsEndRow(first[count])) ++count;
  return {first, count};
}

struct SchemaKind {
  const char* name;
  uint8_t kind;  // AP_DbKinds
  const NX_SchemaTableRow* registry;
  const NX_SchemaFieldRow* dictionary;
  const NX_SchemaRelationRow* relations;  // null: the kind has none
};

inline const SchemaKind kSchemaKinds[] = {
    {"device", DB_P, PdaTableRegistry, PdaFieldDictionary, nullptr},
    {"user", DB_U, UsrTableRegistry, UsrFieldDictionary, UsrRelationRows},
    {"server", DB_S, SvrTableRegistry, SvrFieldDictionary, SvrRelationRows},
};

// The kinds of database whose registry holds the table.
inline uint8_t KindsHolding(int16_t tableId) {
  uint8_t kinds = 0;
  for (const SchemaKind& schemaKind : kSchemaKinds) {
    for (const NX_SchemaTableRow& table : Rows(schemaKind.registry)) {
      if (table.id == tableId) kinds |= schemaKind.kind;
    }
  }
  return kinds;
}

// The rows of one table in a dictionary, in field order.
inline std::vector<const NX_SchemaFieldRow*> TableFields(const NX_SchemaFieldRow* dictionary,
                                                         int16_t tableId) {
  std::vector<const NX_SchemaFieldRow*> fields;
  for (const NX_SchemaFieldRow& row : Rows(dictionary)) {
    if (row.tableId == tableId) fields.push_back(&row);
  }
  return fields;
}

inline std::vector<int16_t> TableFieldIds(const NX_SchemaFieldRow* dictionary, int16_t tableId) {
  std::vector<int16_t> ids;
  for (const NX_SchemaFieldRow* row : TableFields(dictionary, tableId)) ids.push_back(row->fieldId);
  return ids;
}

// A field of a dictionary by id, searching the tables in order; null when there is none.
inline const NX_SchemaFieldRow* FieldById(const NX_SchemaFieldRow* dictionary, int32_t fieldId) {
  for (const NX_SchemaFieldRow& row : Rows(dictionary)) {
    if (row.fieldId == fieldId) return &row;
  }
  return nullptr;
}

// Names as the schemas compare them: ASCII letters without regard to case.
inline std::string Folded(const char* name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}
