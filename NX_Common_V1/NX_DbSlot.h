// The slots of a database file (.mrx): the self-describing blocks the file is a heap of.
//
// Layout of every slot (all words little-endian):
//   0  start magic 0xE4E4E4E4
//   4  allocated length A (bytes the slot owns in the file)
//   8  used length U (header and end magic included)
//  12  slot id
//  16  body (per kind)
//  U-4 end magic 0xE5E5E5E5
//  U.. slack up to A, never interpreted
// The kind of a slot is not stored: it follows from where the slot is referenced. The header
// slot sits at offset 0; its master offset collection lists the table slots; each table slot
// names its offset collection, which lists the table's record slots (index rows first).
//
// Deserialize reads the bytes of one slot, already cut to its used length, and answers false
// when they do not make a slot of its kind (a count, text or length that does not fit); the slot
// is then left as it was. Serialize writes exactly SerializedSize bytes: header and body,
// without the list's reserved room and the end magic, which the file adds. Lists and record
// slots, which grow with their tables, are also read and written in pieces, so that a slot of
// megabytes needs no buffer of its size beside it (InPieces).
//
// Ownership: slots are reference-counted; the file's cache, a table's index-row handle and a
// caller may hold one at the same time. A header slot owns its master offset collection and its
// free list; a table slot owns its offset collection. Slots take no lock: the database that owns
// them serialises their use.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_Object.h"

// File offset of a slot that has no space yet (-2 as the file stores it). Offsets above it are
// refused wherever they are read.
constexpr uint32_t NX_DB_NO_OFFSET = 0xFFFFFFFEu;
constexpr uint32_t NX_DB_MAX_OFFSET = 0xFFFFFFFDu;
// Slot id of a slot that has no id yet.
constexpr int32_t NX_DB_NO_SLOT_ID = -1;

constexpr uint32_t NX_DB_SLOT_START_MAGIC = 0xE4E4E4E4u;
constexpr uint32_t NX_DB_SLOT_END_MAGIC = 0xE5E5E5E5u;
constexpr uint32_t NX_DB_SLOT_HEADER_SIZE = 16;
// Header and end magic of the smallest slot.
constexpr uint32_t NX_DB_SLOT_MIN_USED = NX_DB_SLOT_HEADER_SIZE + 4;

// The version texts a file carries; a header whose first version is the legacy text marks a
// file whose table slots carry no version.
constexpr const char* NX_DB_VERSION = "5.0.000.0";
constexpr const char* NX_DB_LEGACY_VERSION = "4.0.1010.0";
// The header slot's two versions and their padding take this many characters (NULs not
// counted), so the header always serialises to 235 bytes and owns 240.
constexpr int32_t NX_DB_HEADER_TEXT_ROOM = 200;
constexpr uint32_t NX_DB_HEADER_ALLOCATED = 240;

// Byte ranges [from, to) of a slot that differ from what the file holds (see
// NX_DbSlot::ChangedRanges); at most two.
struct NX_DbSlotChanges {
  uint32_t from[2] = {0, 0};
  uint32_t to[2] = {0, 0};
  int32_t count = 0;
  void Add(uint32_t start, uint32_t end) {
    from[count] = start;
    to[count] = end;
    ++count;
  }
};

// Bytes of a slot as it stands now, [from, from + length) of its serialized form, already laid
// out by the caller: a slot telling what the file holds may copy what did not change from them
// instead of laying it out again.
struct NX_DbSlotBytes {
  const uint8_t* bytes = nullptr;
  uint32_t from = 0;
  uint32_t length = 0;
};

// What changed in a run of items (pairs of a list, entries of an index row) since the file last
// got it: the items from First() up to End() differ, and every item from End() on is the one
// written Shift() places before it (Shift: the count now less the count written). So an item
// taken out at one place and put in at another changes only the items between.
class NX_DbChangedRun {
 public:
  // The item at a position changed (shift 0), went in there (+1) or came out (-1).
  void Touch(int32_t position, int32_t shift);
  // Every item from the position on, up to the count, changed.
  void TouchFrom(int32_t position, int32_t count);
  // The run was written with that many items.
  void Reset(int32_t count);
  int32_t Written() const { return m_written; }
  // The items to write, [from, to), for a run of count items now (with the count changed, up
  // to the end of the longer run: the items a run lost are written as empty); false when none.
  bool Range(int32_t count, int32_t* from, int32_t* to) const;

