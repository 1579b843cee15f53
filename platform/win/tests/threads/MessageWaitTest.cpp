// Waiting for handles and window messages at once, and a window of its own thread that keeps
// painting while another thread works: the progress window of the administration program.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "platform/os/plat_clock.h"
#include "platform/os/plat_handle.h"
#include "platform/win/tests/WinTestSupport.h"

namespace {

using namespace plat;

TEST(MessageWaitTest, AWaitEndsForAHandleOrForQueuedInputOfTheKindsAsked) {
  VirtualClock clock;
  ScopedClock scoped(clock);
  Handle event = CreateEvent(false, false);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, false, 0, QS_ALLINPUT), kWaitTimeout);
  PostMessage(0, WM_USER, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, false, 0, QS_KEY), kWaitTimeout);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, false, 0, QS_ALLINPUT), kWaitObject0 + 1);
  SetEvent(event);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, false, 0, QS_ALLINPUT), kWaitObject0);
  MSG message;
  while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
  }

  // A timer that falls due on the clock, and a post from another thread, end a long wait.
  SetTimer(0, 7, 100, nullptr);
  std::thread advancer([&clock] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    clock.Advance(100);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, false, 10000, QS_TIMER), kWaitObject0 + 1);
  advancer.join();
  KillTimer(0, 7);
  HWND self = CreateWindowEx(0, kStaticClass, "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  std::thread poster([self] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostMessage(self, WM_USER, 0, 0);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, false, kInfinite, QS_POSTMESSAGE), kWaitObject0);
  poster.join();
  while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
  }
  DestroyWindow(self);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, true, 0, QS_ALLINPUT), kWaitFailed);
  CloseHandle(event);
}

std::atomic<int> g_paints{0};

intptr_t ProgressProc(HWND, UINT message, WPARAM, LPARAM) {
  if (message == WM_PAINT) ++g_paints;
  return 0;  // the dialog manager does the rest
}

TEST(MessageWaitTest, AProgressWindowOnItsOwnThreadUpdatesWhileTheCallerWaitsAndEndsOnStop) {
  Handle stop = CreateEvent(true, false);
  std::promise<HWND> made;
  HWND owner = 1;
  std::thread window([&] {
    DialogTemplate progress;
    progress.caption = "Installing";
    progress.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    progress.cx = 200;
    progress.cy = 60;
    DialogItemTemplate line;
    line.className = kStaticClass;
    line.id = 1002;
    line.cx = 180;
    line.cy = 14;
    progress.items.push_back(line);
    HWND dialog = CreateDialogIndirectParam(0, progress, GetDesktopWindow(), ProgressProc, 0);
    owner = static_cast<HWND>(GetWindowLong(dialog, GWL_HWNDPARENT));
    made.set_value(dialog);
    while (MsgWaitForMultipleObjects(1, &stop, false, kInfinite, QS_ALLINPUT) == kWaitObject0 + 1) {
      MSG message;
      if (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessage(&message);
      }
    }
    DestroyWindow(dialog);
  });
  HWND dialog = made.get_future().get();
  ASSERT_TRUE(IsWindow(dialog));
  EXPECT_TRUE(IsWindow(GetDesktopWindow()));

  // The caller reaches the window through messages; UpdateWindow paints it at once.
  SendMessage(dialog, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Installing Tovalo"));
  int before = g_paints.load();
  InvalidateRect(dialog, nullptr, true);
  UpdateWindow(dialog);
  EXPECT_GT(g_paints.load(), before);
  char caption[32] = {};
  SendMessage(dialog, WM_GETTEXT, sizeof(caption), reinterpret_cast<LPARAM>(caption));
  EXPECT_STREQ(caption, "Installing Tovalo");

  SetEvent(stop);
  window.join();
  EXPECT_EQ(owner, 0u);  // the desktop owns nothing
  EXPECT_FALSE(IsWindow(dialog));
  CloseHandle(stop);
}

}  // namespace
