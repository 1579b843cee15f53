// The ping utility, opened from the Help page of the running program (its button enabled by a
// Ctrl click on the icon), its timer stepped on the virtual clock: a ping of the program's own
// sync server over loopback, addresses where nothing listens and ports that are no ports, a
// server that accepts and never answers (Cancel, Close while the ping runs, the time-out), peers
// that close, reset or answer garbage (the reason on the status line), the last server and port
// at the next opening, and a timer that is not the dialog's.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

#include "Admin/AP_HelpPage.h"
#include "Admin/AP_PingDlg.h"
#include "Admin/tests/AdminTesting.h"
#include "Admin/tests/BatchTesting.h"
#include "datamodel/DbPaths.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_registry.h"
#include "platform/win/plat_win_messages.h"
#include "testing/LogCapture.h"
#include "testing/ThreadGate.h"
#include "testing/TxnHarness.h"

namespace {

using admin_testing::BatchTest;
using admin_testing::CountLogged;
using admin_testing::Seen;
using tovalo::testing::LogCapture;
using tovalo::testing::SilentPort;
using tovalo::testing::WaitFor;

// A loopback peer that accepts one connection, takes what the client sends first and then ends
// the exchange its way: closes the connection, resets it, or answers bytes that are no block of
// the protocol (and keeps the connection until the client closes it).
class EndingPeer {
 public:
  enum class End { kClose, kReset, kGarbage };

  explicit EndingPeer(End end) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(m_listener, 1), 0);
    EXPECT_EQ(::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this, end] {
      const int fd = ::accept(m_listener, nullptr, nullptr);
      if (fd < 0) return;
      char buffer[4096];
      pollfd wait{fd, POLLIN, 0};
      if (::poll(&wait, 1, 20000) == 1) (void)::recv(fd, buffer, sizeof buffer, 0);
      if (end == End::kReset) {
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      } else if (end == End::kGarbage) {
        const std::string garbage(64, '\x7f');
        (void)::send(fd, garbage.data(), garbage.size(), MSG_NOSIGNAL);
        while (::poll(&wait, 1, 20000) == 1 && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
      }
      ::close(fd);
    });
  }
  ~EndingPeer() {
    ::shutdown(m_listener, SHUT_RDWR);
    ::close(m_listener);
    m_thread.join();
  }
  std::string Port() const { return std::to_string(m_port); }

 private:
  int m_listener = -1;
  uint16_t m_port = 0;
  std::thread m_thread;
};

class PingDlgTest : public BatchTest {
 protected:
  PingDlgTest() {
    Set({{"Server_AutoStart", "1"}, {"Server_HostPort", std::to_string(m_port)}});
  }

