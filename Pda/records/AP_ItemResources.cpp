// The dialog, menu bar and kind texts of the Items list, and its registration with the handheld
// program: the screen, the main window's Items tile, the item picker slot and the item
// creation slot.
#include <iterator>
#include <vector>

#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_MainFrame.h"
#include "Pda/core/AP_Pickers.h"
#include "Pda/core/AP_RecordResources.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/core/AP_TxnFrameSet.h"
#include "Pda/records/AP_ItemEditor.h"
#include "Pda/records/AP_ItemList.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_resources.h"

namespace {

using plat::DialogItemTemplate;

// Makes a new browsing list on each tap of the tile, so its starting kind and item come from the
// Control record rather than from an earlier list.
void OpenItems(AP_MainFrame& frame) { frame.OpenScreen(new AP_ItemListFrame); }

}  // namespace

void AP_AddItemListResources(plat::HINSTANCE module) {
  // The top row runs from left to right without overlap: the kind box ends at 110, the label at
  // 136, the find box at 192, New at 218 and X at 238. The grid's height of 237 equals the
  // panel-down height in kLayout, so change both together. The list box for the kind menu sits at
  // New's corner because AskNewItemKind opens the menu from its rectangle.
  std::vector<DialogItemTemplate> items = {
      AP_DialogItem(plat::kComboBoxClass, AP_IDC_ITEMLIST_KIND, "",
           plat::CBS_DROPDOWNLIST | plat::WS_TABSTOP, 0, 2, 110, 80),
      AP_DialogItem(plat::kStaticClass, AP_IDC_ITEMLIST_FIND_LABEL, "Find", 0, 112, 2, 24, 18),
      AP_DialogItem(plat::kEditClass, AP_IDC_ITEMLIST_FIND, "",
           plat::WS_BORDER | plat::WS_TABSTOP | plat::ES_AUTOHSCROLL, 136, 2, 56, 18),
      AP_Picture(AP_IDC_ITEMLIST_NEW, "New", 194, 2, 24, true, true),
      AP_Picture(AP_IDC_ITEMLIST_CLOSE, "X", 220, 2, 18, true, false),
      AP_DialogItem(plat::kListViewClass, AP_IDC_ITEMLIST_GRID, "", plat::LVS_REPORT | plat::WS_TABSTOP, 0,
           24, AP_DIALOG_WIDTH, 237),
      AP_DialogItem(plat::kEditClass, AP_IDC_ITEMLIST_CELL_EDIT, "", 0, 0, 0, 10, 10, true),
      AP_DialogItem(plat::kListBoxClass, AP_IDC_ITEMLIST_NEW_ITEM_MENU, "", 0, 194, 2, 10, 10, true),
  };
  const int32_t navigation[] = {AP_IDC_ITEMLIST_HOME, AP_IDC_ITEMLIST_LEFT, AP_IDC_ITEMLIST_RIGHT,
                                AP_IDC_ITEMLIST_UP, AP_IDC_ITEMLIST_DOWN};
  for (int32_t i = 0; i < 5; ++i) {
    // The five controls are 12 wide and start at 4, 18, 32, 46 and 60. Home is plain text, the
    // other four are bitmaps. SS_NOTIFY is needed because a static control otherwise sends its
    // parent no taps.
    DialogItemTemplate picture =
        AP_DialogItem(plat::kStaticClass, navigation[i], i == 0 ? "Home" : "",
             (i == 0 ? 0U : plat::SS_BITMAP) | plat::SS_NOTIFY, 4 + 14 * i, 250, 12, 12, i != 0);
    // Takes every second entry of the bitmap table: controls 1 to 4 use entries 0, 2, 4 and 6.
    picture.image = i == 0 ? 0 : AP_GRID_NAVIGATION_BITMAPS[2 * (i - 1)];
    items.push_back(picture);
  }
  plat::AddDialogResource(module, AP_IDD_ITEM_LIST,
                          NX_HandheldDialog(AP_DIALOG_WIDTH, AP_DIALOG_HEIGHT, std::move(items)));
  AP_AddGridNavigationBitmaps(module);
  // The menu bar reuses the ids of the New and X pictures, so OnCommand handles both ways in with
  // the same cases.
  AP_AddListMenuBar(module, AP_IDR_ITEM_LIST_MENUBAR, AP_IDC_ITEMLIST_NEW, AP_IDC_ITEMLIST_CLOSE);
  // The number after each colon becomes the entry's data, which Init and OnKindChanged compare
  // with m_kind, so it has to agree with the kinds used in the list's tables. "All" isn't here
  // because Init adds it itself, with 0.
  plat::AddStringResource(module, AP_IDS_ITEM_KINDS,
                          "Inventory Item:1\nAssembly Item:2\nNon Inventory Item:3\n"
                          "Service Item:4\nItem Group:5\nItem Other Charge:6\nItem Payment:7\n"
                          "Item Sales Tax:8\nItem Sales Tax Group:9\nItem Subtotal:10\n"
                          "Item Discount:11\n");
}

void AP_RegisterItemScreens() {
  NX_ScreenInfo list;
  list.name = "AP_ItemListFrame";
  list.dialogId = AP_IDD_ITEM_LIST;
  list.menuBarId = AP_IDR_ITEM_LIST_MENUBAR;
  // Has to name the same thirteen controls, with the same classes, as the dialog built above.
  list.controls = {{AP_IDC_ITEMLIST_KIND, plat::kComboBoxClass},
                   {AP_IDC_ITEMLIST_FIND_LABEL, plat::kStaticClass},
                   {AP_IDC_ITEMLIST_FIND, plat::kEditClass},
                   {AP_IDC_ITEMLIST_GRID, plat::kListViewClass},
                   {AP_IDC_ITEMLIST_CELL_EDIT, plat::kEditClass},
                   {AP_IDC_ITEMLIST_NEW_ITEM_MENU, plat::kListBoxClass},
                   {AP_IDC_ITEMLIST_NEW, plat::kStaticClass},
                   {AP_IDC_ITEMLIST_CLOSE, plat::kStaticClass},
                   {AP_IDC_ITEMLIST_HOME, plat::kStaticClass},
                   {AP_IDC_ITEMLIST_LEFT, plat::kStaticClass},
                   {AP_IDC_ITEMLIST_RIGHT, plat::kStaticClass},
                   {AP_IDC_ITEMLIST_UP, plat::kStaticClass},
                   {AP_IDC_ITEMLIST_DOWN, plat::kStaticClass}};
  // These are the five ids that OnCommand handles itself. The arrow controls are left out, as Init
  // gives them to the grid.
  list.commands = {AP_IDC_ITEMLIST_FIND, AP_IDC_ITEMLIST_NEW, AP_IDC_ITEMLIST_CLOSE,
                   AP_IDC_ITEMLIST_KIND, AP_IDC_ITEMLIST_HOME};
  list.layout = AP_ItemListLayout();
  list.bitmaps.assign(std::begin(AP_GRID_NAVIGATION_BITMAPS), std::end(AP_GRID_NAVIGATION_BITMAPS));
  list.strings = {AP_IDS_ITEM_KINDS};
  AP_AddScreen(&AP_AddItemListResources, list);
  AP_AddMainCommand(AP_CMD_ITEMS, &OpenItems);
  // Through these two slots other pages can pick or create items without knowing this list's
  // class.
  AP_SetNewItemPicker(&AP_NewItemPicker);
  AP_SetCreateNewItem(&AP_NewItem);
  AP_RegisterItemEditors();
}
