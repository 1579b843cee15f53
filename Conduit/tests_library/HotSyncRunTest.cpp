// HotSyncs of a Palm user end to end, through the HotSync host and the built library: the
// direct road of a new Palm user with the round trip through the simulated company, the
// client road through the sync server on loopback with the Palm application's work, the held
// records, the company question, the cable pulled at every call and failed calls of a
// creation, the database lock held by another process, and two HotSyncs of one load with the
// desktop's files changed between them.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "Conduit/tests_library/LibraryTesting.h"
#include "datamodel/AP_DbValidator.h"
#include "datamodel/AP_RegistrySettings.h"
#include "datamodel/DbLock.h"
#include "datamodel/Schemas.h"
#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "platform/os/plat_folders.h"
#include "testing/ForkedHolder.h"
#include "testing/TcpForwarder.h"
#include "testing/TxnHarness.h"
#include "testing/sync/DeviceTestClient.h"
#include "testing/sync/SyncDbBuilders.h"
#include "testing/sync/TfrFileTesting.h"
#include "tools/palmstore/PalmStoreReader.h"

namespace {

using conduitlibrary::LibraryWork;
using conduitlibrary::Outcome;
using conduitlibrary::RunProgram;
using tovalo::testing::TempFolder;

constexpr const char* kUser = "Ann Palm";
constexpr const char* kBusy = "Server is busy.  Try again.";

std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // The stand-in's HotSync log is the host's record, not the Palm's data.
    if (entry.is_regular_file() && entry.path().filename() != "HotSync.log") {
      files[entry.path().string()] = TempFolder::ReadFile(entry.path().string());
    }
  }
  return files;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The Sync calls of one kind that a run made, from the host's line "Sync calls by kind: ..."
