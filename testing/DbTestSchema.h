// Small schemas for database tests, built from rows the test describes: tables with their ids,
// names and openers, fields with their ids, names, types and lengths. The object keeps the rows
// (the schema points into them), so it must outlive every table, record and value made with
// its schema.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Schema.h"

namespace tovalo::testing {

class DbTestSchema {
 public:
  DbTestSchema() = default;
  DbTestSchema(const DbTestSchema&) = delete;
  DbTestSchema& operator=(const DbTestSchema&) = delete;

  DbTestSchema& Table(int16_t tableId, const char* name, NX_TableOpener opener = nullptr);
  // A field of the table; decimals get the show-2 factory unless another is given.
  DbTestSchema& Field(int16_t tableId, int16_t fieldId, const char* name, NX_FieldType type,
                      int16_t length = -1, NX_ValueFactoryId factory = NX_VF_CREATE);
  DbTestSchema& Relation(uint16_t key, uint16_t referenced, uint16_t parent);

  // Loads the rows into the schema (once).
  NX_Schema& Build();
  NX_Schema& Schema() { return m_schema; }
  NX_SchemaTable& TableById(int32_t tableId);

 private:
  std::deque<std::string> m_names;
  std::vector<NX_SchemaTableRow> m_tables;
  std::vector<NX_SchemaFieldRow> m_fields;
  std::vector<NX_SchemaRelationRow> m_relations;
  NX_Schema m_schema;
  bool m_built = false;
};

}  // namespace tovalo::testing
