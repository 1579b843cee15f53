// Tovalo: the handheld program, headless over its device root (TOVALO_DEVICE_ROOT). The first
// argument, when given, is its command line. Nobody sees its message boxes: each is answered
// with the choice that changes and deletes nothing, and the log records it. A driver script
// meant for the program (plat_driver_script.h) plays its user. The device has no scanner
// library unless the environment asks for the stand-in (TOVALO_SCANNER=1), which scripts can
// then scan with.
#include <cstdio>
#include <memory>
#include <string>

#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_WString.h"
#include "Pda/core/AP_DevicePaths.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/core/AP_WinMain.h"
#include "platform/ce/plat_scanner.h"
#include "platform/win/plat_driver_script.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_resources.h"

namespace {
// The show command of a program started normally.
constexpr int32_t kShowNormal = 1;
}  // namespace

int main(int argc, char** argv) {
  plat::UseSafeMessageBoxDefaults();
  AP_StartUp();
  // A fresh device root gets the program's folder, as installing the program would make it.
  PTH_MakeProgramFolder();
  const plat::HINSTANCE instance = plat::CreateResourceModule("Tovalo");
  AP_AddResources(instance);
  if (plat::ScannerStandInRequested()) plat::InstallScannerLibrary();
  std::unique_ptr<plat::DriverScript> script = plat::DriverScript::FromEnvironment(
      AP_WindowClassName().c_str(),
      [](const std::string& report) { LogPrintf("Driver script: %s", report.c_str()); });
  const NX_WString commandLine(argc > 1 ? argv[1] : "");
  const int32_t result = WinMain(instance, 0, commandLine.c_str(), kShowNormal);
  script.reset();
  AP_ShutDown();
  return result;
}
