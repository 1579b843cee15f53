// Builds the device, user and server schemas from the static lists.
#include "datamodel/Schemas.h"

#include <array>
#include <mutex>

#include "NX_Common_V1/NX_Log.h"
#include "datamodel/SchemaTables.h"

constinit NX_Schema SvrSchema;
constinit NX_Schema UsrSchema;
constinit NX_Schema PdaSchema;

namespace {

// The registries with the installed openers: the schemas point into these rows for the run.
template <size_t N>
using RegistryRows = std::array<NX_SchemaTableRow, N>;
constinit RegistryRows<std::size(PdaTableRegistry)> g_pdaTables{};
constinit RegistryRows<std::size(UsrTableRegistry)> g_usrTables{};
constinit RegistryRows<std::size(SvrTableRegistry)> g_svrTables{};

// Copies a registry (end row included) and gives each table its opener from the column.
template <size_t N>
const NX_SchemaTableRow* WithOpeners(RegistryRows<N>& rows, const NX_SchemaTableRow (&registry)[N],
                                     AP_OpenerColumn column) {
  for (size_t i = 0; i < N; ++i) {
    rows[i] = registry[i];
    if (!NX_IsEndRow(rows[i])) rows[i].opener = AP_FindOpener(column, rows[i].id);
  }
  return rows.data();
}

// The table of a row, starting from the one the previous row used: rows of a table stand
// together, so the lookup by id runs only when the table changes.
NX_SchemaTable* TableOfRow(const NX_Schema& schema, NX_SchemaTable* current, int32_t tableId) {
  if (current && current->GetId() == tableId) return current;
  return schema.FindTableById(tableId);
}

// The server schema: the qbXML kinds of table and field, then the message rows, the field-map
// rows and the relations. A row that names a table or field the schema does not hold is skipped
// and traced, as the plain loader does.
void LoadServerSchema(NX_Schema& schema, const NX_SchemaTableRow* tables) {
  for (const NX_SchemaTableRow* row = tables; !NX_IsEndRow(*row); ++row) {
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

void BuildSchemas(const AP_SchemaOpeners& openers) {
  static std::once_flag built;
  std::call_once(built, [&openers] {
    SchemaLoadFromTables(PdaSchema, WithOpeners(g_pdaTables, PdaTableRegistry, openers.device),
                         PdaFieldDictionary, nullptr);
    SchemaLoadFromTables(UsrSchema, WithOpeners(g_usrTables, UsrTableRegistry, openers.user),
                         UsrFieldDictionary, UsrRelationRows);
    LoadServerSchema(SvrSchema, WithOpeners(g_svrTables, SvrTableRegistry, openers.server));
  });
}

void BuildSchemas() {
  BuildSchemas(AP_BuildOpeners());
}
