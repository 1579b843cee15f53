// Applying a device's transfer file to the user database: new and changed records, held-back
// transactions, lines without items, changes that meet a waiting server change under each
// conflict mode, the UserConfig merge, the device's check report, damaged and foreign records,
// and a file cut at every byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_RecordCodec.h"
#include "platform/os/plat_clock.h"
#include "sync/PdaToUsrTfr.h"
#include "sync/tests/desktop/SyncServerTesting.h"
#include "testing/LogCapture.h"

namespace {

using namespace sync_server_testing;
using tovalo::testing::AdminDbBuilder;
using tovalo::testing::BodyFieldStart;
using tovalo::testing::DbRecord;
using tovalo::testing::FieldTexts;
using tovalo::testing::FileBytes;
using tovalo::testing::LogCapture;
using tovalo::testing::PdaToUsrWriter;
using tovalo::testing::TempFolder;
using tovalo::testing::UserDbBuilder;

// These two go into the transfer and come back in fields 506 and 507 of a conflict record. They
// differ from each other, so a mix-up of the two would show.
constexpr int32_t kCompany = 3;
constexpr int32_t kUser = 5;
// A day's start in local seconds, far from any zone's summer-time change.
constexpr int32_t kToday = 1'750'032'000 - 1'750'032'000 % 86400;

// The builders take field values as text and flags are compared as decimal text, so 0x10 has to be
// written "16" and 0x90 "144".
std::string Flags(int32_t flags) {
  return std::to_string(flags);
}

// Applies Joe's file (a host path) to a user database; conflicts go to the administration
// database.
bool ApplyFile(NX_Status& status, const std::string& file, const NX_Path& user,
               const NX_Path& admin, int32_t mode = PDA_CONFLICT_MANUAL) {
  // A new transfer object for each call, so two calls share nothing but the databases and the
  // file. Tests that apply a file twice depend on this to stand for two separate syncs.
  PdaToUsrTfr transfer(SvrSchema, PdaSchema, UsrSchema, "Joe", NX_Path(file.c_str()), user, mode,
                       admin, kCompany, kUser);
  return transfer.SyncPdaToUsr(status);
}

class PdaToUsrTfrTest : public WorkFolderTest {
 protected:
  // Noon leaves twelve hours to midnight on either side, so a test that does not set the clock
  // itself stays within the day that starts at kToday.
  PdaToUsrTfrTest()
      : m_admin(NX_Path(File("TovaloAdmin.mrx").c_str())),
        m_user(NX_Path(File("Joe.mrx").c_str())),
        m_file(PdaSchema) {
    m_clock.SetLocalSeconds(kToday + 12 * 3600);
  }

  // Writes the device's file and applies it under the conflict mode.
  bool Apply(NX_Status& status, int32_t mode = PDA_CONFLICT_MANUAL) {
    // Writes out what m_file holds at this moment. The writer keeps its records until Clear(), so
    // a second call without it sends the same records again.
    m_file.WriteTo(File("Joe_PdaToUsr.tfr"));
    return ApplyFile(status, File("Joe_PdaToUsr.tfr"), m_user.Path(), m_admin.Path(), mode);
  }
  // Reports a failed apply with its description but does not end the test, so the checks after it
  // still run.
  void ApplyOk(int32_t mode = PDA_CONFLICT_MANUAL) {
    NX_Status status;
    EXPECT_TRUE(Apply(status, mode)) << status.Description().c_str();
  }

