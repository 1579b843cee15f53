// Tables: a table definition joined to the place where its rows are stored.
//
// NX_DbTable defines what every table offers (insert, update, remove, read by slot id or by
// position, and the storage of persisted index rows) and keeps the table's indexes;
// NX_DbFileTable stores rows as record slots of a database file. Every record read from or
// inserted into a table carries its slot id in the pseudo-field NX_DbTable_UniqueId (field id
// 0xFFE6), and update and remove find the stored row by it. Positions count the entries of the
// table's offset collection: its index rows first, then its records in ascending slot id.
//
// Ownership: tables are reference-counted and shared by the record sets and cursors that use
// them; a file table holds a reference to its database. All tables of the process stand in one
// list, so openers reuse an open table; the list is searched and changed under its lock. A file
// table an opener made, let go by its last user (LetGo), stays with its open database without
// a reference to it, for the next open of that table.
//
// Thread safety: a file table holds its database's lock across each of its operations, so one
// table may be used from several threads. A failed operation detaches the table from its
// database; the next opener then builds a fresh table object.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_DbIndex.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Schema.h"

// Field id of the unique-id pseudo-field.
constexpr int32_t NX_DB_UNIQUE_ID_FIELD = 0xFFE6;
// The unique-id pseudo-field: unsigned 32-bit, in no schema table, so never encoded.
const NX_SchemaField* NX_DbTable_UniqueId();

class NX_Cursor;
class NX_DbFileTable;
class NX_Filter;

// The reference by which a table is opened and found: the schema table and a create flag.
class NX_TableCreate : public NX_Object {
  NX_DECLARE_CLASS(NX_TableCreate, NX_Object)

 public:
  NX_TableCreate() = default;
  NX_TableCreate(NX_SchemaTable* schemaTable, bool create)
      : m_schemaTable(schemaTable), m_create(create) {}

  NX_SchemaTable* GetSchemaTable() const { return m_schemaTable; }
  void SetSchemaTable(NX_SchemaTable* schemaTable) { m_schemaTable = schemaTable; }
  bool GetCreate() const { return m_create; }
  void SetCreate(bool create) { m_create = create; }

 private:
  NX_SchemaTable* m_schemaTable = nullptr;
  bool m_create = true;
};

// A table reference with the database file's path.
class NX_DbDbTableCreate : public NX_TableCreate {
  NX_DECLARE_CLASS(NX_DbDbTableCreate, NX_TableCreate)

 public:
  NX_DbDbTableCreate() = default;
  NX_DbDbTableCreate(const NX_Path& path, bool create)
      : NX_TableCreate(nullptr, create), m_path(path) {}
  NX_DbDbTableCreate(NX_SchemaTable* schemaTable, const NX_Path& path, bool create)
      : NX_TableCreate(schemaTable, create), m_path(path) {}

  const NX_Path& GetPath() const { return m_path; }
  void SetPath(const NX_Path& path) { m_path = path; }

 private:
  NX_Path m_path;
};

class NX_DbTable : public NX_TableBase {
  NX_DECLARE_CLASS(NX_DbTable, NX_TableBase)

 public:
  // Joins the open-table list.
  NX_DbTable();
  // Leaves the open-table list; deletes the indexes.
  ~NX_DbTable() override;

  // The first open table that matches the reference, with a reference for the caller.
  static NX_Ptr<NX_DbTable> FindOpenTable(const NX_TableCreate& reference);
  // Drops a reference to a table. When it was the last, a file table that an opener made
  // (NX_DbFileTableOpenKept) stays with its database, closed, while the database stays open:
  // the next open of the table uses it again, with its index objects.
  static void LetGo(NX_Ptr<NX_DbTable>& table);
  // The process-wide list of open tables; openers hold its lock.
  static NX_PtrArray& OpenTableList();
  // Marks a table that matches only references to its own schema table (a plain file table an
  // opener made), so that searches for other tables pass it over at once. Under the list's lock.
  void SetFoundBySchema() { m_bySchema = true; }

