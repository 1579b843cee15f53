// The Conflicts page: each resolution (PDA Wins, QB Wins, Acknowledge) of conflicts of steps 2, 4
// and 6 as one table over real databases; conflicts the real steps 2, 4 (the transfer apply) and 6
// (against the simulated company) record, settled on the page and converging at the next run (step
// 2 or 6 again, step 5 after step 4, the next file for the device); a step-4 conflict from a
// device's logon over loopback settled with PDA Wins and carried into the company by the next
// logon's round trip; the buttons by the versions a row holds, the navigation and where Acknowledge
// leaves the page, failures that keep the row (a company or user gone), refusals while other work
// holds the databases, and what the Summary and Detail tabs show. The step names, the hidden fields
// and the grid are checked without windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Admin/AP_ConflictsPage.h"
#include "Admin/tests/BatchTesting.h"
#include "datamodel/AP_RegistrySettings.h"
#include "datamodel/Schemas.h"
#include "datamodel/SyncFields.h"
#include "platform/qb/plat_qb_sim.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_window.h"
#include "sync/DbWorkGuard.h"
#include "sync/PdaToUsrTfr.h"
#include "sync/SvrToUsr.h"
#include "sync/SyncStep.h"
#include "sync/TfrSink.h"
#include "sync/UsrToPdaTfr.h"
#include "sync/UsrToSvr.h"
#include "testing/TxnHarness.h"
#include "testing/sync/DeviceTestClient.h"
#include "testing/sync/TfrFileTesting.h"

namespace {

using admin_testing::BatchTest;
using admin_testing::Seen;
using admin_testing::ListCell;
using admin_testing::ListRows;
using tovalo::testing::EncodedRecordOf;
using tovalo::testing::FieldTexts;
using tovalo::testing::SyncTestDb;
using tovalo::testing::UserDbBuilder;
using tovalo::testing::kUserReceivesEverything;

// These are table ids, and a field's id is counted up from its table's. For a customer, 1901 is
// the record's own id, 1903 the server record a user copy is linked to, 1904 the sync flags, 1905
// the ListID, 1908 the EditSequence, 1909 the name and 1934 the phone, which most checks read to
// tell whose version stands.
constexpr int32_t kCustomer = 1900;
constexpr int32_t kItem = 2900;
constexpr int32_t kPayment = 8900;
// The same customer has different ids in the two databases, so code that used one database's id in
// the other would miss the record. The user copy finds its server record through field 1903, which
// holds 7.
constexpr int32_t kSvrRecId = 7;
constexpr int32_t kUsrRecId = 3;

// The versions of a conflict as the steps store them (encoded records; empty: absent).
struct Blobs {
  // The order matters, since the tests fill this struct by position: QuickBooks' version, the
  // server's, the user's, the device's. Step 6 stores the first two, step 2 the middle two and
  // step 4 the last two.
  std::string hst;
  std::string svr;
  std::string usr;
  std::string pda;
};

// The spans point into the strings of blobs and copy nothing, so blobs must outlive the returned
// value. An empty string becomes a span of size 0, which stands for an absent version.
AP_ConflictVersions VersionsOf(const Blobs& blobs) {
  const auto span = [](const std::string& bytes) {
    return AP_ConflictBytes{reinterpret_cast<const uint8_t*>(bytes.data()),
                            static_cast<int32_t>(bytes.size())};
  };
  return {span(blobs.hst), span(blobs.svr), span(blobs.usr), span(blobs.pda)};
}

// Fixture with a server and a user database as real files in the test's work folder. Tests write
// records to them directly, let the page or a step act on them, and read the result back.
class ConflictsPageTest : public BatchTest {
 protected:
  // The file names must be the ones AddCompanyAndUser registers in the admin database. The page
  // finds a conflict's databases through its company and user, so other names would make it act on
  // files the tests never look at.
  ConflictsPageTest()
      : m_svr(SvrSchema, NX_Path(m_work.File("Acme.mrx").c_str())),
        m_usr(NX_Path(m_work.File("Ann.mrx").c_str())) {}

  // The cast is unchecked and needs the main window to exist, so the tests call this inside the
  // callback they give to Run. It also relies on AP_kConflictsPageIndex being the index of the
  // Conflicts page.
  static AP_ConflictsPage& Page() {
    return *static_cast<AP_ConflictsPage*>(
        AP_AdminApp::MainWindow()->Tabs().PageAt(AP_kConflictsPageIndex));
  }
  // Selects the Conflicts tab afresh (its record sets are opened again).
  static void ShowConflicts() {
    // Going by way of the Status page makes the second selection a real change of page even when
    // Conflicts is already showing. Tests call this after adding conflict rows behind the page's
    // back.
    NX_TabCtrl& tabs = AP_AdminApp::MainWindow()->Tabs();
    tabs.SelectPage(AP_kStatusPageIndex);
    tabs.SelectPage(AP_kConflictsPageIndex);
  }
  bool Enabled(int32_t id) { return plat::IsWindowEnabled(m_driver.FindControl(id)); }
  std::string Text(int32_t id) { return plat::GetWindowTextString(m_driver.FindControl(id)); }

