// The client socket against real listeners on loopback: addresses and names, a closed port, a
// host that never answers, and a second connect of the same object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/plat_net.h"
#include "sync/TcpClientConnection.h"

namespace {

// A listening socket on a free loopback port.
class Listener {
 public:
  Listener() {
    EXPECT_EQ(plat::SocketCreate(&m_socket), 0);
    EXPECT_EQ(plat::SocketBindAny(m_socket, 0), 0);
    EXPECT_EQ(plat::SocketListen(m_socket, -1), 0);
    EXPECT_EQ(plat::SocketLocalPort(m_socket, &m_port), 0);
  }
  ~Listener() {
    Close();
    for (plat::SocketHandle accepted : m_accepted) plat::SocketClose(accepted);
  }

  uint16_t Port() const { return m_port; }
  // Takes the waiting connection (open until the listener goes); false when none came.
  bool Accept() {
    int32_t ready = 0;
    if (plat::SocketWait(m_socket, plat::kWaitReadable, 5000, &ready) != 0 || ready == 0) {
      return false;
    }
    plat::SocketHandle accepted = plat::kInvalidSocket;
    uint32_t address = 0;
    uint16_t peerPort = 0;
    if (plat::SocketAccept(m_socket, &accepted, &address, &peerPort) != 0) return false;
    m_accepted.push_back(accepted);
    return true;
  }
  void Close() {
    plat::SocketClose(m_socket);
    m_socket = plat::kInvalidSocket;
  }

 private:
  plat::SocketHandle m_socket = plat::kInvalidSocket;
  uint16_t m_port = 0;
  std::vector<plat::SocketHandle> m_accepted;
};

// A port nothing listens on (it was just free).
uint16_t ClosedPort() {
  Listener listener;
  return listener.Port();
}

TEST(TcpClientConnection, ConnectsByAddressAndByName) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    Listener listener;
    TcpClientConnection connection;
    NX_Status status;
    connection.Connect(status, host, listener.Port());
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
    EXPECT_TRUE(connection.IsConnected());
    EXPECT_EQ(connection.Host(), "127.0.0.1");
    EXPECT_EQ(connection.Port(), listener.Port());
    EXPECT_TRUE(listener.Accept());
    // The connection is non-blocking: a read with nothing there answers at once.
    char byte = 0;
    EXPECT_EQ(connection.ReadAvailable(status, &byte, 1), 0);
    EXPECT_TRUE(status.IsGood());
  }
}

TEST(TcpClientConnection, AClosedPortFailsWithTheRefusedNumber) {
  TcpClientConnection connection;
  NX_Status status;
  connection.Connect(status, "127.0.0.1", ClosedPort());
  EXPECT_STREQ(status.Description().c_str(),
               "Unable to connect to the socket. Err = 10061. Is the Server running?");
  EXPECT_EQ(status.Code(), 10061);
  EXPECT_FALSE(connection.IsConnected());
}

TEST(TcpClientConnection, AHostThatNeverAnswersIsAFailureNotAConnection) {
  TcpClientConnection connection;
  connection.SetConnectTimeoutMillis(300);
  NX_Status status;
  // An address of a network reserved for documentation: nothing answers there (a machine
  // without a route to it fails at once instead).
  connection.Connect(status, "192.0.2.1", 8327);
  ASSERT_TRUE(status.Failed());
  EXPECT_TRUE(status.Description().FindText("Unable to connect to the socket. Err = "))
      << status.Description().c_str();
  EXPECT_TRUE(status.Description().FindText(". Is the Server running?"));
  EXPECT_NE(status.Code(), 0);
  EXPECT_FALSE(connection.IsConnected());
}

TEST(TcpClientConnection, ASecondConnectTakesItsOwnPort) {
  Listener first;
  Listener second;
  TcpClientConnection connection;
  NX_Status status;
  connection.Connect(status, "localhost", first.Port());
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_TRUE(first.Accept());
  const int32_t firstHandle = connection.Handle();
  connection.Connect(status, "localhost", second.Port());
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_EQ(connection.Port(), second.Port());
  EXPECT_EQ(connection.Host(), "127.0.0.1");
  EXPECT_TRUE(second.Accept());
  EXPECT_TRUE(connection.IsConnected());
  // The first socket was closed (its number may well be reused by the second).
  EXPECT_GE(firstHandle, 0);

  // A refused connect after a good one leaves no socket behind, and the held port follows.
  const uint16_t closed = ClosedPort();
  connection.Connect(status, "127.0.0.1", closed);
  EXPECT_TRUE(status.Failed());
  EXPECT_EQ(connection.Port(), closed);
  EXPECT_FALSE(connection.IsConnected());
}

TEST(TcpClientConnection, ANameThatDoesNotResolveLeavesNoHost) {
  TcpClientConnection connection;
  NX_Status status;
  connection.Connect(status, "no-such-host.invalid", 8327);
  ASSERT_TRUE(status.Failed());
  EXPECT_TRUE(
      status.Description().FindText("Unable to GetHostByName(no-such-host.invalid). Err = "))
      << status.Description().c_str();
  EXPECT_TRUE(connection.Host().IsEmpty());
  EXPECT_FALSE(connection.IsConnected());
}

}  // namespace
