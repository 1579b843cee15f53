#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_DbFile.h"
#include "Pda/sync/AP_PdaToUsrTfr.h"
#include "Pda/sync/tests/PdaSyncTesting.h"
#include "testing/FaultyFiles.h"
#include "testing/TimeZone.h"
#include "testing/sync/TfrFileTesting.h"

namespace tovalo::testing {
namespace {

constexpr int32_t kDay = 86400;

using Sent = std::vector<std::pair<int32_t, int32_t>>;  // table id, RecId

class PdaToUsrTfrTest : public PdaSyncTest {
 protected:
  // Builds the outgoing file and reads it back with the test reader.
  TfrContents Build() {
    AP_PdaToUsrTfr transfer(m_schema);
    NX_Status status;
    EXPECT_TRUE(transfer.SyncPdaToUsr(status)) << status.Description().c_str();
    TfrContents contents = ReadPdaToUsr(DeviceFile("PdaToUsrTfr.tfr"), m_schema);
    EXPECT_TRUE(contents.ok) << contents.error;
    return contents;
  }

  static Sent SentOf(const TfrContents& contents) {
    Sent sent;
    for (const TfrRecord& record : contents.records)
      sent.emplace_back(record.tableId, record.recId);
    return sent;
  }

  int32_t Flags(int32_t tableId, int32_t recId) const {
    return m_db.Row(tableId, recId).Number(tableId + 4);
  }
};

TEST_F(PdaToUsrTfrTest, MarkedRecordsAreSentAndUnmarkedOpenTransactionsStay) {
  const int32_t midnight = LocalSeconds(2024, 3, 14, 0, 0, 0);
  m_clock.SetLocalSeconds(midnight + kDay - 1);  // 23:59:59
  const std::string today = std::to_string(midnight + 15 * 3600);
  const std::string tomorrow = std::to_string(midnight + kDay);

  m_db.Add(300, {{301, "1"}, {304, "0"}, {305, "Joe"}});
  m_db.Add(1900, {{1901, "10"}, {1904, "0"}, {1909, "Quiet"}});
  m_db.Add(1900, {{1901, "11"}, {1904, "16"}, {1909, "New"}});
  m_db.Add(1900, {{1901, "12"}, {1904, "32"}, {1909, "Changed"}});
  m_db.Add(1900, {{1901, "13"}, {1904, "64"}, {1909, "Always"}});
  m_db.Add(8100, {{8101, "20"}, {8104, "16"}, {8163, today}});
  m_db.Add(8100, {{8101, "21"}, {8104, "16"}, {8163, tomorrow}});
  m_db.Add(8300, {{8301, "30"}, {8304, "16"}, {8309, "20"}});
  m_db.Add(8300, {{8301, "31"}, {8304, "16"}, {8309, "21"}});
  m_db.Add(8300, {{8301, "32"}, {8304, "16"}, {8309, "99"}});  // its header is missing
  // Never sent, whatever their marks.
  m_db.Add(100, {{101, "1073741823"}, {103, "1073741824"}});
  m_db.Add(280, {{281, "5"}, {283, "state"}});
  m_db.Add(290, {{291, "6"}});
  m_db.Add(480, {{481, "7"}, {484, "16"}});
  // Send-only: emptied after the build, sent or not.
  m_db.Add(600, {{601, "50"}, {604, "0"}, {605, "check line"}});
  m_db.Add(8900, {{8901, "40"}, {8904, "16"}});
  m_db.Add(8900, {{8901, "41"}, {8904, "0"}});
  m_db.Add(7150, {{7151, "42"}, {7154, "16"}});
  m_db.Add(7200, {{7201, "43"}, {7204, "16"}});

  TfrContents first = Build();
  EXPECT_EQ(SentOf(first), (Sent{{300, 1},
                                 {1900, 11},
                                 {1900, 12},
                                 {1900, 13},
                                 {7150, 42},
                                 {7200, 43},
                                 {8100, 20},
                                 {8100, 21},
                                 {8300, 30},
                                 {8300, 31},
                                 {8300, 32},
                                 {8900, 40}}));
  ASSERT_FALSE(first.records.empty());
  EXPECT_EQ(first.records[0].Number(304), 0x20);
  EXPECT_EQ(first.records[0].Text(305), "Joe");
  EXPECT_EQ(first.records[1].Text(1909), "New");
  EXPECT_EQ(first.records[1].Number(1904), 16);

  const std::pair<std::pair<int32_t, int32_t>, int32_t> flagsAfter[] = {
      {{300, 1}, 0},    {{1900, 10}, 0}, {{1900, 11}, 0},  {{1900, 12}, 0},
      {{1900, 13}, 64}, {{8100, 20}, 0}, {{8100, 21}, 16}, {{8300, 30}, 0},
      {{8300, 31}, 16}, {{8300, 32}, 0}, {{480, 7}, 16}};
  for (const auto& [record, flags] : flagsAfter) {
    EXPECT_EQ(Flags(record.first, record.second), flags) << record.first << "/" << record.second;
  }
  for (int32_t sendOnly : {600, 7150, 7200, 8900}) {
    EXPECT_TRUE(m_db.Rows(sendOnly).empty()) << sendOnly;
  }

  // Still today: the open invoice and its line go again, with the always-sent record.
  EXPECT_EQ(SentOf(Build()), (Sent{{300, 1}, {1900, 13}, {8100, 21}, {8300, 31}}));
  // After midnight the invoice's KeepOpen day is today: sent once more and unmarked.
  m_clock.SetLocalSeconds(midnight + kDay + 1);
  EXPECT_EQ(SentOf(Build()), (Sent{{300, 1}, {1900, 13}, {8100, 21}, {8300, 31}}));
  EXPECT_EQ(SentOf(Build()), (Sent{{300, 1}, {1900, 13}}));
  EXPECT_EQ(Flags(1900, 13), 64);
}

// Records longer than any before them, and shorter ones after them, go out whole, each with
// the length of its own body.
TEST_F(PdaToUsrTfrTest, RecordsOfEveryLengthGoOutWhole) {
  const size_t lengths[] = {0, 5, 2000, 10, 990, 991, 992, 70000, 3};
  int32_t recId = 10;
  for (size_t length : lengths) {
    m_db.Add(1900, {{1901, std::to_string(recId++)}, {1904, "16"}, {1909, std::string(length, 'x')},
                    {1910, "end"}});
  }
  const TfrContents contents = Build();
  ASSERT_EQ(contents.records.size(), std::size(lengths));
  for (size_t i = 0; i < std::size(lengths); ++i) {
    EXPECT_EQ(contents.records[i].recId, static_cast<int32_t>(10 + i));
    EXPECT_EQ(contents.records[i].Text(1909), std::string(lengths[i], 'x')) << i;
    EXPECT_EQ(contents.records[i].Text(1910), "end") << i;
  }
}

// Under a batch use the build is one change of the database: nothing of it reaches the
// database's file (or its journal) before the whole outgoing file is written, although the
// marks of several tables are cleared; the use's end writes them all.
TEST_F(PdaToUsrTfrTest, UnderABatchUseTheDatabaseIsWrittenAfterTheWholeFile) {
  m_db.Add(300, {{301, "1"}, {304, "32"}, {305, "Joe"}});
  for (int32_t recId = 10; recId < 14; ++recId) {
    m_db.Add(1900, {{1901, std::to_string(recId)}, {1904, "16"}, {1909, "Name"}});
  }
  m_db.Add(8300, {{8301, "30"}, {8304, "16"}, {8309, "99"}});
  NX_DbFile::SetFlushToDisk(true);
  const std::string root = std::filesystem::path(m_device.Native("Tovalo.mrx")).parent_path();
  FaultyFiles files(root);
  files.Record(true);
  {
    NX_DbCacheUse use(2);
    NX_Status status;
    EXPECT_TRUE(AP_PdaToUsrTfr(m_schema).SyncPdaToUsr(status)) << status.Description().c_str();
    EXPECT_TRUE(use.End(status)) << status.Description().c_str();
  }
  const std::vector<std::string> events = files.Events();
  auto last = [&](const std::string& event) {
    return std::find(events.rbegin(), events.rend(), event).base() - events.begin();
  };
  auto first = [&](const std::string& prefix) {
    return std::find_if(events.begin(), events.end(),
                        [&](const std::string& event) { return event.rfind(prefix, 0) == 0; }) -
           events.begin();
  };
  NX_DbFile::SetFlushToDisk(false);
  ASSERT_GT(last("write PdaToUsrTfr.tfr"), 0);
  EXPECT_LT(first("write Tovalo.mrx"), static_cast<long>(events.size()));
  EXPECT_GE(first("write Tovalo.mrx"), last("write PdaToUsrTfr.tfr"));
  // The file and then its folder reach the disk before the database is written.
  const std::string folder = std::filesystem::path(root).filename();
  EXPECT_GE(first("sync PdaToUsrTfr.tfr"), last("write PdaToUsrTfr.tfr"));
  EXPECT_GT(first("sync " + folder), first("sync PdaToUsrTfr.tfr"));
  EXPECT_LT(first("sync " + folder), first("write Tovalo.mrx"));
  EXPECT_EQ(SentOf(ReadPdaToUsr(DeviceFile("PdaToUsrTfr.tfr"), m_schema)).size(), 6u);
  EXPECT_EQ(Flags(300, 1), 0);
  for (int32_t recId = 10; recId < 14; ++recId) EXPECT_EQ(Flags(1900, recId), 0) << recId;
  EXPECT_EQ(Flags(8300, 30), 0);
}

// A build that fails clears no mark and empties no send-only table: a record that lost its
// marks would otherwise never be sent. The file it cut short goes.
TEST_F(PdaToUsrTfrTest, AFailedWriteClearsNoMarkAndRemovesTheCutFile) {
  for (int failAt : {1, 3, 8}) {
    SCOPED_TRACE(failAt);
    std::filesystem::remove(m_device.Native("Tovalo.mrx"));
    for (int32_t recId = 10; recId < 30; ++recId) {
      m_db.Add(1900, {{1901, std::to_string(recId)}, {1904, "16"}, {1909, std::string(200, 'x')}});
    }
    m_db.Add(8900, {{8901, "40"}, {8904, "16"}});
    NX_Status status;
    {
      NX_DbCacheUse use(2);
      FaultyFiles faults("PdaToUsrTfr.tfr");
      faults.FailWrite(failAt);
      EXPECT_FALSE(AP_PdaToUsrTfr(m_schema).SyncPdaToUsr(status));
      NX_Status ending;
      EXPECT_TRUE(use.End(ending)) << ending.Description().c_str();
    }
    EXPECT_TRUE(status.Failed());
    EXPECT_FALSE(std::filesystem::exists(m_device.Native("PdaToUsrTfr.tfr")));
    for (const DbRecord& row : m_db.Rows(1900)) EXPECT_EQ(row.Number(1904), 16) << row.Number(1901);
    EXPECT_EQ(m_db.Rows(8900).size(), 1u);
  }
}

TEST_F(PdaToUsrTfrTest, AnEmptyDatabaseSendsNothingAndAnOldFileIsEmptied) {
  std::FILE* old = std::fopen(m_device.Native("PdaToUsrTfr.tfr").c_str(), "wb");
  ASSERT_NE(old, nullptr);
  std::fputs("stale bytes of an earlier build", old);
  std::fclose(old);
  EXPECT_TRUE(Build().records.empty());
  EXPECT_EQ(DeviceFile("PdaToUsrTfr.tfr"), "");
}

}  // namespace
}  // namespace tovalo::testing
