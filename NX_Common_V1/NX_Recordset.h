// Record sets: the way application code reads and writes a table. A record set is built from a
// filter, opened through its table's opener, and navigated and edited through the cursor that
// the table's indexes make for the filter.
//
// The operations from IsFieldChanged on separate a stored record (the cursor's) from a working
// copy that edits are made in; the plain record set has no working copy, so both reach the
// cursor's record. Derived record sets (bound record sets) keep one.
//
// Ownership: a record set owns its filter and its cursor and holds a reference to its table.
// Opening and the final release of the table hold the open-table list's lock (lock order: the
// open-table list, then the database's own lock). A record set is used by one thread at a time.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_DbCursor.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_Filter.h"

class NX_Recordset : public NX_Object {
 public:
  NX_Recordset() = default;
  // Takes over the filter.
  explicit NX_Recordset(NX_Filter* filter) : m_filter(filter) {}
  ~NX_Recordset() override;

  // The schema table of the filter's FROM part.
  virtual NX_SchemaTable* GetSchemaTable() const;
  virtual NX_Filter* GetFilter() const { return m_filter; }
  virtual void SetFilter(NX_Status& status, NX_Filter* filter) { AttachFilter(filter); }
  // Replaces the filter; a previous, different one is deleted.
  virtual void AttachFilter(NX_Filter* filter);
  // Opens the filter's table through its opener with the reference (which is given the
  // filter's schema table), makes the cursor and moves to the first record.
  virtual bool Open(NX_Status& status, NX_TableCreate& reference);
  // Open with a reference naming no file: the opener's default database, created when missing.
  virtual bool OpenDefault(NX_Status& status);
  virtual bool IsBOF() const { return !m_cursor || m_cursor->IsBOF(); }
  virtual bool IsEOF() const { return !m_cursor || m_cursor->IsEOF(); }
  virtual int32_t GetPosition() const { return m_cursor ? m_cursor->GetPosition() : -1; }
  virtual int32_t GetCount(NX_Status& status);
  virtual void MoveFirst(NX_Status& status);
  virtual void MoveNext(NX_Status& status);
  virtual void MovePrev(NX_Status& status);
  virtual void MoveLast(NX_Status& status);
  virtual void MoveTo(NX_Status& status, int32_t position);
  // True when a record with those keys of the ORDER BY index exists; the set then stands on
  // the first such record.
  virtual bool Seek(NX_Status& status, const NX_FieldValue* key1,
                    const NX_FieldValue* key2 = nullptr, const NX_FieldValue* key3 = nullptr);
  // True when the set now stands on the record with that record id: through the index when
  // the set is ordered by record id, else by a scan from the current record that wraps.
  virtual bool FindRecId(NX_Status& status, int32_t recId);
  virtual void AddNew(NX_Status& status);
  virtual void CancelNew(NX_Status& status);
  virtual bool IsNew() const { return m_cursor && m_cursor->IsNew(); }
  // Writes the current record, inserting a pending new one.
  virtual bool Update(NX_Status& status);
  virtual bool Delete(NX_Status& status);
  // Deletes the first record until none is left; the first failure ends it.
  virtual bool DeleteAll(NX_Status& status);
  virtual bool IsFieldChanged(const NX_SchemaField* field) { return false; }
  virtual bool IsFieldIdChanged(int32_t fieldId) { return false; }
  virtual bool IsChanged() { return false; }
  // The current record's value; created when missing only while a new record is pending.
  // Null without a current record.
  virtual NX_FieldValue* FieldByDef(const NX_SchemaField* field);
  virtual NX_FieldValue* FieldById(int32_t fieldId);
  virtual NX_Record* GetRecord() { return m_cursor ? m_cursor->GetRecord() : nullptr; }
  virtual NX_FieldValue* StoredFieldByDef(const NX_SchemaField* field) { return FieldByDef(field); }
  virtual NX_FieldValue* StoredFieldById(int32_t fieldId) { return FieldById(fieldId); }
  virtual NX_Record* StoredRecord() { return GetRecord(); }
  virtual NX_FieldValue* WorkFieldByDef(const NX_SchemaField* field) { return FieldByDef(field); }
  virtual NX_FieldValue* WorkFieldById(int32_t fieldId) { return FieldById(fieldId); }
  virtual NX_Record* WorkRecord() { return GetRecord(); }
  // FieldById's value as text or as a 32-bit integer: empty or 0 without a current record or
  // when the record has no such field.
  NX_String FieldText(int32_t fieldId) {
    const NX_FieldValue* value = FieldById(fieldId);
    return value ? value->Text() : NX_String();
  }
  int32_t FieldI32(int32_t fieldId) {
    const NX_FieldValue* value = FieldById(fieldId);
    return value ? value->GetI32() : 0;
  }

  // Reads the current record again.
  void Refresh(NX_Status& status);
  NX_Cursor* GetCursor() const { return m_cursor; }
  NX_DbTable* GetTable() const { return m_table.Get(); }

 private:
  // Drops the cursor and the table reference under the open-table list's lock.
  void ReleaseTable();

  NX_Filter* m_filter = nullptr;
  NX_Cursor* m_cursor = nullptr;
  NX_Ptr<NX_DbTable> m_table;
};
