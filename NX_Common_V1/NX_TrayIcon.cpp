/*
 * Keeps one notification-area icon in step with a single shell data record, whose icon handle also
 * tells whether the icon is shown. Create must come first, since it sets the window, message and
 * id; SetIcon then loads resources and passes them to Notify, which makes the shell call. Mouse
 * messages come back through OnNotify, which loads the menu afresh for each click it handles.
 */
#include "NX_Common_V1/NX_TrayIcon.h"

#include <cstring>

#include "NX_Common_V1/NX_Wnd.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_window.h"

using namespace plat;

namespace {

// The size of the shell's notify-icon data the icon describes itself with.
constexpr uint32_t kNotifyDataSize = 88;
constexpr int32_t kTipStringMax = 128;

}  // namespace

NX_TrayIcon::~NX_TrayIcon() {
  SetIcon(0, 0);
}

int32_t NX_TrayIcon::Create(HWND owner, UINT callbackMessage, uint32_t iconId) {
  m_data = NOTIFYICONDATA();
  if (owner == 0 && callbackMessage == 0) return 0;
  m_data.cbSize = kNotifyDataSize;
  m_data.uID = iconId;
  m_data.hWnd = owner;
  m_data.uCallbackMessage = callbackMessage;
  return LoadString(NX_Wnd::Instance(), iconId, m_data.szTip, sizeof(m_data.szTip));
}

bool NX_TrayIcon::SetIcon(uint32_t iconResourceId, uint32_t tipStringId) {
  if (!m_data.hWnd) return false;
  if (iconResourceId == 0) return Notify(0, nullptr);
  HINSTANCE instance = NX_Wnd::Instance();
  char tip[kTipStringMax + 1] = {};
  bool hasTip = tipStringId != 0 && LoadString(instance, tipStringId, tip, sizeof(tip)) > 0;
  return Notify(LoadIcon(instance, iconResourceId), hasTip ? tip : nullptr);
}

bool NX_TrayIcon::Notify(HICON icon, const char* tip) {
  UINT flags = 0;
  UINT operation = NIM_ADD;
  if (icon) {
    // A held handle means the shell already has the icon, so a second icon modifies it instead of
    // being added again.
    operation = m_data.hIcon ? NIM_MODIFY : NIM_ADD;
    m_data.hIcon = icon;
    flags |= NIF_ICON;
  } else {
    if (!m_data.hIcon) return true;
    operation = NIM_DELETE;
  }
  if (tip) {
    std::strncpy(m_data.szTip, tip, sizeof(m_data.szTip) - 1);
    m_data.szTip[sizeof(m_data.szTip) - 1] = '\0';
  }
  if (m_data.szTip[0]) flags |= NIF_TIP;
  if (m_data.hWnd && m_data.uCallbackMessage) flags |= NIF_MESSAGE;
  m_data.uFlags = flags;
  bool shown = Shell_NotifyIcon(operation, &m_data);
  // After a removal or a refused call the handle is cleared, so the next icon goes out as NIM_ADD.
  if (operation == NIM_DELETE || !shown) m_data.hIcon = 0;
  return shown;
}

bool NX_TrayIcon::OnNotify(uint32_t iconId, UINT mouseMessage) {
  if (iconId != m_data.uID) return false;
  if (mouseMessage != WM_RBUTTONUP && mouseMessage != WM_LBUTTONDBLCLK) return false;
  HMENU menu = LoadMenu(NX_Wnd::Instance(), m_data.uID);
  HMENU popup = menu ? GetSubMenu(menu, 0) : 0;
  if (!popup) {
    if (menu) DestroyMenu(menu);
    return false;
  }
  if (mouseMessage == WM_LBUTTONDBLCLK) {
    SendMessage(m_data.hWnd, WM_COMMAND, GetMenuItemID(popup, 0), 0);
  } else {
    SetMenuDefaultItem(popup, 0, 1);
    // Without the owner in the foreground, the pop-up would stay open when the user clicks
    // elsewhere.
    SetForegroundWindow(m_data.hWnd);
    POINT cursor;
    GetCursorPos(&cursor);
    TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, m_data.hWnd,
                   nullptr);
  }
  // Destroying the loaded menu also destroys its sub-menu, so popup needs no call of its own.
  DestroyMenu(menu);
  return true;
}
