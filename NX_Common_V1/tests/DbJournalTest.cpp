// The rollback journal: what a journal left on the disk puts back, what it refuses to take for
// its own, journals without their file, the order in which a change reaches the disk, and a
// table slot without its version text that moves; the ranges a journal kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_DbIndexEntries.h"
#include "NX_Common_V1/NX_Registry.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"
#include "testing/DbContactFixture.h"
#include "testing/FaultyFiles.h"
#include "testing/LogCapture.h"
#include "testing/MrxReader.h"

namespace {

using namespace tovalo::testing;

std::string Pattern(size_t length, char first) {
  std::string bytes;
  for (size_t i = 0; i < length; ++i) bytes += static_cast<char>(first + i % 23);
  return bytes;
}

class DbJournalTest : public ::testing::Test {
 protected:
  NX_Path Path(const std::string& name) const { return m_folder.SystemPath(name); }
  std::string Host(const std::string& name) const { return m_folder.HostPath(name); }

  // A change of a file that stopped half way: the journal kept the old bytes of each range
  // (the part inside the old length), then the range was written over.
  void StopAChange(const std::string& name, uint32_t oldLength,
                   const std::vector<std::pair<uint32_t, uint32_t>>& ranges) {
    NX_Status status;
    NX_File file(Path(name), "r+b");
    EXPECT_TRUE(file.Open(status));
    NX_DbJournal journal;
    journal.SetDatabasePath(Path(name));
    EXPECT_TRUE(journal.Begin(status, oldLength));
    for (const auto& [offset, length] : ranges) {
      EXPECT_TRUE(journal.Keep(status, file, offset, length));
      file.Seek(static_cast<int32_t>(offset));
      file.Write(status, std::string(length, '#').data(), static_cast<int32_t>(length));
    }
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    journal.Abandon();
  }

  // data.bin, 1000 bytes: the journal keeps [100, 150), [300, 340) and [990, 1000); the file
  // grew by 60 bytes.
  std::string StopAChange() {
    const std::string before = Pattern(1000, 'a');
    m_folder.Folder().WriteFile("data.bin", before);
    // [120, 130) is kept already and takes no record; of [990, 1060) only the 10 bytes inside
    // the old length are kept.
    StopAChange("data.bin", 1000, {{100, 50}, {120, 10}, {300, 40}, {990, 70}});
    return before;
  }

  // The database t.mrx, created with one table (id 7, "T"); null with the status failed.
  NX_Ptr<NX_DbFile> OpenWithTable(NX_Status& status, NX_Ptr<NX_DbTableSlot>& table) {
    NX_Ptr<NX_DbFile> db = OpenSharedDatabase(status, Path("t.mrx"), true);
    if (!db) return nullptr;
    table = new NX_DbTableSlot(NX_DB_NO_OFFSET);
    table->SetTableId(7);
    table->SetName("T");
    return db->TableSlotAdd(status, table.Get()) ? db : nullptr;
  }

  bool Recover(NX_DbJournal::Recovery& done, bool removeInert = true) {
    NX_Status status;
    NX_File file(Path("data.bin"), "r+b");
    EXPECT_TRUE(file.Open(status));
    const bool ok = NX_DbJournal::Recover(status, NX_DbJournal::PathOf(Path("data.bin")), file,
                                          false, done, removeInert);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return ok;
  }

