// Blocks of a database file kept for reads that jump about it: reads that share a block share
// its read of the file, and no block ever answers with bytes the file no longer holds (after a
// write, a rolled-back change, or another program's change between stretches of uses).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_DbBlockCache.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "testing/DbTestSupport.h"
#include "testing/FaultyFiles.h"

namespace {

using namespace tovalo::testing;

constexpr int32_t kBlock = NX_DbBlockCache::kBlockSize;

// A budget user that takes a block of the budget when asked, for blocks of the cache to make
// room for.
class Taker : public NX_DbBudgetUser {
 public:
  int64_t DropBlock(int32_t, uint64_t) override { return 0; }
};

// The cache over a plain file whose byte at offset i is Byte(i).
class BlockCacheTest : public ::testing::Test {
 protected:
  static uint8_t Byte(int64_t offset) { return static_cast<uint8_t>(offset * 7 + offset / 251); }

  void SetUp() override {
    std::string content(kFileSize, '\0');
    for (int32_t i = 0; i < kFileSize; ++i)
      content[static_cast<size_t>(i)] = static_cast<char>(Byte(i));
    std::ofstream(m_folder.HostPath("blocks.bin"), std::ios::binary) << content;
    NX_Status status;
    ASSERT_TRUE(m_file.OpenPath(status, m_folder.SystemPath("blocks.bin"), "r+b"))
        << status.Description().c_str();
    m_cache.Bind(m_budget.Get());
  }
  void TearDown() override {
    m_cache.Clear();
    m_file.Close();
  }

