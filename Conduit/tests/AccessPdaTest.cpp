// Record access of the direct road: user records written as device records one by one, their
// flags and attributes, the failures' texts, and a whole table's index records rebuilt from the
// user database in one pass.
#include <algorithm>
#include <random>

#include "Conduit/AP_AccessPda.h"
#include "Conduit/tests/ConduitTestSupport.h"
#include "NX_Common_V1/NX_DbCoding.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/TableIndexes.h"
#include "datamodel/TableRegistries.h"
#include "testing/LogCapture.h"
#include "testing/sync/SyncDbBuilders.h"
#include "tools/palmstore/PalmStoreReader.h"

namespace {

using namespace conduittest;
using tovalo::testing::FieldTexts;

// The record is built without a table, so each field's definition is looked up in the user schema
// by id; the text is then stored in the field's own type.
void FillUser(NX_Record& record, int32_t tableId, const FieldTexts& values) {
  NX_SchemaTable* table = UsrSchema.FindTableById(tableId);
  for (const auto& [id, text] : values) {
    tovalo::testing::StoreFieldText(record.FieldByDef(table->FindFieldById(id), true), text);
  }
}

// What one read by id gave; the attributes and bytes count only when result is SYNC_OK.
struct PalmRecord {
  int32_t result = 0;
  uint8_t attributes = 0;
  std::vector<uint8_t> bytes;
};

PalmRecord ReadById(uint8_t handle, uint32_t id) {
  PalmRecord out;
  // Enough for the records read here: the largest index record of the load test, with room for 132
  // entries, takes 12 + 4 * 132 = 540 bytes.
  out.bytes.resize(1000);
  SyncRecordBlock block{handle, id, 0, 0, out.bytes.data(), 1000, 0};
  out.result = SyncReadRecordById(&block);
  out.attributes = block.attributes;
  // returnedSize may exceed the buffer for a longer record; the cap keeps resize from adding zeros
  // that were never read.
  out.bytes.resize(std::min<uint32_t>(block.returnedSize, 1000));
  return out;
}

// Builds the expected device bytes by hand: RecId and flags as big-endian 32-bit numbers, the name
// with its closing zero, then the active character.
std::vector<uint8_t> CustomerMessageBytes(uint32_t recId, uint32_t flags, const std::string& name,
                                          char active) {
  std::vector<uint8_t> bytes(8);
  PutU32BE(bytes.data(), recId);
  PutU32BE(bytes.data() + 4, flags);
  bytes.insert(bytes.end(), name.begin(), name.end());
  bytes.push_back(0);
  bytes.push_back(static_cast<uint8_t>(active));
  return bytes;
}

class AccessPdaTest : public PalmAdminTest {};

// Of the user flags tried, only bit 0x80 reaches the device: it becomes device flag 0x10 and marks
// the record modified. 129 and 128 carry it; 1, 6 and 0 do not and give flags 0 with no mark.
TEST_F(AccessPdaTest, UserRecordsBecomeDeviceRecordsWithTheirFlagsAndAttribute) {
  struct Case {
    const char* flags;
    uint32_t deviceFlags;
    uint8_t attributes;
  };
  const Case cases[] = {{"129", 0x10, SYNC_REC_MODIFIED},  // 0x81: kept open, new on the device
                        {"1", 0, 0},
                        {"128", 0x10, SYNC_REC_MODIFIED},
                        {"6", 0, 0},
                        {"0", 0, 0}};
  NX_Status status;
  AP_AccessPda access;
  NX_SchemaTable* device = Pda(2100);
  NX_Ptr<NX_PalmTable> table = access.OpenTable(status, device, true);
  ASSERT_TRUE(table) << status.Description().c_str();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // Pda_SlotId and Svr_RecId are user fields: the device record has none.
    NX_Record user;
    FillUser(user, 2100, {{2101, "7"}, {2102, "99"}, {2103, "55"}, {2104, c.flags}, {2109, "Net 30"}});
    const int32_t id = access.RecordInsert(status, *device, user);
    ASSERT_NE(id, 0) << status.Description().c_str();
    const PalmRecord written = ReadById(table->Table()->Handle(), static_cast<uint32_t>(id));
    ASSERT_EQ(written.result, SYNC_OK);
    // Only the modified bit is compared; other attribute bits are left out of the check.
    EXPECT_EQ(written.attributes & SYNC_REC_MODIFIED, c.attributes);
    // IsActive was not in the user record: it stays empty ('0').
    EXPECT_EQ(written.bytes, CustomerMessageBytes(7, c.deviceFlags, "Net 30", '0'));
  }
  // One fixture record byte for byte.
  NX_Record user;
    FillUser(user, 2100, {{2101, "258"}, {2104, "129"}, {2109, "Due"}, {2110, "1"}});
  const int32_t id = access.RecordInsert(status, *device, user);
  // Written out in full so that a mistake in CustomerMessageBytes cannot hide one in the encoding.
  // RecId 258 is 0x0102 and gives 0, 0, 1, 2; user flags 129 give 0x10; the name ends with a zero
  // and IsActive is the character '1'.
  const std::vector<uint8_t> golden = {0, 0, 1, 2, 0, 0, 0, 0x10, 'D', 'u', 'e', 0, '1'};
  EXPECT_EQ(ReadById(table->Table()->Handle(), static_cast<uint32_t>(id)).bytes, golden);
}

