// Distinct indexes (where the runs of equal keys of a source index start), like indexes (runs
// of equal key prefixes) and lookup indexes (a like index per prefix length).
#include <algorithm>
#include <cstdint>

#include "NX_Common_V1/NX_DbCursor.h"
#include "NX_Common_V1/NX_DbIndex.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_Filter.h"

namespace {

// The first `length` characters of two texts, ASCII letters folded to lower case.
int32_t ComparePrefixNoCase(const char* a, int32_t sizeA, const char* b, int32_t sizeB,
                            int32_t length) {
  // Each size is cut to `length` first, so text beyond the prefix has no say: with length 2, "ABc"
  // and "abX" compare equal.
  const int32_t lengthA = std::min(sizeA, length);
  const int32_t lengthB = std::min(sizeB, length);
  const int32_t common = std::min(lengthA, lengthB);
  for (int32_t i = 0; i < common; ++i) {
    // Going through unsigned char makes bytes above 127 sort after ASCII, whether or not plain
    // char is signed.
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return x < y ? -1 : 1;
  }
  // With the common part equal, the shorter clipped text sorts first: at length 3 "ab" comes
  // before "abc", at length 2 the two are equal.
  return lengthA < lengthB ? -1 : (lengthA > lengthB ? 1 : 0);
}

}  // namespace

// ---- distinct ----

NX_DbIndexExclusive::NX_DbIndexExclusive(NX_DbTable* table, int32_t indexId, int32_t sourceIndexId)
    : NX_DbIndex(table, indexId), m_source(table ? table->FindIndex(sourceIndexId) : nullptr) {
  // A source that was not found leaves m_source null; most methods below test for that and then
  // answer false, -1 or 0, or do nothing.
  NX_VERIFY(m_source != nullptr);
}

bool NX_DbIndexExclusive::Includes(NX_Record& record) {
  return m_source && m_source->Includes(record);
}

bool NX_DbIndexExclusive::KeysDiffer(NX_Status& status, NX_Record& a, NX_Record& b) {
  return m_source && m_source->KeysDiffer(status, a, b);
}

bool NX_DbIndexExclusive::ReadsField(const NX_SchemaField* field) const {
  return m_source && m_source->ReadsField(field);
}

int32_t NX_DbIndexExclusive::CompareSlot(NX_DbIndexSearch& search, int32_t slotId) {
  return m_source ? m_source->CompareSlot(search, slotId) : 0;
}

// `entry` is a position in the source index, not a slot id, so it is turned into a slot first. A
// position without a slot and a failed read both give 0, which looks like equal keys: callers have
// to check the status before they trust a 0.
int32_t NX_DbIndexExclusive::CompareKeys(NX_DbIndexSearch& search, uint32_t entry) {
  const int32_t slotId = m_source->SlotIdAt(search.status, static_cast<int32_t>(entry));
  if (slotId < 0 || search.status.Failed()) return 0;
  return m_source->CompareSlot(search, slotId);
}

// Positions here count runs. For source keys A A B C C the row holds 0, 2, 3; position 1 reads
// entry 2 and gives the slot of B, the first record of its run.
int32_t NX_DbIndexExclusive::SlotIdAt(NX_Status& status, int32_t position) {
  if (!m_source) return -1;
  Operation operation(*this);
  NX_DbIndexEntries* row = Row(status, 0);
  if (!row || position < 0 || position >= row->Count()) return -1;
  return m_source->SlotIdAt(status, static_cast<int32_t>(row->At(position)));
}

// Has to run after the source has taken the record in, because the run starts are worked out from
// the record's new place there.
void NX_DbIndexExclusive::Insert(NX_Status& status, NX_Record& record) {
  if (!m_source || !Includes(record)) return;
  Operation operation(*this);
  // The source holds the record already, at the place it has now.
  const int32_t p = m_source->PositionOfSlotId(status, NX_DbTable::UniqueIdOf(record));
  if (p < 0 || status.Failed()) return;
  InsertAt(status, record, p);
}

