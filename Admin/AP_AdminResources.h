// The administration program's resources as data: the main window's dialog with its tab control,
// the pages' dialogs, the progress window, the icons, the tray menu, the tray tip and the
// accelerator table. AP_AdminDialogs names, for each dialog, the control ids and classes its
// code uses, for the check of the desktop dialogs (NX_CheckDesktopDialogs).
//
// Threads: registration at start-up; the list is plain data.
#pragma once

#include <vector>

#include "NX_Common_V1/NX_DesktopDialogs.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_win_types.h"

void AP_AddAdminResources(plat::HINSTANCE module);
const std::vector<NX_DialogInfo>& AP_AdminDialogs();
// A dialog that lives inside another window (the main window's frame, a tab page), in pixels.
plat::DialogTemplate AP_ChildDialog(int32_t width, int32_t height,
                                    std::vector<plat::DialogItemTemplate> items);
