// A device's logon through the sync server, end to end over loopback with the device test
// client: the transfer states that decide what the server does, the company decision, the
// version check, users the server does not know, and the round trip's seam.
#include "Admin/tests/SyncLogonTesting.h"
#include "testing/LogCapture.h"
#include "testing/sync/TfrFileTesting.h"

namespace {

using namespace logon_testing;
using tovalo::testing::LogCapture;
using tovalo::testing::ReadUsrToPda;

// Both cases run against the same server, and the device's own state separates them. A stored
// state with time 0 and company 0 leads to a full send with a reset, after which the state reads
// 1000, received, the company's RecId, prepared.
TEST_F(SyncLogonTest, ANeverSyncedUserGetsEverythingAndADataReset) {
  const int32_t customer = m_joe.Add(1900, {{1904, "1"}, {1909, "Acme Corp"}});
  // A user database that never synced reads as one with nothing pending.
  EXPECT_EQ(m_joe.StateText(), "0,PdaToUsrReceived,0,UsrToPdaPrepared");
  // Joe's device is fresh and sends nothing; Ann's holds data and sends its file, which is not
  // applied to a new user database but kept aside.
  const struct {
    const char* user;
    bool withData;
  } cases[] = {{"Joe", false}, {"Ann", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    // The two helpers differ only in CompanyRecId_Pda: a device that already names a company
    // counts as holding data, one that names none counts as fresh.
    auto device = c.withData ? SyncedDevice(c.user) : Device(c.user);
    DeviceLogonOptions options;
    // The file is offered in both cases, so whether one reaches the server depends on the device's
    // state and not on the test's options. RecId 777 marks its customer for the check below.
    options.pdaToUsrFile = NewCustomerFile(c.user, 777);
    const DeviceLogonReport report = Logon(*device, options);
    ASSERT_TRUE(report.Completed()) << report.error;
    ASSERT_EQ(report.answers.size(), 1u);
    const auto& answer = report.answers[0];
    EXPECT_EQ(answer.serverMessage, "");
    EXPECT_TRUE(answer.resetPdaData);
    EXPECT_EQ(answer.serverState, State(1000, true, m_company, true));
    EXPECT_EQ(answer.files, std::vector<std::string>{"UsrToPda.tfr"});
    // Opened only after the logon. For Ann the fixture adds just the administration record, so no
    // test code has made her database before the server needs it.
    const UserDbBuilder user(NX_Path(m_work.File(std::string(c.user) + ".mrx").c_str()));
    EXPECT_EQ(user.StateText(), answer.serverState);
    // The server keeps a copy of what it sent under the user's name. It has to match byte for
    // byte, because that copy is what a device gets again when it missed the answer.
    EXPECT_EQ(FileBytes(device->ReceivedPath("UsrToPda.tfr")),
              FileBytes(m_work.File(std::string(c.user) + "_UsrToPda.tfr")));
    EXPECT_FALSE(user.Row(1900, 777).Exists());
    EXPECT_EQ(device->State().CompanyRecId_Pda, m_company);
    // The trailing underscore in the prefix matters: it matches only files kept aside, not the
    // regular Joe_PdaToUsr.tfr or Ann_PdaToUsr.tfr.
    EXPECT_EQ(FilesStartingWith(std::string(c.user) + "_PdaToUsr_").size(), c.withData ? 1u : 0u);
  }
  const auto contents = ReadUsrToPda(FileBytes(m_work.File("Joe_UsrToPda.tfr")), PdaSchema);
  ASSERT_TRUE(contents.ok) << contents.error;
  // An assertion rather than an expectation, since the lines below index both records. The first
  // is the row of table 300 that the fixture added, the second the customer.
  ASSERT_EQ(contents.records.size(), 2u);
  EXPECT_EQ(contents.records[0].recId, m_joeConfig);
  EXPECT_EQ(contents.records[1].recId, customer);
  EXPECT_EQ(contents.records[1].syncFlags, 0x01u);
}

TEST_F(SyncLogonTest, ADeviceWithDataGetsItsFileAppliedAndTheChangesBack) {
  // A completed earlier sync at time 900 with the same company as the device's is the ordinary
  // case: the file is applied and no reset is asked for.
  StoreState(State(900, true, m_company, true));
  const int32_t changed = m_joe.Add(1100, {{1104, "2"}, {1109, "Sales"}});
  auto device = SyncedDevice("Joe");
  DeviceLogonOptions options;
  options.pdaToUsrFile = NewCustomerFile("Device", 777);
  const DeviceLogonReport report = Logon(*device, options);
  ASSERT_TRUE(report.Completed()) << report.error;
  const auto& answer = report.Last();
  EXPECT_FALSE(answer.resetPdaData);
  EXPECT_EQ(answer.serverState, State(1000, true, m_company, true));
  EXPECT_EQ(m_joe.Row(1900, 777).Text(1909), "Device");
  const auto contents = ReadUsrToPda(FileBytes(device->ReceivedPath("UsrToPda.tfr")), PdaSchema);
  ASSERT_TRUE(contents.ok) << contents.error;
  ASSERT_EQ(contents.records.size(), 2u);
  EXPECT_EQ(contents.records[1].recId, changed);
  // Preparing the transfer clears the pending mark: field 1904 of the row went in as 2 and reads 0
  // once the row has been sent.
  EXPECT_EQ(m_joe.Row(1100, changed).Number(1104), 0);
  EXPECT_EQ(FileBytes(m_work.File("Joe_PdaToUsr.tfr")), FileBytes(options.pdaToUsrFile));
  // The end of the sync can be recorded after the device already has its answer, so this event is
  // waited for. The ones in the loop belong to earlier steps and are checked without waiting.
  EXPECT_TRUE(tovalo::testing::WaitFor([] { return HasEvent("------ 'Joe' - sync end ------"); }));
  for (const char* event :
       {"'Joe' - transfer file received from pda.", "'Joe' - preparing transfer file for pda.",
        "'Joe' - sending response to client."}) {
    EXPECT_TRUE(HasEvent(event)) << event;
  }
}

// For a device whose last transfer did not finish, the outcome depends on the stored sync time and
// the two flags. Here the times differ, 5 against 1000, so the stored state says nothing about the
// device's transfer. The next three tests store the matching time 1000 and vary the flags.
TEST_F(SyncLogonTest, AnUnfinishedSyncOfAnotherTransferAsksForTheFileAgain) {
  StoreState(State(5, true, m_company, true));
  auto device = SyncedDevice("Joe");
  // The device's last transfer (1000) did not finish.
  device->State().UsrToPdaDeserialized = false;
  device->State().SyncTime.SetSeconds(1000);
  DeviceLogonOptions options;
  options.pdaToUsrFile = NewCustomerFile("Resent", 778);

  // Only the first answer: the stored state comes back without a file and nothing changes.
  options.maxAnswers = 1;
  DeviceLogonReport report = Logon(*device, options);
  ASSERT_EQ(report.answers.size(), 1u);
  EXPECT_EQ(report.answers[0].serverState, State(5, true, m_company, true));
  // An answer with a state but no file is how the device learns that it has to send its own file
  // again.
  EXPECT_TRUE(report.answers[0].files.empty());
  EXPECT_EQ(m_joe.StateText(), State(5, true, m_company, true));
  EXPECT_FALSE(m_joe.Row(1900, 778).Exists());
  EXPECT_TRUE(HasEvent("'Joe' - previous sync not completed."));
  EXPECT_TRUE(HasEvent("'Joe' - performing sync fixup."));

  // The device sends its file again on the same connection, and that request is served.
  device->State().PrevSyncCompletedOk = false;
  // Zero lifts the limit of one answer, so the client goes on after the request to resend and the
  // whole exchange can complete.
  options.maxAnswers = 0;
  report = Logon(*device, options);
  ASSERT_TRUE(report.Completed()) << report.error;
  EXPECT_EQ(report.requests, 2);
  ASSERT_EQ(report.answers.size(), 2u);
  EXPECT_EQ(report.answers[1].files, std::vector<std::string>{"UsrToPda.tfr"});
  // The resent file is applied under the device's time, so 1000 replaces the stored 5.
  EXPECT_EQ(m_joe.StateText(), State(1000, true, m_company, true));
  EXPECT_EQ(m_joe.Row(1900, 778).Text(1909), "Resent");
}

// The server stopped before the file of this transfer was marked received.
TEST_F(SyncLogonTest, AFileOfThisTransferNotMarkedReceivedIsAskedForAgain) {
  // The time matches the device's transfer, but the received flag is off, so the server cannot
  // count on having the file.
  StoreState(State(1000, false, m_company, false));
  auto device = SyncedDevice("Joe");
  device->State().UsrToPdaDeserialized = false;
  device->State().SyncTime.SetSeconds(1000);
  DeviceLogonOptions options;
  options.pdaToUsrFile = NewCustomerFile("Again", 782);
  const DeviceLogonReport report = Logon(*device, options);
  ASSERT_TRUE(report.Completed()) << report.error;
  ASSERT_EQ(report.answers.size(), 2u);
  // Unlike the case of a different transfer, the stored state does not come back as it was: the
  // time is reset to 0 and both flags are off, while the company stays.
  EXPECT_EQ(report.answers[0].serverState, State(0, false, m_company, false));
  EXPECT_TRUE(report.answers[0].files.empty());
  EXPECT_EQ(m_joe.Row(1900, 782).Text(1909), "Again");
  EXPECT_EQ(m_joe.StateText(), State(1000, true, m_company, true));
}

// With the time matching, received set and prepared not set, the server resumes in the middle: it
// skips applying the file, runs the round trip and prepares the answer.
TEST_F(SyncLogonTest, AFileReceivedButNotAnsweredRunsTheStepsAgainWithoutApplyingIt) {
  m_admin.Set(700, m_company, {{709, "1"}});
  int32_t roundTrips = 0;
  // The hook stands in for the round trip and checks the context the server hands it: the user's
  // name, database path, company and RecId must all be Joe's.
  SetRoundTrip([&](NX_Status&, SyncStepContext& context) {
    ++roundTrips;
    EXPECT_STREQ(context.userName.c_str(), "Joe");
    EXPECT_STREQ(context.usrPath.CStr(), m_work.File("Joe.mrx").c_str());
    EXPECT_EQ(context.companyRecId, m_company);
    EXPECT_EQ(context.userRecId, m_joeRecId);
  });
  StoreState(State(1000, true, m_company, false));
  // The stored file of that transfer was applied before the server stopped.
  PdaToUsrWriter stored(PdaSchema);
  // Customer 779 is in the stored file but deliberately not in Joe's database. Were the server to
  // apply the file a second time, the row would appear and the check below would fail.
  stored.Add(1900, {{1901, "779"}, {1904, "16"}, {1909, "Applied before"}});
  stored.WriteTo(m_work.File("Joe_PdaToUsr.tfr"));
  auto device = SyncedDevice("Joe");
  device->State().UsrToPdaDeserialized = false;
  device->State().SyncTime.SetSeconds(1000);
  const DeviceLogonReport report = Logon(*device);
  ASSERT_TRUE(report.Completed()) << report.error;
  EXPECT_EQ(roundTrips, 1);
  EXPECT_TRUE(HasEvent("Performing PdaInitiated steps."));
  EXPECT_FALSE(m_joe.Row(1900, 779).Exists());
  EXPECT_EQ(report.Last().serverState, State(1000, true, m_company, true));
  EXPECT_EQ(report.Last().files, std::vector<std::string>{"UsrToPda.tfr"});
}

TEST_F(SyncLogonTest, AnAnswerTheDeviceMissedIsSentAgainAsItWas) {
  m_admin.Set(700, m_company, {{709, "1"}});
  int32_t roundTrips = 0;
  SetRoundTrip([&](NX_Status&, SyncStepContext&) { ++roundTrips; });
  // The time matches and both flags are set, so nothing is left to do but send the kept file
  // again.
  StoreState(State(1000, true, m_company, true));
  // The length is given because the text holds a zero byte: 15 characters, the zero and one more
  // byte make 17. The content is no real transfer file, so receiving it unchanged shows that it
  // was copied and not built anew.
  m_work.WriteFile("Joe_UsrToPda.tfr", std::string("the last answer\0\x01", 17));
  const int32_t pending = m_joe.Add(1900, {{1904, "2"}});
  auto device = SyncedDevice("Joe");
  device->State().UsrToPdaDeserialized = false;
  device->State().SyncTime.SetSeconds(1000);
  const DeviceLogonReport report = Logon(*device);
  ASSERT_TRUE(report.Completed()) << report.error;
  EXPECT_EQ(roundTrips, 0);
  EXPECT_EQ(FileBytes(device->ReceivedPath("UsrToPda.tfr")),
            std::string("the last answer\0\x01", 17));
  // The change made since then keeps its mark of 2. Clearing it here would lose the change, as the
  // file sent again does not contain it.
  EXPECT_EQ(m_joe.Row(1900, pending).Number(1904), 2);
  EXPECT_EQ(m_joe.StateText(), State(1000, true, m_company, true));
}

TEST_F(SyncLogonTest, ADeviceWithoutDataGetsEverythingAgain) {
  StoreState(State(900, true, m_company, true));
  // Field 1904 at 0 means nothing is pending, so only a full refresh sends this row, and it then
  // goes out with flag 0x01 like a new one.
  const int32_t sent = m_joe.Add(1900, {{1902, "4"}, {1904, "0"}});
  const int32_t deleted = m_joe.Add(1900, {{1904, "4"}});
  // The device names no company although the stored state records a finished sync. That
  // combination asks for a refresh, without the reset that a never synced user gets.
  auto device = Device("Joe");
  const DeviceLogonReport report = Logon(*device);
  ASSERT_TRUE(report.Completed()) << report.error;
  EXPECT_TRUE(HasEvent("'Joe' - requests pda data refresh."));
  EXPECT_FALSE(report.Last().resetPdaData);
  const auto contents = ReadUsrToPda(FileBytes(device->ReceivedPath("UsrToPda.tfr")), PdaSchema);
  ASSERT_TRUE(contents.ok) << contents.error;
  ASSERT_EQ(contents.records.size(), 2u);
  EXPECT_EQ(contents.records[1].recId, sent);
  EXPECT_EQ(contents.records[1].syncFlags, 0x01u);
  // A row whose field 1904 is 4 is left out of the transfer and removed from the user's database.
  EXPECT_FALSE(m_joe.Row(1900, deleted).Exists());
}

TEST_F(SyncLogonTest, ACompanyChangeKeepsTheDevicesFileAside) {
  StoreState(State(900, true, m_company, true));
  auto device = SyncedDevice("Joe");
  // The offset only has to give a RecId other than the stored company's; no such company record is
  // needed.
  device->State().CompanyRecId_Pda = m_company + 40;
  DeviceLogonOptions options;
  options.pdaToUsrFile = NewCustomerFile("Elsewhere", 780);
  // Must exist before the logon, since it collects the log lines written while it lives.
  LogCapture log;
  const DeviceLogonReport report = Logon(*device, options);
  ASSERT_TRUE(report.Completed()) << report.error;
  EXPECT_TRUE(HasEvent("'Joe' - preparing data for company change."));
  EXPECT_FALSE(m_joe.Row(1900, 780).Exists());
  EXPECT_EQ(report.Last().serverState, State(1000, true, m_company, true));
  const auto aside = FilesStartingWith("Joe_PdaToUsr_");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(FileBytes(m_work.File(aside[0])), FileBytes(options.pdaToUsrFile));
  EXPECT_TRUE(HasEvent("'Joe' - the transfer file from the pda was not applied; it is kept as '" +
                       m_work.File(aside[0]) + "'."));
  const std::string change = "Detected a company change; CompanyRecId_Usr(" +
                             std::to_string(m_company) + "), CompanyRecId_Pda(" +
                             std::to_string(m_company + 40) + ")";
  const auto lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), change), lines.end());
}

