// The batch engine in the running program: the steps of a batch update and of a round trip in
// their order, what a failed step or a record gone meanwhile leaves, the from-date, the tick's
// waits (a mark of other work, another program's lock, a device's sync, a batch running), the
// tray icon's animation and the program's end during a step. The steps are recorded by a
// runner of the test's; the work exclusion and the real steps have tests of their own.
#include <gtest/gtest.h>

#include <thread>

#include "Admin/tests/BatchTesting.h"
#include "datamodel/DbLock.h"
#include "platform/win/plat_gdi.h"
#include "sync/DbWorkGuard.h"
#include "testing/ForkedHolder.h"
#include "testing/TimeZone.h"

namespace {

using admin_testing::BatchTest;
using admin_testing::CountLogged;
using admin_testing::Logged;
using admin_testing::Seen;
using admin_testing::StepCall;
using tovalo::testing::LogCapture;

// Nothing of a batch is held any more.
void ExpectReleased() {
  // Rules out this program's own name and nothing more. A run that marked nothing leaves the
  // setting "(missing)", so a comparison with "None" would fail after a round trip.
  EXPECT_NE(tovalo::testing::AdminSetting("DbLock"), "TovaloAdmin");
  EXPECT_EQ(DbLock().HoldCount(), 0);
  EXPECT_EQ(ProcessDbWorkGuard().Holder(), "");
}

// What a batch holds while a step runs.
void ExpectBatchHolds() {
  // A batch holds three things at once: the mark in the settings, the database lock and the work
  // guard of this process. A round trip leaves out the mark, which is why its test spells out its
  // own checks.
  EXPECT_EQ(tovalo::testing::AdminSetting("DbLock"), "TovaloAdmin");
  EXPECT_EQ(DbLock().HoldCount(), 1);
  EXPECT_EQ(ProcessDbWorkGuard().Holder(), AP_kBatchProcess);
}

// The expected order is step 5 for each user, steps 6 and 1 once for the company with user 0, then
// step 2 for each user. User 7 belongs to another company and must not turn up among the calls.
TEST_F(BatchTest, ABatchRunsEachUsersStepsAroundTheCompanysAndCompletes) {
  const struct {
    const char* what;
    bool users;
    const char* text;
  } cases[] = {{"two users", true, "Batch Update Complete"},
               {"no users", false, "Batch Update Complete (no users)"}};
  Seen seen;
  Run(&seen, [&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const int32_t company = AddCompany(std::string("Acme ") + (c.users ? "A" : "B"));
      if (c.users) {
        const int32_t other = AddCompany("Other", 1);
        AddUser(5, "A", company);
        AddUser(7, "Elsewhere", other);
        AddUser(9, "B", company);
      }
      // The recorded calls pile up over the cases, so each case looks only at those after this
      // count. The first case leaves 6 calls, and the second then compares from index 6 on.
      const size_t before = Calls().size();
      // Holds the batch at its first step, which is 5 with users and 6 without, since step 5 runs
      // per user. StartBatch starts that first step itself, so WaitArrived needs no tick before
      // it.
      m_blockAt = c.users ? 5 : 6;
      App().StartBatch(company);
      ASSERT_TRUE(Gate().WaitArrived());
      ExpectBatchHolds();
      Gate().Open();
      TickUntilIdle();
      const std::vector<StepCall> all = Calls();
      const std::vector<StepCall> calls(all.begin() + static_cast<std::ptrdiff_t>(before),
                                        all.end());
      if (c.users) {
        EXPECT_EQ(calls, (std::vector<StepCall>{{5, company, 5},
                                                {5, company, 9},
                                                {6, company, 0},
                                                {1, company, 0},
                                                {2, company, 5},
                                                {2, company, 9}}));
      } else {
        EXPECT_EQ(calls, (std::vector<StepCall>{{6, company, 0}, {1, company, 0}}));
      }
      EXPECT_EQ(App().StatusSink().Snapshot().text, c.text);
      ExpectReleased();
      const AP_ScheduleEvent* next = App().Schedule().Find(AP_kActionBatchUpdate, company);
      ASSERT_NE(next, nullptr) << "the company's next update is queued";
      EXPECT_TRUE(next->due.IsLaterThan(NX_Date()));
      // The old gate has been opened, so the next case needs a new one to be held at its step.
      NewGate();
      m_driver.Advance(2000);  // the next batch makes its backup in another second
    }
  });
}

