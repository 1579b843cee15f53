// The indexes of a table and the collection every table keeps of them.
//
// An index keeps the records of its table in key order. Persistent indexes keep that order in
// index rows: record slots at the front of the table's offset collection, in the order of the
// collection (a lookup index counts one row per sub-index). A row is
//   index id, capacity, count (three 32-bit words), then capacity 32-bit entries,
// the first count of them meaningful and the others zero. A new row has room for 50 entries; a
// full row doubles. Row words are stored in the table's byte order: little-endian for every
// table of the system (NX_DbTable::HostByteOrder answers true); a table answering false keeps
// them big-endian. A row read from a file is refused with a status before use when its length
// is not that of its capacity or its count exceeds its capacity.
//
// Kinds: single (slot ids ordered by up to three key fields), 32-bit (slot ids and the first
// key's values in two parallel rows), distinct (the source positions where runs of equal keys
// start), like (runs of equal key prefixes), lookup (one like index per prefix length), and the
// filtered kinds, which live in memory for one cursor and hold the slot ids of the source's
// records that pass the filter's WHERE part.
//
// Searches are binary with a fixed probe order (see NX_DbIndexBinarySearch); insertion puts a
// record where that search meets its key, and Find answers the first equal entry. A single or
// 32-bit index compares slot ids after equal keys when it places or locates a record, so its
// equal keys stand in ascending slot id and a record's entry is found by one search however
// long its run; a row written before held its equal keys in the search's probe order, and an
// entry not where its keys and slot id say is looked for through its run (LocateSlot).
//
// Ownership: the collection owns its indexes; an index points to its table without a
// reference; a lookup owns its sub-indexes. Every operation of an index holds its table's
// operation lock for its duration; indexes take no lock of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "NX_Common_V1/NX_Array.h"
#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_DbIndexEntries.h"
#include "NX_Common_V1/NX_DbKeyCache.h"
#include "NX_Common_V1/NX_Object.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Status.h"

class NX_Cursor;
class NX_DbIndex;
class NX_DbTable;
class NX_Filter;
class NX_FilterWhere;

// A handle on the record slot that holds one persisted index row (the table's row operations
// also use it for a record's slot).
class NX_DbIndexRow : public NX_Object {
 public:
  NX_DbRecordSlot* Slot() const { return m_slot.Get(); }
  void SetSlot(NX_DbRecordSlot* slot) { m_slot = slot; }
  bool HoldsSlot() const { return m_slot.Get() != nullptr; }
  // The row's bytes (null while the handle holds no slot); entries an index keeps in chunks
  // are turned back into bytes first (see NX_DbRecordSlot::Data).
  uint8_t* Data() const { return m_slot ? m_slot->Data() : nullptr; }
  int32_t Length() const { return m_slot ? m_slot->DataLength() : 0; }
  // A copy of the row's bytes, leaving the entries an index keeps as they are.
  std::vector<uint8_t> CopyBytes() const {
    return m_slot ? m_slot->CopyData() : std::vector<uint8_t>();
  }
  // The decoder a read of the row from the file gives its data to (none: the row is read as
  // bytes); a row found in memory stays in the form it has there.
  const NX_DbSlotDecoder* Decoder() const { return m_decoder; }
  void SetDecoder(const NX_DbSlotDecoder* decoder) { m_decoder = decoder; }

 private:
  NX_Ptr<NX_DbRecordSlot> m_slot;
  const NX_DbSlotDecoder* m_decoder = nullptr;
};

// The fixed part of an index row and the access to its words.
struct NX_DbIndexRowView {
  static constexpr int32_t kHeaderSize = 12;
  static constexpr uint32_t kInitialCapacity = 50;

  const uint8_t* data = nullptr;
  int32_t length = 0;
  bool hostOrder = true;

  uint32_t Word(int32_t index) const;
  uint32_t IndexId() const { return Word(0); }
  uint32_t Capacity() const { return Word(1); }
  uint32_t Count() const { return Word(2); }
  uint32_t Entry(int32_t index) const { return Word(3 + index); }
  // Whether the row's length is that of its capacity and its count fits its capacity.
  bool IsValid() const;
};

// Writes one word of a row in the table's byte order.
void NX_DbPutRowWord(uint8_t* data, int32_t index, uint32_t value, bool hostOrder);

