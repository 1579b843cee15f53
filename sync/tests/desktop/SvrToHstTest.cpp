// Step 6 against the simulated company, after a first read of the company: records new and
// changed on devices reach QuickBooks, with renames of names in use, children that wait for
// their new parent, new keys passed to the records that refer to a new one, lines and data
// extensions of new transactions, the pending flag, card numbers; broken flags and refusals
// fail the step; a session lost midway leaves the rest for the next run; step 6 and step 1
// converge; an Add whose answer was lost is never applied twice; a text stored without the
// characters the 8-bit form lacks is never sent back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_Registry.h"
#include "datamodel/DbPaths.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_clock.h"
#include "sync/SvrToHst.h"
#include "sync/SyncWork.h"
#include "sync/tests/desktop/HstTesting.h"
#include "testing/MrxReader.h"

namespace hsttest {
namespace {

constexpr int32_t kCustomerFlags = 1904;
constexpr int32_t kCustomerListId = 1905;
constexpr int32_t kCustomerName = 1909;
constexpr int32_t kCustomerParent = 1912;
constexpr int32_t kCustomerParentListId = 1913;
constexpr int32_t kInvoiceFlags = 8104;
constexpr int32_t kInvoiceTxnId = 8105;
constexpr int32_t kLineFlags = 8304;
constexpr int32_t kLineHeaderListId = 8310;

const char kCafe[] = "Caf\xC3\xA9 M\xC3\xBCller";  // as the company's (UTF-8) texts hold it

// The requests of a run that are not about data extensions.
std::vector<std::string> RecordRequests(const std::vector<std::string>& requests) {
  std::vector<std::string> records;
  for (const std::string& request : requests) {
    if (request.rfind("DataExt", 0) != 0) records.push_back(request);
  }
  return records;
}

class StepSixTest : public HstTest {
 public:
  // The server database mirrors the company, as after a first sync.
  void SetUp() override {
    Step1Ok();
    ClearLog();
    Requests();
  }

