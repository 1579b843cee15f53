// The logon worker through the handheld's client against the scripted sync server, case by case:
// what each stored transfer state sends, what each response does to the device.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Version.h"
#include "Pda/core/AP_AboutFrame.h"
#include "Pda/sync/AP_LogonWorker.h"
#include "datamodel/RecordsetHelpers.h"
#include "Pda/sync/tests/LogonWorkerTesting.h"
#include "platform/ce/plat_device_clock.h"
#include "testing/LogCapture.h"
#include "testing/ShellCommand.h"
#include "testing/sync/ProgramSigning.h"
#include "testing/sync/TfrFileTesting.h"

namespace tovalo::testing {
namespace {

using Kind = ScriptStep::Kind;

// Field ids are the table id plus an offset: 1901 is the RecId and 1904 holds the transfer bits. A
// customer with 16 in 1904 is picked up for the outgoing file, while one with 0 stays behind.
constexpr int32_t kCustomer = 1900;
// The same company as the fourth value of the stored states below, so a default delivery does not
// count as a change of company.
constexpr int32_t kCompany = 5;
// A transfer id of the server's above every id the device hands out in these tests.
constexpr int32_t kServerSyncTime = 0x40000400;

const std::string kGolden = TFR_GOLDEN;
const std::string kUsrToPda = kGolden + "/UsrToPda.tfr";

// A stored state in its text form: the previous result, the kind of sync, the transfer id, the
// company, four step flags and the program version. Here all four steps are done.
const std::string kDone =
    "PrevSyncCompletedOk,TCP/IP,1073741900,5,PdaToUsrStarted,PdaToUsrPrepared,UsrToPdaReceived,"
    "UsrToPdaDeserialized,5.0.003.0";
// The same transfer, stopped after its outgoing file was prepared and before the server's file
// arrived.
const std::string kStartedNotDone =
    "PrevSyncCompletedOk,TCP/IP,1073741900,5,PdaToUsrStarted,PdaToUsrPrepared,"
    "UsrToPdaNotReceived,UsrToPdaNotDeserialized,5.0.003.0";

// Each test stores a starting state, queues the server's answers as script steps, runs a sync and
// then compares the recorded requests, the stored state and the device's files. Steps are queued
// before the sync that consumes them, and the server's list of requests keeps growing through a
// test.
class LogonWorkerTest : public DeviceClientTest {
 protected:
  // A response that delivers the golden incoming file for the device's current transfer.
  ScriptStep Delivery(int32_t company = kCompany) {
    ScriptStep step = ScriptStep::Logon(ServerState(kServerSyncTime, company));
    step.files = {{kUsrToPda, "UsrToPda.tfr"}};
    return step;
  }

  // The records of the golden incoming file are all in the device database.
  void ExpectGoldenMerged() {
    const TfrContents golden = ReadUsrToPda(FileBytes(kUsrToPda), m_schema);
    // A failed assertion leaves only this helper, so the calling test carries on with its own
    // checks.
    ASSERT_TRUE(golden.ok) << golden.error;
    ASSERT_FALSE(golden.records.empty());
    for (const TfrRecord& record : golden.records) {
      // Bit 0x04 marks a delete, so such a record is not expected on the device after the merge.
      if (record.syncFlags & 0x04) continue;
      EXPECT_TRUE(m_db.Row(record.tableId, record.recId).Exists())
          << record.tableId << "/" << record.recId;
    }
  }

  // The next record id to be handed out. A fresh transfer takes its SyncTime from the same
  // counter, which lets tests predict the id.
  int32_t NextRecId() { return m_control.Get().GetInt(CTRL_NEXT_REC_ID); }
  std::string ProgramFile(const std::string& name) const {
    return m_device.Native("Program Files/Tovalo/" + name);
  }

