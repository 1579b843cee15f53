// The handheld's clock. The device reads the platform clock (plat_clock.h: real in programs,
// virtual in tests) in the process's time zone plus one offset, the process-wide offset of
// plat_clock.h, which this file keeps in step with the device.
//
// The offset belongs to the device: it is kept in the device root, in the state file
// "TovaloClock.dat", which SetLocalTime replaces whole (plat_hostfile.h). So every process of
// one device root reads one clock, a process of another device root reads its own, and
// neither the host's clock nor the platform clock is ever changed. Each reading reads the
// file (a few bytes), so a setting made by another process is seen at once.
//
// The state file is one line, "offset <seconds>\n", the seconds a signed decimal number. A
// missing file is an offset of 0; so is a file that does not read so (damaged), until the next
// SetLocalTime replaces it. A clock that would read outside the years 1601 to 30827 reads the
// platform clock instead.
//
// Thread-safe; any number of processes may use one device root at once (the last setting
// wins).
#pragma once

#include <cstdint>

#include "platform/os/plat_clock.h"

namespace plat {

// The name of the device clock's state file in the device root.
inline constexpr const char* kDeviceClockFileName = "TovaloClock.dat";

// The device's local date and time now, with the day of the week and the milliseconds.
SystemTime GetLocalTime();

// Sets the device clock so that GetLocalTime reads the time from now on, advancing with the
// platform clock; the clock keeps whole seconds (the time's milliseconds are not kept).
// Answers kErrorSuccess, kErrorInvalidParameter for a time out of range (IsValidSystemTime,
// the day of the week not looked at), or the error of writing the state file, in which case
// the clock is left as it was.
int32_t SetLocalTime(const SystemTime& time);

}  // namespace plat