  DbTestFolder m_folder;
};

// The journal's checksums are the CRC-32 (of its header, and of the records of the earlier
// format) and the CRC-32C (of its records) as files hold them: the standard check values, and
// every length and split of a run of bytes as the bit-wise definitions give them.
TEST(DbJournalChecksumTest, AreTheCrc32AndCrc32cOfTheBytesWhateverTheirLengthAndSplit) {
  EXPECT_EQ(NX_Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(NX_Crc32c("123456789", 9), 0xE3069283u);
  const struct {
    uint32_t (*checksum)(const void*, size_t, uint32_t);
    uint32_t polynomial;
  } kinds[] = {{NX_Crc32, 0xEDB88320u}, {NX_Crc32c, 0x82F63B78u}};
  for (const auto& kind : kinds) {
    auto bitwise = [&](const std::string& bytes) {
      uint32_t crc = ~0u;
      for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (kind.polynomial & (0u - (crc & 1u)));
      }
      return ~crc;
    };
    const std::string bytes = Pattern(67, '\x01') + std::string("\xFF\x80\x00\x7F", 4);
    for (size_t length = 0; length <= bytes.size(); ++length) {
      const std::string part = bytes.substr(0, length);
      ASSERT_EQ(kind.checksum(part.data(), part.size(), 0), bitwise(part)) << length;
      const size_t split = length / 3;
      const uint32_t head = kind.checksum(part.data(), split, 0);
      EXPECT_EQ(kind.checksum(part.data() + split, length - split, head), bitwise(part))
          << length;
    }
    // Long runs as journal records are, summed where the processor can 64 bytes a step from
    // 192 bytes on and 256 from 256, or in blocks of lanes (of 3 x 2048 bytes): the lengths about
    // the edges of those steps and blocks, starting at any byte, cut anywhere. Each run is read
    // from a buffer that ends where it does.
    std::mt19937 random(17);
    std::string run(70003, '\0');
    for (char& byte : run) byte = static_cast<char>(random());
    for (size_t length : {191u,  192u,  193u,  200u,  255u,   256u,   257u,         263u,  319u,
                          320u,  337u,  453u,  511u,  512u,   513u,   767u,         768u,  1087u,
                          6143u, 6144u, 6145u, 6151u, 12288u, 12297u, 65536u + 12u, 70000u}) {
      for (size_t start : {0u, 1u, 3u}) {
        const std::vector<char> placed(run.begin(),
                                       run.begin() + static_cast<ptrdiff_t>(start + length));
        const char* data = placed.data() + start;
        const uint32_t whole = bitwise(run.substr(start, length));
        ASSERT_EQ(kind.checksum(data, length, 0), whole) << length << " from " << start;
        for (size_t split : {size_t{1}, size_t{64}, size_t{2048}, length / 2 + 3, length - 5}) {
          if (split > length) continue;
          const uint32_t head = kind.checksum(data, split, 0);
          EXPECT_EQ(kind.checksum(data + split, length - split, head), whole)
              << length << " from " << start << " split at " << split;
        }
      }
    }
  }
}

TEST_F(DbJournalTest, AJournalLeftBehindPutsBackExactlyWhatItKept) {
  const std::string before = StopAChange();
  // Three records: 50, 40 and 10 bytes, each with 12 bytes of its own, after a 20-byte header.
  EXPECT_EQ(std::filesystem::file_size(Host("data.bin-journal")), 20u + 62 + 52 + 22);
  NX_DbJournal::Recovery done = NX_DbJournal::Recovery::kNone;
  ASSERT_TRUE(Recover(done));
  EXPECT_EQ(done, NX_DbJournal::Recovery::kRolledBack);
  EXPECT_EQ(TempFolder::ReadFile(Host("data.bin")), before);
  EXPECT_FALSE(std::filesystem::exists(Host("data.bin-journal")));
  ASSERT_TRUE(Recover(done));
  EXPECT_EQ(done, NX_DbJournal::Recovery::kNone);
}

// A change that ends leaves its journal inert: it rolls nothing back. The next change writes
// over it from its start; stopped, it puts back its own records only, never those an earlier,
// longer change left past its end (standing where the present records end, or cut by them),
// and the earlier change stays.
TEST_F(DbJournalTest, AKeptJournalPutsBackThePresentChangeOnly) {
  using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;
  const struct {
    const char* name;
    Ranges earlier;
    Ranges present;
  } cases[] = {
      {"earlier records follow whole", {{100, 50}, {300, 40}, {600, 80}}, {{100, 50}}},
      {"earlier records cut", {{100, 50}, {300, 40}, {600, 80}}, {{700, 30}}},
      {"nothing kept yet", {{100, 50}, {300, 40}}, {}},
  };
  const NX_Path journalPath = NX_DbJournal::PathOf(Path("data.bin"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_folder.Folder().WriteFile("data.bin", Pattern(1000, 'a'));
    NX_DbJournal journal;
    journal.SetDatabasePath(Path("data.bin"));
    const auto change = [&](const Ranges& ranges, char fill) {
      NX_Status status;
      NX_File file(Path("data.bin"), "r+b");
      EXPECT_TRUE(file.Open(status));
      EXPECT_TRUE(journal.Begin(status, 1000));
      for (const auto& [offset, length] : ranges) {
        EXPECT_TRUE(journal.Keep(status, file, offset, length));
        file.WriteAt(status, offset, std::string(length, fill).data(),
                     static_cast<int32_t>(length));
      }
      EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    };
    change(c.earlier, '#');
    NX_Status status;
    ASSERT_TRUE(journal.End(status, false)) << status.Description().c_str();
    EXPECT_EQ(NX_DbJournal::StateOf(journalPath), NX_DbJournal::State::kInert);
    const std::string committed = TempFolder::ReadFile(Host("data.bin"));
    NX_DbJournal::Recovery done = NX_DbJournal::Recovery::kNone;
    ASSERT_TRUE(Recover(done, false));
    EXPECT_EQ(done, NX_DbJournal::Recovery::kInert);
    EXPECT_EQ(TempFolder::ReadFile(Host("data.bin")), committed);

    change(c.present, '*');
    journal.Abandon();
    EXPECT_EQ(NX_DbJournal::StateOf(journalPath), NX_DbJournal::State::kHot);
    ASSERT_TRUE(Recover(done));
    EXPECT_EQ(done, NX_DbJournal::Recovery::kRolledBack);
    EXPECT_EQ(TempFolder::ReadFile(Host("data.bin")), committed);
    EXPECT_FALSE(std::filesystem::exists(Host("data.bin-journal")));
  }
}

// A database keeps its journal inert between its changes (its own load leaves it) and removes
// it when it closes. An inert journal a killed program left is no change in flight: the open
// rolls nothing back, reports nothing and removes it.
TEST_F(DbJournalTest, AnInertJournalIsKeptByItsDatabaseAndRemovedAtTheNextOpening) {
  LogCapture log;
  NX_Status status;
  const NX_Path journalPath = NX_DbJournal::PathOf(Path("t.mrx"));
  std::string inert;
  {
    NX_Ptr<NX_DbTableSlot> table;
    NX_Ptr<NX_DbFile> db = OpenWithTable(status, table);
    ASSERT_TRUE(db) << status.Description().c_str();
    for (char fill : {'1', '2'}) {
      NX_Ptr<NX_DbRecordSlot> record(new NX_DbRecordSlot(NX_DB_NO_OFFSET));
      const uint8_t data[4] = {static_cast<uint8_t>(fill), 'b', 'c', 'd'};
      record->SetData(data, 4);
      ASSERT_TRUE(db->RecordInsert(status, db->FindTableSlot(7, nullptr), record.Get()))
          << status.Description().c_str();
      EXPECT_EQ(NX_DbJournal::StateOf(journalPath), NX_DbJournal::State::kInert);
    }
    ASSERT_TRUE(db->Load(status)) << status.Description().c_str();
    EXPECT_EQ(NX_DbJournal::StateOf(journalPath), NX_DbJournal::State::kInert);
    inert = TempFolder::ReadFile(Host("t.mrx-journal"));
  }
  EXPECT_FALSE(std::filesystem::exists(Host("t.mrx-journal")));
  ASSERT_GT(inert.size(), 20u);  // the records of the last change follow the zeroed header

  const std::string before = TempFolder::ReadFile(Host("t.mrx"));
  m_folder.Folder().WriteFile("t.mrx-journal", inert);
  {
    NX_Ptr<NX_DbFile> db = OpenSharedDatabase(status, Path("t.mrx"), false);
    ASSERT_TRUE(db) << status.Description().c_str();
    EXPECT_FALSE(std::filesystem::exists(Host("t.mrx-journal")));
  }
  EXPECT_EQ(TempFolder::ReadFile(Host("t.mrx")), before);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{});
}

// A journal of the earlier format (its records checked with CRC-32) that an earlier build left
// behind still puts back what it kept.
TEST_F(DbJournalTest, AJournalOfTheEarlierFormatStillRollsBack) {
  const std::string before = StopAChange();
  std::string journal = TempFolder::ReadFile(Host("data.bin-journal"));
  auto word = [&](size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(journal[at + i]);
    return value;
  };
  auto put = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) journal[at + i] = static_cast<char>(value >> (8 * i));
  };
  ASSERT_EQ(word(4), 2u);
  put(4, 1);
  put(16, NX_Crc32(journal.data(), 16));
  const uint32_t salted = NX_Crc32(journal.data() + 8, 4);
  for (size_t at = 20; at + 12 <= journal.size();) {
    const uint32_t length = word(at + 4);
    put(at + 8 + length, NX_Crc32(journal.data() + at, 8 + length, salted));
    at += 12 + length;
  }
  m_folder.Folder().WriteFile("data.bin-journal", journal);
  NX_DbJournal::Recovery done = NX_DbJournal::Recovery::kNone;
  ASSERT_TRUE(Recover(done));
  EXPECT_EQ(done, NX_DbJournal::Recovery::kRolledBack);
  EXPECT_EQ(TempFolder::ReadFile(Host("data.bin")), before);
}

