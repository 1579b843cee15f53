// Runs every file of a fuzz target's committed corpus through the target as a test, so the
// corpus guards against regressions in every build, with or without a fuzzing compiler.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "testing/fuzz/FuzzTarget.h"

// The folder of the committed corpus, defined by each replay program (cmake/TovaloTargets.cmake).
extern const char kFuzzReplayCorpus[];

namespace {

// The programs' folders default to the user's data folder; a replay keeps what a target makes
// in the folder it runs in (a folder of the build tree), as testing/TestMain.cpp does for the
// other test programs.
class BuildTreeFolders : public ::testing::Environment {
 public:
  void SetUp() override {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    if (error) return;
    setenv("TOVALO_HOME", (here / "tovalo-data").c_str(), 0);
    setenv("TOVALO_DEVICE_ROOT", (here / "tovalo-device").c_str(), 0);
  }
};

[[maybe_unused]] ::testing::Environment* const g_buildTreeFolders =
    ::testing::AddGlobalTestEnvironment(new BuildTreeFolders);

TEST(FuzzReplay, EveryCorpusFileRunsCleanly) {
  const std::filesystem::path corpus(kFuzzReplayCorpus);
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
    ++files;
  }
  EXPECT_GT(files, 0) << "the corpus is empty";
}

}  // namespace
