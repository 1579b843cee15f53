/*
 * Checks path handling, first as pure text and then on disk. Tables of cases cover joining,
 * comparing, splitting and cutting off a build folder, with both slash and backslash taken as
 * separators. The last test creates real temporary files inside a SystemFolder, reached through
 * TMPDIR or, with NX_BUILD_PDA, through the device root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Path.h"
#include "platform/os/plat_folders.h"
#include "testing/LogCapture.h"
#include "testing/SystemFolder.h"

namespace {

using tovalo::testing::LogCapture;
using tovalo::testing::SystemFolder;

TEST(PathTest, JoinPutsExactlyOneSeparator) {
  // A part that starts with a single dot is taken as an extension and gets no separator: "file"
  // and ".log" give "file.log". "..\b" is a folder step and does get one. If either side is empty,
  // the other comes back unchanged, even with a leading separator.
  struct Case {
    const char* path;
    const char* part;
    const char* joined;
  } cases[] = {
      {"C:\\a\\", "\\b", "C:\\a\\b"},  {"C:\\a", "b", "C:\\a\\b"},
      {"C:\\a\\", "b", "C:\\a\\b"},    {"C:\\a", "\\b", "C:\\a\\b"},
      {"file", ".log", "file.log"},    {"a", ".", "a."},
      {"C:\\a", "..\\b", "C:\\a\\..\\b"},
      {"", "x", "x"},                  {"x", "", "x"},
      {"", "\\Report.cpp", "\\Report.cpp"},
      {"/home/u/", "f", "/home/u/f"},  {"/home/u", "\\f", "/home/u\\f"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NX_Path::JoinText(c.path, c.part), c.joined) << c.path << " + " << c.part;
  }
  // Append and AppendChars change the path itself, so the steps build on each other: C:\a, C:\a\b,
  // C:\a\b\c.txt.
  NX_Path path("C:\\a");
  path.AppendChars("b");
  path.Append(NX_Path("c.txt"));
  EXPECT_EQ(path.ToString(), "C:\\a\\b\\c.txt");
  EXPECT_EQ(path.JoinChars(".bak").ToString(), "C:\\a\\b\\c.txt.bak");
}

TEST(PathTest, EqualityIgnoresCaseSeparatorKindAndATrailingSeparator) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"C:\\Data\\", "c:\\data", true},  {"C:\\Data", "C:\\Dat", false},
      {"C:\\Data", "C:\\Data\\", true},  {"C:/a/B", "c:\\A\\b", true},
      {"C:\\a\\\\", "C:\\a", false},     {"C:\\Work\\Proj", "C:\\Work\\Proj\\", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NX_Path(c.a) == NX_Path(c.b), c.equal) << c.a << " vs " << c.b;
    // Compares the other way round and through Equals, so the result must not depend on the order
    // or on the form used.
    EXPECT_EQ(NX_Path(c.b).Equals(NX_Path(c.a)), c.equal) << c.b << " vs " << c.a;
  }
}

TEST(PathTest, SplitsIntoDriveDirectoryNameAndExtension) {
  // The four parts put together give the path back, so the directory keeps its separators and the
  // extension its dot. The last dot after the last separator starts the extension: "name.tar.gz"
  // splits into "name.tar" and ".gz", while "a.b\c" has none and ".profile" is all extension.
  struct Case {
    const char* path;
    const char* drive;
    const char* directory;
    const char* name;
    const char* extension;
  } cases[] = {
      {"C:\\t\\FilePktBuf.tmp", "C:", "\\t\\", "FilePktBuf", ".tmp"},
      {"\\Program Files\\Tovalo\\Tovalo.exe", "", "\\Program Files\\Tovalo\\", "Tovalo", ".exe"},
      {"a.b\\c", "", "a.b\\", "c", ""},
      {"/tmp/x/prog", "", "/tmp/x/", "prog", ""},
      {"name.tar.gz", "", "", "name.tar", ".gz"},
      {"C:file", "C:", "", "file", ""},
      {"C:\\dir\\", "C:", "\\dir\\", "", ""},
      {"C:/dir.d/sub/x.", "C:", "/dir.d/sub/", "x", "."},
      {".profile", "", "", "", ".profile"},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    NX_Path path(c.path);
    EXPECT_EQ(path.Drive(), c.drive);
    EXPECT_EQ(path.Directory(), c.directory);
    EXPECT_EQ(path.FileName(), c.name);
    EXPECT_EQ(path.Extension(), c.extension);
    EXPECT_EQ(path.Folder(), NX_String(c.drive) + c.directory);
#ifdef NX_BUILD_PDA
    NX_WString drive, directory, name, extension;
    // The wide version has to split every row just as NX_Path does.
    SplitPathW(NX_WString(c.path).c_str(), &drive, &directory, &name, &extension);
    EXPECT_EQ(drive.ToNarrow(), c.drive);
    EXPECT_EQ(directory.ToNarrow(), c.directory);
    EXPECT_EQ(name.ToNarrow(), c.name);
    EXPECT_EQ(extension.ToNarrow(), c.extension);
#endif
  }

  NX_Path file("C:\\t\\FilePktBuf.tmp");
  file.AddToFileName("01");
  EXPECT_EQ(file.ToString(), "C:\\t\\FilePktBuf01.tmp");
  NX_Path log("a.b\\Tovalo.log");
  // The dot may be given or left out, and an empty extension removes the old one together with its
  // dot.
  log.SetExtension("old");
  EXPECT_EQ(log.ToString(), "a.b\\Tovalo.old");
  log.SetExtension(".bak");
  EXPECT_EQ(log.ToString(), "a.b\\Tovalo.bak");
  log.SetExtension("");
  EXPECT_EQ(log.ToString(), "a.b\\Tovalo");
  // The one dot left is in the folder "a.b", so the extension must be added at the end and not
  // replace anything there.
  log.SetExtension("old");
  EXPECT_EQ(log.ToString(), "a.b\\Tovalo.old");
}

#ifdef NX_BUILD_PDA
// Any UTF-16 unit is a path unit; a directory, name or extension past 255 units is cut there.
TEST(PathTest, SplitPathWCutsLongPartsAndTakesOnlyTheOutputsAsked) {
  // The folder is 9 + 300 + 1 = 310 units long, so its last 55 units are cut.
  const std::u16string folder = u"\\Daten\u00e9\u4e2d\\" + std::u16string(300, u'd') + u"\\";
  const std::u16string path =
      u"C:" + folder + std::u16string(300, u'n') + u"." + std::u16string(300, u'e');
  NX_WString drive, directory, name, extension;
  SplitPathW(path.c_str(), &drive, &directory, &name, &extension);
  EXPECT_EQ(drive, u"C:");
  EXPECT_EQ(std::u16string(directory.c_str()), folder.substr(0, 255));
  EXPECT_EQ(std::u16string(name.c_str()), std::u16string(255, u'n'));
  // The dot counts towards the limit: 1 + 254 = 255.
  EXPECT_EQ(std::u16string(extension.c_str()), u"." + std::u16string(254, u'e'));

  NX_WString onlyName(u"old");
  SplitPathW(u"\\Temp\\Report.txt", nullptr, nullptr, &onlyName, nullptr);
  EXPECT_EQ(onlyName, u"Report");
  // A null path must empty all four outputs, which still hold the parts of the long path.
  SplitPathW(nullptr, &drive, &directory, &name, &extension);
  EXPECT_TRUE(drive.IsEmpty() && directory.IsEmpty() && name.IsEmpty() && extension.IsEmpty());
}
#endif

TEST(PathTest, OnlyAWholeLastBuildFolderIsCut) {
  // The folder name must match as a whole, in any case, with or without a trailing separator. One
  // folder goes per call, and what is left ends in a separator: "/home/u/build/Debug/" becomes
  // "/home/u/build/". A Release folder higher up stays.
  struct Case {
    const char* folder;
    const char* cut;
  } cases[] = {
      {"C:\\Work\\Proj\\Release\\", "C:\\Work\\Proj\\"},
      {"C:\\Work\\Proj\\bld\\", "C:\\Work\\Proj\\"},
      {"C:\\Work\\Proj\\DEBUG", "C:\\Work\\Proj\\"},
      {"/home/u/build/Debug/", "/home/u/build/"},
      {"C:\\Release\\", "C:\\"},
      {"C:\\Work\\MyBLD\\", "C:\\Work\\MyBLD\\"},
      {"C:\\Work\\Debugger\\", "C:\\Work\\Debugger\\"},
      {"C:\\Release\\Proj\\", "C:\\Release\\Proj\\"},
      {"C:\\", "C:\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(CutBuildFolder(c.folder), c.cut) << c.folder;
}

TEST(PathTest, TempFilePathCreatesAPrivateFileOrLogsTheFailure) {
  SystemFolder folder;
#ifndef NX_BUILD_PDA
  setenv("TMPDIR", folder.Native("").c_str(), 1);
#endif
  NX_Path path = TempFilePath("TxnPktBuf");
  ASSERT_FALSE(path.IsEmpty());
  EXPECT_EQ(path.FileName().Left(3), "Txn");
  EXPECT_EQ(path.Extension(), ".tmp");
  // The same prefix must give a new name while the first file is still there.
  EXPECT_NE(TempFilePath("TxnPktBuf"), path);
#ifdef NX_BUILD_PDA
  EXPECT_EQ(path.Folder(), "\\Temp\\");
  // The returned path is a device path, so the host's path is put together again for stat.
  const std::string native = folder.Native("Temp/" + std::string(path.FileName().c_str()) + ".tmp");
#else
  const std::string native = path.CStr();
#endif
  struct stat info {};
  ASSERT_EQ(stat(native.c_str(), &info), 0);
  // The mask drops the file type bits; 0600 lets the owner alone read and write.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Capturing starts here so that the log holds the lines of the failing call alone.
  LogCapture log;
#ifdef NX_BUILD_PDA
  folder.Temp().WriteFile("file", "");
  plat::SetDeviceRoot(folder.Native("file"));  // \Temp cannot be made below a file
#else
  setenv("TMPDIR", folder.Native("missing").c_str(), 1);
#endif
  EXPECT_TRUE(TempFilePath("abc").IsEmpty());
  // One failing call logs both lines in this order: the second step is reported even after the
  // first has failed.
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{"*****Attempt to GetTempPath() failed*****",
                                      "*****Attempt to GetTempFileName() failed*****"}));
  // The variable belongs to the whole process, so later tests would otherwise look for the missing
  // folder.
  unsetenv("TMPDIR");
}

}  // namespace
