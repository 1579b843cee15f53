// The dialog, menu bar and kind texts of the Items list, and its registration with the handheld
// program: the screen, the main window's Items tile, the item picker slot and the item
// creation slot.
#include <iterator>
#include <vector>

#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_MainFrame.h"
#include "Pda/core/AP_Pickers.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/core/AP_TxnFrameSet.h"
#include "Pda/records/AP_ItemEditor.h"
#include "Pda/records/AP_ItemList.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_resources.h"

namespace {

using plat::DialogItemTemplate;

constexpr int32_t kWidth = 240;
constexpr int32_t kHeight = 268;
// The navigation pictures of the grid, enabled and disabled.
constexpr uint32_t kNavigationBitmaps[] = {722, 728, 723, 729, 726, 735, 727, 734};

DialogItemTemplate Item(const char* className, int32_t id, const char* text, uint32_t style,
                        int32_t x, int32_t y, int32_t cx, int32_t cy, bool hidden = false) {
  DialogItemTemplate item = NX_Control(className, id, text, style, x, y, cx, cy);
  item.hidden = hidden;
  return item;
}

// A picture that answers taps with its command (a text stands for its bitmap).
DialogItemTemplate Picture(int32_t id, const char* text, int32_t x, int32_t y, int32_t cx,
                           bool hidden) {
  return Item(plat::kStaticClass, id, text, plat::SS_CENTER | plat::SS_NOTIFY, x, y, cx, 18,
              hidden);
}

void OpenItems(AP_MainFrame& frame) { frame.OpenScreen(new AP_ItemListFrame); }

}  // namespace

void AP_AddItemListResources(plat::HINSTANCE module) {
  std::vector<DialogItemTemplate> items = {
      Item(plat::kComboBoxClass, AP_IDC_ITEMLIST_KIND, "",
           plat::CBS_DROPDOWNLIST | plat::WS_TABSTOP, 0, 2, 110, 80),
      Item(plat::kStaticClass, AP_IDC_ITEMLIST_FIND_LABEL, "Find", 0, 112, 2, 24, 18),
      Item(plat::kEditClass, AP_IDC_ITEMLIST_FIND, "",
           plat::WS_BORDER | plat::WS_TABSTOP | plat::ES_AUTOHSCROLL, 136, 2, 56, 18),
      Picture(AP_IDC_ITEMLIST_NEW, "New", 194, 2, 24, true),
      Picture(AP_IDC_ITEMLIST_CLOSE, "X", 220, 2, 18, false),
      Item(plat::kListViewClass, AP_IDC_ITEMLIST_GRID, "", plat::LVS_REPORT | plat::WS_TABSTOP, 0,
           24, kWidth, 237),
      Item(plat::kEditClass, AP_IDC_ITEMLIST_CELL_EDIT, "", 0, 0, 0, 10, 10, true),
      Item(plat::kListBoxClass, AP_IDC_ITEMLIST_NEW_ITEM_MENU, "", 0, 194, 2, 10, 10, true),
  };
  const int32_t navigation[] = {AP_IDC_ITEMLIST_HOME, AP_IDC_ITEMLIST_LEFT, AP_IDC_ITEMLIST_RIGHT,
                                AP_IDC_ITEMLIST_UP, AP_IDC_ITEMLIST_DOWN};
  for (int32_t i = 0; i < 5; ++i) {
    DialogItemTemplate picture =
        Item(plat::kStaticClass, navigation[i], i == 0 ? "Home" : "",
             (i == 0 ? 0U : plat::SS_BITMAP) | plat::SS_NOTIFY, 4 + 14 * i, 250, 12, 12, i != 0);
    picture.image = i == 0 ? 0 : kNavigationBitmaps[2 * (i - 1)];
    items.push_back(picture);
  }
  plat::AddDialogResource(module, AP_IDD_ITEM_LIST,
                          NX_HandheldDialog(kWidth, kHeight, std::move(items)));
  for (const uint32_t bitmap : kNavigationBitmaps) {
    int32_t width = 0, height = 0;
    if (!plat::FindBitmapResource(module, bitmap, &width, &height)) {
      plat::AddBitmapResource(module, bitmap, 12, 12);
    }
  }
  plat::AddMenuResource(module, AP_IDR_ITEM_LIST_MENUBAR,
                        {{"File",
                          0,
                          0,
                          {{"New", static_cast<uint32_t>(AP_IDC_ITEMLIST_NEW), 0, {}},
                           {"Close", static_cast<uint32_t>(AP_IDC_ITEMLIST_CLOSE), 0, {}}}}});
  plat::AddMenuBarResource(module, AP_IDR_ITEM_LIST_MENUBAR, {{{0, 0, "File", 0}}});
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
  list.commands = {AP_IDC_ITEMLIST_FIND, AP_IDC_ITEMLIST_NEW, AP_IDC_ITEMLIST_CLOSE,
                   AP_IDC_ITEMLIST_KIND, AP_IDC_ITEMLIST_HOME};
  list.layout = AP_ItemListLayout();
  list.bitmaps.assign(std::begin(kNavigationBitmaps), std::end(kNavigationBitmaps));
  list.strings = {AP_IDS_ITEM_KINDS};
  AP_AddScreen(&AP_AddItemListResources, list);
  AP_AddMainCommand(AP_CMD_ITEMS, &OpenItems);
  AP_SetNewItemPicker(&AP_NewItemPicker);
  AP_SetCreateNewItem(&AP_NewItem);
  AP_RegisterItemEditors();
}
