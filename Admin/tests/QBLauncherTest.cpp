// QBLauncher on a virtual clock with windows the test makes: found at once, no program for the
// company file, the program started and its window found after some polls, never found, which
// windows match, and no search at all when the request processor needs no window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Admin/AP_QBLauncher.h"
#include "platform/os/plat_clock.h"
#include "platform/os/plat_launcher.h"
#include "platform/qb/plat_qb.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_window.h"

namespace {

namespace fs = std::filesystem;

// A virtual clock that counts the sleeps and calls the hook before each.
class PollClock : public plat::VirtualClock {
 public:
  void SleepMillis(int64_t millis) override {
    ++sleeps;
    if (hook) hook(sleeps);
    plat::VirtualClock::SleepMillis(millis);
  }
  int32_t sleeps = 0;
  std::function<void(int32_t)> hook;
};

// A request processor that needs the accounting program's window (it reaches no company).
class WindowedProcessor final : public plat::qb::ProcessorFactory {
 public:
  int32_t CreateProcessor(std::unique_ptr<plat::qb::RequestProcessor>*) override {
    return plat::qb::kQbFail;
  }
  bool NeedsProgramWindow() const override { return true; }
};

class QBLauncherTest : public ::testing::Test {
 protected:
  QBLauncherTest() {
    m_file = (fs::temp_directory_path() / ("qblauncher-" + std::to_string(::getpid()) + ".qbw")).string();
    std::ofstream(m_file) << "company";
  }
  ~QBLauncherTest() override {
    for (plat::HWND window : m_windows) plat::DestroyWindow(window);
    plat::SetProgramForKind(".qbw", "");
    fs::remove(m_file);
  }
  plat::HWND Window(const char* title, bool visible = true, plat::HWND owner = 0) {
    const plat::HWND window =
        plat::CreateWindowEx(0, plat::kStaticClass, title, visible ? plat::WS_VISIBLE : 0, 0, 0,
                             10, 10, owner, 0, 0, nullptr);
    m_windows.push_back(window);
    return window;
  }

  PollClock m_clock;
  plat::ScopedClock m_installedClock{m_clock};
  WindowedProcessor m_processor;
  std::string m_file;
  std::vector<plat::HWND> m_windows;
};

TEST_F(QBLauncherTest, LaunchFindsTheProgramsWindowOrStartsTheProgramAndWaitsForIt) {
  plat::qb::ScopedProcessorFactory installed(m_processor);
  const struct {
    const char* what;
    bool windowAtOnce;
    const char* program;    // null: no program for the kind
    int32_t windowAtSleep;  // the window shows before this sleep; 0: never
    int32_t result;
    int32_t sleeps;
  } cases[] = {
      {"a window at once", true, nullptr, 0, 0, 0},
      {"no program", false, nullptr, 0, 2, 240},
      {"started, found after three polls", false, "/opt/books/qbw", 243, 0, 243},
      {"started, never found", false, "/opt/books/qbw", 0, 3, 480},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    plat::RecordingLauncher launcher;
    plat::SetProgramForKind(".QBW", c.program ? c.program : "");
    // Each case starts on a whole second (the waits count whole seconds).
    if (const int64_t part = m_clock.MonotonicMillis() % 1000) m_clock.Advance(1000 - part);
    m_clock.sleeps = 0;
    m_clock.hook = [&](int32_t sleep) {
      if (sleep == c.windowAtSleep) Window("QuickBooks Pro");
    };
    if (c.windowAtOnce) Window("QuickBooks Pro");
    QBLauncher qb;
    EXPECT_EQ(qb.Launch(m_file), c.result);
    EXPECT_EQ(m_clock.sleeps, c.sleeps);
    const std::vector<std::vector<std::string>> expected =
        c.program ? std::vector<std::vector<std::string>>{{c.program, m_file}}
                  : std::vector<std::vector<std::string>>{};
    EXPECT_EQ(launcher.Calls(), expected) << "an argument vector, the path as one argument";
    for (plat::HWND window : m_windows) plat::DestroyWindow(window);
    m_windows.clear();
  }
}

TEST_F(QBLauncherTest, OnlyAVisibleUnownedWindowWhoseTitleHoldsTheTextMatches) {
  const plat::HWND owner = Window("Owner");
  Window("QuickBooks hidden", false);
  Window("QuickBooks owned", true, owner);
  Window("quickbooks in lower case");
  QBLauncher qb;
  EXPECT_EQ(qb.WaitForWindow("QuickBooks", 1), 0u);
  EXPECT_EQ(m_clock.sleeps, 2) << "polled every 500 ms for a second";
  const plat::HWND folder = Window("My QuickBooks Files");
  EXPECT_EQ(qb.WaitForWindow("QuickBooks", 1), folder);
  EXPECT_EQ(qb.FoundTitle(), "My QuickBooks Files");
}

TEST_F(QBLauncherTest, AProcessorThatNeedsNoWindowMakesTheLaunchNeedless) {
  plat::RecordingLauncher launcher;
  plat::SetProgramForKind(".qbw", "/opt/books/qbw");
  EXPECT_EQ(QBLauncher().Launch(m_file), 0);
  EXPECT_EQ(m_clock.sleeps, 0);
  EXPECT_TRUE(launcher.Calls().empty());
}

TEST(LauncherKindsTest, TheProgramForADocumentComesFromItsKind) {
  const std::string file =
      (fs::temp_directory_path() / ("kinds-" + std::to_string(::getpid()) + ".Qbw")).string();
  std::string program;
  EXPECT_EQ(plat::FindExecutable(file, &program), plat::kLaunchFileNotFound);
  std::ofstream(file) << "x";
  EXPECT_EQ(plat::FindExecutable(file, &program), plat::kLaunchNoAssociation);
  plat::SetProgramForKind(".qbw", "/opt/books/qbw");
  EXPECT_EQ(plat::FindExecutable(file, &program), plat::kLaunchStarted);
  EXPECT_EQ(program, "/opt/books/qbw");
  plat::SetProgramForKind(".qbw", "");
  EXPECT_EQ(plat::FindExecutable(file, &program), plat::kLaunchNoAssociation);
  EXPECT_TRUE(program.empty());
  fs::remove(file);
}

}  // namespace
