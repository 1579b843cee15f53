// Writing the user-to-device transfer file, and preparing a user database for a full resend.
#include "sync/UsrToPdaTfr.h"

#include <climits>
#include <cstring>
#include <memory>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_DbTableKept.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_RecordCodec.h"
#include "NX_Common_V1/NX_Registry.h"
#include "datamodel/DbPaths.h"
#include "sync/CombinedRefs.h"
#include "sync/desktop/TfrRecords.h"

namespace {

using tfr::Visit;

constexpr int32_t kInitialBuffer = 1000;
constexpr int32_t kBufferSlack = 50;

// UserConfig fields a transfer sets.
constexpr int32_t kLastSyncDateTime = 319;
constexpr int32_t kAddrLocal = 466;
constexpr int32_t kAddrRemote = 467;
constexpr int32_t kAddrPort = 468;
// The changed flags of the user's numbers and layouts: the values reach the device with this
// transfer.
constexpr int32_t kChangedFlags[] = {350, 373, 382, 448, 357, 379, 388, 454};

// Tables a refresh leaves alone.
bool SkippedByRefresh(int32_t tableId) {
  return tableId == tfr::kTfrStateTable || tableId == tfr::kTfrDataTable ||
         tableId == tfr::kDbCheckTable || tableId == tfr::kInvAdjustmentTable ||
         tableId == tfr::kInvAdjustmentLineTable;
}

// Tables a transfer file never carries.
bool SkippedByTransfer(int32_t tableId) {
  return tableId == tfr::kControlTable || tableId == tfr::kTfrStateTable ||
         tableId == tfr::kTfrDataTable || tableId == tfr::kDbCheckTable;
}

// The record's value of a field of its table, created when missing; null when the table has
// no such field.
NX_FieldValue* Value(NX_Record& record, const NX_SchemaTable& table, int32_t fieldId) {
  const NX_SchemaField* field = table.FindFieldById(fieldId);
  return field ? record.FieldByDef(field, true) : nullptr;
}

// Whether a record goes into the file: every UserConfig record, and any other that is new,
// changed or deleted for the device.
bool Travels(bool userConfig, int32_t flags) {
  return userConfig ||
         (flags & (tfr::kNewForDevice | tfr::kChangedForDevice | tfr::kDeleteOnDevice)) != 0;
}

// Walks the tables both schemas list, in their common order, calling body(usrTable, pdaTable)
// for each one that skip passes; the schemas must list the same tables.
template <typename Skip, typename Body>
bool ForEachTablePair(NX_Status& status, const NX_Schema& usrSchema, const NX_Schema& pdaSchema,
                      Skip skip, Body body) {
  NX_SchemaTable* usrTable = usrSchema.GetFirstTable();
  NX_SchemaTable* pdaTable = pdaSchema.GetFirstTable();
  for (; usrTable && pdaTable && status.IsGood();
       usrTable = usrTable->GetNext(), pdaTable = pdaTable->GetNext()) {
    if (usrTable->GetId() != pdaTable->GetId()) {
      status.SetDescriptionF(
          "*** Usr->Pda table mismatch; usr<%d> pda<%d>.  Please advise Tovalo Support of the "
          "circumstances of this error ***",
          static_cast<int>(usrTable->GetId()), static_cast<int>(pdaTable->GetId()));
      return false;
    }
    if (!skip(usrTable->GetId())) body(*usrTable, *pdaTable);
  }
  return status.IsGood();
}

}  // namespace

UsrToPdaTfr::UsrToPdaTfr(const NX_Schema& usrSchema, const NX_Schema& pdaSchema,
                         const NX_Path& usrDbPath, TfrSink* sink)
    : m_usrSchema(usrSchema), m_pdaSchema(pdaSchema), m_usrDbPath(usrDbPath), m_sink(sink) {}

