// The database file on disk: creating and opening, where slots are placed, how lists grow, the
// free list, legacy headers, and damaged files refused without harm. The bytes are checked
// with the separate test reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_App.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_DbIndex.h"
#include "testing/DbTestSupport.h"
#include "testing/MrxReader.h"

namespace {

using namespace tovalo::testing;

MrxFile ReadBack(const std::string& path) {
  MrxFile file;
  std::string error;
  EXPECT_TRUE(ReadMrx(path, file, error)) << error;
  return file;
}

void ExpectSound(const std::string& path) {
  MrxFile file = ReadBack(path);
  for (const std::string& problem : CheckMrxLayout(file)) ADD_FAILURE() << problem;
}

// A database with one table, driven at the level of slots.
class DbFileTest : public ::testing::Test {
 protected:
  void SetUp() override { m_path = m_folder.SystemPath("test.mrx"); }

  NX_Ptr<NX_DbFile> OpenDb(bool create = true) {
    NX_Status status;
    NX_Ptr<NX_DbFile> db = OpenSharedDatabase(status, m_path, create);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return db;
  }

  NX_DbTableSlot* AddTable(NX_DbFile& db, int32_t id, const char* name) {
    NX_Status status;
    NX_Ptr<NX_DbTableSlot> table(new NX_DbTableSlot(NX_DB_NO_OFFSET));
    table->SetTableId(id);
    table->SetName(name);
    EXPECT_TRUE(db.TableSlotAdd(status, table.Get())) << status.Description().c_str();
    return table.Get();
  }

  NX_Ptr<NX_DbRecordSlot> Insert(NX_DbFile& db, NX_DbTableSlot* table, int32_t length,
                                 uint8_t fill = 0x5A) {
    NX_Status status;
    NX_Ptr<NX_DbRecordSlot> slot(new NX_DbRecordSlot(NX_DB_NO_OFFSET));
    std::vector<uint8_t> data(static_cast<size_t>(length), fill);
    slot->SetData(data.data(), length);
    EXPECT_TRUE(db.RecordInsert(status, table, slot.Get())) << status.Description().c_str();
    return slot;
  }

  std::string Host() const { return m_folder.HostPath("test.mrx"); }

