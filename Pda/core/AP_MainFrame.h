// AP_MainFrame: the handheld program's home screen, a page of tiles (one per area of the
// program) with the menu bar File: About, "PrintBoy..." and Exit. It is the bottom of the frame
// stack: every screen opens from it, and closing a whole stack stops at it. Its window goes
// while a screen it opened is shown and comes back, running Init again, when that screen
// closes; so an upgrade or user settings a sync brought are noticed as soon as the user
// returns.
//
// Commands are dispatched by their low 16 bits through one table of rows (command, action):
// the core's own rows and those the libraries above the core add at start-up for the screens
// they hold (AP_AddMainCommand); a command without a row gets the frame's default handling. Minimising the window ends the
// program like Exit.
//
// Threads: the user-interface thread.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Frame.h"

// Dialog, menu bar and commands of the main window.
constexpr uint16_t AP_IDD_MAIN = 730;
constexpr uint32_t AP_IDR_MAIN_MENUBAR = 102;
constexpr uint32_t AP_IDS_MAIN_FILE = 40054;
constexpr uint32_t AP_ID_MAIN_FILE = 40007;
constexpr uint32_t AP_CMD_EXIT = 1;
constexpr uint32_t AP_CMD_ABOUT = 40003;
constexpr uint32_t AP_CMD_SYNC = 40098;
constexpr uint32_t AP_CMD_PRINTER_SETUP = 40101;

// The printing kit's printer set-up program on the device.
constexpr const char* AP_PRINTER_SETUP_PATH = "\\Program Files\\Printboy PocketPC\\PrintSetup.exe";

class AP_MainFrame : public NX_Frame {
 public:
  AP_MainFrame();

  // Lowers the input panel; ends the program when an upgrade waits; asks for a first sync
  // while there are no user settings (Yes posts the sync command, No quits); makes the user
  // settings accessor once settings exist.
  bool Init() override;
  bool OnCommand(plat::WPARAM id) override;
  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;
  bool StayOpen() override { return true; }

  // Starts the printing kit's set-up program and does not wait for it; without it, says how
  // to install it.
  void RunPrinterSetup();

  // Makes the screen the frame's child and shows it; the frame stack deletes it when it
  // closes.
  void OpenScreen(NX_Frame* screen);
};

// One row of the main window's dispatch: a command and what it does.
struct AP_MainCommand {
  uint32_t command;
  void (*action)(AP_MainFrame& frame);
};

// The rows, in the order they are searched: the core's, then the added ones.
const AP_MainCommand* AP_MainCommands(int32_t* count);
// Adds a row, or replaces the action of a command that has one. Start-up only, before the main
// window dispatches (the user-interface thread).
void AP_AddMainCommand(uint32_t command, void (*action)(AP_MainFrame& frame));
