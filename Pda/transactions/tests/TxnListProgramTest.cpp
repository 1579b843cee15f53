// The handheld program itself, headless over a device root made with the builder and played
// by a driver script: from the Invoices tile the list is sorted by customer, narrowed, an
// invoice opened and closed, and the list comes back on it; then every other tile opens its
// list. The window tree is dumped at each step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Pda/core/tests/DeviceProgramTesting.h"
#include "testing/TempFolder.h"

namespace {

using tovalo::testing::DeviceDbBuilder;
using tovalo::testing::DeviceProgramTest;
using tovalo::testing::Origin;
using tovalo::testing::TempFolder;

using TxnListProgramTest = DeviceProgramTest;

TEST_F(TxnListProgramTest, TheInvoicesTileSortsNarrowsOpensAndComesBackAndEveryTileOpensItsList) {
  DeviceDbBuilder db;
  db.SetAllPermissions(0x0001);
  db.AddPaymentMethod("VISA");
  const char* names[] = {"Zed", "Acme", "acorn"};
  for (int i = 0; i < 3; ++i) {
    const int32_t customer = db.AddCustomer(names[i]);
    // The invoice the script opens carries the totals of its lines (none), as one written on
    // the device does: its lines page then finds nothing to write again, and closing it asks
    // nothing.
    const bool opened = i == 2;
    db.AddTxn(AP_TxnType::Invoice, Origin::kDevice, customer, false, {},
              {{"RefNumber", std::to_string(10 + i)},
               {"CustomerName", names[i]},
               {"TxnDate", std::to_string(1700000000 + 86400 * i)},
               {"Subtotal", opened ? "0.00" : "100.00"},
               {"Tax1Total", "0.00"},
               {"Tax2Total", opened ? "0.00" : "1.25"},
               {"AppliedAmount", "0.00"},
               {"BalanceRemaining", "0.00"}});
  }
  const auto dump = [this](const char* name) { return m_scripts.File(name); };
  m_scripts.WriteFile("Tovalo.1.script",
                      "tap 1427\n"
                      "dump " + dump("list.txt") + "\n"
                      "tapheader 1416 2\n"
                      "dump " + dump("sorted.txt") + "\n"
                      "type 1425 AC\n"
                      "dump " + dump("narrowed.txt") + "\n"
                      "tapitem 1416 1\n"
                      "dump " + dump("editor.txt") + "\n"
                      "tap 1452\n"
                      "dump " + dump("back.txt") + "\n"
                      "tap 1423\n"
                      "tap 1693\n"
                      "dump " + dump("creditmemos.txt") + "\n"
                      "tap 1689\n"
                      "tap 1524\n"
                      "dump " + dump("estimates.txt") + "\n"
                      "tap 1520\n"
                      "tap 1597\n"
                      "dump " + dump("orders.txt") + "\n"
                      "tap 1587\n"
                      "tap 40119\n"
                      "dump " + dump("payments.txt") + "\n"
                      "# a payment received from Acme, by card\n"
                      "tap 1905\n"
                      "tap 1912\n"
                      "tapitem 1025 0\n"
                      "choose 1916 VISA\n"
                      "type 1924 25.00\n"
                      "type 1919 4111 2222 3333 4444\n"
                      "tap 40121\n"
                      "dump " + dump("payment.txt") + "\n"
                      "tap 1913\n"
                      "dump " + dump("paid.txt") + "\n"
                      "tap 1903\n"
                      "menu 1\n");
  ASSERT_EQ(Run(), 0u);
  const std::string list = Dump("list.txt");
  EXPECT_NE(list.find("items=3"), std::string::npos) << list;
  EXPECT_NE(list.find("\"10\" | \"Zed\" | \"\" | \"101.25\""), std::string::npos) << list;
  const std::string sorted = Dump("sorted.txt");
  EXPECT_NE(sorted.find("\"Customer *\""), std::string::npos) << sorted;
  const std::string narrowed = Dump("narrowed.txt");
  EXPECT_NE(narrowed.find("items=2 "), std::string::npos) << narrowed;
  EXPECT_EQ(narrowed.find("Zed"), std::string::npos) << narrowed;
  const std::string editor = Dump("editor.txt");
  // acorn's invoice (the second of "Acme", "acorn"), opened on its lines page.
  EXPECT_NE(editor.find("Static 1452 \"X\""), std::string::npos) << editor;
  EXPECT_NE(editor.find("\"11/16/2023\""), std::string::npos) << editor;
  const std::string back = Dump("back.txt");
  EXPECT_NE(back.find("items=3"), std::string::npos) << back;
  EXPECT_NE(back.find("\"Customer *\""), std::string::npos) << back;
  const size_t selected = back.find("row 1 selected focused");
  ASSERT_NE(selected, std::string::npos) << back;
  const std::string row = back.substr(selected, back.find('\n', selected) - selected);
  EXPECT_NE(row.find("\"12\" | \"acorn\""), std::string::npos) << back;
  for (const auto& [file, title] :
       std::vector<std::pair<const char*, const char*>>{{"creditmemos.txt", "Credit Memo No."},
                                                        {"estimates.txt", "Estimate No."},
                                                        {"orders.txt", "PO No."},
                                                        {"payments.txt", "\"Date *\""}}) {
    EXPECT_NE(Dump(file).find(title), std::string::npos) << file << "\n" << Dump(file);
  }
  // The payment: saved for Acme with the card masked on the page, listed by date.
  const std::string payment = Dump("payment.txt");
  EXPECT_NE(payment.find("Edit 1919 \"xxxxxxxxxxxx4444\""), std::string::npos) << payment;
  EXPECT_EQ(payment.find("4111"), std::string::npos) << payment;
  const std::string paid = Dump("paid.txt");
  EXPECT_NE(paid.find("\"Acme\" | \"25.00\""), std::string::npos) << paid;
  const int32_t recId = db.EnsureControl() - 1;
  EXPECT_EQ(Stored(8900, recId, 8917), "4111222233334444");
  EXPECT_EQ(Stored(8900, recId, 8911), "Acme");
}

}  // namespace