// The halving search of rows and lists. With n entries from lo = 0: while n > 1 the probe is
// lo + n/2 when n is odd and lo + n/2 - 1 when even; an equal key ends the search there; a
// smaller key keeps the entries below the probe, a greater one those above. The last entry
// left decides between its own place and the one after it. Answers the place found or the
// insertion point, and whether the key was found; -1 when compare failed the status.
// compare(position) is negative when the key sorts before the entry at position.
int32_t NX_DbIndexBinarySearch(NX_Status& status, int32_t count,
                               const std::function<int32_t(int32_t)>& compare, bool* found);

// The first of the entries before `place` that compare equal, given that the entry at place
// does: the entry before it first (a unique key ends there), then a binary search of the
// entries before that, the row being in key order; the last equal entry known when the entry
// found is not equal (a row out of order). -1 when compare failed the status.
int32_t NX_DbIndexFirstEqual(NX_Status& status, int32_t place,
                             const std::function<int32_t(int32_t)>& compare);

// What a search compares with the probed entries.
struct NX_DbIndexSearch {
  explicit NX_DbIndexSearch(NX_Status& s) : status(s) {}

  NX_Status& status;
  // The search record: the record being inserted, or one made from the keys of a Find; null
  // when only a 32-bit value is sought.
  NX_Record* key = nullptr;
  // The 32-bit index's search value.
  int32_t value = 0;
  // The test of a filtered index.
  NX_FilterWhere* where = nullptr;
  // Place of the probed entry in the row or list.
  int32_t position = -1;
  // Scratch record the probed records are read into.
  NX_Record* probe = nullptr;
  // The search record's key values, looked up once per search by the index named.
  const NX_FieldValue* keyValues[3] = {nullptr, nullptr, nullptr};
  const NX_DbIndex* keyValuesOf = nullptr;
  // The sort prefix of the first key value when it is a text (see NX_DbTextSortPrefix), and
  // that text as it compares with kept windows (its characters in keyTexts[0]). A like index's
  // search sets the probe to the prefix it seeks and hasKeyPrefix when the probe is set.
  uint64_t keyPrefix = 0;
  bool hasKeyPrefix = false;
  NX_DbKeyProbe keyProbe;
  // The texts of key values that compare as plain texts, with whether they do.
  NX_String keyTexts[3];
  bool plainText[3] = {false, false, false};
  // The slot of the record a single or 32-bit index places or locates (-1: none, as in a Find).
  // Among equal keys such a search goes on to the slot ids, so that entries with equal keys
  // stand in ascending slot id and one record's entry is found by the binary search alone.
  int32_t slotId = -1;
};

// The first eight characters of a text as one number, letter case folded as text keys compare,
// a text shorter than eight padded with zero bytes. When the prefixes of two texts differ they
// order the texts as the comparison of text keys does; equal prefixes decide nothing.
uint64_t NX_DbTextSortPrefix(const NX_String& text);

class NX_DbIndex : public NX_Object {
  NX_DECLARE_CLASS(NX_DbIndex, NX_Object)

 public:
  NX_DbIndex(NX_DbTable* table, int32_t indexId) : m_table(table), m_indexId(indexId) {}
  ~NX_DbIndex() override = default;

  NX_DbTable* GetTable() const { return m_table; }
  int32_t GetId() const { return m_indexId; }
  int32_t RowSlotId() const { return m_rowSlotId; }
  void SetRowSlotId(int32_t slotId) { m_rowSlotId = slotId; }

