// tovalo-registry as a user runs it on a work folder: the values it writes are the settings the
// programs read, a missing value reads as its default again once deleted, a damaged registry
// and a missing value are reported with a line, and a change is refused, with the registry left
// as it was, while TovaloAdmin runs on the folder or a program holds its databases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Admin/AP_AdminEdition.h"
#include "NX_Common_V1/NX_Status.h"
#include "datamodel/AP_RegistrySettings.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_namedlock.h"
#include "platform/win/plat_ipc.h"
#include "platform/win/plat_window.h"
#include "testing/ProgramRun.h"
#include "testing/TempFolder.h"

namespace {

using tovalo::testing::Outcome;
using tovalo::testing::RunProgramApart;
using tovalo::testing::TempFolder;

class RegistryToolTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::SetWorkFolder(m_home.Path()); }
  void TearDown() override { plat::SetWorkFolder(""); }

  Outcome Tool(std::vector<std::string> args) const {
    args.insert(args.begin(), TOVALO_REGISTRY_PROGRAM);
    return RunProgramApart(args, {"TOVALO_HOME=" + m_home.Path()});
  }

  // The setting as the programs read it.
  static std::string Setting(const AP_Setting& setting) {
    NX_Status status;
    const NX_String text = AP_ReadSetting(status, setting);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return text.c_str();
  }

  TempFolder m_home;
};

TEST_F(RegistryToolTest, ValuesSetAreTheSettingsTheProgramsReadAndDeletedOnesTakeTheirDefault) {
  Outcome run = Tool({"list"});
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.output, "");  // a fresh folder: every value has its default

  EXPECT_EQ(Tool({"set", "Server_HostPort", "9123"}).status, 0);
  EXPECT_EQ(Tool({"set", "Server_AllowedPeers", "192.168.1.0/24, 10.0.0.7"}).status, 0);
  EXPECT_EQ(Setting(AP_Settings::kServerHostPort), "9123");
  EXPECT_EQ(Setting(AP_Settings::kServerAllowedPeers), "192.168.1.0/24, 10.0.0.7");
  run = Tool({"get", "Server_AllowedPeers"});
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.output, "192.168.1.0/24, 10.0.0.7\n");
  run = Tool({"list"});
  EXPECT_EQ(run.output, "Server_AllowedPeers=192.168.1.0/24, 10.0.0.7\nServer_HostPort=9123\n");

  EXPECT_EQ(Tool({"delete", "Server_HostPort"}).status, 0);
  EXPECT_EQ(Setting(AP_Settings::kDbFlushToDisk), "1");
  EXPECT_EQ(Setting(AP_Settings::kServerHostPort), "");
  run = Tool({"list"});
  EXPECT_EQ(run.output, "Server_AllowedPeers=192.168.1.0/24, 10.0.0.7\n");

  // Missing values are no success; each failure is one line on standard error.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"get", "Server_HostPort"},
        std::vector<std::string>{"delete", "Server_HostPort"}}) {
    run = Tool(args);
    EXPECT_EQ(run.status, 1) << args[0];
    EXPECT_EQ(run.error, "tovalo-registry: the registry holds no value Server_HostPort" +
                             std::string(args[0] == "get" ? " (a program takes its default)" : "") +
                             "\n");
    EXPECT_EQ(run.output, "");
  }
  // A name with a backslash would name a key below the product key: it is no value name.
  run = Tool({"set", "Sub\\Name", "x"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.error.find("usage: tovalo-registry"), std::string::npos);
}

TEST_F(RegistryToolTest, ADamagedRegistryIsReportedAndLeftAsItIs) {
  const std::string damaged = "TVRG\x01\x00\x00\x00 not a registry";
  m_home.WriteFile("TovaloRegistry.dat", damaged);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list"}, std::vector<std::string>{"get", "DbFlushToDisk"},
        std::vector<std::string>{"set", "DbFlushToDisk", "0"}}) {
    const Outcome run = Tool(args);
    EXPECT_EQ(run.status, 1) << args[0];
    EXPECT_NE(run.error.find("tovalo-registry: the registry " + m_home.File("TovaloRegistry.dat") +
                             " cannot be used"),
              std::string::npos)
        << run.error;
  }
  EXPECT_EQ(TempFolder::ReadFile(m_home.File("TovaloRegistry.dat")), damaged);
}

TEST_F(RegistryToolTest, ChangesAreRefusedWhileAProgramHoldsTheWorkFolder) {
  ASSERT_EQ(Tool({"set", "DbMemoryBudgetKB", "4096"}).status, 0);

  // A program at work on the databases: it holds the database lock, its name in DbLockProcess.
  NX_Status status;
  ASSERT_TRUE(AP_WriteSetting(status, AP_Settings::kDbLockProcess, "TovaloAdmin"));
  {
    plat::NamedLock databases("TovaloSem_Database", m_home.Path());
    ASSERT_TRUE(databases.Acquire());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"set", "DbMemoryBudgetKB", "8192"},
          std::vector<std::string>{"delete", "DbMemoryBudgetKB"}}) {
      const Outcome run = Tool(args);
      EXPECT_EQ(run.status, 1) << args[0];
      EXPECT_NE(run.error.find("a program holds the databases of the work folder (TovaloAdmin"),
                std::string::npos)
          << run.error;
    }
    // Reading is no change: it goes on.
    EXPECT_EQ(Tool({"get", "DbMemoryBudgetKB"}).output, "4096\n");
  }
  EXPECT_EQ(Setting(AP_Settings::kDbMemoryBudgetKB), "4096");
  EXPECT_EQ(Tool({"set", "DbMemoryBudgetKB", "8192"}).status, 0);

  // TovaloAdmin running on the folder, found by its window as its own second start finds it.
  ASSERT_EQ(plat::UseWorkFolderWindowNamespace(), 0);
  plat::WNDCLASS windowClass;
  windowClass.lpfnWndProc = plat::DefWindowProc;
  windowClass.lpszClassName = AP_kAdminAppName;
  plat::RegisterClass(windowClass);
  const plat::HWND admin =
      plat::CreateWindowEx(0, AP_kAdminAppName, AP_kAdminTitle, plat::WS_OVERLAPPEDWINDOW, 0, 0,
                           100, 100, 0, 0, 0, nullptr);
  ASSERT_EQ(plat::StartWindowMessaging(), 0);
  const Outcome run = Tool({"set", "DbMemoryBudgetKB", "1024"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.error.find("TovaloAdmin runs on the work folder " + m_home.Path()),
            std::string::npos)
      << run.error;
  plat::DestroyWindow(admin);
  plat::StopWindowMessaging();
  plat::SetWindowMessagingFolder("");
  EXPECT_EQ(Setting(AP_Settings::kDbMemoryBudgetKB), "8192");
}

}  // namespace
