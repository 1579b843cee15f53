// Menus, pop-up menus answered by a handler, the cursor position and the tray.
#include "platform/win/plat_menu.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/win/plat_queue.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_win_internal.h"
#include "platform/win/plat_window.h"

namespace plat {

namespace {

// Keeps menus, the cursor position and the tray icons in one process-wide registry under one
// mutex, with no real screen behind them. Menus are stored by handle, and an entry refers to its
// sub-menu by handle too, so each step down goes through the map. Helpers whose names end in
// Locked expect the caller to hold the mutex, which the public functions take. TrackPopupMenu lets
// the owner update the menu, flattens it to a list, asks the installed handler for a choice and
// reports it to the observer and the owner. SetMenu and GetMenu work on the window record instead
// of the registry.
struct MenuItem {
  std::string text;
  uint32_t id = 0;
  UINT state = 0;  // MF_GRAYED, MF_CHECKED, MF_HILITE, MFS_DEFAULT
  HMENU subMenu = 0;
  bool separator = false;
};

struct Menu {
  std::vector<MenuItem> items;
};

// The mutex is not recursive: code that holds it must not call the public menu functions, nor send
// messages or run callbacks that might.
struct Menus {
  std::mutex mutex;
  std::map<HMENU, Menu> menus;
  HMENU next = 0x200000;
  PopupMenuHandler handler;
  std::function<void(const PopupMenuCall&)> observer;
  POINT cursor;
  std::vector<TrayIcon> tray;
};

// Created on first use and never deleted, so it can still be used while other static objects are
// being destroyed at exit.
Menus& GetMenus() {
  static Menus* menus = new Menus;
  return *menus;
}

// The pointer stays good while other menus are added or erased, as map nodes do not move, but just
// until this menu is erased or the mutex is released.
Menu* FindLocked(Menus& menus, HMENU handle) {
  auto found = menus.menus.find(handle);
  return found == menus.menus.end() ? nullptr : &found->second;
}

// The item by position, or by command searching sub-menus depth first.
MenuItem* ItemLocked(Menus& menus, HMENU handle, UINT item, UINT flags) {
  // A position is looked up in this menu alone. A command id skips separators and entries that
  // open sub-menus, and the first match wins, so an id in an earlier sub-menu comes before the
  // same id further down.
  Menu* menu = FindLocked(menus, handle);
  if (!menu) return nullptr;
  if (flags & MF_BYPOSITION) return item < menu->items.size() ? &menu->items[item] : nullptr;
  for (MenuItem& entry : menu->items) {
    if (!entry.subMenu && !entry.separator && entry.id == item) return &entry;
    if (entry.subMenu) {
      if (MenuItem* found = ItemLocked(menus, entry.subMenu, item, flags)) return found;
    }
  }
  return nullptr;
}

// Handles go up by 4 and are not reused after a menu is destroyed: the first is 0x200000, the next
// 0x200004.
HMENU NewLocked(Menus& menus) {
  HMENU handle = menus.next;
  menus.next += 4;
  menus.menus[handle] = Menu{};
  return handle;
}

void DestroyLocked(Menus& menus, HMENU handle) {
  Menu* menu = FindLocked(menus, handle);
  if (!menu) return;
  // The sub-menu handles are copied out first, because erasing the menu frees its items. Erasing
  // before going down also ends the recursion when a menu is reached twice: the second visit finds
  // nothing.
  std::vector<HMENU> subMenus;
  for (const MenuItem& item : menu->items) {
    if (item.subMenu) subMenus.push_back(item.subMenu);
  }
  menus.menus.erase(handle);
  for (HMENU subMenu : subMenus) DestroyLocked(menus, subMenu);
}

// MF_POPUP decides whether the number is a sub-menu handle or a command id; a sub-menu entry keeps
// id 0. A separator drops its text, and null text gives an empty one. The popup and separator
// flags are not kept in the state, so GetMenuState adds them back.
MenuItem MakeItem(UINT flags, uintptr_t idOrSubMenu, const char* text) {
  MenuItem item;
  item.separator = (flags & MF_SEPARATOR) != 0;
  if (flags & MF_POPUP) {
    item.subMenu = static_cast<HMENU>(idOrSubMenu);
  } else {
    item.id = static_cast<uint32_t>(idOrSubMenu);
  }
  item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE);
  if (text && !item.separator) item.text = text;
  return item;
}

HMENU BuildLocked(Menus& menus, const MenuTemplate& items, bool popup) {
  HMENU handle = NewLocked(menus);
  for (const MenuItemTemplate& entry : items) {
    MenuItem item;
    item.text = entry.text;
    item.id = entry.id;
    item.state = entry.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    // A template marks a separator by leaving text, id and popup all empty.
    item.separator = entry.text.empty() && entry.id == 0 && entry.popup.empty();
    // The sub-menu is built completely before its parent's entry is added, and gets a handle of
    // its own.
    if (!entry.popup.empty()) item.subMenu = BuildLocked(menus, entry.popup, true);
    FindLocked(menus, handle)->items.push_back(item);
  }
  return handle;
}

void FlattenLocked(Menus& menus, HMENU handle, int32_t depth, std::vector<PopupMenuItem>& out) {
  Menu* menu = FindLocked(menus, handle);
  // Stops below depth 8, which also ends the walk for a menu that contains itself. An unknown
  // handle adds nothing.
  if (!menu || depth > 8) return;
  for (const MenuItem& item : menu->items) {
    PopupMenuItem shown;
    shown.text = item.text;
    // Entries that open a sub-menu show id 0, so they cannot be taken for a command. Each is
    // followed directly by its own entries, one level deeper.
    shown.id = item.subMenu ? 0 : item.id;
    shown.depth = depth;
    shown.enabled = !(item.state & (MF_GRAYED | MF_DISABLED));
    shown.checked = (item.state & MF_CHECKED) != 0;
    shown.isDefault = (item.state & MFS_DEFAULT) != 0;
    shown.highlighted = (item.state & MF_HILITE) != 0;
    shown.separator = item.separator;
    shown.subMenu = item.subMenu != 0;
    out.push_back(shown);
    if (item.subMenu) FlattenLocked(menus, item.subMenu, depth + 1, out);
  }
}

// A command id is sought in this menu's own entries alone, not in sub-menus, and does not match an
// entry that opens one; such an entry is removed by position. The first match is removed.
bool Remove(HMENU handle, UINT item, UINT flags, bool destroy) {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  Menu* menu = FindLocked(menus, handle);
  if (!menu) return false;
  for (size_t i = 0; i < menu->items.size(); ++i) {
    bool match =
        (flags & MF_BYPOSITION) ? i == item : !menu->items[i].subMenu && menu->items[i].id == item;
    if (!match) continue;
    // Read before the erase, which destroys the entry. Unless destroy is set, the sub-menu stays
    // in the registry and its handle remains usable.
    HMENU subMenu = menu->items[i].subMenu;
    menu->items.erase(menu->items.begin() + static_cast<std::ptrdiff_t>(i));
    if (destroy && subMenu) DestroyLocked(menus, subMenu);
    return true;
  }
  return false;
}

}  // namespace

