// The record database engine over Palm databases: a table whose records, index rows and index
// references live in one database of the handheld, reached record by record through the Sync
// Manager (platform/palm/syncmgr.h).
//
// Layout of a table's database (creator 'Zrv4', type 0): first the index records, one per
// persisted index row in the order of the table's indexes, then the data records in ascending
// Palm record id, which plays the part of the slot id. Index records are the engine's rows
// with big-endian words (HostByteOrder answers false); the application-info block holds their
// count K and K record ids (big-endian), in index order. Record bodies are the record codec's
// bytes. Because the layout is the engine's, record sets, cursors, filters and indexes work on
// a Palm table as on a file table.
//
// Device data is outside input: opening checks the application-info block, reading an index
// record checks its length and count, record bodies go through the checked decoder; a failure
// names the database as damaged and closes it. A length above 65535 is refused, never cut.
//
// A database counts only once whole: the application-info block is written last, and a creation
// whose second half fails deletes the database. One that a cut left without its block and with
// nothing but empty index records holds nothing of the salesperson's: an open with the create
// flag deletes it and makes it again (logged). Any other database without a valid block stays
// refused as damaged.
//
// Ownership and threads: a Palm table is counted and shared through the open-table list like
// every table; it is no file table, takes no lock, and is used on the HotSync Manager's thread.
// The Sync Manager has one database open at a time: callers release a Palm table before they
// open the next. A table whose database a failure closed no longer matches a reference, so the
// next open builds a fresh one.
#pragma once

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_String.h"

// The creator of the system's Palm databases, 'Zrv4' (first character most significant).
constexpr uint32_t NX_PALM_CREATOR = 0x5A727634;
// The action of the device application that moves a record (parameter: u32 from, u32 to, each
// least significant byte first).
constexpr uint16_t NX_PALM_MOVE_RECORD_ACTION = 4444;
// The most entries a mirrored index record holds.
constexpr int32_t NX_PALM_INDEX_CAPACITY_LIMIT = 16300;

// A table reference on the handheld: schema table, create flag, creator and database name.
class NX_DbPalmTableCreate : public NX_TableCreate {
  NX_DECLARE_CLASS(NX_DbPalmTableCreate, NX_TableCreate)

 public:
  NX_DbPalmTableCreate() = default;
  NX_DbPalmTableCreate(NX_SchemaTable* schemaTable, bool create, uint32_t creator,
                       const NX_String& name)
      : NX_TableCreate(schemaTable, create), m_creator(creator), m_name(name) {}

  uint32_t GetCreator() const { return m_creator; }
  void SetCreator(uint32_t creator) { m_creator = creator; }
  const NX_String& GetName() const { return m_name; }
  void SetName(const NX_String& name) { m_name = name; }

 private:
  uint32_t m_creator = 0;
  NX_String m_name;
};

// The index-row handle of a Palm table: the engine's handle over an in-memory record slot
// holding the Palm record's bytes, with the Palm record id as its slot id.
using NX_DbPalmIndexRow = NX_DbIndexRow;

class NX_DbPalmConduit : public NX_DbTable {
  NX_DECLARE_CLASS(NX_DbPalmConduit, NX_DbTable)

 public:
  NX_DbPalmConduit() = default;
  // Closes the database when open.
  ~NX_DbPalmConduit() override;

  // Appends the record, moves it into record-id order and adds it to every index.
  bool Insert(NX_Status& status, NX_Record& record) override;
  bool Matches(const NX_TableCreate& reference) override;
  // Opens the database, or creates it when missing (or half-made) and the create flag is set.
  bool Open(NX_Status& status, const NX_TableCreate& reference) override;
  // A new database: every index writes its rows, then the application-info block; an existing
  // one: the block is read and checked and every index learns its rows.
  bool CreateIndexRows(NX_Status& status, bool created) override;
  // Records of the database, index records included.
  int32_t RecordCount(NX_Status& status) override;
  bool DeleteSlot(NX_Status& status, int32_t slotId) override;
  bool ReadAt(NX_Status& status, int32_t position, NX_Record& record) override;
  bool Read(NX_Status& status, int32_t slotId, NX_Record& record) override;
  bool IndexRowInsert(NX_Status& status, int32_t size, NX_DbIndexRow& row,
                      int32_t* position) override;
  bool IndexRowRead(NX_Status& status, int32_t position, NX_DbIndexRow& row) override;
  bool IndexRowResize(NX_Status& status, int32_t position, int32_t size,
                      NX_DbIndexRow& row) override;
  int32_t SlotIdAt(NX_Status& status, int32_t position) override;
  // The record's index, read by id: one call instead of a search.
  int32_t PositionOfSlotId(NX_Status& status, int32_t slotId) override;
  bool IndexRowWrite(NX_Status& status, int32_t position, NX_DbIndexRow& row) override;
  // True when the status is good; otherwise closes the database.
  bool CheckStatus(NX_Status& status) override;
  bool HostByteOrder() const override { return false; }

