// Cache uses: what stays in memory in each mode, when it reaches the disk, eviction, reloads,
// and failed writes and commits that leave the file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "testing/DbTestSupport.h"
#include "testing/FaultyFiles.h"
#include "testing/LogCapture.h"
#include "testing/MrxReader.h"

namespace {

using namespace tovalo::testing;

// A record's data kept as a run of words that is written only where a word changed, as an
// index row's entries are.
class WordRun : public NX_DbSlotContent {
  NX_DECLARE_CLASS(WordRun, NX_DbSlotContent)

 public:
  explicit WordRun(size_t count) : m_words(count, 0) {}
  int32_t Length() const override { return static_cast<int32_t>(4 * m_words.size()); }
  void WriteTo(uint8_t* bytes) const override {
    WritePart(0, bytes, static_cast<uint32_t>(Length()));
  }
  void WritePart(uint32_t from, uint8_t* bytes, uint32_t length) const override {
    for (uint32_t at = 0; at < length; at += 4) PutU32LE(bytes + at, m_words[(from + at) / 4]);
  }
  void ChangedBytes(NX_DbSlotChanges* changes) const override {
    *changes = NX_DbSlotChanges();
    const auto word = static_cast<uint32_t>(m_changed);
    if (m_changed >= 0) changes->Add(4 * word, 4 * word + 4);
  }
  void MarkWritten() override { m_changed = -1; }
  void Set(int32_t word, uint32_t value) {
    m_words[static_cast<size_t>(word)] = value;
    m_changed = word;
  }

 private:
  std::vector<uint32_t> m_words;
  int32_t m_changed = -1;
};

class DbCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NX_Status status;
    m_path = m_folder.SystemPath("cache.mrx");
    m_db = OpenSharedDatabase(status, m_path, true);
    ASSERT_TRUE(m_db) << status.Description().c_str();
    NX_Ptr<NX_DbTableSlot> table(new NX_DbTableSlot(NX_DB_NO_OFFSET));
    table->SetTableId(3);
    table->SetName("Cached");
    ASSERT_TRUE(m_db->TableSlotAdd(status, table.Get()));
    m_table = table.Get();
  }

  NX_Ptr<NX_DbRecordSlot> Insert(NX_Status& status, uint8_t fill = 1, int32_t length = 16) {
    NX_Ptr<NX_DbRecordSlot> slot(new NX_DbRecordSlot(NX_DB_NO_OFFSET));
    std::vector<uint8_t> data(static_cast<size_t>(length), fill);
    slot->SetData(data.data(), length);
    m_db->RecordInsert(status, m_table, slot.Get());
    return slot;
  }

  std::string Host() const { return m_folder.HostPath("cache.mrx"); }

  // Opens the database again with a memory budget of that many bytes.
  void ReopenWithBudget(int64_t budget) {
    NX_Status status;
    m_db = nullptr;
    const int64_t before = NX_DbMemoryBudget::DefaultLimit();
    NX_DbMemoryBudget::SetDefaultLimit(budget);
    m_db = OpenSharedDatabase(status, m_path, false);
    NX_DbMemoryBudget::SetDefaultLimit(before);
    ASSERT_TRUE(m_db) << status.Description().c_str();
    m_table = m_db->FindTableSlot(3, nullptr);
    ASSERT_NE(m_table, nullptr);
  }

  // Records of the table as the file holds them now.
  size_t RecordsOnDisk() {
    MrxFile file;
    std::string error;
    if (!ReadMrx(m_folder.HostPath("cache.mrx"), file, error)) return 0;
    const MrxTable* table = file.Table("Cached");
    return table ? table->records.size() : 0;
  }

  void ExpectSound() {
    MrxFile file;
    std::string error;
    ASSERT_TRUE(ReadMrx(m_folder.HostPath("cache.mrx"), file, error)) << error;
    for (const std::string& problem : CheckMrxLayout(file)) ADD_FAILURE() << problem;
  }

  DbTestFolder m_folder;
  NX_Path m_path;
  NX_Ptr<NX_DbFile> m_db;
  NX_DbTableSlot* m_table = nullptr;
};

