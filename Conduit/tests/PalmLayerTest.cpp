// The engine's table over Palm databases: the bytes it writes, record-id order through the
// device application's moves, reads of large records, and every failure of the Sync Manager.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "Conduit/tests/ConduitTestSupport.h"
#include "NX_Common_V1/NX_DbCoding.h"
#include "testing/DbTestSupport.h"
#include "testing/LogCapture.h"
#include "tools/palmstore/PalmStoreReader.h"

namespace {

using namespace conduittest;

// Builds the big-endian words the device records consist of. zeroWords counts words and not bytes:
// Words({101, 50, 0}, 50) gives 12 + 200 = 212 bytes, the size of a new index record with room for
// 50 ids.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words, size_t zeroWords = 0) {
  std::vector<uint8_t> out;
  for (uint32_t w : words) {
    uint8_t b[4];
    PutU32BE(b, w);
    out.insert(out.end(), b, b + 4);
  }
  out.resize(out.size() + 4 * zeroWords, 0);
  return out;
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
  out.insert(out.end(), more.begin(), more.end());
}

class PalmLayerTest : public PalmTest {
 protected:
  // The Sync calls since the HotSync began.
  static uint32_t TotalCalls() {
    // The sum runs over every kind of call, which gives the position a pulled cable is counted
    // from.
    uint32_t total = 0;
    for (int32_t op = 0; op < static_cast<int32_t>(plat::PalmOp::kCount); ++op) {
      total += plat::PalmCallCount(static_cast<plat::PalmOp>(op));
    }
    return total;
  }

  // The calls a whole creation of a table's database makes, by kind; the database is gone again.
  static std::vector<uint32_t> CreationCalls(NX_Status& status, int32_t tableId) {
    // The counters run on through the HotSync, so the calls of one creation are the difference
    // between two readings. Entry i of the result belongs to the call kind with number i.
    std::vector<uint32_t> before;
    for (int32_t op = 0; op < static_cast<int32_t>(plat::PalmOp::kCount); ++op) {
      before.push_back(plat::PalmCallCount(static_cast<plat::PalmOp>(op)));
    }
    NX_Ptr<NX_DbTable> table = Open(status, tableId);
    // EXPECT and not ASSERT, since a fatal assertion cannot return from a function that has a
    // result.
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    std::vector<uint32_t> calls;
    for (int32_t op = 0; op < static_cast<int32_t>(plat::PalmOp::kCount); ++op) {
      calls.push_back(plat::PalmCallCount(static_cast<plat::PalmOp>(op)) - before[size_t(op)]);
    }
    Release(table);
    // The deletion comes after the second reading and so is not part of the counts. The table is
    // released first because its database is still open until then.
    EXPECT_EQ(SyncDeleteDB(NX_PalmDatabaseName(*Pda(tableId)).c_str(), 0), SYNC_OK);
    return calls;
  }
};

TEST_F(PalmLayerTest, ANewControlDatabaseHoldsTwoIndexRecordsAndTheirReferences) {
  NX_Status status;
  NX_Ptr<NX_DbTable> table = Open(status, 100);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  Release(table);
  Again();
  // The offsets in the entries follow from the sizes: 32 + 4 + 40 + 2 = 78 bytes of header, two
  // entries of 8 bytes up to 94, the pad up to 96, 12 bytes of application info up to 108, and a
  // first record of 212 bytes up to 320.
  std::vector<uint8_t> golden(32, 0);
  std::memcpy(golden.data(), "MRX_Control", 11);
  golden.insert(golden.end(), {0, 0, 0, 0});  // attributes, version
  // created, modified (1700000000 in seconds since 1904), backup, modification number,
  // application info at 96, sort info, type, creator, seed, next list
  Append(golden, Words({0xE179A180, 0xE179A180, 0, 5, 96, 0, 0, 0x5A727634, 3, 0}));
  golden.insert(golden.end(), {0, 2});      // two records
  Append(golden, Words({108, 1, 320, 2}));  // entries: offset, attributes 0 and id
  golden.insert(golden.end(), {0, 0});      // pad
  // The block holds the number of index records and then their record ids in order. Opening a
  // table relies on this list to tell index records from data.
  Append(golden, Words({2, 1, 2}));         // application info
  // An index record starts with its index id, its capacity and its number of entries in use,
  // followed by one word per place. Here 50 places are free and none is used.
  Append(golden, Words({101, 50, 0}, 50));  // the record-id row
  Append(golden, Words({101, 50, 0}, 50));  // the key-value row
  EXPECT_EQ(FileBytes(DatabaseFile("MRX_Control")), golden);
  EXPECT_TRUE(palmstore::CheckFolder(Folder()).empty());
}

