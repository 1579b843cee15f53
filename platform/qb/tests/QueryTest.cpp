// Queries of the simulated company: the full query as the engine sends it, lists by active
// status and by key, items of every kind at once, transactions by date with their lines and
// data-extension values, and what only qbXML 2.0 serves.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/qb/tests/QbFullQuery.h"
#include "platform/qb/tests/QbTestSupport.h"

namespace {

using qbtest::Answer;
using qbtest::At;
using qbtest::ChildNames;
using qbtest::SimCompany;

// Sends what the engine sends in a full synchronisation and checks the answer as raw text, then
// per request, then inside one invoice.
TEST(QueryTest, FullQueryAnswersEveryRequestWithTheCompanyFirst) {
  SimCompany company;
  std::optional<std::string> response;
  ASSERT_EQ(company.Send(qbtest::FullQuery(qbtest::kHeaderCA, true, "1990-01-01", "2031-12-14"),
                         &response),
            plat::qb::kQbOk);
  ASSERT_TRUE(response);
  // rfind from position 0 matches only at the start, so this is a prefix test: the declaration and
  // the company's answer must come first.
  EXPECT_EQ(response->rfind("<?xml version=\"1.0\" ?><QBXML><QBXMLMsgsRs><CompanyQueryRs ", 0), 0u);
  // The two closing tags are 14 and 8 characters long, 22 together.
  EXPECT_EQ(response->substr(response->size() - 22), "</QBXMLMsgsRs></QBXML>");
  Answer answer(*response);
  // One company query, four transaction queries and 23 list queries; the assembly query is among
  // them because v20 is true.
  ASSERT_EQ(answer.RsCount(), 28);
  // Every answer echoes its requestID and says how it went.
  std::map<std::string, std::pair<std::string, size_t>> byName;
  for (int i = 0; i < answer.RsCount(); ++i) {
    // Status 0 also means that something was found, since a query without results answers 1. The
    // fixture must therefore hold at least one object for every query sent.
    EXPECT_EQ(answer.Status(i), 0) << answer.Attribute(i, "statusMessage");
    EXPECT_EQ(answer.Attribute(i, "statusSeverity"), "Info");
    // The requests all differ in name, so no entry overwrites another.
    byName[answer.Rs(i)->Name().c_str()] = {answer.Attribute(i, "requestID"),
                                            answer.Rets(i).size()};
  }
  EXPECT_EQ(byName["CompanyQueryRs"], std::make_pair(std::string("100"), size_t{1}));
  EXPECT_EQ(byName["InvoiceQueryRs"], std::make_pair(std::string("503"), size_t{2}));
  // ActiveStatus All: the inactive account and customer come too.
  EXPECT_EQ(byName["AccountQueryRs"].second, 8u);
  EXPECT_EQ(byName["CustomerQueryRs"], std::make_pair(std::string("312"), size_t{5}));
  EXPECT_EQ(byName["ItemServiceQueryRs"].second, 3u);
  EXPECT_EQ(byName["ItemInventoryAssemblyQueryRs"].second, 1u);
  EXPECT_EQ(At(answer.Rets(0)[0], "CompanyName"), "\xC3\x89rable Trading Co.");

  // The invoice's lines in the order entered, the group holding its own lines.
  const Element* invoice = nullptr;
  for (int i = 0; i < answer.RsCount(); ++i) {
    if (std::string(answer.Rs(i)->Name().c_str()) == "InvoiceQueryRs") invoice = answer.Rets(i)[0];
  }
  ASSERT_NE(invoice, nullptr);
  std::vector<std::string> names = ChildNames(invoice);
  // Takes the last four direct children. Lines inside the group do not show up here, because
  // ChildNames does not descend; AmountIncludesVAT has to follow the lines.
  std::vector<std::string> lines(names.end() - 4, names.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"InvoiceLineRet", "InvoiceLineGroupRet",
                                             "InvoiceLineRet", "AmountIncludesVAT"}));
  EXPECT_EQ(names[0], "TxnID");
  // A full name joins parent and child with a colon, here a customer and the entry below it.
  EXPECT_EQ(At(invoice, "CustomerRef/FullName"), "Caf\xC3\xA9 M\xC3\xBCller:Terrasse");
}

