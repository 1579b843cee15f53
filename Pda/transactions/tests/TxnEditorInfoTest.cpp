// The four transaction editors' descriptors against the device schema: every field id names the
// field the editors take it for, in the table it belongs to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Pda/core/tests/DeviceScreenTesting.h"
#include "Pda/transactions/AP_TxnEditorInfo.h"

namespace {

using tovalo::testing::DeviceScreenTest;

// Turns field ids into schema names, so that a wrong id in a descriptor shows up as a wrong name
// in the failure message and not just as a number.
class TxnEditorInfoTest : public DeviceScreenTest {
 protected:
  // The name of the field in the table, "none" for id 0, "missing" when the table lacks it.
  static std::string NameOf(int32_t tableId, int32_t fieldId) {
    // A descriptor uses 0 for a field its type does not have, as the signature of a credit memo.
    // That must stay apart from an id the table lacks, which is an error.
    if (fieldId == 0) return "none";
    const NX_SchemaField* field = Table(tableId) ? Table(tableId)->FindFieldById(fieldId) : nullptr;
    return field ? field->GetName() : "missing";
  }
};

// One type's expected names. "none" stands where the descriptor must hold 0.
struct Expected {
  const char* header;
  const char* lines;
  const char* partyTable;
  const char* party;
  const char* partyName;
  const char* jobName;
  const char* signature;
  const char* control;
  const char* shipState;
  // Only the totals in use, in descriptor order; zero entries are left out before comparing.
  std::vector<std::string> totals;
  size_t pages;
};

TEST_F(TxnEditorInfoTest, EveryIdNamesItsFieldInItsTable) {
  // Rows are paired with AP_TxnEditorInfos() by index, so both must keep the same order.
  const Expected expected[] = {
      {"CreditMemo", "CreditMemoLineItem", "Customer", "CustomerRef_RecId", "CustomerName",
       "JobName", "none", "CreditMemo_RecId", "none",
       {"Subtotal", "Tax1Total", "Tax2Total", "TotalAmount"}, 4},
      {"Estimate", "EstimateLineItem", "Customer", "CustomerRef_RecId", "CustomerName", "none",
       "Signature", "Estimate_RecId", "none", {"Subtotal", "Tax1Total", "Tax2Total", "TotalAmount"},
       3},
      {"Invoice", "InvoiceLineItem", "Customer", "CustomerRef_RecId", "CustomerName", "JobName",
       "Signature", "Invoice_RecId", "ShipAddress_State",
       {"Subtotal", "Tax1Total", "Tax2Total", "AppliedAmount", "BalanceRemaining"}, 5},
      {"PurchaseOrder", "PurchOrderLineItem", "Vendor", "VendorRef_RecId", "VendorName", "none",
       "none", "PurchaseOrder_RecId", "ShipAddress_State", {"TotalAmount"}, 5},
  };
  // Has to stop the test, since the loop below indexes four entries.
  ASSERT_EQ(AP_TxnEditorInfos().size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const AP_TxnEditorInfo& info = AP_TxnEditorInfos()[i];
    const Expected& want = expected[i];
    SCOPED_TRACE(info.name);
    // Compares addresses: the lookup must return the table's own entry, not an equal copy.
    EXPECT_EQ(AP_TxnEditorInfoFor(info.type), &info);
    ASSERT_NE(Table(info.headerTable), nullptr);
    ASSERT_NE(Table(info.linesTable), nullptr);
    EXPECT_STREQ(Table(info.headerTable)->GetName(), want.header);
    EXPECT_STREQ(Table(info.linesTable)->GetName(), want.lines);
    // The type's enum value doubles as the id of its header table; other tests cast one to the
    // other.
    EXPECT_EQ(info.headerTable, static_cast<int32_t>(info.type));
    const int32_t header = info.headerTable;
    EXPECT_EQ(NameOf(header, info.recIdField), "RecId");
    EXPECT_EQ(NameOf(header, info.syncFlagsField), "SyncFlags");
    EXPECT_EQ(NameOf(info.linesTable, info.linesHeaderRefField), "HeaderRef_RecId");
    EXPECT_EQ(NameOf(info.linesTable, info.linesLineNoField), "LineNo");
    EXPECT_EQ(NameOf(header, info.partyField), want.party);
    ASSERT_NE(Table(info.partyTable), nullptr);
    EXPECT_STREQ(Table(info.partyTable)->GetName(), want.partyTable);
    EXPECT_EQ(NameOf(header, info.partyNameField), want.partyName);
    EXPECT_EQ(NameOf(header, info.jobNameField), want.jobName);
    EXPECT_EQ(NameOf(header, info.refNumberField), "RefNumber");
    EXPECT_EQ(NameOf(header, info.txnDateField), "TxnDate");
    EXPECT_EQ(NameOf(header, info.toBePrintedField), "IsToBePrinted");
    EXPECT_EQ(NameOf(header, info.printedField), "IsPrinted");
    EXPECT_EQ(NameOf(header, info.signatureField), want.signature);
    // This field belongs to table 100, the control record's, and not to the header.
    EXPECT_EQ(NameOf(100, info.controlRecIdField), want.control);
    EXPECT_EQ(NameOf(header, info.shipStateField), want.shipState);
    // Field and control go together: both set, for invoice and purchase order, or both 0.
    EXPECT_EQ(info.shipStateField == 0, info.shipStateCtrl == 0);
    std::vector<std::string> totals;
    for (const int32_t field : info.totalsFields) {
      if (field != 0) totals.push_back(NameOf(header, field));
    }
    EXPECT_EQ(totals, want.totals);
    // The page list ends at its first 0 or, when the array is full, at its end, so the size is
    // tested before the entry is read.
    size_t pages = 0;
    while (pages < info.pages.size() && info.pages[pages] != 0) ++pages;
    EXPECT_EQ(pages, want.pages);
    // The layout type is the header table's name with a suffix, as "InvoicePrintLayout".
    EXPECT_EQ(std::string(info.layoutType), std::string(want.header) + "PrintLayout");
  }
  // Payments have an editor of their own and no descriptor here, so the lookup must give null and
  // not some default entry.
  EXPECT_EQ(AP_TxnEditorInfoFor(AP_TxnType::Payment), nullptr);
}

}  // namespace
