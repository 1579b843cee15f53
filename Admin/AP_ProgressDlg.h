// AP_ProgressDlg: a progress window that keeps working while the user-interface thread is busy
// with a long operation: dialog 101 (a bar, a Cancel button that does nothing, two lines of
// text) runs on a thread of its own. The user of the window calls its operations between the
// steps of its work; they reach the window through messages sent to it, which its thread
// handles, so nothing of the window is touched from the caller's thread.
//
// Ownership: a plain object owned by its user; Close (or the destructor) ends the thread and
// its window.
//
// Threads: the operations are called from one thread (the user-interface thread); the window
// belongs to the object's own thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "NX_Common_V1/NX_String.h"
#include "platform/os/plat_handle.h"
#include "platform/os/plat_thread.h"
#include "platform/win/plat_win_types.h"

class AP_ProgressDlg {
 public:
  // Starts the window's thread and waits until the window exists or the thread has ended;
  // then hides the Cancel button unless it is to be visible, sets the title and shows the window
  // when asked.
  AP_ProgressDlg(const char* title, bool cancelVisible, bool show);
  AP_ProgressDlg(const AP_ProgressDlg&) = delete;
  AP_ProgressDlg& operator=(const AP_ProgressDlg&) = delete;
  ~AP_ProgressDlg();

  // The text of the first line; with clearSecondLine the second line is emptied.
  void SetText(const char* text, bool clearSecondLine);
  // Ignored when the position is beyond the range or the range is 0; otherwise the bar takes
  // the range 0..range (unless it has it already) and the position.
  void SetProgress(uint32_t position, uint32_t range);
  void Show();
  void Hide();
  // Whether the window (or, given its id, a control of it) is shown.
  bool IsShown(int32_t controlId = 0);
  // A control of the window (searched through nested children); 0 when none.
  plat::HWND Control(int32_t controlId);
  // Ends the thread (waiting for it) and its window. Called again it does nothing.
  void Close();

  // The window; 0 when the thread could not create it or after Close.
  plat::HWND Window() const { return m_window.load(); }

 private:
  uint32_t ThreadProc();
  plat::LRESULT Send(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);

  std::atomic<plat::HWND> m_window{0};
  plat::Thread m_thread;
  plat::Handle m_ready = plat::kInvalidHandle;
  plat::Handle m_stop = plat::kInvalidHandle;
};