  // A customer created on a device.
  int32_t NewCustomer(const std::string& name, FieldTexts more = {}) {
    more.insert(more.begin(), {{kCustomerName, name}, {1911, "1"}, {kCustomerFlags, "16"}});
    return m_svr.Add(1900, more);
  }
  // An invoice written on a device for a customer the server holds, and its lines.
  int32_t NewInvoice(int32_t customer, const std::string& number, FieldTexts more = {}) {
    const DbRow row = m_svr.Row(1900, customer);
    more.insert(more.begin(), {{8110, std::to_string(customer)},
                               {8111, row.Text(kCustomerListId)},
                               {8118, "2026-03-14"},
                               {8119, number},
                               {kInvoiceFlags, "16"}});
    return m_svr.Add(8100, more);
  }
  int32_t NewLine(int32_t invoice, int32_t lineNo, const std::string& item, FieldTexts more = {}) {
    more.insert(more.begin(), {{8307, std::to_string(lineNo)},
                               {8309, std::to_string(invoice)},
                               {8312, item},
                               {8317, "1"},
                               {kLineFlags, "16"}});
    return m_svr.Add(8300, more);
  }
  int32_t CafeRecId() { return Mirror(1900, Key("Customer", kCafe)).Number(1901); }
};

TEST(StepSixNames, ANameInUseGetsTheNextNumber) {
  const struct {
    const char* name;
    const char* next;
  } cases[] = {
      {"Smith", "Smith_01"},    {"Smith_01", "Smith_02"},  {"Smith_08", "Smith_09"},
      {"Smith_09", "Smith_10"}, {"Smith_99", "Smith_100"}, {"Smith_00", "Smith_00_01"},
      {"AB", "AB_01"},          {"A_bc", "A_bc_01"},       {"A_7x", "A_08"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(SvrToHst::NextFreeName(c.name).c_str(), c.next) << c.name;
  }
}

TEST_F(StepSixTest, WithoutFlaggedRecordsNothingIsSent) {
  Step6Ok();
  const std::vector<std::string> requests = Requests();
  EXPECT_TRUE(RecordRequests(requests).empty());
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "DataExtDefQueryRq 0"), 7);
  EXPECT_TRUE(Logged("Svr->Hst"));
  EXPECT_TRUE(Logged("Svr->Hst completed."));
}

TEST_F(StepSixTest, WithoutQuickBooksFileNothingHappens) {
  NewCustomer("Neu");
  Params().qbFilePath = NX_Path();
  const int32_t created = m_company.QuickBooks().Counts().created;
  Step6Ok();
  EXPECT_EQ(m_company.QuickBooks().Counts().created, created);
  EXPECT_FALSE(Logged("Svr->Hst"));
}

TEST_F(StepSixTest, AStopThroughProgressEndsTheStepWhereItStands) {
  const int32_t vendor = m_svr.Add(6900, {{6909, "Neu Supplies"}, {6910, "1"}, {6904, "16"}});
  const int32_t customer = NewCustomer("Neu");
  const int32_t created = m_company.QuickBooks().Counts().created;
  StoppingStatus early("Sending changes to QuickBooks.");
  Step6(early, CF_QUICKBOOKS_WINS);
  EXPECT_STREQ(early.MessageId().c_str(), "ERR_USER_ABORT");
  EXPECT_NE(std::string(early.Description().c_str()).find("Action stopped by user."),
            std::string::npos);
  EXPECT_EQ(m_company.QuickBooks().Counts().created, created) << "QuickBooks is not asked";

  StoppingStatus later("Sending 'Customer' changes to QuickBooks.");
  Step6(later, CF_QUICKBOOKS_WINS);
  EXPECT_STREQ(later.MessageId().c_str(), "ERR_USER_ABORT");
  EXPECT_EQ(m_svr.Row(6900, vendor).Number(6904), 0) << "the vendors went before";
  EXPECT_EQ(m_svr.Row(1900, customer).Number(kCustomerFlags), SF_PDA_NEW);
}

TEST_F(StepSixTest, ANameInUseIsChangedUntilQuickBooksTakesIt) {
  std::string error;
  ASSERT_FALSE(QB().Add("<CustomerRet><Name>Smith</Name></CustomerRet>", &error).empty()) << error;
  ASSERT_FALSE(QB().Add("<CustomerRet><Name>Smith_01</Name></CustomerRet>", &error).empty())
      << error;
  const int32_t smith = NewCustomer("Smith");
  Requests();
  Step6Ok();

  EXPECT_EQ(
      RecordRequests(Requests()),
      (std::vector<std::string>{"CustomerAddRq 3100", "CustomerAddRq 3100", "CustomerAddRq 0"}));
  const DbRow sent = m_svr.Row(1900, smith);
  EXPECT_EQ(sent.Text(kCustomerName), "Smith_02");
  EXPECT_EQ(sent.Text(kCustomerListId), QB().KeyOf("Customer", "Smith_02"));
  EXPECT_EQ(sent.Number(kCustomerFlags), 0);
  EXPECT_TRUE(Logged("Svr->Hst <Customer> QuickBooks reports name 'Smith_01' is already in use."));
  EXPECT_TRUE(Logged("Svr->Hst <Customer> resending record with name changed to 'Smith_02'."));
}

TEST_F(StepSixTest, RenamesAreBounded) {
  for (int i = 0; i < 100; ++i) QB().AnswerNextWithStatus("CustomerAddRq", 3100, "Name in use");
  const int32_t smith = NewCustomer("Smith");
  const NX_Status status = Step6();
  EXPECT_EQ(std::string(status.Description().c_str()),
            "*** Svr->Hst for <Customer> record RecId(" + std::to_string(smith) +
                ") returned QuickBooks errorCode(3100) [Name is not unique] for 100 names in "
                "turn.  Please advise Tovalo Support of the circumstances of this error ***");
  EXPECT_EQ(RecordRequests(Requests()).size(), 100u);
  EXPECT_EQ(m_svr.Row(1900, smith).Number(kCustomerFlags), SF_PDA_NEW);
  EXPECT_EQ(m_svr.Row(1900, smith).Text(kCustomerName), "Smith");
}

TEST_F(StepSixTest, ANewChildWaitsForItsNewParent) {
  // The job comes first in RecId order; its customer is new too. Another job's customer is a
  // server record that never reaches QuickBooks.
  const int32_t job = NewCustomer("Patio");
  const int32_t parent = NewCustomer("Jardin");
  m_svr.Set(1900, job, {{kCustomerParent, std::to_string(parent)}});
  const int32_t unsent = m_svr.Add(1900, {{kCustomerName, "Unsent"}});
  const int32_t orphan = NewCustomer("Orphan", {{kCustomerParent, std::to_string(unsent)}});
  Step6Ok();

  EXPECT_EQ(RecordRequests(Requests()),
            (std::vector<std::string>{"CustomerAddRq 0", "CustomerAddRq 0"}));
  const std::string parentKey = m_svr.Row(1900, parent).Text(kCustomerListId);
  EXPECT_EQ(m_svr.Row(1900, job).Text(kCustomerParentListId), parentKey);
  EXPECT_EQ(m_svr.Row(1900, job).Text(kCustomerListId), QB().KeyOf("Customer", "Jardin:Patio"));
  EXPECT_EQ(m_svr.Row(1900, job).Number(kCustomerFlags), 0);
  EXPECT_EQ(m_svr.Row(1900, orphan).Number(kCustomerFlags), SF_PDA_NEW);
  EXPECT_TRUE(Logged("*** Svr->Hst <Customer> record RecId(" + std::to_string(orphan) +
                     ") waits for its parent RecId(" + std::to_string(unsent) + ")"));
  EXPECT_TRUE(Logged("Svr->Hst completed."));
}

TEST_F(StepSixTest, ANewInvoiceGoesWithItsLinesAndItsDataExtensions) {
  const int32_t invoice =
      NewInvoice(CafeRecId(), "INV-3000", {{8168, "0,0,1,1;2,2"}, {8169, "Anna"}});
  // Written second, numbered first: the lines go in line-number order.
  const int32_t second = NewLine(invoice, 2, Key("ItemInventory", "Grinder"));
  const int32_t first = NewLine(invoice, 1, Key("ItemService", "Installation Service"));
  Step6Ok();

  const DbRow header = m_svr.Row(8100, invoice);
  const std::string txnId = header.Text(kInvoiceTxnId);
  ASSERT_FALSE(txnId.empty());
  EXPECT_EQ(header.Number(kInvoiceFlags), 0);
  for (int32_t line : {first, second}) {
    EXPECT_EQ(m_svr.Row(8300, line).Number(kLineFlags), 0);
    EXPECT_EQ(m_svr.Row(8300, line).Text(kLineHeaderListId), txnId);
  }
  const std::string shown = QB().Show(txnId);
  EXPECT_LT(shown.find("Installation Service"), shown.find("Grinder")) << shown;
  const std::string answer =
      m_company.Ask("<InvoiceQueryRq requestID=\"1\"><TxnID>" + txnId +
                    "</TxnID><OwnerID>{29F0EB82-72AD-4871-B7F1-750E8150CC13}</OwnerID>"
                    "<OwnerID>{07CA1B42-A551-4992-A911-C43BAFE3A61D}</OwnerID></InvoiceQueryRq>");
  EXPECT_NE(answer.find("<DataExtValue>Anna</DataExtValue>"), std::string::npos) << answer;
  EXPECT_NE(answer.find("<DataExtValue>0,0,1,1;2,2</DataExtValue>"), std::string::npos) << answer;
}

TEST_F(StepSixTest, ANewCustomerOrVendorPassesItsKeyToEveryDependent) {
  const int32_t customer = NewCustomer("Neu");
  const int32_t vendor = m_svr.Add(6900, {{6909, "Neu Supplies"}, {6910, "1"}, {6904, "16"}});
  const std::string c = std::to_string(customer);
  const std::string v = std::to_string(vendor);
  // Each refers to the new record by RecId and carries a flag of the server's side only: it is
  // not sent, only updated, and keeps its flags.
  struct Dependent {
    int32_t tableId;
    int32_t refField;
    int32_t companion;
    bool ofVendor;
  };
  const Dependent dependents[] = {
      {1900, 1912, 1913, false}, {7300, 7311, 7312, false}, {7700, 7710, 7711, false},
      {8100, 8110, 8111, false}, {8900, 8909, 8910, false}, {8700, 8724, 8725, false},
      {8500, 8511, 8512, true},  {2900, 2928, 2929, true},  {3500, 3535, 3536, true},
      {4900, 4935, 4936, true},
  };
  std::vector<int32_t> recIds;
  for (const Dependent& d : dependents) {
    recIds.push_back(m_svr.Add(d.tableId, {{d.refField, d.ofVendor ? v : c},
                                           {d.tableId + 4, std::to_string(SF_HST_MOD)}}));
  }
  Step6Ok();

  const std::string customerKey = m_svr.Row(1900, customer).Text(kCustomerListId);
  const std::string vendorKey = m_svr.Row(6900, vendor).Text(6905);
  ASSERT_EQ(customerKey, QB().KeyOf("Customer", "Neu"));
  ASSERT_EQ(vendorKey, QB().KeyOf("Vendor", "Neu Supplies"));
  for (size_t i = 0; i < recIds.size(); ++i) {
    const Dependent& d = dependents[i];
    const DbRow row = m_svr.Row(d.tableId, recIds[i]);
    EXPECT_EQ(row.Text(d.companion), d.ofVendor ? vendorKey : customerKey) << d.tableId;
    EXPECT_EQ(row.Number(d.tableId + 4), SF_HST_MOD) << d.tableId;
  }
}

TEST_F(StepSixTest, InvoicesArePendingUnlessTheRegistrySaysOtherwise) {
  const struct {
    const char* setting;  // null: no value
    bool pending;
  } cases[] = {{"0", false}, {nullptr, true}, {"1", true}};
  NX_Registry registry(PTH_kProductKey);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "none");
    NX_Status status;
    if (c.setting) {
      ASSERT_TRUE(registry.SetString(status, "Invoice_IsPending", c.setting));
    } else {
      ASSERT_TRUE(registry.DeleteValue(status, "Invoice_IsPending"));
    }
    const int32_t invoice =
        NewInvoice(CafeRecId(), std::string("P-") + (c.setting ? c.setting : "x"), {{8134, "0"}});
    NewLine(invoice, 1, Key("ItemInventory", "Grinder"));
    Step6Ok();
    const std::string shown = QB().Show(m_svr.Row(8100, invoice).Text(kInvoiceTxnId));
    // (The request leaves a false IsPending out.)
    EXPECT_EQ(shown.find("<IsPending>true</IsPending>") != std::string::npos, c.pending) << shown;
  }
}

