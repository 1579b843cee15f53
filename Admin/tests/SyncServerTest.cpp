// The sync server over loopback: pings through its listener, the event history, the count and
// purge of connections, the stop question, the port settings, restarts, a stop while a handler
// is held, and a peer outside the allowed ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Admin/AP_SyncServer.h"
#include "Admin/tests/SyncServerTesting.h"
#include "NX_Common_V1/NX_Registry.h"
#include "platform/net/plat_net.h"
#include "platform/os/plat_clock.h"
#include "platform/os/plat_folders.h"
#include "sync/Ping.h"
#include "sync/SyncHost.h"
#include "sync/TcpClientConnection.h"
#include "testing/LogCapture.h"
#include "testing/MessageBoxScript.h"
#include "testing/TempFolder.h"
#include "testing/ThreadGate.h"
#include "testing/TxnHarness.h"

namespace {

using tovalo::testing::FreePort;
using tovalo::testing::Gate;
using tovalo::testing::LogCapture;
using tovalo::testing::MessageBoxScript;
using tovalo::testing::TempFolder;
using tovalo::testing::WaitFor;
using tovalo::testing::WorkerLoop;
using namespace server_testing;

TEST_F(SyncServerTest, APingThroughTheListenerCompletesTheChain) {
  Start();
  {
    auto client = Connect();
    NX_Status status;
    EXPECT_EQ(client->Ping(status), TXWR_CHAIN_COMPLETED) << status.Description().c_str();
  }
  EXPECT_EQ(EventTexts(), (std::vector<std::string>{"------ Connection Requested ------",
                                                    "Ping received... sending ACK"}));
  NX_Status status;
  EXPECT_TRUE(ServerStop(status, false));
  EXPECT_FALSE(ServerIsRunning());
  EXPECT_EQ(ServerActiveConnections(), 0);
  EXPECT_EQ(EventTexts().back(), "Server stopped.");
  // Stopping a stopped server, and starting a running one, change nothing.
  EXPECT_TRUE(ServerStop(status, true));
  Start();
  Start();
  EXPECT_TRUE(status.IsGood());
}

TEST_F(SyncServerTest, TheEventHistoryKeeps201LinesAndNoRepeatedLine) {
  plat::VirtualClock& clock = UseVirtualClock();
  clock.SetLocalSeconds(1077000000 - 1077000000 % 86400 + 13 * 3600 + 5 * 60);  // 13:05
  ServerAddEvent("first");
  ServerAddEvent("first");
  EXPECT_EQ(ServerEventCount(), 1);
  EXPECT_EQ(ServerEventAt(0), "01:05  first");
  for (int i = 1; i <= 201; ++i) ServerAddEvent(NX_String(("event " + std::to_string(i)).c_str()));
  EXPECT_EQ(ServerEventCount(), 201);
  EXPECT_EQ(ServerEventAt(0), "01:05  event 1");
  EXPECT_EQ(ServerEventAt(200), "01:05  event 201");
  EXPECT_EQ(ServerEventAt(201), "");
  EXPECT_EQ(ServerEventAt(-1), "");
  // The text is data: a format in it is written as it stands.
  LogCapture log;
  ServerAddEvent("100%s done\n");
  EXPECT_EQ(ServerEventAt(200), "01:05  100%s done\n");
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"100%s done\\n"});
  ServerClearEvents();
  EXPECT_EQ(ServerEventCount(), 0);
}

