// The install utility's dialog.
#include "Admin/AP_InstallDlg.h"

#include <string>

#include "Admin/AP_AdminApp.h"
#include "Admin/AP_CompanyPage.h"
#include "Admin/AP_HelpPage.h"
#include "Admin/AP_ProgressDlg.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Rapi.h"
#include "NX_Common_V1/NX_Resources.h"
#include "platform/os/plat_error.h"
#include "datamodel/AP_RegistrySettings.h"
#include "datamodel/DbPaths.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_launcher.h"
#include "platform/palm/plat_instaide.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_win_messages.h"

namespace {

constexpr int32_t kUnnumbered = -1;
// Field numbers in the user configuration record set, read by LoadUser.
constexpr int32_t kUserName = 305;
constexpr int32_t kPdaType = 317;

constexpr const char* kCaptionFailed = "Install Failed";
constexpr const char* kCaptionMsg = "Tovalo Admin Msg";
constexpr const char* kCaptionTovalo = "Tovalo Message";
constexpr const char* kInstallCaption = "Install Pda Application...";
constexpr const char* kPalmProgram = "Tovalo.prc";
constexpr const char* kPocketPCEngine = "PrintBoy PocketPC Print Engine.exe";
constexpr const char* kPalmEngine = "PrintBoy Palm Print Engine.exe";

// The print kit's device libraries, in install order, with the progress they show.
struct KitLibrary {
  // The bare file name serves both sides: it is looked up in the program folder and placed under
  // \Windows on the device.
  const char* name;
  uint32_t position;
  const char* text;
};
// Positions are out of 100 and follow the 45 shown for the shortcut, so the bar moves only
// forward; a new entry should keep them rising.
constexpr KitLibrary kKitLibraries[] = {
    {"BPMOutput.dll", 65, "Installing Print Support dll."},
    {"PrintMgr.dll", 75, "Installing Print Manager dll."},
    {"PrintDoc.dll", 80, "Installing Print Support dll."},
    {"PBReportLayout.dll", 90, "Installing Print Support dll."},
};

// Shown by Connect before its first attempt, as is the settings text below; Cancel there ends the
// operation before the device is touched.
constexpr const char* kCradleInstallText =
    "Cradle the PocketPC device for the user\nyou wish to install to.\n\nConnect as a "
    "Partnership with ActiveSync.\n\nAfter you click Ok... the installation\nwill commence.\n\n"
    "Process will take approximately 30 seconds\nat which time another MessageBox will be\n"
    "presented indicating success (or reasons\nfor failure).\n\nClick Ok to proceed.";
constexpr const char* kCradleSettingsText =
    "Cradle the PocketPC device for the user\nyou wish to copy settings to.\n\nConnect as a "
    "Partnership with ActiveSync.\n\nAfter you click Ok... the installation\nwill commence.\n\n"
    "Process will take approximately 10 seconds\nat which time another MessageBox will be\n"
    "presented indicating success (or reasons\nfor failure).\n\nClick Ok to proceed.";

NX_String ProgramFolderFile(const char* name) {
  return NX_String((plat::WorkFolder() + "/" + name).c_str());
}

// A value the device reads back as one field of its line.
bool IniValueWritable(const NX_String& value) {
  // The comma separates the fields of a settings line, so a value such as "host,1" would read as
  // two fields, and a line break would start a new line.
  for (const char c : std::string(value.c_str())) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return false;
  }
  return true;
}

}  // namespace

// Only the RecId is kept here; the user's name and device type are read in Init, once the controls
// can be attached.
AP_InstallDlg::AP_InstallDlg(int32_t userRecId)
    : NX_Frame(AP_IDD_INSTALL, false, false), m_userRecId(userRecId), m_ipConfig(this),
      m_install(this), m_printEngine(this) {}

AP_InstallDlg::~AP_InstallDlg() = default;

int32_t AP_InstallDlg::Box(const NX_String& text, const char* caption, uint32_t kind) {
  return plat::MessageBox(GetHwnd(), text.c_str(), caption, kind);
}

