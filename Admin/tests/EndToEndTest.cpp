// A device's sync from end to end over loopback: the server's listener, the request handler, the
// round trip's real steps (5, 6, 1 and 2) and the simulated company, driven by the device test
// client. The company is a small fixture; each test has a work folder of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "Admin/tests/SyncLogonTesting.h"
#include "platform/qb/plat_qb_sim.h"
#include "testing/ThreadGate.h"
#include "testing/sync/TfrFileTesting.h"

namespace {

using namespace logon_testing;
using tovalo::testing::ReadUsrToPda;
using tovalo::testing::TfrContents;
using tovalo::testing::TfrRecord;

constexpr int32_t kLastReadDateTime = 707;

// Acme syncs on the device's initiative with a simulated company made from the Canadian
// fixture; Joe may receive every customer, item and transaction.
class EndToEndTest : public SyncLogonTest {
 protected:
  EndToEndTest() {
    m_companyFile = m_work.File("Acme.qbsim");
    std::string error;
    EXPECT_TRUE(plat::qb::CreateCompanyFromFixture(
        std::string(PLAT_QB_FIXTURES) + "/company_ca.xml", m_companyFile, &error))
        << error;
    m_admin.Set(700, m_company, {{704, m_companyFile}, {709, "1"}, {710, "4"}});
    m_admin.Set(300, m_joeRecId, tovalo::testing::kUserReceivesEverything);
  }

  // The records of a table in the file the device received last.
  std::vector<tovalo::testing::TfrRecord> Received(DeviceTestClient& device, int32_t tableId) {
    const TfrContents contents =
        ReadUsrToPda(FileBytes(device.ReceivedPath("UsrToPda.tfr")), PdaSchema);
    EXPECT_TRUE(contents.ok) << contents.error;
    std::vector<tovalo::testing::TfrRecord> records;
    for (const auto& record : contents.records) {
      if (record.tableId == tableId) records.push_back(record);
    }
    return records;
  }

  // A first logon of a new device, which must end well.
  std::unique_ptr<DeviceTestClient> FirstLogon() {
    auto device = Device("Joe");
    const DeviceLogonReport report = Logon(*device);
    EXPECT_TRUE(report.Completed()) << report.error;
    if (!report.answers.empty()) {
      EXPECT_EQ(report.Last().serverMessage, "");
    }
    return device;
  }

  // A logon that sends one new customer of that name (Windows-1252 text) with the device's
  // RecId; it must end well.
  void SendCustomer(DeviceTestClient& device, const std::string& name, int32_t recId) {
    PdaToUsrWriter writer(PdaSchema);
    writer.Add(1900, {{1901, std::to_string(recId)}, {1904, "16"}, {1909, name}});
    DeviceLogonOptions options;
    options.pdaToUsrFile = m_work.File("device-" + std::to_string(recId) + ".tfr");
    writer.WriteTo(options.pdaToUsrFile);
    const DeviceLogonReport report = Logon(device, options);
    EXPECT_TRUE(report.Completed()) << report.error;
    if (!report.answers.empty()) {
      EXPECT_EQ(report.Last().serverMessage, "");
    }
  }
  std::unique_ptr<plat::qb::CompanyControl> Company() {
    std::string error;
    auto control = plat::qb::CompanyControl::Open(m_companyFile, &error);
    EXPECT_TRUE(control) << error;
    return control;
  }
  tovalo::testing::SyncTestDb Server() const {
    return tovalo::testing::SyncTestDb(SvrSchema, NX_Path(m_work.File("Acme.mrx").c_str()));
  }