// after "Sync calls of run <run>"; 0 when the run made none, -1 when the host printed no counts.
int64_t SyncCallsOfKind(const std::string& output, int run, const std::string& kind) {
  const size_t runAt = output.find("Sync calls of run " + std::to_string(run) + ":");
  const size_t lineAt = output.find("Sync calls by kind:", runAt);
  if (runAt == std::string::npos || lineAt == std::string::npos) return -1;
  std::istringstream line(output.substr(lineAt + 19, output.find('\n', lineAt) - lineAt - 19));
  std::string name;
  uint32_t count = 0;
  while (line >> name >> count) {
    if (name == kind) return count;
  }
  return 0;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class HotSyncRun : public LibraryWork {
 protected:
  static void SetUpTestSuite() { BuildSchemas(); }
  void SetUp() override {
    m_port = tovalo::testing::FreePort();
    const std::string company = m_work.File("DemoCompany.qbsim");
    ASSERT_EQ(RunProgram({TOVALO_QBSIM, "create", TOVALO_COMPANY_FIXTURE, company}).status, 0);
    const Outcome setup =
        RunProgram({TOVALO_DEMO_SETUP, "install", "--company", company, "--port",
                    std::to_string(m_port), "--user", "Anna", "--palm-user", kUser},
                   Environment());
    ASSERT_EQ(setup.status, 0) << setup.output;
    ASSERT_EQ(App({"create"}).status, 0);
  }
  void TearDown() override { StopServer(); }

  Outcome App(const std::vector<std::string>& command) {
    std::vector<std::string> args = {TOVALO_PALM_APP, command[0], Store(), kUser};
    args.insert(args.end(), command.begin() + 1, command.end());
    return RunProgram(args, Environment());
  }
  // Every database of the installation (the administration database, the company's server
  // database, each user's database) passes the database check, run under the lock as the
  // administration program runs it; the check leaves no database open in the test.
  void ExpectSoundDatabases() {
    plat::SetWorkFolder(m_work.Path());
    NX_Status taking;
    const bool locked = DbLockAcquire(taking, "Database check", false, false);
    EXPECT_TRUE(locked) << taking.Description().c_str();
    if (locked) {
      {
        AP_DbValidator validator;
        NX_Status status;
        EXPECT_TRUE(validator.Run(status)) << status.Description().c_str();
        EXPECT_EQ(validator.ErrorCount(), 0) << Read("TovaloDbCheckReport.txt");
      }
      DbLockRelease();
    }
    EXPECT_EQ(OpenDatabaseCount(), 0);
    plat::SetWorkFolder("");
  }
  // Starts a program in a process of its own with the work's environment, its output into the
  // file. Everything the child needs is made before the fork: the test process has threads, and
  // the child only opens, duplicates and executes.
  pid_t Spawn(const std::vector<std::string>& command, const std::string& output) {
    std::vector<std::string> settings = Environment();
    std::vector<char*> envp = conduitlibrary::EnvironmentWith(settings);
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(out, 1);
      dup2(out, 2);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    return child;
  }
  // Starts the sync server and waits until it listens: until its log holds "Server started
  // ok." after what it held before (a work folder restored from a copy holds the earlier runs'
  // lines; a log that rotated meanwhile is read from its start).
  void StartServer() {
    const size_t from = Read("tovalo_sync_host.log").size();
    const auto started = [this, from] {
      const std::string log = Read("tovalo_sync_host.log");
      return log.find("Server started ok.", log.size() >= from ? from : 0) != std::string::npos;
    };
    m_server = Spawn({TOVALO_SYNC_HOST}, m_work.File("sync_host.out"));
    for (int i = 0; i < 200 && !started(); ++i) usleep(50000);
    ASSERT_TRUE(started()) << Read("sync_host.out") << Read("tovalo_sync_host.log");
  }
  void StopServer() {
    if (m_server <= 0) return;
    kill(m_server, SIGTERM);
    waitpid(m_server, nullptr, 0);
    m_server = 0;
  }
  std::string UserDb() const { return m_work.File(std::string("DemoCompany_") + kUser + "_Palm.mrx"); }
  TfrStateServer ServerState() {
    plat::SetWorkFolder(m_work.Path());
    const TfrStateServer state = tovalo::testing::UserDbBuilder(NX_Path(UserDb().c_str())).State();
    plat::SetWorkFolder("");
    return state;
  }
  // The store passes palmstore's check (its library, in this process).
  void ExpectSoundStore() {
    const std::vector<std::string> problems = palmstore::CheckFolder(Store() + "/" + kUser);
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
  // What the Palm holds: every database's name, application-info block and records (ids,
  // attributes, bytes), without its dates and counters, nor the time the transfer state notes
  // a HotSync began at.
  std::string StoreContents() const {
    static const std::regex started(",HotSync,[0-9]+,");
    std::vector<std::string> problems;
    std::ostringstream out;
    for (const palmstore::Database& db : palmstore::ReadFolder(Store() + "/" + kUser, &problems)) {
      out << db.name << " info " << std::string(db.appInfo.begin(), db.appInfo.end()) << "\n";
      for (const palmstore::Record& record : db.records) {
        out << "  " << record.id << " " << int(record.attributes) << " "
            << std::regex_replace(std::string(record.data.begin(), record.data.end()), started,
                                  ",HotSync,(time),")
            << "\n";
      }
    }
    for (const std::string& problem : problems) out << "problem " << problem << "\n";
    return out.str();
  }
  // The direct road of the first HotSync, the company question answered Yes.
  void FirstHotSync() {
    Script("answer Marlix Tovalo|yes\n");
    const Outcome run = HotSync(kUser);
    ASSERT_TRUE(Has(run.output, "Run 1: OpenConduit answered 0\nHotSync log:\n")) << run.output;
    ASSERT_FALSE(Has(ConduitLog(), "Tovalo HotSync Msg")) << ConduitLog();
  }

  // The work folder as it was saved in m_saved, with a fresh sync server on it.
  void RestoreWork() {
    StopServer();
    ASSERT_EQ(RunProgram({"/bin/sh", "-c", "rm -rf \"$0\"/* && cp -a \"$1\"/. \"$0\"",
                          m_work.Path(), m_saved.Path()})
                  .status,
              0);
    StartServer();
  }
  // HotSyncs (the application run where the state asks for it) until one completes with
  // nothing in the HotSync log, at most three; then the application merges.
  void HotSyncUntilComplete() {
    bool completed = false;
    for (int attempt = 0; attempt < 3 && !completed; ++attempt) {
      std::remove(m_work.File("TovaloPalmConduit.log").c_str());
      const Outcome next = HotSync(kUser);
      if (Has(next.output, "records being held")) {
        ASSERT_EQ(App({"run"}).status, 0);
        continue;
      }
      completed = Has(next.output, "OpenConduit answered 0\nHotSync log:\n") &&
                  next.output.substr(next.output.find("HotSync log:\n") + 13).empty();
      EXPECT_TRUE(completed) << next.output << ConduitLog();
    }
    ASSERT_TRUE(completed);
    ASSERT_EQ(App({"run"}).status, 0);
  }
  // A HotSync of the user in a host process of its own, its output nowhere.
  pid_t StartHost() {
    return Spawn({TOVALO_HOTSYNC_HOST, "--user", kUser, "--conduit", TOVALO_CONDUIT_LIBRARY,
                  "--store", Store()},
                 "/dev/null");
  }
  // Starts a HotSync of the user in a host process and kills it (SIGKILL) after so long.
  void KillHostAfter(useconds_t after) {
    const pid_t host = StartHost();
    ASSERT_GT(host, 0);
    usleep(after);
    kill(host, SIGKILL);
    waitpid(host, nullptr, 0);
  }
  // The lock comes free: a killed conduit's hold died with it, and the sync server gives up the
  // hold of a logon it may still be serving once it has finished with it.
  void ExpectLockFree() {
    plat::SetWorkFolder(m_work.Path());
    bool free = false;
    for (int i = 0; i < 300 && !free; ++i) {
      NX_Status taking;
      free = DbLockAcquire(taking, "Other program", false, false);
      if (free) {
        DbLockRelease();
      } else {
        usleep(100000);
      }
    }
    plat::SetWorkFolder("");
    EXPECT_TRUE(free) << "the lock is free within 30 seconds of the kill";
  }
  // How many invoices of the company carry the reference number.
  size_t CompanyInvoices(const std::string& ref) {
    const Outcome invoices =
        RunProgram({TOVALO_QBSIM, "list", m_work.File("DemoCompany.qbsim"), "Invoice"});
    return Occurrences(invoices.output, "\t" + ref);
  }
  // The Palm's work: a new customer and an invoice of one line for it.
  void PalmWork(const std::string& customer, const std::string& ref) {
    ASSERT_EQ(App({"run"}).status, 0);
    std::ofstream(m_work.File("work.txt")) << "customer " << customer << "\ninvoice " << ref
                                           << " / " << customer
                                           << "\nline 2 350 Grinder / Grinder\n";
    ASSERT_EQ(App({"work", m_work.File("work.txt")}).status, 0);
  }

  // A logon of the Pocket PC user "Anna" of the same company, tried again while it is told the
  // server is busy (a program that has just started serving may still be at its first hold).
  tovalo::testing::DeviceLogonReport LogonWhenFree(tovalo::testing::DeviceTestClient& device) {
    for (int attempt = 1;; ++attempt) {
      tovalo::testing::DeviceLogonReport report = device.Logon("127.0.0.1", m_port);
      const bool busy = report.answers.size() == 1 && report.answers[0].serverMessage == kBusy;
      // TovaloAdmin logs that it starts its server before the server listens: a logon right
      // after that line may find nobody there yet.
      const bool notListening = report.error.find("Err = 10061") != std::string::npos;
      if ((!busy && !notListening) || attempt == 50) return report;
      usleep(100000);
    }
  }

  // The Pocket PC user of the same company takes her first sync through a sync server started for
  // it, so that every database the administration database records exists.
  void PocketPcFirstSync() {
    StartServer();
    tovalo::testing::DeviceTestClient anna(m_device.Path(), "Anna");
    const tovalo::testing::DeviceLogonReport report = LogonWhenFree(anna);
    EXPECT_TRUE(report.Completed()) << report.error;
    StopServer();
  }

  // The port the conduit connects to (the running server keeps the one it bound).
  void SetConduitPort(uint16_t port) {
    plat::SetWorkFolder(m_work.Path());
    NX_Status status;
    EXPECT_TRUE(AP_WriteSetting(status, AP_Settings::kServerHostPort, std::to_string(port).c_str()))
        << status.Description().c_str();
    plat::SetWorkFolder("");
  }
  // How often the Palm shows a record with the text.
  size_t OnPalm(const std::string& text) { return Occurrences(App({"show"}).output, text); }

  uint16_t m_port = 0;
  pid_t m_server = 0;
  TempFolder m_saved;
  TempFolder m_device;  // the Pocket PC's own folder
};

TEST_F(HotSyncRun, ANewPalmUserIsLoadedDirectlyThenSyncsThroughTheServer) {
  FirstHotSync();
  const std::string log = ConduitLog();
  EXPECT_TRUE(Has(log, "Starting HotSync for user 'Ann Palm'"));
  EXPECT_TRUE(Has(log, "HotSync takes the direct road."));
  EXPECT_TRUE(Has(log, "Hst->Svr. Begin updating Svr from QuickBooks query result.")) << log;
  ExpectSoundStore();
  const TfrStateServer server = ServerState();
  EXPECT_NE(server.CompanyRecId_Usr, 0);
  const std::string shown = App({"show"}).output;
  EXPECT_TRUE(Has(shown, "Espresso Machine")) << "the company's items reach the Palm";
  EXPECT_TRUE(Has(shown, ",HotSync,0," + std::to_string(server.CompanyRecId_Usr) +
                              ",PdaToUsrStarted,PdaToUsrPrepared,UsrToPdaReceived,"
                              "UsrToPdaNotDeserialized"))
      << shown;

  // Before the Palm application has run, its records are held.
  StartServer();
  std::remove(m_work.File("TovaloPalmConduit.log").c_str());
  Outcome held = HotSync(kUser);
  EXPECT_TRUE(Has(held.output, "There are records being held on the device\nthat can only be "
                               "merged into the device\ndatabase by starting Tovalo on the "
                               "device.\n\nYou need to start Tovalo on the device\nin order to "
                               "complete the earlier sync."))
      << held.output;
  EXPECT_FALSE(Has(Read("tovalo_sync_host.log"), "Ann Palm' - sync end"));

  // The application runs, the salesperson works, the client road takes the work to the company.
  ASSERT_EQ(App({"run"}).status, 0);
  // A customer the company sent gets a new phone number (the first of the Palm's customers).
  const std::string before = App({"show"}).output;
  const size_t customers = before.find("MRX_Customer:");
  const size_t first = before.find("RecId=", customers);
  ASSERT_NE(first, std::string::npos) << before;
  const std::string companyCustomer =
      before.substr(first + 6, before.find(' ', first) - first - 6);
  std::ofstream(m_work.File("work.txt")) << "customer Café Zoë\n"
                                            "invoice PALM-1 / Café Zoë\n"
                                            "line 2 350 Grinder / Grinder\n"
                                            "line 1 80 Installation / Installation Service\n"
                                            "change 1900 " << companyCustomer
                                         << " 1934=514-555-0199\n";
  const Outcome work = App({"work", m_work.File("work.txt")});
  ASSERT_EQ(work.status, 0) << work.output;
  std::remove(m_work.File("TovaloPalmConduit.log").c_str());
  Outcome client = HotSync(kUser);
  EXPECT_TRUE(Has(client.output, "Run 1: OpenConduit answered 0\nHotSync log:\n")) << client.output;
  EXPECT_TRUE(Has(ConduitLog(), "HotSync takes the client road")) << ConduitLog();
  EXPECT_TRUE(Has(ConduitLog(), "UsrToPda data are on the device for Tovalo to merge."));
  const std::string serverLog = Read("tovalo_sync_host.log");
  EXPECT_TRUE(Has(serverLog, "'Ann Palm' - sync end")) << serverLog;
  EXPECT_TRUE(Has(serverLog, "Pda data received for 'Invoice'.")) << serverLog;
  const Outcome invoices = RunProgram({TOVALO_QBSIM, "list", m_work.File("DemoCompany.qbsim"),
                                       "Invoice"});
  EXPECT_TRUE(Has(invoices.output, "\tPALM-1")) << invoices.output;

  // The application merges; the next HotSync is a normal one that uploads only UserConfig.
  ASSERT_EQ(App({"run"}).status, 0);
  const std::string merged = App({"show"}).output;
  EXPECT_TRUE(Has(merged, "RefNumber=PALM-1")) << merged;
  EXPECT_TRUE(Has(merged, "Phone=514-555-0199")) << merged;
  // Each of the device's records reached the company once.
  EXPECT_EQ(merged.find("RefNumber=PALM-1"), merged.rfind("RefNumber=PALM-1")) << merged;
  EXPECT_FALSE(Has(merged, "Café Zoë_01")) << merged;
  std::remove(m_work.File("TovaloPalmConduit.log").c_str());
  client = HotSync(kUser);
  EXPECT_TRUE(Has(client.output, "Run 1: OpenConduit answered 0\nHotSync log:\n")) << client.output;
  EXPECT_TRUE(Has(ConduitLog(), "Adding file")) << ConduitLog();
  plat::SetWorkFolder(m_work.Path());
  const tovalo::testing::TfrContents upload = tovalo::testing::ReadPdaToUsr(
      tovalo::testing::FileBytes(m_work.File(std::string("HotSync_") + kUser + "_PdaToUsr.tfr")),
      PdaSchema);
  plat::SetWorkFolder("");
  ASSERT_TRUE(upload.ok) << upload.error;
  for (const auto& record : upload.records) EXPECT_EQ(record.tableId, 300);
  ExpectSoundStore();
}

// A company whose sync method leaves the accounting program out: the direct road of a new Palm
// user opens no session with it (no round trip in the log, the company's file byte-equal) and
// still loads every table from the user database (a customer only that database holds). The run's start time stands in UserConfig's
// LastSyncDateTime (319) both on the Palm and in the user database.
TEST_F(HotSyncRun, WithoutTheAccountingProgramTheDirectRoadStillLoadsThePalm) {
  plat::SetWorkFolder(m_work.Path());
  {
    const tovalo::testing::AdminDbBuilder admin(NX_Path(m_work.File("TovaloAdmin.mrx").c_str()));
    for (const tovalo::testing::DbRecord& row : admin.Rows(700)) {
      admin.Set(700, row.Number(701), {{709, "0"}});
    }
  }
  // A customer only the user database holds, marked to go to the device.
  tovalo::testing::UserDbBuilder(NX_Path(UserDb().c_str())).Add(1900, {{1909, "Harbour Bistro"}, {1904, "1"}});
  plat::SetWorkFolder("");
  const std::string company = Read("DemoCompany.qbsim");
  const NX_Date before;
  FirstHotSync();
  const NX_Date after;
  const std::string log = ConduitLog();
  EXPECT_TRUE(Has(log, "HotSync takes the direct road.")) << log;
  EXPECT_FALSE(Has(log, "SyncUsrToSvr() entered")) << log;
  EXPECT_FALSE(Has(log, "Sending Xml query to QuickBooks.")) << log;
  EXPECT_EQ(Read("DemoCompany.qbsim"), company);
  const std::string shown = App({"show"}).output;
  EXPECT_TRUE(Has(shown, "Name=Harbour Bistro")) << shown;
  // Every table is on the Palm but those the device alone writes and the parked transfer data.
  const std::set<std::string> notLoaded = {"DbCheck", "InvAdjustment", "InvAdjustmentLine",
                                           "TfrData"};
  for (NX_SchemaTable* table = PdaSchema.GetFirstTable(); table; table = table->GetNext()) {
    const std::string name = table->GetName();
    EXPECT_EQ(Has(shown, "MRX_" + name + ": "), notLoaded.count(name) == 0) << name;
  }
  EXPECT_NE(ServerState().CompanyRecId_Usr, 0);
  ExpectSoundStore();

  plat::SetWorkFolder(m_work.Path());
  const std::vector<tovalo::testing::DbRecord> users =
      tovalo::testing::UserDbBuilder(NX_Path(UserDb().c_str())).Rows(300);
  plat::SetWorkFolder("");
  ASSERT_EQ(users.size(), 1u);
  const int32_t stamped = users[0].Number(319);
  EXPECT_GE(stamped, before.Seconds());
  EXPECT_LE(stamped, after.Seconds());
  const NX_SchemaField* field = PdaSchema.FindTableById(300)->FindFieldById(319);
  std::unique_ptr<NX_FieldValue> value(NX_Record::NewValue(field));
  value->SetI32(stamped);
  EXPECT_TRUE(Has(shown, " LastSyncDateTime=" + std::string(value->Text().c_str())))
      << value->Text().c_str() << "\n" << shown;
}

// One key: the HotSync name finds its row by PdaUserName alone, and both roads serve that row.
// The Palm user's UserName becomes "Ann P", and the Pocket PC user of the same company is
// renamed "Ann Palm", the HotSync name. The direct road loads the Palm from the Palm user's
// database; the client road logs on as "Ann P"; the other user's row and database stay as they
// were.
TEST_F(HotSyncRun, TheHotSyncNameFindsItsRowByPdaUserNameOnBothRoads) {
  PocketPcFirstSync();
  plat::SetWorkFolder(m_work.Path());
  const tovalo::testing::AdminDbBuilder admin(NX_Path(m_work.File("TovaloAdmin.mrx").c_str()));
  int32_t other = 0;
  for (const tovalo::testing::DbRecord& row : admin.Rows(300)) {
    if (row.Text(316) == kUser) admin.Set(300, row.Number(301), {{305, "Ann P"}});
    if (row.Text(316) == "Anna") other = row.Number(301);
  }
  ASSERT_NE(other, 0);
  admin.Set(300, other, {{305, kUser}});
  const std::string otherDb = admin.Row(300, other).Text(306);
  plat::SetWorkFolder("");
  const std::string otherBytes = tovalo::testing::TempFolder::ReadFile(otherDb);
  ASSERT_FALSE(otherBytes.empty()) << otherDb;
  const auto otherRow = [&] {
    plat::SetWorkFolder(m_work.Path());
    const tovalo::testing::DbRecord row = admin.Row(300, other);
    plat::SetWorkFolder("");
    std::string fields;
    for (int32_t field : {302, 305, 306, 307, 308, 309, 316, 318, 319}) {
      fields += std::to_string(field) + "=" + row.Text(field) + ";";
    }
    return fields;
  };
  const std::string otherBefore = otherRow();

  FirstHotSync();
  EXPECT_TRUE(Has(ConduitLog(), "HotSync takes the direct road.")) << ConduitLog();
  EXPECT_NE(ServerState().CompanyRecId_Usr, 0) << "the Palm user's database took the company";
  ASSERT_EQ(App({"run"}).status, 0);

  StartServer();
  std::remove(m_work.File("TovaloPalmConduit.log").c_str());
  const Outcome client = HotSync(kUser);
  EXPECT_TRUE(Has(client.output, "Run 1: OpenConduit answered 0\nHotSync log:\n")) << client.output;
  EXPECT_TRUE(Has(ConduitLog(), "HotSync takes the client road")) << ConduitLog();
  const std::string serverLog = Read("tovalo_sync_host.log");
  EXPECT_TRUE(Has(serverLog, "'Ann P' - sync end")) << serverLog;
  EXPECT_FALSE(Has(serverLog, "'Ann Palm' - sync end")) << serverLog;
  StopServer();
  EXPECT_EQ(otherRow(), otherBefore);
  EXPECT_EQ(tovalo::testing::TempFolder::ReadFile(otherDb), otherBytes) << otherDb;
  ExpectSoundStore();
}

// The direct road finds a company change (the user's row names another company for the Palm's
// data than its own) and asks before anything goes. Unanswered by a script, the question gets
// No: the run ends "HotSync aborted by user.", the store and the administration, company and
// user databases are byte-equal, and the stand-in's record shows no Palm database deleted and
// no record written.
TEST_F(HotSyncRun, ACompanyChangeTheDirectRoadMeetsAnsweredNoTouchesNothing) {
  FirstHotSync();
  ASSERT_EQ(App({"run"}).status, 0);
  plat::SetWorkFolder(m_work.Path());
  {
    // The user database's state sends the next run to the direct road.
    const tovalo::testing::UserDbBuilder user(NX_Path(UserDb().c_str()));
    TfrStateServer state = user.State();
    state.CompanyRecId_Usr = 0;
    user.SetState(state);
    const tovalo::testing::AdminDbBuilder admin(NX_Path(m_work.File("TovaloAdmin.mrx").c_str()));
    for (const tovalo::testing::DbRecord& row : admin.Rows(300)) {
      if (row.Text(316) == kUser) {
        admin.Set(300, row.Number(301), {{308, std::to_string(row.Number(307) + 100)}});
      }
    }
  }
  plat::SetWorkFolder("");
  const auto databases = [this] {
    std::map<std::string, std::string> files;
    for (const std::string name : {"TovaloAdmin.mrx", "DemoCompany.mrx"}) {
      files[name] = Read(name);
    }
    files["user"] = TempFolder::ReadFile(UserDb());
    return files;
  };
  const auto before = databases();
  const auto store = Snapshot(Store());
  std::remove(m_work.File("TovaloPalmConduit.log").c_str());
  const Outcome no = HotSync(kUser);
  EXPECT_TRUE(Has(no.output, "HotSync aborted by user.")) << no.output;
  EXPECT_TRUE(Has(ConduitLog(), "HotSync takes the direct road.")) << ConduitLog();
  EXPECT_TRUE(Has(ConduitLog(), "Message box 'Marlix Tovalo' answered 7: A change of company"))
      << ConduitLog();
  EXPECT_EQ(SyncCallsOfKind(no.output, 1, "delete-db"), 0) << no.output;
  EXPECT_EQ(SyncCallsOfKind(no.output, 1, "write"), 0) << no.output;
  EXPECT_EQ(Snapshot(Store()), store);
  EXPECT_EQ(databases(), before);
}

TEST_F(HotSyncRun, TheCompanyQuestionAnsweredNoLeavesThePalmAndSendsNothing) {
  FirstHotSync();
  ASSERT_EQ(App({"run"}).status, 0);
  // The user database now belongs to another company than the Palm's data.
  TfrStateServer server = ServerState();
  server.CompanyRecId_Usr += 100;
  plat::SetWorkFolder(m_work.Path());
  tovalo::testing::UserDbBuilder(NX_Path(UserDb().c_str())).SetState(server);
  plat::SetWorkFolder("");
  StartServer();
  const auto before = Snapshot(Store());
  std::remove(m_work.File("TovaloPalmConduit.log").c_str());
  const Outcome no = HotSync(kUser);
  EXPECT_TRUE(Has(no.output, "HotSync aborted by user.")) << no.output << Read("tovalo_sync_host.log");
  EXPECT_TRUE(Has(ConduitLog(), "Message box 'Marlix Tovalo' answered 7: A change of company"))
      << ConduitLog();
  EXPECT_EQ(Snapshot(Store()), before);
  // The client connects before its start step asks; no request reaches the server.
  EXPECT_FALSE(Has(Read("tovalo_sync_host.log"), "Initialize Txn Request"))
      << Read("tovalo_sync_host.log");

  // Yes wipes the Palm and asks the server for everything.
  Script("answer Marlix Tovalo|yes\n");
  const Outcome yes = HotSync(kUser);
  EXPECT_TRUE(Has(yes.output, "Run 1: OpenConduit answered 0\nHotSync log:\n")) << yes.output;
  EXPECT_TRUE(Has(ConduitLog(), "Sending request to server to get (refresh) all pda data."))
      << ConduitLog();
}

uint32_t SyncCalls(const std::string& output) {
  const size_t at = output.find("Sync calls of run 1: ");
  return at == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(output.substr(at + 21)));
}

// The calls of run 1 in order, from the host's "Sync call trace of run 1:" line (--trace-calls).
std::vector<std::string> SyncCallTrace(const std::string& output) {
  const std::string head = "Sync call trace of run 1:";
  const size_t at = output.find(head);
  std::vector<std::string> calls;
  if (at == std::string::npos) return calls;
  const size_t from = at + head.size();
  std::istringstream line(output.substr(from, output.find('\n', at) - from));
  for (std::string call; line >> call;) calls.push_back(call);
  return calls;
}

// The positions (from 1) of a run's calls that a pulled cable can tell apart. From the pulled
// cable on every call fails, so what the Palm holds afterwards is what the calls before it
// changed; positions that leave the Palm alike form one class, and the last position of each (the
// call that would make the next change, failing) is the one tried. A creation counts as one
// change: from its create to its write-info the database is half-made, however many of its index
// records were written (every one of those states is tried at the Palm layer). The desktop's own
// steps between two changes come with the calls around them: the upload is built while only the
// one-way databases change, and the request goes to the server after the Palm's state is saved
// and its database closed (a close that fails stops nothing), so a class never has positions on
// both sides of it.
struct CableClass {
  uint32_t first = 0;
  uint32_t last = 0;
  std::string change;  // what the call after the class changes ("" at the run's end)
};

std::vector<CableClass> CableClasses(const std::vector<std::string>& trace) {
  const std::set<std::string> changes = {"create", "write", "write-info", "delete-db", "delete",
                                         "remote"};
  std::vector<CableClass> classes;
  CableClass current{1, 0, ""};
  bool creating = false;
  for (uint32_t n = 1; n <= trace.size(); ++n) {
    const std::string& call = trace[n - 1];
    const bool ends = creating ? call == "write-info" : changes.count(call) > 0;
    if (!ends) continue;
    current.last = n;
    current.change = creating ? "half-made database made whole" : call;
    classes.push_back(current);
    current = CableClass{n + 1, 0, ""};
    creating = !creating && call == "create";
  }
  if (current.first <= trace.size()) {
    current.last = static_cast<uint32_t>(trace.size());
    classes.push_back(current);
  }
  return classes;
}

// A client-road HotSync carrying the Palm's invoice, its cable pulled at each of its Sync calls:
// every position is tried through its class (above), or each one itself when TOVALO_CRASH_SEEDS
// is set. Among them are the three one-way databases and the transfer data the HotSync creates,
// cut between their create and their application-info block. Each time the next HotSyncs
// complete, the store and the databases are sound, and the invoice is in the company once. The
// classes are tried in two halves, every other one, one test each, so that neither runs long.
//
// The half that tries the cable at the first creation's create also fails each Sync call of that
// creation alone: the HotSync fails, and the Palm is left as that cable leaves it (the database
// gone), which the half has seen repaired.
class HotSyncCut : public HotSyncRun, public ::testing::WithParamInterface<int> {};

TEST_P(HotSyncCut, AtAnyCallIsRepairedByTheNextAndNothingIsSentTwice) {
  FirstHotSync();
  PalmWork("Cable Shop", "CABLE-1");
  PocketPcFirstSync();
  ASSERT_EQ(RunProgram({"/bin/cp", "-a", m_work.Path() + "/.", m_saved.Path()}).status, 0);
  StartServer();
  const Outcome whole = HotSync(kUser, {"--trace-calls"});
  const std::vector<std::string> trace = SyncCallTrace(whole.output);
  ASSERT_GT(trace.size(), 10u) << whole.output;
  ASSERT_EQ(trace.size(), SyncCalls(whole.output)) << whole.output;
  const auto firstCreate = std::find(trace.begin(), trace.end(), "create");
  ASSERT_NE(firstCreate, trace.end()) << "the HotSync creates a database";
  const auto createAt = static_cast<uint32_t>(firstCreate - trace.begin()) + 1;

  std::vector<CableClass> classes = CableClasses(trace);
  if (const char* every = std::getenv("TOVALO_CRASH_SEEDS"); every && *every) {
    classes.clear();
    for (uint32_t n = 1; n <= trace.size(); ++n) classes.push_back({n, n, trace[n - 1]});
  }
  std::string beforeCreation;
  size_t tried = 0;
  for (size_t i = static_cast<size_t>(GetParam()); i < classes.size(); i += 2) {
    const CableClass& c = classes[i];
    SCOPED_TRACE("cable pulled at call " + std::to_string(c.last) + " of " +
                 std::to_string(trace.size()) + " for calls " + std::to_string(c.first) + " to " +
                 std::to_string(c.last) + " (before: " + c.change + ")");
    RestoreWork();
    HotSync(kUser, {"--pull-cable", std::to_string(c.last)});
    if (c.last == createAt) beforeCreation = StoreContents();
    HotSyncUntilComplete();
    ExpectSoundStore();
    ExpectSoundDatabases();
    EXPECT_EQ(CompanyInvoices("CABLE-1"), 1u);
    ++tried;
  }
  std::printf("Pulled cables: %zu calls in %zu classes, %zu of them here\n", trace.size(),
              classes.size(), tried);
  if (beforeCreation.empty()) return;

  // The creation's calls, each failing alone, as "<kind>:<nth of its kind>". The HotSync fails
  // before anything goes to the server, so the server keeps running and only the Palm's store
  // is put back each time.
  std::map<std::string, uint32_t> nth;
  std::vector<std::string> points;
  for (uint32_t n = 1; n <= trace.size(); ++n) {
    const std::string& call = trace[n - 1];
    ++nth[call];
    if (n >= createAt) points.push_back(call + ":" + std::to_string(nth[call]));
    if (n > createAt && call == "write-info") break;
  }
  ASSERT_GT(points.size(), 2u);
  RestoreWork();
  for (const std::string& point : points) {
    SCOPED_TRACE("failed call " + point);
    ASSERT_EQ(RunProgram({"/bin/sh", "-c", "rm -rf \"$0\" && cp -a \"$1\" \"$0\"", Store(),
                          m_saved.Path() + "/palm"})
                  .status,
              0);
    const Outcome failed = HotSync(kUser, {"--fail-call", point + ":0x4004"});
    EXPECT_EQ(failed.status, 1) << failed.output;
    EXPECT_TRUE(Has(failed.output, "failed with result [0x4004].")) << failed.output;
    EXPECT_EQ(StoreContents(), beforeCreation);
  }
  std::printf("Failed calls of the first creation: %zu\n", points.size());
}

INSTANTIATE_TEST_SUITE_P(Halves, HotSyncCut, ::testing::Values(0, 1));

// The HotSync host killed (SIGKILL) at a point drawn by the seed within a client-road HotSync
// carrying the Palm's work: the lock comes free, the next HotSyncs complete, the store is sound
// and the invoice is in the company. Three seeds, or as many as TOVALO_CRASH_SEEDS says.
TEST_F(HotSyncRun, AHostKilledDuringAClientRoadHotSyncLosesNothing) {
  FirstHotSync();
  PalmWork("Kill Shop", "KILL-1");
  PocketPcFirstSync();
  ASSERT_EQ(RunProgram({"/bin/cp", "-a", m_work.Path() + "/.", m_saved.Path()}).status, 0);
  StartServer();
  const auto began = std::chrono::steady_clock::now();
  HotSync(kUser);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - began)
                         .count();
  const char* seedsSetting = std::getenv("TOVALO_CRASH_SEEDS");
  const int seeds = seedsSetting && std::atoi(seedsSetting) > 0 ? std::atoi(seedsSetting) : 3;
  int duplicates = 0;
  for (int seed = 1; seed <= seeds; ++seed) {
    std::mt19937 draw(static_cast<uint32_t>(seed));
    const auto after = static_cast<useconds_t>(draw() % static_cast<uint64_t>(whole));
    SCOPED_TRACE("killed after " + std::to_string(after) + " us of " + std::to_string(whole) +
                 " (seed " + std::to_string(seed) + ")");
    RestoreWork();
    KillHostAfter(after);
    ExpectLockFree();
    HotSyncUntilComplete();
    ExpectSoundStore();
    ExpectSoundDatabases();
    const size_t count = CompanyInvoices("KILL-1");
    // A kill between the company's acceptance of the Add and the commit that notes it gives
    // the round trip's known duplicate.
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, 2u);
    if (count == 2) ++duplicates;
  }
  std::printf("Killed HotSyncs: %d, of which met the known duplicate: %d\n", seeds, duplicates);
}