  virtual void Remove(NX_Status& status, NX_Record& record) {}
  virtual void Insert(NX_Status& status, NX_Record& record) {}
  // Remove, then Insert.
  virtual void Update(NX_Status& status, NX_Record& record);
  // Whether the index must move the record when it changes from a to b.
  virtual bool KeysDiffer(NX_Status& status, NX_Record& a, NX_Record& b) { return true; }
  // Whether KeysDiffer looks at the field: when no index of a table looks at any field an
  // update changes, the update moves no entry and the table skips its indexes. An index that
  // overrides KeysDiffer answers this for the fields its override compares.
  virtual bool ReadsField(const NX_SchemaField* field) const { return true; }
  // A cursor for the filter when this index serves it (its ORDER BY names this index), else
  // null. A WHERE part makes a filtered index over this one, owned by the cursor.
  virtual NX_Cursor* CreateCursor(NX_Status& status, NX_Filter* filter);
  // Entries of its row; -1 when the row cannot be read.
  virtual int32_t GetCount(NX_Status& status);
  // The first entry whose keys equal the given ones (keys 2 and 3 may be null).
  virtual bool Find(NX_Status& status, int32_t* position, int32_t* slotId,
                    const NX_FieldValue* key1, const NX_FieldValue* key2,
                    const NX_FieldValue* key3) {
    return false;
  }
  virtual int32_t PositionOfSlotId(NX_Status& status, int32_t slotId) { return -1; }
  virtual int32_t SlotIdAt(NX_Status& status, int32_t position) { return -1; }
  // Creates one empty row (a new table's indexes make their rows right after its table slot).
  virtual bool CreateRows(NX_Status& status);
  // Rows this index keeps in the table.
  virtual int32_t IndexRowCount() const { return 0; }
  // Reads the slot ids of its rows from the table's list of row slot ids (4 bytes each).
  virtual void ReadRowRefs(NX_ByteReader& in);
  virtual void WriteRowRefs(NX_Buffer& buffer);
  // The search key against one entry of the row: negative when the key sorts first.
  virtual int32_t CompareKeys(NX_DbIndexSearch& search, uint32_t entry) { return 0; }
  // Whether its entries are slot ids (true) or positions in a source index.
  virtual bool IsDirect() const { return true; }
  // Whether the index holds the record at all.
  virtual bool Includes(NX_Record& record) { return true; }
  // Answers true, and the number of the sub-index, when the index is one of its sub-indexes;
  // only an index made of sub-indexes has any.
  virtual bool FindSubIndex(const NX_DbIndex* index, int32_t* number) const { return false; }
  // The search key against the record in a slot, by this index's keys (what indexes built on
  // this one compare with).
  virtual int32_t CompareSlot(NX_DbIndexSearch& search, int32_t slotId) { return 0; }

  // Lets go of what the index keeps from one operation to the next (the rows it read, kept
  // keys): its table is kept for a later open and stays unused until then.
  virtual void ForgetKept();

  // The position of its first row in the table (computed on first use, -1 when the table does
  // not hold it).
  int32_t RowPosition();
  void ResetRowPosition() { m_rowPosition = -1; }

  // Holds the table's operation lock and keeps the rows read meanwhile, so an operation and
  // the operations it calls read each row once.
  class Operation {
   public:
    explicit Operation(NX_DbIndex& index);
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    ~Operation();

   private:
    NX_DbTable& m_table;
    NX_Ptr<NX_Object> m_lockOwner;
    NX_Lock* m_lock;
  };

 protected:
  // Inserts an empty row of this index and answers its slot id (-1 on failure).
  int32_t CreateRow(NX_Status& status);
  // The entries of row number n of this index (0 or 1), checked; null with the status failed
  // when the row cannot be read or is damaged. The entries stay valid until the outermost
  // Operation ends: call inside one.
  NX_DbIndexEntries* Row(NX_Status& status, int32_t number);
  // Makes room for one more entry, doubling a full row. Call inside an Operation.
  bool MakeRoom(NX_Status& status, int32_t number);
  // Writes the row back (with no cache use open, to the disk at once).
  bool WriteRow(NX_Status& status, int32_t number);
  // Reads a record into the search's probe record: every field, or only the one given (the
  // probe's other values are then left as they were); null on failure.
  NX_Record* ReadProbe(NX_DbIndexSearch& search, int32_t slotId,
                       const NX_SchemaField* field = nullptr);

 private:
  // A row kept between operations, with the table's stamp of it (NX_DbTable::RowStamp).
  struct HeldRow {
    NX_Ptr<NX_DbIndexRow> handle;
    NX_Ptr<NX_DbIndexEntries> entries;
    uint64_t stamp = 0;
  };

  NX_DbTable* m_table;
  int32_t m_indexId;
  int32_t m_rowSlotId = -1;
  int32_t m_rowPosition = -1;
  // The index's rows as it last read or wrote them: used again while the table's stamp of the
  // row is the same and the slot still keeps these entries (nobody took its bytes meanwhile).
  HeldRow m_held[2];
};

// Slot ids ordered by one to three key fields.
class NX_DbIndexSingle : public NX_DbIndex {
  NX_DECLARE_CLASS(NX_DbIndexSingle, NX_DbIndex)

 public:
  // Key fields are looked up by id in the table's schema table.
  NX_DbIndexSingle(NX_DbTable* table, int32_t indexId, int32_t keyField1, int32_t keyField2 = 0,
                   int32_t keyField3 = 0);