TEST_F(SyncLogonTest, UsersTheServerCannotServeAreAnsweredOnce) {
  // Company 0 means attached to none. The false in the next call makes that user inactive even
  // though the company is valid.
  m_admin.AddUser("Nobody", m_work.File("Nobody.mrx"), 0);
  m_admin.AddUser("Idle", m_work.File("Idle.mrx"), m_company, false);
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"Zed", "PdaId(Zed) is unknown to TovaloAdmin."},
      {"Nobody", "PdaId(Nobody) is not attached to a QuickBooks company in TovaloAdmin."},
      {"Idle", "PdaId(Idle) is not active in TovaloAdmin."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto device = SyncedDevice(c.name);
    DeviceLogonOptions options;
    options.pdaToUsrFile = NewCustomerFile(c.name, 781);
    m_work.WriteFile("upload.log", "device log");
    options.extra = {{m_work.File("upload.log"), "Tovalo.log"}};
    options.lingerMillis = 500;
    const DeviceLogonReport report = Logon(*device, options);
    EXPECT_FALSE(report.Completed());
    ASSERT_EQ(report.answers.size(), 1u);
    EXPECT_EQ(report.answers[0].serverMessage, c.text);
    EXPECT_EQ(report.error, c.text);
  }
  // What an unknown user sent lies in the program folder; a user without company has files.
  EXPECT_EQ(FileBytes(m_work.File("DummyTemp.log")), "device log");
  EXPECT_TRUE(std::filesystem::exists(m_work.File("DummyTemp.tfr")));
  EXPECT_TRUE(HasEvent("*** UnknownUser 'Zed' ***"));
  EXPECT_EQ(FileBytes(m_work.File("Nobody_Tovalo.log")), "device log");
  // An inactive user's files are not touched: nothing received, nothing applied.
  EXPECT_FALSE(std::filesystem::exists(m_work.File("Idle_Tovalo.log")));
  EXPECT_FALSE(std::filesystem::exists(m_work.File("Idle_PdaToUsr.tfr")));
  EXPECT_FALSE(std::filesystem::exists(m_work.File("Idle.mrx")));
}

