// A scheduled batch update from end to end: the real step threads run the real steps against
// the simulated company for a timer-initiated company with one user, at the tick its update is
// due; meanwhile a device that logs on is told that the server is busy.
#include <gtest/gtest.h>

#include <filesystem>

#include "Admin/tests/BatchTesting.h"
#include "datamodel/DbLock.h"
#include "platform/qb/plat_qb_sim.h"
#include "sync/DbWorkGuard.h"
#include "testing/TxnHarness.h"
#include "testing/sync/DeviceTestClient.h"

namespace {

using admin_testing::BatchTest;
using admin_testing::Seen;

class BatchEndToEndTest : public BatchTest {
 protected:
  BatchEndToEndTest() {
    // The real steps, held before step 6 until the test lets them go on.
    AP_SetStepRunner([this](NX_Status& status, const AP_StepParams& params) {
      if (params.step == 6) Gate().Arrive();
      AP_RunStep(status, params);
    });
    m_companyFile = m_work.File("Acme.qbsim");
    std::string error;
    EXPECT_TRUE(plat::qb::CreateCompanyFromFixture(
        std::string(PLAT_QB_FIXTURES) + "/company_ca.xml", m_companyFile, &error))
        << error;
  }

  plat::qb::SimulatedQuickBooks m_quickBooks;
  plat::qb::ScopedProcessorFactory m_processor{m_quickBooks};
  std::string m_companyFile;
};

TEST_F(BatchEndToEndTest, ADueUpdateRunsTheStepsWhileDevicesAreToldTheServerIsBusy) {
  const uint16_t port = tovalo::testing::FreePort();
  Set({{"Server_AutoStart", "1"}, {"Server_HostPort", std::to_string(port)}});
  Seen seen;
  tovalo::testing::DeviceLogonReport busy;
  Run(&seen, [&] {
    ASSERT_TRUE(seen.running);
    const int32_t company = AddCompany("Acme", 2, 1, 600);
    m_admin.Set(700, company, {{704, m_companyFile}, {710, "4"}});
    AddUser(5, "Joe", company);
    m_admin.Set(300, 5, tovalo::testing::kUserReceivesEverything);
    tovalo::testing::UserDbBuilder(NX_Path(m_work.File("Joe.mrx").c_str()))
        .Add(300, {{304, "1"}, {305, "Joe"}});
    App().CheckMissedBatch();
    ASSERT_EQ(App().Schedule().Count(), 1);
    const NX_Date due = App().Schedule().At(0)->due;

    m_driver.Clock().SetLocalSeconds(due.Seconds() - 2);
    Tick();
    EXPECT_TRUE(Calls().empty() && !App().StepThreadExists()) << "due only after its time";
    ASSERT_TRUE(TickUntilHeld());
    EXPECT_EQ(tovalo::testing::AdminSetting("DbLock"), "TovaloAdmin");
    EXPECT_EQ(DbLock().HoldCount(), 1);
    EXPECT_EQ(ProcessDbWorkGuard().Holder(), AP_kBatchProcess);
    const std::string folder = m_work.File("device");
    std::filesystem::create_directory(folder);
    tovalo::testing::DeviceTestClient device(folder, "Joe");
    busy = device.Logon("127.0.0.1", port);

    Gate().Open();
    TickUntilIdle(600);
    EXPECT_EQ(App().StatusSink().Snapshot().text, "Batch Update Complete");
    EXPECT_EQ(tovalo::testing::AdminSetting("DbLock"), "None");
    EXPECT_EQ(DbLock().HoldCount(), 0);
    EXPECT_EQ(ProcessDbWorkGuard().Holder(), "");
    const AP_ScheduleEvent* next = App().Schedule().Find(AP_kActionBatchUpdate, company);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->due.IsLaterThan(due));
    // Step 1 filled the server database and step 2 the user's.
    const tovalo::testing::SyncTestDb server(SvrSchema, NX_Path(m_work.File("Acme.mrx").c_str()));
    EXPECT_FALSE(server.Rows(1900).empty());
    const tovalo::testing::SyncTestDb joe(UsrSchema, NX_Path(m_work.File("Joe.mrx").c_str()));
    EXPECT_EQ(joe.Rows(1900).size(), server.Rows(1900).size());
    EXPECT_GT(m_admin.Row(700, company).Number(707), 0);
  });
  ASSERT_FALSE(busy.answers.empty()) << busy.error;
  EXPECT_EQ(busy.Last().serverMessage, "Server is busy.  Try again.");
}

}  // namespace