// A range longer than a record is kept in several records, around the parts kept already, and
// all of it is put back.
TEST_F(DbJournalTest, ALongRangeKeptInSeveralRecordsIsPutBackWhole) {
  const uint32_t piece = NX_DbJournal::kKeepRecordBytes;
  const std::string before = Pattern(4 * piece, 'a');
  m_folder.Folder().WriteFile("data.bin", before);
  // [piece, piece + 100) first; then 3.5 pieces from 10 bytes in, around it.
  StopAChange("data.bin", 4 * piece, {{piece, 100}, {10, 3 * piece + piece / 2}});
  // Records: 100 bytes; then [10, piece) and three more after the kept part, each at most a
  // piece long.
  const uint64_t kept = 3 * piece + piece / 2;
  EXPECT_EQ(std::filesystem::file_size(Host("data.bin-journal")), 20u + 5 * 12 + kept);
  NX_DbJournal::Recovery done = NX_DbJournal::Recovery::kNone;
  ASSERT_TRUE(Recover(done));
  EXPECT_EQ(done, NX_DbJournal::Recovery::kRolledBack);
  EXPECT_EQ(TempFolder::ReadFile(Host("data.bin")), before);
}

// A journal cut while it was written, or holding bytes that are not its own: reading stops at
// the first record that does not check out, and a header that does not leaves the file alone.
TEST_F(DbJournalTest, WhatDoesNotCheckOutIsNeverWrittenBack) {
  const std::string header = Pattern(20, 'q');
  struct Case {
    const char* what;
    size_t keep;         // journal bytes kept (0: all)
    bool foreignRecord;  // a record of another journal put behind the first one
    bool rolledBack;
    bool firstRestored;
  } cases[] = {
      {"the header cut", 19, false, false, false},
      {"the second record cut", 20 + 62 + 51, false, true, true},
      {"the first record cut", 20 + 30, false, true, false},
      {"a record of an earlier journal", 20 + 62, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = StopAChange();
    const std::string changed = TempFolder::ReadFile(Host("data.bin"));
    std::string journal = TempFolder::ReadFile(Host("data.bin-journal"));
    if (c.foreignRecord) {
      // The same change kept by another journal: its records carry another salt.
      const std::string ours = journal;
      StopAChange();
      const std::string theirs = TempFolder::ReadFile(Host("data.bin-journal"));
      journal = ours.substr(0, 20 + 62) + theirs.substr(20 + 62);
      m_folder.Folder().WriteFile("data.bin", changed);
    }
    if (c.keep) journal.resize(c.keep);
    m_folder.Folder().WriteFile("data.bin-journal", journal);

    NX_DbJournal::Recovery done = NX_DbJournal::Recovery::kNone;
    ASSERT_TRUE(Recover(done));
    EXPECT_EQ(done, c.rolledBack ? NX_DbJournal::Recovery::kRolledBack
                                 : NX_DbJournal::Recovery::kDiscarded);
    EXPECT_FALSE(std::filesystem::exists(Host("data.bin-journal")));
    const std::string after = TempFolder::ReadFile(Host("data.bin"));
    // Cut to the old length whenever the header holds; the first range as its record says.
    EXPECT_EQ(after.size(), c.rolledBack ? 1000u : 1060u);
    EXPECT_EQ(after.substr(100, 50), (c.firstRestored ? before : changed).substr(100, 50));
    EXPECT_EQ(after.substr(300, 40), changed.substr(300, 40));
  }
}

// A journal that cannot belong to its database (written by hand, or beside another file) is
// damaged: the open fails naming it, and neither file changes. Journals of the engine's own,
// their old length then set in the header as the case wants.
TEST_F(DbJournalTest, AJournalThatCannotBelongToItsFileChangesNothing) {
  NX_Status status;
  {
    NX_Ptr<NX_DbTableSlot> table;
    ASSERT_TRUE(OpenWithTable(status, table)) << status.Description().c_str();
  }
  const std::string database = TempFolder::ReadFile(Host("t.mrx"));
  const auto length = static_cast<uint32_t>(database.size());
  ASSERT_GT(length, 300u);
  struct Case {
    const char* what;
    uint32_t keptAt;     // the one range kept, 40 bytes
    uint32_t oldLength;  // set in the header
  } cases[] = {
      {"an old length of 2 GiB", 0, 0x7FFFFFFF},
      {"an old length beyond every offset", 0, 0xFFFFFFFF},
      {"an old length one byte longer than the file", 0, length + 1},
      {"a record past the old length", length - 40, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      NX_File file(Path("t.mrx"), "r+b");
      ASSERT_TRUE(file.Open(status));
      NX_DbJournal journal;
      journal.SetDatabasePath(Path("t.mrx"));
      ASSERT_TRUE(journal.Begin(status, length));
      ASSERT_TRUE(journal.Keep(status, file, c.keptAt, 40));
      journal.Abandon();
    }
    std::string journal = TempFolder::ReadFile(Host("t.mrx-journal"));
    std::string oldLength(4, '\0');
    for (int i = 0; i < 4; ++i) oldLength[i] = static_cast<char>(c.oldLength >> (8 * i));
    journal.replace(12, 4, oldLength);
    const uint32_t crc = NX_Crc32(journal.data(), 16);
    for (int i = 0; i < 4; ++i) journal[16 + i] = static_cast<char>(crc >> (8 * i));
    m_folder.Folder().WriteFile("t.mrx-journal", journal);

    NX_Status opening;
    EXPECT_FALSE(OpenSharedDatabase(opening, Path("t.mrx"), false));
    EXPECT_EQ(std::string(opening.Description().c_str())
                  .find("The journal '" + std::string(Path("t.mrx").CStr()) + "-journal' is damaged"),
              0u)
        << opening.Description().c_str();
    EXPECT_EQ(TempFolder::ReadFile(Host("t.mrx")), database);
    EXPECT_EQ(TempFolder::ReadFile(Host("t.mrx-journal")), journal);
  }
}

TEST_F(DbJournalTest, OpeningRollsBackAndAJournalWithoutItsFileIsStale) {
  LogCapture log;
  // A database whose change stopped after its header was written over.
  NX_Status status;
  { ASSERT_TRUE(OpenSharedDatabase(status, Path("t.mrx"), true)); }
  const std::string before = TempFolder::ReadFile(Host("t.mrx"));
  StopAChange("t.mrx", 240, {{0, 300}});
  {
    NX_Ptr<NX_DbFile> db = OpenSharedDatabase(status, Path("t.mrx"), false);
    ASSERT_TRUE(db) << status.Description().c_str();
  }
  EXPECT_EQ(TempFolder::ReadFile(Host("t.mrx")), before);

  // The journal of a database that is gone is removed when one is made in its place.
  std::filesystem::rename(Host("t.mrx"), Host("gone.mrx"));
  m_folder.Folder().WriteFile("t.mrx-journal", TempFolder::ReadFile(Host("gone.mrx")));
  { ASSERT_TRUE(OpenSharedDatabase(status, Path("t.mrx"), true)); }
  EXPECT_FALSE(std::filesystem::exists(Host("t.mrx-journal")));
  EXPECT_EQ(std::filesystem::file_size(Host("t.mrx")), 240u);

  // A file made by older programs but stopped before its header was written is made anew;
  // without create it is refused as what it is.
  m_folder.Folder().WriteFile("empty.mrx", "");
  EXPECT_FALSE(OpenSharedDatabase(status, Path("empty.mrx"), false));
  EXPECT_EQ(std::string(status.Description().c_str()),
            "Database '" + std::string(Path("empty.mrx").CStr()) + "' is an empty database file.");
  status.Reset();
  { ASSERT_TRUE(OpenSharedDatabase(status, Path("empty.mrx"), true)); }
  EXPECT_EQ(std::filesystem::file_size(Host("empty.mrx")), 240u);

  const std::string t = Path("t.mrx").CStr();
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{
                "Database '" + t + "' was rolled back from its journal: a change had not ended.",
                "Removed the journal '" + t + "-journal' of a database that no longer existed."}));
}

