// Copies of a record's values on the device: the fields that the device dictionary flags for
// copying (AP_FIELD_COPY, drawn from the copy lists of the data model). Transaction copies and a
// new job taken from its customer copy through it.
//
// Threads: the user-interface thread.
#pragma once

#include "NX_Common_V1/NX_Recordset.h"

// Sets every flagged field of the destination's current record (a new one, as a rule) to the
// value of the source's stored record; both stand on records of the same table. Fields the
// source does not hold are left as they are.
void AP_CopyFlaggedFields(NX_Recordset& source, NX_Recordset& dest);
