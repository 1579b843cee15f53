// AP_PingDlg: the ping utility, a modal dialog opened from the Help page's "Ping..." button. It
// sends one ping to a sync server at the address and port typed in (the administration
// program's ping client, AP_PingClient.h) and shows how the exchange goes, polling the client on
// a timer of the dialog (kTimerId, every kTimerMillis on the platform's clock):
//
//   idle (no client, button "Ping") -> pinging (the client's thread runs, ticks 1 to 20, button
//   "Cancel") -> ending (Cancel, or 20 ticks without the end: the client is told to stop) -> idle
//   once its thread has ended, when the client is deleted.
//
// The status edit shows the client's last text, followed by "<tick> of 20" while a tick is
// counted. A client that cannot start shows its status description and leaves the dialog idle;
// one whose exchange ended in a failure (the peer closed or reset the connection, answered
// what is no answer, or sent back an error) shows "Ping failed: " and the reason on one line.
// Close and Escape end the dialog only while no client exists. The last server and port are
// kept in the registry (LastPingServer, LastPingPort) and shown at the next opening.
//
// Threads: the user-interface thread; the client reports into the dialog's status object from
// its own thread (AP_SyncStatus keeps its text under a mutex, its numbers atomic). The client is
// deleted on the user-interface thread only after its thread has ended, or, when the dialog
// object goes while a ping runs (the program ends), by its destructor, which stops and joins it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_DesktopDialogs.h"
#include "NX_Common_V1/NX_Frame.h"
#include "sync/TxnClient.h"

// Dialog 206 and its controls.
inline constexpr uint16_t AP_IDD_PING = 206;
inline constexpr int32_t AP_IDC_PING_SERVER = 1183;
inline constexpr int32_t AP_IDC_PING_PORT = 1156;
inline constexpr int32_t AP_IDC_PING_STATUS = 1185;
inline constexpr int32_t AP_IDC_PING_BUTTON = 1182;
inline constexpr int32_t AP_IDC_PING_CLOSE = 8;

class AP_PingDlg : public NX_Frame {
  NX_DECLARE_CLASS(AP_PingDlg, NX_Frame)

 public:
  static constexpr uint16_t kTimerId = 8888;
  static constexpr uint32_t kTimerMillis = 500;
  // A ping that has not ended after this many ticks is stopped as timed out.
  static constexpr int32_t kMaxTicks = 20;

  AP_PingDlg();
  ~AP_PingDlg() override;

  // Attaches the controls, shows the last server and port, starts the timer.
  bool Init() override;
  // Kills the timer, keeps the server and port in the registry, detaches the controls.
  void Destroy() override;
  bool OnCommand(plat::WPARAM id) override;
  // The Ping button: starts a ping, or asks the one under way to end.
  void OnPing();
  void OnTimer(uint16_t timerId) override;

  // The client of the ping under way; null while none.
  const TxnClient* Client() const { return m_client.get(); }
  const AP_SyncStatus& SyncStatus() const { return *m_syncStatus; }

 private:
  void ShowStatus();

  NX_EditCtrl m_server;
  NX_EditCtrl m_port;
  NX_EditCtrl m_status;
  NX_Button m_ping;
  // A new one for each ping. Declared before the client, which reports into it until its
  // thread has ended.
  std::unique_ptr<AP_SyncStatus> m_syncStatus;
  std::unique_ptr<TxnClient> m_client;
  bool m_cancel = false;
  int32_t m_ticks = 0;  // 0: no ping under way, else 1 to kMaxTicks
};

// The dialog's template, and its part of the dialog check.
void AP_AddPingDlgResources(plat::HINSTANCE module);
void AP_AddPingDlgDialogInfo(std::vector<NX_DialogInfo>& list);
