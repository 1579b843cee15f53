// The index base: row access, the search, the plain cursor rule; and the index collection.
#include "NX_Common_V1/NX_DbIndex.h"

#include <cstring>
#include <limits>

#include "NX_Common_V1/NX_DbCursor.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Log.h"

// Reads outside the row answer 0 rather than touch memory beyond it. The offset is worked out in
// 64 bits, so a large index cannot wrap round into a small one.
uint32_t NX_DbIndexRowView::Word(int32_t index) const {
  const int64_t at = int64_t{index} * 4;
  if (!data || index < 0 || at + 4 > length) return 0;
  return hostOrder ? GetU32LE(data + at) : GetU32BE(data + at);
}

bool NX_DbIndexRowView::IsValid() const {
  if (!data || length < kHeaderSize) return false;
  // A new row of capacity 50 must be 12 + 4 * 50 = 212 bytes long. The 64-bit sum keeps a huge
  // stored capacity from wrapping to a length that happens to match.
  return int64_t{length} == kHeaderSize + 4 * int64_t{Capacity()} && Count() <= Capacity();
}

void NX_DbPutRowWord(uint8_t* data, int32_t index, uint32_t value, bool hostOrder) {
  if (hostOrder) {
    PutU32LE(data + 4 * index, value);
  } else {
    PutU32BE(data + 4 * index, value);
  }
}

// Each character is shifted in from the right, so the first one ends in the highest byte and
// comparing the numbers compares the texts from the left. "Ab" gives 0x6162000000000000.
uint64_t NX_DbTextSortPrefix(const NX_String& text) {
  const auto* chars = reinterpret_cast<const unsigned char*>(text.c_str());
  const int32_t length = text.GetLength();
  uint64_t prefix = 0;
  for (int32_t i = 0; i < 8; ++i) {
    unsigned char c = i < length ? chars[i] : 0;
    // Folds A to Z only; other byte values go in unchanged, as unsigned values.
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    prefix = (prefix << 8) | c;
  }
  return prefix;
}

int32_t NX_DbIndexBinarySearch(NX_Status& status, int32_t count,
                               const std::function<int32_t(int32_t)>& compare, bool* found) {
  *found = false;
  int32_t low = 0;
  int32_t n = count;
  while (n > 1) {
    const int32_t half = n / 2;
    const bool odd = (n % 2) != 0;
    // The probe leaves as many entries on each side for an odd n, and one fewer below it for an
    // even n. With n = 5 the probe is low + 2, two below and two above; with n = 6 it is also low
    // + 2, two below and three above. The new n in each branch follows from this.
    const int32_t probe = odd ? low + half : low + half - 1;
    const int32_t result = compare(probe);
    // A failed comparison has no meaningful result, so the status is looked at before the result.
    if (status.Failed()) return -1;
    if (result == 0) {
      *found = true;
      return probe;
    }
    if (result < 0) {
      n = odd ? half : half - 1;
    } else {
      low = probe + 1;
      n = half;
    }
  }
  // Nothing is left either for an empty row or when n was 2 and the key sorts before the probe. In
  // both cases low is the insertion point, and there is no entry to compare.
  if (n < 1) return low;
  const int32_t result = compare(low);
  if (status.Failed()) return -1;
  if (result <= 0) {
    *found = result == 0;
    return low;
  }
  return low + 1;
}