TEST_F(SyncLogonTest, TheLogonsChecksAnswerTheDevice) {
  // A company record that is gone.
  m_admin.Delete(700, m_company);
  auto device = SyncedDevice("Joe");
  DeviceLogonReport report = Logon(*device);
  ASSERT_EQ(report.answers.size(), 1u);
  EXPECT_EQ(report.answers[0].serverMessage, "Unable to find Company record for User.");

  // An administration database that is not where the registry says: nobody is known, and no
  // database is made there.
  Set("AdminDb", m_work.File("Moved.mrx"));
  // The server was not restarted, so this logon also shows that a changed AdminDb value takes
  // effect while it runs.
  report = Logon(*device);
  ASSERT_EQ(report.answers.size(), 1u);
  EXPECT_EQ(report.answers[0].serverMessage, "PdaId(Joe) is unknown to TovaloAdmin.");
  EXPECT_FALSE(std::filesystem::exists(m_work.File("Moved.mrx")));
}

TEST_F(SyncLogonTest, TheProgramVersionDecidesWhatTheDeviceGets) {
  const std::string palmText =
      "TfrState detects a version change.  Starting application on device will update TfrState "
      "to current pda application version.  If problem persists then use "
      "TovaloAdmin->User->InstallToPda utility to put correct pda version on device.";
  // The server's own version is 5.0.003.0. An older one gets an upgrade on PocketPC, a message on
  // Palm and no answer for an unknown type. An empty version is not treated as a difference and
  // gets the normal transfer.
  const struct {
    const char* type;
    const char* version;
    bool signature;  // the release's signature lies beside the program
    bool answered;
    std::string message;
    std::vector<std::string> files;
  } cases[] = {
      {"PocketPC", "4.3.000.0", true, true, "", {"TovaloUpgrade.exe", "TovaloUpgrade.sig"}},
      {"PocketPC", "4.3.000.0", false, true, "", {"TovaloUpgrade.exe"}},
      {"Palm", "4.3.000.0", true, true, palmText, {}},
      {"Windows", "4.3.000.0", true, false, "", {}},
      {"PocketPC", "", true, true, "", {"UsrToPda.tfr"}},
      {"Palm", "5.0.003.0", true, true, "", {"UsrToPda.tfr"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.version + (c.signature ? "" : " unsigned"));
    // Events outlive a logon, so without this the unsigned upgrade could pass on the events of the
    // signed one before it.
    ServerClearEvents();
    if (c.signature) {
      m_work.WriteFile("Tovalo.exe.sig", "the release's signature");
    } else {
      // The signed case before leaves its signature in the work folder. Removing a file that does
      // not exist is no error.
      std::filesystem::remove(m_work.File("Tovalo.exe.sig"));
    }
    auto device = Device("Joe", c.type, c.version);
    DeviceLogonOptions options;
    // Bounds the wait in the case of the unknown device type, where no answer comes.
    options.timeoutMillis = 5000;
    const DeviceLogonReport report = Logon(*device, options);
    ASSERT_EQ(report.answers.size(), c.answered ? 1u : 0u) << report.error;
    if (!c.answered) {
      EXPECT_TRUE(HasEvent("*** Unknown device type ***"));
      // There is no answer to look at, and indexing the empty list below would be undefined.
      continue;
    }
    EXPECT_EQ(report.answers[0].serverMessage, c.message);
    EXPECT_EQ(report.answers[0].files, c.files);
    if (c.files.size() > 0 && c.files[0] == "TovaloUpgrade.exe") {
      EXPECT_EQ(FileBytes(device->ReceivedPath("TovaloUpgrade.exe")), "the handheld program");
      EXPECT_TRUE(HasEvent("'Joe' - sending application upgrade."));
      EXPECT_TRUE(HasEvent("'Joe' - old version '4.3.000.0'."));
      EXPECT_TRUE(HasEvent("'Joe' - new version '5.0.003.0'."));
      // Compared with the flag rather than just expected, so that the warning must appear for an
      // unsigned upgrade and must be absent for a signed one.
      EXPECT_EQ(HasEvent("'Joe' - the application upgrade has no signature; the pda will refuse "
                         "it."),
                !c.signature);
    }
    if (c.signature && c.files.size() == 2) {
      EXPECT_EQ(FileBytes(device->ReceivedPath("TovaloUpgrade.sig")), "the release's signature");
    }
  }
}

TEST_F(SyncLogonTest, AFailingRoundTripAnswersItsText) {
  StoreState(State(900, true, m_company, true));
  m_admin.Set(700, m_company, {{709, "1"}});
  // Setting a description on the status is what makes the round trip fail, and that text reaches
  // the device unchanged.
  SetRoundTrip([](NX_Status& status, SyncStepContext&) {
    status.SetDescription("QuickBooks is not running.");
  });
  auto device = SyncedDevice("Joe");
  const DeviceLogonReport report = Logon(*device);
  ASSERT_EQ(report.answers.size(), 1u);
  EXPECT_EQ(report.answers[0].serverMessage, "QuickBooks is not running.");
  // The device is told a blank state, while the database keeps the real progress: time 1000,
  // received, not prepared. The two must differ, since the stored one lets the next logon resume
  // without applying the file twice.
  EXPECT_EQ(report.answers[0].serverState, "0,PdaToUsrNotReceived,0,UsrToPdaNotPrepared");
  EXPECT_TRUE(report.answers[0].files.empty());
  EXPECT_TRUE(HasEvent("QuickBooks is not running."));
  // The device's file is in; the next logon runs the steps again.
  EXPECT_EQ(m_joe.StateText(), State(1000, true, m_company, false));
}

}  // namespace