TEST_F(StepSixTest, ACardNumberTravelsInTheMemoAndNowhereElse) {
  const std::string cafe = Key("Customer", kCafe);
  const int32_t cash = m_svr.Add(8900, {{8909, std::to_string(CafeRecId())},
                                        {8910, cafe},
                                        {8912, "2026-03-14"},
                                        {8914, "20.00"},
                                        {8919, "Cash"},
                                        {8904, "16"}});
  const int32_t card = m_svr.Add(8900, {{8909, std::to_string(CafeRecId())},
                                        {8910, cafe},
                                        {8912, "2026-03-14"},
                                        {8914, "500.00"},
                                        {8917, "4111 1111 1111 1111"},
                                        {8918, "2005-03-20"},
                                        {8919, "Deposit"},
                                        {8904, "16"}});
  Step6Ok();

  const char memo[] = "Card No. 4111111111111111 Exp. Date 03/05 Deposit";
  const DbRow sent = m_svr.Row(8900, card);
  EXPECT_EQ(sent.Text(8919), memo);
  EXPECT_EQ(sent.Text(8917), "");
  EXPECT_EQ(sent.Number(8918), 0);
  EXPECT_NE(QB().Show(sent.Text(8905)).find(memo), std::string::npos);
  EXPECT_EQ(m_svr.Row(8900, cash).Text(8919), "Cash");
  EXPECT_NE(QB().Show(m_svr.Row(8900, cash).Text(8905)).find("<Memo>Cash</Memo>"),
            std::string::npos);

  // The debug copies and the log show the last four digits only.
  const std::string dump = WorkFile("QB_TxnReq.xml");
  EXPECT_NE(dump.find("Card No. ************1111 Exp. Date 03/05"), std::string::npos) << dump;
  for (const std::string& line : LogLines()) {
    EXPECT_EQ(line.find("4111111111111111"), std::string::npos) << line;
  }
}

