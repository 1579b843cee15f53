// The standard-field helpers of the synchronisation steps: table kinds and their QuickBooks
// keys, SyncFlags changes, references whose target a type field chooses, and which device
// transactions stay open around midnight.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Date.h"
#include "datamodel/Schemas.h"
#include "datamodel/SyncFields.h"
#include "datamodel/tests/ServicesTesting.h"
#include "platform/os/plat_clock.h"
#include "testing/DbTestSupport.h"
#include "testing/TimeZone.h"

namespace {

using namespace tovalo::testing;

// The suite fills the schemas once, before its first test; every test then looks up its tables and
// fields there by number, so none of them can run without this step.
class SyncFieldsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildSchemas(); }
};

TEST_F(SyncFieldsTest, KindsAndKeyFieldsOfEveryServerTable) {
  // Only headers, lines and 1700 are told apart here. Any other table of the server schema is
  // expected to be a list keyed by ListID, so a new transaction table must be entered in one of
  // these two lists or the test fails on it.
  const std::vector<int32_t> headers = {7150, 7300, 7700, 8100, 8500, 8900};
  const std::vector<int32_t> lines = {3300, 4500, 7200, 7500, 7900, 8300, 8700};
  auto contains = [](const std::vector<int32_t>& ids, int32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  NX_SchemaIterator<NX_SchemaTable> it;
  for (SvrSchema.GetTableIterator(it); it.Get(); it.Next()) {
    const NX_SchemaTable& table = *it.Get();
    const int32_t id = table.GetId();
    SCOPED_TRACE(table.GetName());
    TableKind::Value kind = TableKind::List;
    const char* keyName = "ListID";
    if (contains(headers, id)) {
      kind = TableKind::TxnHeader;
      keyName = "TxnID";
    } else if (contains(lines, id)) {
      kind = TableKind::TxnLine;
      keyName = "HeaderRef_ListId";
    } else if (id == 1700) {
      kind = TableKind::CompanyData;
      keyName = "RecId";
    }
    EXPECT_EQ(TableKind(table), kind);
    EXPECT_EQ(IsListTable(table), kind == TableKind::List);
    EXPECT_EQ(TableHasEditSequence(id), id != 1700);
    // Both sides may be null. Table 100 counts as a list but has no ListID, so the lookup by name
    // gives null and QbKeyField must give null too, as the check after the loop says outright.
    EXPECT_EQ(QbKeyField(table), table.FindFieldByName(keyName));
  }
  // Tables without their key field have none; the user schema keeps no QuickBooks keys.
  EXPECT_EQ(QbKeyField(*SvrSchema.TableForId(100)), nullptr);
  EXPECT_EQ(QbKeyField(*UsrSchema.TableForId(1900)), nullptr);
  // The key of CompanyData is its RecId, field 1701, which the user schema holds as well, so this
  // table has a key field where Customer has none.
  EXPECT_EQ(QbKeyField(*UsrSchema.TableForId(1700)), UsrSchema.FindFieldById(1701));
}

TEST_F(SyncFieldsTest, QuickBooksKeyEditSequenceAndSyncFlagsByKind) {
  struct Case {
    int32_t tableId;
    int32_t keyField;  // 0: the table keeps no key
    int32_t editSequenceField;
    int32_t syncFlagsField;
  };
  const Case cases[] = {
      {8100, 8105, 8108, 8104},  // Invoice: TxnID
      {8300, 8310, 8306, 8304},  // InvoiceLineItem: HeaderRef_ListId
      {1900, 1905, 1908, 1904},  // Customer: ListID
      {1700, 0, 0, 1704},        // CompanyData: no key, no EditSequence
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tableId);
    LooseRecord record(SvrSchema, c.tableId);
    NX_SchemaTable& table = record.Table();
    // CompanyData has 0 here and is skipped, because the name is read through the pointer the
    // lookup returns. For the others the check makes sure that the numbers in the cases really
    // point at EditSequence.
    if (c.editSequenceField != 0) {
      ASSERT_STREQ(table.FindFieldById(c.editSequenceField)->GetName(), "EditSequence");
    }

    // Absent values read as empty text and 0.
    EXPECT_STREQ(HstSyncStep::GetQbKey(table, record.Record()).c_str(), "");
    EXPECT_STREQ(HstSyncStep::GetEditSequence(table, record.Record()).c_str(), "");
    // Each value is read in two ways, by the step's helpers, which are given the table, and by the
    // Record functions, which get the record alone. Both must cope with a record that holds no
    // values yet.
    EXPECT_EQ(HstSyncStep::GetSyncFlags(table, record.Record()), 0);
    EXPECT_STREQ(RecordEditSequence(record.Record()).c_str(), "");
    EXPECT_EQ(RecordRecId(record.Record()), 0);
    EXPECT_EQ(RecordSyncFlags(record.Record()), 0);

    // SetQbKey and SetSyncFlags create the value they store.
    HstSyncStep::SetQbKey(table, record.Record(), "80000001-1200000000");
    HstSyncStep::SetSyncFlags(table, record.Record(), 0x12);
    // In these tables RecId is the field numbered one above the table, such as 8101 in 8100.
    // RecordRecId has to find it below without being told the table.
    record.SetNumber(c.tableId + 1, 42);
    if (c.editSequenceField != 0) record.SetText(c.editSequenceField, "1200000001");

    if (c.keyField != 0) {
      EXPECT_EQ(record.Text(c.keyField), "80000001-1200000000");
      EXPECT_STREQ(HstSyncStep::GetQbKey(table, record.Record()).c_str(), "80000001-1200000000");
    } else {
      // CompanyData keeps no key: its RecId stays as it is.
      EXPECT_STREQ(HstSyncStep::GetQbKey(table, record.Record()).c_str(), "");
    }
    // The raw field is read first, by its number, so that a setter and a getter that agree on a
    // wrong field cannot pass together.
    EXPECT_EQ(record.Field(c.syncFlagsField)->GetI32(), 0x12);
    EXPECT_EQ(HstSyncStep::GetSyncFlags(table, record.Record()), 0x12);
    EXPECT_EQ(RecordSyncFlags(record.Record()), 0x12);
    EXPECT_EQ(RecordRecId(record.Record()), 42);
    const char* editSequence = c.editSequenceField != 0 ? "1200000001" : "";
    EXPECT_STREQ(HstSyncStep::GetEditSequence(table, record.Record()).c_str(), editSequence);
    EXPECT_STREQ(RecordEditSequence(record.Record()).c_str(), editSequence);
  }
}

