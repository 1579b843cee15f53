/*
 * Copies flagged fields by walking the destination's table and using each field definition to find
 * the value in both sets; the destination is changed in memory only, so storing it is left to the
 * caller.
 */
#include "Pda/core/AP_RecordCopy.h"

#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Schema.h"
#include "datamodel/CopyFields.h"

void AP_CopyFlaggedFields(NX_Recordset& source, NX_Recordset& dest) {
  const NX_SchemaTable* table = dest.GetSchemaTable();
  if (!table) return;
  for (NX_SchemaField* field = table->GetFirstField(); field; field = field->GetNext()) {
    if (!(field->GetFlags() & AP_FIELD_COPY)) continue;
    const NX_FieldValue* from = source.StoredFieldByDef(field);
    NX_FieldValue* to = dest.FieldByDef(field);
    if (from && to) to->Assign(*from);
  }
}
