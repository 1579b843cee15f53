/*
 * Runs the sync screen: it shows and saves the connection settings, starts a sync or ping client
 * and follows it to its end from a window timer. The client works on its own thread and shares
 * m_syncStatus with the frame; the timer shows its progress and hands a finished client to
 * FinishClient. While m_client is set no second run can start, and m_stopping records how a
 * stopped run is to end. If a sync cannot start directly and the remote address is allowed, a
 * dial-up connection is requested, whose reports are queued under a mutex, posted to the window
 * and lead to StartSync.
 */
#include "Pda/sync/AP_SyncFrame.h"

#include "NX_Common_V1/NX_IniFile.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_DevicePaths.h"
#include "Pda/sync/AP_SyncSettings.h"
#include "Pda/sync/AP_TxnClient.h"
#include "platform/os/plat_clock.h"
#include "platform/win/plat_queue.h"

namespace {

constexpr const char* kSyncMsg = "Tovalo Sync Msg";
constexpr const char* kSyncCheck = "Tovalo Sync Check";
constexpr const char* kSaveQuestion = "Save changes to Address\nPort or UserName settings?";
constexpr const char* kInProgress =
    "Sync with server is in progress.\n\nStopping may cause data loss\nand/or data "
    "corruption.\n\nRecomendation is to wait till\nsync is completed.\n\nYes to allow sync to "
    "continue.\nNo  to abort (stop) sync.";
constexpr const char* kReallyAbort =
    "Recomendation is to wait till\nsync is completed.\n\nYou need to be very sure that\n"
    "processing has halted.  That is\nthat system has hung (stopped)\nelse a data corruption "
    "may\noccur.\n\nYes to allow sync to continue.\nNo  to abort (stop) sync.";
constexpr const char* kRefreshQuestion =
    "You have requested a data refresh. Ensure all your data has been sync'd prior to using "
    "this option as all changes on pda not yet sent to Server will be lost.\n\nClick Yes to "
    "proceed.";
constexpr const char* kStopping = "Stopping sync... please wait.";
constexpr int64_t kFailureBoxDelayMillis = 200;
constexpr int32_t kProgressFull = 100;

// The four text settings in the order they are saved, with their labels.
struct TextSetting {
  // SettingsChanged and SaveSettings walk this table, but Init and Destroy name the controls one
  // by one, so a new setting needs an entry here and lines there.
  int32_t control;
  const char* key;
  const char* label;
};
constexpr TextSetting kTextSettings[] = {
    {AP_IDC_SYNC_LOCAL_ADDRESS, AP_KEY_HOST_LOCAL_ADDRESS, "Local Address"},
    {AP_IDC_SYNC_REMOTE_ADDRESS, AP_KEY_HOST_REMOTE_ADDRESS, "Remote Address"},
    {AP_IDC_SYNC_PORT, AP_KEY_HOST_PORT, "Host Port"},
    {AP_IDC_SYNC_PDA_NAME, AP_KEY_PDA_NAME, "PDA Name"},
};

const char* Checked(bool checked) {
  return checked ? "Checked" : "Unchecked";
}

// The status is local, so a failed read is not reported to the caller.
NX_String Setting(const char* key, const char* defaultValue) {
  NX_Status status;
  return NX_IniFile(PTH_IniFilePath()).GetValue(status, AP_SYNC_SETTINGS, key, defaultValue);
}

// A comma or a quote would break the settings file's line, a line break would start another,
// and a '|' would split the request the device name travels in.
bool Storable(const NX_String& value) {
  // For example, "Van 2" and an empty value pass, while "Van,2" is refused.
  for (const char c : std::string(value.c_str())) {
    if (c == ',' || c == '"' || c == '|' || c == '\r' || c == '\n') return false;
  }
  return true;
}

}  // namespace

