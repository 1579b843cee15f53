// One opener for the 47 device-format tables, over the device index lists.
#include "Conduit/PalmOpeners.h"

#include <array>
#include <utility>

#include "Conduit/NX_DbPalm.h"
#include "datamodel/TableIndexes.h"
#include "datamodel/TableRegistries.h"

namespace {

// Expands to one row per index at compile time, each pairing a registry id with the same opener.
template <size_t... Row>
constexpr auto MakePalmColumn(std::index_sequence<Row...>) {
  return std::array<AP_OpenerRow, sizeof...(Row)>{
      {{PdaTableRegistry[Row].id, &AP_OpenPalmTable}...}};
}

// Every table of the device registry (its end row left out).
constexpr auto kPalmColumn =
    MakePalmColumn(std::make_index_sequence<std::size(PdaTableRegistry) - 1>());

}  // namespace

const AP_OpenerColumn AP_PalmDeviceOpeners = kPalmColumn;

NX_DbTable* AP_OpenPalmTable(NX_Status& status, const NX_TableCreate& reference) {
  NX_SchemaTable* schemaTable = reference.GetSchemaTable();
  if (!schemaTable) {
    status.SetDescription("A PDA table cannot be opened without its table definition.");
    return nullptr;
  }
  const NX_DbPalmTableCreate palm(schemaTable, reference.GetCreate(), NX_PALM_CREATOR,
                                  NX_PalmDatabaseName(*schemaTable));
  // Held from the search to the end of Open, so two threads cannot each make a table over one
  // database.
  NX_PtrArray& list = NX_DbTable::OpenTableList();
  NX_AutoLock lock(list.GetLock());
  if (NX_Ptr<NX_DbTable> open = NX_DbTable::FindOpenTable(palm)) return open.Get();
  auto* table = new NX_DbPalmConduit();
  table->SetSchemaTable(schemaTable);
  // The indexes are added before Open, so that the database is opened or created with the full
  // index list.
  AP_AddIndexes(table, AP_IndexesOf(DB_P, schemaTable->GetId()));
  table->Open(status, palm);
  return table;
}

// Built at the first call rather than at load, so that the columns defined in other files need not
// be initialised before this one.
const AP_SchemaOpeners& AP_ConduitOpeners() {
  static const AP_SchemaOpeners openers{AP_PalmDeviceOpeners, AP_UserOpeners, AP_ServerOpeners};
  return openers;
}
