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
#include "Pda/sync/tests/host/HostSyncTesting.h"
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


class DeviceSyncHostTest : public HostSyncTest {};

TEST_F(DeviceSyncHostTest, TheFirstSyncFillsTheDeviceAndANewCustomerReachesTheCompany) {
  Outcome outcome = Sync();
  ASSERT_TRUE(outcome.Completed()) << outcome.error;
  ExpectDeviceHoldsTheReceivedFile();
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