  virtual bool Remove(NX_Status& status, NX_Record& record);
  virtual bool Insert(NX_Status& status, NX_Record& record) = 0;
  virtual bool Update(NX_Status& status, NX_Record& record);
  // Writes one field of the record in a slot as value, as Update would with every other field
  // as stored; with expected, only when the stored field's encoding is expected's. When the
  // new encoding has the stored one's length and no index looks at the field, its bytes are
  // rewritten where they stand without decoding the record (clearing a flag, say). written,
  // when given, says whether the record changed.
  bool UpdateField(NX_Status& status, int32_t slotId, const NX_SchemaField& field,
                   const NX_FieldValue& value, const NX_FieldValue* expected = nullptr,
                   bool* written = nullptr);
  // A cursor from the first index that serves the filter (see NX_DbIndexColl::CreateCursor).
  virtual NX_Cursor* CreateCursor(NX_Status& status, NX_Filter* filter);
  virtual bool Matches(const NX_TableCreate& reference) = 0;
  virtual bool Open(NX_Status& status, const NX_TableCreate& reference) = 0;
  // A new table's indexes create their rows; an existing table's indexes learn where theirs
  // are.
  virtual bool CreateIndexRows(NX_Status& status, bool created);
  virtual NX_Ptr<NX_DbIndexRow> NewIndexRow();
  // Slots of the table, index rows included.
  virtual int32_t RecordCount(NX_Status& status) = 0;
  // Whether the table is known, without a read, to hold its index rows and no record (false
  // when that is not known at once).
  virtual bool HoldsNoRecords() { return false; }
  virtual bool DeleteSlot(NX_Status& status, int32_t slotId) = 0;
  virtual bool ReadAt(NX_Status& status, int32_t position, NX_Record& record) = 0;
  virtual bool Read(NX_Status& status, int32_t slotId, NX_Record& record) = 0;
  // Reads only the given fields of the record in a slot (searches that want its keys); the
  // record may receive others as well. The plain form reads the whole record.
  virtual bool ReadFields(NX_Status& status, int32_t slotId, NX_Record& record,
                          const NX_SchemaField* const* fields, int32_t count) {
    return Read(status, slotId, record);
  }
  // Hands the given fields of the records stored near a slot in the file, as they stand there,
  // to visit (with their slot ids), when the table can have them at little cost; nothing else.
  // Records held newer in memory are passed over, and those wanted answers false for.
  using RecordVisitor = std::function<void(int32_t slotId, NX_Record& record)>;
  using SlotFilter = std::function<bool(int32_t slotId)>;
  virtual void ReadFieldsNear(NX_Status& status, int32_t slotId,
                              const NX_SchemaField* const* fields, int32_t count,
                              const SlotFilter& wanted, const RecordVisitor& visit) {}
  // Copies length bytes into the row the handle holds, at an offset inside it.
  virtual bool IndexRowCopyIn(NX_Status& status, NX_DbIndexRow& row, int32_t offset,
                              const void* source, int32_t length);
  virtual bool IndexRowInsert(NX_Status& status, int32_t size, NX_DbIndexRow& row,
                              int32_t* position) = 0;
  virtual bool IndexRowRead(NX_Status& status, int32_t position, NX_DbIndexRow& row) = 0;
  virtual bool IndexRowResize(NX_Status& status, int32_t position, int32_t size,
                              NX_DbIndexRow& row) = 0;
  virtual int32_t SlotIdAt(NX_Status& status, int32_t position) = 0;
  virtual bool IndexRowWrite(NX_Status& status, int32_t position, NX_DbIndexRow& row) = 0;
  virtual bool CheckStatus(NX_Status& status) = 0;
  // The end of an operation that changed records: what the storage holds back for the change
  // reaches it now, a failure on the status.
  virtual bool FinishOperation(NX_Status& /*status*/) { return true; }
  // Whether the words of index rows are stored in the host's (little-endian) order.
  virtual bool HostByteOrder() const { return true; }
  // The lock held across a multi-step operation on the table and the object that owns it
  // (none for a table without a database).
  virtual NX_Lock* OperationLock() { return nullptr; }
  virtual NX_Object* OperationLockOwner() { return nullptr; }
  // The table as a file table, when it is one.
  virtual NX_DbFileTable* AsFileTable() { return nullptr; }
  // Changes with every write of the index row at a position and every time the storage is
  // read again, so that an index may keep a row between its operations while the stamp stays;
  // 0 when the table has no storage to keep rows of.
  uint64_t RowStamp(int32_t position) const;

  void AddIndex(NX_DbIndex* index) { m_indexes.Add(index); }
  void RemoveIndex(NX_DbIndex* index) { m_indexes.Remove(index); }
  NX_DbIndex* FindIndex(int32_t indexId) const { return m_indexes.FindById(indexId); }
  int32_t IndexRowPosition(const NX_DbIndex* index) const {
    return m_indexes.IndexRowPosition(index);
  }
  int32_t IndexRowCount() const { return m_indexes.TotalRowCount(); }
  NX_DbIndexColl& Indexes() { return m_indexes; }

