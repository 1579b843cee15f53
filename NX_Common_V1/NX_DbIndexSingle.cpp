// Single indexes (slot ids ordered by key fields) and 32-bit indexes (slot ids with the first
// key's values in a second row).
#include <algorithm>

#include "NX_Common_V1/NX_DbCursor.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_DbIndex.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_RecordCodec.h"

namespace {

int32_t Order(int32_t a, int32_t b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// After equal keys, a search that places or locates a record goes on to its slot id.
int32_t ThenSlotIds(const NX_DbIndexSearch& search, int32_t byKeys, uint32_t entrySlot) {
  if (byKeys != 0 || search.slotId < 0 || search.status.Failed()) return byKeys;
  const auto slotId = static_cast<uint32_t>(search.slotId);
  return slotId < entrySlot ? -1 : (slotId > entrySlot ? 1 : 0);
}

}  // namespace

// ---- single ----

NX_DbIndexSingle::NX_DbIndexSingle(NX_DbTable* table, int32_t indexId, int32_t keyField1,
                                   int32_t keyField2, int32_t keyField3)
    : NX_DbIndex(table, indexId) {
  NX_SchemaTable* schemaTable = table ? table->GetSchemaTable() : nullptr;
  for (int32_t fieldId : {keyField1, keyField2, keyField3}) {
    if (fieldId == 0 || !schemaTable) break;
    NX_SchemaField* field = schemaTable->FindFieldById(fieldId);
    if (!NX_VERIFY(field != nullptr)) break;
    m_keys[m_keyCount++] = field;
  }
  m_textFirstKey = m_keyCount > 0 && m_keys[0]->GetType() == NX_FT_TEXT;
  m_keyCache.SetPrefixed(m_textFirstKey);
  for (int32_t i = 0; i < m_keyCount; ++i) {
    const NX_ValueFactoryFn factory = m_keys[i]->GetValueFactory();
    m_plainText[i] = m_keys[i]->GetType() == NX_FT_TEXT &&
                     (factory == nullptr || factory == &NX_FieldValue::Create);
  }
}

void NX_DbIndexSingle::ForgetKept() {
  NX_DbIndex::ForgetKept();
  m_keyCache.Clear();
  m_storedSlot = -1;
}

const NX_SchemaField* NX_DbIndexSingle::KeyField(int32_t index) const {
  return index >= 0 && index < m_keyCount ? m_keys[index] : nullptr;
}

void NX_DbIndexSingle::MakeSearchRecord(NX_Record& record, const NX_FieldValue* key1,
                                        const NX_FieldValue* key2,
                                        const NX_FieldValue* key3) const {
  const NX_FieldValue* keys[3] = {key1, key2, key3};
  for (int32_t i = 0; i < m_keyCount && keys[i]; ++i) {
    if (NX_FieldValue* value = record.FieldByDef(m_keys[i], true)) value->Assign(*keys[i]);
  }
}

void NX_DbIndexSingle::CheckKeyCache() {
  NX_DbFileTable* fileTable = GetTable()->AsFileTable();
  NX_DbFile* database = fileTable ? fileTable->Database() : nullptr;
  // The budget identifies the database: the cache holds it, so a database opened later never
  // has the same one.
  NX_DbMemoryBudget* budget = database ? database->MemoryBudget() : nullptr;
  const uint32_t generation = database ? database->Generation() : 0;
  if (budget != m_keyCache.Budget() || generation != m_cacheGeneration) {
    m_keyCache.Clear();
    m_keyCache.Bind(budget);
    m_cacheGeneration = generation;
    m_storedSlot = -1;
  }
}

void NX_DbIndexSingle::ForgetKeys(int32_t slotId) {
  m_keyCache.Forget(slotId);
  if (slotId == m_storedSlot) m_storedSlot = -1;
}

uint64_t NX_DbIndexSingle::EncodeKeys(NX_Record& record, std::vector<uint8_t>& bytes) const {
  const NX_FieldValue* values[3] = {nullptr, nullptr, nullptr};
  int64_t size = 0;
  for (int32_t i = 0; i < m_keyCount; ++i) {
    values[i] = record.FieldByDef(m_keys[i], false);
    size += FieldSerializedSize(m_keys[i]->GetType(), values[i]);
  }
  bytes.resize(static_cast<size_t>(std::min<int64_t>(size, INT32_MAX)));
  NX_ByteWriter out(bytes.data(), bytes.size());
  for (int32_t i = 0; i < m_keyCount; ++i) FieldSerialize(out, m_keys[i]->GetType(), values[i]);
  return m_textFirstKey && values[0] ? NX_DbTextSortPrefix(values[0]->Text()) : 0;
}

bool NX_DbIndexSingle::KeysOf(NX_DbIndexSearch& search, int32_t slotId, NX_DbKeyCache::Keys* keys) {
  CheckKeyCache();
  if (slotId == m_storedSlot) {
    keys->prefix = m_storedPrefix;
    keys->bytes = m_storedKeys.data();
    keys->length = static_cast<int32_t>(m_storedKeys.size());
    return true;
  }
  if (m_keyCache.Find(slotId, keys)) return true;
  // Only the key fields are decoded. Under a cache use, where many searches follow, and while
  // the budget has room, records stored near it lend their keys too, unless they are kept
  // already (as a record being updated keeps its old keys); in a full budget they would only
  // push out keys that are used. A search outside a use (one change, one look-up) reads only
  // what it compares: the keys of records that no search may come near again would take
  // memory and the time to decode them.
  NX_Record probed(GetTable());
  if (!GetTable()->ReadFields(search.status, slotId, probed, m_keys, m_keyCount)) return false;
  if (NX_DbCacheUse::OpenUses() > 0 && m_keyCache.HasRoom()) {
    GetTable()->ReadFieldsNear(
        search.status, slotId, m_keys, m_keyCount, [&](int32_t id) { return !m_keyCache.Has(id); },
        [&](int32_t id, NX_Record& record) {
          const uint64_t prefix = EncodeKeys(record, m_readKeys);
          m_keyCache.Keep(id, prefix, m_readKeys.data(), static_cast<int32_t>(m_readKeys.size()));
        });
  }
  keys->prefix = EncodeKeys(probed, m_readKeys);
  m_keyCache.Keep(slotId, keys->prefix, m_readKeys.data(), static_cast<int32_t>(m_readKeys.size()));
  keys->bytes = m_readKeys.data();
  keys->length = static_cast<int32_t>(m_readKeys.size());
  return true;
}

void NX_DbIndexSingle::KeepKeys(NX_Record& stored) {
  CheckKeyCache();
  m_storedSlot = NX_DbTable::UniqueIdOf(stored);
  m_storedPrefix = EncodeKeys(stored, m_storedKeys);
  m_keyCache.Keep(m_storedSlot, m_storedPrefix, m_storedKeys.data(),
                  static_cast<int32_t>(m_storedKeys.size()));
}

bool NX_DbIndexSingle::ProbeKeptWindows(NX_DbIndexSearch& search, const NX_String& text,
                                        NX_DbTextOrder order) {
  CheckKeyCache();
  if (!m_textFirstKey || !m_plainText[0] || m_keyCache.Order() != order) return false;
  search.keyProbe.Reset(text.c_str(), text.GetLength(), order);
  return true;
}

NX_FieldValue* NX_DbIndexSingle::Decoded(int32_t i) {
  if (!m_decoded[i]) m_decoded[i].reset(NX_Record::NewValue(m_keys[i]));
  return m_decoded[i].get();
}

const NX_FieldValue* NX_DbIndexSingle::StoredKey(NX_DbIndexSearch& search, int32_t slotId,
                                                 int32_t i) {
  NX_DbKeyCache::Keys keys;
  if (i < 0 || i >= m_keyCount || !KeysOf(search, slotId, &keys)) return nullptr;
  NX_ByteReader in(keys.bytes, static_cast<size_t>(keys.length));
  for (int32_t k = 0; k < i; ++k) FieldSkip(in, m_keys[k]->GetType());
  NX_FieldValue* value = Decoded(i);
  if (value) FieldDeserialize(in, m_keys[i]->GetType(), value);
  return value;
}

bool NX_DbIndexSingle::KeptText(NX_DbIndexSearch& search, int32_t slotId, int32_t i,
                                const char** text, int32_t* length) {
  NX_DbKeyCache::Keys keys;
  if (!PlainTextKey(i) || !KeysOf(search, slotId, &keys)) return false;
  NX_ByteReader in(keys.bytes, static_cast<size_t>(keys.length));
  for (int32_t k = 0; k < i; ++k) FieldSkip(in, m_keys[k]->GetType());
  size_t size = 0;
  if (!in.Text(text, &size)) return false;
  *length = static_cast<int32_t>(size);
  return true;
}

const NX_FieldValue* NX_DbIndexSingle::WantedKey(NX_DbIndexSearch& search, int32_t i) {
  if (search.keyValuesOf != this) {
    // Once per search: what the search compares with must be of the table's database as it is.
    CheckKeyCache();
    for (int32_t k = 0; k < 3; ++k) {
      const NX_FieldValue* value =
          search.key && k < m_keyCount ? search.key->FieldByDef(m_keys[k], false) : nullptr;
      search.keyValues[k] = value;
      // A plain text value compares by its characters alone, so it is compared with the kept
      // characters without decoding them.
      search.plainText[k] =
          value && m_plainText[k] && value->GetType() == NX_FT_TEXT && !value->AsDecimal();
      search.keyTexts[k] = search.plainText[k] ? value->Text() : NX_String();
    }
    search.keyValuesOf = this;
    const NX_FieldValue* first = search.keyValues[0];
    search.hasKeyPrefix = m_textFirstKey && first && first->GetType() == NX_FT_TEXT;
    if (search.hasKeyPrefix) {
      if (!search.plainText[0]) search.keyTexts[0] = first->Text();
      search.keyPrefix = NX_DbTextSortPrefix(search.keyTexts[0]);
      search.keyProbe.Reset(search.keyTexts[0].c_str(), search.keyTexts[0].GetLength(),
                            m_keyCache.Order());
    } else {
      search.keyPrefix = 0;
    }
  }
  return i >= 0 && i < 3 ? search.keyValues[i] : nullptr;
}

int32_t NX_DbIndexSingle::CompareStored(NX_DbIndexSearch& search, const NX_FieldValue& wanted,
                                        int32_t i, NX_ByteReader& in) {
  const uint32_t type = m_keys[i]->GetType();
  if (search.plainText[i]) {
    const char* text = nullptr;
    size_t length = 0;
    if (!in.Text(&text, &length)) return 0;
    const NX_String& mine = search.keyTexts[i];
    return NX_CompareTextNoCase(mine.c_str(), mine.GetLength(), text, static_cast<int32_t>(length));
  }
  NX_FieldValue* stored = Decoded(i);
  if (!stored) return 0;
  FieldDeserialize(in, type, stored);
  return wanted.Compare(*stored);
}

int32_t NX_DbIndexSingle::CompareFields(NX_DbIndexSearch& search, int32_t slotId,
                                        int32_t firstKey) {
  NX_DbKeyCache::Keys stored;
  NX_ByteReader in(nullptr, 0);
  bool read = false;
  for (int32_t i = firstKey; i < m_keyCount; ++i) {
    // A key the search record does not hold ends the comparison as equal.
    const NX_FieldValue* wanted = WantedKey(search, i);
    if (!wanted) return 0;
    if (!read) {
      // Most comparisons of a text key end at the kept window.
      const bool windowed = i == 0 && search.hasKeyPrefix;
      int32_t order = 0;
      if (windowed && m_keyCache.CompareWindow(search.keyProbe, slotId, &order)) {
        if (order != 0) return order;
        continue;  // equal first keys: the next key decides
      }
      if (!KeysOf(search, slotId, &stored)) return 0;
      read = true;
      // The window did not decide: keys that differ beyond it teach the cache a longer stem.
      if (windowed) m_keyCache.NoteTie(search.keyProbe, slotId, stored.bytes, stored.length);
      if (windowed && search.keyPrefix != stored.prefix) {
        return search.keyPrefix < stored.prefix ? -1 : 1;
      }
      in = NX_ByteReader(stored.bytes, static_cast<size_t>(stored.length));
      for (int32_t k = 0; k < i; ++k) FieldSkip(in, m_keys[k]->GetType());
    }
    const int32_t result = CompareStored(search, *wanted, i, in);
    if (result != 0) return result;
  }
  return 0;
}

int32_t NX_DbIndexSingle::CompareKeys(NX_DbIndexSearch& search, uint32_t entry) {
  return CompareFields(search, static_cast<int32_t>(entry), 0);
}

int32_t NX_DbIndexSingle::CompareAt(NX_DbIndexSearch& search, int32_t position) {
  NX_DbIndexEntries* row = Row(search.status, 0);
  if (!row) return 0;
  search.position = position;
  const uint32_t entry = row->At(position);
  return ThenSlotIds(search, CompareKeys(search, entry), entry);
}

bool NX_DbIndexSingle::KeysDiffer(NX_Status& status, NX_Record& a, NX_Record& b) {
  for (int32_t i = 0; i < m_keyCount; ++i) {
    const NX_FieldValue* x = a.FieldByDef(m_keys[i], true);
    const NX_FieldValue* y = b.FieldByDef(m_keys[i], true);
    if (x && y && x->Compare(*y) != 0) return true;
  }
  return false;
}

bool NX_DbIndexSingle::ReadsField(const NX_SchemaField* field) const {
  for (int32_t i = 0; i < m_keyCount; ++i) {
    if (NX_SameField(m_keys[i], field)) return true;
  }
  return false;
}

int32_t NX_DbIndexSingle::LocateSlot(NX_Status& status, int32_t slotId) {
  NX_DbIndexEntries* ids = Row(status, 0);
  if (!ids || !Row(status, OrderRow())) return -1;
  const auto count = ids->Count();
  // Through the record's keys: the slot stands in the run of its keys.
  NX_Record probe(GetTable());
  NX_DbIndexSearch search(status);
  search.probe = &probe;
  // Only a record the table still holds: a search may compare with any entry, and the entry
  // of a removed record no longer has a record to read.
  NX_DbKeyCache::Keys keys;
  const bool kept =
      GetTable()->PositionOfSlotId(status, slotId) >= 0 && KeysOf(search, slotId, &keys);
  if (status.Failed()) return -1;
  // A search record of the kept keys (comparisons of derived index classes read it); it needs
  // no table.
  NX_Record key;
  if (kept) {
    NX_ByteReader in(keys.bytes, static_cast<size_t>(keys.length));
    for (int32_t k = 0; k < m_keyCount; ++k) {
      NX_FieldValue* value = key.FieldByDef(m_keys[k], true);
      if (value) FieldDeserialize(in, m_keys[k]->GetType(), value);
    }
    search.key = &key;
    search.slotId = slotId;
    PrepareSearch(search);
    auto compare = [&](int32_t at) { return CompareAt(search, at); };
    bool found = false;
    const int32_t place = NX_DbIndexBinarySearch(status, count, compare, &found);
    if (status.Failed()) return -1;
    if (found && ids->At(place) == static_cast<uint32_t>(slotId)) return place;
    // A run of equal keys that a row written before holds in another order: the place found
    // lies inside it or at one of its ends, and the walk compares keys alone.
    search.slotId = -1;
    for (int32_t i = place - 1; i >= 0 && compare(i) == 0 && status.IsGood(); --i) {
      if (ids->At(i) == static_cast<uint32_t>(slotId)) return i;
    }
    for (int32_t i = place; i < count && compare(i) == 0 && status.IsGood(); ++i) {
      if (ids->At(i) == static_cast<uint32_t>(slotId)) return i;
    }
    if (status.Failed()) return -1;
  }
  // Not where its keys say (a record the index does not hold, or a row out of order).
  return ids->Find(static_cast<uint32_t>(slotId));
}

int32_t NX_DbIndexSingle::SearchRow(NX_DbIndexSearch& search, int32_t count, bool* found,
                                    int32_t skip) {
  PrepareSearch(search);
  return NX_DbIndexBinarySearch(
      search.status, count,
      [&](int32_t position) {
        return CompareAt(search, skip >= 0 && position >= skip ? position + 1 : position);
      },
      found);
}

int32_t NX_DbIndexSingle::InsertPlace(NX_DbIndexSearch& search, int32_t count, bool* found) {
  const int32_t after = m_insertRun ? m_lastPlace : -1;
  int32_t place = -1;
  if (after >= 0 && after < count) {
    PrepareSearch(search);
    // The entry at `after` sorts before the new one and the next (if any) after it: the place
    // the whole search would find, the row being in order.
    if (CompareAt(search, after) > 0 && search.status.IsGood() &&
        (after + 1 == count || CompareAt(search, after + 1) < 0)) {
      place = after + 1;
    }
    if (search.status.Failed()) return -1;
  }
  if (place < 0) {
    place = SearchRow(search, count, found);
  } else {
    *found = false;
  }
  m_insertRun = place >= 0 && place == m_lastPlace + 1;
  return place;
}

void NX_DbIndexSingle::Insert(NX_Status& status, NX_Record& record) {
  if (!Includes(record)) return;
  Operation operation(*this);
  if (!MakeRoom(status, 0)) return;
  NX_DbIndexEntries* row = Row(status, 0);
  const int32_t slotId = NX_DbTable::UniqueIdOf(record);
  ForgetKeys(slotId);
  NX_Record probe(GetTable());
  NX_DbIndexSearch search(status);
  search.key = &record;
  search.probe = &probe;
  search.slotId = slotId;
  bool found = false;
  const int32_t place = InsertPlace(search, row->Count(), &found);
  if (place < 0 || !GetTable()->CheckStatus(status)) return;
  row->Insert(place, static_cast<uint32_t>(slotId));
  m_lastPlace = place;
  // The record holds the keys it was stored with: later searches need not read it.
  if (WriteRow(status, 0)) KeepKeys(record);
}

void NX_DbIndexSingle::Remove(NX_Status& status, NX_Record& record) {
  Operation operation(*this);
  m_insertRun = false;
  const int32_t slotId = NX_DbTable::UniqueIdOf(record);
  const int32_t place = LocateSlot(status, slotId);
  ForgetKeys(slotId);
  if (place < 0) return;
  Row(status, 0)->Erase(place);
  WriteRow(status, 0);
}

void NX_DbIndexSingle::Update(NX_Status& status, NX_Record& record) {
  Operation operation(*this);
  m_insertRun = false;
  const int32_t slotId = NX_DbTable::UniqueIdOf(record);
  const int32_t from = LocateSlot(status, slotId);
  if (status.Failed()) return;
  // A record that enters or leaves the index takes the two steps.
  if (from < 0 || !Includes(record)) {
    NX_DbIndex::Update(status, record);
    return;
  }
  ForgetKeys(slotId);
  NX_DbIndexEntries* row = Row(status, 0);
  if (!row) return;
  // The search Insert would make once Remove had taken the entry out: the row without it.
  NX_Record probe(GetTable());
  NX_DbIndexSearch search(status);
  search.key = &record;
  search.probe = &probe;
  search.slotId = slotId;
  bool found = false;
  const int32_t place = SearchRow(search, row->Count() - 1, &found, from);
  if (place < 0 || !GetTable()->CheckStatus(status)) return;
  // Out of the row, then in at its new place: only the entries between move.
  const uint32_t moved = row->At(from);
  row->Erase(from);
  row->Insert(place, moved);
  m_lastPlace = place;
  if (WriteRow(status, 0)) KeepKeys(record);
}

bool NX_DbIndexSingle::Find(NX_Status& status, int32_t* position, int32_t* slotId,
                            const NX_FieldValue* key1, const NX_FieldValue* key2,
                            const NX_FieldValue* key3) {
  if (!key1) return false;
  Operation operation(*this);
  NX_DbIndexEntries* row = Row(status, 0);
  if (!row) return false;
  // A search record of a few values needs no table: its values are found by a short walk.
  NX_Record key;
  MakeSearchRecord(key, key1, key2, key3);
  NX_Record probe(GetTable());
  NX_DbIndexSearch search(status);
  search.key = &key;
  search.probe = &probe;
  auto compare = [&](int32_t at) { return CompareAt(search, at); };
  bool found = false;
  int32_t place = NX_DbIndexBinarySearch(status, row->Count(), compare, &found);
  if (!found) return false;
  // Among equal keys the first.
  place = NX_DbIndexFirstEqual(status, place, compare);
  if (status.Failed()) return false;
  m_lastAnswer = place;
  if (position) *position = place;
  if (slotId) *slotId = static_cast<int32_t>(row->At(place));
  return true;
}

int32_t NX_DbIndexSingle::PositionOfSlotId(NX_Status& status, int32_t slotId) {
  Operation operation(*this);
  NX_DbIndexEntries* ids = Row(status, 0);
  for (const int32_t place : {m_lastPlace, m_lastAnswer}) {
    if (ids && place >= 0 && place < ids->Count() &&
        ids->At(place) == static_cast<uint32_t>(slotId)) {
      return place;
    }
  }
  return LocateSlot(status, slotId);
}

int32_t NX_DbIndexSingle::SlotIdAt(NX_Status& status, int32_t position) {
  Operation operation(*this);
  NX_DbIndexEntries* row = Row(status, 0);
  if (!row || position < 0 || position >= row->Count()) return -1;
  m_lastAnswer = position;
  return static_cast<int32_t>(row->At(position));
}

// ---- 32-bit ----

NX_DbIndexInt32::NX_DbIndexInt32(NX_DbTable* table, int32_t indexId, int32_t keyField1,
                                 int32_t keyField2)
    : NX_DbIndexSingle(table, indexId, keyField1, keyField2) {}

int32_t NX_DbIndexInt32::CompareAt(NX_DbIndexSearch& search, int32_t position) {
  NX_DbIndexEntries* values = Row(search.status, 1);
  if (!values) return 0;
  search.position = position;
  const int32_t byKeys = CompareKeys(search, values->At(position));
  if (byKeys != 0 || search.slotId < 0) return byKeys;
  NX_DbIndexEntries* ids = Row(search.status, 0);
  return ids ? ThenSlotIds(search, byKeys, ids->At(position)) : 0;
}

void NX_DbIndexInt32::PrepareSearch(NX_DbIndexSearch& search) {
  const NX_FieldValue* first = WantedKey(search, 0);
  search.value = first ? first->GetI32() : 0;
}

int32_t NX_DbIndexInt32::CompareKeys(NX_DbIndexSearch& search, uint32_t entry) {
  const int32_t result = Order(search.value, static_cast<int32_t>(entry));
  // Equal values go on to the further keys when the search has them.
  if (result != 0 || KeyCount() < 2 || !WantedKey(search, 1)) return result;
  NX_DbIndexEntries* ids = Row(search.status, 0);
  if (!ids) return 0;
  return CompareFields(search, static_cast<int32_t>(ids->At(search.position)), 1);
}

bool NX_DbIndexInt32::ValueAt(NX_Status& status, int32_t position, int32_t* value) {
  Operation operation(*this);
  NX_DbIndexEntries* values = Row(status, 1);
  if (!values || position < 0 || position >= values->Count()) return false;
  *value = static_cast<int32_t>(values->At(position));
  return true;
}

bool NX_DbIndexInt32::CreateRows(NX_Status& status) {
  const int32_t ids = CreateRow(status);
  const int32_t values = ids < 0 ? -1 : CreateRow(status);
  if (values < 0) return false;
  SetRowSlotId(ids);
  m_valueRowSlotId = values;
  return true;
}

void NX_DbIndexInt32::ReadRowRefs(NX_ByteReader& in) {
  NX_DbIndex::ReadRowRefs(in);
  uint32_t slotId = 0;
  if (in.U32LE(&slotId)) m_valueRowSlotId = static_cast<int32_t>(slotId);
}

void NX_DbIndexInt32::WriteRowRefs(NX_Buffer& buffer) {
  NX_DbIndex::WriteRowRefs(buffer);
  uint8_t bytes[4];
  PutU32LE(bytes, static_cast<uint32_t>(m_valueRowSlotId));
  buffer.Put(buffer.Length(), bytes, 4);
}

void NX_DbIndexInt32::Insert(NX_Status& status, NX_Record& record) {
  if (!Includes(record)) return;
  Operation operation(*this);
  if (!MakeRoom(status, 0) || !MakeRoom(status, 1)) return;
  NX_DbIndexEntries* ids = Row(status, 0);
  NX_DbIndexEntries* values = Row(status, 1);
  const int32_t count = ids->Count();
  if (values->Count() != count) {
    status.SetDescriptionF("The two rows of index %ld of table '%s' do not agree",
                           static_cast<long>(GetId()), GetTable()->GetSchemaTable()->GetName());
    GetTable()->CheckStatus(status);
    return;
  }
  NX_Record probe(GetTable());
  NX_DbIndexSearch search(status);
  search.key = &record;
  search.probe = &probe;
  search.slotId = NX_DbTable::UniqueIdOf(record);
  bool found = false;
  const int32_t place = InsertPlace(search, static_cast<int32_t>(count), &found);
  if (place < 0 || !GetTable()->CheckStatus(status)) return;
  ForgetKeys(NX_DbTable::UniqueIdOf(record));
  ids->Insert(place, static_cast<uint32_t>(NX_DbTable::UniqueIdOf(record)));
  values->Insert(place, static_cast<uint32_t>(search.value));
  m_lastPlace = place;
  // The values order the index; only further keys are compared with records' keys.
  if (KeyCount() > 1) KeepKeys(record);
  if (WriteRow(status, 0)) WriteRow(status, 1);
}

void NX_DbIndexInt32::Remove(NX_Status& status, NX_Record& record) {
  Operation operation(*this);
  m_insertRun = false;
  const int32_t slotId = NX_DbTable::UniqueIdOf(record);
  NX_DbIndexEntries* ids = Row(status, 0);
  NX_DbIndexEntries* values = ids ? Row(status, 1) : nullptr;
  if (!values) return;
  const int32_t place = LocateSlot(status, slotId);
  ForgetKeys(slotId);
  if (place < 0 || status.Failed()) return;
  ids->Erase(place);
  if (place < values->Count()) values->Erase(place);
  if (WriteRow(status, 0)) WriteRow(status, 1);
}

bool NX_DbIndexInt32::Find(NX_Status& status, int32_t* position, int32_t* slotId,
                           const NX_FieldValue* key1, const NX_FieldValue* key2,
                           const NX_FieldValue* key3) {
  if (!key1) return false;
  Operation operation(*this);
  NX_DbIndexEntries* ids = Row(status, 0);
  NX_DbIndexEntries* values = ids ? Row(status, 1) : nullptr;
  if (!values) return false;
  NX_DbIndexSearch search(status);
  search.value = key1->GetI32();
  auto compare = [&](int32_t at) {
    search.position = at;
    return CompareKeys(search, values->At(at));
  };
  const auto count = values->Count();
  bool found = false;
  int32_t place = NX_DbIndexBinarySearch(status, count, compare, &found);
  if (!found) return false;
  place = NX_DbIndexFirstEqual(status, place, compare);
  if (place < 0 || place >= ids->Count()) return false;
  m_lastAnswer = place;
  if (position) *position = place;
  if (slotId) *slotId = static_cast<int32_t>(ids->At(place));
  return true;
}
