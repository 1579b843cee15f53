/*
 * Checks plat::RegistryStore, a registry kept in one file, on files in temporary folders. Some
 * files are written by the store itself; others are built byte by byte, with key records joined
 * into a payload and a header with length and checksum put before it, so that reading is tested
 * against the layout and not against the store's own writer. The file is the state that stores
 * share: separate store objects, and separate processes, must see and keep each other's changes.
 * Damaged files and refused arguments must give the expected error code and change nothing on
 * disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/plat_error.h"
#include "platform/os/plat_registry.h"
#include "testing/TempFolder.h"

namespace {

using plat::RegistryStore;
using plat::RegistryValue;
using tovalo::testing::TempFolder;

// Nothing creates this key by itself: setting a value at or below it has to make it together with
// the keys above it.
const char* const kProduct = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Marlix\\Tovalo";

// ---- the file format, written independently of the store --------------------------------

void PutU32(std::string* out, uint32_t value) {
  // Lowest byte first, whatever the byte order of the host: 0xDEADBEEF becomes EF BE AD DE. The
  // cast keeps the low eight bits of each shifted value.
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}

// The length stands before the bytes, so they may hold NULs, and an empty string is just four zero
// bytes.
void PutBytes(std::string* out, const std::string& bytes) {
  PutU32(out, static_cast<uint32_t>(bytes.size()));
  *out += bytes;
}

// A record is the path, the number of values, and then name, type and data for each value. With
// the 18 characters of HKEY_LOCAL_MACHINE and no values it takes 4 + 18 + 4 = 26 bytes. The values
// are written in the order given and without checks, which lets the tests build records the store
// has to refuse.
std::string KeyRecord(const std::string& path,
                      const std::vector<std::pair<std::string, RegistryValue>>& values) {
  std::string record;
  PutBytes(&record, path);
  PutU32(&record, static_cast<uint32_t>(values.size()));
  for (const auto& [name, value] : values) {
    PutBytes(&record, name);
    PutU32(&record, value.type);
    PutBytes(&record, value.data);
  }
  return record;
}

// The header takes 16 bytes: the mark, the version, the payload's length and its CRC-32. Since
// length and checksum are worked out from the payload given, a faulty payload still arrives under
// a valid header and must be refused for what it contains.
std::string StoreFile(const std::string& payload, uint32_t version = 1) {
  std::string file = "TVRG";
  PutU32(&file, version);
  PutU32(&file, static_cast<uint32_t>(payload.size()));
  PutU32(&file, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(payload.data()),
                                            static_cast<uInt>(payload.size()))));
  return file + payload;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator gives entries in no fixed order; sorting lets the tests compare the whole
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

// ---- tests -------------------------------------------------------------------------------

TEST(RegistryStoreTest, TypedValuesRoundTripBetweenStoreObjects) {
  // The reader is made once and stays in use while the writer goes on changing the file, so the
  // checks further down also show that it doesn't answer from what it read first.
  TempFolder folder;
  RegistryStore writer(folder.File("reg.dat"));
  // The length is given because a string made from the literal alone would end at its first NUL
  // and be empty. The NUL, the 0xFF and the line end must all come back as they were.
  const std::string binary("\0\x01\xFF\r\nz", 6);
  const std::string key = std::string(kProduct) + "\\Device\\Settings";
  ASSERT_EQ(writer.SetValue(key, "Name", RegistryValue::String("Pocket 1")), plat::kErrorSuccess);
  ASSERT_EQ(writer.SetValue(key, "Count", RegistryValue::Dword(0xDEADBEEF)), plat::kErrorSuccess);
  ASSERT_EQ(writer.SetValue(key, "Blob", RegistryValue::Binary(binary)), plat::kErrorSuccess);
  ASSERT_EQ(writer.SetValue(key, "", RegistryValue::String("unnamed")), plat::kErrorSuccess);
  // Setting a name again replaces its value; the listing below has "Name" once, with the second
  // text.
  ASSERT_EQ(writer.SetValue(key, "Name", RegistryValue::String("Pocket 2")), plat::kErrorSuccess);

  RegistryStore reader(folder.File("reg.dat"));
  RegistryValue value;
  ASSERT_EQ(reader.GetValue(key, "name", &value), plat::kErrorSuccess);  // names ignore case
  EXPECT_EQ(value.type, plat::kRegString);
  EXPECT_EQ(value.data, "Pocket 2");
  ASSERT_EQ(reader.GetValue("hkey_local_machine\\software\\MARLIX\\tovalo\\device\\SETTINGS",
                            "Count", &value),
            plat::kErrorSuccess);
  EXPECT_EQ(value.type, plat::kRegDword);
  EXPECT_EQ(value.DwordValue(), 0xDEADBEEFu);
  EXPECT_EQ(value.data, std::string("\xEF\xBE\xAD\xDE", 4));  // little-endian
  ASSERT_EQ(reader.GetValue(key, "Blob", &value), plat::kErrorSuccess);
  EXPECT_EQ(value.type, plat::kRegBinary);
  EXPECT_EQ(value.data, binary);
  ASSERT_EQ(reader.GetValue(key, "", &value), plat::kErrorSuccess);
  EXPECT_EQ(value.data, "unnamed");

  // A key's values listed: names as created, ordered without regard to case.
  std::vector<std::pair<std::string, RegistryValue>> listed;
  ASSERT_EQ(reader.ListValues(key, &listed), plat::kErrorSuccess);
  std::vector<std::string> names;
  // The unnamed value is listed under an empty name, which sorts before the others and shows up
  // here as "=unnamed".
  for (const auto& [name, listedValue] : listed) names.push_back(name + "=" + listedValue.data);
  EXPECT_EQ(names, (std::vector<std::string>{"=unnamed", "Blob=" + binary, "Count=\xEF\xBE\xAD\xDE",
                                             "Name=Pocket 2"}));
  EXPECT_EQ(reader.ListValues(std::string(kProduct) + "\\Other", &listed),
            plat::kErrorFileNotFound);
  // The list still held the four values of the call before, so a failed listing has to clear it.
  EXPECT_TRUE(listed.empty());

  // Keys above a value exist; missing keys and values answer "not found".
  EXPECT_EQ(reader.FindKey(kProduct), plat::kErrorSuccess);
  EXPECT_EQ(reader.FindKey(std::string(kProduct) + "\\Other"), plat::kErrorFileNotFound);
  EXPECT_EQ(reader.GetValue(key, "Missing", &value), plat::kErrorFileNotFound);
  EXPECT_EQ(reader.GetValue(std::string(kProduct) + "\\Other", "Name", &value),
            plat::kErrorFileNotFound);

  // A key made on its own, and deleting values.
  ASSERT_EQ(writer.CreateKey("HKEY_CURRENT_USER\\Empty\\Leaf"), plat::kErrorSuccess);
  EXPECT_EQ(reader.FindKey("HKEY_CURRENT_USER\\Empty\\Leaf"), plat::kErrorSuccess);
  EXPECT_EQ(writer.DeleteValue(key, "COUNT"), plat::kErrorSuccess);
  EXPECT_EQ(reader.GetValue(key, "Count", &value), plat::kErrorFileNotFound);
  // The value went with the call before, where it was named "COUNT"; deleting it again reports
  // that it is not there.
  EXPECT_EQ(writer.DeleteValue(key, "Count"), plat::kErrorFileNotFound);
  EXPECT_EQ(writer.DeleteValue(std::string(kProduct) + "\\Other", "Count"),
            plat::kErrorFileNotFound);
  EXPECT_EQ(reader.GetValue(key, "Blob", &value), plat::kErrorSuccess);  // others untouched
}

TEST(RegistryStoreTest, ReadsTheDocumentedFormat) {
  TempFolder folder;
  // Parents stand before their children, even when they have no values: a child whose parent has
  // not come before it makes the file count as damaged.
  std::string payload =
      KeyRecord("HKEY_LOCAL_MACHINE", {}) + KeyRecord("HKEY_LOCAL_MACHINE\\Soft", {}) +
      KeyRecord("HKEY_LOCAL_MACHINE\\Soft\\App",
                {{"Port", RegistryValue::String("8327")}, {"Flags", RegistryValue::Dword(7)}});
  RegistryStore store(folder.WriteFile("reg.dat", StoreFile(payload)));
  RegistryValue value;
  ASSERT_EQ(store.GetValue("HKEY_LOCAL_MACHINE\\Soft\\App", "Port", &value), plat::kErrorSuccess);
  EXPECT_EQ(value.data, "8327");
  ASSERT_EQ(store.GetValue("HKEY_LOCAL_MACHINE\\Soft\\App", "Flags", &value), plat::kErrorSuccess);
  EXPECT_EQ(value.DwordValue(), 7u);
}

TEST(RegistryStoreTest, RefusesBadPathsNamesAndValues) {
  TempFolder folder;
  RegistryStore store(folder.File("reg.dat"));
  // One character over the limit, the shortest name that must be refused for its length.
  const std::string longName(plat::kRegistryMaxKeyName + 1, 'k');
  // The paths are empty, without a root key, with an empty part in the middle, with an empty part
  // at the end, and with a part that is too long. The other cases have a valid path and fail on a
  // NUL in the value's name, a dword of three bytes instead of four, an unaccepted type number, or
  // data one byte over the limit.
  struct Case {
    std::string key;
    std::string name;
    RegistryValue value;
  } cases[] = {
      {"", "V", RegistryValue::String("x")},
      {"SOFTWARE\\Marlix", "V", RegistryValue::String("x")},  // no root key
      {"HKEY_LOCAL_MACHINE\\\\Marlix", "V", RegistryValue::String("x")},
      {"HKEY_LOCAL_MACHINE\\Marlix\\", "V", RegistryValue::String("x")},
      {"HKEY_LOCAL_MACHINE\\" + longName, "V", RegistryValue::String("x")},
      {"HKEY_LOCAL_MACHINE", std::string("a\0b", 3), RegistryValue::String("x")},
      {"HKEY_LOCAL_MACHINE", "V", RegistryValue{plat::kRegDword, "abc"}},
      {"HKEY_LOCAL_MACHINE", "V", RegistryValue{2, "x"}},
      {"HKEY_LOCAL_MACHINE", "V",
       RegistryValue::Binary(std::string(plat::kRegistryMaxValueData + 1, 'b'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(store.SetValue(c.key, c.name, c.value), plat::kErrorInvalidParameter);
  }
  EXPECT_EQ(store.CreateKey("Marlix\\HKEY_LOCAL_MACHINE"), plat::kErrorInvalidParameter);
  // Arguments are checked before anything is written: after all these refusals not even an empty
  // store file may exist.
  EXPECT_FALSE(std::filesystem::exists(folder.File("reg.dat")));

  // A store whose folder is missing reads as empty and cannot be changed.
  RegistryStore nowhere(folder.File("missing/reg.dat"));
  RegistryValue value;
  EXPECT_EQ(nowhere.GetValue(kProduct, "V", &value), plat::kErrorFileNotFound);
  EXPECT_EQ(nowhere.SetValue(kProduct, "V", RegistryValue::String("x")), plat::kErrorPathNotFound);
}

TEST(RegistryStoreTest, WritesAPrivateFileAndLeavesNoTemporaryFiles) {
  TempFolder folder;
  // A writer killed in the middle of its replacement left its temporary file: the next
  // change removes it.
  folder.WriteFile("reg.dat.tmp.Ab12Cd", "a stopped write");
  RegistryStore store(folder.File("reg.dat"));
  for (int i = 0; i < 3; ++i) {
    // std::to_string gives a std::string, so adding it to the character joins the two into "V0",
    // "V1" and "V2" instead of adding numbers.
    ASSERT_EQ(store.SetValue(kProduct, 'V' + std::to_string(i), RegistryValue::Dword(i)),
              plat::kErrorSuccess);
  }
  struct stat info {};
  ASSERT_EQ(stat(folder.File("reg.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(folder.File("reg.dat.lock").c_str(), &info), 0);
  // The store file must have exactly mode 0600; for the lock file it is enough that group and
  // others have no rights. It stays in the folder after the changes, so the listing below expects
  // it.
  EXPECT_EQ(info.st_mode & 0077, 0u);
  EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{"reg.dat", "reg.dat.lock"}));
}

// A damaged file is reported, never overwritten: a change fails and leaves it as it was.
TEST(RegistryStoreTest, DamagedFilesGiveBadDbAndStayUntouched) {
  const std::string good =
      StoreFile(KeyRecord("HKEY_LOCAL_MACHINE", {{"V", RegistryValue::String("x")}}));
  std::string flipped = good;
  // The last payload byte changes after the checksum was taken, so the header still looks right
  // and just the CRC can tell.
  flipped.back() ^= 0x20;
  std::string badMagic = good;
  badMagic[0] = 'X';
  const std::string hugeLength = [] {
    std::string payload;
    // Eighteen bytes follow where the length claims almost 4 GiB. The checksum is valid, so the
    // bounds check has to catch it. It must not wrap either: the path starts at file offset 20,
    // and 0xFFFFFFF0 + 20 is 4 in 32 bits.
    PutU32(&payload, 0xFFFFFFF0u);  // key path length far beyond the file
    payload += "HKEY_LOCAL_MACHINE";
    return StoreFile(payload);
  }();

  // The cases down to the checksum mismatch fail on the header or on the file's length. From
  // "length beyond the file" on, the header is valid and the records themselves break a rule;
  // names that differ only in case count as the same key or value.
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"empty file", ""},
      {"cut in the header", good.substr(0, 10)},
      {"cut in the payload", good.substr(0, good.size() - 3)},
      {"byte added", good + "!"},
      {"wrong magic", badMagic},
      {"unknown version", StoreFile(KeyRecord("HKEY_LOCAL_MACHINE", {}), 2)},
      {"checksum mismatch", flipped},
      {"length beyond the file", hugeLength},
      {"key without root", StoreFile(KeyRecord("SOFTWARE", {}))},
      {"child before its parent", StoreFile(KeyRecord("HKEY_LOCAL_MACHINE\\Soft", {}))},
      {"key twice", StoreFile(KeyRecord("HKEY_USERS", {}) + KeyRecord("hkey_users", {}))},
      {"value twice", StoreFile(KeyRecord("HKEY_USERS", {{"A", RegistryValue::String("1")},
                                                         {"a", RegistryValue::String("2")}}))},
      {"short dword",
       StoreFile(KeyRecord("HKEY_USERS", {{"A", RegistryValue{plat::kRegDword, "123"}}}))},
      {"unknown type", StoreFile(KeyRecord("HKEY_USERS", {{"A", RegistryValue{9, ""}}}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    RegistryStore store(folder.WriteFile("reg.dat", c.file));
    RegistryValue value;
    // The whole file is judged before the search. Several of these files have no
    // HKEY_LOCAL_MACHINE at all, yet the answer has to be "bad database" and not "not found".
    EXPECT_EQ(store.GetValue("HKEY_LOCAL_MACHINE", "V", &value), plat::kErrorBadDb);
    EXPECT_EQ(store.FindKey("HKEY_LOCAL_MACHINE"), plat::kErrorBadDb);
    EXPECT_EQ(store.SetValue("HKEY_LOCAL_MACHINE", "W", RegistryValue::String("y")),
              plat::kErrorBadDb);
    EXPECT_EQ(store.DeleteValue("HKEY_LOCAL_MACHINE", "V"), plat::kErrorBadDb);
    EXPECT_EQ(TempFolder::ReadFile(folder.File("reg.dat")), c.file);
  }
}

// A look-up reads the file as it is now: whatever another writer put there since the last
// look-up (the same length, even the same file rewritten in place), a damaged file, another
// store's file between two reads, and the first bytes again.
TEST(RegistryStoreTest, LookUpsFollowTheFileAsItIsNow) {
  TempFolder folder;
  // The ports used below have four characters each, so the files are equally long and their size
  // can't give a change away.
  auto file = [](const char* port) {
    return StoreFile(KeyRecord("HKEY_LOCAL_MACHINE", {{"Port", RegistryValue::String(port)}}));
  };
  std::string damaged = file("8001");
  damaged.back() ^= 0x01;
  const std::string first = folder.WriteFile("a.dat", file("8001"));
  const std::string second = folder.WriteFile("b.dat", file("9002"));
  // Content "-" removes the file, and a null port marks a step that must fail. The path is a
  // reference, so the two path strings have to outlive the steps.
  struct Step {
    const char* what;
    const std::string& path;
    std::string content;  // empty: left as it is
    int32_t error;
    const char* port;
  } steps[] = {
      {"first read", first, "", plat::kErrorSuccess, "8001"},
      {"same length, rewritten in place", first, file("8002"), plat::kErrorSuccess, "8002"},
      {"another store between", second, "", plat::kErrorSuccess, "9002"},
      {"back to the first store", first, "", plat::kErrorSuccess, "8002"},
      {"damaged", first, damaged, plat::kErrorBadDb, nullptr},
      {"the first bytes again", first, file("8001"), plat::kErrorSuccess, "8001"},
      {"removed: an empty store", first, "-", plat::kErrorFileNotFound, nullptr},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.content == "-") {
      std::filesystem::remove(step.path);
    } else if (!step.content.empty()) {
      // Mode "r+b" doesn't cut the file, so old bytes would remain behind shorter content. That
      // can't happen here because the contents are equally long.
      std::FILE* out = std::fopen(step.path.c_str(), "r+b");  // the same file, not a new one
      ASSERT_NE(out, nullptr);
      ASSERT_EQ(std::fwrite(step.content.data(), 1, step.content.size(), out),
                step.content.size());
      ASSERT_EQ(std::fclose(out), 0);
    }
    // Each step uses a new store object, so an outdated answer could come only from something the
    // objects share.
    RegistryStore store(step.path);
    RegistryValue value;
    ASSERT_EQ(store.GetValue("HKEY_LOCAL_MACHINE", "Port", &value), step.error);
    if (step.port) {
      EXPECT_EQ(value.data, step.port);
    }
    EXPECT_EQ(store.FindKey("HKEY_LOCAL_MACHINE"), step.error);
  }
}

// Two processes change one store at the same time; neither loses the other's values.
TEST(RegistryStoreTest, ProcessesSharingAStoreKeepEachOthersValues) {
  TempFolder folder;
  const std::string path = folder.File("reg.dat");
  const int kValues = 30;
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RegistryStore store(path);
      int failures = 0;
      for (int i = 0; i < kValues; ++i) {
        std::string name = 'P' + std::to_string(child) + "_" + std::to_string(i);
        if (store.SetValue(kProduct, name, RegistryValue::Dword(i)) != plat::kErrorSuccess) {
          ++failures;
        }
        // Both processes write this one value in every round, besides names of their own. That
        // makes 2 x 30 x 2 = 120 changes competing for the file.
        if (store.SetValue(kProduct, "Last", RegistryValue::String(name)) != plat::kErrorSuccess) {
          ++failures;
        }
      }
      // The child leaves by _exit so that it neither goes on with the parent's tests nor runs the
      // destructor of the folder both are using. Its exit status carries the result, as a failed
      // expectation in the child would not reach the parent.
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  RegistryStore store(path);
  RegistryValue value;
  for (int child = 0; child < 2; ++child) {
    for (int i = 0; i < kValues; ++i) {
      std::string name = 'P' + std::to_string(child) + "_" + std::to_string(i);
      ASSERT_EQ(store.GetValue(kProduct, name, &value), plat::kErrorSuccess) << name;
      EXPECT_EQ(value.DwordValue(), static_cast<uint32_t>(i));
    }
  }
  ASSERT_EQ(store.GetValue(kProduct, "Last", &value), plat::kErrorSuccess);
  // Either process may finish last, but its last name always ends in 29, as i runs from 0 to 29.
  EXPECT_TRUE(value.data == "P0_29" || value.data == "P1_29") << value.data;
}

}  // namespace
