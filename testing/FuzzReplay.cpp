/*
 * Collects the files below a corpus folder and hands the content of each to the entry in turn.
 */
#include "testing/FuzzReplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "testing/TempFolder.h"

namespace tovalo::testing {

int ReplayCorpus(const std::string& folder, FuzzEntry entry) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty loop instead of an
  // exception, and the check below reports it.
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder, error)) {
    if (item.is_regular_file()) files.push_back(item.path());
  }
  // Directory iteration has no specified order; sorting makes replays repeatable.
  std::sort(files.begin(), files.end());
  EXPECT_FALSE(files.empty()) << "no corpus files in " << folder;
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    std::string content = TempFolder::ReadFile(file.string());
    std::unique_ptr<uint8_t[]> exact(new uint8_t[content.size() + 1]);
    std::copy(content.begin(), content.end(), exact.get());
    entry(exact.get(), content.size());
  }
  return static_cast<int>(files.size());
}

}  // namespace tovalo::testing