  void Remove(NX_Status& status, NX_Record& record) override;
  void Insert(NX_Status& status, NX_Record& record) override;
  // Moves the entry from where the old keys put it to where the new ones do in one step: the
  // row ends as Remove then Insert leave it, with only the entries between the two places
  // shifted.
  void Update(NX_Status& status, NX_Record& record) override;
  bool KeysDiffer(NX_Status& status, NX_Record& a, NX_Record& b) override;
  bool ReadsField(const NX_SchemaField* field) const override;
  bool Find(NX_Status& status, int32_t* position, int32_t* slotId, const NX_FieldValue* key1,
            const NX_FieldValue* key2, const NX_FieldValue* key3) override;
  int32_t PositionOfSlotId(NX_Status& status, int32_t slotId) override;
  int32_t SlotIdAt(NX_Status& status, int32_t position) override;
  int32_t IndexRowCount() const override { return 1; }
  int32_t CompareKeys(NX_DbIndexSearch& search, uint32_t entry) override;
  int32_t CompareSlot(NX_DbIndexSearch& search, int32_t slotId) override {
    return CompareKeys(search, static_cast<uint32_t>(slotId));
  }

  // Its kept keys go too.
  void ForgetKept() override;

  int32_t KeyCount() const { return m_keyCount; }
  const NX_SchemaField* KeyField(int32_t index) const;
  // Whether key field i holds texts in plain values: their kept characters are the record's.
  bool PlainTextKey(int32_t i) const { return i >= 0 && i < m_keyCount && m_plainText[i]; }
  // The characters of key field i (a plain text key) of the record in a slot, from the kept keys
  // (read from the record and kept when they are not), without decoding them into a value: they
  // stay valid until the index next searches or changes. False, with the status failed, when
  // the record cannot be read; false too when key field i is no plain text.
  bool KeptText(NX_DbIndexSearch& search, int32_t slotId, int32_t i, const char** text,
                int32_t* length);
  // Keeps the key values of a record as the index holds it, before the record changes (the
  // table's update has already stored the new values): the index finds the record by them until
  // it moves it, whatever the memory budget drops meanwhile.
  void KeepKeys(NX_Record& stored);
  // Sets the search's probe (NX_DbIndexSearch::keyProbe) to a text that an index built on this
  // one compares with key 0 of records in the order given: false, and nothing set, when this
  // index keeps no windows of its key 0 in that order.
  bool ProbeKeptWindows(NX_DbIndexSearch& search, const NX_String& text, NX_DbTextOrder order);
  // The first `length` characters of the probe's text against those of key 0 of the record in a
  // slot, by the kept window alone (NX_DbKeyCache::ComparePrefix): true when that decides.
  bool CompareKeptPrefix(NX_DbIndexSearch& search, int32_t slotId, int32_t length, int32_t* order) {
    return m_keyCache.ComparePrefix(search.keyProbe, slotId, length, order);
  }

 protected:
  // The key fields from the first one on, compared with the record in a slot.
  int32_t CompareFields(NX_DbIndexSearch& search, int32_t slotId, int32_t firstKey);
  // For an index class that orders its text key 0 in an order of its own: the order its kept
  // windows follow (call from the constructor); key 0 of the slot against the search's text by
  // the kept window (true when it decides, *order 0 for equal texts); and a comparison that the
  // window left to the whole texts, which may teach the windows a stem.
  void SetTextOrder(NX_DbTextOrder order) { m_keyCache.SetPrefixed(m_textFirstKey, order); }
  bool CompareKeptWindow(NX_DbIndexSearch& search, int32_t slotId, int32_t* order) {
    return search.hasKeyPrefix && m_keyCache.CompareWindow(search.keyProbe, slotId, order);
  }
  void NoteKeptTie(NX_DbIndexSearch& search, int32_t slotId, const char* text, int32_t length) {
    if (search.hasKeyPrefix) m_keyCache.NoteTieText(search.keyProbe, slotId, text, length);
  }
  // A search record holding the given keys.
  void MakeSearchRecord(NX_Record& record, const NX_FieldValue* key1, const NX_FieldValue* key2,
                        const NX_FieldValue* key3) const;
  // The search key against the entry at a place of the row that orders the index.
  virtual int32_t CompareAt(NX_DbIndexSearch& search, int32_t position);
  // Sets what the search compares besides its record.
  virtual void PrepareSearch(NX_DbIndexSearch& search) {}
  // Prepares the search and searches the first count places of the ordering row for its key
  // (NX_DbIndexBinarySearch); with skip >= 0, the row as it would be without the entry at skip.
  int32_t SearchRow(NX_DbIndexSearch& search, int32_t count, bool* found, int32_t skip = -1);
  // SearchRow for a new entry: while records come in key order (a list read in its order, new
  // ids), each belongs just after the one inserted before, which two comparisons confirm.
  int32_t InsertPlace(NX_DbIndexSearch& search, int32_t count, bool* found);
  // The row that orders the index (the one CompareAt reads).
  virtual int32_t OrderRow() const { return 0; }
  // Where the slot stands in the slot-id row: found through its keys (the slot's run of equal
  // keys), else by a scan of the row; -1 when absent. Call inside an Operation.
  int32_t LocateSlot(NX_Status& status, int32_t slotId);
  // Drops the kept keys of a slot (its record leaves or enters the index).
  void ForgetKeys(int32_t slotId);
  // The place an entry last went to, and the place a search or a read last answered, where
  // PositionOfSlotId looks first (a record set asks for the place of the record it has just
  // stored, which is mostly one of them).
  int32_t m_lastPlace = -1;
  int32_t m_lastAnswer = -1;
  // Whether the last insert went just after the one before it, with no removal or move since
  // (InsertPlace tries that place then): a key that moves takes the place the whole search
  // gives, so moving it in one step and in two leaves the same row.
  bool m_insertRun = false;
  // The search record's value of key field i (null when the search has none).
  const NX_FieldValue* WantedKey(NX_DbIndexSearch& search, int32_t i);
  // Key field i of the record in a slot, from the kept keys (read from the record and kept
  // when they are not); null, with the status failed, when the record cannot be read. The value
  // stays valid until the next call. Index classes with an ordering of their own compare with
  // these rather than read the record again.
  const NX_FieldValue* StoredKey(NX_DbIndexSearch& search, int32_t slotId, int32_t i);