// A round trip runs the same steps as a batch, but for one user and on request of a posted
// message. While a step runs, a further request is refused and not queued, unlike a second
// StartBatch.
TEST_F(BatchTest, ARoundTripRunsOneUsersStepsAndRefusesWhatItCannotServe) {
  LogCapture log;
  Seen seen;
  Run(&seen, [&] {
    const int32_t company = AddCompany("Acme", 1);
    const int32_t other = AddCompany("Other", 1);
    AddUser(5, "A", company);
    AddUser(9, "B", other);
    m_blockAt = 6;
    // The company travels in WPARAM and the user in LPARAM. Posting returns at once, so the queue
    // is pumped before anything is checked.
    plat::PostMessage(MainHwnd(), AP_WM_ROUNDTRIP_REQUEST, static_cast<plat::WPARAM>(company), 5);
    m_driver.PumpUntilIdle();
    // Step 6 comes after the user's step 5, so ticks are needed to carry the round trip from one
    // step to the next until the gate holds it.
    ASSERT_TRUE(TickUntilHeld());
    // A round trip marks nothing, but holds the databases.
    EXPECT_EQ(tovalo::testing::AdminSetting("DbLock"), "(missing)");
    EXPECT_EQ(DbLock().HoldCount(), 1);
    EXPECT_EQ(ProcessDbWorkGuard().Holder(), AP_kBatchProcess);
    plat::PostMessage(MainHwnd(), AP_WM_ROUNDTRIP_REQUEST, static_cast<plat::WPARAM>(company), 5);
    m_driver.PumpUntilIdle();
    EXPECT_EQ(CountLogged(log, "Roundtrip request refused - a step is running."), 1);
    Gate().Open();
    TickUntilIdle();
    EXPECT_EQ(Calls(), (std::vector<StepCall>{
                           {5, company, 5}, {6, company, 0}, {1, company, 0}, {2, company, 5}}));
    EXPECT_EQ(tovalo::testing::AdminSetting("AdminFlag"), "5");
    EXPECT_EQ(App().StatusSink().Snapshot().text, "Roundtrip Update Complete");
    ExpectReleased();
    EXPECT_EQ(App().Schedule().Count(), 0);

    // The user of another company, an unknown company, an unknown user.
    const std::pair<int32_t, int32_t> refused[] = {{company, 9}, {99, 5}, {company, 77}};
    // The three pairs give one refusal each, hence the count of 3. User 9 exists but belongs to
    // the other company, so finding both records is not enough. The calls stay at the 4 of the
    // round trip that was served.
    for (const auto& [svr, usr] : refused) {
      plat::PostMessage(MainHwnd(), AP_WM_ROUNDTRIP_REQUEST, static_cast<plat::WPARAM>(svr),
                        static_cast<plat::LPARAM>(usr));
    }
    m_driver.PumpUntilIdle();
    EXPECT_EQ(CountLogged(log, "Roundtrip request refused - unknown company or user."), 3);
    EXPECT_FALSE(App().StepThreadExists());
    EXPECT_EQ(Calls().size(), 4u);
  });
}

// With one user the steps run in the order 5, 6, 1, 2, so a failure at the nth of them leaves n
// calls: failing at step 1 gives 3, for steps 5, 6 and 1. The same company serves every case,
// which works because each failure releases everything a batch holds.
TEST_F(BatchTest, AFailedStepStopsTheRestAndGivesUpTheDatabases) {
  const struct {
    int32_t step;
    size_t calls;  // given to the runner, the failed one included
  } cases[] = {{5, 1}, {6, 2}, {1, 3}, {2, 4}};
  Seen seen;
  Run(&seen, [&] {
    const int32_t company = AddCompany("Acme");
    AddUser(5, "A", company);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.step);
      const size_t before = Calls().size();
      m_failAt = c.step;
      // Step 1's failure is also shown in a box of the main window.
      if (c.step == 1) m_driver.AnswerBox(AP_kCaptionAdmin, plat::IDOK, FailureText(1));
      App().StartBatch(company);
      TickUntilIdle();
      EXPECT_EQ(Calls().size() - before, c.calls);
      EXPECT_EQ(Calls().back().step, c.step);
      EXPECT_EQ(App().StatusSink().Snapshot().text, FailureText(c.step).c_str());
      ExpectReleased();
      // A failure does not take the company off the schedule: its next update is queued as after a
      // success.
      EXPECT_NE(App().Schedule().Find(AP_kActionBatchUpdate, company), nullptr);
      m_driver.Advance(2000);
    }
    // The Status page shows the failure.
    AP_AdminApp::MainWindow()->Tabs().SelectPage(AP_kStatusPageIndex);
    // The last case failed at step 2, so its text is the one still standing.
    EXPECT_EQ(plat::GetWindowTextString(m_driver.Control(AP_IDC_STATUS_ACTION)), FailureText(2));
  });
}