 private:
  int32_t m_written = 0;
  int32_t m_first = INT32_MAX;
  int32_t m_end = 0;
};

class NX_DbSlot : public NX_Object {
  NX_DECLARE_CLASS(NX_DbSlot, NX_Object)

 public:
  explicit NX_DbSlot(uint32_t offset) : m_offset(offset) {}

  uint32_t Offset() const { return m_offset; }
  void SetOffset(uint32_t offset) { m_offset = offset; }
  uint32_t Allocated() const { return m_allocated; }
  void SetAllocated(uint32_t allocated) { m_allocated = allocated; }
  uint32_t Used() const { return m_used; }
  void SetUsed(uint32_t used) { m_used = used; }
  int32_t SlotId() const { return m_slotId; }
  void SetSlotId(int32_t slotId) { m_slotId = slotId; }
  bool IsDirty() const { return m_dirty; }
  void SetDirty(bool dirty) { m_dirty = dirty; }
  bool HasSpace() const { return m_offset != NX_DB_NO_OFFSET; }
  // Where the file's slot cache keeps this slot (its own entry), null while uncached: a write
  // finds its entry without a look-up. Only the cache sets it; a copy of a slot is uncached.
  void* CacheEntry() const { return m_cacheEntry.entry; }
  void SetCacheEntry(void* entry) { m_cacheEntry.entry = entry; }

  // Offset collections and the free list count their reserved room in the used length and
  // grow by doubling; every other kind is placed by its exact size.
  virtual bool IsList() const { return false; }

  virtual bool Deserialize(NX_ByteReader& in);
  virtual uint32_t SerializedSize() const { return NX_DB_SLOT_HEADER_SIZE; }
  virtual void Serialize(NX_ByteWriter& out) const;

  // Reads the next bytes of the slot into the place given; false when they cannot be had.
  using PieceReader = std::function<bool(uint8_t* bytes, uint32_t length)>;
  // Kinds that read and write themselves in pieces: the first kPieceHead bytes (header and a
  // count or length) come first, the rest of the used length follows in pieces.
  static constexpr uint32_t kPieceHead = NX_DB_SLOT_HEADER_SIZE + 4;
  virtual bool InPieces() const { return false; }
  // Like Deserialize, from the head bytes, with next reading the rest up to the end magic.
  virtual bool DeserializeInPieces(const uint8_t* head, uint32_t used, const PieceReader& next) {
    return false;
  }
  // Writes length bytes of what Serialize writes, from the byte at from on; a piece of a list
  // starts and ends on a word.
  virtual void SerializePart(uint32_t from, uint8_t* bytes, uint32_t length) const {}

  // The byte ranges that differ from what the file holds, for a kind that writes itself in
  // pieces and only when the file holds the slot as this process last wrote it, at the same
  // place with the same lengths; false when the whole slot must be written. So a change to a
  // table of many records writes, and journals, only what it changed of its offset collection
  // and its index rows.
  virtual bool ChangedRanges(NX_DbSlotChanges* changes) const { return false; }
  // The file now holds the slot as it stands (written whole, or in its changed ranges).
  virtual void MarkWritten() {}
  // Writes length bytes of what the file holds of the slot, from the byte at from on, when
  // ChangedRanges answers and the slot can tell them without reading the file (so the journal
  // need not read back the old bytes of what a change writes); false when it cannot. now, when
  // given, holds some of the slot's bytes as it stands.
  virtual bool SerializeWrittenPart(uint32_t from, uint8_t* bytes, uint32_t length,
                                    const NX_DbSlotBytes& now) const {
    return false;
  }

