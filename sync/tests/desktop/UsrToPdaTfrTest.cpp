// The user-to-device transfer file, read back with the test reader: which records travel with
// which flags, what the user database keeps afterwards, the UserConfig record's fields, a
// refresh of everything, and a file that cannot be written.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/os/plat_clock.h"
#include "sync/UsrToPdaTfr.h"
#include "sync/tests/desktop/SyncServerTesting.h"

namespace {

using namespace sync_server_testing;
using tovalo::testing::FileBytes;
using tovalo::testing::ReadUsrToPda;
using tovalo::testing::TfrContents;
using tovalo::testing::TfrRecord;
using tovalo::testing::UserDbBuilder;

// The changed flags of the user's numbers and layouts.
const int32_t kChangedFlags[] = {350, 373, 382, 448, 357, 379, 388, 454};

// The tests set up rows through m_user, run the transfer on the same database file, and then
// compare both sides: the records in the file and the rows left in the database.
class UsrToPdaTfrTest : public WorkFolderTest {
 protected:
  // File() can be used here because m_work belongs to the base class: it is built before m_user
  // and destroyed after it.
  UsrToPdaTfrTest() : m_user(NX_Path(File("Joe.mrx").c_str())) {}

  // Writes the file and reads it back.
  TfrContents Write() {
    const std::string path = File("Joe_UsrToPda.tfr");
    NX_Status status;
    TfrFileSink sink(NX_Path(path.c_str()));
    UsrToPdaTfr transfer(UsrSchema, PdaSchema, m_user.Path(), &sink);
    // The && chain stops at the first failure, so the status printed is that step's. The sink has
    // to be closed before the file is read back. SyncUsrToPda also settles the user database, so a
    // second Write() in a test starts from what the first one left.
    EXPECT_TRUE(sink.Open(status) && transfer.SyncUsrToPda(status) && sink.Close(status))
        << status.Description().c_str();
    TfrContents contents = ReadUsrToPda(FileBytes(path), PdaSchema);
    EXPECT_TRUE(contents.ok) << contents.error;
    return contents;
  }

  // The map points into contents, which must outlive any use of the records. The key is the RecId
  // alone: if records of two tables shared one, the later would replace the earlier.
  static std::map<int32_t, const TfrRecord*> ByRecId(const TfrContents& contents) {
    std::map<int32_t, const TfrRecord*> records;
    for (const TfrRecord& record : contents.records) records[record.recId] = &record;
    return records;
  }

