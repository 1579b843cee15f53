// The main window: its tabs, its timer, the requests of other programs and the tray.
#include "Admin/AP_AdminMainWnd.h"

#include "Admin/AP_AdminApp.h"
#include "Admin/AP_AdminEdition.h"
#include "Admin/AP_CompanyPage.h"
#include "Admin/AP_ConflictsPage.h"
#include "Admin/AP_DbViewerDlg.h"
#include "Admin/AP_HelpPage.h"
#include "Admin/AP_ServerPage.h"
#include "Admin/AP_StatusPage.h"
#include "Admin/AP_UserPage.h"
#include "Admin/AP_SyncServer.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "datamodel/AP_RegistrySettings.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_window.h"
#include "sync/DbWorkGuard.h"

namespace {

// Entry i is the title of m_pages[i]: Init pairs the two arrays by index, so a new or moved page
// must change here and in the constructor together.
const char* const kTabTitles[AP_AdminMainWnd::kPageCount] = {"Company", "User",   "Conflicts",
                                                             "Status",  "Server", "Help"};

// The texts of the close request's question and of the exit guard's refusal.
constexpr const char* kKeepRunningCaption = "Keep TovaloAdmin running as a TrayIcon?";
// Close joins the question from parts: this intro, then the server text, a timed-updates text or
// both, then the choices.
constexpr const char* kKeepRunningIntro =
    "\nThere are processes running that require\nTovaloAdmin to be left running.\n";
constexpr const char* kKeepRunningServer =
    "\nThe TovaloAdmin Server is running.\n\nThe Server is required to be running in\norder to "
    "sync the pda devices.";
// Used when the server text stands before it, hence the leading blank lines and "also";
// kKeepRunningTimed is the form for timed updates alone.
constexpr const char* kKeepRunningTimedAfterServer =
    "\n\n\nDetected also is that one or more companies are set to run\nautomatic (timed) "
    "updates.  TovaloAdmin is required to be\nleft running if the timed updates are to be "
    "performed at\nthe times selected.";
constexpr const char* kKeepRunningTimed =
    "\nDetected is that one or more companies are set to run\nautomatic (timed) updates.  "
    "TovaloAdmin is required to be\nleft running if the timed updates are to be performed at\n"
    "the times selected.";
constexpr const char* kKeepRunningChoices =
    "\n\nTovaloAdmin can be run as a TrayIcon.  Running TovaloAdmin\nas a TrayIcon will remove "
    "the TovaloAdmin icon from your\nTaskBar and place it in the SystemTray where is will be\n"
    "less intrusive but will still be running.\n\nPress [Yes]      To run TovaloAdmin as a "
    "small TrayIcon.\nPress [No]       To stop TovaloAdmin... exit program.\nPress [Cancel] To "
    "return to TovaloAdmin as it is currently.";
constexpr const char* kBatchRunning =
    "Admin is currently running a batch operation.\nThis may be monitored by the progress meter "
    "on the Status page.\n\nPlease wait until this operation completes then try and shutdown "
    "again.";

// The %s takes the names from PendingBatchNames.
constexpr const char* kBatchesWaiting =
    "Batch updates are waiting to run for:\n   %s\n\nThey will not run if TovaloAdmin ends "
    "now.\n\nYes - to end TovaloAdmin anyway.\nNo  - to keep TovaloAdmin running until they "
    "are done.";

// The status stays local, so a setting that cannot be written does not hold up the program's end.
void WriteWindowState(const char* state) {
  NX_Status status;
  AP_WriteSetting(status, AP_Settings::kAdminWindowState, state);  // a failure is not reported
}

NX_TrayIcon& Tray() {
  return AP_AdminApp::Instance()->TrayIcon();
}

}  // namespace

// The index of a page is a contract: Init casts m_pages[1] to AP_UserPage, and the tab titles
// follow the same order.
AP_AdminMainWnd::AP_AdminMainWnd()
    : NX_Frame(AP_IDD_ADMIN_MAIN, false, false), m_tabs(this) {
  m_pages[0] = std::make_unique<AP_CompanyPage>(this);
  m_pages[1] = std::make_unique<AP_UserPage>(this);
  m_pages[2] = std::make_unique<AP_ConflictsPage>(this);
  m_pages[3] = std::make_unique<AP_StatusPage>(this);
  m_pages[4] = std::make_unique<AP_ServerPage>(this);
  m_pages[5] = std::make_unique<AP_HelpPage>(this);
  SetTitle(AP_kAdminTitle);
}

// The tab control was given raw pointers to the pages, so it lets go of them before they are
// destroyed. WM_DESTROY has normally detached it already, so Detach must bear a second call.
AP_AdminMainWnd::~AP_AdminMainWnd() {
  m_tabs.Detach();
  // The pages go in the reverse order.
  for (auto page = m_pages.rbegin(); page != m_pages.rend(); ++page) page->reset();
}