// Updates the run starts for a record that now stands at source position p. The row stays in
// ascending order, and entries behind the new record move up by one. sourceCount, if given,
// carries the source's record count from one call to the next; a negative value means it is not
// known yet.
void NX_DbIndexExclusive::InsertAt(NX_Status& status, NX_Record& record, int32_t p,
                                   int32_t* sourceCount) {
  Operation operation(*this);
  if (!MakeRoom(status, 0)) return;
  NX_DbIndexEntries* row = Row(status, 0);
  NX_Record probe(GetTable());
  NX_DbIndexSearch search(status);
  search.key = &record;
  search.probe = &probe;
  // Whether the record's keys equal those of the source record at a place.
  auto sameAs = [&](int32_t place) {
    return CompareKeys(search, static_cast<uint32_t>(place)) == 0;
  };
  // Adds one to the entries from index `first` on: those runs now start one place later in the
  // source.
  auto growFrom = [&](int32_t first) { row->AddFrom(first, 1); };

  const auto count = row->Count();
  // With no runs yet, the record opens the first one, which starts at source position 0.
  if (count == 0) {
    row->Insert(0, 0);
    WriteRow(status, 0);
    return;
  }
  // The first run that starts at or after p.
  const int32_t k = row->LowerBound(static_cast<uint32_t>(p), false);
  if (k < count) {
    // The record took the place where run k started, and the old first record of that run is now
    // at p + 1. With starts 0, 2 for A A B, a record at 2 gives 0, 2 if it is another B, 0, 3 if
    // it is another A, and 0, 2, 3 if its key lies between them.
    if (static_cast<int32_t>(row->At(k)) == p) {
      const bool joinsNext = sameAs(p + 1);
      // A failed comparison reads as equal, so the status is checked after each one, before any
      // entry is changed.
      if (status.Failed()) return;
      const bool joinsPrevious = !joinsNext && p > 0 && sameAs(p - 1);
      if (status.Failed()) return;
      if (joinsNext) {
        // Run k now starts at p, the place it had.
        growFrom(k + 1);
      } else if (joinsPrevious) {
        growFrom(k);
      } else {
        growFrom(k);
        row->Insert(k, static_cast<uint32_t>(p));
      }
    } else {
      // Inside run k - 1.
      growFrom(k);
    }
  } else {
    // Beyond the last run start: a new run only at the end of the source with other keys.
    int32_t sourceEnd = sourceCount ? *sourceCount : -1;
    if (sourceEnd < 0) sourceEnd = m_source->GetCount(status);
    if (sourceCount) *sourceCount = sourceEnd;
    // The count already includes the new record, so the last position is sourceEnd - 1. A smaller
    // p lies within the last run, whose start stays as it is, and there is nothing to write.
    if (status.Failed() || p != sourceEnd - 1) return;
    const bool joinsPrevious = p > 0 && sameAs(p - 1);
    if (status.Failed() || joinsPrevious) return;
    row->Insert(count, static_cast<uint32_t>(p));
  }
  WriteRow(status, 0);
}

// Has to run before the source drops the record: both its place and the source's count are read as
// they are with the record still in it.
void NX_DbIndexExclusive::Remove(NX_Status& status, NX_Record& record) {
  if (!m_source) return;
  Operation operation(*this);
  // The source still holds the record.
  const int32_t p = m_source->PositionOfSlotId(status, NX_DbTable::UniqueIdOf(record));
  if (p < 0 || status.Failed()) return;
  const int32_t sourceCount = m_source->GetCount(status);
  NX_DbIndexEntries* row = Row(status, 0);
  if (!row) return;
  const auto count = row->Count();
  if (count == 0) return;
  // The first run that starts after p.
  const int32_t k = row->LowerBound(static_cast<uint32_t>(p), true);
  bool alone = false;
  // The record belongs to run k - 1, which ends where run k starts or, for the last run, at the
  // end of the source. It held just this record if that length is one.
  if (k < count) {
    alone = k > 0 && row->At(k) - row->At(k - 1) == 1;
  } else {
    alone = static_cast<int32_t>(row->At(count - 1)) == sourceCount - 1;
  }
  // Adding the unsigned form of -1 wraps round and so subtracts one. The entries from k on are
  // greater than p, hence at least 1, and can't fall below zero. Removing B from A A B C C turns
  // 0, 2, 3 into 0, 2, 2, and the erase below leaves 0, 2.
  row->AddFrom(k, static_cast<uint32_t>(-1));
  // A run of one record goes with it: the later entries move down over its start.
  if (alone) row->Erase(k - 1);
  WriteRow(status, 0);
}

// ---- like ----

