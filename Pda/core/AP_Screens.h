// The handheld's screens and their resources. AP_AddResources puts every dialog, menu, menu
// bar, string and bitmap of the handheld program into a resource module (the program's own at
// start-up, a test's in tests); AP_Screens names each screen with the ids its code uses, so that
// NX_CheckScreens holds the resources and the code to each other. Each screen of the core adds
// its resources and its entry here; a screen of a library above the core registers both with
// AP_AddScreen at start-up.
//
// Threads: AP_AddScreen at start-up, before AP_AddResources; AP_AddResources once per module;
// AP_Screens is read-only data once the screens are registered.
#pragma once

#include <vector>

#include "NX_Common_V1/NX_Resources.h"
#include "platform/win/plat_win_types.h"

void AP_AddResources(plat::HINSTANCE module);
const std::vector<NX_ScreenInfo>& AP_Screens();
// Registers a screen of a library above the core: the function that adds its resources to a
// module, and its entry. A screen registered again (by name) replaces its earlier entry.
void AP_AddScreen(void (*addResources)(plat::HINSTANCE module), const NX_ScreenInfo& info);
