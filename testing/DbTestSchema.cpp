/*
 * Gathers table, field and relation rows through chained calls, then ends each list with a
 * terminator row and loads them into the one schema. Rows have to be added before the first Build
 * or TableById call, because the load happens once and later rows never reach the schema.
 */
#include "testing/DbTestSchema.h"

#include <gtest/gtest.h>

#include <cstring>

#include "NX_Common_V1/NX_Record.h"

namespace tovalo::testing {

DbTestSchema& DbTestSchema::Table(int16_t tableId, const char* name, NX_TableOpener opener) {
  // The zeroed row and the copy that stops one byte short keep the name terminated; a longer name
  // is cut.
  NX_SchemaTableRow row{};
  row.id = tableId;
  std::strncpy(row.name, name, sizeof row.name - 1);
  row.opener = opener;
  m_tables.push_back(row);
  return *this;
}

DbTestSchema& DbTestSchema::Field(int16_t tableId, int16_t fieldId, const char* name,
                                  NX_FieldType type, int16_t length, NX_ValueFactoryId factory) {
  // A deque leaves existing strings in place as it grows, so name pointers in earlier rows stay
  // valid.
  m_names.emplace_back(name);
  if (type == NX_FT_DECIMAL && factory == NX_VF_CREATE) factory = NX_VF_DECIMAL_SHOW2;
  m_fields.push_back(
      NX_SchemaFieldRow{tableId, fieldId, m_names.back().c_str(), type, length, 0x10, factory});
  return *this;
}

DbTestSchema& DbTestSchema::Relation(uint16_t key, uint16_t referenced, uint16_t parent) {
  m_relations.push_back(NX_SchemaRelationRow{key, referenced, parent});
  return *this;
}

NX_Schema& DbTestSchema::Build() {
  if (m_built) return m_schema;
  m_built = true;
  m_tables.push_back(NX_SchemaTableRow{});
  m_fields.push_back(NX_SchemaFieldRow{-1, 0, nullptr, NX_FT_TEXT, 0, 0, NX_VF_CREATE});
  m_relations.push_back(NX_SchemaRelationRow{0, 0, 0});
  // Without relations the list holds just its terminator, and null is passed instead.
  SchemaLoadFromTables(m_schema, m_tables.data(), m_fields.data(),
                       m_relations.size() > 1 ? m_relations.data() : nullptr);
  return m_schema;
}

NX_SchemaTable& DbTestSchema::TableById(int32_t tableId) {
  NX_SchemaTable* table = Build().FindTableById(tableId);
  if (!table) ADD_FAILURE() << "no test table " << tableId;
  return *table;
}

}  // namespace tovalo::testing
