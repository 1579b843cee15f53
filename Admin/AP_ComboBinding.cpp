/*
 * Connects a text field to a combo box through a list of texts, with an entry's item data as the
 * index into that list. Bind selects the entry that matches the field and Save writes the selected
 * entry's text back; both resolve entries through EntryText. Load repeats Bind on the control
 * already kept.
 */
#include "Admin/AP_ComboBinding.h"

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Record.h"

const NX_String* AP_ComboBinding::EntryText(intptr_t data) const {
  if (data < 0 || static_cast<size_t>(data) >= m_texts.size()) return nullptr;
  return &m_texts[static_cast<size_t>(data)];
}

void AP_ComboBinding::Bind(NX_Wnd* control) {
  Keep(control && control->IsA(NX_ComboBox::ClassName()) ? control : nullptr);
  if (!m_control) return;
  auto* combo = static_cast<NX_ComboBox*>(m_control);
  const NX_FieldValue* value = FieldValue();
  const NX_String current = value ? value->Text() : NX_String();
  const int32_t count = combo->GetCount();
  for (int32_t index = 0; index < count; ++index) {
    const NX_String* text = EntryText(combo->GetItemData(index));
    if (text && *text == current) {
      combo->SetCurSel(index);
      return;
    }
  }
  combo->SetCurSel(-1);
}

void AP_ComboBinding::Save() {
  if (!m_control) return;
  NX_FieldValue* value = FieldValue();
  if (!value) return;
  auto* combo = static_cast<NX_ComboBox*>(m_control);
  const int32_t selected = combo->GetCurSel();
  const NX_String* text = selected < 0 ? nullptr : EntryText(combo->GetItemData(selected));
  if (text) {
    value->SetString(*text);
  } else {
    // Reached with nothing selected, or with item data outside the list.
    value->SetDefault();
  }
}

void AP_ComboBinding::Load(NX_BoundRecordset*) {
  Bind(m_control);
}
