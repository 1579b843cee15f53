// The bytes of database files after fixed runs of changes: inserts, updates and removals on a
// table with an index of every kind, through the table and through record sets, with records
// and index rows that grow and move. The files must hold the bytes the engine writes for these
// runs; their lengths and FNV-1a digests were taken from it (again when equal keys came to stand
// in slot id order, which moves the records the record sets reach by position).
//
// Outside any cache use every change is written at once, so the whole file is compared. Under
// cache uses the slot cache writes some slots before the use ends, when it holds more than 500,
// and which ones depends on how many records the engine reads through it meanwhile: the bytes
// left in a space a slot gave up (which nothing ever reads) follow from that. There every byte
// a reader can interpret is compared: the file up to its end-of-file mark with the free spaces
// the free list names blanked.
//
// TOVALO_BYTES_OUT=<folder> keeps the files written, to compare them with another build's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Recordset.h"
#include "testing/DbContactFixture.h"
#include "testing/DbTestSupport.h"
#include "testing/MrxReader.h"

namespace {

using namespace tovalo::testing;
namespace ct = tovalo::testing::contact;

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t digest = 14695981039346656037ull;
  for (uint8_t byte : bytes) {
    digest ^= byte;
    digest *= 1099511628211ull;
  }
  return digest;
}

class DbFileBytesTest : public DbContactFixture {
 protected:
  DbFileBytesTest() : m_random(1234) {}

  uint32_t Roll(uint32_t range) { return static_cast<uint32_t>(m_random() % range); }

  std::string Text(const char* alphabet, uint32_t longest) {
    const std::string letters(alphabet);
    std::string text;
    for (uint32_t i = Roll(longest + 1); i > 0; --i) text += letters[Roll(letters.size())];
    return text;
  }

  // Some fields, or all of them; now and then notes long enough to move the record's slot.
  void Fill(NX_Record& record, bool all) {
    if (all || Roll(2)) record.FieldById(ct::kName, true)->SetString(Text("aAbBc", 4).c_str());
    if (all || Roll(3) == 0) {
      record.FieldById(ct::kCode, true)->SetI32(static_cast<int32_t>(Roll(9)) - 4);
    }
    if (all || Roll(3) == 0) record.FieldById(ct::kActive, true)->SetBool(Roll(3) != 0);
    if (all || Roll(4) == 0) record.FieldById(ct::kCity, true)->SetString(Text("xXy", 2).c_str());
    if (all || Roll(2)) {
      const std::string notes = Roll(12) == 0 ? std::string(200 + Roll(900), 'n') : Text("no", 30);
      record.FieldById(ct::kNotes, true)->SetString(notes.c_str());
    }
  }

  void Insert() {
    NX_Status status;
    NX_Record record(m_table.Get());
    record.FieldById(ct::kRecId, true)->SetI32(++m_lastRecId);
    Fill(record, true);
    ASSERT_TRUE(m_table->Insert(status, record)) << status.Description().c_str();
    m_slots.push_back(NX_DbTable::UniqueIdOf(record));
  }

  int32_t TakeSlot(bool remove) {
    const size_t at = Roll(static_cast<uint32_t>(m_slots.size()));
    const int32_t slotId = m_slots[at];
    if (remove) m_slots.erase(m_slots.begin() + static_cast<long>(at));
    return slotId;
  }

  void Update() {
    NX_Status status;
    NX_Record record(m_table.Get());
    record.FieldByDef(NX_DbTable_UniqueId(), true)->SetU32(static_cast<uint32_t>(TakeSlot(false)));
    Fill(record, false);
    ASSERT_TRUE(m_table->Update(status, record)) << status.Description().c_str();
  }

  void Remove() {
    NX_Status status;
    NX_Record record(m_table.Get());
    ASSERT_TRUE(m_table->Read(status, TakeSlot(true), record)) << status.Description().c_str();
    ASSERT_TRUE(m_table->Remove(status, record)) << status.Description().c_str();
  }

  // Changes in the proportions given (out of 10: inserts, updates; the rest removals).
  void Run(int32_t steps, uint32_t inserts, uint32_t updates) {
    for (int32_t step = 0; step < steps; ++step) {
      const uint32_t roll = Roll(10);
      if (m_slots.size() < 4 || roll < inserts) {
        ASSERT_NO_FATAL_FAILURE(Insert());
      } else if (roll < inserts + updates) {
        ASSERT_NO_FATAL_FAILURE(Update());
      } else {
        ASSERT_NO_FATAL_FAILURE(Remove());
      }
    }
  }