// Links planted at the names the engine writes are never followed: a dangling link at the
// journal's name, one planted while the database is open, one at a copy's temporary name and
// one at a new database's name. Nothing outside the folder is made or changed, and a database
// is opened only as a file of its own.
TEST_F(DbJournalTest, LinksAtTheNamesItWritesAreNeverFollowed) {
  TempFolder outside;
  const std::string victim = outside.WriteFile("victim", "keep me");
  auto outsideNames = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(outside.Path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  auto change = [&](NX_Ptr<NX_DbFile>& db, NX_DbTableSlot* table, char fill) {
    NX_Status status;
    NX_Ptr<NX_DbRecordSlot> record(new NX_DbRecordSlot(NX_DB_NO_OFFSET));
    const uint8_t data[4] = {static_cast<uint8_t>(fill), 'b', 'c', 'd'};
    record->SetData(data, 4);
    EXPECT_TRUE(db->RecordInsert(status, table, record.Get())) << status.Description().c_str();
  };
  NX_Status status;
  NX_Ptr<NX_DbTableSlot> table;
  {
    // A dangling link at the journal's name when the database is opened and changed.
    std::filesystem::create_symlink(outside.File("made"), Host("t.mrx-journal"));
    NX_Ptr<NX_DbFile> db = OpenWithTable(status, table);
    ASSERT_TRUE(db) << status.Description().c_str();
    change(db, db->FindTableSlot(7, nullptr), '1');
    // A link to a file outside planted in the kept journal's place while the database is open.
    std::filesystem::remove(Host("t.mrx-journal"));
    std::filesystem::create_symlink(victim, Host("t.mrx-journal"));
    change(db, db->FindTableSlot(7, nullptr), '2');
    EXPECT_TRUE(std::filesystem::is_regular_file(
        std::filesystem::symlink_status(Host("t.mrx-journal"))));
  }
  // Closed, the database leaves no journal.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Host("t.mrx-journal"))));
  EXPECT_EQ(outsideNames(), std::vector<std::string>{"victim"});
  EXPECT_EQ(TempFolder::ReadFile(victim), "keep me");

  // A copy's temporary name.
  std::filesystem::create_symlink(victim, Host("copy.mrx.tmp"));
  {
    NX_File source(Path("t.mrx"), "rb");
    ASSERT_TRUE(source.CopyTo(status, Path("copy.mrx"))) << status.Description().c_str();
  }
  EXPECT_EQ(TempFolder::ReadFile(Host("copy.mrx")), TempFolder::ReadFile(Host("t.mrx")));
  EXPECT_EQ(TempFolder::ReadFile(victim), "keep me");

  // A new database's name, the link dangling or to a database elsewhere: refused.
  std::filesystem::create_symlink(outside.File("new.mrx"), Host("new.mrx"));
  std::filesystem::copy_file(Host("t.mrx"), outside.File("other.mrx"));
  std::filesystem::create_symlink(outside.File("other.mrx"), Host("other.mrx"));
  const std::string other = TempFolder::ReadFile(outside.File("other.mrx"));
  for (const char* name : {"new.mrx", "other.mrx"}) {
    for (bool create : {true, false}) {
      NX_Status opening;
      EXPECT_FALSE(OpenSharedDatabase(opening, Path(name), create)) << name;
      EXPECT_EQ(opening.Code(), plat::kErrorCantResolveFilename) << opening.Description().c_str();
    }
  }
  EXPECT_EQ(outsideNames(), (std::vector<std::string>{"other.mrx", "victim"}));
  EXPECT_EQ(TempFolder::ReadFile(outside.File("other.mrx")), other);
}

// With the flushes on, the old bytes are on the disk before the file is written over, and the
// file before its journal goes; with them off, nothing waits for the disk. A sync that fails
// fails the change and leaves the file as it was.
TEST_F(DbJournalTest, FlushesPutTheOldBytesOnTheDiskBeforeTheFileIsWrittenOver) {
  NX_Status status;
  NX_Ptr<NX_DbTableSlot> table;
  NX_Ptr<NX_DbFile> db = OpenWithTable(status, table);
  ASSERT_TRUE(db) << status.Description().c_str();
  NX_Ptr<NX_DbRecordSlot> record(new NX_DbRecordSlot(NX_DB_NO_OFFSET));
  const uint8_t data[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  record->SetData(data, 8);
  ASSERT_TRUE(db->RecordInsert(status, table.Get(), record.Get()));

  const std::string folder = std::filesystem::path(m_folder.Folder().Path()).filename().string();
  struct Case {
    bool flush;
    bool failSyncs;
    std::vector<std::string> events;
  } cases[] = {
      // The folder is synced once, for the journal's name (the insert before did not flush);
      // the change is committed when the journal's zeroed header is on the disk.
      {true,
       false,
       {"write t.mrx-journal", "write t.mrx-journal", "sync t.mrx-journal", "sync " + folder,
        "write t.mrx", "sync t.mrx", "write t.mrx-journal", "sync t.mrx-journal"}},
      // The journal kept, its name on the disk: no folder sync.
      {true,
       false,
       {"write t.mrx-journal", "write t.mrx-journal", "sync t.mrx-journal", "write t.mrx",
        "sync t.mrx", "write t.mrx-journal", "sync t.mrx-journal"}},
      {false,
       false,
       {"write t.mrx-journal", "write t.mrx-journal", "write t.mrx", "write t.mrx-journal"}},
      // The file untouched: the journal is made inert, unflushed.
      {true,
       true,
       {"write t.mrx-journal", "write t.mrx-journal", "sync t.mrx-journal",
        "write t.mrx-journal"}},
  };
  char fill = '1';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.events.size());
    const std::string before = TempFolder::ReadFile(Host("t.mrx"));
    NX_DbFile::SetFlushToDisk(c.flush);
    FaultyFiles faults(m_folder.Folder().Path());
    faults.FailSyncs(c.failSyncs);
    faults.Record(true);
    // The record changes in place.
    NX_DbTableSlot* slot = db->FindTableSlot(7, nullptr);
    NX_Ptr<NX_DbRecordSlot> read = db->RecordReadAt(status, slot, 0);
    ASSERT_TRUE(read) << status.Description().c_str();
    read->Data()[0] = static_cast<uint8_t>(fill++);
    NX_Status change;
    EXPECT_EQ(db->RecordUpdate(change, slot, read.Get()), !c.failSyncs)
        << change.Description().c_str();
    EXPECT_EQ(faults.Events(), c.events);
    EXPECT_TRUE(NoHotJournal(Host("t.mrx")));
    if (c.failSyncs) {
      EXPECT_EQ(TempFolder::ReadFile(Host("t.mrx")), before);
      EXPECT_NE(std::string(change.Description().c_str()).find("I/O device error"),
                std::string::npos)
          << change.Description().c_str();
    }
  }
  NX_DbFile::SetFlushToDisk(false);
}

