// The install utility opened from the User page of the running program, on the device root of
// the remote API stand-in with scripted boxes: a full Pocket PC install and a second one over it,
// the settings alone, the refusals and failures (another device, no answer, a locked program,
// an upgrade file that stays, a value the device would misread), the Palm install through a
// fake Install Aide, the print-engine installers through a recording launcher, an unknown device
// type, and failed installs that leave no partial or lone program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Admin/AP_AdminMainWnd.h"
#include "Admin/AP_InstallDlg.h"
#include "Admin/AP_LocalHostAddress.h"
#include "Admin/AP_UserPage.h"
#include "Admin/tests/BatchTesting.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_launcher.h"
#include "platform/os/plat_registry.h"
#include "platform/palm/plat_instaide.h"
#include "platform/rapi/plat_ceutil.h"
#include "platform/rapi/plat_rapi.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_window.h"
#include "testing/LogCapture.h"
#include "testing/MessageBoxScript.h"

namespace {

namespace fs = std::filesystem;
using admin_testing::BatchTest;
using admin_testing::Logged;
using admin_testing::Seen;
using tovalo::testing::LogCapture;
using tovalo::testing::MessageBoxScript;
using tovalo::testing::TempFolder;

// The caption of the question that opens a Pocket PC install or a sending of the settings. The
// scripts match boxes by caption, so it comes first in each of them.
const char* const kCradle = "Cradle Pocket PC device.";
// Compared as a whole, line breaks included, so a change of the program's wording must be made
// here too.
const char* const kSuccess =
    "Installation to device was successful.\n\nNote: future upgrades to this device\nwill be "
    "handled automatically as part\nof the normal synchronization process.";
const char* const kSettingsDone =
    "Done!... Host settings sent to device.\n\nNOTE: If the SyncToServer screen is open\non the "
    "device... you will need to close and\nre-open the SyncToServer screen to refresh\nthe "
    "display to the changed settings.";
// This computer's address, which the program proposes at its start otherwise.
std::string Local() { return LocalHostAddress().c_str(); }
// The settings file byte for byte, with CRLF line ends and one "section,name,value" line per
// setting. It matches only the fixture's own settings: port 5001, no remote address and the user
// Anna.
std::string Ini() {
  return "SyncSettings,HostLocalAddress," + Local() +
         "\r\nSyncSettings,HostRemoteAddress,\r\nSyncSettings,HostPort,5001\r\n"
         "SyncSettings,PdaName,Anna\r\n";
}

// The constructor puts a folder in place of the device, stubs the helper libraries and adds a user
// whose name matches the device, so an install succeeds unless a test spoils something.
// WithInstall then opens the dialog from the User page and runs the test's steps inside it, and
// the device's files are read back from the folder.
class InstallDlgTest : public BatchTest {
 public:  // the scenarios' arrangements use the helpers

  InstallDlgTest() {
    // Both helper libraries are reported as not found, so a test does not depend on what is
    // installed on the computer. The Palm test puts in a loader of its own.
    plat::SetPalmInstallAideLoader(plat::FakePalmInstallAide({}, plat::kErrorModNotFound));
    plat::SetActiveSyncServiceUtilLoader(
        plat::FakeActiveSyncServiceUtil({}, plat::kErrorModNotFound));
    plat::SetDeviceRoot(m_device.Path());
    // Comes after the root is set and before the device is named, the order that the tests also
    // keep when they ask for a fresh device.
    NewDevice();
    // A device that is not cradled is given up after 50 ms, which keeps the no-answer scenario
    // short.
    plat::RapiSetConnectTimeoutMillis(50);
    // The install compares this name with the chosen user's, letter case included, and refuses a
    // mismatch. It has to equal the name of the row added below.
    SetDeviceName("Anna");
    // No remote address: its line is written empty.
    Set({{"Server_HostLocalAddr", Local()}, {"Server_HostPort", "5001"}});
    m_anna = AddRow("Anna", 2);
  }
  // The root, the loaders and the device state belong to the whole process, so they are put back
  // here or they would reach the next test.
  ~InstallDlgTest() override {
    plat::RapiResetDevice();
    plat::SetDeviceRoot("");
    plat::SetPalmInstallAideLoader(nullptr);
    plat::SetActiveSyncServiceUtilLoader(nullptr);
  }