  // Has the device application move the record at one index to another (closing the database
  // for the call and opening it again).
  bool MoveRecord(NX_Status& status, int32_t from, int32_t to);
  void Close();
  uint8_t Handle() const { return m_handle; }
  uint32_t Creator() const { return m_creator; }
  const NX_String& DatabaseName() const { return m_name; }
  // Fails the status with "<operation>(<table>) - failed with result [0x<result>]." and closes
  // the database.
  bool FailCall(NX_Status& status, const char* operation, int32_t result);
  // Fails the status naming the database as damaged, and closes it.
  bool FailDamaged(NX_Status& status, const char* detail);
  // Fails the status when a length does not fit a Palm record.
  bool CheckLength(NX_Status& status, size_t length);
  // Reads a record by id (byIndex false) or index into bytes, at its true size; answers the Sync
  // Manager's result, with the record id and index.
  int32_t ReadBytes(bool byIndex, uint32_t key, std::vector<uint8_t>& bytes, uint32_t* id,
                    uint32_t* index);
  // The same by index, failing the status when the read fails.
  bool ReadBytesAt(NX_Status& status, int32_t position, std::vector<uint8_t>& bytes, uint32_t* id);
  // The record's fields from Palm bytes, its unique id set; a damaged body fails the status.
  bool DecodeRecord(NX_Status& status, const uint8_t* bytes, size_t length, uint32_t id,
                    NX_Record& record);
  bool DecodeRecord(NX_Status& status, const std::vector<uint8_t>& bytes, uint32_t id,
                    NX_Record& record) {
    return DecodeRecord(status, bytes.data(), bytes.size(), id, record);
  }

 private:
  const char* TableName() const;
  // Writes the application-info block from the indexes' row references.
  bool WriteRowRefs(NX_Status& status);
  // Reads and checks the application-info block; the indexes learn their rows. Given halfMade,
  // a database without a block that IsHalfMade is answered false with halfMade set and the
  // status good.
  bool ReadRowRefs(NX_Status& status, bool* halfMade);
  // Whether the open database is one a creation cut short left: at most one record per index
  // row, each an index record as made (212 bytes, count 0). Its application-info block is
  // for the caller to check.
  bool IsHalfMade(NX_Status& status);

  uint32_t m_creator = 0;
  uint8_t m_handle = 0;
  NX_String m_name;
};

class NX_PalmModifiedCursor;

// A handle that opens one Palm table through its schema table and writes or deletes whole
// records and databases. Records it writes are appended without ordering and without index
// upkeep; the writer rebuilds the index records afterwards (MirrorIndexes).
class NX_PalmTable : public NX_Object {
 public:
  explicit NX_PalmTable(NX_SchemaTable* schemaTable) : m_schemaTable(schemaTable) {}
  ~NX_PalmTable() override;

  // Opens the table through the schema table's opener (a missing database is created when
  // create is set).
  bool Open(NX_Status& status, bool create = true);
  int32_t RecordCount(NX_Status& status);
  // Writes the record as a new Palm record (attribute 0x40 when dirty); its record id, 0 on
  // failure.
  int32_t InsertRecord(NX_Status& status, NX_Record& record, bool dirty);
  bool WriteRecord(NX_Status& status, int32_t recordId, NX_Record& record, bool dirty);
  // Rewrites the record from bytes already in the table's record codec (the caller has checked
  // them), without decoding them.
  bool WriteRecordBytes(NX_Status& status, int32_t recordId, const uint8_t* bytes, size_t length,
                        bool dirty);
  // Releases the table (closing its database) and deletes the database; a missing one is no
  // failure.
  bool DeleteDb(NX_Status& status);
  // A new cursor over the records the device application marked modified.
  NX_PalmModifiedCursor* ModifiedCursor();
  // Copies the index rows of the table kept in a .mrx file onto the index records of the open
  // Palm table: entries that name records become the records' translation field (their Palm
  // record ids), key values and run positions are copied as they are.
  bool MirrorIndexes(NX_Status& status, NX_SchemaTable* mrxSchemaTable, const NX_Path& mrxPath,
                     int32_t translationFieldId);
  // The capacity a mirrored row of count entries gets: count x 1.1, at least 50; -1 above
  // NX_PALM_INDEX_CAPACITY_LIMIT entries.
  static int32_t MirrorCapacity(int32_t count);

  NX_DbPalmConduit* Table() const { return m_table.Get(); }
  NX_SchemaTable* GetSchemaTable() const { return m_schemaTable; }

 private:
  bool Require(NX_Status& status);
  bool WriteBytes(NX_Status& status, uint32_t* recordId, NX_Record& record, bool dirty);
  bool PutBytes(NX_Status& status, uint32_t* recordId, const uint8_t* bytes, size_t length,
                bool dirty);
  void ReleaseTable();

  NX_SchemaTable* m_schemaTable;
  NX_Ptr<NX_DbPalmConduit> m_table;
  // The encoded record, its room used again from record to record.
  std::vector<uint8_t> m_bytes;
};

// Walks the records the device application marked modified, stepping over index records.
class NX_PalmModifiedCursor : public NX_Object {
 public:
  // The cursor lives no longer than its table.
  explicit NX_PalmModifiedCursor(NX_PalmTable* table) : m_table(table) {}

  // The next modified data record; false at the end (status good) or on a failure.
  bool ReadNext(NX_Status& status, NX_Record& record);
  // Collects the table's index record ids and restarts the device's walk.
  bool Reset(NX_Status& status);
  bool IsIndexRecord(uint32_t recordId) const;

 private:
  NX_PalmTable* m_table;
  bool m_reset = false;
  std::vector<uint32_t> m_indexRecords;
  std::vector<uint8_t> m_buffer;
  // A record larger than the walk's buffer, read again by id.
  std::vector<uint8_t> m_large;
};

// "MRX_" + the schema table's name.
NX_String NX_PalmDatabaseName(const NX_SchemaTable& schemaTable);
