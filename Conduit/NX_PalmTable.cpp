// Whole records and databases on the handheld, the modified-record walk, and the index records
// mirrored from a .mrx copy of a table.
#include <algorithm>
#include <cstring>

#include "Conduit/NX_DbPalm.h"
#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_Log.h"
#include "platform/palm/syncmgr.h"

namespace {

// The modified walk's buffer; a larger record is read again by id at its size.
constexpr uint32_t kModifiedReadSize = 64000;

// One mirrored index record: the Palm record it goes over and its bytes.
struct MirrorRow {
  int32_t recordId;
  std::vector<uint8_t> bytes;
};

}  // namespace

NX_PalmTable::~NX_PalmTable() {
  ReleaseTable();
}

// Takes the lock of the open-table list, the one openers hold while they look for a table to
// share, so the reference is not dropped in the middle of such a search.
void NX_PalmTable::ReleaseTable() {
  NX_PtrArray& list = NX_DbTable::OpenTableList();
  NX_AutoLock lock(list.GetLock());
  m_table = nullptr;
}

// Runs the schema's opener under the list lock and keeps the table it answers. AP_OpenPalmTable
// takes the same lock again, so one thread must be able to hold it twice. A status that already
// carries a failure makes the result false even when the table opened.
bool NX_PalmTable::Open(NX_Status& status, bool create) {
  if (!m_schemaTable || !m_schemaTable->GetOpener()) {
    status.SetDescription("A Palm table needs a table definition with an opener.");
    return false;
  }
  NX_PtrArray& list = NX_DbTable::OpenTableList();
  NX_AutoLock lock(list.GetLock());
  const NX_TableCreate reference(m_schemaTable, create);
  NX_Ptr<NX_DbTable> table(m_schemaTable->GetOpener()(status, reference));
  // This test is what makes the static_cast below valid. A null table passes it and ends as false
  // at the return.
  if (table && !table->IsA(NX_DbPalmConduit::ClassName())) {
    status.SetDescriptionF("Table '%s' does not open on the PDA.", m_schemaTable->GetName());
    return false;
  }
  m_table = static_cast<NX_DbPalmConduit*>(table.Get());
  // An opener may answer a table whose open failed, so m_table can be set while this returns
  // false; Require then catches it by its zero handle.
  return status.IsGood() && m_table;
}

// Guards the calls that go on to use m_table and its handle. It fails both when no table is held
// and when the held one is closed.
bool NX_PalmTable::Require(NX_Status& status) {
  if (m_table && m_table->Handle() != 0) return true;
  // An earlier failure keeps its own text, since it usually tells why the database is not open.
  if (status.IsGood()) {
    status.SetDescriptionF("The PDA database of table '%s' is not open.",
                           m_schemaTable ? m_schemaTable->GetName() : "");
  }
  return false;
}

// Counts what the database holds, and the index records live there beside the data records. A
// result of 0 can mean empty or failed; the status tells which.
int32_t NX_PalmTable::RecordCount(NX_Status& status) {
  if (!Require(status)) return 0;
  uint16_t count = 0;
  const int32_t result = SyncGetDBRecordCount(m_table->Handle(), &count);
  if (result != SYNC_OK) {
    m_table->FailCall(status, "SyncGetDBRecordCount", result);
    return 0;
  }
  return count;
}

// Encodes the record into m_bytes, a buffer reused by later writes, and hands it to PutBytes. On
// entry *recordId is 0 for a new record or the id to write over.
bool NX_PalmTable::WriteBytes(NX_Status& status, uint32_t* recordId, NX_Record& record,
                              bool dirty) {
  if (!Require(status)) return false;
  // Comes before RecordSize, so that the size and the encoded bytes describe the same field
  // contents.
  m_table->CompleteFields(record);
  const int32_t size = m_table->RecordSize(record);
  // A negative size cast to size_t would ask for a huge buffer; it is raised to 0 here, while
  // RecordToBytes still gets the size as computed.
  m_bytes.resize(static_cast<size_t>(std::max(size, 0)));
  if (!m_table->RecordToBytes(m_bytes.data(), size, record)) {
    status.SetDescriptionF("A record of table '%s' could not be encoded", m_schemaTable->GetName());
    return false;
  }
  return PutBytes(status, recordId, m_bytes.data(), m_bytes.size(), dirty);
}

