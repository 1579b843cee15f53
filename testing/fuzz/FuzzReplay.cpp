// Runs every file of a fuzz target's committed corpus through the target as a test, so the
// corpus guards against regressions in every build, with or without a fuzzing compiler.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "testing/fuzz/FuzzTarget.h"

namespace {

TEST(FuzzReplay, EveryCorpusFileRunsCleanly) {
  const std::filesystem::path corpus(TOVALO_FUZZ_CORPUS);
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
