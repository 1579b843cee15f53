// The six default layouts printed by the handheld's report-layout engine for untaxed
// transactions as the company sends them (no tax, no balance, no PO, no ship address): every
// table prints, and in the totals each value stays on its label.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Admin/printing/AP_PrintLayoutStore.h"
#include "Admin/printing/tests/TxnPrintFixture.h"
#include "datamodel/Schemas.h"
#include "printing/AP_DataSource.h"
#include "printing/AP_ReportEngine.h"
#include "testing/TempFolder.h"

namespace {

using Row = std::vector<std::string>;
using Table = std::vector<Row>;

// Keeps the text cells of each table, row by row.
class TableKit : public AP_ReportKit {
 public:
  std::vector<Table> tables;

  uintptr_t Create() override { return 1; }
  void Begin(uintptr_t, const NX_String&) override {}
  void BeginTable(uintptr_t, int16_t, bool) override { tables.emplace_back(); }
  void BeginTableRow(uintptr_t) override { tables.back().emplace_back(); }
  void AddTableCell(uintptr_t, const NX_String& text, int16_t, int16_t, const NX_String&, int16_t,
                    bool, bool, bool) override {
    tables.back().back().push_back(text.c_str());
  }
  void AddTableCellBitmap(uintptr_t, plat::HBITMAP, int16_t, int16_t, int16_t, int16_t,
                          bool) override {
    tables.back().back().push_back("[picture]");
  }
  void EndTableRow(uintptr_t) override {}
  void EndTable(uintptr_t) override {}
  void End(uintptr_t) override {}
  int32_t Execute(uintptr_t) override { return 0; }
  void Destroy(uintptr_t) override {}
};

class DefaultLayoutPrintTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildSchemas(); }
  void SetUp() override {
    ASSERT_TRUE(txnprint::WriteFixture(SvrSchema, m_db));
    ASSERT_TRUE(txnprint::WriteUntaxedTransactions(SvrSchema, m_db));
  }

  tovalo::testing::TempFolder m_folder;
  NX_Path m_db{m_folder.File("Company.mrx").c_str()};
};

TEST_F(DefaultLayoutPrintTest, TotalsKeepEachValueOnItsLabel) {
  // Label and value of each totals row (the first column is empty).
  using Totals = std::vector<std::pair<std::string, std::string>>;
  const Totals withTax = {{"Sub Total", "50.00"}, {"GST", ""}, {"Total", "50.00"}};
  Totals invoice = withTax;
  invoice.push_back({"Balance", ""});
  const struct {
    const char* type;
    const char* name;
    int32_t table;
    int32_t recId;
    Totals totals;
  } cases[] = {
      {"CreditMemoPrintLayout", "CreditMemo", 7300, txnprint::kUntaxedCreditMemo, withTax},
      {"EstimatePrintLayout", "Estimate", 7700, txnprint::kUntaxedEstimate, withTax},
      {"InvoicePrintLayout", "Invoice", 8100, txnprint::kUntaxedInvoice, invoice},
      {"PurchaseOrderPrintLayout", "PurchaseOrder", 8500, txnprint::kUntaxedPurchaseOrder,
       {{"Total", "50.00"}}},
      {"EstimatePrintLayout", "Service_Estimate", 7700, txnprint::kUntaxedEstimate,
       {{"Total: ", "50.00"}}},
      {"InvoicePrintLayout", "Service_Invoice", 8100, txnprint::kUntaxedInvoice,
       {{"Total: ", "50.00"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document layout;
    ASSERT_TRUE(AP_ParseLayout(layout, AP_BuiltInLayout(c.type, c.name)));
    AP_DataSource data(SvrSchema, m_db, c.table, c.recId, AP_DataSourceForm::kDevice);
    TableKit kit;
    NX_Status status;
    AP_ReportEngine engine(status, layout, data, 1, &kit,
                           NX_Path(m_folder.File("PrintBoyReport.cpp").c_str()));
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
    // The totals are the table whose second column starts with the first label.
    const Table* totals = nullptr;
    for (const Table& table : kit.tables) {
      if (!table.empty() && table[0].size() == 3 && table[0][1] == c.totals[0].first) {
        totals = &table;
      }
    }
    ASSERT_NE(totals, nullptr);
    Totals printed;
    for (const Row& row : *totals) {
      ASSERT_EQ(row.size(), 3u);
      EXPECT_EQ(row[0], "");
      printed.push_back({row[1], row[2]});
    }
    EXPECT_EQ(printed, c.totals);
  }
}

}  // namespace