  // Opens the ping utility from the Help page and runs the steps while it is up; they must
  // close it.
  void WithDialog(const std::function<void(AP_PingDlg&)>& steps) {
    AP_AdminApp::MainWindow()->Tabs().SelectPage(AP_kHelpPageIndex);
    m_driver.PumpUntilIdle();
    m_driver.Hold(plat::VK_CONTROL, true);
    m_driver.Tap(AP_IDC_HELP_ICON);
    m_driver.Hold(plat::VK_CONTROL, false);
    bool shown = false;
    m_driver.OnDialog("Tovalo Ping Utility", [&] {
      shown = true;
      auto* dialog = dynamic_cast<AP_PingDlg*>(NX_Wnd::FromHandle(m_driver.CurrentWindow()));
      ASSERT_NE(dialog, nullptr);
      steps(*dialog);
    });
    m_driver.Tap(AP_IDC_HELP_PING);
    EXPECT_TRUE(shown);
  }
  void Ping(const std::string& server, const std::string& port) {
    m_driver.Type(AP_IDC_PING_SERVER, server);
    m_driver.Type(AP_IDC_PING_PORT, port);
    m_driver.Tap(AP_IDC_PING_BUTTON);
  }
  void PingTick() { m_driver.Advance(AP_PingDlg::kTimerMillis); }
  // Pings the port of the loopback address and waits for the client's first text, which it
  // reports as it sends the ping.
  bool PingAndWaitSent(const AP_PingDlg& dialog, const std::string& port) {
    Ping("127.0.0.1", port);
    return dialog.Client() && WaitFor([&] {
             return dialog.SyncStatus().ProgressText() == "Sending Ping to Server";
           }, 20000);
  }
  // After the tick that stopped the client: the status reads the text (with the tick while the
  // client is there); the tick once its thread has ended deletes it, and the text stays alone.
  void ExpectEndedWith(const AP_PingDlg& dialog, const std::string& text) {
    EXPECT_EQ(Text(AP_IDC_PING_STATUS).rfind(text, 0), 0u) << Text(AP_IDC_PING_STATUS);
    if (dialog.Client()) {
      ASSERT_TRUE(WaitFor([&] { return dialog.Client()->IsFinished(); }, 20000));
      PingTick();
    }
    EXPECT_EQ(dialog.Client(), nullptr);
    EXPECT_EQ(Text(AP_IDC_PING_STATUS), text);
  }
  std::string Text(int32_t id) { return plat::GetWindowTextString(m_driver.Control(id)); }
  std::string Port() const { return std::to_string(m_port); }

  const uint16_t m_port = tovalo::testing::FreePort();
};

TEST_F(PingDlgTest, APingOfTheProgramsOwnServerAndTheLastServerAtTheNextOpening) {
  Seen seen;
  Run(&seen, [&] {
    ASSERT_TRUE(seen.running);
    WithDialog([&](AP_PingDlg& dialog) {
      EXPECT_EQ(Text(AP_IDC_PING_SERVER), "");
      EXPECT_EQ(Text(AP_IDC_PING_PORT), "");
      Ping("127.0.0.1", Port());
      EXPECT_EQ(Text(AP_IDC_PING_STATUS), "Sending Ping");
      EXPECT_EQ(Text(AP_IDC_PING_BUTTON), "Cancel");
      ASSERT_NE(dialog.Client(), nullptr);
      ASSERT_TRUE(WaitFor([&] { return dialog.Client()->IsFinished(); }, 30000));
      EXPECT_EQ(dialog.Client()->LastResult(), TXWR_CHAIN_COMPLETED);
      PingTick();
      EXPECT_EQ(dialog.Client(), nullptr);
      EXPECT_EQ(Text(AP_IDC_PING_STATUS), "Ping returned... Success.");
      EXPECT_EQ(Text(AP_IDC_PING_BUTTON), "Cancel") << "the button changes at the next tick";
      PingTick();
      EXPECT_EQ(Text(AP_IDC_PING_BUTTON), "Ping");
      m_driver.Tap(AP_IDC_PING_CLOSE);
    });
    EXPECT_NE(std::string(ServerEventsText().c_str()).find("Ping received... sending ACK"),
              std::string::npos);
    WithDialog([&](AP_PingDlg&) {
      EXPECT_EQ(Text(AP_IDC_PING_SERVER), "127.0.0.1");
      EXPECT_EQ(Text(AP_IDC_PING_PORT), Port());
      m_driver.Tap(AP_IDC_PING_CLOSE);
    });
  });
  EXPECT_TRUE(seen.loop);
  EXPECT_EQ(Get("LastPingServer"), "127.0.0.1");
  EXPECT_EQ(Get("LastPingPort"), Port());
}

