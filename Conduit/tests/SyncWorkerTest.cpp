// The client road's worker against a scripted sync server on loopback: the request of a first
// HotSync, protocol resets up to the limit, a server's error text, and a reset answer that wipes
// the Palm and parks the received file, hostile attachment names dropped.
#include <filesystem>
#include <fstream>

#include "Conduit/AP_PalmPdaToUsr.h"
#include "Conduit/AP_SyncWorker.h"
#include "Conduit/ConduitPaths.h"
#include "Conduit/tests/ConduitTestSupport.h"
#include "NX_Common_V1/NX_Registry.h"
#include "datamodel/DbPaths.h"
#include "testing/palm/PalmApp.h"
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
  bool Exchange(NX_Status& status, bool sends = true) {
    bool released = false;
    AP_ConduitUser user{"Ann", "Ann R", UserDb(), 5};
    std::unique_ptr<TxnClient> client =
        AP_NewConduitSyncClient(user, [&released] { released = true; });
    const bool completed = client->Run(status);
    EXPECT_EQ(released, sends) << "the lock is given up just before the request goes out";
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

// An interrupted HotSync repaired from the saved step flags before anything is sent: one table
// over the sync type and the flags, the Palm's state (company 5, as the server's) saved first.
TEST_F(SyncWorkerTest, TheStartRepairsWhatAnInterruptedHotSyncLeft) {
  constexpr const char* kHeld =
      "There are records being held on the device\nthat can only be merged into the device\n"
      "database by starting Tovalo on the device.\n\nYou need to start Tovalo on the device\n"
      "in order to complete the earlier sync.";
  struct Case {
    const char* name;
    const char* syncType;
    bool started, prepared, received;
    const char* failure;  // "" when the request goes out
    bool journalReplayed;  // the marked customer is no longer marked
    bool parkedGone;       // MRX_TfrData and the shadow database removed
  };
  const Case cases[] = {
      {"nothing to repair", "HotSync", false, false, false, "", false, false},
      {"another kind of sync", "TCP/IP", true, true, false,
       "Previous sync was 'TCP/IP' and was *not* completed.You must successfully complete the "
       "sync using 'TCP/IP'before attempting to use 'HotSync'.",
       false, false},
      {"upload built, marks not cleared", "HotSync", true, false, false, "", true, false},
      {"answer not received", "HotSync", true, true, false, "", false, true},
      {"received, not merged", "HotSync", true, true, true, kHeld, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NX_Status status;
    plat::PalmEndHotSync();
    std::filesystem::remove_all(Folder());
    std::remove(AdminFile("HotSync_Ann.mrx").CStr());
    ASSERT_EQ(plat::PalmBeginHotSync(m_store.Path(), "Ann"), SYNC_OK);
    // A marked customer, its upload and journal built, parked data of an earlier answer.
    tovalo::testing::PalmApp app(PdaSchema);
    ASSERT_NE(app.AddCustomer(status, "Marked Shop"), 0) << status.Description().c_str();
    AP_PalmPdaToUsr upload(PdaSchema, AdminFile("HotSync_Ann_PdaToUsr.tfr"));
    ASSERT_TRUE(upload.Build(status)) << status.Description().c_str();
    {
      NX_PalmTable parked(Pda(290));
      ASSERT_TRUE(parked.Open(status));
    }
    TfrStateClient state{NX_String("Ann")};
    ASSERT_TRUE(state.LoadFromPalm(status));
    state.SyncType = c.syncType;
    state.SyncTime.SetSeconds(1700000000);
    state.CompanyRecId_Pda = 5;
    state.PdaToUsrStarted = c.started;
    state.PdaToUsrPrepared = c.prepared;
    state.UsrToPdaReceived = c.received;
    state.UsrToPdaDeserialized = false;
    ASSERT_TRUE(state.SaveToPalm(status));

    m_server.Add(ScriptStep::Of(ScriptStep::Kind::kClose));
    NX_Status run;
    Exchange(run, *c.failure == 0);
    if (*c.failure) {
      EXPECT_EQ(run.Description(), c.failure);
    } else {
      // The request went out (the scripted server then closes): the repair is done and saved.
      const TfrStateClient after = PalmState();
      if (c.started && !c.prepared) {
        EXPECT_TRUE(after.PdaToUsrPrepared);
      }
    }
    uint8_t handle = 0;
    const bool parkedThere = SyncOpenDB("MRX_TfrData", 0, &handle, SYNC_MODE_READ) == SYNC_OK;
    if (parkedThere) SyncCloseDB(handle);
    EXPECT_EQ(!parkedThere, c.parkedGone);
    // The customer's mark: cleared by the replayed journal, or by the normal HotSync's own
    // upload when nothing was left to repair.
    NX_PalmTable customers(Pda(1900));
    ASSERT_TRUE(customers.Open(status));
    std::unique_ptr<NX_PalmModifiedCursor> cursor(customers.ModifiedCursor());
    NX_Record record(customers.Table());
    const bool stillMarked = cursor->ReadNext(status, record);
    const bool clearedByRepairOrUpload =
        c.journalReplayed || std::string(c.name) == "nothing to repair";
    EXPECT_EQ(stillMarked, !clearedByRepairOrUpload);
  }
}

}  // namespace