  // Registers the two database files and keeps the ids given to the company and user. Both ids are
  // 0 until this has run, so it must come before adding conflicts or running a step.
  void AddCompanyAndUser() {
    m_company = m_admin.AddCompany("Acme", m_work.File("Acme.mrx"), 0, 4);
    m_user = m_admin.AddUser("Ann", m_work.File("Ann.mrx"), m_company);
  }
  // The server's and the user's copy of one customer, as both stand before a conflict.
  void WriteRecords(int32_t svrFlags, const std::string& svrEditSequence, int32_t usrFlags) {
    // The phones differ (555-1000 on the server, 555-2000 for the user), so a later check can tell
    // which copy was written. The user's EditSequence is fixed at 100; passing 101 for the server
    // makes the user's copy the older one, as step 2 needs.
    const FieldTexts server = {{1901, std::to_string(kSvrRecId)},
                               {1904, std::to_string(svrFlags)},
                               {1905, "80000001-1"},
                               {1908, svrEditSequence},
                               {1909, "Smith"},
                               {1934, "555-1000"}};
    const FieldTexts user = {{1901, std::to_string(kUsrRecId)}, {1903, std::to_string(kSvrRecId)},
                             {1904, std::to_string(usrFlags)},  {1908, "100"},
                             {1909, "Smith"},                   {1934, "555-2000"}};
    // Both records are written together, so the server's row answers for the user's too. Later
    // calls put back each field listed above, which lets a loop of cases start from the same state
    // whatever the previous case changed.
    if (m_svr.Row(kCustomer, kSvrRecId).Exists()) {
      m_svr.Set(kCustomer, kSvrRecId, server);
      m_usr.Set(kCustomer, kUsrRecId, user);
    } else {
      m_svr.Add(kCustomer, server);
      m_usr.Add(kCustomer, user);
    }
  }
  // Writes a conflict row as a step would. A step-6 conflict belongs to a company and not to one
  // user, so its callers pass 0 for user. Field 501, which the tests later read to tell conflicts
  // apart, is not set here.
  int32_t AddConflict(int32_t step, int32_t tableId, const Blobs& blobs, int32_t company,
                      int32_t user, const std::string& desc = "a conflict") {
    FieldTexts values = {{502, "1700000000"},
                         {503, desc},
                         {504, std::to_string(step)},
                         {505, std::to_string(tableId)},
                         {506, std::to_string(company)},
                         {507, std::to_string(user)}};
    const std::pair<int32_t, const std::string*> versions[] = {
        {508, &blobs.hst}, {509, &blobs.svr}, {510, &blobs.usr}, {511, &blobs.pda}};
    for (const auto& [field, bytes] : versions) {
      // An absent version is left out of the row instead of being stored as empty text. The page
      // decides by the versions present which buttons to enable.
      if (!bytes->empty()) values.emplace_back(field, *bytes);
    }
    return m_admin.Add(500, values);
  }
  // The versions each step stores for the customer.
  static Blobs Step6() {
    // QuickBooks' version has moved on to EditSequence 205 while the server's still has 100 and
    // carries 32, the device's change flag. PDA Wins is expected to bring the 205 into the server
    // record, so the two numbers must differ.
    return {EncodedRecordOf(SvrSchema, kCustomer,
                            {{1901, "7"}, {1908, "205"}, {1909, "Smith"}, {1934, "555-3000"}}),
            EncodedRecordOf(SvrSchema, kCustomer,
                            {{1901, "7"}, {1904, "32"}, {1908, "100"}, {1909, "Smith"},
                             {1934, "555-1000"}}),
            "", ""};
  }
  static Blobs Step4() {
    // Both versions have record id 3, as the device and the user database share ids. The device's
    // record has no 1903 and no EditSequence, so PDA Wins must keep the user record's 7 and 100
    // instead of blanking them.
    return {"", "",
            EncodedRecordOf(UsrSchema, kCustomer,
                            {{1901, "3"}, {1903, "7"}, {1904, "2"}, {1908, "100"},
                             {1909, "Smith"}, {1934, "555-2000"}}),
            EncodedRecordOf(PdaSchema, kCustomer,
                            {{1901, "3"}, {1904, "32"}, {1909, "Smith"}, {1934, "555-4000"}})};
  }
  static Blobs Step2() {
    // The server's EditSequence 101 is ahead of the user's 100, and the user's copy carries the
    // device's change flag 32: both sides changed since they last agreed. The values match what
    // WriteRecords puts into the databases for step 2.
    return {"",
            EncodedRecordOf(SvrSchema, kCustomer,
                            {{1901, "7"}, {1908, "101"}, {1909, "Smith"}, {1934, "555-1000"}}),
            EncodedRecordOf(UsrSchema, kCustomer,
                            {{1901, "3"}, {1903, "7"}, {1904, "32"}, {1908, "100"},
                             {1909, "Smith"}, {1934, "555-2000"}}),
            ""};
  }
  size_t ConflictRows() { return m_admin.Rows(500).size(); }
  // Step 2 for the user under manual resolution, as the step threads run it.
  void RunStep2() {
    SyncStepParams params;
    params.admPath = m_admin.Path();
    params.svrPath = m_svr.Path();
    params.usrPath = m_usr.Path();
    // Manual resolution makes the step record a conflict for the page to settle. Under an
    // automatic choice there would be no row for these tests to work on.
    params.syncResolution = CF_MANUAL;
    params.userRecId = m_user;
    params.companyRecId = m_company;
    NX_Status status;
    RunSvrToUsr(status, params);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  }