// However long a table's offset collection, a change outside a use writes, and keeps in the
// journal, only the pairs of it that changed (and its count): a record that moves, one added,
// one removed. The file stays one that the raw reader takes whole, with every record in it.
TEST_F(DbJournalTest, AChangeWritesAndJournalsOnlyThePairsOfTheCollectionThatChanged) {
  NX_Status status;
  NX_Ptr<NX_DbTableSlot> table;
  NX_Ptr<NX_DbFile> db = OpenWithTable(status, table);
  ASSERT_TRUE(db) << status.Description().c_str();
  constexpr int32_t kRecords = 20000;
  auto record = [](int32_t length, uint8_t fill) {
    NX_Ptr<NX_DbRecordSlot> slot(new NX_DbRecordSlot(NX_DB_NO_OFFSET));
    const std::vector<uint8_t> data(static_cast<size_t>(length), fill);
    slot->SetData(data.data(), length);
    return slot;
  };
  {
    NX_DbCacheUse use(2);
    for (int32_t i = 0; i < kRecords && status.IsGood(); ++i) {
      db->RecordInsert(status, table.Get(), record(8, static_cast<uint8_t>(i)).Get());
    }
    ASSERT_TRUE(use.End(status)) << status.Description().c_str();
  }
  NX_DbTableSlot* slot = db->FindTableSlot(7, nullptr);
  ASSERT_GE(slot->OffsetColl()->Allocated(), 8u * kRecords);
  const int32_t moved = static_cast<int32_t>(slot->OffsetColl()->PairAt(kRecords / 2).key);

  const std::vector<std::pair<const char*, std::function<bool(NX_Status&)>>> changes = {
      {"move",
       [&](NX_Status& change) {
         NX_Ptr<NX_DbRecordSlot> read = db->RecordRead(change, slot, moved);
         if (!read) return false;
         const std::vector<uint8_t> longer(100, 'm');
         read->SetData(longer.data(), 100);
         return db->RecordUpdate(change, slot, read.Get());
       }},
      {"insert",
       [&](NX_Status& change) { return db->RecordInsert(change, slot, record(8, 'i').Get()); }},
      {"remove",
       [&](NX_Status& change) {
         NX_Ptr<NX_DbRecordSlot> read = db->RecordReadAt(change, slot, slot->SlotCount() - 3);
         return read && db->RecordDelete(change, slot, read.Get());
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    FaultyFiles faults("t.mrx");
    NX_Status changing;
    ASSERT_TRUE(change(changing)) << changing.Description().c_str();
    slot = db->FindTableSlot(7, nullptr);
    // The header and the free list are written whole; they are small.
    EXPECT_LT(faults.BytesWritten("t.mrx"), 1024u);
    EXPECT_LT(faults.BytesWritten("t.mrx-journal"), 1024u);
  }
  db = nullptr;

  MrxFile file;
  std::string error;
  ASSERT_TRUE(ReadMrx(Host("t.mrx"), file, error)) << error;
  for (const std::string& problem : CheckMrxLayout(file)) ADD_FAILURE() << problem;
  const MrxTable* read = file.Table("T");
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->records.size(), static_cast<size_t>(kRecords));
  EXPECT_EQ(read->records[kRecords / 2].slot.id, moved);
  EXPECT_EQ(read->records[kRecords / 2].data, std::vector<uint8_t>(100, 'm'));
  EXPECT_EQ(read->records.back().data, std::vector<uint8_t>(8, 'i'));
}

// The old bytes of the entries a change of an index row moves go to the journal from the row's
// own entries, nothing read back from the file, after one step of any kind or a few; after more
// steps than the row keeps, as a use takes, they are read back. Either way the journal holds
// what the file held: a change that fails at any one of its writes, outside a use or at the end
// of one, leaves the file byte for byte as it was, and one that does not fail writes the row.
TEST_F(DbJournalTest, AnIndexRowTellsTheOldBytesOfWhatItMoves) {
  // A row of 70,000 entries of 20 bits (more than one journal record, and written in several
  // pieces), with room for more.
  constexpr uint32_t kEntries = 70000;
  std::vector<uint8_t> row(12 + 4 * size_t{kEntries + 100}, 0);
  PutU32LE(row.data(), 9);
  PutU32LE(row.data() + 4, kEntries + 100);
  PutU32LE(row.data() + 8, kEntries);
  std::mt19937 random(3);
  for (uint32_t i = 0; i < kEntries; ++i) PutU32LE(row.data() + 12 + 4 * i, random() % 1000000);
  const auto move = [](NX_DbIndexEntries& entries, int32_t from, int32_t to) {
    const uint32_t moved = entries.At(from);
    entries.Erase(from);
    entries.Insert(to, moved);
  };
  struct Case {
    const char* what;
    std::function<void(NX_DbIndexEntries&)> steps;
    bool readBack;
  };
  const Case cases[] = {
      {"an entry moved towards the end", [&](NX_DbIndexEntries& e) { move(e, 100, 58000); }, false},
      {"an entry moved towards the start", [&](NX_DbIndexEntries& e) { move(e, 68000, 3); }, false},
      {"one put in", [](NX_DbIndexEntries& e) { e.Insert(35000, 7); }, false},
      {"one taken out", [](NX_DbIndexEntries& e) { e.Erase(35000); }, false},
      {"one set over", [](NX_DbIndexEntries& e) { e.Set(46000, 123); }, false},
      {"a delta added from a place on", [](NX_DbIndexEntries& e) { e.AddFrom(28000, 5); }, false},
      {"steps of every kind over each other's places",
       [&](NX_DbIndexEntries& e) {
         e.Insert(50, 1);
         e.AddFrom(40, 3);
         e.Erase(46000);
         e.Set(45, 9);
         move(e, 10, 68000);
         e.AddFrom(69000, static_cast<uint32_t>(-2));
         e.Erase(69999);
       },
       false},
      {"more steps than the row keeps",
       [&](NX_DbIndexEntries& e) {
         for (int32_t i = 0; i < 60; ++i) move(e, 400 * i, 400 * i + 200);
       },
       true},
  };
  for (const bool inUse : {false, true}) {
    for (const Case& c : cases) {
      for (int write = 0;; ++write) {  // 0: no write fails
        SCOPED_TRACE(std::string(c.what) + (inUse ? ", in a use" : "") + ", write " +
                     std::to_string(write));
        std::filesystem::remove(Host("t.mrx"));
        std::filesystem::remove(Host("t.mrx-journal"));
        std::string before;
        std::vector<uint8_t> changed;
        int32_t rowId = 0;
        bool done = false;
        {
          NX_Status status;
          NX_Ptr<NX_DbTableSlot> table;
          NX_Ptr<NX_DbFile> db = OpenWithTable(status, table);
          ASSERT_TRUE(db) << status.Description().c_str();
          NX_Ptr<NX_DbRecordSlot> slot(new NX_DbRecordSlot(NX_DB_NO_OFFSET));
          NX_Ptr<NX_DbIndexEntries> entries(
              new NX_DbIndexEntries({row.data(), static_cast<int32_t>(row.size()), true}));
          slot->SetContent(entries.Get());
          ASSERT_TRUE(db->RecordInsert(status, table.Get(), slot.Get()))
              << status.Description().c_str();
          rowId = slot->SlotId();
          c.steps(*entries);
          changed = slot->CopyData();
          before = TempFolder::ReadFile(Host("t.mrx"));
          FaultyFiles faults("t.mrx");
          faults.FailWrite(write);
          if (inUse) {
            NX_DbCacheUse use(2);
            done = db->RecordUpdate(status, table.Get(), slot.Get());
            done = use.End(status) && done;
          } else {
            done = db->RecordUpdate(status, table.Get(), slot.Get());
            if (write == 0) {
              EXPECT_EQ(faults.Reads() > 0, c.readBack);
            }
          }
          if (write == 0) {
            ASSERT_TRUE(done) << status.Description().c_str();
          }
        }
        EXPECT_TRUE(NoHotJournal(Host("t.mrx")));
        if (!done) {
          EXPECT_EQ(TempFolder::ReadFile(Host("t.mrx")), before);
          continue;
        }
        if (write > 0) break;  // the change needs fewer writes than that
        NX_Status status;
        NX_Ptr<NX_DbFile> db = OpenSharedDatabase(status, Path("t.mrx"), false);
        ASSERT_TRUE(db) << status.Description().c_str();
        NX_Ptr<NX_DbRecordSlot> read = db->RecordRead(status, db->FindTableSlot(7, nullptr), rowId);
        ASSERT_TRUE(read) << status.Description().c_str();
        EXPECT_TRUE(read->CopyData() == changed);
      }
    }
  }
}

TEST_F(DbJournalTest, TheFlushesAreOnUnlessTheRegistrySaysZero) {
  TempFolder work;
  plat::SetWorkFolder(work.Path());
  const NX_Registry product("HKEY_LOCAL_MACHINE\\SOFTWARE\\Marlix\\Tovalo");
  NX_Status status;
  EXPECT_TRUE(NX_DbFile::ReadFlushToDisk());
  for (const auto& [value, flush] : {std::pair{"0", false}, {"1", true}, {"no", true}}) {
    ASSERT_TRUE(product.SetString(status, "DbFlushToDisk", value));
    EXPECT_EQ(NX_DbFile::ReadFlushToDisk(), flush) << value;
  }
  plat::SetWorkFolder("");
}

// A record added outside a use at the end of every index's order writes, and journals, only
// the ends of the index rows (and of the offset collection), not the rows of all the records.
TEST_F(DbContactFixture, AnInsertAtTheEndOfEveryOrderWritesOnlyTheEndsOfTheIndexRows) {
  NX_Ptr<NX_DbTable> table = OpenTable();
  constexpr int32_t kContacts = 3000;
  {
    NX_DbCacheUse use(2);
    for (int32_t recId = 1; recId <= kContacts; ++recId) {
      char name[32];
      std::snprintf(name, sizeof name, "Contact %05d", static_cast<int>(recId));
      Add(*table, recId, name, recId);
    }
  }
  // Rows that have room left for the last insert, so none moves.
  Add(*table, kContacts + 1, "Contact 99990", kContacts + 1);
  FaultyFiles faults("contacts.mrx");
  Add(*table, kContacts + 2, "Contact 99991", kContacts + 2);
  // Each row of the indexes holds 4 bytes for each record at least.
  EXPECT_LT(faults.BytesWritten("contacts.mrx"), 4000u);
  EXPECT_LT(faults.BytesWritten("contacts.mrx-journal"), 4000u);
  Release(table);
  std::string report;
  EXPECT_EQ(CheckDatabaseFile(m_folder, m_rows.Schema(), m_path, &report), 0) << report;
  auto set = OpenSet(contact::kName);
  NX_Status status;
  set->MoveLast(status);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_EQ(set->FieldById(contact::kRecId)->GetI32(), kContacts + 2);
}

// A change of a key outside a use writes the record and then the index rows that move it, each
// kept in the journal on its own: the journal reaches the disk once for all of them, before the
// file is first written over. When that flush fails, the table's operation fails with it and
// leaves the file and the records as they were.
TEST_F(DbContactFixture, AKeyChangeOutsideAUseFlushesItsJournalOnceAndReportsAFailedFlush) {
  NX_Ptr<NX_DbTable> table = OpenTable();
  constexpr int32_t kContacts = 2000;
  int32_t slotId = 0;
  {
    NX_DbCacheUse use(2);
    for (int32_t recId = 1; recId <= kContacts; ++recId) {
      char name[32];
      std::snprintf(name, sizeof name, "Contact %05d", static_cast<int>(recId));
      const int32_t added = Add(*table, recId, name, recId % 7);
      if (recId == kContacts / 2) slotId = added;
    }
  }
  NX_DbFile::SetFlushToDisk(true);
  const std::string host = m_folder.HostPath("contacts.mrx");
  auto rename = [&](const char* name, NX_Status& status) {
    NX_Record record(table.Get());
    EXPECT_TRUE(table->Read(status, slotId, record)) << status.Description().c_str();
    record.FieldById(contact::kName, true)->SetString(name);
    return table->Update(status, record);
  };
  {
    FaultyFiles faults("contacts.mrx");
    faults.Record(true);
    NX_Status status;
    // From the middle of the name order to its start: the row's entries in between move.
    ASSERT_TRUE(rename("AAA first", status)) << status.Description().c_str();
    const std::vector<std::string> events = faults.Events();
    // Once for its records, once for its zeroed header.
    EXPECT_EQ(std::count(events.begin(), events.end(), "sync contacts.mrx-journal"), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "sync contacts.mrx"), 1);
    EXPECT_GT(faults.BytesWritten("contacts.mrx"), 4000u);
  }
  const std::string before = TempFolder::ReadFile(host);
  {
    FaultyFiles faults("contacts.mrx");
    faults.FailSyncs(true);
    NX_Status status;
    EXPECT_FALSE(rename("ZZZ last", status));
    EXPECT_NE(std::string(status.Description().c_str()).find("I/O device error"),
              std::string::npos)
        << status.Description().c_str();
  }
  NX_DbFile::SetFlushToDisk(false);
  EXPECT_EQ(TempFolder::ReadFile(host), before);
  EXPECT_TRUE(NoHotJournal(host));
  Release(table);
  std::string report;
  EXPECT_EQ(CheckDatabaseFile(m_folder, m_rows.Schema(), m_path, &report), 0) << report;
  auto set = OpenSet(contact::kName);
  NX_Status status;
  set->MoveFirst(status);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_EQ(set->FieldById(contact::kRecId)->GetI32(), kContacts / 2);
  set->MoveLast(status);
  EXPECT_EQ(set->FieldById(contact::kRecId)->GetI32(), kContacts);
}