  // A device as it comes: an empty folder, to which a session gives the folders every device
  // has (Windows with its start menu, Program Files), nothing of ours.
  void NewDevice() {
    fs::remove_all(m_device.Path());
    fs::create_directories(m_device.Path());
    plat::RapiResetDevice();
  }
  // The name lies in the device's registry, not in its folder. ASSERT works here because the
  // function returns void; a failure ends this function but not its caller.
  static void SetDeviceName(const std::string& name) {
    ASSERT_EQ(plat::RegistryStore::Device().SetValue("HKEY_LOCAL_MACHINE\\Ident", "Name",
                                                     plat::RegistryValue::String(name)),
              plat::kErrorSuccess);
  }
  // The type is stored as text and decides the suffix in the user list: 1 shows as "(Palm)", 2 as
  // "(CE)" and 3 as "(Unknown)". The name goes into two fields.
  int32_t AddRow(const std::string& name, int32_t type) {
    return m_admin.Add(300, {{305, name}, {316, name}, {317, std::to_string(type)}, {314, "1"}});
  }
  // A device file (a backslash path from the root).
  std::string DevicePath(std::string path) const {
    // "\Windows\PrintMgr.dll" becomes the root followed by "/Windows/PrintMgr.dll". The leading
    // backslash supplies the separator, so a path without one would be glued to the root's own
    // name.
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    return m_device.Path() + path;
  }
  std::string DeviceFile(const std::string& path) const {
    return fs::exists(DevicePath(path)) ? TempFolder::ReadFile(DevicePath(path)) : "<none>";
  }
  // Makes the parent folders first, since a stream cannot create them, and replaces a file already
  // there. Binary mode keeps the CRLF of a settings file as given.
  void SeedDevice(const std::string& path, const std::string& content) const {
    fs::create_directories(fs::path(DevicePath(path)).parent_path());
    std::ofstream(DevicePath(path), std::ios::binary) << content;
  }
  // Puts a file into the program folder, from which the install takes what it copies to the
  // device.
  void SeedWork(const std::string& name, const std::string& content) {
    std::ofstream(m_work.File(name), std::ios::binary) << content;
  }

  // Opens the install utility for the user chosen on the User page, runs the steps while it is
  // up and closes it.
  void WithInstall(const std::string& entry, const std::function<void(AP_InstallDlg&)>& steps) {
    // Passing through the Status page means the User page is left and entered again, even when an
    // earlier call in the same run ended on it.
    AP_AdminApp::MainWindow()->Tabs().SelectPage(AP_kStatusPageIndex);
    AP_AdminApp::MainWindow()->Tabs().SelectPage(1);
    m_driver.Choose(AP_IDC_USER_COMBO, entry);
    bool shown = false;
    // The steps are registered before the tap because the dialog runs inside it: the tap returns
    // only once the Close button has ended the dialog. Without the flag, a dialog that did not
    // open would skip every check in the steps unnoticed.
    m_driver.OnDialog("Tovalo Install to Pda Utility", [&] {
      shown = true;
      // The cast gives null when the current window is something else, and the assertion then
      // stops before the steps use it.
      auto* dialog = dynamic_cast<AP_InstallDlg*>(NX_Wnd::FromHandle(m_driver.CurrentWindow()));
      ASSERT_NE(dialog, nullptr);
      steps(*dialog);
      m_driver.Tap(AP_IDC_INSTALL_CLOSE);
    });
    m_driver.Tap(AP_IDC_USER_INSTALL);
    EXPECT_TRUE(shown);
  }
  std::string Text(int32_t id) { return plat::GetWindowTextString(m_driver.Control(id)); }
  bool Shown(int32_t id) { return plat::IsWindowVisible(m_driver.Control(id)); }

