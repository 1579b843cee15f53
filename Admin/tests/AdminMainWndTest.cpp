// The administration program's run in a fresh work folder, driven as its user would: the start
// from the stored settings to the main window or the tray, the close request, the tray icon and
// its menu, the screen-update request of another program and the main window's timer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Admin/AP_AdminApp.h"
#include "Admin/AP_AdminEdition.h"
#include "Admin/AP_AdminMainWnd.h"
#include "Admin/AP_AdminResources.h"
#include "Admin/AP_SyncServer.h"
#include "Admin/tests/AdminRunTesting.h"
#include "Admin/tests/AdminTesting.h"
#include "NX_Common_V1/NX_DesktopDialogs.h"
#include "Admin/printing/AP_PrintLayoutStore.h"
#include "NX_Common_V1/NX_Wnd.h"
#include "datamodel/AP_RegistrySettings.h"
#include "datamodel/DbPaths.h"
#include "datamodel/Schemas.h"
#include "platform/net/plat_net.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_module.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_ipc.h"
#include "platform/win/plat_menu.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"
#include "sync/DbWorkGuard.h"
#include "testing/ForkedHolder.h"
#include "testing/LogCapture.h"
#include "testing/TempFolder.h"
#include "testing/TxnHarness.h"
#include "testing/WindowTest.h"