// Fills m_userName and m_pdaType together, and leaves both untouched when it fails.
bool AP_InstallDlg::LoadUser(NX_Status& status) {
  NX_Ptr<NX_Recordset> users = AP_AdminApp::Instance()->UserConfigRs(status);
  if (!users || !users->FindRecId(status, m_userRecId)) {
    // Only a search that ran and found nothing gets this text; a failed read keeps its own
    // description.
    if (status.IsGood()) status.SetDescriptionF("User RecId(%d) not found.", static_cast<int>(m_userRecId));
    return false;
  }
  m_userName = users->FieldText(kUserName);
  m_pdaType = users->FieldI32(kPdaType);
  return true;
}

// Every later operation relies on the check made here: after a true return the name is not empty
// and the device type is Palm or Pocket PC.
bool AP_InstallDlg::Init() {
  m_ipConfig.Attach(GetControl(AP_IDC_INSTALL_IPCONFIG));
  m_install.Attach(GetControl(AP_IDC_INSTALL_APP));
  m_printEngine.Attach(GetControl(AP_IDC_INSTALL_PRINT_ENGINE));
  NX_Status status;
  if (!LoadUser(status)) {
    LogPrintf("InstallPda - %s", status.Description().c_str());
    // A failed read is turned into an empty name and type 0, so the check below reports it in the
    // same way as a user with an unusable type.
    m_userName.Clear();
    m_pdaType = 0;
  }
  // The name must not be empty because it is compared with the device's name, or passed as the
  // HotSync user.
  if (m_userName.IsEmpty() || (m_pdaType != AP_kPdaTypePalm && m_pdaType != AP_kPdaTypePocketPC)) {
    const NX_String text = FormatString("InstallPda - Pda: %s, has unknown Pda type %d",
                                        m_userName.c_str(), static_cast<int>(m_pdaType));
    LogPrintf("%s", text.c_str());
    Box(text, kCaptionFailed, plat::MB_OK);
    // The buttons are detached before the modal loop is ended, the same order as when the dialog
    // is closed by a command.
    Destroy();
    EndModal(0);
    return false;
  }
  if (m_pdaType == AP_kPdaTypePocketPC) {
    m_ipConfig.Show(true);
    // The Pocket PC install writes the settings file as well, so the caption says so; the separate
    // button sends that file alone.
    m_install.SetText((NX_String(kInstallCaption) + " Including IpConfig").c_str());
  } else {
    m_ipConfig.Show(false);
  }
  return NX_Frame::Init();
}

void AP_InstallDlg::Destroy() {
  m_ipConfig.Detach();
  m_install.Detach();
  m_printEngine.Detach();
}

bool AP_InstallDlg::OnCommand(plat::WPARAM id) {
  // This status is dropped on return, so each operation has to show its own failures; its answer
  // is not used here either.
  NX_Status status;
  // The low word of a command's WPARAM is the control id; the high word carries the notification
  // code.
  switch (plat::LOWORD(id)) {
    case AP_IDC_INSTALL_CLOSE:
    // Windows sends IDCANCEL for the Esc key and the title bar's close box, so both leave the same
    // way as the Close button.
    case plat::IDCANCEL:
      Destroy();
      EndModal(0);
      return true;
    case AP_IDC_INSTALL_APP:
      // Init let only two types through, so anything other than Palm is Pocket PC here.
      if (m_pdaType == AP_kPdaTypePalm) {
        InstallPalm(status);
      } else {
        InstallPocketPC(status);
      }
      return true;
    case AP_IDC_INSTALL_PRINT_ENGINE:
      InstallPrintEngine(status);
      return true;
    case AP_IDC_INSTALL_IPCONFIG:
      SendIpConfig(status);
      return true;
    case AP_IDC_INSTALL_GUIDE:
      AP_HelpPage::OpenGuide(GetHwnd(), AP_kPrintGuide);
      return true;
    default:
      return NX_Frame::OnCommand(id);
  }
}

// --- Palm -----------------------------------------------------------------------------------