  SyncTestDb m_svr;
  UserDbBuilder m_usr;
  int32_t m_company = 0;
  int32_t m_user = 0;
};

// ---- without windows ----

TEST(ConflictViewTest, StepNamesAndHiddenFields) {
  // Steps run from 1 to 6; the values on either side of that range, and a negative one, must give
  // a name as well, since the number comes from a stored row.
  const std::pair<int32_t, const char*> names[] = {{-1, "Unknown"}, {0, "Unknown"}, {1, "Step 1"},
                                                   {2, "Step 2"},   {3, "Step 3"},   {4, "Step 4"},
                                                   {5, "Step 5"},   {6, "Step 6"},   {7, "Unknown"}};
  for (const auto& [step, name] : names) EXPECT_EQ(AP_ConflictsPage::StepName(step), name) << step;

  struct Shown {
    int32_t table;
    int32_t field;
    bool shown;
  };
  // Hiding goes by table and field together. The last entry shows it: field 1901 is hidden in
  // table 1900 but shown when the table is 1901. Likewise 2901 is shown although 1901, at the same
  // offset in its own table, is hidden.
  const Shown cases[] = {
      {1700, 1700, false}, {1700, 1705, false}, {1700, 1706, true},  {1700, 1708, false},
      {1900, 1901, false}, {1900, 1908, false}, {1900, 1909, true},  {1900, 1910, true},
      {1900, 1911, false}, {1900, 1934, true},  {1900, 1942, false}, {1900, 1947, false},
      {1900, 1948, true},  {1900, 1966, true},  {1900, 1970, false}, {1900, 1971, true},
      {6900, 6908, false}, {6900, 6909, true},  {6900, 6938, false}, {6900, 6947, false},
      {8100, 8111, false}, {8100, 8112, true},  {8100, 8146, true},  {8100, 8166, false},
      {8100, 8167, true},  {2900, 2901, true},  {2900, 2904, true},  {1901, 1901, true}};
  for (const Shown& c : cases) {
    EXPECT_EQ(AP_ConflictsPage::IsConflictFieldShown(c.table, c.field), c.shown)
        << c.table << "/" << c.field;
  }
}

class ConflictGridTest : public ::testing::Test {
 protected:
  // The schemas are globals that EncodedRecordOf and the grid both read, so they must be built
  // before the first test of this suite encodes a record.
  static void SetUpTestSuite() { BuildSchemas(); }
  // Returns the row of a field by its name, or -1 when the grid leaves the field out. The same
  // index is good for the cells of each column, because cells run parallel to fieldNames.
  static int32_t RowOf(const AP_ConflictGrid& grid, const char* name) {
    for (size_t i = 0; i < grid.fieldNames.size(); ++i) {
      if (grid.fieldNames[i] == name) return static_cast<int32_t>(i);
    }
    return -1;
  }
};

// The user's and the device's schemas need not list the same fields in the same places. Matching
// by position could put a value beside the wrong name, so the test looks both names up in one
// shared row.
TEST_F(ConflictGridTest, EachVersionStandsInTheRowOfItsOwnField) {
  Blobs blobs;
  blobs.usr = EncodedRecordOf(UsrSchema, kItem, {{2901, "4"}, {2910, "Widget (user)"}});
  blobs.pda = EncodedRecordOf(PdaSchema, kItem, {{2901, "4"}, {2910, "Widget (device)"}});
  const AP_ConflictGrid grid = AP_BuildConflictGrid(kItem, 4, VersionsOf(blobs));
  ASSERT_EQ(grid.columns.size(), 2u);
  // Titles are compared exactly, letter case included: step 4 is expected to say Quickbooks, steps
  // 2 and 6 QuickBooks.
  EXPECT_EQ(grid.columns[0].title, "Quickbooks (User db)");
  EXPECT_EQ(grid.columns[1].title, "Pda");
  const int32_t name = RowOf(grid, "Name");
  ASSERT_GE(name, 0);
  EXPECT_EQ(grid.columns[0].cells[name], "Widget (user)");
  EXPECT_EQ(grid.columns[1].cells[name], "Widget (device)");
  // A field the device's table lacks leaves its cell empty.
  const int32_t svrRecId = RowOf(grid, "Svr_RecId");
  // The check is conditional because the grid may hide this field, in which case RowOf gives -1
  // and there is no cell to look at.
  if (svrRecId >= 0) {
    EXPECT_EQ(grid.columns[1].cells[svrRecId], "");
  }
  EXPECT_TRUE(grid.resolvable);
}

TEST_F(ConflictGridTest, TitlesByStepHiddenFieldsAndVersionsThatDoNotDecode) {
  // Just the name is given, yet the Phone row is expected below. Rows come from the table's fields
  // and not from the values a record happens to hold.
  const Blobs step6 = {EncodedRecordOf(SvrSchema, kCustomer, {{1909, "A"}}),
                       EncodedRecordOf(SvrSchema, kCustomer, {{1909, "B"}}), "", ""};
  AP_ConflictGrid grid = AP_BuildConflictGrid(kCustomer, 6, VersionsOf(step6));
  ASSERT_EQ(grid.columns.size(), 2u);
  EXPECT_EQ(grid.columns[0].title, "QuickBooks");
  EXPECT_EQ(grid.columns[1].title, "Pda (Server db)");
  // These fields serve the synchronization and say nothing to the person choosing a version, so
  // they have no row. The Phone check beside them guards against a grid that is simply empty.
  EXPECT_EQ(RowOf(grid, "EditSequence"), -1);
  EXPECT_EQ(RowOf(grid, "ListID"), -1);
  EXPECT_EQ(RowOf(grid, "RecId"), -1);
  EXPECT_GE(RowOf(grid, "Phone"), 0);

  Blobs step2;
  step2.svr = EncodedRecordOf(SvrSchema, kCustomer, {{1909, "Server"}});
  // Bytes that are no encoded record must not cost the other version its display. The column keeps
  // its title and its cells stay blank, while the server's column still shows its name.
  step2.usr = "\x01\x02\x03 not a record";
  grid = AP_BuildConflictGrid(kCustomer, 2, VersionsOf(step2));
  ASSERT_EQ(grid.columns.size(), 2u);
  EXPECT_EQ(grid.columns[0].title, "QuickBooks (Server db)");
  EXPECT_EQ(grid.columns[1].title, "Pda (User db)");
  EXPECT_EQ(grid.columns[0].cells[RowOf(grid, "Name")], "Server");
  for (const NX_String& cell : grid.columns[1].cells) EXPECT_EQ(cell, "");

  // A table the device schema lacks: shown, but not resolvable.
  Blobs unknown;
  // The user's bytes decode as a customer, but table 123456 is in none of the schemas, so there
  // are no fields to lay out and the grid ends up with no rows.
  unknown.usr = EncodedRecordOf(UsrSchema, kCustomer, {});
  unknown.pda = "xx";
  EXPECT_FALSE(AP_BuildConflictGrid(123456, 4, VersionsOf(unknown)).resolvable);
  EXPECT_TRUE(AP_BuildConflictGrid(123456, 4, VersionsOf(unknown)).fieldIds.empty());
}

// Twelve of the sixteen digits become asterisks and the last four stay, so 4111111111111111 is
// shown as ************1111. Both versions must be masked, and an ordinary text field such as the
// memo must come through unchanged.
TEST_F(ConflictGridTest, CardNumbersAreMasked) {
  Blobs blobs;
  blobs.hst = EncodedRecordOf(SvrSchema, kPayment, {{8917, "4111111111111111"}, {8919, "memo"}});
  blobs.svr = EncodedRecordOf(SvrSchema, kPayment, {{8917, "5500000000000004"}});
  const AP_ConflictGrid grid = AP_BuildConflictGrid(kPayment, 6, VersionsOf(blobs));
  const int32_t card = RowOf(grid, "CreditCardNumber");
  ASSERT_GE(card, 0);
  EXPECT_EQ(grid.columns[0].cells[card], "************1111");
  EXPECT_EQ(grid.columns[1].cells[card], "************0004");
  EXPECT_EQ(grid.columns[0].cells[RowOf(grid, "Memo")], "memo");
}

// ---- the page ----

// Each step's conflict settled each way: the target record afterwards, the row gone, and the
// databases a resolution must not touch left as they were.
TEST_F(ConflictsPageTest, ResolutionsChangeTheChosenRecordAndRemoveTheRow) {
  enum Action { kPda, kQb, kAck };
  // Step 6 traced: PDA Wins keeps the change flag and replaces the server's EditSequence 100 with
  // QuickBooks' 205, so the next send is accepted. QB Wins clears the flag, which drops the
  // pending change, and leaves 100. Acknowledge changes neither.
  struct Case {
    int32_t step;
    Action action;
    // The server record afterwards: flags, EditSequence; the user record: flags, EditSequence,
    // phone.
    int32_t svrFlags;
    const char* svrEditSequence;
    // Step 4 traced: the user record starts with SF_HST_MOD and 555-2000. PDA Wins writes 555-4000
    // and swaps the flag to SF_PDA_MOD, so that step 5 takes it to the server. QB Wins and
    // Acknowledge leave the same record behind.
    int32_t usrFlags;
    // Step 2 traced: both choices raise the user's EditSequence from 100 to the server's 101,
    // otherwise the next run would find the same conflict. PDA Wins keeps 555-2000 for the server;
    // QB Wins takes 555-1000 and marks it for the device. Acknowledge leaves 100, so the
    // difference remains.
    const char* usrEditSequence;
    const char* usrPhone;
  };
  // Before: server flags 0x20 (6) or 0 (2, 4), EditSequence "100" (6, 4) or "101" (2); user
  // flags 0x02 (4) or 0x20 (2, 6), EditSequence "100", phone "555-2000".
  const Case cases[] = {
      {6, kPda, SF_PDA_MOD, "205", SF_PDA_MOD, "100", "555-2000"},
      {6, kQb, 0, "100", SF_PDA_MOD, "100", "555-2000"},
      {6, kAck, SF_PDA_MOD, "100", SF_PDA_MOD, "100", "555-2000"},
      {4, kPda, 0, "100", SF_PDA_MOD, "100", "555-4000"},
      {4, kQb, 0, "100", SF_HST_MOD, "100", "555-2000"},
      {4, kAck, 0, "100", SF_HST_MOD, "100", "555-2000"},
      {2, kPda, 0, "101", SF_PDA_MOD, "101", "555-2000"},
      {2, kQb, 0, "101", SF_HST_MOD, "101", "555-1000"},
      {2, kAck, 0, "101", SF_PDA_MOD, "100", "555-2000"},
  };
  Seen seen;
  Run(&seen, [&] {
    AddCompanyAndUser();
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "step " << c.step << " action " << c.action);
      // Each step needs its own starting point: a pending device change on the server for step 6,
      // a newer EditSequence on the server for step 2, and a user record still waiting to go to
      // the device for step 4.
      WriteRecords(c.step == 6 ? SF_PDA_MOD : 0, c.step == 2 ? "101" : "100",
                   c.step == 4 ? SF_HST_MOD : SF_PDA_MOD);
      const Blobs blobs = c.step == 6 ? Step6() : c.step == 4 ? Step4() : Step2();
      AddConflict(c.step, kCustomer, blobs, m_company, c.step == 6 ? 0 : m_user);
      ShowConflicts();
      EXPECT_TRUE(Enabled(AP_IDC_CONFLICT_PDA_WINS));
      EXPECT_TRUE(Enabled(AP_IDC_CONFLICT_QB_WINS));
      // None of the nine cases may alter the server's phone, not even PDA Wins in step 6, which
      // changes the EditSequence alone.
      const std::string svrBefore = m_svr.Row(kCustomer, kSvrRecId).Text(1934);
      NX_Status status;
      // PDA Wins goes through the real button and the other two call the page directly. The status
      // is not looked at; the row being gone and the records below show whether the action worked.
      if (c.action == kPda) m_driver.Tap(AP_IDC_CONFLICT_PDA_WINS);
      if (c.action == kQb) Page().QbWins(status);
      if (c.action == kAck) Page().Acknowledge(status);
      EXPECT_EQ(ConflictRows(), 0u);
      // The page keeps its own count of conflicts. It must drop along with the row, and with
      // nothing left to act on the buttons must go grey.
      EXPECT_EQ(Page().RememberedCount(), 0);
      EXPECT_FALSE(Enabled(AP_IDC_CONFLICT_ACKNOWLEDGE));

      const auto server = m_svr.Row(kCustomer, kSvrRecId);
      EXPECT_EQ(server.Number(1904), c.svrFlags);
      EXPECT_EQ(server.Text(1908), c.svrEditSequence);
      EXPECT_EQ(server.Text(1934), svrBefore) << "the server's values stay";
      const auto user = m_usr.Row(kCustomer, kUsrRecId);
      EXPECT_EQ(user.Number(1904), c.usrFlags);
      EXPECT_EQ(user.Text(1908), c.usrEditSequence);
      EXPECT_EQ(user.Text(1934), c.usrPhone);
      // The link to the server record must survive the resolution; without it later steps could
      // not match the user's copy to server record 7.
      EXPECT_EQ(user.Number(1903), kSvrRecId);
    }
  });
  // The checks above sit in the callback given to Run, so they report nothing if it is not
  // reached. This one stands outside it.
  EXPECT_TRUE(seen.loop);
}

