/*
 * Checks that a NamedLock, known by a name and a folder, shuts out other processes and other
 * objects, and that it is freed by its last release, by destruction and by the death of its
 * holder. FreeForAnotherProcess does the probing: it forks a child that tries the lock and answers
 * through its exit status. The tests share one lock name, and a temporary folder of their own
 * keeps them apart.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_namedlock.h"
#include "testing/TempFolder.h"

namespace {

using plat::NamedLock;
using tovalo::testing::TempFolder;

const char* const kName = "TovaloSem_Database";

// Whether another process can take the lock now (it takes and frees it at once).
bool FreeForAnotherProcess(const std::string& folder) {
  pid_t pid = fork();
  if (pid == 0) {
    NamedLock lock(kName, folder);
    // _exit skips the exit handlers and buffered output the child inherited from the test process.
    // Status 0 means the lock was free, and it is free again once the child is gone.
    _exit(lock.Acquire() ? 0 : 1);
  }
  int status = 0;
  // The failure is recorded as well as returned, because a bare false would satisfy the tests that
  // expect the lock to be taken.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    ADD_FAILURE() << "probe process failed";
    return false;
  }
  return WEXITSTATUS(status) == 0;
}

TEST(NamedLockTest, HoldsAreCountedWithinTheProcess) {
  TempFolder folder;
  NamedLock lock(kName, folder.Path());
  ASSERT_TRUE(lock.Acquire());
  ASSERT_TRUE(lock.Acquire());
  EXPECT_EQ(lock.HoldCount(), 2);
  EXPECT_FALSE(FreeForAnotherProcess(folder.Path()));

  EXPECT_FALSE(lock.Release());  // one hold remains
  EXPECT_FALSE(FreeForAnotherProcess(folder.Path()));
  EXPECT_TRUE(lock.Release());  // the last hold: free
  EXPECT_TRUE(FreeForAnotherProcess(folder.Path()));
  EXPECT_FALSE(lock.Release());  // nothing held
  EXPECT_EQ(lock.HoldCount(), 0);

  ASSERT_TRUE(lock.Acquire());  // and it can be taken again
  EXPECT_FALSE(FreeForAnotherProcess(folder.Path()));
}

TEST(NamedLockTest, AHolderThatDiesFreesTheLock) {
  TempFolder folder;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    NamedLock lock(kName, folder.Path());
    char taken = lock.Acquire() ? '1' : '0';
    if (write(ready[1], &taken, 1) != 1) _exit(2);
    pause();  // holds the lock until it is killed
    _exit(0);
  }
  // With the parent's write end closed, a child that dies before writing makes the read return 0
  // instead of blocking for good.
  close(ready[1]);
  char taken = 0;
  ASSERT_EQ(read(ready[0], &taken, 1), 1);
  close(ready[0]);
  ASSERT_EQ(taken, '1');

  NamedLock lock(kName, folder.Path());
  int32_t error = 0;
  EXPECT_FALSE(lock.Acquire(&error));
  EXPECT_EQ(error, plat::kErrorAlreadyExists);
  EXPECT_EQ(lock.HoldCount(), 0);

  kill(holder, SIGKILL);
  int status = 0;
  // kill only sends the signal; waiting for the child makes sure it has ended before the lock is
  // tried again.
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(lock.Acquire(&error));
  EXPECT_EQ(error, plat::kErrorSuccess);
  EXPECT_TRUE(lock.Release());
}

// A hold belongs to one object, not to the process.
TEST(NamedLockTest, TwoObjectsOfOneNameExcludeEachOther) {
  TempFolder folder;
  NamedLock first(kName, folder.Path());
  NamedLock second(kName, folder.Path());
  ASSERT_TRUE(first.Acquire());
  EXPECT_FALSE(second.Acquire());
  EXPECT_TRUE(first.Release());
  EXPECT_TRUE(second.Acquire());
}

TEST(NamedLockTest, LockFileLiesInTheWorkFolderByDefault) {
  TempFolder folder;
  plat::SetWorkFolder(folder.Path());
  {
    NamedLock lock(kName);
    ASSERT_TRUE(lock.Acquire());
    EXPECT_FALSE(FreeForAnotherProcess(folder.Path()));
  }  // destroying a held lock frees it
  EXPECT_TRUE(FreeForAnotherProcess(folder.Path()));
  plat::SetWorkFolder("");
}

TEST(NamedLockTest, BadNamesAndFoldersAreRefused) {
  TempFolder folder;
  struct Case {
    std::string name;
    std::string folder;
    int32_t error;
  } cases[] = {
      {"", folder.Path(), plat::kErrorInvalidName},
      {"..", folder.Path(), plat::kErrorInvalidName},
      {"a/b", folder.Path(), plat::kErrorInvalidName},
      {kName, folder.File("missing"), plat::kErrorPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " in " + c.folder);
    NamedLock lock(c.name, c.folder);
    int32_t error = 0;
    EXPECT_FALSE(lock.Acquire(&error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(lock.HoldCount(), 0);
  }
}

}  // namespace
