// The start of the history window of each history code.
#include "sync/SyncHistory.h"

#include <ctime>

#include "NX_Common_V1/NX_Date.h"
#include "platform/os/plat_clock.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kYearsAhead = 5;

// The result must fit 32 bits, which allows at most 24855 days.
int32_t DaySeconds(int64_t year, int64_t month, int64_t day) {
  return static_cast<int32_t>(plat::DaysFromCivil(year, month, day) * kSecondsPerDay);
}

}  // namespace

int32_t MaxHistoryStartDate(int32_t code) {
  const NX_Date today = NX_Date::Today();
  const std::tm now = today.GetTm();
  const int64_t year = now.tm_year + 1900;
  const int64_t month = now.tm_mon + 1;
  // First month of the current quarter: August gives 8 - 7 % 3 = 7, July.
  const int64_t quarterMonth = month - (month - 1) % 3;
  switch (code) {
    // A start five years ahead leaves past records outside the window.
    case HISTORY_NONE:
      // 29 February runs on into 1 March of a year without one.
      return DaySeconds(year + kYearsAhead, month, now.tm_mday);
    case 1:
      // tm_wday is 0 on Sunday, so weeks start there: a Wednesday goes back 3 days, and 10 in the
      // next case.
      return today.Minus(static_cast<int32_t>(now.tm_wday * kSecondsPerDay)).Seconds();
    case 2:
      return today.Minus(static_cast<int32_t>((now.tm_wday + 7) * kSecondsPerDay)).Seconds();
    case 3:
      return DaySeconds(year, month, 1);
    case 4:
      return month == 1 ? DaySeconds(year - 1, 12, 1) : DaySeconds(year, month - 1, 1);
    case 5:
      return DaySeconds(year, quarterMonth, 1);
    case 6:
      // February has quarter month 1 and goes to 1 October of the year before; August has 7 and
      // goes to 1 April.
      return quarterMonth == 1 ? DaySeconds(year - 1, 10, 1)
                               : DaySeconds(year, quarterMonth - 3, 1);
    case 7:
      return DaySeconds(year, 1, 1);
    case 8:
      return DaySeconds(year - 1, 1, 1);
    case HISTORY_ALL:
      return 0;
    // An unknown code starts the window today.
    default:
      return today.Seconds();
  }
}

// Keep these labels in step with the cases of MaxHistoryStartDate. An unknown code yields a text
// too, never null.
const char* MaxHistoryName(int32_t code) {
  switch (code) {
    case HISTORY_NONE:
      return "None";
    case 1:
      return "This week to today";
    case 2:
      return "Last week to today";
    case 3:
      return "This month to today";
    case 4:
      return "Last month to today";
    case 5:
      return "This quarter to today";
    case 6:
      return "Last quarter to today";
    case 7:
      return "This year to today";
    case 8:
      return "Last year to today";
    case HISTORY_ALL:
      return "All";
    default:
      return "****Unknown****";
  }
}