bool AP_AdminMainWnd::Init() {
  m_tabs.Attach(GetControl(AP_IDC_MAIN_TABS));
  for (int32_t i = 0; i < kPageCount; ++i) m_tabs.AddPage(kTabTitles[i], i, m_pages[static_cast<size_t>(i)].get());
  // The users of the device software, then the user the command line names shown first.
  auto* users = static_cast<AP_UserPage*>(m_pages[1].get());
  // The user list is filled before PreselectUser searches it for the name from the command line.
  // An empty command line, or a name that is not found, selects page 0 (Company); a name that is
  // found selects page 1 (User).
  users->RefreshDeviceUsers();
  const NX_String named = AP_AdminApp::Instance()->GetCommandLine();
  m_tabs.SelectPage(!named.IsEmpty() && users->PreselectUser(named) ? 1 : 0);
  SetTimer(AP_kBatchTimer, AP_kBatchTimerMillis);
  return NX_Frame::Init();
}

// A timer id other than the batch timer's is logged and killed, so it is reported once and not at
// every tick. On the batch timer, a postponed screen update is tried before the batch engine gets
// the tick.
void AP_AdminMainWnd::OnTimer(uint16_t timerId) {
  if (timerId != AP_kBatchTimer) {
    LogPrintf("Unknown Timer %d received - ignored", static_cast<int>(timerId));
    KillTimer(timerId);
    return;
  }
  // A screen update that came while other work held the databases.
  if (m_reloadPending) ScreenUpdate(m_pendingCompany, m_pendingUser);
  AP_AdminApp::Instance()->OnBatchTimer();
}

plat::LRESULT AP_AdminMainWnd::WindowProc(plat::HWND handle, plat::UINT message,
                                          plat::WPARAM wParam, plat::LPARAM lParam) {
  // Messages that concern this window's own life are acted on only when the handle is its own. A
  // case that breaks still passes the message to NX_Frame; one that returns 0 ends its handling
  // here.
  const bool own = handle == GetHwnd();
  switch (message) {
    case plat::WM_DESTROY:
      if (own) {
        // Windows sends WM_DESTROY to a parent before its children are destroyed, so the tab
        // control still exists at this point.
        m_tabs.Detach();
        AP_DbViewerDlg::CloseAll();  // the maintenance windows end with the program's window
        // Ends the loop also when the window is destroyed by some way other than EndProgram, which
        // posts its own quit message.
        if (m_quitOnDestroy) plat::PostQuitMessage(0);
      }
      break;
    case plat::WM_SIZE:
      if (own && wParam == plat::SIZE_MINIMIZED) GoToTray();
      break;
    case plat::WM_CLOSE:
      if (own) {
        // Returning 0 keeps WM_CLOSE from the default handling, which would destroy the window
        // whatever the user answered.
        Close(0);
        return 0;
      }
      break;
    case AP_WM_ROUNDTRIP_REQUEST:
      LogPrintf("Roundtrip request from Palm Conduit. svr_rec_id %d, usr_rec_id %d",
                static_cast<int>(wParam), static_cast<int>(lParam));
      AP_AdminApp::Instance()->StartRoundtrip(static_cast<int32_t>(wParam),
                                              static_cast<int32_t>(lParam));
      break;
    case AP_WM_STATUS_REFRESH:
      if (own) {
        // Does nothing while another tab is shown, since RefreshPage compares the id with the
        // current page only.
        RefreshPage(AP_IDD_STATUS_PAGE);
        return 0;
      }
      break;
    case AP_WM_SCREEN_UPDATE:
      ScreenUpdate(wParam, lParam);
      break;
    case AP_WM_STOP_REQUEST:
      if (own) {
        StopRequested();
        return 0;
      }
      break;
    case AP_WM_TRAY:
      Tray().OnNotify(static_cast<uint32_t>(wParam), static_cast<plat::UINT>(lParam));
      break;
    default:
      break;
  }
  return NX_Frame::WindowProc(handle, message, wParam, lParam);
}

// The command id is in the low word. The result is false only when the exit guard refuses Quit.
bool AP_AdminMainWnd::OnCommand(plat::WPARAM id) {
  switch (plat::LOWORD(id)) {
    case AP_CMD_OPEN_ADMIN:
      plat::SetForegroundWindow(GetHwnd());
      plat::ShowWindow(GetHwnd(), plat::SW_SHOWNORMAL);
      // Undoes GoToTray in the reverse order: first the icon, then the tie to the window, its
      // message and its menu.
      Tray().SetIcon(0, 0);
      Tray().Create(0, 0, 0);
      AP_AdminApp::Instance()->SetStartInTray(false);
      LogPrintf("Window opened from the tray.");
      return true;
    case AP_CMD_QUIT_ADMIN:
      if (!CanExit()) return false;
      // The next start begins in the tray.
      WriteWindowState("Minimized");
      EndProgram();
      return true;
    default:
      return true;
  }
}

