// The queries against the simulated company: the full query of the fixture company of each
// edition that takes the Canadian, Australian or United Kingdom header parses into exactly its
// objects; transactions dated after 2030 come back; the query of one inventory item.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "datamodel/Schemas.h"
#include "datamodel/SyncFields.h"
#include "platform/qb/tests/QbTestSupport.h"
#include "sync/QbQuery.h"
#include "sync/tests/desktop/QbTesting.h"
#include "testing/TimeZone.h"

namespace {

using tovalo::testing::LocalSeconds;

// Line tables and the elements of the stored aggregates that become their records.
const struct {
  const char* kind;
  int32_t lineTable;
  // Each element includes its closing bracket, so a longer tag name that starts the same way is
  // not counted. Both the line and the group element are listed because each of them becomes a
  // record.
  std::vector<std::string> elements;
} kLines[] = {
    {"Invoice", 8300, {"<InvoiceLineRet>", "<InvoiceLineGroupRet>"}},
    {"Estimate", 7900, {"<EstimateLineRet>", "<EstimateLineGroupRet>"}},
    {"CreditMemo", 7500, {"<CreditMemoLineRet>", "<CreditMemoLineGroupRet>"}},
    {"PurchaseOrder", 8700, {"<PurchaseOrderLineRet>", "<PurchaseOrderLineGroupRet>"}},
    {"ItemGroup", 3300, {"<ItemGroupLine>"}},
};

// Counts at any depth of the text, so lines nested inside a group are counted along with the group
// itself. The search resumes one character after each match.
size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

class QbSimQueryTest : public synctest::QbTest {
 protected:
  // The zero date as a start keeps the fixture's older transactions in the query, so the counts
  // can be compared with the company's whole lists.
  NX_Date Start() const { return NX_Date(0); }

  // The invoice start alone can be chosen, the other kinds keep the zero date. The function
  // returns void because it uses ASSERT, and a failed ASSERT leaves this helper while the calling
  // test continues.
  void RunFullQuery(qbtest::SimCompany& company, QbQueryResult& result,
                    const NX_Date& invoiceFrom = NX_Date(0)) {
    NX_Status status;
    result.RunFullQuery(status, company.Path().c_str(), Start(), Start(), invoiceFrom, Start());
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  }