TEST_F(BatchTest, ACompanyOrUserGoneDuringTheBatchEndsIt) {
  LogCapture log;
  Seen seen;
  Run(&seen, [&] {
    const int32_t company = AddCompany("Acme");
    AddUser(5, "A", company);
    // The user goes while its step 2 runs.
    m_blockAt = 2;
    App().StartBatch(company);
    // Step 2 is the fourth step here, and ticks have to carry the batch through the three before
    // it.
    ASSERT_TRUE(TickUntilHeld());
    // The record is deleted while the step is running, so the batch notices the loss when it looks
    // the user up after the step. The company still exists, and so its next update is queued all
    // the same.
    m_admin.Delete(300, 5);
    Gate().Open();
    TickUntilIdle();
    EXPECT_TRUE(Logged(log, "User not found at the completion of Step2 - stange"));
    ExpectReleased();
    EXPECT_NE(App().Schedule().Find(AP_kActionBatchUpdate, company), nullptr);

    // The company goes while step 6 runs: nothing is queued for it any more.
    m_driver.Advance(2000);
    NewGate();
    m_blockAt = 6;
    // Takes away the event queued by the first batch. The count of 0 at the end then shows that
    // the second batch added none for the deleted company.
    EXPECT_TRUE(App().CancelScheduledUpdate(company));
    App().StartBatch(company);
    // The company has no user left, so step 6 is now the first step and no ticks are needed to
    // reach it.
    ASSERT_TRUE(Gate().WaitArrived());
    m_admin.Delete(700, company);
    Gate().Open();
    TickUntilIdle();
    EXPECT_TRUE(Logged(log, "Company not found at the completion of Step6, stange"));
    ExpectReleased();
    EXPECT_EQ(App().Schedule().Count(), 0);
  });
}

// The from-date is the day before the last read: 4 February 2004, 10:30 local time, gives
// '2004-02-03'. Without a server database the last read counts for nothing: the stored time goes
// back to 0 and there is no from-date.
TEST_F(BatchTest, StepOneLogsItsFromDate) {
  const int32_t fourthFebruary = tovalo::testing::LocalSeconds(2004, 2, 4, 10, 30, 0);
  const struct {
    const char* what;
    int32_t lastRead;
    bool serverDb;
    const char* logged;
    int32_t lastReadAfter;  // LastReadDateTime once the process started
  } cases[] = {
      {"never read", 0, true, "Step1 from-date none", 0},
      {"read on 4 February 2004", fourthFebruary, true, "Step1 from-date '2004-02-03'",
       fourthFebruary},
      {"server database gone", fourthFebruary, false, "Step1 from-date none", 0},
  };
  LogCapture log;
  Seen seen;
  Run(&seen, [&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      // The name also makes the database's file name, so each case needs its own. The second and
      // third cases share the same seconds, and only the trailing "s" keeps the third from finding
      // the second one's database.
      const std::string name = std::string("Acme ") + std::to_string(c.lastRead) + (c.serverDb ? "s" : "");
      const int32_t company = AddCompany(name);
      m_admin.Set(700, company, {{707, std::to_string(c.lastRead)}});
      if (c.serverDb) {
        tovalo::testing::SyncTestDb(SvrSchema, NX_Path(m_work.File(name + ".mrx").c_str()))
            .Add(1900, {{1909, "a customer"}});
      }
      // Two cases expect the same "none" line, and without clearing the log the later one would
      // count 2.
      log.Clear();
      m_blockAt = 1;
      App().StartBatch(company);
      ASSERT_TRUE(TickUntilHeld());
      // Looked at while step 1 is still held, so the value is the one set before the step has done
      // its work.
      EXPECT_EQ(m_admin.Row(700, company).Number(707), c.lastReadAfter);
      Gate().Open();
      TickUntilIdle();
      EXPECT_EQ(CountLogged(log, c.logged), 1);
      NewGate();
      m_driver.Advance(2000);
    }
  });
}