 private:
  // The kept keys of a slot, read from its record and kept when they are not; false, with the
  // status failed, when the record cannot be read. The bytes stay valid until the next call.
  bool KeysOf(NX_DbIndexSearch& search, int32_t slotId, NX_DbKeyCache::Keys* keys);
  // Empties the kept keys when the table's database is another or was loaded again.
  void CheckKeyCache();
  // The record encoding of a record's key fields, and the sort prefix of the first.
  uint64_t EncodeKeys(NX_Record& record, std::vector<uint8_t>& bytes) const;
  // Key field i, read from kept keys, against the search's value of it.
  int32_t CompareStored(NX_DbIndexSearch& search, const NX_FieldValue& wanted, int32_t i,
                        NX_ByteReader& in);
  // A value of key field i to decode kept keys into.
  NX_FieldValue* Decoded(int32_t i);

  const NX_SchemaField* m_keys[3] = {nullptr, nullptr, nullptr};
  int32_t m_keyCount = 0;
  bool m_textFirstKey = false;
  // Whether key field i holds texts in plain values, which compare by their characters alone.
  bool m_plainText[3] = {false, false, false};
  // Key values of the records searches compared with, by slot id, so that a search reads each
  // record once, within the database's memory budget. The table object is the only one that
  // changes its records (the open-table list gives one per table and file), and this index
  // drops the entry of every record it removes, so the keys stay those stored; a record whose
  // key changes leaves the index first. The whole cache goes when the table's database is
  // another or was loaded again.
  NX_DbKeyCache m_keyCache;
  uint32_t m_cacheGeneration = 0;
  std::vector<uint8_t> m_readKeys;
  // The keys KeepKeys was given last, and their slot (-1: none).
  int32_t m_storedSlot = -1;
  uint64_t m_storedPrefix = 0;
  std::vector<uint8_t> m_storedKeys;
  std::unique_ptr<NX_FieldValue> m_decoded[3];
};

// Slot ids and the first key's 32-bit values in two parallel rows, ordered by the value and
// then by the further key.
class NX_DbIndexInt32 : public NX_DbIndexSingle {
  NX_DECLARE_CLASS(NX_DbIndexInt32, NX_DbIndexSingle)

 public:
  // The first key field holds a 32-bit integer.
  NX_DbIndexInt32(NX_DbTable* table, int32_t indexId, int32_t keyField1, int32_t keyField2 = 0);

  void Remove(NX_Status& status, NX_Record& record) override;
  void Insert(NX_Status& status, NX_Record& record) override;
  // Remove, then Insert (both rows move).
  void Update(NX_Status& status, NX_Record& record) override { NX_DbIndex::Update(status, record); }
  bool Find(NX_Status& status, int32_t* position, int32_t* slotId, const NX_FieldValue* key1,
            const NX_FieldValue* key2, const NX_FieldValue* key3) override;
  bool CreateRows(NX_Status& status) override;
  int32_t IndexRowCount() const override { return 2; }
  void ReadRowRefs(NX_ByteReader& in) override;
  void WriteRowRefs(NX_Buffer& buffer) override;
  // The entry is a value of the value row; equal values go on to the further key fields when
  // the search has a record.
  int32_t CompareKeys(NX_DbIndexSearch& search, uint32_t entry) override;
  int32_t CompareSlot(NX_DbIndexSearch& search, int32_t slotId) override {
    return CompareFields(search, slotId, 0);
  }

