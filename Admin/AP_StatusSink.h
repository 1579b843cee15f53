// AP_StatusSink: the status of the running batch update or round trip. Its step threads fail it
// and report their progress into it; the Status page shows the last text and the bar from it.
// A report with step -1 starts a timed phase of `total` expected seconds, one with step equal
// to total ends it; the page lets the bar advance with the time elapsed meanwhile.
//
// Every report asks the main window to refresh the Status page; from a step thread the request
// is posted to the user-interface thread, since threads never touch windows.
//
// Threads: the step thread reports and fails the sink while it runs; the user-interface thread
// starts a process (Begin), reports between steps and reads the failure only when no step
// thread runs. The progress values are guarded by a mutex; readers take a copy (Snapshot).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "platform/win/plat_win_types.h"

class AP_StatusSink : public NX_Status {
 public:
  struct ProgressState {
    NX_String text;
    int32_t step = 0;
    int32_t total = 0;
    int32_t startTime = 0;  // wall-clock seconds; 0 until a timed phase
    int32_t endTime = 0;
  };

  // Stores the text (none keeps the last), step and total, starts or ends a timed phase,
  // asks for the page's refresh and answers the continue flag.
  bool Progress(const char* text, int32_t step, int32_t total) override;

  // A process starts: the continue flag is set, and a timed phase of an earlier process is
  // forgotten.
  void Begin();
  ProgressState Snapshot() const;
  // The window asked to refresh the Status page (0: none).
  void SetRefreshWindow(plat::HWND window) { m_window = window; }

 private:
  std::atomic<plat::HWND> m_window{0};
  mutable std::mutex m_mutex;
  ProgressState m_progress;
  bool m_continue = true;
};
