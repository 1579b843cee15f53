// The simulated Palm application: device work marks what it creates and changes, and its start
// merges the parked transfer data.
#include <fstream>

#include "Conduit/AP_PalmDbSet.h"
#include "Conduit/ConduitPaths.h"
#include "Conduit/tests/ConduitTestSupport.h"
#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Version.h"
#include "sync/TfrSink.h"
#include "sync/TfrState.h"
#include "sync/UsrToPdaTfr.h"
#include "testing/palm/PalmApp.h"
#include "testing/sync/SyncDbBuilders.h"
#include "tools/palmstore/PalmStoreReader.h"

namespace {

using namespace conduittest;
using tovalo::testing::PalmApp;

// Runs the simulated Palm application over a test device store and checks the ids and marks of its
// own work and the merge it does at start. For a merge, Send turns the user database into a
// transfer file, parks its pieces in device table 290 and records in table 280 that data are
// waiting. Start then leaves the HotSync, lets the application merge them as device work and
// begins a new HotSync, so the tests can open device tables again. Tables lists both sides in one
// form for comparison.
class PalmAppTest : public PalmAdminTest {};

TEST_F(PalmAppTest, NewPalmsHandOutIdsFromTheFirstDeviceId) {
  NX_Status status;
  PalmApp app(PdaSchema);
  ASSERT_TRUE(app.CreateControl(status)) << status.Description().c_str();
  // Asking does not use the id up: the customer added next gets this same number.
  EXPECT_EQ(app.NextRecId(status), tovalo::testing::kPalmFirstDeviceRecId);
  const int32_t customer = app.AddCustomer(status, "Harbour Bakery");
  EXPECT_EQ(customer, tovalo::testing::kPalmFirstDeviceRecId) << status.Description().c_str();
}

using tovalo::testing::SyncTestDb;

// A user database sent to the Palm the way the client road sends it: the server writes the
// user-to-device file, the conduit parks it, the application merges it when it starts.
class PalmMergeTest : public PalmAdminTest {
 protected:
  void SetUp() override {
    PalmAdminTest::SetUp();
    // The state as the conduit leaves it once the file is on the Palm.
    NX_Status status;
    TfrStateClient state;
    state.CompanyRecId_Pda = 1;
    state.PdaToUsrStarted = state.PdaToUsrPrepared = true;
    m_state = state;
    PalmApp app(PdaSchema);
    m_stateRecId = app.Add(status, 280, {{281, "1111"}, {283, state.ToString().c_str()}});
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  }

