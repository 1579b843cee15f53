// The Vendors list: every vendor of the device in a grid of two columns (the name and the
// balance), narrowed to the names that start with the text of the search edit as the user
// types. It remembers the last vendor opened or picked, the first column shown and the column
// widths in the Control record.
//
// Two forms: browsing, opened from the main window's Vendors tile, where a tapped row or New
// opens the vendor editor; and picking, opened by the purchase order and item pages through
// the picker slot (AP_Pickers.h), where a tapped row is handed to the opener's callback and the
// list closes.
//
// The list's window goes while an editor it opened is shown and Init runs again when the
// editor closes, so the list then shows the vendor saved last.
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

class AP_VendorListFrame : public NX_Frame {
 public:
  // Browsing.
  AP_VendorListFrame();
  // Picking: the callback gets the context; preselectedRecId -1 shows the vendor opened last.
  AP_VendorListFrame(void* context, AP_PickCallback callback, int32_t preselectedRecId);
  ~AP_VendorListFrame() override;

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
  // Selects the preselected vendor, else the one opened last, else the first row.
  void ShowCurrent();

  NX_TableCtrl& Grid() { return m_grid; }
  NX_Recordset& Records() { return m_records; }
  bool IsPicker() const { return m_callback != nullptr; }

 private:
  // Narrows the list to the search text (all vendors when it is empty) and opens it again.
  void Search();
  // A tapped row: remembered, then handed to the picker's callback or opened in the editor.
  void OnRowTapped(int32_t row);
  // Opens the vendor editor on the record (0: a new vendor) as this list's child.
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

// The list's record filter for a search text: the names that start with it (letter case
// ignored, through the names' like index), or every vendor for the empty text.
NX_Filter* AP_VendorListFilter(const char* searchText);

// The list's layout rows.
const NX_LayoutRow* AP_VendorListLayout();

// The picker slot's factory for vendors.
NX_Frame* AP_NewVendorPicker(void* context, AP_PickCallback callback, int32_t preselectedRecId);

#endif  // NX_BUILD_PDA