 protected:
  // The words of the 16-byte header: start magic, allocated, used, slot id.
  uint32_t HeaderWord(int32_t word) const;
  // Where and how long the slot was when it was last written whole or in part.
  void NoteWrittenPlace();
  void ForgetWrittenPlace() { m_written.known = false; }
  bool AtWrittenPlace() const;

 private:
  struct WrittenPlace {
    bool known = false;
    uint32_t offset = 0;
    uint32_t allocated = 0;
    uint32_t used = 0;
  };
  WrittenPlace m_written;
  uint32_t m_offset;
  uint32_t m_allocated = 0;
  uint32_t m_used = 0;
  int32_t m_slotId = NX_DB_NO_SLOT_ID;
  bool m_dirty = false;
  struct CacheEntryRef {
    void* entry = nullptr;
    CacheEntryRef() = default;
    CacheEntryRef(const CacheEntryRef&) {}
    CacheEntryRef& operator=(const CacheEntryRef&) { return *this; }
  };
  CacheEntryRef m_cacheEntry;
};

// One entry of an offset collection (slot id, file offset) or of the free list (allocated
// length, file offset).
struct NX_DbSlotPair {
  uint32_t key = 0;
  uint32_t offset = 0;
  bool operator==(const NX_DbSlotPair&) const = default;
};

// Result of a search over sorted pairs: found at position, or not found with position the
// first element greater than the key (the count when there is none).
struct NX_DbSearchResult {
  bool found = false;
  int32_t position = 0;
};

// A halving search over pairs sorted by their first word, compared as signed 32-bit numbers.
// Among equal keys it answers the first.
NX_DbSearchResult BinarySearch(uint32_t key, const NX_DbSlotPair* pairs, int32_t count);

// The pairs of a list in 6 bytes each instead of 8: the offsets, and the keys as their low 16
// bits, with the high halves in runs of positions. Keys in order share a high half for 65,536
// keys at a time, so a table of a million slot ids takes a few runs (any order is held, with
// more runs).
class NX_DbSlotPairs {
 public:
  int32_t Count() const { return static_cast<int32_t>(m_offsets.size()); }
  NX_DbSlotPair At(int32_t position) const { return {KeyAt(position), OffsetAt(position)}; }
  uint32_t KeyAt(int32_t position) const {
    return HighAt(position) << 16 | m_low[static_cast<size_t>(position)];
  }
  uint32_t OffsetAt(int32_t position) const { return m_offsets[static_cast<size_t>(position)]; }
  void SetOffset(int32_t position, uint32_t offset) {
    m_offsets[static_cast<size_t>(position)] = offset;
  }
  // Puts the pair at a position from 0 to the count; the later pairs move up one.
  void Insert(int32_t position, const NX_DbSlotPair& pair);
  void Append(const NX_DbSlotPair& pair);
  void Erase(int32_t position);
  void Reserve(size_t count);
  // What BinarySearch answers over the pairs, which must be in the order it takes.
  NX_DbSearchResult Search(uint32_t key) const;
  // The first position holding the offset; -1 when none does.
  int32_t FindOffset(uint32_t offset) const;
  std::vector<NX_DbSlotPair> ToVector() const;
  // The memory the pairs take.
  int64_t Bytes() const {
    return static_cast<int64_t>(m_offsets.capacity() * sizeof(uint32_t) +
                                m_low.capacity() * sizeof(uint16_t) + m_runs.capacity() * sizeof(Run));
  }

 private:
  // Positions from start up to the next run's start hold keys with this high half.
  struct Run {
    int32_t start;
    uint32_t high;
  };
  uint32_t HighAt(int32_t position) const {
    // Most lists have one run, or a few; new slot ids, used most, stand in the last.
    const Run& last = m_runs.back();
    return position >= last.start ? last.high : m_runs[RunOf(position)].high;
  }
  // The run that holds a position below the count.
  size_t RunOf(int32_t position) const {
    size_t low = 0;
    size_t high = m_runs.size();
    while (high - low > 1) {
      const size_t middle = low + (high - low) / 2;
      if (m_runs[middle].start <= position) {
        low = middle;
      } else {
        high = middle;
      }
    }
    return low;
  }

