// Tables stored as record slots of a database file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_DbTableKept.h"
#include "NX_Common_V1/NX_RecordCodec.h"

NX_DbFileTable::~NX_DbFileTable() = default;

// The lock on the open table list is held from the search to the end of the open, so two threads
// asking for the same table cannot both miss it and each build an object. A new table is returned
// even when Open() fails, so the caller must judge by the status and not by the pointer.
NX_DbTable* NX_DbFileTableOpen(NX_Status& status, const NX_TableCreate& reference) {
  NX_PtrArray& list = NX_DbTable::OpenTableList();
  NX_AutoLock lock(list.GetLock());
  if (NX_Ptr<NX_DbTable> open = NX_DbTable::FindOpenTable(reference)) return open.Get();
  auto* table = new NX_DbFileTable();
  table->SetSchemaTable(reference.GetSchemaTable());
  table->SetFoundBySchema();
  table->Open(status, reference);
  return table;
}

// Looks in three places: the open tables, then the table kept by an already open database, then a
// new object. addIndexes runs just for a new object, because a kept table still has its indexes.
// As above, a table comes back even when opening it failed.
NX_DbTable* NX_DbFileTableOpenKept(NX_Status& status, const NX_TableCreate& reference,
                                   const void* recipe, NX_DbIndexMaker addIndexes) {
  NX_PtrArray& list = NX_DbTable::OpenTableList();
  NX_AutoLock lock(list.GetLock());
  if (NX_Ptr<NX_DbTable> open = NX_DbTable::FindOpenTable(reference)) return open.Get();
  NX_Ptr<NX_DbFile> db;
  NX_Ptr<NX_DbFileTable> table;
  if (reference.IsA(NX_DbDbTableCreate::ClassName())) {
    // This finds only a database that is already open. When it is null, OpenIn() opens the file by
    // its path; when it is set but keeps no fitting table, it is still passed on and need not be
    // looked up again.
    db = FindOpenDatabase(static_cast<const NX_DbDbTableCreate&>(reference).GetPath());
    if (db) table = NX_DbFileTable::TakeKept(*db, reference.GetSchemaTable(), recipe);
  }
  if (!table) {
    table = new NX_DbFileTable();
    table->SetSchemaTable(reference.GetSchemaTable());
    table->SetFoundBySchema();
    if (addIndexes) addIndexes(table.Get(), recipe);
    table->SetKeptAs(recipe);
  }
  table->OpenIn(status, reference, std::move(db));
  return table.HandOver();
}

// The kept table leaves the database before its recipe is compared, so one kept under another
// recipe is not put back. Recipes are compared by address: two with equal contents at different
// places do not match.
NX_Ptr<NX_DbFileTable> NX_DbFileTable::TakeKept(NX_DbFile& db, NX_SchemaTable* schemaTable,
                                                const void* recipe) {
  if (!recipe || !schemaTable) return nullptr;
  NX_PtrArray& list = NX_DbTable::OpenTableList();
  NX_AutoLock lock(list.GetLock());
  // Only file tables are kept.
  NX_Ptr<NX_Object> kept = db.TakeKeptTable(schemaTable);
  auto* table = static_cast<NX_DbFileTable*>(kept.Get());
  return table && table->KeptAs() == recipe ? table : nullptr;
}

// Parks this table in its database so that a later open can reuse it with its indexes. A table
// whose index count differs from m_keptIndexes no longer fits its recipe and is not kept. With a
// reference count below 2 this table is the last holder, and the database would go away together
// with anything it kept.
void NX_DbFileTable::KeepWithDatabase() {
  // A table that failed has let its database go already.
  if (!m_keptAs || Indexes().Count() != m_keptIndexes || !m_db || !m_db->IsOpen() ||
      m_db->RefCount() < 2) {
    return;
  }
  // Kept lean: what the indexes held for their operations is read again when they are used.
  Indexes().ForgetKept();
  // The table gives up its reference first, so that the database and the table it keeps do not
  // hold each other. The local pointer keeps the database alive during the call; OpenIn() sets
  // m_db again on reuse.
  NX_Ptr<NX_DbFile> db = std::move(m_db);
  db->KeepTable(GetSchemaTable(), this);
}

