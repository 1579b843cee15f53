// Row-buffer record sets: row numbers, the buffer's order and the save.
#include "NX_Common_V1/NX_RowBufferRecordset.h"

#ifdef NX_BUILD_PDA

#include <algorithm>

namespace {

// An entry's place among the stored records.
int32_t PlaceKey(const NX_RowBufferRecordset::Entry& entry) {
  return entry.isNew ? entry.anchor : entry.storedPosition;
}

// Copies every value of the record into the target record (creating values there as needed).
void CopyValues(const NX_Record& from, NX_Record& to) {
  for (const NX_FieldValue* value = from.GetFirstField(); value; value = value->GetNext()) {
    if (NX_FieldValue* target = to.FieldByDef(value->Definition(), true)) target->Assign(*value);
  }
}

// Order by place among the stored records; an inserted row stands before the stored record it
// was inserted before.
bool PlacedBefore(const NX_RowBufferRecordset::Entry& a, const NX_RowBufferRecordset::Entry& b) {
  const int32_t keyA = PlaceKey(a);
  const int32_t keyB = PlaceKey(b);
  return keyA != keyB ? keyA < keyB : a.isNew && !b.isNew;
}

}  // namespace

bool NX_RowBufferRecordset::BufferedBefore(const Entry& a, const Entry& b) {
  if (!a.IsDeleted() && !b.IsDeleted()) return a.rowIndex < b.rowIndex;
  return PlacedBefore(a, b);
}

// --- Rows -----------------------------------------------------------------------------------

int32_t NX_RowBufferRecordset::StoredCount(NX_Status& status) {
  return m_adding ? 0 : NX_Recordset::GetCount(status);
}

int32_t NX_RowBufferRecordset::GetCount(NX_Status& status) {
  int32_t count = StoredCount(status);
  for (const Entry& entry : m_rows) {
    if (entry.isNew) {
      ++count;
    } else if (entry.IsDeleted()) {
      --count;
    }
  }
  return count;
}

NX_RowBufferRecordset::Entry* NX_RowBufferRecordset::FindRow(int32_t row, int32_t* storedPosition) {
  int32_t insertedBefore = 0;
  for (Entry& entry : m_rows) {
    if (entry.rowIndex == row) return &entry;
    if (entry.isNew && entry.rowIndex < row) ++insertedBefore;
  }
  // The row is the k-th stored record that is not deleted; deleted entries come in stored
  // order, so each one at or before the candidate pushes it one further.
  int32_t position = row - insertedBefore;
  for (const Entry& entry : m_rows) {
    if (entry.IsDeleted() && entry.storedPosition <= position) ++position;
  }
  if (storedPosition) *storedPosition = position;
  return nullptr;
}

int32_t NX_RowBufferRecordset::StoredPositionOf(NX_Status& status, int32_t row) {
  if (row < 0 || row >= GetCount(status)) return -1;
  int32_t position = -1;
  if (const Entry* entry = FindRow(row, &position)) return entry->storedPosition;
  return position;
}

std::unique_ptr<NX_Record> NX_RowBufferRecordset::BlankRecord() {
  auto record = std::make_unique<NX_Record>(GetTable());
  NX_SchemaTable* table = GetSchemaTable();
  for (NX_SchemaField* field = table ? table->GetFirstField() : nullptr; field;
       field = field->GetNext()) {
    if (NX_FieldValue* value = record->FieldByDef(field, true)) value->SetDefault();
  }
  return record;
}

NX_RowBufferRecordset::Entry* NX_RowBufferRecordset::Place(Entry entry) {
  auto at = std::find_if(m_rows.begin(), m_rows.end(),
                         [&](const Entry& other) { return BufferedBefore(entry, other); });
  return &*m_rows.insert(at, std::move(entry));
}

NX_RowBufferRecordset::Entry* NX_RowBufferRecordset::BufferRow(NX_Status& status, int32_t row) {
  if (row < 0 || row >= GetCount(status)) {
    if (status.IsGood()) status.SetDescriptionF("The line %d does not exist.", row + 1);
    return nullptr;
  }
  int32_t position = -1;
  if (Entry* entry = FindRow(row, &position)) return entry;
  NX_Recordset::MoveTo(status, position);
  NX_Record* stored = GetRecord();
  if (status.Failed()) return nullptr;
  if (!stored || IsBOF() || IsEOF()) {
    status.SetDescriptionF("The stored line at %d could not be read.", position + 1);
    return nullptr;
  }
  Entry entry;
  entry.rowIndex = row;
  entry.storedPosition = position;
  entry.record = std::make_unique<NX_Record>(GetTable());
  CopyValues(*stored, *entry.record);
  return Place(std::move(entry));
}

