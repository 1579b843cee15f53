// The application object's run and message loop with accelerators, and the tray icon.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NX_Common_V1/NX_App.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_TrayIcon.h"
#include "platform/win/plat_menu.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_window.h"
#include "testing/WindowTest.h"

namespace {

using namespace plat;
using tovalo::testing::Control;
using tovalo::testing::Dialog;
using tovalo::testing::WindowTest;

constexpr uint16_t kAdminDialog = 800;
constexpr uint32_t kAccelerators = 801;
constexpr uint32_t kSaveCommand = 40001;
// One number names the string, icon and menu resources, and comes back as the icon id in tray
// messages.
constexpr uint32_t kTrayId = 900;
constexpr uint32_t kLongTipId = 901;
constexpr UINT kTrayMessage = WM_APP + 1;

// Points at the running fixture's log and is null otherwise, which turns Log into a no-op.
std::vector<std::string>* g_log = nullptr;
void Log(const std::string& entry) {
  if (g_log) g_log->push_back(entry);
}

// The program's window: it quits on its save command and hands tray messages to its icon.
class AdminFrame : public NX_Frame {
 public:
  AdminFrame() : NX_Frame(kAdminDialog, false, false) { SetTitle("Admin"); }

  LRESULT WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_KEYDOWN) Log("key " + std::to_string(wParam));
    // Tray messages carry the icon id in wParam and the mouse message in lParam. They are answered
    // here and do not reach the base class.
    if (message == kTrayMessage && handle == GetHwnd()) {
      return tray.OnNotify(static_cast<uint32_t>(wParam), static_cast<UINT>(lParam)) ? 1 : 0;
    }
    return NX_Frame::WindowProc(handle, message, wParam, lParam);
  }
  bool OnCommand(WPARAM id) override {
    // The high word is 0 for a menu choice and 1 for an accelerator; larger values are control
    // notifications, which are left unhandled.
    if (HIWORD(id) > 1) return false;
    Log("command " + std::to_string(LOWORD(id)));
    // The exit code 3 travels through the message loop and becomes the result of Execute.
    if (LOWORD(id) == kSaveCommand) PostQuitMessage(3);
    return true;
  }

  NX_TrayIcon tray;
};

// An application whose steps are logged; one of them may fail.
class TestApp : public NX_App {
 public:
  void OnStart(NX_Status& status) override { Step("OnStart", status); }
  void LoadSettings(NX_Status& status) override { Step("LoadSettings", status); }
  void Initialize(NX_Status& status) override {
    Step("Initialize", status);
    // A failed step stops before the window exists, so frame stays null.
    if (status.Failed() || !withFrame) return;
    LoadAccelerators(kAccelerators);
    frame = new AdminFrame;
    frame->Create(true);
  }
  int32_t MessageLoop() override {
    Log("MessageLoop");
    // Without a window nothing would post the quit message, so a fixed 7 stands for the loop's
    // result.
    return withFrame ? NX_App::MessageLoop() : 7;
  }
  void OnExit() override { Log("OnExit"); }
  void Shutdown() override {
    Log("Shutdown");
    if (frame) frame->Close(0);
  }

  // Name of the step that is to fail; empty matches no step.
  std::string failing;
  bool withFrame = false;
  AdminFrame* frame = nullptr;

 private:
  // Logs the step before failing it, so a failed step still appears in the log. Setting a
  // description is what marks the status as failed.
  void Step(const std::string& name, NX_Status& status) {
    Log(name);
    if (name == failing) status.SetDescription((name + " failed").c_str());
  }
};

// Registers the resources the tests look up by id and collects the log entries of the frame and
// the application.
class AppTest : public WindowTest {
 protected:
  AppTest() {
    g_log = &m_log;
    AddDialogResource(Module(), kAdminDialog, Dialog("", 200, 100, true, {}));
    ACCEL save;
    save.fVirt = FVIRTKEY | FCONTROL;
    save.key = 'S';
    save.cmd = kSaveCommand;
    AddAcceleratorResource(Module(), kAccelerators, {save});
    AddStringResource(Module(), kTrayId, "Tovalo Admin");
    // Longer than a tooltip can hold, so that the cut shows.
    AddStringResource(Module(), kLongTipId, std::string(100, 't'));
    AddIconResource(Module(), kTrayId);
    AddMenuResource(Module(), kTrayId,
                    {MenuItemTemplate{"Tray", 0, 0, {{"Open", 41, 0, {}}, {"Exit", 42, 0, {}}}}});
  }
  // Clears the pointer before m_log is destroyed, so that nothing logs into a dead vector.
  ~AppTest() override { g_log = nullptr; }

  std::vector<std::string> m_log;
};

