// The upload built from the Palm's modified records, and the journal that clears their marks.
#include "Conduit/AP_PalmPdaToUsr.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_RecordCodec.h"
#include "datamodel/SyncFields.h"
#include "platform/palm/syncmgr.h"
#include "sync/TfrFormat.h"

namespace {

constexpr int32_t kJournalHeadSize = 16;
// A journal entry's words before its transfer-file record: Palm record id, kept open.
constexpr size_t kJournalIdSize = 8;
// The part of the journal read at once by the write-back.
constexpr int64_t kJournalReadSize = 64 * 1024;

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

// The length of the record the bytes begin with, each field checked as the decoder checks it;
// -1 when they hold no whole record.
int64_t CheckedRecordLength(const NX_SchemaTable& table, const uint8_t* bytes, size_t length) {
  NX_ByteReader in(bytes, length);
  for (NX_SchemaField* field = table.GetFirstField(); field; field = field->GetNext()) {
    if (!FieldSkip(in, field->GetType())) return -1;
  }
  return in.Position() - bytes;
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
                                  std::vector<uint8_t>& bytes, size_t lead) {
  const int32_t size = RecordSerializedSize(table, record);
  const size_t head = lead + tfr::kPdaToUsrHeaderSize;
  bytes.assign(head + static_cast<size_t>(size > 0 ? size : 0), 0);
  PutU32BE(bytes.data() + lead, static_cast<uint32_t>(table.GetId()));
  PutU32BE(bytes.data() + lead + 4, static_cast<uint32_t>(size));
  NX_ByteWriter out(bytes.data() + head, bytes.size() - head);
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
  m_journaled = 0;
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
  // A table whose database the handheld does not have (a one-way table after its records were
  // sent) has nothing to send: it is not made for the walk.
  NX_Status opening;
  if (!palm.Open(opening, false)) {
    if (opening.Code() != SYNCERR_NOT_FOUND) {
      status.Assign(opening);
      return false;
    }
    LogPrintf("The pda has no table '%s': 0 records retrieved.", table.GetName());
    return true;
  }
  LogPrintf("Getting modified records ex pda.");
  const KeptOpenTxn* txn = FindKeptOpenTxn(table.GetId());
  const bool headerTable = txn && txn->headerTable == table.GetId();
  // One record takes every record of the walk in turn: the decoder sets each of the table's
  // fields, so its values are used again instead of made anew.
  NX_Record record(palm.Table());
  std::unique_ptr<NX_PalmModifiedCursor> cursor(palm.ModifiedCursor());
  int32_t retrieved = 0;
  for (; cursor->ReadNext(status, record); ++retrieved) {
    NX_FieldValue* flags = SyncFlagsOf(table, record);
    if (table.GetId() == tfr::kUserConfigTable && flags) {
      flags->SetI32(flags->GetI32() | tfr::kChangedOnDevice);
    }
    const int32_t bits = flags ? flags->GetI32() : 0;
    if (!(bits & (tfr::kNewOnDevice | tfr::kChangedOnDevice | tfr::kSentAlways))) continue;
    const bool kept = IsKeptOpen(table, record);
    if (headerTable) m_headers[{table.GetId(), FieldI32(record, table.GetId() + 1)}] = kept;
    RecordBytes(table, record, m_bytes);
    if (!Append(status, tfr, m_bytes)) return false;
    if (bits & tfr::kSentAlways) continue;
    // The journal's entry: the Palm record id and whether it stays marked, then the record as
    // it is to be written back (unmarked unless kept open).
    if (!kept && flags) flags->SetI32(0);
    RecordBytes(table, record, m_bytes, kJournalIdSize);
    PutU32BE(m_bytes.data(), static_cast<uint32_t>(NX_DbTable::UniqueIdOf(record)));
    PutU32BE(m_bytes.data() + 4, kept ? 1 : 0);
    if (!Append(status, journal, m_bytes)) return false;
    ++m_journaled;
  }
  if (status.Failed()) return false;
  LogPrintf("%d records retrieved.", static_cast<int>(retrieved));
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
  // The journal is read a part at a time; an entry that does not fit a part is read whole.
  std::vector<uint8_t> part;
  int64_t partAt = 0;
  const auto bytesAt = [&](int64_t at, int64_t need) -> const uint8_t* {
    if (at >= partAt && at + need <= partAt + static_cast<int64_t>(part.size())) {
      return part.data() + (at - partAt);
    }
    const int64_t n = std::min(length - at, std::max(need, kJournalReadSize));
    part.resize(static_cast<size_t>(n));
    partAt = at;
    if (journal.ReadAt(status, at, part.data(), static_cast<int32_t>(n)) != n) {
      part.clear();
      return nullptr;
    }
    return part.data();
  };
  int64_t at = 0;
  while (at < length) {
    if (length - at < kJournalHeadSize) return Damaged(status, at);
    const uint8_t* head = bytesAt(at, kJournalHeadSize);
    if (!head) return status.Failed() || Damaged(status, at);
    const uint32_t id = GetU32BE(head);
    const uint32_t kept = GetU32BE(head + 4);
    const auto tableId = static_cast<int32_t>(GetU32BE(head + 8));
    const uint32_t size = GetU32BE(head + 12);
    if (size > static_cast<uint64_t>(length - at - kJournalHeadSize) || kept > 1 ||
        size > INT32_MAX - kJournalHeadSize) {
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
      const uint8_t* entry = bytesAt(at, kJournalHeadSize + int64_t{size});
      if (!entry) return status.Failed() || Damaged(status, at);
      // The body is the record as it is to stand on the Palm, in the Palm's own record codec:
      // checked as the decoder checks it, then written as it stands.
      const uint8_t* body = entry + kJournalHeadSize;
      const int64_t record = CheckedRecordLength(*table, body, size);
      if (record < 0) return Damaged(status, at);
      if (!palm->WriteRecordBytes(status, static_cast<int32_t>(id), body,
                                  static_cast<size_t>(record), kept == 1)) {
        return false;
      }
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
