// NX_DbJournal: the rollback journal of one database file, "<file>-journal" beside it. Made by
// the first change of an open database, it stays between changes and goes when the database
// closes.
//
// Before a byte range that the file held when the change began is first written over, the
// journal keeps the range's old bytes; the file's old length is kept once, in the journal's
// header. Rolling back writes the kept bytes back, cuts the file to its old length and removes
// the journal, which puts the file back exactly as it was. The database (NX_DbFile) decides when
// a change begins and ends and writes each record before the range it keeps is touched.
//
// Layout, every number a little-endian u32:
//   header  "MRXJ", format 2, salt, old length, CRC-32 of the 16 bytes before it
//   record  offset, length, the length old bytes, checksum of the salt, offset, length and bytes
// A record's checksum is CRC-32C (format 2; the processor computes it at the speed of a copy);
// a journal of format 1, as earlier builds wrote, checks its records with CRC-32 and still rolls
// back. Reading stops at the first record that is cut short or fails its checksum: it was being
// written, so its range was not yet touched. A journal whose header fails is discarded whole:
// the file was not touched at all.
//
// A change that ends makes the journal inert: its header is overwritten with zeros (and flushed
// to the disk after the file), which is the change's commit. An inert journal rolls nothing
// back. The next change writes its header and records over it from the start, so records of
// earlier changes may follow the present change's last one. The first change of an open database
// makes the journal anew with a salt drawn at random; each later one takes the salt after the
// last one's, so no earlier record in the journal has the present salt. A record's checksum
// covers the salt, so such a record fails its checksum (one whose bytes stand where it was
// written always fails: a CRC finds every difference confined to 32 bits in a row, as two salts
// are) and ends the reading there.
//
// An NX_DbJournal belongs to its database and is used under the database's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"

// Byte ranges [start, end) of a file that overlap none another: the ranges a journal kept. Most
// stand in a sorted run, 8 bytes a range; those added since the run was last rebuilt stand in a
// small tree beside it, so a change that keeps many scattered ranges takes little memory and
// each addition stays quick. Neighbouring ranges are merged as they are added and when the run
// is rebuilt.
class NX_DbKeptRanges {
 public:
  // The end of the range that holds the offset; the offset itself when none does.
  uint32_t EndAt(uint32_t offset) const;
  // The start of the first range that starts after the offset; UINT32_MAX when none does.
  uint32_t NextStart(uint32_t offset) const;
  // Adds a range that overlaps none of the ranges.
  void Add(uint32_t start, uint32_t end);
  void Clear();
  // Ranges (neighbours not yet merged count apart).
  size_t Count() const { return m_run.size() + m_recent.size(); }

 private:
  // Ranges the tree holds at most before they join the run.
  static constexpr size_t kRecentMost = 4096;

  std::vector<std::pair<uint32_t, uint32_t>> m_run;
  std::map<uint32_t, uint32_t> m_recent;
};

class NX_DbJournal {
 public:
  // The most old bytes one record holds; a longer range takes several records.
  static constexpr uint32_t kMaxRecordBytes = 1u << 20;
  // The most old bytes Keep puts in one record: a record is built whole in memory, and a large
  // slot kept in smaller records adds less to the memory of the change that writes it.
  static constexpr uint32_t kKeepRecordBytes = 256 * 1024;
  // A journal that grew past this in a change is cut back to its header when the change ends.
  static constexpr uint32_t kKeptMost = 8u << 20;

  // What Recover found: no journal; one rolled back; one whose header was incomplete, removed;
  // an inert one (left by a change that ended), removed where asked.
  enum class Recovery { kNone, kRolledBack, kDiscarded, kInert };
  // What a journal's header says.
  enum class State { kAbsent, kInert, kIncomplete, kHot };

  NX_DbJournal() = default;
  NX_DbJournal(const NX_DbJournal&) = delete;
  NX_DbJournal& operator=(const NX_DbJournal&) = delete;

  // The journal's path: the database's path with "-journal" added.
  static NX_Path PathOf(const NX_Path& database);
  void SetDatabasePath(const NX_Path& database) {
    m_database = database;
    m_path = PathOf(database);
  }
  const NX_Path& Path() const { return m_path; }
  // Whether a change is in flight (the journal is open for it).
  bool IsOpen() const { return m_file.IsOpen(); }
  // The length the file had when the journal began.
  uint32_t OldLength() const { return m_oldLength; }
  // Whether this database made or used the journal since it opened.
  bool Used() const { return m_used; }
  // Whether records were written since the journal was last flushed to the disk.
  bool Unsynced() const { return m_unsynced; }

