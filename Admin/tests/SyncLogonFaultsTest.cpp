// A device's logon when things go wrong: a busy server (another connection, the work guard,
// the database lock held by another process), two devices at once and one after the other,
// devices that go away at every stage, and attachments under names the server does not take.
#include <thread>

#include "Admin/tests/RawSppPeer.h"
#include "Admin/tests/SyncLogonTesting.h"
#include "platform/os/plat_namedlock.h"
#include "sync/DbWorkGuard.h"
#include "testing/LogCapture.h"
#include "testing/ThreadGate.h"

namespace {

using namespace logon_testing;
using tovalo::testing::Gate;
using tovalo::testing::LogCapture;
using tovalo::testing::WaitFor;

const char* const kBusy = "Server is busy.  Try again.";
// Waits for the server's threads, generous for slow machines and the thread sanitizer.
constexpr int32_t kLongWaitMillis = 60000;

class SyncLogonFaultsTest : public SyncLogonTest {
 protected:
  // Joe has synced before; his last file lies on the server.
  SyncLogonFaultsTest() {
    StoreState(State(900, true, m_company, true));
    m_work.WriteFile("Joe_PdaToUsr.tfr", "the last file");
  }
  // Nothing of a request that was not served is left behind.
  void ExpectUntouched() {
    EXPECT_EQ(m_joe.StateText(), State(900, true, m_company, true));
    EXPECT_EQ(FileBytes(m_work.File("Joe_PdaToUsr.tfr")), "the last file");
    EXPECT_TRUE(WaitFor([&] { return FilesStartingWith("Rcv").empty(); }));
  }
};

TEST_F(SyncLogonFaultsTest, ABusyServerTellsTheDeviceAndKeepsItsFileOut) {
  const struct {
    const char* what;
    std::function<std::function<void()>()> hold;  // answers what lets go again
  } cases[] = {
      {"another conversation under way",
       [this] {
         // A ping whose answer its peer does not take: that conversation goes on.
         auto other = std::make_shared<load_testing::RawSppPeer>(m_port);
         EXPECT_EQ(other->Announce(13), SPP_BLOCK_ACK);
         other->Send(tovalo::testing::WireBlock(SPP_BLOCK_DATA, 0, 13, "MRX_PING_REQ|"));
         EXPECT_EQ(other->AnswerType(), SPP_BLOCK_ACK);
         other->Send(tovalo::testing::WireBlock(SPP_BLOCK_DATA_END, 0, 0));
         EXPECT_EQ(other->AnswerType(), SPP_BLOCK_ACK);
         EXPECT_EQ(other->AnswerType(), SPP_BLOCK_DATA_INIT);
         EXPECT_TRUE(WaitFor([] { return ServerConversations() == 1; }));
         return [other]() mutable { other.reset(); };
       }},
      {"the work guard",
       [] {
         EXPECT_TRUE(ProcessDbWorkGuard().TryAcquire("TovaloAdmin Batch Process"));
         return [] { ProcessDbWorkGuard().Release(); };
       }},
      {"the database lock of another process",
       [] {
         // A second lock object of the same name excludes as another process does.
         auto other = std::make_shared<plat::NamedLock>("TovaloSem_Database");
         EXPECT_TRUE(other->Acquire());
         return [other] { other->Release(); };
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ServerClearEvents();
    const auto release = c.hold();
    auto device = SyncedDevice("Joe");
    DeviceLogonOptions options;
    options.pdaToUsrFile = NewCustomerFile("Busy", 790);
    options.lingerMillis = 200;
    const DeviceLogonReport report = LogonNow(*device, options);
    ASSERT_EQ(report.answers.size(), 1u);
    EXPECT_EQ(report.answers[0].serverMessage, kBusy);
    EXPECT_EQ(report.answers[0].serverState, "0,PdaToUsrNotReceived,0,UsrToPdaNotPrepared");
    EXPECT_FALSE(report.answers[0].resetPdaData);
    EXPECT_TRUE(report.answers[0].files.empty());
    EXPECT_TRUE(HasEvent("'Joe' advised that Server is busy."));
    ExpectUntouched();
    EXPECT_FALSE(m_joe.Row(1900, 790).Exists());
    release();
  }
  // Once free, the server serves the device.
  auto device = SyncedDevice("Joe");
  const DeviceLogonReport report = Logon(*device);
  EXPECT_TRUE(report.Completed()) << report.error;
}

TEST_F(SyncLogonFaultsTest, ASecondDeviceWaitsForTheFirstAndIsServedAfterIt) {
  m_admin.Set(700, m_company, {{709, "1"}});
  Gate gate;
  std::atomic<int> roundTrips{0};
  SetRoundTrip([&](NX_Status&, SyncStepContext&) {
    if (roundTrips++ == 0) gate.Arrive();
  });
  auto joe = SyncedDevice("Joe");
  DeviceLogonOptions joeOptions;
  joeOptions.pdaToUsrFile = NewCustomerFile("JoeFirst", 791);
  DeviceLogonReport joeReport;
  std::thread first([&] { joeReport = Logon(*joe, joeOptions); });
  if (!gate.WaitArrived(kLongWaitMillis)) {
    gate.Open();
    first.join();
    FAIL() << "the first device's sync did not reach its steps: " << joeReport.error;
  }

  // Another device of the same user while the first is served: busy, and its file does not
  // take the place of the one being applied.
  auto again = SyncedDevice("Joe");
  again->SetNextSyncTime(2000);
  DeviceLogonOptions againOptions;
  againOptions.pdaToUsrFile = NewCustomerFile("JoeSecond", 792);
  const DeviceLogonReport busy = LogonNow(*again, againOptions);
  EXPECT_EQ(busy.Last().serverMessage, kBusy);
  EXPECT_EQ(FileBytes(m_work.File("Joe_PdaToUsr.tfr")), FileBytes(joeOptions.pdaToUsrFile));

  gate.Open();
  first.join();
  ASSERT_TRUE(joeReport.Completed()) << joeReport.error;
  EXPECT_EQ(m_joe.Row(1900, 791).Text(1909), "JoeFirst");
  EXPECT_FALSE(m_joe.Row(1900, 792).Exists());

  // Once the first connection has ended, the next device is served: another user, then the
  // same user's other device again.
  ASSERT_TRUE(WaitFor([] {
    const auto events = Events();
    return std::count(events.begin(), events.end(), "------ 'Joe' - sync end ------") == 2;
  }));
  auto ann = Device("Ann");
  const DeviceLogonReport annReport = Logon(*ann);
  EXPECT_TRUE(annReport.Completed()) << annReport.error;
  // Its transfer did not finish: the server asks for the file and applies it.
  const DeviceLogonReport second = Logon(*again, againOptions);
  EXPECT_TRUE(second.Completed()) << second.error;
  EXPECT_EQ(second.requests, 2);
  EXPECT_EQ(m_joe.Row(1900, 792).Text(1909), "JoeSecond");
  EXPECT_EQ(roundTrips.load(), 3);
}

TEST_F(SyncLogonFaultsTest, ARequestCutOffChangesNothing) {
  // A file larger than a block, so every cut below falls inside the request.
  PdaToUsrWriter writer(PdaSchema);
  for (int32_t recId = 1000; recId < 1400; ++recId) {
    writer.Add(1900, {{1901, std::to_string(recId)}, {1904, "16"}, {1909, std::string(180, 'x')}});
  }
  ASSERT_GT(writer.Bytes().size(), 70000u);
  writer.WriteTo(m_work.File("big.tfr"));
  for (int64_t cut : {0, 1, 17, 40, 500, 20000, 50000, 50040, 70000}) {
    SCOPED_TRACE(cut);
    auto device = SyncedDevice("Joe");
    DeviceLogonOptions options;
    options.pdaToUsrFile = m_work.File("big.tfr");
    options.cutAfterBytes = cut;
    const DeviceLogonReport report = Logon(*device, options);
    EXPECT_FALSE(report.Completed());
    EXPECT_TRUE(report.answers.empty());
    ExpectUntouched();
    EXPECT_FALSE(m_joe.Row(1900, 1000).Exists());
  }
  auto device = SyncedDevice("Joe");
  DeviceLogonOptions options;
  options.pdaToUsrFile = m_work.File("big.tfr");
  EXPECT_TRUE(Logon(*device, options).Completed());
  EXPECT_EQ(m_joe.Rows(1900).size(), 400u);
}

TEST_F(SyncLogonFaultsTest, ADeviceThatMissedTheAnswerGetsTheSameAnswerAgain) {
  m_admin.Set(700, m_company, {{709, "1"}});
  Gate gate;
  std::atomic<int> roundTrips{0};
  SetRoundTrip([&](NX_Status&, SyncStepContext&) {
    if (roundTrips++ == 0) gate.Arrive();
  });
  const int32_t changed = m_joe.Add(1100, {{1104, "2"}});
  // Once while the server runs its steps, once right after the request went out.
  for (bool duringSteps : {true, false}) {
    SCOPED_TRACE(duringSteps);
    auto device = SyncedDevice("Joe");
    DeviceLogonOptions options;
    options.pdaToUsrFile = NewCustomerFile("Missed", duringSteps ? 793 : 794);
    if (duringSteps) {
      std::atomic<bool> leave{false};
      options.leave = &leave;
      DeviceLogonReport report;
      std::thread logon([&] { report = Logon(*device, options); });
      const bool arrived = gate.WaitArrived(kLongWaitMillis);
      leave.store(true);
      logon.join();
      gate.Open();
      ASSERT_TRUE(arrived) << report.error;
      EXPECT_FALSE(report.Completed());
    } else {
      options.leaveAfterRequest = true;
      EXPECT_FALSE(Logon(*device, options).Completed());
    }
    // The server finished: the file is applied and the answer prepared.
    const int32_t customer = duringSteps ? 793 : 794;
    ASSERT_TRUE(WaitFor(
        [&] { return ServerRunningConnections() == 0 && m_joe.Row(1900, customer).Exists(); },
        kLongWaitMillis));
    EXPECT_TRUE(m_joe.State().UsrToPdaPrepared);
    const std::string prepared = FileBytes(m_work.File("Joe_UsrToPda.tfr"));
    const int32_t trips = roundTrips.load();

    options = DeviceLogonOptions();
    const DeviceLogonReport retry = Logon(*device, options);
    ASSERT_TRUE(retry.Completed()) << retry.error;
    EXPECT_EQ(roundTrips.load(), trips);
    EXPECT_EQ(FileBytes(device->ReceivedPath("UsrToPda.tfr")), prepared);
    EXPECT_EQ(m_joe.Rows(1900).size(), duringSteps ? 1u : 2u);
  }
  EXPECT_EQ(m_joe.Row(1100, changed).Number(1104), 0);
}

TEST_F(SyncLogonFaultsTest, AttachmentsGoToTheUsersFilesAndOtherNamesAreDropped) {
  m_work.WriteFile("upload.log", "the device's log");
  m_work.WriteFile("report.txt", "check report");
  m_work.WriteFile("evil.bin", "not a database");
  auto device = SyncedDevice("Joe");
  DeviceLogonOptions options;
  options.extra = {{m_work.File("upload.log"), "Tovalo.log"},
                   {m_work.File("report.txt"), "TovaloDbCheckReport.txt"},
                   {m_work.File("evil.bin"), "Joe.mrx"},
                   {m_work.File("evil.bin"), "TovaloAdmin.mrx"},
                   {m_work.File("evil.bin"), "Evil.exe"}};
  LogCapture log;
  const DeviceLogonReport report = Logon(*device, options);
  ASSERT_TRUE(report.Completed()) << report.error;
  EXPECT_EQ(FileBytes(m_work.File("Joe_Tovalo.log")), "the device's log");
  EXPECT_EQ(FileBytes(m_work.File("Joe_DbCheck.txt")), "check report");
  EXPECT_FALSE(std::filesystem::exists(m_work.File("Evil.exe")));
  EXPECT_EQ(m_admin.Rows(300).size(), 2u);
  EXPECT_EQ(m_joe.Row(300, m_joeConfig).Text(305), "Joe");
  EXPECT_TRUE(HasEvent("'Joe' - logfile received from pda."));
  EXPECT_TRUE(HasEvent("'Joe' - DbCheck file received from pda."));
  const auto lines = log.Lines();
  for (const char* name : {"Joe.mrx", "TovaloAdmin.mrx", "Evil.exe"}) {
    const std::string dropped = std::string("*** Attached file '") + name +
                                "' (14 bytes) has no place here; its bytes were dropped ***";
    EXPECT_NE(std::find(lines.begin(), lines.end(), dropped), lines.end()) << name;
  }
}

}  // namespace
