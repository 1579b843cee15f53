#include "Pda/sync/AP_PdaToUsrTfr.h"

#include <climits>

#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_RecordCodec.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "Pda/core/AP_DevicePaths.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/SyncFields.h"

namespace {

constexpr int32_t kInitialBuffer = 1000;
constexpr int32_t kBufferSlack = 50;
constexpr int32_t kMarks = tfr::kNewOnDevice | tfr::kChangedOnDevice | tfr::kSentAlways;

bool NeverSent(int32_t tableId) {
  return tfr::IsBookkeepingTable(tableId) || tableId == tfr::kPrintInfoTable;
}

}  // namespace

AP_PdaToUsrTfr::AP_PdaToUsrTfr(const NX_Schema& schema, const NX_Path& dbPath,
                               const NX_Path& tfrPath)
    : m_schema(schema), m_dbPath(dbPath), m_tfrPath(tfrPath) {}

AP_PdaToUsrTfr::AP_PdaToUsrTfr(const NX_Schema& schema)
    : AP_PdaToUsrTfr(schema, PTH_PdaDbPath(), PTH_PdaToUsrTfrPath()) {}

bool AP_PdaToUsrTfr::IsSendOnlyTable(int32_t tableId) {
  return tableId == tfr::kDbCheckTable || tableId == tfr::kInvAdjustmentTable ||
         tableId == tfr::kInvAdjustmentLineTable || tableId == tfr::kReceivePaymentTable;
}

bool AP_PdaToUsrTfr::SyncPdaToUsr(NX_Status& status) {
  LogPrintf("SyncPdaToUsr() - started.");
  TfrFileSink sink(m_tfrPath);
  if (!sink.Open(status)) return false;

  int32_t tables = 0;
  for (NX_SchemaTable* table = m_schema.GetFirstTable(); table; table = table->GetNext()) {
    ++tables;
  }
  // The database stays open from the first table read to the end of the build: the close of
  // each table then neither commits nor has the next table read the directory again.
  NX_Ptr<NX_DbFile> database;
  bool opened = false;
  int32_t step = 0;
  std::vector<SentRecords> sent;
  for (NX_SchemaTable* table = m_schema.GetFirstTable(); table && status.IsGood();
       table = table->GetNext(), ++step) {
    if (NeverSent(table->GetId())) continue;
    status.Progress(("Reading table '" + NX_String(table->GetName()) + "'").c_str(), step, tables);
    if (!opened) {
      // A database that does not open is the table's failure to tell, as it always was.
      NX_Status ignored;
      database = OpenSharedDatabase(ignored, m_dbPath, true);
      opened = true;
    }
    sent.emplace_back();
    if (status.IsGood()) WriteTable(status, *table, sink, sent.back());
  }
  // Closed on every path; a failure to reach the disk is the build's failure unless one came
  // first. A file that is not whole on the disk is not left behind, and no mark goes.
  NX_Status closing;
  if (!sink.Close(closing) && status.IsGood()) status = closing;
  if (status.Failed()) {
    sink.Discard();
    return false;
  }
  // The cleared marks are committed here, so that a failure to write them is the build's (the
  // database could otherwise be closed, and commit, with this reference, where a failure is
  // only logged). Under the batch use a failure puts every mark back; the file stays, as it
  // holds whatever records did lose their marks.
  for (const SentRecords& table : sent) {
    if (!ClearMarks(status, table)) return false;
  }
  if (database && !database->Commit(status, true)) return false;
  LogPrintf("SyncPdaToUsr() - completed.");
  database = nullptr;
  return status.IsGood();
}

