// The scripted processor and the factory: answers from the script in order, standing results,
// every call recorded with its arguments, and no processor without a factory.
#include <gtest/gtest.h>

#include <thread>

#include "platform/qb/plat_qb_scripted.h"

namespace {

using namespace plat::qb;

// Loads results into a ScriptedQuickBooks and then makes calls through the processor that
// CreateProcessor returns while a ScopedProcessorFactory is installed. Results are queued per kind
// of call, and each call takes the next one of its kind. When a queue is empty the standing result
// answers, which is success for most calls here but a failure for ProcessRequest. Description
// takes the text of the latest failure and expects one to be waiting, so it can be called only
// once per failure.
std::string Description() {
  std::string description;
  EXPECT_TRUE(TakeErrorDescription(&description));
  return description;
}

TEST(ScriptedProcessorTest, NoFactoryMeansTheClassIsNotRegistered) {
  std::unique_ptr<RequestProcessor> processor;
  EXPECT_EQ(CreateProcessor(&processor), kQbClassNotRegistered);
  EXPECT_EQ(processor, nullptr);
  EXPECT_FALSE(Description().empty());
  std::string none;
  EXPECT_FALSE(TakeErrorDescription(&none));  // handed over once
}

TEST(ScriptedProcessorTest, CallsAreAnsweredFromTheScriptAndRecorded) {
  ScriptedQuickBooks script;
  ScopedProcessorFactory installed(script);
  // Queued for creation only, so the first CreateProcessor fails and the second, with the queue
  // empty, succeeds.
  script.Queue(ScriptedCall::kCreate, ScriptedResult::Failure(kQbFail, "no COM today"));
  std::unique_ptr<RequestProcessor> processor;
  EXPECT_EQ(CreateProcessor(&processor), kQbFail);
  EXPECT_EQ(Description(), "no COM today");
  ASSERT_EQ(CreateProcessor(&processor), kQbOk);

  script.Queue(ScriptedCall::kBeginSession,
               ScriptedResult::Failure(kQbCompanyNotOpen, "The company file is not open."));
  // No list and an empty list are separate results. The checks below tell them apart because an
  // optional without a value does not equal an empty vector.
  script.Queue(ScriptedCall::kVersions, ScriptedResult::Versions(std::nullopt));
  script.Queue(ScriptedCall::kVersions, ScriptedResult::Versions(std::vector<std::string>{}));
  script.Queue(ScriptedCall::kProcessRequest, ScriptedResult::Failure(kQbBusy, "busy"));
  script.QueueResponse("<QBXML/>");
  script.Queue(ScriptedCall::kProcessRequest, ScriptedResult());  // success, no response

  EXPECT_EQ(processor->OpenConnection("Marlix", "TovaloAdmin"), kQbOk);
  std::string ticket;
  EXPECT_EQ(processor->BeginSession("C:\\QB\\a.qbw", 0, &ticket), kQbCompanyNotOpen);
  EXPECT_TRUE(ticket.empty());
  ASSERT_EQ(processor->BeginSession("C:\\QB\\a.qbw", 2, &ticket), kQbOk);
  EXPECT_FALSE(ticket.empty());

  std::optional<std::vector<std::string>> versions;
  EXPECT_EQ(processor->QBXMLVersionsForSession(ticket, &versions), kQbOk);
  EXPECT_FALSE(versions);
  EXPECT_EQ(processor->QBXMLVersionsForSession(ticket, &versions), kQbOk);
  EXPECT_EQ(versions, std::vector<std::string>{});
  EXPECT_EQ(processor->QBXMLVersionsForSession(ticket, &versions), kQbOk);
  EXPECT_EQ(versions, std::vector<std::string>{"2.0"});  // the standing list

  std::optional<std::string> response;
  EXPECT_EQ(processor->ProcessRequest(ticket, "first", &response), kQbBusy);
  EXPECT_EQ(Description(), "busy");
  EXPECT_EQ(processor->ProcessRequest(ticket, "second", &response), kQbOk);
  EXPECT_EQ(response, "<QBXML/>");
  EXPECT_EQ(processor->ProcessRequest(ticket, "third", &response), kQbOk);
  // The variable still held the second call's text, so this shows that a call without a response
  // clears it.
  EXPECT_FALSE(response);
  EXPECT_EQ(processor->ProcessRequest(ticket, "fourth", &response), kQbFail);  // script is out
  EXPECT_FALSE(Description().empty());
  EXPECT_EQ(processor->EndSession(ticket), kQbOk);
  EXPECT_EQ(processor->CloseConnection(), kQbOk);

  // Failed calls count too: one refused creation and one that worked make two.
  EXPECT_EQ(script.Count(ScriptedCall::kCreate), 2);
  EXPECT_EQ(script.Count(ScriptedCall::kBeginSession), 2);
  EXPECT_EQ(script.Count(ScriptedCall::kProcessRequest), 4);
  EXPECT_EQ(script.Requests(), (std::vector<std::string>{"first", "second", "third", "fourth"}));
  std::vector<ScriptedQuickBooks::Call> calls = script.Calls();
  ASSERT_GE(calls.size(), 3u);
  // Entries 0 and 1 are the two creations, so the connection is entry 2. Arguments are recorded as
  // text, which is why the session mode 0 appears as "0" in entry 3.
  EXPECT_EQ(calls[2].method, "OpenConnection");
  EXPECT_EQ(calls[2].arguments, (std::vector<std::string>{"Marlix", "TovaloAdmin"}));
  EXPECT_EQ(calls[3].arguments, (std::vector<std::string>{"C:\\QB\\a.qbw", "0"}));
  EXPECT_EQ(calls.back().method, "CloseConnection");
  EXPECT_EQ(script.Pending(ScriptedCall::kProcessRequest), 0u);
}

TEST(ScriptedProcessorTest, DescriptionsBelongToTheThreadThatFailed) {
  ScriptedQuickBooks script;
  ScopedProcessorFactory installed(script);
  // A standing result is not used up by a call, unlike a queued one.
  script.SetStanding(ScriptedCall::kOpenConnection,
                     ScriptedResult::Failure(kQbDialogOpen, "dialog"));
  std::unique_ptr<RequestProcessor> processor;
  ASSERT_EQ(CreateProcessor(&processor), kQbOk);
  EXPECT_EQ(processor->OpenConnection("a", "b"), kQbDialogOpen);
  std::thread other([] {
    std::string description;
    EXPECT_FALSE(TakeErrorDescription(&description));
  });
  // Joined before the description is taken here, so if threads shared it, the other thread would
  // already have found it.
  other.join();
  EXPECT_EQ(Description(), "dialog");
}

}  // namespace
