// The main job on the handheld program and the sync host, both as processes over loopback, on a
// work folder made as the demo makes it: a salesperson, played by driver scripts with the
// scanner's stand-in, receives the company's lists, creates a customer, writes an invoice of two
// lines for it (one item picked from the Items list, one scanned), has the customer sign, saves
// and syncs; the invoice reaches the simulated company with its lines, the salesperson's name
// and the signature, and comes back to the handheld read-only. One program run a stage, each
// ending with File, Exit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Pda/sync/tests/host/HandheldProgramTesting.h"
#include "datamodel/AP_Signature.h"

namespace tovalo::testing {
namespace {

// The two strokes the script draws on the signature box, in its client coordinates.
const std::vector<std::vector<plat::POINT>> kStrokes = {
    {{20, 30}, {40, 45}, {60, 50}, {100, 30}}, {{120, 70}, {140, 50}, {160, 40}, {180, 80}}};

// The new customer, as the script types it (UTF-8) and as the device stores it (Windows-1252).
constexpr const char* kNewCustomer = "P\xC3\xA2tisserie No\xC3\xABl";
constexpr const char* kNewCustomerOnDevice = "P\xE2tisserie No\xEBl";
constexpr int32_t kCustomerSyncFlags = 1904;
constexpr int32_t kUserConfig = 300;
constexpr int32_t kInvoiceCounter = 381;  // UserConfig InvoiceNo
constexpr int32_t kInvoice = 8100;
constexpr int32_t kInvoiceSyncFlags = 8104;
constexpr int32_t kInvoiceCustomer = 8112;
constexpr int32_t kInvoiceRefNumber = 8119;
constexpr int32_t kInvoiceSubtotal = 8146;
constexpr int32_t kInvoiceBalance = 8153;
constexpr int32_t kInvoiceToBePrinted = 8157;
constexpr int32_t kInvoicePrinted = 8162;
constexpr int32_t kInvoiceSignature = 8168;
constexpr int32_t kCreatedOnDevice = 16;

// The text of the first element of that name in an object "qbsim show" printed; empty when
// there is none.
std::string ElementText(const std::string& xml, const std::string& name) {
  const std::string open = "<" + name + ">";
  const size_t start = xml.find(open);
  if (start == std::string::npos) return std::string();
  const size_t from = start + open.size();
  return xml.substr(from, xml.find("</" + name + ">", from) - from);
}
// The contents of every element of that name, in order.
std::vector<std::string> Elements(const std::string& xml, const std::string& name) {
  std::vector<std::string> found;
  const std::string open = "<" + name + ">";
  for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
    const size_t from = at + open.size();
    found.push_back(xml.substr(from, xml.find("</" + name + ">", from) - from));
  }
  return found;
}
// A record's lines in what the device database's printing command printed.
std::string PrintedRecord(const std::string& printed, const std::string& table, int32_t recId) {
  const std::string head = "record " + table + " " + std::to_string(recId) + "\n";
  const size_t start = printed.find(head);
  if (start == std::string::npos) return std::string();
  return printed.substr(start, printed.find("\nrecord ", start + 1) - start);
}

// Another program holding the company file: the simulated company's lock on it taken, as a
// session of that program would hold it, until the hold ends.
class CompanyHold {
 public:
  explicit CompanyHold(const std::string& company)
      : m_fd(::open((company + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
  CompanyHold(const CompanyHold&) = delete;
  CompanyHold& operator=(const CompanyHold&) = delete;
  ~CompanyHold() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool Held() const { return m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0; }

 private:
  int m_fd;
};

class MainJobTest : public HandheldProgramTest {
 protected:
  MainJobTest() { m_environment.push_back({"TOVALO_SCANNER", "1"}); }

  std::string DumpTo(const std::string& name) const {
    return "dump " + m_scripts.File(name) + "\n";
  }
  int32_t InvoiceCounter() const { return m_db.Rows(kUserConfig).at(0).Number(kInvoiceCounter); }
  std::vector<DbRecord> DeviceInvoices(const std::string& refNumber) const {
    std::vector<DbRecord> found;
    for (const DbRecord& record : m_db.Rows(kInvoice)) {
      if (record.Text(kInvoiceRefNumber) == refNumber) found.push_back(record);
    }
    return found;
  }

  // What qbsim prints for the command on the company file and the arguments; a test failure
  // unless it ends well.
  std::string Company(const std::string& command, const std::string& arguments) {
    const std::string out = m_work.File("qbsim-out.txt");
    EXPECT_EQ(RunShellCommand(std::string(TOVALO_QBSIM_PROGRAM) + " " + command + " " + m_company +
                              " " + arguments + " > " + out + " 2>&1"),
              0u)
        << TempFolder::ReadFile(out);
    return TempFolder::ReadFile(out);
  }
  // The keys of the company's objects of the kind with that name, from "qbsim list"'s lines
  // (kind, key, edit sequence, name).
  std::vector<std::string> CompanyKeys(const std::string& kind, const std::string& name) {
    std::vector<std::string> keys;
    const std::string list = Company("list", kind);
    for (size_t at = 0; at < list.size();) {
      const size_t end = std::min(list.find('\n', at), list.size());
      const std::string line = list.substr(at, end - at);
      at = end + 1;
      const size_t key = line.find('\t');
      const size_t last = line.rfind('\t');
      if (key == std::string::npos || line.substr(last + 1) != name) continue;
      keys.push_back(line.substr(key + 1, line.find('\t', key + 1) - key - 1));
    }
    return keys;
  }
  // The device database as its printing command prints the tables.
  std::string PrintedDevice(const std::string& tables) {
    const std::string out = m_work.File("device-db.txt");
    EXPECT_EQ(
        RunShellCommand("TOVALO_DEVICE_ROOT=" + m_device.Temp().Path() + " " +
                        TOVALO_DEVICE_DB_PROGRAM + " print " + tables + " > " + out + " 2>&1"),
        0u)
        << TempFolder::ReadFile(out);
    return TempFolder::ReadFile(out);
  }

  // Stage 1, after the first start and first sync: the Customers list, then the Items list of
  // every kind and of inventory items.
  void ReceiveTheLists() {
    FirstSync("tap 1027\n" + DumpTo("customers.txt") + "tap 1103\ntap 1094\n" +
              DumpTo("items.txt") + "choose 1216 Inventory Item\n" + DumpTo("inventory.txt") +
              "tap 1210\n");
  }

  // Stage 2: a new customer, and a new invoice for it with an item picked and quantity 2, an
  // item scanned, and the customer's signature of two strokes; the signed invoice printed with
  // the layout Signed_Invoice the set-up stored.
  uint32_t WriteTheSignedInvoice() {
    return Run(std::string("tap 1027\ntap 1027\ntype 1114 ") + kNewCustomer +
               "\ntap 1122\n"
               "tap 1027\ntap 1103\n"
               "# Invoices, New: the number edit shows the series' next number\n"
               "tap 1427\ntap 1424\nwait 1429 5000 equals W100\n"
               "# the customer combo: the Customers list as a picker\n"
               "tap 1428\ntype 1002 P\xC3\xA2t\ntapitem 1025 0\n" +
               DumpTo("header.txt") +
               "# the lines page; Add: the Items list as a picker, then the line editor\n"
               "tap 1438\ntap 1453\nchoose 1216 Inventory Item\ntype 1214 Esp\n"
               "tapitem 1211 0\ntype 1003 2\ntap 1027\n"
               "scan Grinder\ntap 1027\n" +
               DumpTo("lines.txt") +
               "# Save asks for the signature first\n"
               "tap 1450\nanswer Tovalo Msg|ok\n"
               "stroke 1894 20,30 40,45 60,50 100,30\n"
               "stroke 1894 120,70 140,50 160,40 180,80\n" +
               DumpTo("signature.txt") +
               "tap 1893\n"
               "# Print, on the Print Configuration screen\n"
               "menu 1457\nchoose 1936 Signed_Invoice\ntap 1940\n"
               "tap 1452\n" +
               DumpTo("invoices.txt") + "tap 1423\nmenu 1\n");
  }
};

TEST_F(MainJobTest, AnInvoiceWrittenAndSignedOnTheHandheldReachesTheCompanyAndComesBack) {
  // 1. The company's lists on the handheld, accented names intact, items by kind.
  ReceiveTheLists();
  const std::string customers = Dump("customers.txt");
  EXPECT_NE(customers.find("\"Caf\xC3\xA9 M\xC3\xBCller\" | \"1250.00\""), std::string::npos)
      << customers;
  EXPECT_NE(customers.find("\"Euro Shop \xE2\x82\xAC\""), std::string::npos) << customers;
  const std::string items = Dump("items.txt");
  EXPECT_NE(items.find("\"Installation Service\""), std::string::npos) << items;
  EXPECT_NE(items.find("\"Cr\xC3\xA8me Br\xC3\xBBl\xC3\xA9\x65 Kit\""), std::string::npos) << items;
  const std::string inventory = Dump("inventory.txt");
  EXPECT_NE(inventory.find("\"Espresso Machine\" | \"Espresso machine, 2 groups\" | \"2400.00\""),
            std::string::npos)
      << inventory;
  EXPECT_NE(inventory.find("\"Grinder\""), std::string::npos) << inventory;
  EXPECT_EQ(inventory.find("\"Installation Service\""), std::string::npos) << inventory;
  EXPECT_EQ(InvoiceCounter(), 100);

  // 2. The customer and the signed invoice written on the handheld.
  ASSERT_EQ(WriteTheSignedInvoice(), 0u) << DeviceLog();
  EXPECT_EQ(DeviceLog().find("Driver script failed"), std::string::npos) << DeviceLog();
  const DbRecord customer = DeviceCustomer(kNewCustomer);
  ASSERT_TRUE(customer.Exists());
  EXPECT_EQ(customer.Number(kCustomerSyncFlags) & kCreatedOnDevice, kCreatedOnDevice);
  EXPECT_NE(Dump("header.txt").find(std::string("ComboBox 1428 \"") + kNewCustomer + "\""),
            std::string::npos)
      << Dump("header.txt");
  const std::string lines = Dump("lines.txt");
  EXPECT_NE(lines.find("\"Espresso Machine\" | \"Espresso machine, 2 groups\" | \"2\" | "
                       "\"2400.00\" | \"\" | \"4800.00\""),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("\"Grinder\" | \"Grinder\" | \"1\" | \"350.00\" | \"\" | \"350.00\""),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("Static 1464 \"$ 5150.00\""), std::string::npos) << lines;
  EXPECT_NE(DeviceLog().find("Message box 'Tovalo Msg' answered 1: A signature is required "
                             "before saving this invoice."),
            std::string::npos)
      << DeviceLog();
  EXPECT_NE(Dump("signature.txt").find("Static 1894 \"\" @19,60 199x99 painted="),
            std::string::npos)
      << Dump("signature.txt");
  EXPECT_NE(Dump("invoices.txt")
                .find(std::string("\"W100\" | \"") + kNewCustomer + "\" | \"\" | \"5150.00\""),
            std::string::npos)
      << Dump("invoices.txt");
  const std::vector<DbRecord> written = DeviceInvoices("W100");
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].Text(kInvoiceCustomer), kNewCustomerOnDevice);
  EXPECT_EQ(written[0].Number(kInvoiceSyncFlags) & kCreatedOnDevice, kCreatedOnDevice);
  EXPECT_FALSE(written[0].Text(kInvoiceSignature).empty());
  EXPECT_EQ(InvoiceCounter(), 101);
  // Printed on the handheld: the print kit's report, with the signature's picture.
  EXPECT_EQ(written[0].Number(kInvoicePrinted), 1);
  EXPECT_EQ(written[0].Number(kInvoiceToBePrinted), 0);
  const std::string report = TempFolder::ReadFile(m_device.Native("Printed/report-0001.html"));
  for (const char* shown :
       {"\xC3\x89rable Trading Co.", "INVOICE: W100", kNewCustomer, "Espresso machine, 2 groups",
        ">4800.00<", ">Grinder<", ">350.00<", ">5150.00<", ">Signature<"}) {
    EXPECT_NE(report.find(shown), std::string::npos) << shown << "\n" << report;
  }
  const std::string picture =
      "<img alt=\"\" width=\"200\" height=\"100\" src=\"data:image/bmp;base64,";
  EXPECT_NE(report.find(picture), std::string::npos) << report;
  EXPECT_EQ(report.find("<img", report.find("<img") + 1), std::string::npos) << report;
  const std::string signature = written[0].Text(kInvoiceSignature);

  // 3. A sync while another program holds the company fails with the server's text and adds
  // nothing to the company; once the company is released the next sync completes the transfer.
  {
    const CompanyHold hold(m_company);
    ASSERT_TRUE(hold.Held());
    // The server's text comes in a box while the screen still works: its default answer, OK.
    ASSERT_EQ(Run("boxes default\ntap 40098\ntap 40098\n"
                  "wait 1802 120000 equals Sync failed.\n" +
                  DumpTo("failed.txt") + "tap 1001\nmenu 1\n"),
              0u)
        << DeviceLog();
  }
  EXPECT_NE(DeviceLog().find("Message box 'Tovalo Sync Msg' answered 1: QuickBooks msg "
                             "[0x80040418] The company file '" +
                             m_company + "' is open in another program."),
            std::string::npos)
      << DeviceLog();
  EXPECT_TRUE(CompanyKeys("Customer", kNewCustomer).empty());
  EXPECT_TRUE(CompanyKeys("Invoice", "W100").empty());
  ASSERT_EQ(Run(SyncScript()), 0u) << DeviceLog();
  EXPECT_NE(Dump("sync.txt").find("Static 1802 \"Sync completed successfully.\""),
            std::string::npos);

  // 4. The company holds the customer once and the invoice once, as the device wrote them.
  const std::vector<std::string> customerKeys = CompanyKeys("Customer", kNewCustomer);
  ASSERT_EQ(customerKeys.size(), 1u);
  const std::vector<std::string> invoiceKeys = CompanyKeys("Invoice", "W100");
  ASSERT_EQ(invoiceKeys.size(), 1u);
  const std::string invoice = Company("show", invoiceKeys[0]);
  EXPECT_EQ(ElementText(invoice, "RefNumber"), "W100");
  EXPECT_EQ(ElementText(ElementText(invoice, "CustomerRef"), "ListID"), customerKeys[0]);
  const std::vector<std::string> companyLines = Elements(invoice, "InvoiceLineRet");
  ASSERT_EQ(companyLines.size(), 2u) << invoice;
  const struct {
    const char* item;
    double quantity, rate, amount;
  } kLines[] = {{"Espresso Machine", 2, 2400, 4800}, {"Grinder", 1, 350, 350}};
  for (size_t i = 0; i < companyLines.size(); ++i) {
    const std::string& line = companyLines[i];
    EXPECT_EQ(ElementText(ElementText(line, "ItemRef"), "FullName"), kLines[i].item) << line;
    EXPECT_EQ(std::atof(ElementText(line, "Quantity").c_str()), kLines[i].quantity) << line;
    EXPECT_EQ(std::atof(ElementText(line, "Rate").c_str()), kLines[i].rate) << line;
    EXPECT_EQ(std::atof(ElementText(line, "Amount").c_str()), kLines[i].amount) << line;
  }
  EXPECT_EQ(Company("dataext", invoiceKeys[0] + " TovaloUserName"), std::string(kHostUser) + "\n");
  EXPECT_EQ(Company("dataext", invoiceKeys[0] + " TovaloSignature"), signature + "\n");
  // The signature holds the points the ink control took: each down, move and up in the box,
  // the downs starting strokes.
  AP_Signature decoded;
  ASSERT_TRUE(decoded.Decode(signature.c_str()));
  std::vector<std::string> expected;
  for (const std::vector<plat::POINT>& stroke : kStrokes) {
    for (size_t i = 0; i <= stroke.size(); ++i) {
      const plat::POINT& point = stroke[std::min(i, stroke.size() - 1)];
      expected.push_back(std::to_string(point.x) + "," + std::to_string(point.y) +
                         (i == 0 ? " down" : ""));
    }
  }
  std::vector<std::string> points;
  for (int32_t i = 0; i < decoded.GetPointCount(); ++i) {
    plat::POINT point;
    bool startsStroke = false;
    ASSERT_TRUE(decoded.GetPoint(point, i, startsStroke));
    points.push_back(std::to_string(point.x) + "," + std::to_string(point.y) +
                     (startsStroke ? " down" : ""));
  }
  EXPECT_EQ(points, expected);

  // 5. Back on the handheld the invoice is the company's, read-only; a new invoice proposes the
  // next number and gives it back when closed unchanged.
  ASSERT_EQ(
      Run("tap 1427\n" + DumpTo("synced.txt") + "tapitem 1416 2\n" + DumpTo("opened-lines.txt") +
          "menu 1460\nanswer Cannot delete this Invoice|ok\n"
          "tap 1456\n" +
          DumpTo("opened-header.txt") +
          "tap 1436\n"
          "tap 1424\n" +
          DumpTo("next.txt") + "tap 1436\ntap 1423\nmenu 1\n"),
      0u)
      << DeviceLog();
  EXPECT_EQ(DeviceLog().find("Driver script failed"), std::string::npos) << DeviceLog();
  EXPECT_NE(Dump("synced.txt")
                .find(std::string("\"W100\" | \"") + kNewCustomer + "\" | \"\" | \"5150.00\""),
            std::string::npos)
      << Dump("synced.txt");
  // The company's totals reach the handheld: its own invoice's, and those of the invoices it
  // holds from the start (a group counted by its lines, a discount subtracted).
  EXPECT_NE(Dump("synced.txt")
                .find("\"INV-1001\" | \"Caf\xC3\xA9 M\xC3\xBCller\" | \"Terrasse\" | "
                      "\"3187.25\" | \"3187.25\""),
            std::string::npos)
      << Dump("synced.txt");
  const struct {
    const char* number;
    const char* total;
  } kTotals[] = {{"W100", "5150.00"}, {"INV-1001", "3187.25"}, {"INV-0990", "50.00"}};
  for (const auto& invoice : kTotals) {
    const std::vector<DbRecord> found = DeviceInvoices(invoice.number);
    ASSERT_EQ(found.size(), 1u) << invoice.number;
    EXPECT_EQ(found[0].Text(kInvoiceSubtotal), invoice.total) << invoice.number;
    EXPECT_EQ(found[0].Text(kInvoiceBalance), invoice.total) << invoice.number;
  }
  const std::string openedLines = Dump("opened-lines.txt");
  EXPECT_NE(openedLines.find("\"Espresso Machine\" | \"Espresso machine, 2 groups\" | \"2\""),
            std::string::npos)
      << openedLines;
  EXPECT_NE(openedLines.find("Button 1450 \"Save\" hidden"), std::string::npos) << openedLines;
  const std::string openedHeader = Dump("opened-header.txt");
  EXPECT_NE(openedHeader.find("Edit 1429 \"W100\" disabled"), std::string::npos) << openedHeader;
  EXPECT_NE(openedHeader.find("Button 1434 \"Save\" hidden"), std::string::npos) << openedHeader;
  EXPECT_NE(DeviceLog().find("Message box 'Cannot delete this Invoice' answered 1: This Invoice "
                             "has been printed or has already been sent to QuickBooks."),
            std::string::npos)
      << DeviceLog();
  EXPECT_NE(Dump("next.txt").find("Edit 1429 \"W101\""), std::string::npos) << Dump("next.txt");
  EXPECT_EQ(InvoiceCounter(), 101);
  EXPECT_TRUE(DeviceInvoices("W101").empty());
  const std::vector<DbRecord> synced = DeviceInvoices("W100");
  ASSERT_EQ(synced.size(), 1u);
  const std::string printed = PrintedDevice("Customer Invoice");
  const std::string printedCustomer =
      PrintedRecord(printed, "Customer", DeviceCustomer(kNewCustomer).Number(1901));
  EXPECT_NE(printedCustomer.find(std::string("  Name: ") + kNewCustomer), std::string::npos)
      << printed;
  EXPECT_NE(printedCustomer.find("  SyncFlags: 0\n"), std::string::npos) << printedCustomer;
  const std::string printedInvoice = PrintedRecord(printed, "Invoice", synced[0].Number(8101));
  EXPECT_NE(printedInvoice.find("  SyncFlags: 0\n"), std::string::npos) << printedInvoice;
  EXPECT_NE(printedInvoice.find("  Signature: " + signature + "\n"), std::string::npos)
      << printedInvoice;
}

}  // namespace
}  // namespace tovalo::testing
