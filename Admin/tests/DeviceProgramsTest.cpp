// Two programs at once: the headless sync host serves the device program over TCP, each in a
// process of its own, with the databases in the host's work folder; while this process holds
// the database lock the host tells the device that it is busy.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "Admin/AP_SyncServer.h"
#include "NX_Common_V1/NX_Registry.h"
#include "datamodel/DbLock.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_handle.h"
#include "platform/os/plat_process.h"
#include "platform/os/plat_stop_signal.h"
#include "testing/ShellCommand.h"
#include "testing/TempFolder.h"
#include "testing/TxnHarness.h"
#include "testing/sync/SyncDbBuilders.h"

namespace {

using tovalo::testing::TempFolder;

uint32_t RunCommand(const std::string& command) {
  return tovalo::testing::RunShellCommand(command, 60000);
}

TEST(DevicePrograms, TheDeviceProgramSyncsWithTheHostProgram) {
  BuildSchemas();
  TempFolder work;
  const uint16_t port = tovalo::testing::FreePort();
  const std::string device = work.File("device");
  std::filesystem::create_directory(device);
  plat::SetWorkFolder(work.Path());
  {
    NX_Status status;
    const NX_Registry registry(AP_kProductKey);
    ASSERT_TRUE(registry.SetString(status, "Server_HostPort", std::to_string(port).c_str()));
    ASSERT_TRUE(registry.SetString(status, "AdminDb", work.File("TovaloAdmin.mrx").c_str()));
    tovalo::testing::AdminDbBuilder admin(NX_Path(work.File("TovaloAdmin.mrx").c_str()));
    admin.AddUser("Joe", work.File("Joe.mrx"), admin.AddCompany("Acme", work.File("Acme.mrx")));
    tovalo::testing::UserDbBuilder(NX_Path(work.File("Joe.mrx").c_str()))
        .Add(300, {{304, "1"}, {305, "Joe"}});
  }

  uint32_t hostId = 0;
  const plat::Handle host = plat::StartProcess(
      "/usr/bin/env", {"TOVALO_HOME=" + work.Path(), TOVALO_SYNC_HOST_PROGRAM}, &hostId);
  ASSERT_NE(host, plat::kInvalidHandle);
  // The host is stopped however the test ends: a host left running would hold the test's
  // output open and the test runner would wait for it.
  struct HostStop {
    plat::Handle host;
    uint32_t hostId;
    ~HostStop() {
      EXPECT_EQ(plat::RequestProcessStop(hostId), 0);
      EXPECT_EQ(plat::WaitForObject(host, 20000), plat::kWaitObject0);
      plat::CloseHandle(host);
      plat::SetWorkFolder("");
    }
  } hostStop{host, hostId};
  const std::string logon = std::string(TOVALO_DEVICE_CLIENT_PROGRAM) + " --port " +
                            std::to_string(port) + " --name Joe --folder " + device + " > " +
                            work.File("out.txt") + " 2>&1";
  // The host may still be starting.
  uint32_t first = 1;
  for (int attempt = 0; attempt < 100 && first != 0; ++attempt) {
    first = RunCommand(logon);
    if (first != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(first, 0u) << TempFolder::ReadFile(work.File("out.txt"));
  const std::string output = TempFolder::ReadFile(work.File("out.txt"));
  EXPECT_NE(output.find("result: completed"), std::string::npos) << output;
  EXPECT_NE(output.find("  file: UsrToPda.tfr -> "), std::string::npos) << output;
  EXPECT_TRUE(std::filesystem::exists(device + "/UsrToPdaTfr.tfr"));
  EXPECT_NE(TempFolder::ReadFile(device + "/DeviceState.txt").find("PrevSyncCompletedOk"),
            std::string::npos);

  // This process holds the database lock of the host's folder. The host gives up its own hold
  // only after its answer has gone out, so the device may be done before the lock is free.
  NX_Status status;
  bool locked = DbLockAcquire(status, "TovaloAdmin Batch Process", false, false);
  for (int attempt = 0; attempt < 200 && !locked; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    locked = DbLockAcquire(status, "TovaloAdmin Batch Process", false, false);
  }
  ASSERT_TRUE(locked) << status.Description().c_str();
  EXPECT_EQ(RunCommand(logon), 1u);
  EXPECT_NE(TempFolder::ReadFile(work.File("out.txt")).find("Server is busy.  Try again."),
            std::string::npos)
      << TempFolder::ReadFile(work.File("out.txt"));
  DbLockRelease();
  // Its transfer did not finish; the next logon does.
  EXPECT_EQ(RunCommand(logon), 0u) << TempFolder::ReadFile(work.File("out.txt"));
}

}  // namespace
