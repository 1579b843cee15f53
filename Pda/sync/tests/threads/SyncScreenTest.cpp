// The sync screen played through the window driver against the scripted sync server and the
// scripted connection manager: the settings it saves, the start of a sync directly or through a
// dial-up connection, the result of a good and of a failed sync, a cancelled ping, an abort, and
// the way in from the main window.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NX_Common_V1/NX_IniFile.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "Pda/core/AP_App.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_DevicePaths.h"
#include "Pda/core/AP_MainFrame.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/core/AP_WinMain.h"
#include "Pda/sync/AP_SyncFrame.h"
#include "Pda/sync/AP_SyncSettings.h"
#include "Pda/sync/tests/LogonWorkerTesting.h"
#include "platform/ce/plat_connmgr.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"
#include "testing/LogCapture.h"
#include "testing/SystemFolder.h"
#include "testing/TxnHarness.h"
#include "testing/WindowTest.h"
#include "testing/sync/ScriptedSyncServer.h"
#include "testing/sync/TfrFileTesting.h"

namespace tovalo::testing {
namespace {

using Kind = ScriptStep::Kind;

// Asked when a sync is started with edited settings. Closing the screen asks a shorter text
// without the Yes and No lines, so passing this full text to AnswerBox ties the answer to the
// start of a sync.
constexpr const char* kSaveAndSync =
    "Save changes to Address\nPort or UserName settings?\n\nYes - to save settings.\nNo  - to "
    "cancel Sync.";
constexpr const char* kCompleted = "Sync completed successfully.";
constexpr const char* kFailed = "Sync failed.";

// The screen, telling whether it still held a client when it went.
class WatchedSyncFrame : public AP_SyncFrame {
 public:
  explicit WatchedSyncFrame(bool* clientAtEnd) : m_clientAtEnd(clientAtEnd) {}
  // This body runs before the destructor of AP_SyncFrame, so it records what the base class finds
  // at its own end. A client that the base destructor would still have to clean up shows as true.
  ~WatchedSyncFrame() override { *m_clientAtEnd = HasClient(); }

 private:
  bool* m_clientAtEnd;
};

// Each test runs the real screen with its network replaced by a server on this machine and its
// dial-up replaced by a script. The tests queue the answers to message boxes first and tap
// afterwards, because a box opens inside the tap and has to be answered there. Window time is
// virtual and moves through RunUntil, while the client's thread and the server run in real time.
class SyncScreenTest : public HandheldWindowTest {
 protected:
  // Members are initialised in the order of their declaration, so the program is started before
  // the schema is defined, and the server already has its port when the body writes it to the
  // settings.
  SyncScreenTest() : m_app(AP_StartUp()), m_schema(AP_DefineDeviceSchema()) {
    AP_RegisterSyncScreen();
    AP_AddResources(Module());
    PTH_MakeProgramFolder();
    // The device's log, which "Send Logfile to Server" sends.
    std::ofstream(m_device.Native("Program Files/Tovalo/Tovalo.log")) << "a line of the log\r\n";
    // Both addresses lead to the scripted server, so a sync reaches it with the remote option on
    // or off. A test that needs a failing connection changes the port instead.
    Setting(AP_KEY_HOST_LOCAL_ADDRESS, "127.0.0.1");
    Setting(AP_KEY_HOST_REMOTE_ADDRESS, "127.0.0.1");
    Setting(AP_KEY_HOST_PORT, std::to_string(m_server.Port()));
    Setting(AP_KEY_PDA_NAME, "Joe");
    Setting(AP_KEY_USE_REMOTE_ADDRESS, "0");
    m_control = std::make_unique<CurrentControlRecord>(m_schema);
  }
  // A failed ASSERT can leave a test with its screen still open. The screen goes first, then the
  // control record, and AP_ShutDown comes last because both belong to the running program.
  ~SyncScreenTest() override {
    if (Open()) m_frame->Close(0);
    m_control.reset();
    AP_ShutDown();
  }

