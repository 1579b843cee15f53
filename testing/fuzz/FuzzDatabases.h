// The databases of a fuzz target's fixture: made once with every table of their schema, so
// that an input's copy opens and checks without creating tables (which takes most of the time
// of a small input), and without flushes to the disk (an input's files need not outlive a
// power loss).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "NX_Common_V1/NX_DbCheck.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Schema.h"
#include "platform/os/plat_path.h"
#include "testing/sync/TfrFileTesting.h"

// The harness's own walks over an input's files (comparing every byte with the template's,
// placing every slot) are not the code under test: left out of the coverage instrumentation,
// they neither pay for a comparison trace on each byte nor count as features of an input.
#if defined(__clang__)
#define TOVALO_FUZZ_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define TOVALO_FUZZ_UNTRACED
#endif

namespace tovalo::testing {

// A check that only counts.
class CountingCheck : public NX_DbCheck {};

// Checks the database at the path against the schema; aborts on a failure or an error found.
inline void RequireWholeDatabase(const NX_Path& path, NX_Schema& schema) {
  CountingCheck check;
  NX_Status status;
  NX_DbDbTableCreate reference(path, false);
  if (!check.CheckDatabase(status, schema, reference) || status.Failed() ||
      check.ErrorCount() != 0) {
    std::abort();
  }
}

// Gives a fixture's database every table of the schema (the check creates those it lacks),
// and turns the flushes off.
inline void PrepareFixtureDatabase(const NX_Path& path, NX_Schema& schema) {
  NX_DbFile::SetFlushToDisk(false);
  RequireWholeDatabase(path, schema);
}

// A fixture's database, prepared and found whole once, whose bytes each input starts from. An
// input's check then walks only the tables the input can have changed: those that own a byte
// of the file that differs from the template's. Every byte of the file belongs to the slot
// that starts at or before it (a table's own slot, its offset collection, its records and
// index rows; or the header, the table list, the free list and the free spaces, which belong
// to no table); a table none of whose bytes differ is the template's table, found whole.
class TemplateDatabase {
 public:
  TemplateDatabase(const NX_Path& path, NX_Schema& schema) : m_schema(schema) {
    PrepareFixtureDatabase(path, schema);
    if (plat::NativePath(path.CStr(), kNX_PathSpace, m_path) != 0) std::abort();
    m_bytes = FileBytes(m_path);
    m_changed.reserve(kTablesReserved);
  }

  // The template's file, by the host's path.
  const std::string& Path() const { return m_path; }

  // Puts the template's bytes at the host path, in place of what is there (no database may be
  // open on it): an input's database, written from memory rather than copied file to file.
  void Restore(const std::string& path) const {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    const bool written = std::fwrite(m_bytes.data(), 1, m_bytes.size(), file) == m_bytes.size();
    if (std::fclose(file) != 0 || !written) std::abort();
  }

  // The ids of the tables of an open database (with no change in flight) that own a byte
  // other than the template's; none when the file holds the template's bytes. The bytes past
  // the end of the shorter of the file and the template differ.
  std::set<int32_t> ChangedTables(NX_DbFile& db) const {
    FindChangedTables(db, ReadInto(db.NativePath(), m_now));
    return {m_changed.begin(), m_changed.end()};
  }

