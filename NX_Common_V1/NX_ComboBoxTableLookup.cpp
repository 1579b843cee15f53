// The table-lookup combo box: entries filled from a lookup record set by position, selected
// and read by key.
#include "NX_Common_V1/NX_ComboBoxTableLookup.h"

#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Recordset.h"

// Only stores its arguments. No record set exists until Attach or OpenLookup makes one, so the
// methods that read rows test m_lookup for null first.
NX_ComboBoxTableLookup::NX_ComboBoxTableLookup(NX_Wnd* parent, NX_SchemaTable* table,
                                               int32_t orderById, int32_t displayFieldId,
                                               int32_t keyFieldId)
    : NX_ComboBox(parent),
      m_table(table),
      m_orderById(orderById),
      m_displayFieldId(displayFieldId),
      m_keyFieldId(keyFieldId) {}

// Defined here and not in the header because deleting the two unique_ptr members needs the
// complete types, which the header only forward-declares.
NX_ComboBoxTableLookup::~NX_ComboBoxTableLookup() = default;

void NX_ComboBoxTableLookup::SetTableCreate(NX_TableCreate* reference) {
  m_reference.reset(reference);
}

void NX_ComboBoxTableLookup::Attach(plat::HWND handle) {
  NX_ComboBox::Attach(handle);
  if (!handle) return;
  if (!m_lookup) m_lookup = std::make_unique<NX_Recordset>();
  // MakeFilter is virtual, so a derived class can choose its own rows here; a call from the
  // constructor would reach only this class's version.
  m_lookup->AttachFilter(MakeFilter(m_table, m_orderById));
  NX_Status status;
  if (!OpenRecordset(status)) {
    LogPrintf("*** The list of table '%s' did not open: %s", m_table ? m_table->GetName() : "",
              status.Description().c_str());
  }
  // Runs after a failed open too: the callback must be installed either way, and FillList turns a
  // failed count into an empty list.
  Refill();
}

bool NX_ComboBoxTableLookup::OpenLookup(NX_Status& status, NX_Filter* filter) {
  if (!m_lookup) m_lookup = std::make_unique<NX_Recordset>();
  m_lookup->SetFilter(status, filter);
  // Either failure returns before Refill, so the entry count is then left alone.
  if (status.Failed() || !OpenRecordset(status)) return false;
  Refill();
  return true;
}

NX_Filter* NX_ComboBoxTableLookup::MakeFilter(NX_SchemaTable* table, int32_t orderById) {
  return new NX_Filter(table, orderById);
}

bool NX_ComboBoxTableLookup::OpenRecordset(NX_Status& status) {
  // The descriptor stays with m_reference, so each later open, and the separate record set of
  // RecIdOfKey, use it again.
  if (m_reference) return m_lookup->Open(status, *m_reference);
  return m_lookup->OpenDefault(status);
}

void NX_ComboBoxTableLookup::Refill() {
  // Installing the callback asks for entry -1 in the handheld profile; elsewhere the list is
  // filled here, so it is filled once either way.
  bool filled = false;
  // Points at a local, so it must be null again before this method returns. FillList sets the flag
  // through it, which tells whether installing the callback already filled the list.
  m_filling = &filled;
  SetTextCallback(this, &EntryTextCallback);
  m_filling = nullptr;
  if (!filled) FillList(this);
}

void NX_ComboBoxTableLookup::EntryTextCallback(void* context, NX_String& text, NX_Wnd* control,
                                               int32_t item, int32_t /*column*/) {
  auto* self = static_cast<NX_ComboBoxTableLookup*>(context);
  self->EntryText(text, static_cast<NX_ComboBox*>(control), item);
}

void NX_ComboBoxTableLookup::EntryText(NX_String& text, NX_ComboBox* combo, int32_t index) {
  if (MoveToEntry(text, combo, index)) text = RowText(m_displayFieldId);
}

bool NX_ComboBoxTableLookup::MoveToEntry(NX_String& text, NX_ComboBox* combo, int32_t index) {
  text.Empty();
  // Index -1 asks for a fill, not a row. FillList sets the entry count, which makes the combo box
  // ask for entries 0, 1, 2 and so on, so this method is entered again before the outer call
  // returns false.
  if (index != -1) return MoveToRow(index);
  FillList(combo ? combo : this);
  return false;
}

