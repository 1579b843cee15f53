// The Items list: the active items of the device, of every kind or of the one kind chosen in
// its combo box, in a grid of up to six columns (name indented two blanks per sub-level,
// description, price, cost, quantity on hand, bar code), read through an item finder. With one
// of the six kinds that have a name index chosen, the find box narrows the list to the names
// that start with the typed text.
//
// Two forms: browsing, opened from the main window's Items tile, where a tapped row or a
// scanned bar code opens the item's editor; and picking, opened by a page through the picker
// slot (AP_Pickers.h), where a tapped row is handed to the opener's callback with the finder
// standing on the item, and the list closes.
//
// The item creation (AP_CreateNewItem) asks for the kind of a new item, checks the user's right
// and opens the kind's editor on a new record; the list's New and the transactions' bar-code
// lookup use it.
//
// Threads: the user-interface thread.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_FrameSet.h"
#include "NX_Common_V1/NX_TableCtrl.h"
#include "Pda/core/AP_EditPolicy.h"
#include "Pda/core/AP_ItemFinder.h"
#include "Pda/core/AP_Pickers.h"
#include "Pda/core/AP_TxnFrameSet.h"

// Dialog, menu bar, string table and controls of the list.
constexpr uint16_t AP_IDD_ITEM_LIST = 761;
constexpr uint32_t AP_IDR_ITEM_LIST_MENUBAR = 863;
constexpr uint32_t AP_IDS_ITEM_KINDS = 40010;
constexpr int32_t AP_IDC_ITEMLIST_NEW_ITEM_MENU = 1025;  // hidden; where the kind menu opens
constexpr int32_t AP_IDC_ITEMLIST_CELL_EDIT = 1205;
constexpr int32_t AP_IDC_ITEMLIST_LEFT = 1206;
constexpr int32_t AP_IDC_ITEMLIST_RIGHT = 1207;
constexpr int32_t AP_IDC_ITEMLIST_UP = 1208;
constexpr int32_t AP_IDC_ITEMLIST_DOWN = 1209;
constexpr int32_t AP_IDC_ITEMLIST_HOME = 1210;
constexpr int32_t AP_IDC_ITEMLIST_GRID = 1211;
constexpr int32_t AP_IDC_ITEMLIST_NEW = 1213;
constexpr int32_t AP_IDC_ITEMLIST_FIND = 1214;
constexpr int32_t AP_IDC_ITEMLIST_FIND_LABEL = 1215;
constexpr int32_t AP_IDC_ITEMLIST_KIND = 1216;
constexpr int32_t AP_IDC_ITEMLIST_CLOSE = 1774;
// The main window's Items tile.
constexpr uint32_t AP_CMD_ITEMS = 1094;
// Control record fields of the list.
constexpr int32_t CTRL_ITEM_LIST_COLUMN_WIDTHS = 160;
constexpr int32_t CTRL_ITEM_COLUMN = 165;

class AP_ItemListFrame : public NX_Frame {
 public:
  // Browsing (a scanner user).
  AP_ItemListFrame();
  // Picking: the callback gets the context; preselectedRecId -1 shows the item of the kind
  // opened last; kind -1 shows the kind shown last, 0 all kinds. Record ids are counted per
  // item table: the preselected item is the one of preselectedKind (0: of the list's kind).
  AP_ItemListFrame(void* context, AP_PickCallback callback, int32_t preselectedRecId,
                   int32_t itemKind, int32_t preselectedKind = 0);
  ~AP_ItemListFrame() override;

  bool Init() override;
  // Stores the first column shown, then detaches the controls (the grid stores the widths).
  void Destroy() override;
  bool OnCommand(plat::WPARAM id) override;
  bool OnActivate() override { return true; }
  void OnScan(const NX_String& text) override;
  const NX_LayoutRow* GetLayoutTable() override;
  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;

  // The grid's callback (NX_TableCallback).
  static void CellText(void* owner, NX_String& text, NX_TableCtrl* table, int32_t row,
                       int32_t column, int32_t code, int32_t* hasText);
  // Selects the preselected item, else the kind's item opened last, else the first row.
  void ShowCurrent();
  // The find field and index of the kind; the find box shows only for kinds 1 to 6.
  void SetFindFields(int32_t kind);
  // Whether the Cost cell of the finder's current row may show the cost.
  bool CanSeeCost() const;

  NX_TableCtrl& Grid() { return m_grid; }
  AP_ItemFinder& Finder() { return m_finder; }
  int32_t Kind() const { return m_kind; }
  bool IsPicker() const { return m_callback != nullptr; }

 private:
  // Narrows the kind's table to the typed text (the whole table for the empty text).
  void Narrow();
  void OnKindChanged();
  void OnNew();
  void OnRowTapped(int32_t row);
  // Opens the editor of an inventory, non-inventory or service item as this list's child;
  // false when the open failed (shown) or the kind has no editor.
  bool OpenEditor(int32_t kind, int32_t recId);

  NX_TableCtrl m_grid;
  NX_TableColumns m_columns;
  AP_ItemFinder m_finder;
  NX_EditCtrl m_find;
  NX_Static m_findLabel;
  NX_Static m_newButton;
  NX_ComboBox m_kindBox;
  void* m_context = nullptr;
  AP_PickCallback m_callback = nullptr;
  int32_t m_preselected = -1;
  int32_t m_preselectedKind = 0;
  int32_t m_kind = -1;
  int32_t m_findField = 0;
  int32_t m_findIndex = 0;
  AP_ItemMasks m_masks;
  bool m_columnsLoaded = false;
};

// The text of a column (0 name .. 5 bar code) of the finder's current row; the cost only when
// seeCost.
NX_String AP_ItemCellText(const AP_ItemFinder& finder, int32_t columnId, bool seeCost);

// The list's layout rows.
const NX_LayoutRow* AP_ItemListLayout();

// The item picker slot's factory (AP_SetNewItemPicker).
NX_Frame* AP_NewItemPicker(void* context, AP_PickCallback callback, int32_t listKind,
                           int32_t preselectedKind, int32_t preselectedRecId);

// The editors of inventory (1), non-inventory (3) and service (4) items, made through a slot
// that the editors fill at start-up; null for another kind or while the slot is empty.
using AP_NewItemEditorFunction = NX_FrameSet* (*)(int32_t itemKind);
void AP_SetNewItemEditor(AP_NewItemEditorFunction function);
NX_FrameSet* AP_MakeItemEditor(int32_t itemKind);

// The item creation: asks the kind (a pop-up menu at control 1025 of the frame; an inventory
// item without asking when the frame has none), checks the right to create it ("No
// Permission" otherwise), opens the kind's editor on a new record as the frame's child and
// puts the number, when there is one, into the name edit of its page shown. Answers the kind
// and the new record's id; 0 and 0 when no editor was opened.
AP_NewItemChoice AP_NewItem(NX_Frame* from, const NX_String& number);

// The list's dialog, menu bar and kind texts.
void AP_AddItemListResources(plat::HINSTANCE module);
// Registers the list's screen, the main window's Items tile, the item picker and the item
// creation (start-up).
void AP_RegisterItemScreens();

// The RecId field of an editable item kind's table (1, 3, 4); 0 for another kind.
int32_t AP_ItemRecIdField(int32_t itemKind);

#endif  // NX_BUILD_PDA
