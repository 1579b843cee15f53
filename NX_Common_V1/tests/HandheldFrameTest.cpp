// The handheld's frames: the frame stack (children, close-on-open-child, closing the whole stack
// by the flag or by the close message), the menu bar, the input panel's layouts and preference,
// activation as frames come and go, and a quit message during a box.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Resources.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_menu.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"
#include "testing/WindowTest.h"

namespace {

using namespace plat;
using tovalo::testing::ClientRectOf;
using tovalo::testing::HandheldWindowTest;
using tovalo::testing::kTestFrameClass;
using Entries = std::vector<std::string>;

constexpr uint16_t kScreenDialog = 900;
constexpr uint32_t kScreenMenuBar = 900;
constexpr uint32_t kFileString = 901;
constexpr uint32_t kFileButton = 902;
constexpr int32_t kNameId = 910;   // moved, kept where a value is -1
constexpr int32_t kNotesId = 911;  // shown with the panel down, hidden with it up
constexpr int32_t kSaveId = 912;   // follows the panel's top
constexpr int32_t kLabelId = 913;  // listed, but has no window object: left alone
constexpr int32_t kCommandNew = 920;
constexpr int32_t kCommandClose = 921;
constexpr int32_t kCommandAsk = 922;

// What happens to the test's frames, in order, across the whole test.
Entries* g_events = nullptr;
void Event(const std::string& entry) {
  if (g_events) g_events->push_back(entry);
}

// A screen of the sample: a dialog with a name and a notes edit, a save button and a label, a
// menu bar File: New, Close, Ask; layout rows for both states of the input panel.
class ScreenFrame : public NX_Frame {
 public:
  ScreenFrame(std::string name, bool closeOnOpenChild, bool stayOpen = false)
      : NX_Frame(kScreenDialog, closeOnOpenChild, false),
        nameEdit(this),
        notes(this),
        save(this),
        m_name(std::move(name)),
        m_stayOpen(stayOpen) {
    SetMenuBarId(kScreenMenuBar);
    SetTitle(m_name.c_str());
  }
  ~ScreenFrame() override { Event(m_name + " freed"); }

  bool Init() override {
    ++inits;
    Event(m_name + " Init");
    nameEdit.Attach(GetControl(kNameId));
    notes.Attach(GetControl(kNotesId));
    save.Attach(GetControl(kSaveId));
    if (askPanelDown) SHSipPreference(GetHwnd(), SIP_DOWN);
    return NX_Frame::Init();
  }
  const NX_LayoutRow* GetLayoutTable() override {
    static const NX_LayoutRow rows[] = {
        {kNameId, 1, {{-1, 40, 200, -1}, {-1, 30, 150, -1}}},
        {kNotesId, 1, {{10, 70, 220, 100}, {10, 60, 220, 60}}},
        {kSaveId, 1, {{10, 240, -1, -1}, {10, 160, -1, -1}}},
        {kLabelId, 0, {{0, 0, 10, 10}, {0, 0, 10, 10}}},
        {NX_LAYOUT_END, 0, {}},
    };
    return rows;
  }
  bool OnCommand(WPARAM id) override {
    Event(m_name + " command " + std::to_string(LOWORD(id)));
    if (LOWORD(id) == kCommandAsk) {
      Event(m_name + " answer " + std::to_string(MessageBox("Save?", "Tovalo Msg", NX_MB_YESNO)));
      return true;
    }
    return LOWORD(id) == kCommandNew || LOWORD(id) == kCommandClose;
  }
  bool StayOpen() override { return m_stayOpen; }
  LRESULT WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (handle == GetHwnd() && traceActivation) {
      if (message == WM_ACTIVATE) {
        Event(m_name + (LOWORD(wParam) == WA_INACTIVE ? " inactive" : " active"));
      } else if (message == WM_DESTROY) {
        Event(m_name + " destroyed");
      }
    }
    return NX_Frame::WindowProc(handle, message, wParam, lParam);
  }

  NX_EditCtrl nameEdit;
  NX_EditCtrl notes;
  NX_Button save;
  int inits = 0;
  bool askPanelDown = false;
  bool traceActivation = false;

