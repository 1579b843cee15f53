// The device's transfer state in table TfrState of a fresh device database.
#include <gtest/gtest.h>

#include "NX_Common_V1/NX_Version.h"
#include "Pda/sync/tests/PdaSyncTesting.h"
#include "sync/TfrState.h"

namespace tovalo::testing {
namespace {

// In this table column 281 holds the record's id and 283 the whole state as one comma-separated
// text.
constexpr int32_t kTfrState = 280;

// The fixture keeps a current Control record open because Save and StartTransfer take their ids
// from its counter.
class TfrStateDeviceTest : public PdaSyncTest {
 protected:
  // Reads the counter without advancing it, so a test can predict the next id to be handed out.
  int32_t NextRecId() { return m_control.Get().GetInt(CTRL_NEXT_REC_ID); }

  CurrentControlRecord m_control{m_schema};
  const NX_String m_version = NX_VersionInfo().ProductVersion();
};

TEST_F(TfrStateDeviceTest, ADeviceWithoutAStateRecordFinishedItsLastTransfer) {
  TfrStateClient state;
  // These two values differ from the expected result, so the test also shows that Load overwrites
  // what the object held when no record exists.
  state.CompanyRecId_Pda = 9;
  state.UsrToPdaDeserialized = false;
  NX_Status status;
  ASSERT_TRUE(state.Load(status)) << status.Description().c_str();
  EXPECT_FALSE(m_version.IsEmpty());
  EXPECT_EQ(state.ToString(), NX_String("PrevSyncCompletedOk,TCP/IP,0,0,PdaToUsrStarted,"
                                        "PdaToUsrPrepared,UsrToPdaReceived,"
                                        "UsrToPdaDeserialized,") + m_version);
  EXPECT_TRUE(state.LastStepDone());
  // Load only supplies defaults; it adds no record.
  EXPECT_TRUE(m_db.Rows(kTfrState).empty());
}

TEST_F(TfrStateDeviceTest, SaveAddsOneRecordAndThenUpdatesIt) {
  const int32_t first = NextRecId();
  TfrStateClient state;
  state.SyncType = "TCP/IP";
  state.CompanyRecId_Pda = 12;
  // Save replaces this with the running program's version, in the object as well as in the record.
  state.AppVersion = "4.0.000.0";
  NX_Status status;
  ASSERT_TRUE(state.Save(status)) << status.Description().c_str();
  EXPECT_EQ(state.AppVersion, m_version);
  state.CompanyRecId_Pda = 13;
  ASSERT_TRUE(state.Save(status)) << status.Description().c_str();

  const auto rows = m_db.Rows(kTfrState);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Number(281), first);
  EXPECT_EQ(rows[0].Text(283), state.ToString().c_str());
  // Two saves used one id: the second found the record and updated it.
  EXPECT_EQ(NextRecId(), first + 1);
  TfrStateClient loaded;
  ASSERT_TRUE(loaded.Load(status));
  EXPECT_EQ(loaded, state);
  EXPECT_EQ(loaded.CompanyRecId_Pda, 13);
}

TEST_F(TfrStateDeviceTest, StartTransferTakesAFreshSyncTimeAndClearsTheSteps) {
  TfrStateClient state;
  NX_Status status;
  ASSERT_TRUE(state.Load(status));
  // The new state still says PrevSyncCompletedOk, although this flag is cleared here: the steps
  // loaded above were all done. The sync type goes back to TCP/IP, and company 5 is kept.
  state.PrevSyncCompletedOk = false;
  state.SyncType = "ActiveSync";
  state.CompanyRecId_Pda = 5;
  // Must be read before StartTransfer, which takes this id as the sync time and the following one
  // for the new record. With a counter at 100, the time is 100 and the record's id 101.
  const int32_t expected = NextRecId();
  ASSERT_TRUE(state.StartTransfer(status)) << status.Description().c_str();
  EXPECT_EQ(state.ToString(),
            FormatString("PrevSyncCompletedOk,TCP/IP,%d,5,PdaToUsrNotStarted,PdaToUsrNotPrepared,"
                         "UsrToPdaNotReceived,UsrToPdaNotDeserialized,%s",
                         expected, m_version.c_str()));
  EXPECT_FALSE(state.LastStepDone());
  TfrStateClient loaded;
  ASSERT_TRUE(loaded.Load(status));
  EXPECT_EQ(loaded, state);
  // The record took the id after the transfer's.
  EXPECT_EQ(m_db.Rows(kTfrState).at(0).Number(281), expected + 1);
}

// The current text has nine fields. This one lacks the PdaToUsrStarted field, so the fifth is
// already PdaToUsrPrepared; Started then reads as false even though Prepared is true. Load also
// keeps the stored version, which only a save replaces.
TEST_F(TfrStateDeviceTest, AnEightFieldStateOfAnOlderProgramIsRead) {
  m_db.Add(kTfrState, {{283, "PrevSyncIncomplete,TCP/IP,1073741830,7,PdaToUsrPrepared,"
                             "UsrToPdaNotReceived,UsrToPdaNotDeserialized,4.2.001.0"}});
  TfrStateClient state;
  NX_Status status;
  ASSERT_TRUE(state.Load(status)) << status.Description().c_str();
  EXPECT_FALSE(state.PrevSyncCompletedOk);
  EXPECT_EQ(state.SyncType, NX_String("TCP/IP"));
  EXPECT_EQ(state.SyncTime.Seconds(), 1073741830);
  EXPECT_EQ(state.CompanyRecId_Pda, 7);
  EXPECT_FALSE(state.PdaToUsrStarted);
  EXPECT_TRUE(state.PdaToUsrPrepared);
  EXPECT_FALSE(state.UsrToPdaReceived);
  EXPECT_FALSE(state.LastStepDone());
  EXPECT_EQ(state.AppVersion, NX_String("4.2.001.0"));
}

TEST_F(TfrStateDeviceTest, NoRecordIdLeftFailsAndStoresNothing) {
  NX_Status status;
  // With -1 in the counter no id can be taken, so both StartTransfer and the first Save must fail.
  ASSERT_TRUE(m_control.Get().WriteInt(status, CTRL_NEXT_REC_ID, -1));
  TfrStateClient state;
  ASSERT_TRUE(state.Load(status));
  const TfrStateClient before = state;
  EXPECT_FALSE(state.StartTransfer(status));
  EXPECT_TRUE(status.Failed());
  // A failed start leaves the object as it was, with no step cleared and no new sync time.
  EXPECT_EQ(state, before);
  // Clears the earlier failure, so that the next check sees only what Save reports.
  status.Reset();
  EXPECT_FALSE(state.Save(status));
  EXPECT_TRUE(status.Failed());
  EXPECT_TRUE(m_db.Rows(kTfrState).empty());

  // Without the process's Control record no id can be taken either.
  AP_ControlRecord::SetCurrent(nullptr);
  status.Reset();
  EXPECT_FALSE(state.StartTransfer(status));
  EXPECT_EQ(status.Description(), NX_String("The Control record is not open."));
}

}  // namespace
}  // namespace tovalo::testing
