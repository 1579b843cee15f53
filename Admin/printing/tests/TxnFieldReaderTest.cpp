// The field readers over the fixture database, once in the server schema and once in the user
// schema: each (reader, layout name) gives its printed text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Admin/printing/AP_TxnFieldReader.h"
#include "Admin/printing/tests/TxnPrintFixture.h"
#include "datamodel/Schemas.h"
#include "testing/TempFolder.h"

namespace {

// Gives the test ownership of what AP_NewTxnFieldReader returns. A unique_ptr calls its deleter
// only for a non-null pointer, so a null from the factory needs no special handling.
struct ReaderDeleter {
  void operator()(AP_TxnFieldReader* reader) const { delete reader; }
};
using Reader = std::unique_ptr<AP_TxnFieldReader, ReaderDeleter>;

// The bool parameter picks the schema, so each TEST_P here runs twice. GoogleTest builds a new
// fixture object for each run, which gives it its own temporary folder and a newly written
// database; nothing one test does to the data reaches another.
class TxnFieldReaderTest : public ::testing::TestWithParam<bool> {
 protected:
  // Runs once, ahead of the first test's SetUp, because SetUp already writes the database through
  // Schema().
  static void SetUpTestSuite() { BuildSchemas(); }
  TxnFieldReaderTest() : m_db(m_folder.File("Company.mrx").c_str()) {}
  // A fatal failure here makes GoogleTest skip the test body, so no test reads a half-written
  // database.
  void SetUp() override { ASSERT_TRUE(txnprint::WriteFixture(Schema(), m_db)); }

  const NX_Schema& Schema() const { return GetParam() ? SvrSchema : UsrSchema; }
  // Makes a reader for one transaction and loads it. It returns a value, so it can't use
  // ASSERT_TRUE, which needs a void function; a failed load is recorded with its description and
  // the caller carries on. The new reader is used without a null check, so pass only table ids the
  // factory accepts.
  Reader Loaded(int32_t tableId, int32_t recId) {
    Reader reader(AP_NewTxnFieldReader(tableId, recId, &Schema(), m_db));
    NX_Status status;
    EXPECT_TRUE(reader->Load(status)) << status.Description().c_str();
    return reader;
  }