TEST_F(SyncServerTest, OpenConnectionsAreCountedUntilAPurgeFindsThemFinished) {
  plat::VirtualClock& clock = UseVirtualClock();
  Start();
  auto first = Connect();
  auto second = Connect();
  ASSERT_TRUE(WaitFor([] { return ServerActiveConnections() == 2; }));

  // A connection whose client went away stays listed until the next connection purges it.
  LogCapture log;
  first->Close();
  ASSERT_TRUE(WaitFor([&] {
    return HasLine(log.Lines(), "HandleEvent() returns status = 'Other side disconnected.'");
  }));
  EXPECT_EQ(ServerActiveConnections(), 2);
  auto third = Connect();
  ASSERT_TRUE(WaitFor([&] { return HasLine(log.Lines(), "TxnServer Allocated to index 1"); }));
  // The purged connection was gone before the new one started. Its thread may or may not have
  // finished closing when the purge found it stopped.
  EXPECT_EQ(ServerActiveConnections(), 2);
  const std::string created = NX_Date().ToString().c_str();
  auto purgeLine = [&](int index, const std::string& why) {
    return "TxnServer at index " + std::to_string(index) + " is " + why + " so I will remove it";
  };
  EXPECT_TRUE(HasLine(log.Lines(), purgeLine(0, "stale (created " + created + ")")) ||
              HasLine(log.Lines(), purgeLine(0, "inactive")));

  // Connections that keep the server waiting for a minute close themselves, with an event
  // each; the next connection purges them, the last first.
  clock.Advance(61 * 1000);
  ASSERT_TRUE(WaitFor([] { return ServerRunningConnections() == 0; }));
  // The same line twice in a row is held once.
  EXPECT_EQ(EventTexts().back(),
            "*** Connection from 127.0.0.1 closed: nothing came from it for 60 seconds while the "
            "server waited ***");
  auto fourth = Connect();
  ASSERT_TRUE(WaitFor([&] { return HasLine(log.Lines(), "TxnServer Allocated to index 0"); }));
  EXPECT_TRUE(HasLine(log.Lines(), purgeLine(1, "stale (created " + created + ")")));
  EXPECT_TRUE(WaitFor([] { return ServerActiveConnections() == 1; }));
  // Their connections were closed.
  NX_Status closed;
  EXPECT_EQ(second->Ping(closed), TXWR_ERROR);
  EXPECT_TRUE(closed.Description().FindText("disconnected")) << closed.Description().c_str();
  NX_Status status;
  EXPECT_EQ(fourth->Ping(status), TXWR_CHAIN_COMPLETED) << status.Description().c_str();
}

TEST_F(SyncServerTest, StopAsksWhileADeviceIsAttachedAndYesKeepsTheServerRunning) {
  plat::VirtualClock& clock = UseVirtualClock();
  Start();
  auto client = Connect();
  ASSERT_TRUE(WaitFor([] { return ServerActiveConnections() == 1; }));
  const std::string question =
      "TovaloServer has the following remote users\nattached at present:\n\nUnknown user.\n\nIt "
      "is recomended that you wait till these\nusers have finished the synchronization\n"
      "process... else data corruption may result.\n\nYes - to allow users to complete sync.\n"
      "No  - to shut down anyway.";
  LogCapture log;
  {
    MessageBoxScript script;
    script.Expect("Tovalo Server Msg", question, plat::IDYES);
    const int64_t before = clock.MonotonicMillis();
    NX_Status status;
    EXPECT_FALSE(ServerStop(status, true));
    // The unnamed connection was given five seconds to name itself first.
    EXPECT_EQ(clock.MonotonicMillis() - before, 5000);
  }
  EXPECT_TRUE(ServerIsRunning());
  EXPECT_EQ(ServerActiveConnections(), 1);
  NX_Status status;
  EXPECT_EQ(client->Ping(status), TXWR_CHAIN_COMPLETED) << status.Description().c_str();

  {
    MessageBoxScript script;
    script.Expect("Tovalo Server Msg", question, plat::IDNO);
    EXPECT_TRUE(ServerStop(status, true));
  }
  EXPECT_FALSE(ServerIsRunning());
  EXPECT_EQ(ServerActiveConnections(), 0);
  const auto events = EventTexts();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(events.end() - 3, events.end()),
            (std::vector<std::string>{"*** Forced Server shutdown while active users.***",
                                      "*** Possible data corruption.***", "Server stopped."}));
  EXPECT_TRUE(HasLine(log.Lines(),
                      "*** User forced (after warning msg) a shutdown of Server with the following "
                      "users attached***\r\nUnknown user."));
}

