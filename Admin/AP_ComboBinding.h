// AP_ComboBinding: a text field bound to a combo box whose entries stand for texts. Item data
// in the window layer is pointer-sized but never holds a pointer to a text here: the page that
// fills the combo keeps the entries' texts in a list (AP_ComboTexts) for as long as the combo
// has entries, and an entry's item data is its text's index in that list.
//
// Binding selects the entry whose text equals the field's (case-sensitively), or nothing when
// none does; storing writes the selected entry's text, or the field's default when nothing is
// selected. Loading binds the box again.
//
// Ownership: the binding refers to the list and the combo; both outlive it (the page owns them).
// Threads: the user-interface thread.
#pragma once

#include <vector>

#include "NX_Common_V1/NX_Binding.h"
#include "NX_Common_V1/NX_String.h"

using AP_ComboTexts = std::vector<NX_String>;

class AP_ComboBinding : public NX_ControlBinding {
 public:
  AP_ComboBinding(const NX_SchemaField* field, const AP_ComboTexts& texts)
      : NX_ControlBinding(field), m_texts(texts) {}

  void Bind(NX_Wnd* control) override;
  void Save() override;
  void Load(NX_BoundRecordset* recordset) override;

 private:
  // The text an entry stands for; null for an entry whose data names no text of the list.
  const NX_String* EntryText(intptr_t data) const;

  const AP_ComboTexts& m_texts;
};
