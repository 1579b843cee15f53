// The Company page's "Db Check..." in the running program: with a check that reports what a test
// sets (no errors, errors with a sound or a damaged administration database, a check that could
// not finish) and what it saw of the lock, the rebuild's deletions and batches, the damaged
// administration database deleted and created again (or kept while in use), the refusal while
// the databases are busy or the rebuild's batches wait their turn, and end-to-end runs of the
// real validator on a user database with a damaged entry and a server database with flipped
// bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Admin/AP_AdminMainWnd.h"
#include "Admin/AP_CompanyPage.h"
#include "Admin/AP_UserPage.h"
#include "Admin/tests/BatchTesting.h"
#include "datamodel/DbLock.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_error.h"
#include "platform/palm/plat_instaide.h"
#include "platform/rapi/plat_ceutil.h"
#include "platform/win/plat_msgbox.h"
#include "sync/DbWorkGuard.h"
#include "testing/LogCapture.h"
#include "testing/MessageBoxScript.h"
#include "testing/MrxReader.h"
#include "testing/sync/SyncDbBuilders.h"

namespace {

namespace fs = std::filesystem;
using admin_testing::BatchTest;
using admin_testing::Logged;
using admin_testing::Seen;
using tovalo::testing::LogCapture;
using tovalo::testing::MessageBoxScript;
using tovalo::testing::TempFolder;

const char* const kValidation = "Database Validation Routine";
const char* const kResult = "Database Check Result";

class DbCheckTest : public BatchTest {
 protected:
  DbCheckTest() {
    plat::SetPalmInstallAideLoader(plat::FakePalmInstallAide({}, plat::kErrorModNotFound));
    plat::SetActiveSyncServiceUtilLoader(
        plat::FakeActiveSyncServiceUtil({}, plat::kErrorModNotFound));
  }
  ~DbCheckTest() override {
    AP_SetDbCheckRunner(nullptr);
    plat::SetPalmInstallAideLoader(nullptr);
    plat::SetActiveSyncServiceUtilLoader(nullptr);
  }

  // The check reports this; it records what it saw of the lock and the hold.
  void FakeCheck(AP_DbCheckResult result, const char* failure = nullptr) {
    AP_SetDbCheckRunner([this, result, failure](NX_Status& status) {
      m_seenDbLock = Get("DbLock");
      m_seenOwner = AP_AdminApp::Instance()->DbLockOwner().c_str();
      m_seenHolds = DbLock().HoldCount();
      m_seenGuard = ProcessDbWorkGuard().Holder().c_str();
      if (failure) status.SetDescription(failure);
      return result;
    });
  }
  AP_CompanyPage& Page() {
    return *static_cast<AP_CompanyPage*>(AP_AdminApp::MainWindow()->Tabs().PageAt(0));
  }
  void ShowPage() {
    AP_AdminApp::MainWindow()->Tabs().SelectPage(AP_kStatusPageIndex);
    AP_AdminApp::MainWindow()->Tabs().SelectPage(0);
  }
  // The check's question, answered OK.
  static MessageBoxScript& Proceed(MessageBoxScript& boxes) {
    return boxes.Expect(kValidation, plat::IDOK);
  }
  void Check() { m_driver.Tap(AP_IDC_COMPANY_DB_CHECK); }
  std::string File(const std::string& name, const std::string& content = "data") {
    std::ofstream(m_work.File(name)) << content;
    return m_work.File(name);
  }
  void ExpectAllGiven() {
    EXPECT_EQ(Get("DbLock"), "None");
    EXPECT_EQ(DbLock().HoldCount(), 0);
    EXPECT_TRUE(ProcessDbWorkGuard().Holder().IsEmpty());
  }
  // The companies of the batch steps in order, each run once.
  std::vector<int32_t> BatchCompanies() {
    std::vector<int32_t> companies;
    for (const admin_testing::StepCall& call : Calls()) {
      if (companies.empty() || companies.back() != call.company) companies.push_back(call.company);
    }
    return companies;
  }