// Conflicts the real step 2 records, settled on the page: the next run of the step records no
// new conflict and leaves the user record as the choice made it (QB Wins: the server's values
// marked for the device; PDA Wins: the device's values with the server's EditSequence, marked
// for the server).
TEST_F(ConflictsPageTest, StepTwoConflictsSettledOnThePageConvergeAtTheNextRun) {
  Seen seen;
  Run(&seen, [&] {
    AddCompanyAndUser();
    // The user must be set to receive the customer, or step 2 would have no reason to compare the
    // two copies.
    m_admin.Set(300, m_user, kUserReceivesEverything);
    // The server stands at EditSequence 2, the user's copy at 1 with flag 32, the device's change.
    // A newer server record meeting an unsent device change is what step 2 records as a conflict.
    m_svr.Add(kCustomer, {{1901, "7"}, {1905, "80000001-1"}, {1908, "2"}, {1909, "Smith"},
                          {1934, "555-1000"}});
    const int32_t copy = m_usr.Add(kCustomer, {{1903, "7"}, {1904, "32"}, {1908, "1"},
                                               {1909, "Smith"}, {1934, "555-2000"}});
    RunStep2();
    ASSERT_EQ(ConflictRows(), 1u);
    EXPECT_EQ(m_admin.Rows(500)[0].Number(504), 2);
    ShowConflicts();
    NX_Status status;
    Page().QbWins(status);
    EXPECT_EQ(ConflictRows(), 0u);
    // The second run is the real proof: QB Wins has set the user's EditSequence to 2, equal to the
    // server's, so there is no longer anything to disagree about.
    RunStep2();
    EXPECT_EQ(ConflictRows(), 0u);
    auto user = m_usr.Row(kCustomer, copy);
    EXPECT_EQ(user.Text(1934), "555-1000");
    EXPECT_EQ(user.Text(1908), "2");
    // The mask compares the two change flags and ignores other bits that a run of the step may
    // set.
    EXPECT_EQ(user.Number(1904) & (SF_HST_MOD | SF_PDA_MOD), SF_HST_MOD);
    {
      // The next file for the device carries the server's version as a change.
      const std::string path = m_work.File("Ann_UsrToPda.tfr");
      TfrFileSink sink(NX_Path(path.c_str()));
      UsrToPdaTfr transfer(UsrSchema, PdaSchema, m_usr.Path(), &sink);
      NX_Status written;
      // The order matters: the file is read back just below, so the sink has to be closed first.
      // The chain stops at the first failure, and written then describes it.
      ASSERT_TRUE(sink.Open(written) && transfer.WriteRecords(written) && sink.Close(written))
          << written.Description().c_str();
      const tovalo::testing::TfrContents contents =
          tovalo::testing::ReadUsrToPda(tovalo::testing::FileBytes(path), PdaSchema);
      ASSERT_TRUE(contents.ok) << contents.error;
      // Points into contents.records, so it must not be used after contents goes out of scope. It
      // stays null when the file lacks the customer.
      const tovalo::testing::TfrRecord* sent = nullptr;
      for (const auto& record : contents.records) {
        if (record.tableId == kCustomer && record.recId == copy) sent = &record;
      }
      ASSERT_NE(sent, nullptr);
      EXPECT_NE(sent->syncFlags & SF_HST_MOD, 0u);
      ASSERT_NE(sent->Field(1934), nullptr);
      EXPECT_EQ(sent->Field(1934)->text, "555-1000");
    }

    // The device edits again while QuickBooks changes the customer once more.
    m_usr.Set(kCustomer, copy, {{1904, "32"}, {1934, "555-2000"}});
    m_svr.Set(kCustomer, 7, {{1908, "3"}, {1934, "555-3000"}});
    RunStep2();
    ASSERT_EQ(ConflictRows(), 1u);
    ShowConflicts();
    Page().PdaWins(status);
    EXPECT_EQ(ConflictRows(), 0u);
    RunStep2();
    EXPECT_EQ(ConflictRows(), 0u);
    user = m_usr.Row(kCustomer, copy);
    EXPECT_EQ(user.Text(1934), "555-2000");
    EXPECT_EQ(user.Text(1908), "3");
    // The whole field is compared here: the flag for the device must be gone, or the record would
    // be marked as changed from both sides and conflict again.
    EXPECT_EQ(user.Number(1904), SF_PDA_MOD);
  });
  EXPECT_TRUE(seen.loop);
}