TEST_F(DbCacheTest, ABatchUseKeepsChangesCachedUntilItEnds) {
  NX_Status status;
  {
    NX_DbCacheUse batch(2);
    for (int i = 0; i < 600; ++i) {
      Insert(status);
      ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
      ASSERT_LE(m_db->CacheCount(), NX_DbFile::kCacheLimit + 1);
    }
    EXPECT_EQ(RecordsOnDisk(), 0u);  // the collection has not reached the file
    EXPECT_TRUE(batch.End(status)) << status.Description().c_str();
  }
  EXPECT_EQ(m_db->CacheCount(), 0);
  EXPECT_EQ(RecordsOnDisk(), 600u);
  ExpectSound();
}

// Changed slots beyond the cache's count wait for the commit, which writes them in order of
// offset: records changed every other one go out in a few writes, the bytes between them as
// they were.
TEST_F(DbCacheTest, ChangedSlotsWaitForTheCommitAndGoOutInFewWrites) {
  NX_Status status;
  constexpr int32_t kRecords = 2 * NX_DbFile::kCacheLimit + 200;
  {
    NX_DbCacheUse batch(2);
    for (int32_t i = 0; i < kRecords; ++i) Insert(status, static_cast<uint8_t>(i % 200));
    ASSERT_TRUE(batch.End(status)) << status.Description().c_str();
  }
  {
    FaultyFiles faults("cache.mrx");
    NX_DbCacheUse batch(2);
    for (int32_t i = 0; i < kRecords; i += 2) {
      NX_Ptr<NX_DbRecordSlot> slot = m_db->RecordReadAt(status, m_table, i);
      ASSERT_TRUE(slot) << status.Description().c_str();
      std::vector<uint8_t> changed(16, 250);
      slot->SetData(changed.data(), 16);
      ASSERT_TRUE(m_db->RecordUpdate(status, m_table, slot.Get()));
    }
    EXPECT_EQ(faults.Writes(), 0);
    EXPECT_EQ(m_db->CacheCount() + m_db->HeldCount(), kRecords / 2);
    ASSERT_TRUE(batch.End(status)) << status.Description().c_str();
    EXPECT_LT(faults.Writes(), 20);
  }
  m_db = nullptr;
  ReopenWithBudget(NX_DbMemoryBudget::DefaultLimit());
  if (HasFatalFailure()) return;
  for (int32_t i = 0; i < kRecords; ++i) {
    NX_Ptr<NX_DbRecordSlot> slot = m_db->RecordReadAt(status, m_table, i);
    ASSERT_TRUE(slot) << status.Description().c_str();
    ASSERT_EQ(slot->Data()[15], i % 2 ? i % 200 : 250) << i;
  }
  ExpectSound();
}

// A commit that finds only unchanged slots in the cache (slots read under a use) neither writes
// nor flushes anything, journal included: not when kept, not when the cache is let go, not at
// the end of the use, not when the database closes.
TEST_F(DbCacheTest, ACommitWithNothingChangedLeavesTheFileAlone) {
  NX_Status status;
  for (int i = 0; i < 40; ++i) Insert(status, static_cast<uint8_t>(i));
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  FaultyFiles faults("cache.mrx");
  {
    NX_DbCacheUse batch(2);
    // Read backwards, so that no walk reads ahead: every slot read is cached.
    auto readAll = [&] {
      for (int32_t i = 40; i-- > 0;) ASSERT_TRUE(m_db->RecordReadAt(status, m_table, i));
    };
    readAll();
    ASSERT_GT(m_db->CacheCount(), 0);
    EXPECT_TRUE(m_db->Commit(status, true)) << status.Description().c_str();
    EXPECT_GT(m_db->CacheCount(), 0);
    EXPECT_TRUE(m_db->Commit(status, false)) << status.Description().c_str();
    EXPECT_EQ(m_db->CacheCount(), 0);
    readAll();
    ASSERT_GT(m_db->CacheCount(), 0);
    EXPECT_TRUE(batch.End(status)) << status.Description().c_str();
    readAll();
  }
  {
    NX_DbCacheUse batch(2);
    for (int32_t i = 40; i-- > 0;) ASSERT_TRUE(m_db->RecordReadAt(status, m_table, i));
    ASSERT_GT(m_db->CacheCount(), 0);
    m_db = nullptr;  // the last reference: the database commits and closes
  }
  EXPECT_EQ(faults.Writes(), 0);
  EXPECT_EQ(faults.Syncs(), 0);
  EXPECT_FALSE(std::filesystem::exists(Host() + "-journal"));
}

