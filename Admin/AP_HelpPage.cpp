// The Help page: version, guides, release notes, the vendor's address and the tool buttons.
#include "Admin/AP_HelpPage.h"

#include <string>

#include "Admin/AP_AdminApp.h"
#include "Admin/AP_AdminEdition.h"
#include "Admin/AP_AdminMainWnd.h"
#include "Admin/AP_AdminResources.h"
#include "Admin/AP_PingDlg.h"
#include "Admin/AP_DbViewerDlg.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Resources.h"
#include "datamodel/AP_RegistrySettings.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_launcher.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_window.h"

namespace {

// The id shared by the controls that the code does not look up: the program's name and the group
// boxes.
constexpr int32_t kUnnumbered = -1;
constexpr const char* kErrorCaption = "ShellExecute() Error";

bool KeyIsDown(uint32_t virtualKey) {
  // The high bit of the key state means held down; the low bit is the toggle state and is masked
  // out.
  return (plat::GetKeyState(static_cast<int32_t>(virtualKey)) & 0x8000) != 0;
}

}  // namespace

bool AP_IsWebAddress(const NX_String& address) {
  // The comparison runs on a lowered copy, so the caller's address keeps its case.
  NX_String lower = address;
  lower.MakeLower();
  return lower.Left(7) == "http://" || lower.Left(8) == "https://";
}

int32_t OpenUrl(const NX_String& address) {
  // The check stands here as well as in VendorAddress, because the link button hands over whatever
  // caption it holds.
  if (!AP_IsWebAddress(address)) {
    LogPrintf("*** Not a web address, not opened: '%s'", address.c_str());
    return 0;
  }
  return plat::OpenAddress(address.c_str());
}

AP_HelpPage::AP_HelpPage(NX_Wnd* parent)
    : NX_TabCtrlPage(parent, AP_IDD_HELP_PAGE),
      m_close(this),
      m_dbViewer(this),
      m_ping(this),
      m_link(this) {}

AP_HelpPage::~AP_HelpPage() {
  // A virtual call in a destructor stops at this class, so this runs AP_HelpPage's own DeInit and
  // detaches the buttons before they are destroyed as members.
  DeInit();
}

NX_String AP_HelpPage::VendorAddress() {
  NX_Status status;
  NX_String address = AP_ReadSetting(status, AP_Settings::kVendorUrl);
  address.Trim();
  if (address.IsEmpty()) return AP_Settings::kVendorUrl.defaultText;
  if (!AP_IsWebAddress(address)) {
    LogPrintf("*** VendorUrl '%s' is not a web address: showing '%s'", address.c_str(),
              AP_Settings::kVendorUrl.defaultText);
    return AP_Settings::kVendorUrl.defaultText;
  }
  return address;
}

bool AP_HelpPage::OnInitDialog() {
  const plat::HWND page = GetHwnd();
  plat::SetWindowText(plat::GetDlgItem(page, AP_IDC_HELP_VERSION),
                      ("Version " + AP_AdminApp::VersionText()).c_str());
  plat::SetWindowText(plat::GetDlgItem(page, AP_IDC_HELP_DATE),
                      AP_AdminApp::BuildDateText().c_str());
  // The button members have no window until they are attached here, so this must come before
  // SetText and Enable below.
  m_close.Attach(plat::GetDlgItem(page, AP_IDC_HELP_CLOSE));
  m_dbViewer.Attach(plat::GetDlgItem(page, AP_IDC_HELP_DB_VIEWER));
  m_ping.Attach(plat::GetDlgItem(page, AP_IDC_HELP_PING));
  m_link.Attach(plat::GetDlgItem(page, AP_IDC_HELP_LINK));
  // The caption is also where OnCommand reads the address from when the button is clicked, so it
  // must hold the bare address and no other wording.
  m_link.SetText(VendorAddress().c_str());
  // The tools wait for a Ctrl click on the icon at every creation of the page.
  m_dbViewer.Enable(false);
  m_ping.Enable(false);
  return NX_TabCtrlPage::OnInitDialog();
}

void AP_HelpPage::DeInit() {
  m_close.Detach();
  m_dbViewer.Detach();
  m_ping.Detach();
  m_link.Detach();
}