AP_SyncFrame::AP_SyncFrame()
    : NX_Frame(AP_IDD_SYNC, true, false),
      m_localAddress(this),
      m_remoteAddress(this),
      m_port(this),
      m_pdaName(this),
      m_useRemote(this),
      m_uploadLog(this),
      m_refresh(this),
      m_status(this),
      m_progress(this),
      m_start(this),
      m_ping(this),
      m_close(this) {
  SetMenuBarId(AP_IDR_SYNC_MENUBAR);
  SetTitle("Tovalo");
}

AP_SyncFrame::~AP_SyncFrame() {
  // The client is joined first, since its thread uses m_syncStatus. The connection is then
  // released while the mutex and the queue that its callback uses still exist.
  StopAndJoinClient();
  m_connection.reset();
}

bool AP_SyncFrame::Init() {
  LogPrintf("AP_SyncFrame::Init().");
  m_localAddress.Attach(GetControl(AP_IDC_SYNC_LOCAL_ADDRESS));
  m_remoteAddress.Attach(GetControl(AP_IDC_SYNC_REMOTE_ADDRESS));
  m_port.Attach(GetControl(AP_IDC_SYNC_PORT));
  m_pdaName.Attach(GetControl(AP_IDC_SYNC_PDA_NAME));
  m_useRemote.Attach(GetControl(AP_IDC_SYNC_USE_REMOTE));
  m_uploadLog.Attach(GetControl(AP_IDC_SYNC_UPLOAD_LOG));
  m_refresh.Attach(GetControl(AP_IDC_SYNC_REFRESH));
  m_status.Attach(GetControl(AP_IDC_SYNC_STATUS));
  m_progress.Attach(GetControl(AP_IDC_SYNC_PROGRESS));
  m_start.Attach(GetControl(AP_IDC_SYNC_START));
  m_ping.Attach(GetControl(AP_IDC_SYNC_PING));
  m_close.Attach(GetControl(AP_IDC_SYNC_CLOSE));

  m_localAddress.SetText(Setting(AP_KEY_HOST_LOCAL_ADDRESS, "").c_str());
  m_remoteAddress.SetText(Setting(AP_KEY_HOST_REMOTE_ADDRESS, "").c_str());
  m_port.SetText(Setting(AP_KEY_HOST_PORT, "").c_str());
  m_pdaName.SetText(Setting(AP_KEY_PDA_NAME, "").c_str());
  m_useRemote.SetCheck(Setting(AP_KEY_USE_REMOTE_ADDRESS, "0") == "1" ? 1 : 0);
  {
    // The connection callback reads the window handle under the same mutex. Until it is set,
    // reports are queued but no message is posted.
    std::lock_guard<std::mutex> lock(m_reportMutex);
    m_reportWindow = GetHwnd();
  }
  // This timer drives the screen during a run: without it neither progress nor the end of a client
  // would be noticed.
  SetTimer(AP_SYNC_TIMER, AP_SYNC_TIMER_MILLIS);
  return NX_Frame::Init();
}

void AP_SyncFrame::Destroy() {
  {
    // The handle is cleared before the controls go, so a later connection report is only queued
    // and not posted to a window that is being destroyed.
    std::lock_guard<std::mutex> lock(m_reportMutex);
    m_reportWindow = 0;
  }
  KillTimer(AP_SYNC_TIMER);
  for (NX_Wnd* control : std::initializer_list<NX_Wnd*>{
           &m_localAddress, &m_remoteAddress, &m_port, &m_pdaName, &m_useRemote, &m_uploadLog,
           &m_refresh, &m_status, &m_progress, &m_start, &m_ping, &m_close}) {
    control->Detach();
  }
  NX_Frame::Destroy();
}

void AP_SyncFrame::Close(int32_t argument) {
  // Waits without limit for the client's thread. When FinishClient closes the frame, the client is
  // already gone and this does nothing.
  StopAndJoinClient();
  if (m_connection) m_connection->Hangup();
  NX_Frame::Close(argument);
}

