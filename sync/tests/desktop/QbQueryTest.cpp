// The queries over the scripted processor: the full query's text and date bounds, its run with
// debug copies and a stop through progress, the company query and the query of one object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamodel/Schemas.h"
#include "platform/qb/plat_qb_scripted.h"
#include "sync/QbQuery.h"
#include "sync/tests/desktop/QbTesting.h"
#include "testing/TimeZone.h"

namespace {

using plat::qb::ScriptedCall;
using plat::qb::ScriptedQuickBooks;
using plat::qb::ScriptedResult;
using synctest::AnswerText;
using synctest::RsText;
using tovalo::testing::LocalSeconds;

// The time of day is 09:15 local, not midnight, so a query bound built from it has to drop the
// time: Day(2026, 1, 1) is expected in the query text as 2026-01-01.
NX_Date Day(int year, int month, int day) {
  return NX_Date(LocalSeconds(year, month, day, 9, 15, 0));
}

class QbQueryTest : public synctest::QbTest {
 protected:
  QbQueryTest() : m_installed(m_quickbooks) {}

  // Sets the versions as a standing answer, unlike the queued responses that the tests add one per
  // request. A later call replaces the list, which lets one test build the query for two version
  // lists.
  void SetVersions(std::vector<std::string> versions) {
    m_quickbooks.SetStanding(ScriptedCall::kVersions, ScriptedResult::Versions(versions));
  }

  // The four dates share one type, so swapping two of them still compiles. The order is credit
  // memo, estimate, invoice, purchase order, as BuildFullQuery takes them.
  std::string FullQuery(const NX_Date& creditMemo, const NX_Date& estimate, const NX_Date& invoice,
                        const NX_Date& purchaseOrder) {
    // A fresh session for each call lets the query see the versions set just before it, not those
    // of an earlier call in the same test.
    QBSession session(kQbAppId, kQbAppName, 2, "Company.QBW");
    NX_Status status;
    std::string text =
        BuildFullQuery(status, session, creditMemo, estimate, invoice, purchaseOrder);
    // EXPECT rather than ASSERT: a fatal gtest assertion returns without a value, which does not
    // compile in a function that returns a string.
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return text;
  }