namespace {

using tovalo::testing::LogCapture;
using tovalo::testing::TempFolder;
using tovalo::testing::WindowTest;

using Values = std::map<std::string, std::string>;

using admin_testing::AdminRunTest;
using admin_testing::CountLogged;
using admin_testing::Logged;
using admin_testing::Seen;

// Each row is one complete start: its values are stored, the program runs to its end, and the
// settings, the log and what Run recorded in Seen are compared with the row. The port rows expect
// no message loop. Apart from "fresh" and the port rows, each row stores Server_AutoStart "0", so
// that no server starts and the default port 8327 is never bound.
TEST_F(AdminRunTest, TheStartTakesTheStoredStateToTheWindowOrTheTray) {
  const std::string port = std::to_string(tovalo::testing::FreePort());
  const std::string invalid =
      "ServerStart() failed because registry entry 'Server_HostPort' contained invalid value ";
  const std::string exe = plat::ModuleFilePath(nullptr);
  const struct {
    const char* what;
    Values stored;
    bool previousMinimized;  // "Previous Window State" holds "Minimized"
    int32_t answer;          // to the address question; 0: none asked
    // Only the names listed here are compared, so an empty map checks no setting beyond AdminDb.
    // "(missing)" is the text expected for a setting that is not stored, as for "Previous Window
    // State" once it has been moved.
    Values expected;
    // What Seen must report. The tray has no column because it follows from these: a start that
    // reaches the loop without showing the window must be in the tray.
    bool loop, shown, running;
    std::string box;  // the text of a "Tovalo Admin Msg" box that ends the start
    const char* logged;
  } cases[] = {
      {"fresh",
       {{"Server_HostPort", port}},
       false,
       0,
       {{"Server_HostLocalAddr", "10.0.0.7"}, {"Server_AutoStart", "1"}, {"AdminExe", exe}},
       true,
       true,
       true,
       "",
       "AutoStarted server on app startup."},
      {"fresh without a port, auto-start off",
       {{"Server_AutoStart", "0"}},
       false,
       0,
       {{"Server_HostPort", "8327"}, {"Server_AutoStart", "0"}},
       true,
       true,
       false,
       "",
       "AutoStart server NOT enabled on app startup."},
      {"previous window state",
       {{"Server_AutoStart", "0"}},
       true,
       0,
       {{"AdminWindowState", "Minimized"}, {"Previous Window State", "(missing)"}},
       true,
       false,
       false,
       "",
       nullptr},
      {"empty window state",
       {{"Server_AutoStart", "0"}, {"AdminWindowState", ""}},
       false,
       0,
       {},
       true,
       false,
       false,
       "",
       nullptr},
      {"a viewer's mark left behind",
       {{"Server_AutoStart", "0"}, {"DbLock", "TovaloDbViewer"}},
       false,
       0,
       {{"DbLock", "None"}},
       true,
       true,
       false,
       "",
       nullptr},
      {"another mark",
       {{"Server_AutoStart", "0"}, {"DbLock", "Other"}},
       false,
       0,
       {{"DbLock", "Other"}},
       true,
       true,
       false,
       "",
       nullptr},
      {"a host name",
       {{"Server_AutoStart", "0"}, {"Server_HostLocalAddr", "tovalo-pc"}},
       false,
       0,
       {{"Server_HostLocalAddr", "tovalo-pc"}},
       true,
       true,
       false,
       "",
       nullptr},
      {"another address, Yes, remote the same",
       {{"Server_AutoStart", "0"},
        {"Server_HostLocalAddr", "10.0.0.5"},
        {"Server_HostRemoteAddr", "10.0.0.5"}},
       false,
       plat::IDYES,
       {{"Server_HostLocalAddr", "10.0.0.7"}, {"Server_HostRemoteAddr", "10.0.0.7"}},
       true,
       true,
       false,
       "",
       nullptr},
      {"another address, Yes, remote another",
       {{"Server_AutoStart", "0"},
        {"Server_HostLocalAddr", "10.0.0.5"},
        {"Server_HostRemoteAddr", "203.0.113.9"}},
       false,
       plat::IDYES,
       {{"Server_HostLocalAddr", "10.0.0.7"}, {"Server_HostRemoteAddr", "203.0.113.9"}},
       true,
       true,
       false,
       "",
       nullptr},
      {"another address, No",
       {{"Server_AutoStart", "0"}, {"Server_HostLocalAddr", "10.0.0.5"}},
       false,
       plat::IDNO,
       {{"Server_HostLocalAddr", "10.0.0.5"}},
       true,
       true,
       false,
       "",
       nullptr},
      {"port abc", {{"Server_HostPort", "abc"}}, false, 0, {}, false, false, false,
       invalid + "'abc'.", nullptr},
      {"port 0", {{"Server_HostPort", "0"}}, false, 0, {}, false, false, false, invalid + "'0'.",
       nullptr},
      {"port 70000", {{"Server_HostPort", "70000"}}, false, 0, {}, false, false, false,
       invalid + "'70000'.", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder lives for one pass of the loop, so no row sees the settings or databases of the
    // row before it.
    TempFolder work;
    plat::SetWorkFolder(work.Path());
    Set(c.stored);
    if (c.previousMinimized) Set({{"Previous Window State", "Minimized"}});
    LogCapture log;
    // This has to come after the old value is stored and before Run. The "previous window state"
    // row expects "Minimized" to arrive in AdminWindowState in time for the start to go to the
    // tray, and the old name to be gone.
    AP_AdminApp::MovePreviousWindowState();
    // Answers are given to the driver ahead of time, because the boxes open inside Run. Rows with
    // answer 0 and no box text prepare none.
    if (c.answer) m_driver.AnswerBox(AP_kCaptionAdminMsg, c.answer);
    if (!c.box.empty()) m_driver.AnswerBox(AP_kCaptionAdminMsg, plat::IDOK, c.box);
    Seen seen;
    // The exit status is 0 in the port rows too, where the start ends at the message box.
    EXPECT_EQ(Run(&seen), 0);
    EXPECT_EQ(seen.loop, c.loop);
    EXPECT_EQ(seen.shown, c.shown);
    // For "empty window state" this gives true && !false, so the tray is expected. For "port 0" it
    // gives false && !false, so a start that ends early must not have put up an icon.
    EXPECT_EQ(seen.tray, c.loop && !c.shown);
    EXPECT_EQ(seen.running, c.running);
    // This and the layout count below are checked for each row, so even a start that ends over its
    // port must have stored the database path and left six layouts.
    EXPECT_EQ(Get("AdminDb"), work.File("TovaloAdmin.mrx"));
    for (const auto& [name, text] : c.expected) EXPECT_EQ(Get(name.c_str()), text) << name;
    EXPECT_EQ(tovalo::testing::AdminLayoutCount(), 6);
    if (c.logged) {
      EXPECT_TRUE(Logged(log, c.logged)) << c.logged;
    }
    // By the end of a run the icon and the main window must be gone, also after a run that lived
    // in the tray.
    EXPECT_TRUE(plat::GetTrayIcons().empty());
    EXPECT_EQ(MainHwnd(), 0u);
    // Ensures that no server outlives its row. The call is made whether or not the row started
    // one, and its status is not examined.
    NX_Status stop;
    ServerStop(stop, false);
  }
}

// The rows cross a running server, the answer and the DbLock mark. Without a server no question is
// asked and the mark alone decides. With one, Yes leads to the tray and Cancel to staying whatever
// the mark, while No ends the program only if no batch holds the mark.
TEST_F(AdminRunTest, TheCloseRequestKeepsTheProgramInTheTrayEndsItOrStays) {
  enum class Outcome { kExit, kTray, kStay };
  const struct {
    bool server;
    int32_t answer;  // to the keep-running question; 0: none asked
    const char* mark;
    Outcome outcome;
    const char* state;  // AdminWindowState afterwards
  } cases[] = {
      {false, 0, "None", Outcome::kExit, "Maximized"},
      {false, 0, "TovaloAdmin", Outcome::kStay, "(missing)"},
      {true, plat::IDYES, "None", Outcome::kTray, "(missing)"},
      {true, plat::IDYES, "TovaloAdmin", Outcome::kTray, "(missing)"},
      {true, plat::IDNO, "None", Outcome::kExit, "Maximized"},
      {true, plat::IDNO, "TovaloAdmin", Outcome::kStay, "(missing)"},
      {true, plat::IDCANCEL, "None", Outcome::kStay, "(missing)"},
      {true, plat::IDCANCEL, "TovaloAdmin", Outcome::kStay, "(missing)"},
  };
  // All rows share this port, so a server started in one row must have released it before the next
  // row with a server can start.
  const std::string port = std::to_string(tovalo::testing::FreePort());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.server ? "server, " : "") + std::to_string(c.answer) + ", " +
                 c.mark);
    TempFolder work;
    plat::SetWorkFolder(work.Path());
    Set({{"Server_HostPort", port}, {"Server_AutoStart", c.server ? "1" : "0"}});
    Seen seen;
    bool alive = false;
    bool shown = false;
    bool tray = false;
    bool running = false;
    int32_t tab = -1;
    std::vector<plat::MessageBoxCall> boxes;
    // The callback acts while the program is up and stores what it finds in the locals above. The
    // checks follow after Run, when the window itself can no longer be asked.
    Run(&seen, [&] {
      // The mark is written only once the program is up, so the start itself runs without it.
      Set({{"DbLock", c.mark}});
      // Page 1 is chosen so that a jump to the status page can be told from staying put: a refused
      // close changes the page, a cancelled one must leave it at 1.
      AP_AdminApp::MainWindow()->Tabs().SelectPage(1);
      // The driver keeps its list of boxes across the rows, so the count before the close marks
      // where this row's own boxes begin.
      const size_t before = m_driver.Boxes().size();
      if (c.answer) m_driver.AnswerBox("Keep TovaloAdmin running as a TrayIcon?", c.answer);
      // The batch box is expected only if the close gets as far as looking at the mark: with no
      // question asked, or after No. Yes and Cancel settle the matter earlier.
      if (std::string(c.mark) == "TovaloAdmin" && c.answer != plat::IDYES &&
          c.answer != plat::IDCANCEL) {
        m_driver.AnswerBox(AP_kCaptionMarlix, plat::IDOK);
      }
      m_driver.Close(MainHwnd());
      boxes.assign(m_driver.Boxes().begin() + static_cast<std::ptrdiff_t>(before),
                   m_driver.Boxes().end());
      alive = plat::IsWindow(MainHwnd());
      // After an exit the main window is destroyed, so its tabs may be asked only while it is
      // alive. Otherwise tab keeps its -1 and is not checked.
      if (alive) {
        shown = plat::IsWindowVisible(MainHwnd());
        tab = AP_AdminApp::MainWindow()->Tabs().CurrentIndex();
      }
      tray = plat::GetTrayIcons().size() == 1;
      running = ServerIsRunning();
      Set({{"DbLock", "None"}});
    });
    ASSERT_TRUE(seen.loop);
    EXPECT_EQ(seen.running, c.server);
    EXPECT_EQ(alive, c.outcome != Outcome::kExit);
    EXPECT_EQ(shown, c.outcome == Outcome::kStay);
    EXPECT_EQ(tray, c.outcome == Outcome::kTray);
    EXPECT_EQ(running, c.server && c.outcome != Outcome::kExit);
    // This is read after the whole run, so "(missing)" also shows that the way Run ends a
    // surviving program stores no window state.
    EXPECT_EQ(Get("AdminWindowState"), c.state);
    // Staying has two causes, and only one is a refusal. No with the mark "TovaloAdmin" gives
    // true; Cancel with the same mark gives false, because the user chose to stay.
    const bool refused = std::string(c.mark) == "TovaloAdmin" && c.outcome == Outcome::kStay &&
                         c.answer != plat::IDCANCEL;
    if (alive) {
      EXPECT_EQ(tab, refused ? AP_kStatusPageIndex : 1);
    }
    // No with the mark gives 1 + 1 = 2 boxes, Cancel with the mark 1 + 0, and an exit without a
    // server 0. It is an ASSERT because the checks below index into the list.
    ASSERT_EQ(boxes.size(), (c.answer ? 1u : 0u) + (refused ? 1u : 0u));
    if (c.answer) {
      EXPECT_EQ(boxes[0].text.rfind("\nThere are processes running that require\nTovaloAdmin to "
                                    "be left running.\n\nThe TovaloAdmin Server is running.",
                                    0),
                0u)
          << boxes[0].text;
    }
    if (refused) {
      EXPECT_EQ(boxes.back().text.rfind("Admin is currently running a batch operation.\n", 0),
                0u);
    }
  }
}

