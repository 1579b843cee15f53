// The main of the test programs: Google Test's, run under the defaults every test expects.
//
// Database changes are not flushed to the disk here: a test's files need not outlive a power
// loss, and waiting for the disk at every change would make the suite slow. Everything else
// about a change (its journal, its order of writes, its rollback) is the same; the tests of the
// flushes turn them on for their own scope.
//
// The programs keep their files in the user's data folder unless the environment names other
// folders; a test program that names none keeps them, and those of the programs it starts, in
// the folder it runs in (a folder of the build tree), never among the user's own files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "NX_Common_V1/NX_DbFile.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  if (!error) {
    setenv("TOVALO_HOME", (here / "tovalo-data").c_str(), 0);
    setenv("TOVALO_DEVICE_ROOT", (here / "tovalo-device").c_str(), 0);
  }
  NX_DbFile::SetFlushToDisk(false);
  return RUN_ALL_TESTS();
}
