// Field bindings: text, combo-box lookup, radio button, check-box bits, check-box flags, check
// box and date picker, and the binder functions.
#include "NX_Common_V1/NX_Binding.h"

#include "NX_Common_V1/NX_BoundRecordset.h"
#include "NX_Common_V1/NX_ComboBoxTableLookup.h"
#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Date.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_queue.h"

using namespace plat;

namespace {

bool IsChecked(NX_Wnd* button) {
  return SendMessage(button->GetHwnd(), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void SetChecked(NX_Wnd* button, bool checked) {
  SendMessage(button->GetHwnd(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The field's number; 0 without a value.
int32_t NumberOf(const NX_FieldValue* value) {
  return value ? value->GetI32() : 0;
}

// Takes the field's value from another record set's working record into the binding's own.
void CopyFrom(NX_FieldBinding& binding, NX_BoundRecordset* from) {
  NX_FieldValue* own = binding.FieldValue();
  NX_FieldValue* other = from ? from->WorkFieldByDef(binding.GetFieldDef()) : nullptr;
  // When the record set passed in is the binding's own, both pointers are the same value and no
  // copy is needed. If either side has no such field, the binding's value stays as it was.
  if (own && other && own != other) own->Assign(*other);
}

template <class Binding>
NX_FieldBinding* MakeBinding(const NX_SchemaField* field, uint16_t dialogId, uint16_t ctrlId) {
  auto* binding = new Binding(field);
  binding->SetDialogId(dialogId);
  binding->SetCtrlId(ctrlId);
  return binding;
}

}  // namespace

// --- Base -----------------------------------------------------------------------------------

NX_FieldValue* NX_FieldBinding::FieldValue() const {
  // Looked up afresh on each call, so a change of record set takes effect at once. The answer is
  // null without a record set, which is why callers test it.
  return m_recordset ? m_recordset->WorkFieldByDef(m_field) : nullptr;
}

// Saving first puts what the control shows into the working record, so the number read back
// includes unsaved input. A binding whose Save stores nothing answers the value already there, and
// 0 stands for no value.
int32_t NX_FieldBinding::SaveAndGetLong() {
  Save();
  return NumberOf(FieldValue());
}

void NX_FieldBinding::SaveAndGetText(NX_String& text) {
  Save();
  text.Empty();
  if (const NX_FieldValue* value = FieldValue()) value->GetString(text);
}

void NX_FieldBinding::TakeCtrlId(NX_Wnd* control) {
  if (control) m_ctrlId = static_cast<uint16_t>(control->GetCtrlId());
}

void NX_ControlBinding::Unbind() {
  // Save has to run while the control is still set, because the Save methods below return at once
  // without one.
  Save();
  m_control = nullptr;
}

void NX_ControlBinding::Keep(NX_Wnd* control) {
  m_control = control;
  TakeCtrlId(control);
}

// --- Text -----------------------------------------------------------------------------------

void NX_TextBinding::Bind(NX_Wnd* control) {
  Keep(control);
  Show();
}

void NX_TextBinding::Show() {
  if (!m_control) return;
  NX_String text;
  if (const NX_FieldValue* value = FieldValue()) value->ToString(text);
  m_control->SetText(text.c_str());
}

void NX_TextBinding::Save() {
  if (!m_control) return;
  NX_FieldValue* value = FieldValue();
  if (!value) return;
  const NX_String typed = m_control->GetText();
  NX_String trimmed = typed;
  trimmed.Trim();
  // The control is rewritten only when trimming changed the text, so it shows the same text that
  // the field is given.
  if (trimmed != typed) m_control->SetText(trimmed.c_str());
  value->FromString(trimmed.c_str());
}

// The argument is not used: the text comes from the binding's own record set, whereas the radio
// and check-box bindings copy the value over first.
void NX_TextBinding::Load(NX_BoundRecordset* recordset) {
  Show();
}

// --- Combo-box lookup -----------------------------------------------------------------------

void NX_ComboLookupBinding::Bind(NX_Wnd* control) {
  // A control that is not a combo box is dropped, which keeps the casts to NX_ComboBox here and in
  // Save valid. The earlier control id then stays, because TakeCtrlId ignores null.
  Keep(control && control->IsA(NX_ComboBox::ClassName()) ? control : nullptr);
  if (!m_control) return;
  const int32_t key = NumberOf(FieldValue());
  if (m_control->IsA(NX_ComboBoxTableLookup::ClassName())) {
    // A key the table does not hold leaves a table-lookup combo's selection as it was: it is
    // cleared first, so the combo never shows the record shown before.
    auto* lookup = static_cast<NX_ComboBoxTableLookup*>(m_control);
    lookup->SetCurSel(-1);
    // Only positive keys are looked up; for 0 or less the selection stays cleared.
    if (key > 0) lookup->SelectKey(key);
    return;
  }
  auto* combo = static_cast<NX_ComboBox*>(m_control);
  const int32_t count = combo->GetCount();
  for (int32_t index = 0; index < count; ++index) {
    if (combo->GetItemData(index) == key) {
      combo->SetCurSel(index);
      return;
    }
  }
  // No entry carries the key: the selection is cleared, and a Save in this state stores the
  // field's default instead of the key.
  combo->SetCurSel(-1);
}

void NX_ComboLookupBinding::Save() {
  if (!m_control) return;
  NX_FieldValue* value = FieldValue();
  if (!value) return;
  auto* combo = static_cast<NX_ComboBox*>(m_control);
  const int32_t selected = combo->GetCurSel();
  if (selected < 0) {
    value->SetDefault();
  } else if (m_control->IsA(NX_ComboBoxTableLookup::ClassName())) {
    value->SetI32(static_cast<NX_ComboBoxTableLookup*>(m_control)->SelectedKey());
  } else {
    value->SetI32(static_cast<int32_t>(combo->GetItemData(selected)));
  }
}

void NX_ComboLookupBinding::Load(NX_BoundRecordset* recordset) {
  Bind(m_control);
}

// --- Radio button ---------------------------------------------------------------------------

void NX_RadioBinding::Bind(NX_Wnd* control) {
  Keep(control);
  if (m_control) SetChecked(m_control, NumberOf(FieldValue()) == m_value);
}

void NX_RadioBinding::Save() {
  // Several buttons can share one field, each with its own value, so an unchecked one must not
  // write. With values 1 and 2 and the second checked, the first leaves the field alone and the
  // second stores 2, whichever saves first.
  if (!m_control || !IsChecked(m_control)) return;
  if (NX_FieldValue* value = FieldValue()) value->SetI32(m_value);
}

void NX_RadioBinding::Load(NX_BoundRecordset* recordset) {
  CopyFrom(*this, recordset);
  if (m_control) SetChecked(m_control, NumberOf(FieldValue()) == m_value);
}

// --- Check-box bits -------------------------------------------------------------------------

void NX_CheckBitBinding::Bind(NX_Wnd* control) {
  Keep(control);
  // One set bit of the mask is enough: with mask 6, a field of 2 shows checked.
  if (m_control) SetChecked(m_control, (NumberOf(FieldValue()) & m_mask) != 0);
}

void NX_CheckBitBinding::Save() {
  if (!m_control) return;
  NX_FieldValue* value = FieldValue();
  if (!value) return;
  // The current bits are read at save time so that boxes sharing the field keep each other's
  // changes. With mask 4, a field of 5 becomes 1 when unchecked, and 1 becomes 5 when checked.
  const int32_t bits = value->GetI32();
  value->SetI32(IsChecked(m_control) ? (bits | m_mask) : (bits & ~m_mask));
}

void NX_CheckBitBinding::Load(NX_BoundRecordset* recordset) {
  CopyFrom(*this, recordset);
  if (m_control) SetChecked(m_control, (NumberOf(FieldValue()) & m_mask) != 0);
}

// --- Check-box flags ------------------------------------------------------------------------

void NX_CheckFlagBinding::Bind(NX_Wnd* control) {
  Keep(control);
  if (!m_control) return;
  // A clearing box shows its bits the same way here as when a record is shown, so binding and
  // storing straight away leaves the value as it was.
  const bool anySet = (NumberOf(FieldValue()) & m_mask) != 0;
  SetChecked(m_control, m_mode == kClearWhenChecked ? !anySet : anySet);
}

void NX_CheckFlagBinding::Save() {
  if (!m_control) return;
  NX_FieldValue* value = FieldValue();
  if (!value) return;
  const int32_t bits = value->GetI32();
  const bool checked = IsChecked(m_control);
  // With mask 4 and a field of 5, kSetAndClear unchecked gives 1, kSetOnly unchecked leaves 5, and
  // kClearWhenChecked checked gives 1. The last two modes write in one direction only, so saving
  // an unchecked box leaves the field alone.
  switch (m_mode) {
    case kSetAndClear:
      value->SetI32(checked ? (bits | m_mask) : (bits & ~m_mask));
      break;
    case kSetOnly:
      if (checked) value->SetI32(bits | m_mask);
      break;
    case kClearWhenChecked:
      if (checked) value->SetI32(bits & ~m_mask);
      break;
    default:
      break;
  }
}

void NX_CheckFlagBinding::Load(NX_BoundRecordset* recordset) {
  CopyFrom(*this, recordset);
  if (!m_control) return;
  const bool anySet = (NumberOf(FieldValue()) & m_mask) != 0;
  // A mode not listed leaves the box unchecked; kClearWhenChecked inverts, so a checked box means
  // that no bit of the mask is set.
  bool checked = false;
  switch (m_mode) {
    case kSetAndClear:
    case kSetOnly:
      checked = anySet;
      break;
    case kClearWhenChecked:
      checked = !anySet;
      break;
    default:
      break;
  }
  SetChecked(m_control, checked);
}

// --- Check box ------------------------------------------------------------------------------

void NX_CheckBoxBinding::Bind(NX_Wnd* control) {
  Keep(control);
  const NX_FieldValue* value = FieldValue();
  if (m_control) SetChecked(m_control, value && value->GetBool());
}

void NX_CheckBoxBinding::Save() {
  if (!m_control) return;
  if (NX_FieldValue* value = FieldValue()) value->SetBool(IsChecked(m_control));
}

void NX_CheckBoxBinding::Load(NX_BoundRecordset* recordset) {
  CopyFrom(*this, recordset);
  const NX_FieldValue* value = FieldValue();
  if (m_control) SetChecked(m_control, value && value->GetBool());
}

// --- Date picker ----------------------------------------------------------------------------

void NX_DateBinding::Bind(NX_Wnd* control) {
  Keep(control);
  Show();
}

void NX_DateBinding::Show() {
  if (m_control) NX_DateTimeCtrl::ShowDate(m_control->GetHwnd(), NumberOf(FieldValue()));
}

void NX_DateBinding::Save() {
  if (!m_control) return;
  NX_FieldValue* value = FieldValue();
  int32_t seconds = 0;
  // The field changes only when ReadDate succeeds, so a failed read keeps the stored date and
  // never writes the 0 set above.
  if (value && NX_DateTimeCtrl::ReadDate(m_control->GetHwnd(), &seconds)) value->SetI32(seconds);
}

void NX_DateBinding::Load(NX_BoundRecordset* recordset) {
  Show();
}

// --- Binder functions -----------------------------------------------------------------------

NX_FieldBinding* MakeTextBinding(const NX_SchemaField* field, uint16_t dialogId, uint16_t ctrlId) {
  // The binder functions share one signature, so one function pointer type can hold whichever fits
  // a field.
  return MakeBinding<NX_TextBinding>(field, dialogId, ctrlId);
}

NX_FieldBinding* MakeCheckBoxBinding(const NX_SchemaField* field, uint16_t dialogId,
                                     uint16_t ctrlId) {
  return MakeBinding<NX_CheckBoxBinding>(field, dialogId, ctrlId);
}

NX_FieldBinding* MakeComboLookupBinding(const NX_SchemaField* field, uint16_t dialogId,
                                        uint16_t ctrlId) {
  return MakeBinding<NX_ComboLookupBinding>(field, dialogId, ctrlId);
}

NX_FieldBinding* MakeDateBinding(const NX_SchemaField* field, uint16_t dialogId, uint16_t ctrlId) {
  return MakeBinding<NX_DateBinding>(field, dialogId, ctrlId);
}

NX_FieldBinding* MakeLookupComboBinding(const NX_SchemaField* field, uint16_t dialogId,
                                        uint16_t ctrlId) {
  // NX_LookupComboBinding is a different type from the NX_ComboLookupBinding made by
  // MakeComboLookupBinding; only the word order tells the names apart.
  return MakeBinding<NX_LookupComboBinding>(field, dialogId, ctrlId);
}