NX_DbIndexLike::NX_DbIndexLike(NX_DbTable* table, int32_t indexId, int32_t sourceIndexId,
                               int32_t keyFieldId, int32_t level)
    : NX_DbIndexExclusive(table, indexId, sourceIndexId),
      m_keyField(table && table->GetSchemaTable()
                     ? table->GetSchemaTable()->FindFieldById(keyFieldId)
                     : nullptr),
      m_level(level) {
  NX_VERIFY(m_keyField != nullptr);
  NX_DbIndex* source = Source();
  // The source's kept texts can stand in for the records only if its first key is plain text of
  // this very field. Otherwise m_keptSource isn't set here and the texts are read from the
  // records.
  if (m_keyField && source && source->IsA(NX_DbIndexSingle::ClassName())) {
    auto* single = static_cast<NX_DbIndexSingle*>(source);
    if (single->PlainTextKey(0) && NX_SameField(single->KeyField(0), m_keyField)) {
      m_keptSource = single;
    }
  }
}

// On success *text points either at text kept by the source or into *holder, so the caller has to
// keep holder alive and unchanged while it uses the text.
bool NX_DbIndexLike::StoredText(NX_DbIndexSearch& search, int32_t slotId, NX_String* holder,
                                const char** text, int32_t* length) {
  if (m_keptSource) {
    if (m_keptSource->KeptText(search, slotId, 0, text, length)) return true;
    if (search.status.Failed()) return false;
  }
  NX_Record* probed = ReadProbe(search, slotId, m_keyField);
  if (!probed) return false;
  *holder = probed->FieldByDef(m_keyField, true)->Text();
  *text = holder->c_str();
  *length = holder->GetLength();
  return true;
}

int32_t NX_DbIndexLike::CompareTexts(const char* a, int32_t lengthA, const char* b,
                                     int32_t lengthB) const {
  return ComparePrefixNoCase(a, lengthA, b, lengthB, m_level);
}

// Negative if the text sought sorts before the stored one, by the first m_level characters. Zero
// also stands for a missing key or a failed read, so callers check the status.
int32_t NX_DbIndexLike::CompareKeys(NX_DbIndexSearch& search, uint32_t entry) {
  if (!m_keyField || !search.key) return 0;
  const int32_t slotId = Source()->SlotIdAt(search.status, static_cast<int32_t>(entry));
  if (slotId < 0 || search.status.Failed()) return 0;
  // keyValuesOf marks whose values the search carries, so the key text is fetched on the first
  // comparison and reused after it. The search's key must therefore not change between
  // comparisons.
  if (search.keyValuesOf != this) {
    // Once per search: the text sought, and the probe that compares it with the windows the
    // source keeps of its records' texts, which mostly decide without the texts.
    search.keyTexts[0] = search.key->FieldByDef(m_keyField, true)->Text();
    search.keyValuesOf = this;
    search.hasKeyPrefix =
        m_keptSource && m_keptSource->ProbeKeptWindows(search, search.keyTexts[0], TextOrder());
  }
  int32_t order = 0;
  // The kept prefix may leave the order open; a false result falls through to the full texts.
  if (search.hasKeyPrefix && m_keptSource->CompareKeptPrefix(search, slotId, m_level, &order)) {
    return order;
  }
  NX_String holder;
  const char* text = nullptr;
  int32_t length = 0;
  if (!StoredText(search, slotId, &holder, &text, &length)) return 0;
  const NX_String& wanted = search.keyTexts[0];
  return CompareTexts(wanted.c_str(), wanted.GetLength(), text, length);
}

