/*
 * Checks launching in two ways: against a RecordingLauncher, which keeps argument vectors and
 * answers preset numbers, and against real child processes. The real cases make a TempFolder the
 * whole of PATH, so a bare program name finds just what WriteProgram put there. A started opener
 * runs on its own, so its output comes back through a file that AwaitOutput polls. PATH belongs to
 * the whole process, which is why each change is undone when its test ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/plat_launcher.h"
#include "testing/TempFolder.h"

namespace {

using namespace plat;
using tovalo::testing::TempFolder;
using Argv = std::vector<std::string>;

// Sets PATH for the test's life and puts the old value back.
class PathSetting {
 public:
  explicit PathSetting(const std::string& value) {
    const char* old = std::getenv("PATH");
    // An unset PATH and an empty one are kept apart, so the destructor removes the variable
    // instead of leaving it behind empty.
    m_had = old != nullptr;
    if (old) m_old = old;
    setenv("PATH", value.c_str(), 1);
  }
  ~PathSetting() {
    if (m_had) {
      setenv("PATH", m_old.c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }

 private:
  bool m_had = false;
  std::string m_old;
};

std::string WriteProgram(const TempFolder& folder, const std::string& name,
                         const std::string& content, mode_t mode) {
  const std::string path = folder.WriteFile(name, content);
  // The mode is set by chmod because the umask does not cut it down, so 0755 and 0644 arrive
  // exactly as given.
  chmod(path.c_str(), mode);
  return path;
}

// The file's content once a started program has written it whole (it ends with "end\n").
std::string AwaitOutput(const std::string& path) {
  // Polls up to 1000 times, 10 ms apart, so about 10 seconds. A program that never finishes yields
  // its partial text, which then shows up in the caller's failed comparison.
  for (int i = 0; i < 1000; ++i) {
    const std::string content = TempFolder::ReadFile(path);
    if (content.size() >= 4 && content.ends_with("end\n")) return content;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return TempFolder::ReadFile(path);
}

TEST(LauncherTest, RecordingLauncherKeepsArgumentVectorsAndAnswersSetResults) {
  RecordingLauncher outer;
  {
    RecordingLauncher launcher(kLaunchNoAssociation);
    // Set results are used up in call order: the first two calls answer kLaunchFileNotFound and
    // 99, and the third falls back to the number given to the constructor.
    launcher.SetResults({kLaunchFileNotFound, 99});
    EXPECT_EQ(OpenAddress("https://x.example/a b?c=1&d=$(x)"), kLaunchFileNotFound);
    EXPECT_EQ(LaunchProgram("/opt/prog", {"one two", ""}), 99);
    EXPECT_EQ(OpenAddress("/bin/sh"), kLaunchNoAssociation);
    EXPECT_EQ(launcher.Calls(), (std::vector<Argv>{{"xdg-open", "https://x.example/a b?c=1&d=$(x)"},
                                                   {"/opt/prog", "one two", ""},
                                                   {"xdg-open", "/bin/sh"}}));
  }
  // The launcher installed before takes the calls again.
  EXPECT_TRUE(LaunchSucceeded(OpenAddress("https://y.example")));
  EXPECT_EQ(outer.Calls(), (std::vector<Argv>{{"xdg-open", "https://y.example"}}));
}

TEST(LauncherTest, SystemLauncherStartsTheOpenerWithTheAddressAsItsOneArgument) {
  TempFolder folder;
  const std::string output = folder.File("opened.txt");
  const std::string canary = folder.File("canary");
  // A stand-in for the desktop's opener that writes its argument count and arguments.
  WriteProgram(folder, "xdg-open",
               "#!/bin/sh\n{ echo \"$#\"; printf '%s\\n' \"$@\"; echo end; } > '" + output + "'\n",
               0755);
  PathSetting path(folder.Path());
  // The address carries the touch command after a semicolon, in $() and in backquotes. If a shell
  // parsed any of them, the canary file could appear or the argument count would differ from 1.
  const std::string address = "https://x.example/a b;touch " + canary + " $(touch " + canary +
                              ")`touch " + canary + "` '\"*";
  ASSERT_EQ(FindProgram("xdg-open"), folder.File("xdg-open"));
  EXPECT_TRUE(LaunchSucceeded(OpenAddress(address)));
  EXPECT_EQ(AwaitOutput(output), "1\n" + address + "\nend\n");
  EXPECT_FALSE(std::filesystem::exists(canary));
}

TEST(LauncherTest, FailedStartsAnswerTheirResultNumbers) {
  TempFolder folder;
  WriteProgram(folder, "not-executable", "#!/bin/sh\n", 0644);
  // The literal is split because E is a hex digit and would otherwise be read as part of the \x7f
  // escape.
  WriteProgram(folder, "no-format", "\x7f" "ELF garbage", 0755);
  // A folder usually has its execute bits set, yet it cannot be run, so it must answer access
  // denied and not file not found.
  std::filesystem::create_directory(folder.File("a-folder"));
  PathSetting path(folder.Path());
  struct Case {
    std::string program;
    int result;
  };
  const Case cases[] = {
      {"", kLaunchFileNotFound},
      {"no-such-program", kLaunchFileNotFound},
      {folder.File("missing"), kLaunchFileNotFound},
      {"not-executable", kLaunchFileNotFound},  // on PATH only executables count
      {folder.File("not-executable"), kLaunchAccessDenied},
      {folder.File("a-folder"), kLaunchAccessDenied},
      {folder.File("no-format"), kLaunchBadFormat},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LaunchProgram(c.program, {}), c.result) << c.program;
  }
  EXPECT_EQ(OpenAddress("https://x.example"), kLaunchFileNotFound);  // no opener on PATH
}

}  // namespace
