// Menus, pop-up menus, the tray icon and the handheld's shell (menu bar, input panel).
//
// Menus are objects with items (text, command, state, sub-menu). A pop-up menu is answered at
// once: by the installed handler (the test driver's script) or, when none is installed, by
// choosing nothing; every pop-up is reported to the observer (programs log it). The choice is
// sent to the owner as WM_COMMAND (posted), or answered with TPM_RETURNCMD.
//
// The tray keeps the icons a program shows (Shell_NotifyIcon) for tests and a front end to see.
//
// The handheld's menu bar is a window of class "menu_worker", 26 pixels high at the bottom of
// the 240 x 320 screen and owned by its frame. Its buttons are plain commands or drop-downs
// over a sub-menu; a chosen item sends its command to the frame. The input panel is 80 pixels
// high above the menu bar; raising it takes its height from the active window (which gets
// WM_SIZE), lowering gives it back; a window that becomes active takes the panel's state then,
// and its input-panel preference applies.
//
// Thread safety: menus, the tray and the handlers may be used from any thread; the menu bar
// and the input panel act on the calling thread's windows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_win_types.h"

namespace plat {

// Menu item flags and states.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MFS_DEFAULT = 0x1000;

// TrackPopupMenu flags.
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its sub-menus.
bool DestroyMenu(HMENU menu);
bool AppendMenu(HMENU menu, UINT flags, uintptr_t idOrSubMenu, const char* text);
bool InsertMenu(HMENU menu, UINT position, UINT flags, uintptr_t idOrSubMenu, const char* text);
// RemoveMenu keeps a removed sub-menu; DeleteMenu destroys it.
bool RemoveMenu(HMENU menu, UINT item, UINT flags);
bool DeleteMenu(HMENU menu, UINT item, UINT flags);
int32_t GetMenuItemCount(HMENU menu);
// The command of the item at the position; 0xFFFFFFFF for a sub-menu or no item.
uint32_t GetMenuItemID(HMENU menu, int32_t position);
HMENU GetSubMenu(HMENU menu, int32_t position);
// MF_GRAYED, MF_CHECKED, MF_HILITE, MF_POPUP, MF_SEPARATOR and MFS_DEFAULT of the item, 0xFFFFFFFF
// when there is no such item. By command, sub-menus are searched too.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int32_t GetMenuString(HMENU menu, UINT item, char* buffer, int32_t bufferSize, UINT flags);
// Answer the previous state (MF_GRAYED or MF_CHECKED bits), -1 when there is no such item.
int32_t EnableMenuItem(HMENU menu, UINT item, UINT flags);
int32_t CheckMenuItem(HMENU menu, UINT item, UINT flags);
bool SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
HMENU LoadMenu(HINSTANCE module, uint32_t id);
// A top-level window's menu; the window does not destroy it.
bool SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);

struct PopupMenuItem {
  std::string text;
  uint32_t id = 0;
  int32_t depth = 0;  // 0 for the menu's own items, 1 for items of its sub-menus, ...
  bool enabled = true;
  bool checked = false;
  bool isDefault = false;
  bool highlighted = false;  // shown highlighted as the menu opens (MF_HILITE)
  bool separator = false;
  bool subMenu = false;
};
struct PopupMenuCall {
  HWND owner = 0;
  int32_t x = 0;
  int32_t y = 0;
  std::vector<PopupMenuItem> items;
  uint32_t chosen = 0;  // the command chosen, 0 for none
};
// Answers the command chosen (0: none). A command that is not an enabled item counts as none.
using PopupMenuHandler = std::function<uint32_t(const PopupMenuCall&)>;
PopupMenuHandler SetPopupMenuHandler(PopupMenuHandler handler);
void SetPopupMenuObserver(std::function<void(const PopupMenuCall&)> observer);

// Sends WM_INITMENUPOPUP to the owner (unless TPM_NONOTIFY), asks for the choice and answers
// the command with TPM_RETURNCMD; otherwise posts the command to the owner and answers true.
int32_t TrackPopupMenu(HMENU menu, UINT flags, int32_t x, int32_t y, int32_t reserved, HWND owner,
                       const RECT* rect);

