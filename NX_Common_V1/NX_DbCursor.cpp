// Index cursors: navigation, the linear find, seek, and the edits that keep the cursor on the
// changed record.
#include "NX_Common_V1/NX_DbCursor.h"

#include "NX_Common_V1/NX_DbIndex.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_Filter.h"

// Starts before the first row at position -1 with no row loaded; a move or a seek does the first
// read.
NX_DbCursor::NX_DbCursor(NX_DbTable* table, NX_DbIndex* index, bool owned, NX_Filter* filter)
    : m_table(table), m_index(index), m_owned(owned), m_filter(filter), m_record(table) {
  if (m_table) m_table->TakeSpareValues(m_record);
}

NX_DbCursor::~NX_DbCursor() {
  // The index goes first, while m_table still holds the table it must be removed from.
  ReleaseIndex();
  if (m_table) m_table->KeepSpareValues(m_record);
}

void NX_DbCursor::ReleaseIndex() {
  if (!m_owned || !m_index) return;
  NX_DbIndex* index = m_index;
  // Both fields are cleared before the index goes, so a second call finds nothing to drop.
  m_index = nullptr;
  m_owned = false;
  if (m_table) {
    NX_DbTableLock lock(*m_table);
    m_table->RemoveIndex(index);
  } else {
    delete index;
  }
}

void NX_DbCursor::SetIndex(NX_DbIndex* index, bool owned) {
  // Passing the index already held changes only the ownership flag; releasing it here would leave
  // m_index pointing at a removed index.
  if (index != m_index) ReleaseIndex();
  m_index = index;
  m_owned = owned;
}

int32_t NX_DbCursor::GetCount(NX_Status& status) {
  if (!m_index) return 0;
  // One hold of the table's lock for the look at the table and the count.
  NX_DbTableLock lock(*m_table);
  // A table that holds its index rows alone has no record for any index: the row is not read.
  if (m_table->HoldsNoRecords()) return 0;
  return m_index->GetCount(status);
}

bool NX_DbCursor::ReadSlot(NX_Status& status, int32_t slotId) {
  bool read = false;
  if (slotId < 0) {
    // An earlier failure keeps its own description; the position error is set only on a good
    // status.
    if (status.IsGood()) {
      status.SetDescriptionF("Index %ld has no record at position %ld",
                             static_cast<long>(m_index ? m_index->GetId() : -1),
                             static_cast<long>(m_position));
    }
  } else if (NX_DbFileTable* fileTable = m_keepNext ? m_table->AsFileTable() : nullptr) {
    // Only MoveFirst on a file table comes here. The bytes stay undecoded in m_keptBytes until
    // DecodeKept runs.
    if (fileTable->ReadBytes(status, slotId, m_record, m_keptBytes)) {
      m_kept = true;
      return true;
    }
  } else {
    read = m_table->Read(status, slotId, m_record);
  }
  // A whole record read replaces every value the kept one would set; a failed read leaves the
  // record as it was, which is the kept one decoded.
  if (read) {
    m_kept = false;
  } else {
    DecodeKept();
  }
  return read;
}

void NX_DbCursor::DecodeKept() {
  if (!m_kept) return;
  m_kept = false;
  // The bytes were found whole when they were read: decoding them cannot fail.
  m_table->RecordFromBytes(m_record, m_keptBytes.data(), static_cast<int32_t>(m_keptBytes.size()));
}

void NX_DbCursor::Load(NX_Status& status) {
  if (m_position == -1) {
    // Clears m_kept before the defaults go in; otherwise a later DecodeKept would write the old
    // record over them.
    DecodeKept();
    m_record.SetAllDefault();
    return;
  }
  const int32_t slotId = m_index ? m_index->SlotIdAt(status, m_position) : -1;
  if (status.Failed()) return;
  ReadSlot(status, slotId);
}

// Expects m_position to be set already, because CancelNew also ends in Load and so reads the row
// at the new position.
void NX_DbCursor::RefreshAfterMove(NX_Status& status) {
  if (m_new) {
    CancelNew(status);
  } else {
    Load(status);
  }
}

