// Test support for the window layer: a recording parent window whose procedure logs the
// notifications it receives (and may answer chosen ones), a driver whose failures are
// collected, and a resource module per test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_driver.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_window.h"

namespace wintest {

// The log of a recording window: "command <id> <code>" for WM_COMMAND, "notify <id> <code>"
// for WM_NOTIFY, and for other messages the name given to Watch.
class Log {
 public:
  void Add(const std::string& entry) { m_entries.push_back(entry); }
  const std::vector<std::string>& Entries() const { return m_entries; }
  void Clear() { m_entries.clear(); }

 private:
  std::vector<std::string> m_entries;
};

std::string Command(int32_t id, uint16_t code);
std::string Notify(int32_t id, int32_t code);

// A top-level window that records what reaches it. Answers chosen WM_NOTIFY codes with a
// value (a veto) and can run a function on a message.
class RecordingWindow {
 public:
  explicit RecordingWindow(const char* title = "Recorder",
                           uint32_t style = plat::WS_OVERLAPPEDWINDOW, plat::HWND owner = 0);
  RecordingWindow(const RecordingWindow&) = delete;
  RecordingWindow& operator=(const RecordingWindow&) = delete;
  ~RecordingWindow();

  plat::HWND Handle() const { return m_handle; }
  Log& Messages() { return m_log; }
  // Logs messages of this number under the name (besides WM_COMMAND and WM_NOTIFY).
  void Watch(plat::UINT message, const std::string& name) { m_watched[message] = name; }
  void AnswerNotify(int32_t code, plat::LRESULT result) { m_notifyAnswers[code] = result; }
  void OnMessage(plat::UINT message, std::function<void(plat::WPARAM, plat::LPARAM)> action) {
    m_actions[message] = std::move(action);
  }

  // A child control of this window.
  plat::HWND AddControl(const char* className, int32_t id, const char* text, uint32_t style,
                        int32_t x = 10, int32_t y = 10, int32_t width = 100, int32_t height = 20);

 private:
  static plat::LRESULT Procedure(plat::HWND window, plat::UINT message, plat::WPARAM wParam,
                                 plat::LPARAM lParam);

  plat::HWND m_handle = 0;
  Log m_log;
  std::map<plat::UINT, std::string> m_watched;
  std::map<int32_t, plat::LRESULT> m_notifyAnswers;
  std::map<plat::UINT, std::function<void(plat::WPARAM, plat::LPARAM)>> m_actions;
};

// Collects the driver's failures instead of failing the test at once, so tests can expect
// them; a test that expects none calls ExpectNoFailures (the fixture does at its end).
class DriverFixture : public ::testing::Test {
 protected:
  DriverFixture();
  ~DriverFixture() override;

  void ExpectNoFailures();
  std::vector<std::string> TakeFailures();

  std::vector<std::string> m_failures;
  std::unique_ptr<plat::Driver> m_driverOwner;
  plat::Driver& m_driver;
  plat::HINSTANCE m_module;
};

}  // namespace wintest
