// The administration program's fixed texts and numbers: the texts of this edition, the resource
// ids of its windows, the window messages other programs post it and the tray icon's.
#pragma once

#include <cstdint>

#include "platform/win/plat_win_types.h"

// The main window's title; a second start finds the running program by it.
inline constexpr const char* AP_kAdminTitle = "Tovalo Admin - Australian Version";
// The library's application name: the class of the program's frame windows, and its module.
inline constexpr const char* AP_kAdminAppName = "TovaloAdmin";
// The tray icon's tip (string 200).
inline constexpr const char* AP_kAdminTrayTip = "Marlix Tovalo Administration";

// Icons: the windows' large and small icons, the tray icon at rest and its animation.
inline constexpr uint16_t AP_IDI_ADMIN_LARGE = 103;
inline constexpr uint16_t AP_IDI_ADMIN_SMALL = 104;
inline constexpr uint32_t AP_IDI_TRAY = 184;
inline constexpr uint32_t AP_IDI_TRAY_FIRST_FRAME = 185;
inline constexpr uint32_t AP_IDI_TRAY_LAST_FRAME = 188;
// The caption of the box that shows a failure of step 1, owned by the main window.
inline constexpr const char* AP_kCaptionAdmin = "Tovalo Admin";
inline constexpr uint32_t AP_IDS_TRAY_TIP = 200;
inline constexpr uint32_t AP_IDR_ACCELERATORS = 128;

// The main window: dialog 135 with its tab control.
inline constexpr uint16_t AP_IDD_ADMIN_MAIN = 135;
inline constexpr int32_t AP_IDC_MAIN_TABS = 1058;
// The pages' dialogs, in tab order: Company, User, Conflicts, Status, Server, Help.
inline constexpr uint16_t AP_IDD_COMPANY_PAGE = 160;
inline constexpr uint16_t AP_IDD_USER_PAGE = 151;
inline constexpr uint16_t AP_IDD_CONFLICTS_PAGE = 191;
inline constexpr uint16_t AP_IDD_STATUS_PAGE = 150;
inline constexpr uint16_t AP_IDD_SERVER_PAGE = 202;
inline constexpr uint16_t AP_IDD_HELP_PAGE = 102;
inline constexpr int32_t AP_kStatusPageIndex = 3;

// The Status page: the list of scheduled events, the current action's group box (its caption is
// the action's text) and bar, Close, and a Stop button that is never shown.
inline constexpr int32_t AP_IDC_STATUS_EVENTS = 1002;
inline constexpr int32_t AP_IDC_STATUS_ACTION = 1098;
inline constexpr int32_t AP_IDC_STATUS_BAR = 1097;
inline constexpr int32_t AP_IDC_STATUS_CLOSE = 1021;
inline constexpr int32_t AP_IDC_STATUS_STOP = 1012;

