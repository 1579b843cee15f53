// TovaloVendorUrl as a program: exit codes, its dialog played by driver scripts, and a second
// instance while the first one's dialog is open.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Install/TovaloVendorUrl/tests/VendorUrlFixtures.h"
#include "platform/os/plat_handle.h"
#include "platform/os/plat_process.h"
#include "testing/ForkedHolder.h"
#include "testing/ProgramRun.h"
#include "testing/TempFolder.h"

namespace {

using tovalo::testing::ForkedHolder;
using tovalo::testing::RunProgram;
using tovalo::testing::TempFolder;
using namespace vendor_url_test;

constexpr char kProgram[] = TOVALO_VENDOR_URL_PROGRAM;
const std::string kOld = std::string("http://www.vendor.example/") + '\0';

class VendorUrlProgramTest : public ::testing::Test {
 protected:
  VendorUrlProgramTest() : m_setup(MakeSetup(m_folder, kOld)) {}

  std::vector<std::string> Environment(const TempFolder& scripts) const {
    return {"TOVALO_HOME=" + m_home.Path(), "TOVALO_DRIVER_SCRIPTS=" + scripts.Path()};
  }
  void Script(int n, const std::string& text) const {
    m_scripts.WriteFile("TovaloVendorUrl." + std::to_string(n) + ".script", text);
  }
  // Runs the program with the scripts of the folder (by default the test's).
  int Run(const std::vector<std::string>& arguments, const TempFolder* scripts = nullptr) const {
    std::vector<std::string> args = {kProgram};
    args.insert(args.end(), arguments.begin(), arguments.end());
    const tovalo::testing::Outcome outcome =
        RunProgram(args, Environment(scripts ? *scripts : m_scripts));
    EXPECT_NE(outcome.status, -1) << outcome.output;
    return outcome.status;
  }

  TempFolder m_home;
  TempFolder m_scripts;
  TempFolder m_folder;
  std::string m_setup;
};

const char kTypeAndOk[] =
    "type 1000 https://reseller.example/\n"
    "tap 1\n"
    "answer Tovalo SetupVendorUrl Message|ok\n";

TEST_F(VendorUrlProgramTest, ExitCodes) {
  // -1 reaches the shell as 255.
  EXPECT_EQ(Run({}), 255);

  // No script: the dialog ends as Cancel, nothing changes.
  const FileState before = StateOf(m_setup);
  EXPECT_EQ(Run({m_setup}), 0);
  EXPECT_EQ(StateOf(m_setup), before);

  {
    ForkedHolder holder([&] { return LockFile(m_setup); }, [] {});
    ASSERT_TRUE(holder.Took());
    Script(1, kTypeAndOk);
    EXPECT_EQ(Run({m_setup}), 255);
    EXPECT_EQ(StateOf(m_setup), before);
  }

  Script(2, kTypeAndOk);
  EXPECT_EQ(Run({m_setup}), 0);
  EXPECT_EQ(ReadAddressBytes(m_setup), std::string("https://reseller.example/") + '\0');
}

TEST_F(VendorUrlProgramTest, ASecondInstanceBringsTheFirstForwardAndEnds) {
  const FileState before = StateOf(m_setup);
  // The first instance keeps its dialog open: its script waits for a text nobody types.
  Script(1, "wait 1000 60000 equals never typed\n");
  std::vector<plat::EnvironmentSetting> environment = {{"TOVALO_HOME", m_home.Path()},
                                                       {"TOVALO_DRIVER_SCRIPTS", m_scripts.Path()}};
  uint32_t pid = 0;
  int32_t error = 0;
  const plat::Handle first = plat::StartProcess(kProgram, {m_setup}, environment, &pid, &error);
  ASSERT_NE(first, plat::kInvalidHandle) << error;

  // Without an argument a lone instance ends with -1; one that finds the first ends with 0.
  // The second runs without scripts, so that it never takes the first one's.
  const TempFolder noScripts;
  int second = -1;
  for (int attempt = 0; attempt < 200 && second != 0; ++attempt) {
    second = Run({}, &noScripts);
    if (second != 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(second, 0);
  EXPECT_NE(TempFolder::ReadFile(m_home.File("TovaloVendorUrl.log"))
                .find("Another TovaloVendorUrl is running: brought to the front."),
            std::string::npos);
  EXPECT_EQ(plat::WaitForObject(first, 0), plat::kWaitTimeout);  // the first is still there

  kill(static_cast<pid_t>(pid), SIGTERM);
  EXPECT_EQ(plat::WaitForObject(first, 10000), plat::kWaitObject0);
  plat::CloseHandle(first);
  EXPECT_EQ(StateOf(m_setup), before);
}

}  // namespace
