// Transaction numbers and deletion on the device.
//
// Each numbered kind of transaction (credit memo, estimate, invoice, purchase order) has its own
// number series in the user's settings (AP_UserConfig::Current): a prefix and a counter that
// always holds the number the next new transaction gets. A number is the prefix followed by the
// counter in decimal. Without a settings accessor, or for any other header table, the series
// operations do nothing and hand out an empty number.
//
// Threads: the user-interface thread.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

// One numbered kind of transaction: its header and line tables and the settings of its series.
struct AP_TxnKind {
  int32_t headerTable;
  int32_t lineTable;
  int32_t prefixField;   // UserConfig
  int32_t counterField;  // UserConfig
};

// The numbered kind of a header table; null for any other table.
const AP_TxnKind* AP_FindTxnKind(int32_t headerTable);

// Takes the next number of the table's series: answers prefix + counter and stores counter + 1.
NX_String NextTxnNumber(int32_t headerTable);
// Gives the last number taken back (counter - 1), for a new transaction that was never saved.
void GiveBackTxnNumber(int32_t headerTable);
// Learns the series from the number a transaction was saved with: the trailing digits give the
// counter (their value + 1), the text before them the prefix (cut to the prefix field's length).
// A number without trailing digits is all prefix and starts the counter at 1. An empty number,
// or digits whose value + 1 leaves the 32-bit range, change nothing.
void StoreTxnNumber(int32_t headerTable, const char* number);

// Deletes the header with that record id, then, only when it was found and deleted, every line
// of it. False, with the status set on a failure, when anything was left undone; a record id
// that matches no header deletes nothing and answers false with the status clear.
bool DeleteTxn(NX_Status& status, int32_t headerRecId, int32_t headerTable, int32_t lineTable);
bool DeleteTxnHeader(NX_Status& status, int32_t headerRecId, int32_t headerTable);
// Deletes the lines one by one; the first failure stops with the lines before it deleted.
bool DeleteTxnLines(NX_Status& status, int32_t headerRecId, int32_t lineTable);
