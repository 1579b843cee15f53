// The parse of QuickBooks answers into server records: lines below their header, the values an
// answer gives by its shape, data extensions, status codes, wrong nesting, and hostile answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "NX_Common_V1/NX_MessageText.h"
#include "datamodel/Schemas.h"
#include "sync/QbQuery.h"
#include "sync/tests/desktop/QbTesting.h"

namespace {

using synctest::AnswerText;
using synctest::RsText;

// Walks QuickBooks answers into record buckets, one per server table, and checks the stored values
// by table number, record index and field name. A test builds its answer with RsText and
// AnswerText, passes it to Walk, then reads m_result through Count and Value. The expectations
// cover fields copied from elements and fields worked out from the shape of a record, such as line
// numbers and rate-or-percent flags. Failing answers are checked by the status text and by what
// remains in the buckets. The last test leaves the walk aside and converts single texts with
// QbAnswerValue.
class QbParseTest : public synctest::QbTest {
 protected:
  // Walks an answer text; the status tells.
  NX_Status Walk(const std::string& answer) {
    NX_Status status;
    Document document;
    // This is EXPECT and not ASSERT because the fatal form returns without a value, which a
    // function returning NX_Status cannot do.
    EXPECT_TRUE(document.Parse(answer.c_str())) << answer;
    // Starting empty makes the counts and indices after a walk refer to this answer alone, also
    // when a test walks several answers.
    m_result.Clear();
    m_result.WalkResponse(status, *document.Root());
    return status;
  }

  // A table without a bucket counts as 0 records, so a test can ask about a table the answer never
  // touched.
  int32_t Count(int32_t tableId) const {
    QbTableBucket* bucket = m_result.FindBucket(tableId);
    return bucket ? static_cast<int32_t>(bucket->records.size()) : 0;
  }

  // The text of a field of the n-th record of a table; "(absent)" when the record has no value.
  std::string Value(int32_t tableId, size_t n, const char* field) const {
    // "(no record)" is kept apart from "(absent)", so an expectation of a missing value cannot
    // pass because the record itself is missing. A field name the table does not define gives
    // "(absent)" too.
    QbTableBucket* bucket = m_result.FindBucket(tableId);
    if (bucket == nullptr || n >= bucket->records.size()) return "(no record)";
    NX_SchemaField* definition = bucket->table->FindFieldByName(field);
    NX_FieldValue* value = definition ? bucket->records[n]->FieldByDef(definition, false) : nullptr;
    return value ? value->Text().c_str() : "(absent)";
  }

