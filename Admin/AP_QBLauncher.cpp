// Starting the accounting program on a company file and waiting for its window.
#include "Admin/AP_QBLauncher.h"

#include <cstring>

#include "NX_Common_V1/NX_Log.h"
#include "platform/os/plat_clock.h"
#include "platform/os/plat_launcher.h"
#include "platform/qb/plat_qb.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_window.h"

namespace {

// What the window search looks for and what it found.
struct WindowSearch {
  bool found = false;
  plat::HWND window = 0;
  // Points into the caller's string, which must outlive the search.
  const char* titlePart = nullptr;
  char title[256] = {};
  int32_t titleSize = sizeof(title);
};

// Called by EnumWindows for each top-level window: true goes on to the next window, false ends the
// enumeration at the first match.
bool MatchWindow(plat::HWND window, plat::LPARAM lParam) {
  auto* search = reinterpret_cast<WindowSearch*>(lParam);
  // Hidden windows and owned ones, such as a program's dialogs, are passed over.
  if (!plat::IsWindowVisible(window) || plat::GetWindow(window, plat::GW_OWNER) != 0) return true;
  char title[256] = {};
  plat::GetWindowText(window, title, sizeof(title));
  if (std::strstr(title, search->titlePart) == nullptr) return true;
  search->found = true;
  search->window = window;
  std::memcpy(search->title, title, sizeof(title));
  return false;
}

}  // namespace

int32_t QBLauncher::Launch(const std::string& companyFile) {
  // The request processor reaches the company without the program's window.
  if (!plat::qb::InstalledProcessorNeedsProgramWindow()) return 0;
  if (WaitForWindow(kTitlePart, kWaitSeconds)) return 0;
  std::string program;
  if (!plat::LaunchSucceeded(plat::FindExecutable(companyFile, &program))) return 2;
  const int started = plat::LaunchProgram(program, {companyFile});
  // A failed start is only logged. The wait below still runs, and the result is 3 unless a window
  // shows.
  if (!plat::LaunchSucceeded(started)) {
    LogPrintf("*** Starting '%s' on '%s' failed (%d) ***", program.c_str(), companyFile.c_str(),
              started);
  }
  return WaitForWindow(kTitlePart, kWaitSeconds) ? 0 : 3;
}

plat::HWND QBLauncher::WaitForWindow(const std::string& titlePart, int32_t seconds) {
  WindowSearch search;
  search.titlePart = titlePart.c_str();
  // Whole seconds, so a wait can be up to a second shorter than asked: started at 10,900 ms with
  // 120 seconds, it counts from 10 and ends at the first check from 130,000 ms on.
  const int64_t start = plat::MonotonicMillis() / 1000;
  for (int64_t now = start; seconds == 0 || now < start + seconds;
       now = plat::MonotonicMillis() / 1000) {
    plat::EnumWindows(&MatchWindow, reinterpret_cast<plat::LPARAM>(&search));
    if (search.found) {
      // Set only on success; a search that times out leaves the title found earlier.
      m_foundTitle = search.title;
      return search.window;
    }
    // The pause follows the search, so a window already open is found without any delay.
    plat::SleepMillis(kPollMillis);
  }
  return 0;
}
