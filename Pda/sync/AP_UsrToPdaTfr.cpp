/*
 * Merges an incoming transfer file into the device database and, separately, deletes that database
 * before a company change. SyncUsrToPda screens the reader and passes a file with content to
 * Merge, which walks the records in file order and keeps one open recordset and decoder while the
 * table id stays the same. Merge stops at the first record that fails, with the reason in the
 * caller's status. The reader must be open before each merge, because SyncUsrToPda closes it on
 * return.
 */
#include "Pda/sync/AP_UsrToPdaTfr.h"

#include <memory>

#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "Pda/core/AP_DevicePaths.h"
#include "datamodel/RecordsetHelpers.h"

namespace {

// The reader stays open only while the merge runs.
class ReaderCloser {
 public:
  explicit ReaderCloser(AP_TfrFileReader* reader) : m_reader(reader) {}
  ReaderCloser(const ReaderCloser&) = delete;
  ReaderCloser& operator=(const ReaderCloser&) = delete;
  ~ReaderCloser() {
    if (m_reader) m_reader->Close();
  }

 private:
  AP_TfrFileReader* m_reader;
};

// The table the records of the file are written into just now.
struct TableRun {
  TableRun(NX_SchemaTable& schemaTable, NX_Ptr<NX_Recordset> recordset)
      : table(schemaTable), set(std::move(recordset)), decoder(schemaTable) {}

  NX_SchemaTable& table;
  NX_Ptr<NX_Recordset> set;
  tfr::BodyDecoder decoder;
  NX_String progress;
  long count = 0;
};

}  // namespace

AP_UsrToPdaTfr::AP_UsrToPdaTfr(const NX_Schema& schema, AP_TfrFileReader* reader,
                               const NX_Path& dbPath)
    : m_schema(schema), m_reader(reader), m_dbPath(dbPath) {}

AP_UsrToPdaTfr::AP_UsrToPdaTfr(const NX_Schema& schema, AP_TfrFileReader* reader)
    : AP_UsrToPdaTfr(schema, reader, PTH_PdaDbPath()) {}

bool AP_UsrToPdaTfr::SyncUsrToPda(NX_Status& status) {
  // Declared ahead of the checks so that each return below closes the reader; its destructor
  // accepts a null one.
  ReaderCloser closer(m_reader);
  if (!m_reader) {
    status.SetDescription("SyncUsrToPda() was given no transfer file to read.");
    return false;
  }
  // An empty file is a merge with nothing to do, so length 0 returns true unless the status had
  // already failed. A negative length means the size could not be read and sets a failure.
  if (m_reader->Length() <= 0) {
    if (m_reader->Length() < 0) {
      status.SetDescriptionF("Unable to read the size of '%s'.", m_reader->Path().CStr());
    }
    return status.IsGood();
  }
  LogPrintf("SyncUsrToPda() - started.");
  if (!Merge(status)) return false;
  LogPrintf("SyncUsrToPda() - completed.");
  return true;
}

