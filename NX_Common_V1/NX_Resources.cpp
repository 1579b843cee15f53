// Handheld dialog templates from pixels or dialog units, and the check of the screen registry.
#include "NX_Common_V1/NX_Resources.h"

#include <strings.h>

#include <set>

#include "platform/win/plat_menu.h"
#include "platform/win/plat_win_messages.h"

using namespace plat;

namespace {

constexpr int32_t kUnnumbered = 0xFFFF;  // the id of controls the code never names

// Class names match without regard to case, so "EDIT" in a template satisfies "Edit" in the
// registry.
bool SameClass(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string Text(int64_t value) {
  return std::to_string(value);
}

// Answers the first item with the id, or null. The pointer points into the dialog's items, so the
// caller must keep the template alive while using it.
const DialogItemTemplate* FindItem(const DialogTemplate& dialog, int32_t id) {
  for (const DialogItemTemplate& item : dialog.items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

// The commands of a menu's items and of its sub-menus' items.
void MenuCommands(const std::vector<MenuItemTemplate>& items, std::vector<uint32_t>& out) {
  for (const MenuItemTemplate& item : items) {
    // An item that opens a sub-menu adds only the commands below it; its own id is ignored. Items
    // with id 0 are left out.
    if (!item.popup.empty()) {
      MenuCommands(item.popup, out);
    } else if (item.id != 0) {
      out.push_back(item.id);
    }
  }
}

// Checks one screen and appends its findings to the caller's list, each line led by the screen's
// name. Failed checks do not stop the run: a missing dialog ends only the dialog's part, and the
// menu bar, strings and bitmaps are still checked.
class ScreenCheck {
 public:
  ScreenCheck(HINSTANCE module, const NX_ScreenInfo& screen, std::vector<std::string>& findings)
      : m_module(module), m_screen(screen), m_findings(findings) {}

  void Run() {
    CheckDialog();
    CheckMenuBar();
    for (uint32_t id : m_screen.strings) CheckString(id, "");
    for (uint32_t id : m_screen.bitmaps) CheckBitmap(id, "");
  }

 private:
  void Note(const std::string& text) { m_findings.push_back(m_screen.name + ": " + text); }

  void CheckDialog() {
    std::shared_ptr<const DialogTemplate> dialog = FindDialogResource(m_module, m_screen.dialogId);
    const std::string name = "dialog " + Text(m_screen.dialogId);
    if (!dialog) {
      Note(name + " is missing");
      return;
    }
    if (dialog->cx > kHandheldScreenWidth || dialog->cy > kFrameClientHeight) {
      Note(name + " is " + Text(dialog->cx) + " x " + Text(dialog->cy) + ", larger than " +
           Text(kHandheldScreenWidth) + " x " + Text(kFrameClientHeight));
    }
    std::set<int32_t> ids;
    for (const DialogItemTemplate& item : dialog->items) {
      const std::string control = "control " + Text(item.id);
      // Ids of 0 or below and kUnnumbered may repeat within a dialog, so only the others are
      // tested for duplicates.
      bool numbered = item.id > 0 && item.id != kUnnumbered;
      // The insert fails from the second occurrence on, so an id used three times gives two
      // findings.
      if (numbered && !ids.insert(item.id).second) Note(control + " is twice in " + name);
      // Edges may touch the border: x 200 with width 40 ends at 240 and passes on a screen 240
      // wide, width 41 does not. The limit is the client area, not the dialog's own size.
      if (item.x < 0 || item.y < 0 || item.x + item.cx > kHandheldScreenWidth ||
          item.y + item.cy > kFrameClientHeight) {
        Note(control + " at " + Text(item.x) + "," + Text(item.y) + " (" + Text(item.cx) + " x " +
             Text(item.cy) + ") lies outside " + Text(kHandheldScreenWidth) + " x " +
             Text(kFrameClientHeight));
      }
      if (item.image) CheckBitmap(item.image, " of " + control);
    }
    for (const NX_ScreenControl& used : m_screen.controls) {
      const DialogItemTemplate* item = FindItem(*dialog, used.id);
      if (!item) {
        Note("control " + Text(used.id) + " (" + used.className + ") is not in " + name);
      } else if (!SameClass(item->className, used.className)) {
        Note("control " + Text(used.id) + " is a " + item->className + ", the code expects a " +
             used.className);
      }
    }
    // The rows are an array closed by a row with NX_LAYOUT_END; without that row the loop would
    // read past the end. A null layout means no rows to check.
    for (const NX_LayoutRow* row = m_screen.layout; row && row->controlId != NX_LAYOUT_END; ++row) {
      if (!FindItem(*dialog, row->controlId)) {
        Note("layout row " + Text(row->controlId) + " names no control of " + name);
      }
    }
  }

  void CheckMenuBar() {
    if (m_screen.menuBarId == 0) return;
    const std::string name = "menu bar " + Text(m_screen.menuBarId);
    std::shared_ptr<const MenuBarTemplate> bar = FindMenuBarResource(m_module, m_screen.menuBarId);
    if (!bar) {
      Note(name + " is missing");
      return;
    }
    // The menu with the drop-downs has the same id as the menu bar. It may be null here, which
    // becomes a finding only when a button asks for a drop-down.
    std::shared_ptr<const MenuTemplate> menu = FindMenuResource(m_module, m_screen.menuBarId);
    for (const MenuBarButtonTemplate& button : bar->buttons) {
      const std::string what = " of " + name + " button " + Text(button.command);
      if (button.stringId) CheckString(button.stringId, what);
      std::vector<uint32_t> sent;
      // A negative subMenu marks a plain button that sends its own command. Otherwise it is an
      // index into the menu's top-level items, and the commands of that item's popup are checked
      // instead of the button's. The tests for null and range must stay before the access to the
      // popup.
      if (button.subMenu < 0) {
        sent.push_back(button.command);
      } else if (!menu || button.subMenu >= static_cast<int32_t>(menu->size()) ||
                 (*menu)[static_cast<size_t>(button.subMenu)].popup.empty()) {
        Note("the drop-down" + what + " has no menu");
      } else {
        MenuCommands((*menu)[static_cast<size_t>(button.subMenu)].popup, sent);
      }
      // A command reached through several buttons is reported once for each, since the button is
      // part of the finding.
      for (uint32_t command : sent) {
        bool taken = false;
        for (uint32_t handled : m_screen.commands) taken = taken || handled == command;
        if (!taken) Note("command " + Text(command) + what + " is not one the screen takes");
      }
    }
  }

  void CheckString(uint32_t id, const std::string& what) {
    if (!FindStringResource(m_module, id, nullptr))
      Note("string " + Text(id) + what + " is missing");
  }

  void CheckBitmap(uint32_t id, const std::string& what) {
    int32_t width = 0;
    int32_t height = 0;
    // The width and height only receive the call's results; the check uses nothing but whether the
    // bitmap was found.
    if (!FindBitmapResource(m_module, id, &width, &height)) {
      Note("bitmap " + Text(id) + what + " is missing");
    }
  }

  HINSTANCE m_module;
  // Both references belong to the caller and must outlive this object.
  const NX_ScreenInfo& m_screen;
  std::vector<std::string>& m_findings;
};

}  // namespace

RECT NX_DialogUnitsToPixels(int32_t x, int32_t y, int32_t width, int32_t height) {
  // Multiplying before dividing keeps the fraction until the end: 5 * 3 / 2 is 7, while 3 / 2
  // taken first would be 1. Position and size are truncated separately, so x 5 with width 5 gives
  // 7 to 14, although x 10 converts to 15; neighbouring controls can end up a pixel apart.
  const int32_t left = x * 3 / 2;
  const int32_t top = y * 8 / 5;
  return RECT{left, top, left + width * 3 / 2, top + height * 8 / 5};
}

DialogItemTemplate NX_Control(const char* className, int32_t id, const char* text, uint32_t style,
                              int32_t x, int32_t y, int32_t width, int32_t height, uint32_t image) {
  DialogItemTemplate item;
  // Null class names and texts become empty strings, as a std::string must not be built from a
  // null pointer.
  item.className = className ? className : "";
  item.id = id;
  item.text = text ? text : "";
  item.style = style;
  item.x = x;
  item.y = y;
  item.cx = width;
  item.cy = height;
  item.image = image;
  return item;
}

DialogItemTemplate NX_ControlDlu(const char* className, int32_t id, const char* text,
                                 uint32_t style, int32_t x, int32_t y, int32_t width,
                                 int32_t height, uint32_t image) {
  RECT pixels = NX_DialogUnitsToPixels(x, y, width, height);
  // The rectangle holds edges, so subtracting gives back the converted size: edges 7 and 14 give a
  // width of 7.
  return NX_Control(className, id, text, style, pixels.left, pixels.top, pixels.right - pixels.left,
                    pixels.bottom - pixels.top, image);
}

DialogTemplate NX_HandheldDialog(int32_t width, int32_t height,
                                 std::vector<DialogItemTemplate> items) {
  DialogTemplate dialog;
  dialog.style = WS_CHILD | WS_VISIBLE;
  dialog.cx = width;
  dialog.cy = height;
  dialog.items = std::move(items);
  return dialog;
}

DialogTemplate NX_HandheldDialogDlu(int32_t width, int32_t height,
                                    std::vector<DialogItemTemplate> items) {
  // With the origin at 0,0 the right and bottom edges are the size itself: 160 x 100 units become
  // 240 x 160 pixels.
  RECT pixels = NX_DialogUnitsToPixels(0, 0, width, height);
  return NX_HandheldDialog(pixels.right, pixels.bottom, std::move(items));
}

std::vector<std::string> NX_CheckScreens(HINSTANCE module,
                                         const std::vector<NX_ScreenInfo>& screens) {
  std::vector<std::string> findings;
  // All screens share one list, so findings come in the order of the screens and, within a screen,
  // in the order of its checks.
  for (const NX_ScreenInfo& screen : screens) ScreenCheck(module, screen, findings).Run();
  return findings;
}