TEST_F(SyncServerTest, APortOutsideTheRangeIsRefused) {
  const struct {
    const char* port;
    const char* failure;
  } cases[] = {
      {"", "ServerStart() failed because registry entry 'Server_HostPort' contained no value."},
      {"abc",
       "ServerStart() failed because registry entry 'Server_HostPort' contained invalid value "
       "'abc'."},
      {"0",
       "ServerStart() failed because registry entry 'Server_HostPort' contained invalid value "
       "'0'."},
      {"-8327",
       "ServerStart() failed because registry entry 'Server_HostPort' contained invalid value "
       "'-8327'."},
      {"65536",
       "ServerStart() failed because registry entry 'Server_HostPort' contained invalid value "
       "'65536'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    Set("Server_HostPort", c.port);
    NX_Status status;
    EXPECT_FALSE(ServerStart(status));
    EXPECT_STREQ(status.Description().c_str(), c.failure);
    EXPECT_FALSE(ServerIsRunning());
  }
  // A port another program holds fails with the socket layer's text.
  plat::SocketHandle holder = plat::kInvalidSocket;
  plat::SocketCreate(&holder);
  plat::SocketBindAny(holder, m_port);
  plat::SocketListen(holder, -1);
  Set("Server_HostPort", std::to_string(m_port));
  NX_Status status;
  EXPECT_FALSE(ServerStart(status));
  EXPECT_TRUE(status.Description().FindText("Unable to")) << status.Description().c_str();
  EXPECT_FALSE(ServerIsRunning());
  plat::SocketClose(holder);
}

TEST_F(SyncServerTest, StartsAgainOnTheSamePortAfterAStop) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Start();
    {
      auto client = Connect();
      NX_Status status;
      EXPECT_EQ(client->Ping(status), TXWR_CHAIN_COMPLETED) << status.Description().c_str();
    }
    NX_Status status;
    EXPECT_TRUE(ServerStop(status, false));
  }
}

// Adds events to the server's history, and holds the connection that adds the ping's event at
// the gate.
class HoldingHost : public SyncHost {
 public:
  void AddEvent(const NX_String& text) override {
    ServerAddEvent(text);
    if (text == "Ping received... sending ACK") gate.Arrive();
  }
  int32_t ActiveConnections() override { return ServerActiveConnections(); }

  Gate gate;
};

TEST_F(SyncServerTest, AStopWhileAHandlerIsHeldEndsAndTheConnectionRetires) {
  HoldingHost host;
  ScopedSyncHost scoped(host);
  Start();
  auto client = Connect();
  auto ping = client->StartPing();
  ASSERT_TRUE(host.gate.WaitArrived());

  LogCapture log;
  NX_Status status;
  EXPECT_TRUE(ServerStop(status, false));
  EXPECT_FALSE(ServerIsRunning());
  EXPECT_TRUE(HasLine(log.Lines(), "User  could not be stopped"));
  // The held connection still counts: a new device would be told the server is busy.
  EXPECT_EQ(ServerActiveConnections(), 1);
  // The server can start again meanwhile.
  Start();
  EXPECT_EQ(ServerActiveConnections(), 1);

  // It stops counting once its thread has ended, before anything joins it.
  host.gate.Open();
  EXPECT_TRUE(WaitFor([] { return ServerActiveConnections() == 0; }));
  ServerJoinRetiring();
  EXPECT_TRUE(ping->Wait(10000));
  EXPECT_NE(ping->Result(), TXWR_CHAIN_COMPLETED);
  // Stopped while the host it reports to is still there.
  EXPECT_TRUE(ServerStop(status, false));
}

TEST_F(SyncServerTest, APeerOutsideTheAllowedRangesIsClosedAtOnce) {
  Set("Server_AllowedPeers", "10.9.9.0/24");
  Start();
  auto client = Connect();
  NX_Status status;
  EXPECT_EQ(client->Ping(status), TXWR_ERROR);
  EXPECT_EQ(ServerActiveConnections(), 0);
  EXPECT_EQ(EventTexts(),
            (std::vector<std::string>{"------ Connection Requested ------",
                                      "*** Connection from 127.0.0.1 refused: the address is not "
                                      "allowed by Server_AllowedPeers ***"}));
}

}  // namespace