  DbTestFolder m_folder;
  NX_Path m_path;
};

TEST_F(DbFileTest, OpeningAMissingFileNeedsCreate) {
  NX_Status status;
  NX_Ptr<NX_DbFile> db = OpenSharedDatabase(status, m_path, false);
  EXPECT_EQ(db.Get(), nullptr);
  EXPECT_EQ(std::string(status.Description().c_str()),
            "Failed to open database '" + std::string(m_path.CStr()) +
                "'.  Open() called with (create == false).");
  EXPECT_FALSE(std::filesystem::exists(Host()));
  EXPECT_EQ(OpenDatabaseCount(), 0);

  db = OpenDb();
  ASSERT_TRUE(db);
  db = nullptr;
  EXPECT_EQ(std::filesystem::file_size(Host()), 240u);
  MrxFile file = ReadBack(Host());
  EXPECT_EQ(file.header.id, 1);
  EXPECT_EQ(file.version1, "5.0.000.0");
  EXPECT_EQ(file.version2, "5.0.000.0");
  EXPECT_EQ(file.nextSlotId, 2u);
  EXPECT_EQ(file.endOfFile, 240u);
  EXPECT_EQ(file.masterOffset, 0xFFFFFFFEu);
  EXPECT_EQ(file.freelistOffset, 0xFFFFFFFEu);
  ExpectSound(Host());
}

TEST_F(DbFileTest, OutsideAUseEveryChangeIsOnDiskWhenItReturns) {
  NX_Ptr<NX_DbFile> db = OpenDb();
  NX_DbTableSlot* table = AddTable(*db, 7, "T");
  {
    MrxFile file = ReadBack(Host());
    ASSERT_EQ(file.tables.size(), 1u);
    EXPECT_EQ(file.tables[0].slot.offset, 240u);
    EXPECT_EQ(file.tables[0].slot.allocated, 60u);  // 36 bytes + end magic, rounded up
    EXPECT_EQ(file.master.slot.allocated, 80u);     // a new list takes double room
    EXPECT_FALSE(file.tables[0].hasColl);
  }
  // The collection takes 80 bytes for its first pair and stays there up to six pairs; the
  // seventh moves it to 180 bytes and its old space becomes free.
  const uint32_t slacks[] = {44, 36, 28, 20, 12, 4};
  uint32_t collOffset = 0;
  for (int i = 0; i < 6; ++i) {
    Insert(*db, table, 10);
    MrxFile file = ReadBack(Host());
    const MrxTable& t = file.tables[0];
    ASSERT_TRUE(t.hasColl);
    EXPECT_EQ(t.coll.pairs.size(), size_t(i + 1));
    EXPECT_EQ(t.coll.slot.allocated, 80u);
    EXPECT_EQ(t.coll.slack, slacks[i]) << i;
    if (i == 0) collOffset = t.coll.slot.offset;
    EXPECT_EQ(t.coll.slot.offset, collOffset);
    EXPECT_EQ(t.records.size(), size_t(i + 1));
  }
  Insert(*db, table, 10);
  MrxFile file = ReadBack(Host());
  EXPECT_EQ(file.tables[0].coll.slot.allocated, 180u);
  EXPECT_NE(file.tables[0].coll.slot.offset, collOffset);
  // The old space went to the free list, which, placed by the same rule, took that very space
  // for itself.
  ASSERT_TRUE(file.hasFreelist);
  EXPECT_EQ(file.freelist.slot.offset, collOffset);
  EXPECT_EQ(file.freelist.slot.allocated, 80u);
  EXPECT_TRUE(file.freelist.pairs.empty());
  ExpectSound(Host());

  // A released space is reused only by a slot of exactly its rounded size.
  NX_Status status;
  NX_Ptr<NX_DbRecordSlot> released = db->RecordReadAt(status, table, 0);  // 10 bytes in 40
  const uint32_t freed = released->Offset();
  ASSERT_TRUE(db->RecordDelete(status, table, released.Get()));
  EXPECT_TRUE(db->IsFreeOffset(freed));
  NX_Ptr<NX_DbRecordSlot> other = Insert(*db, table, 16);  // 40 bytes: takes 60
  EXPECT_NE(other->Offset(), freed);
  NX_Ptr<NX_DbRecordSlot> fit = Insert(*db, table, 15);  // 39 bytes: takes 40
  EXPECT_EQ(fit->Offset(), freed);
  EXPECT_TRUE(ReadBack(Host()).freelist.pairs.empty());
  ExpectSound(Host());

  // Reopened, the directory is the same.
  db = nullptr;
  db = OpenDb(false);
  table = db->FindTableSlot(7, nullptr);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->SlotCount(), 8);
  NX_Ptr<NX_DbRecordSlot> read = db->RecordRead(status, table, fit->SlotId());
  ASSERT_TRUE(read) << status.Description().c_str();
  EXPECT_EQ(read->DataLength(), 15);
}

TEST_F(DbFileTest, SlotSizesRoundUpByTwentyAndMovesFreeTheirSpace) {
  NX_Ptr<NX_DbFile> db = OpenDb();
  NX_DbTableSlot* table = AddTable(*db, 7, "T");
  struct Case {
    int32_t length;
    uint32_t used;
    uint32_t allocated;
  } cases[] = {{212, 236, 240}, {216, 240, 260}, {0, 24, 40}, {16, 40, 60}};
  for (const Case& c : cases) {
    NX_Ptr<NX_DbRecordSlot> slot = Insert(*db, table, c.length);
    EXPECT_EQ(slot->Used(), c.used) << c.length;
    EXPECT_EQ(slot->Allocated(), c.allocated) << c.length;
  }
  // Growing within the rounded size stays; growing past it moves and frees the old space.
  NX_Status status;
  NX_Ptr<NX_DbRecordSlot> slot = Insert(*db, table, 30);  // 54 bytes in 60
  const uint32_t first = slot->Offset();
  slot->Resize(35, true);  // 59 bytes: still 60
  ASSERT_TRUE(db->RecordUpdate(status, table, slot.Get()));
  EXPECT_EQ(slot->Offset(), first);
  slot->Resize(36, true);  // 60 bytes: 80
  ASSERT_TRUE(db->RecordUpdate(status, table, slot.Get()));
  EXPECT_NE(slot->Offset(), first);
  EXPECT_TRUE(db->IsFreeOffset(first));
  ExpectSound(Host());
  slot->Resize(30, true);  // back to 60: takes the free space of that size
  ASSERT_TRUE(db->RecordUpdate(status, table, slot.Get()));
  EXPECT_EQ(slot->Offset(), first);
  ExpectSound(Host());

  // Deleting releases the space; removing pairs never moves a list.
  const uint32_t collOffset = ReadBack(Host()).tables[0].coll.slot.offset;
  ASSERT_TRUE(db->RecordDelete(status, table, slot.Get()));
  MrxFile file = ReadBack(Host());
  EXPECT_EQ(file.tables[0].coll.slot.offset, collOffset);
  EXPECT_EQ(file.tables[0].records.size(), 4u);
  EXPECT_TRUE(db->IsFreeOffset(first));
  for (const std::string& problem : CheckMrxLayout(file)) ADD_FAILURE() << problem;
}

