// Filtered indexes: the records of a source index that pass a WHERE part, found by a binary
// search of the source and kept in memory until the table changes.
#include "NX_Common_V1/NX_DbIndex.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_Filter.h"

// Answers index lookups from a list of slot ids, m_slotIds, that holds the source's matching
// records in the source's own order. Build fills it in one of two ways: where SearchableWhere says
// the matches lie side by side, BuildRange finds one by binary search and widens from it;
// otherwise each source entry is tested in turn. The variant for 32-bit keys compares key values
// without reading records. GetCount, PositionOfSlotId, SlotIdAt and Find call EnsureBuilt before
// they touch the list, and m_built is set only once a build has succeeded.
NX_DbIndexVirtual::NX_DbIndexVirtual(NX_DbTable* table, int32_t indexId, NX_DbIndex* source,
                                     NX_Filter* filter)
    : NX_DbIndex(table, indexId), m_filter(filter), m_source(source) {}

NX_DbIndexVirtual::~NX_DbIndexVirtual() {
  if (GetTable()) GetTable()->Indexes().Detach(this);
}

// Both builds start here because they append to m_slotIds: ids left from an earlier or failed
// build would otherwise be listed again.
void NX_DbIndexVirtual::Invalidate() {
  m_built = false;
  m_slotIds.clear();
}

bool NX_DbIndexVirtual::KeysDiffer(NX_Status& status, NX_Record& a, NX_Record& b) {
  return m_source->KeysDiffer(status, a, b);
}

bool NX_DbIndexVirtual::ReadsField(const NX_SchemaField* field) const {
  return m_source->ReadsField(field);
}

// Here the entry is a slot id, whose record is read into the search's probe and judged by the
// WHERE part. An unreadable record also gives 0, the value for a match, so callers check the
// status before they trust a 0.
int32_t NX_DbIndexVirtual::CompareKeys(NX_DbIndexSearch& search, uint32_t entry) {
  NX_Record* probed = ReadProbe(search, static_cast<int32_t>(entry));
  if (!probed || !search.where) return 0;
  return search.where->Compare(*probed);
}

// Needs all matches to be adjacent in the source, since it widens only from the one hit. With keys
// 2, 5, 5, 5, 9 and 5 wanted, a hit at position 2 widens to first = 1 and last = 3, and three slot
// ids are stored.
bool NX_DbIndexVirtual::BuildRange(NX_Status& status, int32_t count,
                                   const std::function<int32_t(int32_t)>& test,
                                   const std::function<int32_t(int32_t)>& slotIdAt) {
  bool found = false;
  const int32_t place = NX_DbIndexBinarySearch(status, count, test, &found);
  if (place < 0) return false;
  if (found) {
    int32_t first = place;
    while (first > 0 && test(first - 1) == 0 && status.IsGood()) --first;
    int32_t last = place;
    while (last + 1 < count && test(last + 1) == 0 && status.IsGood()) ++last;
    for (int32_t i = first; i <= last && status.IsGood(); ++i) m_slotIds.push_back(slotIdAt(i));
  }
  if (status.Failed()) {
    m_slotIds.clear();
    return false;
  }
  // Reached with an empty list too when nothing was found: no matches is a finished build, not a
  // failure.
  m_built = true;
  return true;
}

// Steps through any chain of exclusive indexes down to the one that holds the key fields. Null if
// the chain ends in another kind of index; SearchableWhere then refuses an exact WHERE part and
// Find finds nothing.
NX_DbIndexSingle* NX_DbIndexVirtual::KeyedSource() const {
  NX_DbIndex* keyed = m_source;
  while (keyed && keyed->IsA(NX_DbIndexExclusive::ClassName())) {
    keyed = static_cast<NX_DbIndexExclusive*>(keyed)->Source();
  }
  if (!keyed || !keyed->IsA(NX_DbIndexSingle::ClassName())) return nullptr;
  return static_cast<NX_DbIndexSingle*>(keyed);
}

// Exact conditions must name the source's leading keys in key order. Over keys (A, B, C),
// conditions A, B give one unbroken range, while B alone, or A and C, leave matches scattered and
// need the full scan. A WHERE part of another kind is taken as searchable.
bool NX_DbIndexVirtual::SearchableWhere() const {
  NX_FilterWhere* where = m_filter ? m_filter->GetWhere() : nullptr;
  if (!where || !where->IsA(NX_FilterWhereExact::ClassName())) return true;
  const auto* exact = static_cast<NX_FilterWhereExact*>(where);
  const NX_DbIndexSingle* keyed = KeyedSource();
  if (!keyed) return false;
  if (exact->ConditionCount() > keyed->KeyCount()) return false;
  for (int32_t i = 0; i < exact->ConditionCount(); ++i) {
    if (!NX_SameField(exact->GetCondition(i)->Definition(), keyed->KeyField(i))) return false;
  }
  return true;
}