  std::string m_seenDbLock;
  std::string m_seenOwner;
  int32_t m_seenHolds = 0;
  std::string m_seenGuard;
};

TEST_F(DbCheckTest, NoErrorsDeletesNothingAndGivesEverythingBack) {
  const std::string server = File("Acme.mrx");
  m_admin.AddCompany("Acme", server, 2);
  FakeCheck({true, 0, false});
  LogCapture log;
  Seen seen;
  Run(&seen, [&] {
    ShowPage();
    MessageBoxScript boxes;
    boxes.Expect(kValidation,
                 "The database validation routine will perform an integrity check\nof all "
                 "databases including TovaloAdmin.mrx, Company(s).mrx and\nCompany_User(s).mrx\n\n"
                 "The routine takes a few minutes to complete and presents a\nmessage box "
                 "detailing the result of the check.\n\nThe following report file will also be "
                 "created:\n    " +
                     m_work.File("TovaloDbCheckReport.txt") +
                     "\n\nShould errors be detected a course of action to fix may\nalso be "
                     "presented.\n\nClick Ok     to proceed with the check.\nClick Cancel to "
                     "cancel this action.",
                 plat::IDOK)
        .Expect("Databases Ok", "No errors were detected.", plat::IDOK);
    m_driver.Tap(AP_IDC_COMPANY_DB_CHECK);
  });
  EXPECT_EQ(m_seenDbLock, "TovaloDbValidator");
  EXPECT_EQ(m_seenOwner, "TovaloDbValidator");
  EXPECT_GE(m_seenHolds, 1);
  EXPECT_EQ(m_seenGuard, "Tovalo Admin DbCheck");
  ExpectAllGiven();
  EXPECT_TRUE(fs::exists(server));
  EXPECT_TRUE(Logged(log, "DbCheck run started."));
  EXPECT_TRUE(Logged(log, "DbCheck run completed - no errors detected."));
}

TEST_F(DbCheckTest, ErrorsWithASoundAdminDatabaseDeleteTheDataAndRebuildEachCompanyInTurn) {
  const int32_t acme = AddCompany("Acme");
  const int32_t bolt = AddCompany("Bolt");
  File("Acme.mrx");
  File("Bolt.mrx");
  AddUser(10, "Anna", acme);
  AddUser(11, "Bert", bolt);
  const std::string anna = File("Anna.mrx");
  const std::string annaSync = File("Anna.snc");
  const std::string bert = File("Bert.mrx");
  m_admin.Add(500, {{506, std::to_string(acme)}});
  m_admin.Add(500, {{506, std::to_string(bolt)}});
  FakeCheck({true, 3, false});
  LogCapture log;
  Seen seen;
  Run(&seen, [&] {
    ShowPage();
    {
      MessageBoxScript boxes;
      Proceed(boxes).Expect(kResult, plat::IDCANCEL);
      Check();
      EXPECT_NE(boxes.Calls().back().text.find("3 errors were detected."), std::string::npos);
    }
    EXPECT_TRUE(fs::exists(anna)) << "Cancel deletes nothing";
    EXPECT_TRUE(Logged(log, "User decides not to rebuild databases."));
    {
      MessageBoxScript boxes;
      Proceed(boxes).Expect(kResult, plat::IDOK);
      Check();
    }
    ExpectAllGiven();
    for (const std::string& file : {m_work.File("Acme.mrx"), m_work.File("Bolt.mrx"), anna,
                                    annaSync, bert}) {
      EXPECT_FALSE(fs::exists(file)) << file;
    }
    EXPECT_TRUE(m_admin.Rows(500).empty()) << "conflicts gone";
    EXPECT_EQ(AP_AdminApp::MainWindow()->Tabs().CurrentIndex(), AP_kStatusPageIndex);
    // Queued while the check held the databases; the ticks run them one after another.
    EXPECT_EQ(App().PendingBatchCount(), 2);
    for (int32_t i = 0; i < 10 && (App().PendingBatchCount() > 0 || App().StepThreadExists()); ++i) {
      Tick();
      TickUntilIdle();
    }
    EXPECT_EQ(App().PendingBatchCount(), 0);
  });
  EXPECT_EQ(BatchCompanies(), (std::vector<int32_t>{acme, bolt}));
  EXPECT_TRUE(Logged(log, "TovaloAdmin.mrx was ok - Starting batch builds."));
  EXPECT_TRUE(Logged(log, "Starting batch build for '" + m_work.File("Acme.mrx") + "'."));
  EXPECT_TRUE(Logged(log, "Removing file '" + annaSync + "'"));
  EXPECT_TRUE(Logged(log, "Removing Conflict records."));
}

TEST_F(DbCheckTest, ADamagedAdminDatabaseIsCreatedAgainOrKeptWhileInUse) {
  const int32_t acme = AddCompany("Acme");
  File("Acme.mrx");
  AddUser(10, "Anna", acme);
  const std::string anna = File("Anna.mrx");
  plat::SetActiveSyncServiceUtilLoader(plat::FakeActiveSyncServiceUtil({{1, true, "Cleo"}}));
  FakeCheck({true, 2, true});
  LogCapture log;
  Seen seen;
  Run(&seen, [&] {
    ShowPage();
    {
      // Held open elsewhere in the program: the file stays and the page comes back.
      NX_Status status;
      NX_Ptr<NX_Recordset> held = AP_AdminApp::Instance()->QBCompanyRs(status);
      ASSERT_TRUE(held);
      MessageBoxScript boxes;
      Proceed(boxes).Expect(kResult, plat::IDOK).Expect("File In Use", plat::IDOK);
      Check();
    }
    EXPECT_TRUE(Logged(log, "TovaloAdmin.mrx has errors so no attempt to remove Conflict records."));
    EXPECT_FALSE(fs::exists(anna));
    EXPECT_EQ(m_admin.Rows(700).size(), 1u) << "the administration database stays";
    EXPECT_NE(Page().Companies(), nullptr) << "the page is initialised again";
    {
      MessageBoxScript boxes;
      Proceed(boxes).Expect(kResult, plat::IDOK).Expect("Cleanup Success", plat::IDOK);
      Check();
    }
    ExpectAllGiven();
  });
  EXPECT_TRUE(Logged(log, "Deleted file '" + m_work.File("TovaloAdmin.mrx") + "' ok."));
  EXPECT_TRUE(m_admin.Rows(700).empty()) << "created empty";
  const auto users = m_admin.Rows(300);
  ASSERT_EQ(users.size(), 1u) << "the device users discovered again";
  EXPECT_EQ(users[0].Text(305), "Cleo");
}

// A check that could not finish (a report that cannot be written, damage it cannot read past)
// still offers the rebuild, its reason before the question and 0 errors in it; when it stopped
// inside the administration database, that database goes too.
TEST_F(DbCheckTest, ACheckThatCouldNotFinishStillOffersTheRebuild) {
  const int32_t acme = AddCompany("Acme");
  const std::string server = File("Acme.mrx");
  const char* const failure = "Unable to create file 'TovaloDbCheckReport.txt'";
  const std::string question =
      std::string("The check could not finish: ") + failure +
      "\n\n0 errors were detected.\n\nReport file contains detailed description:\n   " +
      m_work.File("TovaloDbCheckReport.txt") + "\n\n";
  FakeCheck({false, 0, false}, failure);
  LogCapture log;
  Seen seen;
  Run(&seen, [&] {
    ShowPage();
    {
      MessageBoxScript boxes;
      Proceed(boxes)
          .Expect("DbCheck Failed", failure, plat::IDOK)
          .Expect(kResult, plat::IDCANCEL);
      Check();
      ASSERT_EQ(boxes.Calls().size(), 3u);
      EXPECT_EQ(boxes.Calls().back().text.rfind(question, 0), 0u) << boxes.Calls().back().text;
    }
    EXPECT_TRUE(fs::exists(server)) << "Cancel deletes nothing";
    ExpectAllGiven();
    {
      MessageBoxScript boxes;
      Proceed(boxes).Expect("DbCheck Failed", plat::IDOK).Expect(kResult, plat::IDOK);
      Check();
    }
    EXPECT_FALSE(fs::exists(server));
    EXPECT_EQ(m_admin.Rows(700).size(), 1u) << "the administration database stays";
    EXPECT_EQ(App().PendingBatchCount(), 1);
    Tick();
    TickUntilIdle();

    // Stopped inside the administration database: the rebuild deletes and makes it again.
    FakeCheck({false, 0, true}, failure);
    ShowPage();
    {
      MessageBoxScript boxes;
      Proceed(boxes)
          .Expect("DbCheck Failed", plat::IDOK)
          .Expect(kResult, plat::IDOK)
          .Expect("Cleanup Success", plat::IDOK);
      Check();
    }
    ExpectAllGiven();
  });
  EXPECT_EQ(BatchCompanies(), (std::vector<int32_t>{acme}));
  EXPECT_TRUE(Logged(log, std::string("DbCheck failed; will Reset() status for cleanup; ") + failure));
  EXPECT_TRUE(m_admin.Rows(700).empty());
}

// The check waits while anybody works on the databases, and also while the rebuild's batches
// wait their turn: run between them it would find the databases they are to make missing.
TEST_F(DbCheckTest, BusyDatabasesOrBatchesWaitingTheirTurnHoldTheCheckBack) {
  const int32_t acme = AddCompany("Acme");
  const int32_t bolt = AddCompany("Bolt");
  File("Acme.mrx");
  File("Bolt.mrx");
  FakeCheck({true, 2, false});
  Seen seen;
  Run(&seen, [&] {
    ShowPage();
    // Another program owns the databases: asked to retry; Cancel ends.
    Set({{"DbLock", "TovaloSync"}});
    {
      MessageBoxScript boxes;
      boxes.Expect("Databases In Use",
                   "Process TovaloSync is seems to be accessing the databases.\n\n\nClick OK to "
                   "retry.",
                   plat::IDCANCEL);
      m_driver.Tap(AP_IDC_COMPANY_DB_CHECK);
    }
    EXPECT_TRUE(m_seenDbLock.empty()) << "the check did not run";
    Set({{"DbLock", "None"}});
    // The batch engine works: refused the same way.
    ASSERT_TRUE(ProcessDbWorkGuard().TryAcquire(AP_kSyncServerProcess));
    {
      MessageBoxScript boxes;
      boxes.Expect("Databases In Use", plat::IDCANCEL);
      m_driver.Tap(AP_IDC_COMPANY_DB_CHECK);
    }
    ProcessDbWorkGuard().Release();
    EXPECT_TRUE(m_seenDbLock.empty());

    // A rebuild: its first batch runs, the second waits its turn.
    {
      MessageBoxScript boxes;
      Proceed(boxes).Expect(kResult, plat::IDOK);
      Check();
    }
    EXPECT_EQ(App().PendingBatchCount(), 2);
    Tick();
    TickUntilIdle();
    ASSERT_EQ(App().PendingBatchCount(), 1);
    m_seenDbLock.clear();
    ShowPage();
    {
      MessageBoxScript boxes;
      boxes.Expect("Databases In Use",
                   std::string("Process ") + AP_kBatchProcess +
                       " is seems to be accessing the databases.\n\n\nClick OK to retry.",
                   plat::IDCANCEL);
      Check();
    }
    EXPECT_TRUE(m_seenDbLock.empty()) << "the check did not run between the batches";
    // A company's settings wait too.
    {
      MessageBoxScript boxes;
      boxes.Expect("Tovalo Admin Msg", plat::IDOK);
      Page().SetDataChanged(true);
      m_driver.Tap(AP_IDC_COMPANY_APPLY);
      ASSERT_EQ(boxes.Calls().size(), 1u);
      EXPECT_NE(boxes.Calls().back().text.find("A Sync or Batch update is currently being performed."),
                std::string::npos);
    }
    Tick();
    TickUntilIdle();
    EXPECT_EQ(App().PendingBatchCount(), 0);
  });
  EXPECT_EQ(BatchCompanies(), (std::vector<int32_t>{acme, bolt}));
}

}  // namespace

