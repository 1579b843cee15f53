// The application main and the main window, played through the window driver over a fresh
// device root: the first start asks for a first sync, an upgrade waiting ends the program, the
// window's commands and minimising, the printer set-up program and a database that cannot be
// brought up to date.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Wnd.h"
#include "Pda/core/AP_AboutFrame.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_DevicePaths.h"
#include "Pda/core/AP_MainFrame.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/core/AP_WinMain.h"
#include "Pda/core/tests/DeviceDbTesting.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "platform/ce/plat_device_process.h"
#include "platform/win/plat_ipc.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_window.h"
#include "testing/TempFolder.h"

namespace {

using tovalo::testing::DeviceScreenTest;
using tovalo::testing::TempFolder;

// The tests play the user of the application main through a driver. Most queue handlers and box
// answers first and then call Main, which runs the message loop until the program ends, so what a
// handler expects is checked during the run and what follows the call is checked after it. Queued
// handlers are used up in order, one each time a window or box waits for input, so their order in
// a test is the order of the screens. One test creates the window itself to see when commands
// arrive, and the last goes through WinMain to cover the log and the upgrader as well.
constexpr char kNoSettingsText[] =
    "It is required that you sync with Server to get user settings.\n\nYes - to get settings "
    "now.\nNo  - to exit Tovalo.";

// The main window with its commands on record.
class RecordingMainFrame : public AP_MainFrame {
 public:
  // Records the id as it came, before the base class acts on it, so a command is on record even
  // when handling it opens another screen.
  bool OnCommand(plat::WPARAM id) override {
    commands.push_back(static_cast<uint32_t>(id));
    return AP_MainFrame::OnCommand(id);
  }
  std::vector<uint32_t> commands;
};

class MainWindowTest : public DeviceScreenTest {
 protected:
  MainWindowTest() : m_app(AP_StartUp()) { AP_AddResources(Module()); }
  ~MainWindowTest() override { AP_ShutDown(); }

  // A device after its first sync: UserConfig holds its record.
  void AddUserSettings() { Add(UCFG_TABLE, {{UCFG_REC_ID, 1}, {310, std::string("Maple Co")}}); }
  // A file at a device path below the device root.
  void PutDeviceFile(const std::string& relative) {
    // The stream is a temporary: the file is written and closed when the statement ends, before
    // the program can look for it.
    const std::string native = m_folder.HostPath(relative);
    std::filesystem::create_directories(std::filesystem::path(native).parent_path());
    std::ofstream(native) << "program";
  }
  static bool CurrentIsAbout() {
    NX_Frame* frame = NX_Frame::CurrentFrame();
    return frame && frame->GetDialogId() == AP_IDD_ABOUT;
  }

