// Bound record sets: moves that show the record, the working record and its change tests.
#include "NX_Common_V1/NX_BoundRecordset.h"

#include "NX_Common_V1/NX_Defs.h"

// The working record goes before the bindings, so a binding's destructor must not ask for a
// working value: WorkFieldByDef would build a new working record in the middle of the teardown.
NX_BoundRecordset::~NX_BoundRecordset() {
  m_work.reset();
  m_bindings.clear();
}

bool NX_BoundRecordset::Open(NX_Status& status, NX_TableCreate& reference) {
  const bool opened = NX_Recordset::Open(status, reference);
  // Done after a failed open too, so the working record names the same table as the set in either
  // case.
  if (m_work) m_work->SetTable(GetTable());
  return opened;
}

// --- Moves ----------------------------------------------------------------------------------

void NX_BoundRecordset::MoveFirst(NX_Status& status) {
  NX_Recordset::MoveFirst(status);
  // Leaving here keeps the old working record and the controls as they were. The other moves renew
  // both even when they end off the records, and the fields then read as their defaults.
  if ((IsBOF() || IsEOF()) && !IsNew()) return;
  ShowRecord(true);
}

void NX_BoundRecordset::MoveNext(NX_Status& status) {
  NX_Recordset::MoveNext(status);
  // The controls are not read before a move, and the renewed working record drops edits that
  // Update has not written. A caller that wants to keep them tests IsChanged and updates first.
  ShowRecord(true);
}

void NX_BoundRecordset::MovePrev(NX_Status& status) {
  NX_Recordset::MovePrev(status);
  ShowRecord(true);
}

void NX_BoundRecordset::MoveLast(NX_Status& status) {
  NX_Recordset::MoveLast(status);
  ShowRecord(true);
}

void NX_BoundRecordset::MoveTo(NX_Status& status, int32_t position) {
  NX_Recordset::MoveTo(status, position);
  ShowRecord(true);
}

bool NX_BoundRecordset::FindRecId(NX_Status& status, int32_t recId) {
  const bool found = NX_Recordset::FindRecId(status, recId);
  ShowRecord(true);
  return found;
}

// --- Edits ----------------------------------------------------------------------------------

void NX_BoundRecordset::AddNew(NX_Status& status) {
  NX_Recordset::AddNew(status);
  ShowRecord(true);
}

void NX_BoundRecordset::CancelNew(NX_Status& status) {
  NX_Recordset::CancelNew(status);
  // With no record left the controls keep what they show; Delete relies on this.
  if (GetCount(status) > 0) ShowRecord(true);
}

bool NX_BoundRecordset::Update(NX_Status& status) {
  // Before the first or after the last record there is nothing the edits could go to; saying
  // so keeps them from being dropped as if they were written.
  if (!GetRecord()) {
    status.SetDescription("NX_BoundRecordset::Update() failed as there is no current record.");
    return false;
  }
  // The controls must be read before the copy, or the latest input would miss the stored record
  // that the base class then writes.
  ReadControls();
  CopyWorkingRecord();
  return NX_Recordset::Update(status);
}

bool NX_BoundRecordset::Delete(NX_Status& status) {
  // A failed delete returns before anything is shown, so the working record and its edits survive.
  if (!NX_Recordset::Delete(status)) return false;
  if (GetCount(status) == 0) {
    // The controls show an empty record, and none stays pending.
    AddNew(status);
    // The count is still 0 here, so CancelNew shows nothing and the empty values from AddNew stay
    // in the controls.
    CancelNew(status);
  } else {
    ShowRecord(true);
  }
  // This can be false although the record is gone, when a step after the delete left the status
  // bad.
  return status.IsGood();
}

void NX_BoundRecordset::CopyWorkingRecord() {
  if (!m_work) return;
  // Fields nobody asked for have no working value, so their stored values stay untouched.
  for (NX_FieldValue* work = m_work->GetFirstField(); work; work = work->GetNext()) {
    if (NX_FieldValue* stored = StoredValueFor(work->Definition())) stored->Assign(*work);
  }
}

