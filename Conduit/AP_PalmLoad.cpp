// The direct road's load: the record limits, every table written to the Palm, and the
// UserConfig merge.
#include <algorithm>
#include <bit>
#include <map>

#include "Conduit/AP_PalmLoader.h"
#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_Log.h"
#include "Conduit/ConduitMessages.h"
#include "NX_Common_V1/NX_RecordCodec.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "platform/palm/syncmgr.h"
#include "sync/TfrFormat.h"

namespace {

// Brings the Palm into line with the user database once the direct road has prepared both.
// CheckRecordLimits refuses oversized tables, UsrToPda walks the device and user schemas in step
// and hands each pair to UsrToPdaTable, and MergeUserConfig then treats the single UserConfig row,
// which needs a merge in both directions. The user database keeps the account: a row's slot id
// names its Palm record and its sync flags say what is still to be sent. Slot ids and cleared
// flags are therefore stored only after the Palm call has succeeded, and the Palm indexes are
// rebuilt from the user table after that.
constexpr int32_t kUserConfig = 300;
constexpr int32_t kPdaSlotId = 302;
constexpr int32_t kSyncFlags = 304;
// The first record id a device hands out.
constexpr int32_t kFirstDeviceRecId = 0x40000000;
constexpr int32_t kLastDirectSync = 319;
constexpr int32_t kPostProcReq = 320;

// The change flags of UserConfig, each with the fields it governs.
struct Governed {
  int32_t flag;
  // A flag that governs one field has 0 in the second place.
  int32_t fields[2];
};
// For example, flag 350 governs fields 349 and 353, while flag 357 governs 356 alone.
constexpr Governed kGoverned[] = {{350, {349, 353}}, {357, {356, 0}}, {373, {372, 375}},
                                  {379, {378, 0}},   {382, {381, 384}}, {388, {387, 0}},
                                  {448, {447, 450}}, {454, {453, 0}}};

bool IsChangeFlag(int32_t id) {
  return std::any_of(std::begin(kGoverned), std::end(kGoverned),
                     [&](const Governed& g) { return g.flag == id; });
}

// The flag that governs a field; 0 for none.
int32_t FlagOf(int32_t id) {
  // FlagOf(353) gives 350 and FlagOf(306) gives 0. The id passed in must not be 0, because 0 would
  // match the filler of a one-field entry.
  for (const Governed& g : kGoverned) {
    if (g.fields[0] == id || g.fields[1] == id) return g.flag;
  }
  return 0;
}

// Fields the merge leaves alone on both sides.
bool LeftAlone(int32_t id) {
  // Field 306 is not in this range, so it does take part in the merge. So does 319, which
  // MergeUserConfig overwrites afterwards.
  return (id >= 301 && id <= 305) || id == 307 || id == kPostProcReq;
}

bool SkippedByLoad(int32_t tableId) {
  // UserConfig is left to MergeUserConfig; the other tables named here are not copied, and their
  // Palm tables are not opened by the walk.
  return tableId == kUserConfig || tableId == tfr::kDbCheckTable ||
         tableId == tfr::kTfrStateTable || tableId == tfr::kTfrDataTable ||
         tableId == tfr::kInvAdjustmentTable || tableId == tfr::kInvAdjustmentLineTable;
}

int32_t I32(NX_Recordset& set, int32_t fieldId) {
  const NX_FieldValue* value = set.FieldById(fieldId);
  // A field the table lacks reads as 0, which means no slot or no flags to the callers.
  return value ? value->GetI32() : 0;
}

}  // namespace

bool AP_PalmLoader::CheckRecordLimits(NX_Status& status) {
  for (NX_SchemaTable* table = UsrSchema.GetFirstTable(); table; table = table->GetNext()) {
    NX_Ptr<NX_Recordset> set = RS_RsForTable(status, m_userDbPath, table, -1);
    if (!set) return false;
    const int32_t count = set->GetCount(status);
    if (status.Failed()) return false;
    // Only a table over the limit is walked row by row, since deletions can only lower the count.
    if (count <= AP_PALM_RECORD_LIMIT) continue;
    int32_t deleted = 0;
    const int32_t flagsId = table->GetId() + 4;
    for (set->MoveFirst(status); status.IsGood() && !set->IsBOF() && !set->IsEOF();
         set->MoveNext(status)) {
      if (I32(*set, flagsId) & tfr::kDeleteOnDevice) ++deleted;
    }
    if (status.Failed()) return false;
    // Rows due for deletion will not stay on the Palm. With the 15000 of the log text, 15200 rows
    // with 300 deletions leave 14900 and pass; with 100 deletions 15100 remain and the load is
    // refused.
    const int32_t remaining = count - deleted;
    LogPrintf("Table '%s' has %d records after %d HST_DEL records deducted.", table->GetName(),
              static_cast<int>(remaining), static_cast<int>(deleted));
    if (remaining > AP_PALM_RECORD_LIMIT) {
      LogPrintf("Table still exceeds 15000 record limit.");
      AP_FailWithMessage(status, "ERR_PALM_REC_COUNT_LIMIT",
               {{"table", table->GetName()}, {"recs", remaining}});
      return false;
    }
  }
  return true;
}

