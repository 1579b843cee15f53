// The inventory count screen's dialogs, menu bars and pictures, and its registration with the
// handheld program (its screens and the main window's command 1415).
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_MainFrame.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/transactions/AP_InventoryCountScreen.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"

namespace {

// Id of the fixed captions, which no page looks up or fills.
constexpr int32_t kUnnumbered = -1;
constexpr uint32_t kButtonStyle = plat::BS_PUSHBUTTON | plat::WS_TABSTOP;
// The navigation pictures of the list, enabled and disabled.
constexpr uint32_t kNavigationBitmaps[] = {722, 728, 723, 729, 726, 735, 727, 734};

// Captions start at x 4 and are 50 units wide, so they end at 54, two units before the fields that
// Shown places at 56.
plat::DialogItemTemplate Label(const char* text, int32_t y) {
  return NX_ControlDlu(plat::kStaticClass, kUnnumbered, text, 0, 4, y, 50, 9);
}
// Starts empty: the count page attaches a label to this id in Init and fills it in ShowLine.
plat::DialogItemTemplate Shown(int32_t id, int32_t y) {
  return NX_ControlDlu(plat::kStaticClass, id, "", plat::SS_LEFT, 56, y, 100, 9);
}
plat::DialogItemTemplate Key(int32_t id, const char* text, int32_t x, int32_t y) {
  return NX_ControlDlu(plat::kButtonClass, id, text, kButtonStyle, x, y, 28, 14);
}
// Pictures sit at y 150, below the table, which ends at 18 + 128 = 146.
plat::DialogItemTemplate Picture(int32_t id, int32_t x, uint32_t bitmap) {
  return NX_ControlDlu(plat::kStaticClass, id, "", plat::SS_BITMAP, x, 150, 12, 12, bitmap);
}

// The cell editor, the hidden close button and the focus holder carry no text and take 10 by 10
// units or 1 by 1; the page reaches them through their ids. The bottom row ends at y 163 (149 +
// 14), inside the dialog's height of 166.
void AddListDialog(plat::HINSTANCE module) {
  plat::AddDialogResource(
      module, AP_IDD_INVENTORY_LIST,
      NX_HandheldDialogDlu(
          160, 166,
          {Label("Date:", 4),
           NX_ControlDlu(plat::kDateTimeClass, AP_IDC_INV_DATE, "", plat::WS_TABSTOP, 40, 2, 70,
                         12),
           NX_ControlDlu(plat::kListViewClass, AP_IDC_INV_TABLE, "", plat::LVS_REPORT, 0, 18, 160,
                         128),
           NX_ControlDlu(plat::kEditClass, AP_IDC_INV_CELL_EDIT, "", 0, 0, 0, 10, 10),
           Picture(AP_IDC_INV_LEFT, 2, 722), Picture(AP_IDC_INV_RIGHT, 16, 723),
           Picture(AP_IDC_INV_UP, 30, 726), Picture(AP_IDC_INV_DOWN, 44, 727),
           NX_ControlDlu(plat::kButtonClass, AP_IDC_INV_CLEAR_ALL, "Clear Inventory", kButtonStyle,
                         90, 149, 66, 14),
           NX_ControlDlu(plat::kButtonClass, AP_IDC_INV_HIDDEN_CLOSE, "", 0, 0, 0, 1, 1),
           NX_ControlDlu(plat::kEditClass, AP_IDC_INV_FOCUS, "", 0, 0, 0, 1, 1)}));
}

// The digit keys are appended after the fixed items, and the order of items in a Windows dialog is
// also its tab order.
void AddCountDialog(plat::HINSTANCE module) {
  std::vector<plat::DialogItemTemplate> items = {
      Label("Name:", 4),
      Shown(AP_IDC_INV_NAME, 4),
      Label("Description:", 16),
      Shown(AP_IDC_INV_DESC, 16),
      Label("Bar Code:", 28),
      Shown(AP_IDC_INV_BARCODE, 28),
      Label("Quantity:", 42),
      NX_ControlDlu(plat::kEditClass, AP_IDC_INV_QUANTITY, "",
                    plat::WS_BORDER | plat::WS_TABSTOP | plat::ES_AUTOHSCROLL, 56, 40, 50, 12),
      NX_ControlDlu(plat::kStaticClass, kUnnumbered, "(Default = 1)", 0, 108, 42, 50, 9),
      Key(AP_IDC_INV_LOOKUP, "Lookup", 4, 58),
      Key(AP_IDC_INV_CLEAR, "Clear", 36, 58),
      Key(AP_IDC_INV_PLUS_1, "+1", 4, 76),
      Key(AP_IDC_INV_PLUS_10, "+10", 36, 76),
      Key(AP_IDC_INV_MINUS_10, "-10", 68, 76),
      Key(AP_IDC_INV_MINUS_1, "-1", 100, 76),
      NX_ControlDlu(plat::kButtonClass, AP_IDC_INV_CLOSE_COUNT, "X", kButtonStyle, 146, 0, 12, 12)};
  // The digit keys in three rows of three and the 0 below, as on a telephone.
  static const char* const kDigitTexts[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  // Digit 0 is left out because it has no place in the three by three grid. Digit 5 gives column 4
  // % 3 = 1 and row 4 / 3 = 1, so its key goes to x 36, y 112.
  for (int32_t digit = 1; digit <= 9; ++digit) {
    const int32_t column = (digit - 1) % 3;
    const int32_t row = (digit - 1) / 3;
    items.push_back(
        Key(AP_IDC_INV_DIGITS[digit], kDigitTexts[digit], 4 + 32 * column, 94 + 18 * row));
  }
  // Middle column (4 + 32) and fourth row (94 + 18 * 3 = 148). The key ends at 162, so a dialog
  // 166 high has no room for a fifth row.
  items.push_back(Key(AP_IDC_INV_DIGITS[0], kDigitTexts[0], 36, 148));
  plat::AddDialogResource(module, AP_IDD_INVENTORY_COUNT, NX_HandheldDialogDlu(160, 166, items));
}

// hold keeps the frame set referenced until this function ends, so it is still there when
// ClosePages runs or OpenScreen is handed the pointer.
void OpenInventoryCount(AP_MainFrame& frame) {
  auto* screen = new AP_InventoryCountFrameSet;
  NX_Ptr<NX_FrameSet> hold(screen);
  NX_Status status;
  screen->Open(status, 0);
  // After a failed Open the failure is reported first, and ClosePages gets a status of its own so
  // that it cannot overwrite the reported one.
  if (!frame.ReportStatus(status)) {
    NX_Status ignored;
    screen->ClosePages(ignored);
    return;
  }
  frame.OpenScreen(screen);
}

}  // namespace

void AP_AddInventoryCountResources(plat::HINSTANCE module) {
  AddListDialog(module);
  AddCountDialog(module);
  for (const uint32_t bitmap : kNavigationBitmaps) {
    int32_t width = 0, height = 0;
    // Pictures already in the module are kept; a missing one is added at 12 by 12, the size
    // Picture gives its controls.
    if (!plat::FindBitmapResource(module, bitmap, &width, &height)) {
      plat::AddBitmapResource(module, bitmap, 12, 12);
    }
  }
  // The menu ids are the page's own command ids, so a menu tap is handled in the list page's
  // OnCommand like a button press.
  plat::AddMenuBarResource(module, AP_IDR_INVENTORY_LIST_MENUBAR,
                           {{{static_cast<uint32_t>(AP_IDC_INV_NEW), 0, "New", -1},
                             {static_cast<uint32_t>(AP_IDC_INV_CLOSE_LIST), 0, "Close", -1}}});
  plat::AddMenuBarResource(module, AP_IDR_INVENTORY_COUNT_MENUBAR,
                           {{{static_cast<uint32_t>(AP_IDC_INV_DELETE), 0, "Delete", -1},
                             {static_cast<uint32_t>(AP_IDC_INV_CLOSE_COUNT), 0, "Close", -1}}});
}

void AP_RegisterInventoryCountScreen() {
  NX_ScreenInfo list;
  list.name = "AP_InventoryCountListPage";
  list.dialogId = AP_IDD_INVENTORY_LIST;
  list.menuBarId = AP_IDR_INVENTORY_LIST_MENUBAR;
  list.controls = {
      {AP_IDC_INV_DATE, plat::kDateTimeClass},       {AP_IDC_INV_TABLE, plat::kListViewClass},
      {AP_IDC_INV_CELL_EDIT, plat::kEditClass},      {AP_IDC_INV_LEFT, plat::kStaticClass},
      {AP_IDC_INV_RIGHT, plat::kStaticClass},        {AP_IDC_INV_UP, plat::kStaticClass},
      {AP_IDC_INV_DOWN, plat::kStaticClass},         {AP_IDC_INV_CLEAR_ALL, plat::kButtonClass},
      {AP_IDC_INV_HIDDEN_CLOSE, plat::kButtonClass}, {AP_IDC_INV_FOCUS, plat::kEditClass}};
  list.commands = {AP_IDC_INV_NEW, AP_IDC_INV_CLOSE_LIST, AP_IDC_INV_HIDDEN_CLOSE,
                   AP_IDC_INV_CLEAR_ALL};
  // Taken from the array that AP_AddInventoryCountResources walks, so the registered pictures and
  // the added ones stay in step.
  list.bitmaps.assign(std::begin(kNavigationBitmaps), std::end(kNavigationBitmaps));
  AP_AddScreen(&AP_AddInventoryCountResources, list);

  NX_ScreenInfo count;
  count.name = "AP_InventoryCountPage";
  count.dialogId = AP_IDD_INVENTORY_COUNT;
  count.menuBarId = AP_IDR_INVENTORY_COUNT_MENUBAR;
  count.controls = {{AP_IDC_INV_NAME, plat::kStaticClass},
                    {AP_IDC_INV_DESC, plat::kStaticClass},
                    {AP_IDC_INV_BARCODE, plat::kStaticClass},
                    {AP_IDC_INV_QUANTITY, plat::kEditClass}};
  count.commands = {AP_IDC_INV_DELETE,   AP_IDC_INV_CLOSE_COUNT, AP_IDC_INV_LOOKUP,
                    AP_IDC_INV_CLEAR,    AP_IDC_INV_PLUS_1,      AP_IDC_INV_PLUS_10,
                    AP_IDC_INV_MINUS_10, AP_IDC_INV_MINUS_1};
  // Each digit id is entered twice, as a button control and as a command.
  for (const int32_t digit : AP_IDC_INV_DIGITS) {
    count.controls.push_back({digit, plat::kButtonClass});
    count.commands.push_back(static_cast<uint32_t>(digit));
  }
  // Registered under the list's name too, so a second registration replaces both.
  AP_AddScreen([](plat::HINSTANCE) {}, count);
  AP_AddMainCommand(AP_CMD_INVENTORY_COUNT, &OpenInventoryCount);
}