TEST_F(StepSixTest, BrokenFlagsFailTheStep) {
  const int32_t changed = NewInvoice(CafeRecId(), "M-1", {{kInvoiceFlags, "32"}});
  NX_Status status = Step6();
  EXPECT_EQ(std::string(status.Description().c_str()),
            "*** Svr->Hst for <Invoice> encountered RecId(" + std::to_string(changed) +
                ") with SF_PDA_MOD flag set.  Please advise Tovalo Support of the circumstances "
                "of this error ***");
  m_svr.Delete(8100, changed);

  const int32_t both = NewCustomer("Both", {{kCustomerFlags, "48"}});
  status = Step6();
  EXPECT_EQ(std::string(status.Description().c_str()),
            "*** Svr->Hst for <Customer> encountered RecId(" + std::to_string(both) +
                ") with both SF_PDA_NEW and SF_PDA_MOD flags set.  Please advise Tovalo Support "
                "of the circumstances of this error ***");
  EXPECT_TRUE(RecordRequests(Requests()).empty());
}

// A record QuickBooks refuses stops nothing: it keeps its flags for the next run, the refusal
// is recorded with the record, QuickBooks' code and message, and the records after it go.
TEST_F(StepSixTest, ARefusedRecordKeepsItsFlagsAndTheOthersGo) {
  const int32_t broken = NewCustomer("Broken", {{1943, "80000999-1234567890"}});
  const int32_t after = NewCustomer("After");
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    Step6Ok();
    EXPECT_EQ(Refused(), 1);
    EXPECT_EQ(m_svr.Row(1900, broken).Number(kCustomerFlags), SF_PDA_NEW);
    EXPECT_EQ(m_svr.Row(1900, broken).Text(kCustomerListId), "");
    EXPECT_TRUE(Logged("*** Svr->Hst <Customer> 'Broken' RecId(" + std::to_string(broken) +
                       ") was refused by QuickBooks with errorCode(3140): "));
    EXPECT_TRUE(Logged("80000999-1234567890"));
  }
  EXPECT_EQ(m_svr.Row(1900, after).Number(kCustomerFlags), 0);
  EXPECT_EQ(m_svr.Row(1900, after).Text(kCustomerListId), Key("Customer", "After"));
}

