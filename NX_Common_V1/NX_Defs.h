// Basic definitions shared by the whole library: the printf format attribute and the checked
// positions used by the containers and buffers.
//
// NX_VERIFY(condition) evaluates to the condition. When it is false, a check failure is
// reported: debug builds stop the program (unless a handler is installed, as tests do), release
// builds go on. Callers always take the safe path after a failed check, so a bad position never
// reads or writes outside memory in either build.
#pragma once

#include <cstdint>

#define NX_PRINTF(formatIndex, firstArg) __attribute__((format(printf, formatIndex, firstArg)))

using NX_CheckHandler = void (*)(const char* expression, const char* file, int line);

// Installs a handler for failed checks and returns the previous one (null: the default).
NX_CheckHandler NX_SetCheckHandler(NX_CheckHandler handler);

// Reports a failed check; always returns false.
bool NX_CheckFailed(const char* expression, const char* file, int line);

// A failed check is false in the macro itself, so the compiler sees that the caller takes its
// safe path (it cannot see into NX_CheckFailed).

#define NX_VERIFY(condition) \
  (static_cast<bool>(condition) ? true : (NX_CheckFailed(#condition, __FILE__, __LINE__), false))
