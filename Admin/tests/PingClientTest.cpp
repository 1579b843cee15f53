// The ping utility's client against the sync server over loopback: a ping runs to its end on
// the client's thread, a port where nothing listens fails at once, a port that is no port is
// refused before anything connects.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Admin/AP_PingClient.h"
#include "Admin/tests/SyncServerTesting.h"

namespace server_testing {
namespace {

using PingClientTest = SyncServerTest;

bool WaitFinished(const TxnClient& client) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!client.IsFinished()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST_F(PingClientTest, APingOfTheRunningServerCompletes) {
  Start();
  std::unique_ptr<TxnClient> client = AP_NewPingClient("127.0.0.1", std::to_string(m_port).c_str());
  AP_SyncStatus status;
  ASSERT_TRUE(client->Start(status)) << status.Description().c_str();
  ASSERT_TRUE(WaitFinished(*client));
  EXPECT_EQ(client->LastResult(), TXWR_CHAIN_COMPLETED);
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_TRUE(HasLine(EventTexts(), "Ping received... sending ACK"));
}

TEST_F(PingClientTest, NothingListeningFailsAtOnceWithTheConnectionsText) {
  std::unique_ptr<TxnClient> client = AP_NewPingClient("127.0.0.1", std::to_string(m_port).c_str());
  AP_SyncStatus status;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(client->Start(status));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  const std::string text = status.Description().c_str();
  EXPECT_EQ(text.rfind("TxnClient::Init() failed: ", 0), 0u) << text;
  EXPECT_TRUE(client->IsFinished());
}

TEST_F(PingClientTest, APortThatIsNoPortIsRefused) {
  for (const char* port : {"70000", "0", "80a", "", "123456", "-1"}) {
    std::unique_ptr<TxnClient> client = AP_NewPingClient("127.0.0.1", port);
    AP_SyncStatus status;
    EXPECT_FALSE(client->Start(status)) << port;
    EXPECT_EQ(std::string(status.Description().c_str()),
              std::string("TxnClient::Init() failed: The port '") + port +
                  "' is not a number from 1 to 65535.")
        << port;
  }
}

}  // namespace
}  // namespace server_testing
