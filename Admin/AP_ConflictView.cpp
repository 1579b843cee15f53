// The conflicts page's texts and grid, built from a conflict row's stored versions.
#include "Admin/AP_ConflictView.h"

#include <algorithm>
#include <iterator>

#include "NX_Common_V1/NX_DbCheck.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_RecordCodec.h"
#include "datamodel/Schemas.h"

namespace {

// A range of field ids, both ends included.
struct FieldRange {
  int32_t first;
  int32_t last;
};

struct HiddenFields {
  int32_t tableId;
  std::vector<FieldRange> ranges;
};

// The key, flag and reference fields that a table's conflicts do not list.
const HiddenFields kHidden[] = {
    {1700, {{1700, 1705}, {1708, 1708}}},
    {1900,
     {{1900, 1908},
      {1911, 1914},
      {1942, 1947},
      {1952, 1955},
      {1964, 1965},
      {1967, 1970}}},
    {6900, {{6900, 6908}, {6934, 6938}, {6944, 6947}}},
    {8100,
     {{8100, 8111},
      {8114, 8117},
      {8138, 8141},
      {8144, 8145},
      {8147, 8148},
      {8155, 8156},
      {8158, 8161},
      {8164, 8166}}},
};

// A version's place in the grid: its bytes, its schema and its title's index.
struct VersionSource {
  const AP_ConflictBytes* bytes;
  const NX_Schema* schema;
  const char* name;  // named in the log
};

// Fills the column from the version's record: each row's field looked up by id in the
// version's own table.
void FillColumn(AP_ConflictGrid::Column& column, const std::vector<int32_t>& fieldIds,
                const NX_SchemaTable& table, NX_Record& record) {
  for (size_t row = 0; row < fieldIds.size(); ++row) {
    const NX_SchemaField* field = table.FindFieldById(fieldIds[row]);
    const NX_FieldValue* value = field ? record.FieldByDef(field, false) : nullptr;
    if (value) column.cells[row] = value->Text();
  }
}

}  // namespace

int32_t AP_ConflictVersions::Count() const {
  return static_cast<int32_t>(hst.Present()) + static_cast<int32_t>(svr.Present()) +
         static_cast<int32_t>(usr.Present()) + static_cast<int32_t>(pda.Present());
}

NX_String AP_ConflictStepName(int32_t step) {
  if (step < 1 || step > 6) return "Unknown";
  return FormatString("Step %d", static_cast<int>(step));
}

bool AP_IsConflictFieldShown(int32_t tableId, int32_t fieldId) {
  const auto table = std::find_if(std::begin(kHidden), std::end(kHidden),
                                  [tableId](const HiddenFields& h) { return h.tableId == tableId; });
  if (table == std::end(kHidden)) return true;
  return std::none_of(table->ranges.begin(), table->ranges.end(), [fieldId](const FieldRange& r) {
    return fieldId >= r.first && fieldId <= r.last;
  });
}

NX_String AP_ConflictColumnTitle(int32_t syncStep, int32_t versionIndex) {
  // Step 2 holds the server's version and the user database's, the copy the device edited.
  if (syncStep == 2 && versionIndex == 1) return "QuickBooks (Server db)";
  if (syncStep == 2 && versionIndex == 2) return "Pda (User db)";
  static const char* const kTitles[] = {"QuickBooks", "Pda (Server db)", "Quickbooks (User db)",
                                        "Pda"};
  return versionIndex >= 0 && versionIndex < 4 ? kTitles[versionIndex] : "";
}

bool AP_ConflictTableKnown(int32_t tableId, const AP_ConflictVersions& versions) {
  // QuickBooks' and the server's versions are read with the server schema.
  if (!SvrSchema.FindTableById(tableId)) return false;
  if (versions.usr.Present() && !UsrSchema.FindTableById(tableId)) return false;
  return !versions.pda.Present() || PdaSchema.FindTableById(tableId);
}

AP_ConflictGrid AP_BuildConflictGrid(int32_t tableId, int32_t syncStep,
                                     const AP_ConflictVersions& versions) {
  AP_ConflictGrid grid;
  const NX_SchemaTable* svrTable = SvrSchema.FindTableById(tableId);
  if (svrTable) {
    NX_SchemaIterator<NX_SchemaField> it;
    for (svrTable->GetFieldIterator(it); it.Get(); it.Next()) {
      if (!AP_IsConflictFieldShown(tableId, it.Get()->GetId())) continue;
      grid.fieldIds.push_back(it.Get()->GetId());
      grid.fieldNames.push_back(it.Get()->GetName());
    }
  }
  const VersionSource sources[] = {{&versions.hst, &SvrSchema, "HstRecord"},
                                   {&versions.svr, &SvrSchema, "SvrRecord"},
                                   {&versions.usr, &UsrSchema, "UsrRecord"},
                                   {&versions.pda, &PdaSchema, "PdaRecord"}};
  grid.resolvable = AP_ConflictTableKnown(tableId, versions);
  for (int32_t i = 0; i < 4; ++i) {
    const VersionSource& source = sources[i];
    if (!source.bytes->Present()) continue;
    AP_ConflictGrid::Column& column = grid.columns.emplace_back();
    column.title = AP_ConflictColumnTitle(syncStep, i);
    column.cells.assign(grid.fieldIds.size(), NX_String());
    const NX_SchemaTable* table = source.schema->FindTableById(tableId);
    if (!table) continue;
    NX_ByteReader in(source.bytes->bytes, static_cast<size_t>(source.bytes->length));
    NX_Record record;
    if (!RecordDeserialize(*table, record, in)) {
      LogPrintf("Conflict %s of table %d does not decode (%d bytes) - shown empty.", source.name,
                static_cast<int>(tableId), static_cast<int>(source.bytes->length));
      continue;
    }
    NX_DbMaskCardData(record);
    FillColumn(column, grid.fieldIds, *table, record);
  }
  return grid;
}