// A conflict the real step 6 records against the simulated company (the device's phone and a
// change in QuickBooks), settled with PDA Wins: the next step 6 sends the device's version again
// with QuickBooks' EditSequence, and the company takes it.
class ConflictsStepSixTest : public ConflictsPageTest {
 protected:
  // EXPECT is used because fatal assertions cannot be used in a constructor. If the company cannot
  // be created the test still goes on, but its failure carries the error text.
  ConflictsStepSixTest() {
    m_companyFile = m_work.File("Acme.qbsim");
    std::string error;
    EXPECT_TRUE(plat::qb::CreateCompanyFromFixture(
        std::string(PLAT_QB_FIXTURES) + "/company_ca.xml", m_companyFile, &error))
        << error;
  }
  // Runs a step that works on a whole company, here 1 or 6, through the same dispatcher as the
  // application. The user is therefore 0; step 2 works for one user and has its own RunStep2.
  void RunStep(int32_t step) {
    AP_StepParams params;
    params.step = step;
    params.sync.admPath = m_admin.Path();
    params.sync.svrPath = m_svr.Path();
    params.sync.qbFilePath = NX_Path(m_companyFile.c_str());
    params.sync.folder = NX_Path(m_work.Path().c_str());
    params.sync.syncResolution = CF_MANUAL;
    params.sync.companyRecId = m_company;
    params.sync.userRecId = 0;
    NX_Status status;
    AP_RunStep(status, params);
    EXPECT_TRUE(status.IsGood()) << step << ": " << status.Description().c_str();
  }

  // Must be declared before m_processor, which holds on to it: members are destroyed in reverse
  // order, so the factory goes first and never outlives the simulation it serves.
  plat::qb::SimulatedQuickBooks m_quickBooks;
  plat::qb::ScopedProcessorFactory m_processor{m_quickBooks};
  std::string m_companyFile;
};

TEST_F(ConflictsStepSixTest, PdaWinsSendsTheDevicesVersionAgainAndTheCompanyTakesIt) {
  Seen seen;
  Run(&seen, [&] {
    AddCompanyAndUser();
    // The company row must name the simulated file as its QuickBooks file, the same one RunStep
    // passes in its parameters.
    m_admin.Set(700, m_company, {{704, m_companyFile}, {710, "4"}});
    // Step 1 reads the company into the empty server database, which gives the test customers with
    // genuine ListIDs and current EditSequences.
    RunStep(1);
    int32_t recId = 0;
    std::string listId;
    for (const auto& row : m_svr.Rows(kCustomer)) {
      if (!row.Text(1905).empty() && row.Text(1905) != "<none>") {
        recId = row.Number(1901);
        listId = row.Text(1905);
        break;
      }
    }
    ASSERT_NE(recId, 0);
    // Puts the server record in the state step 5 leaves after a device's change: the new phone
    // together with the flag that makes step 6 send it.
    m_svr.Set(kCustomer, recId, {{1934, "555-0101"}, {1904, std::to_string(SF_PDA_MOD)}});
    std::string error;
    {
      // The edit inside the company makes the server's stored EditSequence out of date, so the
      // modification sent by step 6 is turned down. The block closes the company again before the
      // step opens it.
      auto company = plat::qb::CompanyControl::Open(m_companyFile, &error);
      ASSERT_TRUE(company) << error;
      ASSERT_TRUE(company->EditExternally(listId, "Phone", "555-0199", &error)) << error;
    }
    RunStep(6);
    ASSERT_EQ(ConflictRows(), 1u);
    EXPECT_EQ(m_admin.Rows(500)[0].Number(504), 6);
    // The flag must outlast the conflict. PDA Wins relies on it to have the next step 6 send the
    // record again.
    EXPECT_EQ(m_svr.Row(kCustomer, recId).Number(1904) & SF_PDA_MOD, SF_PDA_MOD);

    ShowConflicts();
    NX_Status status;
    Page().PdaWins(status);
    EXPECT_EQ(ConflictRows(), 0u);
    RunStep(6);
    EXPECT_EQ(ConflictRows(), 0u) << "QuickBooks took the modification";
    // A cleared flag means the change is no longer pending. Together with the phone found in the
    // company below, it tells a delivered change from one that was merely dropped.
    EXPECT_EQ(m_svr.Row(kCustomer, recId).Number(1904) & SF_PDA_MOD, 0);
    auto company = plat::qb::CompanyControl::Open(m_companyFile, &error);
    ASSERT_TRUE(company) << error;
    EXPECT_NE(company->Show(listId).find("555-0101"), std::string::npos) << company->Show(listId);
  });
  EXPECT_TRUE(seen.loop);
}

// Conflicts the real transfer apply records when the device changed a customer whose server
// change the device has not received: PDA Wins puts the device's version into the user record
// and the next step 5 carries it to the server; QB Wins leaves the user record marked for the
// device.
TEST_F(ConflictsPageTest, StepFourConflictsFromTheDevicesFileSettledOnThePage) {
  Seen seen;
  Run(&seen, [&] {
    AddCompanyAndUser();
    m_admin.Set(300, m_user, kUserReceivesEverything);
    // Plays the device's file into the user database and opens the page on the resulting conflict.
    // An ASSERT in here returns from the lambda only, so the caller's lines still run after a
    // failure.
    const auto apply = [&] {
      tovalo::testing::PdaToUsrWriter writer(PdaSchema);
      // The record is addressed by the user database's id 3, the id the device knows it by, and
      // not by the server's 7.
      writer.Add(kCustomer, {{1901, std::to_string(kUsrRecId)},
                             {1904, std::to_string(SF_PDA_MOD)},
                             {1909, "Smith"},
                             {1934, "555-4000"}});
      const std::string file = m_work.File("Ann_PdaToUsr.tfr");
      writer.WriteTo(file);
      PdaToUsrTfr transfer(SvrSchema, PdaSchema, UsrSchema, "Ann", NX_Path(file.c_str()),
                           m_usr.Path(), PDA_CONFLICT_MANUAL, m_admin.Path(), m_company, m_user);
      NX_Status status;
      EXPECT_TRUE(transfer.SyncPdaToUsr(status)) << status.Description().c_str();
      ASSERT_EQ(ConflictRows(), 1u);
      EXPECT_EQ(m_admin.Rows(500)[0].Number(504), 4);
      EXPECT_EQ(m_usr.Row(kCustomer, kUsrRecId).Text(1934), "555-2000") << "the user's version stays";
      ShowConflicts();
    };

    // SF_HST_MOD on the user record means a server change the device has not yet been given. That
    // flag meeting the device's own change is what makes the apply record a conflict.
    WriteRecords(0, "100", SF_HST_MOD);
    apply();
    NX_Status status;
    Page().QbWins(status);
    EXPECT_EQ(ConflictRows(), 0u);
    auto user = m_usr.Row(kCustomer, kUsrRecId);
    EXPECT_EQ(user.Text(1934), "555-2000");
    EXPECT_EQ(user.Number(1904), SF_HST_MOD);

    // The same file can be applied again without resetting the records: QB Wins left SF_HST_MOD
    // and 555-2000 in place, so the device's change collides once more.
    apply();
    Page().PdaWins(status);
    EXPECT_EQ(ConflictRows(), 0u);
    user = m_usr.Row(kCustomer, kUsrRecId);
    EXPECT_EQ(user.Text(1934), "555-4000");
    EXPECT_EQ(user.Number(1904), SF_PDA_MOD);
    // Step 5 below finds the server record through this link, and the device's version does not
    // carry it.
    EXPECT_EQ(user.Number(1903), kSvrRecId);

    SyncStepParams params;
    params.admPath = m_admin.Path();
    params.svrPath = m_svr.Path();
    params.usrPath = m_usr.Path();
    params.userRecId = m_user;
    params.companyRecId = m_company;
    NX_Status step5;
    RunUsrToSvr(step5, params);
    EXPECT_TRUE(step5.IsGood()) << step5.Description().c_str();
    const auto server = m_svr.Row(kCustomer, kSvrRecId);
    EXPECT_EQ(server.Text(1934), "555-4000");
    // Step 5 must hand the flag on with the value; it is what tells step 6 to send the change to
    // QuickBooks.
    EXPECT_EQ(server.Number(1904) & SF_PDA_MOD, SF_PDA_MOD);
  });
  EXPECT_TRUE(seen.loop);
}

