/*
 * Answers the editors' questions about a state code, a name already taken and a record reached by
 * key. The two database checks share one path: OpenOrderedBy finds the table and field and opens
 * the set in that field's order, then a seek looks for the value. Both keep a miss apart from a
 * failure, which shows only in the status, so a caller that gets false must look at the status
 * too.
 */
#include "Pda/core/AP_RecordChecks.h"

#include <cstring>

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "Pda/core/AP_Edition.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"

namespace {

// Whether the code is one of the comma-separated codes of the list.
bool ListHoldsCode(const char* list, const char* code) {
  const size_t length = std::strlen(code);
  for (const char* start = list;;) {
    const char* comma = std::strchr(start, ',');
    const size_t entry = comma ? static_cast<size_t>(comma - start) : std::strlen(start);
    // Lengths are compared first so that a part of an entry does not match. With the list "AL,AK",
    // the code "A" fails on both entries, while "AK" differs from "AL", moves start to index 3 and
    // matches there.
    if (entry == length && std::strncmp(start, code, length) == 0) return true;
    if (!comma) return false;
    start = comma + 1;
  }
}

// Opens the set on the device table ordered by the field's index; the field's definition, or
// null with the status set.
NX_SchemaField* OpenOrderedBy(NX_Status& status, NX_Recordset& set, const NX_Schema& schema,
                              int32_t tableId, int32_t fieldId) {
  NX_SchemaTable* table = RS_SchemaTableForId(status, schema, tableId);
  if (!table) return nullptr;
  NX_SchemaField* field = table->FindFieldById(fieldId);
  if (!field) {
    status.SetDescriptionF("The table '%s' has no field %ld.", table->GetName(),
                           static_cast<long>(fieldId));
    return nullptr;
  }
  // The filter is set before the open because the later seek relies on the order of this field.
  set.SetFilter(status, new NX_Filter(table, fieldId));
  if (status.Failed()) return nullptr;
  if (!set.OpenDefault(status)) {
    // An open that fails without a reason is given one, so that callers do not take it for a miss.
    if (status.IsGood())
      status.SetDescriptionF("The table '%s' could not be opened.", table->GetName());
    return nullptr;
  }
  return field;
}

}  // namespace

bool IsValidStateCode(int32_t countryCode, const char* text) {
  const char* list = countryCode == AP_COUNTRY_UNITED_STATES ? AP_US_STATE_CODES
                     : countryCode == AP_COUNTRY_CANADA      ? AP_CANADA_PROVINCE_CODES
                                                             : nullptr;
  // A country without a list accepts anything, and a null text counts as empty.
  if (!list || !text || *text == '\0') return true;
  // ListHoldsCode compares case exactly, so a copy is upper-cased and the caller's text stays as
  // typed.
  NX_String code(text);
  code.MakeUpper();
  return ListHoldsCode(list, code.c_str());
}

bool CheckUniqueName(NX_Status& status, int32_t tableId, int32_t recIdFieldId, int32_t recId,
                     int32_t nameFieldId, const NX_String& name, const char* kindWord) {
  NX_Recordset set;
  NX_SchemaField* nameField = OpenOrderedBy(status, set, PdaSchema, tableId, nameFieldId);
  if (!nameField) return false;
  const bool found = RS_SeekText(status, set, nameField, name);
  // Asked before the result of the seek is used, since false alone could mean either a miss or a
  // failure.
  if (status.Failed()) return false;
  if (!found) return true;
  const NX_FieldValue* foundId = set.FieldById(recIdFieldId);
  if (!foundId) {
    status.SetDescriptionF("The table '%s' has no field %ld.", set.GetSchemaTable()->GetName(),
                           static_cast<long>(recIdFieldId));
    return false;
  }
  // Finding the edited record itself is no clash: with recId 7, a hit on record 7 passes and a hit
  // on record 9 brings up the box.
  if (foundId->GetI32() == recId) return true;
  NX_String text("The ");
  text += kindWord;
  text += " name must be unique.  A ";
  text += kindWord;
  text += " with the same name already exists.";
  MsgBoxNoOwner(text.c_str(), "Unique name required", NX_MB_OK);
  return false;
}

bool SeekRecord(NX_Status& status, NX_Recordset& set, int32_t tableId, int32_t indexFieldId,
                int32_t key) {
  return SeekRecord(status, set, PdaSchema, tableId, indexFieldId, key);
}

bool SeekRecord(NX_Status& status, NX_Recordset& set, const NX_Schema& schema, int32_t tableId,
                int32_t indexFieldId, int32_t key) {
  NX_SchemaField* field = OpenOrderedBy(status, set, schema, tableId, indexFieldId);
  if (!field) return false;
  return RS_SeekNumber(status, set, field, key);
}
