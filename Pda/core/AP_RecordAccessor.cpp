/*
 * Gives access by field id to the one record of a table, opening it afresh for each call in a
 * record set that lives only as long as the call. Reads go through OpenField and writes through
 * Change, and both reach the record through the derived class's OpenOne. The Set methods are the
 * Write methods with the status dropped.
 */
#include "Pda/core/AP_RecordAccessor.h"

// The set comes from the caller so that it outlives this call: the returned value is read while
// the record is still open in it.
NX_FieldValue* AP_RecordAccessor::OpenField(NX_Recordset& set, int32_t fieldId) const {
  NX_Status status;
  if (!OpenOne(status, set)) return nullptr;
  return set.FieldById(fieldId);
}

int32_t AP_RecordAccessor::GetInt(int32_t fieldId) const {
  NX_Recordset set;
  const NX_FieldValue* value = OpenField(set, fieldId);
  return value ? value->GetI32() : 0;
}

bool AP_RecordAccessor::GetBool(int32_t fieldId) const {
  NX_Recordset set;
  const NX_FieldValue* value = OpenField(set, fieldId);
  return value ? value->GetBool() : false;
}

NX_String AP_RecordAccessor::ReadText(int32_t fieldId) const {
  NX_Recordset set;
  const NX_FieldValue* value = OpenField(set, fieldId);
  return value ? value->Text() : NX_String();
}

bool AP_RecordAccessor::Change(NX_Status& status, int32_t fieldId,
                               const std::function<void(NX_FieldValue&)>& change) const {
  NX_Recordset set;
  if (!OpenOne(status, set)) return false;
  NX_FieldValue* value = set.FieldById(fieldId);
  // Tested before the change runs, so an unknown field id leaves the record unwritten.
  if (!value) {
    status.SetDescriptionF("The record of table '%s' has no field %d.",
                           set.GetSchemaTable() ? set.GetSchemaTable()->GetName() : "", fieldId);
    return false;
  }
  // The change touches only the set's value; Update is what stores the record.
  change(*value);
  return set.Update(status);
}

bool AP_RecordAccessor::WriteInt(NX_Status& status, int32_t fieldId, int32_t value) const {
  return Change(status, fieldId, [value](NX_FieldValue& field) { field.SetI32(value); });
}

bool AP_RecordAccessor::WriteBool(NX_Status& status, int32_t fieldId, bool value) const {
  return Change(status, fieldId, [value](NX_FieldValue& field) { field.SetBool(value); });
}

bool AP_RecordAccessor::WriteText(NX_Status& status, int32_t fieldId, const char* text) const {
  // Null text is written as empty text.
  return Change(status, fieldId,
                [text](NX_FieldValue& field) { field.SetString(NX_String(text ? text : "")); });
}

void AP_RecordAccessor::SetInt(int32_t fieldId, int32_t value) const {
  // A failure is lost here; a caller that must know of it uses WriteInt.
  NX_Status ignored;
  WriteInt(ignored, fieldId, value);
}

void AP_RecordAccessor::SetBool(int32_t fieldId, bool value) const {
  NX_Status ignored;
  WriteBool(ignored, fieldId, value);
}

void AP_RecordAccessor::SetString(int32_t fieldId, const char* text) const {
  NX_Status ignored;
  WriteText(ignored, fieldId, text);
}
