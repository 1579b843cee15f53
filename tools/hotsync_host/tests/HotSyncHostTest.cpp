// The HotSync host from outside: it loads the test conduit, asks what the HotSync Manager asks,
// runs HotSyncs in one load of the library, and passes on the conduit's result; palmstore reads
// and checks what the conduit wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "testing/ProgramRun.h"
#include "testing/TempFolder.h"
#include "tools/palmstore/PalmStoreReader.h"

namespace {

using tovalo::testing::TempFolder;

using tovalo::testing::Outcome;
using tovalo::testing::RunProgram;

// Each test starts the host as a child process on two folders of its own: one holds the device
// store and the conduit's record, the other the answers to message boxes. Host builds the command
// line and Environment points the conduit at those folders. RunProgram then returns the exit
// status and the printed text, and Recorded shows what the conduit noted while it ran. The conduit
// appends to its record, so a test that runs the host more than once finds the lines of all its
// runs there.
class HotSyncHostTest : public ::testing::Test {
 protected:
  std::vector<std::string> Environment() const {
    return {"TOVALO_HOME=" + m_work.Path(),
            "TOVALO_TEST_CONDUIT_RECORD=" + m_work.File("record.txt"),
            "TOVALO_DRIVER_SCRIPTS=" + m_scripts.Path()};
  }
  // Further options go behind the fixed ones, so the user name stays at index 4, where a test
  // replaces it.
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
  // The number in a script's name is the run within one process: the first OpenConduit gets yes,
  // the second no.
  m_scripts.WriteFile("TovaloTestConduit.1.script", "answer Tovalo HotSync Msg|yes\n");
  m_scripts.WriteFile("TovaloTestConduit.2.script", "answer Tovalo HotSync Msg|no\n");
  const Outcome outcome = RunProgram(Host({"--runs", "2"}), Environment());
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  // The info and version lines stand once although there are two runs, because the host asks these
  // questions before its first run. The 80s are the size in the host's request and the size of its
  // name buffer.
  EXPECT_EQ(Recorded(),
            "info 0 request 1 80 out 80\ninfo 1 out 4\ninfo 2 out 4\nversion\n"
            "open user Ann\nbox yes\nwrote 3 invoices to MRX_Invoice\nopen user Ann\nbox no\n"
            "nothing written\n");
  EXPECT_NE(outcome.output.find("Conduit: Tovalo Test Conduit\nVersion: 0x105\n"
                                "Framework version: 0x200\nDefault action: 1\n"),
            std::string::npos)
      << outcome.output;
  // The next run's counts follow the log heading directly, so run 1 added no entry; entries would
  // stand between them.
  EXPECT_NE(outcome.output.find("Run 1: OpenConduit answered 0\nHotSync log:\nSync calls of run 2"),
            std::string::npos)
      << outcome.output;
  EXPECT_TRUE(outcome.output.ends_with("Run 2: OpenConduit answered 0\nHotSync log:\n"))
      << outcome.output;
  const std::string folder = m_work.File("palm/Ann");
  const std::vector<std::string> problems = palmstore::CheckFolder(folder);
  // The message is evaluated only when the expectation fails, so problems[0] is not touched while
  // the list is empty.
  EXPECT_TRUE(problems.empty()) << problems[0];
  palmstore::Database invoices;
  std::string error;
  // An assertion that ends the test, since the count below means nothing without a database that
  // was read.
  ASSERT_TRUE(palmstore::ReadDatabaseFile(folder + "/MRX_Invoice.pdb", &invoices, &error)) << error;
  // The database keeps index records beside the invoices, so they are subtracted: with the 28
  // index records the listing below names, 31 - 28 = 3.
  EXPECT_EQ(invoices.records.size() - static_cast<size_t>(palmstore::IndexRecordCount(invoices)),
            3u);
  // The tool's own verdict, and its listing.
  const Outcome check = RunProgram({TOVALO_PALMSTORE, "check", folder}, {});
  EXPECT_EQ(check.status, 0) << check.output;
  const Outcome list = RunProgram({TOVALO_PALMSTORE, "list", folder}, {});
  EXPECT_NE(list.output.find("MRX_Invoice"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("(index 28, data 3)"), std::string::npos) << list.output;
}

// No script is written here, so the conduit's default answers the box. Declining is no failure and
// logs nothing; the 7 comes from the environment variable alone.
TEST_F(HotSyncHostTest, AnUnscriptedBoxIsAnsweredNoAndTheResultBecomesTheExitStatus) {
  std::vector<std::string> environment = Environment();
  environment.push_back("TOVALO_TEST_CONDUIT_RESULT=7");
  const Outcome outcome = RunProgram(Host({}), environment);
  EXPECT_EQ(outcome.status, 7) << outcome.output;
  EXPECT_NE(Recorded().find("box no\nnothing written\n"), std::string::npos) << Recorded();
}

// A conduit reports a problem in the HotSync log, and the system's conduit answers 0 even for a
// failed run: the host's exit status is OpenConduit's result, or 1 when that is 0 and the run
// added a HotSync log entry.
TEST_F(HotSyncHostTest, ARunThatLoggedAProblemEndsWithStatusOne) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* result;  // TOVALO_TEST_CONDUIT_RESULT; empty: the conduit's own
    int status;
    const char* entry;   // in the HotSync log; empty: none
  };
  // The second write fails with 0x4009. Left to itself the conduit would then answer 1, so the
  // result is forced to 0 to show that the log entry alone makes the status 1. With 7 the entry is
  // there too, but a result other than 0 takes precedence.
  const Case cases[] = {
      {"written", {}, "", 0, ""},
      {"a failed write answered 0", {"--fail-call", "write:2:0x4009"}, "0", 1,
       "  Tovalo - failed: SyncWriteRec("},
      {"a failed write answered 7", {"--fail-call", "write:2:0x4009"}, "7", 7,
       "  Tovalo - failed: SyncWriteRec("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case is a new process, so its only run asks for script 1 again.
    m_scripts.WriteFile("TovaloTestConduit.1.script", "answer Tovalo HotSync Msg|yes\n");
    std::vector<std::string> environment = Environment();
    if (*c.result) environment.push_back(std::string("TOVALO_TEST_CONDUIT_RESULT=") + c.result);
    const Outcome outcome = RunProgram(Host(c.options), environment);
    EXPECT_EQ(outcome.status, c.status) << outcome.output;
    const size_t log = outcome.output.find("HotSync log:\n");
    ASSERT_NE(log, std::string::npos) << outcome.output;
    // 13 is the length of the heading with its line break; what remains is the entries of the
    // single run.
    const std::string entries = outcome.output.substr(log + 13);
    if (*c.entry) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test
      // that leaves the rest of the error text open.
      EXPECT_EQ(entries.rfind(c.entry, 0), 0u) << outcome.output;
    } else {
      EXPECT_EQ(entries, "") << outcome.output;
    }
    // The next case must create the database anew, or its writes would meet the records of this
    // one.
    std::filesystem::remove_all(m_work.File("palm"));
  }
}

