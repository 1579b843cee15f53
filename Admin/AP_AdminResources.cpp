#include "Admin/AP_AdminResources.h"

#include "Admin/AP_AdminEdition.h"
#include "Admin/AP_ConflictsPage.h"
#include "NX_Common_V1/NX_Resources.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_win_messages.h"

namespace {

using plat::DialogItemTemplate;
using plat::DialogTemplate;

constexpr int32_t kUnnumbered = -1;
// The main window's dialog and the pages inside its tab control, in pixels; a page sits at
// (10, 30) of the window.
constexpr int32_t kMainWidth = 640;
constexpr int32_t kMainHeight = 480;
constexpr int32_t kPageWidth = 620;
constexpr int32_t kPageHeight = 440;
constexpr uint16_t kPageDialogs[] = {AP_IDD_COMPANY_PAGE, AP_IDD_USER_PAGE,
                                     AP_IDD_CONFLICTS_PAGE, AP_IDD_STATUS_PAGE,
                                     AP_IDD_SERVER_PAGE,  AP_IDD_HELP_PAGE};

// A dialog that lives inside another window (the main window's frame, a tab page).
DialogTemplate ChildDialog(int32_t width, int32_t height, std::vector<DialogItemTemplate> items) {
  DialogTemplate dialog;
  dialog.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::DS_CONTROL;
  dialog.cx = width;
  dialog.cy = height;
  dialog.items = std::move(items);
  return dialog;
}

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

}  // namespace

void AP_AddAdminResources(plat::HINSTANCE module) {
  plat::AddDialogResource(
      module, AP_IDD_ADMIN_MAIN,
      ChildDialog(kMainWidth, kMainHeight,
                  {NX_Control(plat::kTabControlClass, AP_IDC_MAIN_TABS, "", plat::WS_TABSTOP, 4, 4,
                        kMainWidth - 8, kMainHeight - 8)}));
  for (uint16_t page : kPageDialogs) {
    plat::AddDialogResource(module, page,
                            page == AP_IDD_STATUS_PAGE ? StatusPage()
                                                       : ChildDialog(kPageWidth, kPageHeight, {}));
  }
  AP_AddConflictsResources(module);
  plat::AddDialogResource(module, AP_IDD_PROGRESS, ProgressDialog());
  for (uint32_t icon : {uint32_t{AP_IDI_ADMIN_LARGE}, uint32_t{AP_IDI_ADMIN_SMALL}}) {
    plat::AddIconResource(module, icon);
  }
  for (uint32_t icon = AP_IDI_TRAY; icon <= AP_IDI_TRAY_LAST_FRAME; ++icon) {
    plat::AddIconResource(module, icon);
  }
  plat::AddStringResource(module, AP_IDS_TRAY_TIP, AP_kAdminTrayTip);
  // The tray icon loads its tip by its own id too.
  plat::AddStringResource(module, AP_IDR_TRAY_MENU, AP_kAdminTrayTip);
  plat::AddMenuResource(module, AP_IDR_TRAY_MENU,
                        {{"Tray Icon",
                          0,
                          0,
                          {{"Open Tovalo Admin", AP_CMD_OPEN_ADMIN, 0, {}},
                           {"Quit Tovalo Admin", AP_CMD_QUIT_ADMIN, 0, {}}}}});
  plat::AddAcceleratorResource(module, AP_IDR_ACCELERATORS, {});
}

plat::DialogTemplate AP_ChildDialog(int32_t width, int32_t height,
                                    std::vector<plat::DialogItemTemplate> items) {
  return ChildDialog(width, height, std::move(items));
}

const std::vector<NX_DialogInfo>& AP_AdminDialogs() {
  static const std::vector<NX_DialogInfo> dialogs = [] {
    std::vector<NX_DialogInfo> list;
    NX_DialogInfo main;
    main.name = "AP_AdminMainWnd";
    main.dialogId = AP_IDD_ADMIN_MAIN;
    main.controls = {{AP_IDC_MAIN_TABS, plat::kTabControlClass}};
    main.strings = {AP_IDS_TRAY_TIP, AP_IDR_TRAY_MENU};
    main.icons = {AP_IDI_ADMIN_LARGE, AP_IDI_ADMIN_SMALL, AP_IDI_TRAY};
    for (uint32_t icon = AP_IDI_TRAY_FIRST_FRAME; icon <= AP_IDI_TRAY_LAST_FRAME; ++icon) {
      main.icons.push_back(icon);
    }
    main.menus = {AP_IDR_TRAY_MENU};
    list.push_back(main);
    const char* const pages[] = {"AP_CompanyPage", "AP_UserPage",   "AP_ConflictsPage",
                                 "AP_StatusPage",  "AP_ServerPage", "AP_HelpPage"};
    for (size_t i = 0; i < std::size(kPageDialogs); ++i) {
      NX_DialogInfo page;
      page.name = pages[i];
      page.dialogId = kPageDialogs[i];
      if (page.dialogId == AP_IDD_STATUS_PAGE) {
        page.controls = {{AP_IDC_STATUS_EVENTS, plat::kListViewClass},
                         {AP_IDC_STATUS_ACTION, plat::kButtonClass},
                         {AP_IDC_STATUS_BAR, plat::kProgressClass},
                         {AP_IDC_STATUS_CLOSE, plat::kButtonClass},
                         {AP_IDC_STATUS_STOP, plat::kButtonClass}};
      }
      list.push_back(page);
    }
    AP_AddConflictsDialogInfo(list);
    NX_DialogInfo progress;
    progress.name = "AP_ProgressDlg";
    progress.dialogId = AP_IDD_PROGRESS;
    progress.controls = {{AP_IDC_PROGRESS_BAR, plat::kProgressClass},
                         {AP_IDC_PROGRESS_CANCEL, plat::kButtonClass},
                         {AP_IDC_PROGRESS_LINE1, plat::kStaticClass},
                         {AP_IDC_PROGRESS_LINE2, plat::kStaticClass}};
    progress.icons = {AP_IDI_ADMIN_LARGE};
    list.push_back(progress);
    return list;
  }();
  return dialogs;
}
