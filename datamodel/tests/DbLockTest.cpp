// The database lock between processes: holds counted within the process, the registry value
// naming the holder, a holder in another process (forked), the conflict box asked on every
// retry, and a holder that dies.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "NX_Common_V1/NX_App.h"
#include "datamodel/DbLock.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_namedlock.h"
#include "platform/win/plat_msgbox.h"
#include "testing/ForkedHolder.h"
#include "testing/LogCapture.h"
#include "testing/MessageBoxScript.h"
#include "testing/TempFolder.h"

#ifdef NX_BUILD_PDA
// The handheld program asks its running main program to quit; here the asks are counted.
namespace {
// The count is shared by the whole process, so a test has to set it to zero before the acquire it
// measures.
int g_quitRequests = 0;
}
// This stands outside the unnamed namespace because it needs external linkage: the lock code's
// call is bound to it when the test is linked.
void AP_AskRunningAppToQuit() {
  ++g_quitRequests;
}
#endif

namespace {

using tovalo::testing::ForkedHolder;
using tovalo::testing::LogCapture;
using tovalo::testing::MessageBoxScript;
using tovalo::testing::TempFolder;

// The box text is compared whole, line breaks included. The asking process appears twice in it and
// the holder three times, so swapped arguments cannot pass unnoticed.
std::string ConflictText(const std::string& process, const std::string& holder) {
  return "Tovalo database lock conflict.\n'" + process +
         "' is trying to gain exclusive access to the database.\n'" + holder +
         "' has already locked the database.\nIn order for '" + process +
         "' to continue you must first close '" + holder +
         "'.\n\nClick YES to retry (after closing '" + holder + "')\nClick NO to abort";
}

// Another process of the machine that takes the database lock under a name and holds it until
// it is told to release it, or killed.
class HolderProcess : public ForkedHolder {
 public:
  // The first callback takes the lock, the second gives it back. The take passes false for
  // waiting, so a lock that is already held makes it fail at once instead of opening a box in the
  // child.
  explicit HolderProcess(const char* name)
      : ForkedHolder(
            [name] {
              NX_Status status;
              // A refusal returns false but leaves the status good, so the status alone would not
              // show that the lock was missed.
              return DbLockAcquire(status, name, false, false) && status.IsGood();
            },
            [] { DbLockRelease(); }) {}
};

// Each test gets a work folder and a device root of its own, so locks and holder names of one test
// do not reach the next. The hold count belongs to the process, not to the fixture, and must be
// back at zero when a test ends.
class DbLockTest : public ::testing::Test {
 protected:
  DbLockTest() {
    plat::SetWorkFolder(m_work.Path());
    plat::SetDeviceRoot(m_device.Path());
  }
  // A failed ASSERT leaves a test early with its holds still counted, so they are released here
  // one by one. This body runs before the members are destroyed, so both folders still exist while
  // the lock is released.
  ~DbLockTest() override {
    while (DbLock().HoldCount() > 0) DbLockRelease();
    plat::SetWorkFolder("");
    plat::SetDeviceRoot("");
  }

  // Reads the recorded name only; it does not tell whether the lock is held. A failed read is
  // reported as a test failure, but the name is still returned.
  static std::string Holder() {
    NX_Status status;
    std::string holder = DbLockReadProcess(status).c_str();
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return holder;
  }

  // Whether another process could take the lock now. The probe takes the platform lock
  // itself: a forked child shares this process's holds.
  bool FreeForAnotherProcess() const {
#ifdef NX_BUILD_PDA
    // The probe must look where the lock code puts its lock: under the device root in the handheld
    // build, in the work folder otherwise. In the wrong folder it would take an unrelated lock and
    // report the real one as free.
    const std::string folder = m_device.Path();
#else
    const std::string folder = m_work.Path();
#endif
    pid_t pid = fork();
    if (pid == 0) {
      plat::NamedLock lock("TovaloSem_Database", folder);
      // The child leaves through _exit, so it runs no exit handlers and does not flush output
      // buffers copied from the parent. Its exit code carries the answer: 0 for taken, 1 for
      // refused.
      _exit(lock.Acquire() ? 0 : 1);
    }
    int status = 0;
    // The failed fork has to be tested first. With a pid of -1, waitpid would wait for any child,
    // for example a HolderProcess that is still holding the lock.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
      ADD_FAILURE() << "probe process failed";
      return false;
    }
    return WEXITSTATUS(status) == 0;
  }

  TempFolder m_work;
  TempFolder m_device;
};