  LogCapture m_log;
};

// What each stored state sends, and what it leaves stored once the request went out (the server
// closes the connection after the request).
TEST_F(LogonWorkerTest, EachStoredStateSendsItsRequest) {
  struct Case {
    const char* name;
    std::string stored;  // empty: no state record
    bool sent;
    const char* error;         // a prefix of the failure
    bool prevCompleted;        // in the request
    bool freshTransfer;        // the request's SyncTime is a new record id
    std::vector<std::string> files;
  };
  // Only a finished transfer leads straight to a new outgoing file. Without a state record the
  // customer is not sent, an unfinished transfer is first announced without its file, and an
  // unfinished sync of another kind is refused before anything is sent.
  const std::vector<Case> cases = {
      {"no state record", "", true, "Other side disconnected.", true, true, {}},
      {"last transfer done", kDone, true, "Other side disconnected.", true, true,
       {"PdaToUsr.tfr"}},
      {"started, not done", kStartedNotDone, true, "Other side disconnected.", false, false, {}},
      {"another kind of sync not done",
       "PrevSyncCompletedOk,ActiveSync,1073741900,5,PdaToUsrStarted,PdaToUsrPrepared,"
       "UsrToPdaNotReceived,UsrToPdaNotDeserialized,5.0.003.0",
       false,
       "Previous sync was 'ActiveSync' and was *not* completed.You must successfully complete "
       "the sync using 'ActiveSync'before attempting to use 'TCP/IP'.",
       false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The state record, the id counter and the customers all live in the database, so removing it
    // isolates the cases. Store has to come after this, or its state would be deleted too.
    NX_File(PTH_PdaDbPath(), "rb").Delete();
    NX_File(PTH_PdaToUsrTfrPath(), "rb").Delete();
    if (!c.stored.empty()) Store(c.stored);
    m_db.Add(kCustomer, {{1904, "16"}, {1909, "New customer"}});
    // Read after the customer was added, since that record takes an id as well; the sync then
    // finds exactly this value next.
    const int32_t next = NextRecId();
    const size_t before = m_server.Requests().size();
    m_server.Add(ScriptStep::Of(Kind::kClose));

    const Outcome outcome = Sync();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(outcome.error.rfind(c.error, 0), 0u) << outcome.error;
    EXPECT_NE(outcome.result, TXWR_CHAIN_COMPLETED);
    const std::vector<RecordedPacket> requests = m_server.Requests();
    if (!c.sent) {
      EXPECT_EQ(requests.size(), before);
      m_server.Add(ScriptStep::Of(Kind::kSilence));  // the unused close goes
      continue;
    }
    ASSERT_EQ(requests.size(), before + 1);
    const RecordedPacket& request = requests.back();
    EXPECT_EQ(request.pdaName, "Joe");
    EXPECT_EQ(request.deviceType, "PocketPC");
    EXPECT_EQ(request.state.PrevSyncCompletedOk, c.prevCompleted);
    // Works both ways: a fresh transfer must carry the predicted id, and a continued one must not.
    EXPECT_EQ(request.state.SyncTime.Seconds() == next, c.freshTransfer);
    EXPECT_EQ(request.state.AppVersion, NX_VersionInfo().ProductVersion());
    EXPECT_TRUE(request.state.PdaToUsrStarted && request.state.PdaToUsrPrepared);
    EXPECT_FALSE(request.state.UsrToPdaReceived || request.state.UsrToPdaDeserialized);
    EXPECT_EQ(request.fileNames, c.files);
    // The server closed without answering, so this state was saved by the request alone; the next
    // sync resumes from it.
    EXPECT_EQ(Stored(), request.state);
    if (c.stored.empty()) {
      EXPECT_EQ(DeviceFile("PdaToUsrTfr.tfr"), "");
    }
    if (!c.files.empty()) {
      // The file travels as PdaToUsr.tfr but is PdaToUsrTfr.tfr on the device; the bytes must be
      // the same under both names.
      EXPECT_EQ(request.fileBytes.at("PdaToUsr.tfr"), DeviceFile("PdaToUsrTfr.tfr"));
      const TfrContents sent = ReadPdaToUsr(request.fileBytes.at("PdaToUsr.tfr"), m_schema);
      ASSERT_TRUE(sent.ok) << sent.error;
      EXPECT_TRUE(std::any_of(sent.records.begin(), sent.records.end(),
                              [](const TfrRecord& r) { return r.tableId == kCustomer; }));
    }
  }
}

// For each stored state the request carries what the device test client, against which the
// server is tested, sends from the same state.
TEST_F(LogonWorkerTest, EachRequestIsTheOneTheDeviceTestClientSends) {
  const std::string pdaToUsr = kGolden + "/PdaToUsr.tfr";
  for (const std::string& stored : {std::string(), kDone, kStartedNotDone}) {
    SCOPED_TRACE(stored.empty() ? "no state record" : stored);
    NX_File(PTH_PdaDbPath(), "rb").Delete();
    if (!stored.empty()) Store(stored);
    // Taken before the sync, which changes the stored state, so that the reference client starts
    // from the same point.
    const std::string before = Stored().ToString().c_str();
    const int32_t next = NextRecId();
    m_server.Add(ScriptStep::Of(Kind::kClose));
    Sync();

    TempFolder folder;
    // The client reads its starting point from this file: the state on the first line and the next
    // record id on the second. With the same id, both sides choose the same SyncTime for a fresh
    // transfer.
    folder.WriteFile("DeviceState.txt", before + "\n" + std::to_string(next) + "\n");
    m_server.Add(ScriptStep::Of(Kind::kClose));
    RunShellCommand(std::string(TOVALO_DEVICE_CLIENT_PROGRAM) + " --port " +
               std::to_string(m_server.Port()) + " --name Joe --folder " + folder.Path() +
               " --version " + NX_VersionInfo().ProductVersion().c_str() + " --pdatousr " +
               pdaToUsr + " > " + folder.File("out.txt") + " 2>&1");

    const std::vector<RecordedPacket> requests = m_server.Requests();
    ASSERT_GE(requests.size(), 2u);
    // The device synced first and the reference client second, so the last two requests are this
    // pair, whatever earlier rounds recorded.
    const RecordedPacket& ours = requests[requests.size() - 2];
    const RecordedPacket& reference = requests.back();
    EXPECT_EQ(ours.pdaName, reference.pdaName);
    EXPECT_EQ(ours.deviceType, reference.deviceType);
    EXPECT_EQ(ours.state.ToString(), reference.state.ToString());
    // Names are compared but not contents: the client is handed the golden file, while the device
    // writes its own from its database.
    EXPECT_EQ(ours.fileNames, reference.fileNames);
  }
}

TEST_F(LogonWorkerTest, AGoodMergeFinishesTheTransfer) {
  const std::string report = ProgramFile(AP_DB_CHECK_REPORT_NAME);
  // Placed before the sync so that it counts as a pending report. No state is stored in this test,
  // so the report is the only file in the request.
  m_device.Temp().WriteFile("Program Files/Tovalo/TovaloDbCheckReport.txt", "check report\n");
  m_server.Add(Delivery());

  const Outcome outcome = Sync();
  ASSERT_TRUE(outcome.Completed()) << outcome.error;
  const TfrStateClient state = Stored();
  EXPECT_TRUE(state.PrevSyncCompletedOk && state.PdaToUsrStarted && state.PdaToUsrPrepared &&
              state.UsrToPdaReceived && state.UsrToPdaDeserialized);
  EXPECT_EQ(state.CompanyRecId_Pda, kCompany);
  ExpectGoldenMerged();
  // The counter has moved past the server's transfer id, so ids handed out from now on are higher
  // than it.
  EXPECT_GT(NextRecId(), kServerSyncTime);
  // The pending report went along and is gone now.
  ASSERT_EQ(m_server.Requests().size(), 1u);
  EXPECT_EQ(m_server.Requests()[0].fileNames,
            std::vector<std::string>{"TovaloDbCheckReport.txt"});
  EXPECT_EQ(m_server.Requests()[0].fileBytes.at("TovaloDbCheckReport.txt"), "check report\n");
  EXPECT_FALSE(std::filesystem::exists(report));
  // A packet of the device is never a reset: the first one on the wire is the request.
  EXPECT_EQ(m_server.Packets().at(0).type, "MRX_LOGON_REQ");
}

// One sync makes two exchanges here: the first request announces the unfinished transfer without a
// file, and the second carries the file after the server has shown that it holds a different
// transfer.
TEST_F(LogonWorkerTest, AResendOrderSendsTheExistingFileAgain) {
  Store(kStartedNotDone);
  m_device.Temp().WriteFile("PdaToUsrTfr.tfr", FileBytes(kGolden + "/PdaToUsr.tfr"));
  // The server holds another transfer: it never got this one's file.
  m_server.Add(ScriptStep::Logon(ServerState(1073741000, kCompany)));
  ScriptStep delivery = Delivery();
  // The second answer must name the device's own transfer, 1073741900, in place of the id that
  // Delivery sets by default.
  delivery.serverState.SyncTime.SetSeconds(1073741900);
  m_server.Add(delivery);

  const Outcome outcome = Sync();
  ASSERT_TRUE(outcome.Completed()) << outcome.error;
  const std::vector<RecordedPacket> requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[0].state.PrevSyncCompletedOk);
  EXPECT_TRUE(requests[0].fileNames.empty());
  // The resend keeps the transfer id but now reports the previous sync as completed, unlike the
  // first request.
  EXPECT_TRUE(requests[1].state.PrevSyncCompletedOk);
  EXPECT_EQ(requests[1].state.SyncTime.Seconds(), 1073741900);
  EXPECT_EQ(requests[1].fileNames, std::vector<std::string>{"PdaToUsr.tfr"});
  // The golden bytes were planted by hand, so finding them in the request shows that the file was
  // sent as it stood and not written again from the database.
  EXPECT_EQ(requests[1].fileBytes.at("PdaToUsr.tfr"), FileBytes(kGolden + "/PdaToUsr.tfr"));
  EXPECT_TRUE(Stored().LastStepDone());
}

TEST_F(LogonWorkerTest, AResetOrAnotherCompanyWipesTheDeviceBeforeTheMerge) {
  struct Case {
    const char* name;
    bool reset;
    int32_t serverCompany;
  };
  // The stored company is 5. The first case wipes by the server's explicit order although the
  // company matches; the second wipes only because the server answers with company 6.
  for (const Case& c : {Case{"reset, same company", true, kCompany},
                        Case{"another company", false, kCompany + 1}}) {
    SCOPED_TRACE(c.name);
    NX_File(PTH_PdaDbPath(), "rb").Delete();
    Store(kDone);
    // Its transfer bits are 0, so it is not waiting to be sent. It exists only on the device and
    // shows whether the wipe took place.
    const int32_t local = m_db.Add(kCustomer, {{1904, "0"}, {1909, "Held on the device"}});
    ScriptStep step = Delivery(c.serverCompany);
    step.resetPdaData = c.reset;
    m_server.Add(step);

    const Outcome outcome = Sync();
    ASSERT_TRUE(outcome.Completed()) << outcome.error;
    EXPECT_FALSE(m_db.Row(kCustomer, local).Exists());
    // The golden records are present although the old one is gone, so the wipe came before the
    // merge and not after it.
    ExpectGoldenMerged();
    EXPECT_EQ(Stored().CompanyRecId_Pda, c.serverCompany);
    EXPECT_TRUE(Stored().LastStepDone());
  }
}

// A delivered upgrade, checked against its signature by the device's key, ends the
// conversation without the merge (after the wipe a reset asks for). A refused one fails the
// sync before anything changes on the device.
TEST_F(LogonWorkerTest, ADeliveredUpgradeEndsTheConversationWithoutTheMerge) {
  const std::string program(70000, 'P');
  // One key pair serves all cases: its public half is put where the device looks for the upgrade
  // key, and its private half signs the program.
  const SigningKey release;
  ASSERT_TRUE(release.IsValid());
  m_device.Temp().WriteFile("Program Files/Tovalo/TovaloUpgradeKey.pem", release.PublicPem());
  TempFolder files;
  const std::string upgradeFile = files.WriteFile("upgrade.bin", program);
  const std::string signatureFile = files.WriteFile("upgrade.sig", release.Sign(program));
  // A genuine signature by the right key, but over one extra character, so only the comparison
  // with the program's contents can refuse it.
  const std::string otherFile = files.WriteFile("other.sig", release.Sign(program + "!"));
  const struct {
    const char* what;
    bool reset;
    std::string signature;
    bool kept;
  } cases[] = {
      {"without a reset", false, signatureFile, true},
      {"with a reset", true, signatureFile, true},
      {"another program's signature, with a reset", true, otherFile, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NX_File(PTH_PdaDbPath(), "rb").Delete();
    NX_File(PTH_TovaloUpgradePath(), "rb").Delete();
    Store(kDone);
    const int32_t local = m_db.Add(kCustomer, {{1904, "0"}, {1909, "Held on the device"}});
    ScriptStep step = Delivery();
    step.resetPdaData = c.reset;
    step.files.emplace_back(upgradeFile, "TovaloUpgrade.exe");
    step.files.emplace_back(c.signature, "TovaloUpgrade.sig");
    m_server.Add(step);

    const Outcome outcome = Sync();
    if (!c.kept) {
      EXPECT_EQ(outcome.error,
                "The program upgrade from the server does not match its signature by this "
                "device's upgrade key. The upgrade was not installed.");
      // This case also asks for a reset, so the surviving record shows that the signature is
      // checked before the wipe.
      EXPECT_TRUE(m_db.Row(kCustomer, local).Exists());
      // Neither the upgrade, its signature nor a file whose name starts with Rcv may stay in the
      // program folder after a refusal.
      for (const std::string& file : DeviceFiles()) {
        EXPECT_EQ(file.find("Program Files/Tovalo/TovaloUpgrade."), std::string::npos) << file;
        EXPECT_EQ(file.find("Program Files/Tovalo/Rcv"), std::string::npos) << file;
      }
      continue;
    }
    ASSERT_TRUE(outcome.Completed()) << outcome.error;
    EXPECT_EQ(FileBytes(ProgramFile("TovaloUpgrade.exe")), program);
    EXPECT_EQ(DeviceFiles().count("Program Files/Tovalo/TovaloUpgrade.sig"), 0u);
    struct stat info {};
    ASSERT_EQ(stat(ProgramFile("TovaloUpgrade.exe").c_str(), &info), 0);
    // Read, write and execute for the owner and nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(m_db.Row(kCustomer, local).Exists(), !c.reset);
    // Binds only the case without a reset, where the transfer must still count as unfinished
    // because the merge was left out. With a reset this line demands nothing.
    EXPECT_FALSE(Stored().LastStepDone() && !c.reset);
  }
}

TEST_F(LogonWorkerTest, ResetsBeyondTheLimitAndServerMessagesFail) {
  // Ten resets are handled and the eleventh goes over the limit, which is why the log holds the
  // handling line exactly ten times.
  for (int32_t i = 0; i < 11; ++i) m_server.Add(ScriptStep::Of(Kind::kProtocolReset));
  Outcome outcome = Sync();
  EXPECT_EQ(outcome.error, "MAX_RESET_COUNT exceeded.");
  EXPECT_EQ(outcome.result, TXWR_ERROR);
  const std::vector<std::string> lines = m_log.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Handling TxnReset request."), 10);

  // This answer delivers no file, so its message becomes the error of the sync and the note stays
  // empty. The next test sends a message together with the file.
  ScriptStep busy = ScriptStep::Logon(ServerState(0, 0));
  busy.serverMessage = "Server is busy.  Try again.";
  m_server.Add(busy);
  outcome = Sync();
  EXPECT_EQ(outcome.error, "Server is busy.  Try again.");
  EXPECT_EQ(outcome.result, TXWR_ERROR);
  EXPECT_TRUE(outcome.note.empty());
  EXPECT_FALSE(Stored().LastStepDone());
}

TEST_F(LogonWorkerTest, AServerMessageThatComesWithTheUsersFileIsANoteOnASyncThatIsDone) {
  ScriptStep step = Delivery();
  step.serverMessage = "1 change(s) were refused by QuickBooks; see the administrator.";
  m_server.Add(step);
  const Outcome outcome = Sync();
  ASSERT_TRUE(outcome.Completed()) << outcome.error;
  EXPECT_EQ(outcome.note, step.serverMessage);
  EXPECT_TRUE(Stored().LastStepDone());
  ExpectGoldenMerged();
}

TEST_F(LogonWorkerTest, ARefreshWhileATableIsOpenSendsNothing) {
  Store(kDone);
  // Declared outside the block so that the table is still open when the sync tries to remove the
  // database.
  NX_Ptr<NX_Recordset> open;
  {
    NX_Status status;
    NX_SchemaTable* table = RS_SchemaTableForId(status, m_schema, kCustomer);
    ASSERT_NE(table, nullptr);
    open = RS_RsForTable(status, PTH_PdaDbPath(), table, kCustomer + 1);
    ASSERT_TRUE(open) << status.Description().c_str();
  }
  const Outcome outcome = Sync(false, true);
  EXPECT_EQ(outcome.error.rfind("TxnClient", 0), std::string::npos);
  EXPECT_EQ(outcome.error, "Unable to remove data file:\n'\\Tovalo.mrx'\nExit Tovalo from "
                           "MainMenu\nusing File->Exit, reopen\nand retry.");
  // The removal is attempted before the request, so its failure leaves the server without one.
  EXPECT_TRUE(m_server.Requests().empty());
  open = nullptr;

  // Closed, the refresh removes the data and asks for all of it.
  m_server.Add(ScriptStep::Of(Kind::kClose));
  Sync(false, true);
  ASSERT_EQ(m_server.Requests().size(), 1u);
  // The stored state named company 5; it went with the database, and the request therefore starts
  // from company 0.
  EXPECT_EQ(m_server.Requests()[0].state.CompanyRecId_Pda, 0);
}

TEST_F(LogonWorkerTest, TheLogGoesAlongUpToItsClosingLine) {
  NX_Status status;
  ASSERT_TRUE(LogStart(status, nullptr));
  LogPrintf("A line before the sync.");
  m_server.Add(ScriptStep::Of(Kind::kClose));
  Sync(true);
  ASSERT_EQ(m_server.Requests().size(), 1u);
  const std::string sent = m_server.Requests()[0].fileBytes.at("Tovalo.log");
  EXPECT_NE(sent.find("A line before the sync."), std::string::npos);
  const std::string closing = "Closing log before send to Server.\r\n";
  ASSERT_GE(sent.size(), closing.size());
  // The closing line has to be the very end of what was sent: the copy is taken after that line is
  // written and before logging resumes.
  EXPECT_EQ(sent.substr(sent.size() - closing.size()), closing);
  EXPECT_EQ(m_server.Requests()[0].fileNames, std::vector<std::string>{"Tovalo.log"});

  // A copy that fails ends the step, and the log goes on.
  const std::string log = ProgramFile(NX_VersionInfo().FileName().c_str() + std::string(".log"));
  std::filesystem::remove(ProgramFile("TovaloUpload.log"));
  // A directory under the name of the log's copy makes the copy fail without touching the log
  // itself.
  std::filesystem::create_directory(ProgramFile("TovaloUpload.log"));
  const Outcome failed = Sync(true);
  EXPECT_FALSE(failed.error.empty());
  // Still the one request from the first sync: the failed copy ended the second before it sent
  // anything.
  EXPECT_EQ(m_server.Requests().size(), 1u);
  LogPrintf("A line after the failed copy.");
  const std::string after = FileBytes(log);
  EXPECT_NE(after.find("Re-open log."), std::string::npos);
  EXPECT_NE(after.find("A line after the failed copy."), std::string::npos);
  LogSetWriter(status, nullptr);
}

TEST_F(LogonWorkerTest, TheServerTimeSetsTheDeviceClock) {
  NX_Date wanted;
  wanted.SetSeconds(1700000000);
  ScriptStep step = Delivery();
  step.serverTime = wanted.Seconds();
  m_server.Add(step);
  ASSERT_TRUE(Sync().Completed());
  NX_Date now(plat::GetLocalTime());
  // Two seconds of slack cover the time that passes between setting the clock and reading it back.
  EXPECT_LE(std::abs(now.Seconds() - wanted.Seconds()), 2);
}

TEST_F(LogonWorkerTest, OnlyTheTwoKnownFilesAreWrittenAndOnlyWhole) {
  TempFolder outside;
  TempFolder files;
  const std::string stray = files.WriteFile("stray.bin", "stray bytes");
  ScriptStep step = Delivery();
  // The names cover an absolute path outside the device, a path that climbs upwards, an empty
  // name, an unknown name and the device's own database. The sync must still complete, with these
  // attachments dropped.
  for (const std::string& name :
       {outside.File("planted"), std::string("..\\..\\x"), std::string(""),
        std::string("Unknown.bin"), std::string("\\Tovalo.mrx")}) {
    step.files.emplace_back(stray, name);
  }
  m_server.Add(step);
  ASSERT_TRUE(Sync().Completed());
  EXPECT_FALSE(std::filesystem::exists(outside.File("planted")));
  // Checks the whole listing against the expected names, so a stray file is noticed under whatever
  // name it was written.
  for (const std::string& file : DeviceFiles()) {
    EXPECT_TRUE(file == "Tovalo.mrx" || file == "TovaloIni.ini" || file == "PdaToUsrTfr.tfr" ||
                file == "UsrToPdaTfr.tfr" || file == "TovaloClock.dat" ||
                file == "TovaloRegistry.dat")
        << file;
  }
  EXPECT_EQ(DeviceFile("UsrToPdaTfr.tfr"), FileBytes(kUsrToPda));

  // A response cut in the middle of its attachment leaves the previous file and nothing else.
  m_device.Temp().WriteFile("UsrToPdaTfr.tfr", "the previous file");
  // Taken after the previous file is in place, so the comparison at the end also catches a partly
  // received file left under a temporary name.
  const std::set<std::string> before = DeviceFiles();
  ScriptStep cut = Delivery();
  cut.cutAfterBytes = 15 + 15 + 400;
  m_server.Add(cut);
  const Outcome outcome = Sync();
  EXPECT_NE(outcome.result, TXWR_CHAIN_COMPLETED);
  EXPECT_FALSE(outcome.error.empty());
  EXPECT_EQ(DeviceFile("UsrToPdaTfr.tfr"), "the previous file");
  EXPECT_EQ(DeviceFiles(), before);
}

}  // namespace
}  // namespace tovalo::testing