TEST_F(DbCacheTest, EvictionPassesOverSlotsHeldElsewhere) {
  NX_Status status;
  NX_DbCacheUse batch(2);
  std::vector<NX_Ptr<NX_DbRecordSlot>> held;
  for (int i = 0; i < 5; ++i) held.push_back(Insert(status));
  for (int i = 0; i < 600; ++i) Insert(status);
  EXPECT_EQ(m_db->CacheCount(), NX_DbFile::kCacheLimit);
  for (const NX_Ptr<NX_DbRecordSlot>& slot : held) {
    EXPECT_EQ(m_db->CacheFind(slot->SlotId()), slot.Get());
  }
  EXPECT_TRUE(batch.End(status)) << status.Description().c_str();
  EXPECT_EQ(RecordsOnDisk(), 605u);
}

TEST_F(DbCacheTest, AMode1UseCommitsEachChangeAndKeepsTheCache) {
  NX_Status status;
  {
    NX_DbCacheUse session(1);
    for (int i = 1; i <= 3; ++i) {
      Insert(status);
      EXPECT_EQ(RecordsOnDisk(), size_t(i));
    }
    EXPECT_EQ(m_db->CacheCount(), 4);  // the three records and the table slot
    {
      // A batch use suppresses the mode-1 commits while it is open; ending it, with the
      // mode-1 use still open, commits and keeps the cache.
      NX_DbCacheUse batch(2);
      Insert(status);
      EXPECT_EQ(RecordsOnDisk(), 3u);
      EXPECT_TRUE(batch.End(status));
      EXPECT_EQ(RecordsOnDisk(), 4u);
      EXPECT_GT(m_db->CacheCount(), 0);
    }
    NX_DbCacheUse plain(0);
    Insert(status);
    EXPECT_EQ(RecordsOnDisk(), 5u);  // mode 1 still commits
  }
  EXPECT_EQ(m_db->CacheCount(), 0);
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  ExpectSound();
}

// A disk that fills at any write of the commit at the end of a use, the journal's or the
// file's: the file is as it was before the use, memory follows it, the status names the full
// disk, and the database goes on working.
TEST_F(DbCacheTest, AFullDiskDuringACommitLeavesTheFileAsItWasBeforeTheChange) {
  LogCapture log;
  const std::string rolledBack =
      "Database '" + std::string(m_path.CStr()) + "': the failed change was rolled back.";
  int failures = 0;
  for (int write = 1;; ++write) {
    SCOPED_TRACE("write " + std::to_string(write));
    const std::string before = TempFolder::ReadFile(Host());
    NX_Status status;
    bool committed = false;
    {
      FaultyFiles faults("cache.mrx");
      NX_DbCacheUse batch(2);
      for (int i = 0; i < 10; ++i) Insert(status, static_cast<uint8_t>(i));
      faults.FailWrite(write);
      committed = batch.End(status);
    }
    m_table = m_db->FindTableSlot(3, nullptr);  // the directory may have been read again
    ASSERT_NE(m_table, nullptr);
    if (committed) break;  // the commit needs fewer writes than that
    ++failures;
    const std::string failure = status.Description().c_str();
    EXPECT_NE(failure.find("(There is not enough space on the disk.)"), std::string::npos)
        << failure;
    EXPECT_EQ(TempFolder::ReadFile(Host()), before);
    EXPECT_TRUE(NoHotJournal(Host()));
    EXPECT_EQ(m_db->CacheCount(), 0);
    EXPECT_EQ(m_table->SlotCount(), 0);
  }
  // The journal's writes, one write of the ten records side by side, the directory's.
  EXPECT_GE(failures, 5);
  // Failures in the journal leave the file untouched; those in the file are rolled back.
  const std::vector<std::string> lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), rolledBack), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "********CacheUseDecrement() failed *******"),
            lines.end());
  EXPECT_EQ(RecordsOnDisk(), 10u);
  ExpectSound();
}