void NX_DbCursor::MoveFirst(NX_Status& status) {
  // Already at position 0, the row is not read again. Callers that need a fresh read, such as
  // Update and Delete, set m_position to -1 first.
  if (m_position == 0) {
    m_state = kStateRow;
    if (m_new) CancelNew(status);
    return;
  }
  const int32_t count = GetCount(status);
  if (status.Failed()) return;
  if (count > 0) {
    m_state = kStateRow;
    m_position = 0;
  } else {
    m_state = kStateBOF;
    m_position = -1;
  }
  // Holds for this one move only, and only while no caller has a pointer to the record that could
  // show stale fields.
  m_keepNext = !m_givenOut;
  RefreshAfterMove(status);
  m_keepNext = false;
}

void NX_DbCursor::MoveLast(NX_Status& status) {
  const int32_t count = GetCount(status);
  if (status.Failed()) return;
  if (count > 0) {
    // Already on the last row with nothing pending, only the state needs resetting, for instance
    // after MoveNext ran into EOF.
    if (m_position == count - 1 && !m_new) {
      m_state = kStateRow;
      return;
    }
    m_state = kStateRow;
    m_position = count - 1;
  } else {
    m_position = -1;
    m_state = kStateEOF;
  }
  RefreshAfterMove(status);
}

// At the last row the position stays and only the state changes: with 3 rows and position 2, it
// remains 2 at EOF and nothing is loaded. From position -1 it steps to 0. A pending new record is
// cancelled in either case, which reloads the row at the resulting position.
void NX_DbCursor::MoveNext(NX_Status& status) {
  const int32_t count = GetCount(status);
  if (status.Failed()) return;
  const int32_t before = m_position;
  if (count > 0) {
    if (m_position + 1 < count) {
      ++m_position;
    } else {
      m_state = kStateEOF;
    }
  } else {
    m_position = -1;
    m_state = kStateEOF;
  }
  if (m_new) {
    CancelNew(status);
  } else if (m_position != before) {
    Load(status);
  }
}

void NX_DbCursor::MovePrev(NX_Status& status) {
  const int32_t before = m_position;
  if (m_position > 0) {
    --m_position;
  } else {
    m_state = kStateBOF;
  }
  if (m_new) {
    CancelNew(status);
  } else if (m_position != before) {
    Load(status);
  }
}

// Does not check the position against the count; a position for which the index gives a negative
// slot id ends as an error in ReadSlot.
void NX_DbCursor::MoveTo(NX_Status& status, int32_t position) {
  m_state = kStateRow;
  if (position == m_position && !m_new) return;
  m_position = position;
  RefreshAfterMove(status);
}

void NX_DbCursor::AddNew(NX_Status& status) {
  m_new = true;
  // The kept bytes are dropped, not decoded, or the next DecodeKept would fill the new record with
  // the old row. Position and state stay, so CancelNew can load that row again.
  m_kept = false;
  m_record.RemoveAllFields();
}

void NX_DbCursor::CancelNew(NX_Status& status) {
  if (!m_new) return;
  m_new = false;
  Load(status);
}

NX_Record* NX_DbCursor::GetRecord() {
  // The state decides, not the position: after MoveNext passes the last row, m_position still
  // names that row but the answer is null. A pending new record is given out in any state.
  if (!m_new && (m_state == kStateBOF || m_state == kStateEOF)) return nullptr;
  DecodeKept();
  m_givenOut = true;
  return &m_record;
}

// The current row is included in the search. With 5 rows, position 3 and wrap, the order is 3, 4,
// 0, 1, 2. Without fromCurrent the first loop already covers every row, so wrap adds nothing. Each
// step loads its record through MoveTo, so a match leaves the cursor on it, and a failed read ends
// the search.
void NX_DbCursor::Find(NX_Status& status, int32_t fieldId, int32_t value, bool fromCurrent,
                       bool wrap) {
  const int32_t count = GetCount(status);
  if (status.Failed() || count <= 0) return;
  const int32_t startPosition = m_position;
  const int32_t startState = m_state;
  const bool startNew = m_new;
  const int32_t start = fromCurrent && m_position >= 0 ? m_position : 0;
  auto matches = [&](int32_t position) {
    MoveTo(status, position);
    if (status.Failed()) return false;
    DecodeKept();
    const NX_FieldValue* field = m_record.FieldById(fieldId, true);
    return field && field->GetI32() == value;
  };
  for (int32_t position = start; position < count; ++position) {
    if (matches(position) || status.Failed()) return;
  }
  if (!(wrap && fromCurrent)) return;
  for (int32_t position = 0; position < start; ++position) {
    if (matches(position) || status.Failed()) return;
  }
  // Nothing found: back where the search began.
  if (startPosition >= 0 && !startNew) {
    MoveTo(status, startPosition);
    return;
  }
  m_position = -1;
  m_state = startState;
  if (startNew) AddNew(status);
}