NX_FieldValue* NX_RowBufferRecordset::FieldAt(NX_Status& status, int32_t row,
                                              const NX_SchemaField* field) {
  if (!field || row < 0 || row >= GetCount(status)) {
    if (status.IsGood()) status.SetDescriptionF("The line %d does not exist.", row + 1);
    return nullptr;
  }
  int32_t position = -1;
  if (Entry* entry = FindRow(row, &position)) return entry->record->FieldByDef(field, true);
  NX_Recordset::MoveTo(status, position);
  NX_Record* stored = GetRecord();
  if (status.Failed() || !stored) return nullptr;
  return stored->FieldByDef(field, true);
}

NX_FieldValue* NX_RowBufferRecordset::EditFieldAt(NX_Status& status, int32_t row,
                                                  const NX_SchemaField* field) {
  NX_Record* record = RowRecord(status, row);
  return record && field ? record->FieldByDef(field, true) : nullptr;
}

NX_Record* NX_RowBufferRecordset::RowRecord(NX_Status& status, int32_t row) {
  Entry* entry = BufferRow(status, row);
  return entry && status.IsGood() ? entry->record.get() : nullptr;
}

bool NX_RowBufferRecordset::InsertRow(NX_Status& status, int32_t row) {
  if (row < 0 || row > GetCount(status)) {
    if (status.IsGood()) status.SetDescriptionF("A line cannot be inserted at %d.", row + 1);
    return false;
  }
  // The new row stands before whatever shows this row now (or after the last record).
  int32_t position = -1;
  const Entry* current = FindRow(row, &position);
  Entry entry;
  entry.isNew = true;
  entry.rowIndex = row;
  entry.anchor = current ? PlaceKey(*current) : position;
  entry.record = BlankRecord();
  for (Entry& other : m_rows) {
    if (!other.IsDeleted() && other.rowIndex >= row) ++other.rowIndex;
  }
  Place(std::move(entry));
  return true;
}

bool NX_RowBufferRecordset::DeleteRow(NX_Status& status, int32_t row) {
  Entry* entry = BufferRow(status, row);
  if (!entry) return false;
  if (entry->isNew) {
    m_rows.erase(m_rows.begin() + (entry - m_rows.data()));
  } else {
    entry->rowIndex = -1;
  }
  for (Entry& other : m_rows) {
    if (other.rowIndex > row) --other.rowIndex;
  }
  return true;
}

// --- Record-set operations ------------------------------------------------------------------

bool NX_RowBufferRecordset::Open(NX_Status& status, NX_TableCreate& reference) {
  const bool opened = NX_BoundRecordset::Open(status, reference);
  for (Entry& entry : m_rows) entry.record->SetTable(GetTable());
  return opened;
}

void NX_RowBufferRecordset::MoveTo(NX_Status& status, int32_t position) {
  if (m_saving) {
    NX_Recordset::MoveTo(status, position);
  } else {
    NX_BoundRecordset::MoveTo(status, position);
  }
}

void NX_RowBufferRecordset::AddNew(NX_Status& status) {
  m_rows.clear();
  NX_BoundRecordset::AddNew(status);
  m_adding = true;
}

void NX_RowBufferRecordset::CancelNew(NX_Status& status) {
  m_rows.clear();
  m_adding = false;
  NX_BoundRecordset::CancelNew(status);
}

bool NX_RowBufferRecordset::Delete(NX_Status& status) {
  m_rows.clear();
  if (m_adding) return true;
  return DeleteAll(status);
}

bool NX_RowBufferRecordset::IsChanged() {
  NX_Status status;
  for (const Entry& entry : m_rows) {
    if (entry.IsDeleted()) return true;
    const NX_Record* stored = nullptr;
    if (!entry.isNew) {
      NX_Recordset::MoveTo(status, entry.storedPosition);
      stored = status.IsGood() ? GetRecord() : nullptr;
      // A stored row that cannot be read back counts as changed: saving keeps it safe.
      if (!stored) return true;
    }
    for (const NX_FieldValue* value = entry.record->GetFirstField(); value;
         value = value->GetNext()) {
      const NX_FieldValue* before =
          stored ? const_cast<NX_Record*>(stored)->FieldByDef(value->Definition(), false) : nullptr;
      if (before ? value->Compare(*before) != 0 : !value->IsDefault()) return true;
    }
  }
  return false;
}

