/*
 * Checks how message boxes and the open-file dialog are answered without a user: by a handler if
 * one is set, otherwise by a default, with an observer told of the outcome either way. It also
 * tests MessageBoxScript, which holds a queue of expected boxes with their answers and reports a
 * test failure for a box that does not match or never appears. Because those failures are the
 * expected result, CaughtFailures collects them as text. Handlers, observers and defaults are set
 * through free functions and stay in force after a test, so each test that changes one puts it
 * back.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/plat_filedlg.h"
#include "platform/win/plat_msgbox.h"
#include "testing/MessageBoxScript.h"

namespace {

using tovalo::testing::MessageBoxScript;

// Records what the observer is told, for the lifetime of the object.
class ObservedBoxes {
 public:
  // The lambda keeps this pointer, so the object must stay where it is while it observes. The lock
  // is there because a box may be shown on any thread.
  ObservedBoxes() {
    plat::SetMessageBoxObserver([this](const plat::MessageBoxCall& call) {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_calls.push_back(call);
    });
  }
  // Clears the observer instead of restoring an earlier one, so two of these must not overlap: the
  // first to end would silence the other.
  ~ObservedBoxes() { plat::SetMessageBoxObserver(nullptr); }
  // Returns a copy made under the lock, so the caller can walk it while boxes are still being
  // recorded.
  std::vector<plat::MessageBoxCall> Calls() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_calls;
  }

 private:
  std::mutex m_mutex;
  std::vector<plat::MessageBoxCall> m_calls;
};

// The failures a block of code reports, caught instead of failing this test.
class CaughtFailures {
 public:
  // The reporter is given a pointer to m_results, so that member has to be declared first: it is
  // then built before the reporter and destroyed after it. While the object lives, failures from
  // every thread land in the array.
  CaughtFailures()
      : m_reporter(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &m_results) {
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    for (int i = 0; i < m_results.size(); ++i) {
      messages.push_back(m_results.GetTestPartResult(i).message());
    }
    return messages;
  }

 private:
  ::testing::TestPartResultArray m_results;
  ::testing::ScopedFakeTestPartResultReporter m_reporter;
};

// Runs each layout with no handler set. Icon and topmost flags do not affect the answer, and even
// the box that cannot be shown is passed to the observer, with answer 0.
TEST(MessageBoxTest, WithoutHandlerTheLayoutsDefaultAnswersAndTheObserverIsTold) {
  ObservedBoxes observed;
  struct Case {
    uint32_t flags;
    int32_t answer;
  } cases[] = {
      {plat::MB_OK | plat::MB_ICONINFORMATION, plat::IDOK},
      {plat::MB_OKCANCEL, plat::IDOK},
      {plat::MB_ABORTRETRYIGNORE, plat::IDABORT},
      {plat::MB_YESNOCANCEL | plat::MB_TOPMOST, plat::IDYES},
      {plat::MB_YESNO | plat::MB_ICONERROR, plat::IDYES},
      {plat::MB_RETRYCANCEL, plat::IDRETRY},
      {0xE, 0},  // not a layout: the box cannot be shown
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::MessageBox(7, "Text", "Caption", c.flags), c.answer) << c.flags;
  }
  std::vector<plat::MessageBoxCall> calls = observed.Calls();
  ASSERT_EQ(calls.size(), std::size(cases));
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].owner, 7u);
    EXPECT_EQ(calls[i].caption, "Caption");
    EXPECT_EQ(calls[i].text, "Text");
    EXPECT_EQ(calls[i].flags, cases[i].flags);
    EXPECT_EQ(calls[i].answer, cases[i].answer);
  }

  // A configured default; one that is not a button of its layout is ignored.
  plat::SetMessageBoxDefault(plat::MB_YESNO, plat::IDNO);
  // Yes is not a button of an OK/Cancel box, so this setting has no effect and the box further
  // down still answers OK.
  plat::SetMessageBoxDefault(plat::MB_OKCANCEL, plat::IDYES);
  EXPECT_EQ(plat::MessageBox(0, nullptr, nullptr, plat::MB_YESNO), plat::IDNO);
  EXPECT_EQ(plat::MessageBox(0, "", "", plat::MB_OKCANCEL), plat::IDOK);
  // Puts back the default that the first table relies on, since it would otherwise carry over to
  // later tests.
  plat::SetMessageBoxDefault(plat::MB_YESNO, plat::IDYES);
  // The table fills indexes 0 to 6, so index 7 is the first box shown after it, the one with null
  // texts.
  EXPECT_EQ(observed.Calls()[std::size(cases)].caption, "");  // null texts read as empty
}

TEST(MessageBoxTest, AHandlerAnswersUntilThePreviousOneIsPutBack) {
  ObservedBoxes observed;
  // The setter returns the handler it replaces. Keeping that value is what allows the earlier
  // state to be restored below, after which Yes/No answers Yes again.
  plat::MessageBoxHandler previous = plat::SetMessageBoxHandler(
      [](const plat::MessageBoxCall& call) { return call.caption == "Ask" ? plat::IDNO : 0; });
  EXPECT_EQ(plat::MessageBox(0, "?", "Ask", plat::MB_YESNO), plat::IDNO);
  plat::MessageBoxHandler mine = plat::SetMessageBoxHandler(std::move(previous));
  ASSERT_TRUE(mine);
  EXPECT_EQ(plat::MessageBox(0, "?", "Ask", plat::MB_YESNO), plat::IDYES);
  ASSERT_EQ(observed.Calls().size(), 2u);
  EXPECT_EQ(observed.Calls()[0].answer, plat::IDNO);  // the observer sees the handler's answer
}

TEST(MessageBoxTest, ScriptAnswersExpectedBoxesInOrderAndRecordsThemVerbatim) {
  MessageBoxScript script;
  // The first form names only a caption and accepts whatever text the box shows; the second must
  // match the text as well. The %s is there to show that texts are never used as format strings.
  script.Expect("Tovalo Lock Conflict", plat::IDNO)
      .Expect("Tovalo Msg", "Line one\nLine \"two\"\t%s", plat::IDOK);
  EXPECT_EQ(plat::MessageBox(0, "Locked by 'Tovalo'", "Tovalo Lock Conflict",
                             plat::MB_YESNO | plat::MB_ICONERROR),
            plat::IDNO);
  EXPECT_EQ(script.Pending(), 1u);
  EXPECT_EQ(plat::MessageBox(3, "Line one\nLine \"two\"\t%s", "Tovalo Msg", plat::MB_OK),
            plat::IDOK);
  EXPECT_EQ(script.Pending(), 0u);

  std::vector<plat::MessageBoxCall> calls = script.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, "Locked by 'Tovalo'");
  EXPECT_EQ(calls[0].flags, plat::MB_YESNO | plat::MB_ICONERROR);
  EXPECT_EQ(calls[1].owner, 3u);
  EXPECT_EQ(calls[1].text, "Line one\nLine \"two\"\t%s");
}

// For an unexpected box the script answers Cancel if the layout has it, otherwise No, OK or Abort,
// so that the code under test does not go ahead on a Yes nobody scripted.
TEST(MessageBoxTest, ScriptFailsTheTestForBoxesItDidNotExpect) {
  struct Case {
    const char* what;
    const char* expectedCaption;  // null: nothing expected
    const char* shownCaption;
    uint32_t flags;
    int32_t answer;  // the refusal
  } cases[] = {
      {"nothing expected", nullptr, "Surprise", plat::MB_YESNOCANCEL, plat::IDCANCEL},
      {"other caption", "Expected", "Surprise", plat::MB_YESNO, plat::IDNO},
      {"ok box", nullptr, "Surprise", plat::MB_OK, plat::IDOK},
      {"abort box", nullptr, "Surprise", plat::MB_ABORTRETRYIGNORE, plat::IDABORT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CaughtFailures failures;
    int32_t answer = 0;
    {
      // The script lives in its own block because its destructor reports the boxes that never
      // came; the messages may be read only after that.
      MessageBoxScript script;
      // The scripted Yes must not be given to a box with another caption. The answer is No, and
      // the expectation stays queued until the script ends.
      if (c.expectedCaption) script.Expect(c.expectedCaption, plat::IDYES);
      answer = plat::MessageBox(0, "Text", c.shownCaption, c.flags);
      EXPECT_EQ(script.Calls().size(), 1u);
    }
    EXPECT_EQ(answer, c.answer);
    std::vector<std::string> messages = failures.Messages();
    ASSERT_GE(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Unexpected message box \"Surprise\""), std::string::npos)
        << messages[0];
    if (c.expectedCaption) {  // the box still expected is reported when the script ends
      ASSERT_EQ(messages.size(), 2u);
      EXPECT_NE(messages[1].find("\"Expected\" was not shown"), std::string::npos);
    } else {
      EXPECT_EQ(messages.size(), 1u);
    }
  }
}

TEST(MessageBoxTest, ScriptFailsTheTestForAWrongTextOrAnswer) {
  CaughtFailures failures;
  {
    MessageBoxScript script;
    // Both expectations are used up even though they fail: the first over its text, the second
    // because Yes/No has no Cancel button. Two messages are therefore due, with none about a box
    // that was not shown.
    script.Expect("Tovalo Msg", "Saved.", plat::IDOK).Expect("Question", plat::IDCANCEL);
    EXPECT_EQ(plat::MessageBox(0, "Not saved.", "Tovalo Msg", plat::MB_OK), plat::IDOK);
    plat::MessageBox(0, "?", "Question", plat::MB_YESNO);  // Cancel is not a button here
  }
  std::vector<std::string> messages = failures.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("shows \"Not saved.\", expected \"Saved.\""), std::string::npos);
  EXPECT_NE(messages[1].find("not a button of message box \"Question\""), std::string::npos);
}

TEST(MessageBoxTest, BoxesFromManyThreadsAreAllAnswered) {
  MessageBoxScript script;
  const int kThreads = 8;
  const int kBoxesEach = 25;
  // Queues 8 times 25, or 200, identical expectations, so it does not matter in which order the
  // threads reach the script.
  for (int i = 0; i < kThreads * kBoxesEach; ++i) script.Expect("Worker", plat::IDYES);
  std::atomic<int> yes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&yes] {
      for (int i = 0; i < kBoxesEach; ++i) {
        if (plat::MessageBox(0, "busy", "Worker", plat::MB_YESNO) == plat::IDYES) ++yes;
      }
    });
  }
  // The threads count into a local variable, so they must all be done before it is read or goes
  // out of scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(yes.load(), kThreads * kBoxesEach);
  EXPECT_EQ(script.Calls().size(), static_cast<size_t>(kThreads * kBoxesEach));
}

// A list alternates descriptions and patterns, each ended by a NUL, and an empty string closes it.
// The literal's own terminator supplies that last NUL. Dangling is followed directly by the end,
// so it has no pattern and is dropped.
TEST(OpenFileDialogTest, FilterListsSplitIntoPairs) {
  struct Case {
    const char* what;
    const char* list;
    std::vector<std::pair<std::string, std::string>> filters;
  } cases[] = {
      {"null", nullptr, {}},
      {"empty", "", {}},
      {"two pairs",
       "QuickBooks Export Files (*.IIF)\0*.iif\0All Files (*.*)\0*.*\0",
       {{"QuickBooks Export Files (*.IIF)", "*.iif"}, {"All Files (*.*)", "*.*"}}},
      {"description without pattern", "Text\0*.txt\0Dangling\0", {{"Text", "*.txt"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<plat::FileFilter> filters = plat::ParseFileFilters(c.list);
    ASSERT_EQ(filters.size(), c.filters.size());
    for (size_t i = 0; i < filters.size(); ++i) {
      EXPECT_EQ(filters[i].description, c.filters[i].first);
      EXPECT_EQ(filters[i].pattern, c.filters[i].second);
    }
  }
}

TEST(OpenFileDialogTest, AHandlerChoosesOtherwiseTheDialogIsCancelledAndObserved) {
  std::vector<plat::OpenFileCall> observed;
  plat::SetOpenFileObserver(
      [&observed](const plat::OpenFileCall& call) { observed.push_back(call); });
  plat::OpenFileCall call;
  call.initialFolder = "C:\\Import";
  call.flags = plat::OFN_FILEMUSTEXIST;
  // With no handler the dialog counts as cancelled: the path is empty, and the observer is told of
  // that too.
  EXPECT_EQ(plat::OpenFileDialog(call), "");

  // The handler builds its answer from the call it receives, so the result proves that the folder
  // was passed through: C:\Import becomes C:\Import\items.iif.
  plat::OpenFileHandler previous = plat::SetOpenFileHandler(
      [](const plat::OpenFileCall& shown) { return shown.initialFolder + "\\items.iif"; });
  EXPECT_EQ(plat::OpenFileDialog(call), "C:\\Import\\items.iif");
  plat::SetOpenFileHandler(std::move(previous));
  plat::SetOpenFileObserver(nullptr);

  ASSERT_EQ(observed.size(), 2u);
  EXPECT_EQ(observed[0].answer, "");
  EXPECT_EQ(observed[0].initialFolder, "C:\\Import");
  EXPECT_EQ(observed[1].answer, "C:\\Import\\items.iif");
}

}  // namespace