 private:
  std::string m_name;
  bool m_stayOpen;
};

class HandheldFrameTest : public HandheldWindowTest {
 protected:
  HandheldFrameTest() {
    g_events = &m_events;
    HINSTANCE module = Module();
    AddDialogResource(
        module, kScreenDialog,
        NX_HandheldDialog(kHandheldScreenWidth, kFrameClientHeight,
                          {NX_Control(kEditClass, kNameId, "", WS_TABSTOP, 10, 10, 100, 14),
                           NX_Control(kEditClass, kNotesId, "", ES_MULTILINE, 10, 30, 100, 40),
                           NX_Control(kButtonClass, kSaveId, "Save", WS_TABSTOP, 10, 200, 60, 18),
                           NX_Control(kStaticClass, kLabelId, "Name:", 0, 120, 10, 40, 14)}));
    AddStringResource(module, kFileString, "File");
    MenuItemTemplate file;
    file.text = "File";
    file.popup = {
        {"New", kCommandNew, 0, {}}, {"Close", kCommandClose, 0, {}}, {"Ask", kCommandAsk, 0, {}}};
    AddMenuResource(module, kScreenMenuBar, {file});
    MenuBarTemplate bar;
    bar.buttons = {{kFileButton, kFileString, "", 0}};
    AddMenuBarResource(module, kScreenMenuBar, bar);
  }
  ~HandheldFrameTest() override { g_events = nullptr; }

  // The titles of the frame windows that exist, in creation order.
  static Entries FrameWindows() {
    Entries titles;
    EnumWindows(
        [](HWND window, LPARAM list) {
          char name[64] = {};
          GetClassName(window, name, sizeof(name));
          if (std::string(name) == kTestFrameClass) {
            reinterpret_cast<Entries*>(list)->push_back(GetWindowTextString(window));
          }
          return true;
        },
        reinterpret_cast<LPARAM>(&titles));
    return titles;
  }

  static std::string CurrentTitle() {
    NX_Frame* current = NX_Frame::CurrentFrame();
    return current ? current->GetTitle().c_str() : "none";
  }

  Entries m_events;
};

TEST_F(HandheldFrameTest, TheStackKeepsExactlyTheWindowsItsFramesShowAndFreesEachFrameOnce) {
  auto* main = new ScreenFrame("main", false, true);
  ASSERT_TRUE(main->Create(true));
  EXPECT_EQ(FrameWindows(), (Entries{"main"}));
  EXPECT_EQ(CurrentTitle(), "main");

  auto* list = new ScreenFrame("list", true);
  main->OpenChild(list);
  EXPECT_EQ(list->GetOpener(), main);
  EXPECT_EQ(main->GetChildFrame(), list);
  EXPECT_EQ(FrameWindows(), (Entries{"main", "list"}));
  EXPECT_EQ(CurrentTitle(), "list");

  // The list closes on opening a child: its window goes, its object stays.
  auto* editor = new ScreenFrame("editor", false);
  list->OpenChild(editor);
  EXPECT_EQ(FrameWindows(), (Entries{"main", "editor"}));
  EXPECT_EQ(list->GetHwnd(), 0u);
  EXPECT_EQ(CurrentTitle(), "editor");

  // Closing the editor makes the list again, which runs its Init again.
  editor->Close(0);
  EXPECT_EQ(FrameWindows(), (Entries{"main", "list"}));
  EXPECT_EQ(list->inits, 2);
  EXPECT_EQ(list->GetChildFrame(), nullptr);
  EXPECT_EQ(CurrentTitle(), "list");

  // With the stack-closing flag every frame down to the main window closes.
  list->OpenChild(new ScreenFrame("editor", false));
  m_events.clear();
  NX_Frame::SetCloseChain(true);
  NX_Frame::CurrentFrame()->Close(0);
  EXPECT_FALSE(NX_Frame::CloseChain());
  EXPECT_EQ(FrameWindows(), (Entries{"main"}));
  EXPECT_EQ(CurrentTitle(), "main");
  EXPECT_EQ(main->GetChildFrame(), nullptr);
  EXPECT_EQ(m_events, (Entries{"list freed", "editor freed"}));
  EXPECT_EQ(main->inits, 1);  // its window stayed: redrawn, not made again

  // The next close is an ordinary one.
  auto* about = new ScreenFrame("about", false);
  main->OpenChild(about);
  about->Close(0);
  EXPECT_EQ(FrameWindows(), (Entries{"main"}));
  main->Close(0);
  EXPECT_EQ(FrameWindows(), Entries{});
  EXPECT_EQ(NX_Frame::CurrentFrame(), nullptr);
  EXPECT_EQ(std::count(m_events.begin(), m_events.end(), "main freed"), 1);
}

