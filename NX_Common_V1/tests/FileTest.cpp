/*
 * Exercises NX_File, NX_TabFileReader, FindFiles and RemoveFiles on files in a SystemFolder. The
 * tests write their input through Temp(), pass names made by Path() to the code under test and
 * look at the outcome on disk through Native(). Results come back twice, as a return value and in
 * an NX_Status, whose text and code are compared exactly in many places. One status is carried
 * through several calls, so it is Reset() before a new failure is checked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_File.h"
#include "testing/FaultyFiles.h"
#include "testing/SystemFolder.h"

namespace {

using tovalo::testing::SystemFolder;

// The outcome of one ReadLine call. In the expected data, end is true only beside an empty text,
// which is how the end differs from a blank line.
struct Line {
  std::string text;
  bool end;
  bool operator==(const Line& other) const { return text == other.text && end == other.end; }
};

// Writes the content over lines.txt and reads it back until the end is signalled, so the cases can
// share one folder.
std::vector<Line> ReadLines(const SystemFolder& folder, const std::string& content) {
  folder.Temp().WriteFile("lines.txt", content);
  NX_File file;
  NX_Status status;
  EXPECT_TRUE(file.OpenPath(status, folder.Path("lines.txt").c_str(), "rb"));
  std::vector<Line> lines;
  NX_Buffer buffer;
  // Bounds the loop should ReadLine never signal the end. The longest case needs five reads: four
  // lines and the end.
  for (int guard = 0; guard < 10; ++guard) {
    bool end = false;
    int32_t length = file.ReadLine(status, buffer, &end);
    EXPECT_TRUE(status.IsGood());
    EXPECT_EQ(buffer.Length(), length);
    // The text must be terminated just past the counted length. The string below is built from
    // that length, not from the terminator, so a NUL inside a line survives.
    EXPECT_EQ(buffer.Chars()[length], '\0');
    lines.push_back({std::string(buffer.Chars(), static_cast<size_t>(length)), end});
    if (end) break;
  }
  return lines;
}

// CR LF and LF both end a line, while a CR without LF stays in the text. A last line without a
// break is still returned with end false, and the end follows in a further read: "c" and then an
// empty text with end true.
TEST(FileTest, ReadLineSignalsTheEndApartFromEmptyLines) {
  SystemFolder folder;
  const std::string longLine(450, 'x');  // past the first buffer and its first doubling
  struct Case {
    std::string content;
    std::vector<Line> lines;
  } cases[] = {
      {"a\r\nb\nc", {{"a", false}, {"b", false}, {"c", false}, {"", true}}},
      {"a\n\n\r\nb\n", {{"a", false}, {"", false}, {"", false}, {"b", false}, {"", true}}},
      {"", {{"", true}}},
      {"lone\rcr\r", {{"lone\rcr\r", false}, {"", true}}},
      {std::string(199, 'y') + "\r\n" + longLine + "\r\n",
       {{std::string(199, 'y'), false}, {longLine, false}, {"", true}}},
      {std::string("nul\0inside\n", 11), {{std::string("nul\0inside", 10), false}, {"", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.substr(0, 20));
    EXPECT_EQ(ReadLines(folder, c.content), c.lines);
  }
}

// Each kind of failure has its own text. After a failure the same NX_File can be opened with
// another path.
TEST(FileTest, OpenFailuresNameThePath) {
  SystemFolder folder;
  NX_Status status;
  NX_File file;
  // The file was built without a path, so there is none to name in the message.
  EXPECT_FALSE(file.Open(status));
  EXPECT_EQ(status.Description(), "No file path for NX_File::Open().");

  const std::string missing = folder.Path("missing.txt");
  status.Reset();
  EXPECT_FALSE(file.OpenPath(status, missing.c_str(), "rb"));
  EXPECT_EQ(status.Description(), ("Unable to open file '" + missing +
                                   "' (The system cannot find the file specified.)").c_str());
  // 2 is the Windows code for a file that is not found.
  EXPECT_EQ(status.Code(), 2);

  status.Reset();
  ASSERT_TRUE(file.OpenPath(status, folder.Path("new.txt").c_str(), "w+b"));
  // The refused path appears in the message, but the file keeps the path it was opened with.
  EXPECT_FALSE(file.OpenPath(status, folder.Path("other.txt").c_str(), "w+b"));
  EXPECT_EQ(status.Description(),
            ("Attempt to re-open file '" + folder.Path("other.txt") + "'").c_str());
  EXPECT_EQ(file.GetPath().ToString(), folder.Path("new.txt").c_str());  // still the open one
}

TEST(FileTest, WriteMeasureCopyAndDelete) {
  SystemFolder folder;
  NX_Status status;
  NX_File file(folder.Path("Data.bin").c_str(), "w+b");
  ASSERT_TRUE(file.Open(status));
  std::string body;
  // The repeating alphabet makes a piece that is lost or misplaced show up in the content
  // comparisons below.
  for (int i = 0; i < 900; ++i) body += static_cast<char>('a' + i % 26);  // several pieces
  EXPECT_TRUE(file.WriteLine(status, body.c_str()));
  EXPECT_TRUE(file.WriteLine(status, "cut here", 3));
  EXPECT_TRUE(file.Flush());
  // 900 letters and CR LF, then "cut" and CR LF: 900 + 2 + 3 + 2 = 907. The count passed to
  // WriteLine limits the text, not the line break.
  EXPECT_EQ(file.Length(), 907);

  // An open file copies from its start and keeps its position.
  EXPECT_TRUE(file.Seek(10));
  ASSERT_TRUE(file.CopyTo(status, folder.Path("copy1.bin").c_str()));
  EXPECT_EQ(file.Tell(), 10);
  EXPECT_TRUE(file.IsOpen());
  EXPECT_FALSE(file.Delete());  // held open
  file.Close();

  // A closed one is opened for the copy and closed again; so is it for its length.
  NX_File closed(folder.Path("DATA.BIN").c_str(), "w+b");
  // Opening with "w+b" would empty the file, so the copy and the later Length() must read it
  // without applying that mode, and must leave the mode as it was. The name differs from Data.bin
  // in case only and finds the same file.
  ASSERT_TRUE(closed.CopyTo(status, folder.Path("copy2.bin").c_str()));
  EXPECT_FALSE(closed.IsOpen());
  EXPECT_EQ(closed.GetMode(), "w+b");
  EXPECT_EQ(closed.Length(), 907);
  EXPECT_FALSE(closed.IsOpen());
  const std::string expected = body + "\r\ncut\r\n";
  EXPECT_EQ(folder.Temp().ReadFile(folder.Native("copy1.bin")), expected);
  EXPECT_EQ(folder.Temp().ReadFile(folder.Native("copy2.bin")), expected);
  EXPECT_EQ(folder.Temp().ReadFile(folder.Native("Data.bin")), expected);  // untouched

  EXPECT_TRUE(closed.Exists());
  EXPECT_TRUE(closed.Delete());
  EXPECT_FALSE(closed.Exists());
  // A missing file has length -1, which keeps it apart from an empty one.
  EXPECT_EQ(closed.Length(), -1);
  EXPECT_FALSE(closed.CopyTo(status, folder.Path("copy3.bin").c_str()));
  EXPECT_FALSE(std::filesystem::exists(folder.Native("copy3.bin")));

  // A copy onto a file held open is refused and leaves it as it was.
  status.Reset();
  NX_File source(folder.Path("copy1.bin").c_str(), "rb");
  NX_File held(folder.Path("copy2.bin").c_str(), "rb");
  ASSERT_TRUE(held.Open(status));
  EXPECT_FALSE(source.CopyTo(status, folder.Path("Copy2.bin").c_str()));
  // 32 is the Windows sharing violation, raised here because held still has the target open.
  EXPECT_EQ(status.Code(), 32);
  EXPECT_EQ(folder.Temp().ReadFile(folder.Native("copy2.bin")), expected);
  held.Close();

  // A copy that the disk cuts short leaves the file it was to replace as it was, and no part
  // of itself; the status names the full disk.
  folder.Temp().WriteFile("backup.bin", "the previous backup");
  status.Reset();
  {
    // The faults last as long as this object, so the inner block confines them to the one copy.
    tovalo::testing::FaultyFiles faults("backup.bin");
    faults.FailWrite(1);
    EXPECT_FALSE(source.CopyTo(status, folder.Path("backup.bin").c_str()));
  }
  EXPECT_NE(std::string(status.Description().c_str()).find("not enough space on the disk"),
            std::string::npos)
      << status.Description().c_str();
  EXPECT_EQ(folder.Temp().ReadFile(folder.Native("backup.bin")), "the previous backup");
  EXPECT_FALSE(std::filesystem::exists(folder.Native("backup.bin") + ".tmp"));
}

// Copies the fields of each reported line into plain strings, so they can be compared after the
// reading is over.
class CollectingReader : public NX_TabFileReader {
 public:
  void OnLine(NX_Status& status, NX_StringArray& fields) override {
    std::vector<std::string> line;
    for (int32_t i = 0; i < fields.GetCount(); ++i) line.emplace_back(fields.GetAt(i).c_str());
    lines.push_back(line);
    // A description makes the status bad. ReadAll then returns false and reports no further line,
    // so "never" is missing from the result.
    if (line.size() == 1 && line[0] == "stop") status.SetDescription("stopped");
  }
  std::vector<std::vector<std::string>> lines;
};

// Blank lines are not reported, whether they end in CR LF or LF. Quotes are removed and protect
// the tab between them, so "12\t34" stays one field.
TEST(FileTest, TabFileReaderReadsPastBlankLines) {
  SystemFolder folder;
  folder.Temp().WriteFile("codes.txt",
                          "Item\tCode\r\n\r\nWidget\t\"12\t34\"\r\n\nlast\tline\nstop\nnever");
  CollectingReader reader;
  NX_Status status;
  ASSERT_TRUE(reader.Open(status, folder.Path("codes.txt").c_str()));
  EXPECT_FALSE(reader.ReadAll(status));
  EXPECT_EQ(status.Description(), "stopped");
  using Fields = std::vector<std::string>;
  EXPECT_EQ(reader.lines, (std::vector<Fields>{Fields{"Item", "Code"}, Fields{"Widget", "12\t34"},
                                               Fields{"last", "line"}, Fields{"stop"}}));
}

TEST(FileTest, RemoveFilesNamesWhatRemains) {
  SystemFolder folder;
  std::filesystem::create_directories(folder.Native("Backup"));
  for (const char* name : {"a.mrx", "B.MRX", "c.mrx", "keep.txt"}) {
    folder.Temp().WriteFile(std::string("Backup/") + name, "x");
  }
  const NX_Path backup(folder.Path("backup").c_str());

  NX_StringArray found;
  // Matching ignores case in both the folder and the pattern: three of the four files fit.
  EXPECT_EQ(FindFiles(found, backup, "*.MRX"), 3);
  ASSERT_EQ(found.GetCount(), 3);
  EXPECT_EQ(found.GetAt(1), "B.MRX");

  NX_Status status;
  NX_File held(backup.JoinChars("c.mrx"), "rb");
  ASSERT_TRUE(held.Open(status));
  // One file held open does not stop the others from being removed. Without a list the message
  // says "some files".
  EXPECT_FALSE(RemoveFiles(status, backup, "*.mrx", nullptr));
  EXPECT_EQ(status.Description(), "Unable to remove some files: c.mrx");

  status.Reset();
  NX_StringArray list;
  // a.mrx and B.MRX went in the call before, so only c.mrx is left to fail. With a list the
  // wording changes and the list receives the name.
  EXPECT_FALSE(RemoveFiles(status, backup, "*.mrx", &list));
  EXPECT_EQ(status.Description(), "Unable to remove files: c.mrx");
  EXPECT_EQ(list.GetCount(), 1);

  held.Close();
  status.Reset();
  EXPECT_TRUE(RemoveFiles(status, backup, "*.mrx", nullptr));
  EXPECT_TRUE(status.IsGood());
  NX_StringArray rest;
  EXPECT_EQ(FindFiles(rest, backup, "*"), 1);
  EXPECT_EQ(rest.GetAt(0), "keep.txt");
}

}  // namespace
