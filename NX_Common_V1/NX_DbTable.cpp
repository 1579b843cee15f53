// The table base: the open-table list, the unique-id field, update and remove, and the record
// encoding with the table's definition.
#include "NX_Common_V1/NX_DbTable.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "NX_Common_V1/NX_RecordCodec.h"

const NX_SchemaField* NX_DbTable_UniqueId() {
  static const NX_SchemaNamedField field(NX_DB_UNIQUE_ID_FIELD, "NX_DbTable_UniqueId", NX_FT_U32,
                                         &NX_FieldValue::Create);
  return &field;
}

NX_PtrArray& NX_DbTable::OpenTableList() {
  static NX_PtrArray list;
  return list;
}

NX_DbTable::NX_DbTable() : m_indexes(this) {
  NX_PtrArray& list = OpenTableList();
  NX_AutoLock lock(list.GetLock());
  list.Add(this);
}

NX_DbTable::~NX_DbTable() {
  NX_PtrArray& list = OpenTableList();
  NX_AutoLock lock(list.GetLock());
  const int32_t index = list.Find(this);
  if (index >= 0) list.RemoveAt(index, false);
}

NX_Ptr<NX_DbTable> NX_DbTable::FindOpenTable(const NX_TableCreate& reference) {
  NX_PtrArray& list = OpenTableList();
  NX_AutoLock lock(list.GetLock());
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    auto* table = static_cast<NX_DbTable*>(list.GetAt(i));
    // Most tables of the list are told apart by their schema table alone (both set by the
    // opener that made the table, under the lock held here).
    if (table->m_bySchema && table->GetSchemaTable() != reference.GetSchemaTable()) continue;
    // A table whose last reference is being dropped is passed over before it is asked
    // anything: it may already be partly destroyed.
    if (!table->TryAddRef()) continue;
    {
      NX_Ptr<NX_DbTable> held(table);
      table->Release();
      if (held->Matches(reference)) return held;
    }
    // Ours may have been its last reference: then it has left the list at this place.
    if (i >= list.GetCount() || list.GetAt(i) != table) --i;
  }
  return nullptr;
}

void NX_DbTable::LetGo(NX_Ptr<NX_DbTable>& table) {
  NX_PtrArray& list = OpenTableList();
  NX_AutoLock lock(list.GetLock());
  if (table && table->RefCount() == 1) {
    if (NX_DbFileTable* fileTable = table->AsFileTable()) fileTable->KeepWithDatabase();
  }
  table = nullptr;
}

int32_t NX_DbTable::UniqueIdOf(NX_Record& record) {
  NX_FieldValue* value = record.FieldByDef(NX_DbTable_UniqueId(), false);
  return value ? value->GetI32() : -1;
}

bool NX_DbTable::CreateIndexRows(NX_Status& status, bool created) {
  if (created) return m_indexes.CreateRows(status) && CheckStatus(status);
  // An existing table: its index rows stand first in its offset collection, in the order of
  // the indexes; each index takes the slot ids of its own rows.
  const int32_t rows = IndexRowCount();
  const int32_t slots = RecordCount(status);
  if (!CheckStatus(status)) return false;
  std::vector<uint8_t> refs;
  for (int32_t position = 0; position < rows && position < slots; ++position) {
    const int32_t slotId = SlotIdAt(status, position);
    if (!CheckStatus(status)) return false;
    uint8_t bytes[4];
    PutU32LE(bytes, static_cast<uint32_t>(slotId));
    refs.insert(refs.end(), bytes, bytes + 4);
  }
  NX_ByteReader in(refs.data(), refs.size());
  m_indexes.ReadRowRefs(in);
  return true;
}

uint64_t NX_DbTable::RowStamp(int32_t position) const {
  const uint32_t generation = StorageGeneration();
  if (generation == 0 || position < 0) return 0;
  const uint32_t writes = static_cast<size_t>(position) < m_rowWrites.size()
                              ? m_rowWrites[static_cast<size_t>(position)]
                              : 0;
  return (uint64_t{generation} << 32) | writes;
}

void NX_DbTable::NoteRowWrite(int32_t position) {
  if (position < 0 || position >= IndexRowCount()) return;
  if (static_cast<size_t>(position) >= m_rowWrites.size()) {
    m_rowWrites.resize(static_cast<size_t>(position) + 1, 0);
  }
  ++m_rowWrites[static_cast<size_t>(position)];
}

