/*
 * Checks plat::ResourceFile and plat::ResourceUpdate, which read and replace the resources kept in
 * a trailer behind a program's image. Encode builds such files by hand from the image, the
 * resource bytes, a directory and a footer, and results are compared with its output byte for
 * byte. Reading goes through Open, Find and Load, updating through Begin, Update and End; two
 * helpers run these chains and return the first error. The tests damage trailers, make writes
 * fail, hold locks and leave temporary files behind, and then check that a refused update left the
 * file as it was.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/plat_error.h"
#include "platform/os/plat_resources.h"
#include "testing/FaultyFiles.h"
#include "testing/ForkedHolder.h"
#include "testing/TempFolder.h"

namespace {

using namespace plat;
using tovalo::testing::FaultyFiles;
using tovalo::testing::ForkedHolder;
using tovalo::testing::TempFolder;

// One resource as the tests describe it. Its offset is missing because Encode works that out from
// the image and the resources before it.
struct Resource {
  uint32_t type;
  uint32_t id;
  uint16_t language;
  std::string bytes;
};

void Put32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// Overwrites four bytes in place, so the file keeps its length and the offsets around them stay
// valid. The caller must make sure that at + 3 is still inside the file.
void Set32(std::string& file, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(value >> (8 * i));
}

uint32_t Crc(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A program file written the way the trailer is laid out, independently of the layer.
std::string Encode(const std::string& image, const std::vector<Resource>& resources) {
  // Bytes and directory grow side by side because the directory follows the bytes of all
  // resources. Offsets count from the start of the file: behind the 3002 bytes of Image(), the
  // first sample resource stands at 3002 and, as it has 15 bytes, the second at 3017.
  std::string data;
  std::string directory;
  for (const Resource& resource : resources) {
    Put32(directory, resource.type);
    Put32(directory, resource.id);
    directory.push_back(static_cast<char>(resource.language));
    directory.push_back(static_cast<char>(resource.language >> 8));
    // Two zero bytes fill the half-word after the language, which makes an entry 4 + 4 + 2 + 2 + 4
    // + 4 = 20 bytes long.
    directory.append(2, '\0');
    Put32(directory, static_cast<uint32_t>(image.size() + data.size()));
    Put32(directory, static_cast<uint32_t>(resource.bytes.size()));
    data += resource.bytes;
  }
  std::string footer;
  Put32(footer, static_cast<uint32_t>(image.size()));
  Put32(footer, static_cast<uint32_t>(image.size() + data.size()));
  Put32(footer, static_cast<uint32_t>(resources.size()));
  // The CRC covers the resource bytes and the directory, but neither the image nor the footer. A
  // wrong count or offset in the footer must therefore be found by other checks.
  Put32(footer, Crc(data + directory));
  footer += "TOVRSRC1";
  return image + data + directory + footer;
}

// Puts the footer's CRC right again after a test changed the trailer on purpose.
void Reseal(std::string& file, size_t imageLength) {
  // The footer is four numbers and an eight-character mark, 24 bytes in all, with the CRC at
  // offset 12. After resealing, the checksum no longer gives the change away, and the file must be
  // refused for the changed field itself.
  const size_t footer = file.size() - 24;
  Set32(file, footer + 12, Crc(file.substr(imageLength, footer - imageLength)));
}

std::string Image() {
  std::string image = "MZ";
  // The factor 131 is odd, so 256 steps in a row produce every byte value once, NUL included. An
  // image treated as text would not come through unchanged.
  for (int i = 0; i < 3000; ++i) image.push_back(static_cast<char>((i * 131 + 7) % 256));
  return image;
}

const std::string kAddress = std::string("http://www.vendor.example/", 27);  // with its NUL

// The address stands between two others, so a new length has to move the resource behind it while
// the one before it stays. The last one holds a NUL in the middle, which is why its length of 18
// is given.
std::vector<Resource> SampleResources() {
  return {{3, 1, 1033, "an icon's bytes"},
          {119, 175, 0, kAddress},
          {6, 2, 0, std::string("a table\0of strings", 18)}};
}

struct Found {
  int32_t error;
  std::string bytes;
};

Found ReadResource(const std::string& path, uint32_t type, uint32_t id) {
  ResourceFile file;
  // Each step runs only if the one before it succeeded, so the error is that of the first step
  // that failed.
  Found found{file.Open(path), {}};
  ResourceEntry entry;
  if (found.error == kErrorSuccess) found.error = file.Find(type, id, entry);
  if (found.error == kErrorSuccess) found.error = file.Load(entry, found.bytes);
  return found;
}

int32_t UpdateResource(const std::string& path, uint32_t type, uint32_t id,
                       const std::string& bytes) {
  // Updates go to language 0. After a failed Begin or Update, End isn't called, so the file is not
  // replaced.
  ResourceUpdate update;
  int32_t error = update.Begin(path);
  if (error == kErrorSuccess) error = update.Update(type, id, 0, bytes);
  if (error == kErrorSuccess) error = update.End();
  return error;
}

// Takes a shared lock on the file, as the running setup program does (for ForkedHolder).
bool HoldSharedLock(const std::string& path) {
  // The descriptor stays open because closing it would drop the lock. LOCK_NB makes the call fail
  // at once, rather than wait, when the lock can't be had.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) == 0;
}

std::vector<std::string> FolderNames(const TempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(ResourceTest, UpdatesKeepTheImageTheOtherResourcesAndTheMode) {
  struct Case {
    const char* name;
    std::string address;
  };
  // With its NUL the shorter address has 12 bytes instead of 27, so the last resource moves 15
  // bytes forward and its directory entry has to follow.
  const Case cases[] = {{"longer", "https://reseller.example/a/much/longer/address?x=1"},
                        {"shorter", "http://r.ex"},
                        {"empty", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder.WriteFile("setup.bin", Encode(Image(), SampleResources()));
    // An uncommon mode, so that a replacement created with default rights would show.
    ASSERT_EQ(chmod(path.c_str(), 0751), 0);
    EXPECT_EQ(ReadResource(path, 119, 175).bytes, kAddress);

    // The added NUL means that even the empty address is stored as one byte.
    const std::string written = c.address + std::string(1, '\0');
    ASSERT_EQ(UpdateResource(path, 119, 175, written), kErrorSuccess);
    std::vector<Resource> expected = SampleResources();
    expected[1].bytes = written;
    // The whole file: the image unchanged, the other resources byte-equal and in their order.
    EXPECT_EQ(TempFolder::ReadFile(path), Encode(Image(), expected));
    for (const Resource& resource : expected) {
      const Found found = ReadResource(path, resource.type, resource.id);
      EXPECT_EQ(found.error, kErrorSuccess);
      EXPECT_EQ(found.bytes, resource.bytes);
    }
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0751u);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"setup.bin"});
  }
}

TEST(ResourceTest, AFileWithoutATrailerHasNoResourcesAndGetsOne) {
  TempFolder folder;
  const std::string path = folder.WriteFile("setup.bin", Image());
  EXPECT_EQ(ReadResource(path, 119, 175).error, kErrorResourceTypeNotFound);
  const std::string empty = folder.WriteFile("empty.bin", "");
  EXPECT_EQ(ReadResource(empty, 119, 175).error, kErrorResourceTypeNotFound);

  ASSERT_EQ(UpdateResource(path, 119, 175, kAddress), kErrorSuccess);
  EXPECT_EQ(TempFolder::ReadFile(path), Encode(Image(), {{119, 175, 0, kAddress}}));
  // A known type without the id and an unknown type give different errors.
  EXPECT_EQ(ReadResource(path, 119, 176).error, kErrorResourceNameNotFound);
  EXPECT_EQ(ReadResource(path, 120, 175).error, kErrorResourceTypeNotFound);
}

TEST(ResourceTest, TheFirstEntryOfTypeAndIdIsFoundWhateverItsLanguage) {
  TempFolder folder;
  const std::string path = folder.WriteFile(
      "setup.bin", Encode(Image(), {{119, 175, 1033, "first"}, {119, 175, 0, "second"}}));
  EXPECT_EQ(ReadResource(path, 119, 175).bytes, "first");
  // An update replaces the entry of its own language only.
  ASSERT_EQ(UpdateResource(path, 119, 175, "third"), kErrorSuccess);
  EXPECT_EQ(TempFolder::ReadFile(path),
            Encode(Image(), {{119, 175, 1033, "first"}, {119, 175, 0, "third"}}));
}

TEST(ResourceTest, DamagedTrailersAreRefusedWhole) {
  const std::string image = Image();
  const std::string sample = Encode(image, SampleResources());
  // Positions inside the sample: three entries of 20 bytes stand before the 24-byte footer, and
  // the address is the second of them. Within an entry the unused half-word is at 10, the offset
  // at 12 and the size at 16.
  const size_t footer = sample.size() - 24;
  const size_t directory = footer - 3 * 20;
  const size_t addressEntry = directory + 20;
  struct Case {
    const char* name;
    std::string file;
  };
  std::vector<Case> cases;
  // Pass true to reseal when the change lies in what the CRC covers and another check is meant to
  // find it. Changes to the footer alone don't need it.
  auto add = [&](const char* name, auto change, bool reseal) {
    std::string file = sample;
    change(file);
    if (reseal) Reseal(file, image.size());
    cases.push_back({name, file});
  };
  add("another version", [&](std::string& f) { f[f.size() - 1] = '9'; }, false);
  add("wrong CRC", [&](std::string& f) { Set32(f, footer + 12, Crc(f) ^ 1); }, false);
  add("resource byte changed", [&](std::string& f) { f[image.size() + 3] ^= 0x20; }, false);
  add("range past the end", [&](std::string& f) { Set32(f, addressEntry + 16, 0x7fffffff); },
      true);
  // The address keeps its 27 bytes but starts 4 before the directory, so it would reach 23 bytes
  // into it.
  add("range into the directory", [&](std::string& f) { Set32(f, addressEntry + 12, directory - 4); },
      true);
  add("range into the image", [&](std::string& f) { Set32(f, addressEntry + 12, 10); }, true);
  // In 32 bits 0xfffffff0 + 0x20 is 0x10, an end that looks small enough. The range check has to
  // hold without relying on that sum.
  add("offset and size wrapping", [&](std::string& f) {
        Set32(f, addressEntry + 12, 0xfffffff0);
        Set32(f, addressEntry + 16, 0x20);
      }, true);
  add("huge count", [&](std::string& f) { Set32(f, footer + 8, 0xffffffff); }, false);
  // Two entries take 40 of the directory's 60 bytes, and the 20 left over before the footer must
  // not be ignored.
  add("count one short", [&](std::string& f) { Set32(f, footer + 8, 2); }, false);
  add("directory before the image's end", [&](std::string& f) { Set32(f, footer + 4, 8); }, false);
  add("image length past the directory", [&](std::string& f) {
        Set32(f, footer, static_cast<uint32_t>(directory + 1));
      }, true);
  add("unused half-word set", [&](std::string& f) { f[addressEntry + 10] = 1; }, true);
  cases.push_back({"a footer only in part", "TOVRSRC1"});
  // Image length, directory offset and count are all zero and the stored CRC is 1, but the CRC-32
  // of no bytes is 0.
  cases.push_back({"an empty trailer with a CRC", std::string(12, '\0') + "\x01" +
                                                    std::string(3, '\0') + "TOVRSRC1"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder.WriteFile("setup.bin", c.file);
    EXPECT_EQ(ReadResource(path, 119, 175).error, kErrorInvalidData);
    // The sample has no resource of type 1, yet the answer is still "invalid data": the trailer is
    // checked before anything is searched.
    EXPECT_EQ(ReadResource(path, 1, 1).error, kErrorInvalidData);
    EXPECT_EQ(UpdateResource(path, 119, 175, kAddress), kErrorInvalidData);
    EXPECT_EQ(TempFolder::ReadFile(path), c.file);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"setup.bin"});
  }
}

TEST(ResourceTest, EveryCutAndEveryChangedTrailerByteIsRefused) {
  // A short image keeps the loops small: 8 bytes of image, 60 of resources, 60 of directory and 24
  // of footer make 152 cuts, beginning with the empty file.
  const std::string image = "MZ image";
  const std::string sample = Encode(image, SampleResources());
  TempFolder folder;
  const std::string path = folder.File("setup.bin");
  for (size_t cut = 0; cut < sample.size(); ++cut) {
    folder.WriteFile("setup.bin", sample.substr(0, cut));
    const int32_t error = ReadResource(path, 119, 175).error;
    // A cut leaves either no trailer or a damaged one.
    EXPECT_TRUE(error == kErrorResourceTypeNotFound || error == kErrorInvalidData) << cut;
  }
  // Starts behind the image because the CRC doesn't cover it, so a changed image byte would go
  // unnoticed. A change in the mark may also make the file count as one without a trailer.
  for (size_t at = image.size(); at < sample.size(); ++at) {
    std::string file = sample;
    file[at] = static_cast<char>(file[at] ^ 0x41);
    folder.WriteFile("setup.bin", file);
    const int32_t error = ReadResource(path, 119, 175).error;
    EXPECT_TRUE(error == kErrorResourceTypeNotFound || error == kErrorInvalidData) << at;
  }
}

TEST(ResourceTest, AFailedRewriteLeavesTheFileAsItWas) {
  TempFolder folder;
  const std::string original = Encode(Image(), SampleResources());
  const std::string path = folder.WriteFile("setup.bin", original);
  // One undisturbed update is counted first; the loop then makes each of its writes fail in turn.
  // The original has to be put back in between, so that every run starts from the same file.
  int writes = 0;
  {
    FaultyFiles counting("setup.bin");
    ASSERT_EQ(UpdateResource(path, 119, 175, "http://x/"), kErrorSuccess);
    writes = counting.Writes();
  }
  ASSERT_GT(writes, 0);
  folder.WriteFile("setup.bin", original);
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE(n);
    FaultyFiles faults("setup.bin");
    faults.FailWrite(n);
    EXPECT_EQ(UpdateResource(path, 119, 175, "http://x/"), kErrorDiskFull);
    EXPECT_EQ(TempFolder::ReadFile(path), original);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"setup.bin"});
  }
  FaultyFiles faults("setup.bin");
  // Here the writes succeed and the sync fails. The old file must still be in place, so the
  // replacement may happen only after the sync went through.
  faults.FailSyncs(true);
  EXPECT_EQ(UpdateResource(path, 119, 175, "http://x/"), kErrorIoDevice);
  EXPECT_EQ(TempFolder::ReadFile(path), original);
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"setup.bin"});
}

TEST(ResourceTest, ALockHeldElsewhereRefusesTheUpdate) {
  TempFolder folder;
  const std::string original = Encode(Image(), SampleResources());
  const std::string path = folder.WriteFile("setup.bin", original);
  {
    // A shared lock is enough to refuse the update, so the update has to ask for an exclusive one.
    ForkedHolder holder([&] { return HoldSharedLock(path); }, [] {});
    ASSERT_TRUE(holder.Took());
    EXPECT_EQ(UpdateResource(path, 119, 175, "http://x/"), kErrorSharingViolation);
    // Reading needs no lock.
    EXPECT_EQ(ReadResource(path, 119, 175).bytes, kAddress);
  }
  // Two updates at once: the second is refused, the first goes through.
  ResourceUpdate first;
  // Both updates run in one process. They still exclude each other, because flock ties a lock to
  // the open file and not to the process.
  ASSERT_EQ(first.Begin(path), kErrorSuccess);
  ASSERT_EQ(first.Update(119, 175, 0, "first"), kErrorSuccess);
  EXPECT_EQ(UpdateResource(path, 119, 175, "second"), kErrorSharingViolation);
  ASSERT_EQ(first.End(), kErrorSuccess);
  EXPECT_EQ(ReadResource(path, 119, 175).bytes, "first");
  // The lock ends with the update.
  EXPECT_EQ(UpdateResource(path, 119, 175, "third"), kErrorSuccess);
}

// A file its owner may not write is refused by its mode bits, whoever runs the update (root
// passes every access check): the file keeps its bytes and its mode.
TEST(ResourceTest, AFileItsOwnerMayNotWriteIsRefused) {
  TempFolder folder;
  const std::string original = Encode(Image(), SampleResources());
  const std::string path = folder.WriteFile("setup.bin", original);
  // None of these modes has the owner's write bit, 0200.
  for (const mode_t mode : {0444, 0555, 0044}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    EXPECT_EQ(UpdateResource(path, 119, 175, "http://x/"), kErrorAccessDenied);
    EXPECT_EQ(TempFolder::ReadFile(path), original);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"setup.bin"});
  }
  // With the write bit back the same update succeeds, so the mode alone was the reason for the
  // refusals.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  EXPECT_EQ(UpdateResource(path, 119, 175, "http://x/"), kErrorSuccess);
}

// What a rewrite stopped midway left beside the file goes with the next update, once that update
// holds the file's lock; while another holds it, nothing is removed. Names that only resemble a
// replacement's stay.
TEST(ResourceTest, AnUpdateRemovesTheTemporaryFilesOfAStoppedRewrite) {
  TempFolder folder;
  const std::string path = folder.WriteFile("setup.bin", Encode(Image(), SampleResources()));
  // A replacement's name is the file's own name, ".tmp." and exactly six characters. The names
  // that must stay have five or seven characters there, or belong to another file.
  const std::vector<std::string> stale = {"setup.bin.tmp.a1B2c3", "setup.bin.tmp.XXXXXX"};
  const std::vector<std::string> others = {"setup.bin.tmp.short", "other.bin.tmp.a1B2c3",
                                           "setup.bin.tmp.a1B2c3d"};
  for (const std::string& name : stale) folder.WriteFile(name, "half a setup program");
  for (const std::string& name : others) folder.WriteFile(name, "not ours");
  std::vector<std::string> all = stale;
  all.insert(all.end(), others.begin(), others.end());
  all.push_back("setup.bin");
  std::sort(all.begin(), all.end());
  const auto names = [&folder] {
    std::vector<std::string> found = FolderNames(folder);
    std::sort(found.begin(), found.end());
    return found;
  };
  {
    // Cleaning up without the lock could delete the temporary file of a rewrite that is still
    // running.
    ForkedHolder holder([&] { return HoldSharedLock(path); }, [] {});
    ASSERT_TRUE(holder.Took());
    EXPECT_EQ(UpdateResource(path, 119, 175, "http://x/"), kErrorSharingViolation);
    EXPECT_EQ(names(), all);
  }
  EXPECT_EQ(UpdateResource(path, 119, 175, "http://x/"), kErrorSuccess);
  std::vector<std::string> left = others;
  left.push_back("setup.bin");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(names(), left);
}

TEST(ResourceTest, WhatStandsAtThePathMustBeAFileOfItsOwn) {
  TempFolder folder;
  const std::string target = folder.WriteFile("elsewhere.bin", Encode(Image(), SampleResources()));
  const std::string link = folder.File("setup.bin");
  // Replacing by name would put a plain file where the link is and leave its target with the old
  // resources. The update is refused instead, and both link and target stay as they are.
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(UpdateResource(link, 119, 175, "http://x/"), kErrorCantResolveFilename);
  EXPECT_EQ(TempFolder::ReadFile(target), Encode(Image(), SampleResources()));
  EXPECT_TRUE(std::filesystem::is_symlink(link));

  std::filesystem::create_directory(folder.File("a-folder"));
  EXPECT_EQ(UpdateResource(folder.File("a-folder"), 119, 175, "x"), kErrorAccessDenied);
  EXPECT_EQ(ReadResource(folder.File("a-folder"), 119, 175).error, kErrorAccessDenied);
  EXPECT_EQ(UpdateResource(folder.File("missing"), 119, 175, "x"), kErrorFileNotFound);
  EXPECT_EQ(ReadResource(folder.File("missing"), 119, 175).error, kErrorFileNotFound);
  // Neither the update nor the read may create the file it failed to find.
  EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));
}

TEST(ResourceTest, TheRewriteReplacesTheFileInOneStep) {
  TempFolder folder;
  const std::string path = folder.WriteFile("setup.bin", Encode(Image(), SampleResources()));
  // A reader that opened the file before keeps the old file whole.
  ResourceFile reader;
  ASSERT_EQ(reader.Open(path), kErrorSuccess);
  ASSERT_EQ(UpdateResource(path, 119, 175, "http://new.example/"), kErrorSuccess);
  ResourceEntry entry;
  std::string bytes;
  // Find and Load run after the update on purpose: the reader goes on using the file it opened,
  // although the path now leads to another one.
  ASSERT_EQ(reader.Find(119, 175, entry), kErrorSuccess);
  ASSERT_EQ(reader.Load(entry, bytes), kErrorSuccess);
  EXPECT_EQ(bytes, kAddress);
  EXPECT_EQ(ReadResource(path, 119, 175).bytes, "http://new.example/");
}

TEST(ResourceTest, AFileCutAfterItsTrailerWasReadGivesAShortLoad) {
  TempFolder folder;
  const std::string path = folder.WriteFile("setup.bin", Encode(Image(), SampleResources()));
  ResourceFile file;
  ASSERT_EQ(file.Open(path), kErrorSuccess);
  ResourceEntry entry;
  ASSERT_EQ(file.Find(119, 175, entry), kErrorSuccess);
  // Unlike an update, this shortens the very file the reader has open, leaving 3 of the address's
  // 27 bytes.
  ASSERT_EQ(truncate(path.c_str(), entry.offset + 3), 0);
  // Filled beforehand to show that a short load clears the output and doesn't hand back the three
  // bytes it could read.
  std::string bytes = "stale";
  EXPECT_EQ(file.Load(entry, bytes), kErrorHandleEof);
  EXPECT_TRUE(bytes.empty());
}

}  // namespace
