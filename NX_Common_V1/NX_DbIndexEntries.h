// The entries of one index row as an index keeps them between writes of the row's slot.
//
// A row on the disk is one flat run of words (index id, capacity, count, then capacity entries,
// see NX_DbIndex.h), so putting an entry in or taking one out of the flat form moves half of
// the row. Here the entries stand in chunks of at most kChunk entries, with the counts of the
// chunks in a Fenwick tree: an insertion or a removal moves the entries of one chunk only, and
// finding the chunk of a position takes log(chunks) steps (a run of neighbouring positions, as
// a cursor reads them, finds it at once). Positions are those of the flat row.
//
// A chunk keeps its entries packed: a base (its least entry) and, for each entry, the entry
// less the base in the fewest bits that hold the largest of them. Slot ids of a table of a
// million records take 20 bits, entries of ascending keys fewer: a row takes about half the
// memory of its flat form, and an entry is still read in one step. An entry that does not fit
// the chunk's width packs the chunk again, wider.
//
// Attached to the row's record slot (NX_DbRecordSlot::SetContent), it is the slot's data: when
// the slot is written, or its bytes are asked for, it writes the flat row again, entries beyond
// the count as zero words, in the table's byte order.
//
// It also keeps the steps taken since the row was last written (a few: a change outside a
// cache use takes one or two), so that it can write the row the file holds as well: the
// journal keeps the old bytes of the words a change writes over from there rather than reading
// them back from the file.
//
// Ownership and threads: reference-counted; the slot and the index operation that reads it
// hold it, under the table's operation lock.
#pragma once

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_DbSlot.h"

struct NX_DbIndexRowView;

class NX_DbIndexEntries : public NX_DbSlotContent {
  NX_DECLARE_CLASS(NX_DbIndexEntries, NX_DbSlotContent)

 public:
  // Entries a chunk holds at most; a full chunk splits in two, unless the entry goes past the
  // last one, which starts a new chunk. A chunk's room grows an eighth at a time.
  static constexpr int32_t kChunk = 1024;

  // From the bytes of a row whose view is valid (NX_DbIndexRowView::IsValid).
  explicit NX_DbIndexEntries(const NX_DbIndexRowView& view);
  // Reads a valid row from its slot's bytes piece by piece into entries, in the table's byte
  // order, so the flat row is never held whole beside them.
  static const NX_DbSlotDecoder& RowDecoder(bool hostOrder);

  // The flat row: 12 + 4 x capacity bytes.
  int32_t Length() const override;
  void WriteTo(uint8_t* bytes) const override;
  void WritePart(uint32_t from, uint8_t* bytes, uint32_t length) const override;
  // The count word when the count changed, and the entries from the first one that changed on
  // (those a row lost become zero words).
  void ChangedBytes(NX_DbSlotChanges* changes) const override;
  void MarkWritten() override;
  // The row as it was last written, from the steps taken since; false after more steps than
  // are kept, or a change of the capacity.
  bool WriteWrittenPart(uint32_t from, uint8_t* bytes, uint32_t length,
                        const NX_DbSlotBytes& now) const override;

  uint32_t IndexId() const { return m_indexId; }
  uint32_t Capacity() const { return m_capacity; }
  // A capacity below the count is not taken.
  void SetCapacity(uint32_t capacity);
  int32_t Count() const { return m_count; }

  // The entry at a position below the count.
  uint32_t At(int32_t position) const;
  void Set(int32_t position, uint32_t value);
  // Puts the value at a position from 0 to the count; the later entries move up one.
  void Insert(int32_t position, uint32_t value);
  // Takes the entry at a position out; the later entries move down one.
  void Erase(int32_t position);
  // Adds delta (modulo 2^32) to every entry from the position on.
  void AddFrom(int32_t position, uint32_t delta);
  // The first position holding the value; -1 when none does.
  int32_t Find(uint32_t value) const;
  // For entries in ascending order: the first position whose entry is not below the value
  // (strict: above it); the count when there is none.
  int32_t LowerBound(uint32_t value, bool strict) const;

