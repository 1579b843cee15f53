// The conflicts table (Conflict, 500) of the administration database: where a step leaves a
// record that both a device and the server or QuickBooks changed, with both versions, for the
// administrator to resolve on the conflicts page.
//
// Each writer marks its rows with its step number (SyncStep 504): 2 for the server database
// into a user database, 4 for a device's transfer file, 6 for the server database into
// QuickBooks. Versions are stored in the record encoding of their own table (NX_RecordCodec.h).
//
// The functions open their own record sets on the caller's thread.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"

// The table and its fields.
namespace conflict_field {
inline constexpr int32_t kTable = 500;
inline constexpr int32_t kRecId = 501;
inline constexpr int32_t kDateTime = 502;
inline constexpr int32_t kDesc = 503;
inline constexpr int32_t kSyncStep = 504;
inline constexpr int32_t kTableId = 505;
inline constexpr int32_t kCompanyRecId = 506;
inline constexpr int32_t kUserConfigRecId = 507;
inline constexpr int32_t kHstRecord = 508;
inline constexpr int32_t kSvrRecord = 509;
inline constexpr int32_t kUsrRecord = 510;
inline constexpr int32_t kPdaRecord = 511;
}  // namespace conflict_field

// One version of the record: its table's definition (which encodes it) and the record.
struct ConflictVersion {
  const NX_SchemaTable* table = nullptr;
  NX_Record* record = nullptr;
};

// A conflict as a step records it. Versions left empty, and a user of 0, keep their fields'
// defaults.
struct ConflictRow {
  int32_t syncStep = 0;
  int32_t tableId = 0;
  int32_t companyRecId = 0;
  int32_t userConfigRecId = 0;
  const char* desc = "";
  ConflictVersion hst;  // HstRecord 508
  ConflictVersion svr;  // SvrRecord 509
  ConflictVersion usr;  // UsrRecord 510
  ConflictVersion pda;  // PdaRecord 511
};

// Adds the row to the administration database (schema: the server schema) with the next
// RecId of that database's Control record and now as its DateTime. False with the status
// failed when anything cannot be opened, numbered or written; nothing is added then.
bool ConflictAdd(NX_Status& status, const NX_Schema& schema, const NX_Path& admPath,
                 const ConflictRow& row);

// Whether the conflicts table holds a row of that step and server table whose server version
// (SvrRecord, decoded with the table's definition) has that RecId, and, unless userConfigRecId
// is -1, whose UserConfig_RecId is that user. A row whose version does not decode does not
// match. A failing open answers false with the status failed.
bool ConflictExists(NX_Status& status, const NX_Schema& schema, const NX_Path& admPath,
                    int32_t syncStep, const NX_SchemaTable& svrTable, int32_t recId,
                    int32_t userConfigRecId);
