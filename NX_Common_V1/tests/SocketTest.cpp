// NX_Socket over loopback: connecting by address and by name, waiting for bytes, a peer that
// closes, and writes that cannot go out.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "NX_Common_V1/NX_Socket.h"
#include "platform/net/plat_net.h"
#include "testing/TxnHarness.h"

namespace {

// A listener on a free loopback port, closed at the end.
struct Listener {
  plat::SocketHandle handle = plat::kInvalidSocket;
  uint16_t port = 0;
  Listener() {
    EXPECT_EQ(plat::SocketCreate(&handle), 0);
    EXPECT_EQ(plat::SocketBindAny(handle, 0), 0);
    EXPECT_EQ(plat::SocketListen(handle, -1), 0);
    EXPECT_EQ(plat::SocketLocalPort(handle, &port), 0);
  }
  ~Listener() { plat::SocketClose(handle); }
};

TEST(SocketTest, ConnectByAddressOrName) {
  Listener listener;
  struct Case {
    const char* host;
    bool listening;
    const char* failure;  // the status text, or null
    int32_t code;
  };
  const Case cases[] = {
      {"127.0.0.1", true, nullptr, 0},
      {"localhost", true, nullptr, 0},
      {"no-such-host.invalid", true, "Unable to GetHostByName(no-such-host.invalid).  Err = 11001",
       plat::kWsaHostNotFound},
      {"127.0.0.1", false, "Unable to connect to the socket.  Err = 10061", plat::kWsaConnRefused},
  };
  uint16_t closedPort = 0;
  {
    Listener gone;
    closedPort = gone.port;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    NX_Socket socket;
    NX_Status status;
    socket.Connect(status, c.host, c.listening ? listener.port : closedPort);
    EXPECT_EQ(socket.Host(), c.host);
    if (c.failure == nullptr) {
      EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
      EXPECT_TRUE(socket.IsConnected());
    } else {
      EXPECT_EQ(status.Description(), c.failure);
      EXPECT_EQ(status.Code(), c.code);
      EXPECT_FALSE(socket.IsConnected());
      EXPECT_EQ(socket.Handle(), -1);
    }
  }
}

TEST(SocketTest, WaitingReadingAndAClosedPeer) {
  tovalo::testing::SocketPair pair = tovalo::testing::ConnectLoopback();
  NX_Status status;
  char buffer[64] = {};
  // Quiet: nothing within the wait, and no error.
  EXPECT_EQ(pair.server->WaitAvailable(status, 50), 0);
  EXPECT_FALSE(pair.server->WaitReadable(status, 0));
  EXPECT_EQ(pair.server->ReadAvailable(status, buffer, sizeof buffer), 0);
  EXPECT_TRUE(status.IsGood());

  ASSERT_EQ(pair.client->Write(status, "hello", 5), 5);
  EXPECT_EQ(pair.server->WaitAvailable(status, 5000), 5);
  EXPECT_EQ(pair.server->Read(status, 0, buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(pair.client->BytesWritten(), 5u);
  EXPECT_EQ(pair.server->BytesRead(), 5u);

  // The peer closes: every way of reading says so, with code 0.
  pair.client.reset();
  EXPECT_TRUE(pair.server->WaitReadable(status, 5000));
  using Reader = int32_t (*)(NX_Socket&, NX_Status&, char*);
  const Reader readers[] = {
      [](NX_Socket& s, NX_Status& st, char*) { return s.AvailableBytes(st); },
      [](NX_Socket& s, NX_Status& st, char* b) { return s.Read(st, 0, b, 64); },
      [](NX_Socket& s, NX_Status& st, char* b) { return s.ReadAvailable(st, b, 64); },
  };
  for (Reader read : readers) {
    NX_Status closed;
    EXPECT_EQ(read(*pair.server, closed, buffer), 0);
    EXPECT_EQ(closed.Description(), "Other side disconnected.");
    EXPECT_EQ(closed.Code(), 0);
  }
}

// A wait takes what arrives (it waits by receiving): every byte still reaches the reads, in
// order, whatever their sizes, and the peer's close comes after its last bytes.
TEST(SocketTest, WhatAWaitTookReachesTheReadsInOrder) {
  struct Case {
    const char* name;
    size_t bytes;
    int32_t readSize;
  };
  const Case cases[] = {
      {"one small block", 15, 64},
      {"more than a wait takes at once", 10000, 65536},
      {"read in small pieces", 5000, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tovalo::testing::SocketPair pair = tovalo::testing::ConnectLoopback();
    std::string sent(c.bytes, '\0');
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>('a' + i % 26);
    NX_Status status;
    ASSERT_EQ(pair.client->Write(status, sent.data(), static_cast<int32_t>(sent.size())),
              static_cast<int32_t>(sent.size()));
    pair.client.reset();
    std::string got;
    std::vector<char> buffer(static_cast<size_t>(c.readSize));
    while (status.IsGood()) {
      if (!pair.server->WaitReadable(status, 5000)) break;
      const int32_t count = pair.server->ReadAvailable(status, buffer.data(), c.readSize);
      got.append(buffer.data(), static_cast<size_t>(count));
    }
    EXPECT_EQ(status.Description(), "Other side disconnected.");
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);
    EXPECT_EQ(pair.server->BytesRead(), sent.size());
  }
}

// A wait on a quiet connection ends when another thread shuts the socket down (as a server or
// client that is stopped does), not at the end of its bound.
TEST(SocketTest, AShutdownEndsAWaitUnderWay) {
  tovalo::testing::SocketPair pair = tovalo::testing::ConnectLoopback();
  NX_Status status;
  bool readable = false;
  const auto start = std::chrono::steady_clock::now();
  std::thread waiter([&] { readable = pair.server->WaitReadable(status, 30000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  plat::SocketShutdown(pair.server->Handle(), 2);
  waiter.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_TRUE(readable);
  char byte = 0;
  EXPECT_EQ(pair.server->ReadAvailable(status, &byte, 1), 0);
  EXPECT_EQ(status.Description(), "Other side disconnected.");
}

TEST(SocketTest, WritesThatCannotGoOutFail) {
  // A peer that never reads: the write gives up once nothing has moved for the stall limit,
  // also after a wait (which waits by receiving).
  for (bool waitedFirst : {false, true}) {
    SCOPED_TRACE(waitedFirst ? "after a wait" : "at once");
    tovalo::testing::SocketPair pair = tovalo::testing::ConnectLoopback();
    pair.client->SetWriteStallMillis(200);
    std::vector<char> big(64 << 20);
    NX_Status status;
    if (waitedFirst) {
      EXPECT_FALSE(pair.client->WaitReadable(status, 10));
    }
    EXPECT_EQ(pair.client->Write(status, big.data(), static_cast<int32_t>(big.size())), 0);
    EXPECT_EQ(status.Code(), plat::kWsaTimedOut);
    EXPECT_EQ(status.Description(),
              "TCP/IP Error 10060, Socket error or socket disconnected on Write()");
  }
  // A peer that has gone: the connection is reset.
  {
    tovalo::testing::SocketPair pair = tovalo::testing::ConnectLoopback();
    pair.server.reset();
    NX_Status status;
    char block[4096] = {};
    for (int i = 0; i < 100 && status.IsGood(); ++i)
      pair.client->Write(status, block, sizeof block);
    EXPECT_EQ(status.Code(), plat::kWsaConnReset);
  }
}

}  // namespace