TEST_F(SyncFieldsTest, ChangeSyncFlagsClearsThenSets) {
  struct Case {
    // False leaves the record without a SyncFlags value, which is not the same start as a stored
    // 0: the helper then has to create the field.
    bool present;
    int32_t before;
    int32_t setBits;
    int32_t clearBits;
    // The result is the old value without clearBits, then with setBits added. For 0x23, set 0x04
    // and clear 0x02, clearing gives 0x21 and setting gives 0x25. A bit named in both ends up set,
    // and for -1 clearing bit 0 gives -2, so the high bits survive.
    int32_t after;
  };
  const Case cases[] = {
      {true, 0x00, 0x10, 0x10, 0x10},  // setting wins
      {false, 0, 0x00, 0x20, 0x00},    // created as 0, and stored
      {false, 0, 0x90, 0x00, 0x90},   {true, 0x23, 0x04, 0x02, 0x25},
      {true, 0x7F, 0x00, 0x7F, 0x00}, {true, -1, 0x00, 0x01, -2},
  };
  for (const Case& c : cases) {
    LooseRecord record(UsrSchema, 8100);
    if (c.present) record.SetNumber(8104, c.before);
    ChangeSyncFlags(record.Record(), c.setBits, c.clearBits);
    NX_FieldValue* flags = record.Record().FieldById(8104, false);
    // The value must exist even when the result is 0, as in the second case. The assertion also
    // stops the test before a null pointer is read.
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->GetI32(), c.after) << c.before << " +" << c.setBits << " -" << c.clearBits;
  }

  // A record of no table cannot create the value and is left alone.
  NX_Record loose;
  ChangeSyncFlags(loose, 0x10, 0);
  EXPECT_EQ(loose.GetFirstField(), nullptr);
}

