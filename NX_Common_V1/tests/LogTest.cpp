/*
 * Checks the log from the formatting of one line up to the choice of the log file. The first tests
 * drive NX_LogFile directly: its time stamps, its line ends and the move to a backup file. The
 * later ones go through the shared writer that LogSetWriter installs and LogPrintf writes to,
 * including from many threads at once, and through LogStart, which picks the path by build. Since
 * that writer is shared by the whole process, tests that install one take it out again with a null
 * writer, which also closes the file before it is read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "platform/os/plat_clock.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_module.h"
#include "platform/os/plat_path.h"
#include "testing/LogCapture.h"
#include "testing/SystemFolder.h"

namespace {

using tovalo::testing::LogCapture;
using tovalo::testing::SystemFolder;

// Seconds since the start of 1970, counted in local time: 1075852800 is midnight of that day, and
// 13:05:09 adds 47109.
constexpr int64_t kFeb4th2004At130509 = 1075899909;
#ifdef NX_BUILD_PDA
// The handheld's short form puts the day before the month: 04 02 is the fourth of February.
constexpr const char* kStamp = "Wed 04 02 2004 13:05:09";
#else
constexpr const char* kStamp = "Wednesday, February 04, 2004, 13:05:09";
#endif

// The lines of a log file, split at "\r\n"; a missing file has none.
std::vector<std::string> FileLines(const std::string& path) {
  std::string content = tovalo::testing::TempFolder::ReadFile(path);
  std::vector<std::string> lines;
  size_t start = 0;
  // start moves past each line end, so after "a\r\nb\r\n" it is 6, the size of the content.
  // Anything left over is a line without its end and fails the check below.
  for (size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(content.substr(start, end - start));
  }
  EXPECT_EQ(start, content.size()) << "a line without its line end in " << path;
  return lines;
}

TEST(LogTest, LinesOpenWithTheLocalDateAndTime) {
  SystemFolder folder;
  plat::VirtualClock clock;
  plat::ScopedClock installed(clock);
  clock.SetLocalSeconds(kFeb4th2004At130509);

  // The earlier line must survive, as opening a log appends to it.
  folder.Temp().WriteFile("app.log", "earlier\r\n");
  {
    // The inner block destroys the log, and so closes the file, before the content is compared.
    NX_LogFile log(folder.Path("app.log").c_str(), true, NX_LogFile::kNoLimit);
    NX_Status status;
    ASSERT_TRUE(log.Open(status));
    // Both leading line feeds become empty lines without a stamp; the stamp comes right before the
    // text.
    log.Write("\n\nDone");
    log.Write("two\nparts");  // only line feeds at the start become lines of their own
  }
  EXPECT_EQ(
      folder.Temp().ReadFile(folder.Native("app.log")),
      std::string("earlier\r\n\r\n\r\n") + kStamp + "  Done\r\n" + kStamp + "  two\nparts\r\n");

  // With the flag false there is no stamp, and a leading line feed is passed through as it is, not
  // turned into CR LF. The file is read while the log is still open, so a line must reach it by
  // the time Write returns.
  NX_LogFile plain(folder.Path("plain.log").c_str(), false, NX_LogFile::kNoLimit);
  plain.Write("\nas is");  // not opened: the first line opens it
  EXPECT_EQ(folder.Temp().ReadFile(folder.Native("plain.log")), "\nas is\r\n");
}

TEST(LogTest, PastItsMaximumTheFileMovesToTheBackupName) {
  SystemFolder folder;
  // The digit put in place of the first x tells the lines apart and leaves the length at 58.
  const std::string line(58, 'x');  // 60 bytes with its line end
  NX_LogFile log(folder.Path("app.log").c_str(), false, 100);
  NX_Status status;
  ASSERT_TRUE(log.Open(status));
  log.Write(('1' + line.substr(1)).c_str());
  EXPECT_FALSE(std::filesystem::exists(folder.Native("app.old")));
  // The size is checked after writing, so the line that passes the maximum of 100 goes into the
  // backup with the one before it, and the current file starts over without lines.
  log.Write(('2' + line.substr(1)).c_str());  // 120 bytes: moved aside
  EXPECT_EQ(FileLines(folder.Native("app.old")).size(), 2u);
  EXPECT_EQ(FileLines(folder.Native("app.log")).size(), 0u);
  log.Write(('3' + line.substr(1)).c_str());
  log.Write(('4' + line.substr(1)).c_str());  // replaces the older backup
  std::vector<std::string> backup = FileLines(folder.Native("app.old"));
  ASSERT_EQ(backup.size(), 2u);
  EXPECT_EQ(backup[0][0], '3');
  EXPECT_EQ(backup[1][0], '4');
  log.Write(('5' + line.substr(1)).c_str());
  std::vector<std::string> current = FileLines(folder.Native("app.log"));
  ASSERT_EQ(current.size(), 1u);
  EXPECT_EQ(current[0][0], '5');
}

// Threads log at once while the writer itself is replaced again and again: every line arrives
// whole and each thread's lines keep their order; without a maximum none is lost, with one the
// file is moved aside again and again.
TEST(LogTest, ConcurrentWritersNeverInterleave) {
  // The 3200 lines take at least 82 bytes each, over 260000 in all, so a maximum of 20000 is
  // passed many times.
  for (int32_t maximum : {NX_LogFile::kNoLimit, 20000}) {
    SCOPED_TRACE(maximum);
    SystemFolder folder;
    plat::VirtualClock clock;
    plat::ScopedClock installed(clock);
    clock.SetLocalSeconds(kFeb4th2004At130509);
    const std::string path = folder.Path("busy.log");
    NX_Status status;
    ASSERT_TRUE(LogSetWriter(status, new NX_LogFile(path.c_str(), true, maximum)));

    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    std::atomic<bool> done{false};
    // Each new writer opens the same path while the old one is deleted, so a line being written
    // must be finished before its writer goes.
    std::thread replacer([&] {
      for (int i = 0; i < 20 && !done; ++i) {
        NX_Status replaceStatus;
        LogSetWriter(replaceStatus, new NX_LogFile(path.c_str(), true, maximum));
        std::this_thread::yield();
      }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
      // t is copied, since the loop changes it while the threads run.
      writers.emplace_back([t] {
        for (int i = 0; i < kLines; ++i) {
          LogPrintf("thread %d line %d %s", t, i, "payload-payload-payload-payload-payload");
        }
      });
    }
    for (std::thread& writer : writers) writer.join();
    done = true;
    // The replacer must have ended before the null writer is set, or it could install another one
    // afterwards and keep the file in use.
    replacer.join();
    ASSERT_TRUE(LogSetWriter(status, nullptr));

    const std::string prefix = std::string(kStamp) + "  thread ";
    std::vector<std::string> lines = FileLines(folder.Native("busy.old"));
    // A backup exists exactly when there is a maximum.
    EXPECT_EQ(lines.empty(), maximum == NX_LogFile::kNoLimit);
    std::vector<std::string> current = FileLines(folder.Native("busy.log"));
    // The backup holds the older lines, so it goes first; otherwise the numbers of a thread would
    // seem to run backwards.
    lines.insert(lines.end(), current.begin(), current.end());
    int last[kThreads];
    // Starts below the first line number, 0, so that it counts as a rise.
    std::fill(std::begin(last), std::end(last), -1);
    for (const std::string& line : lines) {
      int thread = -1;
      int number = -1;
      char payload[64] = "";
      int consumed = 0;
      ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
      // The result counts the three values but not %n, which stores how many characters were read.
      // The check after it uses that to catch anything stuck to the end of a line, such as part of
      // another one.
      ASSERT_EQ(std::sscanf(line.c_str() + prefix.size(), "%d line %d %63s%n", &thread, &number,
                            payload, &consumed),
                3)
          << line;
      ASSERT_EQ(prefix.size() + static_cast<size_t>(consumed), line.size()) << line;
      ASSERT_STREQ(payload, "payload-payload-payload-payload-payload") << line;
      ASSERT_TRUE(thread >= 0 && thread < kThreads) << line;
      // Strictly rising, not consecutive: with a maximum, lines in replaced backups are gone.
      EXPECT_GT(number, last[thread]) << line;
      last[thread] = number;
    }
    if (maximum == NX_LogFile::kNoLimit) {
      // Rising numbers from 0 to 399 allow at most 400 lines per thread, so a total of 3200 means
      // that none is missing.
      EXPECT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
      for (int t = 0; t < kThreads; ++t) EXPECT_EQ(last[t], kLines - 1);
    }
  }
}

// Control characters in arguments are escaped, while a line feed in the format itself stays real.
// LogText takes its whole text as data, so its "%s" and its final line feed are escaped or kept,
// not acted on.
TEST(LogTest, DataCannotForgeLines) {
  LogCapture log;
  LogPrintf("\nuser %s said %c%c %d", "bob\r\n2004 13:05:09  forged\x1b[0m", '\n', 'z', 7);
  LogText("100%s\tdone\n");
  // Width counts the escaped text: a line feed becomes two characters and gets three blanks to
  // fill 5. Precision counts the characters before escaping: 2 of the three tabs give two escapes,
  // four characters.
  LogPrintf("%s|%5s|%-6s|%.3s|%.*s|%5c", "a\rb", "\n", "\x7f", "tab\there", 2, "\t\t\t", '\r');
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                             "\nuser bob\\r\\n2004 13:05:09  forged\\x1B[0m said \\nz 7",
                             "100%s\\tdone\\n", "a\\rb|   \\n|\\x7F  |tab|\\t\\t|   \\r"}));
}

// The arguments are evaluated twice, once for each formatter, so they must have no side effects.
// The text must fit in 512 characters, or snprintf cuts the expected one short.
#define EXPECT_FORMATS_AS_PRINTF(...)                            \
  do {                                                           \
    char expected[512];                                          \
    std::snprintf(expected, sizeof expected, __VA_ARGS__);       \
    EXPECT_EQ(LogFormat(__VA_ARGS__), expected) << #__VA_ARGS__; \
  } while (false)

TEST(LogTest, OtherConversionsFormatAsPrintfDoes) {
  EXPECT_FORMATS_AS_PRINTF("%d|%5d|%-5d|%05d|%+d|% d|%i", 42, 42, 42, 42, 42, 42, -42);
  EXPECT_FORMATS_AS_PRINTF("%u|%x|%X|%#x|%o|%8.3x", 4000000000u, 255u, 255u, 255u, 8u, 10u);
  EXPECT_FORMATS_AS_PRINTF("%ld|%lu|%lld|%llu|%hd|%hhu", -5L, 5UL, -6LL, 6ULL,
                           static_cast<short>(-7), static_cast<unsigned char>(200));
  EXPECT_FORMATS_AS_PRINTF("%zu|%zd|%jd|%td", static_cast<size_t>(9), static_cast<ssize_t>(-9),
                           static_cast<intmax_t>(-8), static_cast<ptrdiff_t>(7));
  EXPECT_FORMATS_AS_PRINTF("%f|%.2f|%10.3e|%g|%G|%a|%Lf", 3.14159, 2.005, 12345.678, 0.0001, 1e20,
                           1.0, 2.5L);
  // A negative width from an argument means left-justified, so -6 gives a field of 6. How a null
  // pointer looks depends on the platform, which is why the expected text is made at run time.
  EXPECT_FORMATS_AS_PRINTF("%*d|%-*d|%.*f|%%|%p", 6, 1, -6, 2, 1, 2.25,
                           static_cast<void*>(nullptr));
  EXPECT_FORMATS_AS_PRINTF("%5s|%-5s|%.2s", "ab", "ab", "abc");
}

TEST(LogTest, LinesAreCutAtTheLimit) {
  const std::string longText(20000, 'a');
  EXPECT_EQ(LogFormat("%s", longText.c_str()).GetLength(), 10239);
  // Escaped, these would take 24000 characters; the limit applies to the escaped text and may fall
  // inside an escape.
  const std::string controls(6000, '\x01');  // four characters each, escaped
  EXPECT_EQ(LogFormat("x%s", controls.c_str()).GetLength(), 10239);
  EXPECT_EQ(LogFormat("%*d", 1000000, 5).GetLength(), 10239);
  // The lowest int has no positive counterpart in 32 bits, so simply negating this width would
  // overflow.
  volatile int lowest = INT32_MIN;                             // a width known only at run time
  EXPECT_EQ(LogFormat("%*d|", lowest, 5).GetLength(), 10239);  // left-justified, as wide
}

// A writer that fails to open, counts its lines and reports its own deletion through a flag
// outside it, which can still be read once the object is gone. The flag must outlive the writer.
class FlagWriter : public NX_LogWriter {
 public:
  explicit FlagWriter(bool& deleted) : m_deleted(deleted) {}
  ~FlagWriter() override { m_deleted = true; }
  bool Open(NX_Status& status) override {
    status.SetDescription("cannot open");
    return false;
  }
  void Write(const char* text) override { ++lines; }
  int lines = 0;

 private:
  bool& m_deleted;
};

TEST(LogTest, ReplacingTheWriterDeletesTheOldOne) {
  bool deleted = false;
  // LogSetWriter takes ownership, so this pointer may be used only until the writer is replaced.
  auto* writer = new FlagWriter(deleted);
  NX_Status status;
  EXPECT_FALSE(LogSetWriter(status, writer));  // installed even though it failed to open
  EXPECT_EQ(status.Description(), "cannot open");
  LogPrintf("one");
  EXPECT_EQ(writer->lines, 1);
  status.Reset();
  EXPECT_TRUE(LogSetWriter(status, nullptr));
  EXPECT_TRUE(deleted);
  LogPrintf("to nobody");  // no writer: nothing happens
}

#ifndef NX_BUILD_PDA

// The log of a program lies in its program folder, a last build folder cut off, named after
// the program.
TEST(LogTest, LogStartWritesBesideTheProgram) {
  SystemFolder folder;
  std::filesystem::create_directories(folder.Native("c/Work/Proj/Release"));
  plat::SetDriveRoot('C', folder.Native("c"));
  struct Case {
    std::string module;
    std::string log;  // below the folder
  } cases[] = {
      {folder.Native("Proj/BLD/Prog"), "Proj/Prog.log"},
      {folder.Native("Proj2/release/Prog"), "Proj2/Prog.log"},
      {folder.Native("Proj/Debugger/Prog"), "Proj/Debugger/Prog.log"},
      {folder.Native("MyBLD/Prog"), "MyBLD/Prog.log"},
      {"C:\\Work\\Proj\\Release\\Prog.exe", "c/Work/Proj/Prog.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    // Only the folder of the log is made, as LogStart does not create folders; the build folder in
    // the module path need not exist.
    std::filesystem::create_directories(std::filesystem::path(folder.Native(c.log)).parent_path());
    plat::SetModulePath(c.module);
    NX_Status status;
    ASSERT_TRUE(LogStart(status, nullptr)) << status.Description().c_str();
    LogSetWriter(status, nullptr);
    std::vector<std::string> lines = FileLines(folder.Native(c.log));
    // Every case has a log file of its own, so a start leaves exactly two lines: a rule of 70
    // dashes and the startup line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with("  " + std::string(70, '-'))) << lines[0];
    EXPECT_NE(lines[1].find("  Application startup v5.0.003.0, Build Date = "), std::string::npos)
        << lines[1];
  }
  plat::SetModulePath("");
  plat::SetDriveRoot('C', "");

  // A program that is not told otherwise logs into the work folder.
  // Once the log runs, boxes answered by their default are on record there.
  plat::SetWorkFolder(folder.Native("work"));
  NX_Status status;
  ASSERT_TRUE(LogStart(status, nullptr));
  EXPECT_EQ(MsgBoxNoOwner("Delete the files?\nAll of them.", "Tovalo Msg", NX_MB_YESNO), NX_IDYES);
  LogSetWriter(status, nullptr);
  plat::SetMessageBoxObserver(nullptr);
  // With the module path cleared this is the running test program, whose name the log in the work
  // folder takes.
  const std::string program = plat::ModuleFilePath(nullptr);
  std::vector<std::string> logged =
      FileLines(folder.Native("work/" + program.substr(program.find_last_of('/') + 1) + ".log"));
  // The two startup lines and the record of the box; 6 is the value of NX_IDYES, and the line feed
  // in the question is escaped.
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_TRUE(logged[2].ends_with(
      "  Message box 'Tovalo Msg' answered 6: Delete the files?\\nAll of them."))
      << logged[2];
  plat::SetWorkFolder("");

  plat::SetModulePath(folder.Native("missing/Prog"));
  // The folder does not exist, so opening fails with 3, the system's code for a path not found.
  EXPECT_FALSE(LogStart(status, nullptr));
  EXPECT_EQ(status.Code(), 3);
  plat::SetModulePath("");
  // LogSetWriter keeps a writer even when its Open fails, so one may still be installed after the
  // failed start.
  LogSetWriter(status, nullptr);
}

#else

TEST(LogTest, LogStartWritesIntoTheProgramFolder) {
  SystemFolder folder;
  NX_Status status;
  // Nothing has made the program folder yet, so the start must fail and name both the path and the
  // system's reason.
  EXPECT_FALSE(LogStart(status, nullptr));
  EXPECT_EQ(status.Description(),
            "Unable to open file '\\Program Files\\Tovalo\\Tovalo.log' (The system cannot find "
            "the path specified.)");
  LogSetWriter(status, nullptr);

  // Made in lower case although the path in the message has capitals: folder names must match
  // without regard to case.
  std::filesystem::create_directories(folder.Native("program files/tovalo"));
  // Clears the first failure, so that the status speaks for the second start alone.
  status.Reset();
  ASSERT_TRUE(LogStart(status, nullptr));
  LogSetWriter(status, nullptr);
  std::vector<std::string> lines = FileLines(folder.Native("program files/tovalo/Tovalo.log"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("  Application startup v5.0.003.0, Build Date = "), std::string::npos);
}

#endif

}  // namespace