// Null means either that there is no database or that the database lacks the table;
// RequireTableSlot() tells the two apart. The hint is handed over by address, so a lookup can
// leave a starting point for the next one.
NX_DbTableSlot* NX_DbFileTable::TableSlot() {
  return m_db ? m_db->FindTableSlot(m_tableId, &m_slotHint) : nullptr;
}

NX_DbTableSlot* NX_DbFileTable::RequireTableSlot(NX_Status& status) {
  NX_DbTableSlot* slot = TableSlot();
  if (!slot) {
    const char* name = GetSchemaTable() ? GetSchemaTable()->GetName() : "";
    if (m_db) {
      status.SetDescriptionF("Table '%s' is not in database '%s'", name, m_db->GetPath().CStr());
    } else {
      status.SetDescriptionF("Table '%s' has no open database", name);
    }
  }
  return slot;
}

// Any failure makes the table let go of its database, after which operations report that it has no
// open database. Only the status is judged, so a failure it already held before the call counts
// too. RecordCount(), SlotIdAt() and PositionOfSlotId() do not come through here and leave the
// table open when they fail.
bool NX_DbFileTable::CheckStatus(NX_Status& status) {
  if (status.IsGood()) return true;
  ReleaseDatabase();
  return false;
}

bool NX_DbFileTable::Matches(const NX_TableCreate& reference) {
  // The schema table first: it tells most tables of the list apart at once.
  if (reference.GetSchemaTable() != GetSchemaTable() || !m_db) return false;
  if (!reference.IsA(NX_DbDbTableCreate::ClassName())) return false;
  const NX_Path& path = static_cast<const NX_DbDbTableCreate&>(reference).GetPath();
  if (m_db->GetPath().Equals(path)) return true;
  // Another spelling of the same file finds the same open database.
  NX_Ptr<NX_DbFile> db = FindOpenDatabase(path);
  // m_db was checked to be non-null above, so a path that finds no open database cannot match.
  return db.Get() == m_db.Get();
}

bool NX_DbFileTable::Open(NX_Status& status, const NX_TableCreate& reference) {
  return OpenIn(status, reference, nullptr);
}

// Takes over db when one is given, else opens the database named by the reference. It then makes
// sure that the table has a slot in the file and ties the indexes to their rows.
bool NX_DbFileTable::OpenIn(NX_Status& status, const NX_TableCreate& reference,
                            NX_Ptr<NX_DbFile> db) {
  if (!GetSchemaTable()) SetSchemaTable(reference.GetSchemaTable());
  if (!reference.IsA(NX_DbDbTableCreate::ClassName()) || !GetSchemaTable()) {
    status.SetDescription(
        "A table can only be opened with a database path and a table definition.");
    return CheckStatus(status);
  }
  if (db) {
    m_db = std::move(db);
  } else {
    const NX_Path& path = static_cast<const NX_DbDbTableCreate&>(reference).GetPath();
    m_db = OpenSharedDatabase(status, path, reference.GetCreate());
    if (!CheckStatus(status)) return false;
  }
  {
    // One table object per table and database: one the database kept is dropped when another
    // opens the table.
    NX_PtrArray& list = OpenTableList();
    // The list lock is released at the end of this block, before the database lock is taken. Where
    // both are held, as in NX_DbFileTableKeptEmpty(), the list lock comes first; taking them the
    // other way round could deadlock.
    NX_AutoLock lock(list.GetLock());
    m_db->TakeKeptTable(GetSchemaTable());
  }

  // CheckStatus() may clear m_db while the database lock is still held. This second reference
  // outlives the lock object below, so the lock is not left inside a destroyed database.
  db = m_db;
  NX_AutoLock lock(db->GetLock());
  m_tableId = GetSchemaTable()->GetId();
  // A kept table may carry a hint from its earlier opening, so the search starts afresh.
  m_slotHint = -1;
  bool created = false;
  if (!TableSlot()) {
    // A table missing from an existing file is created whatever the create flag says.
    NX_Ptr<NX_DbTableSlot> slot(new NX_DbTableSlot(NX_DB_NO_OFFSET));
    slot->SetTableId(m_tableId);
    slot->SetName(GetSchemaTable()->GetName());
    if (!db->TableSlotAdd(status, slot.Get())) return CheckStatus(status);
    created = true;
  }
  // The result is not needed here, since the next line judges the same status.
  CreateIndexRows(status, created);
  return CheckStatus(status);
}

