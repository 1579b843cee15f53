/*
 * Runs the home screen: start-up checks first, then dispatch of menu and tile commands. Init
 * settles a waiting upgrade before it looks at the user settings, and quits, asks for a first sync
 * or attaches the settings depending on what it finds. Commands, including the exit caused by
 * minimising, pass through OnCommand, which searches one shared table of rows and leaves unmatched
 * ids to the base frame. Other code extends that table through AP_AddMainCommand.
 */
#include "Pda/core/AP_MainFrame.h"

#include <vector>

#include "NX_Common_V1/NX_App.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "Pda/core/AP_AboutFrame.h"
#include "Pda/core/AP_App.h"
#include "Pda/core/AP_Upgrade.h"
#include "Pda/core/AP_UserConfig.h"
#include "platform/ce/plat_device_process.h"
#include "platform/win/plat_menu.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_win_messages.h"

namespace {

// The show command the set-up program is started with (shown normally).
constexpr int32_t kShowNormal = 1;

void OpenAbout(AP_MainFrame& frame) {
  frame.OpenScreen(new AP_AboutFrame);
}

void Exit(AP_MainFrame&) {
  plat::PostQuitMessage(0);
}

void PrinterSetup(AP_MainFrame& frame) {
  frame.RunPrinterSetup();
}

// The table is a local static, built on the first call, so a row can be added during another
// file's static initialisation without depending on the order in which files are initialised.
std::vector<AP_MainCommand>& Commands() {
  static std::vector<AP_MainCommand> commands = {
      {AP_CMD_EXIT, &Exit},
      {AP_CMD_PRINTER_SETUP, &PrinterSetup},
      {AP_CMD_ABOUT, &OpenAbout},
  };
  return commands;
}

}  // namespace

// The pointer reaches into the vector's own storage: adding a row can reallocate it, so fetch the
// rows again after any AP_AddMainCommand.
const AP_MainCommand* AP_MainCommands(int32_t* count) {
  *count = static_cast<int32_t>(Commands().size());
  return Commands().data();
}

void AP_AddMainCommand(uint32_t command, void (*action)(AP_MainFrame& frame)) {
  // Replacing the action in place keeps one row per command; OnCommand stops at the first match,
  // so a second row for the same command would never run.
  for (AP_MainCommand& row : Commands()) {
    if (row.command == command) {
      row.action = action;
      return;
    }
  }
  Commands().push_back({command, action});
}

AP_MainFrame::AP_MainFrame() : NX_Frame(AP_IDD_MAIN, true, false) {
  SetMenuBarId(AP_IDR_MAIN_MENUBAR);
  SetTitle("Tovalo");
}

bool AP_MainFrame::Init() {
  plat::SHSipPreference(GetHwnd(), plat::SIP_DOWN);
  NX_Status status;
  const bool goOn = AP_HandleUpgrade(NX_App::Current(), status, "", false);
  // A failed upgrade check is reported and the window still opens, but the user settings are
  // neither counted nor attached.
  if (status.Failed()) {
    MessageBox(status.Description().c_str(), "Tovalo Msg", NX_MB_OK);
    return NX_Frame::Init();
  }
  if (!goOn) {
    // Posting the quit only queues it, so Init still finishes through the base class before the
    // message loop ends.
    plat::PostQuitMessage(0);
    return NX_Frame::Init();
  }
  const NX_Schema& schema = AP_DefineDeviceSchema();
  const int32_t count = AP_UserConfigCount(status, schema);
  // Zero asks for a sync, and only a positive count attaches the settings.
  if (count == 0) {
    const int32_t answer = MessageBox(
        "It is required that you sync with Server to get user settings.\n\nYes - to get "
        "settings now.\nNo  - to exit Tovalo.",
        "No User Settings", NX_MB_YESNO);
    if (answer == NX_IDYES) {
      // Posted rather than called, so the sync command is dispatched after Init has returned. The
      // core's own three rows do not include it; it needs an added row to run an action here.
      plat::PostMessage(GetHwnd(), plat::WM_COMMAND, AP_CMD_SYNC, 0);
    } else {
      // The program ends without its work: the device cannot be used until it has synced.
      AP_SetEndReason(
          "the device has no user settings: it needs a first sync with the sync server, which "
          "was declined (\"No User Settings\" answered No)");
      // The exit code is 1 here, where the ordinary exits pass 0.
      plat::PostQuitMessage(1);
    }
  } else if (count > 0) {
    AP_AttachUserConfig(status, schema);
  }
  return NX_Frame::Init();
}

bool AP_MainFrame::OnCommand(plat::WPARAM id) {
  // The high word of a WM_COMMAND parameter carries a notification code, so only the low word is
  // compared: 0x00019C43 gives 0x9C43, which is 40003, the About command.
  const uint32_t command = static_cast<uint32_t>(id & 0xFFFF);
  int32_t count = 0;
  const AP_MainCommand* rows = AP_MainCommands(&count);
  for (int32_t i = 0; i < count; ++i) {
    if (rows[i].command == command) {
      rows[i].action(*this);
      return true;
    }
  }
  return NX_Frame::OnCommand(id);
}

plat::LRESULT AP_MainFrame::WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                                       plat::LPARAM lParam) {
  // Minimising takes the same path as the Exit command, so replacing that row's action changes
  // both. The message still goes on to the base frame.
  if (message == plat::WM_SIZE && wParam == plat::SIZE_MINIMIZED) OnCommand(AP_CMD_EXIT);
  return NX_Frame::WindowProc(handle, message, wParam, lParam);
}

void AP_MainFrame::RunPrinterSetup() {
  if (NX_File(AP_PRINTER_SETUP_PATH, "rb").Exists()) {
    // Nothing waits for the set-up program; the starter keeps no handle of it.
    plat::ShellExecuteDevice("open", AP_PRINTER_SETUP_PATH, "", kShowNormal);
    return;
  }
  MessageBox(
      "The PrintBoy setup program does not exist on this device. Install PrintBoy from "
      "TovaloAdmin->User->InstallPda to enable this option.",
      "PrintBoy not found", NX_MB_OK);
}

void AP_MainFrame::OpenScreen(NX_Frame* screen) {
  OpenChild(screen);
}