void NX_ComboBoxTableLookup::FillList(NX_ComboBox* combo) {
  // Set before counting, so a count that fails still passes as a fill and Refill does not try it a
  // second time.
  if (m_filling) *m_filling = true;
  int32_t count = 0;
  if (m_lookup) {
    NX_Status status;
    count = m_lookup->GetCount(status);
    if (status.Failed() || count < 0) {
      LogPrintf("*** The list of table '%s' could not be counted: %s",
                m_table ? m_table->GetName() : "", status.Description().c_str());
      count = 0;
    }
  }
  combo->SetEntryCount(count);
}

bool NX_ComboBoxTableLookup::MoveToRow(int32_t index) {
  if (!m_lookup || index < 0) return false;
  NX_Status status;
  // The record the set stands on is read again: the rows may have moved since it was read.
  if (m_lookup->GetPosition() == index && !m_lookup->IsNew() && !m_lookup->IsBOF() &&
      !m_lookup->IsEOF()) {
    m_lookup->Refresh(status);
  } else {
    // In a fill of three rows, entries 0, 1 and 2 each move the set one position on; asking for
    // entry 2 again then takes the Refresh branch.
    m_lookup->MoveTo(status, index);
  }
  // A position outside the rows can show as BOF or EOF without a failed status, so both are
  // tested.
  if (status.Failed() || m_lookup->IsBOF() || m_lookup->IsEOF()) {
    LogPrintf("*** Row %ld of table '%s' could not be read: %s", static_cast<long>(index),
              m_table ? m_table->GetName() : "", status.Description().c_str());
    return false;
  }
  return true;
}

NX_String NX_ComboBoxTableLookup::RowText(int32_t fieldId) {
  const NX_FieldValue* value = m_lookup ? m_lookup->StoredFieldById(fieldId) : nullptr;
  return value ? value->Text() : NX_String();
}

int32_t NX_ComboBoxTableLookup::RowNumber(int32_t fieldId) {
  const NX_FieldValue* value = m_lookup ? m_lookup->StoredFieldById(fieldId) : nullptr;
  return value ? value->GetI32() : 0;
}

int32_t NX_ComboBoxTableLookup::RecIdFieldId() const {
  const NX_SchemaField* first = m_table ? m_table->GetFirstField() : nullptr;
  return first ? first->GetId() : -1;
}

int32_t NX_ComboBoxTableLookup::RecIdOfKey(int32_t key) {
  // A record set of its own, ordered by the key field, leaves the position and order of m_lookup
  // undisturbed.
  NX_Recordset byKey(new NX_Filter(m_table, m_keyFieldId));
  NX_Status status;
  const bool opened = m_reference ? byKey.Open(status, *m_reference) : byKey.OpenDefault(status);
  NX_SchemaField* keyField = m_table ? m_table->FindFieldById(m_keyFieldId) : nullptr;
  if (!opened || !keyField) {
    LogPrintf("*** Key %ld could not be looked up in table '%s': %s", static_cast<long>(key),
              m_table ? m_table->GetName() : "", status.Description().c_str());
    return -1;
  }
  // Seek compares with a field value, so a scratch record is made just to hold the key in the key
  // field's own type.
  NX_Record wanted(byKey.GetTable());
  NX_FieldValue* value = wanted.FieldByDef(keyField, true);
  value->SetI32(key);
  if (!byKey.Seek(status, value) || status.Failed()) return -1;
  const NX_FieldValue* recId = byKey.StoredFieldById(RecIdFieldId());
  return recId ? recId->GetI32() : -1;
}

void NX_ComboBoxTableLookup::SelectKey(int32_t key) {
  if (key == -1 || !m_lookup) {
    SetCurSel(-1);
    return;
  }
  // Without a key field, key 42 is itself the record id. With one, RecIdOfKey first translates 42
  // to, say, record id 7, and 7 is what the lookup is searched for.
  int32_t recId = key;
  if (m_keyFieldId != kNoKeyField) {
    recId = RecIdOfKey(key);
    if (recId == -1) return;
  }
  NX_Status status;
  if (m_lookup->FindRecId(status, recId) && status.IsGood()) {
    // Entry i shows row i, so the position found is also the entry to select.
    SetCurSel(m_lookup->GetPosition());
  } else if (m_keyFieldId == kNoKeyField) {
    SetCurSel(-1);
  }
}

int32_t NX_ComboBoxTableLookup::SelectedKey() {
  const int32_t selected = GetCurSel();
  // Reads the row again to get its key, which leaves the lookup standing on the selected row. A
  // row that cannot be read answers -1, just like no selection.
  if (selected < 0 || !MoveToRow(selected)) return -1;
  return RowNumber(m_keyFieldId != kNoKeyField ? m_keyFieldId : RecIdFieldId());
}