bool NX_DbTable::IndexRowCopyIn(NX_Status& status, NX_DbIndexRow& row, int32_t offset,
                                const void* source, int32_t length) {
  if (!row.HoldsSlot() || offset < 0 || length < 0 ||
      int64_t{offset} + length > row.Slot()->DataLength()) {
    NX_VERIFY(!"index row copy outside the row");
    status.SetDescription("An index row was written outside its bytes.");
    return CheckStatus(status);
  }
  if (length > 0) std::memcpy(row.Data() + offset, source, static_cast<size_t>(length));
  return true;
}

NX_Ptr<NX_DbIndexRow> NX_DbTable::NewIndexRow() {
  return NX_Ptr<NX_DbIndexRow>(new NX_DbIndexRow());
}

int32_t NX_DbTable::RecordSize(NX_Record& record) {
  return GetSchemaTable() ? RecordSerializedSize(*GetSchemaTable(), record) : 0;
}

bool NX_DbTable::RecordToBytes(uint8_t* bytes, int32_t size, NX_Record& record) {
  if (!GetSchemaTable() || size < 0) return false;
  NX_ByteWriter out(bytes, static_cast<size_t>(size));
  return RecordSerialize(*GetSchemaTable(), record, out);
}

bool NX_DbTable::RecordFromBytes(NX_Record& record, const uint8_t* bytes, int32_t length) {
  if (!GetSchemaTable() || length < 0) return false;
  NX_ByteReader in(bytes, static_cast<size_t>(length));
  return RecordDeserialize(*GetSchemaTable(), record, in);
}

void NX_DbTable::KeepSpareValues(NX_Record& record) {
  NX_DbTableLock lock(*this);
  record.GiveValues(m_spareValues);
}

void NX_DbTable::TakeSpareValues(NX_Record& record) {
  NX_DbTableLock lock(*this);
  m_spareValues.GiveValues(record);
}

void NX_DbTable::CompleteFields(NX_Record& record) {
  if (!GetSchemaTable()) return;
  for (NX_SchemaField* field = GetSchemaTable()->GetFirstField(); field; field = field->GetNext()) {
    record.FieldByDef(field, true);
  }
}

int32_t NX_DbTable::PositionOfSlotId(NX_Status& status, int32_t slotId) {
  NX_DbTableLock lock(*this);
  const int32_t slots = RecordCount(status);
  if (status.Failed()) return -1;
  return SearchRecordPositions(IndexRowCount(), slots, slotId, [&](int32_t position, int32_t* id) {
    *id = SlotIdAt(status, position);
    return status.IsGood();
  });
}

bool NX_DbTable::HoldsEveryField(NX_Record& record) const {
  for (NX_SchemaField* field = GetSchemaTable()->GetFirstField(); field; field = field->GetNext()) {
    if (!record.FieldByDef(field, false)) return false;
  }
  return true;
}