TEST(QueryTest, ListsByActiveStatusAndNothingFoundIsInfo) {
  SimCompany company;
  struct Case {
    const char* filter;
    size_t count;
  };
  // The fixture has five customers, four active and one inactive. Without a filter the answer is
  // the same as for ActiveOnly.
  for (Case c : {Case{"", 4u}, Case{"<ActiveStatus>ActiveOnly</ActiveStatus>", 4u},
                 Case{"<ActiveStatus>InactiveOnly</ActiveStatus>", 1u},
                 Case{"<ActiveStatus>All</ActiveStatus>", 5u}}) {
    Answer answer(company.Ask(std::string("<CustomerQueryRq>") + c.filter + "</CustomerQueryRq>"));
    EXPECT_EQ(answer.Status(0), 0) << c.filter;
    EXPECT_EQ(answer.Rets(0).size(), c.count) << c.filter;
  }
  Answer none(
      company.Ask("<ShipMethodQueryRq><ActiveStatus>InactiveOnly</ActiveStatus>"
                  "</ShipMethodQueryRq>"));
  // An empty result is no error: the status is 1 instead of 0, and the severity stays Info.
  EXPECT_EQ(none.Status(0), 1);
  EXPECT_EQ(none.Attribute(0, "statusSeverity"), "Info");
  EXPECT_TRUE(none.Rets(0).empty());
}

TEST(QueryTest, OneObjectByListIdAndItemsAnswerInTheirOwnKind) {
  SimCompany company;
  plat::qb::CompanyControl& control = company.Control();
  // The keys are looked up by name in the company, so the test does not depend on how they are
  // assigned.
  std::string customer = control.KeyOf("Customer", "Caf\xC3\xA9 M\xC3\xBCller");
  std::string machine = control.KeyOf("ItemInventory", "Espresso Machine");
  std::string service = control.KeyOf("ItemService", "Installation Service");
  ASSERT_FALSE(customer.empty());

  // The blank before the closing bracket is also what FullQuery writes for customers and vendors.
  Answer found(company.Ask("<CustomerQueryRq requestID=\"1\" ><ListID>" + customer +
                           "</ListID></CustomerQueryRq>"));
  ASSERT_EQ(found.Status(0), 0);
  ASSERT_EQ(found.Rets(0).size(), 1u);
  EXPECT_EQ(At(found.Rets(0)[0], "ListID"), customer);

  const std::string unknown = "<VendorQueryRq><ListID>80000999-1</ListID></VendorQueryRq>";
  Answer missing(company.Ask(unknown));
  EXPECT_EQ(missing.Status(0), 500);
  EXPECT_EQ(missing.Attribute(0, "statusSeverity"), "Warn");
  EXPECT_NE(missing.Attribute(0, "statusMessage").find("80000999-1"), std::string::npos);
  // The switches are read, changed and written back, so the others keep their values. With
  // unknownListIdStatus at 1, an unknown key answers 1 instead of 500, and this stays so for the
  // wrong-kind query below.
  plat::qb::Switches switches = control.GetSwitches();
  switches.unknownListIdStatus = 1;
  control.SetSwitches(switches);
  EXPECT_EQ(Answer(company.Ask(unknown)).Status(0), 1);
  // An item's ListID asked for as the wrong kind is not found.
  EXPECT_EQ(Answer(company.Ask("<ItemServiceQueryRq><ListID>" + machine +
                               "</ListID></ItemServiceQueryRq>"))
                .Status(0),
            1);

  Answer items(company.Ask("<ItemQueryRq><ListID>" + machine + "</ListID><ListID>" + service +
                           "</ListID></ItemQueryRq>"));
  ASSERT_EQ(items.Rets(0).size(), 2u);
  // ItemQueryRq searches across the kinds, yet each result carries the aggregate name of its own
  // kind, in the order the keys were asked for.
  EXPECT_STREQ(items.Rets(0)[0]->Name().c_str(), "ItemInventoryRet");
  EXPECT_STREQ(items.Rets(0)[1]->Name().c_str(), "ItemServiceRet");
  Answer allItems(company.Ask("<ItemQueryRq><ActiveStatus>All</ActiveStatus></ItemQueryRq>"));
  EXPECT_EQ(allItems.Rets(0).size(), 12u);

  // The traffic record names every key asked for, each apart from the next.
  Answer byBoth(company.Ask("<ItemQueryRq><ListID>" + machine +
                            "</ListID><FullName>Installation Service</FullName></ItemQueryRq>"));
  ASSERT_EQ(byBoth.Rets(0).size(), 2u);
  // The last traffic record belongs to the request just sent. It lists the ListID and the FullName
  // with a blank between them, then the number of objects returned.
  EXPECT_EQ(control.Traffic().back().keys,
            "ListID=" + machine + " FullName=Installation Service (2 returned)");
}