TEST_F(DbCacheTest, AUseEndedByItsScopeReportsToTheThreadStatus) {
  NX_Status status;
  NX_Status::ThreadStatus().Reset();
  FaultyFiles faults("cache.mrx");
  {
    NX_DbCacheUse batch(2);
    Insert(status);
    faults.FailWrite(1);
  }
  EXPECT_TRUE(NX_Status::ThreadStatus().Failed());
  NX_Status::ThreadStatus().Reset();
  EXPECT_EQ(RecordsOnDisk(), 0u);
  ExpectSound();
}

// A change outside a use that fails at any one of its writes leaves the file byte for byte as
// it was, without a journal; the next change works.
TEST_F(DbCacheTest, AFailedWriteOutsideAUseLeavesTheFileAsItWas) {
  NX_Status status;
  for (int i = 0; i < 3; ++i) Insert(status);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  FaultyFiles faults("cache.mrx");
  int failures = 0;
  for (int write = 1;; ++write) {
    const std::string before = TempFolder::ReadFile(Host());
    faults.FailWrite(write);
    NX_Status attempt;
    Insert(attempt);
    m_table = m_db->FindTableSlot(3, nullptr);
    ASSERT_NE(m_table, nullptr);
    if (attempt.IsGood()) break;  // the change needs fewer writes than that
    ++failures;
    EXPECT_EQ(TempFolder::ReadFile(Host()), before) << "write " << write;
    EXPECT_TRUE(NoHotJournal(Host())) << "write " << write;
    EXPECT_EQ(m_table->SlotCount(), 3) << "write " << write;
  }
  EXPECT_GE(failures, 4);
  EXPECT_EQ(RecordsOnDisk(), 4u);
  ExpectSound();
}

// Changes dropped under a use leave the file and memory as the last commit left them, also when
// the use had to write changed slots to the file before its commit (a small budget); the use
// then ends with nothing to write, and the next change works.
TEST_F(DbCacheTest, DroppedChangesLeaveTheFileAndMemoryAsTheLastCommitLeftThem) {
  NX_Status status;
  for (int32_t i = 0; i < 10; ++i) Insert(status);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  for (const bool evicting : {false, true}) {
    SCOPED_TRACE(evicting ? "changed slots written before the commit" : "all in memory");
    ReopenWithBudget(evicting ? 64 * 1024 : NX_DbMemoryBudget::DefaultLimit());
    if (HasFatalFailure()) return;
    const std::string before = TempFolder::ReadFile(Host());
    {
      NX_DbCacheUse batch(2);
      for (int32_t i = 0; i < 100; ++i) Insert(status, static_cast<uint8_t>(i), 2000);
      ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
      EXPECT_EQ(TempFolder::ReadFile(Host()) != before, evicting);
      m_db->DropChanges();
      m_table = m_db->FindTableSlot(3, nullptr);  // the directory was read again
      ASSERT_NE(m_table, nullptr);
      EXPECT_EQ(m_table->SlotCount(), 10);
      EXPECT_EQ(TempFolder::ReadFile(Host()), before);
      EXPECT_FALSE(std::filesystem::exists(Host() + "-journal"));
      EXPECT_TRUE(batch.End(status)) << status.Description().c_str();
    }
    EXPECT_EQ(TempFolder::ReadFile(Host()), before);
  }
  Insert(status);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_EQ(RecordsOnDisk(), 11u);
  ExpectSound();
}

TEST_F(DbCacheTest, ShortReadsFailTheRead) {
  NX_Status status;
  NX_Ptr<NX_DbRecordSlot> slot = Insert(status);
  const int32_t id = slot->SlotId();
  slot = nullptr;
  FaultyFiles faults("cache.mrx");
  faults.ShortRead(1, 8);
  NX_Status read;
  EXPECT_FALSE(m_db->RecordRead(read, m_table, id));
  EXPECT_NE(std::string(read.Description().c_str()).find("Unable to read slot header"),
            std::string::npos);
  faults.ShortRead(1, 20);  // the header reads, the body comes short
  NX_Status body;
  EXPECT_FALSE(m_db->RecordRead(body, m_table, id));
  EXPECT_NE(std::string(body.Description().c_str()).find("Read() returned less than expected"),
            std::string::npos);
  NX_Status again;
  EXPECT_TRUE(m_db->RecordRead(again, m_table, id));
}

