// NX_DbFile: one open database file (.mrx), with its header, its table directory and a cache of
// slots. NX_DbCacheUse: a scope during which changed slots stay in memory.
//
// Every table of one file shares one NX_DbFile; all open databases of the process stand in one
// list. Outside any cache use every change reaches the disk before the operation returns. While
// a use is open, changed slots stay cached and reach the disk when the last use ends, when a
// mode-1 use asks for a commit after each change (unless a mode-2 use is open), or when the
// cache outgrows its share of the database's memory budget. Beyond its count of 500 slots the
// cache drops unchanged slots only; changed ones wait apart for the commit. What a commit or an
// overflow writes is written in order of offset, slots near each other in one write.
//
// Everything read from the file is checked before it is used: slot magics and lengths against
// the bytes read, counts and texts against the slot's length, offsets against the end of the
// file. A damaged slot fails the status with a text naming the offset and the file, and leaves
// the database as it was.
//
// Durability: a change reaches the file whole or not at all, also when the process or the
// system stops in the middle of it. Every write of the file goes through the rollback journal
// (NX_DbJournal, "<file>-journal"): the first time a change writes over bytes the file held
// before it, their old bytes are kept in the journal first. A change ends at a consistent
// point, where the file holds everything the database holds in memory: when the database's
// lock is released by its outermost holder (a table holds it across each of its operations)
// after a change made outside any cache use, or after a commit. There the file is flushed and
// the journal made inert (kept for the next change, removed when the database closes). Slots a
// cache use evicts before its commit are journalled like any other write, and the journal spans
// them until the commit. A change that fails (a write, a commit) is rolled back at that point
// instead: the file is put back from the journal and the directory read again, so memory and
// file agree; the caller's status tells the failure. Opening a file that has a journal with a
// change in it rolls the journal back first; an inert one is removed.
//
// With FlushToDisk (the default) the journal reaches the disk before the file is written over
// and the file before the journal is made inert, so a power loss is covered too; without it a
// stopped process still is.
//
// Thread safety: each database has its own recursive lock, taken by every record operation,
// commit, load and slot read; tables hold it across their multi-step operations. The use
// counters and reference counts are atomic. Lock order: the open-table list, then the
// open-database list, then a database's own lock; the application's database-lock hooks are
// called while only the open-database list lock is held.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_Array.h"
#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_DbBlockCache.h"
#include "NX_Common_V1/NX_DbJournal.h"
#include "NX_Common_V1/NX_DbMemoryBudget.h"
#include "NX_Common_V1/NX_DbSlot.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"

class NX_DbFile : public NX_Object {
 public:
  // Slots the cache keeps before it evicts unshared unchanged ones (changed ones wait apart for
  // the commit); it writes and evicts changed ones too while the cached slots take more than
  // this part of the database's memory budget (in which their memory is held).
  static constexpr int32_t kCacheLimit = 500;
  static constexpr int64_t kCacheShare = 4;
  // Lists and record slots larger than this are read and written in pieces of this size, so
  // the buffer never grows beyond it (the directory and the index rows of a large table take
  // megabytes).
  static constexpr uint32_t kLargeSlot = 256 * 1024;
  // Places at most this many bytes apart are kept in the journal as one, and slots as far apart
  // are written with one write (of at most kLargeSlot bytes).
  static constexpr uint32_t kJoinGap = 2048;

  // Joins the open-database list; the first database of the process asks the application to
  // take the database lock. When the application does not take it, Open fails with the
  // application's status and touches no file.
  NX_DbFile();
  // Commits, closes the file and leaves the list; the last database asks the application to
  // release the database lock.
  ~NX_DbFile() override;

