// The one exclusion of work on the desktop databases: what makes the program busy and whom a
// busy action names, the hold of the pages' actions (refused while a device's sync or another
// program holds the databases), and the reload when another program has written the databases
// while this one kept them open.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <vector>

#include "Admin/tests/BatchTesting.h"
#include "datamodel/DbLock.h"
#include "platform/os/plat_clock.h"
#include "platform/win/plat_cursor.h"
#include "sync/DbWorkGuard.h"
#include "testing/ForkedHolder.h"
#include "testing/TxnHarness.h"

namespace {

using admin_testing::BatchTest;
using admin_testing::CountLogged;
using admin_testing::Seen;
using tovalo::testing::LogCapture;

// Matched against captured log lines, so each occurrence counts as one reload; the wording must
// stay the same as what the program logs.
const char* const kReloaded = "Another program has used the databases: reloading them.";

// Each case starts one kind of work, checks the answers of IsBusy and BusyHolder, then undoes the
// work, because all cases share one running program and a leftover would make the next case busy
// for the wrong reason.
TEST_F(BatchTest, BusyWhileAnyWorkHoldsTheDatabasesNamingItsHolder) {
  const uint16_t port = tovalo::testing::FreePort();
  // The settings are in place before Run, so that the device case finds a server listening on this
  // port.
  Set({{"Server_AutoStart", "1"}, {"Server_HostPort", std::to_string(port)}});
  enum class Work { kNone, kMark, kOtherProgram, kGuard, kStep, kDevice, kWaitingBatch };
  const struct {
    const char* what;
    Work work;
    bool busy;
    // BusyHolder gives a name even when nothing is running: the idle case expects the batch
    // process's name, so the name alone does not tell that the program is busy.
    const char* holder;
  } cases[] = {
      {"nothing", Work::kNone, false, AP_kBatchProcess},
      {"a database check's mark", Work::kMark, true, "TovaloDbValidator"},
      {"another program's lock", Work::kOtherProgram, true, "TovaloPalmConduit"},
      {"the work guard", Work::kGuard, true, AP_kBatchProcess},
      {"a step thread", Work::kStep, true, AP_kBatchProcess},
      {"a device connected", Work::kDevice, true, AP_kSyncServerProcess},
      {"a batch waiting its turn", Work::kWaitingBatch, true, AP_kBatchProcess},
  };
  Seen seen;
  Run(&seen, [&] {
    const int32_t company = AddCompany("Acme", 1);
    AddUser(5, "A", company);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      std::unique_ptr<tovalo::testing::ForkedHolder> other;
      int device = -1;
      switch (c.work) {
        case Work::kNone:
          break;
        case Work::kMark:
          // Only the setting is written here; no lock is taken, so the mark by itself has to make
          // the program busy and supply the name.
          Set({{"DbLock", "TovaloDbValidator"}});
          break;
        case Work::kOtherProgram:
          // The lock is taken in another process, since a lock taken in this one would count as
          // the program's own.
          other = std::make_unique<tovalo::testing::ForkedHolder>(
              [] {
                NX_Status status;
                return DbLockAcquire(status, "TovaloPalmConduit", false, false);
              },
              [] { DbLockRelease(); });
          ASSERT_TRUE(other->Took());
          break;
        case Work::kGuard:
          ASSERT_TRUE(ProcessDbWorkGuard().TryAcquire("a page's action"));
          break;
        case Work::kStep:
          // The step for user 5, added above, stops at the gate, so the step thread is certain to
          // be still at work when IsBusy is asked.
          m_blockAt = 5;
          App().StartRoundtrip(company, 5);
          ASSERT_TRUE(Gate().WaitArrived());
          break;
        case Work::kDevice:
          device = admin_testing::ConnectQuietly(port);
          // The connection is counted on the server's side some time after the connect, so asking
          // at once could still find the program idle.
          ASSERT_TRUE(tovalo::testing::WaitFor([] { return ServerRunningConnections() == 1; }));
          break;
        case Work::kWaitingBatch:
          // Queued behind other work that has ended since; it waits for the next tick.
          ASSERT_TRUE(ProcessDbWorkGuard().TryAcquire("a page's action"));
          // Started while the guard is taken, the batch has to queue. The guard is released before
          // the check, so that only the one pending batch is left to make the program busy.
          App().StartBatch(company);
          ProcessDbWorkGuard().Release();
          ASSERT_EQ(App().PendingBatchCount(), 1);
          break;
      }
      NX_Status status;
      EXPECT_EQ(App().IsBusy(status), c.busy);
      EXPECT_EQ(status.MessageId(), c.busy ? "ERR_SYNC_IN_PROGRESS" : "");
      if (c.busy) {
        EXPECT_TRUE(
            status.Description().FindText("A Sync or Batch update is currently being performed."));
      }
      EXPECT_EQ(App().BusyHolder(), c.holder);
      // Undone.
      Set({{"DbLock", "None"}});
      if (other) other->Release();
      if (c.work == Work::kGuard) ProcessDbWorkGuard().Release();
      if (c.work == Work::kStep) {
        // The blocked step can end only once the gate is open; ticking before that would never
        // reach idle.
        Gate().Open();
        TickUntilIdle();
      }
      if (c.work == Work::kWaitingBatch) {
        // The first tick lets the queued batch take its turn, and the following ones run it to its
        // end, which leaves no batch pending.
        Tick();
        TickUntilIdle();
        EXPECT_EQ(App().PendingBatchCount(), 0);
      }
      if (device >= 0) {
        // Closing this end is not relied on to end the connection on the server's side; the
        // restart gives the next case a server without the old device.
        close(device);
        NX_Status stop;
        ServerStop(stop, false);
        ASSERT_TRUE(ServerStart(stop)) << stop.Description().c_str();
      }
    }
  });
}

