// Full names of hierarchical records (customers and their jobs, items and their sub-items): a
// record's full name is its parent's full name, a colon and its own name, or its name alone
// when it has no parent. Each table names its record id, parent reference, name and full-name
// fields; the walk below a record goes through the table's index on the parent reference.
//
// An editor calls AP_UpdateFullName after reading its controls into the document and before
// storing it: the document's full name is set, and the stored records below it get theirs
// again. A record given one of its own descendants as parent fails the status before anything
// is written; the caller then stores nothing. The walk below a record carries the ids of the
// records it stands below and a depth limit, so damaged data (parent references that form a
// circle) fails the status too instead of recursing without end; records renewed before the
// walk met the damage keep their new full names.
//
// The record sets open the device database (their tables' default). Threads: the
// user-interface thread only.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

// The deepest a record may stand below a top-level record. A full-name field holds at most
// 209 characters, and each level takes a colon and at least one character of a name.
inline constexpr int32_t AP_FULL_NAME_MAX_DEPTH = 128;

// Keeps the full name of the document's record and of its descendants current: nothing when
// the record is stored and neither its parent nor its name changed; otherwise the document's
// full-name field is set and, for a stored record, the records below it renewed. A parent
// that names no record is taken as none (and logged). False with the status set on failure.
bool AP_UpdateFullName(NX_Status& status, NX_Recordset& document, int32_t recIdFieldId,
                       int32_t parentRefFieldId, int32_t nameFieldId, int32_t fullNameFieldId);

// The first half of AP_UpdateFullName: the document's own full name only. *descendantsStale
// tells whether stored records below it now need theirs renewed (AP_UpdateChildFullNames), for
// an editor that renews them only once the record itself was stored.
bool AP_SetOwnFullName(NX_Status& status, NX_Recordset& document, int32_t recIdFieldId,
                       int32_t parentRefFieldId, int32_t nameFieldId, int32_t fullNameFieldId,
                       bool* descendantsStale);
// Gives every stored record below the parent the full name made from the parent's full name,
// level by level, and, given a sub-level field, the sub-level one below its parent's (the
// parent standing at parentSublevel). False with the status set on failure (the walk stops
// there).
bool AP_UpdateChildFullNames(NX_Status& status, NX_SchemaTable* table, int32_t recIdFieldId,
                             int32_t parentRefFieldId, int32_t nameFieldId, int32_t fullNameFieldId,
                             int32_t parentRecId, const NX_String& parentFullName,
                             int32_t sublevelFieldId = 0, int32_t parentSublevel = 0);