  // Opens the file, creating it with create set. A new file holds only its header; it appears
  // under its name only once the header is written (and on the disk, with FlushToDisk). An
  // empty file is taken for one never created; a link at the path is refused.
  bool Open(NX_Status& status, const NX_Path& path, bool create);
  // Reads the header, the table directory and the free list. On failure the database keeps
  // what it held before.
  bool Load(NX_Status& status);
  // Load, taking from the directory held now the table slot (with its offset collection) of
  // each table for which kept answers true instead of reading it again: the caller vouches
  // that the file holds that table's slot and collection as they were when the database last
  // read or wrote them (a file put back to bytes it held before, where none of that table's
  // bytes differ). A slot is taken only where the table list puts it at the same offset with
  // the same id, in a file of the same kind (legacy or not), and neither it nor its
  // collection holds a change or a written state that a fresh read would not have; every
  // other table is read. The result is what Load gives, for less reading. No change may be in
  // flight.
  using TableKept = std::function<bool(int32_t tableId)>;
  bool LoadKeeping(NX_Status& status, const TableKept& kept);
  bool IsOpen() const { return m_header.Get() != nullptr; }
  const NX_Path& GetPath() const { return m_path; }
  void GetPath(NX_String& path) const { path = m_path.ToString(); }
  // The host's form of the path, by which two spellings of one file are known as one.
  const std::string& NativePath() const { return m_nativePath; }

  // Writes every dirty cached slot and the directory slots that changed; without keep the
  // cache is emptied as well. A failure rolls the file back to its last consistent point and
  // reads the directory again: the changes not yet committed are dropped.
  bool Commit(NX_Status& status, bool keep = false);
  // Drops the changes not yet committed, as a failed commit does: the file is put back to its
  // last consistent point (what a cache use wrote before its commit is undone from the journal)
  // and the directory read again. For a caller whose work spans several databases and must not
  // leave one of them changed when another could not take its part.
  void DropChanges();

  void CacheAdd(NX_Status& status, NX_DbSlot* slot);
  // Counts again the memory of a cached slot whose data changed form (bytes freed for a
  // content object); a slot that is not cached is left alone.
  void CacheRecount(NX_DbSlot* slot);
  // The cached slot with that id (moved to the newest end), or null.
  NX_DbSlot* CacheFind(int32_t slotId);
  // Slots in the cache's order, and changed slots that wait apart for the commit.
  int32_t CacheCount() const { return static_cast<int32_t>(m_cache.size()); }
  int32_t HeldCount() const { return static_cast<int32_t>(m_held.size()); }

  // The table slot with that id, trying the hinted position first and storing the position
  // found; null when the file has no such table. It stays valid until the directory is read
  // again (a reload, or the rollback of a failed change): callers find it anew.
  NX_DbTableSlot* FindTableSlot(int32_t tableId, int32_t* hint);
  bool TableSlotAdd(NX_Status& status, NX_DbTableSlot* tableSlot);

  bool RecordInsert(NX_Status& status, NX_DbTableSlot* tableSlot, NX_DbRecordSlot* slot);
  bool RecordUpdate(NX_Status& status, NX_DbTableSlot* tableSlot, NX_DbRecordSlot* slot);
  bool RecordDelete(NX_Status& status, NX_DbTableSlot* tableSlot, NX_DbRecordSlot* slot);
  // The record slot with that id; a slot id the table does not hold is a fatal error that is
  // logged, shown in a "Fatal Error" box and set on the status.
  NX_Ptr<NX_DbRecordSlot> RecordRead(NX_Status& status, NX_DbTableSlot* tableSlot, int32_t slotId);
  // The record slot at a position of the table's offset collection; read from the file, its data
  // goes through the decoder, if one is given.
  NX_Ptr<NX_DbRecordSlot> RecordReadAt(NX_Status& status, NX_DbTableSlot* tableSlot,
                                       int32_t position,
                                       const NX_DbSlotDecoder* decoder = nullptr);
  // Whether a free space starts at that offset.
  bool IsFreeOffset(uint32_t offset);
  // Where the file ends against its header. Space is handed out at the header's end of file and
  // every slot is written whole, so a sound file ends between the end of the last space in use
  // and the end of file: a space freed before it was first written (a record added and removed
  // under one cache use) may lie past the file's end, and nothing lies past the end of file.
  struct Extent {
    int64_t length = 0;      // the file's length
    uint32_t endOfFile = 0;  // the header's end of file
    uint32_t endInUse = 0;   // the end of file less the free spaces that end it
  };
  // False while a change is in flight (the file does not hold what memory holds yet).
  bool GetExtent(NX_Status& status, Extent& extent);

