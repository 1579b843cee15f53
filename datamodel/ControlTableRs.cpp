// The Control record: creation in a new database and the record-id counter.
#include "datamodel/ControlTableRs.h"

#include "NX_Common_V1/NX_Filter.h"

namespace {

constexpr int32_t kControlTable = 100;
constexpr int32_t kRecIdField = 101;
constexpr int32_t kNextRecIdField = 103;

}  // namespace

bool ControlTableRs::Open(NX_Status& status, const NX_Path& dbPath) {
  NX_SchemaTable* table = m_schema.FindTableById(kControlTable);
  if (!table) {
    status.SetDescription("*** The schema has no Control table ***");
    return false;
  }
  AttachFilter(new NX_Filter(table, kRecIdField));
  NX_DbDbTableCreate reference(dbPath, true);
  if (!NX_Recordset::Open(status, reference)) return false;
  if (GetCount(status) > 0 || status.Failed()) return status.IsGood();

  AddNew(status);
  if (status.Failed()) return false;
  FieldById(kRecIdField)->SetI32(1);
  FieldById(kNextRecIdField)->SetI32(2);
  if (!Update(status)) return false;
  MoveFirst(status);
  return status.IsGood();
}

int32_t ControlTableRs::NextRecId(NX_Status& status) {
  NX_DbTable* table = GetTable();
  if (!table || IsBOF() || IsEOF()) {
    status.SetDescription("*** The Control record is not open ***");
    return -1;
  }
  // Another record set may have advanced the counter since this one read the record.
  NX_DbTableLock lock(*table);
  Refresh(status);
  NX_FieldValue* next = status.IsGood() ? FieldById(kNextRecIdField) : nullptr;
  if (!next) {
    if (status.IsGood()) status.SetDescription("*** The Control record has no NextRecId ***");
    return -1;
  }
  const int32_t recId = next->GetI32();
  next->SetI32(recId + 1);
  if (!Update(status)) return -1;
  return recId;
}
