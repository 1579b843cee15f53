/*
 * Uses the window class name as the mark by which a second start finds the first. WinMain
 * therefore registers the name, looks for a window of that class, and only then starts messaging,
 * the common controls and the log. The application runs only when the upgrade check at the start
 * answers true, and the check is made again once it has returned. AP_StartUp, AP_ShutDown and
 * WinMain share one application pointer.
 */
#include "Pda/core/AP_WinMain.h"

#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageText.h"
#include "NX_Common_V1/NX_Version.h"
#include "NX_Common_V1/NX_WString.h"
#include "NX_Common_V1/NX_Wnd.h"
#include "Pda/core/AP_Upgrade.h"
#include "platform/win/plat_ipc.h"
#include "platform/win/plat_window.h"

namespace {

constexpr uint16_t kClassIcon = 101;
constexpr int32_t kStartupRuleWidth = 84;
// Date-time picker and tab classes.
constexpr uint32_t kCommonControlClasses = 0x108;

AP_App* g_app = nullptr;

struct CommonControlsInit {
  uint32_t size;
  uint32_t classes;
};

}  // namespace

AP_App* AP_StartUp() {
  // A repeated call gives back the same object, so WinMain can join an application that a caller
  // has already made.
  if (!g_app) g_app = new AP_App;
  // The shared message rows fill the table on its first use.
  MessageTextTable();
  NX_Frame::UseProfile(plat::ScreenProfile::kHandheld);
  return g_app;
}

void AP_ShutDown() {
  delete g_app;
  // Cleared so that a later AP_StartUp makes a new object instead of handing out the deleted one.
  g_app = nullptr;
}

NX_String AP_WindowClassName() {
  return NX_VersionInfo().FileName();
}

int32_t WinMain(plat::HINSTANCE instance, plat::HINSTANCE previousInstance,
                const char16_t* commandLine, int32_t showCommand) {
  NX_Wnd::SetInstance(instance);
  const NX_String className = AP_WindowClassName();
  NX_Wnd::SetFrameWindowClass(className.c_str(), kClassIcon, kClassIcon);

  NX_Status status;
  // Windows are found among the processes of this device only.
  plat::UseDeviceWindowNamespace();
  if (const plat::HWND running = plat::FindWindow(className.c_str(), nullptr)) {
    // The lowest bit brings the window's owned windows forward too.
    plat::SetForegroundWindow(running | 1);
    NX_String text;
    MessageTextFormat(text, "ERR_MULTIPLE_INSTANCES");
    status.SetMessage(text, "ERR_MULTIPLE_INSTANCES");
    return 0;
  }
  plat::StartWindowMessaging();

  const CommonControlsInit controls{sizeof(CommonControlsInit), kCommonControlClasses};
  plat::InitCommonControlsEx(&controls);

  // Opened only past the single-instance check, which is why a second start leaves no line in the
  // log.
  LogStart(status, nullptr);
  NX_String rule;
  rule.Fill('-', kStartupRuleWidth);
  LogText(rule.c_str());
  LogPrintf("Application startup v%s", NX_VersionInfo().ProductVersion().c_str());

  const NX_String arguments = commandLine ? NX_WString(commandLine).ToNarrow() : NX_String();
  AP_App* app = g_app ? g_app : AP_StartUp();
  int32_t result = 0;
  if (AP_HandleUpgrade(app, status, arguments.c_str(), true)) {
    // The slot cache stays filled between operations for the whole run.
    NX_DbCacheUse cacheUse(1);
    result = app->Execute(instance, previousInstance, arguments.c_str(), showCommand);
    // A fresh status keeps anything left from the start out of the closing check. When that check
    // answers false no end line is logged, but the application's exit code is still returned.
    NX_Status endStatus;
    if (AP_HandleUpgrade(app, endStatus, "", true)) {
      if (result == 0) {
        LogPrintf("Application ends normally.");
      } else {
        LogPrintf("Application ends with exit status %d: %s", static_cast<int>(result),
                  AP_EndReason().c_str());
      }
    }
  }
  plat::StopWindowMessaging();
  return result;
}
