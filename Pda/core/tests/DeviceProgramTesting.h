// The handheld program itself in a test: run headless over the fixture's device root
// (DeviceScreenTest's builder writes it), played by the driver scripts of a scripts folder, and
// waited for. The test program defines TOVALO_PROGRAM_PATH, the path of the program it runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Pda/core/tests/DeviceScreenTesting.h"
#include "platform/os/plat_clock.h"
#include "platform/os/plat_handle.h"
#include "platform/os/plat_process.h"
#include "testing/TempFolder.h"

namespace tovalo::testing {

class DeviceProgramTest : public DeviceScreenTest {
 protected:
  static constexpr int64_t kPatienceMillis = 60000;

  // Runs the program over the fixture's device root with the scripts folder and the further
  // settings (TOVALO_SCANNER=1: the scanner's stand-in); its exit status (0xFFFFFFFF when it
  // could not be started or did not end in time).
  uint32_t Run(const std::vector<plat::EnvironmentSetting>& settings = {}) {
    std::vector<plat::EnvironmentSetting> environment = {
        {"TOVALO_DEVICE_ROOT", m_folder.Folder().Path()},
        {"TOVALO_DRIVER_SCRIPTS", m_scripts.Path()}};
    environment.insert(environment.end(), settings.begin(), settings.end());
    int32_t error = 0;
    const plat::Handle process =
        plat::StartProcess(TOVALO_PROGRAM_PATH, {}, environment, nullptr, &error);
    EXPECT_NE(process, plat::kInvalidHandle) << error;
    if (process == plat::kInvalidHandle) return 0xFFFFFFFFu;
    const int64_t deadline = plat::RealMonotonicMillis() + kPatienceMillis;
    while (plat::WaitForObject(process, 20) == plat::kWaitTimeout &&
           plat::RealMonotonicMillis() < deadline) {
    }
    uint32_t exitCode = 0xFFFFFFFFu;
    EXPECT_EQ(plat::WaitForObject(process, 0), plat::kWaitObject0) << "the program hangs";
    plat::GetExitCode(process, &exitCode);
    plat::CloseHandle(process);
    return exitCode;
  }
  // A file the scripts wrote into the scripts folder (a window dump).
  std::string Dump(const char* name) { return TempFolder::ReadFile(m_scripts.File(name)); }

  TempFolder m_scripts;
};

}  // namespace tovalo::testing
