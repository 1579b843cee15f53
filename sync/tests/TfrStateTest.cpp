// Transfer states: their text forms read and written, and the server state kept in a real user
// database.
#include <gtest/gtest.h>

#include <string>

#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "sync/TfrState.h"
#include "testing/DbTestSupport.h"

namespace {

using tovalo::testing::DbTestFolder;

// Feeds texts to the client and server transfer states, compares the parsed fields, then writes
// them out again to see that text and state agree. The two text tests are table driven: a row
// holds the input, the values expected from it and the text expected back, and its input labels a
// failure. FromString reports no error, so damaged input shows as empty, zero or false fields. The
// database tests take Load, ResetAndSave and Save through a user database and look at the stored
// rows with a recordset of their own, so a save is not judged by Load alone.
struct ClientCase {
  const char* text;
  bool prevSyncCompletedOk;
  const char* syncType;
  int32_t syncTime;
  int32_t companyRecId;
  bool started, prepared, received, deserialized;
  const char* appVersion;
  const char* written;  // what ToString gives back
};

// The expected values show that the fifth field, not the number of fields, tells the two forms
// apart. In the row with "PdaToUsrStarted " the trailing space spoils that word, so its nine
// fields are read as the eight-field form: the fifth goes to PdaToUsrPrepared, the sixth to
// UsrToPdaReceived and the empty eighth to AppVersion, while "v" is dropped. Hence prepared is
// false there although the text holds PdaToUsrPrepared.
TEST(TfrStateClient, ReadsBothFormsAndAnyDamageWithoutFailing) {
  const ClientCase cases[] = {
      // The current nine-field form reads and writes back unchanged.
      {"PrevSyncIncomplete,TCP/IP,1000,3,PdaToUsrStarted,PdaToUsrPrepared,UsrToPdaNotReceived,"
       "UsrToPdaNotDeserialized,5.0.003.0",
       false, "TCP/IP", 1000, 3, true, true, false, false, "5.0.003.0",
       "PrevSyncIncomplete,TCP/IP,1000,3,PdaToUsrStarted,PdaToUsrPrepared,UsrToPdaNotReceived,"
       "UsrToPdaNotDeserialized,5.0.003.0"},
      // The eight-field form of older device programs.
      {"PrevSyncCompletedOk,TCP/IP,0,0,PdaToUsrPrepared,UsrToPdaReceived,UsrToPdaDeserialized,"
       "4.3.000.0",
       true, "TCP/IP", 0, 0, false, true, true, true, "4.3.000.0",
       "PrevSyncCompletedOk,TCP/IP,0,0,PdaToUsrNotStarted,PdaToUsrPrepared,UsrToPdaReceived,"
       "UsrToPdaDeserialized,4.3.000.0"},
      // Empty and short texts read their missing fields as empty.
      {"", false, "", 0, 0, false, false, false, false, "",
       "PrevSyncIncomplete,,0,0,PdaToUsrNotStarted,PdaToUsrNotPrepared,UsrToPdaNotReceived,"
       "UsrToPdaNotDeserialized,"},
      {"PrevSyncCompletedOk,HotSync,-7", true, "HotSync", -7, 0, false, false, false, false, "",
       nullptr},
      // Only the exact positive word is true; numbers read their leading digits.
      {"prevsynccompletedok,x,12abc,4x,PdaToUsrStarted ,PdaToUsrPrepared,,,v", false, "x", 12, 4,
       false, false, false, false, "", nullptr},
      // A quote that breaks the CSV rules ends the fields that are read.
      {"PrevSyncCompletedOk,TC\"P,5,6", true, "", 0, 0, false, false, false, false, "", nullptr},
      {"PrevSyncCompletedOk,\"TCP,IP\",5", true, "TCP,IP", 5, 0, false, false, false, false, "",
       nullptr},
  };
  for (const ClientCase& c : cases) {
    SCOPED_TRACE(c.text);
    // A new state for each row, so that a value left from an earlier row cannot stand in for a
    // field the text lacks.
    TfrStateClient state;
    state.FromString(c.text);
    EXPECT_EQ(state.PrevSyncCompletedOk, c.prevSyncCompletedOk);
    EXPECT_STREQ(state.SyncType.c_str(), c.syncType);
    EXPECT_EQ(state.SyncTime.Seconds(), c.syncTime);
    EXPECT_EQ(state.CompanyRecId_Pda, c.companyRecId);
    EXPECT_EQ(state.PdaToUsrStarted, c.started);
    EXPECT_EQ(state.PdaToUsrPrepared, c.prepared);
    EXPECT_EQ(state.UsrToPdaReceived, c.received);
    EXPECT_EQ(state.UsrToPdaDeserialized, c.deserialized);
    EXPECT_STREQ(state.AppVersion.c_str(), c.appVersion);
    // Null means that only the reading is compared with the row; in the server's table below it
    // means that the input itself must come back.
    if (c.written) {
      EXPECT_STREQ(state.ToString().c_str(), c.written);
    }
    // Whatever was read writes a text that reads back to the same state (a quoted ',' in a
    // text field excepted: the written form has no quoting).
    if (!state.SyncType.Find(',')) {
      // The quoted row would write TCP,IP bare, which reads back as SyncType "TCP" with the later
      // fields shifted by one.
      TfrStateClient again;
      again.FromString(state.ToString());
      EXPECT_TRUE(again == state);
    }
  }
}

// A new object differs from one that has read an empty text: it starts as PrevSyncCompletedOk,
// while FromString("") gives PrevSyncIncomplete.
TEST(TfrStateClient, DefaultIsACompletedSyncWithNothingPending) {
  EXPECT_STREQ(TfrStateClient().ToString().c_str(),
               "PrevSyncCompletedOk,,0,0,PdaToUsrNotStarted,PdaToUsrNotPrepared,"
               "UsrToPdaNotReceived,UsrToPdaNotDeserialized,");
}

// The four fields are read by position, and a bad one does not stop those after it. In the last
// row "x" gives 0 and the lower-case word gives false, yet -3 and UsrToPdaPrepared are still
// taken; the fifth field is ignored and does not come back.
TEST(TfrStateServer, TextFormReadsAndWritesBack) {
  const struct {
    const char* text;
    int32_t syncTime;
    bool received;
    int32_t company;
    bool prepared;
    const char* written;
  } cases[] = {
      {"0,PdaToUsrReceived,0,UsrToPdaPrepared", 0, true, 0, true, nullptr},
      {"1077000000,PdaToUsrNotReceived,12,UsrToPdaNotPrepared", 1077000000, false, 12, false,
       nullptr},
      {"", 0, false, 0, false, "0,PdaToUsrNotReceived,0,UsrToPdaNotPrepared"},
      {"5,PdaToUsrReceived", 5, true, 0, false, "5,PdaToUsrReceived,0,UsrToPdaNotPrepared"},
      {"x,pdatousrreceived,-3,UsrToPdaPrepared,extra", 0, false, -3, true,
       "0,PdaToUsrNotReceived,-3,UsrToPdaPrepared"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TfrStateServer state;
    state.FromString(c.text);
    EXPECT_EQ(state.SyncTime.Seconds(), c.syncTime);
    EXPECT_EQ(state.PdaToUsrReceived, c.received);
    EXPECT_EQ(state.CompanyRecId_Usr, c.company);
    EXPECT_EQ(state.UsrToPdaPrepared, c.prepared);
    EXPECT_STREQ(state.ToString().c_str(), c.written ? c.written : c.text);
  }
  EXPECT_STREQ(TfrStateServer().ToString().c_str(), "0,PdaToUsrNotReceived,0,UsrToPdaNotPrepared");
}

class TfrStateServerDb : public ::testing::Test {
 protected:
  // Runs once before the tests of this fixture, which look up table 280 in UsrSchema.
  static void SetUpTestSuite() { BuildSchemas(); }

  // The State texts of every record of the user database's TfrState table.
  std::vector<std::string> StoredStates() {
    NX_Status status;
    // A failed open gives a null set. It is recorded as a test failure, so the empty list returned
    // then cannot pass for an empty table.
    NX_Ptr<NX_Recordset> set = RS_RsForTable(status, m_path, UsrSchema.TableForId(280), 281);
    std::vector<std::string> states;
    if (!set) {
      ADD_FAILURE() << status.Description().c_str();
      return states;
    }
    const int32_t count = set->GetCount(status);
    for (int32_t i = 0; i < count && status.IsGood(); ++i) {
      set->MoveTo(status, i);
      states.push_back(set->FieldById(283)->Text().c_str());
    }
    return states;
  }

  // Must stay declared before m_path, whose initializer calls it; members are built in the order
  // of declaration.
  DbTestFolder m_folder;
  const NX_Path m_path = m_folder.SystemPath("Joe.mrx");
};

// One state object goes through the whole sequence, and each step starts from what the step before
// left in it and in the table.
TEST_F(TfrStateServerDb, AnEmptyTableReadsAsNothingPendingAndTwoSavesMakeOneRecord) {
  NX_Status status;
  TfrStateServer state;
  // These values are the opposite of what an empty table gives, so the comparison after Load
  // proves that all four fields were replaced. Both flags become true there, unlike in a new
  // object, where both are false.
  state.FromString("9,PdaToUsrNotReceived,9,UsrToPdaNotPrepared");
  ASSERT_TRUE(state.Load(status, m_path)) << status.Description().c_str();
  EXPECT_STREQ(state.ToString().c_str(), "0,PdaToUsrReceived,0,UsrToPdaPrepared");
  EXPECT_TRUE(StoredStates().empty());

  // The reset takes the given date and clears the company and both flags, which Load had just set
  // to true.
  ASSERT_TRUE(state.ResetAndSave(status, m_path, NX_Date(4711))) << status.Description().c_str();
  EXPECT_EQ(StoredStates(), std::vector<std::string>{"4711,PdaToUsrNotReceived,0,"
                                                     "UsrToPdaNotPrepared"});
  // Two fields change and the other two must survive. Comparing with a list of one text also
  // proves that Save rewrote the record and did not add a second.
  state.PdaToUsrReceived = true;
  state.CompanyRecId_Usr = 3;
  ASSERT_TRUE(state.Save(status, m_path)) << status.Description().c_str();
  EXPECT_EQ(StoredStates(),
            std::vector<std::string>{"4711,PdaToUsrReceived,3,UsrToPdaNotPrepared"});

  TfrStateServer loaded;
  ASSERT_TRUE(loaded.Load(status, m_path)) << status.Description().c_str();
  EXPECT_TRUE(loaded == state);

  // The record took its RecId from the database's Control record.
  NX_Ptr<NX_Recordset> set = RS_RsForTable(status, m_path, UsrSchema.TableForId(280), 281);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->FieldById(281)->GetI32(), 2);
}

// The path leads into a folder the test does not make, so the database cannot be opened. This must
// not be taken for an empty table: the 9s and the negative flags stay, where an empty table would
// have given 0 and both flags true.
TEST_F(TfrStateServerDb, AFailedLoadLeavesTheStateAsItWas) {
  NX_Status status;
  TfrStateServer state;
  state.FromString("9,PdaToUsrNotReceived,9,UsrToPdaNotPrepared");
  EXPECT_FALSE(state.Load(status, m_folder.SystemPath("missing/Joe.mrx")));
  EXPECT_TRUE(status.Failed());
  EXPECT_STREQ(state.ToString().c_str(), "9,PdaToUsrNotReceived,9,UsrToPdaNotPrepared");
}

}  // namespace