// The same conflict through a device's logon over loopback to the running server: the device
// changed a customer offline while the company's change of it reached the user database (steps
// 1 and 2 in between); the apply records the conflict, the device keeps the company's version,
// PDA Wins on the page settles it, and the next logon's round trip carries the device's version
// through step 5 to the server and through step 6 into the company.
class ConflictsDeviceLogonTest : public ConflictsStepSixTest {
 protected:
  // The settings are written before Run starts the application, so the server comes up by itself
  // on m_port. That member has an initializer, which runs before this body, so the port is already
  // chosen.
  ConflictsDeviceLogonTest() {
    Set({{"Server_AutoStart", "1"}, {"Server_HostPort", std::to_string(m_port)}});
    m_work.WriteFile("Tovalo.exe", "the handheld program");
    const std::string folder = m_work.File("device-Ann");
    std::filesystem::create_directory(folder);
    m_device = std::make_unique<tovalo::testing::DeviceTestClient>(folder, "Ann");
  }
  // The body of a destructor runs before the members and base classes are destroyed. Waiting here
  // keeps the databases and the work folder in existence until the last connection has let go of
  // them.
  ~ConflictsDeviceLogonTest() override {
    EXPECT_TRUE(tovalo::testing::WaitFor([] { return ServerRunningConnections() == 0; }, 60000));
  }
  // A logon once earlier connections have ended, sending the writer's file when given one; it
  // must end well.
  void Logon(const tovalo::testing::PdaToUsrWriter* writer = nullptr) {
    // An ASSERT in this helper ends the helper and not the test, so a failed logon is followed by
    // failures in the checks after it.
    ASSERT_TRUE(tovalo::testing::WaitFor([] { return ServerRunningConnections() == 0; }, 60000));
    tovalo::testing::DeviceLogonOptions options;
    if (writer) {
      // Each file sent gets a new number, device-1.tfr and so on, so one logon's file never
      // overwrites an earlier one.
      options.pdaToUsrFile = m_work.File("device-" + std::to_string(++m_files) + ".tfr");
      writer->WriteTo(options.pdaToUsrFile);
    }
    const tovalo::testing::DeviceLogonReport report = m_device->Logon("127.0.0.1", m_port, options);
    ASSERT_TRUE(report.Completed()) << report.error;
    // Last() below needs at least one answer to return.
    ASSERT_FALSE(report.answers.empty());
    EXPECT_EQ(report.Last().serverMessage, "");
    // The device may be done before the server has finished its side. Without this wait the caller
    // could read the databases while the connection is still writing to them.
    ASSERT_TRUE(tovalo::testing::WaitFor([] { return ServerRunningConnections() == 0; }, 60000));
  }

  // The customer's phone in the file the device received last; empty when the file lacks it.
  std::string ReceivedPhone(int32_t recId) {
    const auto contents = tovalo::testing::ReadUsrToPda(
        tovalo::testing::FileBytes(m_device->ReceivedPath("UsrToPda.tfr")), PdaSchema);
    EXPECT_TRUE(contents.ok) << contents.error;
    for (const auto& record : contents.records) {
      if (record.tableId == kCustomer && record.recId == recId) return record.Text(1934);
    }
    return "";
  }

  // Chosen once per test and used twice, in the server's settings and in Logon, which have to
  // agree.
  const uint16_t m_port = tovalo::testing::FreePort();
  std::unique_ptr<tovalo::testing::DeviceTestClient> m_device;
  int32_t m_files = 0;
};

