// The HotSync host from outside: it loads the test conduit, asks what the HotSync Manager asks,
// runs HotSyncs in one load of the library, and passes on the conduit's result; palmstore reads
// and checks what the conduit wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/ProgramRun.h"
#include "testing/TempFolder.h"
#include "tools/palmstore/PalmStoreReader.h"

namespace {

using tovalo::testing::TempFolder;

using tovalo::testing::Outcome;
using tovalo::testing::RunProgram;

class HotSyncHostTest : public ::testing::Test {
 protected:
  std::vector<std::string> Environment() const {
    return {"TOVALO_HOME=" + m_work.Path(),
            "TOVALO_TEST_CONDUIT_RECORD=" + m_work.File("record.txt"),
            "TOVALO_DRIVER_SCRIPTS=" + m_scripts.Path()};
  }
  std::vector<std::string> Host(const std::vector<std::string>& more,
                                const char* conduit = TOVALO_TEST_CONDUIT) const {
    std::vector<std::string> args = {
        TOVALO_HOTSYNC_HOST, "--store", m_work.File("palm"), "--user", "Ann", "--conduit", conduit};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  std::string Recorded() const { return TempFolder::ReadFile(m_work.File("record.txt")); }

  TempFolder m_work;
  TempFolder m_scripts;
};

TEST_F(HotSyncHostTest, TwoRunsInOneLoadWriteTheInvoicesTheScriptAllows) {
  m_scripts.WriteFile("TovaloTestConduit.1.script", "answer Tovalo HotSync Msg|yes\n");
  m_scripts.WriteFile("TovaloTestConduit.2.script", "answer Tovalo HotSync Msg|no\n");
  const Outcome outcome = RunProgram(Host({"--runs", "2"}), Environment());
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_EQ(Recorded(),
            "info 0 request 1 80 out 80\ninfo 1 out 4\ninfo 2 out 4\nversion\n"
            "open user Ann\nbox yes\nopen user Ann\nbox no\n");
  EXPECT_NE(outcome.output.find("Conduit: Tovalo Test Conduit\nVersion: 0x105\n"
                                "Framework version: 0x200\nDefault action: 1\n"),
            std::string::npos)
      << outcome.output;
  EXPECT_NE(outcome.output.find("Run 1: OpenConduit answered 0\nHotSync log:\n"
                                "  Tovalo - wrote 3 invoices to MRX_Invoice\n"),
            std::string::npos)
      << outcome.output;
  EXPECT_NE(outcome.output.find("Run 2: OpenConduit answered 0\nHotSync log:\n"
                                "  Tovalo - nothing written\n"),
            std::string::npos)
      << outcome.output;
  const std::string folder = m_work.File("palm/Ann");
  const std::vector<std::string> problems = palmstore::CheckFolder(folder);
  EXPECT_TRUE(problems.empty()) << problems[0];
  palmstore::Database invoices;
  std::string error;
  ASSERT_TRUE(palmstore::ReadDatabaseFile(folder + "/MRX_Invoice.pdb", &invoices, &error)) << error;
  EXPECT_EQ(invoices.records.size() - static_cast<size_t>(palmstore::IndexRecordCount(invoices)),
            3u);
  // The tool's own verdict, and its listing.
  const Outcome check = RunProgram({TOVALO_PALMSTORE, "check", folder}, {});
  EXPECT_EQ(check.status, 0) << check.output;
  const Outcome list = RunProgram({TOVALO_PALMSTORE, "list", folder}, {});
  EXPECT_NE(list.output.find("MRX_Invoice"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("(index 28, data 3)"), std::string::npos) << list.output;
}

TEST_F(HotSyncHostTest, AnUnscriptedBoxIsAnsweredNoAndTheResultBecomesTheExitStatus) {
  std::vector<std::string> environment = Environment();
  environment.push_back("TOVALO_TEST_CONDUIT_RESULT=7");
  const Outcome outcome = RunProgram(Host({}), environment);
  EXPECT_EQ(outcome.status, 7) << outcome.output;
  EXPECT_NE(Recorded().find("box no"), std::string::npos);
  EXPECT_NE(outcome.output.find("Tovalo - nothing written"), std::string::npos) << outcome.output;
}

TEST_F(HotSyncHostTest, TheConfigurationEntryGetsTheUserName) {
  const Outcome outcome = RunProgram(Host({"--config"}), Environment());
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_NE(Recorded().find("config 0 user Ann\n"), std::string::npos) << Recorded();
  EXPECT_EQ(Recorded().find("open"), std::string::npos);
}

TEST_F(HotSyncHostTest, ALibraryWithoutAnExportOrAUserNameThatDoesNotFitIsRefused) {
  Outcome outcome = RunProgram(Host({}, TOVALO_TEST_CONDUIT_PARTIAL), Environment());
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.output.find("no export 'CfgConduit'"), std::string::npos) << outcome.output;
  std::vector<std::string> args = Host({});
  args[4] = std::string(64, 'u');
  outcome = RunProgram(args, Environment());
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.output.find("does not fit"), std::string::npos) << outcome.output;
}

}  // namespace
