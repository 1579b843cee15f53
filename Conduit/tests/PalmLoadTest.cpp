// The direct road's load: each table written by its records' flags and Palm ids, the Control
// record, a load broken off, the record limits, and the UserConfig merge.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "Conduit/AP_PalmLoader.h"
#include "Conduit/tests/ConduitTestSupport.h"
#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_MessageText.h"
#include "NX_Common_V1/NX_RecordCodec.h"
#include "datamodel/RecordsetHelpers.h"
#include "sync/TfrFormat.h"
#include "testing/LogCapture.h"
#include "testing/sync/SyncDbBuilders.h"
#include "tools/palmstore/PalmStoreReader.h"

namespace {

using namespace conduittest;
using tovalo::testing::AdminDbBuilder;
using tovalo::testing::FieldTexts;
using tovalo::testing::SyncTestDb;

// Each test works on one admin row for the user "Ann", written by SetUp. Loader() opens that row
// into m_row and hands it to a new loader, so m_row stays a member and outlives the call. A second
// call to Loader() replaces it.
class PalmLoadTest : public PalmAdminTest {
 protected:
  void SetUp() override {
    PalmAdminTest::SetUp();
    AdminDbBuilder admin(AdminFile("TovaloAdmin.mrx"));
    const int32_t company = admin.AddCompany("Harbour", m_admin.File("Harbour.mrx"));
    m_userRow = admin.AddUser("Ann", UserDb().CStr(), company);
    // The merge test leans on these values: 381 must come back as 9001, while 320 (7 here, 1
    // expected on the Palm) and the set flag 382 must not be carried over.
    admin.Set(300, m_userRow,
              {{308, std::to_string(company)}, {309, UserDb().CStr()}, {310, "Harbour Ltd"},
               {381, "9001"}, {305, "Ann"}, {320, "7"}, {382, "1"}});
  }
  std::unique_ptr<AP_PalmLoader> Loader() {
    NX_Status status;
    m_row = RS_RsForTableOrderByRecId(status, AdminFile("TovaloAdmin.mrx"),
                                      SvrSchema.FindTableById(300), m_userRow);
    EXPECT_TRUE(m_row) << status.Description().c_str();
    return std::make_unique<AP_PalmLoader>(*m_row, "Ann");
  }
  // The record set goes before the base class takes its part down, the reverse of the order in
  // SetUp.
  void TearDown() override {
    m_row = nullptr;
    PalmAdminTest::TearDown();
  }
  // The Palm records of a table in RecId order: RecId and name field.
  std::vector<std::string> PalmRows(int32_t tableId, int32_t nameField) {
    NX_Status status;
    NX_Ptr<NX_DbTable> table = Open(status, tableId);
    std::vector<std::string> rows;
    // The number tableId + 1 names both the RecId field and the index over it, so 2100 is read
    // through index 2101. Rows therefore come out by RecId and not in storage order.
    NX_DbIndex* index = table->FindIndex(tableId + 1);
    const int32_t count = index->GetCount(status);
    for (int32_t i = 0; i < count; ++i) {
      NX_Record record(table.Get());
      EXPECT_TRUE(table->Read(status, index->SlotIdAt(status, i), record));
      rows.push_back(std::to_string(record.FieldById(tableId + 1, false)->GetI32()) + " " +
                     record.FieldById(nameField, false)->Text().c_str());
    }
    Release(table);
    return rows;
  }