  // Declared before m_installed because members are built in declaration order: the processor must
  // exist when the factory is given it, and it is destroyed after the factory.
  ScriptedQuickBooks m_quickbooks;
  plat::qb::ScopedProcessorFactory m_installed;
};

// The text between two marks after a start position.
std::string Between(const std::string& text, const std::string& open, const std::string& close,
                    size_t from = 0) {
  // When open is not found, or from is npos because the caller's own search failed, the result is
  // "(missing)", so a comparison fails with a readable value instead of an exception.
  size_t begin = text.find(open, from);
  if (begin == std::string::npos) return "(missing)";
  begin += open.size();
  // The count runs from the end of open to the next close. Without a close, npos minus begin is
  // still larger than what is left, so substr returns the rest of the text.
  return text.substr(begin, text.find(close, begin) - begin);
}

// The same four dates go through both version lists, so differences between the two golden texts
// come from the versions alone. The zero date for purchase orders covers a start at the epoch.
TEST_F(QbQueryTest, FullQueryTextsWithAndWithoutQbxml20) {
  SetVersions({"CA2.0"});
  synctest::ExpectGolden("full_query_20.txt", FullQuery(Day(2026, 1, 1), Day(2025, 12, 15),
                                                        Day(2002, 3, 7), NX_Date(0)));
  SetVersions({"1.0", "1.1"});
  synctest::ExpectGolden("full_query_11.txt", FullQuery(Day(2026, 1, 1), Day(2025, 12, 15),
                                                        Day(2002, 3, 7), NX_Date(0)));
}

// The end is the later of today plus five years and the start. From 2026-03-15 it is 2031-03-15,
// but a start of 2037-06-01 moves it to 2037-06-01. From 2028-02-29 the day five years on does not
// exist, so the end falls back to 2033-02-28.
TEST_F(QbQueryTest, TransactionQueriesEndFiveYearsAheadOrAtTheirStart) {
  const struct {
    NX_Date today;
    NX_Date from;
    const char* fromText;
    const char* toText;
  } cases[] = {
      {Day(2026, 3, 15), Day(2026, 1, 1), "2026-01-01", "2031-03-15"},
      // History "None": the start is five years ahead, and so is the end.
      {Day(2026, 3, 15), Day(2031, 3, 15), "2031-03-15", "2031-03-15"},
      {Day(2026, 3, 15), Day(2037, 6, 1), "2037-06-01", "2037-06-01"},
      {Day(2028, 2, 29), Day(2028, 1, 1), "2028-01-01", "2033-02-28"},
      {Day(2035, 12, 31), NX_Date(0), "1970-01-01", "2040-12-31"},
  };
  SetVersions({"2.0"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toText);
    // The clock must be set before the query is built, because the end date is counted from the
    // clock's day and not from a parameter.
    m_clock.SetLocalSeconds(c.today.Seconds());
    // Each kind takes its own start date; the others keep theirs.
    const std::string text = FullQuery(Day(2001, 1, 1), Day(2001, 2, 2), c.from, Day(2001, 4, 4));
    // Several queries in the text carry the same date elements. Searching from the invoice query's
    // position keeps Between from returning the dates of a query that stands earlier.
    const size_t invoice = text.find("<InvoiceQueryRq");
    EXPECT_EQ(Between(text, "<FromTxnDate>", "<", invoice), c.fromText);
    EXPECT_EQ(Between(text, "<ToTxnDate>", "<", invoice), c.toText);
    // The estimate start stays at its own 2001-02-02 in each row, which shows that the invoice
    // date does not leak into another query.
    EXPECT_EQ(Between(text, "<FromTxnDate>", "<", text.find("<EstimateQueryRq")), "2001-02-02");
  }
}

// A status whose progress answers stop at a given report.
class StoppingStatus : public NX_Status {
 public:
  // Reports are counted from 1, so a stopAt of 0 matches none of them and the run goes to its end.
  explicit StoppingStatus(int stopAt) : m_stopAt(stopAt) {}
  bool Progress(const char* text, int32_t step, int32_t total) override {
    m_reports.push_back(text);
    // The report is stored before the comparison, so the size is already this report's number.
    // With stopAt 2 the first call returns true and the second returns false, which asks the run
    // to stop.
    return static_cast<int>(m_reports.size()) != m_stopAt;
  }
  std::vector<std::string> m_reports;

