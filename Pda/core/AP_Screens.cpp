/*
 * Builds the dialogs, menus, strings and bitmaps of the main window and the About screen in a
 * module, and keeps a list of screens with the control, command and string ids expected of each.
 * Two function-local statics hold the shared state: the registered adders and the screen entries,
 * which start with the two core screens. AP_AddResources runs the core builders and then the
 * adders registered so far, so a screen must be registered before that call to get its resources
 * into the module. The tile table feeds both the main dialog and its entry, which keeps the two in
 * step.
 */
#include "Pda/core/AP_Screens.h"

#include "Pda/core/AP_AboutFrame.h"
#include "Pda/core/AP_MainFrame.h"
#include "platform/win/plat_controls.h"

namespace {

using plat::DialogItemTemplate;

// A static control tells its parent about taps only with SS_NOTIFY; without it the tiles would be
// mere pictures.
constexpr uint32_t kTile = plat::SS_BITMAP | plat::SS_NOTIFY;
// Shared by controls that need no id of their own, such as captions and the group box; the screen
// entries leave them out.
constexpr int32_t kUnnumbered = -1;

// The main window's tiles: control id, bitmap and rectangle in dialog units.
struct Tile {
  // Serves as the control's id and as the command a tap sends.
  int32_t id;
  uint32_t bitmap;
  int32_t x, y, width, height;
};
// The order here is also the order of the dialog's items and of the entry's controls and commands.
constexpr Tile kMainTiles[] = {
    {1027, 1027, 5, 0, 67, 31},     // customers
    {1345, 764, 72, 0, 67, 25},     // vendors
    {1524, 765, 5, 23, 67, 25},     // estimates
    {1597, 766, 72, 23, 67, 25},    // purchase orders
    {1427, 767, 5, 46, 67, 25},     // invoices
    {1094, 768, 72, 46, 67, 25},    // items
    {1693, 769, 5, 69, 67, 30},     // credit memos
    {1415, 770, 72, 69, 67, 30},    // inventory count
    {40119, 940, 5, 91, 67, 25},    // payments
    {40098, 941, 72, 91, 20, 20},   // sync
    {40003, 762, 5, 114, 147, 43},  // about
};

// The About screen's bitmaps: header strip, title picture, close picture.
constexpr uint32_t kAboutHeaderBitmap = 838;
constexpr uint32_t kAboutTitleBitmap = 907;
constexpr uint32_t kAboutCloseBitmap = 846;

void AddMainWindow(plat::HINSTANCE module) {
  std::vector<DialogItemTemplate> items;
  for (const Tile& tile : kMainTiles) {
    items.push_back(NX_ControlDlu(plat::kStaticClass, tile.id, "", kTile, tile.x, tile.y,
                                  tile.width, tile.height, tile.bitmap));
    // The template takes dialog units but a bitmap needs pixels. The call answers a rectangle at
    // the tile's place, so the size is the difference of its edges.
    const plat::RECT pixels = NX_DialogUnitsToPixels(tile.x, tile.y, tile.width, tile.height);
    plat::AddBitmapResource(module, tile.bitmap, pixels.right - pixels.left,
                            pixels.bottom - pixels.top);
  }
  // The move empties the item list, so this has to follow the loop.
  plat::AddDialogResource(module, AP_IDD_MAIN, NX_HandheldDialogDlu(146, 153, std::move(items)));
  plat::AddStringResource(module, AP_IDS_MAIN_FILE, "File");
  plat::AddMenuResource(module, AP_IDR_MAIN_MENUBAR,
                        {{"File",
                          0,
                          0,
                          {{"About", AP_CMD_ABOUT, 0, {}},
                           {"PrintBoy...", AP_CMD_PRINTER_SETUP, 0, {}},
                           {"Exit", AP_CMD_EXIT, 0, {}}}}});
  // The menu bar goes in under the same id as the menu above and names the string added before as
  // its caption.
  plat::AddMenuBarResource(module, AP_IDR_MAIN_MENUBAR,
                           {{{AP_ID_MAIN_FILE, AP_IDS_MAIN_FILE, "", 0}}});
}

// The default width of 74 lets a caption at x 4 end at 78, just short of the value column at 80.
DialogItemTemplate Label(int32_t id, const char* text, int32_t x, int32_t y, int32_t width = 74) {
  return NX_ControlDlu(plat::kStaticClass, id, text, 0, x, y, width, 8);
}

void AddAboutScreen(plat::HINSTANCE module) {
  plat::AddDialogResource(
      module, AP_IDD_ABOUT,
      NX_HandheldDialogDlu(
          160, 166,
          {NX_ControlDlu(plat::kStaticClass, AP_IDC_ABOUT_HEADER, "", kTile, 0, 0, 160, 14,
                         kAboutHeaderBitmap),
           NX_ControlDlu(plat::kStaticClass, kUnnumbered, "", plat::SS_BITMAP, 2, 3, 60, 9,
                         kAboutTitleBitmap),
           NX_ControlDlu(plat::kStaticClass, AP_IDC_ABOUT_CLOSE, "", kTile, 146, 2, 11, 10,
                         kAboutCloseBitmap),
           Label(kUnnumbered, "Version:", 4, 16), Label(AP_IDC_ABOUT_VERSION, "", 80, 16),
           Label(kUnnumbered, "Created:", 4, 25), Label(AP_IDC_ABOUT_CREATED, "", 80, 25),
           Label(kUnnumbered, "Last Sync:", 4, 34), Label(AP_IDC_ABOUT_LAST_SYNC, "", 80, 34),
           Label(kUnnumbered, "QuickBooks File:", 4, 85),
           Label(AP_IDC_ABOUT_COMPANY, "", 4, 93, 150),
           NX_ControlDlu(plat::kButtonClass, kUnnumbered, "", plat::BS_GROUPBOX, 4, 113, 150, 49),
           NX_ControlDlu(plat::kButtonClass, AP_IDC_ABOUT_CHECK_DB, "Check DB",
                         plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 91, 141, 50, 14)}));
  // These pixel sizes are written out, not computed like the tiles', so they must be changed along
  // with the controls above. They fit 1.5 pixels per unit across and 1.625 down, fractions
  // dropped: the 11 by 10 close picture gives 16.5 and 16.25, hence 16 by 16.
  plat::AddBitmapResource(module, kAboutHeaderBitmap, 240, 22);
  plat::AddBitmapResource(module, kAboutTitleBitmap, 90, 14);
  plat::AddBitmapResource(module, kAboutCloseBitmap, 16, 16);
  plat::AddStringResource(module, AP_IDS_ABOUT_FILE, "File");
  // Close carries the close picture's control id, so the menu and the picture send the same
  // command.
  plat::AddMenuResource(
      module, AP_IDR_ABOUT_MENUBAR,
      {{"File", 0, 0, {{"Close", static_cast<uint32_t>(AP_IDC_ABOUT_CLOSE), 0, {}}}}});
  plat::AddMenuBarResource(module, AP_IDR_ABOUT_MENUBAR,
                           {{{AP_ID_ABOUT_FILE, AP_IDS_ABOUT_FILE, "", 0}}});
}

// The screens of the libraries above the core: their resources' adders, in registration order.
std::vector<void (*)(plat::HINSTANCE)>& AddedResources() {
  // Constructed on first use, so a registration that runs during static initialisation still finds
  // it ready.
  static std::vector<void (*)(plat::HINSTANCE)> adders;
  return adders;
}

std::vector<NX_ScreenInfo>& Screens() {
  // The initialiser runs once, on the first call; later calls answer the same vector with whatever
  // was registered since.
  static std::vector<NX_ScreenInfo> screens = [] {
    NX_ScreenInfo main;
    main.name = "AP_MainFrame";
    main.dialogId = AP_IDD_MAIN;
    main.menuBarId = AP_IDR_MAIN_MENUBAR;
    for (const Tile& tile : kMainTiles) {
      main.controls.push_back({tile.id, plat::kStaticClass});
      main.commands.push_back(static_cast<uint32_t>(tile.id));
    }
    main.commands.push_back(AP_CMD_EXIT);
    main.commands.push_back(AP_CMD_PRINTER_SETUP);
    main.strings = {AP_IDS_MAIN_FILE};

    NX_ScreenInfo about;
    about.name = "AP_AboutFrame";
    about.dialogId = AP_IDD_ABOUT;
    about.menuBarId = AP_IDR_ABOUT_MENUBAR;
    about.controls = {
        {AP_IDC_ABOUT_HEADER, plat::kStaticClass},    {AP_IDC_ABOUT_CLOSE, plat::kStaticClass},
        {AP_IDC_ABOUT_VERSION, plat::kStaticClass},   {AP_IDC_ABOUT_CREATED, plat::kStaticClass},
        {AP_IDC_ABOUT_LAST_SYNC, plat::kStaticClass}, {AP_IDC_ABOUT_COMPANY, plat::kStaticClass},
        {AP_IDC_ABOUT_CHECK_DB, plat::kButtonClass}};
    // Just the controls that can be tapped; the menu's Close needs no entry because it shares the
    // close picture's id.
    about.commands = {AP_IDC_ABOUT_HEADER, AP_IDC_ABOUT_CLOSE, AP_IDC_ABOUT_CHECK_DB};
    about.strings = {AP_IDS_ABOUT_FILE};
    return std::vector<NX_ScreenInfo>{main, about};
  }();
  return screens;
}

}  // namespace

void AP_AddResources(plat::HINSTANCE module) {
  AddMainWindow(module);
  AddAboutScreen(module);
  for (void (*add)(plat::HINSTANCE) : AddedResources()) add(module);
  plat::AddIconResource(module, 101);
}

// Answers the live vector, not a copy. A later AP_AddScreen may move its elements, so keep no
// pointer to an entry across a registration.
const std::vector<NX_ScreenInfo>& AP_Screens() {
  return Screens();
}

void AP_AddScreen(void (*addResources)(plat::HINSTANCE module), const NX_ScreenInfo& info) {
  std::vector<NX_ScreenInfo>& screens = Screens();
  for (NX_ScreenInfo& screen : screens) {
    // For a known name just the entry is replaced, in its old position. The adder list stays as it
    // is, so the screen's resources are not added twice to one module.
    if (screen.name == info.name) {
      screen = info;
      return;
    }
  }
  screens.push_back(info);
  AddedResources().push_back(addResources);
}
