// The Vendors list (a name list, AP_RecordList.h): every vendor of the device, narrowed by the
// start of the name. Opened from the main window's Vendors tile or by the purchase order and
// item pages as the vendor picker; it opens the vendor editor.
//
// Threads: the user-interface thread.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>

#include "Pda/core/AP_Pickers.h"
#include "Pda/core/AP_RecordList.h"

// Dialog, menu bar and controls of the list.
constexpr uint16_t AP_IDD_VENDOR_LIST = 789;
constexpr uint32_t AP_IDR_VENDOR_LIST_MENUBAR = 829;
constexpr int32_t AP_IDC_VENDLIST_CLOSE = 1335;
constexpr int32_t AP_IDC_VENDLIST_NEW = 1336;
constexpr int32_t AP_IDC_VENDLIST_SEARCH = 1337;
constexpr int32_t AP_IDC_VENDLIST_LEFT = 1338;
constexpr int32_t AP_IDC_VENDLIST_RIGHT = 1339;
constexpr int32_t AP_IDC_VENDLIST_UP = 1340;
constexpr int32_t AP_IDC_VENDLIST_DOWN = 1341;
constexpr int32_t AP_IDC_VENDLIST_HOME = 1342;
constexpr int32_t AP_IDC_VENDLIST_GRID = 1343;
constexpr int32_t AP_IDC_VENDLIST_CELL_EDIT = 1344;
// The main window's Vendors tile.
constexpr uint32_t AP_CMD_VENDORS = 1345;
// Control record fields of the list.
constexpr int32_t CTRL_VENDOR_REC_ID = 147;
constexpr int32_t CTRL_VENDOR_COLUMN = 149;
constexpr int32_t CTRL_VEND_LIST_COLUMN_WIDTHS = 159;

// The Vendors list: the name list of the Vendor table (AP_RecordList.h).
class AP_VendorListFrame : public AP_RecordListFrame {
 public:
  // Browsing.
  AP_VendorListFrame();
  // Picking: the callback gets the context; preselectedRecId -1 shows the vendor opened last.
  AP_VendorListFrame(void* context, AP_PickCallback callback, int32_t preselectedRecId);
};

// What the Vendors list is made of.
const AP_RecordListKind& AP_VendorListKind();
// The list's record filter for a search text: the names that start with it (letter case
// ignored, through the names' like index), or every vendor for the empty text.
NX_Filter* AP_VendorListFilter(const char* searchText);

// The list's layout rows.
const NX_LayoutRow* AP_VendorListLayout();

// The picker slot's factory for vendors.
NX_Frame* AP_NewVendorPicker(void* context, AP_PickCallback callback, int32_t preselectedRecId);

#endif  // NX_BUILD_PDA