TEST_F(HandheldFrameTest, TheCloseMessageToAnyFrameWindowClosesTheStackDownToTheMainWindow) {
  const struct {
    bool mainCloses;  // the main window closes on opening a child (and comes back with Init)
    bool listCloses;
    const char* target;
    Entries windows;
  } cases[] = {
      {false, true, "main", {"main", "editor"}},
      {false, true, "editor", {"main", "editor"}},
      {true, false, "list", {"list", "editor"}},
      {true, false, "editor", {"list", "editor"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.target) + (test.mainCloses ? " main closes" : ""));
    auto* main = new ScreenFrame("main", test.mainCloses, true);
    main->Create(true);
    auto* list = new ScreenFrame("list", test.listCloses);
    main->OpenChild(list);
    auto* editor = new ScreenFrame("editor", false);
    list->OpenChild(editor);
    EXPECT_EQ(FrameWindows(), test.windows);
    std::map<std::string, HWND> windows{
        {"main", main->GetHwnd()}, {"list", list->GetHwnd()}, {"editor", editor->GetHwnd()}};
    m_events.clear();
    PostMessage(windows[test.target], NX_WM_CLOSESTACK, 0, 0);
    m_driver.PumpUntilIdle();
    EXPECT_EQ(FrameWindows(), (Entries{"main"}));
    EXPECT_FALSE(NX_Frame::CloseChain());
    EXPECT_EQ(CurrentTitle(), "main");
    Entries expected{"list freed", "editor freed"};
    if (test.mainCloses) expected.insert(expected.begin(), "main Init");
    EXPECT_EQ(m_events, expected);

    // With the main window alone, the message closes nothing.
    SendMessage(main->GetHwnd(), NX_WM_CLOSESTACK, 0, 0);
    EXPECT_EQ(FrameWindows(), (Entries{"main"}));
    EXPECT_FALSE(NX_Frame::CloseChain());
    main->Close(0);
  }
}

TEST_F(HandheldFrameTest, AFrameWithDialogIdZeroCreatesNothing) {
  NX_Ptr<NX_Frame> frameSet(new NX_Frame(0, false, false));
  EXPECT_TRUE(frameSet->Create(true));
  EXPECT_EQ(frameSet->GetHwnd(), 0u);
  EXPECT_EQ(NX_Frame::CurrentFrame(), nullptr);
  EXPECT_EQ(frameSet->RefCount(), 1);  // no reference of its own
  EXPECT_EQ(FrameWindows(), Entries{});
}

TEST_F(HandheldFrameTest, TheMenuBarTakesItsHeightAndSendsItsItemsToTheFrame) {
  for (bool menuBar : {false, true}) {
    SCOPED_TRACE(menuBar);
    NX_Frame::SetMenuBarFlag(menuBar);
    auto* frame = new ScreenFrame("main", false, true);
    frame->Create(true);
    RECT rect;
    GetWindowRect(frame->GetHwnd(), &rect);
    const int32_t height = menuBar ? kFrameClientHeight : kFrameClientHeight + kMenuBarHeight;
    EXPECT_EQ(rect,
              (RECT{0, kNavigationBarHeight, kHandheldScreenWidth, kNavigationBarHeight + height}));
    GetClientRect(frame->GetChildDialog(), &rect);
    EXPECT_EQ(rect.bottom, height);  // the dialog fills the frame
    HWND bar = SHFindMenuBar(frame->GetHwnd());
    EXPECT_EQ(bar != 0, menuBar);
    if (menuBar) {
      m_events.clear();
      m_driver.MenuCommand(kCommandClose);
      EXPECT_EQ(m_events, (Entries{"main command 921"}));
    }
    frame->Close(0);
    EXPECT_FALSE(IsWindow(bar));
  }
}