  // Gives a slot an id (when it has none) and space by its size: exact fit from the free list,
  // else at the end of the file.
  bool SlotAllocate(NX_Status& status, NX_DbSlot* slot);
  // Reads a slot at its offset; the slot enters the cache when a use is open.
  bool SlotRead(NX_Status& status, NX_DbSlot* slot);
  // Reads a slot at its offset without caching it (for checks that must not disturb the
  // cache).
  bool SlotReadUncached(NX_Status& status, NX_DbSlot* slot) { return ReadSlotBytes(status, slot); }
  // Reads up to length bytes of the file from an offset (fewer at its end), for readers that
  // take several slots at once; slots held in the cache may be newer than these bytes.
  int32_t ReadBytes(NX_Status& status, uint32_t offset, int32_t length, uint8_t* bytes);
  // The cached slot with that id, leaving the cache's order as it is; null when none.
  NX_DbSlot* CachePeek(int32_t slotId);
  // The data of the record slot with that id at the start of the bytes, its header and end
  // magic checked against them; false when they do not hold it whole.
  static bool RecordSlotData(const uint8_t* bytes, size_t available, int32_t slotId,
                             NX_ByteReader* data);
  // Writes a slot at its place; a failure is a failed change (rolled back when it ends).
  bool SlotWrite(NX_Status& status, NX_DbSlot* slot);
  // The end of an operation that holds the database's lock at most once (a table's): the writes
  // of the change that wait for the journal (see WriteAt) go out now, so that a failure reaches
  // the operation's status. Inside an outer holder they wait for the end of the change.
  bool EndOfOperation(NX_Status& status);

  // Whether the journal and the file are flushed to the disk where a change needs it: the
  // setting read once from the registry (ReadFlushToDisk), or as set. Process-wide.
  static bool FlushToDisk();
  static void SetFlushToDisk(bool flush);
  // The registry's setting: on unless the value "DbFlushToDisk" of the product key is "0".
  static bool ReadFlushToDisk();

  NX_DbHeaderSlot* Header() const { return m_header.Get(); }
  // The memory the caches of kept keys of this database's indexes share (NX_DbKeyCache.h).
  NX_DbMemoryBudget* MemoryBudget() const { return m_budget.Get(); }
  NX_Lock& GetLock() { return m_lock; }
  // Counts the loads of this database: a reader that keeps slots across calls compares it to
  // learn that the directory was read again.
  uint32_t Generation() const { return m_generation.load(); }

  // Table objects the database keeps after their last user let them go, one per key (the
  // table's schema table), so that the next open of the table uses them again (see
  // NX_DbFileTable::KeepWithDatabase); they go with the database. Called under the open-table
  // list's lock. KeepTable replaces what the key held; TakeKeptTable takes it out (null: none).
  void KeepTable(const void* key, NX_Object* table);
  NX_Ptr<NX_Object> TakeKeptTable(const void* key);

 private:
  friend bool CommitAllDatabases(NX_Status& status);
  friend bool ReloadAllDatabases(NX_Status& status);
  friend class NX_DbCacheUse;

