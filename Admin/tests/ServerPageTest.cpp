// The Server page against the real server on loopback, its timer on the virtual clock: the
// settings and when saving them asks (a restart on a changed port, No and Cancel, a port out of
// range, a restart that fails on a taken port and the way back), Start and Stop with their
// events, two connections and the answer to the second while the first sends no request, the
// history edit following the events, and Close with changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Admin/AP_ServerPage.h"
#include "Admin/tests/AdminTesting.h"
#include "Admin/tests/BatchTesting.h"
#include "sync/TcpClientConnection.h"
#include "testing/TxnHarness.h"
#include "testing/sync/DeviceTestClient.h"

namespace {

using admin_testing::BatchTest;
using admin_testing::Seen;

// The history's texts without their times ("%I:%M" and two blanks).
std::vector<std::string> EventTexts() {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < ServerEventCount(); ++i) {
    const std::string line = ServerEventAt(i).c_str();
    // Five characters of time and two blanks make 7. The minimum keeps substr from throwing on a
    // shorter line, which then yields an empty text.
    texts.push_back(line.substr(std::min<size_t>(7, line.size())));
  }
  return texts;
}

bool HasEvent(const std::string& text) {
  const std::vector<std::string> texts = EventTexts();
  // Compares whole texts, so a caller must give the event exactly as logged, without its time.
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class ServerPageTest : public BatchTest {
 protected:
  ServerPageTest() {
    // The settings must be in place before Run brings up the application. m_port is declared
    // further down but can be used here, because member initialisers run before the constructor's
    // body.
    Set({{"Server_HostPort", std::to_string(m_port)},
         {"Server_HostLocalAddr", "10.0.0.7"},
         {"Server_HostRemoteAddr", "tovalo.example"}});
  }

  void ShowServerPage() {
    AP_AdminApp::MainWindow()->Tabs().SelectPage(AP_kServerPageIndex);
    // Messages caused by the page change are handled here, before a test reads any control.
    m_driver.PumpUntilIdle();
  }
  // One period of the page's timer.
  void Tick() { m_driver.Advance(AP_kServerPageTimerMillis); }
  std::string Text(int32_t id) { return plat::GetWindowTextString(m_driver.Control(id)); }
  bool Enabled(int32_t id) { return plat::IsWindowEnabled(m_driver.Control(id)); }
  // Counts the boxes seen so far; a test compares two readings to prove that an action asked
  // nothing.
  size_t BoxCount() const { return m_driver.Boxes().size(); }
  // A connection from the client's side that never logs on; the caller deletes it.
  static TcpClientConnection* Connect(uint16_t port) {
    auto* socket = new TcpClientConnection;
    NX_Status status;
    socket->Connect(status, "127.0.0.1", port);
    // A failed connect is reported but the socket is still returned, so the caller has something
    // to delete in either case.
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return socket;
  }

  const uint16_t m_port = tovalo::testing::FreePort();
};

TEST_F(ServerPageTest, ThePageShowsTheSettingsAndOnlyTheCheckBoxSavesWithoutAsking) {
  Seen seen;
  Run(&seen, [&] {
    ShowServerPage();
    EXPECT_EQ(Text(AP_IDC_SERVER_LOCAL_ADDR), "10.0.0.7");
    EXPECT_EQ(Text(AP_IDC_SERVER_REMOTE_ADDR), "tovalo.example");
    EXPECT_EQ(Text(AP_IDC_SERVER_PORT), std::to_string(m_port));
    // Server_AutoStart isn't set in this test, so the server is not running and the button offers
    // the start.
    EXPECT_EQ(Text(AP_IDC_SERVER_START_STOP), "Start Server");
    EXPECT_FALSE(Enabled(AP_IDC_SERVER_APPLY));
    EXPECT_FALSE(Enabled(AP_IDC_SERVER_CANCEL));

    // The port takes digits only.
    m_driver.Type(AP_IDC_SERVER_PORT, "80a1-");
    EXPECT_EQ(Text(AP_IDC_SERVER_PORT), "801");
    // The test lets a timer period pass before it looks at Apply. After a tap on Cancel or Apply
    // it expects the buttons to be right without another one.
    Tick();
    EXPECT_TRUE(Enabled(AP_IDC_SERVER_APPLY));
    m_driver.Tap(AP_IDC_SERVER_CANCEL);
    EXPECT_EQ(Text(AP_IDC_SERVER_PORT), std::to_string(m_port));
    EXPECT_FALSE(Enabled(AP_IDC_SERVER_APPLY));

    const size_t boxes = BoxCount();
    m_driver.Tap(AP_IDC_SERVER_AUTOSTART);
    Tick();
    EXPECT_TRUE(Enabled(AP_IDC_SERVER_APPLY));
    EXPECT_TRUE(Enabled(AP_IDC_SERVER_CANCEL));
    m_driver.Tap(AP_IDC_SERVER_APPLY);
    EXPECT_EQ(BoxCount(), boxes) << "no question for the check box alone";
    EXPECT_EQ(Get("Server_AutoStart"), "1");
    EXPECT_FALSE(Enabled(AP_IDC_SERVER_APPLY));
    // A second round trip back to "0" shows that unchecking is written as well, not just checking.
    m_driver.Tap(AP_IDC_SERVER_AUTOSTART);
    Tick();
    m_driver.Tap(AP_IDC_SERVER_APPLY);
    EXPECT_EQ(Get("Server_AutoStart"), "0");
  });
}

TEST_F(ServerPageTest, AChangedPortAsksAndYesRestartsTheServerOnIt) {
  const uint16_t newPort = tovalo::testing::FreePort();
  // With automatic start on, the server already runs on m_port when the body begins; otherwise
  // there would be nothing to restart.
  Set({{"Server_AutoStart", "1"}});
  Seen seen;
  Run(&seen, [&] {
    // Inside the lambda a failed ASSERT leaves just the lambda, so Run still gets to finish.
    ASSERT_TRUE(seen.running);
    ShowServerPage();
    Tick();
    EXPECT_EQ(Text(AP_IDC_SERVER_START_STOP), "Stop Server");

    // No reloads the page from the registry; Cancel keeps what was typed. Neither writes.
    const struct {
      int32_t answer;
      std::string shown;
    } declined[] = {{plat::IDNO, std::to_string(m_port)}, {plat::IDCANCEL, "1"}};
    for (const auto& c : declined) {
      SCOPED_TRACE(c.answer);
      // Port 1 lies within the allowed range, so Apply gets as far as the question and isn't
      // stopped by the range check.
      m_driver.Type(AP_IDC_SERVER_PORT, "1");
      Tick();
      // The answer is queued before the tap, because the box opens during it and has to be
      // answered for the tap to return. PendingSteps() being 0 afterwards proves that the box did
      // appear.
      m_driver.AnswerBox(AP_kCaptionAdminMsg, c.answer, AP_kServerSettingsQuestion);
      m_driver.Tap(AP_IDC_SERVER_APPLY);
      EXPECT_EQ(m_driver.PendingSteps(), 0u);
      EXPECT_EQ(Text(AP_IDC_SERVER_PORT), c.shown);
      EXPECT_EQ(Get("Server_HostPort"), std::to_string(m_port));
      EXPECT_TRUE(ServerIsRunning());
    }

    // Drops the events of the start, so that the last three entries below come from this restart.
    ServerClearEvents();
    m_driver.Type(AP_IDC_SERVER_PORT, std::to_string(newPort));
    Tick();
    m_driver.AnswerBox(AP_kCaptionAdminMsg, plat::IDYES, AP_kServerSettingsQuestion);
    m_driver.Tap(AP_IDC_SERVER_APPLY);
    EXPECT_EQ(m_driver.PendingSteps(), 0u);
    EXPECT_EQ(Get("Server_HostPort"), std::to_string(newPort));
    EXPECT_TRUE(ServerIsRunning());
    const std::vector<std::string> texts = EventTexts();
    // Guards the subtractions below: size() is unsigned, and with fewer than three texts the index
    // would wrap round to a huge number.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[texts.size() - 3], "Server stopped.");
    EXPECT_EQ(texts[texts.size() - 2], "");
    EXPECT_EQ(texts.back(), "Server re-started ok.");
    // The server listens on the new port.
    delete Connect(newPort);
    // The connection is closed as soon as it is made, but the server notes it in its own time, so
    // the event is waited for and not just looked up.
    EXPECT_TRUE(tovalo::testing::WaitFor([] { return HasEvent("------ Connection Requested ------"); }));
    // The history edit is brought up to date by the page's timer, so one period must pass before
    // its text is read.
    Tick();
    EXPECT_NE(Text(AP_IDC_SERVER_HISTORY).find("Server re-started ok."), std::string::npos);
  });
}

// A port that is no port is refused before anything is asked or saved; a port another program
// listens on fails the restart, and the question after it goes back to the port the server ran
// on (Yes) or leaves the server stopped on the new one (No).
TEST_F(ServerPageTest, ApplyRefusesAPortOutOfRangeAndAFailedRestartOffersTheOldPort) {
  // Holds the port for as long as it lives. It is declared outside the lambda so that the port
  // stays taken through both failed restarts.
  const tovalo::testing::SilentPort taken;
  const uint16_t takenPort = taken.Number();
  Set({{"Server_AutoStart", "1"}});
  Seen seen;
  Run(&seen, [&] {
    ASSERT_TRUE(seen.running);
    ShowServerPage();
    // Zero lies just below the range, 70000 above it, and the empty text is no number at all. One
    // queued answer suffices for each, as the refusal comes before the settings question.
    for (const char* port : {"0", "70000", ""}) {
      SCOPED_TRACE(port);
      m_driver.Type(AP_IDC_SERVER_PORT, port);
      Tick();
      m_driver.AnswerBox("Server Settings", plat::IDOK, "The port must be a number from 1 to 65535.");
      m_driver.Tap(AP_IDC_SERVER_APPLY);
      EXPECT_EQ(m_driver.PendingSteps(), 0u);
      EXPECT_EQ(Get("Server_HostPort"), std::to_string(m_port));
      EXPECT_TRUE(ServerIsRunning());
    }

    // The box text is the question, then the reason for the failure, then the offer to go back.
    // Start and end are built here; the reason is searched for separately, since its full wording
    // isn't fixed by the test.
    const std::string question = "The server could not start on port " +
                                 std::to_string(takenPort) + ": ";
    const std::string goBack = "\n\nGo back to port " + std::to_string(m_port) + "?";
    // The order matters: Yes leaves the server running on the old port, which the second round
    // needs as its starting point, while No leaves it stopped.
    for (const int32_t answer : {plat::IDYES, plat::IDNO}) {
      SCOPED_TRACE(answer);
      ServerClearEvents();
      m_driver.Type(AP_IDC_SERVER_PORT, std::to_string(takenPort));
      Tick();
      m_driver.AnswerBox(AP_kCaptionAdminMsg, plat::IDYES, AP_kServerSettingsQuestion);
      // Answers are used in the order they are queued, so this one goes to the box after the
      // failed restart. No text is demanded here; the checks below examine it piece by piece.
      m_driver.AnswerBox("Server Settings", answer);
      m_driver.Tap(AP_IDC_SERVER_APPLY);
      EXPECT_EQ(m_driver.PendingSteps(), 0u);
      ASSERT_FALSE(m_driver.Boxes().empty());
      const std::string asked = m_driver.Boxes().back().text;
      // rfind with position 0 can match only at the start, so this checks how the text begins.
      EXPECT_EQ(asked.rfind(question, 0), 0u) << asked;
      EXPECT_NE(asked.find("port " + std::to_string(takenPort) + " is already in use"),
                std::string::npos)
          << asked;
      // Compares the end of the text. The minimum keeps the start position from wrapping round
      // when the text is shorter than the expected ending.
      EXPECT_EQ(asked.substr(asked.size() - std::min(asked.size(), goBack.size())), goBack);
      EXPECT_TRUE(HasEvent("ServerStart() failed."));
      if (answer == plat::IDYES) {
        EXPECT_EQ(Get("Server_HostPort"), std::to_string(m_port));
        EXPECT_EQ(Text(AP_IDC_SERVER_PORT), std::to_string(m_port));
        EXPECT_TRUE(ServerIsRunning());
        ASSERT_FALSE(EventTexts().empty());
        EXPECT_EQ(EventTexts().back(), "Server re-started ok.");
        // A connection on the old port proves that the server really listens there again and
        // doesn't merely report it.
        delete Connect(m_port);
        EXPECT_TRUE(tovalo::testing::WaitFor(
            [] { return HasEvent("------ Connection Requested ------"); }));
        // The connection leaves the list, so that the next stop has nobody to ask about.
        NX_Status restart;
        ServerStop(restart, false);
        ASSERT_TRUE(ServerStart(restart)) << restart.Description().c_str();
      } else {
        // After No the new port stays saved although the server couldn't start on it; going back
        // is left to the user.
        EXPECT_EQ(Get("Server_HostPort"), std::to_string(takenPort));
        EXPECT_FALSE(ServerIsRunning());
      }
    }
  });
}

TEST_F(ServerPageTest, StartAndStopAddTheirEventsAndAFailedStartSaysWhy) {
  // Written straight to the settings, so the value gets past the range check that Apply makes and
  // reaches ServerStart itself.
  Set({{"Server_HostPort", "70000"}});
  Seen seen;
  Run(&seen, [&] {
    ShowServerPage();
    ServerClearEvents();
    m_driver.Tap(AP_IDC_SERVER_START_STOP);
    EXPECT_FALSE(ServerIsRunning());
    // The whole list is compared, so an extra event would fail too. The specific reason comes
    // before the general failure line.
    EXPECT_EQ(EventTexts(),
              (std::vector<std::string>{
                  "StartServer button clicked.",
                  "ServerStart() failed because registry entry 'Server_HostPort' contained "
                  "invalid value '70000'.",
                  "ServerStart() failed."}));

    // A changed port is applied (with its question) before the start.
    ServerClearEvents();
    m_driver.Type(AP_IDC_SERVER_PORT, std::to_string(m_port));
    // The port typed differs from the stored 70000, so the tap on Start asks about the settings
    // before it starts anything. The events then show a plain start and no restart, because the
    // server wasn't running.
    m_driver.AnswerBox(AP_kCaptionAdminMsg, plat::IDYES, AP_kServerSettingsQuestion);
    m_driver.Tap(AP_IDC_SERVER_START_STOP);
    EXPECT_TRUE(ServerIsRunning());
    EXPECT_EQ(Get("Server_HostPort"), std::to_string(m_port));
    EXPECT_EQ(EventTexts(),
              (std::vector<std::string>{"StartServer button clicked.", "Server started ok."}));
    EXPECT_EQ(Text(AP_IDC_SERVER_START_STOP), "Stop Server");
    EXPECT_TRUE(Enabled(AP_IDC_SERVER_START_STOP));

    m_driver.Tap(AP_IDC_SERVER_START_STOP);
    EXPECT_FALSE(ServerIsRunning());
    ASSERT_FALSE(EventTexts().empty());
    EXPECT_EQ(EventTexts().back(), "Server stopped.");
    EXPECT_EQ(Text(AP_IDC_SERVER_START_STOP), "Start Server");
  });
}

// A connection that sends no request is listed, and keeps no device waiting.
TEST_F(ServerPageTest, ASecondConnectionIsListedAndOneThatSendsNoRequestKeepsNoDeviceWaiting) {
  Set({{"Server_AutoStart", "1"}});
  Seen seen;
  // Declared outside the lambda because it is judged after Run has returned.
  tovalo::testing::DeviceLogonReport answer;
  Run(&seen, [&] {
    ASSERT_TRUE(seen.running);
    ShowServerPage();
    ServerClearEvents();
    TcpClientConnection* first = Connect(m_port);
    // Waiting for the first connection to be listed fixes the order: the device is then certain to
    // come second.
    ASSERT_TRUE(tovalo::testing::WaitFor([] { return ServerActiveConnections() == 1; }));
    const std::string folder = m_work.File("device");
    std::filesystem::create_directory(folder);
    tovalo::testing::DeviceTestClient device(folder, "Joe");
    answer = device.Logon("127.0.0.1", m_port);
    // Both are still listed: the silent one is held open by first, and the device's logon was
    // answered without waiting for it.
    EXPECT_EQ(ServerActiveConnections(), 2);
    Tick();
    const std::string history = Text(AP_IDC_SERVER_HISTORY);
    EXPECT_NE(history.find("------ Connection Requested ------"), std::string::npos) << history;
    // The silent client leaves before the server is stopped, and the pointer isn't used after
    // this.
    delete first;
    NX_Status status;
    EXPECT_TRUE(ServerStop(status, false));
  });
  // Guards Last(), which needs at least one answer, and prints the device's error if there is
  // none.
  ASSERT_FALSE(answer.answers.empty()) << answer.error;
  // The logon is refused because no such device was set up. What counts is that an answer arrived
  // at all while the first connection kept silent.
  EXPECT_EQ(answer.Last().serverMessage, "PdaId(Joe) is unknown to TovaloAdmin.");
}

TEST_F(ServerPageTest, TheHistoryEditFollowsTheEventsAndClearEmptiesIt) {
  Seen seen;
  Run(&seen, [&] {
    ShowServerPage();
    ServerClearEvents();
    // One more than the edit is expected to show: 202 events leave 201 lines, and the oldest,
    // "Event 1", drops out at the front.
    for (int32_t i = 1; i <= 202; ++i) ServerAddEvent(NX_String(("Event " + std::to_string(i)).c_str()));
    Tick();
    const std::string text = Text(AP_IDC_SERVER_HISTORY);
    std::vector<std::string> lines;
    for (size_t start = 0;;) {
      const size_t end = text.find("\r\n", start);
      // On the last line end is npos, and substr cuts the resulting huge length down to the rest
      // of the text. The line is therefore stored before the loop breaks.
      lines.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 2;
    }
    ASSERT_EQ(lines.size(), 201u);
    EXPECT_EQ(lines.front().substr(7), "Event 2");
    EXPECT_EQ(lines.back().substr(7), "Event 202");

    // Clear must empty both the event list and the edit at once, as no timer period passes before
    // the checks.
    m_driver.Tap(AP_IDC_SERVER_CLEAR);
    EXPECT_EQ(ServerEventCount(), 0);
    EXPECT_EQ(Text(AP_IDC_SERVER_HISTORY), "");
  });
}

TEST_F(ServerPageTest, CloseWithChangesAsksAndCancelKeepsThePage) {
  Seen seen;
  Run(&seen, [&] {
    ShowServerPage();
    m_driver.Type(AP_IDC_SERVER_REMOTE_ADDR, "other.example");
    // Cancel here refuses the closing as well as the saving: the window stays visible on the same
    // page with the typed address, and the stored address is unchanged.
    m_driver.AnswerBox(AP_kCaptionAdminMsg, plat::IDCANCEL, AP_kServerSettingsQuestion);
    m_driver.Tap(AP_IDC_SERVER_CLOSE);
    EXPECT_EQ(m_driver.PendingSteps(), 0u);
    EXPECT_TRUE(plat::IsWindowVisible(MainHwnd()));
    EXPECT_EQ(AP_AdminApp::MainWindow()->Tabs().CurrentIndex(), AP_kServerPageIndex);
    EXPECT_EQ(Text(AP_IDC_SERVER_REMOTE_ADDR), "other.example");
    EXPECT_EQ(Get("Server_HostRemoteAddr"), "tovalo.example");
  });
}

}  // namespace
