// The store on disk: the bytes of a PDB file the stand-in writes, read back by the independent
// reader, and a HotSync killed after every answered call.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/palm/palm_journal.h"
#include "platform/palm/tests/PalmTestSupport.h"
#include "tools/palmstore/PalmStoreReader.h"

namespace {

using namespace palmtest;

// Checks what the store leaves on disk in three ways: a small database against its expected bytes,
// a folder after a killed HotSync against one that ended normally, and the answer to damaged
// files. Script supplies one fixed sequence of calls, which a child process runs up to its death
// and the parent repeats in full order as the reference. Folder and ExpectSame then compare the
// two results through the palmstore reader rather than through the Sync calls.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  // The loop has no step of its own: a blank advances by one and a pair by two, so fields can be
  // grouped freely as long as the two digits of a byte touch. A lone last digit is dropped.
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ' || hex[i] == '\n') {
      ++i;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  const std::string text = tovalo::testing::TempFolder::ReadFile(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(PalmStorePersistence, ASmallDatabaseHasTheseBytes) {
  HotSyncScope sync;
  uint8_t handle = 0;
  ASSERT_EQ(Create("MRX_Control", &handle), SYNC_OK);
  // Two index records (a 32-bit index's rows, capacity 1), one data record (RecId 7).
  Append(handle, FromHex("00000065 00000001 00000001 00000003"));
  Append(handle, FromHex("00000065 00000001 00000001 00000007"));
  Append(handle, FromHex("00000007"));
  const std::vector<uint8_t> info = FromHex("00000002 00000001 00000002");
  // The fourth change after three appends, which is why the expected modification number is 4. The
  // seed is also 4, because ids 1 to 3 are used.
  ASSERT_EQ(SyncWriteDBAppInfoBlock(handle, info.data(), 12), SYNC_OK);
  // Ends with the database still open, so it is the end that folds the records into the file read
  // below.
  ASSERT_EQ(plat::PalmEndHotSync(), SYNC_OK);
  // The offsets follow from the sizes: a 78-byte header and three 8-byte entries make 102, and two
  // pad bytes bring the application info to 104 (0x68). Its 12 bytes put the first record at 116
  // (0x74), and the 16-byte records put the next two at 132 (0x84) and 148 (0x94).
  const std::vector<uint8_t> golden = FromHex(
      // name
      "4D52585F436F6E74726F6C"
      "000000000000000000000000000000000000000000"
      // attributes, version, created, modified, backup, modification number
      "0000 0000 E179A180 E179A180 00000000 00000004"
      // application info at 104, sort info, type, creator 'Zrv4', seed, next list, 3 records
      "00000068 00000000 00000000 5A727634 00000004 00000000 0003"
      // entries: offset, attributes, id
      "00000074 00 000001  00000084 00 000002  00000094 00 000003"
      // pad, application info, records
      "0000  00000002 00000001 00000002"
      "00000065 00000001 00000001 00000003  00000065 00000001 00000001 00000007  00000007");
  const std::string file = sync.Folder() + "/MRX_Control.pdb";
  EXPECT_EQ(ReadBytes(file), golden);
  palmstore::Database db;
  std::string error;
  ASSERT_TRUE(palmstore::ReadDatabaseFile(file, &db, &error)) << error;
  EXPECT_EQ(db.name, "MRX_Control");
  EXPECT_EQ(db.creator, palmstore::kConduitCreator);
  EXPECT_EQ(palmstore::IndexRecordCount(db), 2);
  ASSERT_EQ(db.records.size(), 3u);
  EXPECT_EQ(db.records[2].id, 3u);
  const std::vector<std::string> problems = palmstore::CheckFolder(sync.Folder());
  // The message is evaluated only on failure, that is when the list has a first element.
  EXPECT_TRUE(problems.empty()) << problems[0];
  // A file built by hand from these bytes is what the stand-in opens.
  ASSERT_EQ(plat::PalmBeginHotSync(sync.Root(), "Ann"), SYNC_OK);
  ASSERT_EQ(SyncOpenDB("MRX_Control", 0, &handle, 0xd0), SYNC_OK);
  EXPECT_EQ(Ids(handle), (std::vector<uint32_t>{1, 2, 3}));
}

// A creator whose databases keep no conduit layout.
constexpr uint32_t kTestCreator = 0x54657374;

// The calls of a HotSync, each answering SYNC_OK.
std::vector<std::function<int32_t()>> Script(uint8_t* handle) {
  auto append = [handle](std::initializer_list<int> bytes, uint8_t attributes = 0) {
    return [handle, bytes, attributes] {
      uint32_t id = 0;
      return Write(*handle, &id, Bytes(bytes), attributes);
    };
  };
  // The steps share the handle through the pointer, so each works on the database that the last
  // create or open step stored there. They build on one another and must run in order from the
  // first. The last ones leave MRX_K2 open, so the longest run dies with a database open.
  return {
      [handle] { return Create("MRX_K", handle, kTestCreator); },
      append({1, 1}),
      append({2}, 0x40),
      [handle] {
        const std::vector<uint8_t> info = Bytes({0, 0, 0, 0});
        return SyncWriteDBAppInfoBlock(*handle, info.data(), 4);
      },
      [handle] {
        // A nonzero id rewrites the record in place; here it grows from two bytes to three.
        uint32_t id = 1;
        return Write(*handle, &id, Bytes({9, 9, 9}), 0x40);
      },
      [handle] {
        SyncRecordBlock block{*handle, 2, 0, 0, nullptr, 0, 0};
        return SyncDeleteRec(&block);
      },
      [handle] { return SyncCloseDB(*handle); },
      [handle] { return SyncOpenDB("MRX_K", 0, handle, 0xd0); },
      append({3}),
      append({4, 4, 4, 4}),
      [handle] { return SyncCloseDB(*handle); },
      [] {
        // Moves the record at index 2 to index 0. MRX_K then holds three records, so {4, 4, 4, 4}
        // comes first. The close in the step before is what tells the handler which database is
        // meant.
        const std::vector<uint8_t> move = Bytes({2, 0, 0, 0, 0, 0, 0, 0});
        SyncRemoteBlock call{kCreator, 0, 4444, move.data(), 8, nullptr, 0, 0};
        return SyncCallRemoteModule(&call);
      },
      [handle] { return Create("MRX_K2", handle, kTestCreator); },
      append({5}),
      [] { return SyncDeleteDB("MRX_K", 0); },
      append({6}),
  };
}

std::vector<palmstore::Database> Folder(const std::string& folder) {
  std::vector<std::string> problems;
  std::vector<palmstore::Database> dbs = palmstore::ReadFolder(folder, &problems);
  EXPECT_TRUE(problems.empty()) << problems[0];
  return dbs;
}

// Compares names, application info and records in order. Dates are left out because PalmResetAll
// puts both runs on the real clock, where they may fall in different seconds.
void ExpectSame(const std::vector<palmstore::Database>& a,
                const std::vector<palmstore::Database>& b, size_t calls) {
  ASSERT_EQ(a.size(), b.size()) << "after " << calls << " calls";
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].name, b[i].name);
    EXPECT_EQ(a[i].appInfo, b[i].appInfo) << a[i].name << " after " << calls << " calls";
    // A failed ASSERT leaves this function, so the loop below cannot index past the shorter list.
    ASSERT_EQ(a[i].records.size(), b[i].records.size()) << a[i].name << " after " << calls;
    for (size_t r = 0; r < a[i].records.size(); ++r) {
      EXPECT_EQ(a[i].records[r].id, b[i].records[r].id);
      EXPECT_EQ(a[i].records[r].attributes, b[i].records[r].attributes);
      EXPECT_EQ(a[i].records[r].data, b[i].records[r].data);
    }
  }
}

