// The main of the test programs: Google Test's, run under the defaults every test expects.
//
// Database changes are not flushed to the disk here: a test's files need not outlive a power
// loss, and waiting for the disk at every change would make the suite slow. Everything else
// about a change (its journal, its order of writes, its rollback) is the same; the tests of the
// flushes turn them on for their own scope.
#include <gtest/gtest.h>

#include "NX_Common_V1/NX_DbFile.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  NX_DbFile::SetFlushToDisk(false);
  return RUN_ALL_TESTS();
}
