// The Server page: the server's settings, starting and stopping it, and its event history.
#include "Admin/AP_ServerPage.h"

#include <initializer_list>

#include "Admin/AP_AdminApp.h"
#include "Admin/AP_AdminEdition.h"
#include "Admin/AP_AdminMainWnd.h"
#include "Admin/AP_AdminResources.h"
#include "Admin/AP_SyncServer.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Resources.h"
#include "datamodel/AP_RegistrySettings.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_window.h"
#include "sync/TxnClient.h"

namespace {

// The registry is the reference for what counts as changed: each comparison reads it again, and
// the page keeps no copy of the loaded values. Timer ticks and button clicks lead to
// UpdateDisplay, which works out the caption, the buttons and the history from the server's state,
// the registry and the edits. Apply, Start and Close share ApplySettings; its return value and its
// status say different things, and the callers depend on that difference. The control wrappers
// must be attached to a window before the settings are loaded, and DeInit releases them again.
constexpr int32_t kUnnumbered = -1;
constexpr const char* kStartCaption = "Start Server";
constexpr const char* kStopCaption = "Stop Server";

// The stored form of the box. Reading back accepts exactly "1" as ticked, so any other stored text
// shows an empty box.
const char* AutoStartText(bool checked) {
  return checked ? "1" : "0";
}

// The failure of a start or a stop, as the history shows it: the status's text, then ours.
void AddFailureEvents(const NX_Status& status, const char* what) {
  ServerAddEvent(status.Description());
  ServerAddEvent(what);
}

}  // namespace

// The wrappers start without windows; OnInitDialog attaches them when the page's window exists.
AP_ServerPage::AP_ServerPage(NX_Wnd* parent)
    : NX_TabCtrlPage(parent, AP_IDD_SERVER_PAGE),
      m_localAddr(this),
      m_remoteAddr(this),
      m_port(this, false, 0),
      m_autoStart(this),
      m_apply(this),
      m_cancel(this),
      m_startStop(this),
      m_history(this),
      m_close(this) {}

AP_ServerPage::~AP_ServerPage() {
  // The body runs before the members are destroyed, so the wrappers can still be detached here.
  DeInit();
}

bool AP_ServerPage::OnInitDialog() {
  const plat::HWND page = GetHwnd();
  m_localAddr.Attach(plat::GetDlgItem(page, AP_IDC_SERVER_LOCAL_ADDR));
  m_remoteAddr.Attach(plat::GetDlgItem(page, AP_IDC_SERVER_REMOTE_ADDR));
  m_port.Attach(plat::GetDlgItem(page, AP_IDC_SERVER_PORT));
  m_autoStart.Attach(plat::GetDlgItem(page, AP_IDC_SERVER_AUTOSTART));
  m_apply.Attach(plat::GetDlgItem(page, AP_IDC_SERVER_APPLY));
  m_cancel.Attach(plat::GetDlgItem(page, AP_IDC_SERVER_CANCEL));
  m_startStop.Attach(plat::GetDlgItem(page, AP_IDC_SERVER_START_STOP));
  m_history.Attach(plat::GetDlgItem(page, AP_IDC_SERVER_HISTORY));
  m_close.Attach(plat::GetDlgItem(page, AP_IDC_SERVER_CLOSE));
  // The controls are filled before the first UpdateDisplay, which compares them with the registry;
  // controls still empty would count as a change and enable Apply and Cancel.
  LoadSettings();
  UpdateDisplay();
  SetTimer(AP_kServerPageTimer, AP_kServerPageTimerMillis);
  return NX_TabCtrlPage::OnInitDialog();
}

void AP_ServerPage::DeInit() {
  // The destructor calls this too, when the window may be gone already, so the timer is killed
  // only while there is a window. The wrappers are detached either way.
  if (GetHwnd()) KillTimer(AP_kServerPageTimer);
  for (NX_Wnd* control : std::initializer_list<NX_Wnd*>{
           &m_localAddr, &m_remoteAddr, &m_port, &m_autoStart, &m_apply, &m_cancel, &m_startStop,
           &m_history, &m_close}) {
    control->Detach();
  }
}

void AP_ServerPage::OnTimer(uint16_t timerId) {
  if (timerId == AP_kServerPageTimer) UpdateDisplay();
  NX_TabCtrlPage::OnTimer(timerId);
}