  // Begins a change of a file of the given length: opens the journal (made when missing) and
  // writes its header.
  bool Begin(NX_Status& status, uint32_t oldLength);
  // Writes the old bytes of a part of a range being kept when the caller holds them (the
  // database's own copy of what it last wrote there); false when it does not.
  using OldBytes = std::function<bool(uint32_t offset, uint8_t* bytes, uint32_t length)>;
  // Keeps the old bytes of a range the file is about to be written over at: the parts inside
  // the old length not kept yet are taken from old, or else read from the file, and written
  // to the journal (handed to the system, a write call a record; Sync puts them on the disk).
  bool Keep(NX_Status& status, NX_File& file, uint32_t offset, uint32_t length,
            const OldBytes& old = nullptr);
  // Whether the old bytes of a range are kept already (or need none: it lies behind the old
  // length).
  bool Covers(uint32_t offset, uint32_t length) const;
  // Flushes the journal to the disk (its folder as well while its name may not be there yet).
  bool Sync(NX_Status& status);
  // The change is complete: makes the journal inert and closes it; with sync the inert header
  // is flushed to the disk (and the journal's name, if no flush took it there yet), as the
  // change is committed only then. When that fails the journal stays open with its header
  // written again, for the next change to go on in.
  bool End(NX_Status& status, bool sync);
  // Puts the file back as it was when the journal began and removes the journal; with sync the
  // restored file is flushed to the disk before the journal goes.
  bool RollBack(NX_Status& status, NX_File& file, bool sync);
  // Closes the journal and leaves it on the disk, for the next opening of the file to roll
  // back.
  void Abandon();
  // The database closes: the journal this database made or used goes, when it is inert (a
  // journal with a change of another program in it stays).
  void Retire();

  // What the header of the journal at the path says.
  static State StateOf(const NX_Path& journal);
  // A journal left on the disk by a change that never ended: rolled back onto the file (open
  // for reading and writing) or, with an incomplete header, discarded; then removed. An inert
  // journal is left alone, or removed with removeInert. A journal that cannot belong to the
  // file (its old length longer than the file, a whole record past the old length) is
  // damaged: the status names it, and neither file is changed.
  static bool Recover(NX_Status& status, const NX_Path& journal, NX_File& file, bool sync,
                      Recovery& done, bool removeInert = true);

 private:
  // Writes the header of the change in flight at the journal's start.
  bool WriteHeader(NX_Status& status);
  // Writes one record of old bytes.
  bool Append(NX_Status& status, uint32_t offset, const uint8_t* bytes, uint32_t length);
  void Forget();
  // Applies the journal read from the start to the file; false with the status failed when
  // the file cannot be written, complete false when the header does not hold.
  static bool Apply(NX_Status& status, NX_File& journal, NX_File& file, bool sync, bool& complete);
  static bool Remove(NX_Status& status, NX_File& journal);
  static State StateOf(NX_File& journal);
  bool SyncFolder(NX_Status& status) const;
  // The next record of a journal: kEnd where it ends or was cut short (a short read, a length
  // no record has, a checksum that fails), kBeyond for a whole record past the old length.
  enum class RecordRead { kRecord, kEnd, kBeyond };
  static RecordRead ReadRecord(NX_File& journal, uint32_t format, uint32_t salt,
                               uint32_t oldLength, std::vector<uint8_t>& record);
  // Reads the records after the header to their end and fails the status when the journal
  // cannot belong to the file; else leaves the journal at its first record.
  static bool CheckRecords(NX_Status& status, NX_File& journal, NX_File& file, uint32_t format,
                           uint32_t salt, uint32_t oldLength);
  static bool FailDamaged(NX_Status& status, const NX_File& journal, const NX_File& file,
                          const char* what);

  NX_Path m_path;
  // The database's path: its folder is the journal's, and the file is there to be found by its
  // name, where the journal may not be (after its removal), which would take a look through the
  // folder for the name in another case.
  NX_Path m_database;
  NX_File m_file;
  uint32_t m_salt = 0;
  uint32_t m_oldLength = 0;
  // Where the next record goes: records are written at their place, not through the stream.
  uint32_t m_end = 0;
  bool m_unsynced = false;
  // Whether the journal's name is on the disk: a journal found made was put there by the change
  // that made it inert (or made it); one made here is not until its folder is flushed.
  bool m_nameSynced = false;
  // Whether this database made or used the journal (it removes it when it closes).
  bool m_used = false;
  // Ranges of the old length already kept.
  NX_DbKeptRanges m_kept;
  NX_Buffer m_record;
};

// CRC-32 (the reflected polynomial 0xEDB88320), continued from crc.
uint32_t NX_Crc32(const void* data, size_t length, uint32_t crc = 0);
// CRC-32C (the reflected polynomial 0x82F63B78), continued from crc: the processor's instruction
// where it has one, else a table.
uint32_t NX_Crc32c(const void* data, size_t length, uint32_t crc = 0);
