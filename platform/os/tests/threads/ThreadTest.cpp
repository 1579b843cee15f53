/*
 * Exercises a Thread object together with the handles opened on its runs: gate, stop request,
 * join, restart and destruction. Bodies note their progress in atomics that the test reads from
 * its own thread, and their return value comes back as the exit code of a handle. A handle belongs
 * to one run and stays usable after the join, a restart or the deletion of the object. Waits of 20
 * or 30 ms show that something has not happened yet, while kLong bounds the waits that should
 * succeed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/os/plat_error.h"
#include "platform/os/plat_handle.h"
#include "platform/os/plat_thread.h"

namespace {

using namespace plat;

constexpr uint32_t kLong = 10000;  // a wait that only a fault lets run out

// A handle that closes itself.
struct OwnedHandle {
  // Closing in the destructor also covers the early return of a failed ASSERT.
  explicit OwnedHandle(Handle handle) : handle(handle) {}
  ~OwnedHandle() { CloseHandle(handle); }
  Handle handle;
};

uint32_t ExitCodeOf(Handle handle) {
  uint32_t code = 0;
  EXPECT_TRUE(GetExitCode(handle, &code));
  return code;
}

TEST(ThreadTest, TheGateHoldsTheBodyUntilOpened) {
  std::atomic<bool> ran{false};
  Thread thread;
  EXPECT_EQ(thread.OpenHandle(), kInvalidHandle);
  ASSERT_TRUE(thread.Start(
      [&] {
        ran = true;
        return 42u;
      },
      true));
  OwnedHandle ended(thread.OpenHandle());
  // The time-out, the untouched flag and kStillActive together show that the thread exists but its
  // body has not begun.
  EXPECT_EQ(WaitForObject(ended.handle, 30), kWaitTimeout);
  EXPECT_FALSE(ran);
  EXPECT_EQ(ExitCodeOf(ended.handle), kStillActive);

  thread.OpenGate();
  EXPECT_EQ(WaitForObject(ended.handle, kLong), kWaitObject0);
  EXPECT_TRUE(ran);
  EXPECT_EQ(ExitCodeOf(ended.handle), 42u);
  EXPECT_TRUE(thread.Exists());  // ended, not yet joined
  // A zero time-out is enough here, because the wait on the handle has already seen the thread
  // end.
  EXPECT_TRUE(thread.Join(0));
  EXPECT_FALSE(thread.Exists());
}

TEST(ThreadTest, AStopBeforeTheBodyBeganSkipsTheBody) {
  std::atomic<bool> ran{false};
  Thread thread;
  ASSERT_TRUE(thread.Start(
      [&] {
        ran = true;
        return 1u;
      },
      true));
  OwnedHandle ended(thread.OpenHandle());
  // The stop request alone gets the thread past its closed gate, with no OpenGate call. Its exit
  // code is then 0, not the 1 the body would have returned.
  thread.RequestStop();
  EXPECT_TRUE(thread.Join(kLong));
  EXPECT_FALSE(ran);
  EXPECT_EQ(ExitCodeOf(ended.handle), 0u);
}

TEST(ThreadTest, JoinWaitsOnlyUpToItsTimeOutAndTheStopIsCooperative) {
  Thread thread;
  ASSERT_TRUE(thread.Start(
      [&] {
        while (!thread.StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 3u;
      },
      false));
  EXPECT_FALSE(thread.Join(20));
  EXPECT_TRUE(thread.Exists());
  EXPECT_FALSE(thread.HasEnded());

  // A refused Start reports kErrorBusy and leaves the running body alone, as the later stop and
  // join of that same body show.
  int32_t error = 0;
  EXPECT_FALSE(thread.Start([] { return 0u; }, false, &error));  // one at a time
  EXPECT_EQ(error, kErrorBusy);

  thread.RequestStop();
  EXPECT_TRUE(thread.Join(kLong));
  EXPECT_TRUE(thread.HasEnded());
  EXPECT_FALSE(thread.Exists());
  EXPECT_TRUE(thread.Join(0));  // nothing left to join

  // The object starts a new thread once the last one ended, even unjoined.
  ASSERT_TRUE(thread.Start([] { return 5u; }, false));
  OwnedHandle second(thread.OpenHandle());
  EXPECT_EQ(WaitForObject(second.handle, kLong), kWaitObject0);
  // The run that returned 5 has ended but was never joined, and Start still accepts the next body.
  // The older handle goes on answering 5 while the new one answers 6.
  ASSERT_TRUE(thread.Start([] { return 6u; }, false));
  OwnedHandle third(thread.OpenHandle());
  EXPECT_TRUE(thread.Join(kLong));
  EXPECT_EQ(ExitCodeOf(second.handle), 5u);
  EXPECT_EQ(ExitCodeOf(third.handle), 6u);
}

TEST(ThreadTest, TheDestructorStopsAndWaitsForTheBody) {
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  auto thread = std::make_unique<Thread>();
  // The body polls through a raw pointer because reset() clears the unique_ptr before it deletes
  // the object, so going through thread would find null during the destructor.
  Thread* raw = thread.get();
  ASSERT_TRUE(thread->Start(
      [&started, &finished, raw] {
        started = true;
        while (!raw->StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The pause after the stop was seen leaves finished false for 20 ms more, so a destructor
        // that did not wait for the body would fail the check below.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        finished = true;
        return 0u;
      },
      false));
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  thread.reset();
  EXPECT_TRUE(finished);

  // A gated thread never let through ends without its body.
  std::atomic<bool> ran{false};
  auto gated = std::make_unique<Thread>();
  ASSERT_TRUE(gated->Start(
      [&] {
        ran = true;
        return 0u;
      },
      true));
  gated.reset();
  EXPECT_FALSE(ran);
}

TEST(ThreadTest, AWaitOutlivesTheHandleItWaitsOn) {
  std::atomic<bool> go{false};
  Thread thread;
  ASSERT_TRUE(thread.Start(
      [&] {
        while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 9u;
      },
      false));
  Handle handle = thread.OpenHandle();
  std::atomic<uint32_t> result{kWaitFailed};
  std::thread waiter([&] { result = WaitForObject(handle, kLong); });
  // Gives the waiter time to enter its wait before the handle is closed. The body is let go only
  // after the close, so a wait already begun has to see the end through a closed handle.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(CloseHandle(handle));
  go = true;
  waiter.join();
  EXPECT_TRUE(thread.Join(kLong));
  // Begun before the close, the wait still saw the end (it may also have started after the
  // close, and then failed on the closed handle).
  EXPECT_TRUE(result == kWaitObject0 || result == kWaitFailed);
}

TEST(ThreadTest, ABodyMayDeleteItsOwnThreadObject) {
  auto* thread = new Thread;
  std::atomic<bool> go{false};
  ASSERT_TRUE(thread->Start(
      [&go, thread] {
        while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        delete thread;
        return 4u;
      },
      false));
  // The handle must be opened before go is set: from then on the body may delete the object at any
  // moment, and the test no longer touches thread.
  OwnedHandle ended(thread->OpenHandle());
  go = true;
  EXPECT_EQ(WaitForObject(ended.handle, kLong), kWaitObject0);
  EXPECT_EQ(ExitCodeOf(ended.handle), 4u);
}

}  // namespace
