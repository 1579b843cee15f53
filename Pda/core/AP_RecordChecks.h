// The small record checks that the record and transaction editors share: the state or province
// code of an address, the unique name of a customer, item or vendor, and the keyed lookup that
// reaches a record of the device database by one 32-bit key (most often its RecId).
//
// The checks read the device database (the device schema, PdaSchema) and never write it.
//
// Threads: the user-interface thread, like the editors that call them.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

// Country codes that have a list of codes.
constexpr int32_t AP_COUNTRY_UNITED_STATES = 840;
constexpr int32_t AP_COUNTRY_CANADA = 124;

// Whether the text is a state code of the United States (840) or a province code of Canada
// (124): the text, upper-cased, equals one code of the country's list. The empty text is valid
// for both; every other country accepts any text.
bool IsValidStateCode(int32_t countryCode, const char* text);

// True when no other record of the table carries the name: the name field's index (which holds
// active records only and compares names without regard to the case of ASCII letters) finds no
// record, or finds the record with the given RecId, the one being edited. Another record's
// name is told in the box "The <kind> name must be unique.  A <kind> with the same name already
// exists." (caption "Unique name required", OK) and answers false with the status clear. A
// table that cannot be opened or sought answers false with the failure in the status.
bool CheckUniqueName(NX_Status& status, int32_t tableId, int32_t recIdFieldId, int32_t recId,
                     int32_t nameFieldId, const NX_String& name, const char* kindWord);

// Opens the set on the table of the device database, ordered by the index of the index field,
// and stands it on the first record whose index field equals the key: true when found. Any
// failure (no such table or field, the open, the seek) answers false with the status set; a
// miss answers false with the status clear.
bool SeekRecord(NX_Status& status, NX_Recordset& set, int32_t tableId, int32_t indexFieldId,
                int32_t key);
// The same on the table of another schema's device-format database (the schema of a record set
// the caller holds, say).
bool SeekRecord(NX_Status& status, NX_Recordset& set, const NX_Schema& schema, int32_t tableId,
                int32_t indexFieldId, int32_t key);
