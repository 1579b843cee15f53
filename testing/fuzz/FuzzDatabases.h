// The databases of a fuzz target's fixture: made once with every table of their schema, so
// that an input's copy opens and checks without creating tables (which takes most of the time
// of a small input), and without flushes to the disk (an input's files need not outlive a
// power loss).
#pragma once

#include <cstdlib>

#include "NX_Common_V1/NX_DbCheck.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Schema.h"

namespace tovalo::testing {

// A check that only counts.
class CountingCheck : public NX_DbCheck {};

// Checks the database at the path against the schema; aborts on a failure or an error found.
inline void RequireWholeDatabase(const NX_Path& path, NX_Schema& schema) {
  CountingCheck check;
  NX_Status status;
  NX_DbDbTableCreate reference(path, false);
  if (!check.CheckDatabase(status, schema, reference) || status.Failed() ||
      check.ErrorCount() != 0) {
    std::abort();
  }
}

// Gives a fixture's database every table of the schema (the check creates those it lacks),
// and turns the flushes off.
inline void PrepareFixtureDatabase(const NX_Path& path, NX_Schema& schema) {
  NX_DbFile::SetFlushToDisk(false);
  RequireWholeDatabase(path, schema);
}

}  // namespace tovalo::testing