  std::vector<uint32_t> m_offsets;
  std::vector<uint16_t> m_low;
  std::vector<Run> m_runs;
};

// The body shared by offset collections and the free list: a count, the pairs, and the slack
// count of reserved room that follows them inside the used length.
class NX_DbSlotList : public NX_DbSlot {
  NX_DECLARE_CLASS(NX_DbSlotList, NX_DbSlot)

 public:
  explicit NX_DbSlotList(uint32_t offset) : NX_DbSlot(offset) {}

  bool IsList() const override { return true; }
  bool Deserialize(NX_ByteReader& in) override;
  uint32_t SerializedSize() const override;
  void Serialize(NX_ByteWriter& out) const override;
  bool InPieces() const override { return true; }
  bool DeserializeInPieces(const uint8_t* head, uint32_t used, const PieceReader& next) override;
  void SerializePart(uint32_t from, uint8_t* bytes, uint32_t length) const override;

  int32_t Count() const { return m_pairs.Count(); }
  NX_DbSlotPair PairAt(int32_t position) const { return m_pairs.At(position); }
  std::vector<NX_DbSlotPair> Pairs() const { return m_pairs.ToVector(); }
  uint32_t Slack() const { return m_slack; }
  void SetSlack(uint32_t slack) { m_slack = slack; }

  // The count word when the count changed, and the pairs from the first one that changed on,
  // up to the slack word (of the longer of the two lists). A list read from the file is written
  // whole first: its reserved room is not known to be zero bytes.
  bool ChangedRanges(NX_DbSlotChanges* changes) const override;
  void MarkWritten() override;

 protected:
  NX_DbSlotPairs m_pairs;
  uint32_t m_slack = 0;
  // The pairs changed since the list was last written.
  NX_DbChangedRun m_changed;
};

// A table's list of its record slots, or the file's master list of table slots: (slot id,
// offset) pairs in ascending slot id.
class NX_DbSlotOffsetColl : public NX_DbSlotList {
  NX_DECLARE_CLASS(NX_DbSlotOffsetColl, NX_DbSlotList)

 public:
  explicit NX_DbSlotOffsetColl(uint32_t offset) : NX_DbSlotList(offset) {}

  void Add(const NX_DbSlotPair& pair);
  // The pair with that slot id, if there is one.
  std::optional<NX_DbSlotPair> Find(int32_t slotId) const;
  // Its position, -1 when absent.
  int32_t IndexOf(int32_t slotId) const;
  // An absent id changes nothing; answers whether a pair was removed.
  bool Remove(int32_t slotId);
  // Stores a new offset for the pair at a position.
  void SetOffsetAt(int32_t position, uint32_t offset);
};

// The file's released spaces: (allocated length, offset) pairs in ascending length. A space is
// reused only by a slot of exactly its length.
class NX_DbSlotFreelist : public NX_DbSlotList {
  NX_DECLARE_CLASS(NX_DbSlotFreelist, NX_DbSlotList)

 public:
  explicit NX_DbSlotFreelist(uint32_t offset) : NX_DbSlotList(offset) {}

  // Inserts before any pair of equal length.
  void Add(const NX_DbSlotPair& pair);
  // A space of exactly that length, if there is one.
  std::optional<NX_DbSlotPair> FindFit(uint32_t length) const;
  // Removes one pair equal to the given one; answers whether there was one.
  bool Remove(const NX_DbSlotPair& pair);
  bool HasOffset(uint32_t offset) const;
};

class NX_DbTableSlot;

class NX_DbHeaderSlot : public NX_DbSlot {
  NX_DECLARE_CLASS(NX_DbHeaderSlot, NX_DbSlot)

 public:
  explicit NX_DbHeaderSlot(uint32_t offset);

  bool Deserialize(NX_ByteReader& in) override;
  uint32_t SerializedSize() const override;
  void Serialize(NX_ByteWriter& out) const override;