// Finds the run of source records whose key begins with `prefix` and gives its start and size as
// source positions. Just the first m_level characters count: at level 2, "abc" finds the run of
// "ab". False means no such run or a failure, told apart by the status.
bool NX_DbIndexLike::FindRun(NX_Status& status, const NX_String& prefix, int32_t* hint,
                             int32_t* start, int32_t* size) {
  NX_DbIndexEntries* row = Row(status, 0);
  if (!row || !m_keyField) return false;
  NX_Record key(GetTable());
  key.FieldByDef(m_keyField, true)->SetString(prefix);
  NX_Record probe(GetTable());
  NX_DbIndexSearch search(status);
  search.key = &key;
  search.probe = &probe;
  const auto count = row->Count();
  auto compare = [&](int32_t at) {
    search.position = at;
    return CompareKeys(search, row->At(at));
  };
  int32_t place = hint ? *hint : -1;
  // The hint is the row place found last time. It is tried first, which spares the binary search
  // when the same prefix is asked for again; a stale or out-of-range hint merely leads to the
  // search.
  if (place < 0 || place >= count || compare(place) != 0) {
    if (status.Failed()) return false;
    bool found = false;
    place = NX_DbIndexBinarySearch(status, count, compare, &found);
    if (!found) place = -1;
  }
  // A miss stores -1, so the next call starts with a search.
  if (hint) *hint = place;
  if (place < 0 || status.Failed()) return false;
  const int32_t first = static_cast<int32_t>(row->At(place));
  // A run ends where the next one starts, the last one at the end of the source. With starts 0, 2,
  // 5 and 9 source records, place 1 gives start 2 and size 3, place 2 gives start 5 and size 4.
  const int32_t end =
      place + 1 < count ? static_cast<int32_t>(row->At(place + 1)) : Source()->GetCount(status);
  // Entries of a damaged row may lie anywhere: a run never has fewer than no records.
  *start = first;
  *size = static_cast<int32_t>(std::clamp<int64_t>(int64_t{end} - first, 0, INT32_MAX));
  return status.IsGood();
}

int32_t NX_DbIndexLike::CountForPrefix(NX_Status& status, const NX_String& prefix, int32_t* hint) {
  Operation operation(*this);
  int32_t start = 0;
  int32_t size = 0;
  // No run counts as 0 records, while a failure gives -1, so the two stay distinct for the caller.
  if (!FindRun(status, prefix, hint, &start, &size)) return status.Failed() ? -1 : 0;
  return std::max(size, 0);
}

int32_t NX_DbIndexLike::RangeForPrefix(NX_Status& status, const NX_String& prefix, int32_t offset,
                                       int32_t* hint) {
  Operation operation(*this);
  int32_t start = 0;
  int32_t size = 0;
  if (!FindRun(status, prefix, hint, &start, &size)) return status.Failed() ? -1 : 0;
  // The offset counts from the start of the run: with start 2 and size 3, offsets 0 to 2 lead to
  // source positions 2 to 4, and others give -1.
  if (offset < 0 || offset >= size) return -1;
  return Source()->SlotIdAt(status, start + offset);
}

NX_Cursor* NX_DbIndexLike::CreateCursor(NX_Status& status, NX_Filter* filter) {
  // Null tells the caller that this index can't serve the filter: it needs an exact condition and
  // an order that names this very index.
  if (!filter || !filter->GetWhere() || !filter->GetOrderBy() || filter->OrderById() != GetId() ||
      !filter->GetWhere()->IsA(NX_FilterWhereExact::ClassName())) {
    return nullptr;
  }
  return new NX_DbCursorLike(GetTable(), this, false, filter);
}

// ---- lookup ----

NX_DbIndexLookup::NX_DbIndexLookup(NX_DbTable* table, int32_t indexId, int32_t sourceIndexId,
                                   int32_t keyFieldId, int32_t levels,
                                   NX_DbIndexLikeFactory factory)
    : NX_DbIndex(table, indexId) {
  // Levels are added in ascending order, since CreateCursor takes the sub-index for a level from
  // place level - 1. The sub-indexes get the lookup's own index id, which lets a filter ordered by
  // that id pass the check in NX_DbIndexLike::CreateCursor.
  for (int32_t level = 1; level <= levels; ++level) {
    NX_DbIndexLike* sub =
        factory ? factory(table, indexId, sourceIndexId, keyFieldId, level)
                : new NX_DbIndexLike(table, indexId, sourceIndexId, keyFieldId, level);
    if (sub) m_subIndexes.Add(sub);
  }
}

NX_DbIndexLookup::~NX_DbIndexLookup() = default;

void NX_DbIndexLookup::ForgetKept() {
  NX_DbIndex::ForgetKept();
  for (int32_t i = 0; i < m_subIndexes.GetCount(); ++i) m_subIndexes.GetAt(i)->ForgetKept();
}

