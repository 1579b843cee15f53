// The client road's worker against a scripted sync server on loopback: the request of a first
// HotSync, protocol resets up to the limit, a server's error text, and a reset answer that wipes
// the Palm and parks the received file, hostile attachment names dropped.
#include <filesystem>
#include <fstream>

#include "Conduit/AP_SyncWorker.h"
#include "Conduit/tests/ConduitTestSupport.h"
#include "NX_Common_V1/NX_Registry.h"
#include "datamodel/DbPaths.h"
#include "testing/sync/ScriptedSyncServer.h"
#include "testing/sync/SyncDbBuilders.h"

namespace {

using namespace conduittest;
using tovalo::testing::ScriptedSyncServer;
using tovalo::testing::ScriptStep;

class SyncWorkerTest : public PalmAdminTest {
 protected:
  void SetUp() override {
    PalmAdminTest::SetUp();
    NX_Status status;
    ASSERT_TRUE(NX_Registry(PTH_kProductKey)
                    .SetString(status, "Server_HostPort", std::to_string(m_server.Port()).c_str()));
    TfrStateServer state;
    state.CompanyRecId_Usr = 5;
    tovalo::testing::UserDbBuilder(UserDb()).SetState(state);
  }
  // One client-road exchange of user "Ann" (known to the server as "Ann R", company 5).
  bool Exchange(NX_Status& status) {
    bool released = false;
    AP_ConduitUser user{"Ann", "Ann R", UserDb(), 5};
    std::unique_ptr<TxnClient> client =
        AP_NewConduitSyncClient(user, [&released] { released = true; });
    const bool completed = client->Run(status);
    EXPECT_TRUE(released) << "the lock is given up before the request goes out";
    return completed;
  }
  TfrStateClient PalmState() {
    NX_Status status;
    TfrStateClient state{NX_String("Ann")};
    EXPECT_TRUE(state.LoadFromPalm(status)) << status.Description().c_str();
    return state;
  }

  ScriptedSyncServer m_server;
};

TEST_F(SyncWorkerTest, TenResetsRestartTheStartAndTheEleventhFails) {
  for (int i = 0; i < 11; ++i) m_server.Add(ScriptStep::Of(ScriptStep::Kind::kProtocolReset));
  NX_Status status;
  EXPECT_FALSE(Exchange(status));
  EXPECT_NE(std::string(status.Description().c_str()).find("MAX_RESET_COUNT exceeded."),
            std::string::npos)
      << status.Description().c_str();
}

TEST_F(SyncWorkerTest, AServerErrorTextFailsTheRunWithThatText) {
  ScriptStep answer = ScriptStep::Logon(TfrStateServer{});
  answer.serverMessage = "User 'Ann R' is not active.";
  m_server.Add(answer);
  NX_Status status;
  EXPECT_FALSE(Exchange(status));
  EXPECT_EQ(status.Description(), "User 'Ann R' is not active.");
  // A first HotSync: the row's UserName, "Palm", nothing attached, the upload prepared.
  const auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].pdaName, "Ann R");
  EXPECT_EQ(requests[0].deviceType, "Palm");
  EXPECT_TRUE(requests[0].fileNames.empty());
  EXPECT_EQ(requests[0].state.CompanyRecId_Pda, 0);
  EXPECT_TRUE(requests[0].state.PdaToUsrPrepared);
  EXPECT_FALSE(requests[0].state.PdaToUsrStarted);
  EXPECT_FALSE(PalmState().UsrToPdaReceived);
}

TEST_F(SyncWorkerTest, AResetAnswerWipesThePalmAndParksTheFileKeepingOnlyTheAllowedNames) {
  // Palm data the reset must remove.
  NX_Status status;
  {
    NX_PalmTable customers(Pda(1900));
    ASSERT_TRUE(customers.Open(status));
  }
  const std::string received = m_admin.File("sent.tfr");
  const std::string hostile = m_admin.File("hostile.txt");
  std::ofstream(received) << std::string(60000, 'u');
  std::ofstream(hostile) << "planted";
  TfrStateServer state;
  state.CompanyRecId_Usr = 5;
  state.SyncTime.SetSeconds(1700000000);
  ScriptStep answer = ScriptStep::Logon(state);
  answer.resetPdaData = true;
  answer.files = {{hostile, "../../evil.txt"},
                  {hostile, "Other.tfr"},
                  {received, "UsrToPda.tfr"},
                  {hostile, "TovaloUpgrade.exe"}};
  m_server.Add(answer);
  ASSERT_TRUE(Exchange(status)) << status.Description().c_str();

  uint8_t handle = 0;
  EXPECT_EQ(SyncOpenDB("MRX_Customer", 0, &handle, SYNC_MODE_READ), SYNCERR_NOT_FOUND)
      << "the reset wiped the Palm";
  ASSERT_EQ(SyncOpenDB("MRX_TfrData", 0, &handle, SYNC_MODE_READ), SYNC_OK);
  uint16_t count = 0;
  SyncGetDBRecordCount(handle, &count);
  SyncCloseDB(handle);
  EXPECT_EQ(count, 2 + 2) << "two index records and the file in two pieces";
  const TfrStateClient palm = PalmState();
  EXPECT_TRUE(palm.UsrToPdaReceived);
  EXPECT_FALSE(palm.UsrToPdaDeserialized);
  EXPECT_EQ(palm.CompanyRecId_Pda, 5);

  // Only the two allowed files were written, the upgrade private and never a program.
  EXPECT_EQ(tovalo::testing::TempFolder::ReadFile(m_admin.File("HotSync_Ann_UsrToPda.tfr")),
            std::string(60000, 'u'));
  const auto upgrade = std::filesystem::status(m_admin.File("TovaloUpgrade.exe"));
  EXPECT_EQ(upgrade.permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(m_admin.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name != "evil.txt" && name != "Other.tfr") << entry.path();
  }
  EXPECT_FALSE(std::filesystem::exists(
      std::filesystem::path(m_admin.Path()).parent_path().parent_path() / "evil.txt"));
}

}  // namespace
