// The handheld's sync against the sync host program, end to end: a work folder made as the demo
// makes it (a simulated company from the Canadian fixture, the administration database with one
// user), the host as a child process, and the device's client in this process over TCP. The
// response can be cut by a forwarder between the two, with the host killed meanwhile.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "Pda/sync/tests/LogonWorkerTesting.h"
#include "platform/os/plat_handle.h"
#include "platform/os/plat_process.h"
#include "platform/os/plat_stop_signal.h"
#include "sync/TcpClientConnection.h"
#include "testing/ShellCommand.h"
#include "testing/TcpForwarder.h"
#include "testing/TxnHarness.h"
#include "testing/sync/TfrFileTesting.h"

namespace tovalo::testing {
namespace {

constexpr int32_t kCustomer = 1900;
constexpr const char* kUser = "Anna";

// The sync host program on a work folder, stopped or killed however the test ends.
class HostProgram {
 public:
  HostProgram(std::string work, uint16_t port) : m_work(std::move(work)), m_port(port) {}
  ~HostProgram() { Kill(); }

  // Starts it and waits until its port takes a connection.
  bool Start() {
    m_process = plat::StartProcess("/usr/bin/env", {"TOVALO_HOME=" + m_work,
                                                    TOVALO_SYNC_HOST_PROGRAM},
                                   &m_processId);
    if (m_process == plat::kInvalidHandle) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      NX_Status status;
      TcpClientConnection probe;
      probe.Connect(status, "127.0.0.1", m_port);
      if (status.IsGood()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  void Kill() {
    if (m_process == plat::kInvalidHandle) return;
    ::kill(static_cast<pid_t>(m_processId), SIGKILL);
    plat::WaitForObject(m_process, 60000);
    plat::CloseHandle(m_process);
    m_process = plat::kInvalidHandle;
  }

 private:
  std::string m_work;
  uint16_t m_port;
  plat::Handle m_process = plat::kInvalidHandle;
  uint32_t m_processId = 0;
};

class DeviceSyncHostTest : public DeviceClientTest {
 protected:
  void SetUp() override {
    m_company = m_work.File("company.qbsim");
    ASSERT_EQ(RunShellCommand(std::string(TOVALO_QBSIM_PROGRAM) + " create " + PLAT_QB_FIXTURES +
                         "/company_ca.xml " + m_company + " > " + m_work.File("qbsim.txt") +
                         " 2>&1"),
              0u)
        << TempFolder::ReadFile(m_work.File("qbsim.txt"));
    ASSERT_EQ(RunShellCommand("TOVALO_HOME=" + m_work.Path() + " " + TOVALO_DEMO_SETUP_PROGRAM +
                         " install --company " + m_company + " --port " +
                         std::to_string(m_port) + " --user " + kUser + " > " +
                         m_work.File("setup.txt") + " 2>&1"),
              0u)
        << TempFolder::ReadFile(m_work.File("setup.txt"));
    ASSERT_TRUE(m_host.Start());
    ConnectTo(m_port);
    Setting(AP_KEY_PDA_NAME, kUser);
  }

  void ConnectTo(uint16_t port) { Setting(AP_KEY_HOST_PORT, std::to_string(port)); }

  // The customers of the company that carry the name.
  int32_t CompanyCustomers(const std::string& name) {
    EXPECT_EQ(RunShellCommand(std::string(TOVALO_QBSIM_PROGRAM) + " list " + m_company +
                         " Customer > " + m_work.File("list.txt") + " 2>&1"),
              0u);
    const std::string list = TempFolder::ReadFile(m_work.File("list.txt"));
    int32_t count = 0;
    for (size_t at = list.find(name); at != std::string::npos; at = list.find(name, at + 1)) {
      ++count;
    }
    return count;
  }

  int32_t AddNewCustomer(const std::string& name) {
    return m_db.Add(kCustomer,
                    {{1904, "16"}, {1909, name}, {1910, name}, {1911, "1"}, {1923, "Halifax"}});
  }

  TempFolder m_work;
  std::string m_company;
  uint16_t m_port = FreePort();
  HostProgram m_host{m_work.Path(), m_port};
};

TEST_F(DeviceSyncHostTest, TheFirstSyncFillsTheDeviceAndANewCustomerReachesTheCompany) {
  Outcome outcome = Sync();
  ASSERT_TRUE(outcome.Completed()) << outcome.error;
  const TfrContents received = ReadUsrToPda(DeviceFile("UsrToPdaTfr.tfr"), m_schema);
  ASSERT_TRUE(received.ok) << received.error;
  ASSERT_FALSE(received.records.empty());
  for (const TfrRecord& record : received.records) {
    EXPECT_TRUE(m_db.Row(record.tableId, record.recId).Exists())
        << record.tableId << "/" << record.recId;
  }
  EXPECT_TRUE(Stored().LastStepDone());
  EXPECT_NE(Stored().CompanyRecId_Pda, 0);

  AddNewCustomer("Harbour Bakery");
  outcome = Sync();
  ASSERT_TRUE(outcome.Completed()) << outcome.error;
  EXPECT_EQ(CompanyCustomers("Harbour Bakery"), 1);
}

TEST_F(DeviceSyncHostTest, AResponseCutWithTheHostKilledIsCoordinatedAfterARestart) {
  ASSERT_TRUE(Sync().Completed());
  AddNewCustomer("Lighthouse Books");
  {
    TcpForwarder forwarder(m_port);
    forwarder.HoldResponses();
    ConnectTo(forwarder.Port());
    std::unique_ptr<TxnClient> client = AP_NewSyncClient(false, false);
    AP_SyncStatus status;
    ASSERT_TRUE(client->Start(status)) << status.Description().c_str();
    ASSERT_TRUE(forwarder.WaitHeld(120000));
    m_host.Kill();
    forwarder.CloseClient();
    ASSERT_TRUE(client->Join(30000));
    const std::string error = status.Description().c_str();
    EXPECT_EQ(error, "Other side disconnected.\n\nIs the TovaloAdmin Server running??");
    EXPECT_NE(client->LastResult(), TXWR_CHAIN_COMPLETED);
  }
  EXPECT_FALSE(Stored().LastStepDone());

  ASSERT_TRUE(m_host.Start());
  ConnectTo(m_port);
  const Outcome outcome = Sync();
  ASSERT_TRUE(outcome.Completed()) << outcome.error;
  EXPECT_TRUE(Stored().LastStepDone());
  EXPECT_EQ(CompanyCustomers("Lighthouse Books"), 1);
}

TEST_F(DeviceSyncHostTest, AnUnknownUserGetsTheServersText) {
  Setting(AP_KEY_PDA_NAME, "Nobody");
  const Outcome outcome = Sync();
  // The logon's own check of the user answers before the steps' check could.
  EXPECT_EQ(outcome.error, "PdaId(Nobody) is unknown to TovaloAdmin.");
  EXPECT_EQ(outcome.result, TXWR_ERROR);
}

}  // namespace
}  // namespace tovalo::testing