  TempFolder m_device;
  int32_t m_anna = 0;
};

using Steps = std::vector<AP_InstallDlg::ProgressStep>;

// The seeds cover the cases of a print kit library: BPMOutput.dll is only on the desktop and gets
// copied, PrintMgr.dll is already on the device and stays, and PrintDoc.dll is in neither place
// and is only logged. The old upgrade file and the old library must go.
TEST_F(InstallDlgTest, APocketPCInstallWritesEveryFileAndASecondOneLeavesTheKitAlone) {
  SeedWork("Tovalo.exe", "program one");
  SeedWork("BPMOutput.dll", "bpm from the desktop");
  SeedWork("PrintMgr.dll", "manager from the desktop");
  SeedDevice("\\Windows\\PrintMgr.dll", "manager already on the device");
  SeedDevice("\\Program Files\\Tovalo\\TovaloUpgrade.exe", "old upgrade");
  SeedDevice("\\Program Files\\Tovalo\\TovaloActiveSyncPDA.dll", "old library");
  LogCapture log;
  Seen seen;
  Run(&seen, [&] {
    WithInstall("Anna (CE)", [&](AP_InstallDlg& dialog) {
      EXPECT_EQ(dialog.UserName(), "Anna");
      EXPECT_EQ(Text(AP_IDC_INSTALL_APP), "Install Pda Application... Including IpConfig");
      EXPECT_TRUE(Shown(AP_IDC_INSTALL_IPCONFIG));
      {
        // The script lives only for this one tap, so the second install below begins with its own
        // list of boxes.
        MessageBoxScript boxes;
        boxes.Expect(kCradle, plat::IDOK).Expect("Tovalo Message", kSuccess, plat::IDOK);
        m_driver.Tap(AP_IDC_INSTALL_APP);
      }
      EXPECT_EQ(DeviceFile("\\TovaloIni.ini"), Ini());
      EXPECT_EQ(DeviceFile("\\Program Files\\Tovalo\\Tovalo.exe"), "program one");
      EXPECT_EQ(DeviceFile("\\Program Files\\Tovalo\\TovaloUpgrade.exe"), "<none>");
      EXPECT_EQ(DeviceFile("\\Program Files\\Tovalo\\TovaloActiveSyncPDA.dll"), "<none>");
      EXPECT_EQ(DeviceFile("\\Windows\\Start Menu\\Tovalo.lnk"),
                "\"\\Program Files\\Tovalo\\Tovalo.exe\"");
      EXPECT_EQ(DeviceFile("\\Windows\\BPMOutput.dll"), "bpm from the desktop");
      EXPECT_EQ(DeviceFile("\\Windows\\PrintMgr.dll"), "manager already on the device");
      EXPECT_EQ(DeviceFile("\\Windows\\PrintDoc.dll"), "<none>");
      // Four steps are fixed, and each kit library not yet on the device adds one, even if the
      // program folder lacks it. Here these are BPMOutput.dll, PrintDoc.dll and
      // PBReportLayout.dll, while PrintMgr.dll adds none: 4 + 3 = 7.
      EXPECT_EQ(dialog.ProgressShown(),
                (Steps{{"Copying server configuration.", 0, 10},
                       {"Creating Tovalo folder on device.", 20, 100},
                       {"Installing Tovalo application - please wait.", 30, 100},
                       {"Creating shorcut.", 45, 100},
                       {"Installing Print Support dll.", 65, 100},
                       {"Installing Print Support dll.", 80, 100},
                       {"Installing Print Support dll.", 90, 100}}));
      EXPECT_TRUE(Logged(log, "Existing TovaloUpgrade.exe detected on device... will attempt to remove it."));
      EXPECT_TRUE(Logged(log, "Existing TovaloUpgrade.exe removed ok."));
      EXPECT_TRUE(Logged(log, "Print kit library 'PrintDoc.dll' is not in the program folder - not copied."));
      EXPECT_TRUE(Logged(log, "Print kit library 'PBReportLayout.dll' is not in the program folder - not copied."));
      EXPECT_TRUE(Logged(log, "Write of files to device successful."));
      // The session must be closed by the time the tap returns, after a failure as much as after a
      // success.
      EXPECT_EQ(plat::RapiOpenSessions(), 0);

      // The second install: the device changed its settings and its copy of a kit library.
      SeedDevice("\\TovaloIni.ini", Ini() + "SyncSettings,UseRemoteAddress,1\r\n");
      // The copy on the device now differs from the desktop's, so an overwrite would show. The
      // settings file and the program are replaced whole: the line added on the device is gone
      // afterwards.
      SeedDevice("\\Windows\\BPMOutput.dll", "bpm as the device has it");
      SeedWork("Tovalo.exe", "program two");
      {
        MessageBoxScript boxes;
        boxes.Expect(kCradle, plat::IDOK).Expect("Tovalo Message", kSuccess, plat::IDOK);
        m_driver.Tap(AP_IDC_INSTALL_APP);
      }
      EXPECT_EQ(DeviceFile("\\TovaloIni.ini"), Ini());
      EXPECT_EQ(DeviceFile("\\Program Files\\Tovalo\\Tovalo.exe"), "program two");
      EXPECT_EQ(DeviceFile("\\Windows\\BPMOutput.dll"), "bpm as the device has it");
      EXPECT_EQ(DeviceFile("\\Windows\\Start Menu\\Tovalo.lnk"),
                "\"\\Program Files\\Tovalo\\Tovalo.exe\"");
      // One step fewer than the seven before, since the first install put BPMOutput.dll on the
      // device: 4 + 2 = 6.
      EXPECT_EQ(dialog.ProgressShown().size(), 6u) << "BPMOutput.dll is on the device now";

      // Cancel at the cradle question does nothing.
      MessageBoxScript boxes;
      // The script holds just the question, as no other box is to follow a Cancel.
      boxes.Expect(kCradle, plat::IDCANCEL);
      m_driver.Tap(AP_IDC_INSTALL_APP);
    });
  });
}

// One way for an install to go wrong. The test first makes a good device and good settings, so
// arrange needs to spoil only one thing.
struct Refusal {
  const char* what;
  int32_t button;
  // These lambdas are not members of the fixture, so they reach its helpers through the reference
  // and need them to be public.
  std::function<void(InstallDlgTest&)> arrange;
  const char* caption;
  const char* textPart;  // a part of the last box's text
  bool iniWritten;       // the failure came after the settings file
};

TEST_F(InstallDlgTest, RefusalsAndFailuresShowTheirTextAndWriteNothingMore) {
  // The program is there to be copied, so a case cannot fail merely for want of it.
  SeedWork("Tovalo.exe", "program");
  // The device name and the setting values are checked before anything is written, so those cases
  // leave no settings file; the locked program and the stubborn upgrade file come later and leave
  // it complete. A comma or line break in a value matters because the file has comma-separated
  // fields: the port "5001\r\nSyncSettings,PdaName,Bob" would add a second PdaName line. The same
  // kind of bad value gives another caption when only the settings are sent.
  const std::vector<Refusal> refusals = {
      {"a device named in another letter case", AP_IDC_INSTALL_APP,
       [](InstallDlgTest&) { SetDeviceName("anna"); }, "Tovalo Admin Msg",
       "Device name 'anna' is not a match for the\nselected User name 'Anna'\n", false},
      {"the same with the settings alone", AP_IDC_INSTALL_IPCONFIG,
       [](InstallDlgTest&) { SetDeviceName("ANNA"); }, "Tovalo Admin Msg",
       "Device name 'ANNA' is not a match", false},
      {"a device name that cannot be read", AP_IDC_INSTALL_APP,
       [](InstallDlgTest&) {
         // A number where a string belongs: the value exists but cannot be read as a name. The
         // expected text stops at "GetDeviceName(", leaving the rest of the message open.
         ASSERT_EQ(plat::RegistryStore::Device().SetValue("HKEY_LOCAL_MACHINE\\Ident", "Name",
                                                          plat::RegistryValue::Dword(7)),
                   plat::kErrorSuccess);
       },
       "Write to PocketPC failed", "Write of files to device failed:\n\nGetDeviceName(", false},
      {"a value with a comma", AP_IDC_INSTALL_APP,
       [](InstallDlgTest&) { Set({{"Server_HostLocalAddr", Local() + ",6"}}); },
       "Write to PocketPC failed",
       "The setting 'HostLocalAddress' cannot contain a comma, a quote or a line break.", false},
      {"a port with a line break, settings alone", AP_IDC_INSTALL_IPCONFIG,
       [](InstallDlgTest&) { Set({{"Server_HostPort", "5001\r\nSyncSettings,PdaName,Bob"}}); },
       "Tovalo Admin Msg",
       "Copying server\nconfiguration failed.\n\nThe setting 'HostPort' cannot contain", false},
      {"a program running on the device", AP_IDC_INSTALL_APP,
       [](InstallDlgTest& t) {
         // The file has to be on the device already, since the failure is in replacing it.
         t.SeedDevice("\\Program Files\\Tovalo\\Tovalo.exe", "running");
         plat::RapiSetFileLocked("\\Program Files\\Tovalo\\Tovalo.exe", true);
       },
       "Tovalo Message", "Install is unable to copy the Tovalo application\nto the device.\n\nStatus msg is:\n  Unable to replace '\\Program Files\\Tovalo\\Tovalo.exe' on the device (it may be running).", true},
      {"an upgrade file that stays", AP_IDC_INSTALL_APP,
       [](InstallDlgTest& t) {
         // An install removes an old upgrade file before it copies the program, and here the
         // removal is made to fail.
         t.SeedDevice("\\Program Files\\Tovalo\\TovaloUpgrade.exe", "upgrade");
         plat::RapiSetDeleteFails("\\Program Files\\Tovalo\\TovaloUpgrade.exe", true);
       },
       "Write to PocketPC failed",
       "Unable to remove file from device.\n\nYou will need to remove it manually\nbefore retrying "
       "this install.\n\n   '\\Program Files\\Tovalo\\TovaloUpgrade.exe'", true},
  };
  Seen seen;
  Run(&seen, [&] {
    WithInstall("Anna (CE)", [&](AP_InstallDlg&) {
      for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        // Device, name and settings are all made good again for each case. Otherwise the address
        // with the comma, for one, would still be stored when the next case runs.
        NewDevice();
        SetDeviceName("Anna");
        Set({{"Server_HostLocalAddr", Local()}, {"Server_HostPort", "5001"}});
        refusal.arrange(*this);
        MessageBoxScript boxes;
        // The second box is matched by caption alone; its text is compared by a part further down.
        boxes.Expect(kCradle, plat::IDOK).Expect(refusal.caption, plat::IDOK);
        m_driver.Tap(refusal.button);
        const auto calls = boxes.Calls();
        // Stops the test before calls[1] is read from a shorter list.
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_NE(calls[1].text.find(refusal.textPart), std::string::npos) << calls[1].text;
        // Either the complete file or none at all: a refusal must not leave a half-written one.
        EXPECT_EQ(DeviceFile("\\TovaloIni.ini"), refusal.iniWritten ? Ini() : std::string("<none>"));
        EXPECT_EQ(plat::RapiOpenSessions(), 0);
      }
      // Clears away the last case's upgrade file. The settings need no reset, because the last two
      // cases change only the device.
      NewDevice();
      SetDeviceName("Anna");

      // The settings alone.
      {
        // This button sends the settings file and nothing else, so the program stays off the
        // device although it lies ready in the program folder.
        MessageBoxScript boxes;
        boxes.Expect(kCradle, plat::IDOK).Expect("Tovalo Admin Msg", kSettingsDone, plat::IDOK);
        m_driver.Tap(AP_IDC_INSTALL_IPCONFIG);
      }
      EXPECT_EQ(DeviceFile("\\TovaloIni.ini"), Ini());
      EXPECT_EQ(DeviceFile("\\Program Files\\Tovalo\\Tovalo.exe"), "<none>");

      // A device that does not answer: No ends; Yes after cradling it goes on.
      fs::remove(DevicePath("\\TovaloIni.ini"));
      plat::RapiSetCradled(false);
      {
        MessageBoxScript boxes;
        boxes.Expect(kCradle, plat::IDOK)
            .Expect("Cannot connect to PPC - try again", "", plat::IDNO);
        m_driver.Tap(AP_IDC_INSTALL_IPCONFIG);
      }
      EXPECT_EQ(DeviceFile("\\TovaloIni.ini"), "<none>");
      std::vector<std::string> captions;
      // A handler of its own instead of a script, because the device has to be cradled between two
      // boxes. The caption is stored before the count is tested: 1 is the cradle question, 2 the
      // first retry with the device still away, and 3 the second retry, which cradles it before
      // answering Yes. The attempt after that succeeds and brings the closing box.
      const plat::MessageBoxHandler previous =
          plat::SetMessageBoxHandler([&](const plat::MessageBoxCall& call) {
            captions.push_back(call.caption);
            if (call.caption == "Cannot connect to PPC - try again") {
              if (captions.size() == 3) plat::RapiSetCradled(true);
              return plat::IDYES;
            }
            return plat::IDOK;
          });
      m_driver.Tap(AP_IDC_INSTALL_IPCONFIG);
      // The handler refers to local variables, so it must be taken out before they go.
      plat::SetMessageBoxHandler(previous);
      EXPECT_EQ(captions, (std::vector<std::string>{kCradle, "Cannot connect to PPC - try again",
                                                    "Cannot connect to PPC - try again",
                                                    "Tovalo Admin Msg"}));
      EXPECT_EQ(DeviceFile("\\TovaloIni.ini"), Ini());
      EXPECT_EQ(plat::RapiOpenSessions(), 0);
    });
  });
}

