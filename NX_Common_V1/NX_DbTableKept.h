// What a database tells of a table whose object it keeps (see NX_DbFileTableOpenKept), without
// opening the table.
#pragma once

#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_Schema.h"

// Whether the table is known to hold no records in the database: the database keeps the
// table's object and the table's slot holds only that object's index rows. False whenever that
// cannot be told so (the table open, not kept, or not in the file): the caller then opens the
// table to know.
bool NX_DbFileTableKeptEmpty(NX_DbFile& db, const NX_SchemaTable* schemaTable);
