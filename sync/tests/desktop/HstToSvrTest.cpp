// Step 1 against the simulated company: a full read into an empty server database and a
// second read that changes nothing; the merge's cases as one table of scenarios, each a change
// in QuickBooks or on the server side before a second read; the history settings of the
// company's users; a stop through the progress report; the failures of the query. The new
// records' ids leave no gap, whole or stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "datamodel/Schemas.h"
#include "sync/HstToSvr.h"
#include "sync/tests/desktop/HstTesting.h"
#include "testing/TimeZone.h"
#include "testing/sync/RecordingSyncHost.h"

namespace hsttest {
namespace {

using tovalo::testing::LocalSeconds;

// Server field ids the tests read.
constexpr int32_t kCustomerFlags = 1904;
constexpr int32_t kCustomerListId = 1905;
constexpr int32_t kCustomerSequence = 1908;
constexpr int32_t kCustomerName = 1909;
constexpr int32_t kCustomerParent = 1912;
constexpr int32_t kCustomerTerms = 1944;
constexpr int32_t kCustomerTermsListId = 1945;
constexpr int32_t kCustomerPhone = 1934;
constexpr int32_t kBalance = 1948;
constexpr int32_t kInvoiceTxnId = 8105;
constexpr int32_t kInvoiceCustomer = 8110;
constexpr int32_t kInvoiceNumber = 8119;
constexpr int32_t kLineHeaderListId = 8310;
constexpr int32_t kLineItemType = 8308;
constexpr int32_t kLineNo = 8307;

std::vector<DbRow> LinesOf(const TestDb& db, const std::string& txnId) {
  std::vector<DbRow> lines;
  for (const DbRow& row : db.Rows(8300)) {
    if (row.Text(kLineHeaderListId) == txnId) lines.push_back(row);
  }
  std::sort(lines.begin(), lines.end(),
            [](const DbRow& a, const DbRow& b) { return a.Number(kLineNo) < b.Number(kLineNo); });
  return lines;
}

using StepOneTest = HstTest;

// The Control record's next RecId against the largest RecId the merged tables hold: one more
// when the ids went out without a gap, as one at a time hands them out.
void ExpectRecIdsWithoutGap(const TestDb& svr, const std::map<int32_t, TableRows>& tables) {
  int32_t largest = 1;  // the Control record's own
  for (const auto& [tableId, rows] : tables) {
    for (const DbRow& row : rows) largest = std::max(largest, row.Number(tableId + 1));
  }
  EXPECT_EQ(svr.Row(100, 1).Number(103), largest + 1);
}

TEST_F(StepOneTest, FullReadMirrorsTheCompanyAndASecondReadChangesNothing) {
  Step1Ok();
  ExpectRecIdsWithoutGap(m_svr, Snapshot());

  for (const auto& [kind, tableId] : synctest::kKindTables) {
    EXPECT_EQ(m_svr.Rows(tableId).size(), QB().List(kind).size()) << kind;
  }
  // Terms through the combined table: one record per terms of either kind. A reference holds
  // the terms' own RecId, the one the combined record's ParentRef_RecId names.
  const DbRow net30 = Find(6700, 6709, "Net 30");
  const DbRow combined = Mirror(1500, net30.Text(6705));
  ASSERT_TRUE(combined.Exists());
  EXPECT_EQ(m_svr.Rows(1500).size(), 2u);
  EXPECT_EQ(combined.Number(1508), 21);
  EXPECT_EQ(combined.Number(1507), net30.Number(6701));
  const DbRow cafe = Find(1900, kCustomerName, "Caf\xE9 M\xFCller");
  EXPECT_EQ(cafe.Number(kCustomerTerms), net30.Number(6701));
  const DbRow terrasse = Find(1900, kCustomerName, "Terrasse");
  EXPECT_EQ(terrasse.Number(kCustomerParent), cafe.Number(1901));

  // An invoice with its lines: its customer's RecId, the item type of each line.
  const DbRow invoice = Find(8100, kInvoiceNumber, "INV-1001");
  EXPECT_EQ(invoice.Number(kInvoiceCustomer), terrasse.Number(1901));
  std::vector<int32_t> types;
  for (const DbRow& line : LinesOf(m_svr, invoice.Text(kInvoiceTxnId))) {
    types.push_back(line.Number(kLineItemType));
  }
  // Service; the group with its two inventory items; the discount.
  EXPECT_EQ(types, (std::vector<int32_t>{4, 5, 1, 1, 11}));

  EXPECT_EQ(m_adm.Row(700, m_companyRecId).Number(707), NX_Date::NowSeconds());
  EXPECT_TRUE(Logged("Completed updating Svr from QuickBooks query result."));

  const auto before = Snapshot();
  m_clock.Advance(60 * 1000);
  Step1Ok();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(m_adm.Row(700, m_companyRecId).Number(707), NX_Date::NowSeconds());
}

// ---- the merge's cases: a first read, a change, a second read ----

struct Scenario {
  const char* name;
  // What happens between the two reads (in QuickBooks, or in the server database).
  std::function<void(HstTest&)> change;
  // What the second read left; its status.
  std::function<void(HstTest&, const NX_Status&)> check;
  int32_t syncResolution = CF_QUICKBOOKS_WINS;
  bool firstRead = true;
};

void Ok(const NX_Status& status) {
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
}

void Must(bool done, const std::string& error) {
  ASSERT_TRUE(done) << error;
}

// Café Müller: changed in QuickBooks (its phone) and, unless flags is 0, on a device.
void EditedOnBothSides(HstTest& t, int32_t flags) {
  const std::string cafe = t.Key("Customer",
                                 "Caf\xC3\xA9 M\xC3\xBC"
                                 "ller");
  const int32_t recId = t.Mirror(1900, cafe).Number(1901);
  t.m_svr.Set(1900, recId, {{kCustomerFlags, std::to_string(flags)}, {kCustomerPhone, "device"}});
  std::string error;
  Must(t.QB().EditExternally(cafe, "Phone", "514-555-9999", &error), error);
}

std::string PhoneOfCafe(HstTest& t) {
  return t
      .Mirror(1900, t.Key("Customer",
                          "Caf\xC3\xA9 M\xC3\xBC"
                          "ller"))
      .Text(kCustomerPhone);
}

const Scenario kScenarios[] = {
    {"NewCustomer",
     [](HstTest& t) {
       std::string error;
       Must(!t.QB()
                 .Add("<CustomerRet><Name>Nouveau</Name><ParentRef><FullName>Euro Shop "
                      "\xE2\x82\xAC</FullName></ParentRef><TermsRef><FullName>15th Next "
                      "Month</FullName></TermsRef></CustomerRet>",
                      &error)
                 .empty(),
            error);
     },
     [](HstTest& t, const NX_Status& status) {
       Ok(status);
       const DbRow added = t.Find(1900, kCustomerName, "Nouveau");
       ASSERT_TRUE(added.Exists());
       for (const DbRow& other : t.m_svr.Rows(1900)) {
         if (other.Number(1901) != added.Number(1901)) {
           EXPECT_LT(other.Number(1901), added.Number(1901));
         }
       }
       EXPECT_EQ(added.Number(kCustomerParent),
                 t.Find(1900, kCustomerName, "Euro Shop \x80").Number(1901));
       const DbRow terms = t.Mirror(1500, added.Text(kCustomerTermsListId));
       EXPECT_EQ(terms.Number(1508), 22);
       EXPECT_EQ(added.Number(kCustomerTerms),
                 t.Mirror(2500, added.Text(kCustomerTermsListId)).Number(2501));
       EXPECT_EQ(added.Number(kCustomerTerms), terms.Number(1507));
     }},
    {"EditedInQuickBooks", [](HstTest& t) { EditedOnBothSides(t, 0); },
     [](HstTest& t, const NX_Status& status) {
       Ok(status);
       const std::string cafe = t.Key("Customer",
                                      "Caf\xC3\xA9 M\xC3\xBC"
                                      "ller");
       EXPECT_EQ(PhoneOfCafe(t), "514-555-9999");
       EXPECT_EQ(t.Mirror(1900, cafe).Text(kCustomerSequence), t.EditSequence(cafe));
     }},
    {"BalanceChangedSilently",
     [](HstTest& t) {
       std::string error;
       Must(t.QB().EditSilently(t.Key("Customer",
                                      "Caf\xC3\xA9 M\xC3\xBC"
                                      "ller"),
                                "Balance", "99.50", &error),
            error);
     },
     [](HstTest& t, const NX_Status& status) {
       Ok(status);
       EXPECT_EQ(t.Find(1900, kCustomerName, "Caf\xE9 M\xFCller").Text(kBalance), "99.50");
     }},
    {"EditedOnBothSidesQuickBooksWins", [](HstTest& t) { EditedOnBothSides(t, SF_PDA_MOD); },
     [](HstTest& t, const NX_Status& status) {
       Ok(status);
       EXPECT_EQ(PhoneOfCafe(t), "514-555-9999");
     },
     CF_QUICKBOOKS_WINS},
    {"EditedOnBothSidesManual", [](HstTest& t) { EditedOnBothSides(t, SF_PDA_MOD); },
     [](HstTest& t, const NX_Status& status) {
       Ok(status);
       EXPECT_EQ(PhoneOfCafe(t), "device");
     },
     CF_MANUAL},
    // Under PdaWins a device change still waiting after step 6 is one QuickBooks refused: it
    // stays for the next run, and the read goes on.
    {"EditedOnBothSidesPdaWins", [](HstTest& t) { EditedOnBothSides(t, SF_PDA_MOD); },
     [](HstTest& t, const NX_Status& status) {
       Ok(status);
       const int32_t recId = t.Find(1900, kCustomerName, "Caf\xE9 M\xFCller").Number(1901);
       EXPECT_TRUE(t.Logged("*** Hst->Svr <Customer> record RecId(" + std::to_string(recId) +
                            ") keeps the device's change that QuickBooks refused; as "
                            "SyncResolution is CF_PDA_WINS QuickBooks' version is not taken ***"));
       EXPECT_EQ(PhoneOfCafe(t), "device");
       EXPECT_NE(t.m_adm.Row(700, t.m_companyRecId).Number(707), 0);
     },
     CF_PDA_WINS},
    {"NotYetInQuickBooks",
     [](HstTest& t) {
       t.m_svr.Add(1900, {{kCustomerName, "Device only"}, {kCustomerFlags, "16"}});
     },
     [](HstTest& t, const NX_Status& status) {
       Ok(status);
       const DbRow kept = t.Find(1900, kCustomerName, "Device only");
       EXPECT_EQ(kept.Number(kCustomerFlags), SF_PDA_NEW);
       EXPECT_EQ(kept.Text(kCustomerListId), "");
     }},
    {"GoneFromQuickBooks",
     [](HstTest& t) {
       std::string error;
       Must(t.QB().Delete(t.Key("Customer", "Closed Account"), &error), error);
     },
     [](HstTest& t, const NX_Status& status) {
       Ok(status);
       EXPECT_FALSE(t.Find(1900, kCustomerName, "Closed Account").Exists());
       EXPECT_EQ(t.m_svr.Rows(1900).size(), 4u);
     }},
    {"InvoiceGainedALine",
     [](HstTest& t) {
       // The server saw the invoice before its last line was added.
       const std::string txnId = t.Find(8100, kInvoiceNumber, "INV-1001").Text(kInvoiceTxnId);
       t.m_svr.Delete(8300, LinesOf(t.m_svr, txnId).back().Number(8301));
       std::string error;
       Must(t.QB().EditExternally(txnId, "Memo", "Added a line", &error), error);
     },
     [](HstTest& t, const NX_Status& status) {
       Ok(status);
       const std::vector<DbRow> lines =
           LinesOf(t.m_svr, t.Find(8100, kInvoiceNumber, "INV-1001").Text(kInvoiceTxnId));
       ASSERT_EQ(lines.size(), 5u);
       EXPECT_EQ(lines.back().Number(kLineItemType), 11);
       for (size_t i = 0; i + 1 < lines.size(); ++i) {
         EXPECT_LT(lines[i].Number(8301), lines.back().Number(8301)) << "the new line is added";
       }
     }},
    {"InvoiceLostALine",
     [](HstTest& t) {
       const DbRow invoice = t.Find(8100, kInvoiceNumber, "INV-0990");
       const std::string txnId = invoice.Text(kInvoiceTxnId);
       t.m_svr.Add(8300, {{kLineHeaderListId, txnId}, {kLineNo, "2"}, {8306, "stale"}});
       std::string error;
       Must(t.QB().EditExternally(txnId, "Memo", "Lost a line", &error), error);
     },
     [](HstTest& t, const NX_Status& status) {
       Ok(status);
       const std::vector<DbRow> lines =
           LinesOf(t.m_svr, t.Find(8100, kInvoiceNumber, "INV-0990").Text(kInvoiceTxnId));
       ASSERT_EQ(lines.size(), 1u);
       EXPECT_EQ(lines[0].Number(kLineItemType), 3);
       EXPECT_EQ(lines[0].Text(8306), t.Find(8100, kInvoiceNumber, "INV-0990").Text(8108));
     }},
    {"LinesOfAServiceAndWithoutItem",
     [](HstTest& t) {
       std::string error;
       Must(!t.QB()
                 .Add("<InvoiceRet><CustomerRef><FullName>Euro Shop \xE2\x82\xAC</FullName>"
                      "</CustomerRef><TxnDate>2026-03-12</TxnDate><RefNumber>INV-2000</RefNumber>"
                      "<InvoiceLineRet><Desc>A note</Desc></InvoiceLineRet><InvoiceLineRet>"
                      "<ItemRef><FullName>Installation Service:Site "
                      "Visit</FullName></ItemRef><Quantity>1</Quantity>"
                      "</InvoiceLineRet></InvoiceRet>",
                      &error)
                 .empty(),
            error);
     },
     [](HstTest& t, const NX_Status& status) {
       Ok(status);
       const std::vector<DbRow> lines =
           LinesOf(t.m_svr, t.Find(8100, kInvoiceNumber, "INV-2000").Text(kInvoiceTxnId));
       ASSERT_EQ(lines.size(), 2u);
       EXPECT_EQ(lines[0].Number(kLineItemType), 12);
       EXPECT_EQ(lines[1].Number(kLineItemType), 4);
       EXPECT_EQ(lines[1].Number(8311), t.Find(4900, 4910, "Site Visit").Number(4901));
     }},
    {"CompanyDataAbsent", [](HstTest& t) { t.QB().AnswerNextWithStatus("CompanyQueryRq", 1, ""); },
     [](HstTest& t, const NX_Status& status) {
       Ok(status);
       const std::vector<DbRow> company = t.m_svr.Rows(1700);
       ASSERT_EQ(company.size(), 1u);
       EXPECT_EQ(company[0].Number(1701), t.m_companyRecId);
       EXPECT_EQ(company[0].Text(1709), "No CompanyName exported from QuickBooks");
       EXPECT_EQ(t.m_svr.Rows(1900).size(), 5u) << "the other tables are read";
     },
     CF_QUICKBOOKS_WINS, false},
    {"MissingSalesRep",
     [](HstTest& t) {
       // The credit memo names the sales rep, the invoice changes; then the rep goes.
       std::string error;
       const std::string rep = t.Key("SalesRep", "SR");
       const std::string memo = t.Find(7300, 7320, "CM-5").Text(7305);
       const std::string invoice = t.Find(8100, kInvoiceNumber, "INV-1001").Text(kInvoiceTxnId);
       Must(t.QB().EditExternally(memo, "SalesRepRef/ListID", rep, &error), error);
       Must(t.QB().EditExternally(invoice, "Memo", "Changed", &error), error);
       Must(t.QB().Delete(rep, &error), error);
     },
     [](HstTest& t, const NX_Status& status) {
       Ok(status);
       EXPECT_EQ(t.Find(7300, 7320, "CM-5").Text(7341), "");
       EXPECT_EQ(t.Find(8100, kInvoiceNumber, "INV-1001").Text(8141), "");
       std::vector<std::string> integrity;
       for (const std::string& line : t.LogLines()) {
         if (line.find("DataIntegrity") != std::string::npos) integrity.push_back(line);
       }
       ASSERT_EQ(integrity.size(), 1u);
       EXPECT_NE(integrity[0].find("Invoice->SalesRepRef_ListId referencing SalesRep using"),
                 std::string::npos)
           << integrity[0];
     }},
    {"BarcodesFromNames",
     [](HstTest& t) {
       t.m_adm.Set(700, t.m_companyRecId, {{713, "0"}});
     },
     [](HstTest& t, const NX_Status& status) {
       Ok(status);
       EXPECT_EQ(t.Find(2900, 2910, "Grinder").Text(2909), "Grinder");
       EXPECT_EQ(t.Find(4900, 4910, "Site Visit").Text(4909), "Site Visit");
     }},
    {"SalesTaxTablesEmptied",
     [](HstTest& t) {
       for (int32_t tableId : {4100, 4300, 4500, 4700}) {
         const int32_t key = tableId == 4500 ? 4506 : tableId + 5;
         t.m_svr.Add(tableId, {{key, "80000099-1234567890"}});
       }
       t.m_svr.Add(4100, {{4109, "Device tax"}});
     },
     [](HstTest& t, const NX_Status& status) {
       Ok(status);
       EXPECT_EQ(t.m_svr.Rows(4100).size(), 1u) << "only the record without key stays";
       for (int32_t tableId : {4300, 4500, 4700}) EXPECT_TRUE(t.m_svr.Rows(tableId).empty());
     }},
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

class StepOneScenario : public HstTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(StepOneScenario, SecondReadMerges) {
  const Scenario& scenario = GetParam();
  if (scenario.firstRead) Step1Ok();
  ASSERT_NO_FATAL_FAILURE(scenario.change(*this));
  m_adm.Set(700, m_companyRecId, {{707, "0"}});
  ClearLog();
  const NX_Status status = Step1(scenario.syncResolution);
  scenario.check(*this, status);
}

INSTANTIATE_TEST_SUITE_P(Merge, StepOneScenario, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.name);
                         });

// ---- around the merge ----

// The FromTxnDate of a kind's query in the request's debug copy.
std::string FromDate(const std::string& request, const std::string& kind) {
  const size_t query = request.find("<" + kind + "QueryRq");
  const size_t from = request.find("<FromTxnDate>", query);
  if (query == std::string::npos || from == std::string::npos) return "<none>";
  return request.substr(from + 13, 10);
}

TEST_F(StepOneTest, TheCompanysUsersWidestHistorySettingsSetTheQuery) {
  // 15 March 2026. Anna's settings stand; Bob reads more credit memos; Carl, of another
  // company, reads everything and counts for nothing.
  m_adm.Set(300, m_userRecId, {{348, "3"}, {371, "0"}, {380, "100"}, {446, "8"}});
  m_adm.Add(300, {{305, "Bob"},
                  {307, std::to_string(m_companyRecId)},
                  {348, "7"},
                  {371, "0"},
                  {380, "2"},
                  {446, "4"}});
  m_adm.Add(300, {{305, "Carl"}, {307, "999"}, {348, "100"}, {371, "100"}, {446, "100"}});
  Step1Ok();

  EXPECT_TRUE(
      Logged("Max history settings: CreditMemo='This year to today' User='Bob', "
             "Estimate='None' User='', Invoice='All' User='Anna', "
             "PurchaseOrder='Last year to today' User='Anna'"));
  const std::string request = WorkFile("QB_QueryReq.xml");
  EXPECT_EQ(FromDate(request, "CreditMemo"), "2026-01-01");
  EXPECT_EQ(FromDate(request, "Estimate"), "2031-03-15");
  EXPECT_EQ(FromDate(request, "Invoice"), "1970-01-01");
  EXPECT_EQ(FromDate(request, "PurchaseOrder"), "2025-01-01");
  EXPECT_TRUE(m_svr.Rows(7700).empty()) << "history None reads no estimate";
  EXPECT_EQ(m_svr.Rows(8100).size(), 2u);
}

TEST_F(StepOneTest, AStopThroughProgressKeepsTheTablesMergedBeforeIt) {
  StoppingStatus stop("Writing QuickBooks 'Customer' records into Tovalo.");
  Step1(stop, CF_QUICKBOOKS_WINS);
  EXPECT_STREQ(stop.Description().c_str(), "Action stopped by user.");
  EXPECT_EQ(m_svr.Rows(1100).size(), QB().List("Account").size());
  EXPECT_EQ(m_svr.Rows(6900).size(), QB().List("Vendor").size());
  EXPECT_TRUE(m_svr.Rows(1900).empty());
  EXPECT_EQ(m_adm.Row(700, m_companyRecId).Number(707), 0);
  // The ids of the run the stop cut short went back.
  ExpectRecIdsWithoutGap(m_svr, Snapshot());
  // The tables in schema order, counted out of the 38.
  ASSERT_GE(stop.reports.size(), 3u);
  EXPECT_EQ(stop.reports[0], "Querying QuickBooks for data changes.");
  EXPECT_EQ(stop.reports[3], "Writing QuickBooks 'Account' records into Tovalo.");

  StoppingStatus early("Querying QuickBooks for data changes.");
  Requests();
  Step1(early, CF_QUICKBOOKS_WINS);
  EXPECT_STREQ(early.Description().c_str(), "Action stopped by user.");
  EXPECT_TRUE(Requests().empty()) << "nothing is asked of QuickBooks";
}

TEST_F(StepOneTest, AFailedQueryLeavesTheServerDatabaseAsItWas) {
  Step1Ok();
  const auto before = Snapshot();
  const int32_t lastRead = m_adm.Row(700, m_companyRecId).Number(707);
  Advance(60 * 1000);

  // The connection drops while the query is under way.
  QB().FailRequests(1, plat::qb::kQbFail, "The connection to QuickBooks was lost.");
  NX_Status status = Step1();
  EXPECT_EQ(status.Code(), plat::qb::kQbFail);
  EXPECT_NE(
      std::string(status.Description().c_str()).find("The connection to QuickBooks was lost."),
      std::string::npos)
      << status.Description().c_str();
  // QuickBooks refuses one of the queries.
  QB().AnswerNextWithStatus("CustomerQueryRq", 3250, "The request is not supported.");
  status = Step1();
  EXPECT_NE(std::string(status.Description().c_str()).find("The request is not supported."),
            std::string::npos)
      << status.Description().c_str();

  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(m_adm.Row(700, m_companyRecId).Number(707), lastRead);
}

// A value of one record that its field cannot hold never stops the read and never becomes
// another value: that record (an invoice with its lines) is left out with one line naming it,
// its stored version stays as it was and is not taken for gone, and the rest of the answer is
// stored (a customer added to the company in the same answer). Terms left out keep their
// combined record too. (A flag or a job status out of its form, which the simulated company
// never answers, is read as the parse's tests show.)
struct Unholdable {
  const char* name;
  const char* kind;
  const char* object;   // the object's name in the company (an invoice's number)
  int32_t tableId;      // its server table
  const char* element;  // the value edited in, and another element changed beside it
  const char* value;
  const char* other;
  const char* otherValue;
  const char* shown;  // the object as the line names it (8-bit)
};

const Unholdable kUnholdable[] = {
    {"BalanceRoundedPastTheRange", "Customer", "Caf\xC3\xA9 M\xC3\xBCller", 1900, "Balance",
     "2147483647.999", "Phone", "514-555-0123", "Caf\xE9 M\xFCller"},
    {"BalanceOutOfItsForm", "Customer", "Caf\xC3\xA9 M\xC3\xBCller", 1900, "Balance", "1,250.00",
     "Phone", "514-555-0123", "Caf\xE9 M\xFCller"},
    {"UnknownJobStatus", "Customer", "Caf\xC3\xA9 M\xC3\xBCller:Terrasse", 1900, "JobStatus",
     "Bogus", "Phone", "514-555-0123", "Caf\xE9 M\xFCller:Terrasse"},
    {"DueDateAfter2038", "Invoice", "INV-1001", 8100, "DueDate", "2040-01-01", "Memo", "Changed",
     "INV-1001"},
    {"DateBefore1901", "Invoice", "INV-1001", 8100, "ShipDate", "1901-12-13", "Memo", "Changed",
     "INV-1001"},
    {"TermsWithAFractionOfADay", "StandardTerms", "Net 30", 6700, "StdDueDays", "30.5", "IsActive",
     "false", "Net 30"},
};

void PrintTo(const Unholdable& c, std::ostream* out) {
  *out << c.name;
}

// The company's key of an object: a transaction's by its number, any other's by its full name.
std::string KeyOf(HstTest& t, const std::string& kind, const std::string& name) {
  for (const plat::qb::ObjectSummary& object : t.QB().List(kind)) {
    if (object.name == name) return object.key;
  }
  return t.Key(kind, name);
}

class StepOneUnholdable : public HstTest, public ::testing::WithParamInterface<Unholdable> {
 protected:
  // The stored records of the object: its own and (an invoice) its lines, (terms) the
  // combined record.
  std::vector<DbRow> Stored(const std::string& key) const {
    std::vector<DbRow> rows = {Mirror(GetParam().tableId, key)};
    for (const DbRow& line : LinesOf(m_svr, key)) rows.push_back(line);
    if (GetParam().tableId == 6700) rows.push_back(Mirror(1500, key));
    return rows;
  }
};

TEST_P(StepOneUnholdable, TheRecordIsLeftOutAndTheRestIsStored) {
  const Unholdable& c = GetParam();
  Step1Ok();
  const std::string key = KeyOf(*this, c.kind, c.object);
  const std::vector<DbRow> before = Stored(key);
  ASSERT_TRUE(before.front().Exists());
  // A change QuickBooks makes the record's own (a new EditSequence), then the value.
  std::string error;
  ASSERT_TRUE(QB().EditExternally(key, c.other, c.otherValue, &error)) << error;
  ASSERT_TRUE(QB().EditUnchecked(key, c.element, c.value, &error)) << error;
  ASSERT_FALSE(QB().Add("<CustomerRet><Name>Nouveau</Name></CustomerRet>", &error).empty())
      << error;

  tovalo::testing::RecordingSyncHost host;
  Step1Ok();
  const std::string line =
      std::string("*** <") + SvrSchema.FindTableById(c.tableId)->GetName() + "> '" + c.shown +
      "' element <" + c.element + "> holds '" + c.value +
      "', which the field cannot hold; the record is left out of this read ***";
  EXPECT_EQ(host.Count(line), 1u);
  EXPECT_EQ(host.Events().size(), 1u);
  EXPECT_EQ(Stored(key), before);
  EXPECT_TRUE(Find(1900, kCustomerName, "Nouveau").Exists());

  // Once QuickBooks holds a value the field can hold, the next read takes the record.
  ASSERT_TRUE(QB().EditSilently(key, c.element, "", &error)) << error;
  Step1Ok();
  EXPECT_NE(Stored(key).front(), before.front());
  EXPECT_EQ(host.Events().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Values, StepOneUnholdable, ::testing::ValuesIn(kUnholdable),
                         [](const ::testing::TestParamInfo<Unholdable>& info) {
                           return std::string(info.param.name);
                         });

// Decimals with more places than their fields are rounded half away from zero, with one line
// for the read; a date before 1970 is stored as the date it is.
TEST_F(StepOneTest, RoundedDecimalsAreCountedOnceAndOldDatesAreKept) {
  std::string error;
  const std::string cafe = Key("Customer",
                               "Caf\xC3\xA9 M\xC3\xBC"
                               "ller");
  ASSERT_TRUE(QB().EditSilently(cafe, "Balance", "1250.125", &error)) << error;
  ASSERT_TRUE(QB().EditSilently(cafe, "TotalBalance", "-1250.125", &error)) << error;
  const std::string invoice = KeyOf(*this, "Invoice", "INV-1001");
  ASSERT_TRUE(QB().EditSilently(invoice, "DueDate", "1969-07-20", &error)) << error;
  Step1Ok();
  const DbRow stored = Mirror(1900, cafe);
  EXPECT_EQ(stored.Text(kBalance), "1250.13");
  EXPECT_EQ(stored.Text(1951), "-1250.13");
  size_t rounded = 0;
  for (const std::string& logged : LogLines()) {
    if (logged.find("value(s) had more decimals than their fields hold and were rounded") !=
        std::string::npos) {
      ++rounded;
      EXPECT_NE(logged.find("2 value(s)"), std::string::npos) << logged;
    }
  }
  EXPECT_EQ(rounded, 1u);
  EXPECT_EQ(Mirror(8100, invoice).Number(8137), -14256000);
}

TEST_F(StepOneTest, WithoutQuickBooksFileNothingHappens) {
  Params().qbFilePath = NX_Path();
  Step1Ok();
  EXPECT_EQ(m_company.QuickBooks().Counts().created, 0);
  EXPECT_FALSE(Logged("Hst->Svr"));
  EXPECT_TRUE(m_svr.Rows(1900).empty());
}

}  // namespace
}  // namespace hsttest