  // The value at a position of the value row; false when it cannot be read.
  bool ValueAt(NX_Status& status, int32_t position, int32_t* value);
  int32_t ValueRowSlotId() const { return m_valueRowSlotId; }

 protected:
  int32_t CompareAt(NX_DbIndexSearch& search, int32_t position) override;
  void PrepareSearch(NX_DbIndexSearch& search) override;
  int32_t OrderRow() const override { return 1; }

 private:
  int32_t m_valueRowSlotId = -1;
};

// For each run of records with equal keys in the source index, the source position where the
// run starts.
class NX_DbIndexExclusive : public NX_DbIndex {
  NX_DECLARE_CLASS(NX_DbIndexExclusive, NX_DbIndex)

 public:
  // The source is found by id in the table's collection, which must already hold it.
  NX_DbIndexExclusive(NX_DbTable* table, int32_t indexId, int32_t sourceIndexId);

  void Remove(NX_Status& status, NX_Record& record) override;
  void Insert(NX_Status& status, NX_Record& record) override;
  bool KeysDiffer(NX_Status& status, NX_Record& a, NX_Record& b) override;
  bool ReadsField(const NX_SchemaField* field) const override;
  int32_t SlotIdAt(NX_Status& status, int32_t position) override;
  int32_t IndexRowCount() const override { return 1; }
  // The entry is a source position.
  int32_t CompareKeys(NX_DbIndexSearch& search, uint32_t entry) override;
  bool IsDirect() const override { return false; }
  bool Includes(NX_Record& record) override;
  int32_t CompareSlot(NX_DbIndexSearch& search, int32_t slotId) override;

  NX_DbIndex* Source() const { return m_source; }
  // Insert for a record the index includes, standing at place p of the source. The source's
  // count is read when needed, unless sourceCount holds it (>= 0); it is left there.
  void InsertAt(NX_Status& status, NX_Record& record, int32_t p, int32_t* sourceCount = nullptr);

 private:
  NX_DbIndex* m_source;
};

// Runs of records whose key text agrees in its first `level` characters, letter case ignored.
class NX_DbIndexLike : public NX_DbIndexExclusive {
  NX_DECLARE_CLASS(NX_DbIndexLike, NX_DbIndexExclusive)

 public:
  NX_DbIndexLike(NX_DbTable* table, int32_t indexId, int32_t sourceIndexId, int32_t keyFieldId,
                 int32_t level);

  NX_Cursor* CreateCursor(NX_Status& status, NX_Filter* filter) override;
  int32_t CompareKeys(NX_DbIndexSearch& search, uint32_t entry) override;

  // Source records whose key text starts with the prefix (cut to the level): 0 when none, -1
  // when the row cannot be read. The hint is a place in this index's row tried first (-1:
  // none); it is set to the run's place, or -1 when the prefix has none.
  int32_t CountForPrefix(NX_Status& status, const NX_String& prefix, int32_t* hint);
  // Slot id of the record at an offset in the prefix's run: 0 when the prefix has no run, -1
  // when the row cannot be read or the offset lies outside the run.
  int32_t RangeForPrefix(NX_Status& status, const NX_String& prefix, int32_t offset, int32_t* hint);

  int32_t Level() const { return m_level; }
  const NX_SchemaField* KeyField() const { return m_keyField; }

 protected:
  // The first Level() characters of two texts in the order of the runs (the source's), and
  // that order's name for kept windows.
  virtual int32_t CompareTexts(const char* a, int32_t lengthA, const char* b,
                               int32_t lengthB) const;
  virtual NX_DbTextOrder TextOrder() const { return NX_DbTextOrder::kPlain; }
  // The key text of the record in a slot: the characters the source keeps of it when it keeps
  // them as the record holds them, else read from the record into holder. False when the record
  // cannot be read (the status tells). The characters stay valid until the next search step.
  bool StoredText(NX_DbIndexSearch& search, int32_t slotId, NX_String* holder, const char** text,
                  int32_t* length);

 private:
  // Place and size of the prefix's run; false when there is none or on failure.
  bool FindRun(NX_Status& status, const NX_String& prefix, int32_t* hint, int32_t* start,
               int32_t* size);

  const NX_SchemaField* m_keyField;
  int32_t m_level;
  // The source when it is a single index whose first key is this index's key field as a plain
  // text (its kept keys then hold the characters of every record it compares); else null.
  NX_DbIndexSingle* m_keptSource = nullptr;
};