TEST_F(StepSixTest, StepSixThenStepOneConverges) {
  const int32_t customer = NewCustomer("Neu");
  const int32_t job = NewCustomer("Chantier");
  m_svr.Set(1900, job, {{kCustomerParent, std::to_string(customer)}});
  m_svr.Set(1900, CafeRecId(), {{1934, "514-555-0000"}, {kCustomerFlags, "32"}});
  const int32_t invoice = NewInvoice(customer, "INV-4000", {{8169, "Anna"}});
  NewLine(invoice, 1, Key("ItemInventory", "Grinder"));
  NewLine(invoice, 2, "", {{8316, "A note"}});
  Step6Ok();
  Step1Ok();

  EXPECT_EQ(m_svr.Rows(1900).size(), QB().List("Customer").size());
  EXPECT_EQ(Mirror(1900, QB().KeyOf("Customer", "Neu")).Number(1901), customer);
  EXPECT_EQ(Mirror(1900, QB().KeyOf("Customer", "Neu:Chantier")).Number(kCustomerParent), customer);
  EXPECT_EQ(Find(1900, kCustomerName, "Caf\xE9 M\xFCller").Text(1934), "514-555-0000");
  const DbRow header = m_svr.Row(8100, invoice);
  EXPECT_EQ(header.Text(8169), "Anna");
  EXPECT_EQ(header.Number(8110), customer);
  const auto before = Snapshot();
  Step1Ok();
  EXPECT_EQ(Snapshot(), before);
}

