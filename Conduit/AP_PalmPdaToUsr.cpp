// The upload built from the Palm's modified records, and the journal that clears their marks.
#include "Conduit/AP_PalmPdaToUsr.h"

#include <memory>

#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_RecordCodec.h"
#include "datamodel/SyncFields.h"
#include "sync/TfrFormat.h"

namespace {

constexpr int32_t kJournalHeadSize = 16;

// The record's SyncFlags value (field table id + 4), created when absent; null when the table
// has no such field.
NX_FieldValue* SyncFlagsOf(const NX_SchemaTable& table, NX_Record& record) {
  const NX_SchemaField* field = table.FindFieldById(table.GetId() + 4);
  if (!field || std::string_view(field->GetName()) != "SyncFlags") return nullptr;
  return record.FieldByDef(field, true);
}

int32_t FieldI32(NX_Record& record, int32_t fieldId) {
  const NX_FieldValue* value = record.FieldById(fieldId, false);
  return value ? value->GetI32() : 0;
}

bool LeftOut(int32_t tableId) {
  return tfr::IsBookkeepingTable(tableId) || tableId == tfr::kPrintInfoTable;
}

}  // namespace

AP_PalmPdaToUsr::AP_PalmPdaToUsr(const NX_Schema& pdaSchema, const NX_Path& tfrPath)
    : m_schema(pdaSchema), m_tfrPath(tfrPath), m_journalPath(tfrPath) {
  m_journalPath.SetExtension("tfp");
}

bool AP_PalmPdaToUsr::IsOneWayTable(int32_t tableId) {
  return tableId == tfr::kDbCheckTable || tableId == tfr::kInvAdjustmentTable ||
         tableId == tfr::kInvAdjustmentLineTable || tableId == tfr::kReceivePaymentTable;
}

void AP_PalmPdaToUsr::RecordBytes(const NX_SchemaTable& table, NX_Record& record,
                                  std::vector<uint8_t>& bytes) {
  const int32_t size = RecordSerializedSize(table, record);
  bytes.assign(tfr::kPdaToUsrHeaderSize + static_cast<size_t>(size > 0 ? size : 0), 0);
  PutU32BE(bytes.data(), static_cast<uint32_t>(table.GetId()));
  PutU32BE(bytes.data() + 4, static_cast<uint32_t>(size));
  NX_ByteWriter out(bytes.data() + tfr::kPdaToUsrHeaderSize, bytes.size() - 8);
  RecordSerialize(table, record, out);
}

bool AP_PalmPdaToUsr::IsKeptOpen(const NX_SchemaTable& table, NX_Record& record) const {
  const KeptOpenTxn* txn = FindKeptOpenTxn(table.GetId());
  if (!txn) return false;
  if (table.GetId() == txn->headerTable) {
    return KeepOpenAfterToday(FieldI32(record, txn->keepOpenField));
  }
  const auto header = m_headers.find({txn->headerTable, FieldI32(record, txn->headerRefField)});
  return header != m_headers.end() && header->second;
}

bool AP_PalmPdaToUsr::Append(NX_Status& status, NX_File& file, const std::vector<uint8_t>& bytes) {
  const auto size = static_cast<int32_t>(bytes.size());
  if (file.Write(status, bytes.data(), size) != size) {
    if (status.IsGood()) status.SetDescriptionF("Unable to write '%s'.", file.GetPath().CStr());
    return false;
  }
  return true;
}

bool AP_PalmPdaToUsr::Build(NX_Status& status) {
  m_headers.clear();
  NX_File tfr;
  NX_File journal;
  if (!tfr.OpenPath(status, m_tfrPath, "w+b") || !journal.OpenPath(status, m_journalPath, "w+b")) {
    return false;
  }
  int32_t total = 0;
  for (NX_SchemaTable* table = m_schema.GetFirstTable(); table; table = table->GetNext()) {
    if (!LeftOut(table->GetId())) ++total;
  }
  int32_t position = 0;
  for (NX_SchemaTable* table = m_schema.GetFirstTable(); table; table = table->GetNext()) {
    if (LeftOut(table->GetId())) continue;
    const NX_String text = "Reading table '" + NX_String(table->GetName()) + "'";
    status.Progress(text.c_str(), position++, total);
    if (status.Failed() || !BuildTable(status, *table, tfr, journal)) return false;
  }
  return tfr.Sync(status) && journal.Sync(status);
}