// Counts index rows as well as records: with 3 index rows and 10 records the result is 13. A
// missing table gives 0 with the status set.
int32_t NX_DbFileTable::RecordCount(NX_Status& status) {
  NX_DbTableLock lock(*this);
  NX_DbTableSlot* slot = RequireTableSlot(status);
  return slot ? slot->SlotCount() : 0;
}

// For an existing table nothing is written: the index rows are the first entries of the offset
// collection, and their slot ids are passed to the indexes in that order. The order of the indexes
// must therefore stay the one in which their rows were stored.
bool NX_DbFileTable::CreateIndexRows(NX_Status& status, bool created) {
  if (created) return NX_DbTable::CreateIndexRows(status, true);
  NX_DbTableLock lock(*this);
  NX_DbTableSlot* slot = RequireTableSlot(status);
  if (!slot) return CheckStatus(status);
  // The row slot ids in the words ReadRowRefs takes, read from the collection at once; a row
  // the collection lacks gets none (-1), as a new index has.
  const NX_DbSlotOffsetColl* coll = slot->OffsetColl();
  const int32_t rows = IndexRowCount();
  constexpr int32_t kFewRows = 64;
  // Up to 64 rows fit in these 256 bytes on the stack; 65 rows take the vector, with 260 bytes.
  uint8_t few[4 * kFewRows];
  std::vector<uint8_t> many;
  uint8_t* refs = few;
  if (rows > kFewRows) {
    many.resize(4 * static_cast<size_t>(rows));
    refs = many.data();
  }
  for (int32_t position = 0; position < rows; ++position) {
    PutU32LE(refs + 4 * position,
             position < coll->Count() ? coll->PairAt(position).key : UINT32_MAX);
  }
  // The clamp keeps a negative row count from turning into a huge unsigned length; with no rows
  // the reader is empty.
  NX_ByteReader in(refs, 4 * static_cast<size_t>(std::max(rows, 0)));
  Indexes().ReadRowRefs(in);
  return true;
}

// True when the index rows are the only slots, for example 3 slots with 3 index rows. A table slot
// that cannot be found gives false, so false does not prove that there are records.
bool NX_DbFileTable::HoldsNoRecords() {
  NX_DbTableLock lock(*this);
  NX_DbTableSlot* slot = TableSlot();
  return slot && slot->SlotCount() == IndexRowCount();
}

// Positions run from 0 to SlotCount() - 1 and include the index rows, so the first record is at
// IndexRowCount(). A position outside that range sets the status and gives -1, but the table stays
// open.
int32_t NX_DbFileTable::SlotIdAt(NX_Status& status, int32_t position) {
  NX_DbTableLock lock(*this);
  NX_DbTableSlot* slot = RequireTableSlot(status);
  if (!slot) return -1;
  if (position < 0 || position >= slot->SlotCount()) {
    status.SetDescriptionF("Position %ld is outside table '%s' of database '%s'",
                           static_cast<long>(position), slot->Name().c_str(),
                           m_db->GetPath().CStr());
    return -1;
  }
  return static_cast<int32_t>(slot->OffsetColl()->PairAt(position).key);
}

int32_t NX_DbFileTable::PositionOfSlotId(NX_Status& status, int32_t slotId) {
  NX_DbTableLock lock(*this);
  NX_DbTableSlot* tableSlot = RequireTableSlot(status);
  if (!tableSlot) return -1;
  // The offset collection read directly: the search asks for about twenty places.
  const NX_DbSlotOffsetColl* coll = tableSlot->OffsetColl();
  // The search is bounded to start behind the index rows. The callback reads from memory and
  // cannot fail, so it returns true each time.
  return SearchRecordPositions(IndexRowCount(), coll->Count(), slotId,
                               [coll](int32_t position, int32_t* id) {
                                 *id = static_cast<int32_t>(coll->PairAt(position).key);
                                 return true;
                               });
}