  int32_t m_userRow = 0;
  NX_Ptr<NX_Recordset> m_row;
};

TEST_F(PalmLoadTest, EachRecordGoesByItsFlagsAndPalmId) {
  struct Case {
    const char* name;
    // Bits as the case names use them: 0x01 new, 0x02 changed, 0x04 deleted. Several may be set at
    // once.
    int32_t flags;
    bool palmId;          // the record is on the Palm already
    bool onPalm;          // afterwards
    int32_t flagsAfter;   // -1: gone from the user database
    // True where two of the three low bits are set together, which the loader must log while still
    // handling the record.
    bool mismatch;
  };
  // With 0x03 the record is sent like a new one, and with 0x06 the deletion wins and the user row
  // goes. 0x81 ends as 0x80: the load clears the low bits and leaves the high one alone.
  const Case cases[] = {{"new", 0x01, false, true, 0, false},
                        {"new, stale Palm id", 0x01, true, true, 0, false},
                        {"changed", 0x02, true, true, 0, false},
                        {"changed, never sent", 0x02, false, true, 0, false},
                        {"deleted", 0x04, true, false, -1, false},
                        {"deleted, never sent", 0x04, false, false, -1, false},
                        {"new and changed", 0x03, false, true, 0, true},
                        {"changed and deleted", 0x06, true, false, -1, true},
                        {"untouched", 0x00, true, true, 0, false},
                        {"kept open", 0x81, false, true, 0x80, false}};
  NX_Status status;
  SyncTestDb user(UsrSchema, UserDb());
  std::map<std::string, int32_t> recIds;
  {
    // The inner block ends this access to the Palm table before the loader starts its own.
    AP_AccessPda access;
    ASSERT_TRUE(access.OpenTable(status, Pda(2100), true));
    for (const Case& c : cases) {
      const int32_t recId = user.Add(2100, {{2109, c.name}, {2110, "1"},
                                            {2104, std::to_string(c.flags)}});
      recIds[c.name] = recId;
      if (!c.palmId) continue;
      // The Palm's copy as an earlier load left it; an emptied Palm lacks the stale one.
      NX_Record old;
      old.FieldByDef(Pda(2100)->FindFieldById(2101), true)->SetI32(recId);
      // The marker text tells later whether the load overwrote the Palm's copy: only the untouched
      // record may still read "stale".
      old.FieldByDef(Pda(2100)->FindFieldById(2109), true)->SetString("stale");
      old.FieldByDef(Pda(2100)->FindFieldById(2110), true)->SetBool(true);
      const bool stale = std::string(c.name).find("stale") != std::string::npos;
      // For the stale case nothing is inserted, so 999 is an id without a record behind it. The
      // other cases get the id of a record really written.
      const int32_t palmId = stale ? 999 : access.RecordInsert(status, *Pda(2100), old);
      // Field 2102 of the user record holds the Palm id, the link by which the load finds the
      // Palm's copy.
      user.Set(2100, recId, {{2102, std::to_string(palmId)}});
    }
  }
  tovalo::testing::LogCapture log;
  ASSERT_TRUE(Loader()->UsrToPdaTable(status, *Pda(2100), *UsrSchema.FindTableById(2100)))
      << status.Description().c_str();
  // Filled in the order of the cases and compared with rows read by RecId, so the records must be
  // added in the order in which their RecIds rise.
  std::vector<std::string> expectedPalm;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const tovalo::testing::DbRecord row = user.Row(2100, recIds[c.name]);
    EXPECT_EQ(row.Exists(), c.flagsAfter >= 0);
    if (c.flagsAfter >= 0) {
      EXPECT_EQ(row.Number(2104), c.flagsAfter);
    }
    if (c.onPalm) {
      EXPECT_NE(row.Number(2102), 0);
      // The stale id has to be replaced by that of a newly inserted record, not merely kept.
      EXPECT_NE(row.Number(2102), 999);
      // An untouched record keeps what the Palm held.
      expectedPalm.push_back(std::to_string(recIds[c.name]) + " " +
                             (c.flags == 0 ? "stale" : c.name));
    }
    const std::vector<std::string> lines = log.Lines();
    const bool logged = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      // The comma after the RecId belongs to the search text: without it, record 1 would also
      // match a line about record 10.
      return line.find("Flags missmatch in Usr->Pda. Table = CustomerMessage,  RecId = " +
                       std::to_string(recIds[c.name]) + ",") != std::string::npos;
    });
    EXPECT_EQ(logged, c.mismatch);
  }
  EXPECT_EQ(PalmRows(2100, 2109), expectedPalm);
  const std::vector<std::string> lines = log.Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("*** Usr db had record HST_DEL but slotid==0 in table 'CustomerMessage' - "
                     "will remove record from Usr db and keep going.***") != std::string::npos;
  }));
  // The Palm reads in the name index's order as the user table does.
  auto order = [&](NX_DbTable& table) {
    std::vector<int32_t> recIdsInOrder;
    NX_DbIndex* byName = table.FindIndex(2109);
    for (int32_t i = 0; i < byName->GetCount(status); ++i) {
      NX_Record record(&table);
      EXPECT_TRUE(table.Read(status, byName->SlotIdAt(status, i), record));
      recIdsInOrder.push_back(record.FieldById(2101, false)->GetI32());
    }
    return recIdsInOrder;
  };
  NX_Ptr<NX_DbTable> table = Open(status, 2100);
  NX_Ptr<NX_DbTable> userTable;
  {
    NX_PtrArray& list = NX_DbTable::OpenTableList();
    // The lock on the list of open tables is held while the opener runs and is freed at the end of
    // this block, before the tables are read.
    NX_AutoLock lock(list.GetLock());
    NX_SchemaTable* usr = UsrSchema.FindTableById(2100);
    userTable = usr->GetOpener()(status, NX_DbDbTableCreate(usr, UserDb(), true));
  }
  // Only RecIds are compared, because the untouched record is named "stale" on the Palm and
  // "untouched" in the user file. Both names sort after all the others, so its place is the same;
  // a new case name has to keep that true.
  EXPECT_EQ(order(*table), order(*userTable));
  // Two empty lists would also be equal, so the size is checked: ten cases less the three deleted
  // ones leave seven.
  EXPECT_EQ(order(*table).size(), expectedPalm.size());
  Release(table);
  Release(userTable);
  Again();
  EXPECT_TRUE(palmstore::CheckFolder(Folder()).empty());
}

