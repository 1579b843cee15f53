// The Status page: the schedule's rows and when they are rebuilt, the current action's caption
// and bar (a timed phase advancing on the clock, the caption kept after the end), a writer
// thread reporting while the page reads, each range before its position; and the close
// request's texts about timed updates.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Admin/tests/BatchTesting.h"
#include "platform/win/plat_commctrl.h"
#include "testing/TxnHarness.h"

namespace {

using admin_testing::BatchTest;
using admin_testing::LogCapture;
using admin_testing::Seen;
using admin_testing::ListCell;
using admin_testing::ListRows;

// Drives the Status page of a running admin program and reads the results back from its controls.
// Each test does its steps inside Run. The page tests change the schedule or report to StatusSink,
// let the page catch up through RefreshPage or by pumping messages, and only then look at the
// list, the caption and the bar. That order matters, since a change reaches the controls with the
// refresh or the pump and not with the call that made it. The close test reads a message box
// instead of the page.
class StatusPageTest : public BatchTest {
 protected:
  void ShowStatusPage() { AP_AdminApp::MainWindow()->Tabs().SelectPage(AP_kStatusPageIndex); }
  plat::HWND List() { return m_driver.Control(AP_IDC_STATUS_EVENTS); }
  // Asks the control itself, so the value is in the units of the range last set: 5 after a report
  // of 5 of 10, but 50 after half of a timed phase.
  int32_t BarPosition() {
    return static_cast<int32_t>(
        plat::SendMessage(m_driver.Control(AP_IDC_STATUS_BAR), plat::PBM_GETPOS, 0, 0));
  }
  std::string Caption() {
    return plat::GetWindowTextString(m_driver.Control(AP_IDC_STATUS_ACTION));
  }
  bool Shown(int32_t id) { return plat::IsWindowVisible(m_driver.FindControl(id)); }
};

TEST_F(StatusPageTest, TheListShowsTheScheduleAndIsRebuiltWhenItsCountChanges) {
  Seen seen;
  Run(&seen, [&] {
    ShowStatusPage();
    EXPECT_EQ(ListRows(List()), 0);
    EXPECT_FALSE(Shown(AP_IDC_STATUS_ACTION)) << "no process has run yet";
    EXPECT_FALSE(Shown(AP_IDC_STATUS_BAR));
    EXPECT_FALSE(Shown(AP_IDC_STATUS_STOP));

    const int32_t acme = AddCompany("Acme", 2, 2, 21600);
    // Stays out of the schedule, unlike Acme, so the list below has one row for two companies.
    AddCompany("By device", 1);
    App().CheckMissedBatch();
    AP_AdminApp::MainWindow()->RefreshPage(0);
    ASSERT_EQ(ListRows(List()), 1);
    // The expected text is formatted from the schedule's own entry, which keeps the check
    // independent of the time at which the test runs.
    EXPECT_EQ(ListCell(List(), 0, 0),
              App().Schedule().At(0)->due.Format("%a %d %b %Y, %H:%M:%S").c_str());
    EXPECT_EQ(ListCell(List(), 0, 1), "Batch update for 'Acme'");

    // A rebuild that keeps the count keeps the rows; the next change of the count shows it.
    m_admin.Set(700, acme, {{708, "Acme Renamed"}});
    App().CheckMissedBatch();
    AP_AdminApp::MainWindow()->RefreshPage(0);
    EXPECT_EQ(ListCell(List(), 0, 1), "Batch update for 'Acme'");
    const int32_t second = AddCompany("Second", 2, 1, 0);
    // Takes the count from one to two. That rebuilds the whole list, so row 0 picks up the changed
    // name together with the new row 1.
    App().RescheduleCompany(second);
    AP_AdminApp::MainWindow()->RefreshPage(0);
    ASSERT_EQ(ListRows(List()), 2);
    EXPECT_EQ(ListCell(List(), 0, 1), "Batch update for 'Acme Renamed'");
    EXPECT_EQ(ListCell(List(), 1, 1), "Batch update for 'Second'");
  });
}

TEST_F(StatusPageTest, TheBarAdvancesOverATimedPhaseAndTheCaptionStaysAfterTheEnd) {
  Seen seen;
  Run(&seen, [&] {
    ShowStatusPage();
    const int32_t company = AddCompany("Acme");
    App().StartBatch(company);
    TickUntilIdle();
    // The batch is over before the messages are pumped, so the controls show its last report and
    // not one from the middle.
    m_driver.PumpUntilIdle();
    EXPECT_TRUE(Shown(AP_IDC_STATUS_ACTION));
    EXPECT_TRUE(Shown(AP_IDC_STATUS_BAR));
    EXPECT_EQ(Caption(), "Batch Update Complete (no users)");
    EXPECT_EQ(BarPosition(), 100);

    // A phase of an expected 120 s, then reports without a position.
    App().StatusSink().Begin();
    // With -1 as the position, the last argument is the expected time in seconds and the bar
    // follows the clock: 0 of 120 s gives 0, 60 of 120 s gives 50.
    App().StatusSink().Progress("Waiting for QuickBooks", -1, 120);
    m_driver.PumpUntilIdle();
    EXPECT_EQ(Caption(), "Waiting for QuickBooks");
    EXPECT_EQ(BarPosition(), 0);
    // Half the expected time later, at the next refresh.
    m_driver.Advance(60000);
    AP_AdminApp::MainWindow()->RefreshPage(0);
    EXPECT_EQ(BarPosition(), 50);
    // A report with a position takes over from the timed phase: the bar shows 100 although only 60
    // of the 120 seconds have passed.
    App().StatusSink().Progress("Batch Update Complete", 100, 100);
    m_driver.PumpUntilIdle();
    EXPECT_EQ(BarPosition(), 100);
    m_driver.Advance(60000);
    AP_AdminApp::MainWindow()->RefreshPage(0);
    EXPECT_EQ(Caption(), "Batch Update Complete");
    EXPECT_EQ(BarPosition(), 100) << "an ended phase does not run on";
  });
}

// Every report's range reaches the bar before its position: a batch whose steps report past 0
// on a new range moves the bar without a refused position in the log.
TEST_F(StatusPageTest, EachReportsRangeComesBeforeItsPosition) {
  LogCapture log;
  Seen seen;
  Run(&seen, [&] {
    ShowStatusPage();
    const int32_t company = AddCompany("Acme");
    AddUser(10, "Anna", company);
    AddUser(11, "Bert", company);
    App().StartBatch(company);
    // Steps the batch by hand so that the page is refreshed between steps and reads their reports.
    // The limit of 40 rounds turns a batch that does not end into a failed assertion instead of a
    // hang.
    for (int32_t i = 0; i < 40 && App().StepThreadExists(); ++i) {
      tovalo::testing::WaitFor([] { return !App().StepRunning(); }, 20000);
      AP_AdminApp::MainWindow()->RefreshPage(0);
      Tick();
    }
    ASSERT_FALSE(App().StepThreadExists());
    EXPECT_EQ(Caption(), "Batch Update Complete");
    EXPECT_EQ(BarPosition(), 100);

    App().StatusSink().Begin();
    // A range without width comes first. Position 5 lies outside it, so the next report fits only
    // if its range of 10 is set before its position.
    App().StatusSink().Progress("Nothing to count", 0, 0);
    AP_AdminApp::MainWindow()->RefreshPage(0);
    App().StatusSink().Progress("Half of ten", 5, 10);
    AP_AdminApp::MainWindow()->RefreshPage(0);
    EXPECT_EQ(BarPosition(), 5);
  });
  // A later refresh could hide a refused position from the checks on the bar, so the log is
  // searched as well.
  EXPECT_EQ(admin_testing::CountLogged(log, "SetProgress() failed"), 0);
}

TEST_F(StatusPageTest, AWriterThreadReportsWhileThePageReads) {
  Seen seen;
  Run(&seen, [&] {
    ShowStatusPage();
    App().StartBatch(AddCompany("Acme"));
    TickUntilIdle();
    std::atomic<bool> done{false};
    std::thread writer([&] {
      for (int32_t i = 0; i <= 100; ++i) {
        // The text is a temporary that is gone once Progress returns, while the page reads it
        // later on another thread, so the sink cannot simply keep the pointer.
        App().StatusSink().Progress(("Report " + std::to_string(i)).c_str(), i, 100);
      }
      done = true;
    });
    while (!done) m_driver.WaitForMessages(10);
    writer.join();
    // The flag is set after the last report, so nothing more is coming here. Reports in between
    // may go unseen; only the last one has to arrive.
    m_driver.PumpUntilIdle();
    EXPECT_EQ(Caption(), "Report 100");
    EXPECT_EQ(BarPosition(), 100);
  });
}

TEST_F(StatusPageTest, TheCloseRequestNamesTheTimedUpdates) {
  const uint16_t port = tovalo::testing::FreePort();
  // The texts differ in "is" and "also is", so neither can be found in the box of the other case.
  const struct {
    bool server;
    const char* timed;
  } cases[] = {
      {false,
       "\nDetected is that one or more companies are set to run\nautomatic (timed) updates."},
      {true, "\n\n\nDetected also is that one or more companies are set to run\nautomatic (timed) "
             "updates."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    Set({{"Server_AutoStart", c.server ? "1" : "0"}, {"Server_HostPort", std::to_string(port)}});
    Seen seen;
    std::string text;
    Run(&seen, [&] {
      AddCompany("Acme");
      App().CheckMissedBatch();
      const size_t before = m_driver.Boxes().size();
      // The answer is set up before Close because the box comes up during it. Cancel keeps the
      // window open, as the visibility check confirms.
      m_driver.AnswerBox("Keep TovaloAdmin running as a TrayIcon?", plat::IDCANCEL);
      m_driver.Close(MainHwnd());
      ASSERT_EQ(m_driver.Boxes().size(), before + 1);
      text = m_driver.Boxes().back().text;
      EXPECT_TRUE(plat::IsWindowVisible(MainHwnd()));
    });
    EXPECT_NE(text.find(c.timed), std::string::npos) << text;
    EXPECT_EQ(text.find("The TovaloAdmin Server is running.") != std::string::npos, c.server);
  }
}

}  // namespace
