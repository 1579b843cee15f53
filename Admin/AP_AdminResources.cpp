/*
 * Builds the program's dialogs, pictures, icons, texts and tray menu in code and registers them
 * with the platform layer under their ids. Small helpers make the single controls, one builder per
 * dialog puts them together, and AP_AddAdminResources hands the results over, calling the pages
 * that define their own resources in between. AP_AdminDialogs separately describes the same
 * dialogs: which control ids of which window class, and which icons, bitmaps, strings and menus
 * belong to each. Nothing ties the two together but the shared ids, so a control added to a
 * builder needs its entry in the description as well.
 */
#include "Admin/AP_AdminResources.h"

#include "Admin/AP_AdminEdition.h"
#include "Admin/AP_CompanyItemsPage.h"
#include "Admin/AP_ConflictsPage.h"
#include "Admin/AP_HelpPage.h"
#include "Admin/AP_ServerPage.h"
#include "Admin/AP_UserPage.h"
#include "NX_Common_V1/NX_Resources.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_win_messages.h"

namespace {

using plat::DialogItemTemplate;
using plat::DialogTemplate;

// The id of controls that code has no need to look up, such as labels and most group boxes.
// Several controls of one dialog share it, so it cannot identify any of them, and AP_AdminDialogs
// leaves them out.
constexpr int32_t kUnnumbered = -1;
// The main window's dialog and the pages inside its tab control, in pixels; a page sits at
// (10, 30) of the window.
constexpr int32_t kMainWidth = 640;
constexpr int32_t kMainHeight = 480;
// A page of 620 by 440 placed at (10, 30) ends at 630 and 470, which leaves 10 pixels to the right
// and bottom edges of the 640 by 480 window.
constexpr int32_t kPageWidth = 620;
constexpr int32_t kPageHeight = 440;
// AP_AdminDialogs pairs this array by index with its list of page names, so both must keep the
// same order and length.
constexpr uint16_t kPageDialogs[] = {AP_IDD_COMPANY_PAGE, AP_IDD_USER_PAGE,
                                     AP_IDD_CONFLICTS_PAGE, AP_IDD_STATUS_PAGE,
                                     AP_IDD_SERVER_PAGE,  AP_IDD_HELP_PAGE};

// A dialog that lives inside another window (the main window's frame, a tab page).
DialogTemplate ChildDialog(int32_t width, int32_t height, std::vector<DialogItemTemplate> items) {
  // DS_CONTROL makes the dialog behave as part of its parent, so the Tab key can move into its
  // controls. There is no caption or border, because the surrounding window supplies them.
  DialogTemplate dialog;
  dialog.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::DS_CONTROL;
  dialog.cx = width;
  dialog.cy = height;
  dialog.items = std::move(items);
  return dialog;
}

// The one dialog here that is a window of its own, with a caption, so it does not go through
// ChildDialog. The two text lines and the bar have ids because their content changes while work
// runs. The bar ends at 230, and Cancel takes 240 to 290 of the 300 pixels.
DialogTemplate ProgressDialog() {
  DialogTemplate dialog;
  dialog.caption = "Progress";
  dialog.style = plat::WS_POPUP | plat::WS_CAPTION;
  dialog.cx = 300;
  dialog.cy = 80;
  dialog.items = {
      NX_Control(plat::kStaticClass, kUnnumbered, "", plat::SS_ICON, 10, 10, 32, 32,
           AP_IDI_ADMIN_LARGE),
      NX_Control(plat::kStaticClass, AP_IDC_PROGRESS_LINE1, "", 0, 50, 10, 240, 14),
      NX_Control(plat::kStaticClass, AP_IDC_PROGRESS_LINE2, "", 0, 50, 28, 240, 14),
      NX_Control(plat::kProgressClass, AP_IDC_PROGRESS_BAR, "", 0, 50, 50, 180, 14),
      NX_Control(plat::kButtonClass, AP_IDC_PROGRESS_CANCEL, "Cancel",
           plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 240, 48, 50, 18),
  };
  return dialog;
}

// Page 150: the scheduled events in their group, the current action's group with its bar, and
// the buttons.
DialogTemplate StatusPage() {
  // The "Current Action" group box has an id, unlike "Scheduled Events", so code can reach it.
  // Each inner control is inset from its frame: the list runs from 20 to 600 inside a group from
  // 10 to 610.
  return ChildDialog(
      kPageWidth, kPageHeight,
      {NX_Control(plat::kButtonClass, kUnnumbered, "Scheduled Events", plat::BS_GROUPBOX, 10, 10,
                  600, 250),
       NX_Control(plat::kListViewClass, AP_IDC_STATUS_EVENTS, "",
                  plat::LVS_REPORT | plat::WS_TABSTOP, 20, 30, 580, 220),
       NX_Control(plat::kButtonClass, AP_IDC_STATUS_ACTION, "Current Action", plat::BS_GROUPBOX,
                  10, 270, 600, 80),
       NX_Control(plat::kProgressClass, AP_IDC_STATUS_BAR, "", 0, 20, 300, 580, 20),
       NX_Control(plat::kButtonClass, AP_IDC_STATUS_STOP, "Stop",
                  plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 420, 400, 90, 24),
       NX_Control(plat::kButtonClass, AP_IDC_STATUS_CLOSE, "Close",
                  plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 520, 400, 90, 24)});
}

// The sub-pages sit inside the Company page's sub-tab control.
constexpr int32_t kSubPageWidth = 580;
// The sub-tab control on the Company page is 600 by 350, so a sub-page of 580 by 300 leaves 20
// pixels of width and 50 of height for its border and the row of tabs.
constexpr int32_t kSubPageHeight = 300;

// The height is fixed at 24 and the width is 90 unless given. Buttons at x 420 and 520 therefore
// stand 10 pixels apart, as 420 + 90 is 510.
DialogItemTemplate Button(int32_t id, const char* caption, int32_t x, int32_t y, int32_t width = 90) {
  return NX_Control(plat::kButtonClass, id, caption, plat::BS_PUSHBUTTON | plat::WS_TABSTOP, x, y,
                    width, 24);
}

// A group box is a window of the Button class in Windows, hence kButtonClass. It is just a frame,
// so it gets no tab stop and no id.
DialogItemTemplate Group(const char* caption, int32_t x, int32_t y, int32_t width, int32_t height) {
  return NX_Control(plat::kButtonClass, kUnnumbered, caption, plat::BS_GROUPBOX, x, y, width,
                    height);
}

// BS_AUTORADIOBUTTON makes Windows clear the other radio buttons of the same group when one is
// chosen. No WS_GROUP is set here, so the radio buttons of a sub-page are not split into separate
// sets.
DialogItemTemplate Radio(int32_t id, const char* caption, int32_t x, int32_t y) {
  return NX_Control(plat::kButtonClass, id, caption, plat::BS_AUTORADIOBUTTON | plat::WS_TABSTOP,
                    x, y, 160, 20);
}

// Page 160: the company combo with Add and Remove, the sub-tab control, and the buttons below.
DialogTemplate CompanyPage() {
  // The top row is packed to end level with the tab control: the combo ends at 375, Add runs from
  // 385 to 455, Remove from 460 to 530 and Batch from 535 to 610, which is also 10 + 600.
  // CBS_DROPDOWNLIST lets the user pick a company but not type one.
  return ChildDialog(
      kPageWidth, kPageHeight,
      {NX_Control(plat::kStaticClass, kUnnumbered, "Company:", 0, 10, 14, 60, 16),
       NX_Control(plat::kComboBoxClass, AP_IDC_COMPANY_COMBO, "",
                  plat::CBS_DROPDOWNLIST | plat::WS_TABSTOP, 75, 10, 300, 24),
       Button(AP_IDC_COMPANY_ADD, "Add", 385, 8, 70), Button(AP_IDC_COMPANY_REMOVE, "Remove", 460, 8, 70),
       Button(AP_IDC_COMPANY_BATCH, "Batch", 535, 8, 75),
       NX_Control(plat::kTabControlClass, AP_IDC_COMPANY_TABS, "Tab1", plat::WS_TABSTOP, 10, 40,
                  600, 350),
       Button(AP_IDC_COMPANY_DB_CHECK, "Db Check...", 10, 400),
       Button(AP_IDC_COMPANY_APPLY, "Apply", 320, 400), Button(AP_IDC_COMPANY_CANCEL, "Cancel", 420, 400),
       Button(AP_IDC_COMPANY_CLOSE, "Close", 520, 400)});
}

// Sub-page 130: the company's address and its company file.
DialogTemplate DetailsPage() {
  // Neither field can be typed into. The address is read-only, so its text can still be selected
  // and copied; the path is disabled and cannot take the focus.
  return ChildDialog(
      kSubPageWidth, kSubPageHeight,
      {Group("Company Address", 10, 10, 560, 170),
       NX_Control(plat::kEditClass, AP_IDC_DETAILS_ADDRESS, "",
                  plat::ES_MULTILINE | plat::ES_READONLY, 20, 30, 540, 140),
       Group("Pathname", 10, 190, 560, 60),
       NX_Control(plat::kEditClass, AP_IDC_DETAILS_PATH, "", plat::WS_DISABLED, 20, 212, 540, 24)});
}

// Sub-page 168: the method, its timer settings, its picture and description, Commit Changes.
DialogTemplate SyncMethodPage() {
  // The two combos are indented to x 40 below "Timer Initiated", to which they belong. The picture
  // starts as the PDA one; it and the description have ids so that the page can change them with
  // the chosen method. The picture control is 60 by 50, the size at which the bitmaps are
  // registered.
  return ChildDialog(
      kSubPageWidth, kSubPageHeight,
      {Group("Sync Method", 10, 10, 250, 190), Radio(AP_IDC_METHOD_PDA, "PDA Initiated", 20, 30),
       Radio(AP_IDC_METHOD_TIMER, "Timer Initiated", 20, 55),
       NX_Control(plat::kComboBoxClass, AP_IDC_METHOD_FREQUENCY, "",
                  plat::CBS_DROPDOWNLIST | plat::WS_TABSTOP, 40, 80, 100, 24),
       NX_Control(plat::kComboBoxClass, AP_IDC_METHOD_INTERVAL, "",
                  plat::CBS_DROPDOWNLIST | plat::WS_TABSTOP, 145, 80, 105, 24),
       Radio(AP_IDC_METHOD_MANUAL, "Manual", 20, 110),
       NX_Control(plat::kStaticClass, AP_IDC_METHOD_PICTURE, "", plat::SS_BITMAP, 20, 140, 60, 50,
                  AP_IDB_METHOD_PDA),
       Group("Description", 270, 10, 300, 190),
       NX_Control(plat::kStaticClass, AP_IDC_METHOD_DESCRIPTION, "", 0, 280, 30, 280, 160),
       Button(AP_IDC_METHOD_COMMIT, "Commit Changes", 10, 220, 130),
       NX_Control(plat::kButtonClass, AP_IDC_METHOD_FULL_REFRESH, "Force full refresh",
                  plat::BS_AUTOCHECKBOX | plat::WS_TABSTOP, 150, 222, 200, 20)});
}

// Sub-page 194: the conflict resolution, its picture and description.
DialogTemplate SyncResPage() {
  // Laid out like the sync method sub-page, with the same two groups, so the sub-tabs look alike.
  // The picture starts as the QuickBooks one.
  return ChildDialog(kSubPageWidth, kSubPageHeight,
                     {Group("Sync Resolution", 10, 10, 250, 190),
                      Radio(AP_IDC_RES_QUICKBOOKS, "QuickBooks Wins", 20, 30),
                      Radio(AP_IDC_RES_PDA, "PDA Wins", 20, 55),
                      Radio(AP_IDC_RES_MANUAL, "Manual Resolution", 20, 80),
                      NX_Control(plat::kStaticClass, AP_IDC_RES_PICTURE, "", plat::SS_BITMAP, 20,
                                 110, 60, 50, AP_IDB_RES_QUICKBOOKS),
                      Group("Description", 270, 10, 300, 190),
                      NX_Control(plat::kStaticClass, AP_IDC_RES_DESCRIPTION, "", 0, 280, 30, 280,
                                 160)});
}

// Sub-page 173: the company's users.
DialogTemplate UsersPage() {
  // The list is the only control with an id; its columns and rows are not part of the template.
  return ChildDialog(kSubPageWidth, kSubPageHeight,
                     {Group("Active Users", 10, 10, 560, 280),
                      NX_Control(plat::kListViewClass, AP_IDC_USERS_LIST, "",
                                 plat::LVS_REPORT | plat::WS_TABSTOP, 20, 30, 540, 250)});
}

// Sub-page 165: the bar-code source, how to export the items, and Import.
DialogTemplate BarcodesPage() {
  // The long texts are plain labels with fixed heights, since a static control cuts off what does
  // not fit. The last one in the group ends at 130 + 40 = 170, inside the frame's end at 180, so a
  // longer text needs the group and the Import row moved down.
  return ChildDialog(
      kSubPageWidth, kSubPageHeight,
      {Group("Custom Field for Barcode", 10, 10, 560, 170),
       NX_Control(plat::kComboBoxClass, AP_IDC_BARCODES_SOURCE, "",
                  plat::CBS_DROPDOWNLIST | plat::WS_TABSTOP, 20, 30, 250, 24),
       NX_Control(plat::kStaticClass, kUnnumbered,
                  "QuickBooks does not have any native support for barcodes. In order to "
                  "overcome this limitation, a barcode may be defined as a custom field for an "
                  "item and exported.",
                  0, 20, 60, 540, 32),
       NX_Control(plat::kStaticClass, kUnnumbered,
                  "In the field above, select the custom field that contains your item barcodes "
                  "and press Apply (this only has to be done once).",
                  0, 20, 95, 540, 32),
       NX_Control(plat::kStaticClass, kUnnumbered,
                  "Once the custom field has been created, use the File, Utilities, Export... "
                  "feature of QuickBooks. Check the \"Items List\" box and press OK. Nominate a "
                  "file and press Save.",
                  0, 20, 130, 540, 40),
       Button(AP_IDC_BARCODES_IMPORT, "Import", 10, 195),
       NX_Control(plat::kStaticClass, kUnnumbered,
                  "Press Import, navigate to the file saved during the export step and press "
                  "Open. Your barcodes will then be imported and sent to your PDA on the next "
                  "sync operation",
                  0, 110, 190, 460, 48)});
}

// The pictures of the sync method and sync resolution sub-pages. They are registered in one loop
// with one size, so a picture of another size cannot simply be added here.
constexpr uint32_t kPictures[] = {AP_IDB_METHOD_PDA,    AP_IDB_METHOD_TIMER,    AP_IDB_METHOD_MANUAL,
                                  AP_IDB_RES_MANUAL, AP_IDB_RES_QUICKBOOKS, AP_IDB_RES_PDA};

}  // namespace

