// The device's transfer state in its database: table TfrState (280), field State (283) of the
// first record, ordered by RecId (281).
#include "NX_Common_V1/NX_Version.h"
#include "Pda/core/AP_App.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_DevicePaths.h"
#include "datamodel/RecordsetHelpers.h"
#include "sync/TfrState.h"

namespace {

constexpr int32_t kTfrStateTable = 280;
constexpr int32_t kRecIdField = 281;
constexpr const char* kSyncType = "TCP/IP";

// Null when the schema has no such table, so callers test the pointer before they use the set.
NX_Ptr<NX_Recordset> DeviceStateRs(NX_Status& status) {
  NX_SchemaTable* table = RS_SchemaTableForId(status, AP_DefineDeviceSchema(), kTfrStateTable);
  return table ? RS_RsForTable(status, PTH_PdaDbPath(), table, kRecIdField) : nullptr;
}

NX_String ProgramVersion() {
  return NX_VersionInfo().ProductVersion();
}

// A new record id of the device; -1 with the status failed when none can be taken.
int32_t TakeRecId(NX_Status& status) {
  AP_ControlRecord* control = AP_ControlRecord::Current();
  if (!control) {
    status.SetDescription("The Control record is not open.");
    return -1;
  }
  const int32_t recId = control->NextRecId(status);
  // A negative id under a good status is made a failure here, so callers can rely on -1 always
  // coming with a failed status.
  if (status.IsGood() && recId < 0) {
    status.SetDescriptionF("The Control record gave the record id %d.", recId);
  }
  return status.Failed() ? -1 : recId;
}

}  // namespace

bool TfrStateClient::Load(NX_Status& status) {
  NX_Ptr<NX_Recordset> set = DeviceStateRs(status);
  NX_String text;
  bool found = false;
  if (!set || !TfrStateRecordText(status, *set, text, &found)) return false;
  // No record yet is not an error: the fields are set as if the last transfer had run to its end,
  // with all four step flags true. Nothing is written to the database here.
  if (!found) {
    PrevSyncCompletedOk = true;
    SyncType = kSyncType;
    SyncTime.SetSeconds(0);
    CompanyRecId_Pda = 0;
    PdaToUsrStarted = PdaToUsrPrepared = UsrToPdaReceived = UsrToPdaDeserialized = true;
    AppVersion = ProgramVersion();
    return true;
  }
  FromString(text);
  return true;
}

bool TfrStateClient::Save(NX_Status& status) {
  NX_Ptr<NX_Recordset> set = DeviceStateRs(status);
  if (!set) return false;
  // Whatever version Load read is replaced, so the stored text names the program that wrote it
  // last.
  AppVersion = ProgramVersion();
  return TfrStateRecordStore(status, *set, ToString(), TakeRecId);
}

// The new record id serves as the SyncTime, so it is a sequence number and not a clock time: id
// 5001 is stored as 5001 seconds. It is taken first, so a failure there leaves the fields as they
// were, while a failed Save leaves them already changed. CompanyRecId_Pda is kept.
bool TfrStateClient::StartTransfer(NX_Status& status) {
  const int32_t syncTime = TakeRecId(status);
  if (syncTime < 0) return false;
  PrevSyncCompletedOk = true;
  SyncType = kSyncType;
  SyncTime.SetSeconds(syncTime);
  PdaToUsrStarted = PdaToUsrPrepared = UsrToPdaReceived = UsrToPdaDeserialized = false;
  return Save(status);
}