void NX_DbIndexLookup::Insert(NX_Status& status, NX_Record& record) {
  if (!Includes(record) || m_subIndexes.GetCount() == 0) return;
  NX_DbIndexLike* first = m_subIndexes.GetAt(0);
  NX_DbIndex* source = first->Source();
  // The sub-indexes share their source: the record's place in it is found once.
  if (!source || !first->Includes(record)) {
    for (int32_t i = 0; i < m_subIndexes.GetCount() && status.IsGood(); ++i) {
      m_subIndexes.GetAt(i)->Insert(status, record);
    }
    return;
  }
  Operation operation(*this);
  const int32_t p = source->PositionOfSlotId(status, NX_DbTable::UniqueIdOf(record));
  if (p < 0 || status.Failed()) return;
  // Filled in by the first sub-index that needs the source's count and reused by the later ones,
  // as the source doesn't change during the loop.
  int32_t sourceCount = -1;
  for (int32_t i = 0; i < m_subIndexes.GetCount() && status.IsGood(); ++i) {
    NX_DbIndexLike* sub = m_subIndexes.GetAt(i);
    // p is a position in `source` and means nothing in another index, so a sub-index over a
    // different source takes the ordinary path.
    if (sub->Source() == source) {
      sub->InsertAt(status, record, p, &sourceCount);
    } else {
      sub->Insert(status, record);
    }
  }
}

// Each sub-index looks up the record's place anew, so the source must hold the record until the
// loop is done. A failure stops the loop, leaving the later levels as they were.
void NX_DbIndexLookup::Remove(NX_Status& status, NX_Record& record) {
  for (int32_t i = 0; i < m_subIndexes.GetCount() && status.IsGood(); ++i) {
    m_subIndexes.GetAt(i)->Remove(status, record);
  }
}

// The sub-indexes are created with the same source and key field ids and differ in level, so the
// first one answers for the whole lookup.
bool NX_DbIndexLookup::KeysDiffer(NX_Status& status, NX_Record& a, NX_Record& b) {
  return m_subIndexes.GetCount() > 0 && m_subIndexes.GetAt(0)->KeysDiffer(status, a, b);
}

bool NX_DbIndexLookup::ReadsField(const NX_SchemaField* field) const {
  return m_subIndexes.GetCount() > 0 && m_subIndexes.GetAt(0)->ReadsField(field);
}

NX_Cursor* NX_DbIndexLookup::CreateCursor(NX_Status& status, NX_Filter* filter) {
  if (!filter || !filter->GetWhere() || m_subIndexes.GetCount() == 0 ||
      !filter->GetWhere()->IsA(NX_FilterWhereExact::ClassName())) {
    return nullptr;
  }
  const NX_String prefix = static_cast<NX_FilterWhereExact*>(filter->GetWhere())->LastValueText();
  // The level of the prefix's length; an empty prefix takes the first.
  const int32_t level = std::clamp(prefix.GetLength(), 1, m_subIndexes.GetCount());
  return m_subIndexes.GetAt(level - 1)->CreateCursor(status, filter);
}

// Stops at the first sub-index that fails; rows created before it are not undone here.
bool NX_DbIndexLookup::CreateRows(NX_Status& status) {
  for (int32_t i = 0; i < m_subIndexes.GetCount(); ++i) {
    if (!m_subIndexes.GetAt(i)->CreateRows(status)) return false;
  }
  return true;
}

void NX_DbIndexLookup::ReadRowRefs(NX_ByteReader& in) {
  for (int32_t i = 0; i < m_subIndexes.GetCount(); ++i) m_subIndexes.GetAt(i)->ReadRowRefs(in);
}

// The references are written in level order with no count or level beside them, so ReadRowRefs has
// to meet the same number of sub-indexes in the same order.
void NX_DbIndexLookup::WriteRowRefs(NX_Buffer& buffer) {
  for (int32_t i = 0; i < m_subIndexes.GetCount(); ++i) {
    m_subIndexes.GetAt(i)->WriteRowRefs(buffer);
  }
}

// Matches by address, not by id, since the sub-indexes are created with one shared id. On a miss
// *number becomes the number of sub-indexes, one past the last valid place.
bool NX_DbIndexLookup::FindSubIndex(const NX_DbIndex* index, int32_t* number) const {
  for (int32_t i = 0; i < m_subIndexes.GetCount(); ++i) {
    if (m_subIndexes.GetAt(i) == index) {
      if (number) *number = i;
      return true;
    }
  }
  if (number) *number = m_subIndexes.GetCount();
  return false;
}