TEST_F(HandheldFrameTest, TheInputPanelMovesShowsAndHidesTheControlsOfTheLayoutRows) {
  auto* frame = new ScreenFrame("main", false, true);
  frame->Create(true);
  HWND label = frame->GetControl(kLabelId);
  const RECT labelAt = ClientRectOf(label);
  struct Placement {
    bool panelUp;
    int32_t clientHeight;
    RECT name;
    RECT notes;
    bool notesShown;
    RECT save;
  };
  const Placement placements[] = {
      {true,
       kFrameClientHeightPanelUp,
       {10, 30, 160, 44},
       {10, 60, 230, 120},
       true,
       {10, 160, 70, 178}},
      {false, kFrameClientHeight, {10, 40, 210, 54}, {10, 70, 230, 170}, true, {10, 240, 70, 258}},
  };
  for (const Placement& expected : placements) {
    SCOPED_TRACE(expected.panelUp);
    m_driver.RaiseInputPanel(expected.panelUp);
    RECT client;
    GetClientRect(frame->GetHwnd(), &client);
    EXPECT_EQ(client.bottom, expected.clientHeight);
    GetClientRect(frame->GetChildDialog(), &client);
    EXPECT_EQ(client.bottom, expected.clientHeight);
    EXPECT_EQ(ClientRectOf(frame->nameEdit.GetHwnd()), expected.name);
    EXPECT_EQ(ClientRectOf(frame->notes.GetHwnd()), expected.notes);
    EXPECT_EQ(IsWindowVisible(frame->notes.GetHwnd()), expected.notesShown);
    EXPECT_EQ(ClientRectOf(frame->save.GetHwnd()), expected.save);
    EXPECT_EQ(ClientRectOf(label), labelAt);  // no window object: skipped
    EXPECT_TRUE(IsWindowVisible(label));
  }
  frame->Close(0);
}

TEST_F(HandheldFrameTest, ALayoutRowWithVisibilityZeroHidesItsControl) {
  class HidingFrame : public ScreenFrame {
   public:
    HidingFrame() : ScreenFrame("hiding", false) {}
    const NX_LayoutRow* GetLayoutTable() override {
      static const NX_LayoutRow rows[] = {
          {kNotesId, 0x100, {{-1, -1, -1, -1}, {-1, -1, -1, -1}}},  // the low byte counts
          {NX_LAYOUT_END, 0, {}},
      };
      return rows;
    }
  };
  auto* frame = new HidingFrame;
  frame->Create(true);  // laid out as the frame opens
  EXPECT_FALSE(IsWindowVisible(frame->notes.GetHwnd()));
  EXPECT_EQ(ClientRectOf(frame->notes.GetHwnd()), (RECT{10, 30, 110, 70}));
  frame->Close(0);
}

TEST_F(HandheldFrameTest, AFrameOpenedWhileThePanelIsUpIsLaidOutForIt) {
  auto* main = new ScreenFrame("main", false, true);
  main->Create(true);
  m_driver.RaiseInputPanel(true);
  auto* child = new ScreenFrame("child", false);
  main->OpenChild(child);
  RECT client;
  GetClientRect(child->GetHwnd(), &client);
  EXPECT_EQ(client.bottom, kFrameClientHeightPanelUp);
  EXPECT_EQ(ClientRectOf(child->save.GetHwnd()), (RECT{10, 160, 70, 178}));
  // Lowered while the child is active: the main window, under it, follows when it is active
  // again.
  m_driver.RaiseInputPanel(false);
  child->Close(0);
  GetClientRect(main->GetHwnd(), &client);
  EXPECT_EQ(client.bottom, kFrameClientHeight);
  EXPECT_EQ(ClientRectOf(main->save.GetHwnd()), (RECT{10, 240, 70, 258}));
  main->Close(0);
}