  // The text of a field of the record of a table with that key.
  static std::string Value(const QbQueryResult& result, int32_t tableId, const std::string& key,
                           const char* field) {
    // Problems come back as texts in parentheses instead of stopping the test, so a failed
    // comparison shows whether the table, the record or the value was missing.
    QbTableBucket* bucket = result.FindBucket(tableId);
    if (bucket == nullptr) return "(no table)";
    NX_SchemaField* keyField = QbKeyField(*bucket->table);
    // A field name the table does not know gives null here and ends as "(absent)", the same as a
    // known field for which the record has no value.
    NX_SchemaField* wanted = bucket->table->FindFieldByName(field);
    for (const auto& record : bucket->records) {
      NX_FieldValue* k = record->FieldByDef(keyField, false);
      // A record without a key value is skipped, and the first record whose key matches decides
      // the answer.
      if (k == nullptr || key != k->Text().c_str()) continue;
      NX_FieldValue* value = wanted ? record->FieldByDef(wanted, false) : nullptr;
      return value ? value->Text().c_str() : "(absent)";
    }
    return "(no record)";
  }
};

// The company's control is the reference: its lists give the expected objects and keys, its stored
// aggregates give the expected line counts, and chosen fields are then compared one by one. The
// whole check repeats for each fixture.
TEST_F(QbSimQueryTest, FullQueryReadsExactlyTheCompanysObjects) {
  for (const char* fixture : {"company_ca.xml", "company_oz.xml", "company_uk.xml"}) {
    SCOPED_TRACE(fixture);
    qbtest::SimCompany company(fixture);
    QbQueryResult result;
    RunFullQuery(company, result);
    plat::qb::CompanyControl& control = company.Control();

    // Every object of every kind read, in the company's order, with its key; no other table.
    size_t tables = 1;  // CompanyData
    for (const auto& [kind, tableId] : synctest::kKindTables) {
      SCOPED_TRACE(kind);
      std::vector<plat::qb::ObjectSummary> objects = control.List(kind);
      QbTableBucket* bucket = result.FindBucket(tableId);
      // A kind without objects may have no bucket at all, which counts as 0. ASSERT is needed
      // because the code below uses the bucket and indexes its records by object.
      ASSERT_EQ(bucket ? bucket->records.size() : 0, objects.size());
      // Leaves before the bucket is used, as it can be null for an empty kind, and before the kind
      // is added to the table count.
      if (objects.empty()) continue;
      ++tables;
      NX_SchemaField* key = QbKeyField(*bucket->table);
      for (size_t i = 0; i < objects.size(); ++i) {
        EXPECT_STREQ(bucket->records[i]->FieldByDef(key, false)->Text().c_str(),
                     objects[i].key.c_str());
      }
    }
    for (const auto& lines : kLines) {
      SCOPED_TRACE(lines.kind);
      size_t expected = 0;
      for (const auto& object : control.List(lines.kind)) {
        // The expected number of lines comes from the stored text and not from the query's answer,
        // so a line lost in parsing shows up as a difference.
        const std::string aggregate = control.Show(object.key);
        for (const std::string& element : lines.elements) {
          expected += Occurrences(aggregate, element);
        }
      }
      QbTableBucket* bucket = result.FindBucket(lines.lineTable);
      EXPECT_EQ(bucket ? bucket->records.size() : 0, expected);
      // A line table counts only when lines are expected, so an empty bucket for it would make the
      // final total differ.
      if (expected > 0) ++tables;
    }
    EXPECT_EQ(result.Buckets().size(), tables);

    // Spot values, the 8-bit names as stored text ('?' where a letter has no 8-bit form).
    const std::string cafe = control.KeyOf("Customer", "Café Müller");
    const std::string terrasse = control.KeyOf("Customer", "Café Müller:Terrasse");
    const std::string gst = control.KeyOf("TaxCode", "G");
    const std::string exempt = control.KeyOf("TaxCode", "E");
    const std::string espresso = control.KeyOf("ItemInventory", "Espresso Machine");
    const std::string visit = control.KeyOf("ItemService", "Installation Service:Site Visit");
    const std::string supplies = control.KeyOf("Vendor", "Łódź Supplies");
    const std::string invoice = control.List("Invoice").front().key;
    const std::string estimate = control.List("Estimate").front().key;
    const std::string order = control.List("PurchaseOrder").front().key;
    // In the vendor name, Ł and ź become '?' while ó becomes the byte F3. That literal is split
    // after \xF3 because the following d is a hex digit and would be read as part of the escape.
    // The euro sign is expected as the byte 80. References are compared with the keys looked up
    // above.
    const struct {
      int32_t table;
      std::string key;
      const char* field;
      std::string value;
    } spots[] = {
        {1900, cafe, "Name", "Caf\xE9 M\xFCller"},
        {1900, cafe, "FirstName", "J\xFCrgen"},
        {1900, cafe, "SalesTaxCodeRef_ListId", gst},
        {1900, cafe, "Balance", "1250.00"},
        {1900, terrasse, "FullName", "Caf\xE9 M\xFCller:Terrasse"},
        {1900, terrasse, "ParentRef_ListId", cafe},
        {1900, terrasse, "JobStatus", "4"},
        {1900, control.KeyOf("Customer", "Euro Shop €"), "Name", "Euro Shop \x80"},
        {1900, control.KeyOf("Customer", "Closed Account"), "IsActive", "0"},
        {6900, supplies, "Name",
         "?\xF3"
         "d? Supplies"},
        {2900, espresso, "PurchaseTaxCodeRef_ListId", exempt},
        {2900, espresso, "SalesTaxCodeRef_ListId", gst},
        {2900, espresso, "PrefVendorRef_ListId", supplies},
        {4900, visit, "PriceOrPercent", "1"},
        {4900, visit, "SalesOrAndPurchase", "0"},
        {3500, control.KeyOf("ItemNonInventory", "Crème Brûlée Kit"), "SalesOrAndPurchase", "1"},
        {5100, control.KeyOf("ItemDiscount", "Loyalty 5%"), "DiscountRateOrPercent", "1"},
        {3100, control.KeyOf("ItemGroup", "Barista Bundle"), "Desc", "Machine and grinder"},
        {8100, invoice, "CustomerName", "Caf\xE9 M\xFCller"},
        {8100, invoice, "JobName", "Terrasse"},
        {8100, invoice, "Memo", "Premi\xE8re livraison"},
        {8100, invoice, "AmountIncludesVAT", "0"},
        {8100, invoice, "CustomerSalesTaxCodeRef_ListId", gst},
        {8500, order, "VendorRef_ListId", supplies},
        {7700, estimate, "CustomerRef_ListId", cafe},
    };
    for (const auto& spot : spots) {
      // Value returns a text even when something is missing, so one bad row does not keep the
      // remaining rows from being checked.
      EXPECT_EQ(Value(result, spot.table, spot.key, spot.field), spot.value)
          << spot.table << " " << spot.field;
    }
    // Lines: numbered below their header, the group's last line numbered again.
    QbTableBucket* lines = result.FindBucket(8300);
    std::vector<std::string> numbers;
    for (const auto& line : lines->records) {
      // The bucket holds the lines of all invoices read, so the lines of the first invoice are
      // picked out by their reference to the header's key.
      if (line->FieldByName("HeaderRef_ListId", false)->Text() == invoice.c_str()) {
        numbers.emplace_back(line->FieldByName("LineNo", false)->Text().c_str());
      }
    }
    // Five lines but numbers up to 6: no line ends up with 4, since numbering the group's last
    // line again uses up one number. The gap is expected and must not be closed.
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3", "5", "6"}));
    EXPECT_STREQ(result.FindBucket(7900)
                     ->records[0]
                     ->FieldByName("MarkupRateOrPercent", false)
                     ->Text()
                     .c_str(),
                 "1");
    QbTableBucket* orderLines = result.FindBucket(8700);
    EXPECT_STREQ(orderLines->records[0]->FieldByName("JobName", false)->Text().c_str(), "Terrasse");
    QbTableBucket* companyData = result.FindBucket(1700);
    ASSERT_EQ(companyData->records.size(), 1u);
    // Checks that the name is present, not its text, since the three fixtures are different
    // companies.
    EXPECT_NE(companyData->records[0]->FieldByName("CompanyName", false), nullptr);
  }
}

// Adds an invoice dated 2031-01-15 and expects it from a query that starts in 2026. This relies on
// the end date moving with the clock: from 2026-03-15, for example, the end is 2031-03-15 and
// takes the invoice in.
TEST_F(QbSimQueryTest, TransactionsDatedAfter2030ComeBack) {
  qbtest::SimCompany company("company_ca.xml");
  std::string error;
  const std::string late = company.Control().Add(
      "<InvoiceRet><CustomerRef><FullName>Café Müller</FullName></CustomerRef>"
      "<TxnDate>2031-01-15</TxnDate><RefNumber>INV-2031</RefNumber></InvoiceRet>",
      &error);
  // An empty key means the company refused the invoice, and the error text then says why. Going on
  // would search for a record with an empty key.
  ASSERT_FALSE(late.empty()) << error;
  // The added invoice has to outlast the control, because the query that follows connects to the
  // company on its own.
  company.CloseControl();
  QbQueryResult result;
  RunFullQuery(company, result, NX_Date(LocalSeconds(2026, 1, 1, 0, 0, 0)));
  EXPECT_EQ(Value(result, 8100, late, "RefNumber"), "INV-2031");
  // The invoices before the start date stay out.
  EXPECT_EQ(result.FindBucket(8100)->records.size(), 2u);
}

TEST_F(QbSimQueryTest, QueryOfOneInventoryItemAndOfACustomer) {
  qbtest::SimCompany company("company_ca.xml");
  // The keys are read first because the control is closed before the queries run; the strings are
  // copies that stay valid afterwards.
  const std::string espresso = company.Control().KeyOf("ItemInventory", "Espresso Machine");
  const std::string exempt = company.Control().KeyOf("TaxCode", "E");
  const std::string cafe = company.Control().KeyOf("Customer", "Café Müller");
  company.CloseControl();

  // One session serves all three queries below, so the last one also shows that a session which
  // has already answered others reports an unknown ListID properly.
  QBSession session(kQbAppId, kQbAppName, 2, company.Path().c_str());
  QbQueryResult result;
  NX_Record item;
  NX_Status status;
  ASSERT_TRUE(result.QuerySingleObject(status, session, *SvrSchema.TableForId(2900),
                                       espresso.c_str(), item))
      << status.Description().c_str();
  EXPECT_STREQ(item.FieldByName("Name", false)->Text().c_str(), "Espresso Machine");
  EXPECT_STREQ(item.FieldByName("PurchaseTaxCodeRef_ListId", false)->Text().c_str(),
               exempt.c_str());

  NX_Record customer;
  ASSERT_TRUE(result.QuerySingleObject(status, session, *SvrSchema.TableForId(1900), cafe.c_str(),
                                       customer));
  EXPECT_STREQ(customer.FieldByName("Name", false)->Text().c_str(), "Caf\xE9 M\xFCller");

  // A ListID that names nothing.
  NX_Status missing;
  // The record still holds the customer of the query before, so the checks rest on the return
  // value and the status, not on the record's content.
  EXPECT_FALSE(result.QuerySingleObject(missing, session, *SvrSchema.TableForId(1900), "80000FFF-1",
                                        customer));
  // Compared up to the status code; the message after it is the company's own wording and is left
  // open.
  EXPECT_EQ(std::string(missing.Description().c_str())
                .rfind("QuickBooks query returned statusCode(500)", 0),
            0u);
}

}  // namespace