using NX_DbIndexLikeFactory = NX_DbIndexLike* (*)(NX_DbTable* table, int32_t indexId,
                                                  int32_t sourceIndexId, int32_t keyFieldId,
                                                  int32_t level);

// One like index per prefix length 1 to n, all with the lookup's id. A cursor takes the level of
// the prefix's length (at most n; an empty prefix uses level 1).
class NX_DbIndexLookup : public NX_DbIndex {
  NX_DECLARE_CLASS(NX_DbIndexLookup, NX_DbIndex)

 public:
  NX_DbIndexLookup(NX_DbTable* table, int32_t indexId, int32_t sourceIndexId, int32_t keyFieldId,
                   int32_t levels, NX_DbIndexLikeFactory factory = nullptr);
  ~NX_DbIndexLookup() override;

  void Remove(NX_Status& status, NX_Record& record) override;
  void Insert(NX_Status& status, NX_Record& record) override;
  bool KeysDiffer(NX_Status& status, NX_Record& a, NX_Record& b) override;
  bool ReadsField(const NX_SchemaField* field) const override;
  NX_Cursor* CreateCursor(NX_Status& status, NX_Filter* filter) override;
  bool CreateRows(NX_Status& status) override;
  int32_t IndexRowCount() const override { return m_subIndexes.GetCount(); }
  void ReadRowRefs(NX_ByteReader& in) override;
  void WriteRowRefs(NX_Buffer& buffer) override;
  bool IsDirect() const override { return false; }
  bool FindSubIndex(const NX_DbIndex* index, int32_t* number) const override;
  void ForgetKept() override;

  int32_t SubIndexCount() const { return m_subIndexes.GetCount(); }
  NX_DbIndexLike* SubIndex(int32_t index) const { return m_subIndexes.GetAt(index); }
  NX_DbIndexLike* SubIndexAt(int32_t position) const { return SubIndex(position); }

 private:
  NX_OwningPtrArray<NX_DbIndexLike> m_subIndexes;
};

// The records of a source index that pass a filter's WHERE part, in the source's order. Made
// by CreateCursor for one cursor, which owns it; built on first read, emptied by every change
// of the table.
class NX_DbIndexVirtual : public NX_DbIndex {
  NX_DECLARE_CLASS(NX_DbIndexVirtual, NX_DbIndex)

 public:
  NX_DbIndexVirtual(NX_DbTable* table, int32_t indexId, NX_DbIndex* source, NX_Filter* filter);
  // Leaves the table's collection when it is still in it.
  ~NX_DbIndexVirtual() override;

  void Remove(NX_Status& status, NX_Record& record) override { Invalidate(); }
  void Insert(NX_Status& status, NX_Record& record) override { Invalidate(); }
  void Update(NX_Status& status, NX_Record& record) override { Invalidate(); }
  bool KeysDiffer(NX_Status& status, NX_Record& a, NX_Record& b) override;
  bool ReadsField(const NX_SchemaField* field) const override;
  // A filtered index serves only the cursor it was made for.
  NX_Cursor* CreateCursor(NX_Status& status, NX_Filter* filter) override { return nullptr; }
  int32_t GetCount(NX_Status& status) override;
  bool Find(NX_Status& status, int32_t* position, int32_t* slotId, const NX_FieldValue* key1,
            const NX_FieldValue* key2, const NX_FieldValue* key3) override;
  int32_t PositionOfSlotId(NX_Status& status, int32_t slotId) override;
  int32_t SlotIdAt(NX_Status& status, int32_t position) override;
  bool CreateRows(NX_Status& status) override { return true; }
  int32_t IndexRowCount() const override { return 0; }
  void ReadRowRefs(NX_ByteReader& in) override {}
  void WriteRowRefs(NX_Buffer& buffer) override {}
  // The entry is a slot id; the WHERE part decides.
  int32_t CompareKeys(NX_DbIndexSearch& search, uint32_t entry) override;

  // Fills the list from the source's matching range.
  virtual bool Build(NX_Status& status);
  void Invalidate();
  bool IsBuilt() const { return m_built; }
  NX_DbIndex* Source() const { return m_source; }