 private:
  struct Chunk {
    // size entries of width bits each, the first in the lowest bits of bits[0], and one spare
    // word after the last bit (reads and shifts of the last entry take the word after it).
    std::vector<uint64_t> bits;
    // Added to every packed entry (modulo 2^32).
    uint32_t base = 0;
    int32_t width = 0;
    int32_t size = 0;

    uint32_t Get(int32_t i) const;
    // Writes count entries from position from on as words of the row, little-endian with
    // hostOrder, else big-endian.
    void Write(int32_t from, int32_t count, uint8_t* out, bool hostOrder) const;
    template <bool kLittleEndian>
    void WriteRun(int32_t from, int32_t count, uint8_t* out) const;
    // The same an entry at a time, whatever the width.
    template <bool kLittleEndian>
    void WriteEach(int32_t from, int32_t count, uint8_t* out) const;
    // Whether the value fits the chunk's width.
    bool Fits(uint32_t value) const;
    // Packs the values anew: the least as the base, the width of the largest difference; with
    // room, a new chunk reserves room to grow (a chunk read from the file takes its room when it
    // first grows).
    void Pack(const uint32_t* values, int32_t count, bool room = true);
    void Unpack(std::vector<uint32_t>& values) const;
    // Puts a value that fits at a position below the size, or in a new place at the size.
    void Put(int32_t i, uint32_t value);
    // Adds delta (modulo 2^32) to the entries from position i on where they lie, when every
    // one of them still fits the width; false, leaving them as they were, when one would not.
    bool AddFrom(int32_t i, uint32_t delta);
    // Makes room at a position (the later entries move up one) / closes it.
    void Open(int32_t i);
    void Close(int32_t i);
    // Words that hold count entries, with the spare word.
    size_t Words(int32_t count) const {
      return (static_cast<size_t>(count) * static_cast<size_t>(width) + 63) / 64 + 1;
    }
  };

  class Decoder;

  // A step taken since the row was last written: an entry put in or taken out at a position,
  // an entry set, or a delta added to the entries from a position on. value: the entry taken
  // out or set over, or the delta.
  struct Step {
    enum class Kind : uint8_t { kInsert, kErase, kSet, kAdd };
    Kind kind;
    int32_t position;
    uint32_t value;
  };
  // Steps kept at most: past them the row as written is not known (a cache use's many
  // changes are written at its end, and their old bytes read from the file).
  static constexpr size_t kStepsKept = 32;
  void Note(Step::Kind kind, int32_t position, uint32_t value);
  // Writes count entries from the position on as words of the row.
  void WriteEntries(int32_t position, int32_t count, uint8_t* out) const;
  // The same, copying the entries the row's bytes now hold from them.
  void WriteEntries(int32_t position, int32_t count, uint8_t* out, const NX_DbSlotBytes& now) const;

  // Entries yet to be read: ReadEntries reads them.
  NX_DbIndexEntries(uint32_t indexId, uint32_t capacity, uint32_t count, bool hostOrder);
  // Reads the count entries from the words next gives, a run of chunks at a time.
  bool ReadEntries(const NX_DbSlot::PieceReader& next);

  // The chunk that holds a position (for an insertion, the position may be the count) and the
  // position where that chunk starts.
  size_t Locate(int32_t position, int32_t* start) const;
  // Changes the recorded size of a chunk by delta.
  void Grow(size_t chunk, int32_t delta);
  // Counts of the chunks again, after chunks were added or removed.
  void Rebuild();

  uint32_t m_indexId;
  uint32_t m_capacity;
  int32_t m_count = 0;
  bool m_hostOrder;
  std::vector<Chunk> m_chunks;
  // Fenwick tree of chunk sizes (1-based).
  std::vector<int32_t> m_tree;
  // The chunk found last and its start, kept while the chunk sizes do not change.
  mutable size_t m_lastChunk = 0;
  mutable int32_t m_lastStart = 0;
  mutable bool m_lastValid = false;
  // The entries changed since the last MarkWritten.
  NX_DbChangedRun m_changed;
  // Entries of a chunk being packed again.
  std::vector<uint32_t> m_scratch;
  // The steps since the last MarkWritten, unless there were too many; the capacity then.
  std::vector<Step> m_steps;
  bool m_stepsLost = false;
  uint32_t m_writtenCapacity;
};