bool AP_ServerPage::OnCommand(plat::WPARAM id) {
  // The high word is the notification and the low word the control. Only clicks are handled here;
  // typing in an edit is noticed by the next timer tick instead.
  if (plat::HIWORD(id) == plat::BN_CLICKED) {
    NX_Status status;
    switch (plat::LOWORD(id)) {
      case AP_IDC_SERVER_APPLY:
        ApplySettings(status);
        UpdateDisplay();
        break;
      case AP_IDC_SERVER_CANCEL:
        // Cancel drops the edits by reading the stored values back over them.
        LoadSettings();
        UpdateDisplay();
        break;
      case AP_IDC_SERVER_START_STOP:
        OnStartStop();
        break;
      case AP_IDC_SERVER_CLEAR:
        ServerClearEvents();
        UpdateDisplay();
        break;
      case AP_IDC_SERVER_CLOSE:
        OnClose();
        return true;  // the page may be gone
      default:
        break;
    }
  }
  return NX_TabCtrlPage::OnCommand(id);
}

// A failed read leaves its own control and those after it as they were, while the ones before it
// already show their stored values.
void AP_ServerPage::LoadSettings() {
  NX_Status status;
  const NX_String local = AP_ReadSetting(status, AP_Settings::kServerHostLocalAddr);
  if (status.Failed()) return;
  m_localAddr.SetText(local.c_str());
  const NX_String remote = AP_ReadSetting(status, AP_Settings::kServerHostRemoteAddr);
  if (status.Failed()) return;
  m_remoteAddr.SetText(remote.c_str());
  const NX_String port = AP_ReadSetting(status, AP_Settings::kServerHostPort);
  if (status.Failed()) return;
  // The stored text as it stands, even one the box would not let the user type.
  m_port.NX_EditCtrl::SetText(port.c_str());
  const NX_String autoStart = AP_ReadSetting(status, AP_Settings::kServerAutoStart);
  if (status.Failed()) return;
  m_autoStart.SetCheck(autoStart == "1" ? 1 : 0);
}

bool AP_ServerPage::AddressesChanged() {
  NX_Status status;
  return m_localAddr.GetText() != AP_ReadSetting(status, AP_Settings::kServerHostLocalAddr) ||
         m_remoteAddr.GetText() != AP_ReadSetting(status, AP_Settings::kServerHostRemoteAddr) ||
         m_port.GetText() != AP_ReadSetting(status, AP_Settings::kServerHostPort);
}

bool AP_ServerPage::IsChanged() {
  // Without a window there are no edits to compare, so nothing counts as changed.
  if (!GetHwnd()) return false;
  NX_Status status;
  // The box is compared as a yes or no, not as text: an unticked box matches a stored "0" and
  // equally an empty value.
  return AddressesChanged() ||
         m_autoStart.IsChecked() !=
             (AP_ReadSetting(status, AP_Settings::kServerAutoStart) == "1");
}

bool AP_ServerPage::SaveSettings(NX_Status& status) {
  // Each write stands by itself: the values stored before a failing one stay stored.
  return AP_WriteSetting(status, AP_Settings::kServerHostLocalAddr,
                         m_localAddr.GetText().c_str()) &&
         AP_WriteSetting(status, AP_Settings::kServerHostRemoteAddr,
                         m_remoteAddr.GetText().c_str()) &&
         AP_WriteSetting(status, AP_Settings::kServerHostPort, m_port.GetText().c_str()) &&
         AP_WriteSetting(status, AP_Settings::kServerAutoStart,
                         AutoStartText(m_autoStart.IsChecked()));
}

