// Setup programs for the vendor address tool's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/TempFolder.h"

namespace vendor_url_test {

struct TestResource {
  uint32_t type;
  uint32_t id;
  std::string bytes;
};

// A program image followed by a trailer holding the resources (language 0).
std::string EncodeSetup(const std::vector<TestResource>& resources);
// The same file with its CRC broken.
std::string Damaged(std::string file);
// "setup.exe" in the folder: an image, the address resource with these bytes and two others.
std::string MakeSetup(const tovalo::testing::TempFolder& folder, const std::string& addressBytes);
// The bytes of resource 119/175; empty when it cannot be read.
std::string ReadAddressBytes(const std::string& path);

// What a test compares to see that a file was not touched.
struct FileState {
  std::string bytes;
  int64_t modifiedNanos = 0;
  uint64_t inode = 0;
  bool operator==(const FileState&) const = default;
};
FileState StateOf(const std::string& path);

// Takes a shared lock on the file, as the running setup program does (for ForkedHolder).
bool LockFile(const std::string& path);

}  // namespace vendor_url_test
