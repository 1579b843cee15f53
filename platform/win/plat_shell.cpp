// The handheld's shell: the menu bar and the input panel; and choosing menu commands.
#include <algorithm>
#include <atomic>

#include "platform/win/plat_controls_internal.h"
#include "platform/win/plat_menu.h"
#include "platform/win/plat_resources.h"

namespace plat {
namespace winimpl {

namespace {

// Runs the handheld's menu bar as a popup window owned by a top-level window, and the input panel
// as one process-wide flag. SHCreateMenuBar makes the bar, whose MenuBarProc attaches the data at
// WM_NCCREATE, and then fills in its buttons and menu. ChooseMenuCommand finds the bar again
// through its owner and posts WM_COMMAND as a tap would. SipShowIM flips the flag and resizes the
// active window; a window activated later catches up in InputPanelOnActivate.
std::atomic<bool> g_inputPanelUp{false};

struct MenuBarButton {
  uint32_t command = 0;
  std::string text;
  int32_t subMenu = -1;
  bool enabled = true;
};

struct MenuBarData : ControlData {
  // Owned by the bar once SHCreateMenuBar has stored it, and destroyed at WM_NCDESTROY. A button's
  // subMenu is a position in this menu, -1 for a plain button.
  HMENU menu = 0;
  std::vector<MenuBarButton> buttons;

  MenuBarButton* Find(uint32_t command) {
    for (MenuBarButton& button : buttons) {
      if (button.command == command) return &button;
    }
    return nullptr;
  }