bool AP_PalmLoader::UsrToPda(NX_Status& status) {
  NX_SchemaTable* user = UsrSchema.GetFirstTable();
  for (NX_SchemaTable* device = PdaSchema.GetFirstTable(); device && user;
       device = device->GetNext(), user = user->GetNext()) {
    // Both lists must hold the same tables in the same order, as the two pointers advance
    // together. A differing id stops the load before rows go into the wrong table.
    if (device->GetId() != user->GetId()) {
      status.SetDescriptionF("The device and user schemas differ at table %d.",
                             static_cast<int>(device->GetId()));
      return false;
    }
    if (SkippedByLoad(device->GetId())) continue;
    if (!UsrToPdaTable(status, *device, *user)) return false;
  }
  // Closes the table the last UsrToPdaTable call left open in m_access.
  m_access.CloseTable();
  return true;
}

// Sends one table's outstanding rows: deletes, inserts or rewrites by flag, and leaves rows
// without such a flag alone. The control table has its own path, as its single Palm record is
// built field by field.
bool AP_PalmLoader::UsrToPdaTable(NX_Status& status, NX_SchemaTable& deviceTable,
                                  NX_SchemaTable& userTable) {
  NX_Ptr<NX_PalmTable> palm = m_access.OpenTable(status, &deviceTable, true);
  if (!palm) return false;
  NX_Ptr<NX_Recordset> set = RS_RsForTable(status, m_userDbPath, &userTable, -1);
  if (!set) return false;
  const int32_t tableId = userTable.GetId();
  // By name where the table has them: not every table keeps them at its id + 2 and + 4
  // (CompanyData's Pda_SlotId is 1703).
  const NX_SchemaField* slotField = userTable.FindFieldByName("Pda_SlotId");
  const NX_SchemaField* flagsField = userTable.FindFieldByName("SyncFlags");
  const int32_t slotId = slotField ? slotField->GetId() : tableId + 2;
  const int32_t flagsId = flagsField ? flagsField->GetId() : tableId + 4;
  // Records whether any row was deleted, inserted or rewritten; without that the index step at the
  // end is skipped.
  bool handled = false;
  if (tableId == tfr::kControlTable) {
    if (set->GetCount(status) == 0) return status.IsGood();
    set->MoveFirst(status);
    // A slot id means the Palm already has its control record, which is then left as it is.
    if (status.Failed() || I32(*set, slotId) != 0) return status.IsGood();
    NX_Record control;
    auto put = [&](int32_t id, int32_t value) {
      // Fields the device schema does not have are passed over.
      if (const NX_SchemaField* field = deviceTable.FindFieldById(id)) {
        control.FieldByDef(field, true)->SetI32(value);
      }
    };
    put(101, I32(*set, 101));
    // The Palm application takes the ids of its new records from here: never below the device
    // range, or they would collide with the desktop's (a new user database holds 0).
    put(103, std::max(I32(*set, 104), kFirstDeviceRecId));
    for (int32_t calc = 167; calc <= 170; ++calc) {
      control.FieldByDef(deviceTable.FindFieldById(calc), true)->SetBool(true);
    }
    const int32_t id = m_access.RecordInsert(status, deviceTable, control);
    if (id == 0) return false;
    set->FieldById(slotId)->SetI32(id);
    if (!set->Update(status)) return false;
    // The set is let go once the slot id is stored; the index step is given the table and the path
    // instead.
    set = nullptr;
    return PdaTableUpdateIndexes(status, *palm, &userTable, m_userDbPath);
  }
  // The loop header does not advance. A deletion already leaves the set on the next row, and the
  // other cases reach MoveNext at the bottom.
  for (set->MoveFirst(status); status.IsGood() && !set->IsBOF() && !set->IsEOF();) {
    int32_t flags = I32(*set, flagsId);
    const int32_t slot = I32(*set, slotId);
    const int32_t bits = flags & (tfr::kNewForDevice | tfr::kChangedForDevice | tfr::kDeleteOnDevice);
    // New, changed and deleted exclude one another, so more than one bit is a conflict that the
    // slot id settles. New with changed becomes new when the slot is 0, and changed when the slot
    // is, say, 57.
    if (std::popcount(static_cast<uint32_t>(bits)) > 1) {
      LogPrintf("Flags missmatch in Usr->Pda. Table = %s,  RecId = %d,  SlotId = %d,  Flags = %d",
                userTable.GetName(), static_cast<int>(I32(*set, tableId + 1)),
                static_cast<int>(slot), static_cast<int>(flags));
      flags = AP_SetClearFlags(flags, 0, slot == 0 ? tfr::kChangedForDevice : tfr::kNewForDevice);
      set->FieldById(flagsId)->SetI32(flags);
      if (!set->Update(status)) return false;
    }
    // Deletion is tested first, so a row that still carries another bit beside it is removed and
    // not sent.
    if (flags & tfr::kDeleteOnDevice) {
      if (slot != 0) {
        if (!m_access.RecordDelete(status, slot)) {
          // The description is copied before the status is rewritten with the table's name in
          // front.
          const NX_String failure = status.Description();
          status.SetDescriptionF("<%s> %s", userTable.GetName(), failure.c_str());
          return false;
        }
      } else {
        LogPrintf("*** Usr db had record HST_DEL but slotid==0 in table '%s' - will remove record "
                  "from Usr db and keep going.***",
                  userTable.GetName());
      }
      // The set then stands on the record that followed.
      if (!set->Delete(status)) return false;
      handled = true;
      continue;
    }
    // A record changed for the device that the Palm never received goes as a new one: a
    // rewrite of record id 0 would add a record nothing refers to.
    if (flags & tfr::kNewForDevice || (flags & tfr::kChangedForDevice && slot == 0)) {
      const int32_t id = m_access.RecordInsert(status, deviceTable, *set->GetRecord());
      // Record id 0 means the insert failed; returning here leaves the row without a slot id and
      // with its flags still set.
      if (id == 0) return false;
      set->FieldById(slotId)->SetI32(id);
      set->FieldById(flagsId)->SetI32(
          AP_SetClearFlags(flags, 0, tfr::kNewForDevice | tfr::kChangedForDevice));
      if (!set->Update(status)) return false;
      handled = true;
    } else if (flags & tfr::kChangedForDevice) {
      // The Palm record keeps its id, so only the flag has to be cleared in the user row.
      if (!m_access.UpdateFromUser(status, deviceTable, slot, *set->GetRecord())) return false;
      set->FieldById(flagsId)->SetI32(AP_SetClearFlags(flags, 0, tfr::kChangedForDevice));
      if (!set->Update(status)) return false;
      handled = true;
    }
    set->MoveNext(status);
  }
  if (status.Failed()) return false;
  set = nullptr;
  return !handled || PdaTableUpdateIndexes(status, *palm, &userTable, m_userDbPath);
}

