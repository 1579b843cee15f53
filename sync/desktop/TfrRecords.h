// What the two transfer-file directions share: the SyncFlags bits they read and write, the
// tables they pass over, the header words, a copy of field values between the tables of two
// schemas, and a walk over a table's records that may delete as it goes.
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

namespace tfr {

// SyncFlags bits (field 4 of every synchronised table).
inline constexpr int32_t kNewForDevice = 0x01;
inline constexpr int32_t kChangedForDevice = 0x02;
inline constexpr int32_t kDeleteOnDevice = 0x04;   // HST_DEL
inline constexpr int32_t kNewOnDevice = 0x10;      // SF_PDA_NEW
inline constexpr int32_t kChangedOnDevice = 0x20;  // SF_PDA_MOD
inline constexpr int32_t kKeptOpen = 0x80;         // a device transaction held back (with 0x10)

inline constexpr int32_t kControlTable = 100;
inline constexpr int32_t kTfrStateTable = 280;
inline constexpr int32_t kTfrDataTable = 290;
inline constexpr int32_t kUserConfigTable = 300;
inline constexpr int32_t kDbCheckTable = 600;
inline constexpr int32_t kInvAdjustmentTable = 7150;
inline constexpr int32_t kInvAdjustmentLineTable = 7200;

// Tables that hold a database's own bookkeeping and never travel in a transfer file.
inline bool IsBookkeepingTable(int32_t tableId) {
  return tableId == kControlTable || tableId == kTfrStateTable || tableId == kTfrDataTable;
}

// Header words: u32, most significant byte first.
inline constexpr int32_t kUsrToPdaHeaderSize = 16;
inline constexpr int32_t kPdaToUsrHeaderSize = 8;

// The values a record holds for the fields of a table, by field id, found in one walk of the
// record's value list (a record finds its values by walking that list).
class ValueIndex {
 public:
  explicit ValueIndex(const NX_SchemaTable& table);

  void Index(NX_Record& record);
  // The value of the field with that id; null when the record holds none.
  NX_FieldValue* At(int32_t fieldId) const {
    const int32_t slot = fieldId - m_firstId;
    return slot >= 0 && slot < static_cast<int32_t>(m_values.size())
               ? m_values[static_cast<size_t>(slot)]
               : nullptr;
  }

 private:
  int32_t m_firstId = 0;
  std::vector<NX_FieldValue*> m_values;
};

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
