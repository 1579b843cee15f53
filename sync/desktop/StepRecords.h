// Record operations the parts of step 2 share: the removal rule by which a user record leaves
// the device, and the sorted pass of a source table over its copies.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Status.h"
#include "sync/desktop/FieldReads.h"

namespace step2 {

// Where the removal rule left the set.
enum class Removal {
  kMarked,   // the record was marked and written; the set still stands on it
  kDeleted,  // the record was deleted; the set stands on the record that took its place
  kEnded,    // the record was deleted and was the last one (or a failure): stop the walk
};

// The number in the field result of the first record of the set's table whose field key holds
// the number, found through the index of key and read alone, without reading the record whole
// or moving the set; false when no record holds it (or on failure, the status failed).
bool FindNumber(NX_Status& status, NX_Recordset& set, const NX_SchemaField* key, int32_t number,
                const NX_SchemaField* result, int32_t* found);

// The removal rule for the set's current record: a record still new for the device (0x01)
// never reached it and is deleted from the user database; any other is marked for deletion on
// the device (SyncFlags, read by flagsField, takes setBits after losing clearBits) and
// written.
Removal RemoveFromDevice(NX_Status& status, NX_Recordset& set, const NX_SchemaField* flagsField,
                         int32_t setBits, int32_t clearBits);

// One sorted pass over a source set and a destination set whose records copy source records,
// each set standing on its first record and ordered by its key (the destination's key names
// the source record it copies; 0: a record of its own, which the pass leaves alone). The
// operations:
//   int32_t SourceKey(NX_Record&), int32_t DestKey(NX_Record&)
//   bool Add()   adds a copy of the source's current record to the destination; true when
//                added, the destination then standing on the copy
//   void Pair(NX_Record& source, NX_Record& dest)   a source record and its copy
//   Removal Gone()   the removal rule for the destination's current record (its source is gone)
// Source records missing from the destination are added (the copy sorts before the record the
// destination stood on, so its next record is that one again); copies whose source is gone
// are removed. The first failure in the status ends the pass.
template <class Ops>
void SortedMerge(NX_Status& status, NX_Recordset& source, NX_Recordset& dest, Ops& ops) {
  const bool sourceEmpty = source.IsBOF();
  const bool destEmpty = dest.IsBOF();
  bool merging = !sourceEmpty && !destEmpty;
  while (merging && !source.IsEOF() && !dest.IsEOF()) {
    const int32_t sourceKey = ops.SourceKey(*source.GetRecord());
    const int32_t destKey = ops.DestKey(*dest.GetRecord());
    if (destKey == 0) {
      dest.MoveNext(status);
    } else if (sourceKey < destKey) {
      if (ops.Add() && status.IsGood()) dest.MoveNext(status);
      if (status.IsGood()) source.MoveNext(status);
    } else if (sourceKey > destKey) {
      const Removal removal = ops.Gone();
      if (removal == Removal::kMarked && status.IsGood()) dest.MoveNext(status);
      merging = removal != Removal::kEnded;
    } else {
      ops.Pair(*source.GetRecord(), *dest.GetRecord());
      if (status.IsGood()) source.MoveNext(status);
      if (status.IsGood()) dest.MoveNext(status);
    }
    if (status.Failed()) return;
  }

  // Source records left over: the destination has none of them.
  bool handled = false;
  while (!sourceEmpty && !source.IsBOF() && !source.IsEOF()) {
    handled = true;
    ops.Add();
    if (status.IsGood()) source.MoveNext(status);
    if (status.Failed()) return;
  }
  // Copies left over: their source records are gone. (After additions the destination
  // stands on the last copy added, which must stay.)
  if (handled || destEmpty) return;
  while (!dest.IsBOF() && !dest.IsEOF()) {
    if (ops.DestKey(*dest.GetRecord()) == 0) {
      dest.MoveNext(status);
    } else {
      const Removal removal = ops.Gone();
      if (removal == Removal::kEnded) return;
      if (removal == Removal::kMarked && status.IsGood()) dest.MoveNext(status);
    }
    if (status.Failed()) return;
  }
}

}  // namespace step2