TEST_F(AdminRunTest, TheTrayIconHidesTheWindowAndItsMenuOpensOrQuits) {
  Set({{"Server_AutoStart", "0"}});
  LogCapture log;
  Seen seen;
  // The later comparison of handles relies on a second load of the same icon resource giving the
  // same handle.
  plat::HICON trayIcon = plat::LoadIcon(Module(), AP_IDI_TRAY);
  bool quitRefused = false;
  Run(&seen, [&] {
    m_driver.Minimize(MainHwnd());
    EXPECT_FALSE(plat::IsWindowVisible(MainHwnd()));
    std::vector<plat::TrayIcon> icons = plat::GetTrayIcons();
    // A failing ASSERT in here leaves only the callback, not the test. quitRefused then keeps its
    // false, and the check after Run fails as well.
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].icon, trayIcon);
    EXPECT_EQ(icons[0].tip, "Marlix Tovalo Administration");
    EXPECT_EQ(icons[0].callbackMessage, AP_WM_TRAY);

    m_driver.TrayClick(AP_IDR_TRAY_MENU, plat::WM_LBUTTONDBLCLK);  // "Open Tovalo Admin"
    EXPECT_TRUE(plat::IsWindowVisible(MainHwnd()));
    EXPECT_TRUE(plat::GetTrayIcons().empty());
    EXPECT_FALSE(AP_AdminApp::Instance()->StartInTray());

    // Quitting is refused while a batch marks the databases.
    m_driver.Minimize(MainHwnd());
    Set({{"DbLock", "TovaloAdmin"}});
    // The menu choice and the box answer are both prepared before the click, since the menu and
    // the box open while TrayClick is still running.
    m_driver.ChoosePopupItem("Quit Tovalo Admin");
    m_driver.AnswerBox(AP_kCaptionMarlix, plat::IDOK);
    m_driver.TrayClick(AP_IDR_TRAY_MENU, plat::WM_RBUTTONUP);
    quitRefused = plat::IsWindow(MainHwnd());
    EXPECT_EQ(AP_AdminApp::MainWindow()->Tabs().CurrentIndex(), AP_kStatusPageIndex);
    // With the mark gone, the same menu choice must now destroy the window, which shows that the
    // mark alone caused the refusal.
    Set({{"DbLock", "None"}});
    m_driver.ChoosePopupItem("Quit Tovalo Admin");
    m_driver.TrayClick(AP_IDR_TRAY_MENU, plat::WM_RBUTTONUP);
    EXPECT_FALSE(plat::IsWindow(MainHwnd()));
  });
  EXPECT_TRUE(quitRefused);
  // Quitting from the tray stores "Minimized", whereas the close request on the open window in the
  // test before stores "Maximized".
  EXPECT_EQ(Get("AdminWindowState"), "Minimized");
  EXPECT_TRUE(Logged(log, "Window opened from the tray."));
}

