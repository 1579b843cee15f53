// Replays the committed corpus of one fuzz target (TOVALO_FUZZ_CORPUS) as a normal test: every
// input must run through the target without a crash or a sanitizer report.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(FuzzReplay, CorpusRunsClean) {
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TOVALO_FUZZ_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++inputs;
  }
  EXPECT_GT(inputs, 0) << "no corpus in " << TOVALO_FUZZ_CORPUS;
}
