// The open-file dialog of the system, shown through the platform's file-dialog service (nothing
// is drawn: a test's script chooses the file, otherwise the dialog is cancelled and logged).
// It never changes the current directory. Works from any thread.
#pragma once

#include "NX_Common_V1/NX_String.h"

// Asks for an existing file: no owner, starting in initialFolder, with the filters of
// `filter` (pairs of description and pattern, each ended by a NUL, the list by an empty
// description: "Text Files (*.txt)\0*.txt\0") and the first one chosen; the path and the file
// must exist and the read-only box is hidden. Answers the chosen path, or empty.
NX_String BrowseForOpenFile(const char* initialFolder, const char* filter);