  bool ReadSlotBytes(NX_Status& status, NX_DbSlot* slot);
  // Load without its recovery of a journal; with kept, LoadKeeping's table slots taken.
  bool ReadDirectory(NX_Status& status, const TableKept* kept = nullptr);
  // The table slot of the previous directory that LoadKeeping may take for the table list's
  // pair at a position; null when it must be read.
  static NX_Ptr<NX_DbTableSlot> KeptTableSlot(const NX_DbHeaderSlot& previous, int32_t position,
                                              const NX_DbSlotPair& pair, const TableKept& kept);
  // Puts a new file holding only its header at the database's path.
  bool CreateFile(NX_Status& status);
  bool ReadList(NX_Status& status, NX_DbSlotList* list);
  // The rest of a large slot after its head (in the buffer), and its end magic.
  bool ReadInPieces(NX_Status& status, NX_DbSlot* slot, uint32_t used);
  // Up to length bytes of the file at offset; 0 when the file cannot be positioned there.
  // Under a cache use a read that follows the previous slot's end (a walk in stored order)
  // reads kReadAhead bytes at once, and later reads that lie in them take them from memory;
  // other short reads go through the blocks kept (NX_DbBlockCache), so that records found one
  // here and one there share the reads of the blocks they lie in.
  int32_t ReadFileBytes(NX_Status& status, uint32_t offset, uint8_t* bytes, int32_t length);
  // Bytes written to the file replace those read ahead and those of the blocks kept; a write
  // that failed drops them.
  void ReadAheadWritten(bool written, uint32_t offset, const uint8_t* bytes, uint32_t length);
  // Drops the bytes read ahead and the blocks kept (the file may hold others now).
  void DropReadAhead() {
    m_readAheadLength = 0;
    m_blocks.Clear();
  }
  // Whether the bytes read ahead for the stretch of uses now open hold [offset, offset + length).
  bool ReadAheadHolds(uint32_t offset, uint32_t length) const;
  // Writes a slot; a failure leaves it dirty and the change going (an evicted slot is written
  // again by the commit). A slot that the file holds as this process last wrote it, at the same
  // place, is written only where it changed (NX_DbSlot::ChangedRanges).
  bool WriteSlot(NX_Status& status, NX_DbSlot* slot);
  // Whether a slot fits its space and may be written; else the status tells why.
  bool SlotFits(NX_Status& status, NX_DbSlot* slot);
  // Writes dirty slots in order of offset: slots written whole that lie a few bytes apart go
  // out in one write, the bytes between them read from the file and written back as they are;
  // the others through WriteSlot. Their old bytes should be kept ahead (KeepRangesAhead).
  bool WriteSlots(NX_Status& status, std::vector<NX_DbSlot*>& slots);
  // Lays a slot's whole bytes (Allocated() of them) at bytes: its data, zeros for the reserved
  // room and slack, the end magic.
  bool LaySlot(NX_Status& status, const NX_DbSlot& slot, uint8_t* bytes);
  // Writes a run of whole slots (sorted by offset, a few bytes apart) with one write.
  bool WriteSpan(NX_Status& status, NX_DbSlot* const* slots, size_t count);
  // Writes the bytes [from, to) of a slot of a kind that writes itself in pieces, in pieces of
  // at most kLargeSlot bytes. With changed set they are ranges the slot changed
  // (NX_DbSlot::ChangedRanges): each piece's old bytes not kept yet are kept just before it is
  // written, told by the slot from the piece's new bytes where it can.
  bool WriteRange(NX_Status& status, NX_DbSlot* slot, uint32_t from, uint32_t to,
                  bool changed = false);
  // Writes bytes at an offset of the file, their old bytes kept in the journal first.
  // Outside any cache use, with FlushToDisk, writes that must wait for the journal to reach the
  // disk are held back (up to kDeferredMost bytes) so that one flush of the journal serves every
  // write of the change: they go out before the file is next read, when more would not fit, and
  // at the end of the change.
  bool WriteAt(NX_Status& status, uint32_t offset, const uint8_t* bytes, uint32_t length);
  // Writes bytes to the file now, their old bytes kept already: the journal reaches the disk
  // first where they lie inside its old length and FlushToDisk is on.
  bool WriteNow(NX_Status& status, uint32_t offset, const uint8_t* bytes, uint32_t length);
  // Flushes the journal to the disk and writes the writes held back, in order; a failure is a
  // failed change.
  bool WriteDeferred(NX_Status& status);
  // WriteDeferred when a write held back touches [offset, offset + length): every read of the
  // file calls it first, so that it reads what the change wrote.
  bool WriteDeferredOver(NX_Status& status, uint64_t offset, uint64_t length);
  void DropDeferred();
  bool BeginJournal(NX_Status& status);
  // Keeps the old bytes of a slot's place in the journal ahead of its write (only what
  // WriteSlot will write), so that one flush of the journal to the disk serves many writes.
  bool KeepAhead(NX_Status& status, NX_DbSlot* slot);
  // The places of old bytes that slots' next writes write over, gathered so that places near
  // each other are kept with one read of the file and one journal record: [from, to) each,
  // and the slot whose changed ranges it is, which may tell their old bytes itself
  // (NX_DbSlot::SerializeWrittenPart); null for a place whose old bytes are read.
  struct KeepRange {
    uint64_t from;
    uint64_t to;
    const NX_DbSlot* slot;
    bool operator<(const KeepRange& other) const { return from < other.from; }
  };
  using KeepRanges = std::vector<KeepRange>;
  // The places a slot's next write writes over. Changed ranges a slot tells the old bytes of
  // are left to its write when no write waits for the journal to reach the disk (FlushToDisk
  // off): there each piece is kept as it is written, its old bytes told from its new ones,
  // which the slot then lays out only once.
  static void AddKeepRanges(const NX_DbSlot* slot, KeepRanges& ranges);
  // Keeps the old bytes of the places (sorted here) in the journal.
  bool KeepRangesAhead(NX_Status& status, KeepRanges& ranges);
  // KeepAhead for the directory slots a commit or a change outside a use writes over.
  bool KeepDirectoryAhead(NX_Status& status, NX_DbTableSlot* tableSlot);

