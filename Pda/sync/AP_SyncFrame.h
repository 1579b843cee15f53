// AP_SyncFrame: the sync screen. The salesperson edits the connection settings of the device's
// settings file ("\TovaloIni.ini"), starts a sync or a ping, watches the progress and sees the
// result; a sync that cannot reach the server directly while "Use Remote Sync Address" is
// checked asks the connection manager for a dial-up connection first (NX_ConnectionMgr) and
// starts once that connection reports itself up.
//
// The conversation runs on the client's own thread (TxnClient); the screen's timer reads its
// progress every 250 ms and, once the thread has ended, takes the result, deletes the client and
// shows the outcome. The screen never frees a client whose thread runs: an abort (the two No
// answers to Close during a sync) and a cancelled ping only stop the client and leave the rest
// to the timer, and any other way of closing the screen stops and joins the client first.
//
// The connection manager reports on its own thread: each report is queued under a lock and the
// screen's window is woken with a private message, so the status text and the start of the sync
// happen on the user-interface thread. A report after the window went reaches nothing.
//
// Threads: the user-interface thread, but for the connection manager's callback.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_String.h"
#include "Pda/sync/NX_ConnectionMgr.h"
#include "platform/win/plat_win_messages.h"
#include "sync/TxnClient.h"

// Dialog, menu bar and ids of the sync screen.
constexpr uint16_t AP_IDD_SYNC = 921;
constexpr uint32_t AP_IDR_SYNC_MENUBAR = 923;
constexpr uint32_t AP_IDS_SYNC_FILE = 40125;
constexpr uint32_t AP_ID_SYNC_FILE = 40124;
constexpr int32_t AP_IDC_SYNC_LOCAL_ADDRESS = 1028;
constexpr int32_t AP_IDC_SYNC_REMOTE_ADDRESS = 1002;
constexpr int32_t AP_IDC_SYNC_PORT = 1003;
constexpr int32_t AP_IDC_SYNC_PDA_NAME = 1005;
constexpr int32_t AP_IDC_SYNC_USE_REMOTE = 1018;
constexpr int32_t AP_IDC_SYNC_UPLOAD_LOG = 1016;
constexpr int32_t AP_IDC_SYNC_REFRESH = 1017;
constexpr int32_t AP_IDC_SYNC_STATUS = 1802;
constexpr int32_t AP_IDC_SYNC_PROGRESS = 1000;
constexpr int32_t AP_IDC_SYNC_START = 40098;
constexpr int32_t AP_IDC_SYNC_PING = 1027;
constexpr int32_t AP_IDC_SYNC_CLOSE = 1001;
constexpr uint32_t AP_CMD_SYNC_MENU_CLOSE = 1816;
constexpr uint16_t AP_SYNC_TIMER = 8765;
constexpr uint32_t AP_SYNC_TIMER_MILLIS = 250;
// The private message that wakes the screen for the connection manager's reports.
constexpr plat::UINT AP_WM_SYNC_CONNECTION = plat::WM_APP + 0x121;
// The destination whose network the dial-up connection reaches.
constexpr const char* AP_DIALUP_DESTINATION = "http://www.example.com/";

class AP_SyncFrame : public NX_Frame {
 public:
  AP_SyncFrame();
  // Stops and joins a running client; deletes the connection manager, which hangs up.
  ~AP_SyncFrame() override;

  bool OnCommand(plat::WPARAM id) override;
  void OnTimer(uint16_t timerId) override;
  bool Init() override;
  void Destroy() override;
  bool StayOpen() override { return false; }
  // Every way of closing: a running client is stopped and joined first.
  void Close(int32_t argument) override;
  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;

  // Whether the screen's local address, remote address, port or device name differ from the
  // file; unless addressesOnly, also "Use Remote Sync Address".
  bool SettingsChanged(bool addressesOnly);
  // Refuses a value that holds a comma, a quote, a '|' or a line break, before writing anything;
  // then writes the five settings in order, stopping at the first failure. Answers whether all
  // were written (a refusal or a failure is shown in a box).
  bool SaveSettings();
  // Creates a sync client and starts it; a failure is shown in a box and the buttons come back.
  void StartSync(bool uploadLog, bool refreshData);
  // A report of the connection manager, on the user-interface thread.
  void OnConnectionStatus(uint32_t code, const char* text, bool connected);

  // The status text the screen shows.
  const NX_String& StatusText() const { return m_statusText; }
  bool HasClient() const { return m_client != nullptr; }
  NX_ConnectionMgr* ConnectionMgr() const { return m_connection.get(); }

 private:
  enum class Stopping { kNone, kAbort, kPingCancel };

  void OnStartSync();
  void OnPing();
  void OnClose();
  void SetStatusText(const char* text);
  void EnableButtons(bool enable);
  // The client's thread has ended: takes its result and deletes it.
  void FinishClient();
  // Stops a running client and waits for its thread; deletes it.
  void StopAndJoinClient();
  // The connection manager's callback: queues the report and wakes the window.
  static void ConnectionCallback(void* owner, NX_ConnectionMgr* manager, uint32_t code,
                                 const char* text, bool connected);
  void TakeReports();

  NX_EditCtrl m_localAddress;
  NX_EditCtrl m_remoteAddress;
  NX_EditCtrl m_port;
  NX_EditCtrl m_pdaName;
  NX_CheckBox m_useRemote;
  NX_CheckBox m_uploadLog;
  NX_CheckBox m_refresh;
  NX_Label m_status;
  NX_ProgressCtrl m_progress;
  NX_Button m_start;
  NX_Button m_ping;
  NX_Button m_close;

  NX_String m_statusText;
  AP_SyncStatus m_syncStatus;
  std::unique_ptr<TxnClient> m_client;
  Stopping m_stopping = Stopping::kNone;
  // A question is open: the timer leaves a finished client for after the answer.
  bool m_asking = false;

  struct Report {
    uint32_t code;
    NX_String text;
    bool connected;
  };
  std::mutex m_reportMutex;  // guards m_reports and m_reportWindow
  std::deque<Report> m_reports;
  plat::HWND m_reportWindow = 0;
  // Last: it goes first, and its hang-up may still report into the members above.
  std::unique_ptr<NX_ConnectionMgr> m_connection;
};

// Adds the screen's dialog, menu bar and string to a resource module.
void AP_AddSyncResources(plat::HINSTANCE module);
// Registers the sync screen with the handheld's screens and the main window's sync command.
void AP_RegisterSyncScreen();