bool AP_SyncFrame::OnCommand(plat::WPARAM id) {
  // The low 16 bits of a command hold the control id and the high ones can hold a notification
  // code: 0x00010405 is handled as 0x0405.
  switch (static_cast<uint32_t>(id & 0xFFFF)) {
    case AP_IDC_SYNC_START:
      OnStartSync();
      return true;
    case AP_IDC_SYNC_PING:
      OnPing();
      return true;
    case AP_IDC_SYNC_CLOSE:
    case AP_CMD_SYNC_MENU_CLOSE:
      OnClose();
      return true;
    default:
      return NX_Frame::OnCommand(id);
  }
}

plat::LRESULT AP_SyncFrame::WindowProc(plat::HWND handle, plat::UINT message,
                                       plat::WPARAM wParam, plat::LPARAM lParam) {
  if (message == AP_WM_SYNC_CONNECTION) {
    TakeReports();
    return 0;
  }
  return NX_Frame::WindowProc(handle, message, wParam, lParam);
}

// With addressesOnly the four text settings are compared, the device name included, and only the
// remote-address box is left out. OnStartSync uses this to ask about edited text but to save a
// changed box without a question.
bool AP_SyncFrame::SettingsChanged(bool addressesOnly) {
  for (const TextSetting& setting : kTextSettings) {
    if (GetControlText(setting.control) != Setting(setting.key, "")) return true;
  }
  if (addressesOnly) return false;
  const char* useRemote = m_useRemote.IsChecked() ? "1" : "0";
  return Setting(AP_KEY_USE_REMOTE_ADDRESS, "0") != useRemote;
}

bool AP_SyncFrame::SaveSettings() {
  // All values are read and checked before the first write, so one refused value leaves the
  // settings file untouched.
  NX_String values[std::size(kTextSettings)];
  for (size_t i = 0; i < std::size(kTextSettings); ++i) {
    values[i] = GetControlText(kTextSettings[i].control);
    if (!Storable(values[i])) {
      const NX_String text = FormatString(
          "Settings cannot contain a comma, a quote, a '|' or a line break.\n\nPlease correct "
          "'%s'.",
          kTextSettings[i].label);
      LogPrintf("Settings not saved: '%s' holds a character the file cannot keep.",
                kTextSettings[i].label);
      MessageBox(text.c_str(), kSyncMsg, NX_MB_OK);
      return false;
    }
  }
  NX_IniFile file(PTH_IniFilePath());
  NX_Status status;
  bool saved = true;
  for (size_t i = 0; saved && i < std::size(kTextSettings); ++i) {
    saved = file.SetValue(status, AP_SYNC_SETTINGS, kTextSettings[i].key, values[i].c_str());
  }
  if (saved) {
    saved = file.SetValue(status, AP_SYNC_SETTINGS, AP_KEY_USE_REMOTE_ADDRESS,
                          m_useRemote.IsChecked() ? "1" : "0");
  }
  if (!saved) {
    LogPrintf("*** Settings not saved: %s", status.Description().c_str());
    MessageBox(status.Description().c_str(), kSyncMsg, NX_MB_OK);
  }
  return saved;
}