TEST(QueryTest, TransactionsByInclusiveDateRangeWithLinesOnRequest) {
  SimCompany company;
  auto invoices = [&](const std::string& from, const std::string& to, bool lines) {
    return Answer(company.Ask(
        "<InvoiceQueryRq><TxnDateRangeFilter><FromTxnDate>" + from + "</FromTxnDate><ToTxnDate>" +
        to + "</ToTxnDate></TxnDateRangeFilter>" +
        (lines ? "<IncludeLineItems>true</IncludeLineItems>" : "") + "</InvoiceQueryRq>"));
  };
  // The fixture's invoices are dated 2025-11-20 and 2026-03-02.
  EXPECT_EQ(invoices("2025-11-20", "2026-03-02", true).Rets(0).size(), 2u);
  // Starting one day after the first invoice, or ending one day before the second, leaves one of
  // the two; both ends of the range therefore count as inside.
  EXPECT_EQ(invoices("2025-11-21", "2026-03-02", true).Rets(0).size(), 1u);
  EXPECT_EQ(invoices("2025-11-20", "2026-03-01", true).Rets(0).size(), 1u);
  // A range whose start lies after its end is answered as nothing found, not as an error.
  Answer reversed = invoices("2026-03-02", "2025-11-20", true);
  EXPECT_EQ(reversed.Status(0), 1);
  EXPECT_TRUE(reversed.Rets(0).empty());

  Answer withLines = invoices("2026-03-02", "2026-03-02", true);
  Answer withoutLines = invoices("2026-03-02", "2026-03-02", false);
  // The three extra children are the invoice's top-level line aggregates; a group counts as one,
  // whatever it holds.
  EXPECT_EQ(ChildNames(withLines.Rets(0)[0]).size(),
            ChildNames(withoutLines.Rets(0)[0]).size() + 3);
  for (const std::string& name : ChildNames(withoutLines.Rets(0)[0])) {
    // The search text matches both InvoiceLineRet and InvoiceLineGroupRet, so neither kind of line
    // may appear.
    EXPECT_EQ(name.find("InvoiceLine"), std::string::npos) << name;
  }
}

TEST(QueryTest, OwnerIdAndAssembliesNeedQbxml20) {
  SimCompany company("company_us.xml");
  // The company must stop offering 2.0 before the request goes out, and the header is replaced
  // because a US fixture starts with the 2.0 one.
  company.Control().SetVersions(std::vector<std::string>{"1.0", "1.1"});
  company.SetHeader(qbtest::kHeader11);
  Answer answer(
      company.Ask("<CustomerQueryRq requestID=\"1\"/>"
                  "<InvoiceQueryRq requestID=\"2\"><OwnerID>0</OwnerID></InvoiceQueryRq>"
                  "<ItemInventoryAssemblyQueryRq requestID=\"3\"/>",
                  "continueOnError"));
  ASSERT_EQ(answer.RsCount(), 3);
  EXPECT_EQ(answer.Status(0), 0);
  EXPECT_EQ(answer.Status(1), 3250);
  // The message has to name the element that was refused.
  EXPECT_NE(answer.Attribute(1, "statusMessage").find("OwnerID"), std::string::npos);
  EXPECT_EQ(answer.Status(2), 3250);
  // With 2.0 both are served.
  company.Control().SetVersions(std::vector<std::string>{"1.0", "1.1", "2.0"});
  // The header is still kHeader11 and the session is still open, so the new list of versions takes
  // effect without reconnecting.
  Answer v20(
      company.Ask("<InvoiceQueryRq><OwnerID>0</OwnerID></InvoiceQueryRq>"
                  "<ItemInventoryAssemblyQueryRq/>",
                  "continueOnError"));
  EXPECT_EQ(v20.Status(0), 0);
  EXPECT_EQ(v20.Status(1), 0);
}

}  // namespace
