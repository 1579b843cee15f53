// Builds the device, user and server schemas from the static lists.
#include "datamodel/Schemas.h"

#include <mutex>

#include "NX_Common_V1/NX_Log.h"
#include "datamodel/SchemaTables.h"

constinit NX_Schema SvrSchema;
constinit NX_Schema UsrSchema;
constinit NX_Schema PdaSchema;

namespace {

// The table of a row, starting from the one the previous row used: rows of a table stand
// together, so the lookup by id runs only when the table changes.
NX_SchemaTable* TableOfRow(const NX_Schema& schema, NX_SchemaTable* current, int32_t tableId) {
  if (current && current->GetId() == tableId) return current;
  return schema.FindTableById(tableId);
}

// The server schema: the qbXML kinds of table and field, then the message rows, the field-map
// rows and the relations. A row that names a table or field the schema does not hold is skipped
// and traced, as the plain loader does.
void LoadServerSchema(NX_Schema& schema) {
  for (const NX_SchemaTableRow* row = SvrTableRegistry; !NX_IsEndRow(*row); ++row) {
    schema.AddTable(new NX_QbxmlSchemaTable(row));
  }

  NX_SchemaTable* current = nullptr;
  for (const NX_SchemaFieldRow* row = SvrFieldDictionary; !NX_IsEndRow(*row); ++row) {
    current = TableOfRow(schema, current, row->tableId);
    if (!current) {
      LogPrintf("*** Schema load: field %d names table %d, which the schema does not hold ***",
                row->fieldId, row->tableId);
      continue;
    }
    current->AddField(new NX_QbxmlSchemaField(row));
  }

  current = nullptr;
  for (const NX_QbxmlMessageRow* row = QbxmlMessageMap; !NX_IsEndRow(*row); ++row) {
    current = TableOfRow(schema, current, static_cast<int32_t>(row->tableId));
    NX_QbxmlSchemaTable* mapped = current ? current->QbxmlTable() : nullptr;
    if (!mapped) {
      LogPrintf("*** Schema load: message %s names table %u, which the schema does not hold ***",
                row->names[0] ? row->names[0] : "", row->tableId);
      continue;
    }
    mapped->AddMessageRow(row);
  }

  current = nullptr;
  for (const NX_QbxmlFieldRow* row = QbxmlFieldMap; !NX_IsEndRow(*row); ++row) {
    current = TableOfRow(schema, current, static_cast<int32_t>(row->tableId));
    NX_SchemaField* field =
        current ? current->FindFieldById(static_cast<int32_t>(row->fieldId)) : nullptr;
    if (!field) {
      LogPrintf("*** Schema load: field map row %u of table %u names no field of the schema ***",
                row->fieldId, row->tableId);
      continue;
    }
    static_cast<NX_QbxmlSchemaField*>(field)->SetFieldMapRow(row);
  }

  SchemaAddRelations(schema, SvrRelationRows);
  schema.SetLoaded(true);
}

}  // namespace

void BuildSchemas() {
  static std::once_flag built;
  std::call_once(built, [] {
    SchemaLoadFromTables(PdaSchema, PdaTableRegistry, PdaFieldDictionary, nullptr);
    SchemaLoadFromTables(UsrSchema, UsrTableRegistry, UsrFieldDictionary, UsrRelationRows);
    LoadServerSchema(SvrSchema);
  });
}