TEST_F(BatchTest, TheScheduleHoldsOneEventForEachTimerInitiatedCompany) {
  LogCapture log;
  Seen seen;
  Run(&seen, [&] {
    const int32_t first = AddCompany("First", 2, 1, 600);
    AddCompany("By device", 1);
    const int32_t third = AddCompany("Third", 2, 3, 1);
    App().CheckMissedBatch();
    ASSERT_EQ(App().Schedule().Count(), 2);
    EXPECT_EQ(App().Schedule().At(0)->companyRecId, first);
    EXPECT_EQ(App().Schedule().At(1)->companyRecId, third);
    // First's due time follows from its frequency 1 and time 600 alone. The company added with 1
    // as its second argument is not timer-initiated and gets no event.
    EXPECT_EQ(App().Schedule().At(0)->due.Seconds(), AP_ScheduleList::NextTime(1, 600).Seconds());
    EXPECT_TRUE(Logged(log, "Scheduling Update for 'Third' for "));
    EXPECT_TRUE(Logged(log, "Last Update for 'First' for "));

    // Scheduled again: the queued event is replaced.
    App().RescheduleCompany(first);
    // A second event for the same company would make this 3 and run its update twice.
    EXPECT_EQ(App().Schedule().Count(), 2);
    EXPECT_TRUE(App().CancelScheduledUpdate(first));
    // The first cancel removed the event, so a second one finds nothing and answers false.
    EXPECT_FALSE(App().CancelScheduledUpdate(first));

    // A frequency the pages do not offer would be due at every tick.
    const int32_t odd = AddCompany("Odd", 2, 7, 0);
    App().RescheduleCompany(odd);
    EXPECT_EQ(App().Schedule().Find(AP_kActionBatchUpdate, odd), nullptr);
    EXPECT_TRUE(Logged(log, "Unknown update frequency 7 for 'Odd' - not scheduled."));
  });
}

TEST_F(BatchTest, TheTickStartsDueUpdatesOnlyWhenNothingElseWorks) {
  LogCapture log;
  Seen seen;
  Run(&seen, [&] {
    const int32_t first = AddCompany("First", 2, 1, 600);
    const int32_t second = AddCompany("Second", 2, 1, 600);
    App().CheckMissedBatch();
    ASSERT_EQ(App().Schedule().Count(), 2);
    const NX_Date due = App().Schedule().At(0)->due;

    // A database check marks the databases: due events wait.
    Set({{"DbLock", "TovaloDbValidator"}});
    // Both companies have the same frequency and time, so five seconds past the first event's due
    // time both are due.
    m_driver.Clock().SetLocalSeconds(due.Seconds() + 5);
    Tick();
    Tick();
    EXPECT_TRUE(Calls().empty());
    // Events that must wait stay in the list, so a later tick can still start them.
    EXPECT_EQ(App().Schedule().Count(), 2);
    Set({{"DbLock", "None"}});

    // A device's sync holds the work guard: they wait too.
    ASSERT_TRUE(ProcessDbWorkGuard().TryAcquire(AP_kSyncServerProcess));
    Tick();
    EXPECT_TRUE(Calls().empty());
    ProcessDbWorkGuard().Release();

    // Two due in one tick start one per tick, in list order.
    m_blockAt = 6;
    Tick();
    ASSERT_TRUE(Gate().WaitArrived());
    EXPECT_EQ(Calls().back().company, first);
    // The event of the running batch has left the list, while the second one is still there
    // although it is just as due.
    EXPECT_EQ(App().Schedule().Count(), 1);
    Gate().Open();
    TickUntilIdle();
    // The second update needs a tick of its own once the first batch has ended. The gate is
    // already open, so its step 6 is not held.
    Tick();
    TickUntilIdle();
    EXPECT_EQ(Calls(), (std::vector<StepCall>{
                           {6, first, 0}, {1, first, 0}, {6, second, 0}, {1, second, 0}}));
    EXPECT_EQ(App().Schedule().Count(), 2) << "each is queued again";
  });
}

