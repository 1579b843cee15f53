#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/plat_error.h"
#include "platform/os/plat_handle.h"
#include "platform/os/plat_process.h"
#include "testing/TempFolder.h"

namespace {

using namespace plat;
using tovalo::testing::TempFolder;

constexpr uint32_t kLong = 10000;  // a wait that only a fault lets run out

// Runs a program to its end; answers its exit code (kStillActive when it could not be run).
uint32_t RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                  uint32_t* processId = nullptr) {
  int32_t error = 0;
  Handle process = StartProcess(program, arguments, processId, &error);
  EXPECT_NE(process, kInvalidHandle) << "error " << error;
  if (process == kInvalidHandle) return kStillActive;
  EXPECT_EQ(WaitForObject(process, kLong), kWaitObject0);
  uint32_t exitCode = kStillActive;
  EXPECT_TRUE(GetExitCode(process, &exitCode));
  EXPECT_TRUE(CloseHandle(process));
  return exitCode;
}

TEST(ProcessTest, ArgumentsArriveExactlyAsGiven) {
  TempFolder folder;
  const std::string output = folder.File("arguments.txt");
  const std::string canary = folder.File("canary");
  const std::vector<std::string> given = {"two words",
                                          "\"double\" and 'single' quotes",
                                          "$(touch " + canary + ")",
                                          "`touch " + canary + "`",
                                          "a;b && c | d > e",
                                          "*",
                                          "",
                                          "back\\slash",
                                          "new\nline",
                                          "$HOME"};
  // The program started is a shell with a fixed script that prints each argument after the
  // first on a line of its own into the file the first names; the arguments are data to it.
  std::vector<std::string> arguments = {"-c", "out=\"$1\"; shift; printf '%s\\n' \"$@\" > \"$out\"",
                                        "printer", output};
  arguments.insert(arguments.end(), given.begin(), given.end());
  EXPECT_EQ(RunToEnd("/bin/sh", arguments), 0u);

  std::string expected;
  for (const std::string& argument : given) expected += argument + "\n";
  EXPECT_EQ(TempFolder::ReadFile(output), expected);
  EXPECT_FALSE(std::filesystem::exists(canary));
}

TEST(ProcessTest, ExitCodeAndProcessId) {
  TempFolder folder;
  const std::string output = folder.File("pid.txt");
  uint32_t processId = 0;
  EXPECT_EQ(RunToEnd("/bin/sh", {"-c", "echo $$ > \"$1\"; exit 7", "sh", output}, &processId), 7u);
  EXPECT_EQ(TempFolder::ReadFile(output), std::to_string(processId) + "\n");
  EXPECT_EQ(CurrentProcessId(), static_cast<uint32_t>(getpid()));
  EXPECT_NE(processId, CurrentProcessId());
  // Once reaped, the ended process no longer exists; this one and the first process do (the
  // first belongs to another user when the tests do not run as root).
  EXPECT_FALSE(ProcessExists(processId));
  EXPECT_TRUE(ProcessExists(CurrentProcessId()));
  EXPECT_TRUE(ProcessExists(1));
  EXPECT_FALSE(ProcessExists(0));
  EXPECT_FALSE(ProcessExists(0xFFFFFFFFu));

  // Ended by a signal: 128 + its number.
  EXPECT_EQ(RunToEnd("/bin/sh", {"-c", "kill -9 $$"}), 128u + 9u);
}

TEST(ProcessTest, OnlyTheStandardStreamsArePassedOn) {
  TempFolder folder;
  // Opened without close-on-exec, as a careless caller or library might.
  int fd = open(folder.WriteFile("held.lock", "x").c_str(), O_RDONLY);
  ASSERT_GE(fd, 3);
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  EXPECT_EQ(RunToEnd("/bin/sh", {"-c", "test ! -e \"$1\" && test -e /proc/self/fd/1", "sh", path}),
            0u);
  close(fd);
}

TEST(ProcessTest, AProgramThatCannotStartGivesNoHandle) {
  TempFolder folder;
  const std::string notExecutable = folder.WriteFile("script.sh", "#!/bin/sh\nexit 0\n");
  struct Case {
    std::string program;
    int32_t error;
  };
  const Case cases[] = {
      {folder.File("missing"), kErrorFileNotFound},
      {notExecutable, kErrorAccessDenied},
      {"", kErrorInvalidParameter},
  };
  for (const Case& c : cases) {
    int32_t error = 0;
    uint32_t processId = 123;
    EXPECT_EQ(StartProcess(c.program, {"x"}, &processId, &error), kInvalidHandle) << c.program;
    EXPECT_EQ(error, c.error) << c.program;
    EXPECT_EQ(processId, 123u) << c.program;
  }
}

}  // namespace