bool AP_HelpPage::OnCommand(plat::WPARAM id) {
  // The low word names the control and the high word what happened to it. In Win32 STN_CLICKED and
  // BN_CLICKED are both 0, so the control's id is what tells the icon from the buttons.
  const int32_t control = plat::LOWORD(id);
  const int32_t code = plat::HIWORD(id);
  if (control == AP_IDC_HELP_ICON && code == plat::STN_CLICKED) {
    // A click without Ctrl changes nothing here and goes on to the base class.
    if (KeyIsDown(plat::VK_CONTROL)) {
      m_dbViewer.Enable(true);
      m_ping.Enable(true);
    }
  } else if (code == plat::BN_CLICKED) {
    switch (control) {
      case AP_IDC_HELP_PALM_GUIDE:
        OpenGuide(AP_kPalmGuide);
        break;
      case AP_IDC_HELP_PPC_GUIDE:
        OpenGuide(AP_kPpcGuide);
        break;
      case AP_IDC_HELP_PRINT_GUIDE:
        OpenGuide(AP_kPrintGuide);
        break;
      case AP_IDC_HELP_RELEASE_NOTES:
        // The last two texts are used only when no program is set up for the document; a missing
        // file gets a different box.
        OpenDocument(GetHwnd(), AP_kReleaseNotes, "Unable to open Readme.txt file",
                     "A text file viewer (say Notepad) is required to\nopen the Readme.txt file.");
        break;
      case AP_IDC_HELP_LINK:
        OpenUrl(m_link.GetText());
        break;
      case AP_IDC_HELP_PING: {
        // The dialog can live on the stack because DoModal returns only after it has closed. The
        // viewer is modeless and is therefore made with new.
        AP_PingDlg ping;
        ping.DoModal(GetHwnd());
        break;
      }
      case AP_IDC_HELP_DB_VIEWER:
        OpenDbViewer();
        break;
      case AP_IDC_HELP_CLOSE:
        // This case must not fall through to the base class call below, which would use the page
        // after the main window has closed.
        if (AP_AdminMainWnd* main = AP_AdminApp::MainWindow()) main->Close(0);
        return true;  // the page may be gone
      default:
        break;
    }
  }
  return NX_TabCtrlPage::OnCommand(id);
}

void AP_HelpPage::OpenDbViewer() {
  AP_AdminApp* app = AP_AdminApp::Instance();
  if (!app) return;
  LogPrintf("DbViewer opens.");
  // The viewer holds itself while its window is open and goes with its window.
  auto* viewer = new AP_DbViewerDlg(app->AdminDbPath());
  // After Close the viewer pointer must not be used again, so the failing path returns at once.
  if (!viewer->Create(true)) {
    LogPrintf("*** The database viewer's window could not be made. ***");
    viewer->Close(0);  // gives up the viewer
    return;
  }
  plat::ShowWindow(viewer->GetHwnd(), plat::SW_MAXIMIZE);
  // ShowWindow leaves the painting to a later message; UpdateWindow has it done before the command
  // returns.
  plat::UpdateWindow(viewer->GetHwnd());
}

void AP_HelpPage::OpenGuide(plat::HWND owner, const char* fileName) {
  // The string must outlive the call below, which receives only a pointer into it.
  const std::string text = std::string(
      "AcrobatReader is required to open the help file.\n\nAcrobatReader is available free "
      "from:\n") + AP_Settings::kReaderMakerUrl;
  OpenDocument(owner, fileName, "Unable to open help file", text.c_str());
}

void AP_HelpPage::OpenDocument(plat::HWND owner, const char* fileName, const char* noViewerCaption,
                               const char* noViewerText) {
  // The file name is joined to the work folder, and the resulting full path is used for the check,
  // the launch and the failure text alike. Success shows nothing; each way of failing ends in one
  // message box.
  const std::string path = plat::WorkFolder() + "/" + fileName;
  const std::string failed = "Unable to open help file \"" + path + "\".";
  // The opener of a file that is not there says so only on its own output, which nobody sees.
  if (!NX_File(NX_Path(path.c_str()), "rb").Exists()) {
    LogPrintf("*** Help file '%s' is missing.", path.c_str());
    plat::MessageBox(owner, failed.c_str(), kErrorCaption, plat::MB_OK);
    return;
  }
  const int32_t result = plat::OpenAddress(path);
  if (plat::LaunchSucceeded(result)) return;
  // Both results mean that the file is there but no program is set up to open it, so the user is
  // told which kind of program is needed. Other failures get the general text with the path.
  if (result == plat::kLaunchNoAssociation || result == plat::kLaunchAssociationIncomplete) {
    plat::MessageBox(owner, noViewerText, noViewerCaption, plat::MB_OK);
    return;
  }
  plat::MessageBox(owner, failed.c_str(), kErrorCaption, plat::MB_OK);
}