// A stored server that is no text leaves the fields empty; the dialog pings and closes all the
// same, and keeps the new server and port.
TEST_F(PingDlgTest, AStoredServerThatCannotBeReadLeavesTheFieldsEmpty) {
  ASSERT_EQ(plat::RegistryStore::Desktop().SetValue(PTH_kProductKey, "LastPingServer",
                                                   plat::RegistryValue::Dword(7)),
            plat::kErrorSuccess);
  LogCapture log;
  Seen seen;
  Run(&seen, [&] {
    WithDialog([&](AP_PingDlg& dialog) {
      EXPECT_EQ(Text(AP_IDC_PING_SERVER), "");
      Ping("127.0.0.1", Port());
      ASSERT_NE(dialog.Client(), nullptr);
      ASSERT_TRUE(WaitFor([&] { return dialog.Client()->IsFinished(); }, 30000));
      PingTick();
      EXPECT_EQ(dialog.Client(), nullptr);
      EXPECT_EQ(Text(AP_IDC_PING_STATUS), "Ping returned... Success.");
      m_driver.Tap(AP_IDC_PING_CLOSE);
    });
  });
  EXPECT_TRUE(seen.loop);
  EXPECT_EQ(CountLogged(log, "Ping utility: the last server cannot be read: Registry entry "
                             "'HKEY_LOCAL_MACHINE\\SOFTWARE\\Marlix\\Tovalo\\LastPingServer' "
                             "is not a string."),
            1);
  EXPECT_EQ(Get("LastPingServer"), "127.0.0.1");
}

TEST_F(PingDlgTest, NoServerOrNoPortShowsWhyAtOnceAndStaysIdle) {
  const std::string nobody = std::to_string(tovalo::testing::FreePort());
  const struct {
    std::string port;
    std::string shown;  // the start of the status
  } cases[] = {{nobody, "TxnClient::Init() failed: Unable to connect to the socket."},
               {"70000", "TxnClient::Init() failed: The port '70000' is not a number from 1 to "
                         "65535."},
               {"80a", "TxnClient::Init() failed: The port '80a' is not a number from 1 to "
                       "65535."}};
  Seen seen;
  Run(&seen, [&] {
    WithDialog([&](AP_PingDlg& dialog) {
      for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        Ping("127.0.0.1", c.port);
        EXPECT_EQ(Text(AP_IDC_PING_STATUS).rfind(c.shown, 0), 0u) << Text(AP_IDC_PING_STATUS);
        EXPECT_EQ(Text(AP_IDC_PING_BUTTON), "Ping");
        EXPECT_EQ(dialog.Client(), nullptr);
      }
      m_driver.Tap(AP_IDC_PING_CLOSE);
    });
  });
  EXPECT_TRUE(seen.loop);
}

TEST_F(PingDlgTest, CancelEndsAPingThatGetsNoAnswerAndCloseWaitsForIt) {
  SilentPort silent;
  Seen seen;
  Run(&seen, [&] {
    WithDialog([&](AP_PingDlg& dialog) {
      ASSERT_TRUE(PingAndWaitSent(dialog, silent.Port()));
      PingTick();
      EXPECT_EQ(Text(AP_IDC_PING_STATUS), "Sending Ping to Server 2 of 20");

      m_driver.Tap(AP_IDC_PING_CLOSE);
      m_driver.PumpUntilIdle();
      EXPECT_TRUE(plat::IsWindow(dialog.GetHwnd())) << "Close waits while a ping runs";
      EXPECT_NE(dialog.Client(), nullptr);

      // Cancel is taken at the next tick, which stops the client; the tick after its thread
      // has ended deletes it.
      m_driver.Tap(AP_IDC_PING_BUTTON);
      PingTick();
      ExpectEndedWith(dialog, "User Cancelled");
      EXPECT_EQ(Text(AP_IDC_PING_BUTTON), "Cancel");
      PingTick();
      EXPECT_EQ(Text(AP_IDC_PING_BUTTON), "Ping");
      m_driver.Tap(AP_IDC_PING_CLOSE);
    });
  });
  EXPECT_TRUE(seen.loop);
}