TEST_F(PalmLayerTest, TheInvoiceDatabaseAfterThreeInsertsMatchesItsGoldenFile) {
  NX_Status status;
  NX_Ptr<NX_DbTable> table = Open(status, 8100);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  const char* customers[] = {"Zeta Ltd", "Alpha Inc", "Mid Co"};
  for (int i = 0; i < 3; ++i) {
    NX_Record record(table.Get());
    // The record ids 30, 20 and 10 descend and the names are out of alphabetical order, so the
    // index entries cannot match the golden file by merely following the order of insertion.
    SetInvoice(record, 30 - 10 * i, customers[i], customers[i], i + 1, "Job");
    ASSERT_TRUE(table->Insert(status, record)) << status.Description().c_str();
  }
  Release(table);
  Again();
  const std::string golden = std::string(TOVALO_CONDUIT_TEST_DATA) + "/MRX_Invoice.golden.pdb";
  const std::vector<uint8_t> bytes = FileBytes(DatabaseFile("MRX_Invoice"));
  // With this variable set the golden file is rewritten from the bytes just produced, so the
  // comparison that follows passes whatever they are. The stream is a temporary and closes at the
  // end of its statement, before the file is read again.
  if (std::getenv("TOVALO_UPDATE_GOLDEN")) {
    std::ofstream(golden, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  EXPECT_EQ(bytes, FileBytes(golden));
  const std::vector<std::string> problems = palmstore::CheckFolder(Folder());
  EXPECT_TRUE(problems.empty()) << problems[0];
  palmstore::Database db;
  std::string error;
  ASSERT_TRUE(palmstore::ReadDatabaseFile(DatabaseFile("MRX_Invoice"), &db, &error)) << error;
  // The 28 index records and the 3 inserted invoices make up the 31 records of the database.
  EXPECT_EQ(palmstore::IndexRecordCount(db), 28);
  EXPECT_EQ(db.records.size(), 31u);
}

TEST_F(PalmLayerTest, NewRecordsTheDeviceFilesElsewhereAreMovedIntoIdOrder) {
  std::vector<std::vector<uint8_t>> moves;
  // The handler plays the device application. It keeps each raw parameter for the checks below,
  // answers 1 for anything but action 4444 with 8 bytes, and otherwise really moves the record.
  // The size test comes first because both words are read from the parameter.
  plat::PalmSetRemoteHandler([&](const plat::PalmRemoteCall& call) {
    moves.push_back(call.parameter);
    if (call.action != 4444 || call.parameter.size() != 8) return 1;
    return plat::PalmDeviceMoveRecord(call.database, GetU32LE(call.parameter.data()),
                                      GetU32LE(call.parameter.data() + 4));
  });
  NX_Status status;
  NX_Ptr<NX_DbTable> table = Open(status, 100);
  ASSERT_TRUE(status.IsGood());
  // Filed first (over the index records), then in the middle of the data records.
  const int32_t filedAt[] = {0, 0, 3, -1, 3};
  // The two index records have ids 1 and 2, so the inserts get 3 to 7. Id 5 filed at position 3
  // gives 1 2 3 5 4 and needs the move 3 -> 4. Id 6 is filed at the end (-1) and needs none, which
  // is why five inserts make four moves.
  for (int i = 0; i < 5; ++i) {
    plat::PalmFileNewRecordsAt(filedAt[i]);
    NX_Record record(table.Get());
    record.FieldByDef(Pda(100)->FindFieldById(101), true)->SetI32(100 - i);
    ASSERT_TRUE(table->Insert(status, record)) << status.Description().c_str();
  }
  plat::PalmFileNewRecordsAt(-1);
  // Each misplaced record went to the end, where its new id already keeps the order: moves of
  // 0 -> 2, 0 -> 3, 3 -> 4 and 3 -> 6.
  ASSERT_EQ(moves.size(), 4u);
  EXPECT_EQ(moves[0], std::vector<uint8_t>({0, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(moves[1], std::vector<uint8_t>({0, 0, 0, 0, 3, 0, 0, 0}));
  EXPECT_EQ(moves[2], std::vector<uint8_t>({3, 0, 0, 0, 4, 0, 0, 0}));
  EXPECT_EQ(moves[3], std::vector<uint8_t>({3, 0, 0, 0, 6, 0, 0, 0}));
  const std::vector<uint32_t> ids = Ids(Palm(table)->Handle());
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7}));
  // The RecId index reads them back in RecId order.
  NX_Record record(table.Get());
  // Position 2 is the first place behind the two index records. It holds record id 3, the first
  // insert, with the value 100; the later inserts carry 99 down to 96.
  ASSERT_TRUE(table->ReadAt(status, 2, record));
  EXPECT_EQ(record.FieldById(101, false)->GetI32(), 100);
  Release(table);
  Again();
  EXPECT_TRUE(palmstore::CheckFolder(Folder()).empty());
}

// A move to a place the record id does not belong: a record of a lower id filed last.
TEST_F(PalmLayerTest, TheMoveParameterIsTwoWordsLeastSignificantByteFirst) {
  std::vector<std::vector<uint8_t>> moves;
  plat::PalmSetRemoteHandler([&](const plat::PalmRemoteCall& call) {
    moves.push_back(call.parameter);
    // Answering success without moving anything is enough here, as only the parameter bytes are
    // examined. The new table holds just two records, so position 5 need not exist.
    return 0;
  });
  NX_Status status;
  NX_Ptr<NX_DbTable> table = Open(status, 100);
  ASSERT_TRUE(Palm(table)->MoveRecord(status, 5, 2)) << status.Description().c_str();
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0], std::vector<uint8_t>({5, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_NE(Palm(table)->Handle(), 0);
}

TEST_F(PalmLayerTest, ALargeRecordIsReadWithTwoCallsAndAHugeModifiedOneWhole) {
  NX_Status status;
  NX_Ptr<NX_DbTable> table = Open(status, 8100);
  NX_Record record(table.Get());
  SetInvoice(record, 1, "R1", std::string(40, 'c').c_str());
  // The memo makes the record about 2,500 bytes.
  NX_SchemaField* memo = nullptr;
  // A negative length marks a text field without a limit. The loop does not stop at a match, so
  // the last such field is the one used.
  for (NX_SchemaField* f = Pda(8100)->GetFirstField(); f; f = f->GetNext()) {
    if (f->GetType() == NX_FT_TEXT && f->GetLength() < 0) memo = f;
  }
  ASSERT_NE(memo, nullptr) << "Invoice has a text field without a limit";
  record.FieldByDef(memo, true)->SetString(std::string(2500, 'm').c_str());
  ASSERT_TRUE(table->Insert(status, record)) << status.Description().c_str();
  const int32_t id = NX_DbTable::UniqueIdOf(record);
  // Read after the insert, because inserting makes reads by id of its own that must not be
  // counted.
  const uint32_t before = plat::PalmCallCount(plat::PalmOp::kReadById);
  NX_Record read(table.Get());
  ASSERT_TRUE(table->Read(status, id, read)) << status.Description().c_str();
  EXPECT_EQ(plat::PalmCallCount(plat::PalmOp::kReadById) - before, 2u);
  EXPECT_EQ(read.FieldByDef(memo, false)->Text(), NX_String(std::string(2500, 'm').c_str()));
  // A modified record of 65,000 bytes comes whole through the modified walk.
  NX_PalmTable palm(Pda(8100));
  // The table opened above is still held and only one database may be open at a time, so this open
  // has to share it instead of opening the database again.
  ASSERT_TRUE(palm.Open(status));
  NX_Record big(table.Get());
  SetInvoice(big, 2, "R2", "Big");
  big.FieldByDef(memo, true)->SetString(std::string(64900, 'b').c_str());
  // The last argument marks the record as modified, which is what makes the walk below find it.
  // The record inserted through the table before is not marked, so this one comes first and is the
  // only one.
  const int32_t bigId = palm.InsertRecord(status, big, true);
  ASSERT_NE(bigId, 0) << status.Description().c_str();
  std::unique_ptr<NX_PalmModifiedCursor> cursor(palm.ModifiedCursor());
  NX_Record next(table.Get());
  ASSERT_TRUE(cursor->ReadNext(status, next)) << status.Description().c_str();
  EXPECT_EQ(NX_DbTable::UniqueIdOf(next), bigId);
  EXPECT_EQ(next.FieldByDef(memo, false)->Text().GetLength(), 64900);
  // False with a good status is how the walk reports its end; a failure would leave the status
  // bad.
  EXPECT_FALSE(cursor->ReadNext(status, next));
  EXPECT_TRUE(status.IsGood());
  Release(table);
}

TEST_F(PalmLayerTest, TheModifiedCursorStepsOverIndexRecordsMarkedModified) {
  NX_Status status;
  NX_PalmTable palm(Pda(100));
  ASSERT_TRUE(palm.Open(status));
  const uint8_t handle = palm.Table()->Handle();
  // The device marks the first index record modified.
  std::vector<uint8_t> row(212);
  SyncRecordBlock read{handle, 0, 0, 0, row.data(), 212, 0};
  ASSERT_EQ(SyncReadRecordByIndex(&read), SYNC_OK);
  // Writing the same bytes back under the id just read changes nothing but the modified mark, so
  // the index record stays sound while the walk now runs into it.
  SyncRecordBlock mark{handle, read.recordId, 0, SYNC_REC_MODIFIED, row.data(), 212, 0};
  ASSERT_EQ(SyncWriteRec(&mark), SYNC_OK);
  NX_Record record(palm.Table());
  record.FieldByDef(Pda(100)->FindFieldById(101), true)->SetI32(5);
  const int32_t dirty = palm.InsertRecord(status, record, true);
  // The same values go in again without the mark, so the walk has to end after the first record
  // even though a second one follows.
  palm.InsertRecord(status, record, false);
  // Capturing starts only after the setup, so the line searched for below must come from the walk.
  tovalo::testing::LogCapture log;
  std::unique_ptr<NX_PalmModifiedCursor> cursor(palm.ModifiedCursor());
  NX_Record next(palm.Table());
  ASSERT_TRUE(cursor->ReadNext(status, next)) << status.Description().c_str();
  EXPECT_EQ(NX_DbTable::UniqueIdOf(next), dirty);
  EXPECT_FALSE(cursor->ReadNext(status, next));
  EXPECT_TRUE(status.IsGood());
  bool stepped = false;
  for (const std::string& line : log.Lines())
    stepped |= line.find("Stepping over index.") != std::string::npos;
  EXPECT_TRUE(stepped);
  // A reset walks again.
  ASSERT_TRUE(cursor->Reset(status));
  // Walking a record does not clear its modified mark, so after the reset the cursor steps over
  // the index record and finds the data record again.
  EXPECT_TRUE(cursor->ReadNext(status, next));
}

TEST_F(PalmLayerTest, OpeningAMissingOrASecondDatabaseFailsAndLeavesTheTableClosed) {
  NX_Status status;
  NX_Ptr<NX_DbTable> missing = Open(status, 8100, false);
  EXPECT_EQ(
      status.Description(),
      NX_String(
          "Failed to open PDA database 'MRX_Invoice'.  Open() called with (create == false)."));
  EXPECT_EQ(Palm(missing)->Handle(), 0);
  Release(missing);
  // The status keeps its first failure, so it is cleared before it can tell anything about the
  // next open.
  status.Reset();
  NX_Ptr<NX_DbTable> first = Open(status, 100);
  ASSERT_TRUE(status.IsGood());
  NX_Ptr<NX_DbTable> second = Open(status, 8100);
  EXPECT_EQ(status.Description(),
            NX_String("SYNCERR_TOO_MANY_OPEN_FILES returned from ::SyncOpenDB(MRX_Invoice).\n"
                      "Only one db may be open at a time."));
  // A failed open still answers a table object, recognisable by a handle of 0, and that object has
  // to be released like any other. The first table keeps its open database.
  EXPECT_EQ(Palm(second)->Handle(), 0);
  EXPECT_NE(Palm(first)->Handle(), 0);
  Release(second);
  Release(first);
}

// Every Sync Manager call of the layer failing in turn: the exact text, the database closed.
TEST_F(PalmLayerTest, EverySyncManagerFailureGivesItsTextAndClosesTheDatabase) {
  struct Case {
    plat::PalmOp op;
    const char* text;
    std::function<void(NX_Status&, NX_DbPalmConduit&)> action;
  };
  // One insert goes through a write, a read by id, a record count and a read by index, so the same
  // action serves for the failures of all four kinds.
  auto insert = [](NX_Status& status, NX_DbPalmConduit& table) {
    NX_Record record(&table);
    record.FieldByDef(Pda(100)->FindFieldById(101), true)->SetI32(9);
    table.Insert(status, record);
  };
  // The table was already opened once before the fault is set, so it is closed and opened again to
  // make the open and the block read happen under the fault.
  auto reopen = [](NX_Status& status, NX_DbPalmConduit& table) {
    table.Close();
    table.Open(status, NX_DbPalmTableCreate(Pda(100), true, NX_PALM_CREATOR, "MRX_Control"));
  };
  const Case cases[] = {
      {plat::PalmOp::kWriteRec, "SyncWriteRec(Control) - failed with result [0x50a1000c].", insert},
      {plat::PalmOp::kReadById, "SyncReadRecordById(Control) - failed with result [0x50a1000c].",
       insert},
      {plat::PalmOp::kRecordCount,
       "SyncGetDBRecordCount(Control) - failed with result [0x50a1000c].", insert},
      {plat::PalmOp::kReadByIndex,
       "SyncReadRecordByIndex(Control) - failed with result [0x50a1000c].", insert},
      {plat::PalmOp::kCallRemote,
       "SyncCallRemoteModule(Control) - failed with result [0x50a1000c].",
       [](NX_Status& status, NX_DbPalmConduit& table) { table.MoveRecord(status, 2, 2); }},
      {plat::PalmOp::kDeleteRec, "SyncDeleteRec(Control) - failed with result [0x50a1000c].",
       [](NX_Status& status, NX_DbPalmConduit& table) { table.DeleteSlot(status, 1); }},
      {plat::PalmOp::kReadAppInfo,
       "SyncReadDBAppInfoBlock(Control) - failed with result [0x50a1000c].", reopen},
      {plat::PalmOp::kOpenDb, "SyncOpenDB(MRX_Control) - failed with result [0x50a1000c].", reopen},
  };
  for (const Case& c : cases) {
    NX_Status status;
    NX_Ptr<NX_DbTable> table = Open(status, 100);
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
    // Counts are cumulative, so count + 1 means the next call of this kind. Setting the fault
    // after the open keeps it away from the calls the open itself makes.
    plat::PalmFailCall(c.op, plat::PalmCallCount(c.op) + 1, PALM_ERR_INJECTED);
    c.action(status, *Palm(table));
    plat::PalmResetFaults();
    EXPECT_EQ(status.Description(), NX_String(c.text));
    // A failure in the middle of an operation must leave no open database behind, as the next case
    // could not open its own table then.
    EXPECT_EQ(Palm(table)->Handle(), 0) << c.text;
    Release(table);
  }
  // The modified walk and the deletion of a database.
  struct Walk {
    plat::PalmOp op;
    const char* text;
  };
  const Walk walks[] = {
      {plat::PalmOp::kResetIndex,
       "SyncResetRecordIndex(Control) - failed with result [0x50a1000c]."},
      {plat::PalmOp::kReadNextModified,
       "SyncReadNextModifiedRec(Control) - failed with result [0x50a1000c]."},
      {plat::PalmOp::kDeleteDb, "SyncDeleteDB(Control) - failed with result [0x50a1000c]."},
  };
  for (const Walk& w : walks) {
    NX_Status status;
    NX_PalmTable palm(Pda(100));
    ASSERT_TRUE(palm.Open(status));
    plat::PalmFailCall(w.op, plat::PalmCallCount(w.op) + 1, PALM_ERR_INJECTED);
    // Deleting reports through its result, while the other two failures appear only when a cursor
    // starts to walk.
    if (w.op == plat::PalmOp::kDeleteDb) {
      EXPECT_FALSE(palm.DeleteDb(status));
    } else {
      // Making the cursor takes no status, so both the failed reset and the failed read have to be
      // reported by the first ReadNext().
      std::unique_ptr<NX_PalmModifiedCursor> cursor(palm.ModifiedCursor());
      NX_Record record(palm.Table());
      EXPECT_FALSE(cursor->ReadNext(status, record));
      EXPECT_EQ(palm.Table()->Handle(), 0) << w.text;
    }
    plat::PalmResetFaults();
    EXPECT_EQ(status.Description(), NX_String(w.text));
  }
  // Creating the database and writing its references.
  const Case creates[] = {
      {plat::PalmOp::kCreateDb, "SyncCreateDB(MRX_TfrState) - failed with result [0x50a1000c].",
       nullptr},
      {plat::PalmOp::kWriteAppInfo,
       "SyncWriteDBAppInfoBlock(TfrState) - failed with result [0x50a1000c].", nullptr},
  };
  for (const Case& c : creates) {
    // Without the database the open below has to create it. The result is ignored because in the
    // first round there may be nothing to delete.
    SyncDeleteDB("MRX_TfrState", 0);
    NX_Status status;
    // Creation happens inside the open, so here the fault is set before it, unlike in the first
    // loop.
    plat::PalmFailCall(c.op, plat::PalmCallCount(c.op) + 1, PALM_ERR_INJECTED);
    NX_Ptr<NX_DbTable> table = Open(status, 280);
    plat::PalmResetFaults();
    EXPECT_EQ(status.Description(), NX_String(c.text));
    EXPECT_EQ(Palm(table)->Handle(), 0);
    Release(table);
  }
}

TEST_F(PalmLayerTest, DamagedReferencesAndIndexRecordsAreRefusedAndCloseTheDatabase) {
  struct Case {
    const char* what;
    std::vector<uint8_t> appInfo;  // empty: as written
    int32_t record;                // the index record replaced (-1: none)
    std::vector<uint8_t> bytes;
    const char* detail;
  };
  // The first three cases damage the list of references: a count of 3 needs 16 bytes and not 12,
  // two bytes hold no count at all, and {2, 2, 1} swaps the ids. The last three damage an index
  // record: 2 entries in 1 place, 7 bytes where the header alone takes 12, and 50 places claimed
  // in 52 bytes.
  const Case cases[] = {
      {"count above the ids",
       Words({3, 1, 2}),
       -1,
       {},
       "the application-info block of 12 bytes does not list its 2 index records"},
      {"a short block",
       {0, 0},
       -1,
       {},
       "the application-info block of 2 bytes does not list its 2 index records"},
      {"ids out of place",
       Words({2, 2, 1}),
       -1,
       {},
       "an index reference names no index record at its place"},
      {"count above capacity", {}, 0, Words({101, 1, 2, 0}), "index record 0 is unsound"},
      {"a short index record", {}, 0, {0, 0, 0, 101, 0, 0, 0}, "index record 0 is unsound"},
      {"capacity past the record", {}, 0, Words({101, 50, 0}, 10), "index record 0 is unsound"},
  };
  for (const Case& c : cases) {
    SyncDeleteDB("MRX_Control", 0);
    NX_Status status;
    NX_Ptr<NX_DbTable> table = Open(status, 100);
    ASSERT_TRUE(status.IsGood());
    const uint8_t handle = Palm(table)->Handle();
    // The damage is written with plain Sync calls through the handle of the open table, past its
    // own checks. It takes effect at the next open.
    if (!c.appInfo.empty()) {
      ASSERT_EQ(SyncWriteDBAppInfoBlock(handle, c.appInfo.data(), uint32_t(c.appInfo.size())),
                SYNC_OK);
    }
    if (c.record >= 0) {
      // The cases are const and the record block needs a writable pointer, so the bytes are
      // copied.
      std::vector<uint8_t> bytes = c.bytes;
      // The position in the case is turned into the record's id, and writing under an id that
      // exists replaces that record where it stands.
      SyncRecordBlock block{handle,       Ids(handle)[size_t(c.record)], 0, 0,
                            bytes.data(), uint32_t(bytes.size()),        0};
      ASSERT_EQ(SyncWriteRec(&block), SYNC_OK);
    }
    Release(table);
    table = Open(status, 100, false);
    // Damaged references already fail the open and skip this branch. A damaged index record gets
    // through it and is found only by GetCount(), which answers -1; either way the text ends up in
    // the same status.
    if (status.IsGood()) {
      // The references pass: the damage shows when the index reads its rows.
      NX_DbIndex* index = table->Indexes().GetAt(0);
      EXPECT_EQ(index->GetCount(status), -1) << c.what;
    }
    EXPECT_EQ(
        status.Description(),
        NX_String(
            (std::string("PDA database 'MRX_Control' is damaged: ") + c.detail + ".").c_str()))
        << c.what;
    EXPECT_EQ(Palm(table)->Handle(), 0) << c.what;
    Release(table);
  }
}

// A creation of a table's database stopped at each of its Sync calls: by a pulled cable (every
// call from there on fails, so nothing can be undone: the next open finds the database
// half-made, says so and makes it again) and by that one call failing (the creation deletes
// what it made at once). Either way the next open with the create flag answers a whole
// database: its block lists every index record, and a record goes in.
TEST_F(PalmLayerTest, ACreationStoppedAtAnyCallIsMadeAgainWhole) {
  for (const int32_t tableId : {600, 7200}) {
    const NX_String name = NX_PalmDatabaseName(*Pda(tableId));
    SCOPED_TRACE(name.c_str());
    NX_Status status;
    // A trial run measures how many calls of each kind the creation makes. The loops below use
    // these numbers to stop it at each of them in turn.
    const std::vector<uint32_t> calls = CreationCalls(status, tableId);
    uint32_t total = 0;
    for (uint32_t n : calls) total += n;
    // The first two calls look for the database and create it.
    ASSERT_EQ(calls[size_t(plat::PalmOp::kCreateDb)], 1u);
    // One round breaks a creation, ends the HotSync, looks at what remains and opens again. The
    // caller sets the fault beforehand and says with left whether a half-made database must still
    // be there.
    const auto stopAndReopen = [&](const std::string& how, bool left) {
      SCOPED_TRACE(how);
      NX_Status failing;
      NX_Ptr<NX_DbTable> table = Open(failing, tableId);
      EXPECT_TRUE(failing.Failed());
      EXPECT_EQ(Palm(table)->Handle(), 0);
      Release(table);
      plat::PalmResetFaults();
      Again();
      uint8_t probe = 0;
      // The probe is closed at once, since an open database would make the real open below fail.
      const int32_t found = SyncOpenDB(name.c_str(), 0, &probe, SYNC_MODE_READ);
      if (found == SYNC_OK) SyncCloseDB(probe);
      EXPECT_EQ(found == SYNC_OK, left);

      // Capturing begins after the broken creation, so only messages of the second open are
      // counted.
      tovalo::testing::LogCapture log;
      NX_Status reopening;
      table = Open(reopening, tableId);
      ASSERT_TRUE(reopening.IsGood()) << reopening.Description().c_str();
      const std::vector<std::string> lines = log.Lines();
      const std::string remade = std::string("PDA database '") + name.c_str() +
                                 "' was left half-made by an earlier HotSync; it is made again.";
      // The message must appear exactly once when something was left behind and not at all when
      // the creation starts from nothing.
      EXPECT_EQ(std::count(lines.begin(), lines.end(), remade), left ? 1 : 0);
      const uint8_t handle = Palm(table)->Handle();
      const int32_t rows = table->IndexRowCount();
      std::vector<uint8_t> block(1000);
      uint32_t size = 0;
      ASSERT_EQ(SyncReadDBAppInfoBlock(handle, block.data(), 1000, &size), SYNC_OK);
      // One word for the count and one for each index record: with 2 index records this is 12
      // bytes, as in the golden control database.
      EXPECT_EQ(size, 4 + 4 * uint32_t(rows));
      EXPECT_EQ(GetU32BE(block.data()), uint32_t(rows));
      NX_Record record(table.Get());
      // The field filled is the one numbered directly after the table, 601 for table 600 and 7201
      // for table 7200.
      record.FieldByDef(Pda(tableId)->FindFieldById(tableId + 1), true)->SetI32(7);
      EXPECT_TRUE(table->Insert(reopening, record)) << reopening.Description().c_str();
      EXPECT_EQ(table->RecordCount(reopening), rows + 1);
      Release(table);
      // Each round has to begin without the database, or the next open would find it and never run
      // the creation.
      ASSERT_EQ(SyncDeleteDB(name.c_str(), 0), SYNC_OK);
    };
    for (uint32_t k = 1; k <= total; ++k) {
      // The position is worked out anew each time, because the rounds before have made calls of
      // their own. With k = 1 the look fails and with k = 2 the create fails, so nothing is left;
      // from k = 3 on the database exists and cannot be deleted any more.
      plat::PalmPullCableAt(TotalCalls() + k);
      // Left behind once the create (the second call) went through.
      stopAndReopen("cable pulled at call " + std::to_string(k) + " of " + std::to_string(total),
                    k > 2);
    }
    for (int32_t op = 0; op < static_cast<int32_t>(plat::PalmOp::kCount); ++op) {
      for (uint32_t nth = 1; nth <= calls[size_t(op)]; ++nth) {
        // The first look finds nothing: that is how a creation begins.
        if (op == int32_t(plat::PalmOp::kOpenDb)) continue;
        const auto kind = static_cast<plat::PalmOp>(op);
        // Only this one call fails and the later ones work again, so the creation can still delete
        // its database. That is why nothing may be left, whichever call it was.
        plat::PalmFailCall(kind, plat::PalmCallCount(kind) + nth, PALM_ERR_INJECTED);
        stopAndReopen("call " + std::to_string(nth) + " of kind " + std::to_string(op) + " failed",
                      false);
      }
    }
  }
}

// Only a database that holds nothing but index records as the creation makes them is taken for a
// cut creation: one that holds anything more, or one opened without the create flag, stays
// refused as damaged and is left as it is.
TEST_F(PalmLayerTest, ADatabaseWithoutItsBlockThatHoldsMoreStaysRefused) {
  struct Case {
    const char* what;
    std::function<void(NX_Status&, NX_DbTable&)> change;
    bool create;
  };
  const Case cases[] = {
      {"a record of the salesperson's",
       [](NX_Status& status, NX_DbTable& table) {
         NX_Record record(&table);
         record.FieldByDef(Pda(100)->FindFieldById(101), true)->SetI32(9);
         EXPECT_TRUE(table.Insert(status, record));
       },
       true},
      {"an index record that counts an entry",
       [](NX_Status&, NX_DbTable& table) {
         // Four words and 49 zero words make the usual 212 bytes. Only the count of 1 and the id 9
         // set this record apart from a new one, so size alone cannot decide.
         std::vector<uint8_t> bytes = Words({101, 50, 1, 9}, 49);
         const uint8_t handle = static_cast<NX_DbPalmConduit&>(table).Handle();
         SyncRecordBlock block{handle, Ids(handle)[0], 0, 0, bytes.data(), uint32_t(bytes.size()),
                               0};
         EXPECT_EQ(SyncWriteRec(&block), SYNC_OK);
       },
       true},
      {"an index record of another size",
       [](NX_Status&, NX_DbTable& table) {
         // This record is sound in itself, with 20 places in 12 + 80 = 92 bytes, but the creation
         // makes 50 places, so it does not count as untouched.
         std::vector<uint8_t> bytes = Words({101, 20, 0}, 20);
         const uint8_t handle = static_cast<NX_DbPalmConduit&>(table).Handle();
         SyncRecordBlock block{handle, Ids(handle)[1], 0, 0, bytes.data(), uint32_t(bytes.size()),
                               0};
         EXPECT_EQ(SyncWriteRec(&block), SYNC_OK);
       },
       true},
      {"opened without the create flag", [](NX_Status&, NX_DbTable&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SyncDeleteDB("MRX_Control", 0);
    NX_Status status;
    NX_Ptr<NX_DbTable> table = Open(status, 100);
    ASSERT_TRUE(status.IsGood());
    c.change(status, *table);
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
    // An empty block is what a creation cut short leaves behind. Each case thus looks half-made
    // except for its one difference.
    ASSERT_EQ(SyncWriteDBAppInfoBlock(Palm(table)->Handle(), nullptr, 0), SYNC_OK);
    Release(table);
    Again();
    // Taken after the block was emptied, so the comparison at the end shows that the refused open
    // neither repaired nor remade anything.
    const std::vector<uint8_t> before = FileBytes(DatabaseFile("MRX_Control"));
    tovalo::testing::LogCapture log;
    table = Open(status, 100, c.create);
    EXPECT_EQ(status.Description(),
              NX_String("PDA database 'MRX_Control' is damaged: the application-info block of 0 "
                        "bytes does not list its 2 index records."));
    EXPECT_EQ(Palm(table)->Handle(), 0);
    Release(table);
    // The message about making the database again must not appear when the open refuses it.
    EXPECT_TRUE(log.Lines().empty());
    Again();
    EXPECT_EQ(FileBytes(DatabaseFile("MRX_Control")), before);
  }
}

TEST_F(PalmLayerTest, ARecordTooLargeForTheDeviceIsRefusedAndNothingIsWritten) {
  NX_Status status;
  NX_Ptr<NX_DbTable> table = Open(status, 8100);
  const uint8_t handle = Palm(table)->Handle();
  // The count covers the index records too, so an index change that added a record would also be
  // noticed.
  const size_t before = Ids(handle).size();
  NX_Record record(table.Get());
  SetInvoice(record, 1, "R1", "Big");
  record.FieldByDef(Pda(8100)->FindFieldById(8109), true)
      ->SetString(std::string(70000, 't').c_str());
  EXPECT_FALSE(table->Insert(status, record));
  EXPECT_EQ(status.Description().Left(10), NX_String("Record of "));
  EXPECT_NE(std::string(status.Description().c_str())
                .find("bytes is too large for the PDA database 'MRX_Invoice'."),
            std::string::npos);
  status.Reset();
  // The refused insert is followed by a fresh Open() so that the ids can be read through a valid
  // handle whatever state the insert left the table in.
  table = Open(status, 8100);
  EXPECT_EQ(Ids(Palm(table)->Handle()).size(), before);
  Release(table);
}

// Records written whole without index upkeep, then the index records mirrored from the user
// database's copy of the table: the Palm table reads in every order as the copy does.
TEST_F(PalmLayerTest, MirroredIndexesOrderTheRecordsWrittenWithoutUpkeep) {
  tovalo::testing::DbTestFolder folder;
  const NX_Path userDb = folder.SystemPath("user.mrx");
  NX_SchemaTable* user = UsrSchema.FindTableById(8100);
  NX_Status status;
  NX_PalmTable palm(Pda(8100));
  ASSERT_TRUE(palm.Open(status)) << status.Description().c_str();
  NX_Ptr<NX_DbTable> copy;
  {
    NX_PtrArray& list = NX_DbTable::OpenTableList();
    NX_AutoLock lock(list.GetLock());
    copy = user->GetOpener()(status, NX_DbDbTableCreate(user, userDb, true));
  }
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  const char* customers[] = {"Mason", "adams", "Zed", "Baker"};
  // The record ids run down from 40 to 37 while the names are unsorted and mixed in case, so
  // neither index order matches the order of insertion.
  for (int i = 0; i < 4; ++i) {
    NX_Record device(palm.Table());
    SetInvoice(device, 40 - i, customers[i], customers[i], i);
    const int32_t id = palm.InsertRecord(status, device, false);
    ASSERT_NE(id, 0) << status.Description().c_str();
    NX_Record record(copy.Get());
    record.FieldById(8101, true)->SetI32(40 - i);
    record.FieldById(8119, true)->SetString(customers[i]);
    record.FieldById(8112, true)->SetString(customers[i]);
    record.FieldById(8110, true)->SetI32(i);
    // The record's Palm id; the last one is not on the handheld yet.
    record.FieldById(8102, true)->SetI32(i < 3 ? id : 0);
    ASSERT_TRUE(copy->Insert(status, record)) << status.Description().c_str();
  }
  // A record the handheld does not hold stops the mirror before anything is written.
  const std::vector<uint8_t> before = [&] {
    // Reads the record at position 2, an index record, which serves as the sample for whether the
    // refused mirror wrote anything.
    std::vector<uint8_t> row(212);
    SyncRecordBlock block{palm.Table()->Handle(), 0, 2, 0, row.data(), 212, 0};
    EXPECT_EQ(SyncReadRecordByIndex(&block), SYNC_OK);
    return row;
  }();
  EXPECT_FALSE(palm.MirrorIndexes(status, user, userDb, 8102));
  EXPECT_EQ(status.Description(), NX_String("Record 37 of table 'Invoice' has no PDA record id."));
  std::vector<uint8_t> after(212);
  SyncRecordBlock block{palm.Table()->Handle(), 0, 2, 0, after.data(), 212, 0};
  ASSERT_EQ(SyncReadRecordByIndex(&block), SYNC_OK);
  EXPECT_EQ(after, before);
  status.Reset();
  NX_Record last(copy.Get());
  // The index rows come first in the copy, so IndexRowCount() + 3 is its fourth data record:
  // number 37, the one whose Palm id is still 0.
  ASSERT_TRUE(copy->ReadAt(status, copy->IndexRowCount() + 3, last));
  NX_Record device(palm.Table());
  SetInvoice(device, 37, "Baker", "Baker", 3);
  // The new device record's id goes into the copy, and the mirror follows only the ids found
  // there. The record inserted for 37 in the loop above is named by none of them, so 37 appears
  // once in the orders below.
  last.FieldById(8102, true)->SetI32(palm.InsertRecord(status, device, false));
  ASSERT_TRUE(copy->Update(status, last)) << status.Description().c_str();
  {
    NX_PtrArray& list = NX_DbTable::OpenTableList();
    NX_AutoLock lock(list.GetLock());
    copy = nullptr;
  }
  ASSERT_TRUE(palm.MirrorIndexes(status, user, userDb, 8102)) << status.Description().c_str();
  // Read back through the engine: RecId and name order, with the lookup's runs.
  NX_Ptr<NX_DbTable> table = palm.Table();
  // Takes the slot ids in the order the index record lists them and reads each record, so the line
  // shows the mirrored order and also proves that every entry leads to a readable record.
  auto order = [&](int32_t indexId) {
    std::string line;
    NX_DbIndex* index = table->FindIndex(indexId);
    const int32_t count = index->GetCount(status);
    for (int32_t i = 0; i < count; ++i) {
      NX_Record record(table.Get());
      EXPECT_TRUE(table->Read(status, index->SlotIdAt(status, i), record))
          << status.Description().c_str();
      line += std::to_string(record.FieldById(8101, false)->GetI32()) + " ";
    }
    return line;
  };
  EXPECT_EQ(order(8101), "37 38 39 40 ");
  // By name this is adams 39, Baker 37, Mason 40, Zed 38. Case is ignored; in plain byte order the
  // lower-case "adams" would come last.
  EXPECT_EQ(order(8112), "39 37 40 38 ");
  Release(table);
  palm.DeleteDb(status);
  EXPECT_TRUE(status.IsGood());
}

TEST_F(PalmLayerTest, MirroredIndexRecordsGetRoomForATenthMore) {
  struct Case {
    int32_t entries;
    int32_t capacity;
  };
  // The values follow entries plus a tenth rounded down, at least 50 and at most 16300: 45 + 4 =
  // 49 is raised to 50, 14818 + 1481 = 16299 just fits, and 15000 + 1500 = 16500 is cut to 16300.
  // More entries than the limit give -1. A full record takes 12 + 4 * 16300 = 65,212 bytes.
  const Case cases[] = {{0, 50},        {45, 50},       {100, 110}, {14818, 16299},
                        {15000, 16300}, {16300, 16300}, {16301, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(NX_PalmTable::MirrorCapacity(c.entries), c.capacity) << c.entries;
  }
}

}  // namespace