bool UsrToPdaTfr::SyncUsrToPda(NX_Status& status) {
  return WriteRecords(status) && SettleRecords(status);
}

bool UsrToPdaTfr::WriteRecords(NX_Status& status) {
  LogPrintf("SyncUsrToPda() using db: '%s'", m_usrDbPath.CStr());
  if (!m_sink) {
    status.SetDescription("SyncUsrToPda() was given no transfer file to write.");
    return false;
  }
  if (!ReadAddresses(status)) return false;
  m_now = NX_Date::NowSeconds();
  m_buffer.Reserve(kInitialBuffer, false);
  m_writtenTables.clear();
  m_written = true;
  // Most tables of a user database hold nothing to send: a table the open database is known
  // to hold no records of is passed over without opening it.
  const NX_Ptr<NX_DbFile> db = FindOpenDatabase(m_usrDbPath);
  return ForEachTablePair(status, m_usrSchema, m_pdaSchema, SkippedByTransfer,
                          [&](NX_SchemaTable& usrTable, NX_SchemaTable& pdaTable) {
                            if (db && NX_DbFileTableKeptEmpty(*db, &usrTable)) return;
                            WriteTable(status, usrTable, pdaTable);
                          });
}

bool UsrToPdaTfr::SettleRecords(NX_Status& status) {
  if (!m_written) {
    return ForEachTablePair(status, m_usrSchema, m_pdaSchema, SkippedByTransfer,
                            [&](NX_SchemaTable& usrTable, NX_SchemaTable&) {
                              NX_Ptr<NX_Recordset> set =
                                  tfr::OpenTable(status, m_usrDbPath, usrTable);
                              if (set) SettleTable(status, usrTable, *set);
                            });
  }
  // The record sets the file was written from, each on the record its walk ended on: that
  // record is read again, the walk having changed the cursor's copy of a UserConfig record.
  std::vector<WrittenTable> tables = std::move(m_writtenTables);
  m_writtenTables.clear();
  m_written = false;
  for (WrittenTable& table : tables) {
    if (!status.IsGood()) break;
    table.set->Refresh(status);
    if (status.IsGood()) SettleTable(status, *table.usrTable, *table.set);
  }
  return status.IsGood();
}

bool UsrToPdaTfr::ReadAddresses(NX_Status& status) {
  const NX_Registry registry(PTH_kProductKey);
  m_localAddr = registry.GetString(status, "Server_HostLocalAddr", "");
  if (status.IsGood()) m_remoteAddr = registry.GetString(status, "Server_HostRemoteAddr", "");
  if (status.IsGood()) m_port = registry.GetString(status, "Server_HostPort", "");
  return status.IsGood();
}

void UsrToPdaTfr::PrepareUserConfig(NX_Record& record, const NX_SchemaTable& table) {
  if (NX_FieldValue* value = Value(record, table, kLastSyncDateTime)) value->SetI32(m_now);
  const struct {
    int32_t fieldId;
    const NX_String& text;
  } addresses[] = {{kAddrLocal, m_localAddr}, {kAddrRemote, m_remoteAddr}, {kAddrPort, m_port}};
  for (const auto& address : addresses) {
    if (NX_FieldValue* value = Value(record, table, address.fieldId))
      value->SetString(address.text);
  }
  for (int32_t flag : kChangedFlags) {
    if (NX_FieldValue* value = Value(record, table, flag)) value->SetBool(false);
  }
}

