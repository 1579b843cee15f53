// NX_DbCheck: walks a database file table by table and writes a text report of every
// inconsistency between a table's offset collection, its record slots, its index rows and the
// free list. It repairs nothing.
//
// Each finding is one line that starts with "**Error** " and counts one error; context lines
// (table headers, record details) count none. Findings never fail the status; only failed
// reads and opens do, and they end the walk of the current table and database. Report lines
// have no length limit. Record details hide card data: a card number shows only its last four
// digits and its expiry date shows empty, in the record lines and in raw slot bytes alike;
// raw slot bytes are written in hexadecimal.
//
// A derived class opens the report file and calls CheckDatabase once per database. One
// checker belongs to one thread.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Schema.h"

class NX_DbCheck {
 public:
  NX_DbCheck() = default;
  NX_DbCheck(const NX_DbCheck&) = delete;
  NX_DbCheck& operator=(const NX_DbCheck&) = delete;
  // Closes the report file.
  virtual ~NX_DbCheck();

  virtual bool Run(NX_Status& status) { return true; }
  virtual int32_t ErrorCount() const { return m_errorCount; }
  virtual void ReportPath(NX_String& path) const { path = m_report.GetPath().ToString(); }

  // Checks every table of the schema in the database the reference names.
  virtual bool CheckDatabase(NX_Status& status, NX_Schema& schema, NX_TableCreate& reference);
  // Reports a database file that is empty: it never got its header, and there is nothing to
  // walk (false).
  bool CheckFileSize(NX_Status& status, const NX_Path& path);
  // Reports a file that ends before the last space in use (cut short) or runs past its
  // header's end of file (bytes that are no part of the database). Says nothing while a change
  // of the database is in flight.
  void CheckEndOfFile(NX_Status& status, const NX_Path& path);
  virtual bool CheckTable(NX_Status& status, NX_SchemaTable& schemaTable,
                          NX_TableCreate& reference);
  virtual void BeforeTable(NX_Status& status, NX_SchemaTable& schemaTable, NX_DbTable& table) {}
  virtual void AfterTable(NX_Status& status, NX_SchemaTable& schemaTable, NX_DbTable& table) {}
  virtual void CheckIndexes(NX_Status& status, NX_SchemaTable& schemaTable, NX_DbTable& table);
  virtual void CheckIndexCounts(NX_Status& status, NX_SchemaTable& schemaTable, NX_DbTable& table,
                                NX_DbIndex& index);
  virtual void CheckIndexInt32(NX_Status& status, NX_SchemaTable& schemaTable, NX_DbTable& table,
                               NX_DbIndex& index);
  virtual void CheckIndexOffsetStyle(NX_Status& status, NX_SchemaTable& schemaTable,
                                     NX_DbTable& table, NX_DbIndex& index);
  // Answers how many records the index leaves out on purpose.
  virtual int32_t CheckIndexAgainstOffsetColl(NX_Status& status, NX_DbTable& table,
                                              NX_DbIndex& index, const std::vector<uint32_t>& row);
  virtual void CheckIndexDuplicates(NX_Status& status, NX_DbTable& table, NX_DbIndex& index,
                                    const std::vector<uint32_t>& row);
  virtual void CheckOffsetColl(NX_Status& status, NX_DbTable& table);
  virtual void CheckSlots(NX_Status& status, NX_DbTable& table);
  // "[id=%ld name=%s]": the index id and the name of the table's field with that id.
  virtual void IndexText(NX_String& text, NX_DbIndex& index);
  // IndexText, made when a report first asks for it: most checks report nothing.
  class IndexName {
   public:
    IndexName(NX_DbCheck& check, NX_DbIndex& index) : m_check(check), m_index(index) {}
    const char* c_str() {
      if (!m_made) m_check.IndexText(m_text, m_index);
      m_made = true;
      return m_text.c_str();
    }

   private:
    NX_DbCheck& m_check;
    NX_DbIndex& m_index;
    NX_String m_text;
    bool m_made = false;
  };
  // The record read by slot id as one comma-separated line; empty when the read failed.
  virtual void RecordDetail(NX_String& text, NX_Status& status, NX_DbTable& table, int32_t slotId);
  virtual void Write(const char* bytes, int32_t length) { WriteReport(bytes, length); }
  virtual void ReportError(const char* format, ...) NX_PRINTF(2, 3);
  // Writes the bytes and "\r\n" and flushes; a failure to write is ignored.
  virtual void WriteReport(const char* bytes, int32_t length);
  virtual void Report(const char* format, ...) NX_PRINTF(2, 3);
  // Good: true. Failed: the description becomes an error line and the answer is false.
  virtual bool ReportStatus(NX_Status& status);

 protected:
  NX_File& ReportFile() { return m_report; }

 private:
  void ReportV(bool error, const char* format, va_list args) NX_PRINTF(3, 0);
  // The words of the row at a position; false (with a report line) when it is damaged.
  bool ReadRow(NX_Status& status, NX_DbTable& table, NX_DbIndex& index, int32_t position,
               std::vector<uint32_t>& entries);
  void ReportRecordDetail(NX_Status& status, NX_DbTable& table, int32_t slotId);
  // The record with that slot id, read (null when the read failed): kept for the rest of the
  // index checks while CheckTable checks the table's indexes, else owned by own.
  NX_Record* ReadRecord(NX_Status& status, NX_DbTable& table, int32_t slotId,
                        std::unique_ptr<NX_Record>& own);
  void ReportRawBytes(NX_DbTable& table, const NX_DbRecordSlot& slot);

  int32_t m_errorCount = 0;
  NX_File m_report;
  // While CheckDatabase walks a file: whether its database is held, and the database, held
  // open from its first table to the end, so that each table's open does not read the file's
  // directory again.
  bool m_holding = false;
  NX_Ptr<NX_DbFile> m_database;
  // The records read for the index checks of the table CheckTable checks (m_recordsOf), by
  // slot id.
  const NX_DbTable* m_recordsOf = nullptr;
  std::unordered_map<int32_t, std::unique_ptr<NX_Record>> m_records;
};

// Masks a card number in place: every character but its last four digits becomes '*'.
void NX_MaskCardDigits(char* text, size_t length);
// Replaces the values of card fields (card number, expiry date) in a record: the number keeps
// only its last four digits, the expiry date becomes empty. Answers whether the record holds
// card data.
bool NX_DbMaskCardData(NX_Record& record);
// Whether the field is one of the card fields NX_DbMaskCardData masks (number, expiry date).
bool NX_IsCardField(int32_t fieldId);
// The text a card field shows masked as NX_DbMaskCardData masks it: the number keeps its last
// four digits, the expiry date shows nothing; any other field's text as it is.
NX_String NX_MaskedCardText(int32_t fieldId, const NX_String& text);
