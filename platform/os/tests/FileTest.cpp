/*
 * Exercises plat's file, folder and module calls on real files, checking the exact error number as
 * well as what is left on disk. A test sets up its files through TempFolder, acts through plat,
 * and reads the outcome back through TempFolder, stat or std::filesystem. FaultyFiles, given part
 * of a path, counts or records syncs and makes writes or syncs fail. The device root, module path,
 * umask and descriptor limit belong to the whole process, so the tests that change them set them
 * again before they end.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <exception>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_module.h"
#include "testing/FaultyFiles.h"
#include "testing/TempFolder.h"

namespace {

using plat::PathSpace;
using tovalo::testing::TempFolder;

constexpr PathSpace kDesktop = PathSpace::kDesktop;

// A file is held as long as some File has it open, and the hold goes with the file rather than
// with the spelling used to open it. While it lasts, deleting, moving and overwriting fail with a
// sharing violation and leave the content alone.
TEST(FileTest, AFileHeldOpenIsNeitherDeletedNorMovedNorReplaced) {
  TempFolder temp;
  const std::string path = temp.WriteFile("Held.txt", "held");
  const std::string other = temp.WriteFile("other.txt", "other");
  const std::string spelledOtherwise = temp.File("HELD.TXT");

  plat::File file;
  ASSERT_EQ(file.Open(path, kDesktop, "rb"), plat::kErrorSuccess);
  // HELD.TXT reaches the existing Held.txt because names match without regard to case, so the hold
  // has to be found by the file and not by comparing path strings.
  EXPECT_EQ(plat::DeleteFile(spelledOtherwise, kDesktop), plat::kErrorSharingViolation);
  EXPECT_EQ(plat::MoveFile(path, temp.File("moved.txt"), kDesktop), plat::kErrorSharingViolation);
  EXPECT_EQ(plat::CopyFile(other, path, kDesktop, false), plat::kErrorSharingViolation);
  EXPECT_EQ(TempFolder::ReadFile(path), "held");

  plat::File second;  // a second handle keeps it held after the first closes
  ASSERT_EQ(second.Open(spelledOtherwise, kDesktop, "r"), plat::kErrorSuccess);
  file.Close();
  EXPECT_EQ(plat::DeleteFile(path, kDesktop), plat::kErrorSharingViolation);
  second.Close();

  // With both handles closed the plain rules apply: a move refuses an existing target, and a copy
  // overwrites one unless its last argument is true. The delete must come before the second move,
  // which needs the name free.
  EXPECT_EQ(plat::MoveFile(other, path, kDesktop), plat::kErrorAlreadyExists);
  EXPECT_EQ(plat::CopyFile(other, path, kDesktop, true), plat::kErrorFileExists);
  EXPECT_EQ(plat::CopyFile(other, path, kDesktop, false), plat::kErrorSuccess);
  EXPECT_EQ(TempFolder::ReadFile(path), "other");
  EXPECT_EQ(plat::DeleteFile(path, kDesktop), plat::kErrorSuccess);
  EXPECT_EQ(plat::DeleteFile(path, kDesktop), plat::kErrorFileNotFound);
  EXPECT_EQ(plat::MoveFile(other, path, kDesktop), plat::kErrorSuccess);
  EXPECT_EQ(TempFolder::ReadFile(path), "other");

  // A change of case only renames.
  EXPECT_EQ(plat::MoveFile(path, temp.File("HELD.txt"), kDesktop), plat::kErrorSuccess);
  // These two checks ask the host file system, so they need one that tells case apart; there the
  // new spelling exists and the old one is gone.
  EXPECT_TRUE(std::filesystem::exists(temp.File("HELD.txt")));
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A missing last name gives file-not-found, while a missing folder above it gives path-not-found,
// even with a mode that would create the file. A plain file used as a folder counts as a missing
// path. The last two rows name an existing file, so only the mode can be refused.
TEST(FileTest, OpenFailuresCarryTheirErrorNumbers) {
  TempFolder temp;
  temp.WriteFile("file.txt", "x");
  std::filesystem::create_directory(temp.File("folder"));
  struct Case {
    const char* name;
    const char* mode;
    int32_t error;
  } cases[] = {
      {"missing.txt", "rb", plat::kErrorFileNotFound},
      {"missing/new.txt", "w+b", plat::kErrorPathNotFound},
      {"file.txt/new.txt", "w+b", plat::kErrorPathNotFound},
      {"folder", "rb", plat::kErrorAccessDenied},
      {"file.txt", "rw", plat::kErrorInvalidParameter},
      {"file.txt", "", plat::kErrorInvalidParameter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::File file;
    EXPECT_EQ(file.Open(temp.File(c.name), kDesktop, c.mode), c.error);
    EXPECT_FALSE(file.IsOpen());
  }
}

TEST(FileTest, ReadsWritesAndMeasures) {
  TempFolder temp;
  plat::File file;
  ASSERT_EQ(file.Open(temp.File("data.bin"), kDesktop, "w+b"), 0);
  EXPECT_EQ(file.Write("first\nsecond", 12), 12u);
  EXPECT_EQ(file.Seek(3), 0);
  // Measuring must not move the position: after the seek to 3 the length is 12 and the position is
  // still 3.
  EXPECT_EQ(file.Length(), 12);
  EXPECT_EQ(file.Tell(), 3);
  std::string line;
  EXPECT_TRUE(file.ReadLine(line));
  // Reading starts at offset 3 of the first line, so two letters and the newline come back; the
  // newline stays in the result.
  EXPECT_EQ(line, "st\n");
  EXPECT_TRUE(file.ReadLine(line));
  // The last line counts even without a newline; only the call after it reports the end, and
  // reaching the end is no error.
  EXPECT_EQ(line, "second");
  EXPECT_FALSE(file.ReadLine(line));
  EXPECT_TRUE(file.AtEnd());
  EXPECT_FALSE(file.HasError());

  plat::File appending;  // "a" writes at the end whatever the position
  // The first handle is still open here: a hold stops deletes and replacements, not further opens.
  ASSERT_EQ(appending.Open(temp.File("data.bin"), kDesktop, "a+b"), 0);
  EXPECT_EQ(appending.Seek(0), 0);
  EXPECT_EQ(appending.Write("!", 1), 1u);
  EXPECT_EQ(appending.Flush(), 0);
  EXPECT_EQ(TempFolder::ReadFile(temp.File("data.bin")), "first\nsecond!");

  plat::File readOnly;
  ASSERT_EQ(readOnly.Open(temp.File("data.bin"), kDesktop, "r"), 0);
  EXPECT_EQ(readOnly.Write("x", 1), 0u);
  EXPECT_NE(readOnly.LastError(), 0);
}

TEST(FileTest, FoldersAndWildcards) {
  // Patterns ignore case and must cover the whole name, so "*a*b" takes "xxaxxb" but not
  // "xxaxxbx". "?" stands for exactly one character, and "*.*" also matches a name without a dot.
  struct Match {
    const char* pattern;
    const char* name;
    bool matches;
  } matches[] = {
      {"*.mrx", "Tovalo.MRX", true},
      {"*.mrx", "Tovalo.mrx.bak", false},
      {"*.*", "README", true},
      {"*", ".hidden", true},
      {"a?c", "ABC", true},
      {"a?c", "ac", false},
      {"*a*b", "xxaxxb", true},
      {"*a*b", "xxaxxbx", false},
      {"Tx*.tmp", "TxnPktBuf.tmp", true},
  };
  for (const Match& m : matches) {
    EXPECT_EQ(plat::MatchesPattern(m.pattern, m.name), m.matches) << m.pattern << " " << m.name;
  }

  TempFolder temp;
  const std::string folder = temp.File("Backup_1");
  EXPECT_EQ(plat::CreateFolder(folder, kDesktop), 0);
  EXPECT_EQ(plat::CreateFolder(folder, kDesktop), plat::kErrorAlreadyExists);
  EXPECT_EQ(plat::CreateFolder(temp.File("no/such"), kDesktop), plat::kErrorPathNotFound);
  temp.WriteFile("Backup_1/b.mrx", "");
  temp.WriteFile("Backup_1/A.MRX", "");
  temp.WriteFile("Backup_1/c.txt", "");
  std::vector<std::string> names;
  // The folder is found under another case, c.txt is filtered out, and the names come back sorted
  // although b.mrx was written first.
  EXPECT_EQ(plat::ListFolder(temp.File("BACKUP_1"), kDesktop, "*.mrx", names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"A.MRX", "b.mrx"}));
  EXPECT_EQ(plat::ListFolder(temp.File("none"), kDesktop, "*", names), plat::kErrorPathNotFound);
  EXPECT_EQ(plat::RemoveFolder(folder, kDesktop), plat::kErrorDirNotEmpty);
  EXPECT_EQ(plat::DeleteFile(folder, kDesktop), plat::kErrorAccessDenied);
}

// Eight threads ask for 50 files each in one folder with one prefix, so 8 * 50 = 400 distinct
// paths must come back.
TEST(FileTest, TemporaryFilesAreNewPrivateAndDistinct) {
  TempFolder temp;
  std::set<std::string> paths;
  std::mutex mutex;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        std::string path;
        // A failed ASSERT here returns only from the lambda and so ends just this thread; the size
        // check after the joins then stops the test.
        ASSERT_EQ(plat::CreateTempFile(temp.Path() + "/", kDesktop, "TxnPktBuf", path), 0);
        // The mutex guards the set alone. Taking it before the call above would line the threads
        // up, and the creations would no longer race.
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_TRUE(paths.insert(path).second) << "handed out twice: " << path;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_EQ(paths.size(), 400u);
  for (const std::string& path : paths) {
    std::string name = std::filesystem::path(path).filename().string();
    // The prefix is cut to its first three characters: 3 for "Txn", 4 in between and 4 for ".tmp"
    // make 11.
    EXPECT_EQ(name.size(), 11u);
    EXPECT_EQ(name.substr(0, 3), "Txn");
    EXPECT_EQ(name.substr(7), ".tmp");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0);
  }

  std::string path;
  EXPECT_EQ(plat::CreateTempFile(temp.File("missing"), kDesktop, "abc", path),
            plat::kErrorPathNotFound);
  EXPECT_EQ(plat::CreateTempFile(temp.Path(), kDesktop, "a/b", path), plat::kErrorInvalidName);

  plat::SetDeviceRoot(temp.File("device"));
  std::string folder;
  EXPECT_EQ(plat::TempFolder(PathSpace::kDevice, folder), 0);
  EXPECT_EQ(folder, "\\Temp\\");
  EXPECT_EQ(plat::CreateTempFile(folder, PathSpace::kDevice, "pfx", path), 0);
  // The Temp folder takes 6 characters with its separators, so the first 9 end with the prefix,
  // and substr(6) below leaves the bare file name.
  EXPECT_EQ(path.substr(0, 9), "\\Temp\\pfx");
  EXPECT_TRUE(std::filesystem::exists(temp.File("device/Temp/" + path.substr(6))));
  plat::SetDeviceRoot("");
}

// What the system creates holds the user's data: files only their owner may read, folders only
// their owner may enter, whatever the process's umask lets through.
TEST(FileTest, NewFilesAndFoldersArePrivate) {
  TempFolder temp;
  // A mask of 0 clears no bits, so the modes checked below are the ones plat asked for. Under a
  // mask of 077 even a request for 0666 would end as 0600, and the check would prove nothing.
  const mode_t umask = ::umask(0);
  plat::File file;
  ASSERT_EQ(file.Open(temp.File("new.mrx"), kDesktop, "w+b"), 0);
  file.Close();
  ASSERT_EQ(plat::CreateFolder(temp.File("Backup_1"), kDesktop), 0);
  ::umask(umask);
  struct stat info {};
  ASSERT_EQ(stat(temp.File("new.mrx").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(temp.File("Backup_1").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A file opened to be written is never reached through a link: "w" and "a" put a file of
// their own in the link's place (whether it dangles or not), "r+" refuses it, and the file a
// link points to is neither made nor changed. Only "r" reads through one. A hard link at the
// name is no longer the file that "w" writes either.
TEST(FileTest, AFileOpenedToWriteIsNeverReachedThroughALink) {
  TempFolder temp;
  TempFolder outside;
  const std::string victim = outside.WriteFile("victim", "keep me");
  // "victim" exists outside and "made" does not, so the rows cover a link with a target and a
  // dangling one. The refused row must stay last, because the read after the loop needs its link
  // still in place.
  struct Case {
    const char* mode;
    const char* target;  // in the outside folder
    int32_t error;
  } cases[] = {
      {"w+b", "victim", plat::kErrorSuccess},  {"w+b", "made", plat::kErrorSuccess},
      {"a+b", "victim", plat::kErrorSuccess},  {"ab", "made", plat::kErrorSuccess},
      {"r+b", "victim", plat::kErrorCantResolveFilename},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.target);
    const std::string link = temp.File("link.dat");
    // This removes the entry itself and not a link's target. Earlier rows leave a plain file here,
    // and create_symlink fails on a name that exists.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(outside.File(c.target), link);
    plat::File file;
    ASSERT_EQ(file.Open(link, kDesktop, c.mode), c.error);
    if (c.error == plat::kErrorSuccess) {
      EXPECT_EQ(file.Write("new", 3), 3u);
      file.Close();
      EXPECT_FALSE(std::filesystem::is_symlink(link));
      EXPECT_EQ(TempFolder::ReadFile(link), "new");
    }
    EXPECT_EQ(TempFolder::ReadFile(victim), "keep me");
    EXPECT_FALSE(std::filesystem::exists(outside.File("made")));
  }
  plat::File reader;
  ASSERT_EQ(reader.Open(temp.File("link.dat"), kDesktop, "rb"), plat::kErrorSuccess);
  reader.Close();

  // Both names now share one file, so truncating it in place would empty the victim as well. Its
  // content survives only if "wb" puts a separate file at hard.dat.
  std::filesystem::create_hard_link(victim, temp.File("hard.dat"));
  plat::File writer;
  ASSERT_EQ(writer.Open(temp.File("hard.dat"), kDesktop, "wb"), plat::kErrorSuccess);
  EXPECT_EQ(writer.Write("new", 3), 3u);
  writer.Close();
  EXPECT_EQ(TempFolder::ReadFile(victim), "keep me");
}

// A replacement stopped before its commit leaves its temporary file; the file's owner removes
// such files of its own name, and no other.
TEST(FileTest, StaleReplacementsOfAFileAreRemovedByItsOwner) {
  TempFolder temp;
  const std::string path = temp.WriteFile("Store.dat", "store");
  // The two names made of the file's own name, ".tmp." and six letters or digits are removed.
  // "long-name" does not fit that form, and the last one belongs to Other.dat.
  temp.WriteFile("Store.dat.tmp.a1B2c3", "stopped");
  temp.WriteFile("Store.dat.tmp.Zz9Yy8", "stopped");
  temp.WriteFile("Store.dat.tmp.long-name", "other");
  temp.WriteFile("Other.dat.tmp.a1B2c3", "other");
  EXPECT_EQ(plat::RemoveStaleReplacements(path), 2);
  std::vector<std::string> names;
  ASSERT_EQ(plat::ListFolder(temp.Path(), kDesktop, "*", names), plat::kErrorSuccess);
  EXPECT_EQ(names, (std::vector<std::string>{"Other.dat.tmp.a1B2c3", "Store.dat",
                                             "Store.dat.tmp.long-name"}));
}

TEST(FileTest, ReplacingPutsTheNewFileInPlaceInOneStepOrChangesNothing) {
  TempFolder temp;
  const std::string target = temp.WriteFile("TovaloAdmin.mrx", "old");
  const std::string rebuilt = temp.WriteFile("TovaloAdmin_vNew.mrx", "new");
  {
    plat::File held;  // either side held open refuses the replacement
    ASSERT_EQ(held.Open(target, kDesktop, "rb"), 0);
    EXPECT_EQ(plat::ReplaceFile(rebuilt, target, kDesktop), plat::kErrorSharingViolation);
    held.Close();
    ASSERT_EQ(held.Open(rebuilt, kDesktop, "rb"), 0);
    EXPECT_EQ(plat::ReplaceFile(rebuilt, target, kDesktop), plat::kErrorSharingViolation);
  }
  EXPECT_EQ(plat::ReplaceFile(temp.File("missing.mrx"), target, kDesktop),
            plat::kErrorFileNotFound);
  EXPECT_EQ(plat::ReplaceFile(rebuilt, temp.File("no/such/place.mrx"), kDesktop),
            plat::kErrorPathNotFound);
  EXPECT_EQ(TempFolder::ReadFile(target), "old");
  EXPECT_EQ(TempFolder::ReadFile(rebuilt), "new");

  // The new file is flushed to the disk before its rename, and the folder after it.
  tovalo::testing::FaultyFiles faults(temp.Path());
  faults.Record(true);
  EXPECT_EQ(plat::ReplaceFile(temp.File("TOVALOADMIN_VNEW.MRX"), target, kDesktop), 0);
  const std::string folder = std::filesystem::path(temp.Path()).filename().string();
  // The first sync carries the source's old name, which it loses in the rename, so that flush came
  // first. It is the name on disk, although the call spelled it in capitals.
  EXPECT_EQ(faults.Events(),
            (std::vector<std::string>{"sync TovaloAdmin_vNew.mrx", "sync " + folder}));
  EXPECT_EQ(TempFolder::ReadFile(target), "new");
  EXPECT_FALSE(std::filesystem::exists(rebuilt));

  // A destination that does not exist yet is simply made.
  temp.WriteFile("other.txt", "other");
  EXPECT_EQ(plat::ReplaceFile(temp.File("other.txt"), temp.File("fresh.txt"), kDesktop), 0);
  EXPECT_EQ(TempFolder::ReadFile(temp.File("fresh.txt")), "other");
}

TEST(FileTest, SyncTruncateAndCutWrites) {
  TempFolder temp;
  tovalo::testing::FaultyFiles faults("data.bin");
  plat::File file;
  ASSERT_EQ(file.Open(temp.File("data.bin"), kDesktop, "w+b"), 0);
  EXPECT_EQ(file.Write("0123456789", 10), 10u);
  EXPECT_EQ(file.Sync(), 0);
  EXPECT_EQ(faults.Syncs(), 1);
  EXPECT_EQ(file.Truncate(4), 0);
  EXPECT_EQ(file.Length(), 4);
  EXPECT_EQ(file.Truncate(-1), plat::kErrorInvalidParameter);

  faults.FailSyncs(true);
  EXPECT_EQ(file.Sync(), plat::kErrorIoDevice);
  faults.FailSyncs(false);

  // A write cut short leaves the bytes it was allowed in the file, as the system's short
  // writes do, and fails as on a full disk.
  faults.KillAtWrite(0, 0);
  faults.FailWrite(1);
  // Places the write right at the new end, whatever position the truncation left.
  EXPECT_EQ(file.Seek(4), 0);
  EXPECT_EQ(file.Write("abc", 3), 0u);
  EXPECT_EQ(file.LastError(), plat::kErrorDiskFull);
  file.Close();
  EXPECT_EQ(TempFolder::ReadFile(temp.File("data.bin")), "0123");
}

// Files flushed together: each one is flushed, and the first failure is the answer, a missing
// file's or a flush's.
TEST(FileTest, FilesFlushedTogetherAnswerTheFirstFailure) {
  TempFolder temp;
  temp.WriteFile("a.bin", "first");
  temp.WriteFile("b.bin", "second");
  tovalo::testing::FaultyFiles faults(".bin");
  const std::vector<std::string> both = {temp.File("a.bin"), temp.File("b.bin")};
  EXPECT_EQ(plat::SyncFiles(both, kDesktop), 0);
  EXPECT_EQ(faults.Syncs(), 2);
  EXPECT_EQ(
      plat::SyncFiles({temp.File("a.bin"), temp.File("gone.bin"), temp.File("b.bin")}, kDesktop),
      plat::kErrorFileNotFound);
  // Two syncs from the first call plus a.bin and b.bin make 4: the missing file in the middle
  // decides the answer but does not stop the flush of the one after it.
  EXPECT_EQ(faults.Syncs(), 4);
  faults.FailSyncs(true);
  EXPECT_EQ(plat::SyncFiles(both, kDesktop), plat::kErrorIoDevice);
  EXPECT_EQ(plat::SyncFiles({}, kDesktop), 0);
}

// A backup of more files than the process may hold open at once is flushed whole.
TEST(FileTest, MoreFilesThanDescriptorsAreFlushed) {
  TempFolder temp;
  std::vector<std::string> files;
  for (int i = 0; i < 300; ++i) {
    files.push_back(temp.WriteFile("f" + std::to_string(i) + ".bin", "x"));
  }
  rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  // Only the soft limit goes down, to 200 for 300 files; the hard limit stays, so the process may
  // raise the soft one again without privileges.
  low.rlim_cur = 200;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  tovalo::testing::FaultyFiles faults(".bin");
  // Result and count are stored and judged after the limit is restored, so reporting a failure
  // already runs under the usual limit.
  const int32_t result = plat::SyncFiles(files, kDesktop);
  const int syncs = faults.Syncs();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(syncs, 300);
}

TEST(FileTest, ReplacedContentIsWholeOldOrWholeNew) {
  TempFolder temp;
  const std::string path = temp.File("Company.dat");
  ASSERT_EQ(plat::ReplaceFileContent(path, kDesktop, "first"), plat::kErrorSuccess);
  ASSERT_EQ(plat::ReplaceFileContent(temp.File("COMPANY.DAT"), kDesktop, "second"),
            plat::kErrorSuccess);
  EXPECT_EQ(TempFolder::ReadFile(path), "second");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  {
    // A write cut short, or failing, or a sync the disk refuses, leaves the old content and
    // no temporary file.
    tovalo::testing::FaultyFiles faults("Company.dat");
    faults.FailWrite(1);
    EXPECT_EQ(plat::ReplaceFileContent(path, kDesktop, "third"), plat::kErrorDiskFull);
    // The second call gets past its write to reach the failing sync, so the write fault set before
    // was used up by the first call.
    faults.FailSyncs(true);
    EXPECT_EQ(plat::ReplaceFileContent(path, kDesktop, "third"), plat::kErrorIoDevice);
  }
  EXPECT_EQ(TempFolder::ReadFile(path), "second");
  std::vector<std::string> names;
  ASSERT_EQ(plat::ListFolder(temp.Path(), kDesktop, "*", names), plat::kErrorSuccess);
  EXPECT_EQ(names, std::vector<std::string>{"Company.dat"});

  plat::File held;
  ASSERT_EQ(held.Open(path, kDesktop, "rb"), plat::kErrorSuccess);
  EXPECT_EQ(plat::ReplaceFileContent(path, kDesktop, "fourth"), plat::kErrorSharingViolation);
  held.Close();
  EXPECT_EQ(TempFolder::ReadFile(path), "second");
  EXPECT_EQ(plat::ReplaceFileContent(temp.File("none/x.dat"), kDesktop, "x"),
            plat::kErrorPathNotFound);

  // In pieces: nothing shows before the commit; an abandoned or failed replacement leaves the
  // old content and no temporary file.
  {
    plat::FileReplacement pieces;
    ASSERT_EQ(pieces.Begin(path, kDesktop), plat::kErrorSuccess);
    EXPECT_EQ(pieces.Write("fi"), plat::kErrorSuccess);
    EXPECT_EQ(pieces.Write("fth"), plat::kErrorSuccess);
    EXPECT_EQ(TempFolder::ReadFile(path), "second");
    EXPECT_EQ(pieces.Commit(plat::Durability::kUnsynced), plat::kErrorSuccess);
  }
  EXPECT_EQ(TempFolder::ReadFile(path), "fifth");
  {
    // Leaving the scope without Commit drops what was written; the checks after the next block
    // cover this case too.
    plat::FileReplacement abandoned;
    ASSERT_EQ(abandoned.Begin(path, kDesktop), plat::kErrorSuccess);
    EXPECT_EQ(abandoned.Write("sixth"), plat::kErrorSuccess);
  }
  {
    tovalo::testing::FaultyFiles faults("Company.dat");
    faults.FailWrite(1);
    plat::FileReplacement failing;
    ASSERT_EQ(failing.Begin(path, kDesktop), plat::kErrorSuccess);
    EXPECT_EQ(failing.Write("seventh"), plat::kErrorDiskFull);
    // Once a write has failed the replacement stays failed: later writes and Commit repeat the
    // first error, so checking Commit alone is enough to notice a lost piece.
    EXPECT_EQ(failing.Write("!"), plat::kErrorDiskFull);
    EXPECT_EQ(failing.Commit(), plat::kErrorDiskFull);
  }
  EXPECT_EQ(TempFolder::ReadFile(path), "fifth");
  names.clear();
  ASSERT_EQ(plat::ListFolder(temp.Path(), kDesktop, "*", names), plat::kErrorSuccess);
  EXPECT_EQ(names, std::vector<std::string>{"Company.dat"});
}

TEST(FileTest, ModuleIdentityAndVersionTexts) {
  EXPECT_EQ(plat::ModuleFilePath(nullptr), std::filesystem::read_symlink("/proc/self/exe"));
  // An address inside the program is the program; one inside a shared library is that library.
  static int local = 0;
  EXPECT_EQ(plat::ModuleFilePath(&local), plat::ModuleFilePath(nullptr));
  // std::terminate lives in the C++ runtime, so this holds where libstdc++ is linked as a shared
  // library.
  EXPECT_NE(plat::ModuleFilePath(reinterpret_cast<const void*>(&std::terminate)).find("libstdc++"),
            std::string::npos);

  EXPECT_EQ(plat::ModulePath(), "");
  plat::SetModulePath("C:\\Work\\Proj\\Release\\Prog.exe");
  EXPECT_EQ(plat::ModulePath(), "C:\\Work\\Proj\\Release\\Prog.exe");
  plat::SetModulePath("");

  // The version is spelled out here, so raising the product version means changing this text too.
  EXPECT_EQ(plat::BuildVersionTexts().productVersion, "5.0.003.0");
  EXPECT_FALSE(plat::BuildVersionTexts().buildDate.empty());
}

}  // namespace