// Follows one record through an insert, three rewrites and a delete, reading it back by id after
// each rewrite and after the delete.
TEST_F(AccessPdaTest, RewritesMarkTheRecordOnlyWhenAskedTo) {
  NX_Status status;
  AP_AccessPda access;
  NX_SchemaTable* device = Pda(2100);
  NX_Ptr<NX_PalmTable> table = access.OpenTable(status, device, true);
  ASSERT_TRUE(table) << status.Description().c_str();
  const uint8_t handle = table->Table()->Handle();
  NX_Record user;
    FillUser(user, 2100, {{2101, "7"}, {2104, "1"}, {2109, "Net 30"}});
  const int32_t id = access.RecordInsert(status, *device, user);
  // Whatever the user record's flags, a rewrite from it is clean.
  NX_Record changed;
    // 131 is 0x83, so bit 0x80 is set: the device flag 0x10 appears in the bytes, yet unlike an
    // insert the rewrite leaves the record unmarked.
    FillUser(changed, 2100, {{2101, "7"}, {2104, "131"}, {2109, "Net 45"}});
  ASSERT_TRUE(access.UpdateFromUser(status, *device, id, changed));
  PalmRecord read = ReadById(handle, static_cast<uint32_t>(id));
  EXPECT_EQ(read.attributes & SYNC_REC_MODIFIED, 0);
  EXPECT_EQ(read.bytes, CustomerMessageBytes(7, 0x10, "Net 45", '0'));
  NX_Record deviceRecord;
  AP_AccessPda::ToDeviceRecord(*device, deviceRecord, changed);
  // The last argument asks for a clean write: false marks the record modified, and true on the
  // next rewrite takes the mark off again.
  ASSERT_TRUE(access.RecordUpdate(status, *device, id, deviceRecord, false));
  EXPECT_EQ(ReadById(handle, static_cast<uint32_t>(id)).attributes & SYNC_REC_MODIFIED,
            SYNC_REC_MODIFIED);
  ASSERT_TRUE(access.RecordUpdate(status, *device, id, deviceRecord, true));
  EXPECT_EQ(ReadById(handle, static_cast<uint32_t>(id)).attributes & SYNC_REC_MODIFIED, 0);
  ASSERT_TRUE(access.RecordDelete(status, id)) << status.Description().c_str();
  EXPECT_EQ(ReadById(handle, static_cast<uint32_t>(id)).result, SYNCERR_NOT_FOUND);
  // Set 0x10 in 0x21 and clear 0x01: 0x31, then 0x30.
  EXPECT_EQ(AP_SetClearFlags(0x21, 0x10, 0x01), 0x30);
  // A bit named in both masks ends up cleared, so 0x02 does not survive and 0x01 is left.
  EXPECT_EQ(AP_SetClearFlags(0x01, 0x02, 0x02), 0x01);
}