int32_t NX_DbIndexFirstEqual(NX_Status& status, int32_t place,
                             const std::function<int32_t(int32_t)>& compare) {
  // Most keys are unique: the entry before settles it with one comparison.
  if (place <= 0) return place;
  // The entry at place itself is never compared here; the caller must already know it is equal.
  const int32_t before = compare(place - 1);
  if (status.Failed()) return -1;
  if (before != 0) return place;
  int32_t low = 0;
  // The entry at high is known to be equal, and the loop keeps it inside the range. With equal
  // entries at 3 to 7 and place 7, high starts at 6, the probes are 3, 1 and 2, and low ends at 3.
  int32_t high = place - 1;
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    const int32_t result = compare(middle);
    if (status.Failed()) return -1;
    if (result > 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // This entry was compared before the loop, so no second comparison is needed.
  if (low == place - 1) return low;
  const int32_t result = compare(low);
  if (status.Failed()) return -1;
  return result == 0 ? low : place - 1;
}

// ---- operations and rows ----

NX_DbIndex::Operation::Operation(NX_DbIndex& index)
    : m_table(*index.GetTable()),
      m_lockOwner(m_table.OperationLockOwner()),
      m_lock(m_table.OperationLock()) {
  // The lock comes before the pin, because the pin depth and the pinned rows are shared by all
  // indexes of the table. The lock may be null, and then only the pinning happens.
  if (m_lock) m_lock->Enter();
  m_table.Indexes().PinRows();
}

// Undoes the constructor in reverse, so the pinned rows are let go while the lock is still held.
// The member that keeps the lock's owner is destroyed after this body, once the lock has been
// left.
NX_DbIndex::Operation::~Operation() {
  m_table.Indexes().UnpinRows();
  if (m_lock) m_lock->Leave();
}

namespace {

void FailDamagedRow(NX_Status& status, NX_DbTable& table, int32_t position) {
  NX_SchemaTable* schemaTable = table.GetSchemaTable();
  NX_DbFileTable* fileTable = table.AsFileTable();
  status.SetDescriptionF(
      "Invalid index row at position %ld of table '%s' in database '%s'",
      static_cast<long>(position), schemaTable ? schemaTable->GetName() : "",
      fileTable && fileTable->Database() ? fileTable->Database()->GetPath().CStr() : "");
}

}  // namespace

// Looks in three places, the cheapest first: the rows pinned by the running operation, the row
// this index held from an earlier one, and last the table. Whatever is found is pinned, so later
// calls in the same operation get the same entries.
NX_DbIndexEntries* NX_DbIndex::Row(NX_Status& status, int32_t number) {
  const int32_t first = RowPosition();
  if (first < 0) {
    status.SetDescriptionF("Index %ld has no row in table '%s'", static_cast<long>(m_indexId),
                           m_table->GetSchemaTable() ? m_table->GetSchemaTable()->GetName() : "");
    return nullptr;
  }
  const int32_t position = first + number;
  NX_DbIndexColl& indexes = m_table->Indexes();
  if (const NX_DbIndexColl::PinnedRow* pinned = indexes.FindPinned(position)) {
    return pinned->entries.Get();
  }
  // Only rows 0 and 1 have a place to be held between operations.
  HeldRow* held = number >= 0 && number < 2 ? &m_held[number] : nullptr;
  // Taken before the row is read: a stamp that moves on during the read will not match at the next
  // call, and the row is then read again.
  const uint64_t stamp = m_table->RowStamp(position);
  // A stamp of 0 never counts as a match. The slot must also still carry this very entries object,
  // since it may have been turned back into bytes while the stamp stayed the same.
  if (held && stamp != 0 && held->stamp == stamp && held->handle->Slot() &&
      held->handle->Slot()->Content() == held->entries.Get()) {
    indexes.Pin({position, held->handle, held->entries});
    return held->entries.Get();
  }
  NX_Ptr<NX_DbIndexRow> row = m_table->NewIndexRow();
  // A row read from the file goes into chunks as it is read.
  row->SetDecoder(&NX_DbIndexEntries::RowDecoder(m_table->HostByteOrder()));
  const bool read = m_table->IndexRowRead(status, position, *row);
  // The handle outlives this call as a pinned or held row, so the decoder is taken off it, after a
  // failed read too.
  row->SetDecoder(nullptr);
  if (!read) return nullptr;
  NX_DbRecordSlot* slot = row->Slot();
  // A read that reports success but leaves no slot is treated like a damaged row.
  if (!slot) {
    FailDamagedRow(status, *m_table, position);
    m_table->CheckStatus(status);
    return nullptr;
  }
  // The slot keeps its entries in chunks from the first time an index reads it until its bytes
  // are asked for by someone else. A slot found in memory as bytes goes into chunks here.
  NX_Ptr<NX_DbIndexEntries> entries;
  NX_DbSlotContent* content = slot->Content();
  if (content && content->IsA(NX_DbIndexEntries::ClassName())) {
    entries = static_cast<NX_DbIndexEntries*>(content);
  } else {
    const NX_DbIndexRowView view{slot->Data(), slot->DataLength(), m_table->HostByteOrder()};
    // The check comes before the conversion, which relies on the capacity and count words agreeing
    // with the length.
    if (!view.IsValid()) {
      FailDamagedRow(status, *m_table, position);
      m_table->CheckStatus(status);
      return nullptr;
    }
    entries = new NX_DbIndexEntries(view);
    slot->SetContent(entries.Get());
    // Its bytes are freed: the cache no longer counts them.
    NX_DbFileTable* fileTable = m_table->AsFileTable();
    // Only a file table with a database has a cache whose count needs correcting.
    if (NX_DbFile* database = fileTable ? fileTable->Database() : nullptr) {
      database->CacheRecount(slot);
    }
  }
  indexes.Pin({position, row, entries});
  if (held) *held = {row, entries, stamp};
  return entries.Get();
}

bool NX_DbIndex::MakeRoom(NX_Status& status, int32_t number) {
  NX_DbIndexEntries* row = Row(status, number);
  if (!row) return false;
  if (static_cast<uint32_t>(row->Count()) < row->Capacity()) return true;
  // A full row of 50 goes to 100; a row of capacity 0 starts at 50, as doubling would leave it at
  // 0. The 64-bit product cannot overflow here.
  const uint64_t capacity =
      row->Capacity() ? 2 * uint64_t{row->Capacity()} : NX_DbIndexRowView::kInitialCapacity;
  const uint64_t size = NX_DbIndexRowView::kHeaderSize + 4 * capacity;
  // Row lengths are signed 32-bit numbers. Doubling from 50, capacity 419430400 still fits with
  // 1677721612 bytes, and the next doubling is refused before the row is changed.
  if (size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    status.SetDescriptionF("Index %ld of table '%s' is full", static_cast<long>(m_indexId),
                           m_table->GetSchemaTable() ? m_table->GetSchemaTable()->GetName() : "");
    return m_table->CheckStatus(status);
  }
  // The row takes its new size in the file at once: an insert that then adds no entry (a record
  // that joins a run) would otherwise leave it, under a cache use, cached larger than its space,
  // and the eviction or commit that writes it would fail.
  row->SetCapacity(static_cast<uint32_t>(capacity));
  return WriteRow(status, number);
}

bool NX_DbIndex::WriteRow(NX_Status& status, int32_t number) {
  // This call also pins the row, which is what lets the lookup below find its handle.
  if (!Row(status, number)) return false;
  const int32_t position = RowPosition() + number;
  const NX_DbIndexColl::PinnedRow* pinned = m_table->Indexes().FindPinned(position);
  if (!pinned || !m_table->IndexRowWrite(status, position, *pinned->handle)) return false;
  // This write is the index's own: what it holds is what was written.
  HeldRow* held = number >= 0 && number < 2 ? &m_held[number] : nullptr;
  // The new stamp is taken only if the held entries are the ones just written; otherwise it would
  // vouch for older entries. Without it, the next operation would read back the index's own write.
  if (held && held->entries.Get() == pinned->entries.Get())
    held->stamp = m_table->RowStamp(position);
  return true;
}

// The caller must have set the search's probe record. The answer is that same record, so the next
// read through the search overwrites it.
NX_Record* NX_DbIndex::ReadProbe(NX_DbIndexSearch& search, int32_t slotId,
                                 const NX_SchemaField* field) {
  const bool read = field ? m_table->ReadFields(search.status, slotId, *search.probe, &field, 1)
                          : m_table->Read(search.status, slotId, *search.probe);
  if (!read) return nullptr;
  return search.probe;
}

// ---- the index base ----

void NX_DbIndex::Update(NX_Status& status, NX_Record& record) {
  Remove(status, record);
  // After a failed removal the record is not inserted, as its old entry may still be in the row.
  if (status.IsGood()) Insert(status, record);
}

void NX_DbIndex::ForgetKept() {
  // An empty held row has stamp 0, which Row never accepts, so the next operation reads from the
  // table.
  for (HeldRow& held : m_held) held = HeldRow();
}

int32_t NX_DbIndex::RowPosition() {
  // Only a found position is kept; -1 is looked up again at the next call. A kept position goes
  // stale when an index with rows before this one comes or goes, until ResetRowPosition is called.
  if (m_rowPosition < 0) m_rowPosition = m_table->IndexRowPosition(this);
  return m_rowPosition;
}

int32_t NX_DbIndex::GetCount(NX_Status& status) {
  // An index without a row answers -1 and leaves the status good; a row that cannot be read
  // answers -1 with the status failed.
  if (RowPosition() < 0) return -1;
  Operation operation(*this);
  NX_DbIndexEntries* row = Row(status, 0);
  return row ? row->Count() : -1;
}

NX_Cursor* NX_DbIndex::CreateCursor(NX_Status& status, NX_Filter* filter) {
  // Null with a good status means that this index does not serve the filter, and the collection
  // goes on to the next one.
  if (!filter || filter->OrderById() != m_indexId || !filter->GetOrderBy()) return nullptr;
  auto* cursor = new NX_DbCursor(m_table, this, false, filter);
  if (filter->GetWhere()) {
    NX_DbIndex* filtered = nullptr;
    if (IsA(NX_DbIndexInt32::ClassName())) {
      filtered = new NX_DbIndexVirtualInt32(m_table, m_indexId, static_cast<NX_DbIndexInt32*>(this),
                                            filter);
    } else if (IsA(NX_DbIndexExclusive::ClassName())) {
      filtered = new NX_DbIndexExclusiveVirtual(m_table, m_indexId,
                                                static_cast<NX_DbIndexExclusive*>(this), filter);
    } else {
      filtered = new NX_DbIndexVirtual(m_table, m_indexId, this, filter);
    }
    {
      NX_DbTableLock lock(*m_table);
      // The filtered index joins the table's indexes so that record changes reach it and empty its
      // list. The table lock covers this because the list of indexes is shared.
      m_table->AddIndex(filtered);
    }
    cursor->SetIndex(filtered, true);
  }
  return cursor;
}

// The insert comes first, since it yields the slot and position that the header copy and the write
// need. The row is 12 + 4 * 50 = 212 bytes, with a count of 0.
int32_t NX_DbIndex::CreateRow(NX_Status& status) {
  NX_Ptr<NX_DbIndexRow> row = m_table->NewIndexRow();
  const int32_t size = NX_DbIndexRowView::kHeaderSize +
                       4 * static_cast<int32_t>(NX_DbIndexRowView::kInitialCapacity);
  int32_t position = -1;
  if (!m_table->IndexRowInsert(status, size, *row, &position)) return -1;
  const bool host = m_table->HostByteOrder();
  uint8_t header[NX_DbIndexRowView::kHeaderSize];
  NX_DbPutRowWord(header, 0, static_cast<uint32_t>(m_indexId), host);
  NX_DbPutRowWord(header, 1, NX_DbIndexRowView::kInitialCapacity, host);
  NX_DbPutRowWord(header, 2, 0, host);
  if (!m_table->IndexRowCopyIn(status, *row, 0, header, sizeof header) ||
      !m_table->IndexRowWrite(status, position, *row)) {
    return -1;
  }
  return row->Slot()->SlotId();
}

bool NX_DbIndex::CreateRows(NX_Status& status) {
  const int32_t slotId = CreateRow(status);
  if (slotId < 0) return false;
  m_rowSlotId = slotId;
  return true;
}

void NX_DbIndex::ReadRowRefs(NX_ByteReader& in) {
  uint32_t slotId = 0;
  // When the reader has no four bytes left, the slot id stays as it was.
  if (in.U32LE(&slotId)) m_rowSlotId = static_cast<int32_t>(slotId);
}

void NX_DbIndex::WriteRowRefs(NX_Buffer& buffer) {
  uint8_t bytes[4];
  // An index without a row writes -1 as 0xFFFFFFFF, which ReadRowRefs turns back into -1.
  PutU32LE(bytes, static_cast<uint32_t>(m_rowSlotId));
  buffer.Put(buffer.Length(), bytes, 4);
}

// ---- the collection ----

NX_DbIndexColl::~NX_DbIndexColl() = default;

void NX_DbIndexColl::ReadRowRefs(NX_ByteReader& in) {
  // No ids or lengths separate the indexes' words, so reading and writing must go through the same
  // indexes in the same order.
  for (int32_t i = 0; i < m_indexes.GetCount(); ++i) m_indexes.GetAt(i)->ReadRowRefs(in);
}

void NX_DbIndexColl::WriteRowRefs(NX_Buffer& buffer) {
  for (int32_t i = 0; i < m_indexes.GetCount(); ++i) m_indexes.GetAt(i)->WriteRowRefs(buffer);
}

void NX_DbIndexColl::Add(NX_DbIndex* index) {
  // The order of adding matters: it sets the row positions, puts sources before the indexes
  // derived from them, and makes the first index the default order of cursors.
  m_indexes.Add(index);
}

NX_DbIndex* NX_DbIndexColl::FindById(int32_t indexId) const {
  for (int32_t i = 0; i < m_indexes.GetCount(); ++i) {
    // A filtered index has the id of its source but is added later, so the first match is the
    // source.
    if (m_indexes.GetAt(i)->GetId() == indexId) return m_indexes.GetAt(i);
  }
  return nullptr;
}

void NX_DbIndexColl::Remove(NX_DbIndex* index) {
  const int32_t position = m_indexes.Find(index);
  if (position >= 0) m_indexes.RemoveAt(position, true);
}

void NX_DbIndexColl::Detach(NX_DbIndex* index) {
  const int32_t position = m_indexes.Find(index);
  if (position >= 0) m_indexes.RemoveAt(position, false);
}

void NX_DbIndexColl::UnpinRows() {
  // Nested operations only lower the depth; the rows go when the outermost one ends.
  if (m_pinDepth > 0 && --m_pinDepth == 0) m_pinned.clear();
}

// The pointer is good only until the next Pin or the end of the outermost operation, as the list
// may move or be cleared.
const NX_DbIndexColl::PinnedRow* NX_DbIndexColl::FindPinned(int32_t position) const {
  for (const PinnedRow& row : m_pinned) {
    if (row.position == position) return &row;
  }
  return m_loose.position == position && m_loose.entries ? &m_loose : nullptr;
}

const NX_DbIndexColl::PinnedRow* NX_DbIndexColl::Pin(PinnedRow row) {
  // Outside an operation just one row is kept, and each new one replaces it.
  if (m_pinDepth == 0) {
    m_loose = std::move(row);
    return &m_loose;
  }
  m_pinned.push_back(std::move(row));
  return &m_pinned.back();
}

bool NX_DbIndexColl::StatusOk(NX_Status& status) {
  return m_table->CheckStatus(status);
}

bool NX_DbIndexColl::InsertRecord(NX_Status& status, NX_Record& record) {
  // Runs forwards, so a source holds the record before the indexes derived from it look for its
  // place there.
  for (int32_t i = 0; i < m_indexes.GetCount(); ++i) {
    m_indexes.GetAt(i)->Insert(status, record);
    if (!StatusOk(status)) return false;
  }
  return true;
}

bool NX_DbIndexColl::RemoveRecord(NX_Status& status, NX_Record& record) {
  // Derived indexes come after their sources, so removing from the last first lets them see
  // the record while their source still holds it; filtered indexes follow.
  for (int32_t i = m_indexes.GetCount(); i-- > 0;) {
    NX_DbIndex* index = m_indexes.GetAt(i);
    if (index->IsA(NX_DbIndexVirtual::ClassName())) continue;
    index->Remove(status, record);
    if (!StatusOk(status)) return false;
  }
  for (int32_t i = 0; i < m_indexes.GetCount(); ++i) {
    NX_DbIndex* index = m_indexes.GetAt(i);
    // Removal from a filtered index only empties its list, which is built again at its next read.
    if (!index->IsA(NX_DbIndexVirtual::ClassName())) continue;
    index->Remove(status, record);
    if (!StatusOk(status)) return false;
  }
  return true;
}

bool NX_DbIndexColl::ReadsField(const NX_SchemaField* field) const {
  for (int32_t i = 0; i < m_indexes.GetCount(); ++i) {
    if (m_indexes.GetAt(i)->ReadsField(field)) return true;
  }
  return false;
}

bool NX_DbIndexColl::UpdateRecord(NX_Status& status, NX_Record& stored, NX_Record& changed) {
  std::vector<NX_DbIndex*> differing;
  // Every index is asked before any entry moves, so a failed comparison leaves all indexes
  // untouched.
  for (int32_t i = 0; i < m_indexes.GetCount(); ++i) {
    NX_DbIndex* index = m_indexes.GetAt(i);
    const bool differs = index->KeysDiffer(status, stored, changed);
    if (!StatusOk(status)) return false;
    if (differs) differing.push_back(index);
  }
  // Derived indexes (distinct, like, lookup) leave before their sources move the record and
  // come back after.
  auto derived = [](NX_DbIndex* index) {
    return index->IsA(NX_DbIndexLookup::ClassName()) ||
           index->IsA(NX_DbIndexExclusive::ClassName());
  };
  // Single indexes find the record where its old keys put it.
  for (NX_DbIndex* index : differing) {
    // This takes in 32-bit indexes too, as their class derives from the single one.
    if (index->IsA(NX_DbIndexSingle::ClassName())) {
      static_cast<NX_DbIndexSingle*>(index)->KeepKeys(stored);
    }
  }
  // With a single index S and a distinct index D over it, the list is S, D. This pass runs
  // backwards: D drops the record while S still has it at the old place, then S moves it. The pass
  // below puts it back into D at the new place.
  for (size_t i = differing.size(); i-- > 0;) {
    if (derived(differing[i])) {
      differing[i]->Remove(status, changed);
    } else {
      differing[i]->Update(status, changed);
    }
    if (!StatusOk(status)) return false;
  }
  for (size_t i = differing.size(); i-- > 0;) {
    if (!derived(differing[i])) continue;
    differing[i]->Insert(status, changed);
    if (!StatusOk(status)) return false;
  }
  return true;
}

bool NX_DbIndexColl::CreateRows(NX_Status& status) {
  for (int32_t i = 0; i < m_indexes.GetCount(); ++i) {
    if (!m_indexes.GetAt(i)->CreateRows(status) || !StatusOk(status)) return false;
  }
  return true;
}

void NX_DbIndexColl::ForgetKept() {
  for (int32_t i = 0; i < m_indexes.GetCount(); ++i) m_indexes.GetAt(i)->ForgetKept();
  // Entries that Row answered earlier lose the references held here, so this belongs outside any
  // operation. The pin depth stays as it is.
  m_pinned.clear();
  m_loose = {-1, nullptr, nullptr};
}

int32_t NX_DbIndexColl::TotalRowCount() const {
  int32_t total = 0;
  for (int32_t i = 0; i < m_indexes.GetCount(); ++i) total += m_indexes.GetAt(i)->IndexRowCount();
  return total;
}

// Adds up the rows of the indexes that stand before. With a single index (1 row), a 32-bit one (2
// rows) and a lookup of three levels, they start at 0, 1 and 3, and the lookup's sub-index number
// 2 is at 5. Filtered indexes have no rows and shift nothing.
int32_t NX_DbIndexColl::IndexRowPosition(const NX_DbIndex* index) const {
  int32_t position = 0;
  for (int32_t i = 0; i < m_indexes.GetCount(); ++i) {
    const NX_DbIndex* candidate = m_indexes.GetAt(i);
    if (candidate == index) return position;
    int32_t number = 0;
    if (candidate->FindSubIndex(index, &number)) return position + number;
    position += candidate->IndexRowCount();
  }
  return -1;
}

NX_Cursor* NX_DbIndexColl::CreateCursor(NX_Status& status, NX_Filter* filter) {
  if (!filter) {
    status.SetDescription("A cursor needs a filter.");
    return nullptr;
  }
  auto ask = [&](NX_DbIndex* index) -> NX_Cursor* {
    NX_Cursor* cursor = index->CreateCursor(status, filter);
    // A cursor made while the status failed is deleted here, so the caller never receives one
    // along with a failure.
    if (cursor && status.Failed()) {
      delete cursor;
      return nullptr;
    }
    return cursor;
  };
  // Filtered indexes that cursors add meanwhile stand after these.
  const int32_t count = m_indexes.GetCount();
  for (int32_t i = 0; i < count && status.IsGood(); ++i) {
    if (NX_Cursor* cursor = ask(m_indexes.GetAt(i))) return cursor;
  }
  if (status.Failed()) return nullptr;
  // The base rule refuses a filter without an order, so the first index is asked again once its id
  // is set. The order stays in the caller's filter afterwards.
  if (!filter->GetOrderBy() && count > 0) {
    filter->SetOrderBy(new NX_FilterOrderBy(m_indexes.GetAt(0)->GetId()));
    if (NX_Cursor* cursor = ask(m_indexes.GetAt(0))) return cursor;
    if (status.Failed()) return nullptr;
  }
  NX_SchemaTable* schemaTable = filter->GetSchemaTable();
  NX_String text = FormatString(
      "*** An attempt to access database '%s' failed because index '%ld' was not available.  "
      "Please report the circumstances of this error to Support ***",
      schemaTable ? schemaTable->GetName() : "", static_cast<long>(filter->OrderById()));
  LogText(text.c_str());
  // The same text goes to the log and to the status, so the caller sees what was logged.
  status.SetDescription(text);
  return nullptr;
}
