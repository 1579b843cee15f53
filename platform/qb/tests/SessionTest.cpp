// Sessions of the simulated company and the faults a test can inject: failing and empty
// calls, status answers, BeginSession and create failures, version lists, the single-user
// refusal, another process holding the company, tickets, and the counters and traffic record.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/qb/tests/QbTestSupport.h"

namespace {

using namespace plat::qb;
using qbtest::Answer;
using qbtest::SimCompany;

// Injects faults through CompanyControl and QuickBooks(), then watches how calls come out.
// Requests go through SimCompany where the session does not matter, and through a processor of the
// test's own where it does. That processor must open a connection before BeginSession hands out
// the ticket that later calls need. A counted fault is used up by the calls it hits, after which
// the company answers normally again.
const char kQuery[] = "<CustomerQueryRq requestID=\"1\"/>";

// Gives an empty string when no failure text is waiting. Taking it removes it, so read it once,
// right after the failed call.
std::string Description() {
  std::string description;
  TakeErrorDescription(&description);
  return description;
}

TEST(SessionTest, InjectedRequestFaultsComeInOrderThenTheCompanyAnswers) {
  SimCompany company;
  CompanyControl& control = company.Control();
  const std::string text = qbtest::Request(company.Header(), kQuery);
  std::optional<std::string> response;

  control.FailRequests(2, kQbBusy, "QuickBooks is busy.");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(company.Send(text, &response), kQbBusy);
    EXPECT_FALSE(response);
    EXPECT_EQ(Description(), "QuickBooks is busy.");
  }
  // The cast is needed because an HRESULT with its top bit set does not fit a positive int32_t:
  // 0x80040401 becomes -2147220479.
  control.FailRequests(1, static_cast<int32_t>(0x80040401), "");
  EXPECT_EQ(company.Send(text, &response), static_cast<int32_t>(0x80040401));
  // A call can succeed and still bring no response, so callers cannot rely on the HRESULT alone.
  control.AnswerWithoutResponse(1);
  EXPECT_EQ(company.Send(text, &response), kQbOk);
  EXPECT_FALSE(response);
  // This fault waits for a request of the named kind, so the customer query sent ahead of the add
  // in the same batch passes it by.
  control.AnswerNextWithStatus("CustomerAddRq", 3100, "The name is in use.");
  const std::string add =
      "<CustomerAddRq requestID=\"9\"><CustomerAdd><Name>Fresh</Name>"
      "</CustomerAdd></CustomerAddRq>";
  Answer faulted(company.Ask(std::string(kQuery) + add, "continueOnError"));
  EXPECT_EQ(faulted.Status(0), 0);  // other kinds are served
  EXPECT_EQ(faulted.Status(1), 3100);
  EXPECT_EQ(faulted.Attribute(1, "statusMessage"), "The name is in use.");
  EXPECT_EQ(faulted.Attribute(1, "requestID"), "9");
  EXPECT_TRUE(control.KeyOf("Customer", "Fresh").empty());  // answered, not served
  // The fault was for one request only, so the identical add is now served and creates the
  // customer.
  EXPECT_EQ(Answer(company.Ask(add)).Status(0), 0);

  // Every call is in the traffic record: the failures with their HRESULT, the requests with
  // their status and key fields.
  std::vector<TrafficEntry> traffic = control.Traffic();
  // A failed or empty call leaves one entry, a served call one per request: three failures, one
  // empty answer, two requests in the batch and the final add make seven.
  ASSERT_EQ(traffic.size(), 7u);
  EXPECT_EQ(traffic[0].hresult, kQbBusy);
  EXPECT_EQ(traffic[2].hresult, static_cast<int32_t>(0x80040401));
  EXPECT_EQ(traffic[4].request, "CustomerQueryRq");
  EXPECT_EQ(traffic[5].statusCode, 3100);
  EXPECT_EQ(traffic[6].request, "CustomerAddRq");
  EXPECT_EQ(traffic[6].requestId, "9");
  EXPECT_NE(traffic[6].keys.find("Name=Fresh"), std::string::npos);
  // The request carried no ListID, so the key fields also include what the company assigned.
  EXPECT_NE(traffic[6].keys.find("ListID="), std::string::npos);
  std::vector<std::string> lines;
  std::string error;
  ASSERT_TRUE(ReadTrafficFile(company.Path(), &lines, &error)) << error;
  EXPECT_EQ(lines.size(), traffic.size());
}

