// Lookup bindings: a field that refers to a record of another table, read through a record set
// of the binding's own, and the combo box that shows that record as its only entry.
#include "NX_Common_V1/NX_Binding.h"
#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Recordset.h"

// --- Lookup ---------------------------------------------------------------------------------

NX_LookupBinding::NX_LookupBinding(const NX_SchemaField* field) : NX_FieldBinding(field) {}

NX_LookupBinding::~NX_LookupBinding() = default;

bool NX_LookupBinding::SetLookup(NX_Status& status, NX_SchemaTable* table,
                                 const NX_SchemaField* keyField, const NX_SchemaField* displayField,
                                 int32_t orderById) {
  m_table = table;
  m_keyField = keyField;
  m_displayField = displayField;
  m_orderById = orderById;
  m_lookup = std::make_unique<NX_Recordset>(new NX_Filter(table, orderById));
  if (!m_lookup->OpenDefault(status)) return false;
  if (m_lookup->IsBOF() || m_lookup->IsEOF()) m_lookup->AddNew(status);
  return status.IsGood();
}

void NX_LookupBinding::PositionLookup() {
  const NX_FieldValue* value = FieldValue();
  PositionTo(value ? value->GetI32() : 0);
}

void NX_LookupBinding::PositionTo(int32_t key) {
  if (!m_lookup) return;
  NX_Status status;
  // A key of no record (0 for none, or a record the table does not hold) shows a blank record
  // rather than the one the set happens to stand on.
  if (key != 0 && m_lookup->FindRecId(status, key) && status.IsGood()) return;
  status.Reset();
  m_lookup->AddNew(status);
}

void NX_LookupBinding::SelectFromRecord(NX_Recordset* recordset) {
  if (!recordset || !m_keyField) return;
  const NX_FieldValue* key = recordset->FieldById(m_keyField->GetId());
  SetKey(key ? key->GetI32() : 0);
}

NX_String NX_LookupBinding::DisplayText() const {
  if (!m_lookup || !m_displayField) return NX_String();
  const NX_FieldValue* value = m_lookup->FieldByDef(m_displayField);
  return value ? value->Text() : NX_String();
}

// --- Lookup combo ---------------------------------------------------------------------------

NX_Wnd* NX_LookupComboBinding::Control() const {
  return m_control;
}

void NX_LookupComboBinding::Bind(NX_Wnd* control) {
  m_control = control && control->IsA(NX_ComboBox::ClassName()) ? static_cast<NX_ComboBox*>(control)
                                                                : nullptr;
  TakeCtrlId(m_control);
  if (!m_control) return;
  PositionLookup();
  ShowEntry();
}

void NX_LookupComboBinding::Unbind() {
  m_control = nullptr;
}

void NX_LookupComboBinding::SetKey(int32_t key) {
  if (NX_FieldValue* value = FieldValue()) value->SetI32(key);
  PositionTo(key);
  ShowEntry();
}

void NX_LookupComboBinding::Load(NX_BoundRecordset* recordset) {
  PositionLookup();
  ShowEntry();
}

void NX_LookupComboBinding::ShowEntry() {
  // Put first with data 0, the text becomes the combo box's selected entry and replaces the
  // one shown before.
  if (m_control) m_control->InsertItem(0, DisplayText().c_str(), 0);
}