  // Writes the user database's transfer file, parks it and marks it received.
  void Send(SyncTestDb& user) {
    NX_Status status;
    const NX_Path file = PTH_HotSyncUsrToPdaFile(status, "Ann");
    {
      TfrFileSink sink(file);
      UsrToPdaTfr transfer(UsrSchema, PdaSchema, user.Path(), &sink);
      ASSERT_TRUE(sink.Open(status) && transfer.SyncUsrToPda(status) && sink.Close(status))
          << status.Description().c_str();
    }
    tfr::TfrFileReader source(file);
    ASSERT_TRUE(source.Open(status));
    ASSERT_TRUE(AP_PalmDbSet(PdaSchema, &source).WriteUsrToPda(status, "Ann"))
        << status.Description().c_str();
    // Received but not yet deserialized is the state in which the application's start finds parked
    // data to merge.
    m_state.UsrToPdaReceived = true;
    m_state.UsrToPdaDeserialized = false;
    SaveState();
  }
  // Replaces the state text in table 280 with the fixture's copy, so whatever the application's
  // start wrote there is lost. The first record the modified cursor yields is taken as the state
  // record, and it is written back under its own unique id.
  void SaveState() {
    NX_Status status;
    NX_PalmTable palm(Pda(280));
    ASSERT_TRUE(palm.Open(status));
    NX_Ptr<NX_DbTable> table = palm.Table();
    std::unique_ptr<NX_PalmModifiedCursor> cursor(palm.ModifiedCursor());
    NX_Record record(palm.Table());
    ASSERT_TRUE(cursor->ReadNext(status, record)) << status.Description().c_str();
    record.FieldById(283, true)->SetString(m_state.ToString());
    ASSERT_TRUE(palm.WriteRecord(status, NX_DbTable::UniqueIdOf(record), record, true));
  }
  TfrStateClient PalmState() {
    NX_Status status;
    NX_PalmTable palm(Pda(280));
    EXPECT_TRUE(palm.Open(status));
    std::unique_ptr<NX_PalmModifiedCursor> cursor(palm.ModifiedCursor());
    NX_Record record(palm.Table());
    EXPECT_TRUE(cursor->ReadNext(status, record)) << status.Description().c_str();
    TfrStateClient state;
    state.FromString(record.FieldById(283, true)->Text());
    return state;
  }
  // Every record of every table the transfer carries, field by field, on both sides.
  std::vector<std::string> Tables(bool onPalm, const NX_Path& userDb) {
    std::vector<std::string> lines;
    NX_Status status;
    for (NX_SchemaTable* device = PdaSchema.GetFirstTable(); device; device = device->GetNext()) {
      const int32_t id = device->GetId();
      // Tables 280 and 290 hold the state and the parked pieces, the means of the transfer and not
      // its load. All five ids are left out on both sides so that the lists stay comparable.
      if (id == 100 || id == 280 || id == 290 || id == 300 || id == 600) continue;
      NX_Ptr<NX_DbTable> table;
      {
        NX_PtrArray& list = NX_DbTable::OpenTableList();
        NX_AutoLock lock(list.GetLock());
        NX_SchemaTable* usr = UsrSchema.FindTableById(id);
        table = onPalm ? NX_Ptr<NX_DbTable>(device->GetOpener()(status, NX_TableCreate(device, true)))
                       : NX_Ptr<NX_DbTable>(usr->GetOpener()(
                             status, NX_DbDbTableCreate(usr, userDb, true)));
      }
      // The index numbered table id plus one, such as 1901 for table 1900, is used on both sides,
      // so the rows come in the same order and the lists can be compared line by line.
      NX_DbIndex* index = table->FindIndex(id + 1);
      const int32_t count = index->GetCount(status);
      for (int32_t i = 0; i < count; ++i) {
        NX_Record record(table.Get());
        EXPECT_TRUE(table->Read(status, index->SlotIdAt(status, i), record));
        std::string line = device->GetName();
        // The device's field list serves both sides, so a field known only to the desktop is not
        // compared. A value that is absent prints like an empty one.
        for (NX_SchemaField* field = device->GetFirstField(); field; field = field->GetNext()) {
          if (field->GetId() == id + 4) continue;  // SyncFlags: the device's own
          const NX_FieldValue* value = record.FieldById(field->GetId(), false);
          line += std::string(" ") + (value ? value->Text().c_str() : "");
        }
        lines.push_back(line);
      }
      Release(table);
    }
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return lines;
  }
  bool Start(NX_Status& status) {
    // The application runs with the HotSync over.
    EXPECT_EQ(plat::PalmEndHotSync(), SYNC_OK);
    EXPECT_EQ(plat::PalmBeginDeviceWork(m_store.Path(), "Ann"), SYNC_OK);
    PalmApp app(PdaSchema);
    // The result is kept until a HotSync is running again, so the checks after a refused merge can
    // still open the device tables.
    const bool started = app.Start(status);
    EXPECT_EQ(plat::PalmEndDeviceWork(), SYNC_OK);
    EXPECT_EQ(plat::PalmBeginHotSync(m_store.Path(), "Ann"), SYNC_OK);
    return started;
  }

