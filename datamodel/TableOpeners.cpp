// The open functions of every table and kind of database, made from the registries and the
// index lists: one function per table and kind, so a table row points to its own.
#include "datamodel/TableOpeners.h"

#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "NX_Common_V1/NX_DbTable.h"
#include "datamodel/AP_DbIndex.h"
#include "datamodel/TableIndexes.h"
#include "datamodel/TableRegistries.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_path.h"

namespace {

// Where an opener finds its table's file.
enum class FileRule {
  kReference,       // the file the reference names
  kHandheldDevice,  // the handheld's device database, created when missing
};

// The handheld's device database at the device root.
constexpr const char* kHandheldDatabase = "\\Tovalo.mrx";

AP_DbIndexLookupActive::SourceOrder SourceOrderOf(const AP_IndexList& indexes, int16_t sourceId) {
  for (const AP_IndexDef& def : indexes) {
    if (def.id == sourceId && def.kind == AP_IndexKind::kFullNameActive) {
      return AP_DbIndexLookupActive::kFullNames;
    }
  }
  return AP_DbIndexLookupActive::kPlainNames;
}

NX_DbIndex* NewIndex(NX_DbTable* table, const AP_IndexDef& def, const AP_IndexList& indexes) {
  const int16_t* keys = def.keys.fields;
  switch (def.kind) {
    case AP_IndexKind::kInt32:
      return new NX_DbIndexInt32(table, def.id, keys[0], keys[1]);
    case AP_IndexKind::kSingle:
      return new NX_DbIndexSingle(table, def.id, keys[0], keys[1], keys[2]);
    case AP_IndexKind::kActiveOnly:
      return new AP_DbIndexActiveOnly(table, def.id, def.flag, keys[0], keys[1]);
    case AP_IndexKind::kFullNameActive:
      return new AP_DbIndexFullNameActive(table, def.id, def.flag, keys[0]);
    case AP_IndexKind::kLookup:
      return new NX_DbIndexLookup(table, def.id, def.source, keys[0], def.levels);
    case AP_IndexKind::kLookupActive:
      return new AP_DbIndexLookupActive(table, def.id, def.flag, def.source, keys[0], def.levels,
                                        SourceOrderOf(indexes, def.source));
  }
  return nullptr;
}

// Whether a reference names a database file other than the handheld's own: a table opened so
// stays in that file (a record set never writes into a database it was not opened on).
[[maybe_unused]] bool NamesOtherDatabase(const NX_TableCreate& reference) {
  if (!reference.IsA(NX_DbDbTableCreate::ClassName())) return false;
  const NX_Path& path = static_cast<const NX_DbDbTableCreate&>(reference).GetPath();
  if (path.IsEmpty()) return false;
  std::string named;
  std::string device;
  if (plat::NativePath(path.CStr(), kNX_PathSpace, named) != plat::kErrorSuccess ||
      plat::NativePath(kHandheldDatabase, kNX_PathSpace, device) != plat::kErrorSuccess) {
    return false;
  }
  return named != device;
}

// The open table of the reference, or the one its database kept, or a new file table with the
// indexes, opened (the index list tells tables made alike).
NX_DbTable* OpenWithIndexes(NX_Status& status, const NX_TableCreate& reference,
                            const AP_IndexList& indexes) {
  return NX_DbFileTableOpenKept(status, reference, &indexes,
                                [](NX_DbTable* table, const void* recipe) {
                                  AP_AddIndexes(table, *static_cast<const AP_IndexList*>(recipe));
                                });
}

// The opener of table Table in databases of kind Kind.
template <uint8_t Kind, int16_t Table, FileRule Rule>
NX_DbTable* OpenTable(NX_Status& status, const NX_TableCreate& reference) {
  static constexpr const AP_IndexList& kIndexes = AP_IndexesOf(Kind, Table);
  static_assert(kIndexes.Held(), "a kind's registry names only tables it has indexes for");
  if constexpr (Rule == FileRule::kHandheldDevice) {
    if (!NamesOtherDatabase(reference)) {
      const NX_DbDbTableCreate device(reference.GetSchemaTable(), NX_Path(kHandheldDatabase),
                                      true);
      return OpenWithIndexes(status, device, kIndexes);
    }
  }
  return OpenWithIndexes(status, reference, kIndexes);
}

// The kind whose opener a table row uses: the server Control table opens as the user's does.
constexpr uint8_t OpenerKind(uint8_t kind, int16_t tableId) {
  return kind == DB_S && tableId == 100 ? uint8_t{DB_U} : kind;
}

template <uint8_t Kind, FileRule Rule, const auto& Registry, size_t... Row>
constexpr auto MakeColumn(std::index_sequence<Row...>) {
  return std::array<AP_OpenerRow, sizeof...(Row)>{{
      {Registry[Row].id, &OpenTable<OpenerKind(Kind, Registry[Row].id), Registry[Row].id, Rule>}...,
  }};
}

// A column for every table of the registry (its end row left out).
template <uint8_t Kind, FileRule Rule, const auto& Registry>
constexpr auto MakeColumn() {
  return MakeColumn<Kind, Rule, Registry>(std::make_index_sequence<std::size(Registry) - 1>());
}

constexpr auto kUserColumn = MakeColumn<DB_U, FileRule::kReference, UsrTableRegistry>();
constexpr auto kServerColumn = MakeColumn<DB_S, FileRule::kReference, SvrTableRegistry>();
#if NX_BUILD_PDA
constexpr auto kDeviceColumn = MakeColumn<DB_P, FileRule::kHandheldDevice, PdaTableRegistry>();
#else
constexpr auto kDeviceColumn = MakeColumn<DB_P, FileRule::kReference, PdaTableRegistry>();
#endif

}  // namespace

void AP_AddIndexes(NX_DbTable* table, const AP_IndexList& indexes) {
  // Without a table definition there are no fields to index; the open reports it.
  if (!table->GetSchemaTable()) return;
  for (const AP_IndexDef& def : indexes) {
    if (NX_DbIndex* index = NewIndex(table, def, indexes)) table->AddIndex(index);
  }
}

const AP_OpenerColumn AP_UserOpeners = kUserColumn;
const AP_OpenerColumn AP_ServerOpeners = kServerColumn;
#if NX_BUILD_PDA
const AP_OpenerColumn AP_HandheldDeviceOpeners = kDeviceColumn;
#else
const AP_OpenerColumn AP_DesktopDeviceOpeners = kDeviceColumn;
#endif

const AP_SchemaOpeners& AP_BuildOpeners() {
  static const AP_SchemaOpeners openers{kDeviceColumn, kUserColumn, kServerColumn};
  return openers;
}

NX_TableOpener AP_FindOpener(AP_OpenerColumn column, int32_t tableId) {
  for (const AP_OpenerRow& row : column) {
    if (row.tableId == tableId) return row.opener;
  }
  return nullptr;
}
