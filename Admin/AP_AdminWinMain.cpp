#include "Admin/AP_AdminWinMain.h"

#include <cstdio>
#include <memory>

#include "Admin/AP_AdminApp.h"
#include "Admin/AP_AdminEdition.h"
#include "Admin/AP_SyncServer.h"
#include "NX_Common_V1/NX_Log.h"
#include "datamodel/AP_RegistrySettings.h"
#include "platform/os/plat_stop_signal.h"
#include "platform/win/plat_ipc.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"

namespace {

constexpr int32_t kStartupRuleWidth = 84;
// How often the watcher looks whether it is to end.
constexpr int64_t kWatchSliceMillis = 200;

}  // namespace

std::mutex AP_StopRequest::s_lock;
plat::HWND AP_StopRequest::s_window = 0;
bool AP_StopRequest::s_requested = false;

void AP_StopRequest::Request() {
  std::lock_guard<std::mutex> hold(s_lock);
  s_requested = true;
  if (s_window) plat::PostMessage(s_window, AP_WM_STOP_REQUEST, 0, 0);
}

void AP_StopRequest::SetWindow(plat::HWND window) {
  std::lock_guard<std::mutex> hold(s_lock);
  s_window = window;
  if (s_window && s_requested) plat::PostMessage(s_window, AP_WM_STOP_REQUEST, 0, 0);
}

bool AP_StopWatcher::Start() {
  return m_thread.Start(
      [this]() -> uint32_t {
        while (!m_thread.StopRequested()) {
          const int32_t signal = plat::WaitForStopSignalFor(kWatchSliceMillis);
          if (signal == 0) continue;
          LogPrintf("Stop signal %d received.", static_cast<int>(signal));
          AP_StopRequest::Request();
        }
        return 0;
      },
      false);
}

AP_StopWatcher::~AP_StopWatcher() {
  m_thread.RequestStop();
  m_thread.Join(plat::kInfinite);
}

int32_t WinMain(plat::HINSTANCE instance, plat::HINSTANCE previousInstance,
                const char* commandLine, int32_t showCommand) {
  // Windows are found among the programs of this work folder only.
  plat::UseWorkFolderWindowNamespace();
  if (const plat::HWND running = plat::FindWindow(nullptr, AP_kAdminTitle)) {
    plat::SetForegroundWindow(running);
    // The running program shows its window itself: the layer shows no other process's window.
    plat::PostMessage(running, plat::WM_COMMAND, AP_CMD_OPEN_ADMIN, 0);
    return 0;
  }
  NX_Status status;
  if (!LogStart(status, nullptr)) return 0;
  NX_String rule;
  rule.Fill('-', kStartupRuleWidth);
  LogText(rule.c_str());
  LogPrintf("Application start 'TovaloAdmin.exe' v%s", AP_AdminApp::VersionText().c_str());
  plat::StartWindowMessaging();
  AP_AdminApp::MovePreviousWindowState();

  int32_t result = 0;
  {
    auto app = std::make_unique<AP_AdminApp>();
    result = app->Execute(instance, previousInstance, commandLine ? commandLine : "", showCommand);
    if (!app->ServerStartFailure().IsEmpty()) {
      // Nobody saw the box: the one who started the program learns why it ended.
      std::fprintf(stderr, "TovaloAdmin: %s\n", app->ServerStartFailure().c_str());
      result = AP_kExitServerCannotListen;
    }
    AP_StopRequest::SetWindow(0);
    // However the run ended, no connection outlives the program.
    NX_Status stopStatus;
    ServerStop(stopStatus, false);
    ServerJoinRetiring();
  }
  plat::StopWindowMessaging();
  LogPrintf("Application end");
  return result;
}