// A table slot read without its version text stores it when next written; when that makes it
// move, the master collection follows it, whatever the cache use.
TEST_F(DbContactFixture, ATableSlotWithoutItsVersionThatMovesStaysFoundAfterThirtyInserts) {
  {
    NX_Ptr<NX_DbTable> table = OpenTable();
    NX_Status status;
    NX_Record gone(table.Get());
    ASSERT_TRUE(table->Read(status, Add(*table, 1, "Gone"), gone));
    ASSERT_TRUE(table->Remove(status, gone));  // the file gets a free list
    Release(table);
  }
  const std::string host = m_folder.HostPath("contacts.mrx");
  ASSERT_EQ(MakeLegacyMrx(host), "");
  {
    NX_Ptr<NX_DbTable> table = OpenTable();
    for (int32_t recId = 1; recId <= 30; ++recId) {
      Add(*table, recId, ("Contact " + std::to_string(recId)).c_str(), recId % 4);
    }
    Release(table);
  }
  MrxFile file;
  std::string error;
  ASSERT_TRUE(ReadMrx(host, file, error)) << error;
  for (const std::string& problem : CheckMrxLayout(file)) ADD_FAILURE() << problem;
  const MrxTable* contacts = file.Table("Contact");
  ASSERT_NE(contacts, nullptr);
  EXPECT_TRUE(contacts->hasVersion);
  EXPECT_EQ(contacts->records.size(), size_t(contact::kRowCount) + 30);

  std::string report;
  EXPECT_EQ(CheckDatabaseFile(m_folder, m_rows.Schema(), m_path, &report), 0) << report;
  auto set = OpenSet(contact::kRecId);
  NX_Status status;
  for (int32_t recId = 1; recId <= 30; ++recId) EXPECT_TRUE(set->FindRecId(status, recId));
}

