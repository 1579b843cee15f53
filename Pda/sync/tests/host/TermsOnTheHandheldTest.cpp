// Terms on the handheld after a sync with the sync host: Café Müller and its job's invoice
// INV-1001 have standard terms (Net 30); Euro Shop € and its invoice INV-0990 are given
// date-driven terms (15th Next Month) in the company; the vendor Łódź Supplies has Net 30. The
// customer and vendor editors and the invoice's details page show the terms and close without
// asking to save anything, and each invoice prints with the layouts Invoice and Signed_Invoice,
// the terms' name on the paper.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Pda/sync/tests/host/HandheldProgramTesting.h"

namespace tovalo::testing {
namespace {

constexpr const char* kDateDriven = "15th Next Month";

class TermsOnTheHandheldTest : public HandheldProgramTest {
 protected:
  // What qbsim prints for the command and its arguments (each quoted); a test failure unless
  // it ends well.
  std::string Company(const std::vector<std::string>& arguments) {
    std::string command = std::string(TOVALO_QBSIM_PROGRAM);
    for (size_t i = 0; i < arguments.size(); ++i) {
      command += " '" + arguments[i] + "'";
      if (i == 0) command += " '" + m_company + "'";
    }
    const std::string out = m_work.File("qbsim-out.txt");
    EXPECT_EQ(RunShellCommand(command + " > " + out + " 2>&1"), 0u) << TempFolder::ReadFile(out);
    return TempFolder::ReadFile(out);
  }
  // The company's key of the transaction with that number.
  std::string TxnKey(const std::string& kind, const std::string& number) {
    const std::string list = Company({"list", kind});
    const size_t at = list.find("\t" + number + "\n");
    if (at == std::string::npos) return std::string();
    const size_t line = list.rfind('\n', at) + 1;
    const size_t key = list.find('\t', line) + 1;
    return list.substr(key, list.find('\t', key) - key);
  }
  std::string DumpTo(const std::string& name) const {
    return "dump " + m_scripts.File(name) + "\n";
  }
  // The printed reports the device holds, in the order printed.
  std::vector<std::string> Reports() const {
    std::vector<std::string> reports;
    for (int i = 1;; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Printed/report-%04d.html", i);
      const std::string report = TempFolder::ReadFile(m_device.Native(name));
      if (report.empty()) return reports;
      reports.push_back(report);
    }
  }
};

TEST_F(TermsOnTheHandheldTest, EditorsShowTheTermsAndInvoicesPrintThem) {
  Company({"edit", "Customer=Euro Shop \xE2\x82\xAC", "TermsRef/FullName", kDateDriven});
  const std::string euroInvoice = TxnKey("Invoice", "INV-0990");
  ASSERT_FALSE(euroInvoice.empty());
  Company({"edit", euroInvoice, "TermsRef/FullName", kDateDriven});

  // A customer's sale details page, the fourth (next page from 736, 754 and 755), then its
  // close picture; the vendor's third page; an invoice's details page (next page from the
  // lines and the ship-to pages), printed with each layout, then closed. An unscripted box (a
  // question to save, a print error) fails the script.
  const std::string toSaleDetails = "tap 1124\ntap 1150\ntap 1160\n";
  const auto invoice = [this](int row, const std::string& dump) {
    return "tapitem 1416 " + std::to_string(row) + "\ntap 1455\ntap 1479\n" + DumpTo(dump) +
           "tap 1497\nchoose 1936 Invoice\ntap 1940\n"
           "tap 1497\nchoose 1936 Signed_Invoice\ntap 1940\n"
           "tap 1494\n";
  };
  FirstSync("tap 1027\ntype 1002 Caf\ntapitem 1025 0\n" + toSaleDetails + DumpTo("cafe.txt") +
            "tap 1186\ntype 1002 Euro\ntapitem 1025 0\n" + toSaleDetails + DumpTo("euro.txt") +
            "tap 1186\ntap 1103\n"
            "tap 1345\ntapitem 1343 0\ntap 1349\ntap 1375\n" +
            DumpTo("vendor.txt") +
            "tap 1389\ntap 1335\n"
            "tap 1427\n" +
            DumpTo("invoices.txt") + invoice(0, "inv-0990.txt") + invoice(1, "inv-1001.txt") +
            "tap 1423\n");
  EXPECT_EQ(DeviceLog().find("Driver script failed"), std::string::npos) << DeviceLog();
  EXPECT_EQ(DeviceLog().find("Save Changes"), std::string::npos) << DeviceLog();
  const struct {
    const char* dump;
    const char* combo;
    const char* terms;
  } shown[] = {{"cafe.txt", "1176", "Net 30"},
               {"euro.txt", "1176", kDateDriven},
               {"vendor.txt", "1400", "Net 30"},
               {"inv-0990.txt", "1485", kDateDriven},
               {"inv-1001.txt", "1485", "Net 30"}};
  for (const auto& s : shown) {
    EXPECT_NE(Dump(s.dump).find(std::string("ComboBox ") + s.combo + " \"" + s.terms + "\""),
              std::string::npos)
        << Dump(s.dump);
  }
  ASSERT_NE(Dump("invoices.txt").find("row 0 selected focused \"Thu 20 11 2025\" | \"INV-0990\""),
            std::string::npos)
      << Dump("invoices.txt");

  // Each invoice printed with both layouts, its terms on the paper.
  const std::vector<std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 4u);
  const struct {
    const char* number;
    const char* terms;
    bool signature;
  } printed[] = {{"INV-0990", kDateDriven, false},
                 {"INV-0990", kDateDriven, true},
                 {"INV-1001", "Net 30", false},
                 {"INV-1001", "Net 30", true}};
  for (size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(reports[i].find(std::string("INVOICE: ") + printed[i].number), std::string::npos)
        << reports[i];
    EXPECT_NE(reports[i].find(std::string(">") + printed[i].terms + "<"), std::string::npos)
        << reports[i];
    EXPECT_EQ(reports[i].find(">Signature<") != std::string::npos, printed[i].signature);
  }
}

}  // namespace
}  // namespace tovalo::testing
