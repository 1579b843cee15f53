// The check of the desktop programs' dialogs against the code that uses them, the desktop's
// counterpart of NX_CheckScreens (NX_Resources.h): each program registers its dialogs with the
// control ids and classes its code uses and the strings, icons, bitmaps and menus it loads, and
// its tests run the check over them.
//
// Threads: a pure check over the resources of a module of the window layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Resources.h"
#include "platform/win/plat_win_types.h"

struct NX_DialogInfo {
  std::string name;  // the window's class, named in the check's findings
  uint32_t dialogId = 0;
  std::vector<NX_ScreenControl> controls;
  std::vector<uint32_t> strings;
  std::vector<uint32_t> icons;
  std::vector<uint32_t> bitmaps;
  std::vector<uint32_t> menus;
};

// For every dialog: it exists; no control id occurs twice; every control lies inside the
// dialog; no two visible controls overlap, except a group box and a control it frames; every
// control the code uses is there with its class; every string, icon, bitmap and menu named (and
// every picture's image) exists. Answers one line per finding, none when everything agrees.
std::vector<std::string> NX_CheckDesktopDialogs(plat::HINSTANCE module,
                                                const std::vector<NX_DialogInfo>& dialogs);