  // Holds the result of the latest Walk only. Count and Value read from it, so they come after the
  // walk they are about.
  QbQueryResult m_result;
};

// A data extension whose value A1B2 is expected in the Signature field of the record around it,
// where that table has one.
const std::string kSignature = std::string("<DataExtRet><OwnerID>") + kQbSignatureOwner +
                               "</OwnerID><DataExtName>TovaloSignature</DataExtName><DataExtType>"
                               "STR1024TYPE</DataExtType><DataExtValue>A1B2</DataExtValue>"
                               "</DataExtRet>";
// The value is escaped in the answer and expected back as "Anna & Co", so it also shows that
// entities are decoded.
const std::string kUserName = std::string("<DataExtRet><OwnerID>") + kQbUserNameOwner +
                              "</OwnerID><DataExtName>TovaloUserName</DataExtName><DataExtType>"
                              "STR255TYPE</DataExtType><DataExtValue>Anna &amp; Co</DataExtValue>"
                              "</DataExtRet>";

// Lines and groups share one running number below their invoice, and every line record carries the
// TxnID and EditSequence of the header.
TEST_F(QbParseTest, InvoiceLinesAndALineGroupAreNumberedBelowTheirHeader) {
  // The two data extensions stand after all the lines, so the values must still reach the header
  // record once line records have been made.
  const std::string invoice =
      "<InvoiceRet><TxnID>1A-7</TxnID><EditSequence>77</EditSequence>"
      "<CustomerRef><ListID>80000001-1</ListID><FullName>Acme:Site B:Phase C</FullName>"
      "</CustomerRef><TxnDate>2026-03-02</TxnDate><RefNumber>INV-1</RefNumber>"
      "<InvoiceLineRet><TxnLineID>L1</TxnLineID><Rate>10.00</Rate></InvoiceLineRet>"
      "<InvoiceLineGroupRet><TxnLineID>G</TxnLineID><ItemGroupRef><ListID>GR-1</ListID>"
      "</ItemGroupRef><InvoiceLineRet><TxnLineID>L2</TxnLineID><RatePercent>5.0</RatePercent>"
      "</InvoiceLineRet><InvoiceLineRet><TxnLineID>L3</TxnLineID><Rate>3.00</Rate>"
      "</InvoiceLineRet></InvoiceLineGroupRet>"
      "<InvoiceLineRet><TxnLineID>L4</TxnLineID><RatePercent>2.0</RatePercent></InvoiceLineRet>" +
      kSignature + kUserName + "</InvoiceRet>";
  // Fatal on failure, because the checks below would only repeat a failed walk. The third argument
  // of RsText is the status code, here 0.
  ASSERT_TRUE(Walk(AnswerText(RsText("InvoiceQueryRs", "503", 0, invoice))).IsGood());

  ASSERT_EQ(Count(8100), 1);
  // 8100 holds the invoice and 8300 its lines. Of the path "Acme:Site B:Phase C" the first part is
  // the customer and the last the job; the part between is in neither field.
  EXPECT_EQ(Value(8100, 0, "CustomerName"), "Acme");
  EXPECT_EQ(Value(8100, 0, "JobName"), "Phase C");
  EXPECT_EQ(Value(8100, 0, "CustomerRef_ListId"), "80000001-1");
  EXPECT_EQ(Value(8100, 0, "Signature"), "A1B2");
  EXPECT_EQ(Value(8100, 0, "UserName"), "Anna & Co");

  // Records in the order met: L1, the group, L2, L3, L4. The last line of the group is numbered
  // again when the group ends.
  const struct {
    // RateOrPercent tells which element the line had: 0 for Rate, 1 for RatePercent, absent for
    // the group, which has neither. The numbers skip 4: L3 has 4 at first, gets 5 when the group
    // ends, and L4 goes on with 6.
    const char* txnLineId;
    const char* lineNo;
    const char* rateOrPercent;
  } lines[] = {{"L1", "1", "0"},
               {"G", "2", "(absent)"},
               {"L2", "3", "1"},
               {"L3", "5", "0"},
               {"L4", "6", "1"}};
  ASSERT_EQ(Count(8300), 5);
  for (size_t i = 0; i < std::size(lines); ++i) {
    SCOPED_TRACE(lines[i].txnLineId);
    EXPECT_EQ(Value(8300, i, "TxnLineID"), lines[i].txnLineId);
    EXPECT_EQ(Value(8300, i, "LineNo"), lines[i].lineNo);
    EXPECT_EQ(Value(8300, i, "RateOrPercent"), lines[i].rateOrPercent);
    EXPECT_EQ(Value(8300, i, "HeaderRef_ListId"), "1A-7");
    EXPECT_EQ(Value(8300, i, "EditSequence"), "77");
  }
  // The group keeps its own record at index 1, ahead of its lines, with a reference to the group
  // item.
  EXPECT_EQ(Value(8300, 1, "ItemGroupRef_ListId"), "GR-1");
}

// The customer is the text before the first colon, the job the text after the last. Without a
// colon there is no job, and an empty name sets neither field, so they stay absent and do not
// become empty texts.
TEST_F(QbParseTest, CustomerNamesOfTransactions) {
  const struct {
    const char* fullName;
    const char* customer;
    const char* job;
  } cases[] = {{"Acme:Site B:Phase C", "Acme", "Phase C"},
               {"Acme:Site B", "Acme", "Site B"},
               {"Acme", "Acme", "(absent)"},
               {"", "(absent)", "(absent)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fullName);
    const std::string memo = std::string("<CreditMemoRet><TxnID>T</TxnID><CustomerRef><FullName>") +
                             c.fullName + "</FullName></CustomerRef></CreditMemoRet>";
    ASSERT_TRUE(Walk(AnswerText(RsText("CreditMemoQueryRs", "501", 0, memo))).IsGood());
    EXPECT_EQ(Value(7300, 0, "CustomerName"), c.customer);
    EXPECT_EQ(Value(7300, 0, "JobName"), c.job);
  }
}

// Several fields have no element of their own and follow from which elements a record has. Of two
// TaxCodeRef elements the first is the purchase code and the second the sales code; a single one
// is the sales code, as N2 shows. SalesOrPurchase stores 0 in SalesOrAndPurchase, SalesAndPurchase
// stores 1.
TEST_F(QbParseTest, ItemsKeepWhatTheirShapeSays) {
  const std::string items = RsText(
      "ItemNonInventoryQueryRs", "410", 0,
      "<ItemNonInventoryRet><ListID>N1</ListID><Name>Both codes</Name>"
      "<TaxCodeRef><ListID>TP</ListID></TaxCodeRef><TaxCodeRef><ListID>TS</ListID></TaxCodeRef>"
      "<SalesOrPurchase><Desc>Kit</Desc><Price>1.50</Price><AccountRef><ListID>ACC</ListID>"
      "</AccountRef></SalesOrPurchase></ItemNonInventoryRet>"
      "<ItemNonInventoryRet><ListID>N2</ListID><Name>One code</Name>"
      "<TaxCodeRef><ListID>TS</ListID></TaxCodeRef>"
      "<SalesOrPurchase><PricePercent>10.0</PricePercent></SalesOrPurchase>"
      "</ItemNonInventoryRet>"
      "<ItemNonInventoryRet><ListID>N3</ListID><Name>Bought and sold</Name>"
      "<SalesAndPurchase><SalesPrice>5.00</SalesPrice><IncomeAccountRef><ListID>INC</ListID>"
      "</IncomeAccountRef><PurchaseCost>2.00</PurchaseCost><PrefVendorRef><ListID>V1</ListID>"
      "</PrefVendorRef></SalesAndPurchase></ItemNonInventoryRet>");
  // An assembly's codes come as an item's do.
  const std::string assemblies = RsText(
      "ItemInventoryAssemblyQueryRs", "412", 0,
      "<ItemInventoryAssemblyRet><ListID>A1</ListID><TaxCodeRef><ListID>TP</ListID></TaxCodeRef>"
      "<TaxCodeRef><ListID>TS</ListID></TaxCodeRef></ItemInventoryAssemblyRet>");
  // DiscountRatePercent sets the flag to 1 and DiscountRate sets it to 0, the same convention as
  // for lines.
  const std::string discounts = RsText(
      "ItemDiscountQueryRs", "404", 0,
      "<ItemDiscountRet><ListID>D1</ListID><DiscountRatePercent>5.0</DiscountRatePercent>"
      "</ItemDiscountRet><ItemDiscountRet><ListID>D2</ListID><DiscountRate>4.00</DiscountRate>"
      "</ItemDiscountRet>");
  // The markup flag belongs to the estimate line, so both lines of this one estimate are checked,
  // one of each kind.
  const std::string estimate = RsText(
      "EstimateQueryRs", "502", 0,
      "<EstimateRet><TxnID>E</TxnID><EstimateLineRet><MarkupRatePercent>20.0</MarkupRatePercent>"
      "</EstimateLineRet><EstimateLineRet><MarkupRate>3.00</MarkupRate></EstimateLineRet>"
      "</EstimateRet>");
  // Here the customer stands in the line and not in the header, so the name is split into the line
  // record, table 8700.
  const std::string order = RsText(
      "PurchaseOrderQueryRs", "504", 0,
      "<PurchaseOrderRet><TxnID>P</TxnID><PurchaseOrderLineRet><RatePercent>7.0</RatePercent>"
      "<CustomerRef><ListID>C1</ListID><FullName>Acme:Job</FullName></CustomerRef>"
      "</PurchaseOrderLineRet></PurchaseOrderRet>");
  // All five responses go through one walk, so their records must end up in separate buckets
  // without disturbing one another.
  ASSERT_TRUE(Walk(AnswerText(items + assemblies + discounts + estimate + order)).IsGood());

  // The index n counts records of one table in answer order, so for 3500 the rows 0, 1 and 2 are
  // N1, N2 and N3. N3 has neither Price nor PricePercent, which leaves PriceOrPercent absent, not
  // 0. The percentage "10.0" reads back as "10".
  const struct {
    int32_t table;
    size_t n;
    const char* field;
    const char* value;
  } cases[] = {
      {3500, 0, "PurchaseTaxCodeRef_ListId", "TP"},
      {3500, 0, "SalesTaxCodeRef_ListId", "TS"},
      {3500, 0, "PriceOrPercent", "0"},
      {3500, 0, "SalesOrAndPurchase", "0"},
      {3500, 0, "Desc", "Kit"},
      {3500, 0, "AccountRef_ListId", "ACC"},
      {3500, 1, "PurchaseTaxCodeRef_ListId", "(absent)"},
      {3500, 1, "SalesTaxCodeRef_ListId", "TS"},
      {3500, 1, "PriceOrPercent", "1"},
      {3500, 1, "PricePercent", "10"},
      {3500, 2, "SalesOrAndPurchase", "1"},
      {3500, 2, "PriceOrPercent", "(absent)"},
      {3500, 2, "IncomeAccountRef_ListId", "INC"},
      {3500, 2, "PrefVendorRef_ListId", "V1"},
      {3000, 0, "PurchaseTaxCodeRef_ListId", "TP"},
      {3000, 0, "SalesTaxCodeRef_ListId", "TS"},
      {5100, 0, "DiscountRateOrPercent", "1"},
      {5100, 1, "DiscountRateOrPercent", "0"},
      {7900, 0, "MarkupRateOrPercent", "1"},
      {7900, 1, "MarkupRateOrPercent", "0"},
      {8700, 0, "RateOrPercent", "1"},
      {8700, 0, "CustomerName", "Acme"},
      {8700, 0, "JobName", "Job"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Value(c.table, c.n, c.field), c.value) << c.table << " #" << c.n << " " << c.field;
  }
}

// An unknown account type is stored as OtherAsset with its two lines; a job status is one of
// its own six names (an account type is none), and any other text is a value the field cannot
// hold.
TEST_F(QbParseTest, AccountTypesAndJobStatesAreStoredAsCodes) {
  // Both kinds of name are walked in one answer, a known and an unknown account type and a valid
  // job status, so the good status below covers the fallback as well.
  const std::string answer = AnswerText(
      RsText("AccountQueryRs", "301", 0,
             "<AccountRet><ListID>A1</ListID><AccountType>CostOfGoodsSold</AccountType>"
             "</AccountRet><AccountRet><ListID>A2</ListID><AccountType>Mystery</AccountType>"
             "</AccountRet>") +
      RsText("CustomerQueryRs", "312", 0,
             "<CustomerRet><ListID>C1</ListID><JobStatus>Closed</JobStatus></CustomerRet>"));
  ASSERT_TRUE(Walk(answer).IsGood());
  // The names are stored as numbers: CostOfGoodsSold is 4, the unknown Mystery becomes 11 for
  // OtherAsset, and the job status Closed is 5.
  EXPECT_EQ(Value(1100, 0, "AccountType"), "4");
  EXPECT_EQ(Value(1100, 1, "AccountType"), "11");
  EXPECT_EQ(Value(1900, 0, "JobStatus"), "5");
  EXPECT_TRUE(Logged("*** Unknown AccountType 'Mystery' ***"));
  EXPECT_TRUE(Logged("*** Proceeding to set to 'OtherAsset' ***"));

  // "Bank" is an account type, so it fails here only if job states are looked up among their own
  // names. Unlike an unknown account type, an unknown job status has no fallback and fails the
  // walk.
  for (const char* status : {"Abandoned", "Bank"}) {
    const NX_Status walked = Walk(AnswerText(
        RsText("CustomerQueryRs", "312", 0,
               std::string("<CustomerRet><ListID>C2</ListID><Name>Acme</Name><JobStatus>") +
                   status + "</JobStatus></CustomerRet>")));
    // The message names the record by its Name, which is why this customer has one.
    EXPECT_EQ(std::string(walked.Description().c_str()),
              std::string("*** <Customer> 'Acme' element <JobStatus> holds '") + status +
                  "', which the field cannot hold; the record cannot be read ***");
    // The record that could not be read is not left behind half filled.
    EXPECT_EQ(Count(1900), 0);
  }
  // The account type fallback must not have been tried for a job status.
  EXPECT_FALSE(Logged("*** Unknown AccountType 'Abandoned' ***"));
}

// Each ItemSalesTaxRef directly below the group becomes a line record in 4500, although no line
// element surrounds it. The lines are numbered from 1 and keep the ListID of the group in
// HeaderRef_ListId.
TEST_F(QbParseTest, SalesTaxGroupLinesKeepTheGroupsKey) {
  ASSERT_TRUE(Walk(AnswerText(RsText(
                       "ItemSalesTaxGroupQueryRs", "402", 0,
                       "<ItemSalesTaxGroupRet><ListID>GRP</ListID><EditSequence>9</EditSequence>"
                       "<ItemSalesTaxRef><ListID>T1</ListID><FullName>GST</FullName>"
                       "</ItemSalesTaxRef><ItemSalesTaxRef><ListID>T2</ListID></ItemSalesTaxRef>"
                       "</ItemSalesTaxGroupRet>")))
                  .IsGood());
  ASSERT_EQ(Count(4500), 2);
  EXPECT_EQ(Value(4500, 0, "ItemSalesTaxRef_ListId"), "T1");
  EXPECT_EQ(Value(4500, 1, "ItemSalesTaxRef_ListId"), "T2");
  EXPECT_EQ(Value(4500, 1, "HeaderRef_ListId"), "GRP");
  EXPECT_EQ(Value(4500, 1, "LineNo"), "2");
}

TEST_F(QbParseTest, DataExtensionsGoWhereTheTableHasTheirField) {
  // A third extension that no expectation reads. It must neither fail the walk nor disturb the two
  // values next to it.
  const std::string stranger =
      "<DataExtRet><OwnerID>{00000000-0000-0000-0000-000000000000}"
      "</OwnerID><DataExtValue>x</DataExtValue></DataExtRet>";
  ASSERT_TRUE(Walk(AnswerText(RsText("EstimateQueryRs", "502", 0,
                                     "<EstimateRet><TxnID>E</TxnID>" + kSignature + kUserName +
                                         stranger + "</EstimateRet>") +
                              RsText("CreditMemoQueryRs", "501", 0,
                                     "<CreditMemoRet><TxnID>C</TxnID>" + kSignature + kUserName +
                                         "</CreditMemoRet>")))
                  .IsGood());
  // The same two extensions are in both answers, so the difference between the estimate and the
  // credit memo comes from their tables alone.
  EXPECT_EQ(Value(7700, 0, "Signature"), "A1B2");
  EXPECT_EQ(Value(7700, 0, "UserName"), "Anna & Co");
  // A credit memo keeps no signature.
  EXPECT_EQ(Value(7300, 0, "UserName"), "Anna & Co");
  EXPECT_EQ(Value(7300, 0, "Signature"), "(absent)");
}

// The status code of a response is checked before its records count: 1 passes with nothing stored,
// 3100 fails the walk with the message of the response.
TEST_F(QbParseTest, StatusesOfQueryAnswers) {
  // Nothing found: no records, no failure.
  EXPECT_TRUE(Walk(AnswerText(RsText("VendorQueryRs", "313", 1, "", "No match"))).IsGood());
  // No bucket is created at all, not even an empty one, when nothing was found.
  EXPECT_EQ(m_result.FindBucket(6900), nullptr);

  // The good response comes first on purpose: the failure of the second must not take back the
  // class record already stored.
  NX_Status refused =
      Walk(AnswerText(RsText("ClassQueryRs", "302", 0, "<ClassRet><ListID>K</ListID></ClassRet>") +
                      RsText("VendorQueryRs", "313", 3100, "", "Busy list")));
  EXPECT_STREQ(refused.Description().c_str(),
               "QuickBooks query returned statusCode(3100) with statusMsg 'Busy list'.");
  EXPECT_EQ(Count(1300), 1);  // what was parsed before stays

  // The name of the response decides which record element may follow: below CustomerQueryRs a
  // VendorRet is refused, although vendors are read elsewhere.
  NX_Status wrong = Walk(
      AnswerText(RsText("CustomerQueryRs", "312", 0, "<VendorRet><ListID>V</ListID></VendorRet>")));
  EXPECT_STREQ(wrong.MessageId().c_str(), "ERR_XML_BAD_TAG");
  NX_String expected;
  // The expected text is built from the same message table, so a new wording does not break the
  // test. The search below then makes sure that both tag names really were put in, which the
  // comparison alone would not show.
  MessageTextFormat(expected, "ERR_XML_BAD_TAG", {{"expect", "CustomerRet"}, {"got", "VendorRet"}});
  EXPECT_STREQ(wrong.Description().c_str(), expected.c_str());
  EXPECT_NE(std::string(wrong.Description().c_str()).find("'CustomerRet'; got 'VendorRet'"),
            std::string::npos);
}

// Answers are untrusted input: element names that match engine fields, extreme nesting and
// misplaced records must each end in ignored values or a plain failure.
TEST_F(QbParseTest, HostileAnswersNeitherCrashNorReachTheEnginesFields) {
  // The engine's own fields are never taken from an answer.
  ASSERT_TRUE(
      Walk(AnswerText(RsText("CustomerQueryRs", "312", 0,
                             "<CustomerRet><ListID>C</ListID><RecId>5</RecId><SyncFlags>16"
                             "</SyncFlags><TermsRef_RecId>9</TermsRef_RecId></CustomerRet>")))
          .IsGood());
  // The record itself is kept and the walk stays good; only the three elements are passed over, so
  // an answer cannot set a record number or sync flags.
  EXPECT_EQ(Value(1900, 0, "RecId"), "(absent)");
  EXPECT_EQ(Value(1900, 0, "SyncFlags"), "(absent)");
  EXPECT_EQ(Value(1900, 0, "TermsRef_RecId"), "(absent)");

  // Lines nested in lines are refused beyond a few levels.
  std::string nested;
  // Fifty levels lie beyond the limit for lines in lines. The walk has to stop with a status, not
  // go on creating records level by level.
  for (int i = 0; i < 50; ++i) nested += "<InvoiceLineRet>";
  for (int i = 0; i < 50; ++i) nested += "</InvoiceLineRet>";
  NX_Status deep = Walk(AnswerText(RsText(
      "InvoiceQueryRs", "503", 0, "<InvoiceRet><TxnID>T</TxnID>" + nested + "</InvoiceRet>")));
  EXPECT_STREQ(deep.Description().c_str(),
               "*** The QuickBooks answer nests <InvoiceLineItem> records too deeply ***");

  // Deeply nested unknown elements are walked without recursion.
  std::string unknown;
  // A walk that called itself for each of the 200000 levels would run out of stack. The class
  // record at the innermost level shows that the walk gets to the bottom and does not give up on
  // the way.
  for (int i = 0; i < 200000; ++i) unknown += "<X>";
  unknown +=
      "<ClassQueryRs statusCode=\"0\"><ClassRet><ListID>K</ListID></ClassRet></ClassQueryRs>";
  for (int i = 0; i < 200000; ++i) unknown += "</X>";
  EXPECT_TRUE(Walk(AnswerText(unknown)).IsGood());
  // Exactly one record, so the depth neither hides the innermost response nor makes it count
  // twice.
  EXPECT_EQ(Count(1300), 1);

  // A record element that stands where no table expects it fails on its missing status.
  EXPECT_STREQ(
      Walk(AnswerText("<InvoiceLineRet><Desc>x</Desc></InvoiceLineRet>")).Description().c_str(),
      "*** Failed to find 'statusCode' attribute in QuickBooks response ***");
}

}  // namespace

namespace {

// Values in answers: the forms QuickBooks publishes are read, every coerced form is refused.
TEST_F(QbParseTest, AnswerValuesAreReadOnlyInTheirPublishedForm) {
  // The field definitions come from the real server schema, so type, range and decimal places are
  // those of the stored records.
  NX_SchemaTable* customer = SvrSchema.FindTableById(1900);
  NX_SchemaTable* invoice = SvrSchema.FindTableById(8100);
  ASSERT_TRUE(customer && invoice);
  // The expected seconds of the ordinary date come from NX_Date itself, while the rows at the
  // edges of the range spell out their numbers.
  NX_Date march14;
  ASSERT_TRUE(march14.ParseDate("2026-03-14"));
  // The limits follow from 32 bits. For dates, 24855 days times 86400 is 2147472000 and fits; one
  // more day makes 2147558400, above 2147483647. A balance is rounded to two places before its
  // range is checked, so 2147483647.999 becomes 2147483648.00 and is refused, while 2147483647.99
  // passes. Empty text is accepted for amounts and dates, but refused for flags and integers.
  const struct {
    NX_SchemaTable* table;
    const char* field;
    const char* text;
    // Expected result of QbAnswerValue. When it is false, number is not compared.
    bool read;
    double number;  // the value read: decimals, integers, dates' seconds, booleans 1 or 0
  } cases[] = {
      {customer, "Balance", "1250.00", true, 1250.0},
      {customer, "Balance", "-3.5", true, -3.5},
      {customer, "Balance", "+7", true, 7.0},
      {customer, "Balance", ".25", true, 0.25},
      {customer, "Balance", "1,250.00", false, 0},
      {customer, "Balance", "12abc", false, 0},
      {customer, "Balance", "1e5", false, 0},
      {customer, "Balance", "2147483648.00", false, 0},
      {customer, "Balance", "2147483647.999", false, 0},  // rounds beyond the range
      {customer, "Balance", "-2147483647.999", false, 0},
      {customer, "Balance", "2147483647.99", true, 2147483647.99},
      {customer, "Balance", "", true, 0},  // no amount
      {customer, "Balance", " 12", false, 0},
      {customer, "Balance", "-", false, 0},
      {customer, "Sublevel", "2", true, 2},
      {customer, "Sublevel", "2.0", false, 0},
      {customer, "Sublevel", "4294967296", false, 0},
      {customer, "IsActive", "true", true, 1},
      {customer, "IsActive", "false", true, 0},
      {customer, "IsActive", "0", true, 0},
      {customer, "IsActive", "yes", false, 0},
      {customer, "IsActive", "", false, 0},  // a flag has no empty form
      {customer, "Sublevel", "", false, 0},
      {invoice, "TxnDate", "2026-03-14", true, static_cast<double>(march14.Seconds())},
      {invoice, "TxnDate", "2026-02-30", false, 0},
      {invoice, "TxnDate", "14/03/2026", false, 0},
      {invoice, "TxnDate", "2026-3-14", false, 0},
      {invoice, "TxnDate", "12026-03-14", false, 0},
      // The 32-bit seconds hold the days from 1901-12-14 to 2038-01-19; those before 1970 are
      // negative; 1970-01-01 is 0, no date, as is the empty text.
      {invoice, "TxnDate", "1969-07-20", true, -14256000},
      {invoice, "TxnDate", "1901-12-14", true, -2147472000},
      {invoice, "TxnDate", "1901-12-13", false, 0},
      {invoice, "TxnDate", "2038-01-19", true, 2147472000},
      {invoice, "TxnDate", "2038-01-20", false, 0},
      {invoice, "TxnDate", "1970-01-01", true, 0},
      {invoice, "TxnDate", "", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " '" + c.text + "'");
    const NX_SchemaField* field = c.table->FindFieldByName(c.field);
    ASSERT_NE(field, nullptr);
    // NewValue hands over a new object, and the unique_ptr frees it at the end of the row, also
    // when the row is left early by the continue below.
    std::unique_ptr<NX_FieldValue> value(NX_Record::NewValue(field));
    EXPECT_EQ(QbAnswerValue(*value, *field, c.text), c.read);
    // What a refused text leaves in the value is not checked, so callers should not count on it.
    if (!c.read) continue;
    // The getter has to suit the field type. Dates and integers share the default branch because
    // both are read as 32-bit integers, dates as their seconds.
    switch (field->GetType()) {
      case NX_FT_DECIMAL:
        EXPECT_DOUBLE_EQ(value->GetDouble(), c.number);
        break;
      case NX_FT_BOOL:
        EXPECT_EQ(value->GetBool() ? 1.0 : 0.0, c.number);
        break;
      default:
        EXPECT_EQ(static_cast<double>(value->GetI32()), c.number);
    }
  }

  // A decimal with more places than its field is rounded, and says so.
  const NX_SchemaField* balance = customer->FindFieldByName("Balance");
  // Only digits that are really lost count as rounding: 12.345 loses its 5, but 12.340 has merely
  // a zero too many and reports false.
  for (const auto& [text, rounded] : {std::pair{"12.345", true}, std::pair{"12.340", false},
                                      std::pair{"12", false}, std::pair{"-0.005", true}}) {
    std::unique_ptr<NX_FieldValue> value(NX_Record::NewValue(balance));
    // Starts as the opposite of what is expected, so the check passes only if QbAnswerValue writes
    // the flag in both cases, also when nothing was rounded.
    bool wasRounded = !rounded;
    EXPECT_TRUE(QbAnswerValue(*value, *balance, text, &wasRounded)) << text;
    EXPECT_EQ(wasRounded, rounded) << text;
  }
}

}  // namespace
