// QBLauncher: makes sure the accounting program shows a window before Add reads a company
// through it: an open window of the program is enough; otherwise the program for the company
// file is started on it and its window awaited. A request processor that needs no window (the
// simulated company) makes both unnecessary.
//
// The waits run on the platform clock and its sleep, so tests pass them on a virtual clock.
// Threads: the user-interface thread (the windows it searches are this process's).
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/plat_win_types.h"

class QBLauncher {
 public:
  static constexpr const char* kTitlePart = "QuickBooks";
  static constexpr int32_t kWaitSeconds = 120;
  static constexpr int64_t kPollMillis = 500;

  QBLauncher() = default;

  // 0 when the program's window is open (at once or after starting the program), 2 when no
  // program is known for the company file, 3 when the started program showed no window in
  // time.
  int32_t Launch(const std::string& companyFile);
  // The first visible top-level window without owner whose title (its first 255 characters)
  // contains the title part, letter case as given; polled every 500 ms until one shows or the
  // seconds have passed (0: no limit). Null when none showed. The found title is kept.
  plat::HWND WaitForWindow(const std::string& titlePart, int32_t seconds);
  const std::string& FoundTitle() const { return m_foundTitle; }

 private:
  std::string m_foundTitle;
};
