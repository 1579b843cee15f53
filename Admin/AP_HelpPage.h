// AP_HelpPage: the main window's sixth tab. It shows the program's version and build date, opens
// the guides and the release notes kept in the program folder and the vendor's web address, and
// holds two maintenance tool buttons that start disabled at every creation of the page and are
// enabled by a click on the program's icon with Ctrl held ("Ping..." opens the ping utility,
// AP_PingDlg.h, modal).
//
// Everything is opened through the program launcher (platform/os/plat_launcher.h): an argument
// vector, never a shell. Only "http://" and "https://" addresses are opened; a stored vendor
// address of any other form is replaced by the default one (and logged).
//
// Threads: the user-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_DesktopDialogs.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_TabCtrl.h"
#include "platform/win/plat_win_types.h"

inline constexpr int32_t AP_kHelpPageIndex = 5;

// The controls of dialog 102.
inline constexpr int32_t AP_IDC_HELP_VERSION = 1100;
inline constexpr int32_t AP_IDC_HELP_DATE = 1101;
inline constexpr int32_t AP_IDC_HELP_PALM_GUIDE = 1136;
inline constexpr int32_t AP_IDC_HELP_PPC_GUIDE = 1137;
inline constexpr int32_t AP_IDC_HELP_PRINT_GUIDE = 1192;
inline constexpr int32_t AP_IDC_HELP_RELEASE_NOTES = 1153;
inline constexpr int32_t AP_IDC_HELP_LINK = 1108;
inline constexpr int32_t AP_IDC_HELP_PING = 1182;
inline constexpr int32_t AP_IDC_HELP_DB_VIEWER = 1075;
inline constexpr int32_t AP_IDC_HELP_ICON = 1000;
inline constexpr int32_t AP_IDC_HELP_CLOSE = 1103;

inline constexpr const char* AP_kPalmGuide = "Tovalo_Palm User's Guide.pdf";
inline constexpr const char* AP_kPpcGuide = "Tovalo_PPC User's Guide.pdf";
inline constexpr const char* AP_kPrintGuide = "PrintBoy_Getting_Started.pdf";
inline constexpr const char* AP_kReleaseNotes = "Readme.txt";

// Opens a web address with the desktop's opener; anything but an "http://" or "https://"
// address is refused (logged, answers 0). Answers the launcher's result.
int32_t OpenUrl(const NX_String& address);
// Whether the address may be opened: it starts with "http://" or "https://" (any case).
bool AP_IsWebAddress(const NX_String& address);

class AP_HelpPage : public NX_TabCtrlPage {
  NX_DECLARE_CLASS(AP_HelpPage, NX_TabCtrlPage)

 public:
  explicit AP_HelpPage(NX_Wnd* parent);
  ~AP_HelpPage() override;

  bool OnInitDialog() override;
  void DeInit() override;
  bool OnCommand(plat::WPARAM id) override;

  // Opens a guide of the program folder; a failure is shown in a box owned by the page (or by
  // the window given).
  void OpenGuide(const char* fileName) { OpenGuide(GetHwnd(), fileName); }
  static void OpenGuide(plat::HWND owner, const char* fileName);
  // The vendor address the page shows: VendorUrl trimmed, the default when it is empty or not
  // a web address.
  static NX_String VendorAddress();
  // Opens the database viewer on the administration database: a modeless frame, maximised,
  // that lives on its own.
  void OpenDbViewer();

 private:
  // Opens a document of the program folder; the texts of the box for a missing association.
  // A document that is not there is not handed to the opener: the box "ShellExecute() Error"
  // names it.
  static void OpenDocument(plat::HWND owner, const char* fileName, const char* noViewerCaption,
                           const char* noViewerText);

  NX_Button m_close;
  NX_Button m_dbViewer;
  NX_Button m_ping;
  NX_Button m_link;
};

// The page's dialog and the ping utility's, and their part of the dialog check.
void AP_AddHelpPageResources(plat::HINSTANCE module);
void AP_AddHelpPageDialogInfo(std::vector<NX_DialogInfo>& list);