// Merges the two UserConfig records in memory, in both directions; MergeUserConfig stores them
// afterwards.
void AP_PalmLoader::MergeUserConfigFields(NX_Record& palm, NX_Record& user) {
  NX_SchemaTable* userTable = UsrSchema.FindTableById(kUserConfig);
  NX_SchemaTable* deviceTable = PdaSchema.FindTableById(kUserConfig);
  // The flags as the user record holds them before the walk clears them.
  std::map<int32_t, bool> changed;
  // The walk clears flags as it meets them. In id order, 350 is cleared after 349 but before 353,
  // so reading it in place would give its two fields different answers.
  for (const Governed& g : kGoverned) {
    const NX_FieldValue* flag = user.FieldById(g.flag, false);
    changed[g.flag] = flag && flag->GetBool();
  }
  for (NX_SchemaField* field = userTable->GetFirstField(); field; field = field->GetNext()) {
    const int32_t id = field->GetId();
    if (LeftAlone(id)) continue;
    NX_FieldValue* mine = user.FieldByDef(field, true);
    // The flag is cleared in the user record only; the Palm record's copy is not touched here.
    if (IsChangeFlag(id)) {
      mine->SetBool(false);
      continue;
    }
    const NX_SchemaField* deviceField = deviceTable->FindFieldById(id);
    // A field unknown to the device keeps the user's value.
    if (!deviceField) continue;
    NX_FieldValue* theirs = palm.FieldByDef(deviceField, true);
    const int32_t flag = FlagOf(id);
    // With flag 350 unset and no reload, 349 goes from the Palm to the user record; with the flag
    // set, or on a reload, it goes the other way. Ungoverned fields such as 306 go to the Palm
    // each time.
    if (flag != 0 && !changed[flag] && !m_reload) {
      // The device keeps its own numbering and layouts.
      mine->Assign(*theirs);
    } else {
      theirs->Assign(*mine);
    }
  }
}

