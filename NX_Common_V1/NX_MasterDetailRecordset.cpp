// Master-detail record sets: the header leads, the lines follow it.
#include "NX_Common_V1/NX_MasterDetailRecordset.h"

#ifdef NX_BUILD_PDA

// Takes ownership of both record sets and releases any held before. The links are kept, so they
// must fit the new tables as well.
void NX_MasterDetailRecordset::SetRecordsets(NX_BoundRecordset* header,
                                             NX_RowBufferRecordset* lines) {
  m_header.reset(header);
  m_lines.reset(lines);
}

// A link serves in two directions of work: RelinkLines copies the header's value into the lines'
// filter, and LinkNewLines copies it into lines not yet stored. A pair with a null field is
// ignored.
void NX_MasterDetailRecordset::AddLink(const NX_SchemaField* headerField,
                                       const NX_SchemaField* lineField) {
  if (headerField && lineField) m_links.emplace_back(headerField, lineField);
}

// Makes the lines those of the current header: each link's header value becomes an exact-match
// condition on the line field, and the lines are opened again. Conditions are found and
// overwritten on later calls, so moving from a header with link value 17 to one with 18 changes
// the condition and adds none.
bool NX_MasterDetailRecordset::RelinkLines(NX_Status& status) {
  NX_Filter* filter = m_lines ? m_lines->GetFilter() : nullptr;
  if (!m_header || !filter) {
    status.SetDescription("The lines of the document have no filter.");
    return false;
  }
  // Only a missing condition set is created here. One of another class is refused, because the
  // cast below relies on the class.
  if (!filter->GetWhere()) filter->SetWhere(new NX_FilterWhereExact());
  if (!filter->GetWhere()->IsA(NX_FilterWhereExact::ClassName())) {
    status.SetDescription("The lines of the document are not filtered by their header.");
    return false;
  }
  auto* where = static_cast<NX_FilterWhereExact*>(filter->GetWhere());
  // A new header counts as present even if the set stands at its beginning or end, since its
  // fields can already be read.
  const bool noHeader =
      !m_header->IsNew() && (m_header->IsBOF() || m_header->IsEOF() || !m_header->GetRecord());
  for (const auto& [headerField, lineField] : m_links) {
    NX_FieldValue* condition = where->FindCondition(lineField);
    if (!condition) {
      condition = NX_Record::NewValue(lineField);
      if (!condition) continue;
      where->AddCondition(condition);
    }
    const NX_FieldValue* value = noHeader ? nullptr : m_header->FieldByDef(headerField);
    if (value) {
      condition->Assign(*value);
    } else {
      // Without this the condition would keep the previous header's value and select that header's
      // lines.
      condition->SetDefault();
    }
  }
  return m_lines->OpenDefault(status);
}

// Called after the header is saved, so that values set by saving reach the lines too. Rows already
// stored are skipped.
void NX_MasterDetailRecordset::LinkNewLines() {
  for (const NX_RowBufferRecordset::Entry& entry : m_lines->Entries()) {
    if (!entry.isNew) continue;
    for (const auto& [headerField, lineField] : m_links) {
      const NX_FieldValue* value = m_header->FieldByDef(headerField);
      NX_FieldValue* line = entry.record->FieldByDef(lineField, true);
      if (value && line) line->Assign(*value);
    }
  }
}

// --- Moves ----------------------------------------------------------------------------------

bool NX_MasterDetailRecordset::OpenDefault(NX_Status& status) {
  if (!m_header || !m_lines) {
    status.SetDescription("The document has no record sets.");
    return false;
  }
  if (!m_header->OpenDefault(status)) return false;
  // Only the header has been opened so far; this move opens the lines through FollowHeader and
  // RelinkLines.
  MoveFirst(status);
  return status.IsGood();
}

// Ends every move. After a failed one the lines are neither filtered nor opened again, and the
// status keeps the first error.
void NX_MasterDetailRecordset::FollowHeader(NX_Status& status) {
  if (status.IsGood() && RelinkLines(status)) m_lines->ShowRecord(true);
}

// Like the other moves, does nothing and leaves the status as it was while either record set is
// missing.
void NX_MasterDetailRecordset::MoveFirst(NX_Status& status) {
  if (!m_header || !m_lines) return;
  m_header->MoveFirst(status);
  FollowHeader(status);
}

void NX_MasterDetailRecordset::MoveNext(NX_Status& status) {
  if (!m_header || !m_lines) return;
  m_header->MoveNext(status);
  FollowHeader(status);
}

void NX_MasterDetailRecordset::MovePrev(NX_Status& status) {
  if (!m_header || !m_lines) return;
  m_header->MovePrev(status);
  FollowHeader(status);
}