TEST_F(HandheldFrameTest, APreferenceAskedWhileTheFrameIsNotActiveAppliesWhenItBecomesActive) {
  auto* main = new ScreenFrame("main", true, true);
  main->askPanelDown = true;  // asked in Init, before the frame is shown
  main->Create(true);
  auto* sync = new ScreenFrame("sync", false);
  main->OpenChild(sync);
  m_driver.RaiseInputPanel(true);
  SIPINFO info;
  SipGetInfo(&info);
  EXPECT_EQ(info.fdwFlags, SIPF_ON);
  sync->Close(0);  // the main window is made again and asks for the panel down in its Init
  SipGetInfo(&info);
  EXPECT_EQ(info.fdwFlags, SIPF_OFF);
  RECT client;
  GetClientRect(main->GetHwnd(), &client);
  EXPECT_EQ(client.bottom, kFrameClientHeight);
  EXPECT_EQ(ClientRectOf(main->save.GetHwnd()), (RECT{10, 240, 70, 258}));
  main->Close(0);
}

TEST_F(HandheldFrameTest, ClosingAChildActivatesTheFrameUnderIt) {
  auto* main = new ScreenFrame("main", false, true);
  main->Create(true);
  auto* child = new ScreenFrame("child", false);
  main->OpenChild(child);
  EXPECT_EQ(GetActiveWindow(), child->GetHwnd());
  main->traceActivation = true;
  child->traceActivation = true;
  m_events.clear();
  child->Close(0);
  EXPECT_EQ(m_events, (Entries{"child inactive", "main active", "child destroyed", "child freed"}));
  EXPECT_EQ(GetActiveWindow(), main->GetHwnd());

  // A parent made again is activated as it is shown; the child then goes inactive already.
  auto* list = new ScreenFrame("list", true);
  main->OpenChild(list);
  auto* editor = new ScreenFrame("editor", false);
  list->OpenChild(editor);
  list->traceActivation = true;
  editor->traceActivation = true;
  m_events.clear();
  editor->Close(0);
  EXPECT_EQ(m_events, (Entries{"list Init", "editor inactive", "list active", "editor destroyed",
                               "editor freed"}));
  list->Close(0);
  main->Close(0);
}

TEST_F(HandheldFrameTest, AQuitMessageDuringABoxEndsTheBoxAndTheProgramsLoop) {
  auto* main = new ScreenFrame("main", false, true);
  main->Create(true);
  m_driver.OnDialog("Tovalo Msg", [] { PostQuitMessage(0); });
  m_events.clear();
  m_driver.MenuCommand(kCommandAsk);
  EXPECT_EQ(m_events, (Entries{"main command 922", "main answer 4"}));  // No
  MSG message;
  EXPECT_EQ(GetMessage(&message, 0, 0, 0), 0);
  main->Close(0);
}

TEST_F(HandheldFrameTest, ASampleScreenWithItsMenuBarLayoutAndChildIsDrivenAndDumped) {
  auto* main = new ScreenFrame("Tovalo", true, true);
  main->Create(true);
  auto* customers = new ScreenFrame("Customers", false);
  main->OpenChild(customers);
  m_driver.Type(kNameId, "Able");
  m_driver.RaiseInputPanel(true);
  m_driver.MenuCommand(kCommandNew);
  std::string dump = m_driver.Dump();
  std::cout << dump;
  // The frame below the navigation bar, shortened by the input panel; its controls laid out
  // for the raised panel; the label that has no object where the dialog put it; the menu bar.
  for (const char* line :
       {"TovaloTest \"Customers\" active @0,26 240x188", "Edit 910 \"Able\" focus @10,30 150x14",
        "Edit 911 \"\" @10,60 220x60", "Button 912 \"Save\" @10,160 60x18",
        "Static 913 \"Name:\" @120,10 40x14", "menu_worker \"\" @0,294 240x26",
        "button 902 \"File\" dropdown"}) {
    EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
  }
  EXPECT_EQ(dump.find("\"Tovalo\""), std::string::npos) << dump;  // closed on opening a child
  EXPECT_EQ(m_events.back(), "Customers command 920");
  m_driver.RaiseInputPanel(false);
  customers->Close(0);
  EXPECT_EQ(FrameWindows(), (Entries{"Tovalo"}));
  main->Close(0);
}

}  // namespace
