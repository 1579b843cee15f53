// What the conflicts page shows of a conflict row, built without windows: the step's name, the
// fields a table's conflicts list, and the grid of a conflict's versions side by side.
//
// Each stored version is decoded with the record decoder of its own schema (QuickBooks' and
// the server database's with the server schema, the user database's with the user schema, the
// device's with the device schema). Bytes that do not decode leave their column empty (logged);
// nothing is read outside a version's bytes. Card data is masked in the grid.
//
// Threads: any thread once the schemas are built; the functions keep no state.
#pragma once

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_String.h"

// The stored versions of a conflict: each a span of bytes, absent when its length is 0.
struct AP_ConflictBytes {
  const uint8_t* bytes = nullptr;
  int32_t length = 0;
  bool Present() const { return bytes && length > 0; }
};

struct AP_ConflictVersions {
  AP_ConflictBytes hst;  // QuickBooks' version (server schema)
  AP_ConflictBytes svr;  // the server database's version (server schema)
  AP_ConflictBytes usr;  // the user database's version (user schema)
  AP_ConflictBytes pda;  // the device's version (device schema)
  int32_t Count() const;
};

// The grid of the detail tab: one row per field the conflict's table shows (the server
// schema's fields in dictionary order, IsConflictFieldShown), one column per present version
// in the order QuickBooks, server, user, device.
struct AP_ConflictGrid {
  struct Column {
    NX_String title;
    // A cell per row; all empty when the version did not decode or its schema lacks the table.
    std::vector<NX_String> cells;
  };
  std::vector<int32_t> fieldIds;
  std::vector<NX_String> fieldNames;
  std::vector<Column> columns;
  // Every present version's schema has the conflict's table: the row can be resolved.
  bool resolvable = false;
};

// "Step 1" .. "Step 6"; "Unknown" for 0 and any other number.
NX_String AP_ConflictStepName(int32_t step);
// False for the key, flag and reference fields of CompanyData, Customer, Vendor and Invoice;
// true for every other field and table.
bool AP_IsConflictFieldShown(int32_t tableId, int32_t fieldId);
// The column titles by step: step 2's versions are the server's and the user's copy.
NX_String AP_ConflictColumnTitle(int32_t syncStep, int32_t versionIndex);
// Whether the server schema and every present version's schema know the table.
bool AP_ConflictTableKnown(int32_t tableId, const AP_ConflictVersions& versions);
// The grid of a conflict of that step on that table (no rows when the server schema lacks it).
AP_ConflictGrid AP_BuildConflictGrid(int32_t tableId, int32_t syncStep,
                                     const AP_ConflictVersions& versions);