// A failed install leaves no partial or lone program: the copy goes beside the program and
// takes its place only once whole, so a program that cannot be replaced (it runs) stays as it
// was; a first install that fails after the copy (here the start menu cannot take the
// shortcut) takes its program back, and an upgrade keeps the whole new program.
TEST_F(InstallDlgTest, AFailedInstallLeavesNoPartialOrLoneProgram) {
  SeedWork("Tovalo.exe", "new program");
  const std::string program = "\\Program Files\\Tovalo\\Tovalo.exe";
  // The first two cases fail after the copy, at the shortcut: with no program before, the new one
  // is taken away again, while an upgrade keeps it. The third fails at the replacement, so the old
  // program is still there.
  const struct {
    const char* what;
    const char* before;  // the device's program; null: none
    bool locked;
    const char* caption;
    const char* after;  // null: none
  } cases[] = {
      {"a first install whose shortcut fails", nullptr, false, "Write to PocketPC failed",
       nullptr},
      {"an upgrade whose shortcut fails", "old program", false, "Write to PocketPC failed",
       "new program"},
      {"an upgrade of a running program", "old program", true, "Tovalo Message", "old program"},
  };
  Seen seen;
  Run(&seen, [&] {
    WithInstall("Anna (CE)", [&](AP_InstallDlg&) {
      for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NewDevice();
        SetDeviceName("Anna");
        // Seeded before the lock is set, as the lock stands for a program that is already on the
        // device and running.
        if (c.before) SeedDevice(program, c.before);
        if (c.locked) {
          plat::RapiSetFileLocked(program, true);
        } else {
          // A file takes the name of the start menu folder, so no shortcut can be created below
          // it. The locked case does not need this, since it fails before the shortcut.
          SeedDevice("\\Windows\\Start Menu", "a file where the folder belongs");
        }
        MessageBoxScript boxes;
        boxes.Expect(kCradle, plat::IDOK).Expect(c.caption, plat::IDOK);
        m_driver.Tap(AP_IDC_INSTALL_APP);
        // The lock is lifted once the install is over, so it does not outlast its case.
        plat::RapiSetFileLocked(program, false);
        EXPECT_EQ(DeviceFile(program), c.after ? std::string(c.after) : std::string("<none>"));
        // The copy is first written under this name beside the program. It must be gone in every
        // case, whether it took the program's place or was given up.
        EXPECT_EQ(DeviceFile(program + ".part"), "<none>");
        EXPECT_EQ(plat::RapiOpenSessions(), 0);
      }
    });
  });
}