// Works in three stages: make sure the user database has a row, make sure the Palm has a record
// for it, then read that record back, merge and store both sides.
bool AP_PalmLoader::MergeUserConfig(NX_Status& status, int32_t startTime) {
  NX_SchemaTable* device = PdaSchema.FindTableById(kUserConfig);
  NX_SchemaTable* userTable = UsrSchema.FindTableById(kUserConfig);
  NX_Ptr<NX_PalmTable> palm = m_access.OpenTable(status, device, true);
  if (!palm) return false;
  NX_Ptr<NX_Recordset> set = RS_RsForTable(status, m_userDbPath, userTable, -1);
  if (!set) return false;
  // A user database without a UserConfig row gets one with a fresh RecId, so the steps below have
  // a row to stand on.
  if (set->GetCount(status) == 0) {
    ControlTableRs control(UsrSchema);
    const int32_t recId = control.Open(status, m_userDbPath) ? control.NextRecId(status) : -1;
    if (recId < 0) return false;
    set->AddNew(status);
    set->FieldById(kUserConfig + 1)->SetI32(recId);
    if (!set->Update(status)) return false;
  }
  set->MoveFirst(status);
  if (status.Failed()) return false;
  if (I32(*set, kPdaSlotId) == 0) {
    // A Palm record made from the admin row, without the user's own and the change fields.
    NX_Record fromAdmin;
    for (NX_SchemaField* field = device->GetFirstField(); field; field = field->GetNext()) {
      const int32_t id = field->GetId();
      const NX_FieldValue* value = m_admin.FieldById(id);
      // Field 305 is not excluded, so the name does come from the admin row here, although the
      // later merge leaves it alone.
      if ((id >= 301 && id <= 304) || id == 307 || id == kPostProcReq || IsChangeFlag(id) || !value) {
        continue;
      }
      fromAdmin.FieldByDef(field, true)->Assign(*value);
    }
    // The user record's own RecId: the mirrored RecId index names the record by it.
    if (const NX_SchemaField* recId = device->FindFieldById(kUserConfig + 1)) {
      fromAdmin.FieldByDef(recId, true)->SetI32(I32(*set, kUserConfig + 1));
    }
    const int32_t id = m_access.RecordInsert(status, *device, fromAdmin);
    if (id == 0) return false;
    set->FieldById(kPdaSlotId)->SetI32(id);
    set->FieldById(kSyncFlags)->SetI32(0);
    if (!set->Update(status)) return false;
    // Indexes are updated only when a record was inserted; the rewrite further down keeps the same
    // record id.
    if (!PdaTableUpdateIndexes(status, *palm, userTable, m_userDbPath)) return false;
  }
  // Read again because the block above may just have stored a new id.
  const int32_t slot = I32(*set, kPdaSlotId);
  std::vector<uint8_t> bytes;
  NX_Record palmRecord;
  NX_ByteReader reader(bytes.data(), 0);
  int32_t result = ReadWhole(palm->Table()->Handle(), static_cast<uint32_t>(slot), bytes);
  // The reader is made anew because ReadWhole fills the vector, and the first reader covered no
  // bytes.
  reader = NX_ByteReader(bytes.data(), bytes.size());
  // A failed read and bytes that cannot be decoded end the same way, so the logged code may be
  // that of a successful read.
  if (result != SYNC_OK || !RecordDeserialize(*device, palmRecord, reader)) {
    LogPrintf("SyncReadRecordById(UserConfig %ld) gave [0x%lx].", static_cast<long>(slot),
              static_cast<unsigned long>(static_cast<uint32_t>(result)));
    AP_FailWithMessage(status, "ERR_SYNC_READ_REC");
    return false;
  }
  // This points at the set's current row, so the merge changes the row itself and the final Update
  // stores it.
  NX_Record* user = set->GetRecord();
  MergeUserConfigFields(palmRecord, *user);
  palmRecord.FieldByDef(device->FindFieldById(kPostProcReq), true)->SetI32(1);
  // Has to follow the merge, which has just copied the user's earlier value of 319 to the Palm
  // record.
  palmRecord.FieldByDef(device->FindFieldById(kLastDirectSync), true)->SetI32(startTime);
  set->FieldById(kLastDirectSync)->SetI32(startTime);
  // The Palm is written first. If that fails, the user row is not saved and the change flags
  // cleared in memory remain set in the database.
  if (!m_access.RecordUpdate(status, *device, slot, palmRecord, true)) return false;
  set->FieldById(kSyncFlags)->SetI32(0);
  return set->Update(status);
}