// Requests made during a batch queue up once per company. Other asks twice and waits once, while
// Acme may wait again behind its own running batch, which makes 2 pending.
TEST_F(BatchTest, ABatchAskedForDuringAnotherWaitsAndRunsOnce) {
  LogCapture log;
  Seen seen;
  Run(&seen, [&] {
    const int32_t company = AddCompany("Acme");
    const int32_t other = AddCompany("Other");
    App().CheckMissedBatch();
    m_blockAt = 6;
    App().StartBatch(company);
    ASSERT_TRUE(Gate().WaitArrived());
    App().StartBatch(other);
    App().StartBatch(other);
    App().StartBatch(company);
    EXPECT_EQ(App().PendingBatchCount(), 2);
    EXPECT_EQ(App().Schedule().Count(), 0) << "queued batches take their scheduled events";
    Gate().Open();
    // A waiting batch starts from a tick after the running one has ended, so the loop alternates
    // the two. The limit of 10 rounds ends the test with a failed check if a batch never starts.
    for (int32_t i = 0; i < 10 && (App().StepThreadExists() || App().PendingBatchCount() > 0);
         ++i) {
      TickUntilIdle();
      Tick();
    }
    EXPECT_EQ(Calls(), (std::vector<StepCall>{{6, company, 0},
                                              {1, company, 0},
                                              {6, other, 0},
                                              {1, other, 0},
                                              {6, company, 0},
                                              {1, company, 0}}));
    EXPECT_EQ(App().Schedule().Count(), 2);
    ExpectReleased();
  });
}

// Quitting while batches wait their turn asks first: No (what a box nobody answers gets) keeps
// the program and shows the Status page; Yes ends it, the batches dropped and logged.
TEST_F(BatchTest, QuittingWithBatchesWaitingAsksFirst) {
  LogCapture log;
  Seen seen;
  Run(&seen, [&] {
    const int32_t acme = AddCompany("Acme", 1);
    const int32_t bolt = AddCompany("Bolt", 1);
    EXPECT_TRUE(AP_AdminApp::MainWindow()->CanExit()) << "nothing waits";
    // With the guard held elsewhere, StartBatch puts both companies in the queue and starts no
    // step. No tick follows the release, so they are still waiting when the exit is asked for.
    ASSERT_TRUE(ProcessDbWorkGuard().TryAcquire("a page's action"));
    App().StartBatch(acme);
    App().StartBatch(bolt);
    ProcessDbWorkGuard().Release();
    ASSERT_EQ(App().PendingBatchCount(), 2);
    const std::string question =
        "Batch updates are waiting to run for:\n   'Acme', 'Bolt'\n\nThey will not run if "
        "TovaloAdmin ends now.\n\nYes - to end TovaloAdmin anyway.\nNo  - to keep TovaloAdmin "
        "running until they are done.";
    m_driver.AnswerBox("Marlix Tovalo", plat::IDNO, question);
    EXPECT_FALSE(AP_AdminApp::MainWindow()->CanExit());
    ASSERT_FALSE(m_driver.Boxes().empty());
    EXPECT_EQ(m_driver.Boxes().back().flags & plat::MB_DEFBUTTON2, plat::MB_DEFBUTTON2)
        << "No is the default button";
    // After No the user is taken to the page that shows how the batches are getting on.
    EXPECT_EQ(AP_AdminApp::MainWindow()->Tabs().CurrentIndex(), AP_kStatusPageIndex);
    EXPECT_EQ(App().PendingBatchCount(), 2);
    m_driver.AnswerBox("Marlix Tovalo", plat::IDYES, question);
    EXPECT_TRUE(AP_AdminApp::MainWindow()->CanExit());
    // Both scripted answers have been used up, so the question was asked once for each of the two
    // calls with batches waiting.
    EXPECT_EQ(m_driver.PendingSteps(), 0u);
    App().EndStepsForExit();
    EXPECT_EQ(App().PendingBatchCount(), 0);
  });
  // The batches were dropped from the queue without any of their steps having run.
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(Logged(log, "User ends TovaloAdmin with batch updates waiting for 'Acme', 'Bolt'."));
  EXPECT_TRUE(
      Logged(log, "The program ends: the batch updates waiting for 'Acme', 'Bolt' are dropped."));
}

