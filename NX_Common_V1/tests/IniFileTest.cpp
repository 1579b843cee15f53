/*
 * Checks how NX_IniFile reads and changes a text file whose settings are lines of three
 * comma-separated fields: section, key and value. Each test or table row gets a fresh
 * SystemFolder, so no file passes from one case to the next. The starting bytes go straight to the
 * native path, and NX_IniFile then opens the same file by its own form of the path. Reads are
 * judged by value and status, changes by the exact bytes left behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "NX_Common_V1/NX_IniFile.h"
#include "testing/SystemFolder.h"

namespace {

using tovalo::testing::SystemFolder;

// Binary mode keeps CR LF and a lone LF just as the tests give them.
void WriteBytes(const std::string& native, const std::string& bytes) {
  std::ofstream out(native, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Binary here too, so that line ends can be compared exactly.
std::string ReadBytes(const std::string& native) {
  std::ifstream in(native, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// expected is "default" where no line matches, since that is the fallback the test passes in.
struct GetCase {
  const char* content;
  const char* section;
  const char* key;
  const char* expected;
};

// Blanks around a field are dropped, and inside quotes a comma is data and a doubled quote stands
// for one. Lines with two or four fields or with broken quoting are passed over, and section and
// key must match in case. An empty third field is a found value, so it gives an empty string and
// not the default.
TEST(IniFileTest, ReadsTheFirstLineOfThreeFieldsThatMatchesExactly) {
  const GetCase cases[] = {
      {"SyncSettings,PdaName,Van 1\r\n", "SyncSettings", "PdaName", "Van 1"},
      {"  SyncSettings , PdaName ,\tVan 1  \r\n", "SyncSettings", "PdaName", "Van 1"},
      {"\"SyncSettings\",\"PdaName\",\"a,b \"\"c\"\"\"\r\n", "SyncSettings", "PdaName",
       "a,b \"c\""},
      {"syncsettings,PdaName,lower\r\n", "SyncSettings", "PdaName", "default"},
      {"SyncSettings,pdaname,lower\r\n", "SyncSettings", "PdaName", "default"},
      {"SyncSettings,PdaName\r\nSyncSettings,PdaName,x,y\r\n", "SyncSettings", "PdaName",
       "default"},
      {"SyncSettings,PdaName,\"bad\"x\r\nSyncSettings,PdaName,good\r\n", "SyncSettings", "PdaName",
       "good"},
      {"\r\n\r\nSyncSettings,PdaName,after blanks\r\n", "SyncSettings", "PdaName", "after blanks"},
      {"SyncSettings,PdaName,first\r\nSyncSettings,PdaName,second\r\n", "SyncSettings", "PdaName",
       "first"},
      {"SyncSettings,HostPort,7000", "SyncSettings", "HostPort", "7000"},
      {"SyncSettings,HostPort,7000\n", "SyncSettings", "HostPort", "7000"},
      {"SyncSettings,HostPort,\r\n", "SyncSettings", "HostPort", ""},
      {"", "SyncSettings", "HostPort", "default"},
  };
  for (const GetCase& c : cases) {
    SystemFolder folder;
    WriteBytes(folder.Native("TovaloIni.ini"), c.content);
    NX_IniFile ini(NX_Path(folder.Path("TovaloIni.ini").c_str()));
    NX_Status status;
    EXPECT_EQ(std::string(ini.GetValue(status, c.section, c.key, "default").c_str()), c.expected)
        << c.content;
    // Falling back to the default is no error, even for an empty file; only a file that cannot be
    // opened spoils the status, as the next test shows.
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  }
}

TEST(IniFileTest, AMissingFileGivesTheDefaultAndTheOpenError) {
  SystemFolder folder;
  NX_IniFile ini(NX_Path(folder.Path("TovaloIni.ini").c_str()));
  NX_Status status;
  NX_String value;
  // Returns false, yet value still receives the default, so a caller that ignores the result has
  // something to work with.
  EXPECT_FALSE(ini.GetValue(value, status, "SyncSettings", "HostPort", "7000"));
  EXPECT_EQ(std::string(value.c_str()), "7000");
  EXPECT_NE(std::string(status.Description().c_str()).find("Unable to open file"),
            std::string::npos)
      << status.Description().c_str();
}

// before is null where no file exists at first; after is the whole file expected, not just the
// changed line.
struct SetCase {
  const char* before;
  const char* key;
  const char* value;
  const char* after;
};

TEST(IniFileTest, SetValueReplacesOrAppendsAndKeepsEveryOtherLine) {
  const SetCase cases[] = {
      // Replaced in place; blank, malformed and foreign lines stay byte for byte.
      {"# note\r\n\r\nSyncSettings,HostPort,7000\r\nx,\"y\r\na,b,c,d\r\n", "HostPort", "7001",
       "# note\r\n\r\nSyncSettings,HostPort,7001\r\nx,\"y\r\na,b,c,d\r\n"},
      // Appended as the last line; a last line without its end gets CR LF.
      {"SyncSettings,HostPort,7000", "PdaName", "Van 2",
       "SyncSettings,HostPort,7000\r\nSyncSettings,PdaName,Van 2\r\n"},
      // Only the first of two matching lines changes; a differently cased section is another.
      {"syncsettings,PdaName,a\r\nSyncSettings,PdaName,b\r\nSyncSettings,PdaName,c\r\n", "PdaName",
       "d", "syncsettings,PdaName,a\r\nSyncSettings,PdaName,d\r\nSyncSettings,PdaName,c\r\n"},
      // An empty value is stored once and found again.
      {"SyncSettings,PdaName,Van 1\r\n", "PdaName", "", "SyncSettings,PdaName,\r\n"},
      {"SyncSettings,PdaName,\r\n", "PdaName", "", "SyncSettings,PdaName,\r\n"},
      // A missing file is created.
      {nullptr, "PdaName", "Van 3", "SyncSettings,PdaName,Van 3\r\n"},
  };
  for (const SetCase& c : cases) {
    SystemFolder folder;
    const std::string native = folder.Native("TovaloIni.ini");
    if (c.before) WriteBytes(native, c.before);
    NX_IniFile ini(NX_Path(folder.Path("TovaloIni.ini").c_str()));
    NX_Status status;
    EXPECT_TRUE(ini.SetValue(status, "SyncSettings", c.key, c.value))
        << status.Description().c_str();
    EXPECT_EQ(ReadBytes(native), c.after) << (c.before ? c.before : "(no file)");
    // Read through the same object, which must give the new value after its own write.
    EXPECT_EQ(std::string(ini.GetValue(status, "SyncSettings", c.key, "").c_str()), c.value);
  }
}

TEST(IniFileTest, AnUnchangedValueLeavesTheFileUntouched) {
  SystemFolder folder;
  const std::string native = folder.Native("TovaloIni.ini");
  // The blanks, the bare LF and the unended last line would show any rewriting of the file in the
  // usual form.
  WriteBytes(native, "SyncSettings , HostPort , 7000 \n\nend");
  // Set an hour back, so that even a rewrite with identical bytes would be seen by its newer time.
  const auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(native, stamp);
  NX_IniFile ini(NX_Path(folder.Path("TovaloIni.ini").c_str()));
  NX_Status status;
  EXPECT_TRUE(ini.SetValue(status, "SyncSettings", "HostPort", "7000"));
  EXPECT_EQ(ReadBytes(native), "SyncSettings , HostPort , 7000 \n\nend");
  EXPECT_EQ(std::filesystem::last_write_time(native), stamp);
}

// Values are stored without quotes, so a comma would make a fourth field and a line end would cut
// the line in two. The refusal must come before the file is changed: the old line is still there
// afterwards.
TEST(IniFileTest, SetValueRefusesValuesThatWouldSplitTheLine) {
  for (const char* value : {"a,b", "a\"b", "a\rb", "a\nb"}) {
    SystemFolder folder;
    const std::string native = folder.Native("TovaloIni.ini");
    WriteBytes(native, "SyncSettings,PdaName,Van 1\r\n");
    NX_IniFile ini(NX_Path(folder.Path("TovaloIni.ini").c_str()));
    NX_Status status;
    EXPECT_FALSE(ini.SetValue(status, "SyncSettings", "PdaName", value));
    EXPECT_NE(std::string(status.Description().c_str()).find("cannot hold a comma"),
              std::string::npos);
    EXPECT_EQ(ReadBytes(native), "SyncSettings,PdaName,Van 1\r\n");
  }
}

}  // namespace
