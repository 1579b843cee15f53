// The "Inventory Count" screen: a frame set of two pages over the count lines, the list of the
// items counted so far (quantities, quantities on hand, differences) and the count page on which
// an item is scanned and its quantity typed on a keypad. Every data rule is AP_InventoryCount's;
// the frame set is its owner (New and Save start and store the lines) and the pages move the
// data themselves (no bindings).
//
// Threads: the user-interface thread.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>
#include <memory>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_TableCtrl.h"
#include "Pda/core/AP_TxnFrameSet.h"
#include "Pda/transactions/AP_InventoryCount.h"

// Dialogs, menu bars and controls.
constexpr uint16_t AP_IDD_INVENTORY_LIST = 796;
constexpr uint16_t AP_IDD_INVENTORY_COUNT = 797;
constexpr uint32_t AP_IDR_INVENTORY_LIST_MENUBAR = 886;
constexpr uint32_t AP_IDR_INVENTORY_COUNT_MENUBAR = 887;
constexpr uint32_t AP_CMD_INVENTORY_COUNT = 1415;  // the main window's command
// The list page.
constexpr int32_t AP_IDC_INV_DATE = 1881;
constexpr int32_t AP_IDC_INV_TABLE = 1401;
constexpr int32_t AP_IDC_INV_CELL_EDIT = 1402;
constexpr int32_t AP_IDC_INV_LEFT = 1403;
constexpr int32_t AP_IDC_INV_RIGHT = 1404;
constexpr int32_t AP_IDC_INV_UP = 1405;
constexpr int32_t AP_IDC_INV_DOWN = 1406;
constexpr int32_t AP_IDC_INV_CLEAR_ALL = 1027;
constexpr int32_t AP_IDC_INV_HIDDEN_CLOSE = 1407;
constexpr int32_t AP_IDC_INV_NEW = 1408;
constexpr int32_t AP_IDC_INV_CLOSE_LIST = 1409;
constexpr int32_t AP_IDC_INV_FOCUS = 1412;
// The count page.
constexpr int32_t AP_IDC_INV_NAME = 1002;
constexpr int32_t AP_IDC_INV_DESC = 1411;
constexpr int32_t AP_IDC_INV_BARCODE = 1410;
constexpr int32_t AP_IDC_INV_QUANTITY = 1116;
constexpr int32_t AP_IDC_INV_LOOKUP = 1027;
constexpr int32_t AP_IDC_INV_CLEAR = 1090;
constexpr int32_t AP_IDC_INV_PLUS_1 = 1091;
constexpr int32_t AP_IDC_INV_PLUS_10 = 1092;
constexpr int32_t AP_IDC_INV_MINUS_10 = 1093;
constexpr int32_t AP_IDC_INV_MINUS_1 = 1094;
constexpr int32_t AP_IDC_INV_DELETE = 1414;
constexpr int32_t AP_IDC_INV_CLOSE_COUNT = 1030;
// The digit keys "0" to "9".
constexpr int32_t AP_IDC_INV_DIGITS[10] = {1106, 1105, 1102, 1101, 1100,
                                           1099, 1098, 1097, 1096, 1095};
// Control record: the list's order field, widths text and first column.
constexpr int32_t CTRL_STOCK_TAKE_SORT_ORDER = 152;
constexpr int32_t CTRL_STOCK_TAKE_WIDTHS = 153;
constexpr int32_t CTRL_STOCK_TAKE_FIRST_COLUMN = 166;

class AP_InventoryCountFrameSet : public AP_TxnFrameSet, public AP_InventoryCount::Owner {
  NX_DECLARE_CLASS(AP_InventoryCountFrameSet, AP_TxnFrameSet)

 public:
  AP_InventoryCountFrameSet();
  // Closing the screen: the header is written when lines exist, else removed.
  ~AP_InventoryCountFrameSet() override;

  // Opens the lines and the count, starts a new line and shows the list.
  void Open(NX_Status& status, int32_t recId) override;
  int32_t NewRecId() override;
  NX_Schema* GetSchema() override;
  const NX_BindingTableRow* GetBindingTable() override;
  bool CanEdit(bool showMessage) override { return true; }

  // The count's owner: the frame set's New and Save.
  bool NewLine(NX_Status& status) override { return New(status); }
  bool SaveLine(NX_Status& status) override { return Save(status); }

  AP_InventoryCount& Count() { return *m_count; }
  // Orders the lines by the field (7215, 7216 or 7214) and opens them again.
  bool OrderLinesBy(NX_Status& status, int32_t fieldId);

 private:
  std::unique_ptr<AP_InventoryCount> m_count;
};

class AP_InventoryCountListPage : public AP_TxnPage {
 public:
  explicit AP_InventoryCountListPage(AP_TxnFrameSet* frameSet);
  ~AP_InventoryCountListPage() override;

  bool Init() override;
  void Destroy() override;
  bool OnCommand(plat::WPARAM id) override;
  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;

  NX_TableCtrl& Table() { return m_table; }

 private:
  AP_InventoryCountFrameSet* CountFrameSet() const;
  static void TableRequest(void* owner, NX_String& text, NX_TableCtrl* table, int32_t row,
                           int32_t column, int32_t code, int32_t* hasText);
  NX_String CellText(int32_t row, int32_t column);
  // The list's own record set over the lines, in the list's order (the document's current
  // line stays where it is while the list is read).
  bool OpenRows(NX_Status& status);
  int32_t RowCount();
  // The row showing the line, -1 when none does.
  int32_t RowOfLine(int32_t recId);
  void ShowRowCount();
  // The picker's date into the header.
  void StoreDate();
  void OpenRow(int32_t row);
  void OnNew();
  void OnClearInventory();
  void OnHeaderTap(int32_t column);

  NX_DateTimeCtrl m_date;
  NX_TableCtrl m_table;
  NX_TableColumns m_columns;
  NX_EditCtrl m_focus;
  NX_Recordset m_rows;
};

class AP_InventoryCountPage : public AP_TxnPage {
 public:
  explicit AP_InventoryCountPage(AP_TxnFrameSet* frameSet);
  ~AP_InventoryCountPage() override;

  bool Init() override;
  void Destroy() override;
  bool OnCommand(plat::WPARAM id) override;
  // A scanned or picked item is counted.
  void AddScannedItem(NX_Status& status, AP_ItemFinder& finder) override {
    CountItem(status, finder);
  }
  void CountItem(NX_Status& status, AP_ItemFinder& finder);

 private:
  AP_InventoryCountFrameSet* CountFrameSet() const;
  // The four fields show the current line; the caret goes to the end of the quantity.
  void ShowLine();
  void PlaceCaret();
  // A keypad key changed the quantity text.
  void ShowQuantity(const NX_String& text);
  void OnClose();
  void OnDelete();
  // Lookup: the items picker; the picked item is counted.
  void OnLookup();
  static void OnItemPicked(void* context, NX_Status& status, NX_Frame* list,
                           NX_Recordset& records);

  NX_Label m_name;
  NX_Label m_desc;
  NX_Label m_barcode;
  NX_NumberEditCtrl m_quantity;
};

void AP_AddInventoryCountResources(plat::HINSTANCE module);
// Registers the screen and the main window's command 1415 (start-up).
void AP_RegisterInventoryCountScreen();

#endif  // NX_BUILD_PDA