// Registers everything under the given module. The dialogs and pictures are found by id later, so
// this has to run before a window that uses them is created.
void AP_AddAdminResources(plat::HINSTANCE module) {
  plat::AddDialogResource(
      module, AP_IDD_ADMIN_MAIN,
      ChildDialog(kMainWidth, kMainHeight,
                  {NX_Control(plat::kTabControlClass, AP_IDC_MAIN_TABS, "", plat::WS_TABSTOP, 4, 4,
                        kMainWidth - 8, kMainHeight - 8)}));
  // Only the Status and Company pages have builders here. User, Conflicts, Server and Help get an
  // empty dialog of the page size under their ids.
  for (uint16_t page : kPageDialogs) {
    plat::AddDialogResource(module, page,
                            page == AP_IDD_STATUS_PAGE    ? StatusPage()
                            : page == AP_IDD_COMPANY_PAGE ? CompanyPage()
                                                          : ChildDialog(kPageWidth, kPageHeight, {}));
  }
  // These calls come after the loop, which has already registered the empty dialogs for these
  // pages. Keep that order, so that what the pages add themselves comes last.
  AP_AddConflictsResources(module);
  AP_AddServerPageResources(module);
  AP_AddHelpPageResources(module);
  AP_AddUserPageResources(module);
  plat::AddDialogResource(module, AP_IDD_COMPANY_DETAILS, DetailsPage());
  plat::AddDialogResource(module, AP_IDD_COMPANY_SYNC_METHOD, SyncMethodPage());
  plat::AddDialogResource(module, AP_IDD_COMPANY_SYNC_RES, SyncResPage());
  plat::AddDialogResource(module, AP_IDD_COMPANY_USERS, UsersPage());
  plat::AddDialogResource(module, AP_IDD_COMPANY_BARCODES, BarcodesPage());
  AP_AddCompanyItemsResources(module);
  // 60 by 50 is also the size of the two picture controls, so a bitmap fills its control without
  // being cut or leaving a gap.
  for (uint32_t picture : kPictures) plat::AddBitmapResource(module, picture, 60, 50);
  plat::AddDialogResource(module, AP_IDD_PROGRESS, ProgressDialog());
  // Both values are turned into uint32_t because a braced list in a range-for needs elements of
  // one type.
  for (uint32_t icon : {uint32_t{AP_IDI_ADMIN_LARGE}, uint32_t{AP_IDI_ADMIN_SMALL}}) {
    plat::AddIconResource(module, icon);
  }
  // Walks the ids from the resting icon to the last animation frame, so these must be consecutive
  // numbers. AP_AdminDialogs names the resting icon apart and starts its loop at the first frame.
  for (uint32_t icon = AP_IDI_TRAY; icon <= AP_IDI_TRAY_LAST_FRAME; ++icon) {
    plat::AddIconResource(module, icon);
  }
  plat::AddStringResource(module, AP_IDS_TRAY_TIP, AP_kAdminTrayTip);
  // The tray icon loads its tip by its own id too.
  plat::AddStringResource(module, AP_IDR_TRAY_MENU, AP_kAdminTrayTip);
  // The outer entry has id 0 and serves as the holder of the popup. The two inner ids are the
  // commands that AP_AdminMainWnd::OnCommand acts on.
  plat::AddMenuResource(module, AP_IDR_TRAY_MENU,
                        {{"Tray Icon",
                          0,
                          0,
                          {{"Open Tovalo Admin", AP_CMD_OPEN_ADMIN, 0, {}},
                           {"Quit Tovalo Admin", AP_CMD_QUIT_ADMIN, 0, {}}}}});
  // An empty table: the id can be loaded, but no key is bound to a command.
  plat::AddAcceleratorResource(module, AP_IDR_ACCELERATORS, {});
}

