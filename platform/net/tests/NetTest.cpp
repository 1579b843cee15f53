#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "platform/net/plat_net.h"

namespace {

using namespace plat;

// A listener on a free loopback port and a connected client, both closed at the end.
struct Loopback {
  SocketHandle listener = kInvalidSocket;
  SocketHandle client = kInvalidSocket;
  SocketHandle server = kInvalidSocket;
  uint16_t port = 0;
  uint32_t peerAddress = 0;
  uint16_t peerPort = 0;

  Loopback() {
    EXPECT_EQ(SocketCreate(&listener), 0);
    EXPECT_EQ(SocketBindAny(listener, 0), 0);
    EXPECT_EQ(SocketListen(listener, -1), 0);
    EXPECT_EQ(SocketLocalPort(listener, &port), 0);
    EXPECT_EQ(SocketCreate(&client), 0);
    uint32_t address = 0;
    EXPECT_TRUE(ParseDottedAddress("127.0.0.1", &address));
    EXPECT_EQ(SocketConnect(client, address, port), 0);
    EXPECT_EQ(SocketAccept(listener, &server, &peerAddress, &peerPort), 0);
  }
  ~Loopback() {
    SocketClose(client);
    SocketClose(server);
    SocketClose(listener);
  }
};

TEST(NetTest, LoopbackExchangeAndReadiness) {
  Loopback link;
  EXPECT_EQ(DottedAddressText(link.peerAddress), "127.0.0.1");
  uint16_t clientPort = 0;
  ASSERT_EQ(SocketLocalPort(link.client, &clientPort), 0);
  EXPECT_EQ(link.peerPort, static_cast<uint16_t>((clientPort >> 8) | (clientPort << 8)))
      << "the peer port comes in network byte order";

  // The accepted socket is non-blocking: an empty receive would block.
  char buffer[16] = {};
  int32_t count = -1;
  EXPECT_EQ(SocketReceive(link.server, buffer, sizeof buffer, &count), kWsaWouldBlock);
  int32_t ready = -1;
  EXPECT_EQ(SocketWait(link.server, kWaitReadable, 20, &ready), 0);
  EXPECT_EQ(ready, 0) << "nothing to read: the wait times out";

  ASSERT_EQ(SocketSend(link.client, "hello", 5, &count), 0);
  EXPECT_EQ(count, 5);
  ASSERT_EQ(SocketWait(link.server, kWaitReadable | kWaitWritable, 1000, &ready), 0);
  EXPECT_EQ(ready, kWaitReadable | kWaitWritable);
  uint32_t available = 0;
  ASSERT_EQ(SocketBytesAvailable(link.server, &available), 0);
  EXPECT_EQ(available, 5u);
  ASSERT_EQ(SocketReceive(link.server, buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(std::string(buffer, count), "hello");

  // The peer closes: readable, nothing available, a receive of 0 bytes.
  SocketClose(link.client);
  link.client = kInvalidSocket;
  ASSERT_EQ(SocketWait(link.server, kWaitReadable, 1000, &ready), 0);
  EXPECT_EQ(ready, kWaitReadable);
  ASSERT_EQ(SocketBytesAvailable(link.server, &available), 0);
  EXPECT_EQ(available, 0u);
  ASSERT_EQ(SocketReceive(link.server, buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(count, 0);
}

// What a connection waits for: a blocking receive no longer than its time-out, a receive or send
// asked not to wait never, and both ends without the small-segment delay (an accepted socket
// takes it from the listener), which would hold every acknowledged block back.
TEST(NetTest, WaitsAndSegmentDelay) {
  Loopback link;
  for (SocketHandle socket : {link.client, link.server}) {
    int noDelay = 0;
    socklen_t size = sizeof noDelay;
    ASSERT_EQ(::getsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
    EXPECT_NE(noDelay, 0);
  }

  ASSERT_EQ(SocketSetNonBlocking(link.server, false), 0);
  ASSERT_EQ(SocketSetReceiveTimeout(link.server, 50), 0);
  char buffer[16] = {};
  int32_t count = -1;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SocketReceive(link.server, buffer, sizeof buffer, &count), kWsaWouldBlock);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(40));
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_EQ(SocketReceive(link.server, buffer, sizeof buffer, &count, true), kWsaWouldBlock);

  ASSERT_EQ(SocketSend(link.client, "hello", 5, &count), 0);
  ASSERT_EQ(SocketSetReceiveTimeout(link.server, -1), 0);
  ASSERT_EQ(SocketReceive(link.server, buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(std::string(buffer, count), "hello");

  // A send that may not wait takes what fits and stops, on a blocking socket too.
  ASSERT_EQ(SocketSetNonBlocking(link.client, false), 0);
  std::vector<char> block(1 << 20);
  int32_t error = 0;
  for (int i = 0; i < 1000 && error == 0; ++i) {
    error = SocketSend(link.client, block.data(), static_cast<int32_t>(block.size()), &count, true);
  }
  EXPECT_EQ(error, kWsaWouldBlock);
}

TEST(NetTest, SendToAResetConnectionFailsWithoutSignal) {
  Loopback link;
  SocketClose(link.client);
  link.client = kInvalidSocket;
  // The first send draws a reset from the closed peer; a later one fails. No SIGPIPE ends
  // the test program.
  char block[4096] = {};
  int32_t error = 0;
  for (int i = 0; i < 100 && error == 0; ++i) {
    int32_t sent = 0;
    error = SocketSend(link.server, block, sizeof block, &sent);
    if (error == 0) {
      int32_t ready = 0;
      SocketWait(link.server, kWaitReadable, 10, &ready);
    }
  }
  EXPECT_EQ(error, kWsaConnReset);
}

TEST(NetTest, FailuresCarryWinsockNumbers) {
  // A port with no listener: bind one, note it, close it.
  SocketHandle probe = kInvalidSocket;
  ASSERT_EQ(SocketCreate(&probe), 0);
  ASSERT_EQ(SocketBindAny(probe, 0), 0);
  uint16_t freePort = 0;
  ASSERT_EQ(SocketLocalPort(probe, &freePort), 0);
  SocketClose(probe);

  SocketHandle client = kInvalidSocket;
  ASSERT_EQ(SocketCreate(&client), 0);
  uint32_t loopback = 0;
  ASSERT_TRUE(ParseDottedAddress("127.0.0.1", &loopback));
  EXPECT_EQ(SocketConnect(client, loopback, freePort), kWsaConnRefused);
  SocketClose(client);

  // A non-blocking listener with no connection waiting.
  SocketHandle listener = kInvalidSocket;
  ASSERT_EQ(SocketCreate(&listener), 0);
  ASSERT_EQ(SocketBindAny(listener, 0), 0);
  ASSERT_EQ(SocketListen(listener, -1), 0);
  ASSERT_EQ(SocketSetNonBlocking(listener, true), 0);
  SocketHandle accepted = kInvalidSocket;
  uint32_t address = 0;
  uint16_t port = 0;
  EXPECT_EQ(SocketAccept(listener, &accepted, &address, &port), kWsaWouldBlock);
  EXPECT_EQ(accepted, kInvalidSocket);
  SocketClose(listener);

  // Names: localhost resolves offline; a reserved name never does.
  uint32_t resolved = 0;
  EXPECT_EQ(ResolveHostName("localhost", &resolved), 0);
  EXPECT_EQ(DottedAddressText(resolved), "127.0.0.1");
  EXPECT_EQ(ResolveHostName("no-such-host.invalid", &resolved), kWsaHostNotFound);
  EXPECT_FALSE(ParseDottedAddress("device.example", &resolved));

  struct Case {
    int errnoValue;
    int32_t expected;
  };
  const Case cases[] = {
      {EAGAIN, 10035},
      {EINPROGRESS, 10035},
      {ECONNABORTED, 10053},
      {ECONNRESET, 10054},
      {EPIPE, 10054},
      {ENOTCONN, 10057},
      {ETIMEDOUT, 10060},
      {ECONNREFUSED, 10061},
      {ENETUNREACH, 10051},
      {EHOSTUNREACH, 10065},
      {0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SocketErrorFromErrno(c.errnoValue), c.expected) << "errno " << c.errnoValue;
  }
}

TEST(NetTest, ListenerRebindsItsPortAtOnce) {
  uint16_t port = 0;
  {
    Loopback link;
    port = link.port;
    // The server side closes first, so its end of the connection waits on the port.
    SocketClose(link.server);
    link.server = kInvalidSocket;
  }
  SocketHandle again = kInvalidSocket;
  ASSERT_EQ(SocketCreate(&again), 0);
  EXPECT_EQ(SocketBindAny(again, port), 0);
  SocketClose(again);
}

}  // namespace
