// Arbitrary bytes as a program file with a resource trailer. A damaged trailer is refused; a
// trailer that is taken yields every resource within the file, and rewriting the file keeps
// every resource.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/os/plat_error.h"
#include "platform/os/plat_resources.h"
#include "testing/fuzz/FuzzFolder.h"
#include "testing/fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tovalo::testing::FuzzFolder folder("resource-trailer");
  const std::string path = folder.File("setup.bin");
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Written anew each time: an update before replaced the file.
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) std::abort();
  if (!input.empty() && std::fwrite(input.data(), 1, input.size(), out) != input.size()) {
    std::abort();
  }
  std::fclose(out);

  plat::ResourceDirectory directory;
  {
    plat::ResourceFile file;
    if (file.Open(path) != plat::kErrorSuccess) std::abort();
    const int32_t error = file.ReadDirectory(directory);
    if (error == plat::kErrorInvalidData) return 0;
    if (error != plat::kErrorSuccess) std::abort();
    if (directory.imageLength > size) std::abort();
    for (const plat::ResourceEntry& entry : directory.entries) {
      if (entry.offset < directory.imageLength || uint64_t{entry.offset} + entry.size > size) {
        std::abort();
      }
      std::string bytes;
      if (file.Load(entry, bytes) != plat::kErrorSuccess || bytes.size() != entry.size) {
        std::abort();
      }
    }
  }

  plat::ResourceUpdate update;
  if (update.Begin(path) != plat::kErrorSuccess) std::abort();
  if (update.Update(119, 175, 0, std::string("http://x\0", 9)) != plat::kErrorSuccess) {
    std::abort();
  }
  if (update.End() != plat::kErrorSuccess) std::abort();
  plat::ResourceFile again;
  plat::ResourceDirectory rewritten;
  if (again.Open(path) != plat::kErrorSuccess || again.ReadDirectory(rewritten) != 0) std::abort();
  if (rewritten.imageLength != directory.imageLength) std::abort();
  if (rewritten.entries.size() < directory.entries.size()) std::abort();
  for (size_t i = 0; i < directory.entries.size(); ++i) {
    if (rewritten.entries[i].type != directory.entries[i].type ||
        rewritten.entries[i].id != directory.entries[i].id) {
      std::abort();
    }
  }
  return 0;
}
