// The upload of the client road built on the handheld: the device-to-user transfer file made of
// the records the Palm application marked modified, and the write-back journal beside it (same
// path, extension "tfp") through which the marks are cleared on the Palm afterwards.
//
// Transfer file, per record: table id u32 | body length u32 | body (the device table's record
// codec). Journal, per entry: Palm record id u32 (0 once written back) | kept-open u32 (1 or 0)
// | table id u32 | body length u32 | body with SyncFlags already 0 unless kept open. Every word
// is most significant byte first.
//
// A transaction whose KeepOpen date lies after today (by the platform clock) stays marked on
// the Palm, and so do its lines: a line's header is looked up among the headers written before
// it in this file (header tables come before line tables), and a line whose header is not among
// them is sent and unmarked.
//
// WriteBack reads the journal as outside input (every head and length checked against the bytes
// that remain; a body is checked field by field as the engine's decoder checks it, and the record
// it begins with goes to the Palm as it stands, being in the Palm's own record codec) and is
// exactly restartable: an entry's id becomes 0 only once its Palm rewrite has been answered, a
// replay skips done entries, and rewriting one twice is harmless. The one-way tables' Palm
// databases are deleted whole once their records are in the file.
//
// One object serves one HotSync on the HotSync Manager's thread.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Conduit/NX_DbPalm.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"

class AP_PalmPdaToUsr {
 public:
  // The device-format schema (it outlives the object) and the transfer file's path.
  AP_PalmPdaToUsr(const NX_Schema& pdaSchema, const NX_Path& tfrPath);

  // Writes the transfer file and the journal anew from every table's modified records (the
  // bookkeeping tables and PrintInfo left out), and flushes both to the disk.
  bool Build(NX_Status& status);
  // The records the last Build put in the journal, to be written back.
  int32_t Journaled() const { return m_journaled; }
  bool BuildTable(NX_Status& status, NX_SchemaTable& table, NX_File& tfr, NX_File& journal);
  // One transfer-file record: table id, body length, body; after lead bytes (zero) for the
  // caller to fill.
  static void RecordBytes(const NX_SchemaTable& table, NX_Record& record,
                          std::vector<uint8_t>& bytes, size_t lead = 0);
  // Whether the record stays marked on the Palm after the upload (see above).
  bool IsKeptOpen(const NX_SchemaTable& table, NX_Record& record) const;
  // DbCheck, InvAdjustment, InvAdjustmentLine, ReceivePayment: uploaded, then gone from the Palm.
  static bool IsOneWayTable(int32_t tableId);
  // Replays the journal onto the Palm.
  bool WriteBack(NX_Status& status);

  const NX_Path& JournalPath() const { return m_journalPath; }

 private:
  bool Append(NX_Status& status, NX_File& file, const std::vector<uint8_t>& bytes);
  bool Damaged(NX_Status& status, int64_t offset) const;

  const NX_Schema& m_schema;
  NX_Path m_tfrPath;
  NX_Path m_journalPath;
  // The transaction headers written so far: (table, RecId) -> kept open.
  std::map<std::pair<int32_t, int32_t>, bool> m_headers;
  std::vector<uint8_t> m_bytes;
  int32_t m_journaled = 0;
};
