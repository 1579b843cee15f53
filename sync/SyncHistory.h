// History settings of a device user: how far back the transactions of each kind reach that the
// user's device holds (UserConfig fields CreditMemoHistory 348, EstimateHistory 371,
// InvoiceHistory 380, POHistory 446). Step 1 reads QuickBooks' transactions from the earliest
// start any user of the company asks for; step 2 sends each user the transactions of their own
// window.
#pragma once

#include <cstdint>

// History codes.
inline constexpr int32_t HISTORY_NONE = 0;
inline constexpr int32_t HISTORY_ALL = 100;

// The first day of the window a history code asks for, at 00:00, in local wall-clock seconds,
// counted from today on the platform clock:
//   0 None: today five years on (no transaction can match)
//   1 This week to today: the last Sunday (today on a Sunday)    2 Last week: a week before that
//   3 This month to today: the 1st of this month                 4 Last month: the 1st of last
//   5 This quarter to today: 1 January, April, July or October   6 Last quarter: the quarter
//     that begins the current quarter                              before
//   7 This year to today: 1 January                              8 Last year: 1 January of last
//   100 All: 0 (no lower bound)                                  any other code: today
int32_t MaxHistoryStartDate(int32_t code);
// The name of a history code as the log shows it ("This month to today"); "****Unknown****" for
// a code without a window of its own.
const char* MaxHistoryName(int32_t code);
