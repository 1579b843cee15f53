// The cursor the process shows. There is no pointer on screen: the cursor is a value that the
// program sets while it works and that tests read.
//
// Threads: any thread may set or read it; one cursor for the whole process.
#pragma once

#include <cstdint>

#include "platform/win/plat_gdi.h"

namespace plat {

// The hourglass, shared like the arrow (LoadCursor(0, IDC_WAIT)).
constexpr uint32_t IDC_WAIT = 32514;

// Makes the cursor the one shown (0: none) and answers the one shown before.
HCURSOR SetCursor(HCURSOR cursor);
// The cursor shown; 0 until one is set.
HCURSOR GetCursor();

}  // namespace plat