// ---- from outside: a session lost midway, a crash with an answer in flight ----

// How many customers of the company carry the name or the name with "_01".
int CopiesOf(HstTest& t, const std::string& name) {
  int copies = 0;
  for (const plat::qb::ObjectSummary& customer : t.QB().List("Customer")) {
    if (customer.name == name || customer.name == name + "_01") ++copies;
  }
  return copies;
}

TEST_F(StepSixTest, ASessionLostMidwayLeavesTheRestForTheNextRun) {
  Step6Ok();  // the data-extension definitions: from now on a run begins with 7 queries
  const int32_t alpha = NewCustomer("Alpha");
  const int32_t beta = NewCustomer("Beta");
  {
    synctest::Interposer lost(m_company.QuickBooks());
    lost.FailAt(9, plat::qb::kQbFail);  // Beta's Add
    const NX_Status status = Step6();
    EXPECT_EQ(status.Code(), plat::qb::kQbFail);
  }
  EXPECT_EQ(m_svr.Row(1900, alpha).Number(kCustomerFlags), 0);
  EXPECT_EQ(m_svr.Row(1900, alpha).Text(kCustomerListId), QB().KeyOf("Customer", "Alpha"));
  EXPECT_EQ(m_svr.Row(1900, beta).Number(kCustomerFlags), SF_PDA_NEW);

  Step6Ok();
  EXPECT_EQ(m_svr.Row(1900, beta).Text(kCustomerListId), QB().KeyOf("Customer", "Beta"));
  EXPECT_EQ(CopiesOf(*this, "Alpha"), 1);
  EXPECT_EQ(CopiesOf(*this, "Beta"), 1);
}

class StepSixCrash : public StepSixTest, public ::testing::WithParamInterface<int> {};

TEST_P(StepSixCrash, NoRecordIsSentTwice) {
  const int inFlight = GetParam();
  Step6Ok();
  const char* names[] = {"Alpha", "Beta", "Gamma"};
  std::vector<int32_t> recIds;
  for (const char* name : names) recIds.push_back(NewCustomer(name));

  // The process that runs the step holds nothing of the files when it dies: this one lets go
  // of them first.
  m_admDb = nullptr;
  m_svrDb = nullptr;
  m_company.CloseControl();
  ASSERT_EQ(OpenDatabaseCount(), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    synctest::Interposer crash(m_company.QuickBooks());
    crash.ExitAfter(7 + inFlight);  // QuickBooks has added the record; its answer is lost
    Step6();
    std::_Exit(0);
  }
  int code = 0;
  ASSERT_EQ(waitpid(child, &code, 0), child);
  ASSERT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == 9) << code;

  // The database the dead process left reads as a sound file.
  tovalo::testing::MrxFile file;
  std::string error;
  ASSERT_TRUE(tovalo::testing::ReadMrx(m_folder.HostPath("Company.mrx"), file, error)) << error;
  for (const std::string& problem : tovalo::testing::CheckMrxLayout(file)) ADD_FAILURE() << problem;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m_svr.Row(1900, recIds[i]).Number(kCustomerFlags), i + 1 < inFlight ? 0 : SF_PDA_NEW)
        << names[i];
  }

  Step6Ok();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    const DbRow sent = m_svr.Row(1900, recIds[i]);
    EXPECT_EQ(sent.Number(kCustomerFlags), 0);
    EXPECT_FALSE(sent.Text(kCustomerListId).empty());
    EXPECT_EQ(CopiesOf(*this, names[i]), 1);
  }
  NX_Status status;
  AddInFlight mark;
  EXPECT_FALSE(SyncWorkFindAddInFlight(status, Params().svrPath, 1900, recIds[inFlight - 1], &mark));
}

INSTANTIATE_TEST_SUITE_P(InFlight, StepSixCrash, ::testing::Values(1, 2, 3));

// ---- Adds in flight: what a run does with the mark of an Add whose answer it never read ----

