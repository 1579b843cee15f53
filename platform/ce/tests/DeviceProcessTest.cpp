// Starting device programs: the device's error numbers for what cannot be started, and a start
// whose command line reaches the program as one argument, untouched by any shell.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/ce/plat_device_process.h"
#include "platform/os/plat_clock.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"
#include "testing/TempFolder.h"

namespace {

using tovalo::testing::TempFolder;

// Gives each test its own device root in a temporary folder, so a device path such as
// "\\touch.exe" names a file directly in m_device.
class DeviceProcessTest : public ::testing::Test {
 protected:
  DeviceProcessTest() { plat::SetDeviceRoot(m_device.Path()); }
  // Runs before m_device is destroyed, so the root never points at a deleted folder.
  ~DeviceProcessTest() override { plat::SetDeviceRoot(""); }

  TempFolder m_device;
};

TEST_F(DeviceProcessTest, WhatCannotBeStartedGivesTheDevicesErrorNumbers) {
  m_device.WriteFile("script.exe", "#!/bin/sh\ntouch /tmp/never\n");
  // The owner may execute the script, so the refusal comes from its format and not from its
  // permissions.
  chmod(m_device.File("script.exe").c_str(), 0700);
  std::filesystem::copy_file("/bin/true", m_device.File("locked.exe"));
  // The reverse case: a real program whose execute permission is missing.
  chmod(m_device.File("locked.exe").c_str(), 0600);
  const struct {
    const char* path;
    int32_t error;
  } cases[] = {
      {"\\missing.exe", plat::kErrorFileNotFound},
      {"\\script.exe", plat::kErrorBadExeFormat},  // not a program of this machine
      {"\\locked.exe", plat::kErrorAccessDenied},  // its owner may not run it
  };
  for (const auto& test : cases) {
    // Clears the number left by the previous row, which could otherwise pass for this one's.
    plat::SetLastError(0);
    EXPECT_FALSE(plat::CreateDeviceProcess(test.path, "")) << test.path;
    EXPECT_EQ(plat::GetLastError(), test.error) << test.path;
  }
  EXPECT_FALSE(plat::ShellExecuteDevice("print", "\\missing.exe", "", 1));
}

TEST_F(DeviceProcessTest, TheCommandLineIsOneArgumentThatNoShellReads) {
  std::filesystem::copy_file("/usr/bin/touch", m_device.File("touch.exe"));
  chmod(m_device.File("touch.exe").c_str(), 0700);
  // A shell would split this name at the blanks and the semicolon, run the substitutions and
  // expand the star; only an untouched argument creates a file of exactly this name.
  const std::string name = m_device.File("a b; touch $(echo x) `y` *");
  ASSERT_TRUE(plat::CreateDeviceProcess("\\touch.exe", name));
  // The start does not wait for touch to finish, so the file is polled for, 500 times 10 ms or
  // about five seconds at most.
  for (int i = 0; i < 500 && !std::filesystem::exists(name); ++i) plat::RealSleepMillis(10);
  EXPECT_TRUE(std::filesystem::exists(name));
  EXPECT_FALSE(std::filesystem::exists(m_device.File("x")));
  EXPECT_FALSE(std::filesystem::exists("x"));
}

TEST_F(DeviceProcessTest, TheRecorderStartsNothingAndAnswersAsSet) {
  // Takes the place of real starts from its construction on, so the path need not exist.
  plat::DeviceProcessRecorder recorder;
  recorder.SetResult(false, plat::kErrorAccessDenied);
  EXPECT_FALSE(plat::ShellExecuteDevice("open", "\\Program Files\\Kit\\Setup.exe", "", 1));
  EXPECT_EQ(plat::GetLastError(), plat::kErrorAccessDenied);
  ASSERT_EQ(recorder.Calls().size(), 1u);
  EXPECT_EQ(recorder.Calls()[0].operation, "ShellExecuteEx");
  EXPECT_EQ(recorder.Calls()[0].verb, "open");
  EXPECT_EQ(recorder.Calls()[0].showCommand, 1);
}

}  // namespace
