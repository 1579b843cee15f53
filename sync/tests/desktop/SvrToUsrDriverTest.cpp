// Step 2's driver: a user's first sync into a new database, the passes over list tables, the
// settings records' sync times, the tables the step leaves alone, and the users and companies
// it refuses to guess.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sync/tests/desktop/StepTwoTesting.h"
#include "testing/FaultyFiles.h"
#include "testing/LogCapture.h"
#include "testing/TimeZone.h"

namespace tovalo::testing {
namespace {

using StepTwoDriverTest = StepTwoTest;

bool Logged(const LogCapture& log, const std::string& text) {
  const std::vector<std::string> lines = log.Lines();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST_F(StepTwoDriverTest, FirstSyncFillsANewUserDatabase) {
  // The job comes before its customer in RecId order: it can only arrive in a later pass.
  const int32_t job = AddCustomer("Job", {{1901, "500"}, {fid::kCustomerParent, "501"}});
  const int32_t parent = AddCustomer("Parent", {{1901, "501"}});
  const int32_t account = m_svr.Add(1100, {{1109, "Sales"}, {1108, "1"}});
  const int32_t invoice = AddInvoice(parent, "1001", "2004-02-01");
  const int32_t line = AddInvoiceLine(invoice);
  m_svr.Add(1700, {{1709, "Abbott Ltd"}});

  LogCapture log;
  RunOk();

  // The Control record, then the settings record with the first id it handed out.
  const std::vector<DbRow> control = m_usr.Rows(100);
  ASSERT_EQ(control.size(), 1u);
  const DbRow settings = UserCopy();
  EXPECT_EQ(settings.Number(301), 2);
  EXPECT_EQ(settings.Number(fid::kUserSyncFlags), 1);
  EXPECT_EQ(settings.Text(fid::kUserName), "");  // never filled by the copy

  for (const auto& [table, svrRecId] : std::vector<std::pair<int32_t, int32_t>>{
           {1900, job}, {1900, parent}, {1100, account}, {8100, invoice}, {8300, line}}) {
    SCOPED_TRACE(table);
    const DbRow copy = Copy(table, svrRecId);
    ASSERT_TRUE(copy.Exists());
    EXPECT_EQ(copy.Number(table + 4), 1);
    EXPECT_GT(copy.Number(table + 1), settings.Number(301));
  }
  EXPECT_EQ(Copy(1900, job).Number(fid::kCustomerParent), Copy(1900, parent).Number(1901));
  EXPECT_EQ(Copy(8100, invoice).Number(fid::kInvoiceCustomer), Copy(1900, parent).Number(1901));
  EXPECT_EQ(Copy(8300, line).Number(fid::kLineHeader), Copy(8100, invoice).Number(8101));
  ASSERT_EQ(m_usr.Rows(1700).size(), 1u);
  EXPECT_EQ(m_usr.Rows(1700)[0].Text(1709), "Abbott Ltd");
  EXPECT_TRUE(Logged(log, "Svr->Usr - Creating NEW UserConfig record in User db."));
  // Pass 1 took the customer, pass 2 the job; then the counts were equal.
  EXPECT_TRUE(Logged(log, "Svr->Usr - 'Customer' took 2 passes."));
}

TEST_F(StepTwoDriverTest, ListTablesTakeMorePassesOnlyWhileRecordsAreMissing) {
  AddCustomer("Abbott");
  AddCustomer("Baker");
  // The user may not receive service items, so that table never gets even.
  m_svr.Add(4900, {{4910, "Delivery"}, {4908, "1"}});
  SetUser({{fid::kServicePermission, "0"}});

  LogCapture log;
  RunOk();
  EXPECT_FALSE(Logged(log, "'Customer' took"));
  EXPECT_TRUE(Logged(log, "Svr->Usr - 'ItemService' took 4 passes."));
}

TEST_F(StepTwoDriverTest, AUserWithCustomersGetsOnePass) {
  AddDeviceRecord(1900, {{fid::kCustomerName, "Made on the device"}, {fid::kCustomerFlags, "16"}});
  const int32_t job = AddCustomer("Job", {{1901, "500"}, {fid::kCustomerParent, "501"}});
  const int32_t parent = AddCustomer("Parent", {{1901, "501"}});

  RunOk();
  EXPECT_TRUE(Copy(1900, parent).Exists());
  EXPECT_FALSE(Copy(1900, job).Exists());

  // The next run finds the customer there.
  RunOk();
  EXPECT_TRUE(Copy(1900, job).Exists());
}

TEST_F(StepTwoDriverTest, SettingsRecordsKeepThePreviousAndThisSyncTime) {
  const int32_t first = LocalSeconds(2004, 2, 11, 10, 0, 0);
  RunOk();
  EXPECT_EQ(m_adm.Row(300, m_userRecId).Number(fid::kLastSync), first);
  EXPECT_EQ(UserCopy().Number(fid::kLastSync), 0);

  m_clock.Advance(3600 * 1000);
  RunOk();
  EXPECT_EQ(m_adm.Row(300, m_userRecId).Number(fid::kLastSync), first + 3600);
  EXPECT_EQ(UserCopy().Number(fid::kLastSync), first);
}

TEST_F(StepTwoDriverTest, LeavesTheDeviceTablesAndItsOwnTransactionsAlone) {
  const int32_t customer = AddCustomer("Abbott");
  // The server's adjustments and payments never reach a user.
  m_svr.Add(7150, {{7158, "s1"}});
  m_svr.Add(7200, {{7215, "server adjustment line"}});
  m_svr.Add(8900, {{8911, "server payment"}});

  const std::vector<std::pair<int32_t, FieldTexts>> own = {
      {280, {{283, "state"}}},
      {290, {{293, "data"}}},
      {600, {{605, "check"}}},
      {7150, {{7158, "d1"}, {7154, "16"}}},
      {7200, {{7215, "counted"}, {7204, "16"}}},
      {8900, {{8911, "payment"}, {8904, "16"}}},
  };
  for (const auto& [table, values] : own) m_usr.Add(table, values);
  std::vector<std::vector<DbRow>> before;
  for (const auto& [table, values] : own) before.push_back(m_usr.Rows(table));

  RunOk();
  for (size_t i = 0; i < own.size(); ++i) {
    const int32_t table = own[i].first;
    SCOPED_TRACE(table);
    ASSERT_EQ(before[i].size(), 1u);
    EXPECT_TRUE(m_usr.Rows(table) == before[i]);
  }
  EXPECT_TRUE(Copy(1900, customer).Exists());
}

TEST_F(StepTwoDriverTest, AnUnknownUserOrCompanyFailsTheStep) {
  AddCustomer("Abbott");
  // Another user's settings must not be handed out instead.
  m_adm.Add(300, {{fid::kUserName, "Bert"}, {fid::kCompany, std::to_string(m_companyRecId)}});
  m_userRecId = 99;
  NX_Status status = Run();
  EXPECT_TRUE(status.Failed());
  EXPECT_NE(std::string(status.Description().c_str()).find("RecId(99)"), std::string::npos);
  EXPECT_TRUE(m_usr.Rows(300).empty());
  EXPECT_TRUE(m_usr.Rows(1900).empty());

  m_userRecId = m_adm.Add(300, {{fid::kUserName, "Carl"}, {fid::kCompany, "77"}});
  status = Run();
  EXPECT_TRUE(status.Failed());
  EXPECT_NE(std::string(status.Description().c_str()).find("company with RecId(77)"),
            std::string::npos);
  EXPECT_TRUE(m_usr.Rows(1900).empty());
}

TEST_F(StepTwoDriverTest, AFailedCommitKeepsTheAdministratorsChangesPending) {
  SettingsApplied();
  SetUser({{fid::kInvoiceNo, "77"}, {fid::kInvoiceNoChanged, "1"}});
  {
    // The step's first write to the user database is its commit.
    FaultyFiles faults("Anna.mrx");
    faults.FailWrite(1);
    EXPECT_TRUE(Run().Failed());
  }
  EXPECT_EQ(m_adm.Row(300, m_userRecId).Number(fid::kInvoiceNoChanged), 1);

  RunOk();
  EXPECT_EQ(m_adm.Row(300, m_userRecId).Number(fid::kInvoiceNoChanged), 0);
  EXPECT_EQ(UserCopy().Number(fid::kInvoiceNo), 77);
  EXPECT_EQ(UserCopy().Number(fid::kInvoiceNoChanged), 1);
}

}  // namespace
}  // namespace tovalo::testing
