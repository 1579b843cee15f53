// The handheld program itself against the sync host, both as processes over loopback, on a work
// folder made as the demo makes it: each run of the program takes the next driver script of the
// test's scripts folder, and the tests read what the scripts dumped and the device's log.
#pragma once

#include <string>
#include <vector>

#include "NX_Common_V1/NX_Charset.h"
#include "Pda/sync/tests/host/HostSyncTesting.h"
#include "platform/os/plat_handle.h"
#include "platform/os/plat_module.h"
#include "platform/os/plat_process.h"

namespace tovalo::testing {

inline constexpr uint32_t kPatienceMillis = 180000;
inline constexpr int32_t kCustomerName = 1909;
inline constexpr int32_t kCustomerPhone = 1934;
inline constexpr const char* kCompleted = "wait 1802 120000 equals Sync completed successfully.\n";
inline constexpr const char* kInstalledProgram = "\\Program Files\\Tovalo\\Tovalo.exe";

class HandheldProgramTest : public HostSyncTest {
 protected:
  // Starts the program over the device root with the next driver script; with installed, the
  // program installed on the device ("\Program Files\Tovalo\Tovalo.exe"), as the device
  // starts it.
  plat::Handle Start(const std::string& script, bool installed = false) {
    m_scripts.WriteFile("Tovalo." + std::to_string(++m_runs) + ".script", script);
    // The program works on the device database alone while it runs.
    EXPECT_EQ(OpenDatabaseCount(), 0);
    std::vector<plat::EnvironmentSetting> environment = {
        {"TOVALO_DEVICE_ROOT", m_device.Temp().Path()},
        {"TOVALO_DRIVER_SCRIPTS", m_scripts.Path()}};
    if (installed) environment.push_back({plat::kModulePathVariable, kInstalledProgram});
    environment.insert(environment.end(), m_environment.begin(), m_environment.end());
    int32_t error = 0;
    const plat::Handle process =
        plat::StartProcess(installed ? ProgramFolder("Tovalo.exe") : TOVALO_PROGRAM_PATH, {},
                           environment, nullptr, &error);
    EXPECT_NE(process, plat::kInvalidHandle) << error;
    return process;
  }
  std::string ProgramFolder(const std::string& name) const {
    return m_device.Native("Program Files/Tovalo/" + name);
  }
  // Waits for the program's end; its exit status.
  static uint32_t Wait(plat::Handle process) {
    if (process == plat::kInvalidHandle) return 0xFFFFFFFFu;
    EXPECT_EQ(plat::WaitForObject(process, kPatienceMillis), plat::kWaitObject0)
        << "the program hangs";
    uint32_t exitCode = 0xFFFFFFFFu;
    plat::GetExitCode(process, &exitCode);
    plat::CloseHandle(process);
    return exitCode;
  }
  uint32_t Run(const std::string& script) { return Wait(Start(script)); }

  std::string DeviceLog() const { return TempFolder::ReadFile(ProgramFolder("Tovalo.log")); }
  std::string Dump(const std::string& name) const {
    return TempFolder::ReadFile(m_scripts.File(name));
  }
  // A first start: Yes to the first sync, the settings the fixture wrote; then the steps given,
  // on the main window.
  void FirstSync(const std::string& then = "") {
    ASSERT_EQ(Run("answer No User Settings|yes\ntap 40098\n" + std::string(kCompleted) +
                  "tap 1001\n" + then + "menu 1\n"),
              0u)
        << DeviceLog();
  }
  // A sync from the main window's tile, with the options' check boxes ticked first.
  std::string SyncScript(const std::string& options = "", const std::string& answers = "") {
    return "tap 40098\n" + options + "tap 40098\n" + answers + kCompleted + "dump " +
           m_scripts.File("sync.txt") + "\ntap 1001\nmenu 1\n";
  }
  // The device's customer of that name (as the company writes it).
  DbRecord DeviceCustomer(const std::string& name) const {
    const std::string deviceName = Utf8ToCp1252(name.c_str()).c_str();
    for (const DbRecord& record : m_db.Rows(kHostCustomer)) {
      if (record.Text(kCustomerName) == deviceName) return record;
    }
    return DbRecord();
  }

  TempFolder m_scripts;
  int32_t m_runs = 0;
  // More of the environment of every run.
  std::vector<plat::EnvironmentSetting> m_environment;
};

}  // namespace tovalo::testing