// The host killed at a seeded point of a new Palm user's first HotSync (the direct road): the
// lock comes free, and the next HotSync (its question answered Yes) completes: the direct road
// again, or the client road when the kill came after the states were saved.
TEST_F(HotSyncRun, AHostKilledDuringTheDirectRoadLeavesAPalmTheNextHotSyncLoads) {
  PocketPcFirstSync();
  ASSERT_EQ(RunProgram({"/bin/cp", "-a", m_work.Path() + "/.", m_saved.Path()}).status, 0);
  const auto began = std::chrono::steady_clock::now();
  FirstHotSync();
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - began)
                         .count();
  const char* seedsSetting = std::getenv("TOVALO_CRASH_SEEDS");
  const int seeds = seedsSetting && std::atoi(seedsSetting) > 0 ? std::atoi(seedsSetting) : 3;
  for (int seed = 1; seed <= seeds; ++seed) {
    std::mt19937 draw(static_cast<uint32_t>(seed) + 100);
    const auto after = static_cast<useconds_t>(draw() % static_cast<uint64_t>(whole));
    SCOPED_TRACE("killed after " + std::to_string(after) + " us of " + std::to_string(whole) +
                 " (seed " + std::to_string(seed) + ")");
    StopServer();
    ASSERT_EQ(RunProgram({"/bin/sh", "-c", "rm -rf \"$0\"/* \"$1\"/* && cp -a \"$2\"/. \"$0\"",
                          m_work.Path(), m_scripts.Path(), m_saved.Path()})
                  .status,
              0);
    Script("answer Marlix Tovalo|yes\n");
    KillHostAfter(after);
    ExpectLockFree();
    std::filesystem::remove_all(m_scripts.Path());
    std::filesystem::create_directories(m_scripts.Path());
    // A kill after the direct road saved the states leaves the next HotSync the client road.
    StartServer();
    Script("boxes default\nanswer Marlix Tovalo|yes\n");
    HotSyncUntilComplete();
    ExpectSoundStore();
    ExpectSoundDatabases();
    EXPECT_NE(ServerState().CompanyRecId_Usr, 0);
  }
}

