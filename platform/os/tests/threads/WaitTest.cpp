/*
 * Checks the rules of waiting on event handles: manual events stay signalled until reset,
 * automatic ones hand each signal to a single wait, and waits on several handles either take one
 * or take all. Each test gets its handles from an Events object, which closes them at the end, so
 * threads using them are joined before that. A zero time-out serves as a probe of the current
 * state, but on an automatic event a successful probe also takes the signal, so the order of the
 * checks matters. The last test covers refused arguments and the errors they report.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/os/plat_error.h"
#include "platform/os/plat_handle.h"

namespace {

using namespace plat;

constexpr uint32_t kLong = 10000;  // a wait that only a fault lets run out

// Closes the event handles of a test.
class Events {
 public:
  Handle Add(bool manualReset, bool signalled) {
    m_handles.push_back(CreateEvent(manualReset, signalled));
    return m_handles.back();
  }
  ~Events() {
    for (Handle handle : m_handles) CloseHandle(handle);
  }

 private:
  std::vector<Handle> m_handles;
};

TEST(WaitTest, ManualEventsStaySignalledAndAutoEventsServeOneWait) {
  Events events;
  Handle manual = events.Add(true, false);
  Handle automatic = events.Add(false, false);
  for (Handle event : {manual, automatic}) {
    EXPECT_EQ(WaitForObject(event, 0), kWaitTimeout);
    EXPECT_EQ(WaitForObject(event, 20), kWaitTimeout);
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForObject(event, 0), kWaitObject0);
  }
  // The last wait in the loop took the automatic event's only signal, while the manual event still
  // answers.
  EXPECT_EQ(WaitForObject(manual, 0), kWaitObject0);
  EXPECT_EQ(WaitForObject(automatic, 0), kWaitTimeout);

  ASSERT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForObject(manual, 0), kWaitTimeout);

  EXPECT_EQ(WaitForObject(events.Add(true, true), 0), kWaitObject0);
  EXPECT_EQ(WaitForObject(events.Add(false, true), 0), kWaitObject0);
}

TEST(WaitTest, SetReleasesWaitersOnOtherThreads) {
  Events events;
  Handle manual = events.Add(true, false);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (WaitForObject(manual, kInfinite) == kWaitObject0) ++released;
    });
  }
  // The set may come before some threads have begun to wait. They still get through, because a
  // manual event stays signalled.
  SetEvent(manual);
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(released, 3);
}

TEST(WaitTest, AnAutoEventReleasesOneWaiterPerSet) {
  Events events;
  Handle automatic = events.Add(false, false);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&] {
      if (WaitForObject(automatic, kInfinite) == kWaitObject0) ++released;
    });
  }
  SetEvent(automatic);
  // Waits up to 1000 times 5 ms, about 5 seconds, for the first release. The extra 50 ms below
  // give a wrongly released second waiter time to show itself.
  for (int i = 0; i < 1000 && released == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(released, 1);
  EXPECT_EQ(WaitForObject(automatic, 0), kWaitTimeout);  // the signal was taken
  // One waiter is still blocked without a time limit, so the join below would hang without this
  // second set.
  SetEvent(automatic);
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(released, 2);
}

TEST(WaitTest, WaitForAnyAnswersTheLowestSignalledIndexAndTakesOnlyThatOne) {
  Events events;
  const Handle handles[] = {events.Add(false, false), events.Add(false, true),
                            events.Add(false, true)};
  // Handles 1 and 2 start signalled. The first wait answers index 1 and takes just that signal,
  // the second finds index 2, and the third finds none left.
  EXPECT_EQ(WaitForObjects(handles, 3, false, 0), kWaitObject0 + 1);
  EXPECT_EQ(WaitForObjects(handles, 3, false, 0), kWaitObject0 + 2);
  EXPECT_EQ(WaitForObjects(handles, 3, false, 0), kWaitTimeout);
  EXPECT_EQ(WaitForObjects(handles, 3, false, 20), kWaitTimeout);

  std::thread setter([&] { SetEvent(handles[2]); });
  EXPECT_EQ(WaitForObjects(handles, 3, false, kLong), kWaitObject0 + 2);
  setter.join();
}

TEST(WaitTest, WaitForAllTakesNothingUntilEveryObjectIsSignalled) {
  Events events;
  Handle manual = events.Add(true, true);
  Handle automatic = events.Add(false, false);
  Handle later = events.Add(false, false);
  const Handle handles[] = {manual, automatic, later};

  SetEvent(automatic);
  // The third event is unset, so the wait for all runs out although the other two are signalled.
  EXPECT_EQ(WaitForObjects(handles, 3, true, 20), kWaitTimeout);
  // The failed wait left the auto event's signal in place.
  EXPECT_EQ(WaitForObject(automatic, 0), kWaitObject0);
  // The check above took the signal, so it is set again for the wait that should succeed.
  SetEvent(automatic);

  std::thread setter([&] { SetEvent(later); });
  EXPECT_EQ(WaitForObjects(handles, 3, true, kLong), kWaitObject0);
  setter.join();
  // Success took the signals of both automatic events, while the manual one stays signalled.
  EXPECT_EQ(WaitForObject(manual, 0), kWaitObject0);
  EXPECT_EQ(WaitForObject(automatic, 0), kWaitTimeout);
  EXPECT_EQ(WaitForObject(later, 0), kWaitTimeout);
}

TEST(WaitTest, BadHandlesAndArgumentsFailWithTheirErrors) {
  Events events;
  Handle open = events.Add(true, true);
  // Made outside Events because the test closes it itself; the destructor would otherwise close it
  // a second time.
  Handle closed = CreateEvent(true, true);
  ASSERT_TRUE(CloseHandle(closed));

  struct Case {
    const char* name;
    std::vector<Handle> handles;
    // Kept apart from the vector's size, so that the case without handles can pass a count of 0
    // with a valid pointer.
    size_t count;
    bool waitAll;
    int32_t error;
  };
  const Case cases[] = {
      {"no handle", {kInvalidHandle}, 1, false, kErrorInvalidHandle},
      {"closed handle", {open, closed}, 2, false, kErrorInvalidHandle},
      {"no handles", {open}, 0, false, kErrorInvalidParameter},
      {"too many", std::vector<Handle>(kMaximumWaitObjects + 1, open), kMaximumWaitObjects + 1,
       false, kErrorInvalidParameter},
      {"one object twice, all", {open, open}, 2, true, kErrorInvalidParameter},
  };
  for (const Case& c : cases) {
    int32_t error = 0;
    // The open event is already signalled, so a wait that wrongly accepted these arguments would
    // mostly return at once and not use up kLong.
    EXPECT_EQ(WaitForObjects(c.handles.data(), c.count, c.waitAll, kLong, &error), kWaitFailed)
        << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  // The most handles one wait takes, and one object twice for any of them, are fine.
  std::vector<Handle> most(kMaximumWaitObjects, open);
  EXPECT_EQ(WaitForObjects(most.data(), most.size(), false, 0), kWaitObject0);

  int32_t error = 0;
  EXPECT_FALSE(SetEvent(closed, &error));
  EXPECT_EQ(error, kErrorInvalidHandle);
  // Cleared before each call, so an error left by the call before cannot pass for this one's.
  error = 0;
  EXPECT_FALSE(ResetEvent(closed, &error));
  EXPECT_EQ(error, kErrorInvalidHandle);
  error = 0;
  EXPECT_FALSE(CloseHandle(closed, &error));
  EXPECT_EQ(error, kErrorInvalidHandle);
  error = 0;
  uint32_t exitCode = 0;
  EXPECT_FALSE(GetExitCode(open, &exitCode, &error));  // an event has no exit code
  EXPECT_EQ(error, kErrorInvalidHandle);
}

}  // namespace