TEST(SessionTest, BeginSessionAndCreateFailWhenAskedAndSingleUserNeedsTheCompanyAlone) {
  SimCompany company;
  CompanyControl& control = company.Control();
  std::unique_ptr<RequestProcessor> processor;
  company.QuickBooks().FailCreate(1, kQbClassNotRegistered, "not here");
  EXPECT_EQ(CreateProcessor(&processor), kQbClassNotRegistered);
  EXPECT_EQ(processor, nullptr);
  ASSERT_EQ(CreateProcessor(&processor), kQbOk);
  std::string ticket;
  // A session needs an open connection first. This attempt still counts among the five at the end.
  EXPECT_EQ(processor->BeginSession(company.Path(), kQbModeDoNotCare, &ticket), kQbFail);
  EXPECT_NE(Description().find("connection"), std::string::npos);
  ASSERT_EQ(processor->OpenConnection("Marlix", "TovaloAdmin"), kQbOk);

  control.FailBeginSession(1, kQbOtherCompanyOpen, "Another company is open.");
  EXPECT_EQ(processor->BeginSession(company.Path(), kQbModeDoNotCare, &ticket),
            kQbOtherCompanyOpen);
  EXPECT_EQ(Description(), "Another company is open.");
  EXPECT_TRUE(ticket.empty());

  control.SetMultiUser(true);
  // With the company in multi-user mode only the single-user request is refused; kQbModeDoNotCare
  // accepts either mode.
  EXPECT_EQ(processor->BeginSession(company.Path(), kQbModeSingleUser, &ticket),
            kQbNeedsSingleUser);
  ASSERT_EQ(processor->BeginSession(company.Path(), kQbModeDoNotCare, &ticket), kQbOk);
  EXPECT_EQ(control.OpenSessions(), 1);

  // A missing or damaged company file is refused with a text that says so.
  std::string otherTicket;
  // Uses its own ticket variable, because the session opened above is still needed below.
  EXPECT_EQ(processor->BeginSession(company.Path() + ".missing", kQbModeDoNotCare, &otherTicket),
            kQbFail);
  EXPECT_NE(Description().find("does not exist"), std::string::npos);

  // Either order of EndSession and CloseConnection; the ticket is invalid afterwards.
  EXPECT_EQ(processor->CloseConnection(), kQbOk);
  std::optional<std::string> response;
  // Closing the connection does not end the session, so its ticket still works until EndSession.
  EXPECT_EQ(processor->ProcessRequest(ticket, qbtest::Request(company.Header(), kQuery), &response),
            kQbOk);
  EXPECT_EQ(processor->EndSession(ticket), kQbOk);
  EXPECT_EQ(control.OpenSessions(), 0);
  EXPECT_EQ(processor->ProcessRequest(ticket, qbtest::Request(company.Header(), kQuery), &response),
            kQbInvalidArgument);
  EXPECT_EQ(processor->EndSession(ticket), kQbInvalidArgument);

  // Refused calls are counted as well. The five BeginSession calls are the one without a
  // connection, the injected failure, the single-user refusal, the success and the missing file;
  // EndSession counts its second, refused call.
  CallCounts counts = company.QuickBooks().Counts();
  EXPECT_EQ(counts.created, 2);
  EXPECT_EQ(counts.openConnection, 1);
  EXPECT_EQ(counts.beginSession, 5);
  EXPECT_EQ(counts.processRequest, 2);
  EXPECT_EQ(counts.endSession, 2);
  EXPECT_EQ(counts.closeConnection, 1);
}

TEST(SessionTest, TheVersionListIsAnsweredAsSetIncludingNoListAndAnEmptyOne) {
  SimCompany company("company_uk.xml");
  std::unique_ptr<RequestProcessor> processor;
  ASSERT_EQ(CreateProcessor(&processor), kQbOk);
  processor->OpenConnection("Marlix", "TovaloAdmin");
  std::string ticket;
  ASSERT_EQ(processor->BeginSession(company.Path(), kQbModeDoNotCare, &ticket), kQbOk);
  using Versions = std::optional<std::vector<std::string>>;
  // The list is passed on unchanged, even with codes of other editions or the meaningless "x".
  for (const Versions& versions :
       {Versions(std::vector<std::string>{"UK2.0"}), Versions(std::vector<std::string>{}),
        Versions(), Versions(std::vector<std::string>{"CA2.0", "2.0", "x"})}) {
    company.Control().SetVersions(versions);
    // Filled beforehand so that a call which left the output untouched would be noticed, above all
    // when no list is set.
    Versions answered = std::vector<std::string>{"stale"};
    ASSERT_EQ(processor->QBXMLVersionsForSession(ticket, &answered), kQbOk);
    EXPECT_EQ(answered, versions);
  }
  Versions none;
  EXPECT_EQ(processor->QBXMLVersionsForSession("{no-ticket}", &none), kQbInvalidArgument);
  processor->EndSession(ticket);
}

TEST(SessionTest, AnotherProcessHoldingTheCompanyMakesBeginSessionFail) {
  SimCompany company;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // A real second process is needed, since the test is about a company held outside this one.
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    std::string error;
    std::unique_ptr<CompanyControl> control = CompanyControl::Open(company.Path(), &error);
    char taken = control ? 1 : 0;
    // The byte tells the parent whether the company was opened. The child leaves through _exit so
    // that it does not run the exit handlers or flush the buffers it inherited from the test
    // program.
    if (write(ready[1], &taken, 1) != 1) _exit(2);
    pause();  // holds the company until it is killed
    _exit(0);
  }
  char taken = 0;
  // Blocks until the child has reported, so BeginSession below cannot run before the company is
  // held.
  ASSERT_EQ(read(ready[0], &taken, 1), 1);
  ASSERT_EQ(taken, 1);
  std::unique_ptr<RequestProcessor> processor;
  ASSERT_EQ(CreateProcessor(&processor), kQbOk);
  processor->OpenConnection("Marlix", "TovaloAdmin");
  std::string ticket;
  EXPECT_EQ(processor->BeginSession(company.Path(), kQbModeDoNotCare, &ticket), kQbCompanyNotOpen);
  EXPECT_NE(Description().find("another program"), std::string::npos);
  std::string error;
  EXPECT_EQ(CompanyControl::Open(company.Path(), &error), nullptr);
  // Nor is the company replaced under its holder.
  EXPECT_FALSE(CreateCompanyFromFixture(qbtest::Fixture("company_us.xml"), company.Path(), &error));
  EXPECT_NE(error.find("another program"), std::string::npos);

  // A holder that dies frees the company.
  kill(holder, SIGKILL);
  int status = 0;
  // kill only sends the signal. Waiting for the child makes sure that it is gone, and its hold
  // with it, before the next BeginSession.
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  close(ready[0]);
  close(ready[1]);
  // The same processor succeeds without reconnecting, so the earlier refusal did not spoil its
  // connection.
  EXPECT_EQ(processor->BeginSession(company.Path(), kQbModeDoNotCare, &ticket), kQbOk);
  processor->EndSession(ticket);
}

}  // namespace