TEST_F(DbLockTest, HoldsAreCountedAndTheLastReleaseWritesNone) {
  EXPECT_EQ(Holder(), "None");
  NX_Status status;
  ASSERT_TRUE(DbLockAcquire(status, "Tovalo Admin Initialize", true, false));
  // The same process asking again adds a hold instead of meeting a conflict with itself: the count
  // goes 1, 2, then 1 after the first release and 0 after the second. Only the step to 0 returns
  // true and gives up the lock.
  ASSERT_TRUE(DbLockAcquire(status, "Tovalo Admin Initialize", false, true));
  EXPECT_TRUE(status.IsGood());
  EXPECT_EQ(DbLock().HoldCount(), 2);
  EXPECT_EQ(Holder(), "Tovalo Admin Initialize");

  EXPECT_FALSE(DbLockRelease());  // one hold remains
  EXPECT_EQ(Holder(), "Tovalo Admin Initialize");
  EXPECT_FALSE(FreeForAnotherProcess());

  EXPECT_TRUE(DbLockRelease());
  EXPECT_EQ(Holder(), "None");
  EXPECT_TRUE(FreeForAnotherProcess());
  EXPECT_FALSE(DbLockRelease());  // nothing held: no change
  EXPECT_EQ(DbLock().HoldCount(), 0);
}

TEST_F(DbLockTest, AHolderElsewhereRefusesAtOnceWithoutWait) {
  HolderProcess holder("TovaloAdmin Batch Process");
  ASSERT_TRUE(holder.Took());
  EXPECT_EQ(Holder(), "TovaloAdmin Batch Process");

  MessageBoxScript noBoxes;
  NX_Status status;
  EXPECT_FALSE(DbLockAcquire(status, "Tovalo Admin DbCheck", false, true));
  // Being refused is an ordinary outcome and not an error, so callers must look at the return
  // value.
  EXPECT_TRUE(status.IsGood());
  EXPECT_EQ(DbLock().HoldCount(), 0);
  // The failed attempt must not write its own name over that of the process that really holds the
  // lock.
  EXPECT_EQ(Holder(), "TovaloAdmin Batch Process");

  holder.Release();
  EXPECT_EQ(Holder(), "None");
  EXPECT_TRUE(DbLockAcquire(status, "Tovalo Admin DbCheck", false, false));
  EXPECT_EQ(Holder(), "Tovalo Admin DbCheck");
}

TEST_F(DbLockTest, TheConflictBoxNamesTheHolderOnEveryRetryUntilTheUserGivesUp) {
  HolderProcess holder("TovaloAdmin Batch Process");
  ASSERT_TRUE(holder.Took());
  const std::string text = ConflictText("Tovalo Admin DbCheck", "TovaloAdmin Batch Process");
  LogCapture log;
  MessageBoxScript script;
  // Two answers of Yes and one of No give three boxes: the first attempt and both retries each end
  // in one, and the No ends the loop. The log gets one line per answer.
  script.Expect("Tovalo Lock Conflict", text, plat::IDYES)
      .Expect("Tovalo Lock Conflict", text, plat::IDYES)
      .Expect("Tovalo Lock Conflict", text, plat::IDNO);

  NX_Status status;
  EXPECT_FALSE(DbLockAcquire(status, "Tovalo Admin DbCheck", true, false));
  EXPECT_TRUE(status.IsGood());
  EXPECT_EQ(DbLock().HoldCount(), 0);
  EXPECT_EQ(Holder(), "TovaloAdmin Batch Process");

  std::vector<plat::MessageBoxCall> calls = script.Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].owner, 0u);
  // The mask 0xF0 cuts out the icon bits of the message box flags, so the button and foreground
  // bits do not disturb the comparison.
  EXPECT_EQ(calls[0].flags & 0xF0, plat::MB_ICONERROR);
  EXPECT_EQ(plat::MessageBoxLayout(calls[0].flags), plat::MB_YESNO);
  EXPECT_NE(calls[0].flags & plat::MB_SETFOREGROUND, 0u);
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{"User decided to retry acquire of DbLock.",
                                      "User decided to retry acquire of DbLock.",
                                      "User decided to ignore sync of Tovalo files."}));
}

TEST_F(DbLockTest, ARetryAfterTheHolderClosedTakesTheLock) {
  HolderProcess holder("Tovalo Admin BarCode Import");
  ASSERT_TRUE(holder.Took());
  std::vector<std::string> texts;
  plat::MessageBoxHandler previous =
      plat::SetMessageBoxHandler([&](const plat::MessageBoxCall& call) {
        texts.push_back(call.text);
        // If the retry failed to take the lock, answering Yes again could loop without end. The No
        // lets the acquire return, and the checks below then report the extra box.
        if (texts.size() > 1) return plat::IDNO;  // the retry should have taken it
        holder.Release();  // the user closes the other program, then answers Yes
        return plat::IDYES;
      });
  NX_Status status;
  const bool taken = DbLockAcquire(status, "TovaloAdmin Batch Process", true, false);
  // The handler refers to local variables of this test, so the previous one is put back before any
  // check can leave the function.
  plat::SetMessageBoxHandler(std::move(previous));

  EXPECT_TRUE(taken);
  EXPECT_TRUE(status.IsGood());
  EXPECT_EQ(texts, std::vector<std::string>{
                       ConflictText("TovaloAdmin Batch Process", "Tovalo Admin BarCode Import")});
  EXPECT_EQ(Holder(), "TovaloAdmin Batch Process");
  EXPECT_EQ(DbLock().HoldCount(), 1);
  EXPECT_FALSE(FreeForAnotherProcess());
}

