// NX_TrayIcon: an icon with a tooltip and a pop-up menu in the notification area, owned by a
// window that receives the icon's mouse messages as its callback message and hands them to
// OnNotify. The icon id is also the resource id of the tooltip text and of the pop-up menu
// (whose first sub-menu is shown; its first item is the default, which a double click runs).
//
// Ownership: the object shows at most one icon and removes it when it is destroyed. Resources
// come from the window library's instance (NX_Wnd::Instance).
//
// Threads: the user-interface thread only.
#pragma once

#include <cstdint>

#include "platform/win/plat_menu.h"
#include "platform/win/plat_win_types.h"

class NX_TrayIcon {
 public:
  NX_TrayIcon() = default;
  NX_TrayIcon(const NX_TrayIcon&) = delete;
  NX_TrayIcon& operator=(const NX_TrayIcon&) = delete;
  ~NX_TrayIcon();

  // Prepares the icon for its owner and callback message and loads its tooltip; answers the
  // tooltip's length (0 also when neither owner nor message is given).
  int32_t Create(plat::HWND owner, plat::UINT callbackMessage, uint32_t iconId);
  // Shows (or changes) the icon of the resource id with the tooltip of the string id (0: the
  // tooltip stays); the icon id 0 removes the icon. False without an owner.
  bool SetIcon(uint32_t iconResourceId, uint32_t tipStringId);
  // Adds, changes or removes the icon: null removes it; a null tip leaves the tooltip as it is.
  bool Notify(plat::HICON icon, const char* tip);
  // The owner's handling of the callback message (wParam the icon id, lParam the mouse
  // message): a right-button release shows the pop-up menu, a double click runs its default
  // command. Answers whether the message was the icon's.
  bool OnNotify(uint32_t iconId, plat::UINT mouseMessage);

  bool IsShown() const { return m_data.hIcon != 0; }
  const char* GetTip() const { return m_data.szTip; }

 private:
  plat::NOTIFYICONDATA m_data;
};