TEST_F(SyncFieldsTest, TypedReferencesFollowTheirTypeField) {
  struct Case {
    const char* what;
    int32_t tableId;
    int32_t refField;
    // The type field decides which table the reference points into, and each table has its own:
    // 8308 governs 8311, and 1508 governs 1507.
    int32_t typeField;  // 0: leave the type absent
    int32_t typeCode;
    int32_t target;  // 0: no target
  };
  const Case cases[] = {
      {"invoice line, item group", 8300, 8311, 8308, 5, 3100},
      {"invoice line, type 12", 8300, 8311, 8308, 12, 0},
      {"invoice line, no type", 8300, 8311, 0, 0, 0},
      {"invoice line, unknown type", 8300, 8311, 8308, 20, 0},
      {"credit memo line, inventory item", 7500, 7511, 7508, 1, 2900},
      {"estimate line, discount", 7900, 7911, 7908, 11, 5100},
      {"purchase order line, service", 8700, 8711, 8708, 4, 4900},
      {"item group line, other charge", 3300, 3309, 3308, 6, 3700},
      {"combined terms, date driven", 1500, 1507, 1508, 22, 2500},
      {"combined terms, standard", 1500, 1507, 1508, 21, 6700},
      {"sales tax combination, tax group", 4700, 4707, 4708, 9, 4300},
      // A reference that no type field governs.
      {"invoice line, header", 8300, 8309, 8308, 5, 0},
  };
  struct Kind {
    const char* name;
    const NX_Schema& schema;
    bool hasListId;
  };
  const Kind kinds[] = {{"server", SvrSchema, true}, {"user", UsrSchema, false}};
  for (const Kind& kind : kinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
      LooseRecord record(kind.schema, c.tableId);
      if (c.typeField != 0) record.SetNumber(c.typeField, c.typeCode);
      // The relation names just the reference field. The target table can be found only through
      // the type value in the record, which is why one field leads to different tables from case
      // to case.
      NX_SchemaRelation relation(record.Table().FindFieldById(c.refField), nullptr, nullptr);
      NX_SchemaRelation target;
      const bool resolved = ResolveTypedRef(kind.schema, record.Record(), relation, target);
      EXPECT_EQ(resolved, c.target != 0);
      if (!resolved) {
        // A reference that cannot be resolved must leave the target without a table, so a caller
        // never meets a half-filled one.
        EXPECT_EQ(target.GetTable(), nullptr);
        continue;
      }
      NX_SchemaTable* targetTable = kind.schema.TableForId(c.target);
      EXPECT_EQ(target.GetTable(), targetTable);
      ASSERT_NE(target.KeyField(), nullptr);
      // A target's key is its RecId, one above the table number: type 5 on an invoice line leads
      // to table 3100 and key field 3101.
      EXPECT_EQ(target.KeyField()->GetId(), c.target + 1);
      EXPECT_EQ(target.KeyField()->GetTable(), targetTable);
      if (kind.hasListId) {
        // On the server side the target also carries its ListID, five above the table number, 3105
        // for table 3100. The user schema has no such field, so there the referenced field stays
        // null.
        ASSERT_NE(target.ReferencedField(), nullptr);
        EXPECT_EQ(target.ReferencedField()->GetId(), c.target + 5);
      } else {
        EXPECT_EQ(target.ReferencedField(), nullptr);
      }
      EXPECT_EQ(target.Parent(), nullptr);
    }
  }
}