// However the exchange ends by itself, the status line says so: a peer that closes or resets
// the connection after it was made, or answers what is no answer, gives "Ping failed: " and the
// reason, and the dialog is idle again.
TEST_F(PingDlgTest, APeerThatEndsTheExchangeShowsWhyOnTheStatusLine) {
  const struct {
    const char* what;
    EndingPeer::End end;
  } cases[] = {{"closed", EndingPeer::End::kClose},
               {"reset", EndingPeer::End::kReset},
               {"garbage", EndingPeer::End::kGarbage}};
  Seen seen;
  Run(&seen, [&] {
    WithDialog([&](AP_PingDlg& dialog) {
      for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EndingPeer peer(c.end);
        Ping("127.0.0.1", peer.Port());
        ASSERT_NE(dialog.Client(), nullptr);
        for (int32_t tick = 0; tick < AP_PingDlg::kMaxTicks && dialog.Client(); ++tick) {
          WaitFor([&] { return dialog.Client()->IsFinished(); }, 2000);
          PingTick();
        }
        EXPECT_EQ(dialog.Client(), nullptr);
        const std::string status = Text(AP_IDC_PING_STATUS);
        EXPECT_EQ(status.rfind("Ping failed: ", 0), 0u) << status;
        EXPECT_GT(status.size(), std::string("Ping failed: ").size()) << status;
        EXPECT_EQ(status.find('\n'), std::string::npos) << status;
        PingTick();
        EXPECT_EQ(Text(AP_IDC_PING_BUTTON), "Ping");
      }
      m_driver.Tap(AP_IDC_PING_CLOSE);
    });
  });
  EXPECT_TRUE(seen.loop);
}

TEST_F(PingDlgTest, APingWithoutAnAnswerTimesOutAfterTwentyTicks) {
  SilentPort silent;
  Seen seen;
  Run(&seen, [&] {
    WithDialog([&](AP_PingDlg& dialog) {
      ASSERT_TRUE(PingAndWaitSent(dialog, silent.Port()));
      for (int32_t tick = 2; tick <= AP_PingDlg::kMaxTicks; ++tick) {
        PingTick();
        EXPECT_EQ(Text(AP_IDC_PING_STATUS),
                  "Sending Ping to Server " + std::to_string(tick) + " of 20");
      }
      ASSERT_NE(dialog.Client(), nullptr);
      PingTick();
      ExpectEndedWith(dialog, "Timeout waiting for reply");
      m_driver.Tap(AP_IDC_PING_CLOSE);
    });
  });
  EXPECT_TRUE(seen.loop);
}

// The program ends (as on SIGTERM: its loop is told to quit) while the dialog waits for an
// answer: the modal loop ends, and the dialog, as it goes, stops the client and joins its thread
// before the status the thread reports into goes (under the sanitizers a report into a freed
// status fails the run).
TEST_F(PingDlgTest, TheProgramsEndWhileAPingRunsStopsAndJoinsTheClient) {
  SilentPort silent;
  Seen seen;
  bool pinging = false;
  const int32_t exitCode = Run(&seen, [&] {
    WithDialog([&](AP_PingDlg& dialog) {
      ASSERT_TRUE(PingAndWaitSent(dialog, silent.Port()));
      pinging = !dialog.Client()->IsFinished();
      plat::PostQuitMessage(0);
    });
  });
  EXPECT_TRUE(seen.loop);
  EXPECT_TRUE(pinging);
  EXPECT_EQ(exitCode, 0);
}

TEST_F(PingDlgTest, ATimerThatIsNotTheDialogsIsLoggedAndKilled) {
  LogCapture log;
  Seen seen;
  Run(&seen, [&] {
    WithDialog([&](AP_PingDlg& dialog) {
      plat::SetTimer(dialog.GetHwnd(), 77, 100, &NX_Wnd::TimerProc);
      m_driver.Advance(AP_PingDlg::kTimerMillis);
      m_driver.Advance(AP_PingDlg::kTimerMillis);
      EXPECT_EQ(CountLogged(log, "Unknown Timer 77 received - ignored"), 1);
      m_driver.Tap(AP_IDC_PING_CLOSE);
    });
  });
  EXPECT_TRUE(seen.loop);
}

}  // namespace