// The commit writes slots lying a few bytes apart in one span, the bytes between them read back
// from the file. A read that comes short anywhere in the commit fails it and rolls it back: the
// bytes it did not bring never go back to the file as zeros over the slots between.
TEST_F(DbCacheTest, AShortReadDuringTheCommitRollsItBack) {
  NX_Status status;
  constexpr int32_t kRecords = 2 * NX_DbFile::kCacheLimit + 200;
  for (int32_t i = 0; i < kRecords; ++i) Insert(status, static_cast<uint8_t>(i % 100));
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  // Sets every other record to the value under a batch use, which ends with the n-th read of
  // the file coming short (0: none); answers whether it committed, and the reads it made.
  auto commit = [&](uint8_t value, int shortRead, int* reads) {
    NX_DbCacheUse batch(2);
    NX_Status changing;
    for (int32_t i = 0; i < kRecords; i += 2) {
      NX_Ptr<NX_DbRecordSlot> slot = m_db->RecordReadAt(changing, m_table, i);
      if (!slot) break;
      const std::vector<uint8_t> changed(16, value);
      slot->SetData(changed.data(), 16);
      m_db->RecordUpdate(changing, m_table, slot.Get());
    }
    EXPECT_TRUE(changing.IsGood()) << changing.Description().c_str();
    FaultyFiles faults("cache.mrx");
    faults.ShortRead(shortRead, 0);
    NX_Status ending;
    const bool ended = batch.End(ending);
    if (reads) *reads = faults.Reads();
    return ended;
  };
  int reads = 0;
  ASSERT_TRUE(commit(100, 0, &reads));
  ASSERT_GT(reads, 0);
  uint8_t committed = 100;
  for (int read = 1; read <= reads; ++read) {
    const auto value = static_cast<uint8_t>(101 + read % 100);
    if (commit(value, read, nullptr)) committed = value;
    m_table = m_db->FindTableSlot(3, nullptr);  // a rollback reads the directory again
    ASSERT_NE(m_table, nullptr);
    for (int32_t i = 0; i < kRecords; ++i) {
      NX_Ptr<NX_DbRecordSlot> slot = m_db->RecordReadAt(status, m_table, i);
      ASSERT_TRUE(slot) << "read " << read << ", record " << i << ": "
                        << status.Description().c_str();
      ASSERT_EQ(slot->Data()[15], i % 2 ? i % 100 : committed) << "read " << read << ", record " << i;
    }
    ExpectSound();
  }
}

TEST_F(DbCacheTest, ReloadReadsTheDirectoryAgainAndDropsCachedSlots) {
  NX_Status status;
  const int32_t mine = Insert(status, 1, 1)->SlotId();
  // Another program's version of the same file: the same table with three records.
  std::string theirs;
  {
    NX_Ptr<NX_DbFile> db = OpenSharedDatabase(status, m_folder.SystemPath("theirs.mrx"), true);
    NX_Ptr<NX_DbTableSlot> table(new NX_DbTableSlot(NX_DB_NO_OFFSET));
    table->SetTableId(3);
    table->SetName("Cached");
    db->TableSlotAdd(status, table.Get());
    for (uint8_t i = 7; i < 10; ++i) {
      NX_Ptr<NX_DbRecordSlot> slot(new NX_DbRecordSlot(NX_DB_NO_OFFSET));
      slot->SetData(&i, 1);
      db->RecordInsert(status, table.Get(), slot.Get());
    }
    db = nullptr;
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
    theirs = TempFolder::ReadFile(m_folder.HostPath("theirs.mrx"));
  }
  {
    NX_DbCacheUse use(0);
    ASSERT_TRUE(m_db->RecordRead(status, m_table, mine));  // now cached
    // The file changes under the open database.
    PatchFileBytes(m_folder.HostPath("cache.mrx"), 0, theirs);
    ASSERT_TRUE(ReloadAllDatabases(status)) << status.Description().c_str();
    EXPECT_EQ(m_db->CacheCount(), 0);
    m_table = m_db->FindTableSlot(3, nullptr);
    ASSERT_NE(m_table, nullptr);
    EXPECT_EQ(m_table->SlotCount(), 3);
    NX_Ptr<NX_DbRecordSlot> first = m_db->RecordReadAt(status, m_table, 0);
    ASSERT_TRUE(first) << status.Description().c_str();
    EXPECT_EQ(first->Data()[0], 7);
  }
  EXPECT_EQ(TempFolder::ReadFile(m_folder.HostPath("cache.mrx")), theirs);
}

