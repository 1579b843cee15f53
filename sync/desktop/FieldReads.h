// Reading one field of a record (or of the record a set stands on) as a number or as text,
// without creating the value: what every step reads of the records it walks.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Recordset.h"

namespace fields {

// The value of the field as a 32-bit number; 0 when the record holds none.
inline int32_t Number(NX_Record& record, int32_t fieldId) {
  const NX_FieldValue* value = record.FieldById(fieldId, false);
  return value ? value->GetI32() : 0;
}

inline int32_t Number(NX_Record& record, const char* fieldName) {
  const NX_FieldValue* value = record.FieldByName(fieldName, false);
  return value ? value->GetI32() : 0;
}

inline int32_t Number(NX_Record& record, const NX_SchemaField* field) {
  const NX_FieldValue* value = field ? record.FieldByDef(field, false) : nullptr;
  return value ? value->GetI32() : 0;
}

// The set's current record; 0 when the set stands on none or the record holds no value.
inline int32_t Number(NX_Recordset& set, int32_t fieldId) {
  const NX_FieldValue* value = set.FieldById(fieldId);
  return value ? value->GetI32() : 0;
}

// The value of the field as text; empty when the record holds none.
inline NX_String Text(NX_Record& record, int32_t fieldId) {
  const NX_FieldValue* value = record.FieldById(fieldId, false);
  return value ? value->Text() : NX_String();
}

inline NX_String Text(NX_Record& record, const NX_SchemaField* field) {
  const NX_FieldValue* value = field ? record.FieldByDef(field, false) : nullptr;
  return value ? value->Text() : NX_String();
}

inline NX_String Text(NX_Recordset& set, int32_t fieldId) {
  const NX_FieldValue* value = set.FieldById(fieldId);
  return value ? value->Text() : NX_String();
}

}  // namespace fields