bool AP_InstallDlg::InstallPalm(NX_Status& status) {
  // Cancel answers false with the status still good: nothing was tried, so nothing is logged or
  // shown.
  if (Box(FormatString("Setup HotSync to install the\n'Tovalo' application to Palm\nuser '%s'.",
                       m_userName.c_str()),
          "Install to Palm", plat::MB_OKCANCEL) != plat::IDOK) {
    return false;
  }
  // Used only to name the library in the error text; the loader is not given this path.
  const NX_String library = ProgramFolderFile(plat::kPalmInstallAideLibrary);
  plat::PalmInstallAide aide;
  int32_t error = 0;
  if (!plat::LoadPalmInstallAide(&aide, &error) || !aide.installFile) {
    // A library without the install entry point is as good as none.
    if (error == 0) error = plat::kErrorProcNotFound;
    status.SetDescriptionF("Unable to load Palm helper dll '%s'. Status=%d", library.c_str(),
                           static_cast<int>(error));
    LogPrintf("%s", status.Description().c_str());
    Box(status.Description(), "Error loading dll", plat::MB_OK);
    return false;
  }
  LogPrintf("Installing Palm application for user '%s'.", m_userName.c_str());
  const NX_String program = ProgramFolderFile(kPalmProgram);
  const int32_t result = aide.installFile(m_userName.c_str(), program.c_str());
  // The helper is reset as soon as its one call is done, so installFile must not be called below
  // this line.
  aide = plat::PalmInstallAide();
  // Only a negative result is a failure; 0 and above count as queued.
  if (result < 0) {
    status.SetDescriptionF("Install of '%s' for HotSync user '%s' failed.", program.c_str(),
                           m_userName.c_str());
    LogPrintf("%s Result=%d", status.Description().c_str(), static_cast<int>(result));
    Box(status.Description(), kCaptionFailed, plat::MB_OK);
    return false;
  }
  Box("Done - application will be sent\nto device on next HotSync.", "Cradle Device", plat::MB_OK);
  return true;
}

// --- Pocket PC ------------------------------------------------------------------------------

bool AP_InstallDlg::Connect(NX_Rapi& rapi, const char* askText) {
  if (Box(askText, "Cradle Pocket PC device.", plat::MB_OKCANCEL) != plat::IDOK) return false;
  // There is no limit on attempts: the loop ends with a connection or with any answer other than
  // Yes.
  for (;;) {
    // A fresh status for each attempt keeps an earlier failure from spoiling the next one. The
    // caller's status is not involved, so giving up leaves it good.
    NX_Status status;
    if (rapi.Connect(status)) return true;
    if (Box(status.Description(), "Cannot connect to PPC - try again", plat::MB_YESNO) !=
        plat::IDYES) {
      return false;
    }
  }
}

bool AP_InstallDlg::DeviceIsUsers(NX_Status& status, NX_Rapi& rapi, bool* shown) {
  const NX_String device = rapi.GetDeviceName(status);
  if (status.Failed()) return false;
  // The comparison decides whether anything is written, because both callers go on only after a
  // true answer. It keeps one user's settings from landing on another user's device.
  if (device == m_userName) return true;
  Box(FormatString(
          "Device name '%s' is not a match for the\nselected User name '%s'\n\nHave you selected "
          "the correct user for\nthe cradled device.\n\nTo create a user entry in TovaloAdmin\nyou "
          "must first connect the device to\nActiveSync as a partnership.\n\nIf you are connected "
          "as a partnership\nand the device name is NOT in the UserName\nlist then you may need to "
          "close and re-open\nTovaloAdmin to refresh the UserNames list.",
          device.c_str(), m_userName.c_str()),
      kCaptionMsg, plat::MB_OK);
  *shown = true;
  return false;
}

// Shows a step and also records it in m_progress, so ProgressShown can report the steps after the
// window is gone.
void AP_InstallDlg::Progress(AP_ProgressDlg& progress, const char* text, uint32_t position,
                             uint32_t range) {
  progress.SetProgress(position, range);
  progress.SetText(text, true);
  m_progress.push_back({NX_String(text), position, range});
}

bool AP_InstallDlg::WriteIniFile(NX_Status& status) {
  struct Line {
    const char* key;
    NX_String value;
  };
  // The array order is the order of the lines in the file. PdaName comes from the user record and
  // the other three from the registry settings.
  Line lines[] = {{"HostLocalAddress", AP_ReadSetting(status, AP_Settings::kServerHostLocalAddr)},
                  {"HostRemoteAddress", AP_ReadSetting(status, AP_Settings::kServerHostRemoteAddr)},
                  {"HostPort", AP_ReadSetting(status, AP_Settings::kServerHostPort)},
                  {"PdaName", m_userName}};
  // The three reads share one status, so a single check after them covers all of them.
  if (status.Failed()) return false;
  // All values are checked before the file is opened, because opening with "w+b" empties an
  // existing file; a refused value leaves the device's settings as they were.
  for (const Line& line : lines) {
    if (!IniValueWritable(line.value)) {
      status.SetDescriptionF("The setting '%s' cannot contain a comma, a quote or a line break.",
                             line.key);
      return false;
    }
  }
  NX_RapiFile file{NX_Path(AP_kDeviceIniFile), "w+b"};
  if (!file.Open(status)) return false;
  for (const Line& line : lines) {
    // A port of 8080, for example, gives "SyncSettings,HostPort,8080".
    const NX_String text = NX_String("SyncSettings,") + line.key + "," + line.value;
    if (!file.WriteLine(status, text.c_str())) return false;
  }
  return true;
}