TEST_F(HotSyncRun, ALockHeldByAnotherProgramFailsTheRunBeforeAnythingIsWritten) {
  plat::SetWorkFolder(m_work.Path());
  tovalo::testing::ForkedHolder holder(
      [] {
        NX_Status status;
        return DbLockAcquire(status, "TovaloAdmin", false, false);
      },
      [] { DbLockRelease(); });
  ASSERT_TRUE(holder.Took());
  plat::SetWorkFolder("");
  const auto before = Snapshot(Store());
  const Outcome run = HotSync(kUser);
  EXPECT_TRUE(Has(run.output, "Unable to HotSync now: 'TovaloAdmin' is using the Tovalo "
                              "databases.\nPlease HotSync again when it has finished."))
      << run.output;
  EXPECT_EQ(Snapshot(Store()), before);
  EXPECT_FALSE(std::filesystem::exists(UserDb()));
}

// Two HotSyncs in one load of the library. While the first (the direct road) runs, the lock's
// holder reads "Tovalo Conduit". Between them another program changes the user database's
// transfer state under the lock (its company set to 0): the second run reads the files anew
// and takes the direct road the changed state asks for, not the client road the first left.
// It uses the schemas the first run built, each table in them once: its road deletes each
// table's Palm database once and creates it at most once (schemas built again would hold every
// table twice, and the road would meet each twice).
TEST_F(HotSyncRun, ASecondHotSyncOfOneLoadSeesWhatAnotherProgramChangedBetween) {
  Script("answer Marlix Tovalo|yes\n");
  Script("boxes default\nanswer Marlix Tovalo|yes\n");
  const std::string pause = m_work.File("between");
  Outcome runs;
  std::thread host([&] { runs = HotSync(kUser, {"--runs", "2", "--pause-between", pause}); });
  plat::SetWorkFolder(m_work.Path());
  bool holderSeen = false;
  for (int i = 0; i < 60000 && !std::filesystem::exists(pause); ++i) {
    NX_Status reading;
    if (DbLockHolderText(reading) == "Tovalo Conduit") holderSeen = true;
    usleep(1000);
  }
  const bool paused = std::filesystem::exists(pause);
  if (paused) {
    NX_Status taking;
    EXPECT_TRUE(DbLockAcquire(taking, "Other program", false, false));
    TfrStateServer state = tovalo::testing::UserDbBuilder(NX_Path(UserDb().c_str())).State();
    EXPECT_NE(state.CompanyRecId_Usr, 0);
    state.CompanyRecId_Usr = 0;
    tovalo::testing::UserDbBuilder(NX_Path(UserDb().c_str())).SetState(state);
    DbLockRelease();
    std::remove(m_work.File("TovaloPalmConduit.log").c_str());
    std::filesystem::remove(pause);
  }
  plat::SetWorkFolder("");
  host.join();
  ASSERT_TRUE(paused) << runs.output;
  EXPECT_TRUE(holderSeen) << "the direct road holds the lock under the conduit's name";
  EXPECT_TRUE(Has(runs.output, "Run 2: OpenConduit answered 0\nHotSync log:\n")) << runs.output;
  const std::string second = ConduitLog();
  EXPECT_TRUE(Has(second, "HotSync takes the direct road.")) << second;
  EXPECT_FALSE(Has(second, "Tovalo HotSync Msg")) << second;
  EXPECT_NE(ServerState().CompanyRecId_Usr, 0) << "the direct road stored the company again";
  uint32_t tables = 0;
  for (NX_SchemaTable* table = PdaSchema.GetFirstTable(); table; table = table->GetNext()) ++tables;
  EXPECT_EQ(SyncCallsOfKind(runs.output, 2, "delete-db"), tables) << runs.output;
  EXPECT_GT(SyncCallsOfKind(runs.output, 2, "create"), 0) << runs.output;
  EXPECT_LE(SyncCallsOfKind(runs.output, 2, "create"), tables) << runs.output;
  ExpectSoundStore();
}

