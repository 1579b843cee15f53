// Request texts of the simulated company: which headers each edition's version list accepts,
// what is not qbXML, onError, requestIDs, requests the company does not serve, the value checks
// of the shapes, and the data-extension sequences the engine runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/qb/tests/QbFullQuery.h"
#include "platform/qb/tests/QbTestSupport.h"

namespace {

using plat::qb::kQbOk;
using plat::qb::kQbParseError;
using qbtest::Answer;
using qbtest::At;
using qbtest::SimCompany;

// Sends request texts to a simulated company loaded from a fixture and checks failure at two
// levels. Send takes a complete text and returns an HRESULT, so it serves the texts refused as a
// whole, where no response comes back. Ask wraps bare requests with a header and an onError value,
// and Answer reads its response by position, where each request has its own statusCode.
// Definitions, assignments and values build up inside one company, so the order of steps in the
// data-extension tests matters.
const char kCustomerQuery[] = "<CustomerQueryRq requestID=\"1\"/>";

// The version list decides, not the edition of the fixture: company_ca.xml accepts kHeader20 as
// soon as its list holds "2.0" beside "CA2.0".
TEST(RequestTest, TheHeaderMustBeOneTheVersionListSupports) {
  using Versions = std::optional<std::vector<std::string>>;
  // The order here gives accepted[] its meaning: index 0 is the 1.1 header, 1 the 2.0 header, then
  // CA, OZ and UK. A further header needs a new column in every case and a higher bound in the
  // loop.
  const std::string headers[] = {qbtest::kHeader11, qbtest::kHeader20, qbtest::kHeaderCA,
                                 qbtest::kHeaderOZ, qbtest::kHeaderUK};
  struct Case {
    const char* fixture;
    Versions versions;
    // Whether each header above is accepted.
    bool accepted[5];
  };
  // With {"1.0", "1.1"} only column 0 is true, since kHeader20 asks for a version the list lacks.
  // An empty list and no list at all both refuse all five headers.
  const Case cases[] = {
      {"company_us.xml",
       std::vector<std::string>{"1.0", "1.1", "2.0"},
       {true, true, false, false, false}},
      {"company_us.xml",
       std::vector<std::string>{"1.0", "1.1"},
       {true, false, false, false, false}},
      {"company_ca.xml", std::vector<std::string>{"CA2.0"}, {false, false, true, false, false}},
      {"company_ca.xml",
       std::vector<std::string>{"CA2.0", "2.0"},
       {false, true, true, false, false}},
      {"company_oz.xml", std::vector<std::string>{"OZ2.0"}, {false, false, false, true, false}},
      {"company_uk.xml", std::vector<std::string>{"UK2.0"}, {false, false, false, false, true}},
      {"company_ca.xml", std::vector<std::string>{}, {false, false, false, false, false}},
      {"company_ca.xml", std::nullopt, {false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    // Each case gets its own company, so a version list set for one case cannot affect the next.
    SimCompany company(c.fixture);
    company.Control().SetVersions(c.versions);
    for (int h = 0; h < 5; ++h) {
      // Declared inside the loop so that the text answered for an accepted header cannot be
      // mistaken for a response to a refused one.
      std::optional<std::string> response;
      int32_t hresult = company.Send(qbtest::Request(headers[h], kCustomerQuery), &response);
      std::string description;
      // Taken whatever the outcome, because a description is handed over once and one left behind
      // could be read as belonging to the next header.
      plat::qb::TakeErrorDescription(&description);
      if (c.accepted[h]) {
        EXPECT_EQ(hresult, kQbOk) << c.fixture << " " << headers[h] << ": " << description;
        // value_or keeps a missing response from being dereferenced; the status check then has to
        // fail on the empty text.
        EXPECT_EQ(Answer(response.value_or("")).Status(0), 0);
      } else {
        EXPECT_EQ(hresult, kQbParseError) << c.fixture << " " << headers[h];
        EXPECT_FALSE(response);
        EXPECT_FALSE(description.empty());
      }
    }
  }
}

TEST(RequestTest, TextsThatAreNotQbxmlFailTheCall) {
  SimCompany company;
  const std::string header = qbtest::kHeaderCA;
  // Each text breaks one rule: the header must be there and outside a comment, the XML complete
  // with nothing after the root, the root QBXML, onError present and known, and the single
  // QBXMLMsgsRq may hold only requests.
  const std::string texts[] = {
      "",
      "<QBXML><QBXMLMsgsRq onError=\"stopOnError\"/></QBXML>",  // no header
      "<!-- <?qbxml version=\"CA2.0\"?> -->" + std::string("<QBXML/>"),
      header + "<QBXML><QBXMLMsgsRq onError=\"stopOnError\">",  // not well-formed
      header + "<QBXML><QBXMLMsgsRq onError=\"stopOnError\"></QBXMLMsgsRq></QBXML>trailing",
      header + "<Other><QBXMLMsgsRq onError=\"stopOnError\"></QBXMLMsgsRq></Other>",
      header + "<QBXML><QBXMLMsgsRq></QBXMLMsgsRq></QBXML>",
      header + "<QBXML><QBXMLMsgsRq onError=\"carryOn\"></QBXMLMsgsRq></QBXML>",
      header + "<QBXML><QBXMLMsgsRq onError=\"stopOnError\"><Customer/></QBXMLMsgsRq></QBXML>",
      header +
          "<QBXML><QBXMLMsgsRq onError=\"stopOnError\"/><QBXMLMsgsRq onError=\"stopOnError\"/>"
          "</QBXML>",
  };
  for (const std::string& text : texts) {
    std::optional<std::string> response;
    EXPECT_EQ(company.Send(text, &response), kQbParseError) << text;
    EXPECT_FALSE(response) << text;
  }
  // The traffic record names each failed call.
  std::vector<plat::qb::TrafficEntry> traffic = company.Control().Traffic();
  // Even the empty text leaves an entry, so the sizes match. This is an assertion because the next
  // line indexes the record.
  ASSERT_EQ(traffic.size(), std::size(texts));
  EXPECT_EQ(traffic[0].hresult, kQbParseError);
}

// The same batch can run twice because its only add is refused both times, so the first run leaves
// the company unchanged for the second.
TEST(RequestTest, OnErrorStopsAfterTheFirstErrorOrAnswersEveryRequest) {
  SimCompany company;
  const std::string requests = std::string(kCustomerQuery) +
                               "<VendorQueryRq requestID=\"2\"><ListID>80000999-1</ListID>"
                               "</VendorQueryRq>"  // 500: a warning, not an error
                               "<CustomerAddRq requestID=\"3\"><CustomerAdd><Name>Closed Account"
                               "</Name></CustomerAdd></CustomerAddRq>"  // 3100
                               "<ClassQueryRq requestID=\"4\"/>"
                               "<UnknownThingQueryRq requestID=\"5\"/>"
                               "<ClassQueryRq/>";
  Answer stopped(company.Ask(requests, "stopOnError"));
  // The failing request is itself answered before the stop: query, warning 500 and error 3100 make
  // three answers, and the last three requests get none.
  ASSERT_EQ(stopped.RsCount(), 3);
  EXPECT_EQ(stopped.Status(1), 500);
  EXPECT_EQ(stopped.Status(2), 3100);
  Answer all(company.Ask(requests, "continueOnError"));
  ASSERT_EQ(all.RsCount(), 6);
  // Positions count from 0, so position 3 is the request with requestID 4, served normally
  // although the one before it failed.
  EXPECT_EQ(all.Status(3), 0);
  EXPECT_EQ(all.Attribute(3, "requestID"), "4");
  // A request kind the company does not know is still answered under its own name, with Rq turned
  // into Rs, and does not fail the whole call.
  EXPECT_STREQ(all.Rs(4)->Name().c_str(), "UnknownThingQueryRs");
  EXPECT_EQ(all.Status(4), 3250);
  // A request without requestID is answered without one.
  EXPECT_EQ(all.Rs(5)->AttributeCount(), 3);
  EXPECT_STREQ(all.Rs(5)->AttributeAt(0).name.c_str(), "statusCode");
}

// A bad value inside well-formed qbXML does not fail the call. The request is answered with status
// 3180 and a message that names the offending element or character.
TEST(RequestTest, ValuesAndElementsAreCheckedAgainstTheShapes) {
  SimCompany company;
  struct Case {
    std::string add;
    // Looked for as a substring of statusMessage, so the rest of the wording may change freely.
    const char* named;  // what the refusal names
  };
  // The values are near misses: a decimal comma, a day February never has, a word outside the
  // JobStatus list, a child element where text belongs and text where child elements belong. The
  // colon is refused because QuickBooks uses it to separate the levels of a full name.
  const Case cases[] = {
      {"<Name>A</Name><Unknown>x</Unknown>", "Unknown"},
      {"<Name>A</Name><Name>B</Name>", "Name"},
      {"<CompanyName>A</CompanyName>", "Name"},  // missing
      {"<Name>A</Name><IsActive>yes</IsActive>", "IsActive"},
      {"<Name>A</Name><CreditLimit>12,50</CreditLimit>", "CreditLimit"},
      {"<Name>A</Name><JobStartDate>2026-02-30</JobStartDate>", "JobStartDate"},
      {"<Name>A</Name><JobStatus>Finished</JobStatus>", "JobStatus"},
      {"<Name>A</Name><Phone><Area>1</Area></Phone>", "Phone"},
      {"<Name>A</Name><BillAddress>text</BillAddress>", "BillAddress"},
      {"<Name>A:B</Name>", "colon"},
  };
  for (const Case& c : cases) {
    Answer answer(
        company.Ask("<CustomerAddRq><CustomerAdd>" + c.add + "</CustomerAdd></CustomerAddRq>"));
    EXPECT_EQ(answer.Status(0), 3180) << c.add;
    EXPECT_NE(answer.Attribute(0, "statusMessage").find(c.named), std::string::npos)
        << c.add << ": " << answer.Attribute(0, "statusMessage");
  }
  // The accepted counterparts: a negative amount with one decimal, and a leap day that exists
  // because 2024 is a leap year. Refused adds above also used the name A, so status 0 here shows
  // that they left no customer behind.
  Answer fine(
      company.Ask("<CustomerAddRq><CustomerAdd><Name>A</Name><CreditLimit>-12.5"
                  "</CreditLimit><JobStartDate>2024-02-29</JobStartDate><JobStatus>Closed"
                  "</JobStatus></CustomerAdd></CustomerAddRq>"));
  EXPECT_EQ(fine.Status(0), 0) << fine.Attribute(0, "statusMessage");
}

// The engine's data-extension steps: query, add the definition, query, assign it, then add a
// value to a transaction.
TEST(RequestTest, DataExtensionsAreDefinedAssignedAndFilled) {
  SimCompany company;
  const std::string owner = qbtest::kUserNameOwner;
  auto ask = [&](const std::string& request) { return Answer(company.Ask(request)); };
  // Kept in a variable because the same query runs again after the assignment, to show what
  // changed.
  const std::string query = "<DataExtDefQueryRq requestID=\"389575\"><OwnerID>" + owner +
                            "</OwnerID></DataExtDefQueryRq>";
  Answer none = ask(query);
  // Status 1 means that the query was valid but matched nothing, so an engine can tell a missing
  // definition from a failure.
  EXPECT_EQ(none.Status(0), 1);
  EXPECT_EQ(none.Attribute(0, "requestID"), "389575");
  Answer added = ask("<DataExtDefAddRq requestID=\"389575\"><DataExtDefAdd><OwnerID>" + owner +
                     "</OwnerID><DataExtName>TovaloUserName</DataExtName><DataExtType>STR255TYPE"
                     "</DataExtType></DataExtDefAdd></DataExtDefAddRq>");
  // An assertion, since the later steps all build on this definition.
  ASSERT_EQ(added.Status(0), 0) << added.Attribute(0, "statusMessage");
  Answer again = ask("<DataExtDefAddRq><DataExtDefAdd><OwnerID>" + owner +
                     "</OwnerID><DataExtName>TovaloUserName</DataExtName><DataExtType>STR255TYPE"
                     "</DataExtType></DataExtDefAdd></DataExtDefAddRq>");
  // A second definition with the same owner and name is refused as a duplicate and does not
  // replace the first.
  EXPECT_EQ(again.Status(0), 3100);

  // The key serves as the TxnID below. The fixture must hold at least one invoice, as the first
  // element is read unchecked.
  std::string invoice = company.Control().List("Invoice")[0].key;
  // The text goes into the XML as it is, so callers must escape markup characters themselves.
  auto value = [&](const std::string& type, const std::string& txn, const std::string& text) {
    return ask("<DataExtAddRq requestID=\"389576\"><DataExtAdd><OwnerID>" + owner +
               "</OwnerID><DataExtName>TovaloUserName</DataExtName><TxnDataExtType>" + type +
               "</TxnDataExtType><TxnID>" + txn + "</TxnID><DataExtValue>" + text +
               "</DataExtValue></DataExtAdd></DataExtAddRq>");
  };
  // Not assigned to invoices yet.
  EXPECT_EQ(value("Invoice", invoice, "jan").Status(0), 3180);
  Answer assigned = ask("<DataExtDefModRq requestID=\"389575\"><DataExtDefMod><OwnerID>" + owner +
                        "</OwnerID><DataExtName>TovaloUserName</DataExtName><AssignToObject>"
                        "Invoice</AssignToObject></DataExtDefMod></DataExtDefModRq>");
  ASSERT_EQ(assigned.Status(0), 0) << assigned.Attribute(0, "statusMessage");
  Answer definition = ask(query);
  // Exactly one definition also proves that the refused duplicate added nothing.
  ASSERT_EQ(definition.Rets(0).size(), 1u);
  // The comparison covers the order of the children as well as their presence.
  EXPECT_EQ(qbtest::ChildNames(definition.Rets(0)[0]),
            (std::vector<std::string>{"OwnerID", "DataExtName", "DataExtType", "AssignToObject"}));
  EXPECT_EQ(At(definition.Rets(0)[0], "AssignToObject"), "Invoice");

  // Status 3120 stands for something referred to but not found, here the transaction and further
  // down the definition name. A value that breaks a rule gets 3180, such as 256 characters in a
  // STR255TYPE field.
  EXPECT_EQ(value("Invoice", "80000999-1", "jan").Status(0), 3120);
  EXPECT_EQ(value("Invoice", invoice, std::string(256, 'x')).Status(0), 3180);
  EXPECT_EQ(ask("<DataExtAddRq><DataExtAdd><OwnerID>" + owner +
                "</OwnerID><DataExtName>Missing</DataExtName><TxnDataExtType>Invoice"
                "</TxnDataExtType><TxnID>" +
                invoice + "</TxnID><DataExtValue>x</DataExtValue></DataExtAdd></DataExtAddRq>")
                .Status(0),
            3120);
  // Covers escaped markup and a two-byte UTF-8 letter in one value. It must come back as plain
  // text, with &amp; read as & and the letter's bytes unchanged.
  Answer stored = value("Invoice", invoice, "Jan &amp; J\xC3\xB6rg &lt;sales&gt;");
  ASSERT_EQ(stored.Status(0), 0) << stored.Attribute(0, "statusMessage");
  EXPECT_EQ(stored.Attribute(0, "requestID"), "389576");
  EXPECT_EQ(At(stored.Rets(0)[0], "DataExtValue"), "Jan & J\xC3\xB6rg <sales>");

  // The value comes with the invoice when its owner is asked for, and only then.
  Answer withOwner = ask("<InvoiceQueryRq><TxnID>" + invoice + "</TxnID><OwnerID>" + owner +
                         "</OwnerID></InvoiceQueryRq>");
  EXPECT_EQ(At(withOwner.Rets(0)[0], "DataExtRet/DataExtValue"), "Jan & J\xC3\xB6rg <sales>");
  EXPECT_EQ(At(withOwner.Rets(0)[0], "DataExtRet/OwnerID"), owner);
  Answer withoutOwner = ask("<InvoiceQueryRq><TxnID>" + invoice + "</TxnID></InvoiceQueryRq>");
  // The empty result stands for an absent DataExtRet, since the stored value is not empty.
  EXPECT_EQ(At(withoutOwner.Rets(0)[0], "DataExtRet/DataExtValue"), "");
  // The tool shows the invoice with every value it carries.
  EXPECT_NE(company.Control().Show(invoice).find(
                "<DataExtValue>Jan &amp; J\xC3\xB6rg &lt;sales&gt;</DataExtValue>"),
            std::string::npos)
      << company.Control().Show(invoice);
  // DataExt gives the unescaped value, while Show above prints it as XML with its escapes. A test
  // must compare against the form it asked for.
  std::string raw;
  ASSERT_TRUE(company.Control().DataExt(invoice, "TovaloUserName", &raw));
  EXPECT_EQ(raw, "Jan & J\xC3\xB6rg <sales>");
  // False covers both an extension name with no value on the invoice and a transaction that does
  // not exist.
  EXPECT_FALSE(company.Control().DataExt(invoice, "TovaloSignature", &raw));
  EXPECT_FALSE(company.Control().DataExt("80000999-1", "TovaloUserName", &raw));

  // The signature's definition takes 1024 characters.
  ask("<DataExtDefAddRq><DataExtDefAdd><OwnerID>" + std::string(qbtest::kSignatureOwner) +
      "</OwnerID><DataExtName>TovaloSignature</DataExtName><DataExtType>STR1024TYPE</DataExtType>"
      "<AssignToObject>Invoice</AssignToObject></DataExtDefAdd></DataExtDefAddRq>");
  // Builds a value of the given length and returns only the status, so both sides of the limit can
  // be tried: 1024 characters fit and 1025 do not.
  auto signature = [&](size_t length) {
    return ask("<DataExtAddRq><DataExtAdd><OwnerID>" + std::string(qbtest::kSignatureOwner) +
               "</OwnerID><DataExtName>TovaloSignature</DataExtName><TxnDataExtType>Invoice"
               "</TxnDataExtType><TxnID>" +
               invoice + "</TxnID><DataExtValue>" + std::string(length, 's') +
               "</DataExtValue></DataExtAdd></DataExtAddRq>")
        .Status(0);
  };
  EXPECT_EQ(signature(1024), 0);
  EXPECT_EQ(signature(1025), 3180);
}

// qbsim prints a stored value as the company holds it, the characters XML escapes included.
TEST(RequestTest, TheToolPrintsADataExtensionValueAsStored) {
  SimCompany company;
  const std::string owner = qbtest::kSignatureOwner;
  const std::string invoice = company.Control().List("Invoice")[0].key;
  // AssignToObject inside the add defines and assigns in one step, so no DataExtDefModRq is needed
  // before the value is stored.
  ASSERT_EQ(Answer(company.Ask("<DataExtDefAddRq><DataExtDefAdd><OwnerID>" + owner +
                               "</OwnerID><DataExtName>TovaloSignature</DataExtName><DataExtType>"
                               "STR1024TYPE</DataExtType><AssignToObject>Invoice</AssignToObject>"
                               "</DataExtDefAdd></DataExtDefAddRq>"))
                .Status(0),
            0);
  ASSERT_EQ(Answer(company.Ask("<DataExtAddRq><DataExtAdd><OwnerID>" + owner +
                               "</OwnerID><DataExtName>TovaloSignature</DataExtName>"
                               "<TxnDataExtType>Invoice</TxnDataExtType><TxnID>" +
                               invoice +
                               "</TxnID><DataExtValue>~v1 &lt;a&amp;b&gt; &quot;c&quot; 'd'"
                               "</DataExtValue></DataExtAdd></DataExtAddRq>"))
                .Status(0),
            0);
  // The tool is a separate process and a company can be held by only one at a time, so both the
  // company and its control must let go before it starts.
  company.Close();
  company.CloseControl();
  // The path is in single quotes because popen runs the command through a shell, which would
  // otherwise split it at spaces.
  std::FILE* tool = ::popen((std::string(QBSIM_PROGRAM) + " dataext '" + company.Path() + "' " +
                             invoice + " TovaloSignature")
                                .c_str(),
                            "r");
  ASSERT_NE(tool, nullptr);
  std::string printed;
  char buffer[256];
  // Reads until fread returns 0. The count is passed to append because the buffer has no
  // terminating null.
  for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, tool)) > 0;) {
    printed.append(buffer, read);
  }
  // pclose waits for the tool and returns its wait status, which is 0 only after a normal exit
  // with code 0.
  EXPECT_EQ(::pclose(tool), 0);
  EXPECT_EQ(printed, "~v1 <a&b> \"c\" 'd'\n");
}

}  // namespace
