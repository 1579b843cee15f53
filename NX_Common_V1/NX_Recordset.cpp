// Record sets: opening through the table's opener, and the operations the cursor does not do
// alone (finding a record id, deleting everything).
#include "NX_Common_V1/NX_Recordset.h"

// The cursor was made for the filter, so it goes first, inside ReleaseTable.
NX_Recordset::~NX_Recordset() {
  ReleaseTable();
  delete m_filter;
}

// The cursor came from the table and is deleted before the table is let go, both under one hold of
// the lock.
void NX_Recordset::ReleaseTable() {
  NX_PtrArray& list = NX_DbTable::OpenTableList();
  NX_AutoLock lock(list.GetLock());
  delete m_cursor;
  m_cursor = nullptr;
  NX_DbTable::LetGo(m_table);
}

NX_SchemaTable* NX_Recordset::GetSchemaTable() const {
  return m_filter ? m_filter->GetSchemaTable() : nullptr;
}

// Attaching the filter already held must do nothing, or it would be deleted and then kept. After a
// real change the table reference stays but there is no cursor, so the set reads as both BOF and
// EOF until Open makes one.
void NX_Recordset::AttachFilter(NX_Filter* filter) {
  if (filter == m_filter) return;
  // The cursor serves the old filter; it goes with it.
  if (m_cursor) {
    NX_PtrArray& list = NX_DbTable::OpenTableList();
    NX_AutoLock lock(list.GetLock());
    delete m_cursor;
    m_cursor = nullptr;
  }
  delete m_filter;
  m_filter = filter;
}

// May be called again on an open set: the same table is kept and gets a new cursor, a different
// one replaces the old table. The lock is held from the opener's call to the first move.
bool NX_Recordset::Open(NX_Status& status, NX_TableCreate& reference) {
  NX_SchemaTable* schemaTable = GetSchemaTable();
  if (!schemaTable) {
    status.SetDescription("A record set cannot be opened without a filter naming its table.");
    return false;
  }
  reference.SetSchemaTable(schemaTable);
  NX_TableOpener opener = schemaTable->GetOpener();
  if (!opener) opener = &NX_DbFileTableOpen;

  NX_PtrArray& list = NX_DbTable::OpenTableList();
  NX_AutoLock lock(list.GetLock());
  NX_Ptr<NX_DbTable> table(opener(status, reference));
  // Without a table the set keeps the cursor and table it had before the call.
  if (!table) return false;
  if (table.Get() != m_table.Get()) {
    delete m_cursor;
    m_cursor = nullptr;
    NX_DbTable::LetGo(m_table);
    m_table = table;
  }
  // An opener can hand back a table along with a failed status; the set then ends up with neither
  // table nor cursor.
  if (status.Failed()) {
    delete m_cursor;
    m_cursor = nullptr;
    m_table = nullptr;
    return false;
  }
  delete m_cursor;
  m_cursor = m_table->CreateCursor(status, m_filter);
  if (m_cursor && status.IsGood()) m_cursor->MoveFirst(status);
  // When creating the cursor or the first move fails the answer is false, but the table, and the
  // cursor if one was made, stay until the next Open or release.
  return status.IsGood() && m_cursor != nullptr;
}

bool NX_Recordset::OpenDefault(NX_Status& status) {
  NX_TableCreate reference(nullptr, true);
  return Open(status, reference);
}

int32_t NX_Recordset::GetCount(NX_Status& status) {
  return m_cursor ? m_cursor->GetCount(status) : 0;
}

// Without a cursor this and the other moves do nothing and leave the status as it was, so a good
// status does not prove that the set moved.
void NX_Recordset::MoveFirst(NX_Status& status) {
  if (m_cursor) m_cursor->MoveFirst(status);
}

void NX_Recordset::MoveNext(NX_Status& status) {
  if (m_cursor) m_cursor->MoveNext(status);
}

void NX_Recordset::MovePrev(NX_Status& status) {
  if (m_cursor) m_cursor->MovePrev(status);
}

void NX_Recordset::MoveLast(NX_Status& status) {
  if (m_cursor) m_cursor->MoveLast(status);
}

void NX_Recordset::MoveTo(NX_Status& status, int32_t position) {
  if (m_cursor) m_cursor->MoveTo(status, position);
}

bool NX_Recordset::Seek(NX_Status& status, const NX_FieldValue* key1, const NX_FieldValue* key2,
                        const NX_FieldValue* key3) {
  return m_cursor && m_cursor->Seek(status, key1, key2, key3);
}

// Takes the table's first field as the record id.
bool NX_Recordset::FindRecId(NX_Status& status, int32_t recId) {
  NX_SchemaTable* schemaTable = GetSchemaTable();
  NX_SchemaField* field = schemaTable ? schemaTable->GetFirstField() : nullptr;
  if (!m_cursor || !field) return false;
  if (m_filter->OrderById() == field->GetId()) {
    // A temporary record supplies a value of the field's own type to serve as the search key.
    NX_Record key(m_table.Get());
    NX_FieldValue* value = key.FieldByDef(field, true);
    value->SetI32(recId);
    return Seek(status, value) && status.IsGood();
  }
  m_cursor->Find(status, field->GetId(), recId, true, true);
  if (status.Failed() || IsBOF() || IsEOF()) return false;
  // The scan's success is judged by the record it stopped on: its id is compared with the one
  // asked for.
  NX_Record* record = StoredRecord();
  const NX_FieldValue* value = record ? record->FieldByDef(field, false) : nullptr;
  return value && value->GetI32() == recId;
}

void NX_Recordset::AddNew(NX_Status& status) {
  if (m_cursor) m_cursor->AddNew(status);
}

void NX_Recordset::CancelNew(NX_Status& status) {
  if (m_cursor) m_cursor->CancelNew(status);
}

bool NX_Recordset::Update(NX_Status& status) {
  return m_cursor && m_cursor->Update(status);
}

bool NX_Recordset::Delete(NX_Status& status) {
  return m_cursor && m_cursor->Delete(status);
}

bool NX_Recordset::DeleteAll(NX_Status& status) {
  if (!m_cursor) return false;
  // The count is asked again in each round, and the status is tested a second time because
  // counting can itself fail. Delete's answer is not looked at, so a failure has to show in the
  // status to end the loop.
  while (status.IsGood() && GetCount(status) > 0 && status.IsGood()) {
    MoveFirst(status);
    if (status.Failed()) break;
    m_cursor->Delete(status);
  }
  return status.IsGood();
}

NX_FieldValue* NX_Recordset::FieldByDef(const NX_SchemaField* field) {
  NX_Record* record = m_cursor ? m_cursor->GetRecord() : nullptr;
  // IsNew() as the second argument lets a pending record gain missing values, while looking at a
  // stored one adds nothing to it.
  return record ? record->FieldByDef(field, IsNew()) : nullptr;
}

NX_FieldValue* NX_Recordset::FieldById(int32_t fieldId) {
  NX_Record* record = m_cursor ? m_cursor->GetRecord() : nullptr;
  return record ? record->FieldById(fieldId, IsNew()) : nullptr;
}

void NX_Recordset::Refresh(NX_Status& status) {
  if (m_cursor) m_cursor->Refresh(status);
}