 private:
  // ChangedTables into m_changed (in order), the file's bytes read already.
  TOVALO_FUZZ_UNTRACED void FindChangedTables(NX_DbFile& db, const std::string& now) const {
    NX_DbHeaderSlot* header = db.Header();
    if (!header) std::abort();
    m_changed.clear();
    if (now == m_bytes) return;
    // Memory of an input's own, freed before it ends: libFuzzer runs an input again under the
    // leak check when it ends with more allocations than frees.
    const std::vector<Range> ranges = DifferingRanges(now);
    const auto mark = [this](int32_t tableId) TOVALO_FUZZ_UNTRACED {
      if (std::find(m_changed.begin(), m_changed.end(), tableId) == m_changed.end())
        m_changed.push_back(tableId);
    };

    // Each slot start against the differing ranges, in no order (a sort of every start cost
    // more than the rest): a start inside a range owns a differing byte; below a range, the
    // highest start at or before the range's first byte owns it (with the starts equal to
    // it), unless a start inside an earlier range lies between, which counts already.
    constexpr int32_t kNoTable = -1;
    std::vector<Nearest> nearests(ranges.size());
    auto add = [&](uint32_t offset, int32_t owner) TOVALO_FUZZ_UNTRACED {
      // The first range that ends after the start: a search of its own, as std::upper_bound
      // would be instrumented where it is made.
      const Range* const spans = ranges.data();
      size_t low = 0;
      size_t high = ranges.size();
      while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (offset < spans[middle].to) {
          high = middle;
        } else {
          low = middle + 1;
        }
      }
      if (low == ranges.size()) return;
      const Range& range = ranges[low];
      Nearest& nearest = nearests[low];
      if (range.from <= offset) {
        nearest.inside = true;
        // A start at the range's first byte owns it: the starts below own none of it.
        if (range.from == offset) nearest.ownsFirst = true;
        if (owner != kNoTable) mark(owner);
        return;
      }
      if (!nearest.found || offset > nearest.start) {
        nearest.found = true;
        nearest.start = offset;
        nearest.owners.clear();
      } else if (offset < nearest.start) {
        return;
      }
      if (owner != kNoTable) nearest.owners.push_back(owner);
    };
    add(0, kNoTable);
    auto addSlot = [&](const NX_DbSlot* slot, int32_t owner) TOVALO_FUZZ_UNTRACED {
      if (slot && slot->HasSpace()) add(slot->Offset(), owner);
    };
    addSlot(header->MasterColl(), kNoTable);
    addSlot(header->Freelist(), kNoTable);
    for (int32_t i = 0; i < header->Freelist()->Count(); ++i) {
      add(header->Freelist()->PairAt(i).offset, kNoTable);
    }
    for (const NX_Ptr<NX_DbTableSlot>& table : header->TableSlots()) {
      addSlot(table.Get(), table->TableId());
      addSlot(table->OffsetColl(), table->TableId());
      for (int32_t i = 0; i < table->SlotCount(); ++i) {
        add(table->OffsetColl()->PairAt(i).offset, table->TableId());
      }
    }
    for (size_t i = 0; i < ranges.size(); ++i) {
      const Nearest& nearest = nearests[i];
      if (nearest.ownsFirst || (ranges[i].past && !nearest.inside)) continue;
      for (int32_t owner : nearest.owners) mark(owner);
    }
    std::sort(m_changed.begin(), m_changed.end());
  }

 public:
  // Checks the tables of the database at the path that the input changed, and how the file
  // ends against its header; aborts on a failure or an error found. The database is open. A
  // file that holds the template's bytes is the template's, found whole: nothing is checked.
  void RequireWholeChanges(const NX_Path& path) const {
    if (CheckChanges(path) != 0) std::abort();
  }

  // What RequireWholeChanges finds: the errors the check reports, -1 when a read or an open
  // failed (the database is not open, a table cannot be opened).
  int32_t CheckChanges(const NX_Path& path) const {
    NX_Ptr<NX_DbFile> db = FindOpenDatabase(path);
    if (!db) return -1;
    // What Reset reads again of the directory, too.
    FindChangedTables(*db, ReadInto(db->NativePath(), m_now));
    m_clean = m_now == m_bytes;
    if (m_clean) return 0;
    m_changedKnown = true;
    CountingCheck check;
    NX_Status status;
    NX_DbDbTableCreate reference(path, false);
    {
      // The tables are read under a cache use, as the apply reads them: the file's blocks and
      // the records read stay in memory until the use ends, instead of each read going to
      // the file. Nothing is changed, so its end commits nothing.
      NX_DbCacheUse use(0);
      for (int32_t tableId : m_changed) {
        NX_SchemaTable* table = m_schema.FindTableById(tableId);
        if (!table) continue;  // a table of the file that the schema lacks is no one's to check
        reference.SetSchemaTable(table);
        if (!check.CheckTable(status, *table, reference)) return -1;
      }
      if (!use.End(status)) return -1;
    }
    check.CheckEndOfFile(status, path);
    return status.Failed() ? -1 : check.ErrorCount();
  }

