// Device records written one by one, and the index records rebuilt per table.
#include "Conduit/AP_AccessPda.h"

#include <cstring>

#include "NX_Common_V1/NX_Log.h"
#include "Conduit/ConduitMessages.h"
#include "NX_Common_V1/NX_RecordCodec.h"
#include "sync/TfrFormat.h"

namespace {

// The largest record the Sync Manager takes.
constexpr size_t kMaxRecordLength = 65535;

// The table may be null and is then logged with an empty name. The result passes through uint32_t
// first, so a negative code prints as eight hex digits even where long has 64 bits: -1 gives
// 0xffffffff.
void LogSyncFailure(const char* call, const NX_SchemaTable* table, int32_t result) {
  LogPrintf("%s(%s) - failed with result [0x%lx].", call, table ? table->GetName() : "",
            static_cast<unsigned long>(static_cast<uint32_t>(result)));
}

}  // namespace

NX_Ptr<NX_PalmTable> AP_AccessPda::OpenTable(NX_Status& status, NX_SchemaTable* deviceTable,
                                             bool create) {
  // The old table goes first, and the members are set only after Open succeeds. A failed open
  // therefore leaves handle 0, which Encode refuses, rather than the previous table's handle.
  CloseTable();
  NX_Ptr<NX_PalmTable> table(new NX_PalmTable(deviceTable));
  if (!table->Open(status, create)) return NX_Ptr<NX_PalmTable>();
  m_table = table;
  m_handle = table->Table()->Handle();
  return table;
}

void AP_AccessPda::CloseTable() {
  m_table = nullptr;
  m_handle = 0;
}

bool AP_AccessPda::ToDeviceRecord(const NX_SchemaTable& deviceTable, NX_Record& device,
                                  NX_Record& user) {
  // For table 1900 this is field 1904. The loop also checks the field's name, so a table with some
  // other field at that id has it copied like the rest.
  const int32_t syncFlagsId = deviceTable.GetId() + 4;
  bool newOnDevice = false;
  for (NX_SchemaField* field = deviceTable.GetFirstField(); field; field = field->GetNext()) {
    NX_FieldValue* target = device.FieldByDef(field, true);
    if (!target) continue;
    const NX_FieldValue* source = user.FieldById(field->GetId(), false);
    if (field->GetId() == syncFlagsId && std::strcmp(field->GetName(), "SyncFlags") == 0) {
      // No other flag of the user record is carried over: 0x81 becomes 0x10, 0x01 becomes 0, and a
      // missing source field gives 0. The continue below keeps the plain copy from overwriting
      // this value.
      newOnDevice = source && (source->GetI32() & tfr::kKeptOpen);
      target->SetI32(newOnDevice ? tfr::kNewOnDevice : 0);
      continue;
    }
    if (source) {
      target->Assign(*source);
    } else {
      target->SetDefault();
    }
  }
  return newOnDevice;
}

// Leaves the encoded record in m_bytes, where Write picks it up, so it must succeed before each
// Write. The layout comes from the table opened last, not from the deviceTable the callers pass;
// the two have to be the same table.
bool AP_AccessPda::Encode(NX_Status& status, NX_Record& device) {
  const NX_SchemaTable* table = m_table ? m_table->GetSchemaTable() : nullptr;
  if (!table || m_handle == 0) {
    status.SetDescription("No PDA table is open for writing records.");
    return false;
  }
  // A negative size is refused like one that is too large; 65535 bytes still pass, 65536 do not.
  const int32_t size = RecordSerializedSize(*table, device);
  if (size < 0 || static_cast<size_t>(size) > kMaxRecordLength) {
    status.SetDescriptionF("A record of %ld bytes does not fit a PDA record of table '%s'.",
                           static_cast<long>(size), table->GetName());
    return false;
  }
  // The buffer is reused from record to record, and its size is the length that Write hands over,
  // so it must match this record exactly.
  m_bytes.resize(static_cast<size_t>(size));
  NX_ByteWriter out(m_bytes.data(), m_bytes.size());
  if (!RecordSerialize(*table, device, out)) {
    status.SetDescriptionF("A record of table '%s' could not be encoded.", table->GetName());
    return false;
  }
  return true;
}

