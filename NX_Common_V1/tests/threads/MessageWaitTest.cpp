#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "NX_Common_V1/NX_MessageWait.h"

namespace {

std::atomic<int> g_pumped{0};
std::atomic<int> g_peekOnly{0};

void CountingPump(bool peekOnly) {
  ++g_pumped;
  if (peekOnly) ++g_peekOnly;
}

class MessageWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pumped = 0;
    g_peekOnly = 0;
    m_previous = NX_SetMessagePump(&CountingPump);
    m_events[0] = plat::CreateEvent(true, false);
    m_events[1] = plat::CreateEvent(false, false);
  }
  void TearDown() override {
    NX_SetMessagePump(m_previous);
    for (plat::Handle event : m_events) plat::CloseHandle(event);
  }

  NX_MessagePump m_previous = nullptr;
  plat::Handle m_events[2] = {plat::kInvalidHandle, plat::kInvalidHandle};
};

TEST_F(MessageWaitTest, MessagesAreProcessedUntilAHandleIsSignalled) {
  std::thread setter([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    plat::SetEvent(m_events[1]);
  });
  uint32_t result = WaitWithMessages(2, m_events, plat::kInfinite, 0);
  setter.join();
  EXPECT_EQ(result, plat::kWaitObject0 + 1);
  EXPECT_GE(g_pumped.load(), 2);  // the messages were looked at while the wait went on
  EXPECT_EQ(g_peekOnly.load(), 0);
}

TEST_F(MessageWaitTest, PeekOnlyWaitTimesOut) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitWithMessages(2, m_events, 40, NX_WAIT_PEEK_POSTED), plat::kWaitTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  EXPECT_GE(g_peekOnly.load(), 1);
  EXPECT_EQ(g_peekOnly.load(), g_pumped.load());

  // A signalled handle answers at once, also with no time to wait.
  plat::SetEvent(m_events[0]);
  EXPECT_EQ(WaitWithMessages(2, m_events, 0, NX_WAIT_PEEK_POSTED), plat::kWaitObject0);
}

}  // namespace