// The adoption rule: only an object that matches the mark and was made after it is taken over.
TEST_F(StepSixTest, AMarkedAddTakesOverOnlyTheObjectItMade) {
  const struct {
    const char* what;
    bool invoice;
    bool madeBefore;   // the company's object existed an hour before the mark
    const char* customer;  // an invoice's customer in the company
    const char* date;
    bool adopted;
  } cases[] = {
      {"a customer made after the mark", false, false, "", "", true},
      {"a customer that existed before the mark", false, true, "", "", false},
      {"an invoice made after the mark", true, false, "Caf\xC3\xA9 M\xC3\xBCller", "2026-03-14",
       true},
      {"an invoice that existed before the mark", true, true, "Caf\xC3\xA9 M\xC3\xBCller",
       "2026-03-14", false},
      {"the same number for another customer", true, false, "Euro Shop \xE2\x82\xAC",
       "2026-03-14", false},
      {"the same number and customer on another day", true, false, "Caf\xC3\xA9 M\xC3\xBCller",
       "2026-03-15", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "Bakery " + std::to_string(++n);
    const std::string number = "M-" + std::to_string(n);
    const std::string object =
        c.invoice ? "<InvoiceRet><CustomerRef><FullName>" + std::string(c.customer) +
                        "</FullName></CustomerRef><TxnDate>" + c.date + "</TxnDate><RefNumber>" +
                        number + "</RefNumber></InvoiceRet>"
                  : "<CustomerRet><Name>" + name + "</Name></CustomerRet>";
    std::string key;
    std::string error;
    if (c.madeBefore) {
      key = QB().Add(object, &error);
      Advance(3600 * 1000);
    }
    const int32_t recId = c.invoice ? NewInvoice(CafeRecId(), number) : NewCustomer(name);
    AddInFlight mark;
    mark.tableId = c.invoice ? 8100 : 1900;
    mark.recId = recId;
    mark.sentUtc = plat::NowUtcMillis() / 1000;
    if (c.invoice) {
      mark.refNumber = number.c_str();
      mark.entityKey = Key("Customer", kCafe).c_str();
      NX_Date day;
      ASSERT_TRUE(day.ParseDate("2026-03-14"));
      mark.txnDate = day.Seconds();
    } else {
      mark.fullName = name.c_str();
    }
    NX_Status status;
    SyncWorkSetAddInFlight(status, Params().svrPath, mark);
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
    if (!c.madeBefore) {
      Advance(5000);
      key = QB().Add(object, &error);
    }
    ASSERT_FALSE(key.empty()) << error;
    Requests();

    Step6Ok();
    const std::vector<std::string> requests = RecordRequests(Requests());
    const std::string add = c.invoice ? "InvoiceAddRq 0" : "CustomerAddRq 0";
    const int32_t tableId = c.invoice ? 8100 : 1900;
    const DbRow row = m_svr.Row(tableId, recId);
    EXPECT_EQ(row.Number(tableId + 4), 0);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), add), c.adopted ? 0 : 1);
    if (c.adopted) {
      EXPECT_EQ(row.Text(tableId + 5), key);
      EXPECT_EQ(row.Text(tableId + 8), EditSequence(key));
    } else {
      EXPECT_NE(row.Text(tableId + 5), key);
    }
    EXPECT_FALSE(SyncWorkFindAddInFlight(status, Params().svrPath, tableId, recId, &mark));
  }
}

