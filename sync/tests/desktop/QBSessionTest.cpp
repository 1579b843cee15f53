// The QuickBooks session over the scripted processor: the header of each edition, the busy
// retries, the texts and codes of failures, the status attributes of answers, and one
// connection for all the requests of a session.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/qb/plat_qb_codes.h"
#include "platform/qb/plat_qb_scripted.h"
#include "sync/QBSession.h"
#include "sync/tests/desktop/QbTesting.h"

namespace {

using plat::qb::ScriptedCall;
using plat::qb::ScriptedQuickBooks;
using plat::qb::ScriptedResult;

// Runs QBSession against a scripted processor and compares the text it returns, the status it
// fills in, the calls the script recorded and the lines logged. The fixture installs the processor
// factory over its script, so the script receives what a session opens, sends and closes. A test
// puts its results into the script before the session call that uses them up. Waits between busy
// retries are read off the fixture's clock. The last test needs no processor and runs the two
// static status checks on parsed answers.
class QBSessionTest : public synctest::QbTest {
 protected:
  // m_installed is built from m_quickbooks, and members are constructed in the order of their
  // declaration. Keep m_quickbooks declared first; it is then also destroyed last, after the
  // factory that was given it.
  QBSessionTest() : m_installed(m_quickbooks) {}

  ScriptedQuickBooks m_quickbooks;
  plat::qb::ScopedProcessorFactory m_installed;
};

// Reduces the recorded calls to their method names, in recorded order, so that one comparison
// covers the sequence and the number of calls together.
std::vector<std::string> CallNames(const ScriptedQuickBooks& quickbooks) {
  std::vector<std::string> names;
  for (const ScriptedQuickBooks::Call& call : quickbooks.Calls()) names.push_back(call.method);
  return names;
}

// A country prefix in the list picks the header of that country, as "CA2.0" does even with a plain
// "2.0" beside it. Without a prefix the newer version wins wherever it stands: {"1.0", "1.1",
// "2.0"} gives kQbHeader20, and {"1.0", "1.1"} gives kQbHeader11. A failure gives an empty header.
TEST_F(QBSessionTest, ChoosesTheHeaderOfTheEdition) {
  using Versions = std::optional<std::vector<std::string>>;
  const struct {
    // The optional keeps two failures apart: nullopt is a version query without a list, an empty
    // vector is a query that succeeded with nothing in it. Each has its own text.
    Versions versions;
    const char* header;
    const char* failure;
  } cases[] = {
      {Versions({"CA2.0", "2.0"}), kQbHeaderCA, ""},
      {Versions({"2.0"}), kQbHeader20, ""},
      {Versions({"1.0", "1.1", "2.0"}), kQbHeader20, ""},
      {Versions({"1.0", "1.1"}), kQbHeader11, ""},
      {Versions({"OZ2.0"}), kQbHeaderOZ, ""},
      {Versions({"UK2.0"}), kQbHeaderUK, ""},
      {std::nullopt, "", "Attempt to get QuickBooks country version info failed."},
      {Versions(std::vector<std::string>()), "",
       "Attempt to get QuickBooks country info returned an empty result."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    // All rows share one scripted processor, so each row replaces the standing version list and
    // builds a new session that has learned nothing from the row before.
    m_quickbooks.SetStanding(ScriptedCall::kVersions, ScriptedResult::Versions(c.versions));
    QBSession session(kQbAppId, kQbAppName, 2, "C:\\Books\\Company.QBW");
    NX_Status status;
    EXPECT_STREQ(session.ChooseHeader(status).c_str(), c.header);
    EXPECT_STREQ(status.Description().c_str(), c.failure);
    // The log names IsVersionSupported() although the test calls ChooseHeader(), because the
    // header is chosen by asking that method.
    if (*c.failure != '\0') {
      EXPECT_TRUE(Logged(std::string("IsVersionSupported() failed: ") + c.failure));
    }
  }
}

// The country is judged by the first entry alone, the version number by the whole list. With
// {"1.0", "CA2.0"} the first entry has no prefix, so the country is US, and the later "CA2.0" does
// not make it Canadian.
TEST_F(QBSessionTest, VersionTestsLookAtTheFirstVersionForTheCountry) {
  m_quickbooks.SetStanding(ScriptedCall::kVersions,
                           ScriptedResult::Versions(std::vector<std::string>{"1.0", "CA2.0"}));
  QBSession session(kQbAppId, kQbAppName, 2, "Company.QBW");
  NX_Status status;
  EXPECT_TRUE(session.IsVersionSupported(status, "", QB_COUNTRY_US));
  EXPECT_FALSE(session.IsVersionSupported(status, "", QB_COUNTRY_CA));
  // With QB_COUNTRY_ANY the prefix does not count: "2.0" is found in "CA2.0", while "3.0" is in
  // neither entry.
  EXPECT_TRUE(session.IsVersionSupported(status, "2.0", QB_COUNTRY_ANY));
  EXPECT_FALSE(session.IsVersionSupported(status, "3.0", QB_COUNTRY_ANY));
  EXPECT_FALSE(session.IsVersionSupported(status, "2.0", QB_COUNTRY_OZ));
  // An unsupported version is an answer, not a failure, so the status stays good after the three
  // false results.
  EXPECT_TRUE(status.IsGood());
}

// Four busy results are the first attempt and three retries. The fourth ends the call, and no wait
// follows it.
TEST_F(QBSessionTest, BusyFourTimesGivesUpAfterThreeWaits) {
  for (int i = 0; i < 4; ++i) {
    m_quickbooks.Queue(ScriptedCall::kProcessRequest,
                       ScriptedResult::Failure(plat::qb::kQbBusy, "QuickBooks is busy"));
  }
  QBSession session(kQbAppId, kQbAppName, 2, "Company.QBW");
  NX_Status status;
  const int64_t before = m_clock.MonotonicMillis();
  EXPECT_EQ(session.ProcessRequest(status, "<QBXML/>"), "");

  EXPECT_EQ(m_quickbooks.Count(ScriptedCall::kProcessRequest), 4);
  // The equality is exact, so a fourth wait after the last attempt would fail here.
  EXPECT_EQ(m_clock.MonotonicMillis() - before, 3 * QBSession::kBusyWaitMillis);
  // Whole lines are compared, so the two counters stay apart although both messages begin alike:
  // three attempts announce a retry, the fourth announces the abort.
  int retries = 0;
  int aborts = 0;
  for (const std::string& line : LogLines()) {
    if (line == "QuickBooks error 0x8004041c returned from ProcessRequest ... will retry.")
      ++retries;
    if (line ==
        "QuickBooks error 0x8004041c returned from ProcessRequest ... aborting attempts as "
        "retries exceeded.") {
      ++aborts;
    }
  }
  EXPECT_EQ(retries, 3);
  EXPECT_EQ(aborts, 1);
  EXPECT_EQ(status.Code(), plat::qb::kQbBusy);
  EXPECT_STREQ(status.Description().c_str(), "QuickBooks msg [0x8004041c] QuickBooks is busy");
  // Giving up also drops the connection, with one EndSession and one CloseConnection, so a later
  // request has to open again.
  EXPECT_FALSE(session.IsOpen());
  EXPECT_EQ(m_quickbooks.Count(ScriptedCall::kEndSession), 1);
  EXPECT_EQ(m_quickbooks.Count(ScriptedCall::kCloseConnection), 1);

  // The next call starts afresh.
  m_quickbooks.QueueResponse("<QBXML/>");
  NX_Status again;
  EXPECT_EQ(session.ProcessRequest(again, "<QBXML/>"), "<QBXML/>");
  EXPECT_TRUE(again.IsGood());
  // The counts run over the whole test: one opening for the request that gave up and one for the
  // request after it.
  EXPECT_EQ(m_quickbooks.Count(ScriptedCall::kOpenConnection), 2);
  EXPECT_EQ(m_quickbooks.Count(ScriptedCall::kBeginSession), 2);
}

// Three busy results are the most a request survives: the fourth attempt brings the answer, the
// status is good and the session stays open for the next request.
TEST_F(QBSessionTest, BusyThreeTimesThenTheAnswer) {
  for (int i = 0; i < 3; ++i) {
    m_quickbooks.Queue(ScriptedCall::kProcessRequest, ScriptedResult::Failure(plat::qb::kQbBusy));
  }
  m_quickbooks.QueueResponse("<QBXML>answer</QBXML>");
  QBSession session(kQbAppId, kQbAppName, 2, "Company.QBW");
  NX_Status status;
  const int64_t before = m_clock.MonotonicMillis();
  EXPECT_EQ(session.ProcessRequest(status, "<QBXML/>"), "<QBXML>answer</QBXML>");
  EXPECT_TRUE(status.IsGood());
  EXPECT_EQ(m_clock.MonotonicMillis() - before, 3 * QBSession::kBusyWaitMillis);
  EXPECT_TRUE(session.IsOpen());
}

// The text depends on the code, the session's mode and the description. The single-user code in
// mode 0 gets a fixed explanation in place of the description, but in mode 2 the description is
// kept. With an empty description, the version mismatch has its own fixed text and the dialog code
// falls back to the bare "returned error" form.
TEST_F(QBSessionTest, FailuresCarryTheirTextAndTheHresultAsCode) {
  const int32_t kDialogOpen = plat::qb::kQbDialogOpen;
  const struct {
    int32_t hresult;
    uint32_t mode;
    const char* description;
    const char* text;
  } cases[] = {
      {plat::qb::kQbNeedsSingleUser, 0, "open for several users",
       "QuickBooks msg [0x80040410] - QuickBooks needs to be open in SingleUserMode for this "
       "transaction."},
      {plat::qb::kQbNeedsSingleUser, 2, "open for several users",
       "QuickBooks msg [0x80040410] open for several users"},
      {plat::qb::kQbVersionMismatch, 2, "",
       "QuickBooks msg [0x80040423] - The version of QuickBooks installed seems not a match for "
       "the Tovalo version.  USA version of QuickBooks must be 2002 or later.  Other countries "
       "must use QuickBooks version 2003 or later.  On installation of Tovalo you must select "
       "the correct country version of Tovalo so that there is a match with QuickBooks."},
      {kDialogOpen, 2, "A dialog box is open", "QuickBooks msg [0x80040414] A dialog box is open"},
      {kDialogOpen, 2, "", "QuickBooks returned error [0x80040414]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    m_quickbooks.Queue(ScriptedCall::kProcessRequest,
                       ScriptedResult::Failure(c.hresult, c.description));
    QBSession session(kQbAppId, kQbAppName, c.mode, "Company.QBW");
    NX_Status status;
    EXPECT_EQ(session.ProcessRequest(status, "<QBXML/>"), "");
    EXPECT_STREQ(status.Description().c_str(), c.text);
    EXPECT_EQ(status.Code(), c.hresult);
    // A failure that is not retried closes the session as well.
    EXPECT_FALSE(session.IsOpen());
  }
}

// The session is opened inside ProcessRequest, so a failure of BeginSession comes back through the
// status of the request, and the request itself is never sent.
TEST_F(QBSessionTest, AFailedOpenReportsItsHresult) {
  m_quickbooks.Queue(ScriptedCall::kBeginSession,
                     ScriptedResult::Failure(plat::qb::kQbCompanyNotOpen, "File in use"));
  QBSession session(kQbAppId, kQbAppName, 2, "Company.QBW");
  NX_Status status;
  EXPECT_EQ(session.ProcessRequest(status, "<QBXML/>"), "");
  EXPECT_STREQ(status.Description().c_str(), "QuickBooks msg [0x80040418] File in use");
  EXPECT_EQ(status.Code(), plat::qb::kQbCompanyNotOpen);
  EXPECT_EQ(m_quickbooks.Count(ScriptedCall::kProcessRequest), 0);
  // What was opened is closed again.
  EXPECT_EQ(m_quickbooks.Count(ScriptedCall::kEndSession), 0);
  // The connection was already open when BeginSession failed, so it is closed once, while there is
  // no session to end.
  EXPECT_EQ(m_quickbooks.Count(ScriptedCall::kCloseConnection), 1);
}

// The log receives the error line and the request itself, with only the last four digits of the
// card number left: 16 digits become twelve asterisks and 1111.
TEST_F(QBSessionTest, AnUnparsableRequestIsLoggedWithItsCardNumberMasked) {
  m_quickbooks.Queue(ScriptedCall::kProcessRequest,
                     ScriptedResult::Failure(plat::qb::kQbParseError, "bad XML"));
  QBSession session(kQbAppId, kQbAppName, 2, "Company.QBW");
  NX_Status status;
  session.ProcessRequest(status, "<QBXML><Memo>Card No. 4111111111111111</Memo>");
  EXPECT_EQ(status.Code(), plat::qb::kQbParseError);
  EXPECT_TRUE(
      Logged("Error 0x80040400 - QuickBooks found an error when parsing the provided XML "
             "text stream."));
  EXPECT_TRUE(Logged("<QBXML><Memo>Card No. ************1111</Memo>"));
  // Finding the masked request is not enough; this also rules out a second line that carries the
  // full number.
  EXPECT_FALSE(Logged("4111111111111111"));
}

TEST_F(QBSessionTest, ASuccessWithoutAnswerFails) {
  // A default result is neither a failure nor an answer. The session has to turn it into a failure
  // of its own, or the caller would get an empty text with a good status.
  ScriptedResult empty;
  m_quickbooks.Queue(ScriptedCall::kProcessRequest, empty);
  QBSession session(kQbAppId, kQbAppName, 2, "Company.QBW");
  NX_Status status;
  EXPECT_EQ(session.ProcessRequest(status, "<QBXML/>"), "");
  EXPECT_STREQ(status.Description().c_str(),
               "*** NULL returned from ProcessRequest() even though the request succeeded ***");
}

// The first request creates the processor, opens the connection and begins the session; the second
// adds only its own ProcessRequest.
TEST_F(QBSessionTest, OneConnectionForAllRequestsClosedSessionFirst) {
  m_quickbooks.QueueResponse("<A/>");
  m_quickbooks.QueueResponse("<B/>");
  {
    // The inner block destroys the session before the calls are compared. Nothing in the test
    // closes it, so EndSession and then CloseConnection come from its destruction.
    QBSession session(kQbAppId, kQbAppName, 2, "C:\\Books\\Café.QBW");
    NX_Status status;
    EXPECT_EQ(session.ProcessRequest(status, "<one/>"), "<A/>");
    EXPECT_EQ(session.ProcessRequest(status, "<two/>"), "<B/>");
    EXPECT_TRUE(status.IsGood());
  }
  EXPECT_EQ(CallNames(m_quickbooks),
            (std::vector<std::string>{"CreateProcessor", "OpenConnection", "BeginSession",
                                      "ProcessRequest", "ProcessRequest", "EndSession",
                                      "CloseConnection"}));
  const std::vector<ScriptedQuickBooks::Call> calls = m_quickbooks.Calls();
  // The indices follow the sequence checked above: 1 is OpenConnection, 2 is BeginSession, which
  // gets the company file and the mode as text.
  EXPECT_EQ(calls[1].arguments, (std::vector<std::string>{"Marlix", "TovaloAdmin"}));
  EXPECT_EQ(calls[2].arguments, (std::vector<std::string>{"C:\\Books\\Café.QBW", "2"}));
}

TEST_F(QBSessionTest, TextPassesThroughUnchanged) {
  // Windows-1252 has é and € but neither Ł nor ź, so a detour through that code page would change
  // this text on the way out or back.
  const std::string request = "<QBXML><Name>Crème Brûlée € Łódź</Name></QBXML>";
  m_quickbooks.QueueResponse(request);
  QBSession session(kQbAppId, kQbAppName, 2, "Company.QBW");
  NX_Status status;
  EXPECT_EQ(session.ProcessRequest(status, request), request);
  EXPECT_EQ(m_quickbooks.Requests(), std::vector<std::string>{request});
}

// Codes 0 and 1 both pass, so a query without a match is no failure. The nested row shows that the
// status is also found below the root, and "12ab" counts as no number at all, not as 12.
TEST_F(QBSessionTest, ResponseStatusCodes) {
  const struct {
    const char* answer;
    const char* failure;
    int32_t code;
  } cases[] = {
      {"<Rs statusCode=\"0\" statusMessage=\"Status OK\"/>", "", 0},
      {"<Rs statusCode=\"1\" statusMessage=\"No match\"/>", "", 1},
      {"<Rs statusCode=\"3100\" statusMessage=\"The name &quot;A&quot; is in use.\"/>",
       "QuickBooks query returned statusCode(3100) with statusMsg 'The name \"A\" is in use.'.",
       3100},
      {"<Rs statusCode=\"3100\"/>",
       "*** QuickBooks query returned statusCode(3100) without statusMsg. ***", 3100},
      {"<Rs statusMessage=\"Status OK\"/>",
       "*** Failed to find 'statusCode' attribute in QuickBooks response ***", 0},
      {"<QBXML><QBXMLMsgsRs><Rs statusCode=\"500\" statusMessage=\"Not found\"/></QBXMLMsgsRs>"
       "</QBXML>",
       "QuickBooks query returned statusCode(500) with statusMsg 'Not found'.", 500},
      {"<Rs statusCode=\"12ab\"/>",
       "*** QuickBooks response carries statusCode '12ab', which is no number ***", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Document document;
    ASSERT_TRUE(document.Parse(c.answer));
    NX_Status status;
    QBSession::CheckResponseStatus(status, *document.Root());
    EXPECT_STREQ(status.Description().c_str(), c.failure);
    // A separate status keeps the second call apart from the failure that CheckResponseStatus may
    // have stored. The code is returned for refused answers too, and it is 0 both for success and
    // for a missing or unreadable code, so 0 alone does not prove success.
    NX_Status codeStatus;
    EXPECT_EQ(QBSession::GetStatusCode(codeStatus, *document.Root()), c.code);
  }
}

}  // namespace
