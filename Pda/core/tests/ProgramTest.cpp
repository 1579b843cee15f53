// The program Tovalo as real processes over device roots of their own: one instance per device,
// the start-up lines of its log, a run played by a driver script, and an upgrade that passes
// through three processes (the application, the upgrader, the restarted application). The
// script faults, the read-only device root and the starts from other folders are tried from a
// shell, as a user starts the program (program-faults.sh).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ce/plat_device_process.h"
#include "platform/os/plat_clock.h"
#include "platform/os/plat_handle.h"
#include "platform/os/plat_process.h"
#include "platform/win/plat_driver.h"
#include "platform/win/plat_ipc.h"
#include "platform/win/plat_window.h"
#include "testing/SystemFolder.h"
#include "testing/TempFolder.h"

namespace {

using tovalo::testing::SystemFolder;
using tovalo::testing::TempFolder;
using Lines = std::vector<std::string>;

constexpr char kProgramPath[] = TOVALO_PROGRAM_PATH;
constexpr int64_t kPatienceMillis = 30000;

// The lines of a log file without their date and time.
Lines LogLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Lines lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t text = line.find("  ");
    lines.push_back(text == std::string::npos ? line : line.substr(text + 2));
  }
  return lines;
}

bool Holds(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class ProgramTest : public ::testing::Test {
 protected:
  std::string Native(const std::string& relative) const { return m_device.Native(relative); }
  std::string LogPath(const std::string& module) const {
    return Native("Program Files/Tovalo/" + module + ".log");
  }

  // Runs the program over the device root with the environment and waits for it; its exit
  // status. Messages of this process's windows are handled while it runs.
  uint32_t Run(const std::string& root, std::vector<plat::EnvironmentSetting> environment = {}) {
    environment.push_back({"TOVALO_DEVICE_ROOT", root});
    environment.push_back({"TOVALO_DRIVER_SCRIPTS", m_scripts.Path()});
    int32_t error = 0;
    const plat::Handle process = plat::StartProcess(kProgramPath, {}, environment, nullptr, &error);
    EXPECT_NE(process, plat::kInvalidHandle) << error;
    if (process == plat::kInvalidHandle) return 0xFFFFFFFFu;
    plat::Driver driver([](const std::string&) {}, true);
    const int64_t deadline = plat::RealMonotonicMillis() + kPatienceMillis;
    while (plat::WaitForObject(process, 0) == plat::kWaitTimeout &&
           plat::RealMonotonicMillis() < deadline) {
      driver.WaitForMessages(20);
    }
    uint32_t exitCode = 0xFFFFFFFFu;
    EXPECT_EQ(plat::WaitForObject(process, 0), plat::kWaitObject0) << "the program hangs";
    plat::GetExitCode(process, &exitCode);
    plat::CloseHandle(process);
    return exitCode;
  }

  SystemFolder m_device;
  TempFolder m_scripts;
};

TEST_F(ProgramTest, ASecondStartOnTheSameDeviceBringsTheFirstForwardAndWritesNothing) {
  // This process stands for the running program of the device.
  ASSERT_EQ(plat::UseDeviceWindowNamespace(), 0);
  plat::WNDCLASS windowClass;
  windowClass.lpfnWndProc = plat::DefWindowProc;
  windowClass.lpszClassName = "Tovalo";
  plat::RegisterClass(windowClass);
  const plat::HWND running = plat::CreateWindowEx(0, "Tovalo", "Tovalo", plat::WS_OVERLAPPEDWINDOW,
                                                  0, 0, 100, 100, 0, 0, 0, nullptr);
  ASSERT_EQ(plat::StartWindowMessaging(), 0);

  EXPECT_EQ(Run(m_device.Temp().Path()), 0u);
  EXPECT_FALSE(std::filesystem::exists(LogPath("Tovalo")));
  EXPECT_EQ(plat::GetForegroundWindow(), running);

  // On another device the program runs: it asks for a first sync, which nobody answers.
  TempFolder other;
  EXPECT_EQ(Run(other.Path()), 0u);
  const Lines lines = LogLines(other.File("Program Files/Tovalo/Tovalo.log"));
  EXPECT_TRUE(Holds(lines, std::string(84, '-')));
  EXPECT_TRUE(Holds(lines, "Application startup v5.0.003.0"));
  EXPECT_TRUE(Holds(lines, "Application ends normally."));

  plat::DestroyWindow(running);
  plat::SetWindowMessagingFolder("");
}

TEST_F(ProgramTest, ADriverScriptPlaysTheUserOfAHeadlessRun) {
  const std::string dump = m_scripts.File("main.txt");
  // A first start: Yes to the first sync, the main window dumped, the About screen visited
  // (the main window asks again when it comes back), then File, Exit.
  m_scripts.WriteFile("Tovalo.1.script", "# a first start\nanswer No User Settings|yes\ndump " +
                                             dump +
                                             "\ntap 40003\nwait 1080 5000 contains - Canadian\n"
                                             "tap 40095\nanswer No User Settings|yes\nmenu 1\n");
  EXPECT_EQ(Run(m_device.Temp().Path()), 0u);
  const std::string tree = TempFolder::ReadFile(dump);
  for (const char* tile : {"1027", "1345", "1524", "1597", "1427", "1094", "1693", "1415", "40119",
                           "40098", "40003"}) {
    EXPECT_NE(tree.find(std::string("Static ") + tile + " "), std::string::npos) << tile << "\n"
                                                                                 << tree;
  }
  EXPECT_NE(tree.find("File"), std::string::npos) << tree;
  const Lines lines = LogLines(LogPath("Tovalo"));
  EXPECT_TRUE(Holds(lines, "Application ends normally."));
  EXPECT_TRUE(std::filesystem::exists(m_scripts.File("Tovalo.1.taken")));
}

TEST_F(ProgramTest, AScriptScansOnlyWhereTheEnvironmentGaveTheDeviceAScanner) {
  // With the scanner stand-in the label reaches the library, which finds no read armed: the
  // main window takes no scans.
  m_scripts.WriteFile("Tovalo.1.script", "answer No User Settings|yes\nscan 0012345\nmenu 1\n");
  EXPECT_EQ(Run(m_device.Temp().Path(), {{"TOVALO_SCANNER", "1"}}), 0u);
  Lines lines = LogLines(LogPath("Tovalo"));
  EXPECT_TRUE(Holds(lines, "Driver script: scan dropped, no read is armed: 0012345"));
  EXPECT_TRUE(Holds(lines, "Application ends normally."));

  // Without it the device has no scanner: scripts know no scan, so the script cannot be played
  // as written and the program does not run.
  std::filesystem::remove(LogPath("Tovalo"));
  m_scripts.WriteFile("Tovalo.2.script", "answer No User Settings|yes\nscan 0012345\nmenu 1\n");
  EXPECT_EQ(Run(m_device.Temp().Path()), 2u);
  EXPECT_FALSE(std::filesystem::exists(LogPath("Tovalo")));
}

TEST_F(ProgramTest, AWaitThatTimesOutEndsTheProgramWithAFailure) {
  m_scripts.WriteFile("Tovalo.1.script",
                      "answer No User Settings|yes\nwait 40003 300 equals never there\n");
  EXPECT_EQ(Run(m_device.Temp().Path()), 3u);
}

TEST_F(ProgramTest, AnUpgradePassesThroughThreeProcesses) {
  const std::string folder = Native("Program Files/Tovalo");
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(kProgramPath, folder + "/Tovalo.exe");
  std::filesystem::copy_file(kProgramPath, folder + "/TovaloUpgrade.exe");
  std::filesystem::permissions(folder + "/TovaloUpgrade.exe", std::filesystem::perms::owner_all);
  const auto newProgram = std::filesystem::file_size(folder + "/TovaloUpgrade.exe");

  ASSERT_TRUE(plat::CreateDeviceProcess("\\Program Files\\Tovalo\\Tovalo.exe", ""));

  // The restarted application ends the run: it removes the upgrader and, asked for a first
  // sync that nobody answers, ends normally.
  const int64_t deadline = plat::RealMonotonicMillis() + kPatienceMillis;
  while (!Holds(LogLines(LogPath("Tovalo")), "Application ends normally.") &&
         plat::RealMonotonicMillis() < deadline) {
    plat::RealSleepMillis(50);
  }
  const Lines application = LogLines(LogPath("Tovalo"));
  const Lines upgrader = LogLines(LogPath("TovaloUpgrade"));
  for (const char* line :
       {"Presence of TovaloUpgrade.exe detected.", "TovaloUpgrade.exe launched ok.",
        "Commandline = 'RestartFromTovaloUpgrade'", "Remove of TovaloUpgrade.exe successful.",
        "Application ends normally."}) {
    EXPECT_TRUE(Holds(application, line)) << line;
  }
  for (const char* line :
       {"Creating new file '\\Program Files\\Tovalo\\Tovalo.exe'",
        "Tovalo.exe removed successfully.", "Copy successful... (re)starting Tovalo.exe",
        "Tovalo.exe (re)launched ok."}) {
    EXPECT_TRUE(Holds(upgrader, line)) << line;
  }
  std::vector<std::string> programs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".log") programs.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(programs, std::vector<std::string>{"Tovalo.exe"});
  EXPECT_EQ(std::filesystem::file_size(folder + "/Tovalo.exe"), newProgram);
}

}  // namespace