void NX_MasterDetailRecordset::MoveLast(NX_Status& status) {
  if (!m_header || !m_lines) return;
  m_header->MoveLast(status);
  FollowHeader(status);
}

void NX_MasterDetailRecordset::MoveTo(NX_Status& status, int32_t position) {
  if (!m_header || !m_lines) return;
  m_header->MoveTo(status, position);
  FollowHeader(status);
}

bool NX_MasterDetailRecordset::FindRecId(NX_Status& status, int32_t recId) {
  if (!m_header || !m_lines) return false;
  const bool found = m_header->FindRecId(status, recId);
  // Runs even when the record was not found, so that the lines match wherever the header now
  // stands.
  FollowHeader(status);
  return found && status.IsGood();
}

// --- Edits ----------------------------------------------------------------------------------

void NX_MasterDetailRecordset::AddNew(NX_Status& status) {
  if (!m_header || !m_lines) return;
  m_header->AddNew(status);
  // No relinking happens here; Update does it once the new header is saved.
  if (status.IsGood()) m_lines->AddNew(status);
}

void NX_MasterDetailRecordset::CancelNew(NX_Status& status) {
  if (!m_header || !m_lines) return;
  m_header->CancelNew(status);
  m_lines->CancelNew(status);
}

// Saves in a fixed order: the header, then the link values into the new lines, then the lines. A
// failed write goes through Recover, which reopens both sets so that the user's entries can be
// saved again.
bool NX_MasterDetailRecordset::Update(NX_Status& status) {
  if (!m_header || !m_lines) return false;
  // Read before the write, because Recover needs the state from before it.
  const bool headerWasNew = m_header->IsNew();
  if (!m_header->Update(status)) {
    Recover(headerWasNew);
    return false;
  }
  const bool linesWereAdding = m_lines->IsAdding();
  LinkNewLines();
  if (m_lines->SaveRows(status)) {
    // The lines were begun without relinking, so their filter must now be set to the header just
    // saved. If that fails, the answer is false although everything has been stored.
    if (linesWereAdding) RelinkLines(status);
    return status.IsGood();
  }
  // The header is saved; lines written before the failure are stored records of the header
  // now, and the rest stays pending over them.
  Recover(false);
  return false;
}

// Works with a status of its own, so the caller's still holds the error that made the write fail.
// Each step depends on the one before, and the first failure ends the recovery.
void NX_MasterDetailRecordset::Recover(bool headerNew) {
  // A failed write leaves a table without its database: both record sets are opened again and
  // put back where they stood, keeping the header's working record and the pending lines.
  NX_Status status;
  NX_SchemaTable* table = m_header->GetSchemaTable();
  const NX_FieldValue* key = table ? m_header->FieldByDef(table->GetFirstField()) : nullptr;
  // The key is read from the table's first field before the set is reopened, since opening can
  // change where it stands.
  const int32_t recId = key ? key->GetI32() : 0;
  // The qualified calls here and below run the base class versions and bypass overrides, so that
  // the set is repositioned without replacing the header's working record.
  if (!m_header->NX_Recordset::OpenDefault(status)) return;
  if (headerNew) {
    m_header->NX_Recordset::AddNew(status);
  } else {
    m_header->NX_Recordset::FindRecId(status, recId);
  }
  if (status.IsGood() && RelinkLines(status)) m_lines->RebaseRows(status);
}

bool NX_MasterDetailRecordset::Delete(NX_Status& status) {
  if (!m_header || !m_lines) return false;
  // The lines go first; if that fails, the header is left in place.
  if (!m_lines->Delete(status) || !m_header->Delete(status)) return false;
  // Fetches the lines of the header the set stands on now, or filters by default values if there
  // is none.
  RelinkLines(status);
  return status.IsGood();
}

bool NX_MasterDetailRecordset::IsChanged() {
  return m_header && m_lines && (m_header->IsChanged() || m_lines->IsChanged());
}

// --- Bindings -------------------------------------------------------------------------------

void NX_MasterDetailRecordset::AddBinding(NX_FieldBinding* binding) {
  if (!binding || !m_header || !m_lines) return;
  const NX_SchemaField* field = binding->GetFieldDef();
  const NX_SchemaTable* headerTable = m_header->GetSchemaTable();
  const NX_SchemaTable* table = field ? field->GetTable() : nullptr;
  // Tables are also compared by id, so two schema objects describing the same table count as one.
  // A binding without a field or table falls to the lines.
  const bool inHeader =
      table && headerTable && (table == headerTable || table->GetId() == headerTable->GetId());
  if (inHeader) {
    m_header->AddBinding(binding);
  } else {
    m_lines->AddBinding(binding);
  }
}

