// The pieces the transfer-file directions share.
#include "sync/desktop/TfrRecords.h"

#include <algorithm>
#include <climits>

#include "datamodel/RecordsetHelpers.h"

namespace tfr {

FieldCopier::FieldCopier(const NX_SchemaTable& from, const NX_SchemaTable& to)
    : m_fromValues(from), m_toValues(to) {
  for (const NX_SchemaField* field = to.GetFirstField(); field; field = field->GetNext()) {
    if (const NX_SchemaField* source = from.FindFieldById(field->GetId())) {
      m_pairs.push_back({source, field});
    }
  }
}

void FieldCopier::Copy(NX_Record& from, NX_Record& to, int32_t skipFieldId) {
  m_fromValues.Index(from);
  m_toValues.Index(to);
  for (const Pair& pair : m_pairs) {
    if (pair.to->GetId() == skipFieldId) continue;
    NX_FieldValue* target = m_toValues.At(pair.to->GetId());
    if (!target) {
      target = NX_Record::NewValue(pair.to);
      if (!target) continue;
      to.AddField(target);
    }
    if (const NX_FieldValue* source = m_fromValues.At(pair.from->GetId())) {
      target->Assign(*source);
    } else {
      target->SetDefault();
    }
  }
}

NX_Ptr<NX_Recordset> OpenTable(NX_Status& status, const NX_Path& dbPath, NX_SchemaTable& table) {
  return RS_RsForTable(status, dbPath, &table, -1);
}

int32_t Flags(NX_Record& record, const NX_SchemaField* syncFlags) {
  const NX_FieldValue* value = syncFlags ? record.FieldByDef(syncFlags, false) : nullptr;
  return value ? value->GetI32() : 0;
}

void SetFlags(NX_Record& record, const NX_SchemaField* syncFlags, int32_t flags) {
  if (NX_FieldValue* value = syncFlags ? record.FieldByDef(syncFlags, true) : nullptr) {
    value->SetI32(flags);
  }
}

}  // namespace tfr
