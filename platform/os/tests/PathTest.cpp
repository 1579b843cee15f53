/*
 * Checks how plat::NativePath turns device and desktop paths into host paths, or refuses them with
 * an error number and an empty result. The fixture builds a small tree in a temporary folder and
 * makes parts of it the device root and drive C. Both roots are kept by plat outside the fixture,
 * so TearDown must reset them for the tests that follow. Expected paths are compared as full
 * strings, so the spelling of names found on disk counts.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_path.h"
#include "testing/TempFolder.h"

namespace {

using plat::PathSpace;
using tovalo::testing::TempFolder;

class NativePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(m_temp.File("device/program files/TOVALO"));
    std::filesystem::create_directories(m_temp.File("c/data"));
    // Dup and dup must be two folders, so the temporary folder has to lie on a file system that
    // tells case apart.
    std::filesystem::create_directories(m_temp.File("c/Dup"));
    std::filesystem::create_directories(m_temp.File("c/dup"));
    m_temp.WriteFile("c/data/x.mrx", "");
    plat::SetDeviceRoot(m_temp.File("device"));
    plat::SetDriveRoot('C', m_temp.File("c"));
  }
  void TearDown() override {
    plat::SetDeviceRoot("");
    plat::SetDriveRoot('C', "");
  }

  TempFolder m_temp;
};

TEST_F(NativePathTest, MapsRootsAndMatchesExistingNamesWithoutCase) {
  // Parts found on disk take the spelling they have there, and the rest keep the given one: New
  // and Name.txt come back unchanged below TOVALO. In the fourth row "a" is dropped by "..", and
  // "." and the empty part vanish, which leaves b/c.
  struct Case {
    PathSpace space;
    const char* path;
    const char* expected;  // below the temporary folder
  } cases[] = {
      {PathSpace::kDevice, "\\Tovalo.mrx", "device/Tovalo.mrx"},
      {PathSpace::kDevice, "\\Program Files\\Tovalo\\Tovalo.log",
       "device/program files/TOVALO/Tovalo.log"},
      {PathSpace::kDevice, "/PROGRAM FILES/tovalo/New/Name.txt",
       "device/program files/TOVALO/New/Name.txt"},
      {PathSpace::kDevice, "\\a\\..\\b\\.\\\\c", "device/b/c"},
      {PathSpace::kDevice, "relative\\x", "device/relative/x"},
      {PathSpace::kDevice, "C:\\DATA\\X.MRX", "c/data/x.mrx"},
      {PathSpace::kDesktop, "c:\\Data\\x.MRX", "c/data/x.mrx"},
      {PathSpace::kDesktop, "C:\\data\\X.mrx", "c/data/x.mrx"},  // the folder as spelled
      {PathSpace::kDesktop, "C:\\dup\\..\\data\\x.mrx", "c/data/x.mrx"},
      {PathSpace::kDesktop, "C:data\\new.mrx", "c/data/new.mrx"},
      {PathSpace::kDesktop, "C:\\", "c"},
      {PathSpace::kDesktop, "C:\\DUP\\f", "c/Dup/f"},  // the first in byte order
      {PathSpace::kDesktop, "C:\\dup\\f", "c/dup/f"},  // the exact spelling when it exists
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string native;
    ASSERT_EQ(plat::NativePath(c.path, c.space, native), plat::kErrorSuccess);
    EXPECT_EQ(native, m_temp.File(c.expected));
  }

  // A host path on the desktop, with both separators.
  std::string native;
  ASSERT_EQ(plat::NativePath(m_temp.File("C\\.\\DATA//x.mrx"), PathSpace::kDesktop, native), 0);
  EXPECT_EQ(native, m_temp.File("c/data/x.mrx"));

  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(plat::NativePath("sub\\file.txt", PathSpace::kDesktop, native), 0);
  EXPECT_EQ(native, std::string(cwd) + "/sub/file.txt");
}

TEST_F(NativePathTest, RefusesEscapesUnknownDrivesAndNetworkPaths) {
  // A path may not climb above its root: the second row goes down one level and up two. An unknown
  // drive letter is a missing path, and two leading separators of either kind mean a network path.
  struct Case {
    PathSpace space;
    const char* path;
    int32_t error;
  } cases[] = {
      {PathSpace::kDevice, "\\..\\etc\\passwd", plat::kErrorAccessDenied},
      {PathSpace::kDevice, "\\a\\..\\..\\x", plat::kErrorAccessDenied},
      {PathSpace::kDevice, "..", plat::kErrorAccessDenied},
      {PathSpace::kDesktop, "C:\\data\\..\\..\\x", plat::kErrorAccessDenied},
      {PathSpace::kDesktop, "..\\x", plat::kErrorAccessDenied},
      {PathSpace::kDesktop, "Q:\\x", plat::kErrorPathNotFound},
      {PathSpace::kDevice, "Q:\\x", plat::kErrorPathNotFound},
      {PathSpace::kDesktop, "\\\\server\\share\\x", plat::kErrorBadNetPath},
      {PathSpace::kDevice, "//server/share", plat::kErrorBadNetPath},
      {PathSpace::kDesktop, "", plat::kErrorPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The old value shows that a refusal clears the result, so a caller cannot go on with an
    // earlier path.
    std::string native = "stale";
    EXPECT_EQ(plat::NativePath(c.path, c.space, native), c.error);
    EXPECT_TRUE(native.empty());
  }
}

TEST_F(NativePathTest, DriveRootsComeFromTheEnvironmentUnlessSet) {
  setenv("TOVALO_DRIVE_D", m_temp.File("c").c_str(), 1);
  std::string native;
  EXPECT_EQ(plat::NativePath("d:\\Data", PathSpace::kDesktop, native), 0);
  EXPECT_EQ(native, m_temp.File("c/data"));
  // A root set by the program wins over the environment, and the drive letter's case makes no
  // difference.
  plat::SetDriveRoot('d', m_temp.File("device"));
  EXPECT_EQ(plat::NativePath("D:\\x", PathSpace::kDesktop, native), 0);
  EXPECT_EQ(native, m_temp.File("device/x"));
  plat::SetDriveRoot('D', "");
  unsetenv("TOVALO_DRIVE_D");
  EXPECT_EQ(plat::NativePath("D:\\x", PathSpace::kDesktop, native), plat::kErrorPathNotFound);
}

}  // namespace