TEST_F(InstallDlgTest, PalmInstallGoesThroughTheInstallAideAndReportsItsFailures) {
  // Type 1 makes this a Palm user. The returned id is not needed, as the user is chosen by the
  // text in the list.
  const int32_t pat = AddRow("Pat", 1);
  (void)pat;
  std::vector<std::string> installed;
  int32_t result = 0;
  bool withEntry = true;
  // The loader reads withEntry and its installFile reads result at the time of the call, so the
  // steps below change the outcome by setting these variables. With withEntry false the library
  // still counts as loaded but lacks the entry, which is another failure than a library that is
  // not found.
  plat::SetPalmInstallAideLoader([&](plat::PalmInstallAide* aide, int32_t*) {
    if (withEntry) {
      aide->installFile = [&](const char* user, const char* path) {
        installed.push_back(std::string(user) + "|" + path);
        return result;
      };
    }
    return true;
  });
  // Every start made through this launcher reports file-not-found, so both print engine buttons
  // end in their failure box while the attempted path is still recorded.
  plat::RecordingLauncher launcher(plat::kLaunchFileNotFound);
  const std::string work = plat::WorkFolder();
  Seen seen;
  Run(&seen, [&] {
    WithInstall("Pat (Palm)", [&](AP_InstallDlg& dialog) {
      EXPECT_EQ(dialog.UserName(), "Pat") << "the user chosen, by RecId";
      EXPECT_EQ(dialog.PdaType(), 1);
      EXPECT_EQ(Text(AP_IDC_INSTALL_APP), "Install Pda Application...");
      EXPECT_FALSE(Shown(AP_IDC_INSTALL_IPCONFIG));
      {
        MessageBoxScript boxes;
        // A Palm user gets a HotSync question instead of the cradle one, and success means only
        // that the file is queued for the next HotSync.
        boxes.Expect("Install to Palm", "Setup HotSync to install the\n'Tovalo' application to Palm\nuser 'Pat'.", plat::IDOK)
            .Expect("Cradle Device", "Done - application will be sent\nto device on next HotSync.", plat::IDOK);
        m_driver.Tap(AP_IDC_INSTALL_APP);
      }
      EXPECT_EQ(installed, (std::vector<std::string>{"Pat|" + work + "/Tovalo.prc"}));
      // The entry returned 0 for the success above; a negative value makes the same call a
      // failure, and the box then names the file and the user.
      result = -1;
      {
        MessageBoxScript boxes;
        boxes.Expect("Install to Palm", plat::IDOK)
            .Expect("Install Failed", "Install of '" + work + "/Tovalo.prc' for HotSync user 'Pat' failed.", plat::IDOK);
        m_driver.Tap(AP_IDC_INSTALL_APP);
      }
      // The library loads but has no installFile, which is reported as status 127, the Windows
      // code for a procedure not found. The next install sees the change, so the library is loaded
      // anew for each one.
      withEntry = false;
      {
        MessageBoxScript boxes;
        boxes.Expect("Install to Palm", plat::IDOK)
            .Expect("Error loading dll", "Unable to load Palm helper dll '" + work + "/Instaide.dll'. Status=127", plat::IDOK);
        m_driver.Tap(AP_IDC_INSTALL_APP);
      }
      // Now the load itself fails, with status 126, the Windows code for a module not found.
      plat::SetPalmInstallAideLoader(plat::FakePalmInstallAide({}, plat::kErrorModNotFound));
      {
        MessageBoxScript boxes;
        boxes.Expect("Install to Palm", plat::IDOK)
            .Expect("Error loading dll", "Unable to load Palm helper dll '" + work + "/Instaide.dll'. Status=126", plat::IDOK);
        m_driver.Tap(AP_IDC_INSTALL_APP);
      }
      {
        MessageBoxScript boxes;
        boxes.Expect("Install to Palm", plat::IDCANCEL);
        m_driver.Tap(AP_IDC_INSTALL_APP);
      }
      // Only the success and the -1 reached installFile. The missing entry, the missing library
      // and the Cancel all ended before it.
      EXPECT_EQ(installed.size(), 2u);
      {
        MessageBoxScript boxes;
        // The Palm text says "Launch" and the Pocket PC text below says "launch"; both are
        // compared as written.
        boxes.Expect("Install Failed", "Failed to Launch \"PrintBoy Palm Print Engine.exe\"", plat::IDOK);
        m_driver.Tap(AP_IDC_INSTALL_PRINT_ENGINE);
      }
    });
    // A second dialog in the same run, for the other device type. It comes after the Palm one,
    // which fixes the order of the recorded calls.
    WithInstall("Anna (CE)", [&](AP_InstallDlg&) {
      MessageBoxScript boxes;
      boxes.Expect("Install Failed", "Failed to launch \"PrintBoy PocketPC Print Engine.exe\"", plat::IDOK);
      m_driver.Tap(AP_IDC_INSTALL_PRINT_ENGINE);
    });
  });
  const auto calls = launcher.Calls();
  // Guards the two indexed reads below. Each call holds just the installer's path: it is started
  // directly, without an opener in front as for a document.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{work + "/PrintBoy Palm Print Engine.exe"}));
  EXPECT_EQ(calls[1], (std::vector<std::string>{work + "/PrintBoy PocketPC Print Engine.exe"}));
}

TEST_F(InstallDlgTest, AnUnknownDeviceTypeClosesTheDialog) {
  AddRow("Odd", 3);
  Seen seen;
  Run(&seen, [&] {
    // The steps of WithInstall do not fit here, since they expect a dialog that stays up until its
    // Close button is tapped.
    AP_AdminApp::MainWindow()->Tabs().SelectPage(1);
    m_driver.Choose(AP_IDC_USER_COMBO, "Odd (Unknown)");
    MessageBoxScript boxes;
    // The script must be in place before the tap, because the box comes up while the dialog opens.
    // Its text carries the user's name and the stored type number 3.
    boxes.Expect("Install Failed", "InstallPda - Pda: Odd, has unknown Pda type 3", plat::IDOK);
    m_driver.Tap(AP_IDC_USER_INSTALL);
  });
}

}  // namespace