  // A failed ASSERT_TRUE leaves this helper and not its caller, so a test goes on with the old
  // value after a failed write. Being a void function, it also lets the constructor use the
  // assertion, which a constructor cannot do directly.
  void Setting(const char* key, const std::string& value) {
    NX_Status status;
    ASSERT_TRUE(NX_IniFile(PTH_IniFilePath()).SetValue(status, AP_SYNC_SETTINGS, key,
                                                       value.c_str()))
        << status.Description().c_str();
  }
  // Reads the ini file through a new NX_IniFile, so the tests compare what was stored and not what
  // the controls show.
  static std::string Saved(const char* key) {
    NX_Status status;
    return NX_IniFile(PTH_IniFilePath()).GetValue(status, AP_SYNC_SETTINGS, key, "").c_str();
  }

  // The fixture keeps a plain pointer and does not delete the frame, which goes when it is closed.
  // After that m_frame dangles, and the shared token is what still tells whether it may be used.
  void OpenScreen() {
    m_frame = new WatchedSyncFrame(&m_clientAtEnd);
    m_alive = m_frame->LifeToken();
    ASSERT_TRUE(m_frame->Create(true));
  }
  // False before the first OpenScreen as well, when there is no token yet.
  bool Open() const { return m_alive && *m_alive; }

  // Lets the screen's timer run on the virtual clock until the condition holds; false after
  // 30 s of real time.
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // One timer period for each round, so the screen gets its ticks one by one and the condition
      // is looked at between them.
      m_driver.Advance(AP_SYNC_TIMER_MILLIS);
      m_driver.PumpUntilIdle();
      // Virtual time does not move the client's thread or the server. This short real pause gives
      // them the chance to work between two ticks.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  bool RunUntilIdle() {
    // Open() has to come first: a screen that closed during the wait can no longer be asked for
    // its client.
    return RunUntil([&] { return !Open() || !m_frame->HasClient(); });
  }

  std::string Status() { return m_frame->GetControlText(AP_IDC_SYNC_STATUS).c_str(); }
  bool Checked(int32_t id) {
    return plat::IsDlgButtonChecked(m_frame->GetChildDialog(), id) == 1;
  }
  bool Enabled(int32_t id) { return plat::IsWindowEnabled(m_driver.Control(id)); }
  // The progress bar as the dump shows it: "pos=P range=0..N".
  std::string Progress() {
    const std::string dump = m_driver.Dump();
    // The inner search finds the bar's own line, so a "pos=" that stands earlier in the dump is
    // not taken. If the bar is missing, the outer search starts at npos, finds nothing, and the
    // result is empty.
    const size_t at = dump.find("pos=", dump.find("msctls_progress32 1000 "));
    // The text ends before the line break. On a last line without one the length becomes huge, and
    // substr cuts it at the end of the dump.
    return at == std::string::npos ? "" : dump.substr(at, dump.find('\n', at) - at);
  }
  std::vector<std::string> BoxCaptions() const {
    std::vector<std::string> captions;
    for (const plat::MessageBoxCall& box : m_driver.Boxes()) captions.push_back(box.caption);
    return captions;
  }
  // The whole line must be equal; a part of a line does not count.
  bool Logged(const std::string& line) const {
    for (const std::string& logged : m_log.Lines()) {
      if (logged == line) return true;
    }
    return false;
  }
  // A logon whose response delivers the recorded device file.
  // The server's answer with its data (and a note on the sync in its message, when given).
  void AddDelivery(const std::string& note = "") {
    ScriptStep delivery = ScriptStep::Logon(ServerState(0x40000400, 5));
    delivery.files = {{std::string(TFR_GOLDEN) + "/UsrToPda.tfr", "UsrToPda.tfr"}};
    delivery.serverMessage = note;
    m_server.Add(delivery);
  }
  // Counts the requests of every type that the server recorded, so a ping would count as well.
  size_t Logons() const { return m_server.Requests().size(); }