TEST_F(PalmLoadTest, TheControlRecordGoesOnceWithTheDevicesNextId) {
  NX_Status status;
  SyncTestDb user(UsrSchema, UserDb());
  user.Add(1900, {{1909, "Mason"}});
  // The number set in the user's field 104 is the one expected below in field 103 of the Palm
  // record.
  user.Set(100, 1, {{104, "1073741830"}});
  auto loader = Loader();
  ASSERT_TRUE(loader->UsrToPdaTable(status, *Pda(100), *UsrSchema.FindTableById(100)));
  // The id is taken after the first load and used to read the record after the second, so a
  // repeated load must leave the record reachable under the same id.
  const int32_t slot = user.Row(100, 1).Number(102);
  EXPECT_NE(slot, 0);
  ASSERT_TRUE(loader->UsrToPdaTable(status, *Pda(100), *UsrSchema.FindTableById(100)));
  NX_Ptr<NX_DbTable> table = Open(status, 100);
  // The Palm database keeps its index rows as records too. Beyond those, exactly one may exist
  // after two loads; a second insert would make it two.
  EXPECT_EQ(Palm(table)->RecordCount(status), table->IndexRowCount() + 1);
  NX_Record control(table.Get());
  ASSERT_TRUE(table->Read(status, slot, control));
  EXPECT_EQ(control.FieldById(101, false)->GetI32(), 1);
  EXPECT_EQ(control.FieldById(103, false)->GetI32(), 1073741830);
  for (int32_t calc = 167; calc <= 170; ++calc) EXPECT_TRUE(control.FieldById(calc, false)->GetBool());
  Release(table);
  Again();
  EXPECT_TRUE(palmstore::CheckFolder(Folder()).empty());
}