TEST_F(DbFileTest, TwoSpellingsOfOnePathShareOneDatabase) {
  NX_Ptr<NX_DbFile> db = OpenDb();
  std::string upper = m_path.CStr();
  const size_t name = upper.rfind("test.mrx");
  upper.replace(name, 8, "TEST.MRX");
  NX_Status status;
  NX_Ptr<NX_DbFile> again = OpenSharedDatabase(status, NX_Path(upper.c_str()), false);
  EXPECT_EQ(again.Get(), db.Get());
  EXPECT_EQ(FindOpenDatabase(NX_Path((upper + "\\").c_str())).Get(), db.Get());
  EXPECT_EQ(OpenDatabaseCount(), 1);
}

// The directory as memory holds it: each slot's place, lengths, id, state and bytes.
std::string Directory(NX_DbFile& db) {
  std::string out;
  const auto add = [&out](const NX_DbSlot& slot) {
    NX_DbSlotChanges changes;
    const bool ranges = slot.ChangedRanges(&changes);
    out += std::to_string(slot.Offset()) + " " + std::to_string(slot.Allocated()) + " " +
           std::to_string(slot.Used()) + " " + std::to_string(slot.SlotId()) +
           (slot.IsDirty() ? " dirty" : "") + (ranges ? " written" : "") + ":";
    std::string bytes(slot.SerializedSize(), '\0');
    NX_ByteWriter writer(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    slot.Serialize(writer);
    out += bytes + "\n";
  };
  NX_DbHeaderSlot* header = db.Header();
  add(*header);
  add(*header->MasterColl());
  add(*header->Freelist());
  for (const NX_Ptr<NX_DbTableSlot>& table : header->TableSlots()) {
    add(*table);
    add(*table->OffsetColl());
  }
  return out;
}

TEST_F(DbFileTest, AReloadKeepingTheUnchangedTablesHoldsWhatAFullReloadHolds) {
  NX_Ptr<NX_DbFile> db = OpenDb();
  for (int32_t id : {7, 8, 9}) {
    NX_DbTableSlot* table = AddTable(*db, id, "T");
    Insert(*db, table, 10);
    Insert(*db, table, 20);
  }
  db = nullptr;
  std::ifstream in(Host(), std::ios::binary);
  const std::string first((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(first.empty());
  const auto putBack = [&] { std::ofstream(Host(), std::ios::binary | std::ios::trunc) << first; };

  db = OpenDb(false);
  const NX_Ptr<NX_DbTableSlot> seven(db->FindTableSlot(7, nullptr));
  const NX_Ptr<NX_DbTableSlot> eight(db->FindTableSlot(8, nullptr));
  const NX_Ptr<NX_DbTableSlot> nine(db->FindTableSlot(9, nullptr));
  NX_Status status;
  const auto unchanged = [](int32_t id) { return id != 8; };
  // Table 8 gains a record (its collection and the free list change), the file is put back to
  // its first bytes, and the directory is read again but for tables 7 and 9.
  Insert(*db, eight.Get(), 30);
  putBack();
  ASSERT_TRUE(db->LoadKeeping(status, unchanged)) << status.Description().c_str();
  EXPECT_EQ(db->FindTableSlot(7, nullptr), seven.Get());
  EXPECT_EQ(db->FindTableSlot(9, nullptr), nine.Get());
  EXPECT_NE(db->FindTableSlot(8, nullptr), eight.Get());
  EXPECT_EQ(db->FindTableSlot(8, nullptr)->SlotCount(), 2);
  const std::string partial = Directory(*db);
  ASSERT_TRUE(db->Load(status)) << status.Description().c_str();
  EXPECT_EQ(Directory(*db), partial);

  // A table vouched for whose collection this process wrote since it read it is read all the
  // same: a fresh read does not know what the file holds of it.
  const NX_Ptr<NX_DbTableSlot> written(db->FindTableSlot(9, nullptr));
  Insert(*db, written.Get(), 40);
  NX_Ptr<NX_DbRecordSlot> gone = db->RecordReadAt(status, written.Get(), 2);
  ASSERT_TRUE(db->RecordDelete(status, written.Get(), gone.Get()));
  putBack();
  ASSERT_TRUE(db->LoadKeeping(status, [](int32_t) { return true; }));
  EXPECT_NE(db->FindTableSlot(9, nullptr), written.Get());
  const std::string again = Directory(*db);
  ASSERT_TRUE(db->Load(status));
  EXPECT_EQ(Directory(*db), again);
  EXPECT_EQ(again, partial);
}

TEST_F(DbFileTest, ALegacyHeaderLoadsItsTablesWithoutVersions) {
  {
    NX_Ptr<NX_DbFile> db = OpenDb();
    NX_DbTableSlot* table = AddTable(*db, 7, "T");
    Insert(*db, table, 12, 0x11);
  }
  // Rewrite the file as an older program wrote it: the legacy version first, and the table
  // slot without its version text (its used length 10 bytes shorter).
  std::string texts =
      std::string("4.0.1010.0") + '\0' + "5.0.000.0" + '\0' + std::string(181, ' ') + '\0';
  PatchFileBytes(Host(), 16, texts);
  MrxFile before = ReadBack(Host());
  const uint32_t tableOffset = before.tables[0].slot.offset;
  const uint32_t used = before.tables[0].slot.used - 10;
  PatchFileU32LE(Host(), tableOffset + 8, used);
  PatchFileU32LE(Host(), tableOffset + used - 4, 0xE5E5E5E5u);

  NX_Ptr<NX_DbFile> db = OpenDb(false);
  ASSERT_TRUE(db);
  EXPECT_TRUE(db->Header()->IsLegacy());
  NX_DbTableSlot* table = db->FindTableSlot(7, nullptr);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Name(), NX_String("T"));
  NX_Status status;
  NX_Ptr<NX_DbRecordSlot> record = db->RecordReadAt(status, table, 0);
  ASSERT_TRUE(record) << status.Description().c_str();
  EXPECT_EQ(record->Data()[0], 0x11);
}

TEST_F(DbFileTest, TheApplicationHoldsTheDatabaseLockWhileDatabasesAreOpen) {
  struct CountingApp : NX_App {
    int locks = 0;
    int unlocks = 0;
    bool LockDatabase(NX_Status&, bool wait, bool readOwner) override {
      locks += wait && !readOwner ? 1 : 100;
      return true;
    }
    void UnlockDatabase(NX_Status&) override { ++unlocks; }
  } app;
  NX_Ptr<NX_DbFile> first = OpenDb();
  NX_Status status;
  NX_Ptr<NX_DbFile> second = OpenSharedDatabase(status, m_folder.SystemPath("other.mrx"), true);
  EXPECT_EQ(app.locks, 1);
  first = nullptr;
  EXPECT_EQ(app.unlocks, 0);
  second = nullptr;
  EXPECT_EQ(app.unlocks, 1);
}

// A lock the application does not take fails the open with the application's status; no file
// is created, and no release is asked for. The next open asks again.
TEST_F(DbFileTest, ARefusedDatabaseLockFailsTheOpenAndCreatesNothing) {
  struct RefusingApp : NX_App {
    bool refuse = true;
    int unlocks = 0;
    bool LockDatabase(NX_Status& status, bool, bool) override {
      if (refuse) status.SetMessage("held elsewhere", "ERR_DB_LOCK");
      return !refuse;
    }
    void UnlockDatabase(NX_Status&) override { ++unlocks; }
  } app;
  NX_Status status;
  EXPECT_FALSE(OpenSharedDatabase(status, m_path, true));
  EXPECT_EQ(status.Description(), "held elsewhere");
  EXPECT_EQ(status.MessageId(), "ERR_DB_LOCK");
  EXPECT_FALSE(std::filesystem::exists(Host()));
  EXPECT_EQ(app.unlocks, 0);

  app.refuse = false;
  NX_Status again;
  NX_Ptr<NX_DbFile> db = OpenSharedDatabase(again, m_path, true);
  ASSERT_TRUE(db) << again.Description().c_str();
  db = nullptr;
  EXPECT_EQ(app.unlocks, 1);
}

// Files damaged in one place each: opening refuses them with a text naming the place, and
// leaves the file as it was.
TEST_F(DbFileTest, DamagedDirectoriesAreRefusedCleanly) {
  {
    NX_Ptr<NX_DbFile> db = OpenDb();
    NX_DbTableSlot* table = AddTable(*db, 7, "T");
    for (int i = 0; i < 3; ++i) Insert(*db, table, 8);
    // A free space, so the free list exists.
    NX_Status status;
    NX_Ptr<NX_DbRecordSlot> gone = db->RecordReadAt(status, table, 2);
    ASSERT_TRUE(db->RecordDelete(status, table, gone.Get()));
  }
  const MrxFile sound = ReadBack(Host());
  const uint32_t master = sound.masterOffset;
  const uint32_t tableAt = sound.tables[0].slot.offset;
  const uint32_t coll = sound.tables[0].coll.slot.offset;
  const uint32_t freelist = sound.freelistOffset;
  // "<what> for slot at offset <offset> in file '<path>'"
  auto text = [this](const std::string& what, uint32_t offset) {
    return what + " for slot at offset " + std::to_string(offset) + " in file '" + m_path.CStr() +
           "'";
  };
  struct Case {
    const char* what;
    std::function<void(const std::string&)> damage;
    std::string expected;
  } cases[] = {
      {"header start magic", [](const std::string& p) { PatchFileU32LE(p, 0, 0); },
       text("Invalid 'magic start number'", 0)},
      {"header end magic", [](const std::string& p) { PatchFileU32LE(p, 235, 0); },
       text("Invalid 'magic end number'", 0)},
      {"header used beyond allocated", [](const std::string& p) { PatchFileU32LE(p, 8, 241); },
       text("Invalid slot lengths", 0)},
      {"file cut inside the header", [](const std::string& p) { TruncateFile(p, 100); },
       text("Read() returned less than expected bytes", 0)},
      {"file cut inside the slot header", [](const std::string& p) { TruncateFile(p, 10); },
       "Unable to read slot header at offset 0 in file '" + std::string(m_path.CStr()) + "'"},
      {"next slot id below the ids in use", [](const std::string& p) { PatchFileU32LE(p, 219, 3); },
       "Invalid slot id 3 in the list at offset "},
      {"master list inside the header", [](const std::string& p) { PatchFileU32LE(p, 227, 16); },
       text("Invalid slot contents", 0)},
      {"master count beyond its bytes",
       [master](const std::string& p) { PatchFileU32LE(p, master + 16, 1000); },
       text("Invalid slot contents", master)},
      {"table slot longer than the file",
       [tableAt](const std::string& p) { PatchFileU32LE(p, tableAt + 4, 0x7FFFFF00); },
       text("Invalid slot lengths", tableAt)},
      {"collection end magic",
       [coll](const std::string& p) { PatchFileU32LE(p, coll + 76, 0x12345678); },
       text("Invalid 'magic end number'", coll)},
      {"collection names an unknown slot id",
       [coll](const std::string& p) { PatchFileU32LE(p, coll + 20, 999); },
       "Invalid slot id 999 in the list at offset " + std::to_string(coll) + " in file '" +
           m_path.CStr() + "'"},
      {"free space inside the header",
       [freelist](const std::string& p) { PatchFileU32LE(p, freelist + 24, 100); },
       text("Invalid free space", 100)},
  };
  const std::string original = TempFolder::ReadFile(Host());
  for (const Case& c : cases) {
    m_folder.Folder().WriteFile("test.mrx", original);
    c.damage(Host());
    const std::string damaged = TempFolder::ReadFile(Host());
    NX_Status status;
    NX_Ptr<NX_DbFile> db = OpenSharedDatabase(status, m_path, false);
    EXPECT_EQ(db.Get(), nullptr) << c.what;
    EXPECT_EQ(std::string(status.Description().c_str()).substr(0, c.expected.size()), c.expected)
        << c.what;
    EXPECT_EQ(OpenDatabaseCount(), 0) << c.what;
    EXPECT_EQ(TempFolder::ReadFile(Host()), damaged) << c.what;
  }
}

TEST_F(DbFileTest, DamagedRecordSlotsFailTheRead) {
  uint32_t recordAt = 0;
  int32_t recordId = 0;
  {
    NX_Ptr<NX_DbFile> db = OpenDb();
    NX_DbTableSlot* table = AddTable(*db, 7, "T");
    NX_Ptr<NX_DbRecordSlot> slot = Insert(*db, table, 8);
    Insert(*db, table, 8);
    recordAt = slot->Offset();
    recordId = slot->SlotId();
  }
  const std::string original = TempFolder::ReadFile(Host());
  struct Case {
    uint32_t at;
    uint32_t value;
    const char* expected;
  } cases[] = {
      {0, 0, "Invalid 'magic start number'"},
      {12, 2, "Invalid slot id"},
      {16, 9, "Invalid slot contents"},  // the data length
      {8, 19, "Invalid slot lengths"},
  };
  for (const Case& c : cases) {
    m_folder.Folder().WriteFile("test.mrx", original);
    PatchFileU32LE(Host(), recordAt + c.at, c.value);
    NX_Ptr<NX_DbFile> db = OpenDb(false);
    ASSERT_TRUE(db);
    NX_Status status;
    EXPECT_FALSE(db->RecordRead(status, db->FindTableSlot(7, nullptr), recordId));
    EXPECT_EQ(std::string(status.Description().c_str()),
              std::string(c.expected) + " for slot at offset " + std::to_string(recordAt) +
                  " in file '" + m_path.CStr() + "'");
    // The other record still reads.
    NX_Status other;
    EXPECT_TRUE(db->RecordReadAt(other, db->FindTableSlot(7, nullptr), 1));
  }
}

// The bytes a slot owns in the file, as one whole serialisation gives them: header and body,
// zero bytes up to its allocated length, the end magic at its used length.
std::vector<uint8_t> WholeSlotBytes(const NX_DbSlot& slot) {
  std::vector<uint8_t> bytes(slot.Allocated(), 0);
  NX_ByteWriter out(bytes.data(), slot.SerializedSize());
  slot.Serialize(out);
  EXPECT_TRUE(out.Ok());
  PutU32LE(bytes.data() + slot.Used() - 4, NX_DB_SLOT_END_MAGIC);
  return bytes;
}

std::vector<uint8_t> FileBytes(const std::string& path, uint32_t offset, uint32_t length) {
  const std::string all = TempFolder::ReadFile(path);
  EXPECT_GE(all.size(), size_t{offset} + length);
  return std::vector<uint8_t>(all.begin() + offset, all.begin() + offset + length);
}

// Slots larger than the file's buffer (a table's collection of 40,000 records, a record of
// 300,001 bytes, an index row kept in chunks) are written and read in pieces: the file holds
// the bytes one whole write would have left, and they read back the same, also from a file
// opened anew. Damage inside them is refused as in any slot.
TEST_F(DbFileTest, LargeSlotsAreWrittenAndReadInPieces) {
  constexpr int32_t kRecords = 40000;
  std::vector<uint8_t> large(300001);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7 + i / 251);
  // An index row of 70,000 entries with room for 80,000, little-endian words.
  std::vector<uint8_t> row(12 + 4 * size_t{80000}, 0);
  PutU32LE(row.data(), 9);
  PutU32LE(row.data() + 4, 80000);
  PutU32LE(row.data() + 8, 70000);
  for (uint32_t i = 0; i < 70000; ++i) PutU32LE(row.data() + 12 + 4 * i, 3 * i + 1);

  int32_t largeId = 0;
  int32_t rowId = 0;
  uint32_t collOffset = 0;
  std::vector<uint8_t> collBytes;
  {
    NX_Ptr<NX_DbFile> db = OpenDb();
    NX_DbTableSlot* table = AddTable(*db, 7, "T");
    NX_Status status;
    NX_DbCacheUse use(0);
    NX_Ptr<NX_DbRecordSlot> rowSlot(new NX_DbRecordSlot(NX_DB_NO_OFFSET));
    rowSlot->SetContent(new NX_DbIndexEntries(
        NX_DbIndexRowView{row.data(), static_cast<int32_t>(row.size()), true}));
    ASSERT_TRUE(db->RecordInsert(status, table, rowSlot.Get())) << status.Description().c_str();
    rowId = rowSlot->SlotId();
    NX_Ptr<NX_DbRecordSlot> largeSlot(new NX_DbRecordSlot(NX_DB_NO_OFFSET));
    largeSlot->SetData(large.data(), static_cast<int32_t>(large.size()));
    ASSERT_TRUE(db->RecordInsert(status, table, largeSlot.Get()));
    largeId = largeSlot->SlotId();
    for (int32_t i = 0; i < kRecords; ++i) Insert(*db, table, 4, static_cast<uint8_t>(i));
    ASSERT_TRUE(use.End(status)) << status.Description().c_str();
    // Each large slot holds what a whole write leaves.
    for (const NX_DbSlot* slot : {static_cast<const NX_DbSlot*>(rowSlot.Get()),
                                  static_cast<const NX_DbSlot*>(largeSlot.Get()),
                                  static_cast<const NX_DbSlot*>(table->OffsetColl())}) {
      ASSERT_GT(slot->Allocated(), NX_DbFile::kLargeSlot);
      EXPECT_EQ(FileBytes(Host(), slot->Offset(), slot->Allocated()), WholeSlotBytes(*slot))
          << "slot " << slot->SlotId();
    }
    collOffset = table->OffsetColl()->Offset();
    collBytes = WholeSlotBytes(*table->OffsetColl());
  }
  ExpectSound(Host());
  MrxFile file = ReadBack(Host());
  ASSERT_EQ(file.tables.size(), 1u);
  EXPECT_EQ(file.tables[0].coll.pairs.size(), size_t{kRecords} + 2);
  EXPECT_EQ(file.tables[0].records[0].data, row);
  EXPECT_EQ(file.tables[0].records[1].data, large);

  // Opened anew: the collection loads in pieces; the large records read back whole.
  {
    NX_Ptr<NX_DbFile> db = OpenDb(false);
    NX_DbTableSlot* table = db->FindTableSlot(7, nullptr);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->SlotCount(), kRecords + 2);
    EXPECT_EQ(WholeSlotBytes(*table->OffsetColl()), collBytes);
    NX_Status status;
    NX_Ptr<NX_DbRecordSlot> read = db->RecordRead(status, table, largeId);
    ASSERT_TRUE(read) << status.Description().c_str();
    EXPECT_EQ(std::vector<uint8_t>(read->Data(), read->Data() + read->DataLength()), large);
    read = db->RecordRead(status, table, rowId);
    ASSERT_TRUE(read) << status.Description().c_str();
    EXPECT_EQ(std::vector<uint8_t>(read->Data(), read->Data() + read->DataLength()), row);
    NX_Ptr<NX_DbRecordSlot> last = db->RecordReadAt(status, table, kRecords + 1);
    ASSERT_TRUE(last) << status.Description().c_str();
    EXPECT_EQ(last->Data()[0], static_cast<uint8_t>(kRecords - 1));
  }

  // Damage inside the large collection: its end magic, its count, its slack count.
  const std::string original = TempFolder::ReadFile(Host());
  const uint32_t collUsed = static_cast<uint32_t>(collBytes.size());
  const uint32_t slackAt = 20 + 8 * (uint32_t{kRecords} + 2);
  struct Case {
    uint32_t at;
    uint32_t value;
    const char* expected;
  } cases[] = {
      {collUsed - 4, 0, "Invalid 'magic end number'"},
      {16, collUsed, "Invalid slot contents"},
      {slackAt, 4, "Invalid slot contents"},
  };
  for (const Case& c : cases) {
    m_folder.Folder().WriteFile("test.mrx", original);
    PatchFileU32LE(Host(), collOffset + c.at, c.value);
    NX_Status status;
    EXPECT_EQ(OpenSharedDatabase(status, m_path, false).Get(), nullptr) << c.expected;
    EXPECT_EQ(std::string(status.Description().c_str()),
              std::string(c.expected) + " for slot at offset " + std::to_string(collOffset) +
                  " in file '" + m_path.CStr() + "'");
  }
}

}  // namespace