  const NX_String& Version1() const { return m_version1; }
  const NX_String& Version2() const { return m_version2; }
  // Sets both version texts (the data version of the file); a text longer than half the
  // header's text room is refused, so the header keeps its size.
  bool SetVersions(const char* version);
  // A legacy file's table slots carry no version text.
  bool IsLegacy() const { return m_version1.Equals(NX_DB_LEGACY_VERSION); }

  int32_t NextSlotId() const { return m_nextSlotId; }
  void SetNextSlotId(int32_t id) { m_nextSlotId = id; }
  uint32_t EndOfFile() const { return m_endOfFile; }
  void SetEndOfFile(uint32_t offset) { m_endOfFile = offset; }

  NX_DbSlotOffsetColl* MasterColl() const { return m_master.Get(); }
  NX_DbSlotFreelist* Freelist() const { return m_freelist.Get(); }

  // The file's table slots, in the order they were loaded or added.
  std::vector<NX_Ptr<NX_DbTableSlot>>& TableSlots() { return m_tableSlots; }
  const std::vector<NX_Ptr<NX_DbTableSlot>>& TableSlots() const { return m_tableSlots; }

 private:
  NX_String m_version1{NX_DB_VERSION};
  NX_String m_version2{NX_DB_VERSION};
  int32_t m_nextSlotId = 1;
  uint32_t m_endOfFile = 0;
  NX_Ptr<NX_DbSlotOffsetColl> m_master;
  NX_Ptr<NX_DbSlotFreelist> m_freelist;
  std::vector<NX_Ptr<NX_DbTableSlot>> m_tableSlots;
};

class NX_DbTableSlot : public NX_DbSlot {
  NX_DECLARE_CLASS(NX_DbTableSlot, NX_DbSlot)

 public:
  explicit NX_DbTableSlot(uint32_t offset);

  bool Deserialize(NX_ByteReader& in) override;
  uint32_t SerializedSize() const override;
  void Serialize(NX_ByteWriter& out) const override;

  int32_t TableId() const { return m_tableId; }
  void SetTableId(int32_t id) { m_tableId = id; }
  const NX_String& Name() const { return m_name; }
  void SetName(const NX_String& name) { m_name = name; }
  const NX_String& Version() const { return m_version; }
  // Set before reading a slot of a legacy file, which carries no version text; the slot keeps
  // the current version in memory and stores it when it is next written.
  void SetReadWithoutVersion(bool legacy) { m_readWithoutVersion = legacy; }

  NX_DbSlotOffsetColl* OffsetColl() const { return m_offsetColl.Get(); }
  // Entries of the offset collection: index rows and records.
  int32_t SlotCount() const { return m_offsetColl->Count(); }

 private:
  int32_t m_tableId = 0;
  NX_String m_name;
  NX_String m_version{NX_DB_VERSION};
  bool m_readWithoutVersion = false;
  NX_Ptr<NX_DbSlotOffsetColl> m_offsetColl;
};

// The data of a record slot kept in another form than its bytes (an index row kept so that
// entries go in and out cheaply): it knows its length in bytes and writes them when the slot is
// written or its bytes are asked for.
class NX_DbSlotContent : public NX_Object {
  NX_DECLARE_CLASS(NX_DbSlotContent, NX_Object)

 public:
  virtual int32_t Length() const = 0;
  // Writes exactly Length() bytes.
  virtual void WriteTo(uint8_t* bytes) const = 0;
  // Writes length bytes of them from the byte at from on, both multiples of 4 (the
  // content is a run of words).
  virtual void WritePart(uint32_t from, uint8_t* bytes, uint32_t length) const = 0;
  // The byte ranges of the content that changed since MarkWritten, as offsets into its bytes.
  virtual void ChangedBytes(NX_DbSlotChanges* changes) const = 0;
  virtual void MarkWritten() = 0;
  // Writes length bytes of the content as it stood at MarkWritten, from the byte at from on
  // (both multiples of 4), when the content can tell them; false when it cannot. now, when
  // given, holds some of the content's bytes as it stands (offsets into the content).
  virtual bool WriteWrittenPart(uint32_t from, uint8_t* bytes, uint32_t length,
                                const NX_DbSlotBytes& now) const {
    return false;
  }
};