// Null fields decode the whole record; a non-null list decodes just the fields named, which may be
// none when count is 0.
bool NX_DbFileTable::DecodeSlot(NX_Status& status, NX_DbRecordSlot* slot, NX_Record& record,
                                const NX_SchemaField* const* fields, int32_t count) {
  bool decoded = false;
  if (fields) {
    const NX_ByteReader in(slot->Data(), static_cast<size_t>(std::max(slot->DataLength(), 0)));
    decoded = RecordDeserializeSome(*GetSchemaTable(), record, in, fields, count);
  } else {
    decoded = RecordFromBytes(record, slot->Data(), slot->DataLength());
  }
  if (!decoded) {
    // The message is built before CheckStatus(), because it needs the path from m_db, which
    // CheckStatus() may release.
    status.SetDescriptionF("Invalid record in slot %ld of table '%s' in database '%s'",
                           static_cast<long>(slot->SlotId()), GetSchemaTable()->GetName(),
                           m_db->GetPath().CStr());
    return CheckStatus(status);
  }
  // The unique id is taken from the slot and not from the decoded bytes, so it is set after
  // decoding.
  record.FieldByDef(NX_DbTable_UniqueId(), true)->SetU32(static_cast<uint32_t>(slot->SlotId()));
  return true;
}

bool NX_DbFileTable::Read(NX_Status& status, int32_t slotId, NX_Record& record) {
  // Naming the class makes this a direct call, so an override of ReadFields() in a derived class
  // is not used.
  return NX_DbFileTable::ReadFields(status, slotId, record, nullptr, 0);
}

bool NX_DbFileTable::ReadFields(NX_Status& status, int32_t slotId, NX_Record& record,
                                const NX_SchemaField* const* fields, int32_t count) {
  return ReadSlotInto(status, slotId, record, fields, count, nullptr);
}

bool NX_DbFileTable::ReadBytes(NX_Status& status, int32_t slotId, NX_Record& record,
                               std::vector<uint8_t>& bytes) {
  // No field wanted: the decoder's walk checks the whole record and sets none.
  static const NX_SchemaField* const kNoField = nullptr;
  // The list pointer must not be null here, or DecodeSlot() would decode every field into the
  // record.
  return ReadSlotInto(status, slotId, record, &kNoField, 0, &bytes);
}

bool NX_DbFileTable::ReadSlotInto(NX_Status& status, int32_t slotId, NX_Record& record,
                                  const NX_SchemaField* const* fields, int32_t count,
                                  std::vector<uint8_t>* bytes) {
  NX_DbTableLock lock(*this);
  NX_DbTableSlot* tableSlot = RequireTableSlot(status);
  if (!tableSlot) return CheckStatus(status);
  NX_Ptr<NX_DbRecordSlot> slot = m_db->RecordRead(status, tableSlot, slotId);
  if (!CheckStatus(status)) return false;
  if (!DecodeSlot(status, slot.Get(), record, fields, count)) return false;
  // Copied only after the record has decoded, so a failed read leaves the caller's bytes as they
  // were.
  if (bytes) bytes->assign(slot->Data(), slot->Data() + std::max(slot->DataLength(), 0));
  return true;
}

