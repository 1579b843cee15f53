// The database lock of the handheld program: held as "Tovalo" exactly while its database is
// open; a holder in another process makes the open ask the user, and No fails the open with
// ERR_DB_LOCK and creates nothing; and a running handheld program in another process asked to
// quit.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_MessageText.h"
#include "Pda/core/AP_App.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/tests/DeviceDbTesting.h"
#include "datamodel/DbLock.h"
#include "platform/os/plat_clock.h"
#include "platform/win/plat_ipc.h"
#include "platform/win/plat_msgbox.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"
#include "testing/ForkedHolder.h"
#include "testing/MessageBoxScript.h"
#include "testing/TempFolder.h"

namespace {

using tovalo::testing::DeviceDbTest;
using tovalo::testing::ForkedHolder;
using tovalo::testing::MessageBoxScript;
using tovalo::testing::TempFolder;

// The handheld's application object, counting the lock requests of the engine.
struct CountingApp : AP_App {
  std::vector<std::pair<bool, bool>> locks;  // (wait, readOwner)
  int unlocks = 0;
  // Records the arguments before passing the call on, so a refused request is counted too.
  bool LockDatabase(NX_Status& status, bool wait, bool readOwner) override {
    locks.emplace_back(wait, readOwner);
    return AP_App::LockDatabase(status, wait, readOwner);
  }
  void UnlockDatabase(NX_Status& status) override {
    ++unlocks;
    AP_App::UnlockDatabase(status);
  }
};

class DatabaseLockTest : public DeviceDbTest {
 protected:
  DatabaseLockTest() { m_control.Init(m_status, m_schema); }
  // A test that stopped midway may still hold the lock, and each hold needs its own release.
  // Draining them here lets the next test in this process start from a count of zero.
  ~DatabaseLockTest() override {
    while (DbLock().HoldCount() > 0) DbLockRelease();
  }

  static std::string Holder() {
    NX_Status status;
    return DbLockReadProcess(status).c_str();
  }
  // Opens the Control table of the device database.
  bool OpenControl(NX_Status& status, NX_Recordset& set) {
    set.AttachFilter(new NX_Filter(m_schema.FindTableById(CTRL_TABLE), CTRL_REC_ID));
    return set.OpenDefault(status);
  }

  CountingApp m_app;
  NX_Status m_status;
  AP_ControlRecord m_control;
};

TEST_F(DatabaseLockTest, TheLockIsHeldAsTovaloExactlyWhileTheDatabaseIsOpen) {
  // The fixture's constructor has already run Init on the control record, so whatever that asked
  // of the lock is dropped before counting starts.
  m_app.locks.clear();
  m_app.unlocks = 0;
  EXPECT_EQ(Holder(), "None");
  {
    NX_Recordset set;
    ASSERT_TRUE(OpenControl(m_status, set)) << m_status.Description().c_str();
    EXPECT_EQ(Holder(), "Tovalo");
    // A second use of the open database asks nothing more.
    EXPECT_EQ(m_control.GetInt(CTRL_NEXT_REC_ID), 0x40000000);
    // The open set and the control record's read both use the database, yet there is one request,
    // with wait true and readOwner false.
    EXPECT_EQ(m_app.locks, (std::vector<std::pair<bool, bool>>{{true, false}}));
    EXPECT_EQ(m_app.unlocks, 0);
  }
  EXPECT_EQ(Holder(), "None");
  EXPECT_EQ(m_app.unlocks, 1);
  EXPECT_EQ(DbLock().HoldCount(), 0);
}

TEST_F(DatabaseLockTest, AHolderElsewhereAndNoFailTheOpenWithoutCreatingTheDatabase) {
  // Removes any database file first, so that DbExists() below can only be true if the refused open
  // made one.
  std::remove(DbHost().c_str());
  auto holder = std::make_unique<ForkedHolder>(
      [] {
        NX_Status status;
        return DbLockAcquire(status, "TovaloAdmin Batch Process", false, false);
      },
      [] { DbLockRelease(); });
  ASSERT_TRUE(holder->Took());

  {
    MessageBoxScript boxes;
    boxes.Expect("Tovalo Lock Conflict", plat::IDNO);
    NX_Recordset set;
    NX_Status status;
    EXPECT_FALSE(OpenControl(status, set));
    NX_String expected;
    MessageTextFormat(expected, "ERR_DB_LOCK", {{"user", "TovaloAdmin Batch Process"}});
    EXPECT_EQ(status.Description(), expected);
    EXPECT_EQ(status.MessageId(), "ERR_DB_LOCK");
    EXPECT_FALSE(DbExists());
    EXPECT_EQ(DbLock().HoldCount(), 0);
    // The silent reads of the accessor answer defaults.
    boxes.Expect("Tovalo Lock Conflict", plat::IDNO);
    EXPECT_EQ(m_control.GetInt(CTRL_NEXT_REC_ID), 0);
    EXPECT_FALSE(DbExists());
  }

  // The holder ends while the user is asked; Yes then opens.
  plat::MessageBoxHandler previous = plat::SetMessageBoxHandler([&](const plat::MessageBoxCall&) {
    // Killing the holder from inside the handler frees the lock while the open still waits for its
    // answer, so the attempt that follows Yes succeeds.
    holder->Kill();
    return plat::IDYES;
  });
  NX_Recordset set;
  NX_Status status;
  const bool opened = OpenControl(status, set);
  // Put back before the checks, since the handler captures this test's locals by reference and
  // must not outlive them.
  plat::SetMessageBoxHandler(std::move(previous));
  EXPECT_TRUE(opened) << status.Description().c_str();
  EXPECT_TRUE(DbExists());
  EXPECT_EQ(Holder(), "Tovalo");
}

// A running handheld program in another process: it serves its main window (class "Tovalo")
// until WM_QUIT and reports what it received.
int g_reportFd = -1;

// Reports the close request as one byte through the pipe and answers 1; other messages take the
// default handling. A failed write ends the child with exit code 5, which fails the parent's check
// of the exit status.
plat::LRESULT RunningAppProc(plat::HWND window, plat::UINT message, plat::WPARAM wParam,
                             plat::LPARAM lParam) {
  if (message == AP_WM_CLOSE_STACK) {
    const char report = 'c';
    if (write(g_reportFd, &report, 1) != 1) _exit(5);
    return 1;
  }
  return plat::DefWindowProc(window, message, wParam, lParam);
}

// Waits up to ten seconds of real time for one byte. A timeout, an error and end of file all give
// 0, which matches none of the report letters, so a silent child fails the check instead of
// blocking the test.
char ReadReport(int fd) {
  pollfd entry{fd, POLLIN, 0};
  if (poll(&entry, 1, 10000) <= 0) return 0;
  char byte = 0;
  return read(fd, &byte, 1) == 1 ? byte : 0;
}

// Gives each test its own folder for window messages and a virtual clock. Both are set before the
// test body forks, so the child inherits them and shares the folder with the parent.
class AskToQuitTest : public ::testing::Test {
 protected:
  AskToQuitTest() {
    plat::SetWindowMessagingFolder(m_windows.Path());
    m_previousClock = plat::SetClock(&m_clock);
  }
  ~AskToQuitTest() override {
    plat::SetClock(m_previousClock);
    plat::SetWindowMessagingFolder("");
  }