HMENU CreateMenu() {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  return NewLocked(menus);
}

HMENU CreatePopupMenu() {
  return CreateMenu();
}

// Takes the sub-menus down with the menu. False means the handle was unknown or already destroyed.
bool DestroyMenu(HMENU menu) {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  if (!FindLocked(menus, menu)) return false;
  DestroyLocked(menus, menu);
  return true;
}

bool AppendMenu(HMENU handle, UINT flags, uintptr_t idOrSubMenu, const char* text) {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  Menu* menu = FindLocked(menus, handle);
  if (!menu) return false;
  menu->items.push_back(MakeItem(flags, idOrSubMenu, text));
  return true;
}

bool InsertMenu(HMENU handle, UINT position, UINT flags, uintptr_t idOrSubMenu, const char* text) {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  Menu* menu = FindLocked(menus, handle);
  if (!menu) return false;
  size_t at = menu->items.size();
  if (flags & MF_BYPOSITION) {
    // A position past the end appends, so 0xFFFFFFFF can be used to mean the end.
    at = std::min<size_t>(position, menu->items.size());
  } else {
    // Inserts before the entry with this command id, looking in this menu alone. If no entry has
    // it, the new one goes at the end; among duplicates the last one counts.
    for (size_t i = 0; i < menu->items.size(); ++i) {
      if (!menu->items[i].subMenu && menu->items[i].id == position) at = i;
    }
  }
  menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at),
                     MakeItem(flags & ~MF_BYPOSITION, idOrSubMenu, text));
  return true;
}

bool RemoveMenu(HMENU menu, UINT item, UINT flags) {
  return Remove(menu, item, flags, false);
}

bool DeleteMenu(HMENU menu, UINT item, UINT flags) {
  return Remove(menu, item, flags, true);
}

// Gives -1 for an unknown menu, to tell it from an empty one, which gives 0.
int32_t GetMenuItemCount(HMENU handle) {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  Menu* menu = FindLocked(menus, handle);
  return menu ? static_cast<int32_t>(menu->items.size()) : -1;
}