bool UsrToPdaTfr::WriteTable(NX_Status& status, NX_SchemaTable& usrTable,
                             NX_SchemaTable& pdaTable) {
  NX_Ptr<NX_Recordset> set = tfr::OpenTable(status, m_usrDbPath, usrTable);
  if (!set) return false;
  const NX_SchemaField* syncFlags = usrTable.FindFieldByName("SyncFlags");
  const int32_t flagsId = syncFlags ? syncFlags->GetId() : 0;
  const int32_t recIdId = usrTable.GetId() + 1;
  const bool userConfig = usrTable.GetId() == tfr::kUserConfigTable;
  tfr::ValueIndex values(usrTable);
  bool carried = false;
  // The device record's SyncFlags, found once for the table rather than by name per value.
  const NX_SchemaField* pdaFlags = pdaTable.GetFirstField();
  while (pdaFlags && std::strcmp(pdaFlags->GetName(), "SyncFlags") != 0) {
    pdaFlags = pdaFlags->GetNext();
  }

  const bool walked = tfr::WalkRecords(status, *set, [&](NX_Record& record) {
    values.Index(record);
    const NX_FieldValue* flagsValue = values.At(flagsId);
    int32_t flags = flagsValue ? flagsValue->GetI32() : 0;
    if (!Travels(userConfig, flags)) return Visit::kKept;
    carried = true;
    if (userConfig) {
      // The cursor's copy only: the stored record takes these when it is settled.
      if (!(flags & tfr::kNewForDevice)) flags = tfr::kChangedForDevice;
      PrepareUserConfig(record, usrTable);
      values.Index(record);
    }
    const NX_FieldValue* recIdValue = values.At(recIdId);
    WriteRecord(status, pdaTable, pdaFlags, values, recIdValue ? recIdValue->GetI32() : 0,
                flags);
    return Visit::kKept;
  });
  if (walked && carried) m_writtenTables.push_back({&usrTable, std::move(set)});
  return walked;
}

bool UsrToPdaTfr::SettleTable(NX_Status& status, NX_SchemaTable& usrTable, NX_Recordset& set) {
  const NX_SchemaField* syncFlags = usrTable.FindFieldByName("SyncFlags");
  const bool userConfig = usrTable.GetId() == tfr::kUserConfigTable;
  NX_DbTable* table = set.GetTable();
  std::unique_ptr<NX_FieldValue> settled(syncFlags ? NX_Record::NewValue(syncFlags) : nullptr);
  return tfr::WalkRecords(status, set, [&](NX_Record& record) {
    const int32_t flags = tfr::Flags(record, syncFlags);
    if (!Travels(userConfig, flags)) return Visit::kKept;
    if (userConfig) {
      PrepareUserConfig(record, usrTable);
      tfr::SetFlags(record, syncFlags, 0);
    } else if (flags & tfr::kDeleteOnDevice) {
      set.Delete(status);
      return Visit::kDeleted;
    } else {
      // A device transaction held back stays so until the device sends it again.
      const int32_t heldBack = tfr::kNewOnDevice | tfr::kKeptOpen;
      const int32_t kept = (flags & heldBack) == heldBack ? heldBack : 0;
      tfr::SetFlags(record, syncFlags, kept);
      if (table && settled) {
        // Only the flags change: their bytes are written where they stand, as the whole
        // record's update would leave them, without encoding it or reading it back.
        settled->SetI32(kept);
        table->UpdateField(status, NX_DbTable::UniqueIdOf(record), *syncFlags, *settled);
        return Visit::kKept;
      }
    }
    set.Update(status);
    return Visit::kKept;
  });
}