// While the direct road holds the lock, a Pocket PC's logon through the sync server is told that
// the server is busy; once the HotSync has ended the same device is served. The host is stopped
// (SIGSTOP) once the lock's holder reads "Tovalo Conduit" and the lock is found taken, so the
// logon surely falls within the road.
TEST_F(HotSyncRun, APocketPcLogonIsToldTheServerIsBusyWhileTheDirectRoadRuns) {
  StartServer();
  Script("answer Marlix Tovalo|yes\n");
  const pid_t host = StartHost();
  ASSERT_GT(host, 0);
  plat::SetWorkFolder(m_work.Path());
  bool stopped = false;
  bool ended = false;
  int hostStatus = -1;
  for (int i = 0; i < 120000 && !stopped && !ended; ++i) {
    NX_Status reading;
    if (DbLockHolderText(reading) == "Tovalo Conduit") {
      kill(host, SIGSTOP);
      NX_Status taking;
      if (DbLockAcquire(taking, "Other program", false, false)) {
        // The road ended between the reading and the stop.
        DbLockRelease();
        kill(host, SIGCONT);
      } else {
        stopped = true;
      }
    }
    if (!stopped) {
      ended = waitpid(host, &hostStatus, WNOHANG) == host;
      usleep(500);
    }
  }
  plat::SetWorkFolder("");
  tovalo::testing::DeviceTestClient anna(m_device.Path(), "Anna");
  tovalo::testing::DeviceLogonReport busy;
  if (stopped) {
    busy = anna.Logon("127.0.0.1", m_port);
    kill(host, SIGCONT);
  }
  if (!ended) waitpid(host, &hostStatus, 0);
  ASSERT_TRUE(stopped) << "the HotSync was not seen holding the lock\n" << ConduitLog();
  EXPECT_EQ(busy.answers.size(), 1u);
  EXPECT_EQ(busy.Last().serverMessage, kBusy) << busy.error;
  EXPECT_FALSE(busy.Completed());
  EXPECT_TRUE(WIFEXITED(hostStatus) && WEXITSTATUS(hostStatus) == 0) << hostStatus;
  EXPECT_TRUE(Has(ConduitLog(), "HotSync takes the direct road.")) << ConduitLog();
  EXPECT_FALSE(Has(ConduitLog(), "Tovalo HotSync Msg")) << ConduitLog();
  EXPECT_TRUE(Has(Read("tovalo_sync_host.log"), "'Anna' advised that Server is busy."))
      << Read("tovalo_sync_host.log");

  // The HotSync over, the device is served.
  const tovalo::testing::DeviceLogonReport served = anna.Logon("127.0.0.1", m_port);
  EXPECT_TRUE(served.Completed()) << served.error;
  EXPECT_EQ(served.Last().serverMessage, "");
}