TEST_F(BatchTest, AnotherProgramsLockGivenUpReschedulesTheCompany) {
  LogCapture log;
  Seen seen;
  Run(&seen, [&] {
    const int32_t company = AddCompany("Acme");
    tovalo::testing::ForkedHolder conduit(
        [] {
          NX_Status status;
          return DbLockAcquire(status, "TovaloPalmConduit", false, false);
        },
        [] { DbLockRelease(); });
    ASSERT_TRUE(conduit.Took());
    // Answering No gives up waiting for the other program. The batch then ends before its first
    // step, lets go of the work guard and leaves the company's next update in the schedule.
    m_driver.AnswerBox("Tovalo Lock Conflict", plat::IDNO);
    App().StartBatch(company);
    EXPECT_TRUE(Calls().empty());
    EXPECT_NE(App().Schedule().Find(AP_kActionBatchUpdate, company), nullptr);
    EXPECT_EQ(ProcessDbWorkGuard().Holder(), "");
    EXPECT_NE(tovalo::testing::AdminSetting("DbLock"), "TovaloAdmin");
    conduit.Release();
  });
}

TEST_F(BatchTest, TheTrayIconTurnsWhileAStepRuns) {
  // The program has to start minimized to have an icon in the tray. The check of seen.tray comes
  // first because the loop below reads the icon at index 0.
  Set({{"AdminWindowState", "Minimized"}});
  Seen seen;
  std::vector<plat::HICON> shown;
  Run(&seen, [&] {
    ASSERT_TRUE(seen.tray);
    const int32_t company = AddCompany("Acme");
    m_blockAt = 6;
    App().StartBatch(company);
    ASSERT_TRUE(Gate().WaitArrived());
    // Five ticks are one more than the four pictures, so the turn back to the first is seen: 185,
    // 186, 187, 188, 185. The icon read after the batch is 184, the one for rest.
    for (int32_t i = 0; i < 5; ++i) {
      Tick();
      shown.push_back(plat::GetTrayIcons().at(0).icon);
    }
    Gate().Open();
    TickUntilIdle();
    shown.push_back(plat::GetTrayIcons().at(0).icon);
  });
  std::vector<plat::HICON> expected;
  for (uint32_t id : {185u, 186u, 187u, 188u, 185u, 184u}) {
    expected.push_back(plat::LoadIcon(Module(), id));
  }
  EXPECT_EQ(shown, expected);
}

// The end of the program does not break off a running step but waits until it returns. Nothing
// further may start in the meantime, neither step 1 of the same batch nor the batch that is
// queued.
TEST_F(BatchTest, TheProgramsEndWaitsForARunningStep) {
  LogCapture log;
  Seen seen;
  std::thread opener;
  Run(&seen, [&] {
    const int32_t company = AddCompany("Acme");
    m_blockAt = 6;
    App().StartBatch(company);
    ASSERT_TRUE(Gate().WaitArrived());
    App().StartBatch(AddCompany("Queued"));
    // The step goes on until it returns: the gate opens once the program waits for it.
    opener = std::thread([&] {
      tovalo::testing::WaitFor(
          [&] { return Logged(log, "Waiting for the running step to end."); }, 20000);
      Gate().Open();
    });
    plat::PostMessage(MainHwnd(), AP_WM_STOP_REQUEST, 0, 0);
    m_driver.PumpUntilIdle();
  });
  // The thread uses the log and the gate by reference and must have ended before either goes away.
  opener.join();
  EXPECT_TRUE(Logged(log, "Waiting for the running step to end."));
  // The single call is step 6 of Acme, which was already running when the end was asked for.
  EXPECT_EQ(Calls().size(), 1u) << "nothing starts after the end began";
  ExpectReleased();
}

}  // namespace