  plat::qb::SimulatedQuickBooks m_quickBooks;
  plat::qb::ScopedProcessorFactory m_processor{m_quickBooks};
  std::string m_companyFile;
};

TEST_F(EndToEndTest, AFirstSyncFillsTheServerAndUserDatabasesAndTheDevice) {
  auto device = FirstLogon();
  const tovalo::testing::SyncTestDb server(SvrSchema, NX_Path(m_work.File("Acme.mrx").c_str()));
  const auto customers = server.Rows(1900);
  ASSERT_FALSE(customers.empty());
  EXPECT_NE(customers.front().Text(1905), "");
  EXPECT_FALSE(m_joe.Rows(1900).empty());
  const auto received = Received(*device, 1900);
  EXPECT_EQ(received.size(), m_joe.Rows(1900).size());
  for (const auto& record : received) EXPECT_EQ(record.syncFlags, 0x01u);
  EXPECT_NE(m_admin.Row(700, m_company).Number(kLastReadDateTime), 0);
  EXPECT_TRUE(HasEvent("Performing PdaInitiated steps."));
}

TEST_F(EndToEndTest, ADeviceCustomerWithAnAccentReachesTheCompanyAndComesBackWithItsKey) {
  auto device = FirstLogon();
  // 0xEB: e with diaeresis in Windows-1252; the company speaks UTF-8.
  SendCustomer(*device, "Zo\xEB Newcomer", 90001);
  const std::string key = Company()->KeyOf("Customer", "Zoë Newcomer");
  ASSERT_FALSE(key.empty());
  bool found = false;
  for (const auto& row : Server().Rows(1900)) {
    if (row.Text(1905) != key) continue;
    found = true;
    EXPECT_EQ(row.Number(1904), 0);
    EXPECT_EQ(row.Text(1909), "Zo\xEB Newcomer");
  }
  EXPECT_TRUE(found);
  const auto user = m_joe.Row(1900, 90001);
  ASSERT_TRUE(user.Exists());
  EXPECT_NE(user.Number(1903), 0);
  bool sentBack = false;
  for (const TfrRecord& record : Received(*device, 1900)) {
    if (record.recId == 90001) sentBack = (record.syncFlags & 0x02u) != 0;
  }
  EXPECT_TRUE(sentBack);
}

TEST_F(EndToEndTest, ADeviceNameTheCompanyHoldsEndsWithASuffixEverywhere) {
  auto device = FirstLogon();
  // The company holds "Euro Shop €" (0x80: the euro sign in Windows-1252).
  SendCustomer(*device, "Euro Shop \x80", 90002);
  EXPECT_FALSE(Company()->KeyOf("Customer", "Euro Shop €_01").empty());
  EXPECT_EQ(m_joe.Row(1900, 90002).Text(1909), "Euro Shop \x80_01");
  const int32_t twin = m_joe.Row(1900, 90002).Number(1903);
  EXPECT_EQ(Server().Row(1900, twin).Text(1909), "Euro Shop \x80_01");
}

TEST_F(EndToEndTest, AnObjectDeletedInTheCompanyLeavesTheDeviceOnce) {
  auto device = FirstLogon();
  const std::string key = Company()->KeyOf("Customer", "Closed Account");
  ASSERT_FALSE(key.empty());
  int32_t userRecId = 0;
  for (const auto& row : m_joe.Rows(1900)) {
    if (row.Text(1909) == "Closed Account") userRecId = row.Number(1901);
  }
  ASSERT_NE(userRecId, 0);
  {
    std::string error;
    ASSERT_TRUE(Company()->Delete(key, &error)) << error;
  }
  const DeviceLogonReport report = Logon(*device);
  ASSERT_TRUE(report.Completed()) << report.error;
  for (const auto& row : Server().Rows(1900)) EXPECT_NE(row.Text(1905), key);
  int32_t deletions = 0;
  for (const TfrRecord& record : Received(*device, 1900)) {
    if (record.recId == userRecId) deletions += (record.syncFlags & 0x04u) != 0 ? 1 : 0;
  }
  EXPECT_EQ(deletions, 1);
  EXPECT_FALSE(m_joe.Row(1900, userRecId).Exists());
  ASSERT_TRUE(Logon(*device).Completed());
  for (const TfrRecord& record : Received(*device, 1900)) EXPECT_NE(record.recId, userRecId);
}

TEST_F(EndToEndTest, ASecondDeviceIsToldTheServerIsBusyWhileTheStepsRun) {
  tovalo::testing::Gate gate;
  std::atomic<int> roundTrips{0};
  SetRoundTrip([&](NX_Status& status, SyncStepContext& context) {
    if (roundTrips++ == 0) gate.Arrive();
    RunRoundTrip(status, context);
  });
  auto joe = Device("Joe");
  DeviceLogonReport joeReport;
  std::thread first([&] { joeReport = Logon(*joe); });
  if (!gate.WaitArrived(60000)) {
    gate.Open();
    first.join();
    FAIL() << "the first device's sync did not reach its steps: " << joeReport.error;
  }
  auto ann = Device("Ann");
  const DeviceLogonReport busy = LogonNow(*ann);
  gate.Open();
  first.join();
  EXPECT_EQ(busy.Last().serverMessage, "Server is busy.  Try again.");
  ASSERT_TRUE(joeReport.Completed()) << joeReport.error;
  EXPECT_EQ(joeReport.Last().serverMessage, "");
  const DeviceLogonReport served = Logon(*ann);
  ASSERT_TRUE(served.Completed()) << served.error;
  EXPECT_EQ(served.Last().serverMessage, "");
}

}  // namespace