// Reads the data of a record slot straight into a content object, so that data of megabytes (an
// index row of a large table) never stands in memory as bytes beside the content made of it.
// Data not of the decoder's form is read as bytes.
class NX_DbSlotDecoder {
 public:
  virtual ~NX_DbSlotDecoder() = default;
  // The bytes at the start of the data that tell whether it is of the decoder's form.
  virtual uint32_t HeadLength() const = 0;
  // Whether data of that length, starting with those HeadLength bytes, is of its form.
  virtual bool Takes(const uint8_t* head, uint32_t length) const = 0;
  // The content of such data, whose bytes after the head next reads in order (it need not read
  // them all); null when they cannot be read.
  virtual NX_Ptr<NX_DbSlotContent> Decode(const uint8_t* head, uint32_t length,
                                          const NX_DbSlot::PieceReader& next) const = 0;
};

// One record's encoded bytes, or one persisted index row: a data length and the data. The data
// is either held as bytes or, while a content object is attached, produced by it.
class NX_DbRecordSlot : public NX_DbSlot {
  NX_DECLARE_CLASS(NX_DbRecordSlot, NX_DbSlot)

 public:
  explicit NX_DbRecordSlot(uint32_t offset) : NX_DbSlot(offset) {}

  bool Deserialize(NX_ByteReader& in) override;
  uint32_t SerializedSize() const override;
  void Serialize(NX_ByteWriter& out) const override;
  bool InPieces() const override { return true; }
  bool DeserializeInPieces(const uint8_t* head, uint32_t used, const PieceReader& next) override;
  void SerializePart(uint32_t from, uint8_t* bytes, uint32_t length) const override;
  // Known only while the content object attached was attached when the slot was last written.
  bool ChangedRanges(NX_DbSlotChanges* changes) const override;
  void MarkWritten() override;
  // The head and the data as the content tells them; not the end magic and the room after.
  bool SerializeWrittenPart(uint32_t from, uint8_t* bytes, uint32_t length,
                            const NX_DbSlotBytes& now) const override;

  // -1 until the slot holds data.
  int32_t DataLength() const { return m_content ? m_content->Length() : m_length; }
  // The bytes; a content object is turned back into bytes first and let go, since the caller
  // may change them.
  uint8_t* Data();
  const uint8_t* Data() const;
  // A copy of the data as the slot would write it, leaving any content object in place.
  std::vector<uint8_t> CopyData() const;
  // Sets the data length; with keep the existing bytes stay (new bytes are zero).
  void Resize(int32_t length, bool keep);
  void SetData(const uint8_t* bytes, int32_t length);

  // Keeps the data as the content object from now on; the bytes held so far are freed.
  void SetContent(NX_DbSlotContent* content);
  NX_DbSlotContent* Content() const { return m_content.Get(); }
  // The reads of the slot's data from now on give data the decoder takes as its content (none:
  // as bytes). Set for one read only; the slot does not own the decoder.
  void DecodeWith(const NX_DbSlotDecoder* decoder) { m_decoder = decoder; }

 private:
  // Writes what of the head (header and data length) lies in the part; answers its bytes.
  uint32_t SerializeHead(uint32_t from, uint8_t* bytes, uint32_t length) const;
  // Turns an attached content object back into bytes.
  void Materialize() const;
  // Reads data of that length through next, as content when the decoder takes it.
  bool ReadData(uint32_t length, const PieceReader& next);

  mutable std::vector<uint8_t> m_data;
  mutable int32_t m_length = -1;
  mutable NX_Ptr<NX_DbSlotContent> m_content;
  // Whether the file holds what the attached content wrote at the slot's last write.
  mutable bool m_contentWritten = false;
  const NX_DbSlotDecoder* m_decoder = nullptr;
};