  TfrStateClient m_state;
  int32_t m_stateRecId = 0;
};

TEST_F(PalmMergeTest, ParkedDataReachEveryTableAndTheStateIsMerged) {
  SyncTestDb user(UsrSchema, UserDb());
  user.Add(300, {{305, "Ann"}, {304, "1"}});
  // The ids returned link the later records: 8110 in the invoice points to Mason, 8309 and 8311 in
  // its line to the invoice and the item. The field at table id plus 4 holds the sync flags, 1 on
  // a new record here, 2 on a change and 4 on a deletion further down.
  const int32_t mason = user.Add(1900, {{1909, "Mason"}, {1910, "Mason"}, {1911, "1"}, {1904, "1"}});
  const int32_t adams = user.Add(1900, {{1909, "adams"}, {1910, "adams"}, {1911, "1"}, {1904, "1"}});
  const int32_t item = user.Add(2900, {{2909, "Bread"}, {2910, "1"}, {2904, "1"}});
  const int32_t invoice =
      user.Add(8100, {{8119, "R-1"}, {8110, std::to_string(mason)}, {8104, "1"}});
  user.Add(8300, {{8309, std::to_string(invoice)}, {8311, std::to_string(item)},
                  {8317, "2"}, {8304, "1"}});
  user.Add(2100, {{2109, "Net 30"}, {2104, "1"}});
  // A record the device made and the server sent back: the device's ids must stay above it.
  user.Add(1900, {{1901, "1073741840"}, {1909, "Device"}, {1910, "Device"}, {1904, "1"}});
  Send(user);
  NX_Status status;
  ASSERT_TRUE(Start(status)) << status.Description().c_str();
  EXPECT_EQ(Tables(true, UserDb()), Tables(false, UserDb()));
  const TfrStateClient merged = PalmState();
  EXPECT_TRUE(merged.UsrToPdaDeserialized);
  EXPECT_TRUE(merged.PrevSyncCompletedOk);
  EXPECT_EQ(merged.AppVersion, NX_VersionInfo().ProductVersion());
  {
    NX_Ptr<NX_DbTable> parked = Open(status, 290);
    // The index rows come first in the parked table and the pieces after them, so equal counts
    // mean that no piece is left.
    EXPECT_EQ(Palm(parked)->RecordCount(status), parked->IndexRowCount());
    Release(parked);
  }
  PalmApp app(PdaSchema);
  EXPECT_EQ(app.NextRecId(status), 1073741841);

  // The next transfer changes and deletes across list and transaction tables.
  user.Set(1900, mason, {{1934, "555-0101"}, {1904, "2"}});
  user.Set(1900, adams, {{1904, "4"}});
  user.Set(8100, invoice, {{8119, "R-1b"}, {8104, "2"}});
  user.Add(8300, {{8309, std::to_string(invoice)}, {8316, "Cake"}, {8304, "1"}});
  Send(user);
  ASSERT_TRUE(Start(status)) << status.Description().c_str();
  // The desktop keeps its deleted record until the load settles it; the Palm has none.
  std::vector<std::string> expected = Tables(false, UserDb());
  EXPECT_EQ(Tables(true, UserDb()), expected);
  EXPECT_TRUE(PalmState().UsrToPdaDeserialized);
  // Folds the changes into the PDB files, so that the folder check sees the merged data.
  Again();
  EXPECT_TRUE(palmstore::CheckFolder(Folder()).empty());

  // Device work after the merge: marked, and above every received id.
  const int32_t made = app.AddCustomer(status, "Harbour Bakery");
  EXPECT_EQ(made, 1073741841);
  ASSERT_TRUE(app.Change(status, 1900, mason, {{1934, "555-0199"}}));
  NX_PalmTable palm(Pda(1900));
  ASSERT_TRUE(palm.Open(status));
  std::unique_ptr<NX_PalmModifiedCursor> cursor(palm.ModifiedCursor());
  std::vector<std::string> marked;
  NX_Record record(palm.Table());
  while (cursor->ReadNext(status, record)) {
    marked.push_back(std::to_string(record.FieldById(1901, false)->GetI32()) + ":" +
                     std::to_string(record.FieldById(1904, false)->GetI32()));
  }
  // The cursor's order is not relied on. Sorted as text, 1073741841:16 comes ahead of an entry
  // such as 1:32, since 0 sorts before the colon. Just two entries are expected, 16 for the new
  // record and 32 for the changed one, so the merged records must carry no mark.
  std::sort(marked.begin(), marked.end());
  EXPECT_EQ(marked, (std::vector<std::string>{"1073741841:16", std::to_string(mason) + ":32"}));
}

TEST_F(PalmMergeTest, AMissingOrShortPieceIsRefusedWithNothingApplied) {
  SyncTestDb user(UsrSchema, UserDb());
  // 900 records with 60 bytes of filler each make a file that needs several pieces, so that there
  // is a middle one to damage.
  for (int i = 0; i < 900; ++i) {
    user.Add(1900, {{1909, "Customer " + std::to_string(i)}, {1910, std::string(60, 'x')},
                    {1904, "1"}});
  }
  Send(user);
  NX_Status status;
  const NX_Path file = PTH_HotSyncUsrToPdaFile(status, "Ann");
  const std::string sent = tovalo::testing::TempFolder::ReadFile(file.CStr());
  ASSERT_GT(sent.size(), 100000u);
  enum class Damage { kMissing, kShort };
  for (Damage damage : {Damage::kMissing, Damage::kShort}) {
    SCOPED_TRACE(static_cast<int>(damage));
    status.Reset();
    {
      // Each round parks the same intact bytes again, since the round before damaged the parked
      // copy.
      std::ofstream(file.CStr(), std::ios::binary | std::ios::trunc) << sent;
      tfr::TfrFileReader source(file);
      ASSERT_TRUE(source.Open(status));
      ASSERT_TRUE(AP_PalmDbSet(PdaSchema, &source).WriteUsrToPda(status, "Ann"))
          << status.Description().c_str();
      SaveState();
    }
    {
      NX_Ptr<NX_DbTable> parked = Open(status, 290);
      // Place of the first piece, as the index rows fill the places before it. With at least three
      // pieces, first + 1 is neither the first nor the last.
      const int32_t first = parked->IndexRowCount();
      ASSERT_GE(Palm(parked)->RecordCount(status), first + 3);
      std::vector<uint8_t> piece;
      uint32_t id = 0;
      // The middle piece goes, or loses its last bytes.
      ASSERT_TRUE(Palm(parked)->ReadBytesAt(status, first + 1, piece, &id));
      SyncRecordBlock block{Palm(parked)->Handle(), id, 0, SYNC_REC_MODIFIED, nullptr, 0, 0};
      if (damage == Damage::kMissing) {
        ASSERT_EQ(SyncDeleteRec(&block), SYNC_OK);
      } else {
        piece.resize(piece.size() - 10);
        // The length at offset 8 is made to fit the shortened piece: 1000 bytes become 990, and
        // 978 is stored, the size without the 12 bytes in front. The piece then agrees with
        // itself, and only the data as a whole are 10 bytes short.
        PutU32BE(piece.data() + 8, static_cast<uint32_t>(piece.size() - 12));
        block.buffer = piece.data();
        block.bufferSize = static_cast<uint32_t>(piece.size());
        ASSERT_EQ(SyncWriteRec(&block), SYNC_OK);
      }
      Release(parked);
    }
    const std::vector<std::string> before = Tables(true, UserDb());
    EXPECT_FALSE(Start(status));
    EXPECT_NE(std::string(status.Description().c_str()).find("nothing merged"), std::string::npos)
        << status.Description().c_str();
    // The list was taken after the damage, so only the refused start could have made a difference.
    EXPECT_EQ(Tables(true, UserDb()), before);
    EXPECT_FALSE(PalmState().UsrToPdaDeserialized);
  }
}

}  // namespace
