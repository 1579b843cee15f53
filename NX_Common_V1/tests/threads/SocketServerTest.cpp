// The listener on loopback: connections reach OnAccept with their peer, stop joins the accept
// thread and frees the port, and an accept that fails for want of descriptors does not end
// listening.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NX_Common_V1/NX_Socket.h"
#include "NX_Common_V1/NX_SocketServer.h"
#include "platform/net/plat_net.h"
#include "testing/LogCapture.h"

namespace {

using tovalo::testing::LogCapture;

// Keeps every accepted connection, as the sync server hands each to a connection object.
class KeepingServer : public NX_SocketServer {
 public:
  ~KeepingServer() override { Stop(); }

  struct Accepted {
    std::unique_ptr<NX_Socket> socket;
    std::string address;
    uint16_t port;
  };

  // Waits until count connections have been accepted.
  bool WaitFor(size_t count) {
    for (int i = 0; i < 1000; ++i) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_accepted.size() >= count) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  Accepted& At(size_t index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accepted[index];
  }

 protected:
  void OnAccept(int32_t socket, const NX_String& peerAddress, uint16_t peerPort) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accepted.push_back({std::make_unique<NX_Socket>(socket), peerAddress.c_str(), peerPort});
  }

 private:
  std::mutex m_mutex;
  std::vector<Accepted> m_accepted;
};

uint16_t LocalPort(const NX_Socket& socket) {
  uint16_t port = 0;
  plat::SocketLocalPort(socket.Handle(), &port);
  return port;
}

std::unique_ptr<NX_Socket> Connect(uint16_t port, NX_Status& status) {
  auto client = std::make_unique<NX_Socket>();
  client->Connect(status, "127.0.0.1", port);
  return client;
}

TEST(SocketServerTest, AcceptsOnLoopbackAndStopsCleanly) {
  KeepingServer server;
  NX_Status status;
  ASSERT_TRUE(server.Start(status, 0)) << status.Description().c_str();
  EXPECT_FALSE(server.IsStopped());
  uint16_t port = server.Port();
  ASSERT_NE(port, 0);

  // A second start while listening is refused; so is a second listener on the same port.
  EXPECT_FALSE(server.Start(status, port));
  status.Reset();
  KeepingServer rival;
  EXPECT_FALSE(rival.Start(status, port));
  EXPECT_EQ(status.Code(), plat::kWsaAddressInUse);
  EXPECT_EQ(std::string(status.Description().c_str()).rfind("Unable to bind local addr", 0), 0u);
  EXPECT_NE(std::string(status.Description().c_str())
                .find("port " + std::to_string(port) + " is already in use"),
            std::string::npos)
      << status.Description().c_str();
  status.Reset();

  auto first = Connect(port, status);
  auto second = Connect(port, status);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  ASSERT_TRUE(server.WaitFor(2));
  for (size_t i = 0; i < 2; ++i) {
    NX_Socket& client = i == 0 ? *first : *second;
    KeepingServer::Accepted& accepted = server.At(i);
    EXPECT_EQ(accepted.address, "127.0.0.1");
    uint16_t clientPort = LocalPort(client);
    EXPECT_EQ(accepted.port, static_cast<uint16_t>((clientPort >> 8) | (clientPort << 8)))
        << "the peer's port comes in network byte order";
    // The handle is the connection.
    char byte = static_cast<char>('a' + i);
    ASSERT_EQ(client.Write(status, &byte, 1), 1);
    char got = 0;
    ASSERT_GT(accepted.socket->WaitAvailable(status, 5000), 0);
    ASSERT_EQ(accepted.socket->Read(status, 0, &got, 1), 1);
    EXPECT_EQ(got, byte);
  }

  server.Stop();
  EXPECT_TRUE(server.IsStopped());
  auto late = Connect(port, status);
  EXPECT_EQ(status.Code(), plat::kWsaConnRefused) << "nothing listens after Stop";
  status.Reset();

  // The port is free again at once, for this server or another.
  ASSERT_TRUE(server.Start(status, port)) << status.Description().c_str();
  server.Stop();
  server.Stop();  // a second stop finds nothing to do
  EXPECT_TRUE(server.IsStopped());
}

TEST(SocketServerTest, BaseServerClosesWhatItAccepts) {
  NX_SocketServer server;
  NX_Status status;
  ASSERT_TRUE(server.Start(status, 0));
  auto client = Connect(server.Port(), status);
  ASSERT_TRUE(status.IsGood());
  // The peer closes: readable with nothing to read.
  EXPECT_EQ(client->WaitAvailable(status, 5000), 0);
  EXPECT_EQ(status.Description(), "Other side disconnected.");
  EXPECT_EQ(status.Code(), 0);
}

// Out of descriptors, the listener cannot take a waiting connection; it logs that once, goes on
// listening and takes the connection once descriptors are free again.
TEST(SocketServerTest, FailedAcceptDoesNotEndListening) {
  LogCapture log;
  KeepingServer server;
  NX_Status status;
  ASSERT_TRUE(server.Start(status, 0));
  // A first connection taken while descriptors are free: the accept thread is running before
  // they run out. (A thread that first runs when none is left fails the sanitizer's check of its
  // start, which needs descriptors of its own.)
  auto first = Connect(server.Port(), status);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  ASSERT_TRUE(server.WaitFor(1));

  plat::SocketHandle client = plat::kInvalidSocket;
  ASSERT_EQ(plat::SocketCreate(&client), 0);
  int highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    highest = std::max(highest, std::stoi(entry.path().filename().string()));
  }
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(highest) + 1;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  // Fill the free numbers below the limit, so no new descriptor can be made.
  std::vector<int> fillers;
  for (int fd = dup(0); fd >= 0; fd = dup(0)) fillers.push_back(fd);

  uint32_t loopback = 0;
  plat::ParseDottedAddress("127.0.0.1", &loopback);
  EXPECT_EQ(plat::SocketConnect(client, loopback, server.Port()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // a few failed tries
  EXPECT_FALSE(server.IsStopped());
  for (int fd : fillers) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

  EXPECT_TRUE(server.WaitFor(2)) << "the waiting connection is taken once descriptors are free";
  EXPECT_FALSE(server.IsStopped());
  int troubles = 0;
  for (const std::string& line : log.Lines()) {
    troubles += line.find("could not accept a connection (error 10024)") != std::string::npos;
  }
  EXPECT_EQ(troubles, 1);
  server.Stop();
  plat::SocketClose(client);
}

}  // namespace
