// The conduit's transfer state on the Palm: the AP_TFRSTATE record created, read back, rewritten
// in place and recreated, and sync times that never repeat.
#include <memory>

#include "Conduit/tests/ConduitTestSupport.h"
#include "NX_Common_V1/NX_DbCoding.h"
#include "platform/palm/palm_pdb.h"
#include "sync/TfrState.h"

namespace {

using namespace conduittest;

class PalmTfrStateTest : public PalmAdminTest {
 protected:
  // The records of MRX_TfrState: (id, attributes, bytes), index records first.
  struct PalmRecord {
    uint32_t id;
    uint8_t attributes;
    std::vector<uint8_t> bytes;
  };
  std::vector<PalmRecord> Records() {
    std::vector<PalmRecord> records;
    uint8_t handle = 0;
    EXPECT_EQ(SyncOpenDB("MRX_TfrState", 0, &handle, SYNC_MODE_READ), SYNC_OK);
    uint16_t count = 0;
    SyncGetDBRecordCount(handle, &count);
    for (uint32_t i = 0; i < count; ++i) {
      std::vector<uint8_t> buffer(4000);
      SyncRecordBlock block{handle, 0, i, 0, buffer.data(), 4000, 0};
      EXPECT_EQ(SyncReadRecordByIndex(&block), SYNC_OK);
      buffer.resize(block.returnedSize);
      records.push_back({block.recordId, block.attributes, buffer});
    }
    SyncCloseDB(handle);
    return records;
  }
  static std::string StateText(const PalmRecord& record) {
    return std::string(record.bytes.begin() + 8, record.bytes.end() - 1);
  }
};

TEST_F(PalmTfrStateTest, AnEmptyStoreGetsTheRecordAndASecondLoadReadsItBack) {
  NX_Status status;
  TfrStateClient state{NX_String("Ann")};
  ASSERT_TRUE(state.LoadFromPalm(status)) << status.Description().c_str();
  EXPECT_EQ(state.CompanyRecId_Pda, 0);
  EXPECT_TRUE(state.PrevSyncCompletedOk);
  EXPECT_EQ(state.SyncType, "HotSync");
  EXPECT_EQ(state.SyncTime.Seconds(), 0);
  EXPECT_TRUE(state.PdaToUsrStarted && state.PdaToUsrPrepared && state.UsrToPdaReceived &&
              state.LastStepDone());

  const auto records = Records();
  ASSERT_EQ(records.size(), 3u);
  // Two index records on RecId, then the record: RecId 1111, Pda_SlotId 0, the text, marked.
  const PalmRecord& data = records[2];
  EXPECT_EQ(data.attributes & SYNC_REC_MODIFIED, SYNC_REC_MODIFIED);
  ASSERT_GT(data.bytes.size(), 9u);
  EXPECT_EQ(GetU32BE(data.bytes.data()), 1111u);
  EXPECT_EQ(GetU32BE(data.bytes.data() + 4), 0u);
  EXPECT_EQ(StateText(data), state.ToString().c_str());
  EXPECT_EQ(data.bytes.back(), 0);
  // The mirrored index rows name the record by its Palm id and by 1111.
  for (int i = 0; i < 2; ++i) {
    ASSERT_GE(records[i].bytes.size(), 16u);
    EXPECT_EQ(GetU32BE(records[i].bytes.data() + 8), 1u) << "entries of index record " << i;
  }
  EXPECT_EQ(GetU32BE(records[0].bytes.data() + 12), data.id);
  EXPECT_EQ(GetU32BE(records[1].bytes.data() + 12), 1111u);
  // The shadow database keeps the record with the Palm id.
  EXPECT_TRUE(NX_File(AdminFile("HotSync_Ann.mrx"), "rb").Exists());

  state.CompanyRecId_Pda = 7;
  state.UsrToPdaDeserialized = false;
  ASSERT_TRUE(state.SaveToPalm(status)) << status.Description().c_str();
  Again();
  TfrStateClient again{NX_String("Ann")};
  ASSERT_TRUE(again.LoadFromPalm(status)) << status.Description().c_str();
  EXPECT_EQ(again, state);
  // Rewritten in place: the same record id, still marked, no new record.
  const auto after = Records();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[2].id, data.id);
  EXPECT_EQ(after[2].attributes & SYNC_REC_MODIFIED, SYNC_REC_MODIFIED);
  EXPECT_EQ(GetU32BE(after[2].bytes.data()), 1111u);
}

TEST_F(PalmTfrStateTest, AStateRecordThatIsNotMarkedIsNotFound) {
  NX_Status status;
  TfrStateClient state{NX_String("Ann")};
  ASSERT_TRUE(state.LoadFromPalm(status));
  // The record loses its mark (as a device application that rewrote it plainly would leave it).
  auto records = Records();
  uint8_t handle = 0;
  ASSERT_EQ(SyncOpenDB("MRX_TfrState", 0, &handle, SYNC_MODE_WRITE), SYNC_OK);
  SyncRecordBlock block{handle, records[2].id, 0, 0, records[2].bytes.data(),
                        static_cast<uint32_t>(records[2].bytes.size()), 0};
  ASSERT_EQ(SyncWriteRec(&block), SYNC_OK);
  SyncCloseDB(handle);

  TfrStateClient reread{NX_String("Ann")};
  EXPECT_FALSE(reread.LoadFromPalm(status));
  EXPECT_EQ(status.Description(), "Did not find AP_TFRSTATE record on pda.");
  EXPECT_EQ(Records().size(), 3u) << "nothing is created over an unmarked record";
}

TEST_F(PalmTfrStateTest, SavingWithoutARecordCreatesItThenWritesTheState) {
  NX_Status status;
  TfrStateClient state{NX_String("Ann")};
  state.SyncType = "HotSync";
  state.CompanyRecId_Pda = 3;
  state.SyncTime.SetSeconds(1700000123);
  ASSERT_TRUE(state.SaveToPalm(status)) << status.Description().c_str();
  const auto records = Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(StateText(records[2]), state.ToString().c_str());
  TfrStateClient reread{NX_String("Ann")};
  ASSERT_TRUE(reread.LoadFromPalm(status));
  EXPECT_EQ(reread, state);
}

TEST_F(PalmTfrStateTest, TwoHotSyncsInOneClockSecondGetDifferentSyncTimes) {
  NX_Status status;
  TfrStateClient state{NX_String("Ann")};
  ASSERT_TRUE(state.LoadFromPalm(status));
  ASSERT_TRUE(state.StartHotSync(status)) << status.Description().c_str();
  const int32_t first = state.SyncTime.Seconds();
  EXPECT_GT(first, 0);
  EXPECT_FALSE(state.PdaToUsrStarted || state.PdaToUsrPrepared || state.UsrToPdaReceived ||
               state.UsrToPdaDeserialized);
  ASSERT_TRUE(state.StartHotSync(status));
  EXPECT_EQ(state.SyncTime.Seconds(), first + 1);
  // A clock set back never gives an earlier time either.
  state.SyncTime.SetSeconds(first + 1000);
  ASSERT_TRUE(state.StartHotSync(status));
  EXPECT_EQ(state.SyncTime.Seconds(), first + 1001);
  TfrStateClient reread{NX_String("Ann")};
  ASSERT_TRUE(reread.LoadFromPalm(status));
  EXPECT_EQ(reread, state) << "every start is saved";
}

}  // namespace
