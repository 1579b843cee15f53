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

// The ids a batch's runs take at once (BeginRuns).
constexpr int32_t kControlRecIdRun = 256;

// Marks of the one-time repairs a database has had, words of the Control record's Extra1. A
// database starts without them; a repair of a new one finds nothing to do and marks it.
// The references to terms and sales-tax records hold those records' RecIds, not the combined
// records' (sync/CombinedRefs.h):
inline constexpr char kMarkCombinedRefsHealed[] = "RefsHealed";
// ... and a transfer file has carried the healed records to the user's device.
inline constexpr char kMarkCombinedRefsSent[] = "RefsSent";

class ControlTableRs : public NX_Recordset {
 public:
  // Not open; the schema is that of the kind of database it will open (it outlives the set).
  explicit ControlTableRs(const NX_Schema& schema) : m_schema(schema) {}

  // Opens table Control of the database file (creating missing tables), ordered by its RecId
  // index (101), and stands on the Control record; a new database gets its record (RecId 1,
  // NextRecId 2).
  bool Open(NX_Status& status, const NX_Path& dbPath);
  // Whether the Control record carries the repair mark.
  bool HasMark(NX_Status& status, const char* mark);
  // Adds the repair mark to the Control record and stores it.
  bool AddMark(NX_Status& status, const char* mark);
  // Answers the stored NextRecId and stores it plus one; -1 with a failed status when it
  // cannot be stored.
  // In runs (BeginRuns), the next id of the set's run, the counter advanced by a whole run
  // when the run is used up.
  int32_t NextRecId(NX_Status& status);

  // A batch that adds many records: from now on NextRecId advances the stored counter by up to
  // `run` ids at once (one write of the Control record a run, not one an id) and hands them out
  // from memory. The ids stay consecutive while no other set takes one.
  void BeginRuns(int32_t run);
  // Ends the runs: the ids of the run not handed out go back to the counter when it still
  // stands at the run's end (no other set took an id since), so the ids a batch hands out are
  // those it would have had one at a time; otherwise they are never handed out.
  bool EndRuns(NX_Status& status);

 private:
  using NX_Recordset::Open;

  // Advances the stored counter by `count` and answers the first of the ids taken.
  int32_t TakeRecIds(NX_Status& status, int32_t count);

  const NX_Schema& m_schema;
  // Runs of this many ids (0: one id at a time); the run's ids not yet handed out.
  int32_t m_run = 0;
  int32_t m_runNext = 0;
  int32_t m_runEnd = 0;
};
