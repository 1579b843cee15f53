// Records: the list of values a row holds.
#include "NX_Common_V1/NX_Record.h"

#include "NX_Common_V1/NX_DbTable.h"

bool NX_SameField(const NX_SchemaField* a, const NX_SchemaField* b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  return a->GetTable() != nullptr && a->GetTable() == b->GetTable() && a->GetId() == b->GetId();
}

NX_Record::~NX_Record() {
  RemoveAllFields();
}

NX_FieldValue* NX_Record::NewValue(const NX_SchemaField* definition) {
  if (definition == nullptr) return nullptr;
  NX_ValueFactoryFn factory = definition->GetValueFactory();
  if (factory == nullptr) {
    factory = definition->GetType() == NX_FT_DECIMAL ? &NX_DecimalValue::CreateShow2
                                                     : &NX_FieldValue::Create;
  }
  return factory(definition);
}

NX_FieldValue* NX_Record::FieldByDef(const NX_SchemaField* definition, bool create) {
  // The definition itself first; then another definition of the same field.
  for (NX_FieldValue* value = m_first; value; value = value->m_next) {
    if (value->Definition() == definition) return value;
  }
  for (NX_FieldValue* value = m_first; value; value = value->m_next) {
    if (NX_SameField(value->Definition(), definition)) return value;
  }
  if (!create) return nullptr;
  NX_FieldValue* value = NewValue(definition);
  if (value) AddField(value);
  return value;
}

NX_FieldValue* NX_Record::FieldById(int32_t fieldId, bool create) {
  for (NX_FieldValue* value = m_first; value; value = value->m_next) {
    if (value->Definition() && value->Definition()->GetId() == fieldId) return value;
  }
  if (!create || m_table == nullptr || m_table->GetSchemaTable() == nullptr) return nullptr;
  NX_SchemaField* definition = m_table->GetSchemaTable()->FindFieldById(fieldId);
  return definition ? FieldByDef(definition, true) : nullptr;
}

NX_FieldValue* NX_Record::FieldByName(const char* name, bool create) {
  for (NX_FieldValue* value = m_first; value; value = value->m_next) {
    if (value->Definition() && NX_String(value->Definition()->GetName()).EqualsNoCase(name)) {
      return value;
    }
  }
  if (!create || m_table == nullptr || m_table->GetSchemaTable() == nullptr) return nullptr;
  NX_SchemaField* definition = m_table->GetSchemaTable()->FindFieldByName(name);
  return definition ? FieldByDef(definition, true) : nullptr;
}

void NX_Record::AddField(NX_FieldValue* value) {
  if (!NX_VERIFY(value != nullptr)) return;
  value->m_next = m_first;
  m_first = value;
}

void NX_Record::RemoveAllFields() {
  for (NX_FieldValue* value = m_first; value;) {
    NX_FieldValue* next = value->m_next;
    delete value;
    value = next;
  }
  m_first = nullptr;
}

void NX_Record::SetAllDefault() {
  for (NX_FieldValue* value = m_first; value; value = value->m_next) value->SetDefault();
}