  AP_App* m_app;
  SystemFolder m_device;
  NX_Schema& m_schema;
  std::unique_ptr<CurrentControlRecord> m_control;
  ScriptedSyncServer m_server;
  plat::ConnMgrScript m_connections;
  LogCapture m_log;
  AP_SyncFrame* m_frame = nullptr;
  // Shared with the screen, so it can still be read after the frame has been destroyed.
  std::shared_ptr<const bool> m_alive;
  // Written when a screen is destroyed. It is false from the start, so a false value proves
  // something only together with a check that the screen has gone. OpenScreen does not reset it.
  bool m_clientAtEnd = false;
};

TEST_F(SyncScreenTest, ChangedSettingsAreSavedOrTheSyncIsCancelled) {
  struct Case {
    const char* name;
    std::string pdaName;  // typed over "Joe"
    bool checkRemote;     // tap 1018
    int32_t answer;       // the question's answer; 0: no question
    std::string savedName, savedRemote;
    bool syncs;
  };
  // Take the fourth row: Ann is typed and 1018 tapped, the answer is No, so the file keeps Joe and
  // "0", no client is made and the server's count stays the same. The fifth row changes the tick
  // box alone, which is saved as "1" with no question, and the sync runs.
  const std::vector<Case> cases = {
      {"an address changed, Yes", "Ann", false, plat::IDYES, "Ann", "0", true},
      {"an address changed, No", "Ann", false, plat::IDNO, "Joe", "0", false},
      {"an address and 1018 changed, Yes", "Ann", true, plat::IDYES, "Ann", "1", true},
      {"an address and 1018 changed, No", "Ann", true, plat::IDNO, "Joe", "0", false},
      {"only 1018 changed: saved without a question", "Joe", true, 0, "Joe", "1", true},
      {"nothing changed", "Joe", false, 0, "Joe", "0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier case may have saved Ann or "1", so both settings return to their start before the
    // screen reads them.
    Setting(AP_KEY_PDA_NAME, "Joe");
    Setting(AP_KEY_USE_REMOTE_ADDRESS, "0");
    const size_t logons = Logons();
    // Scripted for the syncing cases alone; a delivery that no sync fetched would be left over for
    // the next case.
    if (c.syncs) AddDelivery();
    OpenScreen();
    EXPECT_EQ(m_frame->GetControlText(AP_IDC_SYNC_PDA_NAME), "Joe");
    m_frame->SetControlText(AP_IDC_SYNC_PDA_NAME, c.pdaName.c_str());
    if (c.checkRemote) m_driver.Tap(AP_IDC_SYNC_USE_REMOTE);
    if (c.answer != 0) m_driver.AnswerBox("Tovalo Sync Check", c.answer, kSaveAndSync);
    m_driver.Tap(AP_IDC_SYNC_START);
    // Looked at straight after the tap, before any tick: the settings are already stored when the
    // sync begins.
    EXPECT_EQ(Saved(AP_KEY_PDA_NAME), c.savedName);
    EXPECT_EQ(Saved(AP_KEY_USE_REMOTE_ADDRESS), c.savedRemote);
    EXPECT_EQ(m_frame->HasClient(), c.syncs);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Logons(), logons + (c.syncs ? 1 : 0));
    EXPECT_EQ(Status(), c.syncs ? kCompleted : "");
    if (c.syncs) {
      EXPECT_EQ(m_server.Requests().back().pdaName, c.savedName);
    }
    m_frame->Close(0);
  }
  // The first four cases ask a question and the last two do not. A finished sync adds no box, so
  // any other box would raise the count above four.
  EXPECT_EQ(m_driver.Boxes().size(), 4u);
}

TEST_F(SyncScreenTest, ASettingThatTheFileOrTheRequestCannotHoldIsRefusedBeforeAnythingIsWritten) {
  // Between them the rows hold a comma, a quote, a '|', a carriage return and a line feed, one in
  // each. The label must be the one that the refusal names.
  const struct {
    int32_t control;
    const char* key;
    const char* label;
    const char* text;
  } cases[] = {
      {AP_IDC_SYNC_PDA_NAME, AP_KEY_PDA_NAME, "PDA Name", "Jo,e"},
      {AP_IDC_SYNC_LOCAL_ADDRESS, AP_KEY_HOST_LOCAL_ADDRESS, "Local Address", "127.0.0.\"1"},
      {AP_IDC_SYNC_PDA_NAME, AP_KEY_PDA_NAME, "PDA Name", "Joe|Ann"},
      {AP_IDC_SYNC_REMOTE_ADDRESS, AP_KEY_HOST_REMOTE_ADDRESS, "Remote Address", "host\r"},
      {AP_IDC_SYNC_PORT, AP_KEY_HOST_PORT, "Host Port", "80\n81"},
  };
  OpenScreen();
  // Taken after the screen opened, so that a write made while opening could not be mistaken for
  // one made by the refused save.
  const std::string before = FileBytes(m_device.Native("TovaloIni.ini"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The remote address changes too: it comes before the port and would be written first.
    m_frame->SetControlText(AP_IDC_SYNC_REMOTE_ADDRESS, "127.0.0.2");
    m_frame->SetControlText(c.control, c.text);
    // Two boxes come from one tap: the question whether to save, answered Yes, and then the
    // refusal that names the faulty setting.
    m_driver.AnswerBox("Tovalo Sync Check", plat::IDYES, kSaveAndSync);
    m_driver.AnswerBox("Tovalo Sync Msg", plat::IDOK,
                       std::string("Settings cannot contain a comma, a quote, a '|' or a line "
                                   "break.\n\nPlease correct '") +
                           c.label + "'.");
    m_driver.Tap(AP_IDC_SYNC_START);
    EXPECT_FALSE(m_frame->HasClient());
    EXPECT_TRUE(Enabled(AP_IDC_SYNC_START));
    EXPECT_EQ(FileBytes(m_device.Native("TovaloIni.ini")), before);
    // The stored value goes back into the control, so the next case is refused for its own text
    // and not for this one.
    m_frame->SetControlText(c.control, Saved(c.key).c_str());
  }
  EXPECT_EQ(Logons(), 0u);
}

TEST_F(SyncScreenTest, AFailedStartWithoutTheRemoteOptionSaysSoAndGivesTheButtonsBack) {
  // With no listener on the port the connection fails inside the tap, which is why no ticks are
  // needed before the checks.
  Setting(AP_KEY_HOST_PORT, std::to_string(FreePort()));  // nothing listens there
  OpenScreen();
  m_driver.Tap(AP_IDC_SYNC_START);
  EXPECT_FALSE(m_frame->HasClient());
  EXPECT_EQ(Status(), "UseRemoteAddr option not checked ... end of connection attempt.");
  EXPECT_TRUE(Enabled(AP_IDC_SYNC_START));
  EXPECT_TRUE(Enabled(AP_IDC_SYNC_PING));
  EXPECT_TRUE(m_driver.Boxes().empty());
  EXPECT_TRUE(m_connections.Calls().empty()) << "no dial-up without the remote option";
}

TEST_F(SyncScreenTest, WithTheRemoteOptionAFailedStartDialsAndSyncsOnceConnected) {
  // The remote address does not answer: each start of the sync fails with the same box, so
  // the boxes count the starts.
  Setting(AP_KEY_USE_REMOTE_ADDRESS, "1");
  Setting(AP_KEY_HOST_PORT, std::to_string(FreePort()));
  struct Case {
    const char* name;
    std::optional<uint32_t> check;  // IsConnected's answer (nullopt: none)
    std::vector<uint32_t> statuses;
    const char* failingCall;
    std::vector<std::string> boxes;
    bool dials;
  };
  // In the second row 0x40 reports waiting and the first 0x10 reports the connection, which starts
  // the sync; that start fails and shows one box. The second 0x10 sets the status to "Connected"
  // but starts nothing, so the list of boxes still has a single entry.
  const std::vector<Case> cases = {
      {"already connected: the sync starts at once", 0x23, {}, nullptr, {"Tovalo Sync Msg"},
       false},
      {"not connected: dial, start on the connected report, once for two", std::nullopt,
       {0x40, 0x10, 0x10}, nullptr, {"Tovalo Sync Msg"}, true},
      {"the manager fails", 0x23, {}, "ConnMgrMapURL", {"Tovalo Dialing Msg"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_connections.SetCheckStatus(c.check);
    m_connections.SetStatuses(c.statuses);
    if (c.failingCall) m_connections.FailCall(c.failingCall, plat::kConnFail);
    // The driver keeps the boxes of all cases, so this case's own begin at this index.
    const size_t boxes = m_driver.Boxes().size();
    OpenScreen();
    for (const std::string& caption : c.boxes) m_driver.AnswerBox(caption, plat::IDOK);
    m_driver.Tap(AP_IDC_SYNC_START);
    if (c.dials) {
      // The manager stays with the screen while the dialling goes on, since its reports arrive
      // later, during the ticks.
      ASSERT_NE(m_frame->ConnectionMgr(), nullptr);
      ASSERT_TRUE(RunUntil([&] { return m_driver.Boxes().size() >= boxes + 1; }));
      // The second "connected" finds no client to start and the buttons free.
      ASSERT_TRUE(RunUntil([&] { return Status() == "Connected"; }));
      EXPECT_TRUE(Logged("Proceeding to attempt a dialup connection."));
    }
    // Lets messages that are still queued run, so that a late second box would be in the list
    // compared below.
    m_driver.PumpUntilIdle();
    std::vector<std::string> shown;
    for (size_t i = boxes; i < m_driver.Boxes().size(); ++i) {
      shown.push_back(m_driver.Boxes()[i].caption);
    }
    EXPECT_EQ(shown, c.boxes);
    EXPECT_TRUE(Enabled(AP_IDC_SYNC_START));
    EXPECT_FALSE(m_frame->HasClient());
    m_frame->Close(0);  // hangs up a dial-up connection
    // Checked after the close in every case, so that a request left open by one case cannot pass
    // unnoticed into the next.
    EXPECT_EQ(m_connections.OpenRequests(), 0);
    // The scripted failure stays set until it is replaced, and a case added after this one would
    // fail with it.
    if (c.failingCall) m_connections.FailCall(c.failingCall, plat::kConnOk);
  }
  // Reads the last box of the whole test, so the case with the failing manager has to stay last in
  // the table.
  EXPECT_NE(m_driver.Boxes().back().text.find("ConnMgrMapURL()"), std::string::npos);
}

TEST_F(SyncScreenTest, AGoodSyncClearsTheOneShotOptionsAndRaisesTheNextRecordId) {
  AddDelivery();
  OpenScreen();
  m_driver.Tap(AP_IDC_SYNC_UPLOAD_LOG);
  m_driver.Tap(AP_IDC_SYNC_REFRESH);
  // Queued after the tick and before the start, because the question about the refresh comes with
  // the start of the sync.
  m_driver.AnswerBox("Tovalo Sync Check", plat::IDYES);  // the data refresh
  m_driver.Tap(AP_IDC_SYNC_START);
  EXPECT_FALSE(Enabled(AP_IDC_SYNC_START));
  EXPECT_FALSE(Enabled(AP_IDC_SYNC_PING));
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(Status(), kCompleted);
  EXPECT_EQ(Progress(), "pos=100 range=0..100");
  EXPECT_FALSE(Checked(AP_IDC_SYNC_UPLOAD_LOG));
  EXPECT_FALSE(Checked(AP_IDC_SYNC_REFRESH));
  EXPECT_TRUE(Enabled(AP_IDC_SYNC_START));
  ASSERT_EQ(m_server.Requests().size(), 1u);
  EXPECT_FALSE(m_server.Requests()[0].fileNames.empty()) << "the log went with the request";

  // Every record the file brought lies below the next id the device hands out.
  const TfrContents received = ReadUsrToPda(FileBytes(m_device.Native("UsrToPdaTfr.tfr")), m_schema);
  ASSERT_TRUE(received.ok) << received.error;
  // The comparison below is strict: if the highest id in the file were 7, the next id would have
  // to be 8 or more. An equal id would be handed out a second time.
  int32_t highest = 0;
  for (const TfrRecord& record : received.records) highest = std::max(highest, record.recId);
  EXPECT_GT(m_control->Get().GetInt(CTRL_NEXT_REC_ID), highest);
}

TEST_F(SyncScreenTest, ANoteTheServerSendsWithItsDataIsShownOnceTheSyncIsDone) {
  const std::string note = "2 change(s) were refused by QuickBooks; see the administrator.";
  AddDelivery(note);
  OpenScreen();
  m_driver.AnswerBox("Tovalo Sync Msg", plat::IDOK);
  m_driver.Tap(AP_IDC_SYNC_START);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(Status(), kCompleted);
  ASSERT_EQ(m_driver.Boxes().size(), 1u);
  EXPECT_EQ(m_driver.Boxes()[0].caption, "Tovalo Sync Msg");
  EXPECT_EQ(m_driver.Boxes()[0].text, note);

  // The next sync that brings no note shows none.
  AddDelivery();
  m_driver.Tap(AP_IDC_SYNC_START);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(Status(), kCompleted);
  EXPECT_EQ(m_driver.Boxes().size(), 1u);
}

TEST_F(SyncScreenTest, AFailedSyncShowsItsErrorAfterAPauseAndSaysSyncFailed) {
  m_server.Add(ScriptStep::Of(Kind::kClose));
  OpenScreen();
  m_driver.Tap(AP_IDC_SYNC_UPLOAD_LOG);
  // Read before any tick, so the remainder taken at the end counts from the start of the first
  // timer period.
  const int64_t opened = m_driver.Clock().MonotonicMillis();
  int64_t shownAt = -1;
  // Runs while the box is open, the one moment at which the virtual clock tells when it appeared.
  // It must also tap OK, or the box would stay and hold up the test.
  m_driver.OnDialog("Tovalo Sync Msg", [&] {
    shownAt = m_driver.Clock().MonotonicMillis();
    m_driver.Tap(plat::IDOK);
  });
  m_driver.Tap(AP_IDC_SYNC_START);
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_EQ(m_driver.Boxes().size(), 1u);
  EXPECT_EQ(m_driver.Boxes()[0].text,
            "Other side disconnected.\n\nIs the TovaloAdmin Server running??");
  // The timer ticks every 250 ms; the box comes 200 ms after the tick that found the end.
  EXPECT_EQ((shownAt - opened) % AP_SYNC_TIMER_MILLIS, 200);
  EXPECT_EQ(Status(), kFailed);
  EXPECT_EQ(Progress(), "pos=0 range=0..100");
  EXPECT_FALSE(Checked(AP_IDC_SYNC_UPLOAD_LOG));
  EXPECT_TRUE(Enabled(AP_IDC_SYNC_START));
}

TEST_F(SyncScreenTest, ClosingDuringAPingCancelsItAndTheScreenStays) {
  m_server.Add(ScriptStep::Of(Kind::kSilence));
  OpenScreen();
  m_driver.Tap(AP_IDC_SYNC_PING);
  ASSERT_TRUE(m_frame->HasClient());
  // The server has the ping and stays silent.
  ASSERT_TRUE(RunUntil([&] { return !m_server.Requests().empty(); }));
  // Unlike the abort of a sync, this asks no question, and the empty list of boxes below confirms
  // it.
  m_driver.Tap(AP_IDC_SYNC_CLOSE);
  EXPECT_EQ(Status(), "Stopping sync... please wait.");
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_TRUE(Open());
  EXPECT_EQ(Status(), "User Cancelled");
  EXPECT_TRUE(Enabled(AP_IDC_SYNC_START));
  EXPECT_TRUE(Enabled(AP_IDC_SYNC_PING));
  EXPECT_TRUE(m_driver.Boxes().empty());
  EXPECT_EQ(m_server.Requests()[0].type, "MRX_PING_REQ");
}

TEST_F(SyncScreenTest, AnAbortNeedsTwoNoAnswersAndClosesOnceTheClientsThreadEnded) {
  m_server.Add(ScriptStep::Of(Kind::kSilence));
  OpenScreen();
  m_driver.Tap(AP_IDC_SYNC_START);
  ASSERT_TRUE(m_frame->HasClient());
  // This status shows that the client waits for the silent server, so the sync cannot end by
  // itself between the questions.
  ASSERT_TRUE(RunUntil([&] { return Status() == "Waiting for response from server..."; }));
  // Yes to the first question lets the sync go on.
  m_driver.AnswerBox("Tovalo Sync Msg", plat::IDYES);
  m_driver.Tap(AP_IDC_SYNC_CLOSE);
  EXPECT_TRUE(m_frame->HasClient());
  // Yes to the second too.
  m_driver.AnswerBox("Tovalo Sync Msg", plat::IDNO);
  m_driver.AnswerBox("Tovalo Sync Msg", plat::IDYES);
  m_driver.Tap(AP_IDC_SYNC_CLOSE);
  EXPECT_TRUE(m_frame->HasClient());

  m_driver.AnswerBox("Tovalo Sync Msg", plat::IDNO);
  m_driver.AnswerBox("Tovalo Sync Msg", plat::IDNO);
  m_driver.Tap(AP_IDC_SYNC_CLOSE);
  EXPECT_TRUE(Logged("*** User chooses to abort sync ***"));
  // Stops the test here if the screen has gone, because the next line uses m_frame.
  ASSERT_TRUE(Open()) << "the screen waits for the client's thread";
  EXPECT_EQ(Status(), "Stopping sync... please wait.");
  // The screen closes during a later tick, once it finds the client finished, so the ticks have to
  // go on.
  ASSERT_TRUE(RunUntil([&] { return !Open(); }));
  EXPECT_FALSE(m_clientAtEnd) << "the screen went before its client";
  EXPECT_TRUE(m_server.WaitConnectionEnded(0, 10000));
  // One question in the first round and two in each of the others make five. A box about the
  // aborted sync would be the sixth.
  EXPECT_EQ(m_driver.Boxes().size(), 5u) << "no result box";
}

TEST_F(SyncScreenTest, CloseAsksToSaveAChangedSettingAndAStackCloseJoinsARunningSync) {
  OpenScreen();
  m_driver.Tap(AP_IDC_SYNC_USE_REMOTE);
  m_driver.AnswerBox("Tovalo Sync Check", plat::IDYES,
                     "Save changes to Address\nPort or UserName settings?");
  m_driver.Tap(AP_IDC_SYNC_CLOSE);
  // No sync is running, so the screen is gone as soon as the tap returns.
  EXPECT_FALSE(Open());
  EXPECT_EQ(Saved(AP_KEY_USE_REMOTE_ADDRESS), "1");

  // The stack closed from outside while a sync waits: the client is stopped and joined first.
  Setting(AP_KEY_USE_REMOTE_ADDRESS, "0");
  m_server.Add(ScriptStep::Of(Kind::kSilence));
  OpenScreen();
  m_driver.Tap(AP_IDC_SYNC_START);
  ASSERT_TRUE(m_frame->HasClient());
  // SendMessage returns after the message has been handled and no tick follows, so the client must
  // be stopped and joined within this call.
  plat::SendMessage(m_frame->GetHwnd(), NX_WM_CLOSESTACK, 0, 0);
  EXPECT_FALSE(Open());
  EXPECT_FALSE(m_clientAtEnd) << "the screen went before its client";
  EXPECT_TRUE(m_server.WaitConnectionEnded(0, 10000));
}

TEST_F(SyncScreenTest, AReportAfterTheScreenClosedReachesNothing) {
  Setting(AP_KEY_USE_REMOTE_ADDRESS, "1");
  Setting(AP_KEY_HOST_PORT, std::to_string(FreePort()));
  m_connections.SetCheckStatus(std::nullopt);
  m_connections.SetStatuses({0x40});  // waits for a connection that never comes
  OpenScreen();
  m_driver.Tap(AP_IDC_SYNC_START);
  ASSERT_NE(m_frame->ConnectionMgr(), nullptr);
  ASSERT_TRUE(RunUntil([&] { return Status() == "WaitingForConnection"; }));
  m_frame->Close(0);  // hangs up: "Hanging up" and "Hungup" are reported to a closed screen
  EXPECT_FALSE(Open());
  // Delivers what was queued during the close. A report that still used the destroyed screen would
  // do so here.
  m_driver.PumpUntilIdle();
  EXPECT_TRUE(Logged("Status [20] Hungup"));
  EXPECT_EQ(m_connections.OpenRequests(), 0);
}

TEST_F(SyncScreenTest, TheMainWindowOpensTheScreenAndFindsTheSettingsASyncBrought) {
  m_driver.AnswerBox("No User Settings", plat::IDYES);
  // The four handlers are used in the order of the windows: the sync screen, the main window, the
  // sync screen again, and the main window for the exit. They are queued now because Main() does
  // not return before the program ends.
  m_driver.OnDialog("", [&] {
    NX_Frame* screen = NX_Frame::CurrentFrame();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetDialogId(), AP_IDD_SYNC);
    // What a first sync brings: the user's settings.
    NX_Recordset set(new NX_Filter(m_schema.FindTableById(UCFG_TABLE), UCFG_TABLE + 1));
    NX_Status status;
    ASSERT_TRUE(set.OpenDefault(status));
    set.AddNew(status);
    set.FieldById(UCFG_REC_ID)->SetI32(1);
    ASSERT_TRUE(set.Update(status)) << status.Description().c_str();
    m_driver.Tap(AP_IDC_SYNC_CLOSE);
  });
  m_driver.OnDialog("", [&] {
    EXPECT_EQ(NX_Frame::CurrentFrame()->GetDialogId(), AP_IDD_MAIN);
    EXPECT_NE(AP_UserConfig::Current(), nullptr);
    // The sync tile opens the screen too.
    m_driver.Tap(static_cast<int32_t>(AP_CMD_SYNC));
  });
  m_driver.OnDialog("", [&] {
    EXPECT_EQ(NX_Frame::CurrentFrame()->GetDialogId(), AP_IDD_SYNC);
    m_driver.MenuCommand(AP_CMD_SYNC_MENU_CLOSE);
  });
  m_driver.OnDialog("", [&] { m_driver.MenuCommand(AP_CMD_EXIT); });
  EXPECT_EQ(m_app->Main(), 0);
  // One question in all: when the main window comes back, the settings exist and it does not ask
  // again.
  EXPECT_EQ(m_driver.Boxes().size(), 1u);
}

TEST_F(SyncScreenTest, AQuitWhileASyncRunsStopsTheSyncBeforeTheProgramEnds) {
  m_server.Add(ScriptStep::Of(Kind::kSilence));
  m_driver.AnswerBox("No User Settings", plat::IDYES);
  m_driver.OnDialog("", [&] {
    ASSERT_EQ(NX_Frame::CurrentFrame()->GetDialogId(), AP_IDD_SYNC);
    // The quit is posted while the silent server keeps the sync waiting, so the client is still at
    // work when the program begins to end.
    m_driver.Tap(AP_IDC_SYNC_START);
    plat::PostQuitMessage(0);
  });
  // The screens close before the main ends; the main window, shown again, asks once more.
  m_driver.AnswerBox("No User Settings", plat::IDNO);
  EXPECT_EQ(m_app->Main(), 0);
  EXPECT_TRUE(m_server.WaitConnectionEnded(0, 10000));
  EXPECT_EQ(NX_Frame::CurrentFrame(), nullptr);
}

TEST_F(SyncScreenTest, TheScreenAgreesWithItsResources) {
  // The check returns its complaints as a list, and an empty list means that screens and resources
  // agree.
  EXPECT_EQ(NX_CheckScreens(Module(), AP_Screens()), std::vector<std::string>{});
  bool listed = false;
  // Looked for by name as well, because a screen missing from the list would raise no complaint
  // above.
  for (const NX_ScreenInfo& screen : AP_Screens()) listed = listed || screen.name == "AP_SyncFrame";
  EXPECT_TRUE(listed);
}

}  // namespace
}  // namespace tovalo::testing
