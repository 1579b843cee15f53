// The outgoing transfer file "\PdaToUsrTfr.tfr": the records the device created or changed
// (SyncFlags 0x10, 0x20 or 0x40), each as
//   TableId u32 | BodyLength u32 | body
// (sync/TfrFormat.h), table by table in schema order. Control, TfrState, TfrData and PrintInfo
// are never sent; UserConfig is always sent (its first record takes 0x20 at every build). A sent
// record loses its marks, unless it is a transaction (or a line of one) whose KeepOpen date is
// tomorrow or later; 0x40 is sent at every build and never cleared. The send-only tables
// (DbCheck, InvAdjustment, InvAdjustmentLine, ReceivePayment) are emptied after each build.
//
// No mark is cleared before the whole file is written, synced to the disk with its folder and
// closed: the build first writes the file and notes the records whose marks go, then clears
// them (and empties the send-only tables) and commits. A build that fails before its file is
// on the disk leaves every mark and every record as it was and removes the file; a failure to
// clear the marks or to commit them leaves the file, which holds every record that lost them
// (under the batch use, none did).
//
// Handheld build; the caller holds a database-cache use of mode 2 (NX_DbCacheUse) around the
// build. One object serves one thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "sync/TfrFormat.h"
#include "sync/TfrSink.h"

class AP_PdaToUsrTfr {
 public:
  // The schema outlives the object; the paths default to the device's own files.
  AP_PdaToUsrTfr(const NX_Schema& schema, const NX_Path& dbPath, const NX_Path& tfrPath);
  explicit AP_PdaToUsrTfr(const NX_Schema& schema);

  // Builds the file from the database; stops at the first failure.
  bool SyncPdaToUsr(NX_Status& status);

  // The records of one table whose marks the build clears once the file is on the disk: each
  // slot id with the marks it was sent with (a record whose marks changed since keeps them).
  struct SentRecords {
    NX_SchemaTable* table = nullptr;
    std::vector<std::pair<int32_t, int32_t>> slots;
  };
  // Writes the table's marked records to the sink; notes those whose marks go in sent.
  bool WriteTable(NX_Status& status, NX_SchemaTable& table, TfrSink& sink, SentRecords& sent);
  // Clears the marks of the sent records and empties a send-only table.
  bool ClearMarks(NX_Status& status, const SentRecords& sent);
  // Fills the buffer with one outgoing record (header and body) from the record's indexed
  // values; an empty buffer when it does not fit in memory.
  void WriteRecord(const NX_SchemaTable& table, const tfr::ValueIndex& values,
                   NX_Buffer& buffer) const;
  // Whether a sent record keeps its marks: a transaction whose KeepOpen date (a line's: its
  // header's) is tomorrow or later by the device clock. A line whose header is missing is sent
  // and unmarked.
  bool KeepFlagsAfterSend(NX_Status& status, const NX_Path& dbPath, const NX_Schema& schema,
                          const NX_SchemaTable& table, NX_Record& record) const;
  static bool IsSendOnlyTable(int32_t tableId);
  // (value AND NOT clear) OR set.
  static int32_t ChangeFlags(int32_t value, int32_t set, int32_t clear) {
    return (value & ~clear) | set;
  }

 private:
  const NX_Schema& m_schema;
  NX_Path m_dbPath;
  NX_Path m_tfrPath;
};