constexpr int32_t kDay = 86400;

struct KeepOpenCase {
  const char* what;
  int32_t sinceToday;  // KeepOpen as seconds since today 00:00; kAbsent: none
  bool keptOpen;
};
// A marker far outside the offsets in the cases, the largest of which is 608400. It is tested
// before the offset is added to midnight, and then the field is not written at all.
constexpr int32_t kAbsent = -0x7FFFFFFF;

// The border lies between 86399 and 86400 seconds: a header is kept open from tomorrow 00:00 on,
// while any time today, even the last second, lets it close.
const KeepOpenCase kKeepOpenCases[] = {
    {"no date", kAbsent, false},
    {"yesterday", -kDay, false},
    {"today 00:00", 0, false},
    {"today 23:59", kDay - 60, false},
    {"today 23:59:59", kDay - 1, false},
    {"tomorrow 00:00", kDay, true},
    {"next week", 7 * kDay + 3600, true},
};

TEST_F(SyncFieldsTest, HeaderStaysOpenUntilSomeDayAfterToday) {
  // Days of summer-time changes in the zones, and an ordinary day.
  struct Day {
    int year, month, day;
  };
  const Day days[] = {{2024, 3, 31}, {2024, 10, 6}, {2024, 11, 3}, {2024, 7, 15}};
  // This array and the next run in step: entry i of one is the table, entry i of the other its
  // KeepOpen field, as 8100 and 8163. A table added to one needs its field in the other and a
  // higher bound in the loop below.
  const int32_t headerTables[] = {7300, 7700, 8100, 8500};
  const int32_t keepOpenFields[] = {7360, 7746, 8163, 8545};
  for (const char* zone : kTestZones) {
    ScopedTimeZone timeZone(zone);
    for (const Day& day : days) {
      // Each day is counted as 86400 local seconds, also where the zone changes its clocks that
      // day. A helper that worked out tomorrow through zone time could be an hour off and would
      // fail at the border cases.
      const int32_t midnight = LocalSeconds(day.year, day.month, day.day, 0, 0, 0);
      // Early, late and the last second of the day all have the same tomorrow.
      for (int32_t now : {midnight, midnight + 13 * 3600, midnight + kDay - 1}) {
        // The clock is declared before the object that installs it, so it is destroyed after it
        // and the installed clock is never a dead one.
        plat::VirtualClock clock;
        clock.SetLocalSeconds(now);
        plat::ScopedClock scoped(clock);
        ASSERT_EQ(NX_Date::NowSeconds(), now);
        for (int i = 0; i < 4; ++i) {
          for (const KeepOpenCase& c : kKeepOpenCases) {
            SCOPED_TRACE(std::string(zone) + " " + std::to_string(day.month) + "/" +
                         std::to_string(day.day) + " at " + std::to_string(now - midnight) + ": " +
                         c.what + " in " + std::to_string(headerTables[i]));
            LooseRecord header(UsrSchema, headerTables[i]);
            if (c.sinceToday != kAbsent)
              header.SetNumber(keepOpenFields[i], midnight + c.sinceToday);
            NX_Status status;
            // The path is empty on purpose. A header carries its own KeepOpen, so the answer must
            // come from the record, and the good status shows that no database was needed.
            EXPECT_EQ(IsKeptOpen(status, NX_Path(), UsrSchema, header.Table(), header.Record()),
                      c.keptOpen);
            EXPECT_TRUE(status.IsGood());
          }
        }
      }
    }
  }
}

TEST_F(SyncFieldsTest, OtherTablesNeverStayOpen) {
  plat::VirtualClock clock;
  plat::ScopedClock scoped(clock);
  // Tables with a date field but no KeepOpen of their own, and transactions the device
  // cannot keep open.
  for (int32_t tableId : {1900, 8900, 7150, 7200, 100}) {
    LooseRecord record(UsrSchema, tableId);
    NX_Status status;
    EXPECT_FALSE(IsKeptOpen(status, NX_Path("\\nowhere\\User.mrx"), UsrSchema, record.Table(),
                            record.Record()))
        << tableId;
    EXPECT_TRUE(status.IsGood());
  }
}

