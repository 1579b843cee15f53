// Tovalo: the handheld program, headless over its device root (TOVALO_DEVICE_ROOT). The first
// argument, when given, is its command line. Nobody sees its message boxes: each is answered
// with the choice that changes and deletes nothing, and the log records it. A driver script
// meant for the program (plat_driver_script.h) plays its user. The device has no scanner
// library unless the environment asks for the stand-in (TOVALO_SCANNER=1), which scripts can
// then scan with.
//
// Exit status: 0 when the program ran (or found itself running on the device already), 1 when
// the device root cannot be written or the device's window namespace cannot be used, 2 when
// the driver script could not be played as written, 3 when one of its waits timed out; each
// failure with one line on standard error.
#include <cstdio>
#include <memory>
#include <string>

#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_WString.h"
#include "Pda/core/AP_DevicePaths.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/core/AP_WinMain.h"
#include "Pda/records/AP_CustomerEditor.h"
#include "Pda/records/AP_VendorEditor.h"
#include "Pda/records/AP_ItemList.h"
#include "Pda/sync/AP_SyncFrame.h"
#include "Pda/transactions/AP_InventoryCountScreen.h"
#include "Pda/printing/AP_PrintConfigFrame.h"
#include "Pda/transactions/AP_SignatureFrame.h"
#include "Pda/transactions/AP_TxnEditor.h"
#include "Pda/transactions/AP_TxnList.h"
#include "platform/ce/plat_scanner.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"
#include "platform/win/plat_driver_script.h"
#include "platform/win/plat_ipc.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_resources.h"

namespace {
// The show command of a program started normally.
constexpr int32_t kShowNormal = 1;
constexpr int kCannotRun = 1;
constexpr int kScriptFailed = 2;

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
    if (script && !script->Finish()) result = ScriptFailed(*script);
  }
  script.reset();
  AP_ShutDown();
  return result;
}