// --- Values and change tests ----------------------------------------------------------------

NX_FieldValue* NX_BoundRecordset::StoredValueFor(const NX_SchemaField* field) {
  NX_Record* stored = GetRecord();
  return stored ? stored->FieldByDef(field, true) : nullptr;
}

NX_FieldValue* NX_BoundRecordset::WorkFieldByDef(const NX_SchemaField* field) {
  if (!field) return nullptr;
  if (!m_work) m_work = std::make_unique<NX_Record>(GetTable());
  // Asking without creating tells a value that already exists, and may hold an edit, from a new
  // one. Only a new one is filled from the stored record below.
  if (NX_FieldValue* work = m_work->FieldByDef(field, false)) return work;
  NX_FieldValue* work = m_work->FieldByDef(field, true);
  if (!work) return nullptr;
  if (const NX_FieldValue* stored = StoredValueFor(field)) {
    work->Assign(*stored);
  } else {
    work->SetDefault();
  }
  return work;
}

NX_FieldValue* NX_BoundRecordset::WorkFieldById(int32_t fieldId) {
  NX_SchemaTable* table = GetSchemaTable();
  return table ? WorkFieldByDef(table->FindFieldById(fieldId)) : nullptr;
}

bool NX_BoundRecordset::DiffersFromStored(const NX_FieldValue& work) {
  NX_Record* storedRecord = GetRecord();
  // Looked up without creating, so a change test adds no values to the stored record.
  const NX_FieldValue* stored =
      storedRecord ? storedRecord->FieldByDef(work.Definition(), false) : nullptr;
  if (stored) return work.Compare(*stored) != 0;
  // Nothing stored for the field: it reads as its default.
  return !work.IsDefault();
}

bool NX_BoundRecordset::IsFieldChanged(const NX_SchemaField* field) {
  // Unlike IsChanged this does not read the controls, so input since the last ReadControls goes
  // unnoticed.
  const NX_FieldValue* work = m_work && field ? m_work->FieldByDef(field, false) : nullptr;
  return work && DiffersFromStored(*work);
}

bool NX_BoundRecordset::IsFieldIdChanged(int32_t fieldId) {
  NX_SchemaTable* table = GetSchemaTable();
  return table && IsFieldChanged(table->FindFieldById(fieldId));
}

bool NX_BoundRecordset::IsChanged() {
  ReadControls();
  if (!m_work) return false;
  for (const NX_FieldValue* work = m_work->GetFirstField(); work; work = work->GetNext()) {
    if (DiffersFromStored(*work)) return true;
  }
  return false;
}

// --- Bindings -------------------------------------------------------------------------------

void NX_BoundRecordset::AddBinding(NX_FieldBinding* binding) {
  if (!binding) return;
  // The binding must come from new and be added once; two entries for it would delete it twice.
  m_bindings.emplace_back(binding);
  binding->SetRecordset(this);
}

NX_FieldBinding* NX_BoundRecordset::BindingAt(int32_t index) const {
  if (!NX_VERIFY(index >= 0 && index < BindingCount())) return nullptr;
  return m_bindings[static_cast<size_t>(index)].get();
}

NX_FieldBinding* NX_BoundRecordset::FindBinding(int32_t ctrlId) const {
  for (const auto& binding : m_bindings) {
    // An id of 0 finds the first binding whose id is not set yet.
    if (binding->GetCtrlId() == ctrlId) return binding.get();
  }
  return nullptr;
}

void NX_BoundRecordset::ShowRecord(bool renew) {
  // Load takes its values through WorkFieldByDef, so a fresh record makes each binding fetch the
  // stored value again, while without renew the existing working values, edits included, are
  // shown.
  if (renew || !m_work) m_work = std::make_unique<NX_Record>(GetTable());
  for (const auto& binding : m_bindings) binding->Load(this);
}

void NX_BoundRecordset::ReadControls() {
  // When several bindings share a field, the last one that writes wins. In a radio group only the
  // checked button writes, so the order does not matter there.
  for (const auto& binding : m_bindings) binding->Commit(this);
}
