// The Customers list (a name list, AP_RecordList.h): every customer and job of the device, the
// name indented two blanks per sub-level, narrowed by the start of the full name. Opened from
// the main window's Customers tile or by a transaction page as the customer picker; it opens
// the customer editor.
//
// Threads: the user-interface thread.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>

#include "Pda/core/AP_Pickers.h"
#include "Pda/core/AP_RecordList.h"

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

// The Customers list: the name list of the Customer table (AP_RecordList.h).
class AP_CustomerListFrame : public AP_RecordListFrame {
 public:
  // Browsing.
  AP_CustomerListFrame();
  // Picking: the callback gets the context; preselectedRecId -1 shows the customer opened last.
  AP_CustomerListFrame(void* context, AP_PickCallback callback, int32_t preselectedRecId);
};

// What the Customers list is made of.
const AP_RecordListKind& AP_CustomerListKind();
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