TEST_F(AdminRunTest, AScreenUpdateWaitsForWorkOnTheDatabasesAndUnknownTimersStop) {
  Set({{"Server_AutoStart", "0"}});
  LogCapture log;
  Seen seen;
  const std::string update = "Screen Update request from Palm Conduit. company_rec_id 4, "
                             "user_rec_id 9";
  Run(&seen, [&] {
    // First the plain case: with nobody working on the databases the request is handled on
    // arrival. The two message parameters are the record ids that appear in the log line.
    plat::PostMessage(MainHwnd(), AP_WM_SCREEN_UPDATE, 4, 9);
    m_driver.PumpUntilIdle();
    EXPECT_EQ(CountLogged(log, update), 1);
    {
      // The hold ends with this block, and the next advance of the clock relies on that release.
      DbWorkHold hold("TovaloAdmin");
      ASSERT_TRUE(hold.Held());
      plat::PostMessage(MainHwnd(), AP_WM_SCREEN_UPDATE, 4, 9);
      m_driver.PumpUntilIdle();
      m_driver.Advance(AP_kBatchTimerMillis * 2);
      EXPECT_EQ(CountLogged(log, update), 1);  // remembered while the work runs
    }
    m_driver.Advance(AP_kBatchTimerMillis);
    EXPECT_EQ(CountLogged(log, update), 2);  // at the first tick after
    // Two more ticks must add nothing: a remembered request is carried out once and then
    // forgotten.
    m_driver.Advance(AP_kBatchTimerMillis * 2);
    EXPECT_EQ(CountLogged(log, update), 2);

    plat::PostMessage(MainHwnd(), AP_WM_ROUNDTRIP_REQUEST, 3, 5);
    m_driver.PumpUntilIdle();
    EXPECT_TRUE(Logged(log, "Roundtrip request from Palm Conduit. svr_rec_id 3, usr_rec_id 5"));

    // In 500 ms a timer of 100 ms could fire five times. A single log line therefore shows that
    // the window stopped the unknown timer at its first tick.
    plat::SetTimer(MainHwnd(), 77, 100, &NX_Wnd::TimerProc);
    m_driver.Advance(500);
    EXPECT_EQ(CountLogged(log, "Unknown Timer 77 received - ignored"), 1);
  });
}


