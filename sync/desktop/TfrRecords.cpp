// The pieces the transfer-file directions share.
#include "sync/desktop/TfrRecords.h"

#include <algorithm>
#include <climits>

#include "datamodel/RecordsetHelpers.h"

namespace tfr {

// Copies records between tables by field id, and opens tables and handles sync flags for the
// transfers. FieldCopier pairs the fields once, when built; each Copy then indexes both records,
// so that finding a value is an array access instead of a list walk. A ValueIndex holds plain
// pointers into the record it last indexed, so it serves that record only.
ValueIndex::ValueIndex(const NX_SchemaTable& table) {
  int32_t first = INT32_MAX;
  int32_t last = INT32_MIN;
  for (const NX_SchemaField* field = table.GetFirstField(); field; field = field->GetNext()) {
    first = std::min(first, field->GetId());
    last = std::max(last, field->GetId());
  }
  // A table without fields leaves the array empty, and At then answers null for every id.
  if (first > last) return;
  m_firstId = first;
  // Ids 701 to 710 give 10 slots; ids missing in between keep null.
  m_values.resize(static_cast<size_t>(last - first + 1), nullptr);
}

void ValueIndex::Index(NX_Record& record) {
  std::fill(m_values.begin(), m_values.end(), nullptr);
  for (NX_FieldValue* value = record.GetFirstField(); value; value = value->GetNext()) {
    const NX_SchemaField* field = value->Definition();
    // A value without a definition gets slot -1 and is passed over.
    const int32_t slot = field ? field->GetId() - m_firstId : -1;
    // The first of a list that is newest first, as FieldByDef finds it.
    if (slot >= 0 && slot < static_cast<int32_t>(m_values.size()) &&
        !m_values[static_cast<size_t>(slot)]) {
      m_values[static_cast<size_t>(slot)] = value;
    }
  }
}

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
      // Without this the target would keep an old value that the source does not have.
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

// Replaces the whole number: to add 0x02 to a record at 0x10, pass 0x12. Does nothing when
// syncFlags is null.
void SetFlags(NX_Record& record, const NX_SchemaField* syncFlags, int32_t flags) {
  if (NX_FieldValue* value = syncFlags ? record.FieldByDef(syncFlags, true) : nullptr) {
    value->SetI32(flags);
  }
}

}  // namespace tfr
