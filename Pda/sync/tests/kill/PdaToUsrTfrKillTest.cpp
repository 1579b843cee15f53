// Kill tests of the device's outgoing transfer file: the build under a batch use is run in a
// child process killed in the middle of its n-th write (of the transfer file, the database or
// its journal), and in this process with the n-th write failing, with the transfer file's
// syncs failing and with the n-th read coming short. Whatever happened, the device keeps either every mark as it was or a complete
// file with the marks cleared: a record that lost its marks is always in the file.
//
// The build is first run whole, counting its writes; it is then killed at the writes
// KillPoints chooses (every write with scripts/kill-test) and failed at each of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_DbFile.h"
#include "Pda/sync/AP_PdaToUsrTfr.h"
#include "Pda/sync/tests/PdaSyncTesting.h"
#include "testing/FaultyFiles.h"
#include "testing/sync/TfrFileTesting.h"

namespace tovalo::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kDefaultKills = 12;
constexpr int32_t kCustomers = 300;
constexpr int32_t kItems = 1900;
constexpr int32_t kCheckLines = 8900;  // send-only

using Key = std::pair<int32_t, int32_t>;  // table id, RecId
using Marks = std::map<Key, int32_t>;

class PdaToUsrTfrKillTest : public PdaSyncTest {
 protected:
  PdaToUsrTfrKillTest() { NX_DbFile::SetFlushToDisk(true); }
  ~PdaToUsrTfrKillTest() override { NX_DbFile::SetFlushToDisk(false); }

  void SetUp() override {
    m_db.Add(kCustomers, {{301, "1"}, {304, "32"}, {305, "Joe"}});
    const int32_t marks[] = {16, 32, 0, 64, 16};
    for (int32_t recId = 10; recId < 40; ++recId) {
      m_db.Add(kItems, {{1901, std::to_string(recId)},
                        {1904, std::to_string(marks[recId % 5])},
                        {1909, std::string(static_cast<size_t>(40 + recId * 7), 'n')}});
    }
    m_db.Add(kCheckLines, {{8901, "50"}, {8904, "16"}});
    ASSERT_EQ(OpenDatabaseCount(), 0);
    m_before = MarksNow();
    m_database = FileBytes(m_device.Native("Tovalo.mrx"));
  }

  static bool Build(const NX_Schema& schema) {
    NX_DbCacheUse use(2);
    NX_Status status;
    const bool built = AP_PdaToUsrTfr(schema).SyncPdaToUsr(status);
    return use.End(status) && built;
  }

  // The device as SetUp left it: its database, no journal, no transfer file.
  void Restore() {
    ASSERT_EQ(OpenDatabaseCount(), 0);
    m_device.Temp().WriteFile("Tovalo.mrx", m_database);
    fs::remove(m_device.Native("Tovalo.mrx-journal"));
    fs::remove(m_device.Native("PdaToUsrTfr.tfr"));
  }

  Marks MarksNow() const {
    Marks marks;
    for (int32_t table : {kCustomers, kItems, kCheckLines}) {
      for (const DbRecord& row : m_db.Rows(table)) {
        marks[{table, row.Number(table + 1)}] = row.Number(table + 4);
      }
    }
    return marks;
  }

  // Either every mark as before (the file, when there is one, may hold anything the build
  // wrote) or a complete file holding every marked record, their marks cleared.
  void ExpectMarksMatchTheFile(const std::string& trace) {
    SCOPED_TRACE(trace);
    const Marks now = MarksNow();
    if (now == m_before) return;
    const bool present = fs::exists(m_device.Native("PdaToUsrTfr.tfr"));
    const TfrContents contents = ReadPdaToUsr(DeviceFile("PdaToUsrTfr.tfr"), m_schema);
    ASSERT_TRUE(present && contents.ok) << "marks were cleared beside a file that is not whole: "
                                        << contents.error;
    std::vector<Key> inFile;
    for (const TfrRecord& record : contents.records) inFile.emplace_back(record.tableId, record.recId);
    for (const auto& [key, flags] : m_before) {
      if (flags == 0) continue;
      EXPECT_NE(std::find(inFile.begin(), inFile.end(), key), inFile.end())
          << key.first << "/" << key.second << " was marked but is not in the file";
      const auto after = now.find(key);
      if (key.first == kCheckLines) {
        EXPECT_EQ(after, now.end()) << "the send-only record stayed";
      } else {
        ASSERT_NE(after, now.end());
        EXPECT_EQ(after->second, flags & 64) << key.first << "/" << key.second;
      }
    }
  }

  // The writes of a whole build to the files of the device root.
  int CountWrites() {
    Restore();
    int writes = 0;
    {
      FaultyFiles files(m_device.Temp().Path());
      EXPECT_TRUE(Build(m_schema));
      writes = files.Writes();
    }
    ExpectMarksMatchTheFile("whole build");
    EXPECT_NE(MarksNow(), m_before);
    return writes;
  }

  Marks m_before;
  std::string m_database;
};

TEST_F(PdaToUsrTfrKillTest, AKilledBuildNeverClearsAMarkWhoseRecordIsNotInTheFile) {
  const int total = CountWrites();
  ASSERT_GT(total, 10);
  for (int write : KillPoints(total, kDefaultKills)) {
    Restore();
    const NX_Schema& schema = m_schema;
    ASSERT_TRUE(RunKilledAtWrite(m_device.Temp().Path(), write, static_cast<uint32_t>(write),
                                 [&schema] { return Build(schema); }))
        << "the build was not killed at write " << write;
    ExpectMarksMatchTheFile("killed at write " + std::to_string(write));
  }
}

TEST_F(PdaToUsrTfrKillTest, AFailedWriteOrSyncLeavesEveryMarkOrAWholeFile) {
  const int total = CountWrites();
  for (int write : KillPoints(total, kDefaultKills)) {
    Restore();
    bool built = false;
    {
      FaultyFiles files(m_device.Temp().Path());
      files.FailWrite(write);
      built = Build(m_schema);
    }
    ExpectMarksMatchTheFile("write " + std::to_string(write) + " failed");
    // A slot whose write failed while the cache made room is written again by the commit: the
    // build may still succeed, and then it is whole.
    if (built) {
      EXPECT_NE(MarksNow(), m_before) << write;
    }
  }
  // The transfer file that does not reach the disk is no file: the marks stay, and it goes.
  Restore();
  {
    FaultyFiles files("PdaToUsrTfr.tfr");
    files.FailSyncs(true);
    EXPECT_FALSE(Build(m_schema));
  }
  EXPECT_EQ(MarksNow(), m_before);
  EXPECT_FALSE(fs::exists(m_device.Native("PdaToUsrTfr.tfr")));
}

// A read that comes short fails the build wherever it lands (the first pass, the clearing of the
// marks, the commit): the device keeps every mark or a complete file with every mark cleared,
// never some marks cleared beside the others.
TEST_F(PdaToUsrTfrKillTest, AShortReadLeavesEveryMarkOrAWholeFile) {
  Restore();
  int reads = 0;
  {
    FaultyFiles files(m_device.Temp().Path());
    ASSERT_TRUE(Build(m_schema));
    reads = files.Reads();
  }
  ASSERT_GT(reads, 0);
  for (int read : KillPoints(reads, kDefaultKills)) {
    Restore();
    {
      FaultyFiles files(m_device.Temp().Path());
      files.ShortRead(read, 0);
      Build(m_schema);
    }
    ExpectMarksMatchTheFile("read " + std::to_string(read) + " came short");
  }
}

}  // namespace
}  // namespace tovalo::testing