void NX_RowBufferRecordset::ShowRecord(bool renew) {
  if (renew) m_rows.clear();
  NX_BoundRecordset::ShowRecord(renew);
}

// --- Saving ---------------------------------------------------------------------------------

bool NX_RowBufferRecordset::FindStored(NX_Status& status, const Entry& entry) {
  NX_SchemaTable* table = GetSchemaTable();
  NX_SchemaField* recIdField = table ? table->GetFirstField() : nullptr;
  const NX_FieldValue* recId = recIdField ? entry.record->FieldByDef(recIdField, false) : nullptr;
  return recId && NX_Recordset::FindRecId(status, recId->GetI32());
}

bool NX_RowBufferRecordset::SaveEntry(NX_Status& status, const Entry& entry) {
  if (entry.isNew) {
    NX_Recordset::AddNew(status);
  } else if (!FindStored(status, entry)) {
    if (status.Failed()) return false;
    // A deleted line whose record is already gone needs nothing more.
    if (entry.IsDeleted()) return true;
    status.SetDescription("A changed line is no longer stored.");
    return false;
  }
  if (status.Failed()) return false;
  if (entry.IsDeleted()) return NX_Recordset::Delete(status) && status.IsGood();
  NX_Record* target = GetRecord();
  if (!target) {
    status.SetDescription("NX_RowBufferRecordset::SaveRows() failed as there is no record.");
    return false;
  }
  CopyValues(*entry.record, *target);
  return NX_Recordset::Update(status) && status.IsGood();
}

// Writes the entries in order: a stored row is found by its record id and rewritten or
// deleted, an inserted row becomes a new record. Each entry leaves the buffer once written, so
// a save that stops at a failure can be run again and writes only what is still pending.
bool NX_RowBufferRecordset::SaveRows(NX_Status& status) {
  if (status.Failed()) return false;
  NX_SchemaTable* table = GetSchemaTable();
  NX_SchemaField* recIdField = table ? table->GetFirstField() : nullptr;
  if (!m_rows.empty() && (!GetCursor() || !recIdField)) {
    status.SetDescription("NX_RowBufferRecordset::SaveRows() failed as the lines are not open.");
    return false;
  }
  // Every new row must carry the record id its creator gave it, before anything is written.
  for (const Entry& entry : m_rows) {
    const NX_FieldValue* recId =
        entry.isNew ? entry.record->FieldByDef(recIdField, false) : nullptr;
    if (entry.isNew && (!recId || recId->GetI32() == 0 || recId->GetI32() == -1)) {
      status.SetDescriptionF("The new line %d has no record id.", entry.rowIndex + 1);
      return false;
    }
  }
  m_saving = true;
  size_t written = 0;
  while (written < m_rows.size() && SaveEntry(status, m_rows[written])) ++written;
  m_rows.erase(m_rows.begin(), m_rows.begin() + static_cast<std::ptrdiff_t>(written));
  m_saving = false;
  if (m_rows.empty() && status.IsGood()) {
    m_adding = false;
    return true;
  }
  // Written rows are stored records now; the rest stays pending over them.
  if (written > 0) m_adding = false;
  NX_Status rebase;
  RebaseRows(rebase);
  return false;
}

void NX_RowBufferRecordset::RebaseRows(NX_Status& status) {
  const int32_t storedCount = StoredCount(status);
  for (size_t i = 0; i < m_rows.size();) {
    Entry& entry = m_rows[i];
    if (entry.isNew) {
      // Pending inserted rows follow the stored ones, in their order.
      entry.anchor = storedCount;
    } else if (FindStored(status, entry)) {
      entry.storedPosition = GetPosition();
    } else if (status.Failed()) {
      return;
    } else {
      // The record went away meanwhile: nothing is left to change or delete.
      m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
  std::stable_sort(m_rows.begin(), m_rows.end(), PlacedBefore);
  Renumber();
}

void NX_RowBufferRecordset::Renumber() {
  int32_t deletedBefore = 0;
  int32_t insertedBefore = 0;
  for (Entry& entry : m_rows) {
    if (entry.IsDeleted()) {
      ++deletedBefore;
    } else {
      entry.rowIndex = PlaceKey(entry) - deletedBefore + insertedBefore;
      if (entry.isNew) ++insertedBefore;
    }
  }
}

#endif  // NX_BUILD_PDA