int32_t AP_ServerPage::ApplySettings(NX_Status& status) {
  // At most the auto-start box differs here, so there is nothing to tell the devices and a running
  // server is left alone.
  if (!AddressesChanged()) return SaveSettings(status) ? AP_kApplyDone : AP_kApplyFailed;
  uint16_t port = 0;
  // The check comes before the question and before any write. The parsed number is needed again
  // below, to compare with the previous port and to name the port in the offer to go back.
  if (!TxnClientPort(m_port.GetText(), &port)) {
    // The stored port stays; the edit keeps the text for the user to mend.
    status.SetDescription(AP_kServerPortRange);
    plat::MessageBox(GetHwnd(), AP_kServerPortRange, AP_kServerSettingsCaption, plat::MB_OK);
    return AP_kApplyFailed;
  }
  // The old port must be read before SaveSettings overwrites it. The read has a status of its own,
  // so that its failure only takes away the offer to go back and does not fail the apply.
  NX_Status readStatus;
  const NX_String previousText = AP_ReadSetting(readStatus, AP_Settings::kServerHostPort);
  const int32_t answer = plat::MessageBox(GetHwnd(), AP_kServerSettingsQuestion,
                                          AP_kCaptionAdminMsg, plat::MB_YESNOCANCEL);
  // Cancel leaves the edits as typed and the status untouched; the callers drop the start or the
  // close that led here.
  if (answer == plat::IDCANCEL) return AP_kApplyCancelled;
  // A declined change puts the stored values back and answers AP_kApplyFailed without failing the
  // status. OnStartStop relies on this: it tests the status, so after a No it still starts the
  // server, on the stored settings.
  if (answer != plat::IDYES) {
    LoadSettings();
    UpdateDisplay();
    return AP_kApplyFailed;
  }
  const bool wasRunning = ServerIsRunning();
  // Nothing is saved until the server is down. A stop that reports success while the server still
  // runs counts as failed too.
  if (wasRunning && (!ServerStop(status, true) || ServerIsRunning())) return AP_kApplyFailed;
  if (!SaveSettings(status)) return AP_kApplyFailed;
  if (wasRunning) {
    if (!ServerStart(status)) {
      AddFailureEvents(status, "ServerStart() failed.");
      uint16_t previous = 0;
      // Going back makes sense only when the old port was read, is valid and is another number.
      // From 5000 to 5001 the offer is made; when only an address changed, both are 5000 and it is
      // not.
      if (readStatus.IsGood() && TxnClientPort(previousText, &previous) && previous != port) {
        OfferPreviousPort(status, port, previousText);
      }
      // This is the answer even when the server runs again on the previous port, since the new
      // port was not taken.
      return AP_kApplyFailed;
    }
    ServerAddEvent("");
    ServerAddEvent("Server re-started ok.");
  }
  return AP_kApplyDone;
}

void AP_ServerPage::OfferPreviousPort(const NX_Status& failure, uint16_t port,
                                      const NX_String& previous) {
  const NX_String question =
      FormatString("The server could not start on port %d: %s\n\nGo back to port %d?",
                   static_cast<int>(port), failure.Description().c_str(),
                   static_cast<int>(StringToLong(previous)));
  if (plat::MessageBox(GetHwnd(), question.c_str(), AP_kServerSettingsCaption,
                       plat::MB_YESNO | plat::MB_DEFBUTTON1) != plat::IDYES) {
    // Declining keeps the new port both stored and in the edit, so a later start tries it again.
    LogPrintf("The server stays stopped: port %d kept.", static_cast<int>(port));
    return;
  }
  // The caller's status keeps the first failure; the way back is tracked in one of its own.
  NX_Status status;
  if (!AP_WriteSetting(status, AP_Settings::kServerHostPort, previous.c_str())) {
    AddFailureEvents(status, "The previous port could not be stored.");
    return;
  }
  // The edit must match the registry again, or the port would show as a pending change. Only the
  // port goes back: newly saved addresses stay.
  m_port.NX_EditCtrl::SetText(previous.c_str());
  LogPrintf("Back to port %s.", previous.c_str());
  if (!ServerStart(status)) {
    AddFailureEvents(status, "ServerStart() failed.");
    return;
  }
  ServerAddEvent("");
  ServerAddEvent("Server re-started ok.");
}

void AP_ServerPage::UpdateDisplay() {
  if (!GetHwnd()) return;
  const char* caption = ServerIsRunning() ? kStopCaption : kStartCaption;
  // This runs on each timer tick, four times a second, so the caption is set only when it differs.
  if (m_startStop.GetText() != caption) m_startStop.SetText(caption);
  const bool changed = IsChanged();
  m_apply.Enable(changed);
  m_cancel.Enable(changed);
  const NX_String history = ServerEventsText();
  // Setting the text again on each tick would lose the user's selection and place in the history.
  if (history != m_history.GetText()) {
    m_history.SetText(history.c_str());
    // To the end, where the newest line is.
    const auto end = static_cast<plat::WPARAM>(history.GetLength());
    // Start and end are equal, so the caret goes behind the last character and nothing is
    // selected.
    plat::SendMessage(m_history.GetHwnd(), plat::EM_SETSEL, end, static_cast<plat::LPARAM>(end));
  }
}

void AP_ServerPage::OnStartStop() {
  NX_Status status;
  // Only a start applies pending edits first; a stop leaves them in the controls.
  if (!ServerIsRunning() && IsChanged()) {
    const int32_t applied = ApplySettings(status);
    if (applied == AP_kApplyCancelled) return;
    if (status.Failed()) {
      AddFailureEvents(status, "Server failed to start.");
      UpdateDisplay();
      return;
    }
  }
  // A second click must not come in while the start or stop is under way. No path returns before
  // the button is enabled again below.
  m_startStop.Enable(false);
  if (!ServerIsRunning()) {
    ServerAddEvent("StartServer button clicked.");
    if (ServerStart(status)) {
      ServerAddEvent("Server started ok.");
    } else {
      AddFailureEvents(status, "ServerStart() failed.");
    }
  } else if (!ServerStop(status, true) && status.Failed()) {
    ServerAddEvent(status.Description());
  }
  m_startStop.Enable(true);
  UpdateDisplay();
}

