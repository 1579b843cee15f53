// The run-time function loader: finds a function of a device library by name (or ordinal) at
// its first use, so the program runs unchanged on devices that lack the library.
//
// Libraries are found in the process's library registry (plat_library.h), never on the file
// system. The loader's table names the libraries whose module it keeps once a function of
// theirs was found (the scanner library and three device libraries); any other library is
// looked up again at every call.
//
// Failures go into the calling thread's status (NX_Status::ThreadStatus), which every call
// resets first.
//
// Thread safety: any thread; the table is locked.
#pragma once

#include <cstdint>

#include "platform/ce/plat_library.h"

// The function's address, or null. A non-zero ordinal is used instead of the name; a null
// library or function name gives null.
plat::FarProc LoadLibraryFunction(const char16_t* library, uint32_t ordinal,
                                  const char16_t* function);
