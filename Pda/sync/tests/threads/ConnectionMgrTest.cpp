// The dial-up connection over the scripted connection manager: the reports of scripted status
// sequences, the check of an existing connection, each failing call, and the hang-up.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Pda/sync/NX_ConnectionMgr.h"
#include "platform/ce/plat_connmgr.h"
#include "testing/LogCapture.h"

namespace tovalo::testing {
namespace {

constexpr const char* kDestination = "http://www.example.com/";

struct Report {
  uint32_t code;
  std::string text;
  bool connected;
  // All three fields count, because several reports share a code or a text and differ only in the
  // remaining field.
  bool operator==(const Report& other) const {
    return code == other.code && text == other.text && connected == other.connected;
  }
};

// GoogleTest prints a Report through this when a comparison fails. std::hex stays set on the
// stream, so std::dec puts it back for whatever is printed next. A code given as 32 shows as 0x20.
std::ostream& operator<<(std::ostream& out, const Report& report) {
  return out << "{0x" << std::hex << report.code << std::dec << ", \"" << report.text << "\", "
             << report.connected << "}";
}

const Report kWaiting{0x40, "WaitingForConnection", false};
const Report kConnected{0x10, "Connected", true};
// Same code and text as kConnected, but the flag is false: it marks the report that starts the
// work, not the state of the line, so a repeated connected status does not start it twice.
const Report kConnectedAgain{0x10, "Connected", false};
const Report kDisconnected{0x20, "Disconnected", false};
// 32 is 0x20, the code of kDisconnected too, so only the text tells a hang-up from a lost
// connection.
const Report kHangingUp{32, "Hanging up", false};
const Report kHungUp{32, "Hungup", false};

class ConnectionMgrTest : public ::testing::Test {
 protected:
  // The manager hands back the owner pointer it was constructed with, which is how this static
  // function reaches the fixture. The lock is needed because the connection thread reports while
  // the test thread reads the list. The text is copied into the Report, so the caller's pointer
  // need not outlive the call.
  static void Collect(void* owner, NX_ConnectionMgr*, uint32_t code, const char* text,
                      bool connected) {
    auto* test = static_cast<ConnectionMgrTest*>(owner);
    std::lock_guard<std::mutex> lock(test->m_mutex);
    test->m_reports.push_back({code, text, connected});
  }

  // Returns a copy made under the lock, so a test can compare it while more reports arrive.
  std::vector<Report> Reports() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reports;
  }
  // Waits (real time) until that many reports came.
  std::vector<Report> WaitReports(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Reports().size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return Reports();
  }
  bool WaitThreadEnded() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_manager.ThreadRunning() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !m_manager.ThreadRunning();
  }
  // Compares the whole line, so a logged line with anything before or after the text does not
  // match.
  bool Logged(const std::string& line) const {
    for (const std::string& logged : m_log.Lines()) {
      if (logged == line) return true;
    }
    return false;
  }

  std::mutex m_mutex;
  std::vector<Report> m_reports;
  plat::ConnMgrScript m_script;
  LogCapture m_log;
  // Declared last, so it is destroyed first, while the mutex and the list that Collect uses still
  // exist.
  NX_ConnectionMgr m_manager{kDestination, this, &ConnectionMgrTest::Collect};
};