TEST_F(ConflictsDeviceLogonTest, PdaWinsOnAConflictFromTheDevicesLogonReachesTheCompany) {
  Seen seen;
  Run(&seen, [&] {
    ASSERT_TRUE(seen.running);
    AddCompanyAndUser();
    m_admin.Set(700, m_company, {{704, m_companyFile}, {709, "1"}, {710, "4"}});
    m_admin.Set(300, m_user, kUserReceivesEverything);
    m_usr.Add(300, {{304, "1"}, {305, "Ann"}});
    // This first logon sends no file. It fills the server and user databases from the company and
    // gives the device its first copy, which is where the customer picked below comes from.
    Logon();

    // A customer the company, the server and the device all hold.
    int32_t usrRecId = 0;
    int32_t svrRecId = 0;
    std::string name;
    for (const auto& row : m_usr.Rows(kCustomer)) {
      // The row must be linked to a server record, whose ListID the edit in the company needs, and
      // must have a name to send back unchanged in the device's file.
      if (row.Number(1903) != 0 && !row.Text(1909).empty()) {
        usrRecId = row.Number(1901);
        svrRecId = row.Number(1903);
        name = row.Text(1909);
        break;
      }
    }
    ASSERT_NE(usrRecId, 0);
    const std::string listId = m_svr.Row(kCustomer, svrRecId).Text(1905);
    std::string error;
    {
      auto company = plat::qb::CompanyControl::Open(m_companyFile, &error);
      ASSERT_TRUE(company) << error;
      ASSERT_TRUE(company->EditExternally(listId, "Phone", "555-0199", &error)) << error;
    }
    // Steps 1 and 2 are run by hand to bring 555-0199 as far as the user database, with no logon
    // in between. The device still has the old phone, so the change it sends next is made without
    // knowing of the new one.
    RunStep(1);
    RunStep2();
    ASSERT_EQ(m_usr.Row(kCustomer, usrRecId).Number(1904) & SF_HST_MOD, SF_HST_MOD);
    ASSERT_EQ(m_usr.Row(kCustomer, usrRecId).Text(1934), "555-0199");

    tovalo::testing::PdaToUsrWriter writer(PdaSchema);
    writer.Add(kCustomer, {{1901, std::to_string(usrRecId)},
                           {1904, std::to_string(SF_PDA_MOD)},
                           {1909, name},
                           {1934, "555-4000"}});
    Logon(&writer);
    ASSERT_EQ(ConflictRows(), 1u);
    EXPECT_EQ(m_admin.Rows(500)[0].Number(504), 4);
    EXPECT_EQ(m_usr.Row(kCustomer, usrRecId).Text(1934), "555-0199") << "the company's version stays";
    // The same logon that records the conflict also sends the device the user database's version.
    // The device's 555-4000 now lives on in the conflict row, from which PDA Wins takes it.
    EXPECT_EQ(ReceivedPhone(usrRecId), "555-0199") << "the device is given the company's version";

    ShowConflicts();
    const plat::HWND list = m_driver.FindControl(AP_IDC_CONFLICT_LIST);
    ASSERT_EQ(ListRows(list), 1);
    // Columns 2, 3 and 4 of the list are the user, the company and the step. Names found here show
    // that the apply stored the right ids in the conflict.
    EXPECT_EQ(ListCell(list, 0, 2), "Ann");
    EXPECT_EQ(ListCell(list, 0, 3), "Acme");
    EXPECT_EQ(ListCell(list, 0, 4), "Step 4");
    ASSERT_TRUE(Enabled(AP_IDC_CONFLICT_PDA_WINS));
    m_driver.Tap(AP_IDC_CONFLICT_PDA_WINS);
    EXPECT_EQ(ConflictRows(), 0u);
    EXPECT_EQ(ListRows(list), 0);
    auto user = m_usr.Row(kCustomer, usrRecId);
    EXPECT_EQ(user.Text(1934), "555-4000");
    EXPECT_EQ(user.Number(1904) & SF_PDA_MOD, SF_PDA_MOD);

    // No file is sent this time, so 555-4000 can come from nowhere but the user record that PDA
    // Wins wrote.
    Logon();
    EXPECT_EQ(ConflictRows(), 0u);
    EXPECT_EQ(m_svr.Row(kCustomer, svrRecId).Text(1934), "555-4000");
    EXPECT_EQ(m_svr.Row(kCustomer, svrRecId).Number(1904) & SF_PDA_MOD, 0) << "the company took it";
    EXPECT_EQ(ReceivedPhone(usrRecId), "555-4000") << "the device is given its own version back";
    auto company = plat::qb::CompanyControl::Open(m_companyFile, &error);
    ASSERT_TRUE(company) << error;
    EXPECT_NE(company->Show(listId).find("555-4000"), std::string::npos) << company->Show(listId);
  });
  EXPECT_TRUE(seen.loop);
}

TEST_F(ConflictsPageTest, ButtonsFollowTheVersionsAndNavigationStaysInside) {
  Seen seen;
  Run(&seen, [&] {
    AddCompanyAndUser();
    ShowConflicts();
    for (int32_t id : {AP_IDC_CONFLICT_PDA_WINS, AP_IDC_CONFLICT_QB_WINS,
                       AP_IDC_CONFLICT_ACKNOWLEDGE}) {
      EXPECT_FALSE(Enabled(id)) << "no conflicts: " << id;
    }
    NX_Status status;
    // With no conflicts there is no row to move to. Both calls are made to show that they return
    // normally.
    Page().Next(status);
    Page().Back(status);

    // The versions are borrowed from two different steps. That does no harm here, because the
    // buttons depend on which versions a row holds and not on what is in them.
    const std::string svr = Step6().svr;
    const std::string hst = Step6().hst;
    const std::string usr = Step4().usr;
    const std::string pda = Step4().pda;
    struct Buttons {
      Blobs blobs;
      bool resolve;
      bool acknowledge;
    };
    // Choosing a winner takes exactly two versions, so just the third row enables PDA Wins and QB
    // Wins. Acknowledge is enabled with one or two. Rows with none, three or four versions enable
    // nothing.
    const Buttons table[] = {{{"", "", "", ""}, false, false},
                             {{"", svr, "", ""}, false, true},
                             {{hst, svr, "", ""}, true, true},
                             {{hst, svr, usr, ""}, false, false},
                             {{hst, svr, usr, pda}, false, false}};
    for (const Buttons& b : table) AddConflict(6, kCustomer, b.blobs, m_company, 0);
    ShowConflicts();
    for (int32_t i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Page().Conflicts()->GetPosition(), i);
      EXPECT_EQ(Enabled(AP_IDC_CONFLICT_PDA_WINS), table[i].resolve);
      EXPECT_EQ(Enabled(AP_IDC_CONFLICT_QB_WINS), table[i].resolve);
      EXPECT_EQ(Enabled(AP_IDC_CONFLICT_ACKNOWLEDGE), table[i].acknowledge);
      // The tap also happens in the last round, at position 4, which is what the check after the
      // loop relies on.
      m_driver.Tap(AP_IDC_CONFLICT_NEXT);
    }
    EXPECT_EQ(Page().Conflicts()->GetPosition(), 4) << "Next at the last stays";
    // Four moves lead from position 4 back to 0; the other two try to go past the first row.
    for (int32_t i = 0; i < 6; ++i) Page().Back(status);
    EXPECT_EQ(Page().Conflicts()->GetPosition(), 0) << "Back at the first stays";

    // Acknowledge on a middle row leaves the page on the previous one; on the first, on the
    // new first.
    const std::vector<tovalo::testing::DbRecord> before = m_admin.Rows(500);
    Page().Next(status);
    Page().Next(status);
    // Two moves from the first row lead to position 2. Once that row is gone the page stands at 1,
    // on the record that was there before, which the comparison of field 501 confirms.
    Page().Acknowledge(status);
    EXPECT_EQ(Page().Conflicts()->GetPosition(), 1);
    EXPECT_EQ(Page().ConflictNumber(501), before[1].Number(501));
    Page().Back(status);
    // Acknowledge is called directly, as the first row holds no versions and its button is
    // disabled. With that row removed, the former second record moves up to position 0. Two of the
    // five rows are now gone, so three remain.
    Page().Acknowledge(status);
    EXPECT_EQ(Page().Conflicts()->GetPosition(), 0);
    EXPECT_EQ(Page().ConflictNumber(501), before[1].Number(501));
    EXPECT_EQ(Page().RememberedCount(), 3);
  });
  EXPECT_TRUE(seen.loop);
}