// The order matters: the folder must exist before the program is copied into it, and the program
// must be in place before FinishInstall makes a shortcut to it.
bool AP_InstallDlg::InstallFiles(NX_Status& status, NX_Rapi& rapi, AP_ProgressDlg& progress,
                                 bool* copyShown) {
  Progress(progress, "Creating Tovalo folder on device.", 20, 100);
  if (!rapi.CreateDeviceDirectory(status, NX_Path(AP_kDeviceProgramFolder))) return false;
  Progress(progress, "Installing Tovalo application - please wait.", 30, 100);
  // Has to be read before InstallProgram runs, since afterwards the program is there in either
  // case and a first install could no longer be told from an upgrade.
  const bool hadProgram = NX_RapiFile{NX_Path(AP_kDeviceProgram)}.Exists();
  if (!InstallProgram(status, rapi)) {
    // The progress window is taken away first so that it does not stand over the message.
    progress.Hide();
    Box(FormatString(
            "Install is unable to copy the Tovalo application\nto the device.\n\nStatus msg is:\n  "
            "%s\n\nThis may be be due to one of the following:\n   - Device is not connected to "
            "ActiveSync.\n   - Tovalo application is running on device.\n\nClose of the Tovalo "
            "application on the device\nmust be made via the MainMenu->File->Exit menu\noption to "
            "fully close the application.\n\nIf close of Tovalo application on the device\ndoes "
            "not fix problem... a SOFT reset of the\ndevice is recommended.",
            status.Description().c_str()),
        kCaptionTovalo, plat::MB_OK);
    *copyShown = true;
    return false;
  }
  if (FinishInstall(status, rapi, progress)) return true;
  // A first install that cannot finish takes its program back: the device is left as it was.
  if (!hadProgram && NX_RapiFile{NX_Path(AP_kDeviceProgram)}.Delete()) {
    LogPrintf("The program this install copied is removed from the device again.");
  }
  return false;
}

bool AP_InstallDlg::InstallProgram(NX_Status& status, NX_Rapi& rapi) {
  // The copy goes beside the program and takes its place only once complete, so a copy cut
  // short leaves the program the device had.
  const NX_Path staged = NX_Path(AP_kDeviceProgram).JoinChars(".part");
  NX_RapiFile stagedFile{staged};
  // A partial file left by an interrupted install is cleared before the new copy is made.
  if (stagedFile.Exists()) stagedFile.Delete();
  bool placed = rapi.CopyDesktopFileToDevice(status, PTH_DeviceProgramPath(), staged);
  if (placed) {
    NX_RapiFile program{NX_Path(AP_kDeviceProgram)};
    // The old program is removed only after the whole new copy has arrived. If it cannot be
    // deleted, for example because it is running, it stays and the move below is skipped.
    if (program.Exists() && !program.Delete()) {
      status.SetDescriptionF("Unable to replace '%s' on the device (it may be running).",
                             AP_kDeviceProgram);
      placed = false;
    }
  }
  // The move runs only when both the copy and the removal succeeded, so the status keeps the first
  // failure.
  placed = placed && rapi.MoveDeviceFile(status, staged, NX_Path(AP_kDeviceProgram));
  // Any failure above ends here, so a staged copy is not left to take up room on the device.
  if (!placed) stagedFile.Delete();
  return placed;
}

