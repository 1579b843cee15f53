// NX_ComboBoxTableLookup: a combo box whose items are the rows of a lookup record set. Each
// item shows the row's display field and stands for the row's key: its key field or, when the
// combo box has no key field, its record id. The item data of an item is the row's record id.
//
// The field bindings select and read combo boxes of this kind by key (SelectKey, SelectedKey)
// instead of by item data.
//
// Ownership: the combo box keeps the keys of the items it filled; it never holds the record
// set it was filled from. Threads: the user-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Status.h"

class NX_Recordset;

class NX_ComboBoxTableLookup : public NX_ComboBox {
  NX_DECLARE_CLASS(NX_ComboBoxTableLookup, NX_ComboBox)

 public:
  explicit NX_ComboBoxTableLookup(NX_Wnd* parent) : NX_ComboBox(parent) {}

  // Replaces the items by the rows of the record set, from its first record to its last:
  // the display field's text for each, keyed by the key field (0: the record id, the table's
  // first field). The record set is left after its last record.
  bool Fill(NX_Status& status, NX_Recordset& lookup, int32_t keyFieldId, int32_t displayFieldId);

  // Selects the first item whose key equals the key; -1, or a key no item has, clears the
  // selection.
  virtual void SelectKey(int32_t key);
  // The key of the selected item; -1 when nothing is selected.
  virtual int32_t SelectedKey();

 private:
  std::vector<int32_t> m_keys;  // the key of each item, in item order
};