TEST_F(ConflictsPageTest, AResolutionThatCannotBeMadeKeepsTheRowAndSaysWhy) {
  Seen seen;
  Run(&seen, [&] {
    AddCompanyAndUser();
    WriteRecords(SF_PDA_MOD, "100", SF_HST_MOD);
    // Adding 100 gives ids that no company or user has, the state left behind when one is deleted
    // while its conflicts remain.
    AddConflict(6, kCustomer, Step6(), m_company + 100, 0);
    AddConflict(4, kCustomer, Step4(), m_company, m_user + 100);
    ShowConflicts();
    // The answer is prepared before the tap because a message box holds up the code that opens it
    // until it is answered.
    m_driver.AnswerBox(AP_kCaptionAdminMsg, plat::IDOK);
    m_driver.Tap(AP_IDC_CONFLICT_PDA_WINS);
    NX_Status status;
    // The failed row is still current, so the page has to be moved on to reach the conflict with
    // the missing user.
    Page().Next(status);
    m_driver.AnswerBox(AP_kCaptionAdminMsg, plat::IDOK);
    Page().PdaWins(status);
    EXPECT_EQ(ConflictRows(), 2u);
    EXPECT_EQ(Page().RememberedCount(), 2);
    const auto& boxes = m_driver.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find("company"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[1].text.find("user"), std::string::npos) << boxes[1].text;
    // Had either resolution gone through in spite of the message, the EditSequence would read 205
    // or the phone 555-4000.
    EXPECT_EQ(m_svr.Row(kCustomer, kSvrRecId).Text(1908), "100");
    EXPECT_EQ(m_usr.Row(kCustomer, kUsrRecId).Text(1934), "555-2000");
  });
  EXPECT_TRUE(seen.loop);
}

TEST_F(ConflictsPageTest, ActionsAreRefusedWhileOtherWorkHoldsTheDatabases) {
  Seen seen;
  Run(&seen, [&] {
    AddCompanyAndUser();
    WriteRecords(SF_PDA_MOD, "100", SF_PDA_MOD);
    AddConflict(6, kCustomer, Step6(), m_company, 0);
    ShowConflicts();
    // The sync server and a batch hold the databases under different names, and the page must give
    // way to both.
    for (const char* holder : {AP_kSyncServerProcess, AP_kBatchProcess}) {
      SCOPED_TRACE(holder);
      ASSERT_TRUE(ProcessDbWorkGuard().TryAcquire(holder));
      NX_Status status;
      m_driver.AnswerBox(AP_kCaptionAdminMsg, plat::IDOK);
      Page().PdaWins(status);
      m_driver.AnswerBox(AP_kCaptionAdminMsg, plat::IDOK);
      // The second action gets its own status, so the refusal of the first cannot be what stops
      // it.
      NX_Status ack;
      Page().Acknowledge(ack);
      // Released before the checks and in each round; otherwise TryAcquire would fail for the next
      // holder.
      ProcessDbWorkGuard().Release();
      EXPECT_EQ(ConflictRows(), 1u);
      EXPECT_EQ(m_svr.Row(kCustomer, kSvrRecId).Text(1908), "100");
    }
    const auto& boxes = m_driver.Boxes();
    // Two holders times two refused actions: each refusal must tell the user, none may pass
    // silently.
    ASSERT_EQ(boxes.size(), 4u);
    for (const auto& box : boxes) EXPECT_EQ(box.caption, AP_kCaptionAdminMsg);
  });
  EXPECT_TRUE(seen.loop);
}

TEST_F(ConflictsPageTest, SummaryAndDetailShowTheRows) {
  Seen seen;
  Run(&seen, [&] {
    AddCompanyAndUser();
    AddConflict(6, kCustomer, Step6(), m_company, 0, "QuickBooks and PDA have both modified");
    AddConflict(4, kCustomer, Step4(), m_company, m_user, "PDA record is conflict");
    AddConflict(4, kCustomer, Step4(), m_company + 50, m_user + 50, "gone");
    // Eleven more rows, for i from 3 to 13, bring the total to 14.
    for (int32_t i = 3; i < 14; ++i) AddConflict(2, kCustomer, Step2(), m_company, m_user);
    ShowConflicts();
    const plat::HWND list = m_driver.FindControl(AP_IDC_CONFLICT_LIST);
    ASSERT_EQ(ListRows(list), 14);
    // The expected text is built by the same date class from the value AddConflict stores, so the
    // check does not depend on the time zone of the machine.
    EXPECT_EQ(ListCell(list, 0, 0), NX_Date(1700000000).Format("%a %d %b %Y, %H:%M:%S").c_str());
    EXPECT_EQ(ListCell(list, 0, 1), "QuickBooks and PDA have both modified");
    // The conflict was stored with user 0, so there is no name to show.
    EXPECT_EQ(ListCell(list, 0, 2), "");
    EXPECT_EQ(ListCell(list, 0, 3), "Acme");
    EXPECT_EQ(ListCell(list, 0, 4), "Step 6");
    EXPECT_EQ(ListCell(list, 0, 6), "1900");
    EXPECT_EQ(ListCell(list, 1, 2), "Ann");
    EXPECT_EQ(ListCell(list, 1, 4), "Step 4");
    EXPECT_EQ(ListCell(list, 2, 2), "") << "a removed user";
    EXPECT_EQ(ListCell(list, 2, 3), "") << "a removed company";

    // A click on a row makes it current.
    m_driver.TapItem(AP_IDC_CONFLICT_LIST, 2);
    EXPECT_EQ(Page().Conflicts()->GetPosition(), 2);
    EXPECT_EQ(ListCell(list, 2, 5), std::to_string(Page().ConflictNumber(501)));

    m_driver.SelectTab(AP_IDC_CONFLICT_TABS, 1);
    // Positions count from 0 and the label from 1, so position 2 reads as 3 of 14.
    EXPECT_EQ(Text(AP_IDC_CONFLICT_POSITION), "Conflict: 3 of 14");
    // This is the row with the removed user and company. The label is blank altogether, without a
    // bare User: in front of nothing.
    EXPECT_EQ(Text(AP_IDC_CONFLICT_USER), "");
    EXPECT_EQ(Text(AP_IDC_CONFLICT_COMPANY), "");
    NX_Status status;
    Page().Back(status);
    EXPECT_EQ(Text(AP_IDC_CONFLICT_POSITION), "Conflict: 2 of 14");
    EXPECT_EQ(Text(AP_IDC_CONFLICT_USER), "User: Ann");
    EXPECT_EQ(Text(AP_IDC_CONFLICT_COMPANY), "Acme");
    EXPECT_EQ(Text(AP_IDC_CONFLICT_DESC), "PDA record is conflict");
    const plat::HWND grid = m_driver.FindControl(AP_IDC_CONFLICT_GRID);
    // The row is looked up by its name in column 0, because its place depends on which fields the
    // grid hides. Columns 1 and 2 are then the user's and the device's version.
    int32_t phone = -1;
    for (int32_t row = 0; row < ListRows(grid); ++row) {
      if (ListCell(grid, row, 0) == "Phone") phone = row;
    }
    ASSERT_GE(phone, 0);
    EXPECT_EQ(ListCell(grid, phone, 1), "555-2000");
    EXPECT_EQ(ListCell(grid, phone, 2), "555-4000");

    // A row added meanwhile (as a step thread adds it) shows at the next refresh.
    AddConflict(6, kCustomer, Step6(), m_company, 0);
    // The refresh must pick up the new total, 15, without moving the reader away from the second
    // conflict.
    AP_AdminApp::MainWindow()->RefreshPage(0);
    EXPECT_EQ(Text(AP_IDC_CONFLICT_POSITION), "Conflict: 2 of 15");
  });
  EXPECT_TRUE(seen.loop);
}

}  // namespace