// The Company page: the company combo, its buttons and the sub-tab control.
inline constexpr int32_t AP_IDC_COMPANY_COMBO = 1048;
inline constexpr int32_t AP_IDC_COMPANY_ADD = 1007;
inline constexpr int32_t AP_IDC_COMPANY_REMOVE = 1047;
inline constexpr int32_t AP_IDC_COMPANY_BATCH = 1014;
inline constexpr int32_t AP_IDC_COMPANY_APPLY = 1;
inline constexpr int32_t AP_IDC_COMPANY_CANCEL = 2;
inline constexpr int32_t AP_IDC_COMPANY_CLOSE = 1102;
inline constexpr int32_t AP_IDC_COMPANY_TABS = 1057;
inline constexpr int32_t AP_IDC_COMPANY_DB_CHECK = 1027;
// The Company page's sub-pages, in sub-tab order: Details, Barcodes, Items, Sync Res, Sync
// Method, Users.
inline constexpr uint16_t AP_IDD_COMPANY_DETAILS = 130;
inline constexpr uint16_t AP_IDD_COMPANY_BARCODES = 165;
inline constexpr uint16_t AP_IDD_COMPANY_ITEMS = 203;
inline constexpr uint16_t AP_IDD_COMPANY_SYNC_RES = 194;
inline constexpr uint16_t AP_IDD_COMPANY_SYNC_METHOD = 168;
inline constexpr uint16_t AP_IDD_COMPANY_USERS = 173;
inline constexpr int32_t AP_kCompanyUsersTab = 5;
// Details: the address and the company file's path.
inline constexpr int32_t AP_IDC_DETAILS_ADDRESS = 1008;
inline constexpr int32_t AP_IDC_DETAILS_PATH = 1019;
// Sync Method: the three methods, the frequency and interval combos, Commit Changes, "Force
// full refresh", the method's picture and its description; the pictures of the three methods.
inline constexpr int32_t AP_IDC_METHOD_PDA = 1004;
inline constexpr int32_t AP_IDC_METHOD_TIMER = 1005;
inline constexpr int32_t AP_IDC_METHOD_MANUAL = 1006;
inline constexpr int32_t AP_IDC_METHOD_FREQUENCY = 1024;
inline constexpr int32_t AP_IDC_METHOD_INTERVAL = 1034;
inline constexpr int32_t AP_IDC_METHOD_COMMIT = 1016;
inline constexpr int32_t AP_IDC_METHOD_FULL_REFRESH = 1177;
inline constexpr int32_t AP_IDC_METHOD_PICTURE = 1135;
inline constexpr int32_t AP_IDC_METHOD_DESCRIPTION = 1107;
inline constexpr uint32_t AP_IDB_METHOD_PDA = 170;
inline constexpr uint32_t AP_IDB_METHOD_TIMER = 171;
inline constexpr uint32_t AP_IDB_METHOD_MANUAL = 172;
// Sync Res: the three resolutions, the picture and the description; the pictures.
inline constexpr int32_t AP_IDC_RES_QUICKBOOKS = 1072;
inline constexpr int32_t AP_IDC_RES_PDA = 1122;
inline constexpr int32_t AP_IDC_RES_MANUAL = 1124;
inline constexpr int32_t AP_IDC_RES_PICTURE = 1128;
inline constexpr int32_t AP_IDC_RES_DESCRIPTION = 1126;
inline constexpr uint32_t AP_IDB_RES_MANUAL = 195;
inline constexpr uint32_t AP_IDB_RES_QUICKBOOKS = 196;
inline constexpr uint32_t AP_IDB_RES_PDA = 197;
// Users: the company's users.
inline constexpr int32_t AP_IDC_USERS_LIST = 1074;
// Barcodes: the bar-code source and Import.
inline constexpr int32_t AP_IDC_BARCODES_SOURCE = 1073;
inline constexpr int32_t AP_IDC_BARCODES_IMPORT = 1015;
// Items: the default inventory, non-inventory and service items, and the adjustment review.
inline constexpr int32_t AP_IDC_ITEMS_INVENTORY = 1159;
inline constexpr int32_t AP_IDC_ITEMS_NON_INVENTORY = 1163;
inline constexpr int32_t AP_IDC_ITEMS_SERVICE = 1164;
inline constexpr int32_t AP_IDC_ITEMS_REVIEW = 1200;

// The progress window: dialog 101 with its bar, its Cancel button and two lines of text.
inline constexpr uint16_t AP_IDD_PROGRESS = 101;
inline constexpr int32_t AP_IDC_PROGRESS_BAR = 1000;
inline constexpr int32_t AP_IDC_PROGRESS_CANCEL = 1001;
inline constexpr int32_t AP_IDC_PROGRESS_LINE1 = 1002;
inline constexpr int32_t AP_IDC_PROGRESS_LINE2 = 1003;

// The tray icon: its id (also its menu's and its tip's), its callback message, and the menu's
// commands.
inline constexpr uint32_t AP_IDR_TRAY_MENU = 181;
inline constexpr plat::UINT AP_WM_TRAY = 1223;
inline constexpr uint32_t AP_CMD_OPEN_ADMIN = 32774;
inline constexpr uint32_t AP_CMD_QUIT_ADMIN = 32775;

// What other programs post to the main window: a round-trip request (wParam the company's
// RecId, lParam the user's) and a screen-update request (the same, only logged).
inline constexpr plat::UINT AP_WM_ROUNDTRIP_REQUEST = 0x47B;
inline constexpr plat::UINT AP_WM_SCREEN_UPDATE = 0x47C;
// Posted by the program itself when a termination signal arrived.
inline constexpr plat::UINT AP_WM_STOP_REQUEST = 0x8000 + 0x47D;
// Posted by the status sink: the Status page is to show the running process's progress.
inline constexpr plat::UINT AP_WM_STATUS_REFRESH = 0x8000 + 0x47E;

// The main window's one-second timer.
inline constexpr uint16_t AP_kBatchTimer = 9999;
inline constexpr uint32_t AP_kBatchTimerMillis = 1000;
