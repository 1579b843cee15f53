/*
 * Exercises the platform layer's menus, tray icons, handheld menu bar and input panel through the
 * Win32-style calls a program would make. The fixture registers its resources first, so the tests
 * load them by id. A test scripts a user's choice on the driver, makes the call, then compares
 * what the RecordingWindow logged with what the call returned. Misuse such as choosing a disabled
 * item does not stop a test: it is queued as text, which TakeFailures hands over for comparison.
 * Observers, handlers and the screen profile are set through free functions, so tests put them
 * back before they end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/win/plat_dialog.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_menu.h"
#include "platform/win/tests/WinTestSupport.h"

namespace {

using namespace plat;
using wintest::Command;
using wintest::DriverFixture;
using wintest::RecordingWindow;
using Entries = std::vector<std::string>;

// Builds a bar with one entry, File, whose pop-up holds the items. Tests address these by
// position: New is 0, Open 1, the separator 2, Recent 3 and Exit 4, so adding or moving an item
// breaks their numbers.
MenuTemplate FileMenu() {
  MenuItemTemplate recent;
  recent.text = "Recent";
  recent.popup = {{"Invoice 7", 102, 0, {}}};
  MenuItemTemplate file;
  file.text = "File";
  // The empty braces make an item without text, id or pop-up, which reads back as a separator.
  // Recent has no id of its own because it opens a pop-up.
  file.popup = {{"New", 100, 0, {}}, {"Open", 101, MF_GRAYED, {}}, {}, recent, {"Exit", 1, 0, {}}};
  return {file};
}

// The menu and the menu bar are separate kinds of resource, so both can use id 102 in the same
// module.
class MenuTest : public DriverFixture {
 protected:
  MenuTest() {
    AddMenuResource(m_module, 102, FileMenu());
    AddStringResource(m_module, 40054, "File");
    MenuBarTemplate bar;
    // The first button takes its label from string resource 40054 and drops down a menu; the
    // second carries its text directly and, with -1, has no menu. The dump in the handheld test
    // shows both forms.
    bar.buttons = {{40007, 40054, "", 0}, {40008, 0, "Sync", -1}};
    AddMenuBarResource(m_module, 102, bar);
  }
  // The profile is set by a free function and would outlast the test object, so a handheld test
  // must not leave it to the next one.
  ~MenuTest() override { SetScreenProfile(ScreenProfile::kDesktop); }
};

TEST_F(MenuTest, MenusKeepTheirItemsStatesAndSubMenus) {
  HMENU bar = LoadMenu(m_module, 102);
  ASSERT_NE(bar, 0u);
  HMENU file = GetSubMenu(bar, 0);
  EXPECT_EQ(GetMenuItemCount(file), 5);
  EXPECT_EQ(GetMenuItemID(file, 0), 100u);
  EXPECT_EQ(GetMenuItemID(file, 3), 0xFFFFFFFFu);  // a sub-menu
  EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION), MF_SEPARATOR);
  EXPECT_EQ(GetMenuState(bar, 101, MF_BYCOMMAND), MF_GRAYED);  // found in a sub-menu
  EXPECT_EQ(GetMenuState(bar, 102, MF_BYCOMMAND), 0u);
  // The return value is the state before the change. Open started grayed, so MF_GRAYED comes back
  // although the item is enabled from here on; CheckMenuItem below likewise returns 0 for the item
  // it has just checked.
  EXPECT_EQ(EnableMenuItem(bar, 101, MF_ENABLED), static_cast<int32_t>(MF_GRAYED));
  EXPECT_EQ(CheckMenuItem(file, 100, MF_CHECKED), 0);
  EXPECT_EQ(GetMenuState(file, 100, MF_BYCOMMAND), MF_CHECKED);
  EXPECT_EQ(EnableMenuItem(file, 999, MF_GRAYED), -1);
  // The last argument selects by position, so 0 means New. The default flag joins the check mark
  // set above, which is why the next line masks the state instead of comparing it whole.
  EXPECT_TRUE(SetMenuDefaultItem(file, 0, 1));
  EXPECT_EQ(GetMenuState(file, 100, MF_BYCOMMAND) & MFS_DEFAULT, MFS_DEFAULT);
  char text[16];
  EXPECT_EQ(GetMenuString(file, 4, text, sizeof(text), MF_BYPOSITION), 4);
  EXPECT_STREQ(text, "Exit");
  // Deleting position 3 removes Recent together with its pop-up, so a search from the bar no
  // longer finds 102 and gives -1 as an unsigned value.
  EXPECT_TRUE(DeleteMenu(file, 3, MF_BYPOSITION));
  EXPECT_EQ(GetMenuState(bar, 102, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_TRUE(DestroyMenu(bar));
  EXPECT_EQ(GetMenuItemCount(file), -1);  // destroyed with its menu
}

TEST_F(MenuTest, PopupMenusAreChosenByTheScriptOrByNobody) {
  RecordingWindow owner("Owner", WS_POPUP | WS_VISIBLE);
  owner.Watch(WM_INITMENUPOPUP, "initmenupopup");
  HMENU file = GetSubMenu(LoadMenu(m_module, 102), 0);
  std::vector<uint32_t> seen;
  // The observer holds a reference to a local vector, so it must be removed before the test
  // returns.
  SetPopupMenuObserver([&](const PopupMenuCall& call) { seen.push_back(call.chosen); });

  // The choice is made by text and reaches into Recent. With TPM_RETURNCMD the id 102 is the
  // return value and no command goes to the owner.
  m_driver.ChoosePopupItem("Invoice 7");
  EXPECT_EQ(TrackPopupMenu(file, TPM_RETURNCMD, 5, 5, 0, owner.Handle(), nullptr), 102);
  m_driver.ChoosePopupItem("New");
  // Without TPM_RETURNCMD the result only says that something was chosen, and command 100 arrives
  // as a message. TPM_NONOTIFY keeps WM_INITMENUPOPUP from the owner, so this call adds only the
  // command to its log.
  EXPECT_EQ(TrackPopupMenu(file, TPM_NONOTIFY, 5, 5, 0, owner.Handle(), nullptr), 1);
  m_driver.PumpUntilIdle();  // the choice is posted
  m_driver.ChoosePopupItem("Open");
  EXPECT_EQ(TrackPopupMenu(file, TPM_RETURNCMD, 5, 5, 0, owner.Handle(), nullptr), 0);
  EXPECT_EQ(TakeFailures(), (Entries{"pop-up menu item 'Open' is disabled"}));

  // The call returns the driver's own script, which has to go back in before ChoosePopupItem can
  // work again further down.
  PopupMenuHandler script = SetPopupMenuHandler(nullptr);  // no script: nothing is chosen
  EXPECT_EQ(TrackPopupMenu(file, TPM_RETURNCMD, 5, 5, 0, owner.Handle(), nullptr), 0);
  SetPopupMenuHandler(std::move(script));
  SetPopupMenuObserver(nullptr);

  // One entry per call: 102 and 100 were chosen, then 0 for the disabled Open and 0 with no
  // script. Three of the four calls notified the owner, hence three initmenupopup entries.
  EXPECT_EQ(seen, (std::vector<uint32_t>{102, 100, 0, 0}));
  EXPECT_EQ(owner.Messages().Entries(),
            (Entries{"initmenupopup", Command(100, 0), "initmenupopup", "initmenupopup"}));

  // An item may show highlighted as the menu opens.
  std::vector<PopupMenuItem> shown;
  SetPopupMenuObserver([&](const PopupMenuCall& call) { shown = call.items; });
  HMENU pick = CreatePopupMenu();
  AppendMenu(pick, MF_STRING | MF_HILITE, 1, "First");
  AppendMenu(pick, MF_STRING, 2, "Second");
  m_driver.ChoosePopupItem("");
  TrackPopupMenu(pick, TPM_RETURNCMD, 5, 5, 0, 0, nullptr);
  SetPopupMenuObserver(nullptr);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].highlighted);
  EXPECT_FALSE(shown[1].highlighted);
  // Tracking the menu does not clear the highlight from the item.
  EXPECT_EQ(GetMenuState(pick, 1, MF_BYCOMMAND), MF_HILITE);
  DestroyMenu(pick);
  DestroyMenu(file);
}

TEST_F(MenuTest, TheTrayKeepsItsIconsAndPassesClicksToTheOwner) {
  RecordingWindow owner("Tovalo Admin", WS_POPUP);
  constexpr UINT kTrayMessage = WM_USER + 20;
  std::vector<std::string> clicks;
  owner.OnMessage(kTrayMessage, [&](WPARAM id, LPARAM mouse) {
    clicks.push_back(std::to_string(id) + " " + std::to_string(mouse));
  });
  NOTIFYICONDATA data;
  data.hWnd = owner.Handle();
  data.uID = 130;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayMessage;
  data.hIcon = LoadIcon(0, IDI_APPLICATION);
  std::string longTip(70, 't');
  // Copies 63 of the 70 characters and leaves the last byte of the field for the terminator, so
  // the tip reads back as 63 characters.
  std::memcpy(data.szTip, longTip.data(), sizeof(data.szTip) - 1);
  // An icon must be added before it can be modified, and the same window and id cannot be added
  // twice.
  EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &data));
  EXPECT_TRUE(Shell_NotifyIcon(NIM_ADD, &data));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &data));
  ASSERT_EQ(GetTrayIcons().size(), 1u);
  EXPECT_EQ(GetTrayIcons()[0].tip, std::string(63, 't'));
  std::strcpy(data.szTip, "Syncing");
  // Only the tip is flagged, so the callback message given at NIM_ADD must survive the change.
  data.uFlags = NIF_TIP;
  EXPECT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &data));
  EXPECT_EQ(GetTrayIcons()[0].tip, "Syncing");
  EXPECT_EQ(GetTrayIcons()[0].callbackMessage, kTrayMessage);

  m_driver.TrayClick(130, WM_RBUTTONUP);
  m_driver.TrayClick(130, WM_LBUTTONDBLCLK);
  // The owner gets the icon id in wParam and the mouse message in lParam: WM_RBUTTONUP is 517 and
  // WM_LBUTTONDBLCLK is 515.
  EXPECT_EQ(clicks, (Entries{"130 517", "130 515"}));
  EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &data));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &data));
  EXPECT_TRUE(GetTrayIcons().empty());
  m_driver.TrayClick(130, WM_RBUTTONUP);
  EXPECT_EQ(TakeFailures(), (Entries{"no tray icon 130"}));
}

TEST_F(MenuTest, TheHandheldMenuBarSendsItsCommandsToTheFrame) {
  SetScreenProfile(ScreenProfile::kHandheld);
  RecordingWindow frame("Tovalo", WS_VISIBLE);
  RECT rect;
  GetWindowRect(frame.Handle(), &rect);
  EXPECT_EQ(rect, (RECT{0, 0, 200, 200}));
  // CW_USEDEFAULT gives the window all of the 240 by 320 screen below the navigation bar, while
  // the frame above keeps its own 200 by 200.
  HWND screen = CreateWindowEx(0, "TestRecorder", "Screen", WS_VISIBLE, CW_USEDEFAULT, 0,
                               CW_USEDEFAULT, 0, 0, 0, 0, nullptr);
  GetWindowRect(screen, &rect);
  EXPECT_EQ(rect, (RECT{0, kNavigationBarHeight, 240, 320}));  // below the navigation bar
  DestroyWindow(screen);
  SetActiveWindow(frame.Handle());

  frame.Watch(WM_INITMENUPOPUP, "initmenupopup");
  SHMENUBARINFO info;
  info.hwndParent = frame.Handle();
  info.nToolBarId = 102;
  info.hInstRes = m_module;
  ASSERT_TRUE(SHCreateMenuBar(&info));
  HWND bar = info.hwndMB;
  EXPECT_EQ(SHFindMenuBar(frame.Handle()), bar);
  EXPECT_EQ(GetActiveWindow(), frame.Handle());  // the bar never takes the activation
  GetWindowRect(bar, &rect);
  EXPECT_EQ(rect, (RECT{0, 320 - kMenuBarHeight, 240, 320}));

  m_driver.MenuCommand(1);      // Exit, in the drop-down
  m_driver.MenuCommand(40008);  // a plain button
  // This is the bar's live menu, not a copy, so graying New here is what makes the next
  // MenuCommand(100) fail.
  HMENU file = static_cast<HMENU>(SendMessage(bar, SHCMBM_GETSUBMENU, 0, 40007));
  EnableMenuItem(file, 100, MF_GRAYED);
  m_driver.MenuCommand(100);
  SendMessage(bar, TB_ENABLEBUTTON, 40008, 0);
  m_driver.MenuCommand(40008);
  // Exit opens the drop-down first, so its command follows an initmenupopup; Sync has none to
  // open. The grayed New still opens the drop-down but sends no command, and the disabled Sync
  // sends nothing at all.
  EXPECT_EQ(frame.Messages().Entries(),
            (Entries{"initmenupopup", Command(1, 0), Command(40008, 0), "initmenupopup"}));
  EXPECT_EQ(TakeFailures(), (Entries{"menu command 100 is disabled in 'Tovalo'",
                                     "menu bar button 40008 is disabled in 'Tovalo'"}));
  std::string dump = m_driver.Dump(bar);
  EXPECT_NE(dump.find("button 40007 \"File\" dropdown"), std::string::npos) << dump;
  EXPECT_NE(dump.find("button 40008 \"Sync\" disabled"), std::string::npos) << dump;
  DestroyWindow(frame.Handle());
  EXPECT_FALSE(IsWindow(bar));  // owned by the frame
}

TEST_F(MenuTest, TheInputPanelTakesItsHeightFromTheActiveFrame) {
  SetScreenProfile(ScreenProfile::kHandheld);
  RecordingWindow frame("Tovalo", WS_VISIBLE);
  // The frame is 268 high and runs from 26 to 294, leaving the bottom 26 rows for a menu bar.
  MoveWindow(frame.Handle(), 0, kNavigationBarHeight, 240, 320 - 2 * kMenuBarHeight, true);
  SetActiveWindow(frame.Handle());
  std::vector<int32_t> heights;
  frame.OnMessage(WM_SIZE, [&](WPARAM, LPARAM size) { heights.push_back(HIWORD(size)); });
  m_driver.RaiseInputPanel(true);
  SIPINFO info;
  ASSERT_TRUE(SipGetInfo(&info));
  EXPECT_EQ(info.fdwFlags, SIPF_ON);
  // The panel is 80 high and sits just above the menu bar row, from 214 to 294. That leaves 26 to
  // 214 visible, so the frame shrinks to 188 and returns to 268 when the panel goes down.
  EXPECT_EQ(info.rcVisibleDesktop, (RECT{0, 26, 240, 214}));
  EXPECT_EQ(info.rcSipRect, (RECT{0, 214, 240, 294}));
  EXPECT_TRUE(SHSipPreference(frame.Handle(), SIP_DOWN));
  EXPECT_TRUE(SHSipPreference(frame.Handle(), SIP_DOWN));  // already down: nothing
  EXPECT_EQ(heights, (std::vector<int32_t>{188, 268}));

  SetScreenProfile(ScreenProfile::kDesktop);
  m_driver.RaiseInputPanel(true);
  EXPECT_EQ(TakeFailures(), (Entries{"this screen has no input panel"}));
}

TEST_F(MenuTest, AWindowTakesThePanelsStateAndItsPreferenceWhenItBecomesActive) {
  SetScreenProfile(ScreenProfile::kHandheld);
  auto makeFrame = [](const char* title) {
    auto frame = std::make_unique<RecordingWindow>(title, WS_POPUP | WS_VISIBLE);
    MoveWindow(frame->Handle(), 0, kNavigationBarHeight, kHandheldScreenWidth, kFrameClientHeight,
               true);
    return frame;
  };
  auto main = makeFrame("Tovalo");
  auto list = makeFrame("Customers");
  SetActiveWindow(list->Handle());
  Entries sizes;
  // The handlers are attached after both frames have been placed, so those first moves are not in
  // the log. The title is captured by value because it ends with each pass of the loop.
  for (RecordingWindow* frame : {main.get(), list.get()}) {
    std::string title = GetWindowTextString(frame->Handle());
    frame->OnMessage(WM_SIZE, [&sizes, title](WPARAM, LPARAM size) {
      sizes.push_back(title + " " + std::to_string(HIWORD(size)));
    });
  }
  auto height = [](const RecordingWindow& frame) {
    RECT rect;
    GetClientRect(frame.Handle(), &rect);
    return rect.bottom;
  };

  // The main window asks for the panel down while another is active: nothing yet.
  m_driver.RaiseInputPanel(true);
  EXPECT_TRUE(SHSipPreference(main->Handle(), SIP_DOWN));
  SIPINFO info;
  SipGetInfo(&info);
  EXPECT_EQ(info.fdwFlags, SIPF_ON);
  EXPECT_EQ(height(*main), kFrameClientHeight);

  // Active, it first gives the raised panel its height, then its preference lowers the panel.
  SetActiveWindow(main->Handle());
  SipGetInfo(&info);
  EXPECT_EQ(info.fdwFlags, SIPF_OFF);
  EXPECT_EQ(height(*main), kFrameClientHeight);
  // The list, left small by the panel, gets its height back when it is active again.
  EXPECT_EQ(height(*list), kFrameClientHeightPanelUp);
  SetActiveWindow(list->Handle());
  EXPECT_EQ(height(*list), kFrameClientHeight);
  // The list shrinks when the panel rises. Activating the main window sizes it to 188 and then
  // back to 268 as its preference lowers the panel; the list grows only once it is active again.
  EXPECT_EQ(sizes, (Entries{"Customers 188", "Tovalo 188", "Tovalo 268", "Customers 268"}));

  // A dialog keeps its size; a dropped preference no longer applies.
  EXPECT_TRUE(SHSipPreference(main->Handle(), SIP_UNCHANGED));
  m_driver.RaiseInputPanel(true);
  SetActiveWindow(main->Handle());
  SipGetInfo(&info);
  EXPECT_EQ(info.fdwFlags, SIPF_ON);
  DialogTemplate form;
  form.caption = "Question";
  form.style = WS_POPUP | WS_VISIBLE;
  // From 100 down, a height of 200 reaches 300, well past the panel's top edge at 214, so a dialog
  // that was fitted to the panel would come out shorter.
  form.y = 100;
  form.cx = 200;
  form.cy = 200;
  HWND dialog = CreateDialogIndirectParam(m_module, form, 0, nullptr, 0);
  SetActiveWindow(dialog);
  RECT rect;
  GetWindowRect(dialog, &rect);
  EXPECT_EQ(rect.bottom - rect.top, 200);
  DestroyWindow(dialog);
  m_driver.RaiseInputPanel(false);
}

}  // namespace