TEST(PalmStorePersistence, AKilledHotSyncKeepsEveryAnsweredChange) {
  uint8_t handle = 0;
  // Building the script makes no Sync call, so it can be asked for its length outside a HotSync.
  const size_t calls = Script(&handle).size();
  // Each round starts in new folders and repeats the first n calls, so every step is once the last
  // one before the kill.
  for (size_t n = 1; n <= calls; ++n) {
    tovalo::testing::TempFolder killed;
    tovalo::testing::TempFolder reference;
    // The child works on its own copy of the process state, so the parent sees the killed HotSync
    // only through the files it left.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      plat::PalmResetAll();
      // _exit skips the exit handlers that the child inherited from the test program. The codes
      // tell the failures apart: 3 for the begin, 4 for a call, 5 for a kill that did not take
      // effect.
      if (plat::PalmBeginHotSync(killed.Path(), "Ann") != SYNC_OK) _exit(3);
      std::vector<std::function<int32_t()>> script = Script(&handle);
      for (size_t i = 0; i < n; ++i) {
        if (script[i]() != SYNC_OK) _exit(4);
      }
      // SIGKILL cannot be caught, so no end, fold or destructor runs, and bytes still in the
      // process's own buffers are lost.
      kill(getpid(), SIGKILL);
      _exit(5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended with " << WEXITSTATUS(status);
    // The reference: the same calls in a HotSync that ends.
    plat::PalmResetAll();
    ASSERT_EQ(plat::PalmBeginHotSync(reference.Path(), "Ann"), SYNC_OK);
    std::vector<std::function<int32_t()>> script = Script(&handle);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(script[i](), SYNC_OK) << i;
    ASSERT_EQ(plat::PalmEndHotSync(), SYNC_OK);
    // The killed store, opened again (which folds what it finds).
    ASSERT_EQ(plat::PalmBeginHotSync(killed.Path(), "Ann"), SYNC_OK);
    ASSERT_EQ(plat::PalmEndHotSync(), SYNC_OK);
    const std::string folder = plat::PalmUserFolder(killed.Path(), "Ann");
    ExpectSame(Folder(folder), Folder(plat::PalmUserFolder(reference.Path(), "Ann")), n);
    const std::vector<std::string> problems = palmstore::CheckFolder(folder);
    EXPECT_TRUE(problems.empty()) << "after " << n << " calls: " << problems[0];
  }
}

TEST(PalmStorePersistence, ADamagedFileIsRefusedWithItsOwnResultAndALogLine) {
  // damage edits the file's bytes in memory; a journal it fills is written beside the file, and
  // one left empty is not written.
  struct Case {
    const char* what;
    std::function<void(std::string& pdb, std::string& journal)> damage;
  };
  // The two entries fill bytes 78 to 93, so a cut at 90 falls inside the second. Byte 78 is the
  // top byte of the first record's offset, and 7F there points some two billion bytes in.
  const Case cases[] = {
      {"cut inside the record list", [](std::string& pdb, std::string&) { pdb.resize(90); }},
      {"a record offset past the end", [](std::string& pdb, std::string&) { pdb[78] = '\x7F'; }},
      {"a checked journal entry that moves a missing record",
       [](std::string& pdb, std::string& journal) {
         plat::palm::PdbChange move;
         move.op = plat::palm::PdbChange::kMove;
         move.index = 9;
         // The modification number lies big-endian in bytes 48 to 51. The journal is given the
         // same base so that it belongs to this file; its entry is well formed, but index 9 does
         // not exist among two records.
         const uint32_t base = (uint8_t(pdb[48]) << 24) | (uint8_t(pdb[49]) << 16) |
                               (uint8_t(pdb[50]) << 8) | uint8_t(pdb[51]);
         const std::vector<uint8_t> header = plat::palm::EncodeJournalHeader(base);
         const std::vector<uint8_t> entry = plat::palm::EncodeJournalEntry(move);
         journal.assign(header.begin(), header.end());
         journal.append(entry.begin(), entry.end());
       }},
  };
  for (const Case& c : cases) {
    HotSyncScope sync;
    uint8_t handle = 0;
    ASSERT_EQ(Create("MRX_D", &handle), SYNC_OK);
    Append(handle, Bytes({1, 2, 3}));
    Append(handle, Bytes({4}));
    ASSERT_EQ(plat::PalmEndHotSync(), SYNC_OK);
    const std::string file = sync.Folder() + "/MRX_D.pdb";
    std::string pdb = tovalo::testing::TempFolder::ReadFile(file);
    std::string journal;
    c.damage(pdb, journal);
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the next HotSync opens it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << pdb;
    if (!journal.empty()) std::ofstream(file + ".jrn", std::ios::binary) << journal;
    // The begin has to succeed despite the damage; the refusal is expected from the open of that
    // one database.
    ASSERT_EQ(plat::PalmBeginHotSync(sync.Root(), "Ann"), SYNC_OK) << c.what;
    EXPECT_EQ(SyncOpenDB("MRX_D", 0, &handle, 0xd0), PALM_ERR_DAMAGED) << c.what;
    const std::string log = tovalo::testing::TempFolder::ReadFile(sync.Folder() + "/HotSync.log");
    EXPECT_NE(log.find("Refused the damaged file '" + file), std::string::npos) << c.what << log;
    // Other databases of the user stay usable.
    EXPECT_EQ(Create("MRX_Other", &handle), SYNC_OK);
  }
}

}  // namespace