  TempFolder m_windows;
  plat::VirtualClock m_clock;
  plat::Clock* m_previousClock = nullptr;
};

TEST_F(AskToQuitTest, TheRunningProgramIsAskedToCloseAndThenToQuit) {
  int reports[2];
  ASSERT_EQ(pipe(reports), 0);
  const pid_t child = fork();
  // The child leaves only through _exit, so it never returns into the test runner and runs no
  // fixture destructor.
  if (child == 0) {
    g_reportFd = reports[1];
    plat::WNDCLASS windowClass;
    windowClass.lpfnWndProc = RunningAppProc;
    windowClass.lpszClassName = AP_WINDOW_CLASS;
    plat::RegisterClass(windowClass);
    plat::CreateWindowEx(0, AP_WINDOW_CLASS, "Tovalo", plat::WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0,
                         0, 0, nullptr);
    if (plat::StartWindowMessaging() != 0) _exit(2);
    // Sent only once the window exists and messaging has started. The parent reads this byte
    // before it asks the program to quit, so the request cannot come too early.
    char report = 'r';
    if (write(reports[1], &report, 1) != 1) _exit(3);
    plat::MSG message;
    while (plat::GetMessage(&message, 0, 0, 0) > 0) plat::DispatchMessage(&message);
    report = 'q';
    if (write(reports[1], &report, 1) != 1) _exit(4);
    plat::StopWindowMessaging();
    _exit(0);
  }
  ASSERT_GT(child, 0);
  ASSERT_EQ(ReadReport(reports[0]), 'r');

  const int64_t before = plat::MonotonicMillis();
  AP_AskRunningAppToQuit();
  EXPECT_EQ(ReadReport(reports[0]), 'c');
  EXPECT_EQ(ReadReport(reports[0]), 'q');
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The virtual clock makes the elapsed time exact: the call spends 3000 milliseconds of it, not
  // of real time.
  EXPECT_EQ(plat::MonotonicMillis() - before, 3000);
  close(reports[0]);
  close(reports[1]);
}

TEST_F(AskToQuitTest, WithoutARunningProgramNothingHappens) {
  const int64_t before = plat::MonotonicMillis();
  AP_AskRunningAppToQuit();
  // With no program running, the call returns without spending any virtual time.
  EXPECT_EQ(plat::MonotonicMillis(), before);
}

}  // namespace
