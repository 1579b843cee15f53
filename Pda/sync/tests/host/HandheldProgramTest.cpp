// The handheld program itself against the sync host, both as processes over loopback, on a work
// folder made as the demo makes it; driver scripts play the salesperson: a first sync with the
// About screen and its database check, the device's log and the check's report sent with the
// next sync, a customer changed in the company, a data refresh, the host killed while it
// answers, and an older program upgraded by the host through three processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "NX_Common_V1/NX_Charset.h"
#include "NX_Common_V1/NX_Db.h"
#include "Pda/sync/tests/host/HandheldProgramTesting.h"
#include "platform/os/plat_clock.h"
#include "platform/os/plat_handle.h"
#include "platform/os/plat_module.h"
#include "platform/os/plat_process.h"
#include "testing/TcpForwarder.h"
#include "testing/sync/TfrFileTesting.h"

namespace tovalo::testing {
namespace {

TEST_F(HandheldProgramTest, AFirstSyncFillsTheDeviceAndTheNextSendsItsLogAndCheckReport) {
  const std::string about = m_scripts.File("about.txt");
  ASSERT_EQ(Run("answer No User Settings|yes\ntap 40098\n" + std::string(kCompleted) +
                "tap 1001\ntap 40003\nwait 1080 5000 contains - Canadian\ndump " + about +
                "\ntap 1768\nanswer Database Check|yes\nanswer Database Checks Ok|ok\n"
                "tap 40095\nmenu 1\n"),
            0u)
      << DeviceLog();
  ExpectDeviceHoldsTheReceivedFile();
  const std::string aboutTree = Dump("about.txt");
  EXPECT_NE(aboutTree.find("Static 1098 \"Demo Company\""), std::string::npos) << aboutTree;
  EXPECT_EQ(aboutTree.find("Static 1099 \"\""), std::string::npos) << "a last sync time";
  const std::string report = m_device.Native("Program Files/Tovalo/TovaloDbCheckReport.txt");
  ASSERT_FALSE(TempFolder::ReadFile(report).empty());

  ASSERT_EQ(Run(SyncScript("check 1016\n")), 0u) << DeviceLog();
  EXPECT_NE(Dump("sync.txt").find("Button 1016 \"Send Logfile to Server\" @"), std::string::npos);
  EXPECT_NE(Dump("sync.txt").find("unchecked"), std::string::npos);
  // The host keeps the device's log and the check's report beside the user's database; the
  // device's report goes once it was merged.
  EXPECT_NE(TempFolder::ReadFile(m_work.File("Anna_Tovalo.log")).find("Application startup"),
            std::string::npos);
  EXPECT_NE(TempFolder::ReadFile(m_work.File("Anna_DbCheck.txt"))
                .find("Pda Database Validation"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(report));
}

TEST_F(HandheldProgramTest, ACustomerChangedInTheCompanyReachesTheDevice) {
  FirstSync();
  ASSERT_NE(DeviceCustomer("Euro Shop €").Text(kCustomerPhone), "555-0199");
  ASSERT_EQ(RunShellCommand(std::string(TOVALO_QBSIM_PROGRAM) + " edit " + m_company +
                            " 'Customer=Euro Shop €' Phone 555-0199 > " + m_work.File("edit.txt") +
                            " 2>&1"),
            0u)
      << TempFolder::ReadFile(m_work.File("edit.txt"));
  ASSERT_EQ(Run(SyncScript()), 0u) << DeviceLog();
  EXPECT_EQ(DeviceCustomer("Euro Shop €").Text(kCustomerPhone), "555-0199");
}

TEST_F(HandheldProgramTest, ADataRefreshWipesTheDeviceAndLoadsItAgain) {
  FirstSync();
  // A record the server never sent nor will receive (not marked for sending).
  const int32_t stray = m_db.Add(kHostCustomer, {{1904, "0"}, {kCustomerName, "Stray Record"}});
  ASSERT_TRUE(m_db.Row(kHostCustomer, stray).Exists());
  ASSERT_EQ(Run(SyncScript("check 1017\n", "answer Tovalo Sync Check|yes\n")), 0u) << DeviceLog();
  EXPECT_NE(DeviceLog().find("User requests a data refresh."), std::string::npos);
  EXPECT_FALSE(m_db.Row(kHostCustomer, stray).Exists());
  EXPECT_TRUE(DeviceCustomer("Euro Shop €").Exists());
  EXPECT_NE(Dump("sync.txt").find("Button 1017 \"Refresh data files from Server\" @"),
            std::string::npos);
}

TEST_F(HandheldProgramTest, AHostKilledWhileItAnswersFailsTheSyncAndTheNextOneCompletesIt) {
  FirstSync();
  AddNewCustomer("Lighthouse Books");
  {
    TcpForwarder forwarder(m_port);
    forwarder.HoldResponses();
    ConnectTo(forwarder.Port());
    const plat::Handle process =
        Start("tap 40098\ntap 40098\nwait 1802 120000 equals Sync failed.\n"
              "answer Tovalo Sync Msg|ok\ndump " +
              m_scripts.File("failed.txt") + "\ntap 1001\nmenu 1\n");
    ASSERT_TRUE(forwarder.WaitHeld(120000));
    m_host.Kill();
    forwarder.CloseClient();
    EXPECT_EQ(Wait(process), 0u) << DeviceLog();
  }
  EXPECT_NE(Dump("failed.txt").find("pos=0 range=0..100"), std::string::npos);
  EXPECT_NE(DeviceLog().find("Message box 'Tovalo Sync Msg' answered 1: Other side "
                             "disconnected.\\n\\nIs the TovaloAdmin Server running??"),
            std::string::npos)
      << DeviceLog();
  EXPECT_FALSE(Stored().LastStepDone());

  ASSERT_TRUE(m_host.Start());
  ConnectTo(m_port);
  ASSERT_EQ(Run(SyncScript()), 0u) << DeviceLog();
  EXPECT_NE(DeviceLog().find("Sending state to server for coordination."), std::string::npos);
  EXPECT_TRUE(Stored().LastStepDone());
  EXPECT_EQ(CompanyCustomers("Lighthouse Books"), 1);
}

// An older program on the device syncs; the host sends it the current program, signed where it
// was released (with the commands the README gives) and checked on the device against its
// key; the old program hands off to the upgrader, which replaces it and restarts it, and the
// restarted program syncs as the current version. A program that does not match its signature
// is refused first: the sync fails and the old program stays.
TEST_F(HandheldProgramTest, AnOldProgramIsUpgradedThroughThreeProcessesAndThenSyncs) {
  // The release: its key pair and the program the host sends, with the release's signature.
  TempFolder release;
  const std::string privateKey = release.File("release-key.pem");
  const std::string program = m_work.File("Tovalo.exe");
  const std::string signature = m_work.File("Tovalo.exe.sig");
  std::filesystem::create_directories(ProgramFolder(""));
  ASSERT_EQ(RunShellCommand("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " +
                            privateKey + " && openssl pkey -in " + privateKey + " -pubout -out '" +
                            ProgramFolder("TovaloUpgradeKey.pem") + "'"),
            0u);
  std::filesystem::copy_file(TOVALO_PROGRAM_PATH, program);
  const auto sign = [&](const std::string& file) {
    return RunShellCommand("openssl dgst -sha256 -sign " + privateKey + " -out " + signature +
                           " " + file);
  };
  // The old program installed on the device.
  std::filesystem::copy_file(TOVALO_OLD_PROGRAM_PATH, ProgramFolder("Tovalo.exe"));
  std::filesystem::permissions(ProgramFolder("Tovalo.exe"), std::filesystem::perms::owner_all);
  const auto oldSize = std::filesystem::file_size(ProgramFolder("Tovalo.exe"));

  // A signature that is not the delivered program's, as after the program was changed.
  ASSERT_EQ(sign(TOVALO_OLD_PROGRAM_PATH), 0u);
  ASSERT_EQ(Wait(Start("answer No User Settings|yes\ntap 40098\n"
                       "wait 1802 120000 equals Sync failed.\nanswer Tovalo Sync Msg|ok\n"
                       "tap 1001\nanswer No User Settings|no\n",
                       true)),
            1u)  // the first sync failed, and the device still has no user settings
      << DeviceLog();
  EXPECT_NE(DeviceLog().find("Application startup v5.0.002.0"), std::string::npos);
  EXPECT_NE(DeviceLog().find("Message box 'Tovalo Sync Msg' answered 1: The program upgrade from "
                             "the server does not match its signature by this device's upgrade "
                             "key. The upgrade was not installed."),
            std::string::npos)
      << DeviceLog();
  EXPECT_FALSE(std::filesystem::exists(ProgramFolder("TovaloUpgrade.exe")));
  EXPECT_EQ(std::filesystem::file_size(ProgramFolder("Tovalo.exe")), oldSize);

  // Signed as released: the old program syncs, receives the upgrade and ends; the upgrader
  // replaces it and restarts it; the restarted program removes the upgrader and syncs.
  ASSERT_EQ(sign(program), 0u);
  m_scripts.WriteFile("TovaloUpgrade.1.script", "answer Tovalo Upgrade Msg|ok\n");
  m_scripts.WriteFile("Tovalo.3.script",
                      "answer No User Settings|yes\ntap 40098\n" + std::string(kCompleted) +
                          "tap 1001\ntap 40003\nwait 1080 5000 contains - Canadian\ndump " +
                          m_scripts.File("about.txt") + "\ntap 40095\nmenu 1\n");
  ASSERT_EQ(Wait(Start("answer No User Settings|yes\ntap 40098\n" + std::string(kCompleted) +
                           "tap 1001\nanswer Tovalo Upgrade Msg|ok\n",
                       true)),
            0u)
      << DeviceLog();
  ++m_runs;
  const auto ended = [this] {
    const std::string log = DeviceLog();
    size_t count = 0;
    for (size_t at = log.find("Application ends normally."); at != std::string::npos;
         at = log.find("Application ends normally.", at + 1)) {
      ++count;
    }
    return count;
  };
  // The first run, whose sync failed, ended without its work; the restarted program ends
  // normally once it has synced.
  const int64_t deadline = plat::RealMonotonicMillis() + kPatienceMillis;
  while (ended() < 1 && plat::RealMonotonicMillis() < deadline) plat::RealSleepMillis(50);
  ASSERT_EQ(ended(), 1u) << DeviceLog();

  const std::string log = DeviceLog();
  const std::string upgrader = TempFolder::ReadFile(ProgramFolder("TovaloUpgrade.log"));
  EXPECT_EQ(log.find("Driver script failed"), std::string::npos) << log;
  EXPECT_EQ(upgrader.find("Driver script failed"), std::string::npos) << upgrader;
  const size_t handOff = log.find("TovaloUpgrade.exe launched ok.");
  const size_t restarted = log.find("Application startup v5.0.003.0");
  EXPECT_LT(log.find("The program upgrade from the server matches its signature."), handOff);
  EXPECT_LT(handOff, restarted);
  EXPECT_LT(restarted, log.find("Remove of TovaloUpgrade.exe successful."));
  EXPECT_NE(upgrader.find("Tovalo.exe (re)launched ok."), std::string::npos) << upgrader;
  EXPECT_NE(Dump("about.txt").find("5.0.003.0 - Canadian"), std::string::npos)
      << Dump("about.txt");
  ExpectDeviceHoldsTheReceivedFile();
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(ProgramFolder(""))) {
    if (entry.path().extension() != ".log") files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Tovalo.exe", "TovaloUpgradeKey.pem"}));
  EXPECT_EQ(std::filesystem::file_size(ProgramFolder("Tovalo.exe")),
            std::filesystem::file_size(program));
}

}  // namespace
}  // namespace tovalo::testing
