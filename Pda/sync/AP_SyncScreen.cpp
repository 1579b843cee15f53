// The sync screen's resources and its registration with the handheld program.
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_MainFrame.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/sync/AP_SyncFrame.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"

namespace {

// Goes to the text labels only. They are left out of the control list in AP_RegisterSyncScreen,
// which goes by id.
constexpr int32_t kUnnumbered = -1;
constexpr uint32_t kEditStyle = plat::WS_BORDER | plat::WS_TABSTOP | plat::ES_AUTOHSCROLL;
constexpr uint32_t kCheckStyle = plat::BS_AUTOCHECKBOX | plat::WS_TABSTOP;
constexpr uint32_t kButtonStyle = plat::BS_PUSHBUTTON | plat::WS_TABSTOP;

// Takes the y of the row, not of the text: an 8-unit label placed 2 lower sits in the middle of
// the 12-unit edit beside it. Row 16 gives a label from 18 to 26 next to an edit from 16 to 28.
plat::DialogItemTemplate Label(const char* text, int32_t y) {
  return NX_ControlDlu(plat::kStaticClass, kUnnumbered, text, 0, 4, y + 2, 60, 8);
}
// Starts at 66, just past the labels, which end at 4 + 60 = 64. The default width ends at 156 and
// so leaves a margin of 4 in the 160-unit dialog.
plat::DialogItemTemplate Edit(int32_t id, int32_t y, int32_t width = 90) {
  return NX_ControlDlu(plat::kEditClass, id, "", kEditStyle, 66, y, width, 12);
}
plat::DialogItemTemplate Check(int32_t id, const char* text, int32_t y) {
  return NX_ControlDlu(plat::kButtonClass, id, text, kCheckStyle, 4, y, 150, 10);
}

void OpenSync(AP_MainFrame& frame) {
  frame.OpenScreen(new AP_SyncFrame);
}

}  // namespace

// Lays the dialog out by hand, so a new row means moving everything under it. The buttons fill the
// width with gaps of 4: 4 to 54, 58 to 102, 106 to 156.
void AP_AddSyncResources(plat::HINSTANCE module) {
  plat::AddDialogResource(
      module, AP_IDD_SYNC,
      NX_HandheldDialogDlu(
          160, 166,
          {Label("Local Address:", 2), Edit(AP_IDC_SYNC_LOCAL_ADDRESS, 2),
           Label("Remote Address:", 16), Edit(AP_IDC_SYNC_REMOTE_ADDRESS, 16),
           Label("Host Port:", 30), Edit(AP_IDC_SYNC_PORT, 30, 40),
           Label("PDA Name:", 44), Edit(AP_IDC_SYNC_PDA_NAME, 44),
           Check(AP_IDC_SYNC_USE_REMOTE, "Use Remote Sync Address", 60),
           Check(AP_IDC_SYNC_UPLOAD_LOG, "Send Logfile to Server", 72),
           Check(AP_IDC_SYNC_REFRESH, "Refresh data files from Server", 84),
           NX_ControlDlu(plat::kStaticClass, AP_IDC_SYNC_STATUS, "", plat::SS_LEFT, 4, 98, 152,
                         20),
           NX_ControlDlu(plat::kProgressClass, AP_IDC_SYNC_PROGRESS, "", 0, 4, 120, 152, 8),
           NX_ControlDlu(plat::kButtonClass, AP_IDC_SYNC_START, "Start Sync", kButtonStyle, 4,
                         134, 50, 14),
           NX_ControlDlu(plat::kButtonClass, AP_IDC_SYNC_PING, "Ping", kButtonStyle, 58, 134, 44,
                         14),
           NX_ControlDlu(plat::kButtonClass, AP_IDC_SYNC_CLOSE, "Close", kButtonStyle, 106, 134,
                         50, 14)}));
  plat::AddStringResource(module, AP_IDS_SYNC_FILE, "File");
  // Shares its id with the menu bar added next, and sync.menuBarId names that same id.
  plat::AddMenuResource(module, AP_IDR_SYNC_MENUBAR,
                        {{"File", 0, 0, {{"Close", AP_CMD_SYNC_MENU_CLOSE, 0, {}}}}});
  plat::AddMenuBarResource(module, AP_IDR_SYNC_MENUBAR,
                           {{{AP_ID_SYNC_FILE, AP_IDS_SYNC_FILE, "", 0}}});
}

// Only registers: a frame is created when the main window's sync command runs OpenSync.
void AP_RegisterSyncScreen() {
  NX_ScreenInfo sync;
  sync.name = "AP_SyncFrame";
  sync.dialogId = AP_IDD_SYNC;
  sync.menuBarId = AP_IDR_SYNC_MENUBAR;
  // Pairs each numbered control of the dialog template with the window class it is created with
  // there, so a change to one list belongs in the other too.
  sync.controls = {{AP_IDC_SYNC_LOCAL_ADDRESS, plat::kEditClass},
                   {AP_IDC_SYNC_REMOTE_ADDRESS, plat::kEditClass},
                   {AP_IDC_SYNC_PORT, plat::kEditClass},
                   {AP_IDC_SYNC_PDA_NAME, plat::kEditClass},
                   {AP_IDC_SYNC_USE_REMOTE, plat::kButtonClass},
                   {AP_IDC_SYNC_UPLOAD_LOG, plat::kButtonClass},
                   {AP_IDC_SYNC_REFRESH, plat::kButtonClass},
                   {AP_IDC_SYNC_STATUS, plat::kStaticClass},
                   {AP_IDC_SYNC_PROGRESS, plat::kProgressClass},
                   {AP_IDC_SYNC_START, plat::kButtonClass},
                   {AP_IDC_SYNC_PING, plat::kButtonClass},
                   {AP_IDC_SYNC_CLOSE, plat::kButtonClass}};
  // The menu's Close has an id of its own, apart from the Close button's, so both are listed.
  sync.commands = {static_cast<uint32_t>(AP_IDC_SYNC_START),
                   static_cast<uint32_t>(AP_IDC_SYNC_PING),
                   static_cast<uint32_t>(AP_IDC_SYNC_CLOSE), AP_CMD_SYNC_MENU_CLOSE};
  sync.strings = {AP_IDS_SYNC_FILE};
  // Passes the function's address because no module handle is at hand here.
  AP_AddScreen(&AP_AddSyncResources, sync);
  AP_AddMainCommand(AP_CMD_SYNC, &OpenSync);
}
