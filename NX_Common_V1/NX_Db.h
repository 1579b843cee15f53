// The record database engine: every database of the system is one .mrx file of slots (header,
// table directory, offset collections, free list, record slots), read and written through an
// open database with its slot cache, and reached through tables of records whose fields the
// schemas define. Include this header for the whole engine, or the header of one part:
//
//   NX_DbCoding.h     fixed-width encodings and bounded byte readers and writers
//   NX_DbSlot.h       the slots of a database file
//   NX_DbFile.h       open database files, the slot cache and cache uses
//   NX_Schema.h       schemas, tables, fields and relations, built from static rows
//   NX_Record.h       records and field values
//   NX_RecordCodec.h  the byte format of records
//   NX_RecordCsv.h    records as CSV lines
//   NX_DbIndex.h      the index kinds, their rows and a table's collection of them
//   NX_DbIndexEntries.h  the entries of an index row as indexes keep them between writes
//   NX_DbKeyCache.h   kept keys of the indexes
//   NX_DbMemoryBudget.h  the memory budget of a database for its caches
//   NX_DbTable.h      tables, table references and the open-table list
//   NX_Filter.h       filters: the table, records and order a record set reads
//   NX_DbCursor.h     cursors over an index
//   NX_Recordset.h    record sets: reading and changing a table through a filter
//   NX_DbCheck.h      the database check
//
// Lock order, for code that holds more than one: the open-table list, then the open-database
// list, then a database's own lock. The application's database-lock hooks run while only the
// open-database list's lock is held.
#pragma once

#include "NX_Common_V1/NX_DbCheck.h"
#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_DbCursor.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_DbIndex.h"
#include "NX_Common_V1/NX_DbIndexEntries.h"
#include "NX_Common_V1/NX_DbKeyCache.h"
#include "NX_Common_V1/NX_DbMemoryBudget.h"
#include "NX_Common_V1/NX_DbSlot.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_RecordCodec.h"
#include "NX_Common_V1/NX_RecordCsv.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Schema.h"