namespace {

// The real validator on an installation whose user database has two payment entries naming one
// slot: the count reaches the question, and the rebuild deletes the databases and rebuilds.
TEST_F(DbCheckTest, TheValidatorFindsADamagedUserDatabaseAndTheRebuildFollows) {
  const int32_t acme = AddCompany("Acme");
  const std::string server = m_work.File("Acme.mrx");
  tovalo::testing::SyncTestDb(SvrSchema, NX_Path(server.c_str())).Add(1700, {{1701, std::to_string(acme)}});
  AddUser(10, "Anna", acme);
  const std::string anna = m_work.File("Anna.mrx");
  const tovalo::testing::SyncTestDb user(UsrSchema, NX_Path(anna.c_str()));
  user.Add(8900, {{8901, "11"}});
  user.Add(8900, {{8901, "12"}});
  tovalo::testing::MrxFile file;
  std::string error;
  ASSERT_TRUE(tovalo::testing::ReadMrx(anna, file, error)) << error;
  const tovalo::testing::MrxTable* table = file.Table(UsrSchema.FindTableById(8900)->GetName());
  ASSERT_NE(table, nullptr);
  std::vector<tovalo::testing::MrxPair> pairs = table->coll.pairs;
  ASSERT_GE(pairs.size(), 2u);
  pairs[pairs.size() - 1].first = pairs[pairs.size() - 2].first;
  tovalo::testing::RewriteMrxList(anna, table->coll, pairs);

  LogCapture log;
  Seen seen;
  Run(&seen, [&] {
    ShowPage();
    {
      MessageBoxScript boxes;
      Proceed(boxes).Expect(kResult, plat::IDOK);
      Check();
      const std::string text = boxes.Calls().back().text;
      EXPECT_EQ(text.find(" errors were detected."), text.find_first_not_of("0123456789"));
      EXPECT_GT(std::stoi(text), 0) << text;
    }
    ExpectAllGiven();
    EXPECT_FALSE(fs::exists(anna));
    EXPECT_FALSE(fs::exists(server));
    EXPECT_EQ(App().PendingBatchCount(), 1);
    Tick();
    TickUntilIdle();
  });
  EXPECT_EQ(BatchCompanies(), (std::vector<int32_t>{acme}));
  EXPECT_NE(TempFolder::ReadFile(m_work.File("TovaloDbCheckReport.txt")).find("**Error**"),
            std::string::npos);
}

// The real validator on a server database with bytes flipped at a third and at two thirds of
// the file, the commonest damage: the check cannot finish, and the rebuild it still offers
// deletes the damaged database and rebuilds the company; the administration database stays.
TEST_F(DbCheckTest, FlippedBytesInAServerDatabaseStillGetTheRebuild) {
  const int32_t acme = AddCompany("Acme");
  const std::string server = m_work.File("Acme.mrx");
  {
    const tovalo::testing::SyncTestDb db(SvrSchema, NX_Path(server.c_str()));
    for (int32_t i = 0; i < 40; ++i) {
      db.Add(1900, {{1909, "Customer " + std::to_string(i)}, {1923, "Dayton"}});
    }
  }
  std::string bytes = TempFolder::ReadFile(server);
  ASSERT_GT(bytes.size(), 300u);
  for (size_t at : {bytes.size() / 3, bytes.size() * 2 / 3}) {
    for (size_t i = at; i < at + 4; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  }
  std::ofstream(server, std::ios::binary | std::ios::trunc) << bytes;

  Seen seen;
  Run(&seen, [&] {
    ShowPage();
    {
      MessageBoxScript boxes;
      Proceed(boxes).Expect("DbCheck Failed", plat::IDOK).Expect(kResult, plat::IDOK);
      Check();
      ASSERT_EQ(boxes.Calls().size(), 3u);
      const std::string text = boxes.Calls().back().text;
      EXPECT_EQ(text.rfind("The check could not finish: ", 0), 0u) << text;
      EXPECT_NE(text.find("\n\n0 errors were detected."), std::string::npos) << text;
    }
    ExpectAllGiven();
    EXPECT_FALSE(fs::exists(server));
    EXPECT_EQ(m_admin.Rows(700).size(), 1u);
    EXPECT_EQ(App().PendingBatchCount(), 1);
    Tick();
    TickUntilIdle();
  });
  EXPECT_EQ(BatchCompanies(), (std::vector<int32_t>{acme}));
}

}  // namespace
