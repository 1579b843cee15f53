// The administration program run in a work folder of its own, its message loop driven by the
// test's driver: the run through NX_App::Execute with steps that run once the loop waits, what
// the loop showed, and the log's lines.
#pragma once

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Admin/AP_AdminApp.h"
#include "Admin/AP_AdminMainWnd.h"
#include "Admin/AP_AdminResources.h"
#include "Admin/AP_SyncServer.h"
#include "Admin/tests/AdminTesting.h"
#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Wnd.h"
#include "datamodel/Schemas.h"
#include "platform/net/plat_net.h"
#include "platform/os/plat_folders.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_menu.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"
#include "testing/LogCapture.h"
#include "testing/TempFolder.h"
#include "testing/WindowTest.h"

namespace admin_testing {

// A cell's text of a page's list view, and its number of rows.
inline std::string ListCell(plat::HWND list, int32_t row, int32_t column) {
  NX_ListCtrl reader(nullptr);
  reader.SetWindow(list);
  const NX_String text = reader.GetItemText(row, column);
  reader.SetWindow(0);
  return text.c_str();
}

// A connection to the server on loopback that says nothing: its thread runs, waiting.
inline int ConnectQuietly(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

inline int32_t ListRows(plat::HWND list) {
  return static_cast<int32_t>(plat::SendMessage(list, plat::LVM_GETITEMCOUNT, 0, 0));
}

// The texts of a combo box's entries, in order.
inline std::vector<std::string> ComboEntries(plat::HWND combo) {
  std::vector<std::string> entries;
  const auto count = plat::SendMessage(combo, plat::CB_GETCOUNT, 0, 0);
  for (int32_t i = 0; i < count; ++i) {
    char text[256] = {};
    plat::SendMessage(combo, plat::CB_GETLBTEXT, static_cast<plat::WPARAM>(i),
                      reinterpret_cast<plat::LPARAM>(text));
    entries.push_back(text);
  }
  return entries;
}

using tovalo::testing::LogCapture;
using tovalo::testing::TempFolder;
using tovalo::testing::WindowTest;

using Values = std::map<std::string, std::string>;

inline bool Logged(const LogCapture& log, const std::string& text) {
  const std::vector<std::string> lines = log.Lines();
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(text) != std::string::npos;
  });
}

inline int32_t CountLogged(const LogCapture& log, const std::string& text) {
  const std::vector<std::string> lines = log.Lines();
  return static_cast<int32_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(text) != std::string::npos;
  }));
}

// What the run showed while its message loop ran.
struct Seen {
  bool loop = false;
  bool shown = false;
  bool tray = false;
  bool running = false;
  int32_t tab = -1;
};

class AdminRunTest : public WindowTest {
 protected:
  static void SetUpTestSuite() { BuildSchemas(); }
  AdminRunTest() : m_interfaces(tovalo::testing::AdminTestInterfaces()) {
    plat::SetWorkFolder(m_work.Path());
    plat::SetInterfaceAddressesForTesting(&m_interfaces);
    AP_AddAdminResources(Module());
  }
  ~AdminRunTest() override {
    NX_Status status;
    ServerStop(status, false);
    ServerJoinRetiring();
    ServerClearEvents();
    plat::SetInterfaceAddressesForTesting(nullptr);
    plat::SetWorkFolder("");
    NX_Wnd::SetInstance(Module());
    NX_Wnd::SetFrameWindowClass(tovalo::testing::kTestFrameClass, 0, 0);
  }

  static void Set(const Values& values) { tovalo::testing::SetAdminSettings(values); }
  static std::string Get(const char* name) { return tovalo::testing::AdminSetting(name); }

  static plat::HWND MainHwnd() {
    AP_AdminMainWnd* main = AP_AdminApp::MainWindow();
    return main ? main->GetHwnd() : 0;
  }
  static Seen Look() {
    Seen seen;
    seen.loop = true;
    seen.shown = plat::IsWindowVisible(MainHwnd());
    seen.tray = plat::GetTrayIcons().size() == 1;
    seen.running = ServerIsRunning();
    seen.tab = AP_AdminApp::MainWindow()->Tabs().CurrentIndex();
    return seen;
  }

  // Runs the program: `steps` runs once its message loop waits; a program still running then
  // is ended. Answers the exit code; `seen` what the loop showed before the steps.
  int32_t Run(Seen* seen, const std::function<void()>& steps = nullptr) {
    AP_AdminApp app;
    m_driver.OnDialog("", [&] {
      *seen = Look();
      if (steps) steps();
      if (plat::IsWindow(MainHwnd())) plat::PostQuitMessage(0);
    });
    const int32_t result = app.Execute(Module(), 0, "", plat::SW_SHOWNORMAL);
    if (!seen->loop) m_driver.DropSteps();
    return result;
  }

  TempFolder m_work;
  std::vector<plat::InterfaceAddress> m_interfaces;
};

}  // namespace admin_testing