TEST_F(AdminRunTest, AScreenUpdateFromAnotherProcessShowsWhatThatProcessWrote) {
  Set({{"Server_AutoStart", "0"}});
  // The folder must be set before messaging starts. Lying inside the work folder, it keeps this
  // test's windows apart from those of other runs.
  plat::SetWindowMessagingFolder(m_work.File("windows"));
  ASSERT_EQ(plat::StartWindowMessaging(), 0);
  LogCapture log;
  Seen seen;
  Run(&seen, [&] {
    // The program holds the administration database open with what it read.
    NX_Status status;
    // Kept open for the whole callback, so that the record written by the other process has to
    // show up despite data already read here.
    const NX_Ptr<NX_Recordset> held = AP_AdminApp::Instance()->QBCompanyRs(status);
    ASSERT_TRUE(held) << status.Description().c_str();
    // Another process of the user writes a company and asks for a screen update.
    tovalo::testing::ForkedHolder conduit(
        [] {
          NX_Status childStatus;
          NX_Ptr<NX_Recordset> companies = AP_AdminApp::Instance()->QBCompanyRs(childStatus);
          if (!companies) return false;
          companies->AddNew(childStatus);
          companies->FieldById(701)->SetI32(77);
          companies->FieldById(708)->SetString("Written elsewhere");
          if (!companies->Update(childStatus)) return false;
          const plat::HWND main = plat::FindWindow(nullptr, AP_kAdminTitle);
          return main != 0 && plat::PostMessage(main, AP_WM_SCREEN_UPDATE, 77, 3);
        },
        [] {});
    // The child writes its record before it posts the message, so a request that arrives always
    // finds the data in place. If opening, writing or finding the main window fails, the child
    // reports false and the test does not wait for a message that was never sent.
    ASSERT_TRUE(conduit.Took());
    conduit.Release();
    const std::string update =
        "Screen Update request from Palm Conduit. company_rec_id 77, user_rec_id 3";
    // The message comes from another process and may not be there yet, so pumping until idle could
    // finish too early. The loop waits at most 100 times and stops as soon as the line is logged.
    for (int32_t i = 0; i < 100 && !Logged(log, update); ++i) m_driver.WaitForMessages(100);
    EXPECT_TRUE(Logged(log, update));
    // The recordset is requested anew instead of reusing the held one, because the question is
    // what the program hands out after the update.
    NX_Ptr<NX_Recordset> companies = AP_AdminApp::Instance()->QBCompanyRs(status);
    ASSERT_TRUE(companies);
    EXPECT_TRUE(companies->FindRecId(status, 77)) << "the reload shows the other process's record";
  });
  // These lines are reached even if an ASSERT inside the callback fails, so later tests do not
  // inherit the messaging folder.
  plat::StopWindowMessaging();
  plat::SetWindowMessagingFolder("");
}
}  // namespace

namespace {

TEST(AdminDialogs, EveryRegisteredDialogAgreesWithItsCode) {
  const plat::HINSTANCE module = plat::CreateResourceModule("admin-dialog-check");
  // The resources have to be in the module before the check, which compares them with the
  // registered dialogs. Comparing with an empty list makes a failure print each disagreement.
  AP_AddAdminResources(module);
  EXPECT_EQ(NX_CheckDesktopDialogs(module, AP_AdminDialogs()), std::vector<std::string>{});
}

}  // namespace