  // The steps of changes made outside a use.
  bool TableSlotAddNow(NX_Status& status, NX_DbTableSlot* tableSlot);
  bool RecordInsertNow(NX_Status& status, NX_DbTableSlot* tableSlot, NX_DbRecordSlot* slot);
  bool RecordUpdateNow(NX_Status& status, NX_DbTableSlot* tableSlot, NX_DbRecordSlot* slot);
  bool RecordDeleteNow(NX_Status& status, NX_DbTableSlot* tableSlot, NX_DbRecordSlot* slot);
  // Places and writes a table's collection, and the table slot when the collection moved.
  bool WriteCollection(NX_Status& status, NX_DbTableSlot* tableSlot);
  // Places and writes a table slot; when it moved (a table slot read without its version text
  // grows when written), the master collection takes its new offset.
  bool WriteTableSlot(NX_Status& status, NX_DbTableSlot* tableSlot);
  // The commit's writes (Commit adds what a failure means).
  bool CommitSlots(NX_Status& status, bool keep);
  void MoveCollectionEntry(NX_DbTableSlot* tableSlot, NX_DbRecordSlot* slot);
  // Takes a record slot out of its table: its pair leaves the collection, its space joins the
  // free list.
  void RemoveRecordSlot(NX_DbTableSlot* tableSlot, NX_DbRecordSlot* slot);
  void DropFromCache(NX_DbSlot* slot);
  // The commit after each change while a mode-1 use and no mode-2 use is open.
  bool CommitIfMode1(NX_Status& status);
  bool HasDirtyDirectory() const;
  void DropCache();
  bool FailDamaged(NX_Status& status, const char* what, uint32_t offset);
  NX_Ptr<NX_DbRecordSlot> ReadRecordSlot(NX_Status& status, int32_t slotId, uint32_t offset,
                                         const NX_DbSlotDecoder* decoder = nullptr);

  // ---- changes and the journal ----
  // The database's lock: its outermost release ends the change in flight.
  class ChangeLock : public NX_Lock {
   public:
    explicit ChangeLock(NX_DbFile& owner) : m_owner(owner) {}
    void Enter() override;
    void Leave() override;
    // How often the thread that holds the lock holds it.
    int32_t Depth() const { return m_depth; }

   private:
    NX_DbFile& m_owner;
    int32_t m_depth = 0;  // changed only by the thread that holds the lock
    bool m_ending = false;
  };
  // Marks the change in flight as failed; answers false.
  bool ChangeFailed();
  // At a consistent point: a failed change is rolled back; a complete one is flushed and its
  // journal made inert. Changes a cache use holds in memory keep the journal going.
  void EndOfChange();
  void FinishChange();
  void RollBackChange();
  // Rolls back a journal found beside the file, or removes one whose file did not exist; an
  // inert one goes unless this database keeps it.
  bool RecoverJournal(NX_Status& status, bool fileExisted);