  // The database at the host path, open on the template's bytes, for the next input. It stays
  // open from input to input (opening a database reads its file's directory and sets up its
  // journal, a good part of a small input's time): the first call restores and opens it; a
  // later one puts the template's bytes back only when the last input changed the file (as
  // the check since the last call found, else as the file shows), and then reads the directory
  // again, so that the database holds what a fresh open of the template's bytes holds: only
  // the tables the input changed are read, the others are the template's as held already
  // (NX_DbFile::LoadKeeping). A database the last input left closed (a failed change closes
  // it), or whose file the last input removed or put another file in place of, is opened
  // anew. No change may be in flight and no table open.
  NX_DbFile& Reset(const NX_Path& path) const {
    if (m_open && !SameFileAsOpened(m_open->NativePath())) m_open = nullptr;
    const bool clean = m_clean || (m_open && ReadInto(m_open->NativePath(), m_now) == m_bytes);
    const bool changedKnown = std::exchange(m_changedKnown, false);
    m_clean = false;
    if (m_open && m_open->IsOpen() && clean) return *m_open;
    NX_Status status;
    if (m_open && m_open->IsOpen()) {
      // Nothing is pending after the input; the commit empties the cache, whose slots hold
      // the input's bytes.
      if (!m_open->Commit(status, false)) std::abort();
      // The tables the input changed: those the check found, else those of the file read
      // above (the commit wrote nothing: nothing was pending).
      if (!changedKnown) FindChangedTables(*m_open, m_now);
      Restore(m_open->NativePath());
      // Read under a cache use, the directory's slots come with reads of the file's blocks
      // instead of a read each; the use's end drops the blocks.
      NX_DbCacheUse use(0);
      const auto unchanged = [this](int32_t tableId) {
        return !std::binary_search(m_changed.begin(), m_changed.end(), tableId);
      };
      if (!m_open->LoadKeeping(status, unchanged) || !use.End(status)) std::abort();
    } else {
      m_open = nullptr;  // the last reference: the database closes before its file is put back
      std::string native;
      if (plat::NativePath(path.CStr(), kNX_PathSpace, native) != 0) std::abort();
      Restore(native);
      m_open = OpenSharedDatabase(status, path, false);
      if (!m_open || !FileId(native, m_opened)) std::abort();
    }
    return *m_open;
  }

 private:
  // The file's bytes read into bytes, whose room serves every input: a fresh buffer the size of
  // the database for each input cost more than the rest of the check (the sanitizer's fresh
  // memory). Empty when the file cannot be read, so that every table counts as changed.
  TOVALO_FUZZ_UNTRACED static const std::string& ReadInto(const std::string& path,
                                                          std::string& bytes) {
    bytes.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    char chunk[64 * 1024];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    if (std::ferror(file)) bytes.clear();
    std::fclose(file);
    return bytes;
  }

  // Bytes [from, to) of the file that differ from the template's, in order. The bytes past
  // the end of the shorter of the two differ: a last range from there runs to the end of every
  // offset. When both are as long, a last range past their end stands for the slots that start
  // there (only those the directory puts there differ, and the slot that runs into them).
  struct Range {
    uint64_t from;
    uint64_t to;
    bool past = false;
  };
  TOVALO_FUZZ_UNTRACED std::vector<Range> DifferingRanges(const std::string& now) const {
    std::vector<Range> ranges;
    const size_t common = std::min(now.size(), m_bytes.size());
    // Compared a block at a time: most of the file is the template's.
    constexpr size_t kBlock = 256;
    for (size_t at = 0; at < common; at += kBlock) {
      const size_t end = std::min(at + kBlock, common);
      if (std::memcmp(now.data() + at, m_bytes.data() + at, end - at) == 0) continue;
      for (size_t i = at; i < end; ++i) {
        if (now[i] == m_bytes[i]) continue;
        if (!ranges.empty() && ranges.back().to == i) {
          ++ranges.back().to;
        } else {
          ranges.push_back({i, i + 1});
        }
      }
    }
    ranges.push_back({common, UINT64_MAX, now.size() == m_bytes.size()});
    return ranges;
  }

  // Which file is at the path (false when none is). The template's bytes are put back into the
  // same file, so a database kept open finds its file by the one it opened.
  struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
  };
  static bool FileId(const std::string& path, FileIdentity& id) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    id = {info.st_dev, info.st_ino};
    return true;
  }
  bool SameFileAsOpened(const std::string& path) const {
    FileIdentity now;
    return FileId(path, now) && now.device == m_opened.device && now.inode == m_opened.inode;
  }

  std::string m_path;
  NX_Schema& m_schema;
  std::string m_bytes;
  mutable std::string m_now;
  // For a differing range: the highest start below it and the owners of that start, whether a
  // start lies inside it, and whether one lies at its first byte.
  struct Nearest {
    bool found = false;
    bool inside = false;
    bool ownsFirst = false;
    uint32_t start = 0;
    std::vector<int32_t> owners;
  };
  // The database Reset keeps open, and whether the check since the last Reset found its file
  // holding the template's bytes.
  mutable NX_Ptr<NX_DbFile> m_open;
  mutable FileIdentity m_opened;
  mutable bool m_clean = false;
  // The tables the check since the last Reset found changed (when it found any), in order; its
  // room, taken once, serves every input (memory an input keeps makes libFuzzer run it again
  // under its leak check).
  static constexpr size_t kTablesReserved = 1024;
  mutable std::vector<int32_t> m_changed;
  mutable bool m_changedKnown = false;
};

}  // namespace tovalo::testing