// The slot cache holds its slots' bytes in the database's memory budget: beyond its share of the
// budget it writes and evicts what nobody else holds, as it does beyond its count, whether the
// slots are new or changed.
TEST_F(DbCacheTest, TheCacheStaysWithinTheDatabasesBudget) {
  NX_Status status;
  for (int32_t i = 0; i < 1000; ++i) Insert(status);
  constexpr int64_t kBudget = 128 * 1024;
  ReopenWithBudget(kBudget);
  if (HasFatalFailure()) return;
  NX_DbMemoryBudget* budget = m_db->MemoryBudget();
  {
    NX_DbCacheUse batch(2);
    constexpr int32_t kLength = 2000;
    for (int32_t i = 0; i < 300; ++i) {
      Insert(status, static_cast<uint8_t>(i), kLength);
      ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
      ASSERT_LE(m_db->CacheCount(), kBudget / NX_DbFile::kCacheShare / kLength + 2);
      ASSERT_LE(budget->Held(), kBudget / NX_DbFile::kCacheShare + 2 * kLength);
    }
    // Records changed (and grown, so they move) wait for the commit within the same share.
    for (int32_t i = 0; i < 300; ++i) {
      NX_Ptr<NX_DbRecordSlot> slot = m_db->RecordReadAt(status, m_table, (i * 7) % 1000);
      ASSERT_TRUE(slot) << status.Description().c_str();
      slot->Resize(kLength, false);
      std::fill(slot->Data(), slot->Data() + kLength, static_cast<uint8_t>(i));
      m_db->RecordUpdate(status, m_table, slot.Get());
      ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
      ASSERT_LE(budget->Held(), kBudget / NX_DbFile::kCacheShare + 2 * kLength);
    }
    EXPECT_TRUE(batch.End(status)) << status.Description().c_str();
  }
  EXPECT_EQ(RecordsOnDisk(), 1300u);
  ExpectSound();
}

// A walk in stored order under a use takes its slots from the bytes it reads ahead and leaves
// them out of the cache: the slots the cache held before stay, and nothing is evicted.
TEST_F(DbCacheTest, AWalkLeavesTheCacheAsItWas) {
  NX_Status status;
  constexpr int32_t kRecords = 3 * NX_DbFile::kCacheLimit;
  for (int32_t i = 0; i < kRecords; ++i) Insert(status, static_cast<uint8_t>(i % 200));
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  NX_DbCacheUse batch(2);
  const int32_t used = static_cast<int32_t>(m_table->OffsetColl()->PairAt(kRecords - 7).key);
  ASSERT_TRUE(m_db->RecordRead(status, m_table, used));
  const int32_t before = m_db->CacheCount();
  for (int32_t pass = 0; pass < 2; ++pass) {
    for (int32_t i = 0; i < kRecords; ++i) {
      NX_Ptr<NX_DbRecordSlot> slot = m_db->RecordReadAt(status, m_table, i);
      ASSERT_TRUE(slot) << status.Description().c_str();
      ASSERT_EQ(slot->Data()[0], i % 200);
    }
  }
  // The first slot of each pass starts a walk of its own.
  EXPECT_LE(m_db->CacheCount(), before + 2);
  EXPECT_NE(m_db->CachePeek(used), nullptr);
  EXPECT_TRUE(batch.End(status)) << status.Description().c_str();
}

