// The incoming transfer file "\UsrToPdaTfr.tfr" applied record by record to the device
// database, and the removal of the whole database before a company change or a data reset.
//
// A record is TableId u32 | RecId u32 | flags u32 | BodyLength u32 | body (sync/TfrFormat.h):
//   0x01 (insert)  the body becomes a new record; a RecId the device holds is updated instead;
//   0x04 (delete)  the record is deleted; the body is ignored;
//   0x01 and 0x04  the record is deleted when the device holds it, and skipped otherwise;
//   other          the body is written into the record with that RecId.
// An update or delete of a RecId the device lacks stops the merge; the records applied before
// stay applied.
//
// The file is outside input: a short header or body, a body longer than the bytes left, a table
// the device does not have, or a body whose RecId differs from its header's fails the merge with
// a status naming the file and the offset. A body that ends early leaves the remaining fields at
// their defaults. The reader is closed on every path.
//
// Handheld build; the caller holds a database-cache use of mode 2 (NX_DbCacheUse) around the
// merge. One object serves one thread.
#pragma once

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "sync/TfrFormat.h"

// The reader of the incoming file (opened by the caller, "rb").
using AP_TfrFileReader = tfr::TfrFileReader;

class AP_UsrToPdaTfr {
 public:
  // The schema and the reader outlive the object; the reader may be null for a company change.
  AP_UsrToPdaTfr(const NX_Schema& schema, AP_TfrFileReader* reader, const NX_Path& dbPath);
  AP_UsrToPdaTfr(const NX_Schema& schema, AP_TfrFileReader* reader);

  bool SyncUsrToPda(NX_Status& status);

  // Removes the database file (with every table, the Control record and the transfer state) and
  // a rollback journal left beside it; the tables come back empty when next opened. Refused
  // while the database is open in this process: "*** Unable to remove '<path>' ***".
  bool PrepareForCompanyChange(NX_Status& status);

 private:
  bool Merge(NX_Status& status);

  const NX_Schema& m_schema;
  AP_TfrFileReader* m_reader;
  NX_Path m_dbPath;
};