void AP_SyncFrame::OnStartSync() {
  if (m_client) {
    LogPrintf("*** TxnServer already in use ***");
    return;
  }
  if (SettingsChanged(true)) {
    m_asking = true;
    const int32_t answer = MessageBox(
        "Save changes to Address\nPort or UserName settings?\n\nYes - to save settings.\nNo  - "
        "to cancel Sync.",
        kSyncCheck, NX_MB_YESNO);
    m_asking = false;
    // The sync client is given only the two options, not the text on the screen, so edited
    // settings have to be saved before it starts; any answer but Yes gives up the sync.
    if (answer != NX_IDYES || !SaveSettings()) return;
  } else if (SettingsChanged(false) && !SaveSettings()) {
    return;
  }
  LogPrintf("%s", "");
  LogPrintf("Sync button clicked.");
  EnableButtons(false);
  SetStatusText("Starting sync...");
  m_progress.SetRange(0, kProgressFull);
  m_progress.SetProgress(0);
  const bool useRemote = m_useRemote.IsChecked();
  const bool uploadLog = m_uploadLog.IsChecked();
  const bool refresh = m_refresh.IsChecked();
  LogPrintf("UseRemoteAddr(%s), UploadLog(%s), RefreshData(%s)", Checked(useRemote),
            Checked(uploadLog), Checked(refresh));
  // The question is asked only here. A start that follows dialing goes through StartSync, which
  // does not ask again.
  if (refresh && MessageBox(kRefreshQuestion, kSyncCheck, NX_MB_YESNO) != NX_IDYES) {
    EnableButtons(true);
    return;
  }

  m_syncStatus.Reset();
  m_stopping = Stopping::kNone;
  m_client = AP_NewSyncClient(uploadLog, refresh);
  // The first try is made without dialing. If it starts, the timer takes over and the buttons stay
  // disabled until FinishClient enables them.
  if (m_client->Start(m_syncStatus)) {
    LogPrintf("There is an existing connection or pda is in cradle");
    return;
  }
  // StartSync refuses to run while m_client is set, so the failed client must go before the
  // dial-up attempt.
  m_client.reset();
  LogPrintf("Unsuccessful in attempt to find an existing connection.");
  LogPrintf("%s", m_syncStatus.Description().c_str());
  m_syncStatus.Reset();
  if (!useRemote) {
    SetStatusText("UseRemoteAddr option not checked ... end of connection attempt.");
    EnableButtons(true);
    return;
  }
  LogPrintf("Proceeding to attempt a dialup connection.");
  // The manager is kept from one attempt to the next; Hangup ends the connection but does not
  // remove the object.
  if (m_connection) {
    LogPrintf("NX_ConnectionMgr() instance exists ... does not mean connection exists.");
  } else {
    LogPrintf("Creating instance of NX_ConnectionMgr()");
    m_connection = std::make_unique<NX_ConnectionMgr>(AP_DIALUP_DESTINATION, this,
                                                      &AP_SyncFrame::ConnectionCallback);
  }
  NX_Status status;
  if (m_connection->IsConnected(status)) {
    LogPrintf("*************Already connected");
    StartSync(m_uploadLog.IsChecked(), m_refresh.IsChecked());
    return;
  }
  // Dialing is tried only if the connection test itself did not fail, and the check below reports
  // whichever of the two went wrong. After a good Dialup the buttons stay disabled, and the sync
  // starts when a report says the connection is up.
  if (status.IsGood()) m_connection->Dialup(status);
  if (status.Failed()) {
    LogPrintf("%s", status.Description().c_str());
    MessageBox(status.Description().c_str(), "Tovalo Dialing Msg", NX_MB_OK);
    EnableButtons(true);
  }
}

void AP_SyncFrame::StartSync(bool uploadLog, bool refreshData) {
  // Connection reports also lead here, so a second "connected" report during a running sync ends
  // at this test.
  if (m_client) {
    LogPrintf("*** TxnServer already in use ***");
    return;
  }
  m_syncStatus.Reset();
  m_stopping = Stopping::kNone;
  m_client = AP_NewSyncClient(uploadLog, refreshData);
  if (m_client->Start(m_syncStatus)) return;
  // The client goes before the box: the timer, which runs while the box is up, must not take
  // a client that never started for a finished sync.
  m_client.reset();
  const NX_String error = m_syncStatus.Description();
  m_syncStatus.Reset();
  SetStatusText("");
  LogPrintf("%s", error.c_str());
  MessageBox(error.c_str(), kSyncMsg, NX_MB_OK);
  EnableButtons(true);
}

