// The process entry of the administration program.
//
// WinMain runs one process: a second start on the same work folder brings the running program's
// window out of the tray and ends at once (0); otherwise the log, the move of the old window
// state value, the application object's run, and, however the run ended, the sync server stopped
// without asking and its retiring connections joined before "Application end". A start that
// ended because the server could not start answers AP_kExitServerCannotListen.
//
// AP_StopWatcher turns the termination signals (SIGINT, SIGTERM) into a request to the main
// window, which ends the program like "Quit Tovalo Admin" without its questions. The program
// takes the signals over before any thread starts (plat::TakeStopSignals) and starts the
// watcher afterwards; a signal that comes before the main window exists is kept for it.
//
// Threads: WinMain on the user-interface thread; the watcher has a thread of its own.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/os/plat_thread.h"
#include "platform/win/plat_win_types.h"

// A start that ended because the sync server could not start (its port taken, say) answers
// this, after the reason on standard error; any other run answers the message loop's result (0
// for a start that ended after its box).
inline constexpr int32_t AP_kExitServerCannotListen = 1;

int32_t WinMain(plat::HINSTANCE instance, plat::HINSTANCE previousInstance,
                const char* commandLine, int32_t showCommand);

// Where a stop request goes: the main window once it exists. Any thread may call it.
class AP_StopRequest {
 public:
  // A stop was asked for: posted to the window, or kept until one is given.
  static void Request();
  // The window that takes the request (0: none any more); a kept request is posted at once.
  static void SetWindow(plat::HWND window);

 private:
  static std::mutex s_lock;
  static plat::HWND s_window;
  static bool s_requested;
};

class AP_StopWatcher {
 public:
  // Starts watching; false when the thread cannot be started.
  bool Start();
  // Stops watching and joins the thread.
  ~AP_StopWatcher();

 private:
  plat::Thread m_thread;
};