  ChangeLock m_lock{*this};
  NX_DbJournal m_journal;
  // The writes held back: their places (offset, length) in order and their bytes one after
  // another. A larger write goes out at once (after those held, under the same journal flush):
  // its old bytes were kept before it, so it costs no flush of its own unless a later write of
  // the change keeps more.
  static constexpr uint32_t kDeferredMost = 64 * 1024;
  std::vector<std::pair<uint32_t, uint32_t>> m_deferred;
  std::vector<uint8_t> m_deferredBytes;
  // Whether writes are held back; read without the lock.
  std::atomic<bool> m_hasDeferred{false};
  // Changes made under a cache use that the file does not hold yet.
  bool m_pending = false;
  // Whether the change in flight has written to the file (else its journal only is dropped).
  bool m_fileTouched = false;
  bool m_changeFailed = false;
  bool m_closing = false;
  NX_Path m_path;
  std::string m_nativePath;
  NX_File m_file;
  int64_t m_fileSize = 0;
  NX_Buffer m_buffer;
  // The allocated lengths of the slots read lately (the largest of them, fading), which sets
  // how much the first read of a slot takes.
  int64_t m_slotSizes = 0;
  // Bytes of the file read ahead: valid within the stretch of cache uses (see
  // NX_DbCacheUse::Stretch) in which they were read, kept in line with the writes.
  static constexpr int32_t kReadAhead = 64 * 1024;
  std::vector<uint8_t> m_readAhead;
  uint32_t m_readAheadStart = 0;
  int32_t m_readAheadLength = 0;
  uint32_t m_readAheadStretch = 0;
  // Blocks of the file kept for reads that jump about it: valid within the stretch of cache
  // uses in which they were read, kept in line with the writes.
  NX_DbBlockCache m_blocks;
  uint32_t m_blocksStretch = 0;
  // Where the last slot read ends; -1 before the first.
  int64_t m_lastReadEnd = -1;
  NX_Ptr<NX_DbHeaderSlot> m_header;
  NX_Ptr<NX_DbMemoryBudget> m_budget;
  bool m_lockRequested = true;
  // Why the application did not take the database lock for this database (good: it did).
  NX_Status m_lockRefusal;
  // The cache is a list, oldest first, so that moving a slot to the newest end and evicting
  // from the oldest end touch no other entry; each cached slot is found by its address and
  // the newest cached slot of an id by that id, without a walk.
  using CacheList = std::list<NX_Ptr<NX_DbSlot>>;
  using CachePlace = CacheList::iterator;
  void CachePush(NX_DbSlot* slot);
  // Takes the slot out; answers the place after it.
  CachePlace CacheErase(CachePlace place);
  // Moves a cached slot to the newest end (its entry found here when not given).
  struct CacheEntry;
  void CacheTouch(CachePlace place, CacheEntry* entry = nullptr);
  // Moves a changed slot out of the cache's order to wait for the commit; answers the place
  // after it.
  CachePlace CacheHold(CachePlace place);
  // Writes the changed slots that wait apart, together, and evicts them.
  bool SpillHeld(NX_Status& status);

