// Records: the list of values a row holds.
#include "NX_Common_V1/NX_Record.h"

#include <algorithm>
#include <vector>

#include "NX_Common_V1/NX_DbTable.h"

// Finds, creates and recycles the values of a record. Live values hang in a linked list, newest
// first, beside an index by schema slot that SlotTable rebuilds when the record's schema table
// changes. Lookups ask SlotTable first; where it answers null or a slot cannot decide, they walk
// the list and its order decides. New values enter through AddField, which keeps list and index in
// step, and RemoveAllFields parks slot values as spares that FindOrCreateByDef later takes back.
bool NX_SameField(const NX_SchemaField* a, const NX_SchemaField* b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  return a->GetTable() != nullptr && a->GetTable() == b->GetTable() && a->GetId() == b->GetId();
}

NX_Record::~NX_Record() {
  RemoveAllFields();
  // RemoveAllFields parks values among the spares rather than deleting them all, so the spares
  // must be deleted after it.
  for (NX_FieldValue* value : m_spare) delete value;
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

const NX_SchemaTable* NX_Record::SlotTable() {
  const NX_SchemaTable* table = m_table ? m_table->GetSchemaTable() : nullptr;
  // Only a change of table rebuilds the index. A table that gains slots later keeps the old index
  // size, so lookups check a slot against m_bySlot.size().
  if (table != m_slotTable) {
    m_slotTable = table;
    m_bySlot.clear();
    m_foreign.clear();
    m_foreignIds.clear();
    m_irregular = false;
    if (table) m_bySlot.resize(static_cast<size_t>(table->SlotCount()), nullptr);
    // The list is newest first: enter the oldest first, as AddField did.
    std::vector<NX_FieldValue*> values;
    for (NX_FieldValue* value = m_first; value; value = value->m_next) values.push_back(value);
    for (auto it = values.rbegin(); it != values.rend() && table; ++it) IndexValue(*it);
  }
  // Null sends callers to the list walk. m_slotTable itself stays set, so AddField goes on
  // indexing and RemoveAllFields can make the record regular again.
  return m_irregular ? nullptr : m_slotTable;
}

void NX_Record::IndexValue(NX_FieldValue* value) {
  const NX_SchemaField* definition = value->Definition();
  const int32_t slot = definition ? definition->Slot() : -1;
  if (!definition || definition->GetTable() != m_slotTable || slot < 0 ||
      slot >= static_cast<int32_t>(m_bySlot.size())) {
    m_foreign.push_back(value);
    // Pushed even without a definition, to keep both vectors parallel; as 0 could also be a real
    // id, FieldById checks the definition again.
    m_foreignIds.push_back(definition ? definition->GetId() : 0);
  } else if (m_bySlot[static_cast<size_t>(slot)]) {
    // The slot keeps the older value while a list walk meets the newer one first, so the index may
    // no longer answer.
    m_irregular = true;
  } else {
    m_bySlot[static_cast<size_t>(slot)] = value;
  }
}

NX_FieldValue* NX_Record::FindOrCreateByDef(const NX_SchemaField* definition, bool create) {
  const NX_SchemaTable* table = SlotTable();
  if (table && definition && definition->GetTable() == table && definition->Slot() >= 0 &&
      definition->Slot() < static_cast<int32_t>(m_bySlot.size())) {
    // Only a value of the same table and id can match: the one in the definition's slot.
    const auto slot = static_cast<size_t>(definition->Slot());
    NX_FieldValue* value = m_bySlot[slot];
    if (value || !create) return value;
    // The spare must come from this very definition, not just the same field: another definition
    // may have another factory, and spares can remain from an earlier table.
    if (slot < m_spare.size() && m_spare[slot] && m_spare[slot]->Definition() == definition) {
      value = m_spare[slot];
      m_spare[slot] = nullptr;
      AddField(value);
      return value;
    }
  } else {
    // The definition itself first; then another definition of the same field.
    for (NX_FieldValue* value = m_first; value; value = value->m_next) {
      if (value->Definition() == definition) return value;
    }
    for (NX_FieldValue* value = m_first; value; value = value->m_next) {
      if (NX_SameField(value->Definition(), definition)) return value;
    }
    if (!create) return nullptr;
  }
  NX_FieldValue* value = NewValue(definition);
  if (value) AddField(value);
  return value;
}

NX_FieldValue* NX_Record::FieldById(int32_t fieldId, bool create) {
  const NX_SchemaTable* table = SlotTable();
  if (table) {
    // The newest value of another definition with the id, if any.
    NX_FieldValue* foreign = nullptr;
    for (size_t i = 0; i < m_foreign.size(); ++i) {
      // No early exit: the entries run oldest first, so the last match is the newest.
      if (m_foreignIds[i] == fieldId && m_foreign[i]->Definition()) foreign = m_foreign[i];
    }
    NX_SchemaField* definition = table->FindFieldById(fieldId);
    const int32_t slot = definition ? definition->Slot() : -1;
    NX_FieldValue* mine = slot >= 0 && slot < static_cast<int32_t>(m_bySlot.size())
                              ? m_bySlot[static_cast<size_t>(slot)]
                              : nullptr;
    if (!mine && foreign) return foreign;
    if (mine && !foreign) return mine;
    // With neither found, no value has this id, unless the field's slot lies beyond the index;
    // then the list must be asked. The list also decides when both exist: if the table's own value
    // for id 7 was linked after a foreign one with id 7, the walk returns the own value.
    if (!mine && !foreign && (!definition || slot < static_cast<int32_t>(m_bySlot.size()))) {
      return create && definition ? FieldByDef(definition, true) : nullptr;
    }
  }
  for (NX_FieldValue* value = m_first; value; value = value->m_next) {
    if (value->Definition() && value->Definition()->GetId() == fieldId) return value;
  }
  if (!create || m_table == nullptr || m_table->GetSchemaTable() == nullptr) return nullptr;
  NX_SchemaField* definition = m_table->GetSchemaTable()->FindFieldById(fieldId);
  return definition ? FieldByDef(definition, true) : nullptr;
}

NX_FieldValue* NX_Record::FieldByName(const char* name, bool create) {
  // A record laid out by its table holds its own field's value in the field's slot.
  if (const NX_SchemaTable* table = SlotTable()) {
    if (const NX_SchemaField* definition = table->FindFieldByName(name)) {
      if (NX_FieldValue* value = FindOrCreateByDef(definition, false)) return value;
    }
  }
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
  // Without a slot table nothing is indexed here; SlotTable enters the whole list when it first
  // sees a table.
  if (m_slotTable) IndexValue(value);
}

void NX_Record::RemoveAllFields() {
  if (m_slotTable && m_spare.size() < m_bySlot.size()) m_spare.resize(m_bySlot.size(), nullptr);
  for (NX_FieldValue* value = m_first; value;) {
    NX_FieldValue* next = value->m_next;
    // A value in its slot waits there to be used again; the others go.
    const NX_SchemaField* definition = value->Definition();
    const int32_t slot = definition ? definition->Slot() : -1;
    // Of two values for one slot, the older, indexed one is parked and the newer deleted. A slot
    // that already has a spare keeps it, and the value is deleted.
    if (m_slotTable && definition && definition->GetTable() == m_slotTable && slot >= 0 &&
        static_cast<size_t>(slot) < m_spare.size() &&
        m_bySlot[static_cast<size_t>(slot)] == value && !m_spare[static_cast<size_t>(slot)]) {
      value->m_next = nullptr;
      value->Renew();
      m_spare[static_cast<size_t>(slot)] = value;
    } else {
      delete value;
    }
    value = next;
  }
  m_first = nullptr;
  // The slots are nulled but not resized, so the index still fits the same table and needs no
  // rebuild.
  std::fill(m_bySlot.begin(), m_bySlot.end(), nullptr);
  m_foreign.clear();
  m_foreignIds.clear();
  m_irregular = false;
}

void NX_Record::GiveValues(NX_Record& to) {
  RemoveAllFields();
  // The values go without their texts' storage: the record that keeps them holds the value
  // objects alone, not the room the texts of the last record needed.
  for (NX_FieldValue* value : m_spare) {
    if (value) value->m_text.Empty();
  }
  if (to.m_spare.empty()) {
    to.m_spare.swap(m_spare);
    return;
  }
  if (to.m_spare.size() < m_spare.size()) to.m_spare.resize(m_spare.size(), nullptr);
  for (size_t slot = 0; slot < m_spare.size(); ++slot) {
    // Swapping with an empty place leaves null here, so each spare keeps one owner. With spares
    // here in slots 0, 1 and 2 and one there in slot 1, 0 and 2 move and 1 stays.
    if (m_spare[slot] && !to.m_spare[slot]) std::swap(m_spare[slot], to.m_spare[slot]);
  }
}

void NX_Record::SetAllDefault() {
  // Reaches only values already in the list; fields nobody touched get none.
  for (NX_FieldValue* value = m_first; value; value = value->m_next) value->SetDefault();
}