// Under a use a walk in stored order reads the file in long stretches; what an eviction writes
// over bytes read ahead replaces them, a failed commit's rollback drops them, and bytes read in
// an earlier stretch of uses are never taken for the file's.
TEST_F(DbCacheTest, AWalkReadsAheadAndSeesWhatWasWrittenSince) {
  NX_Status status;
  for (int i = 0; i < 300; ++i) Insert(status, static_cast<uint8_t>(i % 200));
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  // A budget small enough that the changed slots below outgrow the cache's share of it.
  ReopenWithBudget(256 * 1024);
  if (HasFatalFailure()) return;
  auto readAt = [&](int32_t position) {
    NX_Ptr<NX_DbRecordSlot> slot = m_db->RecordReadAt(status, m_table, position);
    EXPECT_TRUE(slot) << status.Description().c_str();
    return slot ? slot->Data()[0] : -1;
  };
  {
    FaultyFiles faults("cache.mrx");
    NX_DbCacheUse batch(2);
    for (int32_t i = 0; i < 300; ++i) ASSERT_EQ(readAt(i), i % 200);
    EXPECT_LT(faults.Reads(), 10);

    // The record's new bytes reach the file when new records make the cache outgrow its share.
    NX_Ptr<NX_DbRecordSlot> slot = m_db->RecordReadAt(status, m_table, 150);
    std::vector<uint8_t> changed(16, 222);
    slot->SetData(changed.data(), 16);
    ASSERT_TRUE(m_db->RecordUpdate(status, m_table, slot.Get()));
    slot = nullptr;
    for (int i = 0; i < NX_DbFile::kCacheLimit + 10; ++i) Insert(status);
    ASSERT_EQ(m_db->CacheFind(static_cast<int32_t>(m_table->OffsetColl()->PairAt(150).key)),
              nullptr);
    EXPECT_EQ(readAt(150), 222);
    EXPECT_EQ(readAt(151), 151);

    // A commit that fails is rolled back: the records the use added are gone.
    faults.FailWrite(1);
    EXPECT_FALSE(batch.End(status));
  }
  status.Reset();
  m_table = m_db->FindTableSlot(3, nullptr);  // the directory was read again
  ASSERT_NE(m_table, nullptr);
  EXPECT_EQ(m_table->SlotCount(), 300);
  EXPECT_EQ(readAt(150), 150);

  // Bytes read ahead in an earlier stretch of uses are read from the file again.
  {
    NX_DbCacheUse walk(2);
    for (int32_t i = 0; i < 300; ++i) ASSERT_EQ(readAt(i), i % 200);
    ASSERT_TRUE(walk.End(status)) << status.Description().c_str();
  }
  FaultyFiles faults("cache.mrx");
  NX_DbCacheUse next(2);
  EXPECT_EQ(readAt(298), 98);
  EXPECT_EQ(readAt(299), 99);
  EXPECT_GE(faults.Reads(), 1);  // none when the earlier stretch's bytes were taken
}

// A slot written only where it changed, inside bytes a walk has read ahead, reads back with
// its new bytes from those read ahead.
TEST_F(DbCacheTest, APartWrittenInsideBytesReadAheadIsReadBackNew) {
  NX_Status status;
  for (int i = 0; i < 300; ++i) Insert(status, static_cast<uint8_t>(i % 200), 64);
  NX_Ptr<NX_DbRecordSlot> slot = m_db->RecordReadAt(status, m_table, 150);
  ASSERT_TRUE(slot) << status.Description().c_str();
  NX_Ptr<WordRun> words(new WordRun(16));
  slot->SetContent(words.Get());
  ASSERT_TRUE(m_db->RecordUpdate(status, m_table, slot.Get())) << status.Description().c_str();

  FaultyFiles faults("cache.mrx");
  NX_DbCacheUse walk(2);
  for (int32_t i = 0; i < 300; ++i) ASSERT_TRUE(m_db->RecordReadAt(status, m_table, i));
  EXPECT_LT(faults.Reads(), 10);

  words->Set(3, 0x01020304);
  const size_t written = faults.BytesWritten("cache.mrx");
  ASSERT_TRUE(m_db->SlotWrite(status, slot.Get())) << status.Description().c_str();
  EXPECT_EQ(faults.BytesWritten("cache.mrx") - written, 4u);  // the changed word alone

  const int reads = faults.Reads();
  NX_Ptr<NX_DbRecordSlot> again(new NX_DbRecordSlot(slot->Offset()));
  ASSERT_TRUE(m_db->SlotReadUncached(status, again.Get())) << status.Description().c_str();
  EXPECT_EQ(faults.Reads(), reads);  // taken from the bytes read ahead
  ASSERT_EQ(again->DataLength(), 64);
  EXPECT_EQ(GetU32LE(again->Data() + 12), 0x01020304u);
  EXPECT_EQ(GetU32LE(again->Data() + 16), 0u);
  EXPECT_TRUE(walk.End(status)) << status.Description().c_str();
}

}  // namespace