  CacheList m_cache;
  // Changed slots that the count limit moved out of m_cache: they wait for the commit, or are
  // written together when the cache outgrows its share of the budget. A use (CacheFind,
  // CacheAdd) brings one back to the newest end of m_cache.
  CacheList m_held;
  // Each cached slot's place (in m_held when held), and the bytes it was counted with.
  struct CacheEntry {
    CachePlace place;
    int64_t bytes = 0;
    bool held = false;
  };
  // Owns the entries (their addresses stay put); each cached slot points at its own.
  std::unordered_map<const NX_DbSlot*, CacheEntry> m_cachePlaces;
  static CacheEntry* EntryOf(const NX_DbSlot* slot);
  // The memory the cached slots take, held in the database's budget.
  int64_t m_cacheBytes = 0;
  NX_DbHeldMemory m_cacheHeld;
  // What a slot in the cache takes: its object and the bytes of its data (the memory of
  // lists and of index rows in chunks is held by them).
  static int64_t CachedBytes(const NX_DbSlot* slot);
  // Whether the cache should evict: beyond its count, or its share of the budget.
  bool CacheTooLarge() const;
  bool CacheOverShare() const;
  // Slot id -> the newest cached slot with it, and how many cached slots carry it.
  struct CachedId {
    CachePlace newest;
    int32_t count = 0;
  };
  std::unordered_map<int32_t, CachedId> m_cachedIds;
  // Nodes of the list and the maps above that slots let go, kept (up to kSpareNodes of each)
  // for the next slots cached: slots cached during a change and let go at its commit, change
  // after change, then take no memory of their own. They are made at once, the first time the
  // cache takes a slot, so that the memory the cache holds does not grow change by change.
  static constexpr size_t kSpareNodes = 256;
  bool m_sparesMade = false;
  void MakeSpareCacheNodes();
  CacheList m_spareCache;
  std::vector<std::unordered_map<const NX_DbSlot*, CacheEntry>::node_type> m_sparePlaces;
  std::vector<std::unordered_map<int32_t, CachedId>::node_type> m_spareIds;
  // The list node holding the slot at the newest end of m_cache, a spare one where there is.
  CachePlace CacheListAdd(NX_DbSlot* slot);
  // Takes the place out of its list (m_held when held) and keeps its node as a spare.
  CachePlace CacheListErase(CachePlace place, bool held);
  // Keeps the map entries' nodes as spares and empties the maps.
  void SpareCacheNodes();
  std::atomic<uint32_t> m_generation{0};
  std::vector<std::pair<const void*, NX_Ptr<NX_Object>>> m_keptTables;
};

// A scope during which changed slots stay cached. Mode 0 keeps them until the last use ends;
// mode 1 also commits every change at once (keeping the cache) unless a mode-2 use is open;
// mode 2 is the batch mode and suppresses mode-1 commits while it is open.
class NX_DbCacheUse {
 public:
  explicit NX_DbCacheUse(int32_t mode);
  // false gives mode 1, true mode 0.
  explicit NX_DbCacheUse(bool flag);
  NX_DbCacheUse(const NX_DbCacheUse&) = delete;
  NX_DbCacheUse& operator=(const NX_DbCacheUse&) = delete;
  // Ends the use when End was not called; a failed commit is logged and set on the ending
  // thread's status (NX_Status::ThreadStatus).
  ~NX_DbCacheUse();

  // Ends the use now; a commit failure is logged and set on the status.
  bool End(NX_Status& status);

  int32_t Mode() const { return m_mode; }
  // Open uses of all modes, of mode 1, of mode 2.
  static int32_t OpenUses();
  // Counts the stretches of time in which a use is open: it changes each time a use opens
  // while none is.
  static uint32_t Stretch();
  static int32_t OpenMode1Uses();
  static int32_t OpenMode2Uses();

 private:
  int32_t m_mode;
  bool m_ended = false;
};

// The open database of that path (letter case and a trailing backslash ignored), with a
// reference for the caller; null when none is open.
NX_Ptr<NX_DbFile> FindOpenDatabase(const NX_Path& path);
// The open database of that path, or a new one opened with the create flag; one open database
// per file even when several threads ask at once. Null with the status failed when the file
// cannot be opened.
NX_Ptr<NX_DbFile> OpenSharedDatabase(NX_Status& status, const NX_Path& path, bool create);
// Commits every open database and empties its cache, stopping at the first failure.
bool CommitAllDatabases(NX_Status& status);
// Reads every open database's directory again (after another program changed the files):
// commits, drops the cache, then loads. Stops at the first failure.
bool ReloadAllDatabases(NX_Status& status);
// Number of open databases (for tests and diagnostics).
int32_t OpenDatabaseCount();
// The process-wide list of open databases; walks and changes hold its lock.
NX_PtrArray& NX_DbOpenDatabaseList();
