// What the two transfer-file directions of the desktop share beyond the file format
// (TfrFormat.h): a copy of field values between the tables of two schemas, and a walk over a
// table's records that may delete as it goes.
//
// Desktop build only; everything here belongs to the thread that runs the transfer.
#pragma once

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "sync/TfrFormat.h"

namespace tfr {

// Copies values by field id from a record of one table to a record of another (the same table
// in two schemas). The pairs are found once per pair of tables.
class FieldCopier {
 public:
  FieldCopier(const NX_SchemaTable& from, const NX_SchemaTable& to);

  // Every field of `to` that `from` has takes the source's value, or its default when the
  // source record holds none; skipFieldId (0: none) is left alone.
  void Copy(NX_Record& from, NX_Record& to, int32_t skipFieldId = 0);

 private:
  struct Pair {
    const NX_SchemaField* from;
    const NX_SchemaField* to;
  };
  std::vector<Pair> m_pairs;
  ValueIndex m_fromValues;
  ValueIndex m_toValues;
};

// A record set over the table of the database file in its default order (its first index).
NX_Ptr<NX_Recordset> OpenTable(NX_Status& status, const NX_Path& dbPath, NX_SchemaTable& table);

// What a visitor did with the record the walk stands on.
enum class Visit { kKept, kDeleted };

// Visits every record of the set in order. A visitor that deletes the record makes the walk
// go on at the same position; the first failed status ends the walk.
template <typename Visitor>
bool WalkRecords(NX_Status& status, NX_Recordset& set, Visitor&& visit) {
  int32_t count = set.GetCount(status);
  for (int32_t position = 0; position < count && status.IsGood();) {
    set.MoveTo(status, position);
    NX_Record* record = status.IsGood() ? set.GetRecord() : nullptr;
    if (!record) break;
    if (visit(*record) == Visit::kDeleted) {
      --count;
    } else {
      ++position;
    }
  }
  return status.IsGood();
}

// The record's SyncFlags (0 when it holds none), and setting them.
int32_t Flags(NX_Record& record, const NX_SchemaField* syncFlags);
void SetFlags(NX_Record& record, const NX_SchemaField* syncFlags, int32_t flags);

}  // namespace tfr
