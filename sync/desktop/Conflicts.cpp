// Rows of the conflicts table: adding one, and finding one a step wrote before.
#include "sync/Conflicts.h"

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_RecordCodec.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/RecordsetHelpers.h"

using namespace conflict_field;

namespace {

// Keeps conflicts as rows of one table in the administration database, each with up to four
// versions of the record concerned, serialized into blob fields. ConflictAdd writes a row under a
// new RecId, and ConflictExists scans the rows for one that matches, reading the RecId out of the
// stored server version because the row has no field of its own for it. Both open their own record
// set for each call.
NX_Ptr<NX_Recordset> ConflictSet(NX_Status& status, const NX_Schema& schema,
                                 const NX_Path& admPath) {
  NX_SchemaTable* table = RS_SchemaTableForId(status, schema, kTable);
  return table ? RS_RsForTable(status, admPath, table, -1) : nullptr;
}

// A version without a table or a record is skipped, leaving its blob field as AddNew made it. The
// table must be the one the record belongs to, as the same layout is needed to decode the blob
// later.
void StoreVersion(NX_Recordset& set, int32_t fieldId, const ConflictVersion& version) {
  if (!version.table || !version.record) return;
  RecordSerializeToBuffer(*version.table, *version.record, set.FieldById(fieldId)->GetBlob());
}

int32_t NumberOf(NX_Recordset& set, int32_t fieldId) {
  const NX_FieldValue* value = set.FieldById(fieldId);
  return value ? value->GetI32() : 0;
}

// The RecId of the version kept in the blob field, or -1 when it does not decode.
int32_t VersionRecId(NX_Recordset& set, int32_t fieldId, const NX_SchemaTable& table) {
  const NX_SchemaField* recIdField = table.FindFieldByName("RecId");
  const NX_FieldValue* blob = set.FieldById(fieldId);
  if (!recIdField || !blob || !blob->BlobBytes()) return -1;
  // Only the RecId is asked of the decoder, as the other fields of the version are not needed for
  // the comparison.
  NX_ByteReader in(blob->BlobBytes(), static_cast<size_t>(blob->BlobLength()));
  NX_Record version;
  if (!RecordDeserializeSome(table, version, in, &recIdField, 1)) return -1;
  const NX_FieldValue* recId = version.FieldByDef(recIdField, false);
  return recId ? recId->GetI32() : -1;
}

}  // namespace

bool ConflictAdd(NX_Status& status, const NX_Schema& schema, const NX_Path& admPath,
                 const ConflictRow& row) {
  NX_Ptr<NX_Recordset> set = ConflictSet(status, schema, admPath);
  if (!set) return false;
  ControlTableRs control(schema);
  if (!control.Open(status, admPath)) return false;
  // The RecId is drawn before AddNew, so a failure here ends the call with no row begun.
  const int32_t recId = control.NextRecId(status);
  if (recId < 0) return false;

  set->AddNew(status);
  set->FieldById(kRecId)->SetI32(recId);
  set->FieldById(kDateTime)->SetI32(NX_Date::NowSeconds());
  set->FieldById(kDesc)->SetString(row.desc);
  set->FieldById(kSyncStep)->SetI32(row.syncStep);
  set->FieldById(kTableId)->SetI32(row.tableId);
  set->FieldById(kCompanyRecId)->SetI32(row.companyRecId);
  set->FieldById(kUserConfigRecId)->SetI32(row.userConfigRecId);
  StoreVersion(*set, kHstRecord, row.hst);
  StoreVersion(*set, kSvrRecord, row.svr);
  StoreVersion(*set, kUsrRecord, row.usr);
  StoreVersion(*set, kPdaRecord, row.pda);
  return set->Update(status);
}

// False means no match or a failure, so the caller has to look at the status to tell them apart. A
// userConfigRecId of -1 matches the rows of any user.
bool ConflictExists(NX_Status& status, const NX_Schema& schema, const NX_Path& admPath,
                    int32_t syncStep, const NX_SchemaTable& svrTable, int32_t recId,
                    int32_t userConfigRecId) {
  NX_Ptr<NX_Recordset> set = ConflictSet(status, schema, admPath);
  if (!set) return false;
  for (; status.IsGood() && !set->IsBOF() && !set->IsEOF(); set->MoveNext(status)) {
    // The plain numbers are compared first, so a blob is decoded only for rows of the right step
    // and table.
    if (NumberOf(*set, kSyncStep) != syncStep || NumberOf(*set, kTableId) != svrTable.GetId()) {
      continue;
    }
    if (userConfigRecId != -1 && NumberOf(*set, kUserConfigRecId) != userConfigRecId) continue;
    if (VersionRecId(*set, kSvrRecord, svrTable) == recId) return true;
  }
  return false;
}
