// Deleting the Palm databases, and the received transfer file parked in AP_TFRDATA records.
#include "Conduit/AP_PalmDbSet.h"

#include <algorithm>
#include <vector>

#include "Conduit/AP_AccessPda.h"
#include "Conduit/ConduitPaths.h"
#include "Conduit/NX_DbPalm.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"

bool AP_RemoveFile(NX_Status& status, const NX_Path& path) {
  if (PTH_RemoveFile(path)) return true;
  status.SetDescriptionF("Unable to remove file '%s'.", path.CStr());
  return false;
}

bool AP_PalmDbSet::DeleteAll(NX_Status& status, const char* user) {
  const NX_Path shadow = PTH_HotSyncUserDb(status, user);
  if (status.Failed()) return false;
  for (NX_SchemaTable* table = m_schema.GetFirstTable(); table; table = table->GetNext()) {
    NX_PalmTable palm(table);
    if (!palm.DeleteDb(status)) return false;
  }
  return AP_RemoveFile(status, shadow);
}

bool AP_PalmDbSet::EmptyShadowTfrData(NX_Status& status, const NX_Path& shadow) {
  NX_SchemaTable* table = RS_SchemaTableForId(status, UsrSchema, tfr::kTfrDataTable);
  if (!table) return false;
  NX_Ptr<NX_Recordset> set = RS_RsForTable(status, shadow, table, -1);
  return set && set->DeleteAll(status);
}

bool AP_PalmDbSet::WriteUsrToPda(NX_Status& status, const char* user) {
  const NX_Path shadow = PTH_HotSyncUserDb(status, user);
  NX_SchemaTable* pdaTable = RS_SchemaTableForId(status, m_schema, tfr::kTfrDataTable);
  NX_SchemaTable* usrTable = RS_SchemaTableForId(status, UsrSchema, tfr::kTfrDataTable);
  if (!pdaTable || !usrTable) return false;
  if (!m_source) {
    status.SetDescription("There is no received UsrToPda file to write to the device.");
    return false;
  }
  // The shadow's rows are scratch, emptied before and after: its changes reach the file in one
  // commit at the end rather than each with its own flushes, the database held open meanwhile
  // (it would commit each time its last table closed). A run stopped half way leaves rows that
  // the next run's emptying removes.
  NX_DbCacheUse use(0);
  const NX_Ptr<NX_DbFile> held = OpenSharedDatabase(status, shadow, true);
  return held && WriteUsrToPdaIn(status, shadow, pdaTable, usrTable) && use.End(status);
}

bool AP_PalmDbSet::WriteUsrToPdaIn(NX_Status& status, const NX_Path& shadow,
                                   NX_SchemaTable* pdaTable, NX_SchemaTable* usrTable) {
  // The records of an earlier transfer have been merged (a HotSync is refused while parked
  // data wait); rows of an interrupted run must not reach the index.
  {
    NX_PalmTable old(pdaTable);
    if (!old.DeleteDb(status) || !EmptyShadowTfrData(status, shadow)) return false;
  }
  const int64_t size = m_source->Length();
  if (size < 0) {
    status.SetDescriptionF("Unable to read the size of '%s'.", m_source->Path().CStr());
    return false;
  }
  if (size == 0) {
    LogPrintf("There is no UsrToPda data to send to device.");
    return true;
  }
  LogPrintf("Writing UsrToPda to device AP_TFRDATA records - bytes = %ld.",
            static_cast<long>(size));
  NX_PalmTable palm(pdaTable);
  if (!palm.Open(status)) return false;
  {
    NX_Ptr<NX_Recordset> pieces = RS_RsForTable(status, shadow, usrTable, usrTable->GetId() + 1);
    ControlTableRs control(UsrSchema);
    if (!pieces || !control.Open(status, shadow)) return false;
    std::vector<uint8_t> bytes;
    while (!m_source->IsEOF()) {
      const auto piece = static_cast<int32_t>(
          std::min<int64_t>(m_source->Length() - m_source->Tell(), AP_TFRDATA_PIECE_SIZE));
      if (piece <= 0) break;
      bytes.resize(static_cast<size_t>(piece));
      if (m_source->Read(status, bytes.data(), piece) != piece) {
        if (status.IsGood()) status.SetDescriptionF("Unable to read '%s'.", m_source->Path().CStr());
        return false;
      }
      const int32_t recId = control.NextRecId(status);
      if (recId < 0) return false;
      pieces->AddNew(status);
      NX_Record* shadowRecord = status.IsGood() ? pieces->GetRecord() : nullptr;
      if (!shadowRecord) return false;
      pieces->FieldById(usrTable->GetId() + 1)->SetI32(recId);
      pieces->FieldById(usrTable->GetId() + 2)->SetI32(0);
      pieces->FieldById(usrTable->GetId() + 3)->SetBlob(bytes.data(), piece);
      NX_Record device;
      AP_AccessPda::ToDeviceRecord(*pdaTable, device, *shadowRecord);
      const int32_t palmId = palm.InsertRecord(status, device, true);
      if (palmId == 0) return false;
      pieces->FieldById(usrTable->GetId() + 2)->SetI32(palmId);
      if (!pieces->Update(status)) return false;
    }
  }
  if (!palm.MirrorIndexes(status, usrTable, shadow, usrTable->GetId() + 2)) return false;
  return EmptyShadowTfrData(status, shadow);
}