// The cursor position, which the test driver sets.
bool GetCursorPos(POINT* point);
bool SetCursorPos(int32_t x, int32_t y);

// Tray icons.
constexpr UINT NIM_ADD = 0;
constexpr UINT NIM_MODIFY = 1;
constexpr UINT NIM_DELETE = 2;
constexpr UINT NIF_MESSAGE = 0x0001;
constexpr UINT NIF_ICON = 0x0002;
constexpr UINT NIF_TIP = 0x0004;
struct NOTIFYICONDATA {
  uint32_t cbSize = 0;
  HWND hWnd = 0;
  UINT uID = 0;
  UINT uFlags = 0;
  UINT uCallbackMessage = 0;
  HICON hIcon = 0;
  char szTip[64] = {};
};
// Adding an icon that is shown, or changing or removing one that is not, fails.
bool Shell_NotifyIcon(UINT operation, const NOTIFYICONDATA* data);
struct TrayIcon {
  HWND owner = 0;
  UINT id = 0;
  UINT callbackMessage = 0;
  HICON icon = 0;
  std::string tip;
};
std::vector<TrayIcon> GetTrayIcons();

// The handheld's geometry, in one place: a 240 x 320 screen whose top 26 pixels hold the
// navigation bar; a frame's menu bar 26 pixels high at the bottom; the input panel 80 pixels
// high above the menu bar. A frame below the navigation bar and above its menu bar has a
// client area of 240 x 268, and 240 x 188 while the input panel is up.
constexpr int32_t kHandheldScreenWidth = 240;
constexpr int32_t kHandheldScreenHeight = 320;
constexpr int32_t kNavigationBarHeight = 26;
constexpr int32_t kMenuBarHeight = 26;
constexpr int32_t kInputPanelHeight = 80;
constexpr int32_t kFrameClientHeight =
    kHandheldScreenHeight - kNavigationBarHeight - kMenuBarHeight;
constexpr int32_t kFrameClientHeightPanelUp = kFrameClientHeight - kInputPanelHeight;

// The handheld's shell.
constexpr char kMenuBarClass[] = "menu_worker";

struct SHMENUBARINFO {
  uint32_t cbSize = 0;
  HWND hwndParent = 0;
  uint32_t dwFlags = 0;
  uint32_t nToolBarId = 0;
  HINSTANCE hInstRes = 0;
  int32_t nBmpId = 0;
  int32_t cBmpImages = 0;
  HWND hwndMB = 0;
};
// Creates the frame's menu bar from the menu-bar resource of that id (or, when there is none,
// from the menu of that id, each top item a drop-down) and the menu of the same id.
bool SHCreateMenuBar(SHMENUBARINFO* info);
HWND SHFindMenuBar(HWND window);
constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;
constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;
constexpr UINT SHCMBM_GETSUBMENU = WM_USER + 401;  // lParam: the button's command
constexpr UINT SHCMBM_GETMENU = WM_USER + 402;

constexpr int32_t SIP_UP = 0;
constexpr int32_t SIP_DOWN = 1;
constexpr int32_t SIP_FORCEDOWN = 2;
constexpr int32_t SIP_UNCHANGED = 3;
constexpr uint32_t SIPF_OFF = 0x0;
constexpr uint32_t SIPF_ON = 0x1;
struct SIPINFO {
  uint32_t cbSize = 0;
  uint32_t fdwFlags = 0;
  RECT rcVisibleDesktop;
  RECT rcSipRect;
};
// A window's input-panel preference, kept on its top-level window: it takes effect at once
// while that window is active, else whenever it becomes active (SIP_UNCHANGED drops it).
bool SHSipPreference(HWND window, int32_t state);
// Raises (SIPF_ON) or lowers the input panel; false on the desktop. The panel takes its height
// from the active window; a top-level window that becomes active later (a dialog excepted)
// takes the panel's state then: it gives the panel's height up, or gets it back.
bool SipShowIM(uint32_t flags);
bool SipGetInfo(SIPINFO* info);

}  // namespace plat
