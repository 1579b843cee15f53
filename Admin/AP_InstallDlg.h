// AP_InstallDlg: the install utility, a modal dialog opened from the User page's
// "Upgrade/Install application to PDA..." for the user chosen there (given by RecId). For a
// Pocket PC user it writes the device settings file "\TovaloIni.ini", the program folder, the
// handheld program (the program folder's "Tovalo.exe"), its start-menu shortcut and the print
// kit's device libraries onto the cradled device over the remote API (NX_Rapi), or sends the
// settings file alone; for a Palm user it queues the Palm program for the user's next HotSync
// through the Install Aide provider (platform/palm/plat_instaide.h). It also starts the print
// kit's desktop installer for the device type through the program launcher and opens the kit's
// guide.
//
// The settings file holds four lines "SyncSettings,<key>,<value>" ended by CR LF; a value with
// a comma, a quote or a line break would be misread by the device, so such a value stops the
// operation before anything is written.
//
// Every operation opens and ends its own remote session and progress window; every step done
// stays done, except the program: it is copied beside its place and put there only once whole,
// and a first install that fails after it takes it back, so a failed install leaves no partial
// or lone program. Threads: the user-interface thread (the progress window has its own).
#pragma once

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_DesktopDialogs.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

class AP_ProgressDlg;
class NX_Rapi;

// Dialog 204 and its controls.
inline constexpr uint16_t AP_IDD_INSTALL = 204;
inline constexpr int32_t AP_IDC_INSTALL_APP = 1180;
inline constexpr int32_t AP_IDC_INSTALL_PRINT_ENGINE = 1181;
inline constexpr int32_t AP_IDC_INSTALL_IPCONFIG = 1182;
inline constexpr int32_t AP_IDC_INSTALL_GUIDE = 1192;
inline constexpr int32_t AP_IDC_INSTALL_CLOSE = 8;

inline constexpr int32_t AP_kPdaTypePalm = 1;
inline constexpr int32_t AP_kPdaTypePocketPC = 2;

// The device files the install writes.
inline constexpr const char* AP_kDeviceIniFile = "\\TovaloIni.ini";
inline constexpr const char* AP_kDeviceProgramFolder = "\\Program Files\\Tovalo";
inline constexpr const char* AP_kDeviceProgram = "\\Program Files\\Tovalo\\Tovalo.exe";
inline constexpr const char* AP_kDeviceUpgrade = "\\Program Files\\Tovalo\\TovaloUpgrade.exe";
inline constexpr const char* AP_kDeviceShortcut = "\\Windows\\Start Menu\\Tovalo";
inline constexpr const char* AP_kDeviceOldSyncLibrary =
    "\\Program Files\\Tovalo\\TovaloActiveSyncPDA.dll";

class AP_InstallDlg : public NX_Frame {
  NX_DECLARE_CLASS(AP_InstallDlg, NX_Frame)

 public:
  // A position and text the progress window showed.
  struct ProgressStep {
    NX_String text;
    uint32_t position = 0;
    uint32_t range = 0;
    bool operator==(const ProgressStep&) const = default;
  };

  explicit AP_InstallDlg(int32_t userRecId);
  ~AP_InstallDlg() override;

  // Attaches the buttons and reads the user; an unknown user or device type is shown and
  // closes the dialog.
  bool Init() override;
  // Detaches the buttons.
  void Destroy() override;
  bool OnCommand(plat::WPARAM id) override;

  // Each answers whether it completed; its failures are shown and logged, and the status keeps
  // the last one.
  bool InstallPalm(NX_Status& status);
  bool InstallPocketPC(NX_Status& status);
  bool SendIpConfig(NX_Status& status);
  bool InstallPrintEngine(NX_Status& status);

  const NX_String& UserName() const { return m_userName; }
  int32_t PdaType() const { return m_pdaType; }
  // What the progress window showed in the last Pocket PC operation.
  const std::vector<ProgressStep>& ProgressShown() const { return m_progress; }

 private:
  int32_t Box(const NX_String& text, const char* caption, uint32_t kind);
  // Reads the user's name and device type by RecId; false with the status set.
  bool LoadUser(NX_Status& status);
  // Asks for the device and connects, retrying while the administrator answers Yes; false when
  // the operation ends here.
  bool Connect(NX_Rapi& rapi, const char* askText);
  // Whether the cradled device is the user's: a mismatch is shown (*shown set) and answers false
  // with a good status; a failed read fails the status.
  bool DeviceIsUsers(NX_Status& status, NX_Rapi& rapi, bool* shown);
  void Progress(AP_ProgressDlg& progress, const char* text, uint32_t position, uint32_t range);
  // The four lines of the settings file; false (nothing written) when a value cannot be
  // written or the registry cannot be read.
  bool WriteIniFile(NX_Status& status);
  // The steps after the settings file; false with the status set (*copyShown when the copy
  // failure was shown already). A first install that fails after the program is in place
  // removes it again.
  bool InstallFiles(NX_Status& status, NX_Rapi& rapi, AP_ProgressDlg& progress, bool* copyShown);
  // Copies the program beside its place ("Tovalo.exe.part") and, once the copy is complete,
  // puts it in the place of the one the device had; a failure leaves the device's program as
  // it was and no partial copy.
  bool InstallProgram(NX_Status& status, NX_Rapi& rapi);
  // The steps after the program: the old upgrade file, the shortcut, the kit libraries.
  bool FinishInstall(NX_Status& status, NX_Rapi& rapi, AP_ProgressDlg& progress);

  int32_t m_userRecId;
  NX_String m_userName;
  int32_t m_pdaType = 0;
  NX_Button m_ipConfig;
  NX_Button m_install;
  NX_Button m_printEngine;
  std::vector<ProgressStep> m_progress;
};

// The dialog's template, and its part of the dialog check.
void AP_AddInstallDlgResources(plat::HINSTANCE module);
void AP_AddInstallDlgDialogInfo(std::vector<NX_DialogInfo>& list);
