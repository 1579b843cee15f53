// The open and save dialogs of the system, shown through the platform's file-dialog services
// (nothing is drawn: a test's script chooses the file, otherwise the dialog is cancelled and
// logged). They never change the current directory. Works from any thread.
//
// A filter text is the system's list of pairs of description and pattern, each ended by a NUL,
// the list by an empty description: "Text Files (*.txt)\0*.txt\0".
#pragma once

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "platform/win/plat_win_types.h"

// Asks for an existing file: no owner, starting in initialFolder, with the filters of
// `filter` and the first one chosen; the path and the file must exist and the read-only box is
// hidden. Answers the chosen path, or empty.
NX_String BrowseForOpenFile(const char* initialFolder, const char* filter);

// The open and save dialogs of the window library: owned by the window, with the title,
// starting in the initial folder with the default name, the filters of `filter` (the first one
// chosen) and the read-only box hidden. Answer the chosen full path; empty when the user
// cancels, and without showing anything when the status has already failed.
NX_Path FileOpenDialog(NX_Status& status, plat::HWND owner, const char* title,
                       const NX_Path& initialFolder, const char* filter,
                       const NX_Path& defaultName);
NX_Path FileSaveDialog(NX_Status& status, plat::HWND owner, const char* title,
                       const NX_Path& initialFolder, const char* filter,
                       const NX_Path& defaultName);