// TovaloAdmin serves on the work folder, its databases open from a Pocket PC's first logon, while
// a new Palm user's direct road writes the administration and server databases in another
// process. The conduit's screen-update request reaches it with the run's ids; the next logon it
// serves first reloads the databases (the lock's generation has moved) and so starts from what
// the conduit wrote; every database passes the database check afterwards.
TEST_F(HotSyncRun, TovaloAdminServesAPocketPcFromWhatTheDirectRoadWrote) {
  int32_t companyRecId = 0;
  int32_t userRecId = 0;
  plat::SetWorkFolder(m_work.Path());
  for (const tovalo::testing::DbRecord& user :
       tovalo::testing::AdminDbBuilder(NX_Path(m_work.File("TovaloAdmin.mrx").c_str())).Rows(300)) {
    if (user.Text(316) != kUser) continue;
    userRecId = user.Number(301);
    companyRecId = user.Number(307);
  }
  plat::SetWorkFolder("");
  ASSERT_NE(userRecId, 0);
  ASSERT_NE(companyRecId, 0);

  std::ofstream(m_scripts.File("TovaloAdmin.1.script")) << "boxes default\nserve\n";
  const pid_t admin = Spawn({TOVALO_ADMIN}, m_work.File("admin.out"));
  ASSERT_GT(admin, 0);
  const auto adminLog = [this] { return Read("TovaloAdmin.log"); };
  const auto waitFor = [&adminLog](const std::string& text) {
    for (int i = 0; i < 600 && !Has(adminLog(), text); ++i) usleep(50000);
    return Has(adminLog(), text);
  };
  const auto stopAdmin = [admin] {
    kill(admin, SIGTERM);
    int status = -1;
    waitpid(admin, &status, 0);
    return status;
  };
  if (!waitFor("AutoStarted server on app startup.")) {
    stopAdmin();
    FAIL() << adminLog() << Read("admin.out");
  }
  tovalo::testing::DeviceTestClient anna(m_device.Path(), "Anna");
  const tovalo::testing::DeviceLogonReport first = LogonWhenFree(anna);
  EXPECT_TRUE(first.Completed()) << first.error;
  // Without another program in between, a logon reloads nothing.
  const size_t quiet = adminLog().size();
  EXPECT_TRUE(LogonWhenFree(anna).Completed());
  EXPECT_FALSE(Has(adminLog().substr(quiet), "Another program has used the databases"))
      << adminLog().substr(quiet);

  FirstHotSync();
  const std::string update = "Screen Update request from Palm Conduit. company_rec_id " +
                             std::to_string(companyRecId) +
                             ", user_rec_id " + std::to_string(userRecId);
  EXPECT_TRUE(waitFor(update)) << adminLog();
  const size_t before = adminLog().size();
  const tovalo::testing::DeviceLogonReport next = LogonWhenFree(anna);
  EXPECT_TRUE(next.Completed()) << next.error;
  EXPECT_EQ(next.Last().serverMessage, "");
  for (int i = 0; i < 600 && !Has(adminLog().substr(before), "'Anna' - sync end"); ++i) {
    usleep(50000);
  }
  const int adminStatus = stopAdmin();
  EXPECT_TRUE(WIFEXITED(adminStatus) && WEXITSTATUS(adminStatus) == 0) << adminStatus;

  // The logon's hold reloaded the databases before its steps wrote anything.
  const std::string logon = adminLog().substr(before);
  const size_t reloaded = logon.find("Another program has used the databases: reloading them.");
  const size_t steps = logon.find("'Anna' - ");
  EXPECT_NE(reloaded, std::string::npos) << logon;
  EXPECT_LT(reloaded, steps) << logon;
  EXPECT_FALSE(Has(logon, "could not be reloaded")) << logon;
  EXPECT_TRUE(Has(adminLog(), "Application end"));
  ExpectSoundDatabases();
}