TEST_F(PalmLoadTest, ALoadBrokenOffKeepsWhatItMoved) {
  NX_Status status;
  SyncTestDb user(UsrSchema, UserDb());
  for (int i = 0; i < 10; ++i) user.Add(2100, {{2109, "M" + std::to_string(i)}, {2104, "1"}});
  auto loader = Loader();
  {
    // Opening the table writes its index records first.
    NX_PalmTable open(Pda(2100));
    // Opened and closed once in advance, so that the write calls counted from here on are those of
    // the records and not those that set up the indexes.
    ASSERT_TRUE(open.Open(status));
  }
  // The count is relative to the writes already made, so the sixth write from now fails: five of
  // the ten records get through.
  plat::PalmFailCall(plat::PalmOp::kWriteRec, plat::PalmCallCount(plat::PalmOp::kWriteRec) + 6,
                     PALM_ERR_CABLE);
  EXPECT_FALSE(loader->UsrToPdaTable(status, *Pda(2100), *UsrSchema.FindTableById(2100)));
  EXPECT_EQ(status.Description(), NX_String("MsgId: MSG_PDA_INS_REC\n\nError in PdaRecordInsert()"));
  // The fault is lifted before the table is opened again for the checks below.
  plat::PalmResetFaults();
  int moved = 0;
  for (const tovalo::testing::DbRecord& row : user.Rows(2100)) {
    const bool sent = row.Number(2102) != 0;
    // Palm id and flag must change together for each record: sent means an id and flags 0, not
    // sent means no id and the new flag still set. A later load can then pick up the remaining
    // five.
    EXPECT_EQ(row.Number(2104), sent ? 0 : 1);
    moved += sent ? 1 : 0;
  }
  EXPECT_EQ(moved, 5);
  NX_Ptr<NX_DbTable> table = Open(status, 2100);
  EXPECT_EQ(Palm(table)->RecordCount(status), table->IndexRowCount() + 5);
  Release(table);
}

TEST_F(PalmLoadTest, RecordLimitsDeductTheRecordsToBeDeleted) {
  NX_Status status;
  SyncTestDb(UsrSchema, UserDb()).Add(2100, {{2109, "first"}});
  auto fill = [&](int count) {
    // One batch, committed at its end.
    NX_DbCacheUse use(2);
    NX_Ptr<NX_Recordset> set =
        RS_RsForTable(status, UserDb(), UsrSchema.FindTableById(2100), -1);
    for (int i = 0; i < count; ++i) {
      set->AddNew(status);
      set->FieldById(2101)->SetI32(1000 + i);
      // Only the first record of the batch is marked for deletion on the device, so the check has
      // exactly one to deduct.
      set->FieldById(2104)->SetI32(i == 0 ? tfr::kDeleteOnDevice : 0);
      ASSERT_TRUE(set->Update(status)) << status.Description().c_str();
    }
    // The record set is let go before the batch is ended and committed.
    set = nullptr;
    ASSERT_TRUE(use.End(status)) << status.Description().c_str();
  };
  fill(15000);  // 15001 with the first, one of them HST_DEL
  auto loader = Loader();
  {
    tovalo::testing::LogCapture log;
    // 15001 records less the one to be deleted make 15000, which is exactly at the limit and still
    // passes, though it is logged.
    EXPECT_TRUE(loader->CheckRecordLimits(status)) << status.Description().c_str();
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("Table 'CustomerMessage' has 15000 records after 1 HST_DEL "
                                  "records deducted."),
              std::string::npos);
  }
  {
    NX_Ptr<NX_Recordset> set =
        RS_RsForTable(status, UserDb(), UsrSchema.FindTableById(2100), -1);
    set->AddNew(status);
    // The batch used RecIds 1000 to 15999, so 99999 is free. The record has no delete flag and
    // counts in full: 15002 less 1 is 15001, one over the limit.
    set->FieldById(2101)->SetI32(99999);
    ASSERT_TRUE(set->Update(status));
  }
  tovalo::testing::LogCapture log;
  EXPECT_FALSE(loader->CheckRecordLimits(status));
  NX_String expected;
  MessageTextFormat(expected, "ERR_PALM_REC_COUNT_LIMIT",
                    {{"table", "CustomerMessage"}, {"recs", 15001}});
  EXPECT_EQ(status.Description(), expected);
  const std::vector<std::string> lines = log.Lines();
  // The failing check logs two lines, the count after the deduction and then the verdict.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("has 15001 records after 1 HST_DEL"), std::string::npos);
  EXPECT_NE(lines[1].find("Table still exceeds 15000 record limit."), std::string::npos);
}