bool NX_DbTable::Update(NX_Status& status, NX_Record& record) {
  NX_DbTableLock lock(*this);
  const int32_t slotId = UniqueIdOf(record);
  const int32_t position = slotId < 0 ? -1 : PositionOfSlotId(status, slotId);
  if (!CheckStatus(status)) return false;
  if (position < 0) {
    status.SetDescription("NX_DbTable::Update() failed as existing record not found.");
    return false;
  }
  NX_Record spare(this);
  const bool reuse = !m_storedBusy;
  NX_Record& stored = reuse ? m_stored : spare;
  struct Hold {
    bool& busy;
    bool held;
    ~Hold() {
      if (held) busy = false;
    }
  } hold{m_storedBusy, reuse};
  m_storedBusy = true;
  stored.RemoveAllFields();
  // The stored row; its bytes become the record's.
  NX_Ptr<NX_DbIndexRow> row = NewIndexRow();
  const bool whole = HoldsEveryField(record);
  if (whole) {
    if (!IndexRowRead(status, position, *row)) return false;
  } else {
    if (!Read(status, slotId, stored)) return false;
    // A field the record does not hold keeps its stored value.
    for (NX_SchemaField* field = GetSchemaTable()->GetFirstField(); field;
         field = field->GetNext()) {
      if (record.FieldByDef(field, false)) continue;
      NX_FieldValue* old = stored.FieldByDef(field, false);
      NX_FieldValue* value = record.FieldByDef(field, true);
      if (old && value) value->Assign(*old);
    }
  }
  std::vector<uint8_t> spareBytes;
  std::vector<uint8_t>& bytes = reuse ? m_updateBytes : spareBytes;
  // Encoded in one pass into the room at hand (at least twice the stored row); measured first
  // only when it does not fit.
  constexpr size_t kLeastRoom = 256;
  const size_t rowRoom = whole ? 2 * static_cast<size_t>(std::max(row->Length(), 0)) : 0;
  bytes.resize(std::max({bytes.size(), kLeastRoom, rowRoom}));
  NX_ByteWriter out(bytes.data(), bytes.size());
  int32_t size = 0;
  if (RecordSerialize(*GetSchemaTable(), record, out)) {
    size = static_cast<int32_t>(out.Position() - bytes.data());
  } else {
    size = RecordSize(record);
    bytes.resize(static_cast<size_t>(size));
    if (!RecordToBytes(bytes.data(), size, record)) {
      status.SetDescription("NX_DbTable::Update() could not encode the record.");
      return false;
    }
  }
  // Whether the indexes may have to move the record: not when the change touches only fields
  // none of them looks at (clearing a flag, say).
  bool moves = true;
  if (whole) {
    const NX_ByteReader old(row->Data(), static_cast<size_t>(std::max(row->Length(), 0)));
    if (row->Length() == size && std::memcmp(row->Data(), bytes.data(), old.Remaining()) == 0) {
      return true;  // the row holds the record as it is
    }
    const NX_ByteReader fresh(bytes.data(), static_cast<size_t>(size));
    moves = IndexesSeeChange(old, fresh);
    // The indexes compare the stored record with the new one only in the fields they look at:
    // the stored record is made of those, and only those the change touched are decoded from
    // the stored row.
    if (moves && !RecordDeserializeAgainst(*GetSchemaTable(), stored, old, fresh, record,
                                           &IndexedFields())) {
      status.SetDescriptionF("Invalid record in slot %ld of table '%s'", static_cast<long>(slotId),
                             GetSchemaTable()->GetName());
      return CheckStatus(status);
    }
    if (moves) {
      stored.FieldByDef(NX_DbTable_UniqueId(), true)->SetU32(static_cast<uint32_t>(slotId));
    }
  }
  if (!IndexRowResize(status, position, size, *row) ||
      !IndexRowCopyIn(status, *row, 0, bytes.data(), size) ||
      !IndexRowWrite(status, position, *row)) {
    return false;
  }
  return (!moves || (m_indexes.UpdateRecord(status, stored, record) && CheckStatus(status))) &&
         FinishOperation(status);
}

namespace {

// One field's encoding, in a small room of its own when it fits there.
class FieldBytes {
 public:
  bool Encode(const NX_SchemaField& field, const NX_FieldValue& value) {
    const int64_t size = FieldSerializedSize(field.GetType(), &value);
    if (size < 0 || size > INT32_MAX) return false;
    m_size = static_cast<size_t>(size);
    if (m_size > sizeof(m_small)) m_large.resize(m_size);
    NX_ByteWriter out(Data(), m_size);
    return FieldSerialize(out, field.GetType(), &value);
  }
  uint8_t* Data() { return m_size > sizeof(m_small) ? m_large.data() : m_small; }
  size_t Size() const { return m_size; }
  bool Same(const uint8_t* bytes, size_t length) {
    return length == m_size && std::memcmp(bytes, Data(), length) == 0;
  }

 private:
  uint8_t m_small[16] = {};
  std::vector<uint8_t> m_large;
  size_t m_size = 0;
};

}  // namespace

bool NX_DbTable::UpdateField(NX_Status& status, int32_t slotId, const NX_SchemaField& field,
                             const NX_FieldValue& value, const NX_FieldValue* expected,
                             bool* written) {
  if (written) *written = false;
  NX_DbTableLock lock(*this);
  const int32_t position = slotId < 0 ? -1 : PositionOfSlotId(status, slotId);
  if (!CheckStatus(status)) return false;
  if (position < 0) {
    status.SetDescription("NX_DbTable::UpdateField() failed as existing record not found.");
    return false;
  }
  NX_Ptr<NX_DbIndexRow> row = NewIndexRow();
  if (!IndexRowRead(status, position, *row)) return false;
  // The field's bytes in the stored row.
  const uint8_t* data = row->Data();
  NX_ByteReader in(data, static_cast<size_t>(std::max(row->Length(), 0)));
  const NX_SchemaField* at = GetSchemaTable()->GetFirstField();
  while (at && at != &field && FieldSkip(in, at->GetType())) at = at->GetNext();
  if (!at) {
    NX_VERIFY(!"field of another table");
    status.SetDescriptionF("NX_DbTable::UpdateField(): table '%s' has no field %ld.",
                           GetSchemaTable()->GetName(), static_cast<long>(field.GetId()));
    return false;
  }
  const uint8_t* start = in.Position();
  if (at != &field || !FieldSkip(in, field.GetType())) {
    status.SetDescriptionF("Invalid record in slot %ld of table '%s'", static_cast<long>(slotId),
                           GetSchemaTable()->GetName());
    return CheckStatus(status);
  }
  const auto length = static_cast<size_t>(in.Position() - start);
  FieldBytes bytes;
  if (expected && (!bytes.Encode(field, *expected) || !bytes.Same(start, length))) return true;
  if (!bytes.Encode(field, value)) {
    status.SetDescription("NX_DbTable::UpdateField() could not encode the value.");
    return false;
  }
  if (bytes.Same(start, length)) return true;  // the row holds the value already
  if (bytes.Size() == length && !m_indexes.ReadsField(&field)) {
    if (!IndexRowCopyIn(status, *row, static_cast<int32_t>(start - data), bytes.Data(),
                        static_cast<int32_t>(length)) ||
        !IndexRowWrite(status, position, *row)) {
      return false;
    }
  } else {
    // A field that changes its length or an index's keys goes through the whole record.
    NX_Record record(this);
    if (!Read(status, slotId, record)) return false;
    record.FieldByDef(&field, true)->Assign(value);
    if (!Update(status, record)) return false;
  }
  if (!FinishOperation(status)) return false;
  if (written) *written = true;
  return true;
}

