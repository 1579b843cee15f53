// The ping utility's dialog.
#include "Admin/AP_PingDlg.h"

#include "Admin/AP_PingClient.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Resources.h"
#include "datamodel/AP_RegistrySettings.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_win_messages.h"

namespace {

// The fixed labels share this id, since no code looks them up.
constexpr int32_t kUnnumbered = -1;
// The two captions double as state: OnTimer compares the button's text with kCancel to see whether
// it still has to be put back.
constexpr const char* kPing = "Ping";
constexpr const char* kCancel = "Cancel";

// A text of several lines as the one line of the status edit: each run of line breaks one blank,
// none at either end.
NX_String OneLine(const NX_String& text) {
  // For example "\r\nA\r\n\r\nB\n" becomes "A B".
  NX_String line;
  bool pendingBlank = false;
  for (int32_t i = 0; i < text.GetLength(); ++i) {
    const char c = text.GetAt(i);
    if (c == '\r' || c == '\n') {
      // Only noted here, and only once there is text, so leading breaks leave nothing behind.
      pendingBlank = !line.IsEmpty();
      continue;
    }
    // The blank is written when a further character follows, so a run of breaks gives one blank
    // and trailing breaks give none.
    if (pendingBlank) line += ' ';
    pendingBlank = false;
    line += c;
  }
  return line;
}

}  // namespace

// The status object exists from the start because SyncStatus() dereferences it even before the
// first ping.
AP_PingDlg::AP_PingDlg()
    : NX_Frame(AP_IDD_PING, false, false), m_server(this), m_port(this), m_status(this),
      m_ping(this), m_syncStatus(std::make_unique<AP_SyncStatus>()) {}

AP_PingDlg::~AP_PingDlg() {
  // The client's destructor stops its thread and joins it before the status goes.
  m_client.reset();
}

bool AP_PingDlg::Init() {
  m_server.Attach(GetControl(AP_IDC_PING_SERVER));
  m_port.Attach(GetControl(AP_IDC_PING_PORT));
  m_status.Attach(GetControl(AP_IDC_PING_STATUS));
  m_ping.Attach(GetControl(AP_IDC_PING_BUTTON));
  NX_Status status;
  const NX_String server = AP_ReadSetting(status, AP_Settings::kLastPingServer);
  // The port is read only after the server was read, so one failure leaves both edits as they are
  // and is logged once.
  const NX_String port = status.IsGood() ? AP_ReadSetting(status, AP_Settings::kLastPingPort)
                                         : NX_String();
  if (status.IsGood()) {
    m_server.SetText(server.c_str());
    m_port.SetText(port.c_str());
  } else {
    LogPrintf("Ping utility: the last server cannot be read: %s", status.Description().c_str());
  }
  // The timer runs whatever the registry holds: without it a ping would never end and the
  // dialog could not be closed.
  SetTimer(kTimerId, kTimerMillis);
  return NX_Frame::Init();
}

void AP_PingDlg::Destroy() {
  KillTimer(kTimerId);
  NX_Status status;
  // The texts must be read before the controls are detached below. The port is written only when
  // the server was, so status holds whichever write failed first.
  if (AP_WriteSetting(status, AP_Settings::kLastPingServer, m_server.GetText().c_str())) {
    AP_WriteSetting(status, AP_Settings::kLastPingPort, m_port.GetText().c_str());
  }
  if (status.Failed()) {
    LogPrintf("Ping utility: the server cannot be kept: %s", status.Description().c_str());
  }
  m_server.Detach();
  m_port.Detach();
  m_status.Detach();
  m_ping.Detach();
}

bool AP_PingDlg::OnCommand(plat::WPARAM id) {
  // The low word of a command's wParam is the control id; the high word carries the notification
  // code.
  switch (plat::LOWORD(id)) {
    case AP_IDC_PING_CLOSE:
    case plat::IDCANCEL:
      // A ping under way ends first (Cancel).
      if (!m_client) {
        Destroy();
        EndModal(0);
      }
      return true;
    case AP_IDC_PING_BUTTON:
      OnPing();
      return true;
    default:
      return NX_Frame::OnCommand(id);
  }
}

void AP_PingDlg::OnPing() {
  // A second press only raises the flag. OnTimer stops the client at its next call, up to
  // kTimerMillis later, so the button handler never waits for the client's thread.
  if (m_client) {
    m_cancel = true;
    return;
  }
  m_status.SetText("");
  m_client = AP_NewPingClient(m_server.GetText(), m_port.GetText());
  // Each ping gets a status without the previous one's text or failure. Replacing the old object
  // is possible here because no earlier client is left to report into it, and it must happen
  // before Start hands it over.
  m_syncStatus = std::make_unique<AP_SyncStatus>();
  if (!m_client->Start(*m_syncStatus)) {
    // The reason stays readable: with no client, OnTimer returns before ShowStatus and does not
    // overwrite the edit.
    m_status.SetText(m_syncStatus->Description().c_str());
    // The client goes before the status it was started with is replaced.
    m_client.reset();
    m_syncStatus = std::make_unique<AP_SyncStatus>();
    return;
  }
  m_status.SetText("Sending Ping");
  m_cancel = false;
  m_ping.SetText(kCancel);
  // Counting starts at 1 because 0 means that no ping is under way. Each timer call adds one, so
  // 20 is reached at the 19th call and the 20th call times the ping out, about 10 seconds after
  // the start.
  m_ticks = 1;
}