  AP_App* m_app;
};

TEST_F(MainWindowTest, AFirstStartCreatesTheControlRecordAndAsksForASyncBeforeTheWindowShows) {
  // Starts as true so that the check below also fails when the box never appears and the handler
  // never runs.
  bool windowShown = true;
  m_driver.OnDialog("No User Settings", [&] {
    windowShown = plat::IsWindowVisible(NX_Frame::CurrentFrame()->GetHwnd());
    m_driver.Tap(plat::IDNO);
  });
  // No quits: the run ends without its work, saying what the device needs.
  EXPECT_EQ(m_app->Main(), 1);
  EXPECT_STREQ(AP_EndReason().c_str(),
               "the device has no user settings: it needs a first sync with the sync server, "
               "which was declined (\"No User Settings\" answered No)");
  EXPECT_FALSE(windowShown);
  ASSERT_EQ(m_driver.Boxes().size(), 1u);
  EXPECT_EQ(m_driver.Boxes()[0].text, kNoSettingsText);
  // The control record stays in the database although the sync was declined, while the accessors
  // in memory are gone once Main has returned.
  EXPECT_NE(Stored(CTRL_TABLE, CTRL_RECORD_REC_ID, CTRL_TABLE + 1), "missing");
  EXPECT_EQ(AP_ControlRecord::Current(), nullptr);
  EXPECT_EQ(AP_UserConfig::Current(), nullptr);
}

TEST_F(MainWindowTest, YesPostsTheSyncCommandWhichArrivesAfterInitReturned) {
  // Queued before Create because the question is asked while the window is being created.
  m_driver.AnswerBox("No User Settings", plat::IDYES);
  RecordingMainFrame main;
  // The frame is a local object, so the test holds a reference of its own: the count must not
  // reach zero for something the scope destroys.
  main.AddRef();
  ASSERT_TRUE(main.Create(true));
  // A command sent directly would already be on record here; an empty list shows that it was
  // posted and waits for the pump.
  EXPECT_TRUE(main.commands.empty());
  m_driver.PumpUntilIdle();
  EXPECT_EQ(main.commands, std::vector<uint32_t>{AP_CMD_SYNC});
  main.Destroy();
}

TEST_F(MainWindowTest, WithUserSettingsTheMainMakesTheAccessorAndRunsUntilExit) {
  AddUserSettings();
  m_driver.OnDialog("", [&] {
    EXPECT_NE(AP_UserConfig::Current(), nullptr);
    m_driver.MenuCommand(AP_CMD_EXIT);
  });
  EXPECT_EQ(m_app->Main(), 0);
  EXPECT_EQ(AP_UserConfig::Current(), nullptr);
}

TEST_F(MainWindowTest, MinimisingTheMainWindowEndsTheProgram) {
  AddUserSettings();
  // No exit command follows, so Main can return only because minimising ended the run.
  m_driver.OnDialog("", [&] { m_driver.Minimize(m_driver.CurrentWindow()); });
  EXPECT_EQ(m_app->Main(), 0);
}

TEST_F(MainWindowTest, AnUpgradeThatArrivedWhileAScreenWasOpenEndsTheProgramWithoutABox) {
  AddUserSettings();
  m_driver.OnDialog("", [&] { m_driver.Tap(static_cast<int32_t>(AP_CMD_ABOUT)); });
  m_driver.OnDialog("", [&] {
    EXPECT_TRUE(CurrentIsAbout());
    // The upgrader appears while About covers the main window, so it is noticed only when the main
    // window comes back. The announcing box belongs to the end of WinMain, which is why Main alone
    // shows none.
    PutDeviceFile("Program Files/Tovalo/TovaloUpgrade.exe");
    m_driver.Tap(AP_IDC_ABOUT_CLOSE);  // the main window comes back and quits at once
  });
  EXPECT_EQ(m_app->Main(), 0);
  EXPECT_TRUE(m_driver.Boxes().empty());
}

TEST_F(MainWindowTest, CommandsDispatchByTheirLow16Bits) {
  AddUserSettings();
  m_driver.OnDialog("", [&] {
    // 0x12340000 fills only the upper half, so the low 16 bits are still AP_CMD_ABOUT and the
    // About screen opens.
    NX_Frame::CurrentFrame()->OnCommand(0x12340000u | AP_CMD_ABOUT);
    EXPECT_TRUE(CurrentIsAbout());
    m_driver.MenuCommand(AP_IDC_ABOUT_CLOSE);
  });
  m_driver.OnDialog("", [&] {
    // A command without a row is the frame's: not handled, nothing happens.
    EXPECT_FALSE(NX_Frame::CurrentFrame()->OnCommand(1345));
    // With every upper bit set the value would be negative as a signed number; the low half still
    // selects the exit.
    NX_Frame::CurrentFrame()->OnCommand(0xFFFF0000u | AP_CMD_EXIT);
  });
  EXPECT_EQ(m_app->Main(), 0);
}

TEST_F(MainWindowTest, ThePrinterSetUpProgramIsStartedWhenItIsThereAndExplainedWhenNot) {
  AddUserSettings();
  // Takes the place of real process starts while it is in scope, so the dummy file is never
  // executed.
  plat::DeviceProcessRecorder starter;
  // The first try finds no program and brings the box; the second handler runs when the main
  // window waits again, creates the file and repeats the command.
  m_driver.OnDialog("", [&] { m_driver.MenuCommand(AP_CMD_PRINTER_SETUP); });
  m_driver.AnswerBox("PrintBoy not found", plat::IDOK,
                     "The PrintBoy setup program does not exist on this device. Install PrintBoy "
                     "from TovaloAdmin->User->InstallPda to enable this option.");
  m_driver.OnDialog("", [&] {
    PutDeviceFile("Program Files/Printboy PocketPC/PrintSetup.exe");
    m_driver.MenuCommand(AP_CMD_PRINTER_SETUP);
    m_driver.MenuCommand(AP_CMD_EXIT);
  });
  EXPECT_EQ(m_app->Main(), 0);
  // Two commands but one call: the try without the file started nothing.
  ASSERT_EQ(starter.Calls().size(), 1u);
  const plat::DeviceProcessCall& call = starter.Calls()[0];
  EXPECT_EQ(call.operation, "ShellExecuteEx");
  EXPECT_EQ(call.path, "\\Program Files\\Printboy PocketPC\\PrintSetup.exe");
  EXPECT_EQ(call.verb, "open");
  EXPECT_EQ(call.commandLine, "");
  EXPECT_EQ(call.showCommand, 1);
}

TEST_F(MainWindowTest, ADatabaseThatCannotBeRemovedStopsTheStartWithoutAMainWindow) {
  AddUserSettings();
  // A version older than the program's makes the start replace the database, which begins with
  // removing the file.
  tovalo::testing::StampDeviceDbVersion("4.4.000.0");
  // A file held open cannot be removed.
  NX_File holder(PTH_PdaDbPath(), "rb");
  NX_Status opened;
  // The holder keeps the file open until the test ends, thus throughout Main.
  ASSERT_TRUE(holder.Open(opened));
  m_driver.AnswerBox("Tovalo Msg", plat::IDOK, "Unable to remove '\\Tovalo.mrx'");
  EXPECT_EQ(m_app->Main(), 1);
  EXPECT_STREQ(AP_EndReason().c_str(),
               "the device database cannot be prepared: Unable to remove '\\Tovalo.mrx'");
  EXPECT_EQ(NX_Frame::CurrentFrame(), nullptr);
  EXPECT_EQ(AP_ControlRecord::Current(), nullptr);
}

TEST_F(MainWindowTest, AnUpgraderThatArrivedDuringTheRunIsAnnouncedAndStartedAtItsEnd) {
  AddUserSettings();
  ASSERT_TRUE(PTH_MakeProgramFolder());
  plat::DeviceProcessRecorder starter;
  m_driver.OnDialog("", [&] {
    // Put in place only once the main window is up, with the exit right behind it, so the upgrader
    // is met at the end of the run.
    PutDeviceFile("Program Files/Tovalo/TovaloUpgrade.exe");
    m_driver.MenuCommand(AP_CMD_EXIT);
  });
  m_driver.AnswerBox("Tovalo Upgrade Msg", plat::IDOK);

  EXPECT_EQ(WinMain(Module(), 0, u"", 1), 0);

  NX_Status status;
  // WinMain changes settings of the whole process: the log writer, the frame window class and the
  // messaging folder. They are put back here so that later tests in the same process don't inherit
  // them.
  LogSetWriter(status, nullptr);
  NX_Wnd::SetFrameWindowClass(tovalo::testing::kTestFrameClass, 0, 0);
  plat::SetWindowMessagingFolder("");
  ASSERT_EQ(starter.Calls().size(), 1u);
  EXPECT_EQ(starter.Calls()[0].path, "\\Program Files\\Tovalo\\TovaloUpgrade.exe");
  const std::string log =
      TempFolder::ReadFile(m_folder.HostPath("Program Files/Tovalo/Tovalo.log"));
  // The two leading spaces separate the date and time from the text, so each search matches a
  // complete message up to its line end.
  EXPECT_NE(log.find("  " + std::string(84, '-') + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  Application startup v5.0.003.0\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  TovaloUpgrade.exe launched ok.\r\n"), std::string::npos) << log;
  // A run that hands over to the upgrader ends its log with the launch and not with the normal
  // closing line.
  EXPECT_EQ(log.find("Application ends normally."), std::string::npos) << log;
}

}  // namespace