// Makes one Sync Manager call fail for each access method, then checks the status text shown to
// the user and the logged line that carries the call's result.
TEST_F(AccessPdaTest, EverySyncManagerFailureGivesItsMessage) {
  struct Case {
    plat::PalmOp op;
    const char* expected;
    // Answers true when the access succeeded, so the insert compares its id with 0.
    std::function<bool(AP_AccessPda&, NX_Status&, int32_t id)> call;
  };
  NX_SchemaTable* device = Pda(2100);
  NX_Record user;
    FillUser(user, 2100, {{2101, "7"}, {2109, "Net 30"}});
  const Case cases[] = {
      {plat::PalmOp::kWriteRec, "MsgId: MSG_PDA_INS_REC\n\nError in PdaRecordInsert()",
       [&](AP_AccessPda& a, NX_Status& s, int32_t) { return a.RecordInsert(s, *device, user) != 0; }},
      {plat::PalmOp::kWriteRec,
       "MsgId: MSG_PDA_UPD_REC\n\n<CustomerMessage> Error in AP_AccessPda::RecordUpdate(%d)",
       [&](AP_AccessPda& a, NX_Status& s, int32_t id) {
         return a.UpdateFromUser(s, *device, id, user);
       }},
      {plat::PalmOp::kDeleteRec, "MsgId: MSG_PDA_DEL_REC\n\nAP_AccessPda::RecordDelete(%d)",
       [&](AP_AccessPda& a, NX_Status& s, int32_t id) { return a.RecordDelete(s, id); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    NX_Status status;
    AP_AccessPda access;
    ASSERT_TRUE(access.OpenTable(status, device, true)) << status.Description().c_str();
    const int32_t id = access.RecordInsert(status, *device, user);
    ASSERT_NE(id, 0);
    // Opening the table and inserting the record have already made calls of this kind, so the
    // fault is set on the next one, counted from here.
    const uint32_t done = plat::PalmCallCount(c.op);
    plat::PalmFailCall(c.op, done + 1, PALM_ERR_IO);
    tovalo::testing::LogCapture log;
    EXPECT_FALSE(c.call(access, status, id));
    std::string expected = c.expected;
    // The expected text holds %d because the record id is known only after the insert; the
    // insert's own message has none.
    const size_t at = expected.find("%d");
    if (at != std::string::npos) expected.replace(at, 2, std::to_string(id));
    EXPECT_EQ(std::string(status.Description().c_str()), expected);
    const std::vector<std::string> lines = log.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("(CustomerMessage) - failed with result [0x50a10009].") !=
             std::string::npos;
    }));
    // Clears the fault so that the next case can open its table and insert its record.
    plat::PalmResetFaults();
  }
}

