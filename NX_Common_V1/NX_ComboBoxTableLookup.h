// NX_ComboBoxTableLookup: a combo box whose entries are the rows of a table, in the order of a
// lookup record set. Entry i shows the display field of row i and carries i as its item data;
// the combo box stands for a row's key: its key field or, when it has none (key field id -1),
// its record id (the table's first field).
//
// Filling: Attach opens the lookup record set and installs EntryText as the combo box's
// entry-text callback. For entry -1 the callback sets the entry count to the number of rows,
// on which the combo box asks for the text of every entry in turn (the handheld's rule), so the
// list is refilled whenever the combo box is invalidated or the lookup is opened again. The
// entries are asked for in order, and a move to the next position reads one record: a fill
// costs about as much as reading the rows once.
//
// The field bindings select and read combo boxes of this kind by key (SelectKey, SelectedKey)
// instead of by item data.
//
// Ownership: the combo box owns its lookup record set and the table-create descriptor it is
// given; the schema table belongs to the schema. Threads: the user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Status.h"

class NX_Filter;
class NX_Recordset;
class NX_SchemaTable;
class NX_TableCreate;

class NX_ComboBoxTableLookup : public NX_ComboBox {
  NX_DECLARE_CLASS(NX_ComboBoxTableLookup, NX_ComboBox)

 public:
  static constexpr int32_t kNoKeyField = -1;

  NX_ComboBoxTableLookup(NX_Wnd* parent, NX_SchemaTable* table, int32_t orderById,
                         int32_t displayFieldId, int32_t keyFieldId = kNoKeyField);
  ~NX_ComboBoxTableLookup() override;

  // Opens the lookup in the file the descriptor names (taken over; null: the opener's default
  // database, the device database on the handheld). Takes effect at the next open.
  void SetTableCreate(NX_TableCreate* reference);

  // Attaches the window, opens the lookup record set in the order of MakeFilter and fills the
  // list. A lookup that does not open leaves the list empty; the failure is logged.
  void Attach(plat::HWND handle) override;
  // Replaces the lookup's filter (taken over), opens it as Attach does and, when that
  // succeeded, refills the list.
  virtual bool OpenLookup(NX_Status& status, NX_Filter* filter);
  // The entry-text callback: for index -1 sets the entry count to the lookup's count; for an
  // entry, moves the lookup to that position and gives the display field's text.
  virtual void EntryText(NX_String& text, NX_ComboBox* combo, int32_t index);
  // The filter of the lookup Attach opens: the whole table in that order.
  virtual NX_Filter* MakeFilter(NX_SchemaTable* table, int32_t orderById);

  // Selects the row of the key; -1 clears the selection. Without a key field the key is a
  // record id, and a record id that is not in the lookup clears the selection. With a key
  // field the row is found through the key field's index; a key that is not there (or whose
  // row the lookup does not hold) leaves the selection as it was.
  virtual void SelectKey(int32_t key);
  // The key of the selected row; -1 when nothing is selected.
  virtual int32_t SelectedKey();

  NX_SchemaTable* GetLookupTable() const { return m_table; }
  int32_t GetOrderById() const { return m_orderById; }
  int32_t GetDisplayFieldId() const { return m_displayFieldId; }
  int32_t GetKeyFieldId() const { return m_keyFieldId; }
  // The lookup record set; null until the first open.
  NX_Recordset* GetLookup() const { return m_lookup.get(); }

 protected:
  // The part of EntryText every variant shares: empties the text; for index -1 fills the list
  // (false); for a row moves the lookup there, false (and the failure logged) when it is not
  // there. True when the row's text is to be made.
  bool MoveToEntry(NX_String& text, NX_ComboBox* combo, int32_t index);
  // Moves the lookup to a row; false (and the failure logged) when it is not there.
  bool MoveToRow(int32_t index);
  // The text of a field of the lookup's current record; empty when it has none.
  NX_String RowText(int32_t fieldId);
  // The number of a field of the lookup's current record; 0 when it has none.
  int32_t RowNumber(int32_t fieldId);
  // The record id field of the lookup table's rows.
  int32_t RecIdFieldId() const;

 private:
  static void EntryTextCallback(void* context, NX_String& text, NX_Wnd* control, int32_t item,
                                int32_t column);
  // Opens the lookup record set with its current filter.
  bool OpenRecordset(NX_Status& status);
  // Installs the entry-text callback, which fills the list.
  void Refill();
  // Sets the combo box's entry count to the number of rows.
  void FillList(NX_ComboBox* combo);
  // Where the key field's index puts the key's record; -1 when it has none.
  int32_t RecIdOfKey(int32_t key);

  NX_SchemaTable* m_table;
  int32_t m_orderById;
  int32_t m_displayFieldId;
  int32_t m_keyFieldId;
  std::unique_ptr<NX_TableCreate> m_reference;
  std::unique_ptr<NX_Recordset> m_lookup;
  bool* m_filling = nullptr;  // set while Refill installs the callback
};