TEST_F(ConnectionMgrTest, ScriptedSequencesReportEachStatusAndStartOnce) {
  struct Case {
    const char* name;
    std::vector<uint32_t> statuses;
    std::vector<Report> reports;  // before the hang-up
    // True when the statuses themselves stop the thread, so the later Hangup has nothing to
    // report.
    bool endsByItself;
  };
  // A disconnected status ends the thread only after a connected one: {0x20, 0x40, 0x10} goes on
  // to connect, while {0x40, 0x10, 0x20} stops at its last status.
  const std::vector<Case> cases = {
      {"connected twice starts once", {0x40, 0x10, 0x10},
       {kWaiting, kConnected, kConnectedAgain}, false},
      {"disconnected before anything else keeps waiting", {0x20, 0x40, 0x10},
       {kDisconnected, kWaiting, kConnected}, false},
      {"disconnected after a connection ends the thread", {0x40, 0x10, 0x20},
       {kWaiting, kConnected, kDisconnected}, true},
      {"an unknown status is named", {0x05, 0x10}, {{0x05, "Status = 5", false}, kConnected},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared without the mutex, which relies on no connection thread still reporting; the Hangup
    // closing the previous case comes before this.
    m_reports.clear();
    m_log.Clear();
    m_script.SetStatuses(c.statuses);
    NX_Status status;
    ASSERT_TRUE(m_manager.Dialup(status)) << status.Description().c_str();
    EXPECT_EQ(WaitReports(c.reports.size()), c.reports);
    // The wait comes before Hangup so that Hangup finds no thread running and adds no reports.
    if (c.endsByItself) {
      EXPECT_TRUE(WaitThreadEnded());
      EXPECT_TRUE(Logged("Stopping because disconnected."));
    }
    m_manager.Hangup();
    // The first case has three reports and expects five after the hang-up; the third also has
    // three and stays at three.
    std::vector<Report> expected = c.reports;
    if (!c.endsByItself) {
      expected.push_back(kHangingUp);
      expected.push_back(kHungUp);
    }
    // Read without waiting: both hang-up reports must be in the list by the time Hangup returns.
    EXPECT_EQ(Reports(), expected);
    EXPECT_TRUE(Logged("Releasing Connection."));
    EXPECT_EQ(m_script.OpenRequests(), 0);
  }
  // Every request asked for the destination's network, not exclusive, at user priority.
  for (const plat::ConnMgrConnectionInfo& info : m_script.Requests()) {
    EXPECT_EQ(info.params, plat::kConnParamDestNet);
    EXPECT_EQ(info.priority, plat::kConnPriorityUserInteractive);
    EXPECT_FALSE(info.disabled);
    EXPECT_EQ(info.destinationNetwork, 1u);
  }
}

TEST_F(ConnectionMgrTest, DialupWhileConnectedReportsAtOnceAndHangupWithoutAThreadIsSilent) {
  m_manager.Hangup();
  EXPECT_TRUE(Reports().empty());

  m_script.SetStatuses({0x10});
  NX_Status status;
  ASSERT_TRUE(m_manager.Dialup(status));
  ASSERT_EQ(WaitReports(1), std::vector<Report>{kConnected});
  // The thread waits for the next change: a second Dialup starts nothing and reports at once.
  ASSERT_TRUE(m_manager.Dialup(status));
  EXPECT_EQ(Reports(), (std::vector<Report>{kConnected, kConnected}));
  // Two Dialup calls, yet one open request: the second shares the first one's connection, and a
  // single Hangup ends it.
  EXPECT_EQ(m_script.OpenRequests(), 1);
  m_manager.Hangup();
  EXPECT_EQ(Reports(), (std::vector<Report>{kConnected, kConnected, kHangingUp, kHungUp}));
  m_manager.Hangup();
  EXPECT_EQ(Reports().size(), 4u);
}

TEST_F(ConnectionMgrTest, TheCheckAnswersFromTheRequestsStatusOrItsTimeOut) {
  struct Case {
    // No value means that the request never gets a status, so the check has to run into its
    // time-out.
    std::optional<uint32_t> status;
    bool connected;
  };
  for (const Case& c : std::vector<Case>{{0x23, true}, {0x10, true}, {0x40, false},
                                         {0x20, false}, {std::nullopt, false}}) {
    SCOPED_TRACE(c.status ? std::to_string(*c.status) : "no answer");
    m_script.SetCheckStatus(c.status);
    NX_Status status;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(m_manager.IsConnected(status), c.connected);
    // Not being connected, even after a time-out, is an answer and not an error: the result is
    // false and the status stays good.
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    // Only the lower bound is checked, so a slow machine cannot fail the test.
    if (!c.status) {
      EXPECT_GE(std::chrono::steady_clock::now() - started,
                std::chrono::milliseconds(NX_ConnectionMgr::kCheckMillis));
    }
    // The check releases its own request, also when it timed out.
    EXPECT_EQ(m_script.OpenRequests(), 0);
  }
  // The last request comes from the case without an answer. Unlike the requests of Dialup, a
  // check's request is marked disabled and carries a latency limit.
  const plat::ConnMgrConnectionInfo check = m_script.Requests().back();
  EXPECT_TRUE(check.disabled);
  EXPECT_EQ(check.params, plat::kConnParamDestNet | plat::kConnParamMaxConnLatency);
  EXPECT_EQ(check.maxLatencyMillis, 4000u);
  // The check answers through its result and status alone, never through the callback.
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ConnectionMgrTest, EachFailingCallSaysWhichCallFailed) {
  const std::string hresult = std::to_string(plat::kConnFail);
  struct Case {
    const char* call;
    std::string checkText;   // IsConnected's status
    // Compared exactly, and the wording differs by call: a failing ConnMgrConnectionStatus begins
    // with "Connection RunThread(", the other two with "NX_ConnectionMgr::RunThread(".
    std::string threadText;  // the connection thread's report
  };
  const std::string destination = kDestination;
  const std::vector<Case> cases = {
      {"ConnMgrMapURL",
       "IsConnected(" + destination + ") failed with HRESULT(" + hresult + ") in ConnMgrMapURL()",
       "NX_ConnectionMgr::RunThread(" + destination + ") failed with HRESULT(" + hresult +
           ") in ConnMgrMapURL()"},
      {"ConnMgrEstablishConnection",
       "IsConnected(" + destination + ") failed with HRESULT(" + hresult +
           ") in ConnMgrEstablishConnection()",
       "NX_ConnectionMgr::RunThread(" + destination + ") failed with HRESULT(" + hresult +
           ") in ConnMgrEstablishConnection()"},
      {"ConnMgrConnectionStatus",
       "IsConnected(" + destination + ") failed with HRESULT(" + hresult +
           ") in ConnMgrConnectionStatus()",
       "Connection RunThread(" + destination + ") failed with HRESULT(" + hresult +
           ") in ConnMgrConnectionStatus()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // The failure stays in force for both the check and the connection thread below, until it is
    // set back at the end of the case.
    m_script.FailCall(c.call, plat::kConnFail);
    m_reports.clear();
    NX_Status status;
    EXPECT_FALSE(m_manager.IsConnected(status));
    EXPECT_EQ(status.Description().c_str(), c.checkText);

    NX_Status dialStatus;
    // Dialup itself succeeds, because the call fails later on the thread; the failure arrives as a
    // report with code 32 and the flag false.
    ASSERT_TRUE(m_manager.Dialup(dialStatus));
    EXPECT_EQ(WaitReports(1), (std::vector<Report>{{32, c.threadText, false}}));
    EXPECT_TRUE(WaitThreadEnded());
    m_manager.Hangup();  // the thread ended by itself: nothing more is reported
    EXPECT_EQ(Reports().size(), 1u);
    EXPECT_TRUE(Logged(c.threadText));
    // Matters most for ConnMgrConnectionStatus, which fails when a request is already open and has
    // to be released.
    EXPECT_EQ(m_script.OpenRequests(), 0);
    // Without this the next case would still meet the earlier failure, and a failing ConnMgrMapURL
    // would hide the calls that come after it.
    m_script.FailCall(c.call, plat::kConnOk);
  }
}

}  // namespace
}  // namespace tovalo::testing