bool AP_InstallDlg::FinishInstall(NX_Status& status, NX_Rapi& rapi, AP_ProgressDlg& progress) {
  NX_RapiFile upgrade{NX_Path(AP_kDeviceUpgrade)};
  if (upgrade.Exists()) {
    LogPrintf("Existing TovaloUpgrade.exe detected on device... will attempt to remove it.");
    upgrade.Delete();
    // Looks at the device again instead of relying on what Delete answered; the install goes on
    // only if the file is really gone.
    if (upgrade.Exists()) {
      LogPrintf("Unable to remove existing TovaloUpgrade.exe detected on device - user is asked "
                "to remove it manually.");
      // Written as advice to the user, because InstallPocketPC shows this description in its
      // failure box.
      status.SetDescriptionF(
          "Unable to remove file from device.\n\nYou will need to remove it manually\nbefore "
          "retrying this install.\n\n   '%s'",
          AP_kDeviceUpgrade);
      return false;
    }
    LogPrintf("Existing TovaloUpgrade.exe removed ok.");
  }
  Progress(progress, "Creating shorcut.", 45, 100);
  if (!rapi.CreateDeviceShortcut(status, NX_Path(AP_kDeviceShortcut), NX_Path(AP_kDeviceProgram))) {
    return false;
  }
  // The result is ignored on purpose: on a device that never had this library there is nothing to
  // delete, and that is no failure.
  NX_RapiFile{NX_Path(AP_kDeviceOldSyncLibrary)}.Delete();
  for (const KitLibrary& library : kKitLibraries) {
    const NX_String devicePath = NX_String("\\Windows\\") + library.name;
    // A library already on the device is kept whatever its version, so this loop adds missing ones
    // but does not update any.
    if (NX_RapiFile{NX_Path(devicePath)}.Exists()) continue;
    Progress(progress, library.text, library.position, 100);
    const NX_String desktopPath = ProgramFolderFile(library.name);
    // A library missing from the desktop is logged and passed over, while a copy that fails below
    // ends the install. The step text has been shown by then in both cases.
    if (!NX_File(NX_Path(desktopPath), "rb").Exists()) {
      LogPrintf("Print kit library '%s' is not in the program folder - not copied.", library.name);
      continue;
    }
    if (!rapi.CopyDesktopFileToDevice(status, NX_Path(desktopPath), NX_Path(devicePath))) {
      return false;
    }
  }
  return true;
}

// Runs the whole install in order: connect, check that the device belongs to the user, write the
// settings, then copy the files. The first step that fails stops the rest, and the result is
// reported in one place at the end.
bool AP_InstallDlg::InstallPocketPC(NX_Status& status) {
  NX_Rapi rapi;
  // Giving up here returns before m_progress is cleared, so ProgressShown still describes the
  // previous operation.
  if (!Connect(rapi, kCradleInstallText)) return false;
  m_progress.clear();
  AP_ProgressDlg progress("Tovalo Installation", false, true);
  // Set by whichever step has already told the user about its failure.
  bool shown = false;
  bool ok = DeviceIsUsers(status, rapi, &shown);
  if (ok) {
    Progress(progress, "Copying server configuration.", 0, 10);
    // The settings go first, so a value that cannot be written stops the install before the
    // program folder is created.
    ok = WriteIniFile(status) && InstallFiles(status, rapi, progress, &shown);
  }
  progress.Hide();
  // There are three outcomes: a failure not yet shown is reported here, success is reported below,
  // and a failure already shown gets no second box.
  if (!ok && !shown) {
    LogPrintf("Write of files to device failed: %s", status.Description().c_str());
    Box("Write of files to device failed:\n\n" + status.Description(), "Write to PocketPC failed",
        plat::MB_OK);
  } else if (ok) {
    LogPrintf("Write of files to device successful.");
    Box("Installation to device was successful.\n\nNote: future upgrades to this device\nwill be "
        "handled automatically as part\nof the normal synchronization process.",
        kCaptionTovalo, plat::MB_OK);
  }
  progress.Close();
  return ok;
}