 protected:
  bool EnsureBuilt(NX_Status& status) { return m_built || Build(status); }
  // The source's slot ids from first to last that pass, found by binary search over count
  // entries with the test at a place.
  bool BuildRange(NX_Status& status, int32_t count, const std::function<int32_t(int32_t)>& test,
                  const std::function<int32_t(int32_t)>& slotIdAt);
  // The single index whose keys order the source: the source itself, or the one a distinct
  // index stands over; null when none does.
  NX_DbIndexSingle* KeyedSource() const;
  // Whether the WHERE part's conditions name the keyed source's key fields from the first on, in
  // their order, so that the records that pass stand in one run of the source. A WHERE part of
  // another kind orders as its Compare says and is searched too.
  bool SearchableWhere() const;

  NX_Filter* m_filter;
  std::vector<int32_t> m_slotIds;
  bool m_built = false;

 private:
  NX_DbIndex* m_source;
};

// A filtered index over a 32-bit index: the WHERE part's first condition, as a 32-bit value,
// is sought in the value row.
class NX_DbIndexVirtualInt32 : public NX_DbIndexVirtual {
  NX_DECLARE_CLASS(NX_DbIndexVirtualInt32, NX_DbIndexVirtual)

 public:
  NX_DbIndexVirtualInt32(NX_DbTable* table, int32_t indexId, NX_DbIndexInt32* source,
                         NX_Filter* filter)
      : NX_DbIndexVirtual(table, indexId, source, filter) {}

  bool Build(NX_Status& status) override;
};

// A filtered index over a distinct index: the first records of the runs that pass.
class NX_DbIndexExclusiveVirtual : public NX_DbIndexVirtual {
  NX_DECLARE_CLASS(NX_DbIndexExclusiveVirtual, NX_DbIndexVirtual)

 public:
  NX_DbIndexExclusiveVirtual(NX_DbTable* table, int32_t indexId, NX_DbIndexExclusive* source,
                             NX_Filter* filter)
      : NX_DbIndexVirtual(table, indexId, source, filter) {}
};

class NX_DbIndexColl : public NX_Object {
 public:
  explicit NX_DbIndexColl(NX_DbTable* table) : m_table(table) {}
  ~NX_DbIndexColl() override;

  void Add(NX_DbIndex* index);
  int32_t Count() const { return m_indexes.GetCount(); }
  NX_DbIndex* GetAt(int32_t position) const { return m_indexes.GetAt(position); }
  NX_DbIndex* FindById(int32_t indexId) const;
  // Takes the index out and deletes it; an index not in the list is ignored.
  void Remove(NX_DbIndex* index);
  // Takes the index out without deleting it.
  void Detach(NX_DbIndex* index);

  bool InsertRecord(NX_Status& status, NX_Record& record);
  bool RemoveRecord(NX_Status& status, NX_Record& record);
  bool UpdateRecord(NX_Status& status, NX_Record& stored, NX_Record& changed);
  // Whether any index looks at the field (NX_DbIndex::ReadsField).
  bool ReadsField(const NX_SchemaField* field) const;
  bool CreateRows(NX_Status& status);
  // Every index in order reads the slot ids of its rows from the words (4 bytes, little-endian)
  // that give them, or appends them: the order one description of a table's rows serves in
  // every storage.
  void ReadRowRefs(NX_ByteReader& in);
  void WriteRowRefs(NX_Buffer& buffer);
  int32_t TotalRowCount() const;
  // Every index lets go of what it keeps between operations (NX_DbIndex::ForgetKept), and so
  // does the collection.
  void ForgetKept();
  // Position of the index's first row, -1 when it is not in the collection.
  int32_t IndexRowPosition(const NX_DbIndex* index) const;
  // Whether the status is still good; on a failure the file table lets its database go.
  bool StatusOk(NX_Status& status);
  // A cursor from the first index that serves the filter. A filter without ORDER BY is given
  // the first index's id. None serving fails the status.
  NX_Cursor* CreateCursor(NX_Status& status, NX_Filter* filter);

  // Rows read during an index operation stay held until the outermost one ends.
  struct PinnedRow {
    int32_t position;
    NX_Ptr<NX_DbIndexRow> handle;
    NX_Ptr<NX_DbIndexEntries> entries;
  };
  void PinRows() {
    if (m_pinDepth++ == 0) m_loose = {-1, nullptr, nullptr};
  }
  void UnpinRows();
  const PinnedRow* FindPinned(int32_t position) const;
  // Keeps the row while an operation is open; answers the kept row.
  const PinnedRow* Pin(PinnedRow row);

 private:
  NX_DbTable* m_table;
  NX_OwningPtrArray<NX_DbIndex> m_indexes;
  int32_t m_pinDepth = 0;
  std::vector<PinnedRow> m_pinned;
  // The last row an operation kept, for an index call outside one.
  PinnedRow m_loose{-1, nullptr, nullptr};
};
