// The exchanges against the simulated company when things go wrong: its real answers cut at
// every offset, the status codes it answers, and a session that drops in the middle of a run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datamodel/Schemas.h"
#include "datamodel/tests/ServicesTesting.h"
#include "platform/os/plat_folders.h"
#include "platform/qb/plat_qb_scripted.h"
#include "platform/qb/tests/QbTestSupport.h"
#include "sync/QbQuery.h"
#include "sync/QbTxnRequest.h"
#include "sync/tests/desktop/QbTesting.h"

namespace {

class QbSimFaultsTest : public synctest::QbTest {
 protected:
  // A new customer as step 6 reads it: a value for every field.
  QbSimFaultsTest() {
    NX_SchemaIterator<NX_SchemaField> it;
    for (m_customer.Table().GetFieldIterator(it); it.Get(); it.Next()) {
      m_customer.Field(it.Get()->GetId());
    }
    m_customer.SetNumber(1901, 7);
    m_customer.SetNumber(1904, 0x10);
    m_customer.SetText(1909, "Nouveau Caf\xE9");
  }

  // Sends the new customer through the session (it has no lines: no database is read).
  void SendCustomer(QBSession& session, QbTxnRequest& request, NX_Status& status) {
    request.tableId = 1900;
    request.op = NX_QBOP_ADD_RQ;
    request.requestId = 7;
    request.Send(status, session, "Company.mrx", m_customer.Table(), m_customer.Record());
  }