// 120 customers loaded one by one in RecId order, then the index records rebuilt: the Palm
// table reads in every index's order as the user table does.
TEST_F(AccessPdaTest, IndexRecordsFollowTheUserTablesOrderAfterALoad) {
  tovalo::testing::SyncTestDb db(UsrSchema, UserDb());
  // The fixed seed repeats the same data on each run of a build, so a failure can be reproduced.
  std::mt19937 random(78);
  const char* words[] = {"Mason", "adams", "Zed", "Baker", "ortiz", "Lee", "Nguyen", "Berg"};
  for (int i = 0; i < 120; ++i) {
    // Eight words in mixed case and 40 numbers allow 320 names, so among 120 customers equal names
    // and case differences are likely; these put the order of ties to the test.
    const std::string name = std::string(words[random() % 8]) + std::to_string(random() % 40);
    db.Add(1900, {{1909, name},
                  {1910, name + ":" + std::to_string(i)},
                  {1915, words[random() % 8]},
                  {1911, random() % 5 ? "1" : "0"},
                  {1912, std::to_string(random() % 3)}});
  }
  NX_Status status;
  AP_AccessPda access;
  NX_SchemaTable* user = UsrSchema.FindTableById(1900);
  NX_Ptr<NX_PalmTable> palm = access.OpenTable(status, Pda(1900), true);
  ASSERT_TRUE(palm) << status.Description().c_str();
  {
    // The recordset lives in its own block, so it is gone before the index rebuild opens the user
    // table.
    NX_Ptr<NX_Recordset> set = RS_RsForTable(status, UserDb(), user, -1);
    ASSERT_TRUE(set) << status.Description().c_str();
    for (set->MoveFirst(status); !set->IsEOF() && status.IsGood(); set->MoveNext(status)) {
      const int32_t id = access.RecordInsert(status, *Pda(1900), *set->GetRecord());
      ASSERT_NE(id, 0) << status.Description().c_str();
      // The Palm id goes into field 1902 of the user record; the rebuild reads it there to turn
      // user slot ids into Palm record ids.
      set->FieldById(1902)->SetI32(id);
      ASSERT_TRUE(set->Update(status)) << status.Description().c_str();
    }
  }
  ASSERT_TRUE(PdaTableUpdateIndexes(status, *palm, user, UserDb()))
      << status.Description().c_str();

  NX_Ptr<NX_DbTable> userTable;
  {
    NX_PtrArray& list = NX_DbTable::OpenTableList();
    NX_AutoLock lock(list.GetLock());
    userTable = user->GetOpener()(status, NX_DbDbTableCreate(user, UserDb(), true));
  }
  // Lists the RecIds in the index's order. RecIds are compared because the slot ids of the two
  // tables differ. A missing index gives a count of -1 and so an empty list.
  auto order = [&](NX_DbTable& table, int32_t indexId) {
    std::vector<int32_t> recIds;
    NX_DbIndex* index = table.FindIndex(indexId);
    const int32_t count = index ? index->GetCount(status) : -1;
    for (int32_t i = 0; i < count; ++i) {
      NX_Record record(&table);
      EXPECT_TRUE(table.Read(status, index->SlotIdAt(status, i), record));
      recIds.push_back(record.FieldById(1901, false)->GetI32());
    }
    return recIds;
  };
  NX_DbPalmConduit& device = *palm->Table();
  for (int32_t i = 0; i < device.Indexes().Count(); ++i) {
    // A lookup's levels hold places in the index they look up, not records.
    if (device.Indexes().GetAt(i)->IsA(NX_DbIndexLookup::ClassName())) continue;
    const int32_t indexId = device.Indexes().GetAt(i)->GetId();
    SCOPED_TRACE(indexId);
    const std::vector<int32_t> expected = order(*userTable, indexId);
    // Without this, two empty lists would pass as equal.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(order(device, indexId), expected);
  }

  // A record not on the Palm stops the next rebuild before anything is written.
  const std::vector<uint32_t> indexRecords = [&] {
    std::vector<uint32_t> ids = Ids(device.Handle());
    // Relies on the index records standing first in the database: the list of all ids is cut to
    // the number of index rows.
    ids.resize(static_cast<size_t>(device.IndexRowCount()));
    return ids;
  }();
  std::vector<std::vector<uint8_t>> before;
  // Copies of the index records' bytes, compared after the failed rebuild to prove that none was
  // written.
  for (uint32_t id : indexRecords) before.push_back(ReadById(device.Handle(), id).bytes);
  {
    NX_Ptr<NX_Recordset> set = RS_RsForTableOrderByRecId(status, UserDb(), user, 60);
    ASSERT_TRUE(set) << status.Description().c_str();
    // A Palm id of 0 stands for a record that is not on the handheld, so the rebuild must stop at
    // RecId 60.
    set->FieldById(1902)->SetI32(0);
    ASSERT_TRUE(set->Update(status));
  }
  tovalo::testing::LogCapture log;
  EXPECT_FALSE(PdaTableUpdateIndexes(status, *palm, user, UserDb()));
  EXPECT_EQ(status.Description(), NX_String("MsgId: MSG_PDA_UPD_IDX\n\nError in PdaTableUpdateIndexes."));
  const std::vector<std::string> lines = log.Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("RecId 60 of table 'Customer'") != std::string::npos;
  }));
  // The assignment clears the failure left by the rebuild and passes the same status on to the
  // open.
  NX_Ptr<NX_PalmTable> again = access.OpenTable(status = NX_Status(), Pda(1900), true);
  for (size_t i = 0; i < indexRecords.size(); ++i) {
    EXPECT_EQ(ReadById(again->Table()->Handle(), indexRecords[i]).bytes, before[i]);
  }
  // All holders of the two tables let go before Again() and before the database file is read; the
  // user table is released under the list lock, as it was opened.
  access.CloseTable();
  palm = nullptr;
  again = nullptr;
  {
    NX_PtrArray& list = NX_DbTable::OpenTableList();
    NX_AutoLock lock(list.GetLock());
    userTable = nullptr;
  }
  Again();
  // Each index record has room for a tenth more than it holds: 132 for the 120 records.
  palmstore::Database db2;
  std::string error;
  ASSERT_TRUE(palmstore::ReadDatabaseFile(DatabaseFile("MRX_Customer"), &db2, &error)) << error;
  const int32_t rows = palmstore::IndexRecordCount(db2);
  ASSERT_GT(rows, 0);
  int full = 0;
  for (int32_t i = 0; i < rows; ++i) {
    const std::vector<uint8_t>& row = db2.records[static_cast<size_t>(i)].data;
    // Capacity stands at byte 4 and count at byte 8, after the index id. Rows with few entries
    // show the minimum of 50 through MirrorCapacity.
    const uint32_t capacity = GetU32BE(row.data() + 4);
    const uint32_t count = GetU32BE(row.data() + 8);
    EXPECT_EQ(capacity, static_cast<uint32_t>(NX_PalmTable::MirrorCapacity(static_cast<int32_t>(count))));
    if (count == 120) {
      EXPECT_EQ(capacity, 132u);
      ++full;
    }
  }
  // At least three index records must hold all 120 customers, so the check for 132 cannot pass by
  // never running.
  EXPECT_GT(full, 2);
  EXPECT_TRUE(palmstore::CheckFolder(Folder()).empty());
}

}  // namespace