const std::vector<bool>& NX_DbTable::IndexedFields() {
  const int32_t count = m_indexes.Count();
  bool same = m_indexedFieldsFor.size() == static_cast<size_t>(count) &&
              m_indexedFields.size() == static_cast<size_t>(GetSchemaTable()->FieldCount());
  for (int32_t i = 0; same && i < count; ++i) same = m_indexedFieldsFor[i] == m_indexes.GetAt(i);
  if (same) return m_indexedFields;
  m_indexedFieldsFor.clear();
  for (int32_t i = 0; i < count; ++i) m_indexedFieldsFor.push_back(m_indexes.GetAt(i));
  m_indexedFields.clear();
  for (NX_SchemaField* field = GetSchemaTable()->GetFirstField(); field; field = field->GetNext()) {
    m_indexedFields.push_back(m_indexes.ReadsField(field));
  }
  return m_indexedFields;
}

bool NX_DbTable::IndexesSeeChange(const NX_ByteReader& old, const NX_ByteReader& fresh) const {
  const uint8_t* was = old.Position();
  const uint8_t* now = fresh.Position();
  const size_t wasLength = old.Remaining();
  const size_t nowLength = fresh.Remaining();
  // The bytes both encodings begin and end with: a field lying wholly in the common head is
  // the same in both, and so is all that follows once both walks have only the common tail
  // left.
  const size_t shorter = std::min(wasLength, nowLength);
  const size_t head = static_cast<size_t>(std::mismatch(was, was + shorter, now).first - was);
  size_t tail = 0;
  while (tail < shorter - head && was[wasLength - 1 - tail] == now[nowLength - 1 - tail]) ++tail;
  NX_ByteReader before = old;
  const NX_SchemaField* field = GetSchemaTable()->GetFirstField();
  for (; field; field = field->GetNext()) {
    NX_ByteReader probe = before;
    if (!FieldSkip(probe, field->GetType())) return true;
    if (static_cast<size_t>(probe.Position() - was) > head) break;
    before = probe;
  }
  const auto done = static_cast<size_t>(before.Position() - was);
  NX_ByteReader after(now + done, nowLength - done);
  for (; field; field = field->GetNext()) {
    if (before.Remaining() == after.Remaining() && before.Remaining() <= tail) return false;
    const uint32_t type = field->GetType();
    const uint8_t* from = before.Position();
    const uint8_t* to = after.Position();
    if (!FieldSkip(before, type) || !FieldSkip(after, type)) return true;
    const auto length = static_cast<size_t>(before.Position() - from);
    const bool same = static_cast<size_t>(after.Position() - to) == length &&
                      std::memcmp(from, to, length) == 0;
    if (!same && m_indexes.ReadsField(field)) return true;
  }
  return false;
}

bool NX_DbTable::Remove(NX_Status& status, NX_Record& record) {
  NX_DbTableLock lock(*this);
  if (!DeleteSlot(status, UniqueIdOf(record))) return false;
  return m_indexes.RemoveRecord(status, record) && CheckStatus(status) && FinishOperation(status);
}

NX_Cursor* NX_DbTable::CreateCursor(NX_Status& status, NX_Filter* filter) {
  NX_DbTableLock lock(*this);
  return m_indexes.CreateCursor(status, filter);
}