bool NX_DbIndexVirtual::Build(NX_Status& status) {
  Invalidate();
  NX_FilterWhere* where = m_filter ? m_filter->GetWhere() : nullptr;
  if (!where) return false;
  Operation operation(*this);
  const int32_t count = m_source->GetCount(status);
  if (count < 0 || status.Failed()) return false;
  NX_Record probe(GetTable());
  NX_DbIndexSearch search(status);
  search.where = where;
  search.probe = &probe;
  auto slotIdAt = [&](int32_t at) { return m_source->SlotIdAt(status, at); };
  auto test = [&](int32_t at) {
    const int32_t slotId = slotIdAt(at);
    // A failed read returns 0, which looks like a match; the failed status is what makes
    // BuildRange drop its result.
    if (slotId < 0 || status.Failed()) return 0;
    search.position = at;
    return CompareKeys(search, static_cast<uint32_t>(slotId));
  };
  if (SearchableWhere()) return BuildRange(status, count, test, slotIdAt);
  // The conditions do not follow the source's keys: every record is tested, in the source's
  // order.
  for (int32_t at = 0; at < count && status.IsGood(); ++at) {
    const int32_t slotId = slotIdAt(at);
    // The status is looked at again after the test, because a test that failed also returns 0.
    if (slotId >= 0 && status.IsGood() && test(at) == 0 && status.IsGood()) {
      m_slotIds.push_back(slotId);
    }
  }
  if (status.Failed()) {
    m_slotIds.clear();
    return false;
  }
  m_built = true;
  return true;
}

// Needs a source that is an NX_DbIndexInt32, as the cast below is unchecked, and an exact WHERE
// part; without one it returns false.
bool NX_DbIndexVirtualInt32::Build(NX_Status& status) {
  Invalidate();
  NX_FilterWhere* where = m_filter ? m_filter->GetWhere() : nullptr;
  if (!where || !where->IsA(NX_FilterWhereExact::ClassName())) return false;
  const auto* exact = static_cast<NX_FilterWhereExact*>(where);
  const NX_FieldValue* condition = exact->GetCondition(0);
  auto* source = static_cast<NX_DbIndexInt32*>(Source());
  // The value row answers one condition on the first key; any other WHERE part reads records.
  if (exact->ConditionCount() > 1 ||
      (condition && !NX_SameField(condition->Definition(), source->KeyField(0)))) {
    return NX_DbIndexVirtual::Build(status);
  }
  Operation operation(*this);
  const int32_t count = source->GetCount(status);
  if (count < 0 || status.Failed()) return false;
  if (!condition) {
    // No condition passes every record.
    for (int32_t i = 0; i < count && status.IsGood(); ++i) {
      m_slotIds.push_back(source->SlotIdAt(status, i));
    }
    m_built = status.IsGood();
    return m_built;
  }
  const int32_t wanted = condition->GetI32();
  auto test = [&](int32_t at) {
    int32_t value = 0;
    if (!source->ValueAt(status, at, &value)) return 0;
    // Compared rather than subtracted, as a difference of two 32-bit values can overflow. Wanted 5
    // against an entry of 8 gives -1: the match lies earlier.
    return wanted < value ? -1 : (wanted > value ? 1 : 0);
  };
  auto slotIdAt = [&](int32_t at) { return source->SlotIdAt(status, at); };
  return BuildRange(status, count, test, slotIdAt);
}

int32_t NX_DbIndexVirtual::GetCount(NX_Status& status) {
  Operation operation(*this);
  if (!EnsureBuilt(status)) return -1;
  return static_cast<int32_t>(m_slotIds.size());
}

// The list follows the source's key order, not slot id order, so it has to be walked from the
// start. -1 stands both for a failed build and for a slot id the filter left out.
int32_t NX_DbIndexVirtual::PositionOfSlotId(NX_Status& status, int32_t slotId) {
  Operation operation(*this);
  if (!EnsureBuilt(status)) return -1;
  for (size_t i = 0; i < m_slotIds.size(); ++i) {
    if (m_slotIds[i] == slotId) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t NX_DbIndexVirtual::SlotIdAt(NX_Status& status, int32_t position) {
  Operation operation(*this);
  if (!EnsureBuilt(status)) return -1;
  if (position < 0 || position >= static_cast<int32_t>(m_slotIds.size())) return -1;
  return m_slotIds[static_cast<size_t>(position)];
}

// Finds the first entry with the given keys. Keys are taken up to the first null one, so key3
// counts for nothing when key2 is null.
bool NX_DbIndexVirtual::Find(NX_Status& status, int32_t* position, int32_t* slotId,
                             const NX_FieldValue* key1, const NX_FieldValue* key2,
                             const NX_FieldValue* key3) {
  Operation operation(*this);
  if (!key1 || !EnsureBuilt(status)) return false;
  // The keys are those of the index the filtered one stands over (a distinct index: its
  // source's).
  NX_DbIndexSingle* single = KeyedSource();
  if (!single) return false;
  NX_Record key(GetTable());
  const NX_FieldValue* keys[3] = {key1, key2, key3};
  for (int32_t i = 0; i < single->KeyCount() && keys[i]; ++i) {
    if (NX_FieldValue* value = key.FieldByDef(single->KeyField(i), true)) value->Assign(*keys[i]);
  }
  NX_Record probe(GetTable());
  NX_DbIndexSearch search(status);
  search.key = &key;
  search.probe = &probe;
  auto compare = [&](int32_t at) {
    search.position = at;
    // The source does the comparing, which works because the filtered list kept its order; `at` is
    // a place in m_slotIds, not in the source.
    return m_source->CompareSlot(search, m_slotIds[static_cast<size_t>(at)]);
  };
  bool found = false;
  int32_t place =
      NX_DbIndexBinarySearch(status, static_cast<int32_t>(m_slotIds.size()), compare, &found);
  if (!found) return false;
  while (place > 0 && compare(place - 1) == 0 && status.IsGood()) --place;
  // A failure while stepping back over equal keys leaves the first one unknown, so neither output
  // is written.
  if (status.Failed()) return false;
  if (position) *position = place;
  if (slotId) *slotId = m_slotIds[static_cast<size_t>(place)];
  return true;
}
