// TovaloVendorUrl <setup program>: headless on Linux. A driver script meant for the program
// (plat_driver_script.h) plays its user; without one the dialog ends as Cancel would, which
// changes nothing. Message boxes nothing scripts get the answer that changes nothing, logged.
//
// Exit status: 0 when the address was written, left as it was, or another instance was found;
// -1 (255) without an argument or after a failure shown in a box; 2 when the driver script
// could not be played as written, 3 when one of its waits timed out.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Install/TovaloVendorUrl/AP_VendorUrl.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Wnd.h"
#include "platform/os/plat_error.h"
#include "platform/win/plat_driver_script.h"
#include "platform/win/plat_ipc.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_resources.h"

namespace {

constexpr int kScriptFailed = 2;

int ScriptFailed(const plat::DriverScript& script) {
  LogPrintf("Driver script failed: %s", script.Failure().c_str());
  std::fprintf(stderr, "%s: %s\n", AP_kVendorUrlAppName, script.Failure().c_str());
  return kScriptFailed;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int32_t error = plat::UseWorkFolderWindowNamespace()) {
    std::fprintf(stderr, "%s: the window folder cannot be used: %s\n", AP_kVendorUrlAppName,
                 plat::SystemErrorText(error).c_str());
    return -1;
  }
  // The log beside the work folder's programs records every box with its answer.
  NX_Status logStatus;
  LogStart(logStatus, nullptr);
  plat::UseSafeMessageBoxDefaults();
  const plat::HINSTANCE instance = plat::CreateResourceModule(AP_kVendorUrlAppName);
  NX_Wnd::SetInstance(instance);
  AP_AddVendorUrlResources(instance);
  std::unique_ptr<plat::DriverScript> script = plat::DriverScript::FromEnvironment(
      AP_kVendorUrlAppName,
      [](const std::string& report) { LogPrintf("Driver script: %s", report.c_str()); });
  if (script && !script->IsValid()) return ScriptFailed(*script);
  if (!script) {
    // Nobody answers the dialog: its loop meets the quit message and ends as Cancel.
    LogPrintf("No driver script: the dialog, when shown, ends as Cancel.");
    plat::PostQuitMessage(0);
  }
  plat::StartWindowMessaging();
  const int32_t result = AP_VendorUrlMain(std::vector<std::string>(argv, argv + argc));
  plat::StopWindowMessaging();
  if (script && !script->Finish()) return ScriptFailed(*script);
  return result;
}