// --help answers the usage on standard output and ends with 0; an option the host does not know
// gets the usage on standard error and status 2, and nothing runs.
TEST_F(HotSyncHostTest, HelpAnswersTheUsageAndAnUnknownOptionIsRefused) {
  // RunProgram's output holds both streams together, so the host runs twice under a shell, each
  // time with one stream discarded. The shell gets the host as $0 and the options as $1 onwards,
  // quoted to keep spaces; one option gives "$0" "$1". This holds for up to nine options, as the
  // shell reads $10 as $1 followed by a 0.
  const auto streams = [this](const std::vector<std::string>& options) {
    std::string line = "\"$0\"";
    for (size_t i = 0; i < options.size(); ++i) line += " \"$" + std::to_string(i + 1) + "\"";
    std::vector<std::string> out = {"/bin/sh", "-c", line + " 2>/dev/null", TOVALO_HOTSYNC_HOST};
    std::vector<std::string> err = {"/bin/sh", "-c", line + " >/dev/null", TOVALO_HOTSYNC_HOST};
    out.insert(out.end(), options.begin(), options.end());
    err.insert(err.end(), options.begin(), options.end());
    const Outcome stdoutOnly = RunProgram(out, Environment());
    const Outcome stderrOnly = RunProgram(err, Environment());
    EXPECT_EQ(stdoutOnly.status, stderrOnly.status);
    return std::make_tuple(stdoutOnly.status, stdoutOnly.output, stderrOnly.output);
  };
  const std::string usage = "usage: tovalo_hotsync_host --user <name> --conduit <library>";
  // The second line lacks --conduit: help is answered while the options are read, before the
  // needed ones are checked.
  for (const std::vector<std::string>& help :
       {std::vector<std::string>{"--help"}, {"--user", "Ann", "--help"}}) {
    const auto [status, out, err] = streams(help);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.rfind(usage, 0), 0u) << out;
    EXPECT_NE(out.find("--pull-cable <nth>"), std::string::npos) << out;
    EXPECT_EQ(err, "");
  }
  // All needed options are present, so only --bogus can cause the refusal.
  const auto [status, out, err] = streams({"--user", "Ann", "--conduit", TOVALO_TEST_CONDUIT,
                                           "--store", m_work.File("palm"), "--bogus"});
  EXPECT_EQ(status, 2);
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("unknown option --bogus"), std::string::npos) << err;
  EXPECT_NE(err.find(usage), std::string::npos) << err;
  // Even the questions before a HotSync leave lines in the record, so an empty one shows that the
  // host stopped before them.
  EXPECT_EQ(Recorded(), "") << "nothing ran";
}

// With --config the host returns after CfgConduit, so no line of OpenConduit may appear.
TEST_F(HotSyncHostTest, TheConfigurationEntryGetsTheUserName) {
  const Outcome outcome = RunProgram(Host({"--config"}), Environment());
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_NE(Recorded().find("config 0 user Ann\n"), std::string::npos) << Recorded();
  EXPECT_EQ(Recorded().find("open"), std::string::npos);
}

// The host looks up every export before it calls one, so a missing CfgConduit is refused even
// without --config. The name field has 64 bytes including the closing zero: 63 characters fit, 64
// do not.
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