  LooseRecord m_customer{SvrSchema, 1900};
};

// Whether the text still holds the whole answer (only what follows its end is cut away).
bool Whole(const std::string& cut) {
  const size_t end = cut.find_last_not_of(" \t\r\n");
  return end != std::string::npos && end + 1 >= 8 && cut.compare(end + 1 - 8, 8, "</QBXML>") == 0;
}

TEST_F(QbSimFaultsTest, AnswersCutAtEveryOffsetNeverPassForWhole) {
  // The company's real answers to an Add, to the query of one item and to the company query.
  std::string item;
  std::vector<std::string> answers;
  {
    qbtest::SimCompany company("company_ca.xml");
    item = company.Control().KeyOf("ItemInventory", "Espresso Machine");
    company.CloseControl();
    synctest::Interposer recording(company.QuickBooks());
    QBSession session(kQbAppId, kQbAppName, 2, company.Path().c_str());
    QbTxnRequest added;
    NX_Status status;
    SendCustomer(session, added, status);
    ASSERT_EQ(added.errorCode, 0) << added.statusMessage.c_str();
    QbQueryResult result;
    NX_Record record;
    ASSERT_TRUE(result.QuerySingleObject(status, session, *SvrSchema.TableForId(2900), item.c_str(),
                                         record));
    result.RunCompanyQuery(status, company.Path().c_str());
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
    answers = recording.Answers();
    ASSERT_EQ(answers.size(), 3u);
  }

  // Each cut answer, served by the scripted processor. The debug copies stay out of the loops
  // (their folder is a file, so they fail and are only logged; they are tested on their own):
  // replacing them would make every exchange wait for the disk.
  plat::SetWorkFolder(m_work.WriteFile("plain", ""));
  plat::qb::ScriptedQuickBooks quickbooks;
  plat::qb::ScopedProcessorFactory installed(quickbooks);
  quickbooks.SetStanding(plat::qb::ScriptedCall::kVersions,
                         plat::qb::ScriptedResult::Versions(std::vector<std::string>{"CA2.0"}));
  auto serve = [&](const std::string& text) {
    quickbooks.SetStanding(plat::qb::ScriptedCall::kProcessRequest,
                           plat::qb::ScriptedResult::Response(text));
  };
  QBSession session(kQbAppId, kQbAppName, 2, "Company.QBW");
  int whole = 0;
  for (size_t cut = 0; cut <= answers[0].size(); ++cut) {
    const std::string text = answers[0].substr(0, cut);
    SCOPED_TRACE(text);
    serve(text);
    QbTxnRequest request;
    request.qbKey = "kept";
    NX_Status status;
    SendCustomer(session, request, status);
    if (Whole(text)) {
      ++whole;
      EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
      EXPECT_STRNE(request.qbKey.c_str(), "kept");
    } else {
      EXPECT_TRUE(status.Failed());
      EXPECT_STREQ(request.qbKey.c_str(), "kept");
      EXPECT_TRUE(request.editSequence.IsEmpty());
    }
  }
  for (size_t cut = 0; cut <= answers[1].size(); ++cut) {
    const std::string text = answers[1].substr(0, cut);
    SCOPED_TRACE(text);
    serve(text);
    QbQueryResult result;
    NX_Record record;
    NX_Status status;
    const bool found = result.QuerySingleObject(status, session, *SvrSchema.TableForId(2900),
                                                item.c_str(), record);
    EXPECT_EQ(found, Whole(text)) << status.Description().c_str();
    EXPECT_EQ(status.IsGood(), found);
    if (Whole(text)) ++whole;
  }
  for (size_t cut = 0; cut <= answers[2].size(); ++cut) {
    const std::string text = answers[2].substr(0, cut);
    SCOPED_TRACE(text);
    serve(text);
    QbQueryResult result;
    NX_Status status;
    result.RunCompanyQuery(status, "Company.QBW");
    EXPECT_EQ(status.IsGood(), Whole(text)) << status.Description().c_str();
    EXPECT_EQ(result.Buckets().empty(), !Whole(text));
    if (Whole(text)) ++whole;
  }
  // The answers end with their root, perhaps followed by a line end.
  EXPECT_GE(whole, 3);
  EXPECT_LE(whole, 6);
}

TEST_F(QbSimFaultsTest, StatusCodesTheCompanyAnswers) {
  qbtest::SimCompany company("company_ca.xml");
  // An outdated EditSequence: an error for step 6, not a failed exchange.
  company.Control().AnswerNextWithStatus("CustomerAddRq", plat::qb::kStatusOutdatedEditSequence,
                                         "The provided edit sequence is out-of-date.");
  // A list that QuickBooks refuses in the middle of the full query fails the run.
  company.Control().AnswerNextWithStatus("VendorQueryRq", 3250, "This feature is not enabled.");

  QBSession session(kQbAppId, kQbAppName, 2, company.Path().c_str());
  QbTxnRequest request;
  request.qbKey = "kept";
  NX_Status status;
  SendCustomer(session, request, status);
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_EQ(request.errorCode, plat::qb::kStatusOutdatedEditSequence);
  EXPECT_STREQ(request.statusMessage.c_str(), "The provided edit sequence is out-of-date.");
  EXPECT_STREQ(request.qbKey.c_str(), "kept");
  EXPECT_TRUE(Logged("TxnRequest failed on send to QuickBooks."));

  QbQueryResult result;
  result.RunFullQuery(status, company.Path().c_str(), NX_Date(0), NX_Date(0), NX_Date(0),
                      NX_Date(0));
  EXPECT_STREQ(status.Description().c_str(),
               "QuickBooks query returned statusCode(3250) with statusMsg 'This feature is not "
               "enabled.'.");
}

TEST_F(QbSimFaultsTest, ASessionThatDropsIsOpenedAfreshByTheNextExchange) {
  qbtest::SimCompany company("company_ca.xml");
  // The faults hold while the company stays loaded: the control keeps it open.
  company.Control().FailRequests(1, plat::qb::kQbCompanyNotAccessible, "The connection is lost.");

  QBSession session(kQbAppId, kQbAppName, 2, company.Path().c_str());
  QbTxnRequest dropped;
  NX_Status status;
  SendCustomer(session, dropped, status);
  EXPECT_EQ(status.Code(), plat::qb::kQbCompanyNotAccessible);
  EXPECT_STREQ(status.Description().c_str(), "QuickBooks msg [0x8004041d] The connection is lost.");
  EXPECT_FALSE(session.IsOpen());
  EXPECT_TRUE(dropped.qbKey.IsEmpty());
  EXPECT_EQ(company.QuickBooks().Counts().endSession, 1);
  EXPECT_EQ(company.QuickBooks().Counts().closeConnection, 1);

  // The same session connects again; the request was not taken the first time.
  QbTxnRequest again;
  NX_Status retry;
  SendCustomer(session, again, retry);
  EXPECT_TRUE(retry.IsGood()) << retry.Description().c_str();
  EXPECT_EQ(again.errorCode, 0) << again.statusMessage.c_str();
  EXPECT_EQ(company.QuickBooks().Counts().openConnection, 2);
  EXPECT_EQ(company.QuickBooks().Counts().beginSession, 2);

  // Busy three times in the full query: three waits, then the whole company.
  company.Control().FailRequests(3, plat::qb::kQbBusy, "QuickBooks is busy.");
  const int64_t before = m_clock.MonotonicMillis();
  QbQueryResult result;
  NX_Status busy;
  result.RunFullQuery(busy, company.Path().c_str(), NX_Date(0), NX_Date(0), NX_Date(0), NX_Date(0));
  EXPECT_TRUE(busy.IsGood()) << busy.Description().c_str();
  EXPECT_EQ(m_clock.MonotonicMillis() - before, 3 * QBSession::kBusyWaitMillis);
  ASSERT_NE(result.FindBucket(1900), nullptr);
  EXPECT_EQ(result.FindBucket(1900)->records.size(), company.Control().List("Customer").size());
}

}  // namespace
