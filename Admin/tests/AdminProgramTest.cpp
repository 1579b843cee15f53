// The program TovaloAdmin as a user starts it: a driver script plays its user through the six
// tabs, a termination request ends a program left serving cleanly with its server stopped (the start
// writes the desktop layout files the folder lacks and makes the PDF printers' folder), and a
// second start on the same work folder brings the first one out of the tray and ends; a server
// that cannot listen ends an unattended start with status 1, and --help and unknown options.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Admin/tests/AdminTesting.h"
#include "datamodel/AP_RegistrySettings.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_handle.h"
#include "platform/os/plat_process.h"
#include "platform/os/plat_stop_signal.h"
#include "testing/ProgramRun.h"
#include "testing/TempFolder.h"
#include "testing/TxnHarness.h"

namespace {

using tovalo::testing::TempFolder;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class AdminProgramTest : public ::testing::Test {
 protected:
  void Set(const char* name, const std::string& text) {
    plat::SetWorkFolder(m_work.Path());
    NX_Status status;
    EXPECT_TRUE(AP_WriteSetting(status, AP_Setting{name, ""}, text.c_str()));
    plat::SetWorkFolder("");
  }
  std::string Get(const char* name) {
    plat::SetWorkFolder(m_work.Path());
    NX_Status status;
    const std::string text = AP_ReadSetting(status, AP_Setting{name, "(missing)"}).c_str();
    plat::SetWorkFolder("");
    return text;
  }
  std::string Log() const { return ReadFile(m_work.File("TovaloAdmin.log")); }

  // Starts the program on the work folder, with the script folder when given.
  plat::Handle Start(uint32_t* processId, const std::string& scripts = "") {
    std::vector<std::string> arguments = {"TOVALO_HOME=" + m_work.Path()};
    if (!scripts.empty()) arguments.push_back("TOVALO_DRIVER_SCRIPTS=" + scripts);
    arguments.emplace_back(TOVALO_ADMIN_PROGRAM);
    int32_t error = 0;
    const plat::Handle process = plat::StartProcess("/usr/bin/env", arguments, processId, &error);
    EXPECT_NE(process, plat::kInvalidHandle) << "error " << error;
    return process;
  }
  static uint32_t Wait(plat::Handle process) {
    uint32_t exitCode = 99;
    EXPECT_EQ(plat::WaitForObject(process, 60000), plat::kWaitObject0);
    EXPECT_TRUE(plat::GetExitCode(process, &exitCode));
    plat::CloseHandle(process);
    return exitCode;
  }
  // Waits until the log holds the text.
  bool LogShows(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Log().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  TempFolder m_work;
};

TEST_F(AdminProgramTest, AScriptSelectsEachTabAndDumpsTheWindowTree) {
  Set("Server_AutoStart", "0");
  TempFolder scripts;
  const std::string tree = scripts.File("tree.txt");
  std::ofstream(scripts.File("TovaloAdmin.1.script"))
      << "tab 1058 1\ntab 1058 2\ntab 1058 3\ntab 1058 4\ntab 1058 5\ndump " << tree << "\n";
  std::ofstream(m_work.File("Estimate_Small_AUS.xml")) << "<edited/>";  // a person's edit
  uint32_t processId = 0;
  EXPECT_EQ(Wait(Start(&processId, scripts.Path())), 0u) << Log();
  // The start wrote the desktop layout files the folder lacked, kept the edited one, and made
  // the PDF printers' folder.
  for (const char* type : {"Invoice", "Estimate", "CreditMemo", "PurchaseOrder"}) {
    for (const char* size : {"_Large", "_Small"}) {
      const std::string name = std::string(type) + size + "_AUS.xml";
      if (name == "Estimate_Small_AUS.xml") continue;
      EXPECT_NE(ReadFile(m_work.File(name)).find("<DocHeader"), std::string::npos) << name;
    }
  }
  EXPECT_EQ(ReadFile(m_work.File("Estimate_Small_AUS.xml")), "<edited/>");
  struct stat printed {};
  ASSERT_EQ(::stat(m_work.File("Printed").c_str(), &printed), 0);
  EXPECT_TRUE(S_ISDIR(printed.st_mode));
  EXPECT_EQ(printed.st_mode & 0777, 0700u);
  const std::string dump = ReadFile(tree);
  EXPECT_EQ(dump.rfind("TovaloAdmin \"Tovalo Admin - Australian Version\"", 0), 0u) << dump;
  EXPECT_NE(dump.find("SysTabControl32 1058 \"\" focus @4,4 632x472 tabs=6 sel=5\n"
                      "      tab 0 \"Company\"\n      tab 1 \"User\"\n      tab 2 \"Conflicts\"\n"
                      "      tab 3 \"Status\"\n      tab 4 \"Server\"\n"
                      "      tab 5 \"Help\" selected\n"),
            std::string::npos)
      << dump;
  EXPECT_NE(Log().find("Application end"), std::string::npos);
}

TEST_F(AdminProgramTest, ATerminationRequestStopsTheServerAndEndsWithoutTheWindowState) {
  Set("Server_HostPort", std::to_string(tovalo::testing::FreePort()));
  // Played by a script that leaves the program serving once it is used up.
  TempFolder scripts;
  std::ofstream(scripts.File("TovaloAdmin.1.script")) << "tab 1058 4\nserve\n";
  uint32_t processId = 0;
  const plat::Handle process = Start(&processId, scripts.Path());
  ASSERT_TRUE(LogShows("AutoStarted server on app startup.")) << Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(plat::RequestProcessStop(processId), 0);
  EXPECT_EQ(Wait(process), 0u);
  const std::string log = Log();
  EXPECT_NE(log.find("Server stopped."), std::string::npos) << log;
  EXPECT_NE(log.find("Application end"), std::string::npos) << log;
  EXPECT_EQ(log.find("nothing scripted"), std::string::npos) << log;
  EXPECT_EQ(Get("AdminWindowState"), "(missing)");
}

TEST_F(AdminProgramTest, ASecondStartShowsTheFirstFromTheTrayAndEnds) {
  Set("Server_AutoStart", "0");
  Set("AdminWindowState", "Minimized");
  uint32_t firstId = 0;
  const plat::Handle first = Start(&firstId);
  ASSERT_TRUE(LogShows("AutoStart server NOT enabled on app startup.")) << Log();
  uint32_t secondId = 0;
  EXPECT_EQ(Wait(Start(&secondId)), 0u);
  EXPECT_TRUE(LogShows("Window opened from the tray.")) << Log();
  // The second start wrote no log of its own.
  const std::string log = Log();
  EXPECT_EQ(log.find("Application start 'TovaloAdmin.exe'"),
            log.rfind("Application start 'TovaloAdmin.exe'"));
  EXPECT_EQ(plat::RequestProcessStop(firstId), 0);
  EXPECT_EQ(Wait(first), 0u);
}

// A server that cannot listen (its port taken) ends an unattended start with status 1 and the
// reason on standard error; played by a driver script, the program stays up and the Server page
// shows why.
TEST_F(AdminProgramTest, AServerThatCannotListenEndsTheStartWithStatusOneUnlessAScriptPlays) {
  const tovalo::testing::SilentPort taken;
  const uint16_t port = taken.Number();
  Set("Server_HostPort", std::to_string(port));
  const std::string reason = "Binding 0.0.0.0:" + std::to_string(port) + " failed: port " +
                             std::to_string(port) + " is already in use.";

  const tovalo::testing::Outcome alone = tovalo::testing::RunProgram(
      {"/bin/sh", "-c", std::string("'") + TOVALO_ADMIN_PROGRAM + "' 2>&1 >/dev/null"},
      {"TOVALO_HOME=" + m_work.Path()});
  EXPECT_EQ(alone.status, 1) << alone.output;
  EXPECT_EQ(alone.output.rfind("TovaloAdmin: ", 0), 0u) << alone.output;
  EXPECT_NE(alone.output.find(reason), std::string::npos) << alone.output;
  EXPECT_NE(Log().find("Application end"), std::string::npos);

  TempFolder scripts;
  std::ofstream(scripts.File("TovaloAdmin.1.script"))
      << "tab 1058 4\nwait 1158 10000 contains ServerStart() failed.\n";
  uint32_t processId = 0;
  EXPECT_EQ(Wait(Start(&processId, scripts.Path())), 0u) << Log();
  EXPECT_NE(Log().find("Driver script:"), std::string::npos);
  EXPECT_EQ(Log().find("Driver script failed"), std::string::npos) << Log();
}

TEST_F(AdminProgramTest, HelpPrintsTheUsageAndAnUnknownOptionIsRefused) {
  const struct {
    const char* argument;
    int status;
    const char* stream;  // the stream the usage goes to
  } cases[] = {{"--help", 0, "stdout"}, {"-x", 4, "stderr"}, {"--port=1", 4, "stderr"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    for (const char* kept : {"stdout", "stderr"}) {
      const std::string redirect = std::string(kept) == "stdout" ? "2>/dev/null" : "2>&1 >/dev/null";
      // Bounded: a program that took the option for a user name would run on as a server.
      const tovalo::testing::Outcome run = tovalo::testing::RunProgram(
          {"/bin/sh", "-c",
           std::string("timeout -s KILL 60 '") + TOVALO_ADMIN_PROGRAM + "' '" + c.argument +
               "' " + redirect},
          {"TOVALO_HOME=" + m_work.Path()});
      EXPECT_EQ(run.status, c.status) << run.output;
      const bool usage = run.output.find("usage: TovaloAdmin [USER]") != std::string::npos;
      EXPECT_EQ(usage, std::string(kept) == c.stream) << kept << ": " << run.output;
      if (usage) {
        for (const char* named : {"TOVALO_HOME", "TOVALO_DRIVER_SCRIPTS", "USER", "HotSync"}) {
          EXPECT_NE(run.output.find(named), std::string::npos) << named;
        }
      }
    }
  }
  EXPECT_FALSE(std::filesystem::exists(m_work.File("TovaloAdmin.log"))) << "the program never ran";
}

}  // namespace