// A killed process never runs its release callback, so nobody writes "None", while the system
// drops the lock itself. A recorded name is therefore no proof that the lock is held.
TEST_F(DbLockTest, AHolderThatDiedLeavesItsNameButNotTheLock) {
  HolderProcess holder("TovaloAdmin Batch Process");
  ASSERT_TRUE(holder.Took());
  holder.Kill();
  EXPECT_EQ(Holder(), "TovaloAdmin Batch Process");

  MessageBoxScript noBoxes;
  NX_Status status;
  // Waiting is allowed here, so a conflict would have opened a box. The leftover name must not
  // count as one, and the new holder writes over it.
  EXPECT_TRUE(DbLockAcquire(status, "Tovalo Admin Initialize", true, true));
  EXPECT_TRUE(status.IsGood());
  EXPECT_EQ(Holder(), "Tovalo Admin Initialize");
  EXPECT_TRUE(DbLockRelease());
  EXPECT_EQ(Holder(), "None");
}

// A holder that has taken the lock but not yet written its name: the box says so instead of
// naming "None".
TEST_F(DbLockTest, AHolderThatHasNotWrittenItsNameIsNotKnownYet) {
#ifdef NX_BUILD_PDA
  const std::string folder = m_device.Path();
#else
  const std::string folder = m_work.Path();
#endif
  // The pipe sets the order: the parent's read blocks until the child has tried the lock and sent
  // its result.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    // Taking the platform lock directly goes around DbLockAcquire, which is what leaves the lock
    // held with no name recorded.
    plat::NamedLock lock("TovaloSem_Database", folder);
    const char taken = lock.Acquire() ? '1' : '0';
    if (write(ready[1], &taken, 1) != 1) _exit(2);
    // The lock lasts as long as this process does, so the child sleeps until the parent's signal
    // ends it.
    pause();
    _exit(0);
  }
  char taken = 0;
  ASSERT_EQ(read(ready[0], &taken, 1), 1);
  ASSERT_EQ(taken, '1');
  EXPECT_EQ(Holder(), "None");
  {
    MessageBoxScript script;
    script.Expect("Tovalo Lock Conflict",
                  ConflictText("Tovalo Admin DbCheck", kDbLockHolderNotKnown), plat::IDNO);
    NX_Status status;
    EXPECT_FALSE(DbLockAcquire(status, "Tovalo Admin DbCheck", true, false));
    EXPECT_TRUE(status.IsGood());
  }
  kill(child, SIGKILL);
  // Waiting for the killed child makes sure it is gone, and its lock with it, before the fixture
  // removes the folders.
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

// A lock that cannot be made is no conflict with anyone: the failure names the folder and the
// system's error, and no box asks the user to close a holder that does not exist.
TEST_F(DbLockTest, ALockThatCannotBeMadeNamesTheFolderAndTheError) {
  // A plain file stands where the folder should be, so no lock can be made beneath it, whatever
  // rights the test runs with.
  const std::string notAFolder = m_work.WriteFile("plain-file", "");
#ifdef NX_BUILD_PDA
  plat::SetDeviceRoot(notAFolder);
#else
  plat::SetWorkFolder(notAFolder);
#endif
  MessageBoxScript noBoxes;
  NX_Status status;
  // Waiting is on, so if the failure were mistaken for a conflict, this call would ask the user.
  EXPECT_FALSE(DbLockAcquire(status, "Tovalo Demo", true, false));
  EXPECT_EQ(std::string(status.Description().c_str()),
            "Unable to create the database lock in folder '" + notAFolder +
                "' (The system cannot find the path specified.)");
  EXPECT_EQ(DbLock().HoldCount(), 0);
}

TEST_F(DbLockTest, TheOwnerIsReadUnderBothNames) {
  NX_Status status;
  // The name can be written without taking the lock; both read functions must then return the same
  // value.
  ASSERT_TRUE(DbLockWriteProcess(status, "Tovalo"));
  EXPECT_EQ(DbLockReadProcess(status), "Tovalo");
  EXPECT_EQ(DbLockProcessOwner(status), "Tovalo");
  EXPECT_TRUE(status.IsGood());
}

#ifdef NX_BUILD_PDA
TEST_F(DbLockTest, AHandheldHolderIsAskedToQuitOnlyWhenTheOwnerIsRead) {
  struct Case {
    const char* holder;
    bool readOwner;
    int asks;
  };
  // Only the first case meets both conditions, the holder "Tovalo" and a caller that reads the
  // owner. The other two each drop one of them.
  const Case cases[] = {
      {"Tovalo", true, 1},
      {"Tovalo", false, 0},
      {"Tovalo Admin DbCheck", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.holder) + (c.readOwner ? " read" : ""));
    HolderProcess holder(c.holder);
    ASSERT_TRUE(holder.Took());
    g_quitRequests = 0;
    NX_Status status;
    // The acquire is refused even after an ask, because the forked holder keeps the lock through
    // the whole case.
    EXPECT_FALSE(DbLockAcquire(status, "TovaloSync", false, c.readOwner));
    EXPECT_EQ(g_quitRequests, c.asks);
  }
}
#endif

}  // namespace