void AP_SyncFrame::OnPing() {
  if (m_client) {
    LogPrintf("*** TxnServer already in use ***");
    return;
  }
  EnableButtons(false);
  LogPrintf("Ping button pressed.");
  m_syncStatus.Reset();
  const bool useRemote = m_useRemote.IsChecked();
  LogPrintf("UseRemoteAddr(%s)", Checked(useRemote));
  // A ping takes its host and port from the screen, saved or not, and does not fall back to
  // dialing when it cannot start.
  const NX_String host =
      GetControlText(useRemote ? AP_IDC_SYNC_REMOTE_ADDRESS : AP_IDC_SYNC_LOCAL_ADDRESS);
  m_stopping = Stopping::kNone;
  m_client = AP_NewPingClient(host, GetControlText(AP_IDC_SYNC_PORT));
  if (m_client->Start(m_syncStatus)) {
    LogPrintf("There is an existing connection or pda is in cradle");
    return;
  }
  m_client.reset();
  LogPrintf("%s", m_syncStatus.Description().c_str());
  SetStatusText(m_syncStatus.Description().c_str());
  m_syncStatus.Reset();
  EnableButtons(true);
}

void AP_SyncFrame::OnClose() {
  if (!m_client) {
    if (SettingsChanged(false)) {
      m_asking = true;
      const int32_t answer = MessageBox(kSaveQuestion, kSyncCheck, NX_MB_YESNO);
      m_asking = false;
      if (answer == NX_IDYES) SaveSettings();
    }
    Close(0);
    return;
  }
  if (m_stopping != Stopping::kNone) return;  // the timer closes or cancels once it ended
  // A ping is stopped without a question and the frame stays open; the timer shows "User
  // Cancelled" once the thread has ended.
  if (m_client->Kind() == TxnClient::kPing) {
    m_client->Stop();
    m_stopping = Stopping::kPingCancel;
    SetStatusText(kStopping);
    return;
  }
  // The timer keeps running while a box is up. With m_asking set, OnTimer leaves a finished client
  // in place, so m_client is not removed beneath this question.
  m_asking = true;
  // In both boxes No means stop, so only No twice aborts; a Yes in the first skips the second.
  const bool abort = MessageBox(kInProgress, kSyncMsg, NX_MB_YESNO) == NX_IDNO &&
                     MessageBox(kReallyAbort, kSyncMsg, NX_MB_YESNO) == NX_IDNO;
  m_asking = false;
  if (!abort || !m_client) return;
  LogPrintf("*** User chooses to abort sync ***");
  // Stop is not followed by a join here. The frame stays up with the stopping text until the timer
  // finds the client finished, and FinishClient then closes it.
  m_client->Stop();
  if (m_connection) m_connection->Hangup();
  m_stopping = Stopping::kAbort;
  SetStatusText(kStopping);
}

void AP_SyncFrame::OnTimer(uint16_t timerId) {
  if (timerId != AP_SYNC_TIMER) {
    NX_Frame::OnTimer(timerId);
    return;
  }
  if (!m_client) {
    // Without a client the timer only puts the last status text back if the control shows
    // something else.
    if (m_status.GetText() != m_statusText) m_status.SetText(m_statusText.c_str());
    return;
  }
  if (!m_client->IsFinished()) {
    // Progress still arriving from a client being stopped must not replace the stopping text.
    if (m_stopping != Stopping::kNone) return;
    const NX_String text = m_syncStatus.ProgressText();
    // An empty progress text keeps the last one on the screen, while the bar is still updated.
    if (!text.IsEmpty()) SetStatusText(text.c_str());
    m_progress.SetRange(0, m_syncStatus.Total());
    m_progress.SetProgress(m_syncStatus.Step());
    return;
  }
  // The client stays finished, so a later tick collects it once the question has been answered.
  if (m_asking) return;
  FinishClient();
}