// A palmId of 0 asks for a new record, whose id comes back in the block. The block points into
// m_bytes, which must stay unchanged during the call. On failure, *written is not touched.
bool AP_AccessPda::Write(uint32_t palmId, bool modified, uint32_t* written) {
  m_block = SyncRecordBlock{m_handle,
                            palmId,
                            0,
                            static_cast<uint8_t>(modified ? SYNC_REC_MODIFIED : 0),
                            m_bytes.data(),
                            static_cast<uint32_t>(m_bytes.size()),
                            0};
  const int32_t result = SyncWriteRec(&m_block);
  if (result != SYNC_OK) {
    LogSyncFailure("SyncWriteRec", m_table->GetSchemaTable(), result);
    return false;
  }
  *written = m_block.recordId;
  return true;
}

int32_t AP_AccessPda::RecordInsert(NX_Status& status, const NX_SchemaTable& deviceTable,
                                   NX_Record& user) {
  NX_Record device;
  const bool modified = ToDeviceRecord(deviceTable, device, user);
  uint32_t id = 0;
  if (!Encode(status, device)) return 0;
  // Encode has already described its own failure in the status; only a failed write gets the
  // message row.
  if (!Write(0, modified, &id)) {
    AP_FailWithMessage(status, "ERR_PDA_INS_REC");
    return 0;
  }
  return static_cast<int32_t>(id);
}

bool AP_AccessPda::RecordUpdate(NX_Status& status, const NX_SchemaTable& deviceTable,
                                int32_t palmId, NX_Record& device, bool clean) {
  uint32_t id = 0;
  if (!Encode(status, device)) return false;
  // The id handed back is dropped, as the caller already knows the record by palmId.
  if (!Write(static_cast<uint32_t>(palmId), !clean, &id)) {
    AP_FailWithMessage(status, "ERR_PDA_UPD_REC",
             {{"table", deviceTable.GetName()}, {"slot", static_cast<int64_t>(palmId)}});
    return false;
  }
  return true;
}

bool AP_AccessPda::UpdateFromUser(NX_Status& status, const NX_SchemaTable& deviceTable,
                                  int32_t palmId, NX_Record& user) {
  NX_Record device;
  // The answer is ignored on purpose: a kept-open record still gets 0x10 in its SyncFlags field,
  // but not the modified attribute.
  ToDeviceRecord(deviceTable, device, user);
  return RecordUpdate(status, deviceTable, palmId, device, true);
}

bool AP_AccessPda::RecordDelete(NX_Status& status, int32_t palmId) {
  // A delete needs only the handle and the id, so nothing is encoded.
  m_block = SyncRecordBlock{m_handle, static_cast<uint32_t>(palmId), 0, 0, nullptr, 0, 0};
  const int32_t result = SyncDeleteRec(&m_block);
  if (result != SYNC_OK) {
    LogSyncFailure("SyncDeleteRec", m_table ? m_table->GetSchemaTable() : nullptr, result);
    AP_FailWithMessage(status, "ERR_PDA_DEL_REC", {{"rec", static_cast<int64_t>(palmId)}});
    return false;
  }
  return true;
}

bool PdaTableUpdateIndexes(NX_Status& status, NX_PalmTable& palm, NX_SchemaTable* userTable,
                           const NX_Path& userDbPath) {
  const NX_SchemaField* slot = userTable ? userTable->FindFieldByName("Pda_SlotId") : nullptr;
  // Collects the technical reason for the log, while the caller's status receives only the message
  // row. On success that status is left as it came.
  NX_Status detail;
  if (!slot) {
    detail.SetDescriptionF("Table '%s' has no field Pda_SlotId.",
                           userTable ? userTable->GetName() : "");
  } else {
    palm.MirrorIndexes(detail, userTable, userDbPath, slot->GetId());
  }
  if (detail.IsGood()) return true;
  LogPrintf("PdaTableUpdateIndexes: %s", detail.Description().c_str());
  AP_FailWithMessage(status, "ERR_PDA_UPD_IDX");
  return false;
}
