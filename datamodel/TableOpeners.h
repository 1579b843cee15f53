// The table openers: one open function per table and kind of database, which the schemas'
// table rows point to and record sets call to open a table. An opener answers the open table
// object of that table and file when the open-table list holds one; else the one the open
// database kept since its last user let it go; otherwise it makes a file table, gives it the
// table's indexes (TableIndexes.h) in their order and opens it. It answers the table also when
// the open failed; the status tells, and the caller releases the table.
//
// The open functions are a column per kind of database, and a program installs its columns
// when it builds the schemas (BuildSchemas, Schemas.h), so each build chooses how its
// device-format tables find their file:
//   - the handheld keeps all its tables in its one database, "\Tovalo.mrx" at the device root:
//     its device openers open that file (created when missing) for a reference that names it
//     or no file; a reference that names another file opens the table there, as on the
//     desktop, so a record set never writes into a database it was not opened on;
//   - the desktop programs open device-format tables in the file the reference names, like
//     user and server tables; a reference without a path fails, and no file is opened in the
//     current folder.
// The server Control table uses the user database's Control opener.
//
// Thread safety: openers run under the open-table list's lock (they take it themselves, as
// record sets do around them). The columns are constant data.
#pragma once

#include <cstdint>
#include <span>

#include "NX_Common_V1/NX_SchemaRows.h"

// The open function of one table.
struct AP_OpenerRow {
  int16_t tableId;
  NX_TableOpener opener;
};

// The open functions of the tables of one kind of database, in its registry's order.
using AP_OpenerColumn = std::span<const AP_OpenerRow>;

// The open functions a program's schemas use: the device, user and server columns.
struct AP_SchemaOpeners {
  AP_OpenerColumn device;
  AP_OpenerColumn user;
  AP_OpenerColumn server;
};

extern const AP_OpenerColumn AP_UserOpeners;
extern const AP_OpenerColumn AP_ServerOpeners;

#if NX_BUILD_PDA
// Device tables of the handheld, all in "\Tovalo.mrx".
extern const AP_OpenerColumn AP_HandheldDeviceOpeners;
#else
// Device-format tables on the desktop, in the file the reference names.
extern const AP_OpenerColumn AP_DesktopDeviceOpeners;
#endif

// The openers of this build: the handheld's device column, or the desktop's, with the user and
// server columns.
const AP_SchemaOpeners& AP_BuildOpeners();

struct AP_IndexList;
class NX_DbTable;
// Gives a table the indexes of a list, in their order (every opener's way, whatever its
// storage).
void AP_AddIndexes(NX_DbTable* table, const AP_IndexList& indexes);

// The opener of a table in a column; null when the column has none.
NX_TableOpener AP_FindOpener(AP_OpenerColumn column, int32_t tableId);
