// One database used from several threads at once: each table operation holds the database's
// lock, and open databases and tables are shared and released safely while other threads look
// them up.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "NX_Common_V1/NX_DbTable.h"
#include "testing/DbTestSchema.h"
#include "testing/DbTestSupport.h"
#include "testing/MrxReader.h"

namespace {

using namespace tovalo::testing;

// Hands back the table already open for this reference, or builds one, with its schema and its
// index on field 2901 in place before Open is called. The caller learns of a failed open only
// through status, since the new table is returned either way. The result is a bare pointer, so
// Open wraps it in an NX_Ptr while it still holds the list's lock.
NX_DbTable* OpenItems(NX_Status& status, const NX_TableCreate& reference) {
  if (NX_Ptr<NX_DbTable> open = NX_DbTable::FindOpenTable(reference)) return open.Get();
  auto* table = new NX_DbFileTable();
  table->SetSchemaTable(reference.GetSchemaTable());
  table->AddIndex(new NX_DbIndexInt32(table, 2901, 2901));
  table->Open(status, reference);
  return table;
}

NX_Ptr<NX_DbTable> Open(NX_SchemaTable& schemaTable, const NX_Path& path) {
  NX_Status status;
  NX_DbDbTableCreate reference(&schemaTable, path, true);
  NX_PtrArray& list = NX_DbTable::OpenTableList();
  // Held across the lookup, the creation and the taking of the reference, so two callers cannot
  // both miss the table and each open their own.
  NX_AutoLock lock(list.GetLock());
  NX_Ptr<NX_DbTable> table(OpenItems(status, reference));
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  return table;
}

TEST(DbThreadsTest, ThreadsShareOneTable) {
  DbTestSchema rows;
  rows.Table(2900, "Item")
      .Field(2900, 2901, "RecId", NX_FT_I32)
      .Field(2900, 2911, "Name", NX_FT_TEXT);
  DbTestFolder folder;
  NX_Ptr<NX_DbTable> table = Open(rows.TableById(2900), folder.SystemPath("items.mrx"));
  constexpr int kThreads = 4;
  constexpr int kEach = 60;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        NX_Status status;
        NX_Record record(table.Get());
        // Ids from different threads never meet while kEach stays below 1000: thread 2 writes 2000
        // to 2059.
        record.FieldById(2901, true)->SetI32(t * 1000 + i);
        record.FieldById(2911, true)->SetString("item");
        // Failures are counted in an atomic and checked once after the joins.
        if (!table->Insert(status, record)) ++failures;
        NX_Record read(table.Get());
        if (!table->Read(status, NX_DbTable::UniqueIdOf(record), read)) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  NX_Status status;
  // 4 threads with 60 rows each make 240 index entries, while the record count is expected to be
  // 242.
  EXPECT_EQ(table->RecordCount(status), 2 + kThreads * kEach);
  EXPECT_EQ(IndexRowEntries(*table, 0).size(), size_t(kThreads * kEach));
  // Gives up the test's reference before the file is read from disk.
  table = nullptr;
  MrxFile file;
  std::string error;
  ASSERT_TRUE(ReadMrx(folder.HostPath("items.mrx"), file, error)) << error;
  for (const std::string& problem : CheckMrxLayout(file)) ADD_FAILURE() << problem;
}

TEST(DbThreadsTest, OpenAndReleaseRaceOnOneFile) {
  DbTestFolder folder;
  const NX_Path path = folder.SystemPath("shared.mrx");
  {
    // Nothing keeps the result, so the threads start with no reference held here and must open the
    // file themselves.
    NX_Status status;
    ASSERT_TRUE(OpenSharedDatabase(status, path, true));
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        NX_Status status;
        // The reference lasts one round, so opens on one thread keep meeting releases on the
        // others.
        NX_Ptr<NX_DbFile> db = OpenSharedDatabase(status, path, false);
        if (!db || !db->IsOpen()) ++failures;
        if (OpenDatabaseCount() > 1) ++failures;  // never two databases for one file
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(OpenDatabaseCount(), 0);
}

}  // namespace