bool AP_InstallDlg::SendIpConfig(NX_Status& status) {
  // Init hides the button for Palm users, but the method is public, so the type is checked here
  // too, before any connection is made.
  if (m_pdaType != AP_kPdaTypePocketPC) {
    status.SetDescription("Incorrect PDA type");
    return false;
  }
  NX_Rapi rapi;
  if (!Connect(rapi, kCradleSettingsText)) return false;
  m_progress.clear();
  AP_ProgressDlg progress("Tovalo Installation", false, true);
  bool shown = false;
  bool ok = DeviceIsUsers(status, rapi, &shown);
  if (ok) {
    Progress(progress, "Copying server configuration.", 0, 10);
    // Only the settings file is written; the program, shortcut and libraries on the device are not
    // touched.
    ok = WriteIniFile(status);
  }
  progress.Hide();
  // The same three outcomes as in InstallPocketPC: a device name mismatch was already shown and
  // gets no second box.
  if (!ok && !shown) {
    LogPrintf("Copying server configuration failed: %s", status.Description().c_str());
    Box("Copying server\nconfiguration failed.\n\n" + status.Description(), kCaptionMsg,
        plat::MB_OK);
  } else if (ok) {
    LogPrintf("Host settings sent to device '%s'.", m_userName.c_str());
    Box("Done!... Host settings sent to device.\n\nNOTE: If the SyncToServer screen is open\non "
        "the device... you will need to close and\nre-open the SyncToServer screen to refresh\nthe "
        "display to the changed settings.",
        kCaptionMsg, plat::MB_OK);
  }
  progress.Close();
  return ok;
}

// --- print engine ---------------------------------------------------------------------------

bool AP_InstallDlg::InstallPrintEngine(NX_Status& status) {
  const bool pocketPC = m_pdaType == AP_kPdaTypePocketPC;
  const char* installer = pocketPC ? kPocketPCEngine : kPalmEngine;
  const int result = plat::LaunchProgram(plat::WorkFolder() + "/" + installer, {});
  // True means only that the installer was started; how its own run ends is not seen here.
  if (plat::LaunchSucceeded(result)) return true;
  status.SetDescriptionF(pocketPC ? "Failed to launch \"%s\"" : "Failed to Launch \"%s\"",
                         installer);
  LogPrintf("%s", status.Description().c_str());
  Box(status.Description(), kCaptionFailed, plat::MB_OK);
  return false;
}

// --- resources ------------------------------------------------------------------------------

void AP_AddInstallDlgResources(plat::HINSTANCE module) {
  // All action buttons share the left edge, width and height, so only the vertical position
  // varies. They are placed 30 units apart (36, 66, 96, 126), which leaves a gap of 6 below each
  // 24-high button.
  const auto button = [](int32_t id, const char* caption, int32_t y) {
    return NX_Control(plat::kButtonClass, id, caption, plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 20,
                      y, 300, 24);
  };
  plat::DialogTemplate dialog;
  dialog.caption = "Tovalo Install to Pda Utility";
  dialog.style = plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::DS_MODALFRAME;
  dialog.cx = 340;
  dialog.cy = 220;
  // The template is the same for both device types: Init hides or shows the IpConfig button and
  // extends the install caption for Pocket PC. A Palm user therefore sees a gap where that button
  // stands.
  dialog.items = {
      NX_Control(plat::kStaticClass, kUnnumbered,
                 "Install the Tovalo application and its settings on the user's device.", 0, 20,
                 10, 300, 16),
      button(AP_IDC_INSTALL_APP, kInstallCaption, 36),
      button(AP_IDC_INSTALL_IPCONFIG, "Send IpConfig to Pda...", 66),
      button(AP_IDC_INSTALL_PRINT_ENGINE, "Install PrintBoy to Pda...", 96),
      button(AP_IDC_INSTALL_GUIDE, "View PrintBoy Getting Started Guide...", 126),
      NX_Control(plat::kButtonClass, AP_IDC_INSTALL_CLOSE, "Close",
                 plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 240, 176, 80, 24),
  };
  plat::AddDialogResource(module, AP_IDD_INSTALL, dialog);
}

void AP_AddInstallDlgDialogInfo(std::vector<NX_DialogInfo>& list) {
  NX_DialogInfo info;
  info.name = "AP_InstallDlg";
  info.dialogId = AP_IDD_INSTALL;
  // These are the ids of the five buttons in the template above, and the two lists have to be kept
  // in step. The static text has no id of its own and is left out.
  for (int32_t id : {AP_IDC_INSTALL_APP, AP_IDC_INSTALL_IPCONFIG, AP_IDC_INSTALL_PRINT_ENGINE,
                     AP_IDC_INSTALL_GUIDE, AP_IDC_INSTALL_CLOSE}) {
    info.controls.push_back({id, plat::kButtonClass});
  }
  list.push_back(info);
}
