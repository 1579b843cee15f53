// Status reports of the handheld program: a failed status is shown to the user in a box without
// owner or caption (the message boxes themselves are NX_MessageBox.h's).
//
// Threads: the user-interface thread.
#pragma once

#include "NX_Common_V1/NX_Status.h"

// True when the status holds no failure; otherwise shows its description in an OK box (no
// owner, no caption) and answers false.
bool AP_ReportStatus(const NX_Status& status);
