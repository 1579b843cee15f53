// The handheld's date and time pictures, as its locale functions format them for English
// (United States), whatever the process's locale.
//
// A time picture: h, hh (hour 1 to 12), H, HH (hour 0 to 23), m, mm (minute), s, ss (second),
// t (A or P), tt (AM or PM); a doubled letter pads to two digits, and a longer run counts as
// the doubled one. A date picture: d, dd (day; dd pads), ddd (day name in three letters),
// dddd (day name), M, MM (month; MM pads), MMM, MMMM (month name, short and whole), y, yy
// (year of the century; yy pads), yyyy (year; any run of three or more). Longer runs of d and
// M count as four. In both, text between single quotes is written without the quotes ('' is
// one quote, inside or outside quoted text; an unclosed quote runs to the end) and any other
// character stands for itself.
//
// Both write the text and its terminating 0 into the caller's buffer of size units and answer
// the units written with the 0. They answer 0 and write nothing when the time is out of range
// (kErrorInvalidParameter in *error) or the text does not fit (kErrorInsufficientBuffer).
//
// Thread-safe.
#pragma once

#include <cstdint>

#include "platform/os/plat_clock.h"

namespace plat {

// Formats the time fields; the date fields are not looked at.
int32_t GetTimeFormat(const SystemTime& time, const char16_t* picture, char16_t* buffer,
                      int32_t size, int32_t* error = nullptr);
// Formats the date fields; the day of the week is taken from the date, not from the time.
int32_t GetDateFormat(const SystemTime& time, const char16_t* picture, char16_t* buffer,
                      int32_t size, int32_t* error = nullptr);

}  // namespace plat
