// The work guard over the desktop databases with the database lock: held together or not at
// all, given up together, and the lock's holder named in the registry meanwhile.
#include <gtest/gtest.h>

#include "datamodel/DbLock.h"
#include "platform/os/plat_namedlock.h"
#include "sync/DbWorkGuard.h"
#include "sync/tests/desktop/SyncServerTesting.h"

namespace {

using namespace sync_server_testing;

class DbWorkGuardTest : public WorkFolderTest {};

TEST_F(DbWorkGuardTest, TheGuardAndTheLockAreHeldTogetherOrNotAtAll) {
  NX_Status status;
  {
    DbWorkHold hold("TovaloAdmin Sync Server");
    ASSERT_TRUE(hold.Held());
    EXPECT_EQ(ProcessDbWorkGuard().Holder(), "TovaloAdmin Sync Server");
    EXPECT_EQ(DbLockReadProcess(status), "TovaloAdmin Sync Server");
    // Other work of the process waits for the guard.
    EXPECT_FALSE(ProcessDbWorkGuard().TryAcquire("TovaloAdmin Batch Process"));
    DbWorkHold second("TovaloAdmin Batch Process");
    EXPECT_FALSE(second.Held());
  }
  EXPECT_EQ(ProcessDbWorkGuard().Holder(), "");
  EXPECT_EQ(DbLockReadProcess(status), "None");

  // The lock held by another program: the guard is not kept either.
  plat::NamedLock other("TovaloSem_Database");
  ASSERT_TRUE(other.Acquire());
  {
    DbWorkHold hold("TovaloAdmin Sync Server");
    EXPECT_FALSE(hold.Held());
    EXPECT_EQ(ProcessDbWorkGuard().Holder(), "");
  }
  other.Release();
  DbWorkHold hold("TovaloAdmin Sync Server");
  EXPECT_TRUE(hold.Held());
}

}  // namespace