// Header bindings come first in one common numbering: with three of them, index 4 is the lines'
// binding 1.
NX_FieldBinding* NX_MasterDetailRecordset::BindingAt(int32_t index) const {
  const int32_t inHeader = m_header ? m_header->BindingCount() : 0;
  if (index < inHeader) return m_header->BindingAt(index);
  return m_lines ? m_lines->BindingAt(index - inHeader) : nullptr;
}

int32_t NX_MasterDetailRecordset::BindingCount() const {
  return (m_header ? m_header->BindingCount() : 0) + (m_lines ? m_lines->BindingCount() : 0);
}

NX_FieldBinding* NX_MasterDetailRecordset::FindBinding(int32_t ctrlId) const {
  // The header is asked first, so it wins if both sets use the same control id.
  NX_FieldBinding* binding = m_header ? m_header->FindBinding(ctrlId) : nullptr;
  if (!binding && m_lines) binding = m_lines->FindBinding(ctrlId);
  return binding;
}

void NX_MasterDetailRecordset::ShowRecord(bool renew) {
  if (m_header) m_header->ShowRecord(renew);
  if (m_lines) m_lines->ShowRecord(renew);
}

void NX_MasterDetailRecordset::ReadControls() {
  if (m_header) m_header->ReadControls();
  if (m_lines) m_lines->ReadControls();
}

// --- The header's answers -------------------------------------------------------------------

NX_SchemaTable* NX_MasterDetailRecordset::GetSchemaTable() const {
  return m_header ? m_header->GetSchemaTable() : nullptr;
}
// This filter chooses documents; the lines' own filter is managed by RelinkLines.
NX_Filter* NX_MasterDetailRecordset::GetFilter() const {
  return m_header ? m_header->GetFilter() : nullptr;
}
// Without a header this and IsEOF both answer true, the position is -1 and the count 0, as for an
// empty set.
bool NX_MasterDetailRecordset::IsBOF() const {
  return !m_header || m_header->IsBOF();
}
bool NX_MasterDetailRecordset::IsEOF() const {
  return !m_header || m_header->IsEOF();
}
int32_t NX_MasterDetailRecordset::GetPosition() const {
  return m_header ? m_header->GetPosition() : -1;
}
int32_t NX_MasterDetailRecordset::GetCount(NX_Status& status) {
  return m_header ? m_header->GetCount(status) : 0;
}
bool NX_MasterDetailRecordset::IsNew() const {
  return m_header && m_header->IsNew();
}
// Looks in the header alone; a field of the lines is not searched for among them.
NX_FieldValue* NX_MasterDetailRecordset::FieldByDef(const NX_SchemaField* field) {
  return m_header ? m_header->FieldByDef(field) : nullptr;
}
NX_FieldValue* NX_MasterDetailRecordset::FieldById(int32_t fieldId) {
  return m_header ? m_header->FieldById(fieldId) : nullptr;
}
NX_Record* NX_MasterDetailRecordset::GetRecord() {
  return m_header ? m_header->GetRecord() : nullptr;
}
NX_FieldValue* NX_MasterDetailRecordset::StoredFieldByDef(const NX_SchemaField* field) {
  return m_header ? m_header->StoredFieldByDef(field) : nullptr;
}
NX_FieldValue* NX_MasterDetailRecordset::StoredFieldById(int32_t fieldId) {
  return m_header ? m_header->StoredFieldById(fieldId) : nullptr;
}
NX_Record* NX_MasterDetailRecordset::StoredRecord() {
  return m_header ? m_header->StoredRecord() : nullptr;
}
NX_FieldValue* NX_MasterDetailRecordset::WorkFieldByDef(const NX_SchemaField* field) {
  return m_header ? m_header->WorkFieldByDef(field) : nullptr;
}
NX_FieldValue* NX_MasterDetailRecordset::WorkFieldById(int32_t fieldId) {
  return m_header ? m_header->WorkFieldById(fieldId) : nullptr;
}
NX_Record* NX_MasterDetailRecordset::WorkRecord() {
  return m_header ? m_header->WorkRecord() : nullptr;
}
// Concerns header fields only, whereas IsChanged also reports changed lines.
bool NX_MasterDetailRecordset::IsFieldChanged(const NX_SchemaField* field) {
  return m_header && m_header->IsFieldChanged(field);
}
bool NX_MasterDetailRecordset::IsFieldIdChanged(int32_t fieldId) {
  return m_header && m_header->IsFieldIdChanged(fieldId);
}

#endif  // NX_BUILD_PDA
