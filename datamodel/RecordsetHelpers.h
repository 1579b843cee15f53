// Record sets on a table of a database file in one call: in the table's default order, or
// standing on one record found by RecId, by ListID, or (in a user database) by the RecId of
// the server record it mirrors.
//
// Each helper answers an open record set, or null with the caller's status failed; nothing
// stays open after a failure. Misses are reported with fixed texts that begin and end with
// "***", as failure lines of the log are marked. A record set answered belongs to the caller's
// thread.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"

// Seeks the set's ORDER BY index for the first record whose field (the index's key field)
// holds the text or the number: true when found, the set then standing on it. A miss is no
// failure; a failing read fails the status and answers false.
bool RS_SeekText(NX_Status& status, NX_Recordset& set, const NX_SchemaField* field,
                 const NX_String& text);
bool RS_SeekNumber(NX_Status& status, NX_Recordset& set, const NX_SchemaField* field,
                   int32_t number);

// The schema's table with that id; none fails the status.
NX_SchemaTable* RS_SchemaTableForId(NX_Status& status, const NX_Schema& schema, int32_t tableId);

// A record set over the table of the database file at dbPath (missing tables are created),
// ordered by the index (-1: the table's default order, its first index). The desktop build
// refuses an empty path.
NX_Ptr<NX_Recordset> RS_RsForTable(NX_Status& status, const NX_Path& dbPath,
                                   NX_SchemaTable* schemaTable, int32_t indexId);
// In the default order; moved to the record with that RecId unless recId is -1.
NX_Ptr<NX_Recordset> RS_RsForTableOrderByRecId(NX_Status& status, const NX_Path& dbPath,
                                               NX_SchemaTable* schemaTable, int32_t recId);
// Ordered by the table's ListID index; standing on the record with that ListID unless listId
// is empty. A table without a ListID field fails before anything is opened.
NX_Ptr<NX_Recordset> RS_RsForTableOrderByListID(NX_Status& status, const NX_Path& dbPath,
                                                NX_SchemaTable* schemaTable, const char* listId);
// A user-database table ordered by its Svr_RecId index; standing on the record that mirrors
// the server record with that RecId unless svrRecId is -1. A table without a Svr_RecId field
// fails before anything is opened.
NX_Ptr<NX_Recordset> RS_UsrRsForSvrRecId(NX_Status& status, const NX_Path& usrDbPath,
                                         NX_SchemaTable* schemaTable, int32_t svrRecId);
// The same with the table looked up in the user schema.
NX_Ptr<NX_Recordset> RS_UsrRsForTableIdSvrRecId(NX_Status& status, const NX_Path& usrDbPath,
                                                int32_t tableId, int32_t svrRecId);
// RS_RsForTableOrderByRecId on the administration database (PTH_TovaloAdminDbPath).
NX_Ptr<NX_Recordset> RS_AdminRsForTableOrderByRecId(NX_Status& status, NX_SchemaTable* schemaTable,
                                                    int32_t recId);
// The same with the table looked up in the server schema.
NX_Ptr<NX_Recordset> RS_SvrRsForTableIdOrderByRecId(NX_Status& status, int32_t tableId,
                                                    int32_t recId);
// The administration database's QBCompany (700) record set on that company.
NX_Ptr<NX_Recordset> RS_QBCompanyRsForRecId(NX_Status& status, int32_t recId);
