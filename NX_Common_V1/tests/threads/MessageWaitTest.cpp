#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "NX_Common_V1/NX_MessageWait.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"

namespace {

std::atomic<int> g_userMessages{0};

plat::LRESULT CountingProc(plat::HWND window, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) {
  if (message == plat::WM_USER) ++g_userMessages;
  return plat::DefWindowProc(window, message, wParam, lParam);
}

class MessageWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool registered = [] {
      plat::WNDCLASS windowClass;
      windowClass.lpfnWndProc = CountingProc;
      windowClass.lpszClassName = "MessageWaitTest";
      return plat::RegisterClass(windowClass) != 0;
    }();
    ASSERT_TRUE(registered);
    m_window = plat::CreateWindowEx(0, "MessageWaitTest", "", plat::WS_OVERLAPPED, 0, 0, 10, 10, 0,
                                    0, 0, nullptr);
    ASSERT_NE(m_window, plat::HWND{0});
    g_userMessages = 0;
    m_events[0] = plat::CreateEvent(true, false);
    m_events[1] = plat::CreateEvent(false, false);
  }
  void TearDown() override {
    plat::DestroyWindow(m_window);
    for (plat::Handle event : m_events) plat::CloseHandle(event);
    plat::MSG message;
    while (plat::PeekMessage(&message, 0, 0, 0, plat::PM_REMOVE)) {
    }
  }

  plat::HWND m_window = 0;
  plat::Handle m_events[2] = {plat::kInvalidHandle, plat::kInvalidHandle};
};

TEST_F(MessageWaitTest, MessagesAreDispatchedUntilAHandleIsSignalled) {
  plat::PostMessage(m_window, plat::WM_USER, 0, 0);
  std::thread other([this] {
    // A message posted while the wait goes on is dispatched too. The handle is signalled only
    // once both were dispatched: a wait that wakes late to a signalled handle and a queued message
    // may answer for the handle first.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    plat::PostMessage(m_window, plat::WM_USER, 0, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_userMessages.load() < 2 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    plat::SetEvent(m_events[1]);
  });
  uint32_t result = WaitWithMessages(2, m_events, plat::kInfinite, 0);
  other.join();
  EXPECT_EQ(result, plat::kWaitObject0 + 1);
  EXPECT_EQ(g_userMessages.load(), 2);

  // A quit request stays queued for the thread's own loop.
  plat::PostQuitMessage(3);
  EXPECT_EQ(WaitWithMessages(2, m_events, 20, 0), plat::kWaitTimeout);
  plat::MSG message;
  ASSERT_TRUE(plat::PeekMessage(&message, 0, 0, 0, plat::PM_REMOVE));
  EXPECT_EQ(message.message, plat::WM_QUIT);
  EXPECT_EQ(message.wParam, 3u);
}

TEST_F(MessageWaitTest, PeekOnlyLeavesPostedMessagesQueued) {
  plat::PostMessage(m_window, plat::WM_USER, 0, 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitWithMessages(2, m_events, 40, NX_WAIT_PEEK_POSTED), plat::kWaitTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  EXPECT_EQ(g_userMessages.load(), 0);
  plat::MSG message;
  ASSERT_TRUE(plat::PeekMessage(&message, 0, 0, 0, plat::PM_REMOVE));
  EXPECT_EQ(message.message, plat::WM_USER);

  // A signalled handle answers at once, also with no time to wait.
  plat::SetEvent(m_events[0]);
  EXPECT_EQ(WaitWithMessages(2, m_events, 0, NX_WAIT_PEEK_POSTED), plat::kWaitObject0);
}

}  // namespace