void AP_ServerPage::OnClose() {
  if (IsChanged()) {
    NX_Status status;
    // Only a cancel keeps the window open; after a No the stored values are back in the controls
    // and the close goes on.
    if (ApplySettings(status) == AP_kApplyCancelled) return;
  }
  if (AP_AdminMainWnd* main = AP_AdminApp::MainWindow()) main->Close(0);
}

// Labels and the group box share kUnnumbered, as no code here looks them up. A label sits 4 below
// the top of its edit (34 against 30) to line up the texts, and ends at 140, before the edits
// begin at 150.
void AP_AddServerPageResources(plat::HINSTANCE module) {
  const auto label = [](const char* text, int32_t x, int32_t y) {
    return NX_Control(plat::kStaticClass, kUnnumbered, text, 0, x, y, 120, 16);
  };
  const auto edit = [](int32_t id, int32_t x, int32_t y, int32_t width) {
    return NX_Control(plat::kEditClass, id, "", plat::ES_AUTOHSCROLL | plat::WS_TABSTOP, x, y,
                      width, 22);
  };
  const auto button = [](int32_t id, const char* caption, int32_t x, int32_t y, int32_t width) {
    return NX_Control(plat::kButtonClass, id, caption, plat::BS_PUSHBUTTON | plat::WS_TABSTOP, x,
                      y, width, 24);
  };
  plat::AddDialogResource(
      module, AP_IDD_SERVER_PAGE,
      AP_ChildDialog(
          620, 440,
          {NX_Control(plat::kButtonClass, kUnnumbered, "Server Settings", plat::BS_GROUPBOX, 10,
                      10, 600, 150),
           label("Host Local Addr.", 20, 34), edit(AP_IDC_SERVER_LOCAL_ADDR, 150, 30, 200),
           label("Host Remote Addr.", 20, 64), edit(AP_IDC_SERVER_REMOTE_ADDR, 150, 60, 200),
           label("Port Number", 20, 94), edit(AP_IDC_SERVER_PORT, 150, 90, 80),
           NX_Control(plat::kButtonClass, AP_IDC_SERVER_AUTOSTART, "Start Server on app startup.",
                      plat::BS_AUTOCHECKBOX | plat::WS_TABSTOP, 150, 124, 250, 20),
           button(AP_IDC_SERVER_APPLY, "Apply", 420, 30, 90),
           button(AP_IDC_SERVER_CANCEL, "Cancel", 515, 30, 90),
           button(AP_IDC_SERVER_START_STOP, kStartCaption, 10, 172, 120),
           button(AP_IDC_SERVER_CLEAR, "<< Clear Event History", 140, 172, 170),
           NX_Control(plat::kEditClass, AP_IDC_SERVER_HISTORY, "",
                      plat::ES_MULTILINE | plat::ES_AUTOVSCROLL | plat::ES_READONLY |
                          plat::WS_VSCROLL,
                      10, 204, 600, 190),
           button(AP_IDC_SERVER_CLOSE, "Close", 520, 405, 90)}));
}

// The ids and classes listed here must agree with the controls created in
// AP_AddServerPageResources. Entries of other dialogs are passed over, and without an entry for
// this one nothing is added.
void AP_AddServerPageDialogInfo(std::vector<NX_DialogInfo>& list) {
  for (NX_DialogInfo& info : list) {
    if (info.dialogId != AP_IDD_SERVER_PAGE) continue;
    for (int32_t id : {AP_IDC_SERVER_LOCAL_ADDR, AP_IDC_SERVER_REMOTE_ADDR, AP_IDC_SERVER_PORT,
                       AP_IDC_SERVER_HISTORY}) {
      info.controls.push_back({id, plat::kEditClass});
    }
    for (int32_t id : {AP_IDC_SERVER_AUTOSTART, AP_IDC_SERVER_APPLY, AP_IDC_SERVER_CANCEL,
                       AP_IDC_SERVER_START_STOP, AP_IDC_SERVER_CLEAR, AP_IDC_SERVER_CLOSE}) {
      info.controls.push_back({id, plat::kButtonClass});
    }
  }
}
