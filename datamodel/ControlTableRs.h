// The Control record of a database: its one record in table Control (100) hands out the
// record ids of new records of every table of that database (NextRecId), so a RecId names one
// record across the whole database.
//
// Thread safety: a ControlTableRs belongs to one thread, like every record set. NextRecId reads
// and advances the stored counter under the table's lock, so record sets on the same database
// in several threads of the process never hand out one id twice.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Schema.h"

class ControlTableRs : public NX_Recordset {
 public:
  // Not open; the schema is that of the kind of database it will open (it outlives the set).
  explicit ControlTableRs(const NX_Schema& schema) : m_schema(schema) {}

  // Opens table Control of the database file (creating missing tables), ordered by its RecId
  // index (101), and stands on the Control record; a new database gets its record (RecId 1,
  // NextRecId 2).
  bool Open(NX_Status& status, const NX_Path& dbPath);
  // Answers the stored NextRecId and stores it plus one; -1 with a failed status when it
  // cannot be stored.
  int32_t NextRecId(NX_Status& status);

 private:
  using NX_Recordset::Open;

  const NX_Schema& m_schema;
};