void AP_SyncFrame::FinishClient() {
  // The thread has ended; the destructor joins it.
  const NX_String note = m_client->TakeNote();
  // The client is removed before any box is shown. The timer runs during a box and would otherwise
  // enter this method again for the same client.
  m_client.reset();
  const Stopping stopping = m_stopping;
  m_stopping = Stopping::kNone;
  if (stopping == Stopping::kAbort) {
    m_syncStatus.Reset();
    Close(0);  // the frame may be gone now
    return;
  }
  if (stopping == Stopping::kPingCancel) {
    m_syncStatus.Reset();
    SetStatusText("User Cancelled");
    EnableButtons(true);
    return;
  }
  bool failed = m_syncStatus.Failed();
  if (!failed) {
    // Runs after every client that ended without failure or cancellation, a ping included. Its
    // failure turns the outcome into a failed one, which is why the status is read again.
    AP_FixNextRecId(m_syncStatus);
    failed = m_syncStatus.Failed();
  }
  if (failed) {
    // Copied first, because the status is reset after the box and the text would be lost with it.
    const NX_String error = m_syncStatus.Description();
    plat::SleepMillis(kFailureBoxDelayMillis);
    MessageBox(error.c_str(), kSyncMsg, NX_MB_OK);
    m_syncStatus.Reset();
    SetStatusText("Sync failed.");
    m_progress.SetRange(0, kProgressFull);
    m_progress.SetProgress(0);
  } else {
    SetStatusText("Sync completed successfully.");
    m_progress.SetRange(0, kProgressFull);
    m_progress.SetProgress(kProgressFull);
    // What the server asks the user to know of a sync that is done.
    if (!note.IsEmpty()) MessageBox(note.c_str(), kSyncMsg, NX_MB_OK);
  }
  LogPrintf("%s", "");
  // The two options count for one run, whether it succeeded or failed. A refresh box left checked
  // would ask for the data to be removed again at the next sync.
  m_uploadLog.SetCheck(0);
  m_refresh.SetCheck(0);
  EnableButtons(true);
}

void AP_SyncFrame::StopAndJoinClient() {
  if (!m_client) return;
  m_client->Stop();
  // The join has no time limit and blocks the calling thread, so Stop must come first to let the
  // client end early.
  m_client->Join(plat::kInfinite);
  m_client.reset();
}

void AP_SyncFrame::SetStatusText(const char* text) {
  // The text is remembered even when the control is not attached, and the timer compares against
  // it later. Setting the control only on a difference avoids needless redrawing.
  m_statusText = text;
  if (m_status.GetHwnd() != 0 && m_status.GetText() != m_statusText) {
    m_status.SetText(m_statusText.c_str());
  }
}

void AP_SyncFrame::EnableButtons(bool enable) {
  m_start.Enable(enable);
  m_ping.Enable(enable);
}

void AP_SyncFrame::ConnectionCallback(void* owner, NX_ConnectionMgr*, uint32_t code,
                                      const char* text, bool connected) {
  auto* frame = static_cast<AP_SyncFrame*>(owner);
  // Only queues the report and posts a message; the controls are left to the window's own thread.
  // A null text is stored as an empty one.
  std::lock_guard<std::mutex> lock(frame->m_reportMutex);
  frame->m_reports.push_back({code, NX_String(text ? text : ""), connected});
  if (frame->m_reportWindow != 0) {
    plat::PostMessage(frame->m_reportWindow, AP_WM_SYNC_CONNECTION, 0, 0);
  }
}

void AP_SyncFrame::TakeReports() {
  // The queue is swapped out under the lock and handled after it is released. Handling may start a
  // sync or show a box, and a callback arriving meanwhile would otherwise wait on the mutex. One
  // call takes every queued report, so later messages may find none.
  std::deque<Report> reports;
  {
    std::lock_guard<std::mutex> lock(m_reportMutex);
    reports.swap(m_reports);
  }
  for (const Report& report : reports) {
    OnConnectionStatus(report.code, report.text.c_str(), report.connected);
  }
}

void AP_SyncFrame::OnConnectionStatus(uint32_t, const char* text, bool connected) {
  // While a client is being stopped the screen says so, whatever the connection reports.
  if (m_stopping != Stopping::kNone) return;
  if (text && *text) SetStatusText(text);
  // The options are read from the boxes now, not from the values held when the sync button was
  // pressed.
  if (connected) StartSync(m_uploadLog.IsChecked(), m_refresh.IsChecked());
}