void AP_AddHelpPageResources(plat::HINSTANCE module) {
  // The helpers fix class, style and height, so that the table below gives only what differs
  // between controls.
  const auto button = [](int32_t id, const char* caption, int32_t x, int32_t y, int32_t width) {
    return NX_Control(plat::kButtonClass, id, caption, plat::BS_PUSHBUTTON | plat::WS_TABSTOP, x,
                      y, width, 24);
  };
  const auto text = [](int32_t id, const char* caption, int32_t x, int32_t y, int32_t width) {
    return NX_Control(plat::kStaticClass, id, caption, 0, x, y, width, 16);
  };
  const auto group = [](const char* caption, int32_t x, int32_t y, int32_t width,
                        int32_t height) {
    return NX_Control(plat::kButtonClass, kUnnumbered, caption, plat::BS_GROUPBOX, x, y, width,
                      height);
  };
  // The icon needs SS_NOTIFY, since a static control without it reports no clicks and the tool
  // buttons could not be enabled. The version, date and link texts are placeholders that
  // OnInitDialog fills in. The guide buttons are 180 wide with gaps of 15, at 20, 215 and 410, and
  // end at 590, inside the group box that ends at 610.
  plat::AddDialogResource(
      module, AP_IDD_HELP_PAGE,
      AP_ChildDialog(
          620, 440,
          {NX_Control(plat::kStaticClass, AP_IDC_HELP_ICON, "", plat::SS_ICON | plat::SS_NOTIFY,
                      10, 10, 32, 32, AP_IDI_ADMIN_LARGE),
           text(kUnnumbered, "Marlix Tovalo Administration", 60, 10, 300),
           text(AP_IDC_HELP_VERSION, "Version x.x.xxx", 60, 30, 200),
           text(AP_IDC_HELP_DATE, "", 270, 30, 200),
           group("Help Files", 10, 60, 600, 110),
           button(AP_IDC_HELP_PALM_GUIDE, "Tovalo for Palm", 20, 84, 180),
           button(AP_IDC_HELP_PPC_GUIDE, "Tovalo for PocketPC", 215, 84, 180),
           button(AP_IDC_HELP_PRINT_GUIDE, "PrintBoy", 410, 84, 180),
           button(AP_IDC_HELP_RELEASE_NOTES, "Release Notes", 20, 124, 180),
           group("Click here for latest product info and updates", 10, 180, 600, 60),
           button(AP_IDC_HELP_LINK, "", 20, 204, 570),
           button(AP_IDC_HELP_PING, "Ping...", 10, 405, 90),
           button(AP_IDC_HELP_DB_VIEWER, "DbViewer...", 110, 405, 90),
           button(AP_IDC_HELP_CLOSE, "Close", 520, 405, 90)}));
  // The two tool dialogs are registered here too, so one call covers all that the page can open.
  AP_AddPingDlgResources(module);
  AP_AddDbViewerResources(module);
}

void AP_AddHelpPageDialogInfo(std::vector<NX_DialogInfo>& list) {
  for (NX_DialogInfo& info : list) {
    // Only an entry already in the list is filled in; without one for this page nothing is added
    // for it.
    if (info.dialogId != AP_IDD_HELP_PAGE) continue;
    // The assignment replaces what the entry held, and the loop below then appends the buttons.
    // Controls without an id of their own are left out.
    info.controls = {{AP_IDC_HELP_VERSION, plat::kStaticClass},
                     {AP_IDC_HELP_DATE, plat::kStaticClass},
                     {AP_IDC_HELP_ICON, plat::kStaticClass}};
    for (int32_t id : {AP_IDC_HELP_PALM_GUIDE, AP_IDC_HELP_PPC_GUIDE, AP_IDC_HELP_PRINT_GUIDE,
                       AP_IDC_HELP_RELEASE_NOTES, AP_IDC_HELP_LINK, AP_IDC_HELP_PING,
                       AP_IDC_HELP_DB_VIEWER, AP_IDC_HELP_CLOSE}) {
      info.controls.push_back({id, plat::kButtonClass});
    }
    info.icons = {AP_IDI_ADMIN_LARGE};
  }
  AP_AddPingDlgDialogInfo(list);
  AP_AddDbViewerDialogInfo(list);
}
