// Date picker: a date and time, "no date" with DTS_SHOWNONE, its text and the notification of
// a date the user set.
#include <cstdio>

#include "platform/os/plat_clock.h"
#include "platform/win/plat_controls_internal.h"

namespace plat::winimpl {

namespace {

const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};

bool IsLeap(int32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table directly; Valid checks the range before it
// calls this.
int32_t DaysInMonth(int32_t year, int32_t month) {
  static const int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a civil date, and back.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // Years are counted from March, so the leap day falls at the end of a year and January and
  // February belong to the year before.
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yearOfEra = year - era * 400;
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0, 31, 61 and
  // so on. For 1970-01-01 the year becomes 1969, dayOfYear 306 and dayOfEra 135080; with era 4 the
  // sum is 719468, so the answer is 0.
  int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

SYSTEMTIME FromLocalSeconds(int64_t seconds) {
  // Rounds down for times before 1970 as well, so that rest stays within 0 to 86399: -1 second
  // gives day -1 and rest 86399, which is 23:59:59 on 1969-12-31.
  int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  int64_t rest = seconds - days * 86400;
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t dayOfEra = z - era * 146097;
  // Takes out the leap days passed so far, so that the division by 365 doesn't reach the next year
  // too early on the last day of a 4, 100 or 400 year cycle.
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  SYSTEMTIME time;
  time.wDay = static_cast<uint16_t>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  time.wMonth = static_cast<uint16_t>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  time.wYear = static_cast<uint16_t>(yearOfEra + era * 400 + (time.wMonth <= 2));
  // Adding 11 keeps the sum positive for days before 1970, where days % 7 may be as low as -6; day
  // 0 gives 11 % 7 = 4.
  time.wDayOfWeek = static_cast<uint16_t>((days % 7 + 11) % 7);  // 1970-01-01 was a Thursday
  time.wHour = static_cast<uint16_t>(rest / 3600);
  time.wMinute = static_cast<uint16_t>(rest / 60 % 60);
  time.wSecond = static_cast<uint16_t>(rest % 60);
  return time;
}

// The order of the tests matters: the month is known to be in range before DaysInMonth uses it.
// The weekday isn't tested, because Normalized works it out again.
bool Valid(const SYSTEMTIME& time) {
  return time.wYear >= 1601 && time.wYear <= 9999 && time.wMonth >= 1 && time.wMonth <= 12 &&
         time.wDay >= 1 && time.wDay <= DaysInMonth(time.wYear, time.wMonth) && time.wHour < 24 &&
         time.wMinute < 60 && time.wSecond < 60 && time.wMilliseconds < 1000;
}

// Replaces the caller's weekday with the one that belongs to the date, since Format prints the
// name from wDayOfWeek. Needs a valid date.
SYSTEMTIME Normalized(SYSTEMTIME time) {
  int64_t days = DaysFromCivil(time.wYear, time.wMonth, time.wDay);
  time.wDayOfWeek = static_cast<uint16_t>(((days % 7) + 11) % 7);
  return time;
}

std::string Format(const SYSTEMTIME& time, uint32_t style) {
  char text[80];
  // The whole mask is compared, because the time format shares a bit with another style and a
  // plain & test would match that one too.
  if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) {
    // Hours 0 and 12 both print as 12, and 13 prints as 1.
    int hour = time.wHour % 12 == 0 ? 12 : time.wHour % 12;
    std::snprintf(text, sizeof(text), "%d:%02d:%02d %s", hour, time.wMinute, time.wSecond,
                  time.wHour < 12 ? "AM" : "PM");
  } else if (style & DTS_LONGDATEFORMAT) {
    // (wMonth + 11) % 12 turns month 1 into index 0 and month 12 into index 11, and stays inside
    // the table for other values.
    std::snprintf(text, sizeof(text), "%s, %s %d, %d", kDays[time.wDayOfWeek % 7],
                  kMonths[(time.wMonth + 11) % 12], time.wDay, time.wYear);
  } else {
    std::snprintf(text, sizeof(text), "%d/%d/%d", time.wMonth, time.wDay, time.wYear);
  }
  return text;
}

struct DateTimeData : ControlData {
  SYSTEMTIME time;
  // While this is set, time keeps its last value but is neither shown nor answered.
  bool none = false;

  void Describe(HWND, std::string& line, std::string&) override {
    if (none) line += " nodate";
  }
};

// Writes the window's text directly, as the control's own WM_SETTEXT handling refuses changes.
// Call it after each change of the time or of none.
void Show(const WindowPtr& window, const DateTimeData* data) {
  window->text = data->none ? std::string() : Format(data->time, window->style);
}

}  // namespace

LRESULT DateTimeProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = LookupOwn(handle);
  if (message == WM_NCCREATE) {
    if (DateTimeData* created = AttachControl<DateTimeData>(window)) {
      created->time = FromLocalSeconds(LocalNowSeconds());
      Show(window, created);
    }
    return 1;
  }
  DateTimeData* data = ControlOf<DateTimeData>(window);
  if (!data) return DefWindowProc(handle, message, wParam, lParam);
  switch (message) {
    case DTM_GETSYSTEMTIME:
      // Tested before lParam, so a picker without a date answers GDT_NONE even when no buffer is
      // given, and a given buffer stays untouched.
      if (data->none) return GDT_NONE;
      if (!lParam) return GDT_ERROR;
      *reinterpret_cast<SYSTEMTIME*>(lParam) = data->time;
      return GDT_VALID;
    // A date set by the program sends no notification; DateTimeUserSet does that for the user's
    // changes. Refused input answers 0 and leaves the date as it was.
    case DTM_SETSYSTEMTIME: {
      if (static_cast<LRESULT>(wParam) == GDT_NONE) {
        if (!(window->style & DTS_SHOWNONE)) return 0;
        data->none = true;
        Show(window, data);
        return 1;
      }
      if (static_cast<LRESULT>(wParam) != GDT_VALID || !lParam) return 0;
      const SYSTEMTIME& time = *reinterpret_cast<const SYSTEMTIME*>(lParam);
      if (!Valid(time)) return 0;
      data->time = Normalized(time);
      data->none = false;
      Show(window, data);
      return 1;
    }
    case WM_SETTEXT:
      return 0;  // the text follows the date
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
      SetFocus(handle);
      return 0;
    default:
      return DefWindowProc(handle, message, wParam, lParam);
  }
}

bool DateTimeUserSet(HWND picker, const SYSTEMTIME* time) {
  WindowPtr window = LookupOwn(picker);
  DateTimeData* data = ControlOf<DateTimeData>(window);
  if (!data) return false;
  // A null time stands for "no date" and needs DTS_SHOWNONE. Both cases are checked before the
  // click, so refused input doesn't move the focus.
  if (time ? !Valid(*time) : !(window->style & DTS_SHOWNONE)) return false;
  SendMessage(picker, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  // The click moves the focus, and handlers run by that may destroy the picker. The input still
  // counts as taken, but there's nothing left to update or notify.
  if (window->destroyed) return true;
  data->none = time == nullptr;
  if (time) data->time = Normalized(*time);
  Show(window, data);
  NMDATETIMECHANGE change;
  change.dwFlags = time ? static_cast<uint32_t>(GDT_VALID) : static_cast<uint32_t>(GDT_NONE);
  if (time) change.st = data->time;
  // Sent last, so a handler that reads the picker already finds the new date and text.
  SendNotify(picker, DTN_DATETIMECHANGE, &change.nmhdr);
  return true;
}

}  // namespace plat::winimpl