  // Changes through a record set ordered by name: new records, edits of the current one and
  // deletions, moving through the set between them.
  void RunThroughRecordSet(int32_t steps) {
    NX_Status status;
    NX_Recordset set(new NX_Filter(m_schemaTable, ct::kName));
    NX_DbDbTableCreate reference(m_schemaTable, m_path, true);
    ASSERT_TRUE(set.Open(status, reference)) << status.Description().c_str();
    for (int32_t step = 0; step < steps && status.IsGood(); ++step) {
      const uint32_t roll = Roll(10);
      if (roll < 4) {
        set.AddNew(status);
        set.FieldById(ct::kRecId)->SetI32(++m_lastRecId);
        set.FieldById(ct::kName)->SetString(Text("aAbBc", 4).c_str());
        set.FieldById(ct::kCode)->SetI32(static_cast<int32_t>(Roll(9)) - 4);
        set.FieldById(ct::kActive)->SetBool(Roll(2) != 0);
        set.FieldById(ct::kNotes)->SetString(Text("no", 30).c_str());
        ASSERT_TRUE(set.Update(status)) << status.Description().c_str();
        m_slots.push_back(NX_DbTable::UniqueIdOf(*set.GetRecord()));
      } else if (roll < 7 && !set.IsEOF() && !set.IsBOF()) {
        set.FieldById(ct::kName)->SetString(Text("aAbBc", 4).c_str());
        ASSERT_TRUE(set.Update(status)) << status.Description().c_str();
      } else if (roll < 8 && !set.IsEOF() && !set.IsBOF() && set.GetCount(status) > 4) {
        std::erase(m_slots, NX_DbTable::UniqueIdOf(*set.GetRecord()));
        set.Delete(status);
      } else {
        for (uint32_t moves = Roll(5); moves > 0; --moves) set.MoveNext(status);
        if (set.IsEOF()) set.MoveFirst(status);
      }
    }
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  }

  NX_Ptr<NX_DbTable> m_table;
  std::mt19937 m_random;
  std::vector<int32_t> m_slots;
  int32_t m_lastRecId = 0;
};

// The file's bytes, kept for comparison when TOVALO_BYTES_OUT names a folder.
std::vector<uint8_t> FileBytes(const DbTestFolder& folder, const char* name) {
  std::ifstream file(folder.HostPath(name), std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
  if (const char* out = std::getenv("TOVALO_BYTES_OUT")) {
    std::ofstream(std::string(out) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  return bytes;
}

TEST_F(DbFileBytesTest, OutsideAnyUseTheWholeFileIsTheSame) {
  m_table = OpenTable();
  ASSERT_TRUE(m_table);
  ASSERT_NO_FATAL_FAILURE(Run(1200, 6, 2));
  ASSERT_NO_FATAL_FAILURE(RunThroughRecordSet(150));
  ASSERT_NO_FATAL_FAILURE(Run(200, 2, 4));
  Release(m_table);
  ASSERT_EQ(OpenDatabaseCount(), 0);
  const std::vector<uint8_t> bytes = FileBytes(m_folder, "contacts.mrx");
  EXPECT_EQ(bytes.size(), 137840u);
  EXPECT_EQ(Fnv1a(bytes), 0x085c711d4bab9a4au) << "0x" << std::hex << Fnv1a(bytes);
}

TEST_F(DbFileBytesTest, UnderUsesEveryByteAReaderTakesIsTheSame) {
  m_table = OpenTable();
  ASSERT_TRUE(m_table);
  // Outside any use: every change on the disk at once, rows growing past 50 and 100 entries.
  ASSERT_NO_FATAL_FAILURE(Run(160, 7, 2));
  {
    // The batch mode: changes stay cached (and some evicted) until the use ends.
    NX_DbCacheUse use(0);
    ASSERT_NO_FATAL_FAILURE(Run(2500, 6, 3));
  }
  {
    // A mode-1 use commits each change and keeps the cache.
    NX_DbCacheUse use(1);
    ASSERT_NO_FATAL_FAILURE(Run(200, 4, 3));
  }
  Release(m_table);
  m_table = OpenTable();
  ASSERT_TRUE(m_table);
  {
    NX_DbCacheUse use(0);
    ASSERT_NO_FATAL_FAILURE(RunThroughRecordSet(300));
    ASSERT_NO_FATAL_FAILURE(Run(300, 2, 3));
  }
  ASSERT_NO_FATAL_FAILURE(RunThroughRecordSet(60));
  Release(m_table);
  ASSERT_EQ(OpenDatabaseCount(), 0);

  std::vector<uint8_t> bytes = FileBytes(m_folder, "contacts.mrx");
  MrxFile file;
  std::string error;
  ASSERT_TRUE(ReadMrx(m_folder.HostPath("contacts.mrx"), file, error)) << error;
  EXPECT_EQ(CheckMrxLayout(file), std::vector<std::string>());
  bytes.resize(file.endOfFile, 0);
  for (const MrxPair& space : file.freelist.pairs) {
    ASSERT_LE(uint64_t{space.offset} + space.first, bytes.size());
    std::fill_n(bytes.begin() + space.offset, space.first, 0);
  }
  EXPECT_EQ(bytes.size(), 299560u);
  EXPECT_EQ(Fnv1a(bytes), 0x40654c6632d40026u) << "0x" << std::hex << Fnv1a(bytes);
}

}  // namespace