bool AP_UsrToPdaTfr::Merge(NX_Status& status) {
  const char* path = m_reader->Path().CStr();
  const int32_t length = m_reader->Length();
  tfr::TfrRecordReader records(*m_reader, tfr::kUsrToPdaHeaderSize, "UsrToPda");
  std::unique_ptr<TableRun> run;
  // Next also returns false for a malformed record, so leaving the loop does not prove the end was
  // reached; the status returned at the bottom tells the two apart.
  while (!m_reader->IsEOF() && records.Next(status)) {
    const auto tableId = static_cast<int32_t>(records.Word(0));
    const auto recId = static_cast<int32_t>(records.Word(1));
    const auto flags = static_cast<int32_t>(records.Word(2));

    // Runs depend on neighbouring records only: table ids 1900, 1900, 2300, 1900 open three
    // recordsets, and the progress count starts again at 1 with each. The old run is released
    // before the next table is opened.
    if (!run || run->table.GetId() != tableId) {
      run.reset();
      NX_SchemaTable* table = m_schema.FindTableById(tableId);
      if (!table) {
        status.SetDescriptionF(
            "*** UsrToPda file '%s': the record at offset %d names table %d, which the Pda does "
            "not have ***",
            path, static_cast<int>(records.Offset()), static_cast<int>(tableId));
        return false;
      }
      // The RecId field of a table has the table's id plus one, such as 1901 for table 1900. The
      // check of the decoded body below relies on the same rule.
      NX_Ptr<NX_Recordset> set = RS_RsForTable(status, m_dbPath, table, tableId + 1);
      if (!set) return false;
      run = std::make_unique<TableRun>(*table, std::move(set));
      run->progress = "Writing table '" + NX_String(table->GetName()) + "'";
    }
    TableRun& current = *run;
    NX_Recordset& set = *current.set;
    ++current.count;
    status.Progress(FormatString("%s: %ld", current.progress.c_str(), current.count).c_str(),
                    records.NextOffset(), length);
    // Checked before the record is touched, so a failure set during the progress report leaves
    // this record unapplied.
    if (status.Failed()) return false;

    const bool held = set.FindRecId(status, recId);
    if (status.Failed()) return false;
    const bool insert = flags & tfr::kNewForDevice;
    const bool remove = flags & tfr::kDeleteOnDevice;
    if (insert && remove) {
      // Made and deleted on the server before the device saw it.
      if (held && !set.Delete(status)) return false;
      continue;
    }
    if (remove && !held) {
      // Deleted already: the same file applied again after the device stopped before it noted
      // the transfer as done (the server then sends it once more).
      LogPrintf("RecId(%ld) from table '%s' to delete is not on the Pda: nothing to delete.",
                static_cast<long>(recId), current.table.GetName());
      continue;
    }
    if (!insert && !held) {
      LogPrintf("***RecId(%ld) from table '%s' not found on Pda during UsrToPda***",
                static_cast<long>(recId), current.table.GetName());
      status.SetDescriptionF("RecId(%ld) from table '%s' not found on Pda during UsrToPda",
                             static_cast<long>(recId), current.table.GetName());
      return false;
    }
    if (remove) {
      if (!set.Delete(status)) return false;
      continue;
    }
    // An insert whose RecId is already held skips AddNew and overwrites the found record, so
    // applying the same file twice makes no duplicates.
    if (!held) set.AddNew(status);
    NX_Record* record = status.IsGood() ? set.GetRecord() : nullptr;
    if (!record) {
      if (status.IsGood()) status.SetDescription("SyncUsrToPda() found no record to write.");
      return false;
    }
    current.decoder.Decode(*record, records.Body(), records.BodyLength());
    // Compared before Update so that a body for another RecId is not written: a header with 12 and
    // a body with 13 fails here. A body without the field fails too and is shown as RecId 0.
    const NX_FieldValue* bodyRecId = record->FieldById(tableId + 1, false);
    if (!bodyRecId || bodyRecId->GetI32() != recId) {
      status.SetDescriptionF(
          "*** UsrToPda file '%s': the record at offset %d of table '%s' holds RecId(%ld) in "
          "its body but RecId(%ld) in its header ***",
          path, static_cast<int>(records.Offset()), current.table.GetName(),
          static_cast<long>(bodyRecId ? bodyRecId->GetI32() : 0), static_cast<long>(recId));
      return false;
    }
    if (!set.Update(status)) return false;
  }
  return status.IsGood();
}

bool AP_UsrToPdaTfr::PrepareForCompanyChange(NX_Status& status) {
  NX_File database(m_dbPath, "rb");
  // The outcome is judged by whether the file still exists, so a database that was never created
  // counts as removed.
  database.Delete();
  if (database.Exists()) {
    status.SetDescriptionF("*** Unable to remove '%s' ***", m_dbPath.CStr());
    return false;
  }
  // A journal left by an interrupted change belongs to the removed file: the new file must not
  // be rolled back with it.
  NX_File(NX_Path((m_dbPath.ToString() + "-journal").c_str()), "rb").Delete();
  LogPrintf("Data file removed ok in PrepareForCompanyChange() '%s'", m_dbPath.CStr());
  return true;
}