 private:
  int m_stopAt;
};

// One answer is served twice: first to a run that finishes, then to a run stopped at its second
// report. The first run also checks the conversion of names, the debug copies and the log.
TEST_F(QbQueryTest, FullQueryRunsWithDebugCopiesAndProgress) {
  SetVersions({"CA2.0"});
  const std::string answer =
      AnswerText(RsText("CompanyQueryRs", "100", 0,
                        "<CompanyRet><CompanyName>Érable</CompanyName>"
                        "</CompanyRet>") +
                 RsText("CustomerQueryRs", "312", 0,
                        "<CustomerRet><ListID>C1</ListID><Name>Café</Name></CustomerRet>"));
  m_quickbooks.QueueResponse(answer);
  QbQueryResult result;
  StoppingStatus status(0);
  result.RunFullQuery(status, "Company.QBW", Day(2026, 1, 1), Day(2026, 1, 1), Day(2026, 1, 1),
                      Day(2026, 1, 1));
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_EQ(status.m_reports, (std::vector<std::string>{"Sending Xml query to QuickBooks.",
                                                        "Loading Xml response from QuickBooks."}));
  ASSERT_NE(result.FindBucket(1900), nullptr);
  // The answer is UTF-8, where é takes two bytes, but the record holds it as the single byte E9.
  // The comparison is on bytes, so the expected text is written as an escape.
  EXPECT_STREQ(result.FindBucket(1900)->records[0]->FieldByName("Name", false)->Text().c_str(),
               "Caf\xE9");
  EXPECT_STREQ(
      result.FindBucket(1700)->records[0]->FieldByName("CompanyName", false)->Text().c_str(),
      "\xC9rable");
  // rfind with position 0 can match at the start alone, so this checks that the copy begins with
  // the Canadian header, which follows from the version CA2.0.
  EXPECT_EQ(WorkFile("QB_QueryReq.xml").rfind(kQbHeaderCA, 0), 0u);
  // The debug copy keeps the answer's UTF-8 text as received, while the record above holds the
  // converted 8-bit text.
  EXPECT_NE(WorkFile("QB_QueryResp.xml").find("<Name>Café</Name>"), std::string::npos);
  EXPECT_TRUE(Logged("Sending Xml query to QuickBooks."));
  EXPECT_TRUE(Logged("Loading Xml response from QuickBooks."));
  // The session closed at the end of the run.
  EXPECT_EQ(m_quickbooks.Count(ScriptedCall::kCloseConnection), 1);

  // A stop asked when the answer is about to be loaded.
  m_quickbooks.QueueResponse(answer);
  // Report 2 is "Loading Xml response from QuickBooks.", so the request has already been sent and
  // answered when the stop comes. That is why a second answer is queued.
  StoppingStatus stopping(2);
  result.RunFullQuery(stopping, "Company.QBW", Day(2026, 1, 1), Day(2026, 1, 1), Day(2026, 1, 1),
                      Day(2026, 1, 1));
  EXPECT_STREQ(stopping.Description().c_str(), "User aborts QuickBooks query.");
}

// The rows cover an answer cut inside a tag, an empty one, a well-formed one without any response
// element, and a response with an error status. Each has to end in a failure text of its own kind.
TEST_F(QbQueryTest, BrokenAnswersFailTheRun) {
  SetVersions({"2.0"});
  const struct {
    const char* answer;
    const char* failure;
  } cases[] = {
      {"<QBXML><QBXMLMsgsRs><CompanyQueryRs requestID=\"100\"", "XML Parser error on line 1"},
      {"", "XML Parser error on line 1"},
      {"<QBXML><QBXMLMsgsRs/></QBXML>",
       "*** Failed to find 'statusCode' attribute in QuickBooks response ***"},
      {"<QBXML><QBXMLMsgsRs><CompanyQueryRs statusCode=\"3250\" statusMessage=\"Not served\"/>"
       "</QBXMLMsgsRs></QBXML>",
       "QuickBooks query returned statusCode(3250) with statusMsg 'Not served'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    m_quickbooks.QueueResponse(c.answer);
    QbQueryResult result;
    NX_Status status;
    result.RunCompanyQuery(status, "Company.QBW");
    // Just the start of the description is compared, since the parser's message may go on with
    // details after the line number.
    EXPECT_EQ(std::string(status.Description().c_str()).rfind(c.failure, 0), 0u)
        << status.Description().c_str();
  }
  EXPECT_TRUE(Logged("Sending Company query to QuickBooks."));
}

// Every record of a result as text: table, then each value as field id and text; records kept
// packed are read back.
std::vector<std::string> RecordTexts(const QbQueryResult& result) {
  // Buckets, records and values are taken in their stored order, so two results compare equal only
  // when the order matches as well as the content.
  std::vector<std::string> texts;
  for (const auto& bucket : result.Buckets()) {
    std::vector<const NX_Record*> records;
    for (const auto& record : bucket->records) records.push_back(record.get());
    // Owns the records read back from the packed form, while the records list holds plain pointers
    // to them. It has to live until the texts are built; its growth moves the owners but leaves
    // the records where they are.
    std::vector<std::unique_ptr<NX_Record>> unpacked;
    for (size_t i = 0; i < bucket->packed.Count(); ++i) {
      unpacked.push_back(bucket->packed.Record(i));
      records.push_back(unpacked.back().get());
    }
    for (const NX_Record* record : records) {
      std::string text = std::to_string(bucket->table->GetId());
      for (const NX_FieldValue* value = record->GetFirstField(); value; value = value->GetNext()) {
        text += " " + std::to_string(value->Definition()->GetId()) + "=" + value->Text().c_str();
      }
      texts.push_back(text);
    }
  }
  return texts;
}

// The answer is read one record element at a time: the records are those a walk over the whole
// tree makes; an answer cut anywhere, or one whose later response fails, leaves none.
TEST_F(QbQueryTest, AnAnswerReadRecordByRecordGivesTheRecordsOfTheWholeTree) {
  // The walk over the parsed tree gives the reference. The same answer is then read by a normal
  // run and by a packed run, and both must give equal texts before the broken answers are tried.
  SetVersions({"CA2.0"});
  const std::string customers =
      "<CustomerRet><ListID>C1</ListID><Name>Caf\xC3\xA9</Name></CustomerRet>"
      "<CustomerRet><ListID>C2</ListID><Name>Job</Name><ParentRef><ListID>C1</ListID>"
      "<FullName>Caf\xC3\xA9</FullName></ParentRef></CustomerRet>";
  // The invoice mixes a nested reference, a negative amount, a flag, an empty Desc and two lines
  // with different elements, so the two ways of reading are compared on more than plain text.
  const std::string invoices =
      "<InvoiceRet><TxnID>T1</TxnID><EditSequence>7</EditSequence><RefNumber>1001</RefNumber>"
      "<TxnDate>2026-03-04</TxnDate>"
      "<CustomerRef><ListID>C2</ListID><FullName>Caf\xC3\xA9:Job</FullName></CustomerRef>"
      "<IsPending>true</IsPending><Subtotal>-12.50</Subtotal>"
      "<InvoiceLineRet><TxnLineID>L1</TxnLineID><Desc>one</Desc><Quantity>3</Quantity>"
      "<Amount>7.25</Amount></InvoiceLineRet>"
      "<InvoiceLineRet><TxnLineID>L2</TxnLineID><Desc></Desc></InvoiceLineRet>"
      "</InvoiceRet>";
  const std::string answer =
      AnswerText(RsText("CompanyQueryRs", "100", 0,
                        "<CompanyRet><CompanyName>\xC3\x89rable</CompanyName></CompanyRet>") +
                 RsText("CustomerQueryRs", "312", 0, customers) +
                 RsText("InvoiceQueryRs", "313", 0, invoices));
  Document document;
  ASSERT_TRUE(document.Parse(answer.data(), static_cast<int32_t>(answer.size())));
  QbQueryResult walked;
  NX_Status walkStatus;
  walked.WalkResponse(walkStatus, *document.Root());
  ASSERT_TRUE(walkStatus.IsGood()) << walkStatus.Description().c_str();
  // Six records: one company, two customers, one invoice and its two lines. The count keeps the
  // later comparisons from passing on two empty results.
  ASSERT_EQ(RecordTexts(walked).size(), 6u);

  m_quickbooks.QueueResponse(answer);
  QbQueryResult result;
  NX_Status status;
  // The company query serves as a carrier here: the processor returns the scripted answer, so
  // customers and invoices are read from it too.
  result.RunCompanyQuery(status, "Company.QBW");
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_EQ(RecordTexts(result), RecordTexts(walked));

  // Kept packed, each record reads back with the same values, in the same order.
  m_quickbooks.QueueResponse(answer);
  QbQueryResult packed;
  // Must come before the run, as the records are kept packed while the answer is read. The records
  // lists then stay empty and RecordTexts takes its packed path.
  packed.KeepPacked(true);
  packed.RunCompanyQuery(status, "Company.QBW");
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  for (const auto& bucket : packed.Buckets()) EXPECT_TRUE(bucket->records.empty());
  EXPECT_EQ(RecordTexts(packed), RecordTexts(walked));

  std::vector<std::string> broken;
  // Stops one short of the full size, because the uncut answer succeeds. Cut 0 gives the empty
  // answer.
  for (size_t cut = 0; cut < answer.size(); ++cut) broken.push_back(answer.substr(0, cut));
  // The customers in this answer are complete and have status 0; the failing invoice response
  // after them must still leave no customer behind.
  broken.push_back(
      AnswerText(RsText("CustomerQueryRs", "312", 0, customers) +
                 RsText("InvoiceQueryRs", "313", 3250, invoices, "Not served")));
  for (const std::string& text : broken) {
    m_quickbooks.QueueResponse(text);
    NX_Status failed;
    // The result is reused on purpose: it still holds the six records of the good run when the
    // first broken answer arrives, so empty buckets also show that old records are dropped.
    result.RunCompanyQuery(failed, "Company.QBW");
    EXPECT_TRUE(failed.Failed()) << text.size();
    EXPECT_TRUE(result.Buckets().empty()) << text.size();
  }
}

TEST_F(QbQueryTest, QueryOfOneObject) {
  SetVersions({"CA2.0"});
  NX_SchemaTable& customers = *SvrSchema.TableForId(1900);
  // The rows tell three outcomes apart: an object, status 1 with a message that names the table
  // and the ListID, and status 500 with the general status message.
  const struct {
    std::string answer;
    bool found;
    const char* failure;
  } cases[] = {
      {AnswerText(RsText("CustomerQueryRs", "1", 0,
                         "<CustomerRet><ListID>80000001-1</ListID><EditSequence>42</EditSequence>"
                         "<Name>Café</Name></CustomerRet>")),
       true, ""},
      {AnswerText(RsText("CustomerQueryRs", "1", 1, "", "No match")), false,
       "Unable to retrieve QuickBooks <Customer> record for ListID(80000001-1&<)"},
      {AnswerText(RsText("CustomerQueryRs", "1", 500, "", "Not found")), false,
       "QuickBooks query returned statusCode(500) with statusMsg 'Not found'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    m_quickbooks.QueueResponse(c.answer);
    QBSession session(kQbAppId, kQbAppName, 2, "Company.QBW");
    QbQueryResult result;
    NX_Record record;
    NX_Status status;
    // The failing rows use a ListID with & and <, which must appear as they are in the failure
    // text but escaped in the request.
    const char* listId = c.found ? "80000001-1" : "80000001-1&<";
    EXPECT_EQ(result.QuerySingleObject(status, session, customers, listId, record), c.found);
    EXPECT_STREQ(status.Description().c_str(), c.failure);
    if (c.found) {
      EXPECT_STREQ(record.FieldByName("EditSequence", false)->Text().c_str(), "42");
      EXPECT_STREQ(record.FieldByName("Name", false)->Text().c_str(), "Caf\xE9");
      // A value for every field of the table.
      int32_t values = 0;
      // The answer carries three elements, yet the record must hold a value for each field of the
      // table, including those the answer leaves out.
      for (NX_FieldValue* v = record.GetFirstField(); v; v = v->GetNext()) ++values;
      EXPECT_EQ(values, customers.FieldCount());
      EXPECT_NE(WorkFile("QB_QuerySingleObject.xml").find("<Name>Café</Name>"), std::string::npos);
    }
  }
  // The requests name the table's own query and carry the ListID escaped.
  const std::vector<std::string> requests = m_quickbooks.Requests();
  // One request per row, so index 1 below is the first row that sent the ListID with & and <.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1], std::string(kQbHeaderCA) +
                             "<QBXML><QBXMLMsgsRq onError=\"stopOnError\"><CustomerQueryRq "
                             "requestID=\"1\"><ListID>80000001-1&amp;&lt;</ListID>"
                             "</CustomerQueryRq></QBXMLMsgsRq></QBXML>");
}

}  // namespace
