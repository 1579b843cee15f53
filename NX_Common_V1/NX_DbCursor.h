// Cursors: a walk over one index of one table, position by position, with the record at the
// position loaded. Record sets own one cursor each and forward their navigation and edits to
// it. Cursors are made by the indexes (CreateCursor), never directly.
//
// States: before the first row (BOF, -1), on a row (0), after the last row (EOF, -2); a
// pending new record (AddNew) is orthogonal to them. MoveNext and MovePrev leave a BOF or EOF
// state as it is; only MoveFirst, MoveLast, MoveTo and Seek set the state back to a row.
//
// Until GetRecord has given out the record, MoveFirst (the move of every open) reads the first
// record with every check and error of a read, but decodes its fields into the cursor's record
// only when the record is first reached (GetRecord, an edit, a find): a record set opened to
// seek, add or count never looks at it.
//
// Ownership: a cursor holds a reference to its table; it owns its index only when that is a
// filtered index made for it, and then takes it out of the table's collection when it goes.
// It does not own its filter. A cursor belongs to one record set and one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_Object.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Status.h"

class NX_DbIndex;
class NX_DbIndexLike;
class NX_DbTable;
class NX_Filter;

// The cursor interface, with harmless defaults.
class NX_Cursor : public NX_Object {
 public:
  virtual void Requery(NX_Status& status) {}
  virtual bool IsBOF() const { return true; }
  virtual bool IsEOF() const { return true; }
  virtual void MoveFirst(NX_Status& status) {}
  virtual void MoveLast(NX_Status& status) {}
  virtual void MoveNext(NX_Status& status) {}
  virtual void MovePrev(NX_Status& status) {}
  virtual int32_t GetCount(NX_Status& status) { return 0; }
  virtual void MoveTo(NX_Status& status, int32_t position) {}
  virtual void AddNew(NX_Status& status) {}
  virtual void CancelNew(NX_Status& status) {}
  virtual bool IsNew() const { return false; }
  // Linear search for a record whose field, read as a 32-bit integer, equals the value.
  virtual void Find(NX_Status& status, int32_t fieldId, int32_t value, bool fromCurrent,
                    bool wrap) {}
  virtual bool Seek(NX_Status& status, const NX_FieldValue* key1, const NX_FieldValue* key2,
                    const NX_FieldValue* key3) {
    return false;
  }
  virtual int32_t GetPosition() const { return -1; }
  // The current record; null at BOF or EOF unless a new record is pending.
  virtual NX_Record* GetRecord() { return nullptr; }
  virtual void Refresh(NX_Status& status) {}
  virtual bool Update(NX_Status& status) { return false; }
  virtual bool Delete(NX_Status& status) { return false; }
};

class NX_DbCursor : public NX_Cursor {
 public:
  static constexpr int32_t kStateBOF = -1;
  static constexpr int32_t kStateRow = 0;
  static constexpr int32_t kStateEOF = -2;

  NX_DbCursor(NX_DbTable* table, NX_DbIndex* index, bool owned, NX_Filter* filter);
  ~NX_DbCursor() override;

  void Requery(NX_Status& status) override { MoveFirst(status); }
  bool IsBOF() const override { return m_state == kStateBOF; }
  bool IsEOF() const override { return m_state == kStateEOF; }
  void MoveFirst(NX_Status& status) override;
  void MoveLast(NX_Status& status) override;
  void MoveNext(NX_Status& status) override;
  void MovePrev(NX_Status& status) override;
  int32_t GetCount(NX_Status& status) override;
  void MoveTo(NX_Status& status, int32_t position) override;
  void AddNew(NX_Status& status) override;
  void CancelNew(NX_Status& status) override;
  bool IsNew() const override { return m_new; }
  void Find(NX_Status& status, int32_t fieldId, int32_t value, bool fromCurrent,
            bool wrap) override;
  bool Seek(NX_Status& status, const NX_FieldValue* key1, const NX_FieldValue* key2,
            const NX_FieldValue* key3) override;
  int32_t GetPosition() const override { return m_position; }
  NX_Record* GetRecord() override;
  void Refresh(NX_Status& status) override { Load(status); }
  bool Update(NX_Status& status) override;
  bool Delete(NX_Status& status) override;
  // Reads the record at the position (defaults without a position).
  virtual void Load(NX_Status& status);

  // Replaces the index; a previously owned index that differs is deleted.
  void SetIndex(NX_DbIndex* index, bool owned);
  NX_DbIndex* GetIndex() const { return m_index; }
  NX_DbTable* GetTable() const { return m_table.Get(); }
  NX_Filter* GetFilter() const { return m_filter; }
  int32_t GetState() const { return m_state; }

 protected:
  // Reads the record in a slot into the cursor's record.
  bool ReadSlot(NX_Status& status, int32_t slotId);
  NX_Record& Record() {
    DecodeKept();
    return m_record;
  }

 private:
  // Decodes the record MoveFirst read into the cursor's record, when it has not been.
  void DecodeKept();
  // Cancels a pending new record, else loads.
  void RefreshAfterMove(NX_Status& status);
  // Drops the index when the cursor owns it.
  void ReleaseIndex();

  NX_Ptr<NX_DbTable> m_table;
  NX_DbIndex* m_index;
  bool m_owned;
  NX_Filter* m_filter;
  int32_t m_state = kStateBOF;
  bool m_new = false;
  int32_t m_position = -1;
  NX_Record m_record;
  // The bytes of the record MoveFirst read, found whole, while m_kept says they are not decoded
  // yet (m_record then holds only their slot id); m_keepNext: the read in hand is MoveFirst's.
  std::vector<uint8_t> m_keptBytes;
  bool m_kept = false;
  bool m_keepNext = false;
  // GetRecord gave out the record: a caller may read it through the pointer after a move, so
  // reads decode at once from then on.
  bool m_givenOut = false;
};

// A cursor over the run of one prefix in a like index: its positions are the records whose
// key text begins with the filter's prefix (the text of the WHERE part's last condition).
class NX_DbCursorLike : public NX_DbCursor {
 public:
  NX_DbCursorLike(NX_DbTable* table, NX_DbIndexLike* index, bool owned, NX_Filter* filter);

  int32_t GetCount(NX_Status& status) override;
  void Load(NX_Status& status) override;

 private:
  NX_String Prefix() const;
  NX_DbIndexLike* LikeIndex() const;

  int32_t m_runHint = -1;
};
