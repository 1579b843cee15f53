// AP_ServerPage: the main window's fifth tab, where the sync server's host addresses, port and
// auto-start are edited (the registry values Server_HostLocalAddr, Server_HostRemoteAddr,
// Server_HostPort and Server_AutoStart), the server is started and stopped, and its event
// history is watched.
//
// Changing an address or the port asks first (the devices must be told); when the server runs,
// a Yes stops it (asking while devices are connected), saves and starts it again on the new
// settings. A port that is no number from 1 to 65535 is refused before anything is saved; when
// the server cannot start on a new port, the user may go back to the port it had (and the
// server starts there again). Changing only the auto-start box saves without asking.
//
// A timer of the page (every 250 ms while the page's window exists) keeps the Start/Stop
// caption, the Apply and Cancel buttons and the history edit up to date. The page's window
// exists only while its tab is selected. Threads: the user-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_DesktopDialogs.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_TabCtrl.h"
#include "platform/win/plat_win_types.h"

inline constexpr int32_t AP_kServerPageIndex = 4;

// The controls of dialog 202.
inline constexpr int32_t AP_IDC_SERVER_LOCAL_ADDR = 1167;
inline constexpr int32_t AP_IDC_SERVER_REMOTE_ADDR = 1178;
inline constexpr int32_t AP_IDC_SERVER_PORT = 1156;
inline constexpr int32_t AP_IDC_SERVER_AUTOSTART = 1170;
inline constexpr int32_t AP_IDC_SERVER_APPLY = 1171;
inline constexpr int32_t AP_IDC_SERVER_CANCEL = 1172;
inline constexpr int32_t AP_IDC_SERVER_START_STOP = 1157;
inline constexpr int32_t AP_IDC_SERVER_CLEAR = 1175;
inline constexpr int32_t AP_IDC_SERVER_HISTORY = 1158;
inline constexpr int32_t AP_IDC_SERVER_CLOSE = 1155;
inline constexpr uint16_t AP_kServerPageTimer = 1345;
inline constexpr uint32_t AP_kServerPageTimerMillis = 250;

// The answers of AP_ServerPage::ApplySettings.
inline constexpr int32_t AP_kApplyDone = 3;
inline constexpr int32_t AP_kApplyFailed = 4;
inline constexpr int32_t AP_kApplyCancelled = 2;

// Apply's refusal of a port, and the caption of its boxes about the port.
inline constexpr const char* AP_kServerSettingsCaption = "Server Settings";
inline constexpr const char* AP_kServerPortRange = "The port must be a number from 1 to 65535.";

inline constexpr const char* AP_kServerSettingsQuestion =
    "The changed settings will *need* to be made to\nall devices that sync with this PC.\n\n"
    "Change to *all* devices *can* be made *manually*\nby edit in the 'Sync To Server' screen "
    "on the\ndevice.\n\nSending the changed settings to PocketPC devices\n*can* be performed by "
    "cradling EACH device and\nusing the upgrade button on the User screen.\n   "
    "TovaloAdmin->User->Upgrade/Install\n\nSending the changed settings to Palm devices\n*will* "
    "be performed on next HotSync.\n\n\nDo you wish to proceed to save the changes?";

class AP_ServerPage : public NX_TabCtrlPage {
  NX_DECLARE_CLASS(AP_ServerPage, NX_TabCtrlPage)

 public:
  explicit AP_ServerPage(NX_Wnd* parent);
  ~AP_ServerPage() override;

  bool OnInitDialog() override;
  void DeInit() override;
  bool OnCommand(plat::WPARAM id) override;
  void OnTimer(uint16_t timerId) override;

  // Fills the four controls from the registry; stops at the first failed read.
  void LoadSettings();
  // A text or the box differs from its registry value.
  bool IsChanged();
  // Writes the four values; stops at the first failed write.
  bool SaveSettings(NX_Status& status);
  // Saves the changes (asking first when an address or the port changed, and restarting a
  // running server on them): AP_kApplyDone, AP_kApplyFailed (also declined) or
  // AP_kApplyCancelled.
  int32_t ApplySettings(NX_Status& status);
  // The Start/Stop caption, the Apply and Cancel buttons and the history edit.
  void UpdateDisplay();

 private:
  // An address or the port differs from its registry value.
  bool AddressesChanged();
  // After a failed start on the new port: asks whether to go back to the previous one (Yes, the
  // default, stores it, shows it and starts the server there).
  void OfferPreviousPort(const NX_Status& failure, uint16_t port, const NX_String& previous);
  void OnStartStop();
  void OnClose();

  NX_EditCtrl m_localAddr;
  NX_EditCtrl m_remoteAddr;
  NX_NumberEditCtrl m_port;
  NX_CheckBox m_autoStart;
  NX_Button m_apply;
  NX_Button m_cancel;
  NX_Button m_startStop;
  NX_EditCtrl m_history;
  NX_Button m_close;
};

// The page's dialog and its part of the dialog check.
void AP_AddServerPageResources(plat::HINSTANCE module);
void AP_AddServerPageDialogInfo(std::vector<NX_DialogInfo>& list);
