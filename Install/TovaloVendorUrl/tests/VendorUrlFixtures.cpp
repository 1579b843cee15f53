/*
 * Builds small setup programs and reads back what the tool left in them. A file is laid out as
 * image, resource bytes, directory and footer; EncodeSetup makes it in memory, MakeSetup stores
 * one with three resources, and Damaged spoils its checksum. StateOf and LockFile serve the tests
 * that expect a file to stay untouched.
 */
#include "Install/TovaloVendorUrl/tests/VendorUrlFixtures.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "platform/os/plat_resources.h"

namespace vendor_url_test {

namespace {

// Lowest byte first, whatever the machine's own order: 119 becomes 77 00 00 00 in hexadecimal.
void Put32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

const char kImage[] = "MZ\x90 a setup program's image";

}  // namespace

std::string EncodeSetup(const std::vector<TestResource>& resources) {
  const std::string image(kImage);
  std::string data;
  std::string directory;
  for (const TestResource& resource : resources) {
    Put32(directory, resource.type);
    Put32(directory, resource.id);
    Put32(directory, 0);  // language 0 and the unused half-word
    // Offsets count from the start of the file. In MakeSetup the first resource has 7 bytes, so
    // the second starts at the image's size plus 7.
    Put32(directory, static_cast<uint32_t>(image.size() + data.size()));
    Put32(directory, static_cast<uint32_t>(resource.bytes.size()));
    data += resource.bytes;
  }
  // The checksum covers the resource bytes and the directory, not the image or the footer.
  const std::string covered = data + directory;
  std::string footer;
  Put32(footer, static_cast<uint32_t>(image.size()));
  Put32(footer, static_cast<uint32_t>(image.size() + data.size()));
  Put32(footer, static_cast<uint32_t>(resources.size()));
  Put32(footer, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(covered.data()),
                                            static_cast<uInt>(covered.size()))));
  footer += "TOVRSRC1";
  return image + covered + footer;
}

std::string Damaged(std::string file) {
  // The file ends with the 4 bytes of the CRC and the 8 of the closing mark, so 12 from the end is
  // the CRC's first byte. Flipping one bit is enough for a mismatch.
  file[file.size() - 12] = static_cast<char>(file[file.size() - 12] ^ 1);
  return file;
}

std::string MakeSetup(const tovalo::testing::TempFolder& folder,
                      const std::string& addressBytes) {
  // The address lies between two other resources. The length 9 keeps the NUL inside the last one,
  // which a plain literal would cut off there.
  return folder.WriteFile("setup.exe", EncodeSetup({{3, 1, "an icon"},
                                                    {119, 175, addressBytes},
                                                    {6, 2, std::string("strings\0x", 9)}}));
}

std::string ReadAddressBytes(const std::string& path) {
  plat::ResourceFile file;
  plat::ResourceEntry entry;
  std::string bytes;
  if (file.Open(path) || file.Find(119, 175, entry) || file.Load(entry, bytes)) return {};
  return bytes;
}

FileState StateOf(const std::string& path) {
  FileState state;
  state.bytes = tovalo::testing::TempFolder::ReadFile(path);
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    // Time and inode show a rewrite even when the bytes come out the same.
    state.modifiedNanos = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
    state.inode = info.st_ino;
  }
  return state;
}

bool LockFile(const std::string& path) {
  // The descriptor stays open on return, because closing it would give up the lock. LOCK_NB makes
  // a conflicting lock answer false instead of waiting.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) == 0;
}

}  // namespace vendor_url_test