bool AP_PdaToUsrTfr::WriteTable(NX_Status& status, NX_SchemaTable& table, TfrSink& sink,
                                SentRecords& sent) {
  const int32_t tableId = table.GetId();
  sent.table = &table;
  const NX_SchemaField* syncFlags = table.FindFieldById(tableId + 4);
  NX_Ptr<NX_Recordset> set = RS_RsForTable(status, m_dbPath, &table, -1);
  if (!set) return false;
  if (set->IsEOF() || set->IsBOF()) return status.IsGood();

  if (tableId == tfr::kUserConfigTable && syncFlags) {
    // The user's settings record is sent at every sync.
    if (NX_FieldValue* flags = set->GetRecord()->FieldByDef(syncFlags, true)) {
      flags->SetI32(ChangeFlags(flags->GetI32(), tfr::kChangedOnDevice, 0));
      if (!set->Update(status)) return false;
    }
  }

  NX_Buffer buffer;
  buffer.Reserve(kInitialBuffer, false);
  tfr::ValueIndex values(table);
  for (; status.IsGood() && !set->IsEOF(); set->MoveNext(status)) {
    NX_Record* record = set->GetRecord();
    if (!record) break;
    values.Index(*record);
    NX_FieldValue* flagsValue = syncFlags ? values.At(syncFlags->GetId()) : nullptr;
    const int32_t flags = flagsValue ? flagsValue->GetI32() : 0;
    if (!(flags & kMarks)) continue;
    const bool keep = KeepFlagsAfterSend(status, m_dbPath, m_schema, table, *record);
    if (status.Failed()) return false;
    WriteRecord(table, values, buffer);
    if (buffer.Length() <= 0) {
      status.SetDescriptionF("*** Pda record of table '%s' does not fit in memory ***",
                             table.GetName());
      return false;
    }
    if (sink.Write(status, buffer.Data(), buffer.Length()) != buffer.Length()) return false;
    // 0x40 is never cleared in the database.
    if (!keep && flagsValue && !(flags & tfr::kSentAlways)) {
      sent.slots.emplace_back(NX_DbTable::UniqueIdOf(*record), flags);
    }
  }
  return status.IsGood();
}

bool AP_PdaToUsrTfr::ClearMarks(NX_Status& status, const SentRecords& sent) {
  if (!sent.table || (sent.slots.empty() && !IsSendOnlyTable(sent.table->GetId()))) return true;
  NX_Ptr<NX_Recordset> set = RS_RsForTable(status, m_dbPath, sent.table, -1);
  NX_DbTable* table = set ? set->GetTable() : nullptr;
  if (!table) return false;
  const NX_SchemaField* syncFlags = sent.table->FindFieldById(sent.table->GetId() + 4);
  if (syncFlags && !sent.slots.empty()) {
    // Only the marks are rewritten, and only where they are still those the record was sent
    // with.
    NX_FieldValue cleared(syncFlags);
    cleared.SetI32(0);
    NX_FieldValue sentWith(syncFlags);
    for (const auto& [slotId, flags] : sent.slots) {
      sentWith.SetI32(flags);
      if (!table->UpdateField(status, slotId, *syncFlags, cleared, &sentWith)) return false;
    }
  }
  if (IsSendOnlyTable(sent.table->GetId())) set->DeleteAll(status);
  return status.IsGood();
}

void AP_PdaToUsrTfr::WriteRecord(const NX_SchemaTable& table, const tfr::ValueIndex& values,
                                 NX_Buffer& buffer) const {
  buffer.SetLength(0);
  // The body is written in one pass into the room the buffer has; measured first only when it
  // does not fit.
  int64_t bodySize = -1;
  if (buffer.Capacity() > tfr::kPdaToUsrHeaderSize) {
    NX_ByteWriter writer(buffer.Data() + tfr::kPdaToUsrHeaderSize,
                         static_cast<size_t>(buffer.Capacity() - tfr::kPdaToUsrHeaderSize));
    if (tfr::WriteBody(table, values, writer)) {
      bodySize = writer.Position() - (buffer.Data() + tfr::kPdaToUsrHeaderSize);
    }
  }
  if (bodySize < 0) {
    bodySize = tfr::BodySize(table, values);
    if (bodySize < 0 || bodySize > INT32_MAX - tfr::kPdaToUsrHeaderSize - kBufferSlack) return;
    const auto needed = static_cast<int32_t>(tfr::kPdaToUsrHeaderSize + bodySize);
    if (!buffer.Reserve(needed + kBufferSlack, false)) return;
    NX_ByteWriter writer(buffer.Data() + tfr::kPdaToUsrHeaderSize, static_cast<size_t>(bodySize));
    if (!tfr::WriteBody(table, values, writer)) return;
  }
  uint8_t* bytes = buffer.Data();
  PutU32BE(bytes, static_cast<uint32_t>(table.GetId()));
  PutU32BE(bytes + 4, static_cast<uint32_t>(bodySize));
  buffer.SetLength(static_cast<int32_t>(tfr::kPdaToUsrHeaderSize + bodySize));
}

bool AP_PdaToUsrTfr::KeepFlagsAfterSend(NX_Status& status, const NX_Path& dbPath,
                                        const NX_Schema& schema, const NX_SchemaTable& table,
                                        NX_Record& record) const {
  return IsKeptOpen(status, dbPath, schema, table, record);
}