// The coordination exchange with the sync server. A request lost on its way to the server: the
// next HotSync sends the state alone, the server asks for the upload again, and the kept file
// goes with the resend. An answer lost on its way back: the next HotSync sends the state alone
// and the server answers with what it stored, without the upload. Each time the device's work
// reaches the company once and the Palm merges the answer.
TEST_F(HotSyncRun, AnInterruptedTransferIsCoordinatedWithTheServerOnTheNextHotSync) {
  FirstHotSync();
  PalmWork("Resend Shop", "RESEND-1");
  StartServer();
  {
    // The request lost on its way to the server.
    tovalo::testing::LoopbackPeer lost("", 1000);
    SetConduitPort(lost.Port());
    const Outcome cut = HotSync(kUser);
    EXPECT_TRUE(Has(cut.output, "HotSync log:\n  Other side disconnected.")) << cut.output;
    EXPECT_GT(lost.Received(), 0);
  }
  EXPECT_FALSE(Has(Read("tovalo_sync_host.log"), "'Ann Palm'")) << Read("tovalo_sync_host.log");
  EXPECT_EQ(CompanyInvoices("RESEND-1"), 0u);
  SetConduitPort(m_port);
  std::remove(m_work.File("TovaloPalmConduit.log").c_str());
  Outcome next = HotSync(kUser);
  EXPECT_TRUE(Has(next.output, "Run 1: OpenConduit answered 0\nHotSync log:\n")) << next.output;
  std::string log = ConduitLog();
  EXPECT_TRUE(Has(log, "Sending state to server for coordination.")) << log;
  EXPECT_TRUE(Has(log, "Server responds that did not get")) << log;
  EXPECT_TRUE(Has(log, "Resending '")) << log;
  EXPECT_TRUE(Has(log, "UsrToPda data are on the device for Tovalo to merge.")) << log;
  EXPECT_EQ(CompanyInvoices("RESEND-1"), 1u);
  ASSERT_EQ(App({"run"}).status, 0);
  EXPECT_EQ(OnPalm("RefNumber=RESEND-1"), 1u);

  // The answer held back from the conduit once the request is in, until the server has
  // finished; then the connection closed.
  std::ofstream(m_work.File("work.txt")) << "invoice ANSWER-1 / Resend Shop\n"
                                            "line 1 350 Grinder / Grinder\n";
  ASSERT_EQ(App({"work", m_work.File("work.txt")}).status, 0);
  {
    const auto serverLines = [this](const std::string& line) {
      return Occurrences(Read("tovalo_sync_host.log"), line);
    };
    const std::string request = "Pda name is 'Ann Palm'";
    const std::string answer = "'Ann Palm' - sending response to client.";
    const size_t requests = serverLines(request);
    const size_t answers = serverLines(answer);
    tovalo::testing::TcpForwarder forwarder(m_port);
    SetConduitPort(forwarder.Port());
    Outcome cut;
    std::thread host([&] { cut = HotSync(kUser); });
    for (int i = 0; i < 12000 && serverLines(request) == requests; ++i) usleep(10000);
    forwarder.HoldResponses();
    for (int i = 0; i < 1200 && serverLines(answer) == answers; ++i) usleep(100000);
    EXPECT_TRUE(forwarder.WaitHeld(60000));
    forwarder.CloseClient();
    host.join();
    EXPECT_TRUE(Has(cut.output, "HotSync log:\n  Other side disconnected.")) << cut.output;
  }
  EXPECT_EQ(CompanyInvoices("ANSWER-1"), 1u) << "the server applied the upload";
  SetConduitPort(m_port);
  std::remove(m_work.File("TovaloPalmConduit.log").c_str());
  next = HotSync(kUser);
  EXPECT_TRUE(Has(next.output, "Run 1: OpenConduit answered 0\nHotSync log:\n")) << next.output;
  log = ConduitLog();
  EXPECT_TRUE(Has(log, "Sending state to server for coordination.")) << log;
  EXPECT_FALSE(Has(log, "Resending '")) << log;
  EXPECT_TRUE(Has(log, "UsrToPda data are on the device for Tovalo to merge.")) << log;
  EXPECT_EQ(CompanyInvoices("ANSWER-1"), 1u);
  ASSERT_EQ(App({"run"}).status, 0);
  EXPECT_EQ(OnPalm("RefNumber=ANSWER-1"), 1u);
  EXPECT_EQ(OnPalm("RefNumber=RESEND-1"), 1u);
  ExpectSoundStore();
}

}  // namespace