// The answer to an invoice's Add is lost; the next run finds the invoice, takes it over and
// gives it what it gives a new one: its lines' keys and flags, its data extensions.
TEST_F(StepSixTest, ATakenOverInvoiceGetsItsLinesKeysAndItsDataExtensions) {
  const int32_t invoice = NewInvoice(CafeRecId(), "INV-5000", {{8168, "1,1;2,2"}, {8169, "Anna"}});
  const int32_t line = NewLine(invoice, 1, Key("ItemInventory", "Grinder"));
  QB().LoseNextAnswer("InvoiceAddRq");
  EXPECT_TRUE(Step6().Failed());
  EXPECT_EQ(m_svr.Row(8100, invoice).Number(kInvoiceFlags), SF_PDA_NEW);
  Requests();

  Step6Ok();
  const std::vector<std::string> requests = RecordRequests(Requests());
  EXPECT_EQ(requests, std::vector<std::string>{"InvoiceQueryRq 0"});
  std::vector<std::string> keys;
  for (const plat::qb::ObjectSummary& each : QB().List("Invoice")) {
    if (each.name == "INV-5000") keys.push_back(each.key);
  }
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(m_svr.Row(8100, invoice).Text(kInvoiceTxnId), keys[0]);
  EXPECT_EQ(m_svr.Row(8300, line).Text(kLineHeaderListId), keys[0]);
  EXPECT_EQ(m_svr.Row(8300, line).Number(kLineFlags), 0);
  const std::string answer =
      m_company.Ask("<InvoiceQueryRq requestID=\"1\"><TxnID>" + keys[0] +
                    "</TxnID><OwnerID>{29F0EB82-72AD-4871-B7F1-750E8150CC13}</OwnerID>"
                    "<OwnerID>{07CA1B42-A551-4992-A911-C43BAFE3A61D}</OwnerID></InvoiceQueryRq>");
  EXPECT_NE(answer.find("<DataExtValue>Anna</DataExtValue>"), std::string::npos) << answer;
  EXPECT_NE(answer.find("<DataExtValue>1,1;2,2</DataExtValue>"), std::string::npos) << answer;
  EXPECT_TRUE(Logged("Invoice 'INV-5000' was already in QuickBooks from an interrupted sync; it "
                     "was not sent again."));
}

// A warning that comes with the new object is a success: the record is not sent again.
TEST_F(StepSixTest, AWarningWithTheNewObjectIsASuccess) {
  QB().AnswerNextWithWarning("CustomerAddRq", 530, "Added; the credit limit is ignored.");
  const int32_t customer = NewCustomer("Warned");
  Step6Ok();
  EXPECT_EQ(m_svr.Row(1900, customer).Number(kCustomerFlags), 0);
  EXPECT_EQ(m_svr.Row(1900, customer).Text(kCustomerListId), QB().KeyOf("Customer", "Warned"));
  Step6Ok();
  EXPECT_EQ(CopiesOf(*this, "Warned"), 1);
}

// ---- texts the 8-bit form cannot hold ----

// A customer whose name holds a character outside Windows-1252 is stored with '?' in its
// place; a change of its phone on a device leaves the name alone in the company, and a change
// of the name itself is sent.
TEST_F(StepSixTest, ATextThatLostCharactersIsNotSentBack) {
  const std::string name = "\xC5\x81ukasz Caf\xC3\xA9";  // "Łukasz Café"
  std::string error;
  const std::string key = QB().Add("<CustomerRet><Name>" + name + "</Name><Phone>902-555-0100"
                                   "</Phone></CustomerRet>",
                                   &error);
  ASSERT_FALSE(key.empty()) << error;
  Step1Ok();
  const DbRow stored = Mirror(1900, key);
  ASSERT_EQ(stored.Text(kCustomerName), "?ukasz Caf\xE9");

  m_svr.Set(1900, stored.Number(1901), {{1934, "902-555-0199"}, {kCustomerFlags, "32"}});
  Step6Ok();
  std::string shown = QB().Show(key);
  EXPECT_NE(shown.find("<Name>" + name + "</Name>"), std::string::npos) << shown;
  EXPECT_NE(shown.find("<Phone>902-555-0199</Phone>"), std::string::npos) << shown;
  EXPECT_EQ(m_svr.Row(1900, stored.Number(1901)).Number(kCustomerFlags), 0);
  EXPECT_TRUE(Logged("Svr->Hst <Customer> RecId(" + std::to_string(stored.Number(1901)) +
                     ") leaves 'Name' out of its Mod: QuickBooks holds characters its stored "
                     "text '?ukasz Caf\xE9' lost."));

  Step1Ok();
  m_svr.Set(1900, stored.Number(1901), {{kCustomerName, "Lukasz Cafe"}, {kCustomerFlags, "32"}});
  Step6Ok();
  shown = QB().Show(key);
  EXPECT_NE(shown.find("<Name>Lukasz Cafe</Name>"), std::string::npos) << shown;
}

}  // namespace
}  // namespace hsttest