  void Describe(HWND, std::string& line, std::string& below) override {
    for (const MenuBarButton& button : buttons) {
      below += "button " + std::to_string(button.command) + " " + QuoteText(button.text) +
               (button.subMenu >= 0 ? " dropdown" : "") + (button.enabled ? "" : " disabled") +
               "\n";
    }
  }
};

// Whether the menu holds the command as an item (sub-menus searched).
bool MenuHolds(HMENU menu, uint32_t command) {
  // GetMenuState answers all bits set for a command it can't find, so this value must be ruled out
  // before flags are tested.
  return GetMenuState(menu, command, MF_BYCOMMAND) != 0xFFFFFFFF;
}

std::string ChooseFromMenu(HWND window, HMENU menu, uint32_t command) {
  for (int32_t i = 0; i < GetMenuItemCount(menu); ++i) {
    HMENU subMenu = GetSubMenu(menu, i);
    if (!subMenu || !MenuHolds(subMenu, command)) continue;
    // The program may grey or enable items while handling WM_INITMENUPOPUP, so the state is read
    // only afterwards. Just the first sub-menu holding the command is announced; a command
    // directly in the menu gets no such message.
    SendMessage(window, WM_INITMENUPOPUP, static_cast<WPARAM>(subMenu), i);
    break;
  }
  UINT state = GetMenuState(menu, command, MF_BYCOMMAND);
  // If the handler removed the item, the state is 0xFFFFFFFF, which has these bits too, so the
  // command is reported as disabled and nothing is posted.
  if (state & (MF_GRAYED | MF_DISABLED))
    return "menu command " + std::to_string(command) + " is disabled";
  PostMessage(window, WM_COMMAND, MAKEWPARAM(command, 0), 0);
  return std::string();
}

}  // namespace

LRESULT MenuBarProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = LookupOwn(handle);
  if (message == WM_NCCREATE) AttachControl<MenuBarData>(window);
  MenuBarData* data = ControlOf<MenuBarData>(window);
  // Before WM_NCCREATE has attached the data, or when the caller is not the window's thread,
  // messages get the default handling.
  if (!data) return DefWindowProc(handle, message, wParam, lParam);
  switch (message) {
    case SHCMBM_GETSUBMENU: {
      MenuBarButton* button = data->Find(static_cast<uint32_t>(lParam));
      return button && button->subMenu >= 0
                 ? static_cast<LRESULT>(GetSubMenu(data->menu, button->subMenu))
                 : 0;
    }
    case SHCMBM_GETMENU:
      return static_cast<LRESULT>(data->menu);
    case TB_ENABLEBUTTON: {
      MenuBarButton* button = data->Find(static_cast<uint32_t>(wParam));
      if (!button) return 0;
      button->enabled = LOWORD(lParam) != 0;
      return 1;
    }
    case TB_ISBUTTONENABLED: {
      MenuBarButton* button = data->Find(static_cast<uint32_t>(wParam));
      return button && button->enabled ? 1 : 0;
    }
    case WM_NCDESTROY:
      if (data->menu) DestroyMenu(data->menu);
      data->menu = 0;
      return 0;
    default:
      return DefWindowProc(handle, message, wParam, lParam);
  }
}

// Cuts a window's bottom to the panel's top, or restores it. With a screen 320 high, a bar of 26
// and a panel of 80, the panel's top is at 214: a window from 26 to 294 loses 80. One from 250 to
// 294 loses only its 44, as the cut never exceeds the height.
void FitToInputPanel(const WindowPtr& window, bool up) {
  RECT rect = window->rect;
  if (up) {
    // A nonzero sipShrink marks a window already cut, so repeated calls don't cut it twice.
    if (window->sipShrink) return;
    int32_t panelTop = GetSystemMetrics(SM_CYSCREEN) - kMenuBarHeight - kInputPanelHeight;
    int32_t shrink = std::max(0, std::min(rect.bottom - panelTop, rect.bottom - rect.top));
    if (!shrink) return;
    window->sipShrink = shrink;
    rect.bottom -= shrink;
  } else {
    if (!window->sipShrink) return;
    // The recorded amount is given back rather than computed anew, so a window moved in the
    // meantime still regains the height it lost.
    rect.bottom += window->sipShrink;
    window->sipShrink = 0;
  }
  // SetRect comes after sipShrink is updated, because it notifies the window, whose handler may
  // lead back here.
  SetRect(window, rect, true);
}

void InputPanelOnActivate(const WindowPtr& window) {
  if (GetScreenProfile() != ScreenProfile::kHandheld) return;
  if (window->dialog || window->minimized || (window->style & WS_CHILD)) return;
  // The window is fitted to the panel's present state first, since SipShowIM returns early when
  // the flag doesn't change and would leave it unfitted.
  FitToInputPanel(window, g_inputPanelUp.load());
  int32_t preference = window->sipPreference;
  // Handling WM_SIZE may have destroyed the window, in which case its preference no longer counts.
  if (preference == SIP_UNCHANGED || window->destroyed) return;
  SipShowIM(preference == SIP_UP ? SIPF_ON : SIPF_OFF);
}

// Looks for the command among the plain buttons, then in the bar's drop-downs, then in the
// window's own menu. An empty answer means WM_COMMAND was posted, not yet handled; any other text
// says why not. It must run on the window's thread, as the bar is searched among the calling
// thread's windows.
std::string ChooseMenuCommand(HWND window, uint32_t command) {
  HWND top = GetTopLevelWindow(window);
  if (HWND bar = SHFindMenuBar(top)) {
    MenuBarData* data = ControlOf<MenuBarData>(bar);
    if (!data) return "the menu bar is gone";
    for (const MenuBarButton& button : data->buttons) {
      if (button.subMenu < 0 && button.command == command) {
        if (!button.enabled) return "menu bar button " + std::to_string(command) + " is disabled";
        PostMessage(top, WM_COMMAND, MAKEWPARAM(command, 0), 0);
        return std::string();
      }
    }
    for (const MenuBarButton& button : data->buttons) {
      HMENU subMenu = button.subMenu >= 0 ? GetSubMenu(data->menu, button.subMenu) : 0;
      if (!subMenu || !MenuHolds(subMenu, command)) continue;
      if (!button.enabled)
        return "menu bar button " + std::to_string(button.command) + " is disabled";
      SendMessage(top, WM_INITMENUPOPUP, static_cast<WPARAM>(subMenu), 0);
      // Read after WM_INITMENUPOPUP, for the same reason as in ChooseFromMenu.
      if (GetMenuState(subMenu, command, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) {
        return "menu command " + std::to_string(command) + " is disabled";
      }
      PostMessage(top, WM_COMMAND, MAKEWPARAM(command, 0), 0);
      return std::string();
    }
  }
  if (HMENU menu = GetMenu(top); menu && MenuHolds(menu, command)) {
    return ChooseFromMenu(top, menu, command);
  }
  return "no menu of the window offers command " + std::to_string(command);
}

}  // namespace winimpl

using namespace winimpl;

// The one id names both a button layout and a menu, and either is enough. With a layout, the menu
// only supplies the drop-downs; without one, each menu item becomes a button. The parent's
// top-level window must belong to the calling thread.
bool SHCreateMenuBar(SHMENUBARINFO* info) {
  if (!info) return false;
  WindowPtr owner = LookupOwn(GetTopLevelWindow(info->hwndParent));
  if (!owner) return false;
  std::shared_ptr<const MenuBarTemplate> layout =
      FindMenuBarResource(info->hInstRes, info->nToolBarId);
  HMENU menu = LoadMenu(info->hInstRes, info->nToolBarId);
  if (!layout && !menu) return false;
  int32_t width = GetSystemMetrics(SM_CXSCREEN);
  int32_t height = GetSystemMetrics(SM_CYSCREEN);
  HWND bar = CreateWindowEx(0, kMenuBarClass, "", WS_POPUP, 0, height - kMenuBarHeight, width,
                            kMenuBarHeight, owner->handle, 0, info->hInstRes, nullptr);
  WindowPtr window = LookupOwn(bar);
  MenuBarData* data = ControlOf<MenuBarData>(window);
  if (!data) {
    // The bar's data doesn't hold the menu yet, so it has to be freed here when the bar could not
    // be made.
    if (menu) DestroyMenu(menu);
    return false;
  }
  // Set before the bar is shown, so that it doesn't take activation from its owner.
  window->noActivate = true;
  data->menu = menu;
  if (layout) {
    for (const MenuBarButtonTemplate& entry : layout->buttons) {
      MenuBarButton button;
      button.command = entry.command;
      button.subMenu = entry.subMenu;
      button.text = entry.text;
      if (entry.stringId) {
        char text[256];
        // A missing or empty string keeps the template's own text; a longer one is cut to 255
        // characters.
        if (LoadString(info->hInstRes, entry.stringId, text, sizeof(text)) > 0) button.text = text;
      }
      data->buttons.push_back(button);
    }
  } else {
    for (int32_t i = 0; i < GetMenuItemCount(menu); ++i) {
      MenuBarButton button;
      char text[256] = {};
      GetMenuString(menu, static_cast<UINT>(i), text, sizeof(text), MF_BYPOSITION);
      button.text = text;
      button.command = GetMenuItemID(menu, i);
      // An item that opens a sub-menu becomes a drop-down: it has no command of its own, and its
      // position i is what GetSubMenu later needs.
      if (GetSubMenu(menu, i)) {
        button.command = 0;
        button.subMenu = i;
      }
      data->buttons.push_back(button);
    }
  }
  ShowWindow(bar, SW_SHOWNA);
  info->hwndMB = bar;
  return true;
}

HWND SHFindMenuBar(HWND window) {
  HWND top = GetTopLevelWindow(window);
  if (!top) return 0;
  for (HWND candidate : ThreadTopLevelWindows(CurrentThread())) {
    WindowPtr record = Lookup(candidate);
    // The owner must be exactly this top-level window, so a bar belonging to another window of the
    // thread isn't taken for it.
    if (record && record->owner == top && EqualsNoCase(record->cls->name, kMenuBarClass)) {
      return candidate;
    }
  }
  return 0;
}

bool SHSipPreference(HWND window, int32_t state) {
  WindowPtr top = LookupOwn(GetTopLevelWindow(window));
  if (!top) return false;
  // Stored even while the window is inactive; InputPanelOnActivate applies it when the window is
  // activated.
  top->sipPreference = state;
  if (state == SIP_UNCHANGED || CurrentThread()->active != top->handle) return true;
  return SipShowIM(state == SIP_UP ? SIPF_ON : SIPF_OFF);
}

bool SipShowIM(uint32_t flags) {
  if (GetScreenProfile() != ScreenProfile::kHandheld) return false;
  bool up = (flags & SIPF_ON) != 0;
  // The exchange lets only the call that really changes the state resize a window; asking for the
  // present state succeeds without effect.
  if (g_inputPanelUp.exchange(up) == up) return true;
  // Only the calling thread's active window is resized here.
  if (WindowPtr active = LookupOwn(GetActiveWindow())) FitToInputPanel(active, up);
  return true;
}

bool SipGetInfo(SIPINFO* info) {
  if (!info) return false;
  int32_t width = GetSystemMetrics(SM_CXSCREEN);
  int32_t bottom = GetSystemMetrics(SM_CYSCREEN) - kMenuBarHeight;
  bool up = g_inputPanelUp.load() && GetScreenProfile() == ScreenProfile::kHandheld;
  info->fdwFlags = up ? SIPF_ON : SIPF_OFF;
  // The panel's rectangle is filled in even while it is down; only the flags and the visible
  // desktop tell whether it covers anything. With the sizes 320, 26 and 80 used above, the desktop
  // ends at 214 when up and at 294 when down.
  info->rcSipRect = RECT{0, bottom - kInputPanelHeight, width, bottom};
  info->rcVisibleDesktop =
      RECT{0, kNavigationBarHeight, width, up ? bottom - kInputPanelHeight : bottom};
  return true;
}

}  // namespace plat
