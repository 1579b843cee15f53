// AP_AdminMainWnd: the administration program's one top-level window. It carries the tab
// control with the six pages, owns the one-second timer, takes the window messages other
// programs post it (a round-trip request and a screen-update request) and keeps the program's
// life in the notification area: minimising, or keeping the program running when asked to
// close, hides the window behind the tray icon, whose menu shows it again or quits.
//
// Quitting is refused while a batch marks the databases (DbLock "TovaloAdmin"), asks first while
// batches wait their turn (No, the default, keeps the program running until they have run), and
// stops the sync server (asking while devices are connected). A termination signal ends the
// program without questions (AP_WM_STOP_REQUEST).
//
// The timer drives the batch engine (AP_AdminApp::OnBatchTimer). The program's end waits for a
// running step (AP_AdminApp::EndStepsForExit).
//
// Ownership: the application object keeps the window (a reference) for the whole run; the
// window owns its pages. Threads: the user-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_TabCtrl.h"

class AP_AdminMainWnd : public NX_Frame {
  NX_DECLARE_CLASS(AP_AdminMainWnd, NX_Frame)

 public:
  static constexpr int32_t kPageCount = 6;

  AP_AdminMainWnd();
  ~AP_AdminMainWnd() override;

  // Attaches the tab control, adds the pages, selects the first and starts the timer.
  bool Init() override;
  void OnTimer(uint16_t timerId) override;
  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;
  // The tray menu's commands; every command counts as handled.
  bool OnCommand(plat::WPARAM id) override;
  // The close request: with the server running, asks whether to keep running in the tray (Yes),
  // to end (No) or to stay as it is (Cancel); otherwise ends when the exit guard allows. Ending
  // writes AdminWindowState "Maximized". The argument is not used.
  void Close(int32_t argument) override;
  // The exit guard: false (with the Status page and a box) while a batch marks the databases,
  // or while batches wait their turn and the question is not answered Yes, else whether the
  // server stopped (it asks while devices are connected).
  bool CanExit();
  // Refreshes the page shown when the id is 0 or its dialog's.
  void RefreshPage(uint16_t dialogId);

  // Hides the window behind the tray icon.
  void GoToTray();
  // Closes the window after the message loop has ended (a start that failed after the window
  // was made): no quit message is posted for the loop that is gone.
  void CloseAfterRun();
  NX_TabCtrl& Tabs() { return m_tabs; }

 private:
  // Closes the frame and ends the message loop.
  void EndProgram();
  // The screen-update request: reloads the open databases while no work holds them, else
  // remembers it for the timer.
  void ScreenUpdate(plat::WPARAM companyRecId, plat::LPARAM userRecId);
  void ReloadDatabases();
  // A termination signal: stops the server without asking and ends without writing the window
  // state.
  void StopRequested();

  NX_TabCtrl m_tabs;
  std::array<std::unique_ptr<NX_TabCtrlPage>, kPageCount> m_pages;
  bool m_quitOnDestroy = true;
  bool m_reloadPending = false;
  plat::WPARAM m_pendingCompany = 0;
  plat::LPARAM m_pendingUser = 0;
};
