// Support for the tests of the sync server over loopback: the event history without times, a
// device-side client that pings through the server, and a fixture with the server on a port of
// its own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Admin/AP_SyncServer.h"
#include "NX_Common_V1/NX_Registry.h"
#include "platform/os/plat_clock.h"
#include "platform/os/plat_folders.h"
#include "sync/Ping.h"
#include "sync/TcpClientConnection.h"
#include "testing/TempFolder.h"
#include "testing/TxnHarness.h"

namespace server_testing {

using tovalo::testing::WorkerLoop;

// The event texts, without their times.
inline std::vector<std::string> EventTexts() {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < ServerEventCount(); ++i) {
    const std::string line = ServerEventAt(i).c_str();
    texts.push_back(line.size() > 7 ? line.substr(7) : line);
  }
  return texts;
}

inline bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// A device-side client over a client socket, with the ping's handler.
class Client {
 public:
  Client(uint16_t port, const std::string& receivePath) {
    auto* socket = new TcpClientConnection;
    NX_Status status;
    socket->Connect(status, "127.0.0.1", port);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    tovalo::testing::AttachChannel(m_worker, socket, receivePath,
                                   tovalo::testing::ChannelOptions{.installReset = true});
    m_worker.AddHandler(new MRX_PING_WORKER);
  }
  ~Client() { m_worker.DeleteChannel(); }

  // Pings and waits for the answer; the loop's result, its failure in the status.
  int32_t Ping(NX_Status& status) {
    if (m_worker.FirstHandler()->Start(status) != TXWR_HANDLED) return TXWR_ERROR;
    WorkerLoop loop(m_worker, 100);
    EXPECT_TRUE(loop.Wait(20000));
    status.Assign(loop.Status());
    return loop.Result();
  }
  // Starts a ping whose answer a loop on its own thread waits for.
  std::unique_ptr<WorkerLoop> StartPing() {
    NX_Status status;
    EXPECT_EQ(m_worker.FirstHandler()->Start(status), TXWR_HANDLED);
    return std::make_unique<WorkerLoop>(m_worker, 100);
  }
  void Close() { m_worker.DeleteChannel(); }

 private:
  NX_TxnWorker m_worker;
};

// A work folder of its own and the server on a port of its own (started by Start).
class SyncServerTest : public ::testing::Test {
 protected:
  SyncServerTest() {
    plat::SetWorkFolder(m_work.Path());
    m_port = tovalo::testing::FreePort();
    Set("Server_HostPort", std::to_string(m_port));
    ServerClearEvents();
  }
  ~SyncServerTest() override {
    NX_Status status;
    ServerStop(status, false);
    ServerJoinRetiring();
    plat::SetWorkFolder("");
  }

  // Puts a virtual clock in for the rest of the test; it goes only after every connection.
  plat::VirtualClock& UseVirtualClock() {
    m_clock = std::make_unique<plat::VirtualClock>();
    m_scopedClock = std::make_unique<plat::ScopedClock>(*m_clock);
    return *m_clock;
  }

  static void Set(const char* name, const std::string& value) {
    NX_Status status;
    EXPECT_TRUE(NX_Registry(AP_kProductKey).SetString(status, name, value.c_str()))
        << status.Description().c_str();
  }
  void Start() {
    NX_Status status;
    ASSERT_TRUE(ServerStart(status)) << status.Description().c_str();
    ASSERT_TRUE(ServerIsRunning());
  }
  std::unique_ptr<Client> Connect() {
    return std::make_unique<Client>(m_port, m_work.File("client" + std::to_string(++m_clients)));
  }

  tovalo::testing::TempFolder m_work;
  uint16_t m_port = 0;
  int m_clients = 0;
  std::unique_ptr<plat::VirtualClock> m_clock;
  std::unique_ptr<plat::ScopedClock> m_scopedClock;
};

}  // namespace server_testing
