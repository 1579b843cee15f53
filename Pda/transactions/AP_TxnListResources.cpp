// The dialogs, menus and menu bars of the five transaction lists, and their registration with
// the handheld program: the screens and the main window's tiles.
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_MainFrame.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/transactions/AP_TxnList.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_resources.h"

namespace {

using plat::DialogItemTemplate;

// Given to the title, the one control no code looks up; it is therefore missing from the controls
// that AP_RegisterTxnListScreens lists.
constexpr int32_t kUnnumbered = -1;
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

// Builds one list's dialog from its AP_TxnListInfo, then a File menu and the menu bar that opens
// it. Every id comes from the info, so the same code serves all five lists.
void AddList(plat::HINSTANCE module, const AP_TxnListInfo& info) {
  const auto picture = [](int32_t id, const char* text, int32_t x, int32_t cx, bool hidden) {
    return Item(plat::kStaticClass, id, text, plat::SS_CENTER | plat::SS_NOTIFY, x, 2, cx, 18,
                hidden);
  };
  // The list covers y 24 to 261, and the arrows added below start at 250, over its lower edge;
  // they begin hidden. A list flagged listShownByLayout also begins hidden, as does the cell edit.
  std::vector<DialogItemTemplate> items = {
      Item(plat::kStaticClass, kUnnumbered, info.title, 0, 0, 0, 80, 20),
      Item(plat::kStaticClass, info.lookForLabelId, "Look For", 0, 82, 2, 40, 18),
      Item(plat::kEditClass, info.lookForId, "",
           plat::WS_BORDER | plat::WS_TABSTOP | plat::ES_AUTOHSCROLL, 124, 2, 68, 18),
      picture(info.newId, "New", 194, 24, true),
      picture(info.closeId, "X", 220, 18, false),
      Item(plat::kListViewClass, info.listId, "", plat::LVS_REPORT | plat::WS_TABSTOP, 0, 24,
           kWidth, 237, info.listShownByLayout),
      Item(plat::kEditClass, info.cellEditId, "", 0, 0, 0, 10, 10, true),
  };
  // This order must match the picture pairs in kNavigationBitmaps, because both are read with the
  // same index.
  const int32_t navigation[] = {info.leftId, info.rightId, info.upId, info.downId};
  for (int32_t i = 0; i < 4; ++i) {
    DialogItemTemplate arrow = Item(plat::kStaticClass, navigation[i], "",
                                    plat::SS_BITMAP | plat::SS_NOTIFY, 4 + 14 * i, 250, 12, 12,
                                    true);
    // Each arrow owns two entries, and 2 * i takes the first of them: 722, 723, 726 and 727 for
    // left, right, up and down.
    arrow.image = kNavigationBitmaps[2 * i];
    items.push_back(arrow);
  }
  plat::AddDialogResource(module, info.dialogId,
                          NX_HandheldDialog(kWidth, kHeight, std::move(items)));
  // The menu and the menu bar share one id, and the menu items carry the ids of the New and X
  // pictures, so a menu choice and a tap arrive as the same command.
  plat::AddMenuResource(module, info.menuBarId,
                        {{"File",
                          0,
                          0,
                          {{"New", static_cast<uint32_t>(info.newId), 0, {}},
                           {"Close", static_cast<uint32_t>(info.closeId), 0, {}}}}});
  plat::AddMenuBarResource(module, info.menuBarId, {{{0, 0, "File", 0}}});
}

// The type is a template argument so that each list gets a plain function without captures, whose
// address AP_AddMainCommand can take.
template <AP_TxnType Type>
void OpenList(AP_MainFrame& frame) {
  frame.OpenScreen(AP_NewTxnList(Type));
}

}  // namespace

void AP_AddTxnListResources(plat::HINSTANCE module) {
  for (int i = 0; i < kTxnListCount; ++i) AddList(module, *AP_TxnListInfos()[i]);
  // Pictures the module already holds are kept; an absent one is added at 12 by 12, the size of
  // the arrow controls. The measured width and height are not used further.
  for (const uint32_t bitmap : kNavigationBitmaps) {
    int32_t width = 0, height = 0;
    if (!plat::FindBitmapResource(module, bitmap, &width, &height)) {
      plat::AddBitmapResource(module, bitmap, 12, 12);
    }
  }
}

void AP_RegisterTxnListScreens() {
  // Index i pairs a name with AP_TxnListInfos()[i], so the names must keep the order of that
  // array.
  static const char* const kNames[kTxnListCount] = {
      "AP_CreditMemoListFrame", "AP_EstimateListFrame", "AP_InvoiceListFrame",
      "AP_PurchaseOrderListFrame", "AP_PaymentListFrame"};
  for (int i = 0; i < kTxnListCount; ++i) {
    const AP_TxnListInfo& info = *AP_TxnListInfos()[i];
    NX_ScreenInfo screen;
    screen.name = kNames[i];
    screen.dialogId = info.dialogId;
    screen.menuBarId = info.menuBarId;
    screen.controls = {{info.lookForId, plat::kEditClass},   {info.lookForLabelId, plat::kStaticClass},
                       {info.listId, plat::kListViewClass},  {info.cellEditId, plat::kEditClass},
                       {info.newId, plat::kStaticClass},     {info.closeId, plat::kStaticClass},
                       {info.leftId, plat::kStaticClass},    {info.rightId, plat::kStaticClass},
                       {info.upId, plat::kStaticClass},      {info.downId, plat::kStaticClass}};
    // Only controls whose notifications the screen handles as commands belong here; the label, the
    // list and the cell edit are registered as controls alone.
    for (const int32_t command : {info.lookForId, info.newId, info.closeId, info.leftId,
                                  info.rightId, info.upId, info.downId}) {
      screen.commands.push_back(static_cast<uint32_t>(command));
    }
    screen.layout = AP_TxnListLayout(info);
    screen.bitmaps.assign(std::begin(kNavigationBitmaps), std::end(kNavigationBitmaps));
    // The first screen brings the resources of all five.
    AP_AddScreen(i == 0 ? &AP_AddTxnListResources : +[](plat::HINSTANCE) {}, screen);
  }
  AP_AddMainCommand(1693, &OpenList<AP_TxnType::CreditMemo>);
  AP_AddMainCommand(1524, &OpenList<AP_TxnType::Estimate>);
  AP_AddMainCommand(1427, &OpenList<AP_TxnType::Invoice>);
  AP_AddMainCommand(1597, &OpenList<AP_TxnType::PurchaseOrder>);
  AP_AddMainCommand(40119, &OpenList<AP_TxnType::Payment>);
}