void AP_PingDlg::OnTimer(uint16_t timerId) {
  if (timerId != kTimerId) {
    LogPrintf("Unknown Timer %d received - ignored", static_cast<int>(timerId));
    KillTimer(timerId);
    return;
  }
  if (!m_client) {
    // The caption returns to "Ping" at the first timer call after the one that deleted the client.
    if (m_ping.GetText() == kCancel) m_ping.SetText(kPing);
    return;
  }
  if (m_ticks == kMaxTicks) m_cancel = true;
  if (m_cancel) {
    // Stop is a request: the client may still be running afterwards, and then this block runs
    // again at each tick until IsFinished holds.
    m_client->Stop();
    m_syncStatus->Progress(m_ticks == kMaxTicks ? "Timeout waiting for reply" : "User Cancelled",
                          0, 0);
  }
  // Checked in the same call as Stop, so a client that ends quickly is deleted at once; otherwise
  // a later tick does it. Waiting for the end here keeps the deletion from holding up the
  // user-interface thread.
  if (m_client->IsFinished()) {
    // However the exchange ended by itself, the status line says why.
    if (!m_cancel && m_syncStatus->Failed()) {
      m_syncStatus->Progress(
          ("Ping failed: " + OneLine(m_syncStatus->Description())).c_str(), 0, 0);
    }
    m_client.reset();
    m_cancel = false;
    m_ticks = 0;
  }
  if (m_ticks != 0) {
    // The count stops at kMaxTicks, so the equality tests above keep holding while a timed-out
    // client is still ending.
    if (m_ticks < kMaxTicks) ++m_ticks;
    m_syncStatus->Progress("", m_ticks, kMaxTicks);
  }
  ShowStatus();
}

void AP_PingDlg::ShowStatus() {
  const NX_String text = m_syncStatus->ProgressText();
  const int32_t position = m_syncStatus->Step();
  // Step 0 means that no tick is counted and the text stands alone; "Sending Ping" at step 5 shows
  // as "Sending Ping 5 of 20". The formatted string is a temporary that lives until the whole call
  // has ended, so its c_str() is valid inside SetText.
  m_status.SetText(position == 0
                       ? text.c_str()
                       : FormatString("%s %d of %d", text.c_str(), static_cast<int>(position),
                                      static_cast<int>(kMaxTicks))
                             .c_str());
}

void AP_AddPingDlgResources(plat::HINSTANCE module) {
  const auto text = [](const char* caption, int32_t x, int32_t y, int32_t width) {
    return NX_Control(plat::kStaticClass, kUnnumbered, caption, 0, x, y, width, 16);
  };
  const auto edit = [](int32_t id, uint32_t style, int32_t y, int32_t width) {
    return NX_Control(plat::kEditClass, id, "", style | plat::WS_BORDER | plat::WS_TABSTOP, 70,
                      y, width, 20);
  };
  const auto button = [](int32_t id, const char* caption, int32_t x) {
    return NX_Control(plat::kButtonClass, id, caption, plat::BS_PUSHBUTTON | plat::WS_TABSTOP, x,
                      140, 80, 24);
  };
  plat::DialogTemplate dialog;
  dialog.caption = "Tovalo Ping Utility";
  dialog.style = plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::DS_MODALFRAME;
  dialog.cx = 360;
  dialog.cy = 175;
  // The order of the items is also the tab order: server, port, status, Ping, Close.
  dialog.items = {
      text("This utility will send a test transaction to a TovaloAdmin server.", 10, 10, 340),
      text("Server", 10, 42, 55),
      edit(AP_IDC_PING_SERVER, plat::ES_AUTOHSCROLL, 40, 280),
      text("Port", 10, 72, 55),
      edit(AP_IDC_PING_PORT, plat::ES_AUTOHSCROLL, 70, 80),
      text("Status", 10, 102, 55),
      edit(AP_IDC_PING_STATUS, plat::ES_AUTOHSCROLL | plat::ES_READONLY, 100, 280),
      button(AP_IDC_PING_BUTTON, kPing, 180),
      button(AP_IDC_PING_CLOSE, "Close", 270),
  };
  plat::AddDialogResource(module, AP_IDD_PING, dialog);
}

void AP_AddPingDlgDialogInfo(std::vector<NX_DialogInfo>& list) {
  NX_DialogInfo info;
  info.name = "AP_PingDlg";
  info.dialogId = AP_IDD_PING;
  // The ids and classes must agree with the template above; the labels are left out, as they have
  // no id of their own.
  info.controls = {{AP_IDC_PING_SERVER, plat::kEditClass},
                   {AP_IDC_PING_PORT, plat::kEditClass},
                   {AP_IDC_PING_STATUS, plat::kEditClass},
                   {AP_IDC_PING_BUTTON, plat::kButtonClass},
                   {AP_IDC_PING_CLOSE, plat::kButtonClass}};
  list.push_back(info);
}