  UserDbBuilder m_user;
};

TEST_F(UsrToPdaTfrTest, WithoutChangesOnlyTheUserConfigRecordTravels) {
  SetRegistry("Server_HostLocalAddr", "192.168.7.2");
  SetRegistry("Server_HostRemoteAddr", "sync.example.org");
  SetRegistry("Server_HostPort", "8327");
  plat::VirtualClock clock;
  plat::ScopedClock scoped(clock);
  // The transfer stamps field 319 with this time, in the file and in the database; a real clock
  // would leave no fixed number to compare.
  clock.SetLocalSeconds(1'750'000'000);

  tovalo::testing::FieldTexts userConfig = {{304, "0"}, {305, "Joe"}, {349, "12"}};
  // All set to 1, so that the zeros expected later can only come from the transfer clearing them.
  for (int32_t flag : kChangedFlags) userConfig.push_back({flag, "1"});
  const int32_t config = m_user.Add(300, userConfig);
  m_user.Add(1900, {{1904, "0"}, {1909, "Acme"}});
  m_user.Add(1100, {{1104, "0"}, {1109, "Sales"}});
  // The flags are 16, or 0x10, which alone doesn't make a record travel. The two records before it
  // have no flags at all.
  m_user.Add(8100, {{8104, "16"}, {8109, "held by the device"}});

  const TfrContents contents = Write();
  ASSERT_EQ(contents.records.size(), 1u);
  const TfrRecord& record = contents.records[0];
  EXPECT_EQ(record.tableId, 300);
  EXPECT_EQ(record.recId, config);
  // The header says changed although the stored flags were 0, and the body's own flags field still
  // reads 0: the two are separate values.
  EXPECT_EQ(record.syncFlags, 0x02u);
  EXPECT_EQ(record.Number(304), 0);
  EXPECT_EQ(record.Text(305), "Joe");
  EXPECT_EQ(record.Number(349), 12);
  EXPECT_EQ(record.Text(466), "192.168.7.2");
  EXPECT_EQ(record.Text(467), "sync.example.org");
  EXPECT_EQ(record.Text(468), "8327");
  EXPECT_EQ(record.Number(319), 1'750'000'000);
  for (int32_t flag : kChangedFlags) EXPECT_EQ(record.Number(flag), 0) << flag;

  // The user database keeps what the device now holds.
  const auto stored = m_user.Row(300, config);
  EXPECT_EQ(stored.Number(304), 0);
  EXPECT_EQ(stored.Number(319), 1'750'000'000);
  EXPECT_EQ(stored.Text(466), "192.168.7.2");
  for (int32_t flag : kChangedFlags) EXPECT_EQ(stored.Number(flag), 0) << flag;
}

// A record travels when one of the bits 0x01, 0x02 or 0x04 is set, and 0x04 removes it afterwards.
// The header carries the flags as they were; body and stored row are reduced differently. For 0x92
// the body keeps 0x10 and the row 0x90, so the row loses just 0x02. For 0x32 the body keeps 0x30
// and the row ends at 0, although 0x20 or 0x10 alone would have stayed.
TEST_F(UsrToPdaTfrTest, FlagsDecideWhatTravelsAndWhatStays) {
  const struct Case {
    int32_t flags;
    bool travels;
    int32_t bodyFlags;
    int32_t after;  // -1: deleted
  } cases[] = {
      {0x00, false, 0, 0x00},   {0x01, true, 0, 0x00},    {0x02, true, 0, 0x00},
      {0x04, true, 0, -1},      {0x05, true, 0, -1},      {0x20, false, 0, 0x20},
      {0x10, false, 0, 0x10},   {0x92, true, 0x10, 0x90}, {0x32, true, 0x30, 0x00},
      {0x91, true, 0x10, 0x90},
  };
  const int32_t config = m_user.Add(300, {{304, "1"}, {305, "Joe"}});
  std::map<int32_t, const Case*> byRecId;
  for (const Case& c : cases) {
    byRecId[m_user.Add(1900, {{1904, std::to_string(c.flags)}, {1909, "C"}})] = &c;
  }

  const TfrContents first = Write();
  const auto written = ByRecId(first);
  ASSERT_TRUE(written.count(config));
  // A UserConfig record that is still new for the device keeps its flags in the header.
  EXPECT_EQ(written.at(config)->syncFlags, 0x01u);
  EXPECT_EQ(first.records.front().tableId, 300);
  for (const auto& [recId, c] : byRecId) {
    SCOPED_TRACE(c->flags);
    // An ASSERT, because at() below would throw for a record that should have travelled and
    // didn't.
    ASSERT_EQ(written.count(recId) == 1, c->travels);
    if (c->travels) {
      const TfrRecord& record = *written.at(recId);
      EXPECT_EQ(record.tableId, 1900);
      EXPECT_EQ(record.syncFlags, static_cast<uint32_t>(c->flags));
      EXPECT_EQ(record.Number(1904), c->bodyFlags);
      EXPECT_EQ(record.Text(1909), "C");
    }
    const auto stored = m_user.Row(1900, recId);
    EXPECT_EQ(stored.Exists(), c->after != -1);
    if (c->after != -1) {
      EXPECT_EQ(stored.Number(1904), c->after);
    }
  }

  // What travelled once does not travel again; a deletion travels once.
  const TfrContents second = Write();
  // The rows left at 0x10, 0x20 and 0x90 have none of the travelling bits. The UserConfig record
  // goes again, now as changed, since the first file cleared its new flag.
  ASSERT_EQ(second.records.size(), 1u);
  EXPECT_EQ(second.records[0].tableId, 300);
  EXPECT_EQ(second.records[0].syncFlags, 0x02u);
}

TEST_F(UsrToPdaTfrTest, ARefreshSendsEveryRemainingRecordAsNew) {
  // The fields 302, 1902 and 1102 hold device slots; the different numbers make it visible which
  // of them are reset.
  const int32_t config = m_user.Add(300, {{302, "3"}, {304, "0"}, {305, "Joe"}});
  m_user.Set(100, 1, {{102, "7"}});
  const int32_t plain = m_user.Add(1900, {{1902, "5"}, {1904, "0"}});
  const int32_t isNew = m_user.Add(1900, {{1902, "6"}, {1904, "1"}});
  const int32_t changed = m_user.Add(1900, {{1902, "8"}, {1904, "2"}});
  const int32_t deleted = m_user.Add(1900, {{1904, "4"}});
  const int32_t account = m_user.Add(1100, {{1102, "9"}, {1104, "32"}});
  const int32_t check = m_user.Add(600, {{604, "0"}, {605, "line"}});
  const int32_t adjustment = m_user.Add(7150, {{7154, "0"}});
  m_user.SetState(TfrStateServer());

  NX_Status status;
  // No sink is needed: SetupRefreshAll just prepares the database, and Write() below makes the
  // file with a transfer of its own.
  UsrToPdaTfr refresh(UsrSchema, PdaSchema, m_user.Path(), nullptr);
  ASSERT_TRUE(refresh.SetupRefreshAll(status)) << status.Description().c_str();
  EXPECT_EQ(m_user.Row(100, 1).Number(102), 0);
  // A pending deletion is carried out at once and so doesn't reach the file.
  EXPECT_FALSE(m_user.Row(1900, deleted).Exists());
  // A record already new for the device stays as it is; the others lose their device slot.
  for (int32_t recId : {plain, isNew, changed}) {
    // The slots 5 and 8 become 0, while the record that already had flag 1 keeps its 6.
    EXPECT_EQ(m_user.Row(1900, recId).Number(1902), recId == isNew ? 6 : 0) << recId;
  }
  // Tables 600 and 7150 are left out of the marking: their flags stay 0, and neither record is
  // among the five written below.
  EXPECT_EQ(m_user.Row(600, check).Number(604), 0);
  EXPECT_EQ(m_user.Row(7150, adjustment).Number(7154), 0);

  const TfrContents contents = Write();
  const auto written = ByRecId(contents);
  EXPECT_EQ(written.size(), 5u);
  for (int32_t recId : {config, plain, isNew, changed, account}) {
    ASSERT_TRUE(written.count(recId)) << recId;
    EXPECT_TRUE(written.at(recId)->syncFlags & 0x01u) << recId;
    // New replaces changed: the record that had flag 2 must not carry both.
    EXPECT_FALSE(written.at(recId)->syncFlags & 0x02u) << recId;
  }
  // The account's 32 is 0x20, which the refresh keeps while adding 0x01.
  EXPECT_EQ(written.at(account)->syncFlags, 0x21u);
}

// A sink that takes so many records and then fails, as a full disk does.
class FailingSink : public TfrSink {
 public:
  explicit FailingSink(int32_t records) : m_left(records) {}
  int32_t Write(NX_Status& status, const void*, int32_t length) override {
    // Counts calls and answers the full length for success. The counter goes on falling below
    // zero, so once a write has failed all later ones fail too.
    if (m_left-- > 0) return length;
    status.SetDescription("The disk is full.");
    return 0;
  }

 private:
  int32_t m_left;
};

TEST_F(UsrToPdaTfrTest, AFileThatCannotBeWrittenChangesNothing) {
  m_user.Add(300, {{304, "0"}, {305, "Joe"}, {350, "1"}});
  // With the UserConfig record that makes six records to send, so limits of 0, 1 and 3 fail at the
  // very start and partway through.
  for (int32_t flags : {1, 2, 4, 2, 1}) m_user.Add(1900, {{1904, std::to_string(flags)}});
  // Read once for all three passes: a failed transfer must leave the rows as they were, so nothing
  // is set up again in between.
  const auto before = m_user.Rows(1900);
  for (int32_t written : {0, 1, 3}) {
    SCOPED_TRACE(written);
    NX_Status status;
    FailingSink sink(written);
    UsrToPdaTfr transfer(UsrSchema, PdaSchema, m_user.Path(), &sink);
    EXPECT_FALSE(transfer.SyncUsrToPda(status));
    EXPECT_EQ(status.Description(), "The disk is full.");
    const auto after = m_user.Rows(1900);
    // Carrying out the deletion of the record with flag 4 too early would show here as a missing
    // row; the loop below also needs equal sizes.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].Number(1904), before[i].Number(1904)) << i;
    }
    EXPECT_EQ(m_user.Rows(300)[0].Number(350), 1);
  }
}

// The two halves apart, as the sync server runs them: settling takes the record sets the file
// was written from, and a record marked after the file was written stays marked for the next.
TEST_F(UsrToPdaTfrTest, SettlingClearsWhatTheFileCarriesAndNothingMarkedSince) {
  const int32_t config = m_user.Add(300, {{304, "0"}, {305, "Joe"}, {350, "1"}});
  const int32_t sent = m_user.Add(1900, {{1904, "2"}, {1909, "Acme"}});
  const int32_t gone = m_user.Add(1900, {{1904, "4"}});
  // Without flags, so it isn't written. That makes it the record to mark once the file is closed.
  const int32_t account = m_user.Add(1100, {{1104, "0"}, {1109, "Sales"}});
  const std::string path = File("Joe_UsrToPda.tfr");
  NX_Status status;
  TfrFileSink sink(NX_Path(path.c_str()));
  UsrToPdaTfr transfer(UsrSchema, PdaSchema, m_user.Path(), &sink);
  ASSERT_TRUE(sink.Open(status) && transfer.WriteRecords(status) && sink.Close(status))
      << status.Description().c_str();
  // Falls between the two halves on purpose. If settling looked for marked records afresh, it
  // would clear this flag and the change would never reach the device.
  m_user.Set(1100, account, {{1104, "2"}});
  // Has to be the same transfer object, as it holds the record sets that WriteRecords built.
  ASSERT_TRUE(transfer.SettleRecords(status)) << status.Description().c_str();

  // The contents are a temporary that ends with this line, so the map is good for its size and
  // keys, not for following its pointers.
  const auto written = ByRecId(ReadUsrToPda(FileBytes(path), PdaSchema));
  // The three are config, sent and gone; the deletion travels as a record as well.
  EXPECT_EQ(written.size(), 3u);
  EXPECT_FALSE(written.count(account));
  EXPECT_EQ(m_user.Row(300, config).Number(350), 0);
  EXPECT_EQ(m_user.Row(300, config).Number(304), 0);
  EXPECT_EQ(m_user.Row(1900, sent).Number(1904), 0);
  EXPECT_FALSE(m_user.Row(1900, gone).Exists());
  EXPECT_EQ(m_user.Row(1100, account).Number(1104), 2);
}

}  // namespace
