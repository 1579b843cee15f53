// AP_ItemFinder: the eleven item tables of the device database as one record set, or one
// kind's table alone, with searches by bar code and by record id across them.
//
// It holds one record set per item table, in the fixed order of the kinds (Item, ItemAssembly,
// ItemNonInventory, ItemService, ItemGroup, ItemOtherCharge, ItemPayment, ItemSalesTax,
// ItemSalesTaxGroup, ItemSubtotal, ItemDiscount), each ordered by its name index; those indexes
// hold active items only, so an inactive item is neither listed nor found. In all-tables mode
// (current table -1) the rows are the tables' rows one table after another, counted by an
// absolute row (-1 before the first, -2 after the last); in one-table mode the chosen table's
// record set answers every move. A bar-code hit switches to one-table mode on the item's
// table; a record-id hit keeps the mode.
//
// Moves past either end stay there and answer no row (IsBOF, IsEOF); the fields and getters of
// no row answer null, empty texts and 0. Failures arrive in the caller's status from the record
// sets; the finder adds no message. It never writes.
//
// Threads: the thread that uses it, like any record set.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_String.h"

// The number of item tables.
constexpr int32_t AP_ITEM_TABLE_COUNT = 11;

class AP_ItemFinder : public NX_Recordset {
 public:
  AP_ItemFinder() = default;
  ~AP_ItemFinder() override;

  // The name field a table's rows are ordered by; 0 for a table that holds no items.
  static int32_t NameOrderField(int32_t tableId);

  // Opens the eleven table record sets (the first that cannot be opened stops it, with the
  // status set and the selection unchanged), selects all tables and moves to the first row.
  bool OpenDefault(NX_Status& status) override;
  bool IsBOF() const override;
  bool IsEOF() const override;
  // The selected table's count, or the sum of all (0 as soon as one count fails).
  int32_t GetCount(NX_Status& status) override;
  void MoveFirst(NX_Status& status) override;
  void MoveNext(NX_Status& status) override;
  void MovePrev(NX_Status& status) override;
  void MoveLast(NX_Status& status) override;
  void MoveTo(NX_Status& status, int32_t row) override;
  int32_t GetPosition() const override;
  // Stands the finder on the active item with the record id. Record ids are counted per item
  // table, so in all-tables mode this takes the first table, in list order, that holds the id;
  // FindItem names the item unambiguously.
  bool FindRecId(NX_Status& status, int32_t recId) override;
  // Stands the finder on the active item of the kind with the record id; in one-table mode an
  // item of another kind's table is not found.
  bool FindItem(NX_Status& status, int32_t kind, int32_t recId);
  // The current row's values; the field must belong to the row's table. Null without a row.
  NX_FieldValue* FieldById(int32_t fieldId) override;
  NX_FieldValue* FieldByDef(const NX_SchemaField* field) override;
  NX_Record* GetRecord() override;

  // Kind 0 selects all tables; another kind its table; a kind without a table changes nothing.
  void SelectItemType(int32_t kind);
  // Index -1 selects all tables, 0 to 10 one table; a changed selection moves to its first row.
  void SelectTable(int32_t index);
  int32_t SelectedTable() const { return m_table; }
  NX_Recordset* TableAt(int32_t index) const;

  // Stands the finder, in one-table mode on the item's table, on the active item whose bar code
  // is the text (searched in Item, ItemAssembly, ItemNonInventory and ItemService, in that
  // order). False, with the selection as it was, when none has it.
  bool FindByBarcode(NX_Status& status, const NX_String& text);

  // The current row's item; 0 and empty texts without a row.
  int32_t CurrentTableId() const;
  int32_t CurrentItemType() const;
  int32_t CurrentRecId() const;
  NX_String CurrentName() const;
  NX_String CurrentBarcode() const;
  NX_String CurrentDescription() const;
  NX_String CurrentPriceText() const;
  NX_String CurrentPurchaseCost() const;
  NX_String CurrentQuantityOnHand() const;
  int32_t CurrentSublevel() const;

 private:
  // The table record set holding the absolute row and the row within it; -1 when none does.
  int32_t LocateRow(int32_t row, int32_t* localRow) const;
  // The list index of the current row's table, -1 without a row.
  int32_t CurrentIndex() const;
  NX_Recordset* CurrentSet() const;
  // Moves the table holding the absolute row to it; -2 or a row past the last stands after the
  // last, any other negative row before the first.
  void StandOnRow(NX_Status& status, int32_t row);
  // Stands the table record set at the index on the record with the name (its name-order
  // field) and the record id; false when it is not among the set's rows.
  bool SeekItem(NX_Status& status, int32_t index, const NX_String& name, int32_t recId);
  bool FindRecIdInTable(NX_Status& status, int32_t index, int32_t recId);
  // FindRecIdInTable in either mode: in all-tables mode the absolute row follows the hit.
  bool StandOnRecId(NX_Status& status, int32_t index, int32_t recId);
  bool FindBarcodeInTable(NX_Status& status, const NX_String& text, int32_t index,
                          int32_t barcodeField);

  std::vector<std::unique_ptr<NX_Recordset>> m_tables;
  int32_t m_table = -1;     // -1: all tables
  int32_t m_row = -1;       // all tables: the absolute row, -1 before the first, -2 after the last
  int32_t m_rowTable = -1;  // all tables: the list index of the row's table, -1 without a row
};