// A failed step makes Execute return 0 and also skips OnExit and Shutdown; only a run that reaches
// the message loop gets those two.
TEST_F(AppTest, RunTakesItsStepsInOrderAndAFailedStepEndsIt) {
  struct Case {
    const char* failing;
    int32_t result;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {"", 7, {"OnStart", "LoadSettings", "Initialize", "MessageLoop", "OnExit", "Shutdown"}},
      {"OnStart", 0, {"OnStart"}},
      {"LoadSettings", 0, {"OnStart", "LoadSettings"}},
      {"Initialize", 0, {"OnStart", "LoadSettings", "Initialize"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.failing);
    m_log.clear();
    // Each case has its own application, destroyed at the end of the pass, which is why Current is
    // null after the loop.
    TestApp app;
    app.failing = test.failing;
    EXPECT_EQ(app.Execute(Module(), 0, "UserName", 1), test.result);
    EXPECT_EQ(m_log, test.steps);
    EXPECT_EQ(app.GetCommandLine(), "UserName");
    EXPECT_EQ(NX_App::Current(), &app);
  }
  EXPECT_EQ(NX_App::Current(), nullptr);
}

TEST_F(AppTest, TheMessageLoopTurnsAnAcceleratorIntoItsCommandOnly) {
  TestApp app;
  app.withFrame = true;
  // The keys are entered once the Admin window is up. Ctrl+S also ends the loop through the
  // frame's save command; without it Execute would not return.
  m_driver.OnDialog("Admin", [&] {
    m_driver.Key('X');  // no accelerator: dispatched as a key
    m_driver.Hold(VK_CONTROL, true);
    m_driver.Key('S');
    m_driver.Hold(VK_CONTROL, false);
  });
  EXPECT_EQ(app.Execute(Module(), 0, "", 1), 3);
  // 88 is the key code of X. There is no "key 83" for S, because the accelerator consumes that key
  // press and only its command arrives.
  EXPECT_EQ(m_log, (std::vector<std::string>{"OnStart", "LoadSettings", "Initialize", "MessageLoop",
                                             "key 88", "command 40001", "OnExit", "Shutdown"}));
}

TEST_F(AppTest, TheTrayIconShowsItsMenuAndRunsItsDefaultCommand) {
  auto* frame = new AdminFrame;
  frame->Create(true);
  NX_TrayIcon& tray = frame->tray;
  EXPECT_FALSE(tray.SetIcon(kTrayId, 0));  // no owner yet
  // The result is the length of the tooltip text: "Tovalo Admin" has 12 characters.
  EXPECT_EQ(tray.Create(frame->GetHwnd(), kTrayMessage, kTrayId), 12);
  EXPECT_TRUE(tray.SetIcon(0, 0));  // nothing shown: nothing to remove
  ASSERT_TRUE(tray.SetIcon(kTrayId, 0));
  std::vector<TrayIcon> icons = GetTrayIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].tip, "Tovalo Admin");
  EXPECT_EQ(icons[0].owner, frame->GetHwnd());

  std::vector<PopupMenuItem> shown;
  SetPopupMenuObserver([&](const PopupMenuCall& call) { shown = call.items; });
  // The choice is set up before the click, as the menu is shown and answered while the click is
  // handled.
  m_driver.ChoosePopupItem("Exit");
  m_driver.TrayClick(kTrayId, WM_RBUTTONUP);
  // The observer refers to the local vector, so it is removed before that goes out of scope.
  SetPopupMenuObserver(nullptr);
  ASSERT_EQ(shown.size(), 2u);
  // The first entry, Open, is the default, and so the double click below runs command 41 without
  // showing a menu.
  EXPECT_TRUE(shown[0].isDefault);
  EXPECT_FALSE(shown[1].isDefault);
  m_driver.TrayClick(kTrayId, WM_LBUTTONDBLCLK);
  m_driver.TrayClick(kTrayId, WM_LBUTTONDOWN);  // not the icon's business
  EXPECT_EQ(m_log, (std::vector<std::string>{"command 42", "command 41"}));
  // A message for another icon id is reported as not handled.
  EXPECT_FALSE(tray.OnNotify(kTrayId + 1, WM_RBUTTONUP));

  ASSERT_TRUE(tray.SetIcon(0, 0));
  EXPECT_TRUE(GetTrayIcons().empty());
  frame->Close(0);
}

TEST_F(AppTest, ALongTooltipIsCutToFitAndTheIconGoesWithItsObject) {
  auto* frame = new AdminFrame;
  frame->Create(true);
  {
    NX_TrayIcon tray;
    // The 100 characters are cut to 63, and the length after the cut is returned.
    EXPECT_EQ(tray.Create(frame->GetHwnd(), kTrayMessage, kLongTipId), 63);
    // Creating again puts the short tooltip in place, so the long text seen below must come from
    // the second argument of SetIcon.
    tray.Create(frame->GetHwnd(), kTrayMessage, kTrayId);
    ASSERT_TRUE(tray.SetIcon(kTrayId, kLongTipId));
    ASSERT_EQ(GetTrayIcons().size(), 1u);
    EXPECT_EQ(GetTrayIcons()[0].tip, std::string(63, 't'));
    ASSERT_TRUE(tray.SetIcon(kTrayId, 0));  // a change keeps the tooltip
    EXPECT_EQ(GetTrayIcons()[0].tip, std::string(63, 't'));
  }
  // The tray object went out of scope with its icon still shown, so its destructor must have
  // removed it while the owner window was still open.
  EXPECT_TRUE(GetTrayIcons().empty());
  frame->Close(0);
}

}  // namespace