// A schedule with entries counts as much as a running server. With no server and two scheduled
// entries the question is intro, kKeepRunningTimed, choices. No still has to pass CanExit, and
// Cancel changes nothing.
void AP_AdminMainWnd::Close(int32_t) {
  const bool server = ServerIsRunning();
  const bool timed = AP_AdminApp::Instance()->Schedule().Count() > 0;
  if (!server && !timed) {
    if (CanExit()) {
      WriteWindowState("Maximized");
      EndProgram();
    }
    return;
  }
  NX_String text = kKeepRunningIntro;
  if (server) text += kKeepRunningServer;
  if (timed) text += server ? kKeepRunningTimedAfterServer : kKeepRunningTimed;
  text += kKeepRunningChoices;
  const int32_t answer = MessageBox(text.c_str(), kKeepRunningCaption, NX_MB_YESNOCANCEL);
  if (answer == NX_IDYES) {
    GoToTray();
  } else if (answer == NX_IDNO && CanExit()) {
    WriteWindowState("Maximized");
    EndProgram();
  }
}

// More than a query: its last step stops the server, so a caller that gets true should go on to
// end the program. The checks that can refuse come first, which leaves the server running when
// they do.
bool AP_AdminMainWnd::CanExit() {
  NX_Status status;
  if (AP_ReadSetting(status, AP_Settings::kDbLock) == AP_kLockAdmin) {
    m_tabs.SelectPage(AP_kStatusPageIndex);
    MessageBox(kBatchRunning, AP_kCaptionMarlix, NX_MB_OK);
    return false;
  }
  AP_AdminApp* app = AP_AdminApp::Instance();
  if (app->PendingBatchCount() > 0) {
    const NX_String names = app->PendingBatchNames();
    // No is the default button: Enter keeps the batches.
    if (plat::MessageBox(GetHwnd(), FormatString(kBatchesWaiting, names.c_str()).c_str(),
                         AP_kCaptionMarlix,
                         plat::MB_YESNO | plat::MB_DEFBUTTON2 | plat::MB_ICONINFORMATION |
                             plat::MB_SETFOREGROUND) != plat::IDYES) {
      m_tabs.SelectPage(AP_kStatusPageIndex);
      return false;
    }
    LogPrintf("User ends TovaloAdmin with batch updates waiting for %s.", names.c_str());
  }
  return ServerStop(status, true);
}

// Hidden pages are not refreshed. The current page may be null, which makes the call do nothing.
void AP_AdminMainWnd::RefreshPage(uint16_t dialogId) {
  NX_TabCtrlPage* page = m_tabs.CurrentPage();
  if (page && (dialogId == 0 || dialogId == page->GetDialogId())) page->Refresh();
}

// The window is hidden last, once the icon that brings it back has been set up.
void AP_AdminMainWnd::GoToTray() {
  Tray().Create(GetHwnd(), AP_WM_TRAY, AP_IDR_TRAY_MENU);
  Tray().SetIcon(AP_IDI_TRAY, AP_IDS_TRAY_TIP);
  plat::ShowWindow(GetHwnd(), plat::SW_HIDE);
}

void AP_AdminMainWnd::CloseAfterRun() {
  // Cleared before closing, so that it is already false when WM_DESTROY arrives. The call names
  // NX_Frame::Close because this class's own Close would ask its questions.
  m_quitOnDestroy = false;
  NX_Frame::Close(0);
}

// Asks nothing itself: callers have passed CanExit or, in StopRequested, stopped the server.
// Running steps are ended before the window they may report to is closed.
void AP_AdminMainWnd::EndProgram() {
  AP_AdminApp::Instance()->EndStepsForExit();
  // The window's reference held by the application keeps this object alive.
  NX_Frame::Close(0);
  plat::PostQuitMessage(0);
}

void AP_AdminMainWnd::ScreenUpdate(plat::WPARAM companyRecId, plat::LPARAM userRecId) {
  // A device's sync or a batch may hold the databases' cached slots: the reload waits for it.
  DbWorkGuard& guard = ProcessDbWorkGuard();
  if (!guard.TryAcquire("screen update")) {
    // Only the newest request is kept. If (3, 7) and then (4, 2) arrive while the guard is taken,
    // one reload follows and logs company 4, user 2. Nothing is lost, because the ids are only
    // logged and the reload covers all the databases.
    m_reloadPending = true;
    m_pendingCompany = companyRecId;
    m_pendingUser = userRecId;
    return;
  }
  m_reloadPending = false;
  ReloadDatabases();
  // The guard covers the reload alone and is given back before the page is refreshed.
  guard.Release();
  LogPrintf("Screen Update request from Palm Conduit. company_rec_id %d, user_rec_id %d",
            static_cast<int>(companyRecId), static_cast<int>(userRecId));
  RefreshPage(0);
}

void AP_AdminMainWnd::ReloadDatabases() {
  NX_Status status;
  // A failure is logged and goes no further; ScreenUpdate still refreshes the page.
  if (!ReloadAllDatabases(status)) LogPrintf("*** Screen Update: %s", status.Description().c_str());
}

// Skips CanExit, so neither a marked database nor waiting batches hold it back. The result of
// ServerStop is not looked at, and the retiring server work is joined before the window goes.
void AP_AdminMainWnd::StopRequested() {
  LogPrintf("Termination signal received; the program ends.");
  NX_Status status;
  ServerStop(status, false);
  ServerJoinRetiring();
  EndProgram();
}