bool AP_PalmPdaToUsr::BuildTable(NX_Status& status, NX_SchemaTable& table, NX_File& tfr,
                                 NX_File& journal) {
  LogPrintf("Opening pda table '%s'", table.GetName());
  NX_PalmTable palm(&table);
  if (!palm.Open(status)) return false;
  LogPrintf("Getting modified records ex pda.");
  std::vector<std::unique_ptr<NX_Record>> records;
  {
    std::unique_ptr<NX_PalmModifiedCursor> cursor(palm.ModifiedCursor());
    for (;;) {
      auto record = std::make_unique<NX_Record>(palm.Table());
      if (!cursor->ReadNext(status, *record)) break;
      records.push_back(std::move(record));
    }
  }
  if (status.Failed()) return false;
  LogPrintf("%d records retrieved.", static_cast<int>(records.size()));
  const KeptOpenTxn* txn = FindKeptOpenTxn(table.GetId());
  const bool headerTable = txn && txn->headerTable == table.GetId();
  for (const std::unique_ptr<NX_Record>& record : records) {
    NX_FieldValue* flags = SyncFlagsOf(table, *record);
    if (table.GetId() == tfr::kUserConfigTable && flags) {
      flags->SetI32(flags->GetI32() | tfr::kChangedOnDevice);
    }
    const int32_t bits = flags ? flags->GetI32() : 0;
    if (!(bits & (tfr::kNewOnDevice | tfr::kChangedOnDevice | tfr::kSentAlways))) continue;
    const bool kept = IsKeptOpen(table, *record);
    if (headerTable) m_headers[{table.GetId(), FieldI32(*record, table.GetId() + 1)}] = kept;
    RecordBytes(table, *record, m_bytes);
    if (!Append(status, tfr, m_bytes)) return false;
    if (!kept && flags) flags->SetI32(0);
    if (bits & tfr::kSentAlways) continue;
    const auto id = static_cast<uint32_t>(NX_DbTable::UniqueIdOf(*record));
    RecordBytes(table, *record, m_bytes);
    uint8_t head[8];
    PutU32BE(head, id);
    PutU32BE(head + 4, kept ? 1 : 0);
    m_bytes.insert(m_bytes.begin(), head, head + 8);
    if (!Append(status, journal, m_bytes)) return false;
  }
  return true;
}

bool AP_PalmPdaToUsr::Damaged(NX_Status& status, int64_t offset) const {
  status.SetDescriptionF("File '%s' is damaged at offset %ld.", m_journalPath.CStr(),
                         static_cast<long>(offset));
  return false;
}

bool AP_PalmPdaToUsr::WriteBack(NX_Status& status) {
  NX_File journal;
  if (!journal.OpenPath(status, m_journalPath, "r+b")) return false;
  const int64_t length = journal.Length();
  if (length < 0) {
    status.SetDescriptionF("Unable to read the size of '%s'.", m_journalPath.CStr());
    return false;
  }
  std::unique_ptr<NX_PalmTable> palm;
  NX_SchemaTable* table = nullptr;
  bool oneWayDeleted = false;
  std::vector<uint8_t> body;
  int64_t at = 0;
  while (at < length) {
    uint8_t head[kJournalHeadSize];
    if (length - at < kJournalHeadSize) return Damaged(status, at);
    if (journal.ReadAt(status, at, head, kJournalHeadSize) != kJournalHeadSize) {
      return status.Failed() || Damaged(status, at);
    }
    const uint32_t id = GetU32BE(head);
    const uint32_t kept = GetU32BE(head + 4);
    const auto tableId = static_cast<int32_t>(GetU32BE(head + 8));
    const uint32_t size = GetU32BE(head + 12);
    if (size > static_cast<uint64_t>(length - at - kJournalHeadSize) || kept > 1) {
      return Damaged(status, at);
    }
    const int64_t next = at + kJournalHeadSize + size;
    if (id == 0) {
      at = next;
      continue;
    }
    if (!table || table->GetId() != tableId) {
      palm.reset();
      table = m_schema.FindTableById(tableId);
      if (!table || LeftOut(tableId)) return Damaged(status, at);
      palm = std::make_unique<NX_PalmTable>(table);
      oneWayDeleted = false;
      if (IsOneWayTable(tableId)) {
        if (!palm->DeleteDb(status)) return false;
        oneWayDeleted = true;
      } else if (!palm->Open(status)) {
        return false;
      }
    }
    if (!oneWayDeleted) {
      body.resize(size);
      if (size > 0 && journal.ReadAt(status, at + kJournalHeadSize, body.data(),
                                     static_cast<int32_t>(size)) != static_cast<int32_t>(size)) {
        return status.Failed() || Damaged(status, at);
      }
      NX_Record record(palm->Table());
      NX_ByteReader reader(body.data(), body.size());
      if (!RecordDeserialize(*table, record, reader)) return Damaged(status, at);
      if (!palm->WriteRecord(status, static_cast<int32_t>(id), record, kept == 1)) return false;
    }
    const uint8_t done[4] = {0, 0, 0, 0};
    if (journal.WriteAt(status, at, done, 4) != 4) {
      if (status.IsGood()) status.SetDescriptionF("Unable to write '%s'.", m_journalPath.CStr());
      return false;
    }
    at = next;
  }
  palm.reset();
  return journal.Sync(status);
}