// A key that is not found leaves position, state and any pending new record untouched. On a match
// the index supplies the slot id along with the position, so the record is read directly and a
// pending new record is dropped without the extra load CancelNew would make.
bool NX_DbCursor::Seek(NX_Status& status, const NX_FieldValue* key1, const NX_FieldValue* key2,
                       const NX_FieldValue* key3) {
  if (!m_index) return false;
  int32_t position = -1;
  int32_t slotId = -1;
  if (!m_index->Find(status, &position, &slotId, key1, key2, key3) || status.Failed()) {
    return false;
  }
  m_state = kStateRow;
  if (position == m_position && !m_new) return true;
  m_position = position;
  m_new = false;
  return ReadSlot(status, slotId);
}

bool NX_DbCursor::Update(NX_Status& status) {
  DecodeKept();
  const bool wasNew = m_new;
  if (wasNew) {
    m_table->Insert(status, m_record);
  } else {
    m_table->Update(status, m_record);
  }
  if (status.Failed()) return false;
  // Cleared only after the write succeeded, so a failed insert keeps its pending record. It must
  // be clear before MoveTo below, which would otherwise cancel the new record and load again.
  m_new = false;
  // An edit can change the key and with it the row's place: a record edited at position 4 may now
  // be at 1, and the cursor follows it. The answer is negative when the index does not hold the
  // record.
  const int32_t position =
      m_index ? m_index->PositionOfSlotId(status, NX_DbTable::UniqueIdOf(m_record)) : -1;
  if (status.Failed()) return false;
  if (position >= 0) {
    MoveTo(status, position);
  } else if (m_state != kStateBOF && m_position != 0) {
    if (!wasNew) MovePrev(status);
  } else {
    // Without -1, MoveFirst would take its shortcut at position 0 and keep showing the record that
    // left the index.
    m_position = -1;
    MoveFirst(status);
  }
  return status.IsGood();
}

bool NX_DbCursor::Delete(NX_Status& status) {
  // Only a record the cursor stands on is deleted (a pending new one has no slot yet).
  if (m_new || !GetRecord()) {
    status.SetDescription("NX_DbCursor::Delete() failed as there is no current record.");
    return false;
  }
  if (!m_table->Remove(status, m_record)) return false;
  // Deleting row 3 moves to row 2. Deleting row 0 loads the row that has become first, or ends at
  // BOF when none is left; -1 makes MoveFirst count and read again.
  if (m_position == 0) {
    m_position = -1;
    MoveFirst(status);
  } else {
    MovePrev(status);
  }
  return status.IsGood();
}

// ---- the prefix cursor ----

NX_DbCursorLike::NX_DbCursorLike(NX_DbTable* table, NX_DbIndexLike* index, bool owned,
                                 NX_Filter* filter)
    : NX_DbCursor(table, index, owned, filter) {}

// The cast is unchecked: the constructor takes only a like index, and an index given through
// SetIndex must be one too.
NX_DbIndexLike* NX_DbCursorLike::LikeIndex() const {
  return static_cast<NX_DbIndexLike*>(GetIndex());
}

// Empty when there is no filter, no WHERE part, or one that is not an NX_FilterWhereExact.
NX_String NX_DbCursorLike::Prefix() const {
  NX_FilterWhere* where = GetFilter() ? GetFilter()->GetWhere() : nullptr;
  if (!where || !where->IsA(NX_FilterWhereExact::ClassName())) return NX_String();
  return static_cast<NX_FilterWhereExact*>(where)->LastValueText();
}

// The inherited moves call this and Load, so their positions count within the prefix's run: if it
// covers index rows 10 to 14, the cursor sees 0 to 4. Both methods pass the same m_runHint.
int32_t NX_DbCursorLike::GetCount(NX_Status& status) {
  return LikeIndex() ? LikeIndex()->CountForPrefix(status, Prefix(), &m_runHint) : 0;
}

void NX_DbCursorLike::Load(NX_Status& status) {
  if (GetPosition() == -1) {
    Record().SetAllDefault();
    return;
  }
  const int32_t slotId =
      LikeIndex() ? LikeIndex()->RangeForPrefix(status, Prefix(), GetPosition(), &m_runHint) : -1;
  if (status.Failed()) return;
  ReadSlot(status, slotId);
}