bool UsrToPdaTfr::WriteRecord(NX_Status& status, const NX_SchemaTable& pdaTable,
                              const NX_SchemaField* pdaFlags, const tfr::ValueIndex& values,
                              int32_t recId, int32_t flags) {
  // The device record is encoded straight from the user record's values, field by field of
  // the device table; its SyncFlags lack the bits that only the server keeps.
  const int32_t deviceFlags = flags & ~(tfr::kNewForDevice | tfr::kChangedForDevice |
                                        tfr::kDeleteOnDevice | tfr::kKeptOpen);
  auto isFlags = [pdaFlags](const NX_SchemaField* field) { return field == pdaFlags; };
  int64_t bodyLength = 0;
  for (const NX_SchemaField* field = pdaTable.GetFirstField(); field; field = field->GetNext()) {
    bodyLength +=
        isFlags(field) ? 4 : FieldSerializedSize(field->GetType(), values.At(field->GetId()));
  }
  const int64_t total = tfr::kUsrToPdaHeaderSize + bodyLength;
  if (total > INT32_MAX - kBufferSlack ||
      (m_buffer.Capacity() < total &&
       !m_buffer.Reserve(static_cast<int32_t>(total) + kBufferSlack, false))) {
    status.SetDescriptionF("*** Usr->Pda record of %lld bytes does not fit in memory ***",
                           static_cast<long long>(total));
    return false;
  }
  uint8_t* bytes = m_buffer.Data();
  PutU32BE(bytes, static_cast<uint32_t>(pdaTable.GetId()));
  PutU32BE(bytes + 4, static_cast<uint32_t>(recId));
  PutU32BE(bytes + 8, static_cast<uint32_t>(flags));
  PutU32BE(bytes + 12, static_cast<uint32_t>(bodyLength));
  NX_ByteWriter writer(bytes + tfr::kUsrToPdaHeaderSize, static_cast<size_t>(bodyLength));
  for (const NX_SchemaField* field = pdaTable.GetFirstField(); field; field = field->GetNext()) {
    if (isFlags(field)) {
      SerializeNetU32(writer, static_cast<uint32_t>(deviceFlags));
    } else {
      FieldSerialize(writer, field->GetType(), values.At(field->GetId()));
    }
  }
  const int32_t size = static_cast<int32_t>(total);
  return m_sink->Write(status, bytes, size) == size && status.IsGood();
}

bool UsrToPdaTfr::SetupRefreshAll(NX_Status& status) {
  LogPrintf("Usr db setup for refresh all data to Pda.");
  // The device gets every record: with the references healed first.
  if (HealStoredCombinedRefs(status, m_usrSchema, m_usrDbPath, true) < 0) return false;
  // A table known to hold no records has none to mark.
  const NX_Ptr<NX_DbFile> db = FindOpenDatabase(m_usrDbPath);
  for (NX_SchemaTable* table = m_usrSchema.GetFirstTable(); table && status.IsGood();
       table = table->GetNext()) {
    const int32_t tableId = table->GetId();
    if (SkippedByRefresh(tableId) || (db && NX_DbFileTableKeptEmpty(*db, table))) continue;
    NX_Ptr<NX_Recordset> set = tfr::OpenTable(status, m_usrDbPath, *table);
    if (!set) return false;
    const NX_SchemaField* slotId = table->FindFieldByName("Pda_SlotId");
    if (tableId == tfr::kControlTable) {
      if (set->GetCount(status) > 0 && status.IsGood()) {
        set->MoveFirst(status);
        if (NX_Record* record = status.IsGood() ? set->GetRecord() : nullptr) {
          if (NX_FieldValue* value = slotId ? record->FieldByDef(slotId, true) : nullptr) {
            value->SetI32(0);
          }
          set->Update(status);
        }
      }
      continue;
    }
    const NX_SchemaField* syncFlags = table->FindFieldByName("SyncFlags");
    const bool userConfig = tableId == tfr::kUserConfigTable;
    tfr::WalkRecords(status, *set, [&](NX_Record& record) {
      const int32_t flags = tfr::Flags(record, syncFlags);
      if (flags & tfr::kDeleteOnDevice) {
        set->Delete(status);
        return Visit::kDeleted;
      }
      if (userConfig || !(flags & tfr::kNewForDevice)) {
        tfr::SetFlags(record, syncFlags, (flags | tfr::kNewForDevice) & ~tfr::kChangedForDevice);
        if (NX_FieldValue* value = slotId ? record.FieldByDef(slotId, true) : nullptr) {
          value->SetI32(0);
        }
        set->Update(status);
      }
      return Visit::kKept;
    });
  }
  return status.IsGood();
}