// Both write paths end here, and m_table is used without a check, so Require must have passed.
// With dirty the record is marked modified and the modified walk will find it; without it the
// write leaves the record unmarked. *recordId changes only on success, when it takes the id the
// Sync Manager put in the block.
bool NX_PalmTable::PutBytes(NX_Status& status, uint32_t* recordId, const uint8_t* bytes,
                            size_t length, bool dirty) {
  if (!m_table->CheckLength(status, length)) return false;
  SyncRecordBlock block{m_table->Handle(),
                        *recordId,
                        0,
                        static_cast<uint8_t>(dirty ? SYNC_REC_MODIFIED : 0),
                        const_cast<uint8_t*>(bytes),
                        static_cast<uint32_t>(length),
                        0};
  const int32_t result = SyncWriteRec(&block);
  if (result != SYNC_OK) return m_table->FailCall(status, "SyncWriteRec", result);
  *recordId = block.recordId;
  return true;
}

// Id 0 asks the Sync Manager for a new record, which is why 0 can also serve as the failure
// result.
int32_t NX_PalmTable::InsertRecord(NX_Status& status, NX_Record& record, bool dirty) {
  uint32_t id = 0;
  return WriteBytes(status, &id, record, dirty) ? static_cast<int32_t>(id) : 0;
}

// recordId must name an existing record: 0 would add a new one, and its id would stay in the local
// copy.
bool NX_PalmTable::WriteRecord(NX_Status& status, int32_t recordId, NX_Record& record, bool dirty) {
  auto id = static_cast<uint32_t>(recordId);
  return WriteBytes(status, &id, record, dirty);
}

// For bytes already in device format: nothing is completed or encoded, and only the length is
// checked.
bool NX_PalmTable::WriteRecordBytes(NX_Status& status, int32_t recordId, const uint8_t* bytes,
                                    size_t length, bool dirty) {
  if (!Require(status)) return false;
  auto id = static_cast<uint32_t>(recordId);
  return PutBytes(status, &id, bytes, length, dirty);
}

// Succeeds also when the database does not exist, so it can be repeated.
bool NX_PalmTable::DeleteDb(NX_Status& status) {
  // The name is taken before ReleaseTable, because the open table is its first source; the
  // schema's name is used when no table is held.
  const NX_String name = m_table
                             ? m_table->DatabaseName()
                             : (m_schemaTable ? NX_PalmDatabaseName(*m_schemaTable) : NX_String());
  ReleaseTable();
  const int32_t result = SyncDeleteDB(name.c_str(), 0);
  if (result == SYNC_OK || result == SYNCERR_NOT_FOUND) return true;
  // The cast through uint32_t keeps a negative result at eight hex digits: 0x80000001 would
  // otherwise print as 0xffffffff80000001 where long has 64 bits.
  status.SetDescriptionF("SyncDeleteDB(%s) - failed with result [0x%lx].",
                         m_schemaTable ? m_schemaTable->GetName() : name.c_str(),
                         static_cast<unsigned long>(static_cast<uint32_t>(result)));
  return false;
}

// The caller takes over the new cursor. It has no position yet; the first ReadNext resets it.
NX_PalmModifiedCursor* NX_PalmTable::ModifiedCursor() {
  return new NX_PalmModifiedCursor(this);
}

// Gives a tenth of spare room, at least 50 entries and at most the limit; -1 tells that the count
// itself does not fit. 120 entries give 132, 20 give 22 and so 50, and a count just under the
// limit gets the limit.
int32_t NX_PalmTable::MirrorCapacity(int32_t count) {
  if (count < 0 || count > NX_PALM_INDEX_CAPACITY_LIMIT) return -1;
  const auto capacity = static_cast<int32_t>(static_cast<int64_t>(count) * 11 / 10);
  return std::clamp(capacity, 50, NX_PALM_INDEX_CAPACITY_LIMIT);
}