// The ranges a journal kept against a map of the bytes: many scattered ranges, so that they
// join the sorted run several times, with neighbours that touch across the run and the tree.
TEST(DbKeptRangesTest, FollowAMapOfTheKeptBytes) {
  constexpr uint32_t kLength = 200000;
  std::vector<bool> kept(kLength, false);
  NX_DbKeptRanges ranges;
  std::mt19937 random(3);
  int32_t added = 0;
  auto endAt = [&](uint32_t at) {
    uint32_t end = at;
    while (end < kLength && kept[end]) ++end;
    return end;
  };
  auto nextStart = [&](uint32_t at) {
    // The start of a range after the offset: a kept byte after one that is not (or after at).
    for (uint32_t i = at + 1; i < kLength; ++i) {
      if (kept[i] && !kept[i - 1]) return i;
    }
    return UINT32_MAX;
  };
  for (int32_t step = 0; step < 12000; ++step) {
    // Ranges of 1 to 8 bytes in the free gap at a random place, as Keep adds them.
    const uint32_t at = random() % kLength;
    if (kept[at]) continue;
    const uint32_t stop =
        std::min({at + 1 + static_cast<uint32_t>(random() % 8), kLength, ranges.NextStart(at)});
    ranges.Add(at, stop);
    ++added;
    for (uint32_t i = at; i < stop; ++i) kept[i] = true;
    if (step % 1000 == 0 || step > 11950) {
      for (int32_t probe = 0; probe < 300; ++probe) {
        const uint32_t offset = random() % kLength;
        const uint32_t end = endAt(offset);
        // Neighbours may stand apart: the end is reached through them.
        uint32_t walked = offset;
        while (ranges.EndAt(walked) > walked) walked = ranges.EndAt(walked);
        ASSERT_EQ(walked, end) << "step " << step << " offset " << offset;
        if (!kept[offset]) {
          ASSERT_EQ(ranges.EndAt(offset), offset);
          ASSERT_EQ(ranges.NextStart(offset), nextStart(offset)) << "step " << step;
        }
      }
    }
  }
  // Ranges that touch were merged: at most those the tree still holds stand apart from their
  // neighbours.
  size_t runs = 0;
  for (uint32_t i = 0; i < kLength; ++i) runs += kept[i] && (i == 0 || !kept[i - 1]) ? 1 : 0;
  EXPECT_LT(ranges.Count(), static_cast<size_t>(added));
  EXPECT_LE(ranges.Count(), runs + 4096);
  ranges.Clear();
  EXPECT_EQ(ranges.Count(), 0u);
  EXPECT_EQ(ranges.EndAt(5), 5u);
  EXPECT_EQ(ranges.NextStart(0), UINT32_MAX);
}

}  // namespace
