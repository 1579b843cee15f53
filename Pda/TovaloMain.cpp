// Tovalo: the handheld program, headless over its device root (TOVALO_DEVICE_ROOT). Its one
// argument, when given, is the upgrader's restart token; --help prints the usage (kUsage) and
// any other argument is refused, both before anything is made. Nobody sees its message boxes:
// each is answered with the choice that changes and deletes nothing, and the log records it. A
// driver script meant for the program (plat_driver_script.h) plays its user. The device has no
// scanner library unless the environment asks for the stand-in (TOVALO_SCANNER=1), which
// scripts can then scan with.
//
// Exit status: 0 when the program ran (or found itself running on the device already); 1 when
// it could not do its work: the device root cannot be written or is named by an empty
// TOVALO_DEVICE_ROOT, the device's window namespace cannot be used, the device database cannot
// be prepared or is in another program's use, or the device lacks the user settings its first
// sync brings and that sync was declined. 2 and 3 are the driver script's: 2 when it could not
// be played as written, 3 when one of its waits timed out. 4 for an argument it does not take.
// Each failure with one line on standard error.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_WString.h"
#include "Pda/core/AP_DevicePaths.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/core/AP_Upgrade.h"
#include "Pda/core/AP_WinMain.h"
#include "Pda/printing/AP_PrintConfigFrame.h"
#include "Pda/records/AP_CustomerEditor.h"
#include "Pda/records/AP_ItemList.h"
#include "Pda/records/AP_VendorEditor.h"
#include "Pda/sync/AP_SyncFrame.h"
#include "Pda/transactions/AP_InventoryCountScreen.h"
#include "Pda/transactions/AP_SignatureFrame.h"
#include "Pda/transactions/AP_TxnEditor.h"
#include "Pda/transactions/AP_TxnList.h"
#include "platform/ce/plat_scanner.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_usage.h"
#include "platform/win/plat_driver_script.h"
#include "platform/win/plat_ipc.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_resources.h"

namespace {
// The show command of a program started normally.
constexpr int32_t kShowNormal = 1;
constexpr int kCannotRun = 1;
constexpr int kScriptFailed = 2;
constexpr int kUsageStatus = 4;

constexpr const char* kUsage =
    "usage: Tovalo [RestartFromTovaloUpgrade]\n"
    "\n"
    "The handheld program, headless over a device root. RestartFromTovaloUpgrade is the start\n"
    "the upgrader makes once it has installed a program the sync server delivered.\n"
    "\n"
    "  TOVALO_DEVICE_ROOT     the device's \"\\\" (default $XDG_DATA_HOME/tovalo-device,\n"
    "                         ~/.local/share/tovalo-device); when set it must not be empty\n"
    "  TOVALO_DRIVER_SCRIPTS  a folder of driver scripts that play the user: a start takes\n"
    "                         Tovalo.N.script there, N the next number not yet taken; the\n"
    "                         actions are those of platform/win/plat_driver_script.h\n"
    "  TOVALO_SCANNER=1       gives the device the scanner library's stand-in, which scripts\n"
    "                         scan with\n"
    "  XDG_RUNTIME_DIR        where the programs' windows reach each other (tovalo-windows;\n"
    "                         without it tovalo-windows-<user id> in TMPDIR or /tmp)\n"
    "\n"
    "It runs once per device root: a second start brings the first forward and ends. Its log is\n"
    "Program Files/Tovalo/Tovalo.log in the device root. Nobody sees its message boxes: each\n"
    "gets the answer that changes and deletes nothing, and the log records it; so a device\n"
    "without user settings declines its first sync and ends unless a script answers Yes.\n"
    "\n"
    "Exit status: 0 ran; 1 could not do its work (the reason on standard error); 2 the driver\n"
    "script could not be played as written; 3 one of its waits timed out; 4 usage.\n";

int CannotRun(const std::string& what, int32_t error) {
  std::fprintf(stderr, "Tovalo: %s: %s\n", what.c_str(), plat::SystemErrorText(error).c_str());
  return kCannotRun;
}

int ScriptFailed(const plat::DriverScript& script) {
  LogPrintf("Driver script failed: %s", script.Failure().c_str());
  std::fprintf(stderr, "Tovalo: %s\n", script.Failure().c_str());
  return kScriptFailed;
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments first: a question or a mistake makes nothing, not even the device root.
  if (plat::AsksForUsage(argc, argv)) return plat::AnswerUsage(kUsage, true);
  if (argc > 2 || (argc == 2 && std::strcmp(argv[1], AP_RESTART_TOKEN) != 0)) {
    return plat::AnswerUsage(kUsage, false, kUsageStatus);
  }
  if (plat::DeviceRootVariableIsEmpty()) {
    std::fputs(
        "Tovalo: TOVALO_DEVICE_ROOT is set but empty: name the device root, or unset it "
        "for the default one\n",
        stderr);
    return kCannotRun;
  }
  // Nothing runs on a device that cannot keep what it does, not even its log.
  const std::string root = plat::DeviceRoot();
  if (const int32_t error = plat::CheckWritableFolder(root)) {
    return CannotRun("the device root " + root + " cannot be written", error);
  }
  if (const int32_t error = plat::UseDeviceWindowNamespace()) {
    return CannotRun(
        "the device's window folder in " + plat::WindowMessagingFolder() + " cannot be used",
        error);
  }
  plat::UseSafeMessageBoxDefaults();
  AP_StartUp();
  // A fresh device root gets the program's folder, as installing the program would make it.
  PTH_MakeProgramFolder();
  AP_RegisterSyncScreen();
  AP_RegisterInventoryCountScreen();
  AP_RegisterSignatureScreen();
  AP_RegisterPrintConfigScreen();
  AP_RegisterTxnEditors();
  AP_RegisterCustomerScreens();
  AP_RegisterVendorScreens();
  AP_RegisterTxnListScreens();
  AP_RegisterItemScreens();
  const plat::HINSTANCE instance = plat::CreateResourceModule("Tovalo");
  AP_AddResources(instance);
  if (plat::ScannerStandInRequested()) plat::InstallScannerLibrary();
  std::unique_ptr<plat::DriverScript> script = plat::DriverScript::FromEnvironment(
      AP_WindowClassName().c_str(),
      [](const std::string& report) { LogPrintf("Driver script: %s", report.c_str()); });
  int result = 0;
  if (script && !script->IsValid()) {
    // A script that cannot be played as written plays nothing.
    result = ScriptFailed(*script);
  } else {
    const NX_WString commandLine(argc > 1 ? argv[1] : "");
    result = WinMain(instance, 0, commandLine.c_str(), kShowNormal);
    if (script && !script->Finish()) {
      result = ScriptFailed(*script);
    } else if (result != 0) {
      std::string reason = AP_EndReason().c_str();
      if (reason.empty()) reason = "the program ended without its work";
      // One line, whatever the reason's text holds.
      for (char& c : reason) {
        if (c == '\n' || c == '\r') c = ' ';
      }
      std::fprintf(stderr, "Tovalo: %s\n", reason.c_str());
    }
  }
  script.reset();
  AP_ShutDown();
  return result;
}
