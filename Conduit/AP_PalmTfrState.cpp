// The conduit's side of the transfer state: the AP_TFRSTATE record of MRX_TfrState on the Palm.
//
// The record is RecId (1111 as the conduit creates it) | Pda_SlotId (0) | State text, always
// written with the modified attribute: the modified walk is how the conduit finds it again.
// The shadow database (HotSync_<user>.mrx) keeps a copy of the record the conduit created so
// that the engine builds the two index records, which are then mirrored onto the Palm.
#include <memory>

#include "Conduit/ConduitPaths.h"
#include "Conduit/NX_DbPalm.h"
#include "NX_Common_V1/NX_Log.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "sync/TfrFormat.h"
#include "sync/TfrState.h"

namespace {

constexpr int32_t kRecIdField = 281;
constexpr int32_t kSlotField = 282;
constexpr int32_t kStateField = 283;
constexpr int32_t kConduitRecId = 1111;
constexpr const char* kHotSync = "HotSync";

// The state of a Palm that has never held a transfer.
void SetDefaultState(TfrStateClient& state) {
  state.PrevSyncCompletedOk = true;
  state.SyncType = kHotSync;
  state.SyncTime.SetSeconds(0);
  state.CompanyRecId_Pda = 0;
  state.PdaToUsrStarted = state.PdaToUsrPrepared = true;
  state.UsrToPdaReceived = state.UsrToPdaDeserialized = true;
  state.AppVersion = "";
}

NX_SchemaTable* StateTable(NX_Status& status, const NX_Schema& schema) {
  return RS_SchemaTableForId(status, schema, tfr::kTfrStateTable);
}

// Writes the default record on a Palm whose database holds only its index records.
bool CreateStateRecord(NX_Status& status, TfrStateClient& state, NX_PalmTable& palm) {
  const NX_Path shadow = PTH_HotSyncUserDb(status, state.Spare().c_str());
  NX_SchemaTable* usrTable = StateTable(status, UsrSchema);
  if (status.Failed() || !usrTable) return false;
  SetDefaultState(state);
  {
    NX_Ptr<NX_Recordset> set = RS_RsForTable(status, shadow, usrTable, -1);
    if (!set) return false;
    set->AddNew(status);
    if (status.Failed()) return false;
    set->FieldById(kRecIdField)->SetI32(kConduitRecId);
    set->FieldById(kSlotField)->SetI32(0);
    set->FieldById(kStateField)->SetString(state.ToString());
    NX_Record device(palm.Table());
    device.FieldById(kRecIdField, true)->SetI32(kConduitRecId);
    device.FieldById(kSlotField, true)->SetI32(0);
    device.FieldById(kStateField, true)->SetString(state.ToString());
    const int32_t palmId = palm.InsertRecord(status, device, true);
    if (palmId == 0) return false;
    set->FieldById(kSlotField)->SetI32(palmId);
    if (!set->Update(status)) return false;
  }
  return palm.MirrorIndexes(status, usrTable, shadow, kSlotField);
}

}  // namespace

bool TfrStateClient::LoadFromPalm(NX_Status& status) {
  NX_SchemaTable* table = StateTable(status, PdaSchema);
  if (!table) return false;
  NX_PalmTable palm(table);
  if (!palm.Open(status)) return false;
  const int32_t count = palm.RecordCount(status);
  if (status.Failed()) return false;
  if (count <= palm.Table()->IndexRowCount()) return CreateStateRecord(status, *this, palm);
  std::unique_ptr<NX_PalmModifiedCursor> cursor(palm.ModifiedCursor());
  NX_Record record(palm.Table());
  if (!cursor->ReadNext(status, record)) {
    if (status.IsGood()) status.SetDescription("Did not find AP_TFRSTATE record on pda.");
    return false;
  }
  FromString(record.FieldById(kStateField, true)->Text());
  return true;
}

bool TfrStateClient::SaveToPalm(NX_Status& status) {
  NX_SchemaTable* table = StateTable(status, PdaSchema);
  if (!table) return false;
  {
    NX_PalmTable palm(table);
    if (!palm.Open(status)) return false;
    palm.RecordCount(status);
    if (status.Failed()) return false;
    std::unique_ptr<NX_PalmModifiedCursor> cursor(palm.ModifiedCursor());
    NX_Record record(palm.Table());
    if (cursor->ReadNext(status, record)) {
      record.FieldById(kStateField, true)->SetString(ToString());
      return palm.WriteRecord(status, NX_DbTable::UniqueIdOf(record), record, true);
    }
    if (status.Failed()) return false;
  }
  // No record: a fresh state creates it, then this state is written over it.
  TfrStateClient created(m_spare);
  if (!created.LoadFromPalm(status)) return false;
  return SaveToPalm(status);
}

bool TfrStateClient::StartHotSync(NX_Status& status) {
  BeginHotSync();
  return SaveToPalm(status);
}

void TfrStateClient::BeginHotSync() {
  const int32_t previous = SyncTime.Seconds();
  NX_Date now;
  // The server tells transfers apart by this time alone: never repeat the previous one.
  if (now.Seconds() <= previous) now.SetSeconds(previous + 1);
  PrevSyncCompletedOk = true;
  SyncType = kHotSync;
  SyncTime = now;
  PdaToUsrStarted = PdaToUsrPrepared = UsrToPdaReceived = UsrToPdaDeserialized = false;
}
