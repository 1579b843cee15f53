// Row-buffer record sets: the lines of a transaction as the editor shows them, with inserted,
// changed and deleted rows kept in memory until the save.
//
// Rows are numbered from 0 as shown. A row that was never touched is not buffered: reading it
// moves the record set to the stored record behind it. Touching a row buffers it: a stored row
// as a copy of its record, an inserted row as a blank record; a deleted stored row stays
// buffered, marked, until the save deletes its record.
//
// The buffer is kept in display order, with deleted rows among the stored rows by stored
// position (BufferedBefore). Every entry has a place among the stored records: a stored row its
// stored position, an inserted row the stored position of the record it was inserted before
// (its anchor). Stored positions do not move until the save, so row numbers follow from them.
//
// Ownership: the set owns its buffer. One thread at a time, like every record set.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>
#include <memory>
#include <vector>

#include "NX_Common_V1/NX_BoundRecordset.h"

class NX_RowBufferRecordset : public NX_BoundRecordset {
 public:
  // One buffered row.
  struct Entry {
    bool isNew = false;
    // The row as shown; -1 for a stored row marked deleted.
    int32_t rowIndex = -1;
    // The stored record's position in the set; -1 for an inserted row.
    int32_t storedPosition = -1;
    // For an inserted row, the stored position of the record it stands before.
    int32_t anchor = -1;
    std::unique_ptr<NX_Record> record;

    bool IsDeleted() const { return rowIndex < 0; }
  };

  NX_RowBufferRecordset() = default;
  // Takes over the filter.
  explicit NX_RowBufferRecordset(NX_Filter* filter) : NX_BoundRecordset(filter) {}

  // Whether entry a stands before entry b in the buffer: live rows by row index, deleted rows
  // among the stored rows by stored position, an inserted row before the stored record it was
  // inserted before.
  static bool BufferedBefore(const Entry& a, const Entry& b);

  // The row's value for reading (null when the status failed or the row does not exist).
  NX_FieldValue* FieldAt(NX_Status& status, int32_t row, const NX_SchemaField* field);
  // The row's value for changing: the row is buffered first.
  NX_FieldValue* EditFieldAt(NX_Status& status, int32_t row, const NX_SchemaField* field);
  // The buffered row's record (the row is buffered first); null when the status failed.
  NX_Record* RowRecord(NX_Status& status, int32_t row);
  // A blank row at that number (0 to the count); the rows from it on move down by one.
  bool InsertRow(NX_Status& status, int32_t row);
  // An inserted row leaves the buffer; a stored row is marked deleted. Later rows move up.
  bool DeleteRow(NX_Status& status, int32_t row);
  // Writes the buffered rows (see the .cpp). Each row written leaves the buffer; the first
  // failure stops, leaving the rows not yet written pending. A failed write lets the table go
  // of its database: open the set again and call RebaseRows before saving once more (the
  // master-detail document does so).
  bool SaveRows(NX_Status& status);
  // The stored position a row shows, -1 for an inserted row or no such row.
  int32_t StoredPositionOf(NX_Status& status, int32_t row);
  // The document is a new transaction: its lines exist only in the buffer.
  bool IsAdding() const { return m_adding; }
  const std::vector<Entry>& Entries() const { return m_rows; }

  // The buffered records follow the set to the table it opened.
  bool Open(NX_Status& status, NX_TableCreate& reference) override;
  int32_t GetCount(NX_Status& status) override;
  void MoveTo(NX_Status& status, int32_t position) override;
  void AddNew(NX_Status& status) override;
  void CancelNew(NX_Status& status) override;
  bool Update(NX_Status& status) override { return SaveRows(status); }
  // Drops the buffer and, unless adding, deletes every stored record of the set.
  bool Delete(NX_Status& status) override;
  bool IsChanged() override;
  void ShowRecord(bool renew) override;

  // Empties the buffer.
  void ClearRows() { m_rows.clear(); }
  // After the stored records changed under pending rows (a save that stopped, the lines opened
  // again): finds each pending stored row again by record id, puts pending inserted rows after
  // the stored ones and numbers the rows again. Pending rows whose record is gone are dropped.
  // A read failure leaves the buffer as it was.
  void RebaseRows(NX_Status& status);

 private:
  // Stored records behind the rows (none while adding).
  int32_t StoredCount(NX_Status& status);
  // The buffered entry showing the row, or null; with none, *storedPosition gets the stored
  // position behind the row.
  Entry* FindRow(int32_t row, int32_t* storedPosition);
  // The entry of the row, buffering a stored row first; null when the status failed.
  Entry* BufferRow(NX_Status& status, int32_t row);
  // Places the entry in the buffer, in order.
  Entry* Place(Entry entry);
  // A blank record of the line table, every field at its default.
  std::unique_ptr<NX_Record> BlankRecord();
  // Numbers the live rows again from the entries' places (after the stored set changed).
  void Renumber();
  // Moves to the stored record with the record id of the entry; false when it is gone.
  bool FindStored(NX_Status& status, const Entry& entry);
  // Writes one entry: true when written.
  bool SaveEntry(NX_Status& status, const Entry& entry);

  std::vector<Entry> m_rows;
  bool m_adding = false;
  bool m_saving = false;
};

#endif  // NX_BUILD_PDA
