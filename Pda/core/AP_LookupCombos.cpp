// The indented, two-field and text-keeping table-lookup combo boxes.
#include "Pda/core/AP_LookupCombos.h"

#include <algorithm>

AP_ComboBoxIndentedLookup::AP_ComboBoxIndentedLookup(NX_Wnd* parent, NX_SchemaTable* table,
                                                     int32_t orderById, int32_t displayFieldId,
                                                     int32_t subLevelFieldId)
    : NX_ComboBoxTableLookup(parent, table, orderById, displayFieldId),
      m_subLevelFieldId(subLevelFieldId) {}

// Builds the indent from the row's sub-level field, then appends the display field to it.
void AP_ComboBoxIndentedLookup::EntryText(NX_String& text, NX_ComboBox* combo, int32_t index) {
  // RowNumber and RowText take only a field id, so MoveToEntry has to choose the row before they
  // are called. When it answers false there is no row to read, and the text stays as that call
  // left it.
  if (!MoveToEntry(text, combo, index)) return;
  // The sub-level comes with the synchronised data: bounded before it sizes the text.
  const int32_t level = std::clamp(RowNumber(m_subLevelFieldId), 0, kMaxSubLevel);
  // Two blanks per level: sub-level 3 gives six blanks, -2 is clamped to none, and 500 is clamped
  // to 128 and gives 256.
  text.Fill(' ', level * 2);
  text += RowText(GetDisplayFieldId());
}

AP_ComboBoxTwoFieldLookup::AP_ComboBoxTwoFieldLookup(NX_Wnd* parent, NX_SchemaTable* table,
                                                     int32_t orderById, int32_t displayFieldId,
                                                     int32_t secondFieldId)
    : NX_ComboBoxTableLookup(parent, table, orderById, displayFieldId),
      m_secondFieldId(secondFieldId) {}

void AP_ComboBoxTwoFieldLookup::EntryText(NX_String& text, NX_ComboBox* combo, int32_t index) {
  if (!MoveToEntry(text, combo, index)) return;
  text = RowText(GetDisplayFieldId());
  const NX_String second = RowText(m_secondFieldId);
  // The separator is added only with a second text, so "A" and "B" give "A - B", while "A" and an
  // empty second field give just "A".
  if (!second.IsEmpty()) {
    text += " - ";
    text += second;
  }
}

AP_ComboBoxTextLookup::AP_ComboBoxTextLookup(NX_Wnd* parent, NX_SchemaTable* table,
                                             int32_t orderById, int32_t displayFieldId)
    : NX_ComboBoxTableLookup(parent, table, orderById, displayFieldId) {}

// Null is stored as an empty text.
void AP_ComboBoxTextLookup::SetText(const char* text) {
  m_storedText = text ? text : "";
}
