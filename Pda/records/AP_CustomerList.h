// The Customers list: every customer and job of the device in a grid of two columns (the name,
// indented two blanks per sub-level, and the balance), narrowed to the full names that start
// with the text of the search edit as the user types. It remembers the last customer opened or
// picked, the first column shown and the column widths in the Control record.
//
// Two forms: browsing, opened from the main window's Customers tile, where a tapped row or New
// opens the customer editor; and picking, opened by a transaction page through the picker slot
// (AP_Pickers.h), where a tapped row is handed to the opener's callback and the list closes.
//
// The list's window goes while an editor it opened is shown and Init runs again when the
// editor closes, so the list then shows the customer saved last.
//
// Threads: the user-interface thread.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_TableCtrl.h"
#include "Pda/core/AP_Pickers.h"

// Dialog, menu bar and controls of the list.
constexpr uint16_t AP_IDD_CUSTOMER_LIST = 732;
constexpr uint32_t AP_IDR_CUSTOMER_LIST_MENUBAR = 827;
constexpr int32_t AP_IDC_CUSTLIST_SEARCH = 1002;
constexpr int32_t AP_IDC_CUSTLIST_GRID = 1025;
constexpr int32_t AP_IDC_CUSTLIST_CELL_EDIT = 1003;
constexpr int32_t AP_IDC_CUSTLIST_NEW = 1027;
constexpr int32_t AP_IDC_CUSTLIST_CLOSE = 1103;
constexpr int32_t AP_IDC_CUSTLIST_HOME = 1104;
constexpr int32_t AP_IDC_CUSTLIST_LEFT = 1105;
constexpr int32_t AP_IDC_CUSTLIST_RIGHT = 1106;
constexpr int32_t AP_IDC_CUSTLIST_UP = 1107;
constexpr int32_t AP_IDC_CUSTLIST_DOWN = 1108;
// The main window's Customers tile.
constexpr uint32_t AP_CMD_CUSTOMERS = 1027;
// Control record fields of the list.
constexpr int32_t CTRL_CUSTOMER_REC_ID = 107;
constexpr int32_t CTRL_CUSTOMER_COLUMN = 110;
constexpr int32_t CTRL_CUST_LIST_COLUMN_WIDTHS = 158;

class AP_CustomerListFrame : public NX_Frame {
 public:
  // Browsing.
  AP_CustomerListFrame();
  // Picking: the callback gets the context; preselectedRecId -1 shows the customer opened last.
  AP_CustomerListFrame(void* context, AP_PickCallback callback, int32_t preselectedRecId);
  ~AP_CustomerListFrame() override;

  bool Init() override;
  // Stores the first column shown, then detaches the controls (the grid stores the widths).
  void Destroy() override;
  bool OnCommand(plat::WPARAM id) override;
  const NX_LayoutRow* GetLayoutTable() override;
  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;

  // The grid's callback (NX_TableCallback).
  static void CellText(void* owner, NX_String& text, NX_TableCtrl* table, int32_t row,
                       int32_t column, int32_t code, int32_t* hasText);
  // Selects the preselected customer, else the one opened last, else the first row.
  void ShowCurrent();

  NX_TableCtrl& Grid() { return m_grid; }
  NX_Recordset& Records() { return m_records; }
  bool IsPicker() const { return m_callback != nullptr; }

 private:
  // Narrows the list to the search text (all customers when it is empty) and opens it again.
  void Search();
  // A tapped row: remembered, then handed to the picker's callback or opened in the editor.
  void OnRowTapped(int32_t row);
  // Opens the customer editor on the record (0: a new customer) as this list's child.
  void OpenEditor(int32_t recId);

  NX_TableCtrl m_grid;
  NX_TableColumns m_columns;
  NX_Recordset m_records;
  NX_EditCtrl m_search;
  NX_Static m_newButton;
  void* m_context = nullptr;
  AP_PickCallback m_callback = nullptr;
  int32_t m_preselected = -1;
  int32_t m_permission = 0;
  bool m_columnsLoaded = false;
};

// The list's record filter for a search text: the full names that start with it (letter case
// ignored, through the full names' like index), or every customer for the empty text.
NX_Filter* AP_CustomerListFilter(const char* searchText);
// A cell's text of the record the set stands on: the name, two blanks per sub-level before it,
// or the balance (TotalBalance of a customer, Balance of a job).
NX_String AP_CustomerCellText(NX_Recordset& records, bool nameColumn);

// The list's layout rows.
const NX_LayoutRow* AP_CustomerListLayout();

// The picker slot's factory for customers.
NX_Frame* AP_NewCustomerPicker(void* context, AP_PickCallback callback, int32_t preselectedRecId);

#endif  // NX_BUILD_PDA