TEST_F(BatchTest, APagesHoldIsRefusedWhileADeviceOrAnotherProgramHoldsTheDatabases) {
  Seen seen;
  Run(&seen, [&] {
    {
      NX_Status status;
      // A hold takes the lock in its constructor and gives it back at the end of its scope, hence
      // the inner blocks: the count is 1 here and 0 in the next block.
      DbWorkHold hold(status, "TovaloAdmin", 5000);
      EXPECT_TRUE(hold.Held()) << status.Description().c_str();
      EXPECT_EQ(DbLock().HoldCount(), 1);
    }
    // Only the guard is taken, not the lock, so the hold count of 0 below shows that a refused
    // hold leaves no lock behind.
    ASSERT_TRUE(ProcessDbWorkGuard().TryAcquire(AP_kSyncServerProcess));
    {
      // Read before the hold is made, because the whole wait of up to 5000 milliseconds happens
      // inside its constructor.
      const int64_t before = plat::MonotonicMillis();
      NX_Status status;
      DbWorkHold hold(status, "TovaloAdmin", 5000);
      EXPECT_FALSE(hold.Held());
      EXPECT_EQ(status.MessageId(), "ERR_SYNC_IN_PROGRESS");
      EXPECT_GE(plat::MonotonicMillis() - before, 5000) << "it waits before it refuses";
      EXPECT_EQ(DbLock().HoldCount(), 0);
    }
    ProcessDbWorkGuard().Release();

    tovalo::testing::ForkedHolder conduit(
        [] {
          NX_Status status;
          return DbLockAcquire(status, "TovaloPalmConduit", false, false);
        },
        [] { DbLockRelease(); });
    ASSERT_TRUE(conduit.Took());
    {
      NX_Status status;
      // The reverse case: the guard is free but the lock is not. A guard kept after this refusal
      // would block all later work in this process.
      DbWorkHold hold(status, "TovaloAdmin", 0);
      EXPECT_FALSE(hold.Held());
      EXPECT_EQ(status.MessageId(), "ERR_SYNC_IN_PROGRESS");
      EXPECT_EQ(ProcessDbWorkGuard().Holder(), "") << "the guard is not kept without the lock";
    }
    conduit.Release();
  });
}

// A clock that stands still but notes the cursor shown at each sleep of the thread that made
// it (other threads sleep really and move nothing); at the given sleep it runs the given action
// once.
class CursorNotingClock : public plat::VirtualClock {
 public:
  CursorNotingClock(int32_t actAt, std::function<void()> act)
      : m_actAt(actAt), m_act(std::move(act)) {}
  void SleepMillis(int64_t millis) override {
    if (std::this_thread::get_id() != m_owner) {
      plat::RealSleepMillis(millis);
      return;
    }
    m_seen.push_back(plat::GetCursor());
    // The count is at least 1 here, so an actAt of 0 never matches. With 3, the action runs during
    // the third sleep, after its cursor was noted.
    if (static_cast<int32_t>(m_seen.size()) == m_actAt) m_act();
    VirtualClock::SleepMillis(millis);
  }
  const std::vector<plat::HCURSOR>& Seen() const { return m_seen; }

 private:
  // Taken from the constructing thread, so the clock must be made on the thread whose waits are to
  // be noted. Only that thread touches m_seen, which therefore needs no mutex.
  const std::thread::id m_owner = std::this_thread::get_id();
  int32_t m_actAt;
  std::function<void()> m_act;
  std::vector<plat::HCURSOR> m_seen;
};