TEST_F(SyncFieldsTest, LineFollowsItsHeaderInTheUserDatabase) {
  DbTestFolder folder;
  const NX_Path dbPath = folder.SystemPath("User.mrx");
  plat::VirtualClock clock;
  const int32_t midnight = LocalSeconds(2024, 5, 20, 0, 0, 0);
  clock.SetLocalSeconds(midnight + 20 * 3600);
  plat::ScopedClock scoped(clock);

  struct Header {
    int32_t recId;
    int32_t keepOpen;
  };
  // Two headers one minute apart around midnight: 10 is kept open until tomorrow 00:00, 11 until
  // today 23:59. With the clock at 20:00 the lines of the first stay open and those of the second
  // do not.
  for (const Header& header : {Header{10, midnight + kDay}, Header{11, midnight + kDay - 60}}) {
    AddRecord(dbPath, UsrSchema, 8100, [&](NX_Recordset& set) {
      set.FieldById(8101)->SetI32(header.recId);
      set.FieldById(8163)->SetI32(header.keepOpen);
    });
  }

  struct Case {
    const char* what;
    int32_t headerRecId;
    bool keptOpen;
  };
  const Case cases[] = {
      {"header kept open until tomorrow", 10, true},
      {"header open until today 23:59", 11, false},
      {"header not in the database", 99, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LooseRecord line(UsrSchema, 8300);
    // 8309 holds the RecId of the line's header. The helper has to go from it to the invoice with
    // that value in 8101 and judge that record's KeepOpen.
    line.SetNumber(8309, c.headerRecId);
    NX_Status status;
    EXPECT_EQ(IsKeptOpen(status, dbPath, UsrSchema, line.Table(), line.Record()), c.keptOpen);
    // A header that is not found is an ordinary false, not an error; callers can tell it from an
    // unreadable database by the status alone.
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  }

  // A user database that cannot be opened answers false and leaves the failure.
  LooseRecord line(UsrSchema, 8300);
  // Header 10 is the one kept open above, so the false below can come only from the database that
  // cannot be opened.
  line.SetNumber(8309, 10);
  NX_Status status;
  EXPECT_FALSE(IsKeptOpen(status, folder.SystemPath("missing\\User.mrx"), UsrSchema, line.Table(),
                          line.Record()));
  EXPECT_TRUE(status.Failed());
}

TEST_F(SyncFieldsTest, LineWithoutADatabasePathReadsTheDefaultDatabase) {
  DbTestFolder folder;
  plat::VirtualClock clock;
  const int32_t midnight = LocalSeconds(2024, 5, 20, 0, 0, 0);
  clock.SetLocalSeconds(midnight + 9 * 3600);
  plat::ScopedClock scoped(clock);
  // The header is written to Tovalo.mrx in both builds and is open for two more days. What differs
  // is whether an empty path leads to that file.
  AddRecord(folder.SystemPath("Tovalo.mrx"), PdaSchema, 7700, [&](NX_Recordset& set) {
    set.FieldById(7701)->SetI32(4);
    set.FieldById(7746)->SetI32(midnight + 2 * kDay);
  });

  LooseRecord line(PdaSchema, 7900);
  line.SetNumber(7909, 4);
  NX_Status status;
  const bool keptOpen = IsKeptOpen(status, NX_Path(), PdaSchema, line.Table(), line.Record());
#ifdef NX_BUILD_PDA
  // The handheld's device tables all lie in its one database.
  EXPECT_TRUE(keptOpen);
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
#else
  // The desktop has no default database: the failure is left in the status.
  EXPECT_FALSE(keptOpen);
  EXPECT_TRUE(status.Failed());
#endif
}

}  // namespace