// Gives other source files the use of ChildDialog, which is local to this one, so that their pages
// get the same style. The items are taken by value and moved on, without a copy of the controls.
plat::DialogTemplate AP_ChildDialog(int32_t width, int32_t height,
                                    std::vector<plat::DialogItemTemplate> items) {
  return ChildDialog(width, height, std::move(items));
}

// The list is built by the lambda on the first call and kept until the program ends, so callers
// may hold the reference. Later calls return the same list. The order of the entries is the order
// of the push_back calls and of the helper calls between them.
const std::vector<NX_DialogInfo>& AP_AdminDialogs() {
  static const std::vector<NX_DialogInfo> dialogs = [] {
    std::vector<NX_DialogInfo> list;
    NX_DialogInfo main;
    main.name = "AP_AdminMainWnd";
    main.dialogId = AP_IDD_ADMIN_MAIN;
    main.controls = {{AP_IDC_MAIN_TABS, plat::kTabControlClass}};
    // Both ids appear because the tray tip is registered twice, once under the menu's id.
    main.strings = {AP_IDS_TRAY_TIP, AP_IDR_TRAY_MENU};
    main.icons = {AP_IDI_ADMIN_LARGE, AP_IDI_ADMIN_SMALL, AP_IDI_TRAY};
    // Adds the animation frames to the three icons named above.
    for (uint32_t icon = AP_IDI_TRAY_FIRST_FRAME; icon <= AP_IDI_TRAY_LAST_FRAME; ++icon) {
      main.icons.push_back(icon);
    }
    main.menus = {AP_IDR_TRAY_MENU};
    list.push_back(main);
    const char* const pages[] = {"AP_CompanyPage", "AP_UserPage",   "AP_ConflictsPage",
                                 "AP_StatusPage",  "AP_ServerPage", "AP_HelpPage"};
    // The index joins a dialog id to its class name; both arrays need the same length, as the loop
    // counts on kPageDialogs alone. Pages other than Status and Company leave the loop with no
    // controls listed.
    for (size_t i = 0; i < std::size(kPageDialogs); ++i) {
      NX_DialogInfo page;
      page.name = pages[i];
      page.dialogId = kPageDialogs[i];
      if (page.dialogId == AP_IDD_STATUS_PAGE) {
        // The class named for AP_IDC_STATUS_ACTION is Button because it is a group box.
        page.controls = {{AP_IDC_STATUS_EVENTS, plat::kListViewClass},
                         {AP_IDC_STATUS_ACTION, plat::kButtonClass},
                         {AP_IDC_STATUS_BAR, plat::kProgressClass},
                         {AP_IDC_STATUS_CLOSE, plat::kButtonClass},
                         {AP_IDC_STATUS_STOP, plat::kButtonClass}};
      }
      if (page.dialogId == AP_IDD_COMPANY_PAGE) {
        page.controls = {{AP_IDC_COMPANY_COMBO, plat::kComboBoxClass},
                         {AP_IDC_COMPANY_TABS, plat::kTabControlClass}};
        // These seven are all push buttons, so they share one class and can be added in a loop.
        for (int32_t id : {AP_IDC_COMPANY_ADD, AP_IDC_COMPANY_REMOVE, AP_IDC_COMPANY_BATCH,
                           AP_IDC_COMPANY_APPLY, AP_IDC_COMPANY_CANCEL, AP_IDC_COMPANY_CLOSE,
                           AP_IDC_COMPANY_DB_CHECK}) {
          page.controls.push_back({id, plat::kButtonClass});
        }
      }
      list.push_back(page);
    }
    // Called after the loop, so the entries of the six pages are already in the list that these
    // functions receive.
    AP_AddConflictsDialogInfo(list);
    AP_AddServerPageDialogInfo(list);
    AP_AddHelpPageDialogInfo(list);
    AP_AddUserPageDialogInfo(list);
    NX_DialogInfo details;
    details.name = "AP_CompanyDetailsPage";
    details.dialogId = AP_IDD_COMPANY_DETAILS;
    details.controls = {{AP_IDC_DETAILS_ADDRESS, plat::kEditClass},
                        {AP_IDC_DETAILS_PATH, plat::kEditClass}};
    list.push_back(details);
    NX_DialogInfo method;
    method.name = "AP_CompanySyncMethodPage";
    method.dialogId = AP_IDD_COMPANY_SYNC_METHOD;
    // Radio buttons, the check box and the push button are one window class in Windows and differ
    // only in style, so one loop covers them.
    for (int32_t id : {AP_IDC_METHOD_PDA, AP_IDC_METHOD_TIMER, AP_IDC_METHOD_MANUAL,
                       AP_IDC_METHOD_COMMIT, AP_IDC_METHOD_FULL_REFRESH}) {
      method.controls.push_back({id, plat::kButtonClass});
    }
    method.controls.push_back({AP_IDC_METHOD_FREQUENCY, plat::kComboBoxClass});
    method.controls.push_back({AP_IDC_METHOD_INTERVAL, plat::kComboBoxClass});
    method.controls.push_back({AP_IDC_METHOD_PICTURE, plat::kStaticClass});
    method.controls.push_back({AP_IDC_METHOD_DESCRIPTION, plat::kStaticClass});
    // The template names only the PDA picture, the one shown at first; the other two must be
    // listed here to be known as part of this dialog.
    method.bitmaps = {AP_IDB_METHOD_PDA, AP_IDB_METHOD_TIMER, AP_IDB_METHOD_MANUAL};
    list.push_back(method);
    NX_DialogInfo resolution;
    resolution.name = "AP_CompanySyncResPage";
    resolution.dialogId = AP_IDD_COMPANY_SYNC_RES;
    resolution.controls = {{AP_IDC_RES_QUICKBOOKS, plat::kButtonClass},
                           {AP_IDC_RES_PDA, plat::kButtonClass},
                           {AP_IDC_RES_MANUAL, plat::kButtonClass},
                           {AP_IDC_RES_PICTURE, plat::kStaticClass},
                           {AP_IDC_RES_DESCRIPTION, plat::kStaticClass}};
    // As with the sync method, the template itself refers to just one of these three.
    resolution.bitmaps = {AP_IDB_RES_MANUAL, AP_IDB_RES_QUICKBOOKS, AP_IDB_RES_PDA};
    list.push_back(resolution);
    NX_DialogInfo users;
    users.name = "AP_CompanyUsersPage";
    users.dialogId = AP_IDD_COMPANY_USERS;
    users.controls = {{AP_IDC_USERS_LIST, plat::kListViewClass}};
    list.push_back(users);
    NX_DialogInfo barcodes;
    barcodes.name = "AP_CompanyBarcodesPage";
    barcodes.dialogId = AP_IDD_COMPANY_BARCODES;
    // The explanatory labels have no ids of their own, so the two controls that take input are all
    // there is to list.
    barcodes.controls = {{AP_IDC_BARCODES_SOURCE, plat::kComboBoxClass},
                         {AP_IDC_BARCODES_IMPORT, plat::kButtonClass}};
    list.push_back(barcodes);
    AP_AddCompanyItemsDialogInfo(list);
    NX_DialogInfo progress;
    progress.name = "AP_ProgressDlg";
    progress.dialogId = AP_IDD_PROGRESS;
    progress.controls = {{AP_IDC_PROGRESS_BAR, plat::kProgressClass},
                         {AP_IDC_PROGRESS_CANCEL, plat::kButtonClass},
                         {AP_IDC_PROGRESS_LINE1, plat::kStaticClass},
                         {AP_IDC_PROGRESS_LINE2, plat::kStaticClass}};
    // The control that shows this icon is unnumbered, so the icon is listed here without a
    // matching control entry.
    progress.icons = {AP_IDI_ADMIN_LARGE};
    list.push_back(progress);
    return list;
  }();
  return dialogs;
}
