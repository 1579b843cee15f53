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
#include <tuple>
#include <vector>

#include "NX_Common_V1/NX_Recordset.h"
#include "Pda/core/AP_UserConfig.h"
#include "datamodel/Schemas.h"
#include "platform/ce/plat_device_process.h"
#include "platform/os/plat_clock.h"
#include "platform/os/plat_handle.h"
#include "platform/os/plat_process.h"
#include "platform/win/plat_driver.h"
#include "platform/win/plat_ipc.h"
#include "platform/win/plat_window.h"
#include "testing/SystemFolder.h"
#include "testing/TempFolder.h"
#include "testing/device/DeviceDbBuilder.h"

namespace {

using tovalo::testing::SystemFolder;
using tovalo::testing::TempFolder;
using Lines = std::vector<std::string>;

constexpr char kProgramPath[] = TOVALO_PROGRAM_PATH;
constexpr int64_t kPatienceMillis = 30000;
// The log's last line of a run whose first sync was declined.
constexpr char kDeclinedEnd[] =
    "Application ends with exit status 1: the device has no user settings: it needs a first sync "
    "with the sync server, which was declined (\"No User Settings\" answered No)";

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

  // A device after its first sync: UserConfig holds its record. The database is closed again
  // before the program runs.
  void AddUserSettings() {
    BuildSchemas();
    NX_Recordset set(new NX_Filter(PdaSchema.FindTableById(UCFG_TABLE), UCFG_TABLE + 1));
    NX_Status status;
    ASSERT_TRUE(set.OpenDefault(status)) << status.Description().c_str();
    set.AddNew(status);
    set.FieldById(UCFG_REC_ID)->SetI32(1);
    ASSERT_TRUE(set.Update(status)) << status.Description().c_str();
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

  // On another device the program runs: it asks for a first sync, which nobody answers, so the
  // device without user settings is of no use and the run ends saying so.
  TempFolder other;
  EXPECT_EQ(Run(other.Path()), 1u);
  const Lines lines = LogLines(other.File("Program Files/Tovalo/Tovalo.log"));
  EXPECT_TRUE(Holds(lines, std::string(84, '-')));
  EXPECT_TRUE(Holds(lines, "Application startup v5.0.003.0"));
  EXPECT_TRUE(Holds(lines, kDeclinedEnd));

  plat::DestroyWindow(running);
  plat::SetWindowMessagingFolder("");
}

TEST_F(ProgramTest, ADriverScriptPlaysTheUserOfAHeadlessRun) {
  const std::string syncDump = m_scripts.File("sync.txt");
  const std::string mainDump = m_scripts.File("main.txt");
  // A first start: Yes to the first sync opens the sync screen (dumped), closing it brings the
  // main window back, which asks again: No ends the program.
  m_scripts.WriteFile("Tovalo.1.script", "# a first start\nanswer No User Settings|yes\ndump " +
                                             syncDump +
                                             "\ntap 1001\nanswer No User Settings|no\n");
  EXPECT_EQ(Run(m_device.Temp().Path()), 1u);
  const std::string sync = TempFolder::ReadFile(syncDump);
  for (const char* control : {"Edit 1028 ", "Edit 1003 ", "Edit 1005 ", "Button 1018 ",
                              "Button 40098 \"Start Sync\"", "Button 1001 \"Close\""}) {
    EXPECT_NE(sync.find(control), std::string::npos) << control << "\n" << sync;
  }
  EXPECT_TRUE(std::filesystem::exists(m_scripts.File("Tovalo.1.taken")));

  // A device with user settings starts at the main window (dumped); the About screen visited,
  // then File, Exit.
  AddUserSettings();
  m_scripts.WriteFile("Tovalo.2.script", "dump " + mainDump +
                                             "\ntap 40003\nwait 1080 5000 contains - Canadian\n"
                                             "tap 40095\nmenu 1\n");
  EXPECT_EQ(Run(m_device.Temp().Path()), 0u);
  const std::string tree = TempFolder::ReadFile(mainDump);
  for (const char* tile : {"1027", "1345", "1524", "1597", "1427", "1094", "1693", "1415", "40119",
                           "40098", "40003"}) {
    EXPECT_NE(tree.find(std::string("Static ") + tile + " "), std::string::npos) << tile << "\n"
                                                                                 << tree;
  }
  EXPECT_NE(tree.find("File"), std::string::npos) << tree;
  const Lines lines = LogLines(LogPath("Tovalo"));
  EXPECT_TRUE(Holds(lines, "Application ends normally."));
}

TEST_F(ProgramTest, AScriptScansOnlyWhereTheEnvironmentGaveTheDeviceAScanner) {
  // With the scanner stand-in the label reaches the library, which finds no read armed: the
  // main window takes no scans.
  m_scripts.WriteFile("Tovalo.1.script", "answer No User Settings|yes\nscan 0012345\ntap 1001\n"
                                         "answer No User Settings|no\n");
  EXPECT_EQ(Run(m_device.Temp().Path(), {{"TOVALO_SCANNER", "1"}}), 1u);
  Lines lines = LogLines(LogPath("Tovalo"));
  EXPECT_TRUE(Holds(lines, "Driver script: scan dropped, no read is armed: 0012345"));
  EXPECT_TRUE(Holds(lines, kDeclinedEnd));

  // Without it the device has no scanner: scripts know no scan, so the script cannot be played
  // as written and the program does not run.
  std::filesystem::remove(LogPath("Tovalo"));
  m_scripts.WriteFile("Tovalo.2.script", "answer No User Settings|yes\nscan 0012345\ntap 1001\n"
                                         "answer No User Settings|no\n");
  EXPECT_EQ(Run(m_device.Temp().Path()), 2u);
  EXPECT_FALSE(std::filesystem::exists(LogPath("Tovalo")));
}

TEST_F(ProgramTest, AWaitThatTimesOutEndsTheProgramWithAFailure) {
  m_scripts.WriteFile("Tovalo.1.script",
                      "answer No User Settings|yes\nwait 1802 300 equals never there\n");
  EXPECT_EQ(Run(m_device.Temp().Path()), 3u);
}

// The inventory count as a user works it in the program: the main window's tile, two scans, a
// lookup in the Items list, keypad entries and Close; the list's window tree shows the three
// lines with their differences.
TEST_F(ProgramTest, AnInventoryCountOfTwoScansAndALookupListsThreeLines) {
  AddUserSettings();
  {
    const tovalo::testing::DeviceDbBuilder db;
    db.AddItem(ItemKind::Item, "Widget", {{"Barcode", "111"}, {"QuantityOnHand", "10"}});
    db.AddItem(ItemKind::Item, "Bolt", {{"Barcode", "222"}, {"QuantityOnHand", "5"}});
    db.AddItem(ItemKind::Item, "Nut", {{"QuantityOnHand", "4"}});
  }
  const std::string listDump = m_scripts.File("count.txt");
  m_scripts.WriteFile("Tovalo.1.script", "tap 1415\n"
                                         "scan 111\n"
                                         "tap 1092\n"      // +10: 11
                                         "scan 222\n"      // Widget saved at 11
                                         "tap 1097\n"      // 7: 17
                                         "tap 1027\n"      // Lookup: the Items list
                                         "row 1211 Nut\n"  // Bolt saved at 17, Nut counted 1
                                         "tap 1102\n"      // 2: 12
                                         "tap 1030\n"      // Close: Nut saved, the list
                                         "dump " + listDump + "\n"
                                         "menu 1409\n"
                                         "menu 1\n");
  EXPECT_EQ(Run(m_device.Temp().Path(), {{"TOVALO_SCANNER", "1"}}), 0u);
  const std::string tree = TempFolder::ReadFile(listDump);
  EXPECT_NE(tree.find("Inventory Count"), std::string::npos) << tree;
  std::vector<std::string> rows;
  std::istringstream lines(tree);
  for (std::string line; std::getline(lines, line);) {
    const size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line.compare(start, 4, "row ") == 0) {
      rows.push_back(line.substr(start));
    }
  }
  ASSERT_EQ(rows.size(), 3u) << tree;
  for (const auto& [row, name, difference] :
       {std::tuple{0, "Bolt", "+12"}, std::tuple{1, "Nut", "+8"}, std::tuple{2, "Widget", "+1"}}) {
    EXPECT_NE(rows[static_cast<size_t>(row)].find(std::string("\"") + name + "\""),
              std::string::npos)
        << rows[static_cast<size_t>(row)];
    EXPECT_NE(rows[static_cast<size_t>(row)].find(std::string("\"") + difference + "\""),
              std::string::npos)
        << rows[static_cast<size_t>(row)];
  }
  EXPECT_TRUE(Holds(LogLines(LogPath("Tovalo")), "Application ends normally."));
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
  // sync that nobody answers, ends for want of user settings.
  const int64_t deadline = plat::RealMonotonicMillis() + kPatienceMillis;
  while (!Holds(LogLines(LogPath("Tovalo")), kDeclinedEnd) &&
         plat::RealMonotonicMillis() < deadline) {
    plat::RealSleepMillis(50);
  }
  const Lines application = LogLines(LogPath("Tovalo"));
  const Lines upgrader = LogLines(LogPath("TovaloUpgrade"));
  for (const char* line :
       {"Presence of TovaloUpgrade.exe detected.", "TovaloUpgrade.exe launched ok.",
        "Commandline = 'RestartFromTovaloUpgrade'", "Remove of TovaloUpgrade.exe successful.",
        kDeclinedEnd}) {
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
