// The handheld's resources as data, and the registry of its screens.
//
// Dialog templates are written in the form the window layer reads (plat::DialogTemplate).
// Where a dialog's geometry is given in dialog units, its numbers are written as given and
// converted by one function with the handheld's fixed factors (x * 3/2, y * 8/5), so that a
// dialog of 160 x 166 units fills the 240 x 268 client area of a frame.
//
// The registry names, for each screen, its dialog and menu bar, the control ids its code uses
// with the class each must have, the commands its command handling takes, its layout rows and
// the strings and bitmaps it loads. NX_CheckScreens holds the resources to that: the check the
// handheld's tests run over every registered screen.
//
// Threads: plain data and a pure check; the resources live in a module of the window layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Frame.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_win_types.h"

// A rectangle in dialog units made pixels: x and the width times 3/2, y and the height times
// 8/5, each value on its own (truncated).
plat::RECT NX_DialogUnitsToPixels(int32_t x, int32_t y, int32_t width, int32_t height);

// A control at a rectangle in pixels, or in dialog units. `image` is the bitmap of a picture
// static or an image button (0: none).
plat::DialogItemTemplate NX_Control(const char* className, int32_t id, const char* text,
                                    uint32_t style, int32_t x, int32_t y, int32_t width,
                                    int32_t height, uint32_t image = 0);
plat::DialogItemTemplate NX_ControlDlu(const char* className, int32_t id, const char* text,
                                       uint32_t style, int32_t x, int32_t y, int32_t width,
                                       int32_t height, uint32_t image = 0);

// A handheld dialog: a child of its frame window, without caption, of a size in pixels or in
// dialog units; the controls in tab order.
plat::DialogTemplate NX_HandheldDialog(int32_t width, int32_t height,
                                       std::vector<plat::DialogItemTemplate> items);
plat::DialogTemplate NX_HandheldDialogDlu(int32_t width, int32_t height,
                                          std::vector<plat::DialogItemTemplate> items);

// A control id a screen's code uses and the window class it must have in the dialog ("Edit",
// "Button", "Static", "ComboBox", "SysListView32", ...).
struct NX_ScreenControl {
  int32_t id = 0;
  std::string className;
};

struct NX_ScreenInfo {
  std::string name;  // the screen's class, named in the check's findings
  uint32_t dialogId = 0;
  uint32_t menuBarId = 0;  // 0: none
  std::vector<NX_ScreenControl> controls;
  // Every command the screen's command handling takes; each command its menu bar sends must be
  // one of them (menu items carry the ids of the screen's buttons and pictures).
  std::vector<uint32_t> commands;
  const NX_LayoutRow* layout = nullptr;  // the screen's layout rows, if any
  std::vector<uint32_t> strings;         // strings its code loads
  std::vector<uint32_t> bitmaps;         // bitmaps its code loads
};

// Checks every screen against the module's resources: the dialog exists, lies inside the
// handheld's 240 x 268 client area with all its controls, and has no control id twice; every
// control the code uses, and every layout row's control, is in the dialog with the expected
// class; the menu bar exists, its drop-downs have their menus and every command it sends is one
// the screen takes; every string and bitmap named by the screen, its menu bar or its pictures
// exists. Answers one line per finding, none when everything agrees.
std::vector<std::string> NX_CheckScreens(plat::HINSTANCE module,
                                         const std::vector<NX_ScreenInfo>& screens);