uint32_t GetMenuItemID(HMENU handle, int32_t position) {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  Menu* menu = FindLocked(menus, handle);
  if (!menu || position < 0 || position >= static_cast<int32_t>(menu->items.size())) {
    return 0xFFFFFFFF;
  }
  const MenuItem& item = menu->items[position];
  // An entry that opens a sub-menu has no command id and gives the same value as a bad position.
  return item.subMenu ? 0xFFFFFFFF : item.id;
}

HMENU GetSubMenu(HMENU handle, int32_t position) {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  Menu* menu = FindLocked(menus, handle);
  if (!menu || position < 0 || position >= static_cast<int32_t>(menu->items.size())) return 0;
  return menu->items[position].subMenu;
}

// The flags choose between position and command id; a command id is also found inside sub-menus.
// 0xFFFFFFFF means not found, as 0 is a valid state: enabled and unchecked.
UINT GetMenuState(HMENU handle, UINT item, UINT flags) {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  MenuItem* found = ItemLocked(menus, handle, item, flags);
  if (!found) return 0xFFFFFFFF;
  return found->state | (found->subMenu ? MF_POPUP : 0) | (found->separator ? MF_SEPARATOR : 0);
}

int32_t GetMenuString(HMENU handle, UINT item, char* buffer, int32_t bufferSize, UINT flags) {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  MenuItem* found = ItemLocked(menus, handle, item, flags);
  // Without a usable buffer the answer is the length of the whole text, so a caller can ask for
  // the size first.
  if (!found || !buffer || bufferSize <= 0)
    return found ? static_cast<int32_t>(found->text.size()) : 0;
  return static_cast<int32_t>(winimpl::CopyText(found->text, static_cast<WPARAM>(bufferSize),
                                                reinterpret_cast<LPARAM>(buffer)));
}