// Visits stored neighbours of slotId, but not slotId itself, first towards lower positions and
// then towards higher ones. This is best effort: without a table slot or a successful read there
// are no visits and status is left alone, so callers must cope with few or none.
void NX_DbFileTable::ReadFieldsNear(NX_Status& status, int32_t slotId,
                                    const NX_SchemaField* const* fields, int32_t count,
                                    const SlotFilter& wanted, const RecordVisitor& visit) {
  // A stretch of the file this long around the slot is read in one call: records stored one
  // after the other (as inserts place them) come with it.
  constexpr int32_t kStretch = 32 * 1024;
  // Neighbours in the offset collection that lie elsewhere before a walk gives up.
  constexpr int32_t kMisses = 8;
  NX_DbTableLock lock(*this);
  NX_DbTableSlot* tableSlot = m_db ? TableSlot() : nullptr;
  if (!tableSlot) return;
  const NX_DbSlotOffsetColl* coll = tableSlot->OffsetColl();
  const int32_t position = coll->IndexOf(slotId);
  const int32_t rows = IndexRowCount();
  // Leaves out index rows, and with them any negative position.
  if (position < rows) return;
  const uint32_t center = coll->PairAt(position).offset;
  // Puts the slot in the middle of the stretch: offset 100000 starts it at 83616. An offset of
  // 5000 starts it at 0, as the subtraction would wrap below zero.
  const uint32_t start = center > kStretch / 2 ? center - kStretch / 2 : 0;
  m_stretch.resize(kStretch);
  // A status of its own keeps a failed read from counting as a failure of the caller's operation.
  NX_Status read;
  const int32_t length = m_db->ReadBytes(read, start, kStretch, m_stretch.data());
  if (read.Failed()) return;
  NX_Record record(this);
  // A neighbour whose slot lies whole in the stretch and is not held newer in the cache.
  auto near = [&](int32_t at) {
    const NX_DbSlotPair pair = coll->PairAt(at);
    const auto id = static_cast<int32_t>(pair.key);
    if (pair.offset < start || pair.offset >= start + static_cast<uint32_t>(length)) return false;
    // Lying in the stretch, it counts for the walk even when it is not wanted.
    if (!wanted(id) || m_db->CachePeek(id)) return true;
    // With a start of 83616, a slot at 90000 begins 6384 bytes into the buffer. Passing just the
    // bytes left after it, 26384 of a full stretch, lets a slot that runs past the end be refused.
    const size_t skip = pair.offset - start;
    NX_ByteReader data(nullptr, 0);
    if (!NX_DbFile::RecordSlotData(m_stretch.data() + skip, static_cast<size_t>(length) - skip, id,
                                   &data) ||
        !RecordDeserializeSome(*GetSchemaTable(), record, data, fields, count)) {
      return false;
    }
    record.FieldByDef(NX_DbTable_UniqueId(), true)->SetU32(pair.key);
    // The same record object is filled again for the next neighbour, so a visitor must copy what
    // it wants to keep.
    visit(id, record);
    return true;
  };
  // A hit sets the count back to 0, so only eight misses in a row end the walk. The other
  // direction starts with a count of its own.
  for (int32_t at = position - 1, misses = 0; at >= rows && misses < kMisses; --at) {
    misses = near(at) ? 0 : misses + 1;
  }
  for (int32_t at = position + 1, misses = 0; at < coll->Count() && misses < kMisses; ++at) {
    misses = near(at) ? 0 : misses + 1;
  }
}

bool NX_DbFileTable::ReadAt(NX_Status& status, int32_t position, NX_Record& record) {
  NX_DbTableLock lock(*this);
  NX_DbTableSlot* tableSlot = RequireTableSlot(status);
  if (!tableSlot) return CheckStatus(status);
  NX_Ptr<NX_DbRecordSlot> slot = m_db->RecordReadAt(status, tableSlot, position);
  if (!CheckStatus(status)) return false;
  return DecodeSlot(status, slot.Get(), record);
}

bool NX_DbFileTable::Insert(NX_Status& status, NX_Record& record) {
  NX_DbTableLock lock(*this);
  NX_DbTableSlot* tableSlot = RequireTableSlot(status);
  if (!tableSlot) return CheckStatus(status);
  // Fields are completed before the size is taken, since the buffer must fit the record as it will
  // be encoded.
  CompleteFields(record);
  const int32_t size = RecordSize(record);
  NX_Ptr<NX_DbRecordSlot> slot(new NX_DbRecordSlot(NX_DB_NO_OFFSET));
  slot->Resize(size, false);
  if (!RecordToBytes(slot->Data(), size, record)) {
    status.SetDescriptionF("A record of table '%s' could not be encoded",
                           GetSchemaTable()->GetName());
    return CheckStatus(status);
  }
  if (!m_db->RecordInsert(status, tableSlot, slot.Get())) return CheckStatus(status);
  // The slot id is known only after RecordInsert(). It is put into the record before the indexes
  // receive it.
  record.FieldByDef(NX_DbTable_UniqueId(), true)->SetU32(static_cast<uint32_t>(slot->SlotId()));
  return Indexes().InsertRecord(status, record) && CheckStatus(status) && FinishOperation(status);
}

// Sends out writes the database has held back while the operation can still report a failure in
// its own status. Left to the release of the lock, a failure would reach just the thread's status.
// If an outer holder has the lock, the writes go on waiting.
bool NX_DbFileTable::FinishOperation(NX_Status& status) {
  return !m_db || m_db->EndOfOperation(status);
}

