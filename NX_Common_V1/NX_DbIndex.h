// The base of a table's indexes and the collection every table keeps of them.
//
// Persistent indexes keep their order in index rows: record slots at the front of the table's
// offset collection, in the order of the collection. A row is
//   index id, capacity, count (three 32-bit words), then capacity 32-bit entries,
// the first count of them meaningful. Row words are stored in the table's byte order:
// little-endian for every table of the system (NX_DbTable::HostByteOrder answers true); a table
// answering false keeps them big-endian. Rows read from a file are checked: the count must not
// exceed the capacity, nor the entries the row's bytes.
//
// The kinds of index derive from NX_DbIndex and override its operations; the base keeps no
// entries. Ownership: the collection owns its indexes; an index points to its table without a
// reference. Indexes are used under their table's database lock and take none of their own.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Array.h"
#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_Object.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Status.h"

class NX_DbTable;
class NX_DbIndexRow;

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
  // Whether the row's header fits its bytes and its count fits both its capacity and its bytes.
  bool IsValid() const;
};

// Writes one word of a row in the table's byte order.
void NX_DbPutRowWord(uint8_t* data, int32_t index, uint32_t value, bool hostOrder);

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
  virtual bool KeysDiffer(NX_Status& status, NX_Record& a, NX_Record& b) { return true; }
  // Entries of its row; -1 when the row cannot be read.
  virtual int32_t GetCount(NX_Status& status);
  virtual int32_t PositionOfSlotId(NX_Status& status, int32_t slotId) { return -1; }
  virtual int32_t SlotIdAt(NX_Status& status, int32_t position) { return -1; }
  // Creates one empty row (a new table's indexes make their rows right after its table slot).
  virtual bool CreateRows(NX_Status& status);
  // Rows this index keeps in the table.
  virtual int32_t IndexRowCount() const { return 0; }
  // Reads the slot ids of its rows from the table's list of row slot ids (4 bytes each).
  virtual void ReadRowRefs(NX_ByteReader& in);
  virtual void WriteRowRefs(NX_Buffer& buffer);
  // Whether its entries are slot ids (true) or positions in a source index.
  virtual bool IsDirect() const { return true; }
  // Whether the index holds the record at all.
  virtual bool Includes(NX_Record& record) { return true; }
  // Answers true, and the number of the sub-index, when the index is one of its sub-indexes;
  // only an index made of sub-indexes has any.
  virtual bool FindSubIndex(const NX_DbIndex* index, int32_t* number) const { return false; }

  // The position of its first row in the table (computed on first use, -1 when the table does
  // not hold it).
  int32_t RowPosition();
  void ResetRowPosition() { m_rowPosition = -1; }

 protected:
  // Inserts an empty row of this index and answers its slot id (-1 on failure).
  int32_t CreateRow(NX_Status& status);

 private:
  NX_DbTable* m_table;
  int32_t m_indexId;
  int32_t m_rowSlotId = -1;
  int32_t m_rowPosition = -1;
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

  bool InsertRecord(NX_Status& status, NX_Record& record);
  bool RemoveRecord(NX_Status& status, NX_Record& record);
  bool UpdateRecord(NX_Status& status, NX_Record& stored, NX_Record& changed);
  bool CreateRows(NX_Status& status);
  int32_t TotalRowCount() const;
  // Position of the index's first row, -1 when it is not in the collection.
  int32_t IndexRowPosition(const NX_DbIndex* index) const;
  // Whether the status is still good; on a failure the file table lets its database go.
  bool StatusOk(NX_Status& status);

 private:
  NX_DbTable* m_table;
  NX_OwningPtrArray<NX_DbIndex> m_indexes;
};