int32_t EnableMenuItem(HMENU handle, UINT item, UINT flags) {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  MenuItem* found = ItemLocked(menus, handle, item, flags);
  if (!found) return -1;
  int32_t previous = static_cast<int32_t>(found->state & (MF_GRAYED | MF_DISABLED));
  // Replaces the two enabling bits and keeps the rest. A grayed and checked entry (1 | 8 = 9)
  // given MF_ENABLED (0) becomes 8, and the earlier 1 is returned. A missing entry gives -1.
  found->state = (found->state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return previous;
}

int32_t CheckMenuItem(HMENU handle, UINT item, UINT flags) {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  MenuItem* found = ItemLocked(menus, handle, item, flags);
  if (!found) return -1;
  int32_t previous = static_cast<int32_t>(found->state & MF_CHECKED);
  found->state = (found->state & ~MF_CHECKED) | (flags & MF_CHECKED);
  return previous;
}

bool SetMenuDefaultItem(HMENU handle, UINT item, UINT byPosition) {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  Menu* menu = FindLocked(menus, handle);
  if (!menu) return false;
  // The mark is first taken from this menu's own entries, so at most one of them holds it
  // afterwards. This happens even if the new entry is then not found; 0xFFFFFFFF asks for no
  // default at all.
  for (MenuItem& entry : menu->items) entry.state &= ~MFS_DEFAULT;
  if (item == 0xFFFFFFFF) return true;
  MenuItem* found = ItemLocked(menus, handle, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!found) return false;
  found->state |= MFS_DEFAULT;
  return true;
}

HMENU LoadMenu(HINSTANCE module, uint32_t id) {
  // The resource is looked up before the mutex is taken. Each load builds a separate menu, so
  // changes to one do not show in another.
  std::shared_ptr<const MenuTemplate> menu = FindMenuResource(module, id);
  if (!menu) return 0;
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  return BuildLocked(menus, *menu, false);
}

bool SetMenu(HWND window, HMENU menu) {
  winimpl::WindowPtr record = winimpl::LookupOwn(window);
  // Child windows are refused a menu.
  if (!record || (record->style & WS_CHILD)) return false;
  record->menu = menu;
  return true;
}

HMENU GetMenu(HWND window) {
  winimpl::WindowPtr record = winimpl::LookupOwn(window);
  return record ? record->menu : 0;
}

// Hands back the previous handler, so that a caller can put it back later.
PopupMenuHandler SetPopupMenuHandler(PopupMenuHandler handler) {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  PopupMenuHandler previous = std::move(menus.handler);
  menus.handler = std::move(handler);
  return previous;
}

void SetPopupMenuObserver(std::function<void(const PopupMenuCall&)> observer) {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  menus.observer = std::move(observer);
}

int32_t TrackPopupMenu(HMENU menu, UINT flags, int32_t x, int32_t y, int32_t, HWND owner,
                       const RECT*) {
  Menus& menus = GetMenus();
  {
    std::lock_guard<std::mutex> lock(menus.mutex);
    // Checked before the owner hears anything, so an unknown menu sends no WM_INITMENUPOPUP.
    if (!FindLocked(menus, menu)) return 0;
  }
  if (owner && !(flags & TPM_NONOTIFY)) {
    // Sent with the mutex released, because the owner may enable, check or insert entries in
    // answer, and those functions take it. The items are read afterwards so that these changes
    // show.
    SendMessage(owner, WM_INITMENUPOPUP, static_cast<WPARAM>(menu), 0);
  }
  PopupMenuCall call;
  call.owner = owner;
  call.x = x;
  call.y = y;
  PopupMenuHandler handler;
  std::function<void(const PopupMenuCall&)> observer;
  {
    std::lock_guard<std::mutex> lock(menus.mutex);
    FlattenLocked(menus, menu, 0, call.items);
    // The handler and the observer are copied so that they can be called without the mutex; they
    // may then use menus themselves or install other callbacks.
    handler = menus.handler;
    observer = menus.observer;
  }
  uint32_t chosen = handler ? handler(call) : 0;
  bool valid = false;
  for (const PopupMenuItem& item : call.items) {
    // The answer counts if it names an enabled entry that is neither a separator nor a sub-menu;
    // anything else, or having no handler, is the same as dismissing the menu.
    valid = valid ||
            (chosen != 0 && item.id == chosen && item.enabled && !item.separator && !item.subMenu);
  }
  call.chosen = valid ? chosen : 0;
  if (observer) observer(call);
  // With TPM_RETURNCMD the caller gets the id, or 0 for none, and no WM_COMMAND is posted.
  // Otherwise the result is 1 even when nothing was chosen, and the command waits in the owner's
  // queue.
  if (flags & TPM_RETURNCMD) return static_cast<int32_t>(call.chosen);
  if (call.chosen && owner) PostMessage(owner, WM_COMMAND, MAKEWPARAM(call.chosen, 0), 0);
  return 1;
}

bool GetCursorPos(POINT* point) {
  if (!point) return false;
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  *point = menus.cursor;
  return true;
}

// Just stores the point for GetCursorPos: it is not limited to a screen, and no mouse message is
// sent.
bool SetCursorPos(int32_t x, int32_t y) {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  menus.cursor = POINT{x, y};
  return true;
}

bool Shell_NotifyIcon(UINT operation, const NOTIFYICONDATA* data) {
  if (!data) return false;
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  // An icon is known by its owner and id together, so two windows may use the same id. The handle
  // is normalized here and when it is stored, so that both sides compare alike.
  auto found = std::find_if(menus.tray.begin(), menus.tray.end(), [&](const TrayIcon& icon) {
    return icon.owner == winimpl::NormalizeHandle(data->hWnd) && icon.id == data->uID;
  });
  bool shown = found != menus.tray.end();
  switch (operation) {
    case NIM_ADD: {
      if (shown) return false;
      TrayIcon icon;
      icon.owner = winimpl::NormalizeHandle(data->hWnd);
      icon.id = data->uID;
      menus.tray.push_back(icon);
      // push_back may move the vector's storage, so the iterator is taken again before the fields
      // are filled in below.
      found = menus.tray.end() - 1;
      break;
    }
    case NIM_MODIFY:
      if (!shown) return false;
      break;
    case NIM_DELETE:
      if (!shown) return false;
      menus.tray.erase(found);
      return true;
    default:
      return false;
  }
  // Shared by adding and modifying: a field whose flag is not set keeps its value, which for a new
  // icon is the default one.
  if (data->uFlags & NIF_MESSAGE) found->callbackMessage = data->uCallbackMessage;
  if (data->uFlags & NIF_ICON) found->icon = data->hIcon;
  // Reads at most 63 characters, so a tip without a terminating zero is cut there.
  if (data->uFlags & NIF_TIP) found->tip = std::string(data->szTip, strnlen(data->szTip, 63));
  return true;
}

// Returns a copy made while the mutex is held; later changes to the tray do not show in it.
std::vector<TrayIcon> GetTrayIcons() {
  Menus& menus = GetMenus();
  std::lock_guard<std::mutex> lock(menus.mutex);
  return menus.tray;
}

}  // namespace plat
