// Variants of the table-lookup combo box that the record and transaction pages share: entries
// indented by the row's sub-level (classes, types), entries of two fields (tax codes), and a
// combo box that keeps the text last set on it (the customer message of a transaction). All
// three stand for the rows' record ids (no key field); for entry -1 they fill the list as the
// base does.
//
// Threads: the user-interface thread only.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_ComboBoxTableLookup.h"

// Each entry is two blanks per sub-level of its row, then the display field.
class AP_ComboBoxIndentedLookup : public NX_ComboBoxTableLookup {
  NX_DECLARE_CLASS(AP_ComboBoxIndentedLookup, NX_ComboBoxTableLookup)

 public:
  // Sub-levels beyond the deepest a full name can have are indented as that one.
  static constexpr int32_t kMaxSubLevel = 128;

  AP_ComboBoxIndentedLookup(NX_Wnd* parent, NX_SchemaTable* table, int32_t orderById,
                            int32_t displayFieldId, int32_t subLevelFieldId);

  void EntryText(NX_String& text, NX_ComboBox* combo, int32_t index) override;

 private:
  int32_t m_subLevelFieldId;
};

// Each entry is the display field and, when the second field is not empty, " - " and the
// second field.
class AP_ComboBoxTwoFieldLookup : public NX_ComboBoxTableLookup {
  NX_DECLARE_CLASS(AP_ComboBoxTwoFieldLookup, NX_ComboBoxTableLookup)

 public:
  AP_ComboBoxTwoFieldLookup(NX_Wnd* parent, NX_SchemaTable* table, int32_t orderById,
                            int32_t displayFieldId, int32_t secondFieldId);

  void EntryText(NX_String& text, NX_ComboBox* combo, int32_t index) override;

 private:
  int32_t m_secondFieldId;
};

// Setting its text keeps the text instead of changing the window; GetText still gives the
// window's text (the selected entry's).
class AP_ComboBoxTextLookup : public NX_ComboBoxTableLookup {
  NX_DECLARE_CLASS(AP_ComboBoxTextLookup, NX_ComboBoxTableLookup)

 public:
  AP_ComboBoxTextLookup(NX_Wnd* parent, NX_SchemaTable* table, int32_t orderById,
                        int32_t displayFieldId);

  using NX_ComboBoxTableLookup::SetText;
  void SetText(const char* text) override;
  // A copy of the text last set.
  NX_String StoredText() const { return m_storedText; }

 private:
  NX_String m_storedText;
};