  // The record encoding with this table's schema table.
  int32_t RecordSize(NX_Record& record);
  bool RecordToBytes(uint8_t* bytes, int32_t size, NX_Record& record);
  bool RecordFromBytes(NX_Record& record, const uint8_t* bytes, int32_t length);
  // Makes the record hold a value for every field of the schema table.
  void CompleteFields(NX_Record& record);
  // Whether the record holds a value for every field of the schema table.
  bool HoldsEveryField(NX_Record& record) const;
  // The position of the record with that slot id; -1 when the table does not hold it.
  virtual int32_t PositionOfSlotId(NX_Status& status, int32_t slotId);
  // The slot id a record carries; -1 when it carries none.
  static int32_t UniqueIdOf(NX_Record& record);
  // The values of a cursor's record, kept when the cursor goes for the next cursor's record:
  // a record set opened again on the table then takes no allocation per field.
  void KeepSpareValues(NX_Record& record);
  void TakeSpareValues(NX_Record& record);

 protected:
  // The generation of the storage's directory (it changes when it is read again); 0 without
  // storage.
  virtual uint32_t StorageGeneration() const { return 0; }
  // Counts a write of the row slot at a position (positions of records are not counted).
  void NoteRowWrite(int32_t position);
  // The position of the slot id among the records, which stand in ascending slot id from
  // position low up to slots: found by halving the range, probing the lower middle. idAt
  // answers the slot id at a position, false on failure; -1 when the id is not there or a
  // probe failed.
  template <typename IdAt>
  static int32_t SearchRecordPositions(int32_t low, int32_t slots, int32_t slotId, IdAt idAt) {
    int32_t count = slots - low;
    if (count <= 0) return -1;
    int32_t id = 0;
    while (count > 1) {
      const int32_t probe = low + (count - 1) / 2;
      if (!idAt(probe, &id)) return -1;
      if (id == slotId) return probe;
      if (slotId < id) {
        count = probe - low;
      } else {
        count -= probe + 1 - low;
        low = probe + 1;
      }
    }
    if (count < 1 || !idAt(low, &id)) return -1;
    return id == slotId ? low : -1;
  }

 private:
  // Whether an index looks at a field whose encoding differs between the stored row and the
  // new encoding of the record; true too when the stored row does not walk (the caller then
  // decodes it and reports it).
  bool IndexesSeeChange(const NX_ByteReader& old, const NX_ByteReader& fresh) const;
  // A flag per field of the schema table, in its order: whether an index looks at it
  // (NX_DbIndexColl::ReadsField). Worked out again when the indexes change.
  const std::vector<bool>& IndexedFields();

  bool m_bySchema = false;
  NX_DbIndexColl m_indexes;
  std::vector<uint32_t> m_rowWrites;
  // The stored form of the record an update replaces, kept from one update to the next so that
  // its values are used again (busy while an update holds it).
  NX_Record m_stored{this};
  bool m_storedBusy = false;
  // Renewed values a cursor left (KeepSpareValues), only as spares by slot.
  NX_Record m_spareValues{this};
  std::vector<bool> m_indexedFields;
  // The indexes m_indexedFields was worked out for.
  std::vector<const NX_DbIndex*> m_indexedFieldsFor;
  // The encoding of the record an update writes (kept for its room).
  std::vector<uint8_t> m_updateBytes;
};

class NX_DbFileTable : public NX_DbTable {
 public:
  NX_DbFileTable() = default;
  ~NX_DbFileTable() override;

  bool Insert(NX_Status& status, NX_Record& record) override;
  bool Matches(const NX_TableCreate& reference) override;
  bool Open(NX_Status& status, const NX_TableCreate& reference) override;
  // Open in the database of the reference's file when it is open already (else as Open).
  bool OpenIn(NX_Status& status, const NX_TableCreate& reference, NX_Ptr<NX_DbFile> db);
  // An existing table's indexes take the slot ids of their rows from the offset collection.
  bool CreateIndexRows(NX_Status& status, bool created) override;
  int32_t RecordCount(NX_Status& status) override;
  // Its offset collection holds as many slots as the indexes have rows.
  bool HoldsNoRecords() override;
  bool DeleteSlot(NX_Status& status, int32_t slotId) override;
  bool ReadAt(NX_Status& status, int32_t position, NX_Record& record) override;
  bool Read(NX_Status& status, int32_t slotId, NX_Record& record) override;
  bool ReadFields(NX_Status& status, int32_t slotId, NX_Record& record,
                  const NX_SchemaField* const* fields, int32_t count) override;
  // Read with every check and error of Read, but no field decoded: the record gets the slot id
  // alone, and bytes the record's bytes (found whole) for RecordFromBytes.
  bool ReadBytes(NX_Status& status, int32_t slotId, NX_Record& record, std::vector<uint8_t>& bytes);
  // The records whose slots lie whole in the stretch of the file around the slot's place.
  void ReadFieldsNear(NX_Status& status, int32_t slotId, const NX_SchemaField* const* fields,
                      int32_t count, const SlotFilter& wanted, const RecordVisitor& visit) override;
  bool IndexRowInsert(NX_Status& status, int32_t size, NX_DbIndexRow& row,
                      int32_t* position) override;
  bool IndexRowRead(NX_Status& status, int32_t position, NX_DbIndexRow& row) override;
  bool IndexRowResize(NX_Status& status, int32_t position, int32_t size,
                      NX_DbIndexRow& row) override;
  int32_t SlotIdAt(NX_Status& status, int32_t position) override;
  int32_t PositionOfSlotId(NX_Status& status, int32_t slotId) override;
  bool IndexRowWrite(NX_Status& status, int32_t position, NX_DbIndexRow& row) override;
  bool CheckStatus(NX_Status& status) override;
  bool FinishOperation(NX_Status& status) override;
  NX_Lock* OperationLock() override { return m_db ? &m_db->GetLock() : nullptr; }
  NX_Object* OperationLockOwner() override { return m_db.Get(); }
  NX_DbFileTable* AsFileTable() override { return this; }
  uint32_t StorageGeneration() const override { return m_db ? m_db->Generation() : 0; }