// Removes the slot alone: index entries that refer to it are not touched here and are the caller's
// concern.
bool NX_DbFileTable::DeleteSlot(NX_Status& status, int32_t slotId) {
  NX_DbTableLock lock(*this);
  NX_DbTableSlot* tableSlot = RequireTableSlot(status);
  if (!tableSlot) return CheckStatus(status);
  NX_Ptr<NX_DbRecordSlot> slot = m_db->RecordRead(status, tableSlot, slotId);
  if (!CheckStatus(status)) return false;
  m_db->RecordDelete(status, tableSlot, slot.Get());
  return CheckStatus(status);
}

// Stores a slot of the wanted size to obtain its id and leaves it in the row, to be filled and
// then passed to IndexRowWrite(). The position is looked up after the insert, when the collection
// knows the id.
bool NX_DbFileTable::IndexRowInsert(NX_Status& status, int32_t size, NX_DbIndexRow& row,
                                    int32_t* position) {
  NX_DbTableLock lock(*this);
  NX_DbTableSlot* tableSlot = RequireTableSlot(status);
  if (!tableSlot) return CheckStatus(status);
  NX_Ptr<NX_DbRecordSlot> slot(new NX_DbRecordSlot(NX_DB_NO_OFFSET));
  slot->Resize(size, false);
  if (!m_db->RecordInsert(status, tableSlot, slot.Get())) return CheckStatus(status);
  row.SetSlot(slot.Get());
  if (position) *position = tableSlot->OffsetColl()->IndexOf(slot->SlotId());
  return true;
}

bool NX_DbFileTable::IndexRowRead(NX_Status& status, int32_t position, NX_DbIndexRow& row) {
  NX_DbTableLock lock(*this);
  NX_DbTableSlot* tableSlot = RequireTableSlot(status);
  if (!tableSlot) return CheckStatus(status);
  NX_Ptr<NX_DbRecordSlot> slot = m_db->RecordReadAt(status, tableSlot, position, row.Decoder());
  if (!CheckStatus(status)) return false;
  row.SetSlot(slot.Get());
  return true;
}

// A row that already holds its slot is not read again, which would replace changes not yet
// written. The new size is handed to the database by a later IndexRowWrite().
bool NX_DbFileTable::IndexRowResize(NX_Status& status, int32_t position, int32_t size,
                                    NX_DbIndexRow& row) {
  NX_DbTableLock lock(*this);
  if (!row.HoldsSlot() && !IndexRowRead(status, position, row)) return false;
  row.Slot()->Resize(size, true);
  return true;
}

bool NX_DbFileTable::IndexRowWrite(NX_Status& status, int32_t position, NX_DbIndexRow& row) {
  NX_DbTableLock lock(*this);
  NX_DbTableSlot* tableSlot = RequireTableSlot(status);
  if (!tableSlot) return CheckStatus(status);
  if (!NX_VERIFY(row.HoldsSlot())) {
    status.SetDescription("An index row was written before it was read.");
    return CheckStatus(status);
  }
  // The position serves only this note; the update goes by the slot in the row. The caller must
  // therefore pass the position that belongs to that row.
  NoteRowWrite(position);
  m_db->RecordUpdate(status, tableSlot, row.Slot());
  return CheckStatus(status);
}

// False also covers a missing definition and a table that is not kept, so only true tells
// something certain.
bool NX_DbFileTableKeptEmpty(NX_DbFile& db, const NX_SchemaTable* schemaTable) {
  if (!schemaTable) return false;
  NX_PtrArray& list = NX_DbTable::OpenTableList();
  NX_AutoLock lock(list.GetLock());
  // Taken out and kept again at once: only file tables are kept, and a kept table is the only
  // object of its table (an open drops it).
  NX_Ptr<NX_Object> kept = db.TakeKeptTable(schemaTable);
  if (!kept) return false;
  const auto* table = static_cast<const NX_DbFileTable*>(kept.Get());
  bool empty = false;
  {
    NX_AutoLock dbLock(db.GetLock());
    int32_t hint = -1;
    // A kept table has given up its m_db, so the slot is looked up through db with a hint of its
    // own.
    const NX_DbTableSlot* slot = db.FindTableSlot(schemaTable->GetId(), &hint);
    empty = slot && slot->SlotCount() == table->IndexRowCount();
  }
  // The table goes back while the list lock is still held, so an open that takes this lock does
  // not find it missing in between.
  db.KeepTable(schemaTable, kept.Get());
  return empty;
}
