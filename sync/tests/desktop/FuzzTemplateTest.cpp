// The fuzz targets' database check after an input: it walks only the tables whose bytes differ
// from the template's, yet finds damage wherever the input could have left it (in a table it
// changed, in a table it did not touch, at the file's end), and a reset brings back the
// template's database as a fresh open reads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_DbFile.h"
#include "datamodel/Schemas.h"
#include "sync/tests/desktop/SyncServerTesting.h"
#include "testing/fuzz/FuzzDatabases.h"

namespace {

using namespace sync_server_testing;
using tovalo::testing::SyncTestDb;
using tovalo::testing::TemplateDatabase;
using tovalo::testing::UserDbBuilder;

class FuzzTemplateTest : public WorkFolderTest {
 protected:
  FuzzTemplateTest() : m_flush(NX_DbFile::FlushToDisk()) {
    UserDbBuilder user(NX_Path(File("template.mrx").c_str()));
    user.Add(300, {{301, "2"}, {305, "Joe"}});
    user.Add(1900, {{1901, "10"}, {1909, "Waiting"}});
    user.Add(8100, {{8101, "20"}, {8104, "0"}});
    m_template = std::make_unique<TemplateDatabase>(NX_Path(File("template.mrx").c_str()),
                                                    UsrSchema);
  }
  ~FuzzTemplateTest() override {
    m_template->Reset(Db());  // leaves no change of a test in flight
    NX_DbFile::SetFlushToDisk(m_flush);
  }

  NX_Path Db() const { return NX_Path(File("Joe.mrx").c_str()); }
  NX_DbFile& Open() { return m_template->Reset(Db()); }
  // What an input does: a record added to the invoices.
  void AddInvoice() const { SyncTestDb(UsrSchema, Db()).Add(8100, {{8101, "21"}, {8104, "0"}}); }

  // The place of the slot at a position of a table's offset collection (index rows first).
  static uint32_t SlotOffset(NX_DbFile& db, int32_t tableId, int32_t position) {
    int32_t hint = -1;
    NX_DbTableSlot* table = db.FindTableSlot(tableId, &hint);
    if (!table || position >= table->SlotCount()) return 0;
    return table->OffsetColl()->PairAt(position < 0 ? table->SlotCount() + position : position)
        .offset;
  }
  void Overwrite(uint32_t offset, const std::string& bytes) const {
    std::FILE* file = std::fopen(File("Joe.mrx").c_str(), "r+b");
    ASSERT_NE(nullptr, file);
    ASSERT_EQ(0, std::fseek(file, static_cast<long>(offset), SEEK_SET));
    ASSERT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), file));
    ASSERT_EQ(0, std::fclose(file));
  }

  bool m_flush;
  std::unique_ptr<TemplateDatabase> m_template;
};

TEST_F(FuzzTemplateTest, OnlyTheTablesAnInputChangedAreWalkedAndTheyAreFoundWhole) {
  NX_DbFile& db = Open();
  EXPECT_TRUE(m_template->ChangedTables(db).empty());
  EXPECT_EQ(0, m_template->CheckChanges(Db()));

  AddInvoice();
  const std::set<int32_t> changed = m_template->ChangedTables(db);
  EXPECT_EQ(1u, changed.count(8100));
  EXPECT_EQ(0u, changed.count(1900));
  EXPECT_EQ(0u, changed.count(300));
  EXPECT_EQ(0, m_template->CheckChanges(Db()));

  // The reset puts the template's bytes and directory back.
  NX_DbFile& again = Open();
  EXPECT_EQ(&db, &again);
  EXPECT_TRUE(m_template->ChangedTables(again).empty());
  EXPECT_EQ(1u, SyncTestDb(UsrSchema, Db()).Rows(8100).size());
}

// The directory of a database as its slots lay it out.
struct DirectoryEntry {
  int32_t tableId, slotId;
  uint32_t offset, allocated, used, collOffset, collAllocated, collUsed;
  std::vector<NX_DbSlotPair> pairs;
  bool operator==(const DirectoryEntry&) const = default;
};
std::vector<DirectoryEntry> Directory(NX_DbFile& db) {
  std::vector<DirectoryEntry> entries;
  for (const NX_Ptr<NX_DbTableSlot>& table : db.Header()->TableSlots()) {
    const NX_DbSlotOffsetColl* coll = table->OffsetColl();
    entries.push_back({table->TableId(), table->SlotId(), table->Offset(), table->Allocated(),
                       table->Used(), coll->Offset(), coll->Allocated(), coll->Used(),
                       coll->Pairs()});
  }
  return entries;
}

TEST_F(FuzzTemplateTest, AResetGivesTheDirectoryOfAFreshOpen) {
  NX_DbFile& db = Open();
  AddInvoice();
  EXPECT_EQ(2u, SyncTestDb(UsrSchema, Db()).Rows(8100).size());
  Open();
  NX_Status status;
  NX_Ptr<NX_DbFile> fresh =
      OpenSharedDatabase(status, NX_Path(File("template.mrx").c_str()), false);
  ASSERT_TRUE(fresh) << status.Description().c_str();
  EXPECT_EQ(Directory(*fresh), Directory(db));
  EXPECT_EQ(fresh->Header()->EndOfFile(), db.Header()->EndOfFile());
  EXPECT_EQ(fresh->Header()->NextSlotId(), db.Header()->NextSlotId());
  EXPECT_EQ(fresh->Header()->Freelist()->Pairs(), db.Header()->Freelist()->Pairs());
  EXPECT_EQ(1u, SyncTestDb(UsrSchema, Db()).Rows(8100).size());
}

TEST_F(FuzzTemplateTest, DamageAnInputLeavesIsFoundWhereverItLies) {
  const std::string garbage(8, '\x5A');
  struct Case {
    const char* name;
    std::function<void(NX_DbFile&)> plant;
  };
  const std::vector<Case> cases = {
      {"a record of the table the input changed",
       [&](NX_DbFile& db) { Overwrite(SlotOffset(db, 8100, -1), garbage); }},
      {"an index row of the table the input changed",
       [&](NX_DbFile& db) { Overwrite(SlotOffset(db, 8100, 0), garbage); }},
      {"a record of a table the input did not touch",
       [&](NX_DbFile& db) { Overwrite(SlotOffset(db, 1900, -1), garbage); }},
      {"bytes past the end of file",
       [&](NX_DbFile&) {
         std::FILE* file = std::fopen(File("Joe.mrx").c_str(), "ab");
         ASSERT_NE(nullptr, file);
         ASSERT_EQ(garbage.size(), std::fwrite(garbage.data(), 1, garbage.size(), file));
         ASSERT_EQ(0, std::fclose(file));
       }},
      {"the file cut short",
       [&](NX_DbFile&) {
         const auto size = std::filesystem::file_size(File("Joe.mrx"));
         std::filesystem::resize_file(File("Joe.mrx"), size - 12);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NX_DbFile& db = Open();
    AddInvoice();
    ASSERT_EQ(0, m_template->CheckChanges(Db()));
    c.plant(db);
    EXPECT_NE(0, m_template->CheckChanges(Db()));
  }
  // The template's database comes back whole after each.
  Open();
  EXPECT_EQ(0, m_template->CheckChanges(Db()));
  EXPECT_EQ(1u, SyncTestDb(UsrSchema, Db()).Rows(8100).size());
}

}  // namespace