  // Reads through the cache and checks every byte against the file's pattern, or the bytes
  // written over it.
  void ExpectRead(uint32_t offset, int32_t length, const char* why) {
    NX_Status status;
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    const int32_t got = m_cache.Load(status, m_file, kFileSize, offset, bytes.data(), length);
    ASSERT_TRUE(status.IsGood()) << why << ": " << status.Description().c_str();
    const int64_t expected = std::min<int64_t>(length, kFileSize - int64_t{offset});
    ASSERT_EQ(got, expected) << why;
    for (int32_t i = 0; i < got; ++i) {
      const int64_t at = int64_t{offset} + i;
      const auto written = m_written.find(at);
      const uint8_t want = written != m_written.end() ? written->second : Byte(at);
      ASSERT_EQ(bytes[static_cast<size_t>(i)], want) << why << ": byte " << at;
    }
  }
  // Writes bytes to the file and tells the cache, as the database does.
  void Write(uint32_t offset, const std::vector<uint8_t>& bytes) {
    NX_Status status;
    ASSERT_EQ(m_file.WriteAt(status, offset, bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i)
      m_written[int64_t{offset} + static_cast<int64_t>(i)] = bytes[i];
    m_cache.Written(true, offset, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }

  static constexpr int32_t kFileSize = 10 * kBlock + 1000;  // ends inside block 10
  DbTestFolder m_folder;
  NX_File m_file;
  NX_Ptr<NX_DbMemoryBudget> m_budget{new NX_DbMemoryBudget(64 * 1024 * 1024)};
  NX_DbBlockCache m_cache;
  std::map<int64_t, uint8_t> m_written;
};

TEST_F(BlockCacheTest, ReadsInsideABlockShareItsReadAndSpanTwoBlocks) {
  FaultyFiles faults("blocks.bin");
  ExpectRead(100, 200, "first");
  ExpectRead(400, 300, "same block");
  ExpectRead(kBlock - 50, 100, "into the next block");
  ExpectRead(kBlock + 10, 10, "second block, kept");
  EXPECT_EQ(faults.Reads(), 2);
  EXPECT_EQ(m_cache.Count(), 2);
  uint8_t bytes[64];
  EXPECT_TRUE(m_cache.Read(kBlock - 32, bytes, 64));
  EXPECT_FALSE(m_cache.Read(5 * kBlock, bytes, 64));  // never read
  // The file's last block holds fewer bytes; a read past the file's end comes short.
  ExpectRead(10 * kBlock + 900, 500, "the end");
  EXPECT_FALSE(m_cache.Read(10 * kBlock + 990, bytes, 20));
}

TEST_F(BlockCacheTest, WritesPatchTheBlocksTheyTouch) {
  ExpectRead(kBlock - 100, 200, "blocks 0 and 1");
  ExpectRead(10 * kBlock, 100, "the last block");
  // Inside one block, across two, and over a block and past it.
  Write(50, std::vector<uint8_t>(30, 0xA1));
  Write(kBlock - 10, std::vector<uint8_t>(20, 0xB2));
  Write(kBlock + kBlock / 2, std::vector<uint8_t>(kBlock, 0xC3));
  FaultyFiles faults("blocks.bin");
  ExpectRead(40, 60, "patched inside");
  ExpectRead(kBlock - 20, 40, "patched across");
  ExpectRead(2 * kBlock - 16, 16, "patched up to the end of block 1");
  EXPECT_EQ(faults.Reads(), 0);
  ExpectRead(2 * kBlock + 100, 16, "block 2 is read, with the write's bytes");
  EXPECT_EQ(faults.Reads(), 1);

  // A write that grows the file from inside its last block extends what the block holds; one
  // that starts past it drops the block.
  Write(kFileSize - 10, std::vector<uint8_t>(40, 0xD4));
  uint8_t bytes[30];
  EXPECT_TRUE(m_cache.Read(kFileSize - 5, bytes, 30));
  EXPECT_EQ(bytes[0], 0xD4);
  EXPECT_EQ(bytes[29], 0xD4);
  Write(10 * kBlock + 2000, std::vector<uint8_t>(8, 0xE5));
  EXPECT_FALSE(m_cache.Read(10 * kBlock, bytes, 10));

  // A failed write leaves the file's bytes unknown: the blocks it touches go.
  ExpectRead(3 * kBlock, 10, "block 3");
  const uint8_t lost[4] = {1, 2, 3, 4};
  m_cache.Written(false, 3 * kBlock + 5, lost, 4);
  EXPECT_FALSE(m_cache.Read(3 * kBlock, bytes, 10));
}

TEST_F(BlockCacheTest, BlocksStayWithinTheirShareAndGiveWayToTheBudget) {
  constexpr int64_t kBudget = 16 * kBlock;
  m_budget->SetLimit(kBudget);
  // Reads of a file up to twice the share go through the blocks, of one blocks long at most.
  const int64_t share = kBudget / NX_DbBlockCache::kShare;
  EXPECT_TRUE(m_cache.Serves(2 * share, kBlock));
  EXPECT_FALSE(m_cache.Serves(2 * share, kBlock + 1));
  EXPECT_FALSE(m_cache.Serves(2 * share + 1, 16));
  for (uint32_t number = 0; number < 10; ++number) ExpectRead(number * kBlock, 16, "fill");
  EXPECT_LE(int64_t{m_cache.Count()} * kBlock, share);
  EXPECT_GE(m_cache.Count(), 2);
  EXPECT_LE(m_budget->Used(), share + m_cache.Count() * 64);
  // The oldest went first: the newest blocks are kept.
  uint8_t bytes[16];
  EXPECT_TRUE(m_cache.Read(9 * kBlock, bytes, 16));
  EXPECT_FALSE(m_cache.Read(0, bytes, 16));

  // Another user of the budget takes all of it: the blocks give way, and reads still answer
  // the file's bytes.
  Taker taker;
  EXPECT_TRUE(m_budget->Charge(&taker, kBudget));
  EXPECT_EQ(m_cache.Count(), 0);
  EXPECT_EQ(m_budget->Used(), kBudget);
  ExpectRead(9 * kBlock, 16, "no room");
  EXPECT_EQ(m_cache.Count(), 0);
  m_budget->Refund(kBudget);
  m_cache.Clear();
  EXPECT_EQ(m_budget->Used(), 0);
}

TEST_F(BlockCacheTest, AShortReadIsNotKept) {
  FaultyFiles faults("blocks.bin");
  faults.ShortRead(1, 100);
  NX_Status status;
  std::vector<uint8_t> bytes(200);
  EXPECT_EQ(m_cache.Load(status, m_file, kFileSize, 50, bytes.data(), 200), 50);
  EXPECT_EQ(bytes[49], Byte(99));
  EXPECT_EQ(m_cache.Count(), 0);
  ExpectRead(50, 200, "read again");
  EXPECT_EQ(m_cache.Count(), 1);
}

// The same through a database: records read at random under a use.
class DbBlocksTest : public ::testing::Test {
 protected:
  static constexpr int32_t kRecords = 2000;
  static constexpr int32_t kLength = 200;

  void SetUp() override {
    NX_Status status;
    m_db = OpenSharedDatabase(status, m_folder.SystemPath("blocks.mrx"), true);
    ASSERT_TRUE(m_db) << status.Description().c_str();
    NX_Ptr<NX_DbTableSlot> table(new NX_DbTableSlot(NX_DB_NO_OFFSET));
    table->SetTableId(3);
    table->SetName("Blocks");
    ASSERT_TRUE(m_db->TableSlotAdd(status, table.Get()));
    m_table = table.Get();
    NX_DbCacheUse batch(2);
    for (int32_t i = 0; i < kRecords; ++i) {
      NX_Ptr<NX_DbRecordSlot> slot(new NX_DbRecordSlot(NX_DB_NO_OFFSET));
      const std::vector<uint8_t> data(kLength, static_cast<uint8_t>(i % 200));
      slot->SetData(data.data(), kLength);
      ASSERT_TRUE(m_db->RecordInsert(status, m_table, slot.Get())) << status.Description().c_str();
    }
    ASSERT_TRUE(batch.End(status)) << status.Description().c_str();
  }

  // The record at a position, as the file holds it (past the slot cache).
  int ReadFromFile(int32_t position) {
    NX_Status status;
    NX_Ptr<NX_DbRecordSlot> slot(
        new NX_DbRecordSlot(m_table->OffsetColl()->PairAt(position).offset));
    if (!m_db->SlotReadUncached(status, slot.Get())) {
      ADD_FAILURE() << status.Description().c_str();
      return -1;
    }
    return slot->Data()[kLength / 2];
  }
  // Records visited out of stored order: each one lies either before the last or far after it,
  // so that no walk reads ahead (reads that follow the last slot's end closely do).
  static int32_t Scattered(int32_t i) { return ((i + 1) * 1303) % kRecords; }

  DbTestFolder m_folder;
  NX_Ptr<NX_DbFile> m_db;
  NX_DbTableSlot* m_table = nullptr;
};

TEST_F(DbBlocksTest, RecordsReadAtRandomShareTheReadsOfTheirBlocks) {
  FaultyFiles faults("blocks.mrx");
  NX_Status status;
  NX_DbCacheUse batch(2);
  for (int32_t i = 0; i < kRecords; ++i) {
    ASSERT_EQ(ReadFromFile(Scattered(i)), Scattered(i) % 200);
  }
  // About 17 records lie in each block.
  EXPECT_LT(faults.Reads(), kRecords / 8);
  const int reads = faults.Reads();
  for (int32_t i = 0; i < kRecords; ++i) ASSERT_EQ(ReadFromFile(Scattered(i)), Scattered(i) % 200);
  EXPECT_EQ(faults.Reads(), reads);
  EXPECT_TRUE(batch.End(status)) << status.Description().c_str();
}

TEST_F(DbBlocksTest, AWriteIsReadBackThroughTheBlocks) {
  NX_Status status;
  NX_DbCacheUse batch(2);
  // Each read starts before the end of the last one, so none reads ahead.
  ASSERT_EQ(ReadFromFile(1124), 1124 % 200);
  NX_Ptr<NX_DbRecordSlot> slot = m_db->RecordReadAt(status, m_table, 1123);
  ASSERT_TRUE(slot) << status.Description().c_str();
  const std::vector<uint8_t> changed(kLength, 222);
  slot->SetData(changed.data(), kLength);
  ASSERT_TRUE(m_db->SlotWrite(status, slot.Get())) << status.Description().c_str();
  FaultyFiles faults("blocks.mrx");
  EXPECT_EQ(ReadFromFile(1123), 222);
  EXPECT_EQ(faults.Reads(), 0);
  EXPECT_EQ(ReadFromFile(1124), 1124 % 200);
  EXPECT_TRUE(batch.End(status)) << status.Description().c_str();
  EXPECT_EQ(ReadFromFile(1123), 222);
}

// A change dropped inside a use is rolled back from the journal behind the blocks' back: they
// go with it, and the record reads as it was.
TEST_F(DbBlocksTest, ARolledBackChangeIsNotReadFromTheBlocks) {
  NX_Status status;
  NX_DbCacheUse batch(2);
  ASSERT_EQ(ReadFromFile(1200), 0);
  {
    NX_AutoLock lock(m_db->GetLock());
    NX_Ptr<NX_DbRecordSlot> slot = m_db->RecordReadAt(status, m_table, 1200);
    ASSERT_TRUE(slot) << status.Description().c_str();
    const std::vector<uint8_t> changed(kLength, 99);
    slot->SetData(changed.data(), kLength);
    ASSERT_TRUE(m_db->SlotWrite(status, slot.Get())) << status.Description().c_str();
    EXPECT_EQ(ReadFromFile(1200), 99);
    m_db->DropChanges();
  }
  m_table = m_db->FindTableSlot(3, nullptr);  // the rollback read the directory again
  ASSERT_NE(m_table, nullptr);
  EXPECT_EQ(ReadFromFile(1200), 0);
  EXPECT_TRUE(batch.End(status)) << status.Description().c_str();
}

// Another process changes a record between two stretches of uses: the second reads its new
// bytes, not those kept in the first.
TEST_F(DbBlocksTest, AnotherProcesssChangeBetweenUsesIsRead) {
  NX_Status status;
  {
    NX_DbCacheUse first(2);
    for (int32_t i = 0; i < kRecords; ++i)
      ASSERT_EQ(ReadFromFile(Scattered(i)), Scattered(i) % 200);
    // The record changes under the use's feet only once it ends (the child waits for it).
    ASSERT_TRUE(first.End(status)) << status.Description().c_str();
  }
  const uint32_t offset = m_table->OffsetColl()->PairAt(1500).offset;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child's own database object writes the record where it stands and commits.
    NX_Status theirs;
    NX_Ptr<NX_DbRecordSlot> slot(new NX_DbRecordSlot(offset));
    bool ok = m_db->SlotReadUncached(theirs, slot.Get());
    const std::vector<uint8_t> changed(kLength, 177);
    if (ok) {
      slot->SetData(changed.data(), kLength);
      ok = m_db->RecordUpdate(theirs, m_table, slot.Get()) && slot->Offset() == offset;
    }
    _exit(ok ? 0 : 1);
  }
  int childStatus = 0;
  ASSERT_EQ(waitpid(child, &childStatus, 0), child);
  ASSERT_TRUE(WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0);
  NX_DbCacheUse second(2);
  EXPECT_EQ(ReadFromFile(1501), 1501 % 200);
  EXPECT_EQ(ReadFromFile(1500), 177);
  EXPECT_TRUE(second.End(status)) << status.Description().c_str();
}

}  // namespace