TEST_F(BatchTest, APagesHoldShowsTheWaitCursorWhileItWaitsAndTheFormerOneAfter) {
  const struct {
    const char* what;
    bool busy;
    int32_t freedAtSleep;  // 0: never
    bool held;
  } cases[] = {
      {"free at once", false, 0, true},
      {"freed after three tries", true, 3, true},
      {"never freed", true, 0, false},
  };
  Seen seen;
  Run(&seen, [&] {
    const plat::HCURSOR wait = plat::LoadCursor(0, plat::IDC_WAIT);
    const plat::HCURSOR arrow = plat::LoadCursor(0, plat::IDC_ARROW);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      plat::SetCursor(arrow);
      if (c.busy) {
        ASSERT_TRUE(ProcessDbWorkGuard().TryAcquire(AP_kSyncServerProcess));
      }
      // Made outside the inner block so that its notes can be read after the hold is gone. In the
      // second case the guard is released in the third sleep, and the next try gets the hold.
      CursorNotingClock clock(c.freedAtSleep, [] { ProcessDbWorkGuard().Release(); });
      {
        plat::ScopedClock installed(clock);
        NX_Status status;
        DbWorkHold hold(status, "TovaloAdmin", 5000);
        EXPECT_EQ(hold.Held(), c.held) << status.Description().c_str();
        // Checked while the hold still exists, so it is the end of the wait that must restore the
        // cursor, not the end of the hold.
        EXPECT_EQ(plat::GetCursor(), arrow) << "the former cursor is back at once";
      }
      // In the case freed after three tries the clock's action has already released the guard;
      // only the case never freed still has it.
      if (c.busy && c.freedAtSleep == 0) ProcessDbWorkGuard().Release();
      EXPECT_EQ(clock.Seen().empty(), !c.busy) << "it waits only while the hold is taken";
      for (plat::HCURSOR shown : clock.Seen()) EXPECT_EQ(shown, wait);
    }
    plat::SetCursor(0);
  });
}

TEST_F(BatchTest, TheNextHoldReloadsWhatAnotherProgramWroteUnderTheLock) {
  LogCapture log;
  Seen seen;
  Run(&seen, [&] {
    // The program holds the administration database open with what it read.
    NX_Status status;
    // Kept until the end of the test, so the database stays open here while the other process
    // writes to it.
    const NX_Ptr<NX_Recordset> held = App().QBCompanyRs(status);
    ASSERT_TRUE(held) << status.Description().c_str();
    { DbWorkHold first(status, "TovaloAdmin", 0); }
    // The first hold may log a reload of its own; clearing the log makes the counts below start
    // from 0.
    log.Clear();
    { DbWorkHold again(status, "TovaloAdmin", 0); }
    EXPECT_EQ(CountLogged(log, kReloaded), 0) << "no other holder came between";

    // The child takes the lock, writes and releases it all within this first function, so the lock
    // is free again once Took returns.
    tovalo::testing::ForkedHolder conduit(
        [] {
          NX_Status childStatus;
          if (!DbLockAcquire(childStatus, "TovaloPalmConduit", false, false)) return false;
          NX_Ptr<NX_Recordset> companies = AP_AdminApp::Instance()->QBCompanyRs(childStatus);
          if (!companies) return false;
          companies->AddNew(childStatus);
          // The 77 put in field 701 is the record id that FindRecId looks for after the reload.
          companies->FieldById(701)->SetI32(77);
          companies->FieldById(708)->SetString("Written elsewhere");
          const bool written = companies->Update(childStatus);
          // The recordset is let go before the lock, so the child's use of the database does not
          // outlast its hold.
          companies = nullptr;
          DbLockRelease();
          return written;
        },
        [] {});
    ASSERT_TRUE(conduit.Took());
    conduit.Release();
    {
      DbWorkHold hold(status, "TovaloAdmin", 0);
      ASSERT_TRUE(hold.Held()) << status.Description().c_str();
      EXPECT_EQ(CountLogged(log, kReloaded), 1);
      NX_Ptr<NX_Recordset> companies = App().QBCompanyRs(status);
      ASSERT_TRUE(companies);
      EXPECT_TRUE(companies->FindRecId(status, 77)) << "the reload shows the other process's record";
    }
    { DbWorkHold next(status, "TovaloAdmin", 0); }
    // Still 1: a reload happens once for each foreign holder, and not again at the next hold when
    // nobody came between.
    EXPECT_EQ(CountLogged(log, kReloaded), 1);

    // A holder that dies holding the lock may have written too.
    tovalo::testing::ForkedHolder dying(
        [] {
          NX_Status childStatus;
          return DbLockAcquire(childStatus, "TovaloPalmConduit", false, false);
        },
        [] {});
    ASSERT_TRUE(dying.Took());
    // Killed without ever calling DbLockRelease, and without having written anything; the lock
    // having been held elsewhere is enough to bring the count from 1 to 2.
    dying.Kill();
    { DbWorkHold afterDeath(status, "TovaloAdmin", 0); }
    EXPECT_EQ(CountLogged(log, kReloaded), 2);
  });
}

}  // namespace