  plat::VirtualClock m_clock;
  // Bound to m_clock, so it has to be declared after it: members are built in declaration order
  // and destroyed in reverse, which keeps the clock alive for as long as this object refers to it.
  plat::ScopedClock m_scopedClock{m_clock};
  EventHost m_host;
  AdminDbBuilder m_admin;
  UserDbBuilder m_user;
  PdaToUsrWriter m_file;
};

// Each case puts one device record into a user database of its own and compares only the listed
// fields, so a field left out of `expected` is not checked. Flags combine as bits: 0x10 is new,
// 0x20 changed, and 0x80 is added for held back, which makes a new record that is held back 0x90.
TEST_F(PdaToUsrTfrTest, RecordsOfTheDeviceAndWhatTheyBecome) {
  // The first entry of `device` must be the RecId field, because the test reads the number from
  // there to find the stored record. `before` may be null when the user database needs no
  // preparation.
  struct Case {
    const char* what;
    std::function<void(UserDbBuilder&)> before;  // the user database's side
    int32_t table;
    FieldTexts device;
    FieldTexts expected;  // of the user record with the device record's RecId
  };
  const Case cases[] = {
      {"a new customer",
       nullptr,
       1900,
       {{1901, "500"}, {1904, Flags(0x10)}, {1909, "New"}},
       {{1904, Flags(0x10)}, {1909, "New"}}},
      {"a new invoice is the device user's",
       nullptr,
       8100,
       {{8101, "501"}, {8104, Flags(0x10)}, {8109, "INV-1"}},
       {{8104, Flags(0x10)}, {8109, "INV-1"}, {8169, "Joe"}}},
      {"a changed customer",
       [](UserDbBuilder& user) {
         user.Add(1900, {{1901, "502"}, {1904, "0"}, {1909, "Old"}});
       },
       1900,
       {{1901, "502"}, {1904, Flags(0x20)}, {1909, "Changed"}},
       {{1904, Flags(0x20)}, {1909, "Changed"}}},
      {"a record still new on the server side stays new",
       [](UserDbBuilder& user) {
         // The device sends 0x20, but the stored record is still 0x10. The text has to change
         // while the flag stays 0x10; taking over 0x20 would lose the fact that the record is new.
         user.Add(1900, {{1901, "503"}, {1904, Flags(0x10)}, {1909, "Old"}});
       },
       1900,
       {{1901, "503"}, {1904, Flags(0x20)}, {1909, "Changed"}},
       {{1904, Flags(0x10)}, {1909, "Changed"}}},
      {"an invoice kept open until tomorrow is held back",
       nullptr,
       8100,
       {{8101, "504"}, {8104, Flags(0x10)}, {8163, std::to_string(kToday + 86400)}},
       {{8104, Flags(0x90)}}},
      {"an invoice kept open until today is not",
       nullptr,
       8100,
       {{8101, "505"}, {8104, Flags(0x10)}, {8163, std::to_string(kToday)}},
       {{8104, Flags(0x10)}}},
      {"a line of an invoice kept open is held back",
       [](UserDbBuilder& user) {
         // The line sent for this case has no date of its own. Its field 8309 names invoice 506,
         // and the date in that stored invoice is what gets the line held back.
         user.Add(8100,
                  {{8101, "506"}, {8104, Flags(0x10)}, {8163, std::to_string(kToday + 2 * 86400)}});
       },
       8300,
       {{8301, "507"}, {8304, Flags(0x10)}, {8309, "506"}, {8308, "1"}},
       {{8304, Flags(0x90)}}},
      {"a line without an item is deleted for the device",
       nullptr,
       8300,
       {{8301, "508"}, {8304, Flags(0x10)}, {8308, "12"}},
       {{8304, Flags(0x04)}}},
      {"a line with an item is new",
       nullptr,
       8300,
       {{8301, "509"}, {8304, Flags(0x10)}, {8308, "2"}},
       {{8304, Flags(0x10)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    UserDbBuilder user(NX_Path(folder.File("Joe.mrx").c_str()));
    // Calling an empty std::function throws, so cases with nullptr here must be passed over.
    if (c.before) c.before(user);
    PdaToUsrWriter writer(PdaSchema);
    writer.Add(c.table, c.device);
    writer.WriteTo(folder.File("Joe_PdaToUsr.tfr"));
    NX_Status status;
    // The administration database is the fixture's and is shared by the cases; only the user
    // database and the transfer file are new each time.
    ASSERT_TRUE(ApplyFile(status, folder.File("Joe_PdaToUsr.tfr"), user.Path(), m_admin.Path()))
        << status.Description().c_str();
    // Relies on the RecId being the first field of the device record. For the first case this is
    // "500", so row 500 of table 1900 is read back.
    const int32_t recId = std::stoi(c.device[0].second);
    const DbRecord stored = user.Row(c.table, recId);
    ASSERT_TRUE(stored.Exists());
    for (const auto& [field, text] : c.expected) EXPECT_EQ(stored.Text(field), text) << field;
  }
}

// Held back until a day after today, by the local wall clock, on both sides of midnight.
TEST_F(PdaToUsrTfrTest, HeldBackIsDecidedByTheLocalDate) {
  const struct {
    int32_t now;
    int32_t keepOpen;
    int32_t flags;
  } cases[] = {
      {kToday + 86399, kToday + 86400, 0x90},  // 23:59:59, kept open until tomorrow
      {kToday + 86400, kToday + 86400, 0x10},  // 00:00:00: tomorrow has come
      {kToday, kToday + 86399, 0x10},          // later today is not tomorrow
      {kToday + 86399, kToday + 3 * 86400, 0x90},
  };
  // Raised before use, so the cases get 601 to 604. The user database is kept between cases, and a
  // separate RecId makes each invoice a new one.
  int32_t recId = 600;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now);
    m_clock.SetLocalSeconds(c.now);
    // Without this the file would also carry the invoices of the earlier cases, to be applied
    // again under the new time.
    m_file.Clear();
    m_file.Add(
        8100,
        {{8101, std::to_string(++recId)}, {8104, Flags(0x10)}, {8163, std::to_string(c.keepOpen)}});
    ApplyOk();
    EXPECT_EQ(m_user.Row(8100, recId).Number(8104), c.flags);
  }
}

// The stored record has flag 0x02, a server change still waiting, and the device sends its own
// change to the same RecId. Each mode starts with new databases, because the outcome of one mode
// would alter what the next one meets.
TEST_F(PdaToUsrTfrTest, AChangeThatMeetsAWaitingServerChange) {
  for (int32_t mode : {PDA_CONFLICT_MANUAL, PDA_CONFLICT_PDA_WINS, PDA_CONFLICT_USR_WINS}) {
    SCOPED_TRACE(mode);
    TempFolder folder;
    AdminDbBuilder admin(NX_Path(folder.File("TovaloAdmin.mrx").c_str()));
    UserDbBuilder user(NX_Path(folder.File("Joe.mrx").c_str()));
    // No RecId is given here; Add returns the one the record was stored under, and the device's
    // record must use it for the two to meet.
    const int32_t recId = user.Add(1900, {{1904, Flags(0x02)}, {1909, "Server"}});
    PdaToUsrWriter writer(PdaSchema);
    writer.Add(1900, {{1901, std::to_string(recId)}, {1904, Flags(0x20)}, {1909, "Device"}});
    writer.WriteTo(folder.File("Joe_PdaToUsr.tfr"));
    EventHost host;
    // The second pass sends the same change again. Under manual resolution the server's record
    // still has 0x02 after the first pass, so the same conflict is met twice and must not be
    // recorded twice.
    for (int pass = 0; pass < 2; ++pass) {
      NX_Status status;
      ASSERT_TRUE(
          ApplyFile(status, folder.File("Joe_PdaToUsr.tfr"), user.Path(), admin.Path(), mode))
          << status.Description().c_str();
    }
    const DbRecord stored = user.Row(1900, recId);
    const auto conflicts = admin.Rows(500);
    if (mode == PDA_CONFLICT_PDA_WINS) {
      EXPECT_EQ(stored.Text(1909), "Device");
      // The device's flag replaces 0x02 along with the text, so the server's waiting change is
      // gone and the second pass has no conflict to meet.
      EXPECT_EQ(stored.Number(1904), 0x20);
      EXPECT_TRUE(conflicts.empty());
      continue;
    }
    // Both remaining modes leave the server's record and its 0x02 untouched. They differ in what
    // is left behind: a dropped change is only reported, an unresolved one also gets a conflict
    // record.
    EXPECT_EQ(stored.Text(1909), "Server");
    EXPECT_EQ(stored.Number(1904), 0x02);
    if (mode == PDA_CONFLICT_USR_WINS) {
      EXPECT_TRUE(conflicts.empty());
      EXPECT_TRUE(host.Has("'Joe' - pda change to 'Customer' RecId(" + std::to_string(recId) +
                           ") dropped: QuickBooks Wins keeps the server's version."));
      continue;
    }
    // One conflict, whatever how often the device sends the same change.
    ASSERT_EQ(conflicts.size(), 1u);
    const DbRecord& conflict = conflicts[0];
    EXPECT_EQ(conflict.Number(504), 4);
    EXPECT_EQ(conflict.Number(505), 1900);
    EXPECT_EQ(conflict.Number(506), kCompany);
    EXPECT_EQ(conflict.Number(507), kUser);
    EXPECT_EQ(conflict.Text(503),
              "PDA record is conflict with USR record. Manual resolution is required");
    // The conflict keeps both versions as encoded records, each in the layout of its own side:
    // field 511 by PdaSchema, field 510 by UsrSchema. Decoding one with the other's schema could
    // read the wrong fields.
    const struct {
      int32_t field;
      const NX_Schema& schema;
      const char* name;
    } versions[] = {{511, PdaSchema, "Device"}, {510, UsrSchema, "Server"}};
    for (const auto& version : versions) {
      const std::string blob = conflict.Text(version.field);
      NX_Record decoded;
      NX_ByteReader reader(reinterpret_cast<const uint8_t*>(blob.data()), blob.size());
      NX_SchemaTable& table = *version.schema.FindTableById(1900);
      ASSERT_TRUE(RecordDeserialize(table, decoded, reader)) << version.name;
      // Nothing left over shows that the blob holds one record of this table in this schema and no
      // more.
      EXPECT_EQ(reader.Remaining(), 0u);
      EXPECT_EQ(decoded.FieldById(1901, false)->GetI32(), recId);
      EXPECT_STREQ(decoded.FieldByDef(table.FindFieldById(1909), false)->Text().c_str(),
                   version.name);
    }
    // The message names the record by the server's text, 'Server', not by the text the device
    // sent.
    EXPECT_TRUE(host.Has(
        "The record 'Server' from table = 'Customer' has been changed\nboth on the PDA and in "
        "QuickBooks.\nThe current setting is 'Manual Resolution' .\nChoose either 'QuickBooks "
        "Wins' or 'PDA Wins' in TovaloAdmin and try again."));
  }
}

// Another user's conflict over a record with the same RecId is that user's own.
TEST_F(PdaToUsrTfrTest, ConflictsOfTwoUsersAreKeptApart) {
  const int32_t recId = m_user.Add(1900, {{1904, Flags(0x02)}, {1909, "Server"}});
  m_admin.Add(
      500,
      {{504, "4"},
       {505, "1900"},
       {506, std::to_string(kCompany)},
       {507, "9"},
       {510, tovalo::testing::EncodedRecordOf(UsrSchema, 1900, {{1901, std::to_string(recId)}})}});
  m_file.Add(1900, {{1901, std::to_string(recId)}, {1904, Flags(0x20)}, {1909, "Device"}});
  ApplyOk();
  EXPECT_EQ(m_admin.Rows(500).size(), 2u);
}

// Runs once with the stored flags at 1 and once at 0. At 1 the user database's values stay, at 0
// the device's are taken, and either way the flag ends at 0. The device sends 1 for each flag, so
// a plain copy of its record would be noticed.
TEST_F(PdaToUsrTfrTest, TheUserConfigRecordIsMerged) {
  // Values the device may change unless the administrator changed them, and their flag.
  const struct {
    std::vector<int32_t> values;
    int32_t flag;
  } groups[] = {{{353, 349}, 350}, {{356}, 357},      {{375, 372}, 373}, {{378}, 379},
                {{384, 381}, 382}, {{387}, 388},      {{419}, 420},      {{440}, 441},
                {{442}, 443},      {{450, 447}, 448}, {{453}, 454}};
  // Gives each side a different value, so the merged record shows where it came from. Four of the
  // fields hold text ("PDA" or "USR"), the others numbers ("7" or "3").
  auto value = [](int32_t field, bool device) -> std::string {
    const bool text = field == 353 || field == 375 || field == 384 || field == 450;
    if (text) return device ? "PDA" : "USR";
    return device ? "7" : "3";
  };
  for (bool flagSet : {true, false}) {
    SCOPED_TRACE(flagSet);
    TempFolder folder;
    UserDbBuilder user(NX_Path(folder.File("Joe.mrx").c_str()));
    FieldTexts stored = {{302, "4"}, {303, "8"}, {304, "0"}, {305, "Joe"},
                         {307, "3"}, {320, "1"}, {469, "0"}, {343, "2"}};
    FieldTexts device = {{304, Flags(0x20)}, {305, "Other"}, {307, "9"},
                         {320, "0"},         {469, "1"},     {343, "5"}};
    for (const auto& group : groups) {
      stored.push_back({group.flag, flagSet ? "1" : "0"});
      device.push_back({group.flag, "1"});
      for (int32_t field : group.values) {
        stored.push_back({field, value(field, false)});
        device.push_back({field, value(field, true)});
      }
    }
    const int32_t recId = user.Add(300, stored);
    // The RecId is known only after the user's record has been stored, so it is put in front of
    // the device's fields afterwards.
    device.insert(device.begin(), {301, std::to_string(recId)});
    PdaToUsrWriter writer(PdaSchema);
    writer.Add(300, device);
    writer.WriteTo(folder.File("Joe_PdaToUsr.tfr"));
    NX_Status status;
    ASSERT_TRUE(ApplyFile(status, folder.File("Joe_PdaToUsr.tfr"), user.Path(), m_admin.Path()))
        << status.Description().c_str();

    const DbRecord merged = user.Row(300, recId);
    for (const auto& group : groups) {
      EXPECT_EQ(merged.Number(group.flag), 0) << group.flag;
      for (int32_t field : group.values) {
        // With flagSet true this expects the user database's value, for example "USR" in 353, and
        // with false the device's "PDA".
        EXPECT_EQ(merged.Text(field), value(field, !flagSet)) << field;
      }
    }
    // Field 469 has no flag: the device's 1 replaces the stored 0 in both runs.
    EXPECT_EQ(merged.Text(469), "1");
    // Everything else stays the user database's.
    for (const auto& [field, text] : FieldTexts{{302, "4"},
                                                {303, "8"},
                                                {304, "0"},
                                                {305, "Joe"},
                                                {307, "3"},
                                                {320, "1"},
                                                {343, "2"}}) {
      // The device sent other values for five of these, such as "Other" for 305 and 0x20 for 304,
      // and none of them may get through. Fields 302 and 303 were not sent at all and must not be
      // cleared.
      EXPECT_EQ(merged.Text(field), text) << field;
    }
  }
}

// Nothing is added to m_file, so what happens here comes from the apply itself and not from a
// record. Removal depends on both flag and table: 0x90 goes from 8100, 8300 and 7700, while an
// invoice with plain 0x10 and a customer with 0x90 stay.
TEST_F(PdaToUsrTfrTest, AnEmptyFileRemovesHeldBackWorkAndWritesTheCheckReport) {
  const int32_t heldBack = m_user.Add(8100, {{8104, Flags(0x90)}});
  const int32_t heldBackLine = m_user.Add(8300, {{8304, Flags(0x90)}});
  const int32_t otherHeldBack = m_user.Add(7700, {{7704, Flags(0x90)}});
  const int32_t kept = m_user.Add(8100, {{8104, Flags(0x10)}});
  const int32_t customer = m_user.Add(1900, {{1904, Flags(0x90)}});
  m_user.Add(600, {{605, "Table Invoice: 2 records"}});
  m_user.Add(600, {{605, "No errors"}});

  ApplyOk();
  EXPECT_FALSE(m_user.Row(8100, heldBack).Exists());
  EXPECT_FALSE(m_user.Row(8300, heldBackLine).Exists());
  EXPECT_FALSE(m_user.Row(7700, otherHeldBack).Exists());
  EXPECT_TRUE(m_user.Row(8100, kept).Exists());
  EXPECT_TRUE(m_user.Row(1900, customer).Exists());
  // The rows of table 600 become the lines of the report in the order they were added, each ended
  // by CR LF, and are then removed from the user database.
  EXPECT_EQ(FileBytes(File("TovaloDbCheckReport_Pda_Joe.txt")),
            "Table Invoice: 2 records\r\nNo errors\r\n");
  EXPECT_TRUE(m_user.Rows(600).empty());
}

// Each replaced character becomes one underscore, so the length stays the same: the seven
// characters of "..\..\x" give six underscores and the x. Separators, the colon and the tab are
// replaced, as are a leading dot and two dots in a row; the single dot in "a.b" stays.
TEST_F(PdaToUsrTfrTest, TheReportNameIsASafeFileName) {
  const struct {
    const char* name;
    const char* safe;
  } cases[] = {{"Joe", "Joe"},           {"..\\..\\x", "______x"}, {"a/b:c", "a_b_c"},
               {".hidden", "_hidden"},   {"a..b", "a__b"},         {"a.b", "a.b"},
               {"tab\there", "tab_here"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(SafeFileNamePart(c.name).c_str(), c.safe) << c.name;
  }
}

TEST_F(PdaToUsrTfrTest, ForeignAndMissingRecordsAreSkippedAndLogged) {
  const int32_t config = m_user.Add(300, {{305, "Joe"}});
  // This customer and the one added last enclose the records to be skipped. If both arrive,
  // skipping neither stopped the apply nor lost the place in the file.
  m_file.Add(1900, {{1901, "900"}, {1904, Flags(0x10)}, {1909, "First"}});
  // A changed customer the user database does not hold.
  m_file.Add(1900, {{1901, "999"}, {1904, Flags(0x20)}, {1909, "Gone"}});
  // The device's own bookkeeping.
  m_file.Add(100, {{101, "1"}, {103, "5"}});
  m_file.Add(280, {{281, "77"}, {283, "forged"}});
  // A UserConfig record of another RecId.
  m_file.Add(300, {{301, std::to_string(config + 50)}, {304, Flags(0x20)}});
  m_file.Add(1900, {{1901, "901"}, {1904, Flags(0x10)}, {1909, "Last"}});
  // Has to exist before the apply, since the lines are written while it runs.
  LogCapture log;
  ApplyOk();
  EXPECT_EQ(m_user.Row(1900, 900).Text(1909), "First");
  EXPECT_EQ(m_user.Row(1900, 901).Text(1909), "Last");
  EXPECT_FALSE(m_user.Row(1900, 999).Exists());
  EXPECT_TRUE(m_user.Rows(280).empty());
  // Compares against the device's value only, whatever the user database itself holds for this
  // record.
  EXPECT_NE(m_user.Row(100, 1).Number(103), 5);
  const std::vector<std::string> expected = {
      "*** Pda record of table Customer(1900) RecId(999) skipped: the user database does not "
      "hold it ***",
      "*** Pda record of table Control(100) RecId(1) skipped: the table is not taken from a "
      "device ***",
      "*** Pda record of table TfrState(280) RecId(77) skipped: the table is not taken from a "
      "device ***",
      "*** Pda record of table UserConfig(300) RecId(" + std::to_string(config + 50) +
          ") skipped: the user database holds no such UserConfig record ***"};
  std::vector<std::string> skipped;
  for (const std::string& line : log.Lines()) {
    // rfind with position 0 matches only at the start of the line, so other log lines are left
    // out. The comparison below then covers number, wording and order, which follows the file.
    if (line.rfind("*** Pda record", 0) == 0) skipped.push_back(line);
  }
  EXPECT_EQ(skipped, expected);
}

// Records that go back and forth between tables: each becomes what it would alone, with
// nothing of the last record of its table or of another table's records.
TEST_F(PdaToUsrTfrTest, RecordsGoingBackAndForthBetweenTables) {
  m_user.Add(1900, {{1901, "610"}, {1904, "0"}, {1909, "Old"}});
  struct Step {
    int32_t table;
    FieldTexts device;
    FieldTexts expected;
  } steps[] = {
      {1900,
       {{1901, "611"}, {1904, Flags(0x10)}, {1909, "First"}},
       {{1904, Flags(0x10)}, {1909, "First"}}},
      {8100,
       {{8101, "612"}, {8104, Flags(0x10)}, {8109, "INV-2"}},
       {{8104, Flags(0x10)}, {8109, "INV-2"}, {8169, "Joe"}}},
      {1900,
       {{1901, "610"}, {1904, Flags(0x20)}, {1909, "Changed"}},
       {{1904, Flags(0x20)}, {1909, "Changed"}}},
      {8300,
       {{8301, "613"}, {8304, Flags(0x10)}, {8308, "12"}, {8309, "612"}},
       {{8304, Flags(0x04)}}},
      {8100,
       {{8101, "614"}, {8104, Flags(0x10)}},
       {{8104, Flags(0x10)}, {8109, ""}, {8169, "Joe"}}},
      {1900, {{1901, "615"}, {1904, Flags(0x10)}}, {{1904, Flags(0x10)}, {1909, ""}}},
  };
  // The whole file is built first and the results are read only after the apply, so a later record
  // that damaged an earlier one would show as well.
  for (const Step& step : steps) m_file.Add(step.table, step.device);
  ApplyOk();
  for (const Step& step : steps) {
    const int32_t recId = std::stoi(step.device[0].second);
    SCOPED_TRACE(recId);
    const DbRecord stored = m_user.Row(step.table, recId);
    ASSERT_TRUE(stored.Exists());
    for (const auto& [field, text] : step.expected) EXPECT_EQ(stored.Text(field), text) << field;
  }
}

TEST_F(PdaToUsrTfrTest, TheSameFileAppliedTwiceGivesTheSameDatabase) {
  m_file.Add(8100, {{8101, "700"}, {8104, Flags(0x10)}, {8109, "INV-9"}});
  m_file.Add(8300, {{8301, "701"}, {8304, Flags(0x10)}, {8308, "12"}, {8309, "700"}});
  ApplyOk();
  const auto invoices = m_user.Rows(8100);
  const auto lines = m_user.Rows(8300);
  ApplyOk();
  ASSERT_EQ(m_user.Rows(8100).size(), invoices.size());
  ASSERT_EQ(m_user.Rows(8300).size(), lines.size());
  EXPECT_EQ(m_user.Row(8300, 701).Number(8304), 0x04);
  EXPECT_EQ(m_user.Row(8100, 700).Text(8169), "Joe");
}

// A record that is not understood whole: the check of the file names it, and an apply that
// meets it fails there, leaving it and what follows out.
TEST_F(PdaToUsrTfrTest, ARecordThatIsNotWholeMakesTheFileDamaged) {
  const tovalo::testing::FieldTexts invoice = {
      {8101, "721"}, {8104, Flags(0x10)}, {8109, "INV-2"}, {8110, "45"}};
  const std::string body = m_file.Body(8100, invoice);
  // Offsets of two fields within the encoded body, used to cut it at chosen places: two bytes into
  // 8109, one byte into 8110, or exactly where 8110 begins.
  const size_t number = BodyFieldStart(PdaSchema, 8100, body, 8109);
  const size_t customer = BodyFieldStart(PdaSchema, 8100, body, 8110);
  // The table id is kept apart from the body, so the last case can put an intact body under an
  // unknown table. 0x7777 is the 30583 in its message. An empty `damage` means that the file is
  // whole.
  const struct {
    const char* what;
    int32_t tableId;
    std::string body;
    std::string damage;  // after "the record at offset N"
  } cases[] = {
      {"whole", 8100, body, ""},
      {"cut inside a text", 8100, body.substr(0, number + 2),
       " of table 'Invoice' ends inside its field 'TxnNumber'"},
      {"cut inside a number", 8100, body.substr(0, customer + 1),
       " of table 'Invoice' ends inside its field 'CustomerRef_RecId'"},
      {"cut at a field's start", 8100, body.substr(0, customer),
       " of table 'Invoice' ends before its field 'CustomerRef_RecId'"},
      {"bytes after the last field", 8100, body + std::string("\0\1", 2),
       " of table 'Invoice' has 2 bytes after its last field"},
      {"a table the program does not know", 0x7777, body,
       " names table 30583, which this version does not know"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier case may have stored this invoice, and its presence afterwards is the proof that
    // this case's record was applied.
    if (m_user.Row(8100, 721).Exists()) m_user.Delete(8100, 721);
    m_file.Clear();
    m_file.Add(1900, {{1901, "720"}, {1904, Flags(0x10)}, {1909, "Before"}});
    // Taken after the first record and before the damaged one, so it is the position in the file
    // where the damaged record starts and the number the message must give.
    const size_t offset = m_file.Bytes().size();
    m_file.AddBody(c.tableId, c.body);
    m_file.Add(1900, {{1901, "722"}, {1904, Flags(0x10)}, {1909, "After"}});
    m_file.WriteTo(File("Joe_PdaToUsr.tfr"));
    const std::string damage =
        c.damage.empty() ? ""
                         : "*** PdaToUsr file '" + File("Joe_PdaToUsr.tfr") +
                               "': the record at offset " + std::to_string(offset) + c.damage +
                               " ***";
    NX_Status status;
    NX_String found;
    // The check returns true for a damaged file too; the damage is told through `found`, which
    // stays empty for a whole file. The return value alone does not say that the file is good.
    ASSERT_TRUE(PdaToUsrCheckRecords(status, NX_Path(File("Joe_PdaToUsr.tfr").c_str()), PdaSchema,
                                     UsrSchema, found))
        << status.Description().c_str();
    EXPECT_EQ(std::string(found.c_str()), damage);

    const bool applied = Apply(status);
    EXPECT_EQ(applied, damage.empty());
    if (!applied) {
      // The apply fails with the very same text that the check gave, so both must find the same
      // fault at the same offset.
      EXPECT_EQ(std::string(status.Description().c_str()), damage);
    }
    EXPECT_EQ(m_user.Row(8100, 721).Exists(), damage.empty());
    // Customer 722 is intact but follows the damaged record, so it must be missing whenever the
    // apply failed.
    EXPECT_EQ(m_user.Row(1900, 722).Exists(), damage.empty());
    if (m_user.Row(1900, 722).Exists()) m_user.Delete(1900, 722);
  }
}

// Takes the first 0, 1, 2 and so on bytes of a file with two records, up to and including the full
// length, and applies each as a file of its own.
TEST_F(PdaToUsrTfrTest, AFileCutAtEveryByteFailsCleanly) {
  m_user.Add(300, {{305, "Joe"}});
  // A small table keeps the records short.
  m_file.Add(2100, {{2101, "800"}, {2104, Flags(0x10)}, {2109, "Alpha"}});
  const size_t firstEnd = m_file.Bytes().size();
  m_file.Add(2100, {{2101, "801"}, {2104, Flags(0x10)}, {2109, "Beta"}});
  const std::string whole = m_file.Bytes();
  UserDbBuilder& user = m_user;
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    // Records stored for an earlier cut would make the existence checks at the end of this round
    // meaningless.
    for (int32_t recId : {800, 801}) {
      if (user.Row(2100, recId).Exists()) user.Delete(2100, recId);
    }
    PdaToUsrWriter writer(PdaSchema);
    writer.AddRaw(whole.substr(0, cut));
    writer.WriteTo(File("cut.tfr"));
    NX_Status status;
    const bool applied = ApplyFile(status, File("cut.tfr"), user.Path(), m_admin.Path());
    // A cut between records leaves a valid shorter file: no bytes at all, the first record alone,
    // or both. Those three must succeed, and a cut anywhere else must fail.
    const bool boundary = cut == 0 || cut == firstEnd || cut == whole.size();
    EXPECT_EQ(applied, boundary) << status.Description().c_str();
    if (!boundary) {
      // The message names the start of the record that was cut, not the place of the cut: 0 within
      // the first record, firstEnd within the second.
      const size_t recordStart = cut < firstEnd ? 0 : firstEnd;
      EXPECT_TRUE(status.Description().FindText(("offset " + std::to_string(recordStart)).c_str()))
          << status.Description().c_str();
      EXPECT_TRUE(status.Description().FindText("cut.tfr")) << status.Description().c_str();
    }
    // Whatever stood before the cut is in, whatever stood after is not.
    EXPECT_EQ(user.Row(2100, 800).Exists(), cut >= firstEnd);
    // A failed apply does not take back what it has already stored. With a cut one byte past
    // firstEnd the call fails, yet 800 is in the database and 801 is not.
    EXPECT_EQ(user.Row(2100, 801).Exists(), cut == whole.size());
  }
}

}  // namespace