// Works in two passes: each index row of the .mrx table is first turned into a record in memory,
// then the records go over the Palm table's existing index records. translationFieldId names the
// .mrx field that holds a record's Palm id. Both tables must have the same indexes with the same
// number of rows.
bool NX_PalmTable::MirrorIndexes(NX_Status& status, NX_SchemaTable* mrxSchemaTable,
                                 const NX_Path& mrxPath, int32_t translationFieldId) {
  if (!Require(status)) return false;
  if (!mrxSchemaTable) {
    status.SetDescription("MirrorIndexes needs the table definition of the .mrx table.");
    return false;
  }
  NX_Ptr<NX_DbTable> mrx;
  {
    // The list is locked for the open alone; the block ends before the long reading of rows and
    // records.
    NX_PtrArray& list = NX_DbTable::OpenTableList();
    NX_AutoLock lock(list.GetLock());
    NX_TableOpener opener = mrxSchemaTable->GetOpener();
    if (!opener) opener = &NX_DbFileTableOpen;
    const NX_DbDbTableCreate reference(mrxSchemaTable, mrxPath, true);
    mrx = opener(status, reference);
  }
  if (!mrx || status.Failed()) return false;
  const NX_SchemaField* translation = mrxSchemaTable->FindFieldById(translationFieldId);
  if (!translation) {
    status.SetDescriptionF("Table '%s' has no field %ld.", mrxSchemaTable->GetName(),
                           static_cast<long>(translationFieldId));
    return false;
  }
  NX_DbPalmConduit& palm = *m_table;
  const char* tableName = m_schemaTable->GetName();
  NX_Record probe(mrx.Get());
  // One row of the .mrx index at a place, as a mirrored index record over recordId; direct
  // entries (record slot ids) become the records' Palm ids.
  std::vector<MirrorRow> rows;
  // number picks the row counted from the index's first one. The result is false with the status
  // set, and rows then gains nothing.
  auto mirror = [&](NX_DbIndex& source, int32_t number, int32_t recordId, bool direct) {
    const int32_t position = source.RowPosition() + number;
    NX_Ptr<NX_DbIndexRow> row = mrx->NewIndexRow();
    // A negative RowPosition means the index has no row, so it is tested before the read; a failed
    // read keeps its own description.
    if (source.RowPosition() < 0 || !mrx->IndexRowRead(status, position, *row)) {
      if (status.IsGood())
        status.SetDescriptionF("Index %ld of '%s' has no row.", long(source.GetId()), tableName);
      return false;
    }
    // The view reads the row in the .mrx table's byte order, while the PutU32BE calls below write
    // big-endian whatever the source had.
    const NX_DbIndexRowView view{row->Data(), row->Length(), mrx->HostByteOrder()};
    if (!view.IsValid()) {
      status.SetDescriptionF("Invalid index row at position %ld of table '%s'", long(position),
                             tableName);
      return false;
    }
    const auto count = static_cast<int32_t>(view.Count());
    const int32_t capacity = MirrorCapacity(count);
    if (capacity < 0) {
      status.SetDescriptionF(
          "Index %d of table '%s' holds %d entries; a PDA index record holds at most 16300.",
          static_cast<int>(source.GetId()), tableName, static_cast<int>(count));
      return false;
    }
    // A 12-byte head of index id, capacity and count, then one 4-byte slot per entry of capacity.
    // 120 entries take 12 + 4 * 132 = 540 bytes, and the 12 spare slots stay zero.
    MirrorRow out{recordId, std::vector<uint8_t>(12 + 4 * static_cast<size_t>(capacity), 0)};
    PutU32BE(out.bytes.data(), view.IndexId());
    PutU32BE(out.bytes.data() + 4, static_cast<uint32_t>(capacity));
    PutU32BE(out.bytes.data() + 8, static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      uint32_t entry = view.Entry(i);
      if (direct) {
        // A direct entry is a slot id of the .mrx table and means nothing on the handheld, so its
        // record is read to fetch the Palm id.
        if (!mrx->Read(status, static_cast<int32_t>(entry), probe)) return false;
        const NX_FieldValue* value = probe.FieldByDef(translation, false);
        // An absent field and a stored 0 count alike as not on the PDA, since no written record
        // has id 0.
        entry = value ? value->GetU32() : 0;
        if (entry == 0) {
          // The RecId field's id is the table id plus one, as 1901 in table 1900.
          const NX_FieldValue* recId = probe.FieldById(mrxSchemaTable->GetId() + 1, false);
          LogPrintf("MirrorIndexes: record RecId %ld of table '%s' is not on the PDA.",
                    static_cast<long>(recId ? recId->GetI32() : 0), tableName);
          status.SetDescriptionF("Record %ld of table '%s' has no PDA record id.",
                                 static_cast<long>(recId ? recId->GetI32() : 0), tableName);
          return false;
        }
      }
      PutU32BE(out.bytes.data() + 12 + 4 * i, entry);
    }
    rows.push_back(std::move(out));
    return true;
  };
  for (int32_t i = 0; i < palm.Indexes().Count(); ++i) {
    NX_DbIndex* index = palm.Indexes().GetAt(i);
    if (index->IndexRowCount() == 0) continue;
    NX_DbIndex* source = mrx->FindIndex(index->GetId());
    // Rows are paired by their place in the index, so differing row counts would put entries under
    // the wrong record.
    if (!source || source->IndexRowCount() != index->IndexRowCount()) {
      status.SetDescriptionF("Index %ld of table '%s' is not kept in '%s'.",
                             static_cast<long>(index->GetId()), tableName, mrxPath.CStr());
      return false;
    }
    bool done = true;
    if (index->IsA(NX_DbIndexLookup::ClassName())) {
      auto* lookup = static_cast<NX_DbIndexLookup*>(index);
      auto* sourceLookup = static_cast<NX_DbIndexLookup*>(source);
      // A level's entries are places in the source index, the same in both tables.
      for (int32_t level = 0; done && level < lookup->SubIndexCount(); ++level) {
        done = mirror(*sourceLookup->SubIndexAt(level), 0, lookup->SubIndexAt(level)->RowSlotId(),
                      false);
      }
    } else if (index->IsA(NX_DbIndexInt32::ClassName())) {
      // This kind keeps two rows: the first holds record slot ids and is translated, the second
      // holds values and is copied as it is.
      done = mirror(*source, 0, index->RowSlotId(), true) &&
             mirror(*source, 1, static_cast<NX_DbIndexInt32*>(index)->ValueRowSlotId(), false);
    } else {
      done = mirror(*source, 0, index->RowSlotId(), index->IsDirect());
    }
    if (!done) return false;
  }
  // Nothing is written before every row is known to mirror.
  for (MirrorRow& row : rows) {
    // Each write goes over an index record by its id, with attributes 0 so that it is not marked
    // modified. A failed write returns at once, and the rows before it are then already on the
    // handheld.
    SyncRecordBlock block{palm.Handle(),    static_cast<uint32_t>(row.recordId),     0, 0,
                          row.bytes.data(), static_cast<uint32_t>(row.bytes.size()), 0};
    const int32_t result = SyncWriteRec(&block);
    if (result != SYNC_OK) return palm.FailCall(status, "SyncWriteRec", result);
  }
  return true;
}