  NX_DbFile* Database() const { return m_db.Get(); }
  int32_t TableId() const { return m_tableId; }
  // How the table was made (its indexes), for its database to keep it after its last user let
  // it go; null for a table no database keeps. Set once the indexes are made: a table that has
  // others when it is let go (an index added later) is not kept.
  const void* KeptAs() const { return m_keptAs; }
  void SetKeptAs(const void* recipe) {
    m_keptAs = recipe;
    m_keptIndexes = Indexes().Count();
  }
  // Gives the table to its database to keep (see NX_DbTable::LetGo), when it is one a database
  // keeps and its database has other users (else the database closes with it as before).
  // Called under the open-table list's lock by the holder of the only reference.
  void KeepWithDatabase();
  // The table the database kept for the schema table, taken out of it: null when it kept none,
  // or one made otherwise than recipe (that one is dropped).
  static NX_Ptr<NX_DbFileTable> TakeKept(NX_DbFile& db, NX_SchemaTable* schemaTable,
                                         const void* recipe);
  // This table's table slot in its database; null without a database or table slot.
  NX_DbTableSlot* TableSlot();
  void ReleaseDatabase() { m_db = nullptr; }

 private:
  // The table slot, or a failed status naming the table.
  NX_DbTableSlot* RequireTableSlot(NX_Status& status);
  // ReadFields, copying the record's bytes into bytes when given.
  bool ReadSlotInto(NX_Status& status, int32_t slotId, NX_Record& record,
                    const NX_SchemaField* const* fields, int32_t count,
                    std::vector<uint8_t>* bytes);
  // Decodes the slot's record into record: every field, or only the given ones.
  bool DecodeSlot(NX_Status& status, NX_DbRecordSlot* slot, NX_Record& record,
                  const NX_SchemaField* const* fields = nullptr, int32_t count = 0);

  NX_Ptr<NX_DbFile> m_db;
  int32_t m_tableId = 0;
  int32_t m_slotHint = -1;
  const void* m_keptAs = nullptr;
  int32_t m_keptIndexes = 0;
  // The stretch of the file ReadFieldsNear reads.
  std::vector<uint8_t> m_stretch;
};

// The plain opener: the open table the reference names, or a new file table without indexes
// opened with it. Called under the open-table list's lock; the caller takes its own reference.
NX_DbTable* NX_DbFileTableOpen(NX_Status& status, const NX_TableCreate& reference);

// Gives a new table its indexes, as the recipe says.
using NX_DbIndexMaker = void (*)(NX_DbTable* table, const void* recipe);
// The way openers open file tables, one table object per table and database from open to
// open: the open table the reference names; else the table its database kept since its last
// user let it go (NX_DbTable::LetGo), when that was made by the same recipe, opened again;
// else a new file table, given its indexes by addIndexes (when given) and opened. The recipe
// (the address of what the indexes are made from) tells tables made alike. Called under the
// open-table list's lock; answers the table also when the open failed (the status tells), and
// the caller takes its own reference.
NX_DbTable* NX_DbFileTableOpenKept(NX_Status& status, const NX_TableCreate& reference,
                                   const void* recipe, NX_DbIndexMaker addIndexes);

// Holds a table's operation lock for a scope, and keeps the lock's owner alive until it is
// left (a failing operation may detach the table from its database meanwhile).
class NX_DbTableLock {
 public:
  explicit NX_DbTableLock(NX_DbTable& table)
      : m_owner(table.OperationLockOwner()), m_lock(table.OperationLock()) {
    if (m_lock) m_lock->Enter();
  }
  NX_DbTableLock(const NX_DbTableLock&) = delete;
  NX_DbTableLock& operator=(const NX_DbTableLock&) = delete;
  ~NX_DbTableLock() {
    if (m_lock) m_lock->Leave();
  }

 private:
  NX_Ptr<NX_Object> m_owner;
  NX_Lock* m_lock;
};
