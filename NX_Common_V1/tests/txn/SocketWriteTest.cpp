// A write far larger than the connection holds at once goes out whole, while the peer reads on
// a thread of its own.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "NX_Common_V1/NX_Socket.h"
#include "testing/TxnHarness.h"

namespace {

TEST(SocketWriteTest, LargeWriteGoesOutWhole) {
  tovalo::testing::SocketPair pair = tovalo::testing::ConnectLoopback();
  std::string sent(8 << 20, '\0');
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + (i >> 16));
  std::string received;
  std::thread reader([&] {
    NX_Status status;
    char buffer[100000];
    while (received.size() < sent.size() && status.IsGood()) {
      if (!pair.server->WaitReadable(status, 5000)) break;
      int32_t count = pair.server->ReadAvailable(status, buffer, sizeof buffer);
      received.append(buffer, static_cast<size_t>(count));
    }
  });
  NX_Status status;
  EXPECT_EQ(pair.client->Write(status, sent.data(), static_cast<int32_t>(sent.size())),
            static_cast<int32_t>(sent.size()));
  reader.join();
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_TRUE(received == sent);
  EXPECT_EQ(pair.client->BytesWritten(), sent.size());
}

}  // namespace