TEST_F(PalmLoadTest, UserConfigFieldsGoByTheirChangeFlags) {
  struct Case {
    const char* name;
    bool flag;      // InvoiceNoChanged (382) in the user record
    bool reload;
    int32_t palmInvoiceNo;
    int32_t userInvoiceNo;
  };
  // The Palm starts with 2002 and the user record with 1001. Whichever side wins, both must end
  // with the same number; a reload makes the desktop win even with the flag clear.
  const Case cases[] = {{"desktop changed it", true, false, 1001, 1001},
                        {"device keeps its own", false, false, 2002, 2002},
                        {"reload", false, true, 1001, 1001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NX_Status status;
    SyncTestDb(UsrSchema, UserDb()).Add(1900, {{1909, "x"}});
    auto loader = Loader();
    if (c.reload) {
      ASSERT_TRUE(loader->SetupReload(status));
    }
    NX_Record palm;
    NX_Record user;
    NX_SchemaTable* device = Pda(300);
    NX_SchemaTable* usr = UsrSchema.FindTableById(300);
    // Gives the two records different values for one field, so that the result shows which side it
    // came from.
    auto setBoth = [&](int32_t id, int32_t palmValue, int32_t userValue) {
      // Pda_SlotId and Svr_RecId are the user record's alone.
      if (const NX_SchemaField* field = device->FindFieldById(id)) {
        palm.FieldByDef(field, true)->SetI32(palmValue);
      }
      user.FieldByDef(usr->FindFieldById(id), true)->SetI32(userValue);
    };
    setBoth(381, 2002, 1001);             // invoice number
    setBoth(372, 3003, 3004);             // estimate number, its flag clear
    setBoth(311, 5, 6);                   // any other field: the desktop's
    // These fields belong to each side and must not cross over: for 320 the Palm keeps 320 and the
    // user record keeps 1320.
    for (int32_t id : {301, 302, 303, 304, 307, 320}) setBoth(id, id, id + 1000);
    palm.FieldByDef(device->FindFieldById(305), true)->SetString("palm");
    user.FieldByDef(usr->FindFieldById(305), true)->SetString("user");
    user.FieldByDef(usr->FindFieldById(382), true)->SetBool(c.flag);
    user.FieldByDef(usr->FindFieldById(373), true)->SetBool(false);
    loader->MergeUserConfigFields(palm, user);
    EXPECT_EQ(palm.FieldById(381, false)->GetI32(), c.palmInvoiceNo);
    EXPECT_EQ(user.FieldById(381, false)->GetI32(), c.userInvoiceNo);
    // The estimate number has its own flag, 373, clear in every case. The device's 3003 therefore
    // wins even when the invoice flag is set, and only a reload brings in 3004.
    EXPECT_EQ(palm.FieldById(372, false)->GetI32(), c.reload ? 3004 : 3003);
    EXPECT_EQ(user.FieldById(372, false)->GetI32(), c.reload ? 3004 : 3003);
    // The change flag is used up by the merge; left set, it would let the desktop's number win
    // again next time.
    EXPECT_FALSE(user.FieldById(382, false)->GetBool());
    EXPECT_EQ(palm.FieldById(311, false)->GetI32(), 6);
    for (int32_t id : {301, 302, 303, 304, 307, 320}) {
      if (device->FindFieldById(id)) {
        EXPECT_EQ(palm.FieldById(id, false)->GetI32(), id);
      }
      EXPECT_EQ(user.FieldById(id, false)->GetI32(), id + 1000);
    }
    EXPECT_EQ(palm.FieldById(305, false)->Text(), NX_String("palm"));
    EXPECT_EQ(user.FieldById(305, false)->Text(), NX_String("user"));
  }
}

// A user file whose UserConfig never reached the Palm: the Palm record is made from the admin
// row, merged, and both are stamped with the start time.
TEST_F(PalmLoadTest, MergeUserConfigBuildsTheRecordAndStampsBothSides) {
  NX_Status status;
  SyncTestDb user(UsrSchema, UserDb());
  // The long text pushes the serialized record past 2000 bytes, and flag 2 marks the user record
  // as changed.
  const int32_t recId = user.Add(300, {{305, "Ann"}, {310, std::string(2500, 'c')}, {304, "2"}});
  auto loader = Loader();
  ASSERT_TRUE(loader->MergeUserConfig(status, 1700001234)) << status.Description().c_str();
  const tovalo::testing::DbRecord row = user.Row(300, recId);
  const int32_t slot = row.Number(302);
  ASSERT_NE(slot, 0);
  EXPECT_EQ(row.Number(304), 0);
  EXPECT_EQ(row.Number(319), 1700001234);
  // The admin row's invoice number went with its flag set: the desktop's value... but the
  // user record had no flag, so the device's (the admin row's) number came back.
  EXPECT_EQ(row.Number(381), 9001);
  NX_Ptr<NX_DbTable> table = Open(status, 300);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(Palm(table)->ReadBytes(false, static_cast<uint32_t>(slot), bytes, nullptr, nullptr),
            SYNC_OK);
  // Over 2000 bytes: read whole.
  EXPECT_GT(bytes.size(), 2000u);
  // No buffer is given, since only the attributes are wanted here; the contents were read just
  // above.
  SyncRecordBlock block{Palm(table)->Handle(), static_cast<uint32_t>(slot), 0, 0, nullptr, 0, 0};
  ASSERT_EQ(SyncReadRecordById(&block), SYNC_OK);
  // The loader's own write must not leave the record marked as modified on the handheld.
  EXPECT_EQ(block.attributes & SYNC_REC_MODIFIED, 0);
  NX_Record palm;
  // The raw bytes are decoded with the device's table definition, so the checks below see what was
  // really stored.
  NX_ByteReader reader(bytes.data(), bytes.size());
  ASSERT_TRUE(RecordDeserialize(*Pda(300), palm, reader));
  EXPECT_EQ(palm.FieldById(319, false)->GetI32(), 1700001234);
  EXPECT_EQ(palm.FieldById(320, false)->GetI32(), 1);
  EXPECT_EQ(palm.FieldById(310, false)->Text(), NX_String(std::string(2500, 'c').c_str()));
  // The user record's RecId, which the mirrored RecId index names, not the admin row's.
  const auto users = SyncTestDb(UsrSchema, UserDb()).Rows(300);
  // The merge must update the existing user record and not add a second one.
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(palm.FieldById(301, false)->GetI32(), users[0].Number(301));
  // Fields the admin row gives but the record must not take.
  EXPECT_EQ(palm.FieldById(307, false)->GetI32(), 0);
  EXPECT_FALSE(palm.FieldById(382, false)->GetBool());
  Release(table);
}

TEST_F(PalmLoadTest, ACompanionFileThatStaysStopsBeforeAnyPalmDatabaseGoes) {
  NX_Status status;
  SyncTestDb(UsrSchema, UserDb()).Add(1900, {{1909, "x"}});
  {
    // Creates the customer database and closes it again, so that there is one whose survival can
    // be checked at the end.
    NX_PalmTable customers(Pda(1900));
    ASSERT_TRUE(customers.Open(status));
  }
  const std::string companion = m_admin.File("Ann.snc");
  // A directory with a file in it stands where the companion file would be, so an ordinary file
  // removal fails.
  ASSERT_EQ(mkdir(companion.c_str(), 0700), 0);
  std::ofstream(companion + "/x") << "x";
  EXPECT_FALSE(Loader()->DeletePdaTables(status));
  EXPECT_EQ(std::string(status.Description().c_str()),
            "Unable to remove blob file:    '" + companion +
                "'\n\nDelete the file using WindowsExplorer and\nrestart action that caused this "
                "error.");
  uint8_t handle = 0;
  // The database still opens by name, which shows that the failure came before any deletion
  // reached it.
  EXPECT_EQ(SyncOpenDB("MRX_Customer", 0, &handle, SYNC_MODE_READ), SYNC_OK);
  SyncCloseDB(handle);
}

}  // namespace
