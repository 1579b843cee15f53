/*
 * Starts, suspends, resumes and stops a worker thread and checks the state, handle and exit code
 * that its owner sees at each stage. The worker signals one event once its work has begun and,
 * depending on its mode, returns at once, polls for a stop request or blocks on a second event.
 * The tests wait on the first event or on the thread's handle before they check, so the results do
 * not hang on scheduling. The last test covers the handle wrapper alone: its waits, its error
 * reporting and its ownership.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_Thread.h"
#include "platform/os/plat_handle.h"

namespace {

constexpr uint32_t kLong = 10000;  // a wait that only a fault lets run out

class Worker : public NX_ThreadRunnable {
 public:
  enum class Mode { kReturnAtOnce, kUntilStopped, kIgnoreStop };

  explicit Worker(Mode mode)
      : m_mode(mode),
        m_started(plat::CreateEvent(true, false)),
        m_release(plat::CreateEvent(true, false)) {}
  // Joins here, while the events that Run uses still exist. A kIgnoreStop worker must be released
  // first, or this wait never ends.
  ~Worker() override { Stop(NX_INFINITE); }

  bool Start(bool suspended = false) {
    // The event stays set after a run, so without the reset WaitStarted would answer for the
    // previous one. A refused start clears it too.
    plat::ResetEvent(m_started.Get());
    return StartThread(suspended);
  }
  bool WaitStarted(uint32_t timeoutMillis) { return m_started.Wait(timeoutMillis); }
  void Release() { plat::SetEvent(m_release.Get()); }
  // Needs the thread's handle, so call it before Stop has joined the thread and dropped the
  // handle.
  uint32_t ExitCode() {
    uint32_t code = 0;
    EXPECT_TRUE(plat::GetExitCode(GetHandle().Get(), &code));
    return code;
  }

  std::atomic<int> runs{0};
  std::atomic<int32_t> stateSeen{0};

 protected:
  uint32_t Run() override {
    // The count and the state are stored before the event is set, so a test that has seen
    // WaitStarted succeed reads this run's values.
    ++runs;
    stateSeen = GetState();
    plat::SetEvent(m_started.Get());
    switch (m_mode) {
      case Mode::kReturnAtOnce:
        return 7;
      // The wait of 1 ms only paces the polling; the stop request alone ends the loop.
      case Mode::kUntilStopped:
        while (GetState() != NX_THREAD_STOP_REQUESTED) m_release.Wait(1);
        return 3;
      // Never looks at the state, so only Release lets it return.
      case Mode::kIgnoreStop:
        m_release.Wait(NX_INFINITE);
        return 5;
    }
    return 0;
  }

 private:
  const Mode m_mode;
  NX_Handle m_started;
  NX_Handle m_release;
};

TEST(ThreadTest, StartRunsTheWorkAndStopEndsIt) {
  auto worker = std::make_unique<Worker>(Worker::Mode::kUntilStopped);
  EXPECT_TRUE(worker->IsA("NX_ThreadRunnable"));
  EXPECT_TRUE(worker->GetHandle().IsA("NX_Handle"));
  // A worker that was never started reports the same state as one that has finished.
  EXPECT_EQ(worker->GetState(), NX_THREAD_ENDED);
  EXPECT_FALSE(worker->GetHandle().IsValid());

  ASSERT_TRUE(worker->Start());
  ASSERT_TRUE(worker->WaitStarted(kLong));
  EXPECT_EQ(worker->stateSeen, NX_THREAD_RUNNING);
  EXPECT_EQ(worker->GetState(), NX_THREAD_RUNNING);
  EXPECT_TRUE(worker->GetHandle().IsValid());
  EXPECT_FALSE(worker->Start());  // one thread at a time

  EXPECT_TRUE(worker->Stop(kLong));
  EXPECT_EQ(worker->GetState(), NX_THREAD_ENDED);
  EXPECT_FALSE(worker->GetHandle().IsValid());

  // The object runs again, and its destruction stops the running thread.
  ASSERT_TRUE(worker->Start());
  ASSERT_TRUE(worker->WaitStarted(kLong));
  EXPECT_EQ(worker->runs, 2);
  worker.reset();
}

TEST(ThreadTest, StopOnAnEndedThreadAnswersTrueAtOnce) {
  Worker never(Worker::Mode::kReturnAtOnce);
  EXPECT_TRUE(never.Stop(0));

  Worker worker(Worker::Mode::kReturnAtOnce);
  ASSERT_TRUE(worker.Start());
  // Waiting on the handle instead of calling Stop leaves the thread ended but not yet joined, the
  // state checked next.
  ASSERT_TRUE(worker.GetHandle().Wait(kLong));  // the work has returned
  EXPECT_EQ(worker.GetState(), NX_THREAD_ENDED);
  EXPECT_EQ(worker.ExitCode(), 7u);
  EXPECT_TRUE(worker.GetHandle().IsValid());  // the owner joins, not the thread
  EXPECT_TRUE(worker.Stop(0));
  EXPECT_FALSE(worker.GetHandle().IsValid());
  EXPECT_TRUE(worker.Stop(0));

  // An ended thread, never stopped, is joined by the next start.
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(worker.GetHandle().Wait(kLong));
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(worker.GetHandle().Wait(kLong));
  // One run before the stops and two after them.
  EXPECT_EQ(worker.runs, 3);
}

TEST(ThreadTest, AThreadThatIgnoresTheRequestIsLeftRunningNeverKilled) {
  auto worker = std::make_unique<Worker>(Worker::Mode::kIgnoreStop);
  ASSERT_TRUE(worker->Start());
  ASSERT_TRUE(worker->WaitStarted(kLong));

  // The request stands after the 30 ms run out, and the handle stays valid because the thread
  // still runs.
  EXPECT_FALSE(worker->Stop(30, true));
  EXPECT_EQ(worker->GetState(), NX_THREAD_STOP_REQUESTED);
  EXPECT_TRUE(worker->GetHandle().IsValid());
  EXPECT_FALSE(worker->Terminate(99));
  EXPECT_EQ(worker->GetState(), NX_THREAD_STOP_REQUESTED);
  EXPECT_EQ(worker->ExitCode(), plat::kStillActive);

  // Once the work returns, the thread has ended with its own result and the object is freed
  // safely.
  worker->Release();
  ASSERT_TRUE(worker->GetHandle().Wait(kLong));
  EXPECT_EQ(worker->GetState(), NX_THREAD_ENDED);
  // 5 is Run's own return value; the 99 passed to Terminate left no trace.
  EXPECT_EQ(worker->ExitCode(), 5u);
  worker.reset();
}

TEST(ThreadTest, ASuspendedThreadRunsOnlyWhenResumed) {
  Worker worker(Worker::Mode::kUntilStopped);
  worker.Resume();  // no thread: nothing happens
  EXPECT_EQ(worker.GetState(), NX_THREAD_ENDED);

  ASSERT_TRUE(worker.Start(true));
  EXPECT_EQ(worker.GetState(), NX_THREAD_SUSPENDED);
  // Has to run out its 30 ms, as Run has not been entered.
  EXPECT_FALSE(worker.WaitStarted(30));
  worker.Resume();
  ASSERT_TRUE(worker.WaitStarted(kLong));
  EXPECT_EQ(worker.GetState(), NX_THREAD_RUNNING);
  EXPECT_TRUE(worker.Stop(kLong));

  // Stopped while suspended, it ends without doing its work.
  Worker held(Worker::Mode::kUntilStopped);
  ASSERT_TRUE(held.Start(true));
  EXPECT_TRUE(held.Stop(kLong));
  EXPECT_EQ(held.GetState(), NX_THREAD_ENDED);
  EXPECT_EQ(held.runs, 0);
}

TEST(ThreadTest, HandleWaitReportsOnlyRealFailures) {
  // The status belongs to the thread, so an error left by earlier code would spoil the checks
  // below.
  NX_Status::ThreadStatus().Reset();
  NX_Handle event(plat::CreateEvent(true, false));
  EXPECT_FALSE(event.Wait(0));
  EXPECT_FALSE(event.Wait(20));
  EXPECT_TRUE(NX_Status::ThreadStatus().IsGood());
  plat::SetEvent(event.Get());
  // A manual-reset event stays signalled after a successful wait, so the infinite wait below
  // returns too.
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.Wait(NX_INFINITE));
  EXPECT_TRUE(NX_Status::ThreadStatus().IsGood());

  event.Close();
  EXPECT_FALSE(event.IsValid());
  // An invalid handle fails at once even with an infinite timeout, and the reason is left in the
  // thread's status.
  EXPECT_FALSE(event.Wait(NX_INFINITE));
  NX_Status status;
  EXPECT_TRUE(status.MergeThreadStatus());
  EXPECT_EQ(status.Code(), 6);
  EXPECT_EQ(status.Description(), "The handle is invalid.");

  // Attach takes over a handle and closes the one held before; Detach gives it up unclosed.
  plat::Handle first = plat::CreateEvent(true, true);
  plat::Handle second = plat::CreateEvent(true, true);
  NX_Handle owner(first);
  owner.Attach(second);
  // Closing fails because Attach has already closed this handle; the close of second succeeds
  // below because Detach left it open.
  EXPECT_FALSE(plat::CloseHandle(first));
  EXPECT_EQ(owner.Detach(), second);
  EXPECT_FALSE(owner.IsValid());
  EXPECT_TRUE(plat::CloseHandle(second));
}

}  // namespace