// Compares with the ids gathered by the last Reset; index records added since are not known here.
bool NX_PalmModifiedCursor::IsIndexRecord(uint32_t recordId) const {
  return std::find(m_indexRecords.begin(), m_indexRecords.end(), recordId) != m_indexRecords.end();
}

// Gathers the ids of the index records, then rewinds the walk. The position belongs to the
// database handle and not to this object, so two cursors over one open table move each other.
bool NX_PalmModifiedCursor::Reset(NX_Status& status) {
  NX_DbPalmConduit* table = m_table ? m_table->Table() : nullptr;
  if (!table || table->Handle() == 0) {
    status.SetDescription("The modified records are read from a PDA database that is not open.");
    return false;
  }
  NX_Buffer refs;
  table->Indexes().WriteRowRefs(refs);
  m_indexRecords.clear();
  // The references are 4-byte little-endian ids, so 05 00 00 00 is record 5; an incomplete tail is
  // left out.
  for (int32_t at = 0; at + 4 <= refs.Length(); at += 4) {
    m_indexRecords.push_back(GetU32LE(refs.Data() + at));
  }
  m_reset = true;
  const int32_t result = SyncResetRecordIndex(table->Handle());
  return result == SYNC_OK || table->FailCall(status, "SyncResetRecordIndex", result);
}

// False means the end of the walk or a failure; only the status tells them apart.
bool NX_PalmModifiedCursor::ReadNext(NX_Status& status, NX_Record& record) {
  if (!m_reset && !Reset(status)) return false;
  // Checked on each call, because the table may have been closed since the reset.
  NX_DbPalmConduit* table = m_table ? m_table->Table() : nullptr;
  if (!table || table->Handle() == 0) {
    status.SetDescription("The modified records are read from a PDA database that is not open.");
    return false;
  }
  m_buffer.resize(kModifiedReadSize);
  for (;;) {
    SyncRecordBlock block{table->Handle(), 0, 0, 0, m_buffer.data(), kModifiedReadSize, 0};
    const int32_t result = SyncReadNextModifiedRec(&block);
    if (result == SYNCERR_NOT_FOUND) return false;
    if (result != SYNC_OK) return table->FailCall(status, "SyncReadNextModifiedRec", result);
    // Index records share the database and can be marked modified too, but their bytes would not
    // decode as a data record.
    if (IsIndexRecord(block.recordId)) {
      LogText("Stepping over index.");
      continue;
    }
    // returnedSize is the record's full size even when the buffer took only part of it, so a
    // larger value means m_buffer is cut short.
    if (block.returnedSize > kModifiedReadSize) {
      // Larger than the walk's buffer: read whole by id.
      const int32_t again = table->ReadBytes(false, block.recordId, m_large, nullptr, nullptr);
      if (again != SYNC_OK) return table->FailCall(status, "SyncReadRecordById", again);
      return table->DecodeRecord(status, m_large, block.recordId, record);
    }
    return table->DecodeRecord(status, m_buffer.data(), block.returnedSize, block.recordId, record);
  }
}