namespace {

// The load rebuilds each Palm index from the user index of the same id: every device index
// has one, of the same kind and keys.
TEST(AccessPdaIndexLists, EveryDeviceIndexHasItsUserIndex) {
  // The registry ends with a row of id 0.
  for (const NX_SchemaTableRow* row = PdaTableRegistry; row->id != 0; ++row) {
    for (const AP_IndexDef& device : AP_IndexesOf(DB_P, row->id)) {
      SCOPED_TRACE(std::to_string(row->id) + " index " + std::to_string(device.id));
      const AP_IndexList& user = AP_IndexesOf(DB_U, row->id);
      const AP_IndexDef* match = std::find_if(
          user.begin(), user.end(), [&](const AP_IndexDef& def) { return def.id == device.id; });
      // Stops the test here, because match is dereferenced below and the end of the list is no
      // entry.
      ASSERT_NE(match, user.end());
      // MirrorIndexes tests the kind of the Palm index alone and casts the source index to the
      // same class, so a different kind would be read as the wrong type.
      EXPECT_EQ(match->kind, device.kind);
      EXPECT_EQ(match->flag, device.flag);
      // The Palm index's level count also drives the walk through the source's levels, so both
      // must have the same number.
      EXPECT_EQ(match->levels, device.levels);
    }
  }
}

}  // namespace
