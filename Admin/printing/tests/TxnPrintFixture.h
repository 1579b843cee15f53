// A database of transactions to print, for the tests, the fuzz target and the benchmark of the
// desktop printing: the company row, the looked-up names and one transaction of each type with
// its lines (their texts chosen so that each prints differently), written through the record
// sets of the schema given (server or user).
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Schema.h"

namespace txnprint {

// Record ids of the fixture's transactions.
constexpr int32_t kInvoice = 1;          // three lines, every lookup, two taxes
constexpr int32_t kPlainInvoice = 2;     // one line, no tax, references 0 and dangling
constexpr int32_t kEmptyInvoice = 3;     // no lines
constexpr int32_t kEstimate = 5;
constexpr int32_t kPurchaseOrder = 7;
constexpr int32_t kCreditMemo = 9;
// Untaxed transactions as the company sends them (no tax, balance, PO or ship address; no
// references): subtotal and total 50.00, one line each.
constexpr int32_t kUntaxedInvoice = 11;
constexpr int32_t kUntaxedEstimate = 12;
constexpr int32_t kUntaxedCreditMemo = 13;
constexpr int32_t kUntaxedPurchaseOrder = 14;

// 05 Mar 2004 00:00 in the stored (local time) seconds.
int32_t March5th2004();

// Writes the fixture into the database file; false (with a test failure) when a write fails.
// withCompany false leaves CompanyData empty.
bool WriteFixture(const NX_Schema& schema, const NX_Path& dbPath, bool withCompany = true);
// Adds the four untaxed transactions.
bool WriteUntaxedTransactions(const NX_Schema& schema, const NX_Path& dbPath);
// Adds an invoice with that record id whose texts are too wide for their places: a 65-letter
// customer name, a 60-letter line description, a quantity of 1234 at 85.00 making 104890.00,
// a long street and long totals.
bool WriteWideInvoice(const NX_Schema& schema, const NX_Path& dbPath, int32_t recId);
// Adds an invoice with that record id of three lines, the second one a text of that many words
// "w0 w1 ..." (taller than a page when there are hundreds).
bool WriteTallLineInvoice(const NX_Schema& schema, const NX_Path& dbPath, int32_t recId,
                          int32_t words);
// Adds an invoice with that record id and count lines ("Line <n>" descriptions, quantity n,
// rate 1.50); every eighth line's description is long enough to wrap.
bool WriteLongInvoice(const NX_Schema& schema, const NX_Path& dbPath, int32_t recId,
                      int32_t lines);

}  // namespace txnprint