  // Must stay declared before m_db: members are initialised in declaration order, and the
  // constructor builds m_db from this folder.
  tovalo::testing::TempFolder m_folder;
  NX_Path m_db;
};

struct Case {
  int32_t tableId;
  int32_t recId;
  const char* source;
  // Zero-based position among the transaction's lines, not the line number stored in the row,
  // which starts at 1.
  int32_t line;  // -1: a header field
  const char* text;
};

TEST_P(TxnFieldReaderTest, EachReaderPrintsItsFields) {
  using namespace txnprint;
  // Expected texts follow from the rows WriteFixture stores. The invoice's total is 100 + 10 + 2.5
  // = 112.50, while its Tax prints only the 10. The estimate's first price is 25 / 2 = 12.50.
  // Prices show at least two decimals but keep a third, as in 12.125. Invoice dates print with
  // spaces, those of the other types with hyphens.
  const Case cases[] = {
      // Money, rates and quantities as their fields show them.
      {8100, kInvoice, "Amount", 1, "12.30"},
      {8100, kInvoice, "Price", 0, "12.125"},
      {8100, kInvoice, "Price", 1, "3.50"},
      {8100, kInvoice, "Qty", 0, "3"},
      {8100, kInvoice, "Qty", 2, "2.5"},
      {8100, kInvoice, "Qty", 1, "1"},  // no quantity
      {8100, kInvoice, "Desc", 2, "Sprocket"},
      // The invoice's computed totals: with both taxes, and without any.
      {8100, kInvoice, "SubTotal", -1, "100.00"},
      {8100, kInvoice, "Total", -1, "112.50"},
      {8100, kInvoice, "Tax", -1, "10.00"},
      {8100, kPlainInvoice, "Total", -1, "100.00"},
      {8100, kInvoice, "AppliedAmount", -1, "12.30"},
      {8100, kInvoice, "BalRemaining", -1, "100.20"},
      // Lookups; a reference of 0 and one that points nowhere print nothing.
      {8100, kInvoice, "TERM", -1, "Net 30"},
      {8100, kInvoice, "Rep", -1, "JB"},
      {8100, kInvoice, "Via", -1, "Courier"},
      {8100, kInvoice, "Memo", -1, "Thank you"},
      {8100, kPlainInvoice, "TERM", -1, ""},
      {8100, kPlainInvoice, "Rep", -1, ""},
      {8100, kPlainInvoice, "Via", -1, ""},
      // Dates by type; a date never set prints nothing, one before 1970 prints as it is.
      {8100, kInvoice, "Date", -1, "05 Mar 2004"},
      {8100, kInvoice, "Ship", -1, "05 Mar 2004"},
      {8100, kPlainInvoice, "Ship", -1, ""},
      {8100, kEmptyInvoice, "Ship", -1, "20 Jul 1969"},
      {7700, kEstimate, "Date", -1, "05-Mar-2004"},
      {8500, kPurchaseOrder, "Date", -1, "05-Mar-2004"},
      {7300, kCreditMemo, "Date", -1, "05-Mar-2004"},
      // Addresses and the other header texts.
      {8100, kInvoice, "BillTo1", -1, "Bill Smith"},
      {8100, kInvoice, "BillTo4", -1, "Perth"},
      {8100, kInvoice, "ShipTo2", -1, "3 Dock Rd"},
      {8100, kInvoice, "Number", -1, "1001"},
      {8100, kInvoice, "PO", -1, "PO-77"},
      {8100, kInvoice, "FOB", -1, "Dock"},
      // The estimate's price is its amount per unit.
      {7700, kEstimate, "Price", 0, "12.50"},
      {7700, kEstimate, "Price", 1, ""},  // quantity 0
      {7700, kEstimate, "Price", 2, ""},  // no amount
      {7700, kEstimate, "ShipTo1", -1, ""},
      {7700, kEstimate, "Total", -1, "55.00"},
      {7700, kEstimate, "Memo", -1, "Thank you"},
      // The purchase order: no tax, no rep, its own message and number.
      {8500, kPurchaseOrder, "Tax", -1, "0"},
      {8500, kPurchaseOrder, "Rep", -1, ""},
      {8500, kPurchaseOrder, "Memo", -1, "Deliver by Friday"},
      {8500, kPurchaseOrder, "PO", -1, "77"},
      {8500, kPurchaseOrder, "BillTo1", -1, "Supplier Co"},
      {8500, kPurchaseOrder, "ShipTo1", -1, "Our Store"},
      {8500, kPurchaseOrder, "Price", 0, "10.00"},
      {7300, kCreditMemo, "ShipTo1", -1, "Returns Dock"},
      {7300, kCreditMemo, "Total", -1, "22.00"},
      {7300, kCreditMemo, "Rep", -1, "JB"},
      // The company lines, the same for every type; unknown names print nothing.
      {8100, kInvoice, "CompanyName", -1, "Acme Pty Ltd"},
      {7700, kEstimate, "CompanyAddr1", -1, "1 Harbour St"},
      {8500, kPurchaseOrder, "CompanyAddr4", -1, "Sydney"},
      {7300, kCreditMemo, "CompanyAddr7", -1, "Australia"},
      {8100, kInvoice, "Customer", -1, ""},
      {8100, kInvoice, "", -1, ""},
  };
  for (const Case& c : cases) {
    // A new reader for each case, so a line selected for one case can't influence the next.
    Reader reader = Loaded(c.tableId, c.recId);
    NX_Status status;
    if (c.line >= 0) {
      ASSERT_GT(reader->GetLineCount(status), c.line);
      reader->SelectLine(status, c.line);
    }
    NX_String text;
    reader->GetSource(text, status, c.source);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    // The loop shares one assertion, so the message names table, record and field. Being an
    // EXPECT, it lets the remaining cases run.
    EXPECT_STREQ(text.c_str(), c.text) << c.tableId << "/" << c.recId << " " << c.source;
  }
}

// The fixture's line table also holds a line of the plain invoice, so a count of 3 shows that
// lines are picked by their transaction.
TEST_P(TxnFieldReaderTest, LinesAreTheTransactionsOwnInLineOrder) {
  Reader invoice = Loaded(8100, txnprint::kInvoice);
  NX_Status status;
  ASSERT_EQ(invoice->GetLineCount(status), 3);
  std::vector<std::string> descriptions;
  for (int32_t i = 0; i < 3; ++i) {
    invoice->SelectLine(status, i);
    NX_String text;
    // Copied into a std::string at once, since text ends with each pass of the loop.
    descriptions.push_back(invoice->GetDesc(text, status).c_str());
  }
  EXPECT_EQ(descriptions, (std::vector<std::string>{"Widget", "Blue gadget set", "Sprocket"}));
  EXPECT_EQ(Loaded(8100, txnprint::kPlainInvoice)->GetLineCount(status), 1);
  EXPECT_EQ(Loaded(8100, txnprint::kEmptyInvoice)->GetLineCount(status), 0);
  EXPECT_EQ(invoice->GetTableId(), 8100);
  EXPECT_TRUE(invoice->IsTaxable());
  Reader order = Loaded(8500, txnprint::kPurchaseOrder);
  EXPECT_EQ(order->GetTableId(), 8500);
  EXPECT_FALSE(order->IsTaxable());
  // Starts non-empty, so an empty result has to come from the call.
  NX_String blank("x");
  EXPECT_STREQ(order->GetBlank(blank, status).c_str(), "");
}

// Two refusals at different points: a known table with no such record fails in Load, with the
// record and table named in the status, while an unknown table id already gets null from the
// factory.
TEST_P(TxnFieldReaderTest, AMissingTransactionIsRefused) {
  Reader reader(AP_NewTxnFieldReader(7700, 4242, &Schema(), m_db));
  NX_Status status;
  EXPECT_FALSE(reader->Load(status));
  EXPECT_STREQ(status.Description().c_str(), "Transaction 4242 not found in table 'Estimate'.");
  EXPECT_EQ(AP_NewTxnFieldReader(100, 1, &Schema(), m_db), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Schemas, TxnFieldReaderTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Becomes the suffix of the test name, as in
                           // EachReaderPrintsItsFields/Server. GoogleTest needs these suffixes to
                           // be unique and free of spaces.
                           return info.param ? "Server" : "User";
                         });

// Stands outside the parameterised suite, so it must build the schemas and write its own database,
// passing false to leave out the company row.
TEST(TxnFieldReaderCompanyTest, ADatabaseWithoutItsCompanyRowPrintsEmptyCompanyLines) {
  BuildSchemas();
  tovalo::testing::TempFolder folder;
  const NX_Path db(folder.File("User.mrx").c_str());
  ASSERT_TRUE(txnprint::WriteFixture(UsrSchema, db, false));
  AP_InvoiceFieldReader reader(txnprint::kInvoice, &UsrSchema, db);
  NX_Status status;
  ASSERT_TRUE(reader.Load(status));
  NX_String text("x");
  EXPECT_STREQ(reader.GetCompanyName(text, status).c_str(), "");
  EXPECT_STREQ(reader.GetCompanyAddr1(text, status).c_str(), "");
  // The rest of the invoice must still load and print without the company row.
  EXPECT_STREQ(reader.GetNumber(text, status).c_str(), "1001");
  EXPECT_TRUE(status.IsGood());
}

}  // namespace
