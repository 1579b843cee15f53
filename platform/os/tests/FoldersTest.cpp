// Where the programs keep their files: the work folder and the device root lie in the user's
// data folder unless the environment names them, wherever a program starts; a folder is
// writable or says why not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"
#include "testing/TempFolder.h"

namespace {

using tovalo::testing::TempFolder;

// Sets (or, with nullopt, removes) environment variables and the current folder for a scope,
// and puts them back with the folders chosen from them.
class ScopedEnvironment {
 public:
  ScopedEnvironment() {
    std::error_code error;
    m_folder = std::filesystem::current_path(error);
  }
  ~ScopedEnvironment() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) Put(it->first, it->second);
    std::error_code error;
    std::filesystem::current_path(m_folder, error);
    plat::SetWorkFolder("");
    plat::SetDeviceRoot("");
  }
  void Set(const std::string& name, std::optional<std::string> value) {
    const char* old = std::getenv(name.c_str());
    m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    Put(name, value);
  }
  void EnterFolder(const std::string& path) {
    std::filesystem::create_directories(path);
    std::filesystem::current_path(path);
    // The folders are chosen again from the environment.
    plat::SetWorkFolder("");
    plat::SetDeviceRoot("");
  }

 private:
  static void Put(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::filesystem::path m_folder;
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(FoldersTest, TheDefaultsLieInTheUsersDataFolderWhereverAProgramStarts) {
  TempFolder temp;
  ScopedEnvironment environment;
  environment.Set("TOVALO_HOME", std::nullopt);
  environment.Set("TOVALO_DEVICE_ROOT", std::nullopt);
  environment.Set("XDG_DATA_HOME", temp.File("data"));
  environment.Set("HOME", temp.File("home"));

  for (const char* start : {"a", "b/c"}) {
    environment.EnterFolder(temp.File(start));
    EXPECT_EQ(plat::WorkFolder(), temp.File("data/tovalo")) << start;
    EXPECT_EQ(plat::DeviceRootPath(), temp.File("data/tovalo-device")) << start;
  }
  struct stat info {};
  ASSERT_EQ(stat(temp.File("data/tovalo").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_FALSE(std::filesystem::exists(temp.File("b/c/tovalo-data")));

  // A data folder that is not absolute is none: the home folder's is taken.
  environment.Set("XDG_DATA_HOME", "data");
  environment.EnterFolder(temp.File("a"));
  EXPECT_EQ(plat::WorkFolder(), temp.File("home/.local/share/tovalo"));

  // The environment's folders win; a relative one is taken from the folder the program starts
  // in and kept as it was when the folder moves on.
  environment.Set("TOVALO_HOME", "work");
  environment.Set("TOVALO_DEVICE_ROOT", temp.File("device"));
  environment.EnterFolder(temp.File("b"));
  EXPECT_EQ(plat::WorkFolder(), temp.File("b/work"));
  EXPECT_EQ(plat::DeviceRoot(), temp.File("device"));
  std::filesystem::current_path(temp.File("a"));
  EXPECT_EQ(plat::WorkFolder(), temp.File("b/work"));
}

TEST(FoldersTest, AFolderIsWritableOrSaysWhyNot) {
  TempFolder temp;
  EXPECT_EQ(plat::CheckWritableFolder(temp.Path()), plat::kErrorSuccess);
  EXPECT_EQ(plat::CheckWritableFolder(temp.File("missing")), plat::kErrorPathNotFound);
  EXPECT_EQ(plat::CheckWritableFolder(temp.WriteFile("file", "x")), plat::kErrorPathNotFound);
  const std::string locked = temp.File("locked");
  ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
  // Root writes into any folder of a writable file system.
  if (geteuid() != 0) {
    EXPECT_EQ(plat::CheckWritableFolder(locked), plat::kErrorAccessDenied);
  }
  chmod(locked.c_str(), 0700);
}

}  // namespace
