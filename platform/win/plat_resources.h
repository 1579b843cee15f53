// Resources of the window layer, written as C++ data: each program registers its string table,
// dialog templates, menus, handheld menu bars, bitmaps, icons and accelerator tables in a
// resource module at start-up, and the window code loads them by module and id as it would
// from its executable.
//
// Thread safety: registration and lookups may happen on any thread; lookups answer copies or
// shared, immutable templates. A module lives as long as the process; its handle is never
// reused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/plat_queue.h"
#include "platform/win/plat_win_types.h"

namespace plat {

// One control of a dialog template. Like a resource compiler, the layer adds WS_CHILD and
// WS_VISIBLE to the style, WS_VISIBLE only unless the item is hidden.
struct DialogItemTemplate {
  std::string className;  // "Button", "Edit", "Static", "ComboBox", "SysListView32", ...
  int32_t id = 0;
  std::string text;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t cx = 0;
  int32_t cy = 0;
  bool hidden = false;
  uint32_t image = 0;  // bitmap resource shown by a picture static or an image button
};

// A dialog: caption, styles, rectangle in pixels and the controls in tab order.
struct DialogTemplate {
  std::string caption;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t cx = 0;
  int32_t cy = 0;
  std::string fontFace;  // empty: the controls keep no font
  int32_t fontHeight = 0;
  std::vector<DialogItemTemplate> items;
};

// A menu item; an item with sub-items opens a sub-menu, an item with neither text nor id is a
// separator. Flags: MF_GRAYED, MF_CHECKED (plat_menu.h).
struct MenuItemTemplate {
  std::string text;
  uint32_t id = 0;
  uint32_t flags = 0;
  std::vector<MenuItemTemplate> popup;
};
using MenuTemplate = std::vector<MenuItemTemplate>;

// A button of the handheld's menu bar: a command, its label (a string resource, or the text
// when the id is 0) and, for a drop-down button, the index of its sub-menu in the menu
// resource that has the bar's id (-1: a plain button).
struct MenuBarButtonTemplate {
  uint32_t command = 0;
  uint32_t stringId = 0;
  std::string text;
  int32_t subMenu = -1;
};
struct MenuBarTemplate {
  std::vector<MenuBarButtonTemplate> buttons;
};

HINSTANCE CreateResourceModule(const std::string& name);
std::string ResourceModuleName(HINSTANCE module);

// Registration replaces an entry of the same id. Answers false for an unknown module.
bool AddStringResource(HINSTANCE module, uint32_t id, const std::string& text);
bool AddDialogResource(HINSTANCE module, uint32_t id, DialogTemplate dialog);
bool AddMenuResource(HINSTANCE module, uint32_t id, MenuTemplate menu);
bool AddMenuBarResource(HINSTANCE module, uint32_t id, MenuBarTemplate menuBar);
bool AddBitmapResource(HINSTANCE module, uint32_t id, int32_t width, int32_t height);
bool AddIconResource(HINSTANCE module, uint32_t id);
bool AddAcceleratorResource(HINSTANCE module, uint32_t id, std::vector<ACCEL> table);

// Copies the string into the buffer (up to bufferSize - 1 characters and a zero); answers the
// length copied, 0 when there is no such string.
int32_t LoadString(HINSTANCE module, uint32_t id, char* buffer, int32_t bufferSize);
// Whether the module has the string (an empty one too); its whole text when asked.
bool FindStringResource(HINSTANCE module, uint32_t id, std::string* text);
std::shared_ptr<const DialogTemplate> FindDialogResource(HINSTANCE module, uint32_t id);
std::shared_ptr<const MenuTemplate> FindMenuResource(HINSTANCE module, uint32_t id);
std::shared_ptr<const MenuBarTemplate> FindMenuBarResource(HINSTANCE module, uint32_t id);
bool FindBitmapResource(HINSTANCE module, uint32_t id, int32_t* width, int32_t* height);
bool FindIconResource(HINSTANCE module, uint32_t id);
// A new accelerator table from the resource; 0 when there is none.
HACCEL LoadAccelerators(HINSTANCE module, uint32_t id);

}  // namespace plat
