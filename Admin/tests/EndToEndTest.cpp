// A device's sync from end to end over loopback: the server's listener, the request handler, the
// round trip's real steps (5, 6, 1 and 2) and the simulated company, driven by the device test
// client. The company is a small fixture; each test has a work folder of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>

#include "Admin/printing/AP_PrintLayoutStore.h"
#include "Admin/tests/SyncLogonTesting.h"
#include "NX_Common_V1/NX_Buffer.h"
#include "platform/os/plat_clock.h"
#include "platform/qb/plat_qb_sim.h"
#include "sync/QBSession.h"
#include "testing/LogCapture.h"
#include "testing/ThreadGate.h"
#include "testing/sync/TfrFileTesting.h"

namespace {

using namespace logon_testing;
using tovalo::testing::DbRecord;
using tovalo::testing::BodyFieldStart;
using tovalo::testing::ReadUsrToPda;
using tovalo::testing::TfrContents;
using tovalo::testing::TfrRecord;

constexpr int32_t kLastReadDateTime = 707;

// Acme syncs on the device's initiative with a simulated company made from the Canadian
// fixture; Joe may receive every customer, item and transaction.
class EndToEndTest : public SyncLogonTest {
 protected:
  EndToEndTest() {
    m_companyFile = m_work.File("Acme.qbsim");
    std::string error;
    EXPECT_TRUE(plat::qb::CreateCompanyFromFixture(
        std::string(PLAT_QB_FIXTURES) + "/company_ca.xml", m_companyFile, &error))
        << error;
    m_admin.Set(700, m_company, {{704, m_companyFile}, {709, "1"}, {710, "4"}});
    m_admin.Set(300, m_joeRecId, tovalo::testing::kUserReceivesEverything);
  }

  // The connections end before the clock a test installed goes (their last event reads it).
  ~EndToEndTest() override {
    EXPECT_TRUE(tovalo::testing::WaitFor([] { return ServerRunningConnections() == 0; }, 60000));
  }

  // A virtual clock for the rest of the test, from now on.
  plat::VirtualClock& UseVirtualClock() {
    m_clock = std::make_unique<plat::VirtualClock>(plat::RealClock().NowUtcMillis());
    m_useClock = std::make_unique<plat::ScopedClock>(*m_clock);
    return *m_clock;
  }

  // The records of a table in the file the device received last.
  std::vector<tovalo::testing::TfrRecord> Received(DeviceTestClient& device, int32_t tableId) {
    const TfrContents contents =
        ReadUsrToPda(FileBytes(device.ReceivedPath("UsrToPda.tfr")), PdaSchema);
    EXPECT_TRUE(contents.ok) << contents.error;
    std::vector<tovalo::testing::TfrRecord> records;
    for (const auto& record : contents.records) {
      if (record.tableId == tableId) records.push_back(record);
    }
    return records;
  }
  // The values of a record in the file the device received last, as the device holds them;
  // empty when the file does not carry it.
  tovalo::testing::FieldTexts ReceivedValues(DeviceTestClient& device, int32_t tableId,
                                             int32_t recId) {
    tovalo::testing::FieldTexts values;
    for (const TfrRecord& record : Received(device, tableId)) {
      if (record.recId != recId) continue;
      for (const auto& field : record.fields) {
        if (field.text != "NULL") values.push_back({field.id, field.text});
      }
    }
    return values;
  }

  // A first logon of a new device, which must end well.
  std::unique_ptr<DeviceTestClient> FirstLogon() {
    auto device = Device("Joe");
    const DeviceLogonReport report = Logon(*device);
    EXPECT_TRUE(report.Completed()) << report.error;
    if (!report.answers.empty()) {
      EXPECT_EQ(report.Last().serverMessage, "");
    }
    return device;
  }

  // A logon that sends the device's transfer file the writer holds.
  DeviceLogonReport LogonWith(DeviceTestClient& device, const PdaToUsrWriter& writer) {
    DeviceLogonOptions options;
    options.pdaToUsrFile = m_work.File("device-" + std::to_string(++m_files) + ".tfr");
    writer.WriteTo(options.pdaToUsrFile);
    return Logon(device, options);
  }
  // A logon that sends one new customer of that name (Windows-1252 text) with the device's
  // RecId; it must end well.
  void SendCustomer(DeviceTestClient& device, const std::string& name, int32_t recId) {
    PdaToUsrWriter writer(PdaSchema);
    writer.Add(1900, {{1901, std::to_string(recId)}, {1904, "16"}, {1909, name}});
    const DeviceLogonReport report = LogonWith(device, writer);
    EXPECT_TRUE(report.Completed()) << report.error;
    if (!report.answers.empty()) {
      EXPECT_EQ(report.Last().serverMessage, "");
    }
  }
  std::unique_ptr<plat::qb::CompanyControl> Company() {
    std::string error;
    auto control = plat::qb::CompanyControl::Open(m_companyFile, &error);
    EXPECT_TRUE(control) << error;
    return control;
  }
  tovalo::testing::SyncTestDb Server() const {
    return tovalo::testing::SyncTestDb(SvrSchema, NX_Path(m_work.File("Acme.mrx").c_str()));
  }

  // The permissions of a user who receives everything.
  static tovalo::testing::FieldTexts Everything() {
    return tovalo::testing::kUserReceivesEverything;
  }

  plat::qb::SimulatedQuickBooks m_quickBooks;
  plat::qb::ScopedProcessorFactory m_processor{m_quickBooks};
  std::string m_companyFile;
  std::unique_ptr<plat::VirtualClock> m_clock;
  std::unique_ptr<plat::ScopedClock> m_useClock;
  int32_t m_files = 0;
};

TEST_F(EndToEndTest, AFirstSyncFillsTheServerAndUserDatabasesAndTheDevice) {
  UseVirtualClock();
  auto company = Company();
  auto device = FirstLogon();
  // Step 6 made the data-extension definitions before step 1 read the company.
  std::vector<std::string> requests;
  for (const auto& entry : company->Traffic()) requests.push_back(entry.request);
  const auto defined = std::find(requests.begin(), requests.end(), "DataExtDefAddRq");
  EXPECT_NE(defined, requests.end()) << ::testing::PrintToString(requests);
  EXPECT_LT(defined, std::find(requests.begin(), requests.end(), "CustomerQueryRq"));

  const auto customers = Server().Rows(1900);
  ASSERT_FALSE(customers.empty());
  for (const auto& row : customers) EXPECT_NE(row.Text(1905), "");
  EXPECT_EQ(m_joe.Rows(1900).size(), customers.size());
  const auto received = Received(*device, 1900);
  EXPECT_EQ(received.size(), customers.size());
  for (const TfrRecord& record : received) EXPECT_EQ(record.syncFlags, 0x01u);
  // Jobs name their customer in the user's terms.
  for (const auto& row : m_joe.Rows(1900)) {
    if (row.Text(1909) == "Terrasse") {
      EXPECT_EQ(m_joe.Row(1900, row.Number(1912)).Text(1909), "Caf\xE9 M\xFCller");
    }
  }
  const int32_t now = static_cast<int32_t>(NX_Date::NowSeconds());
  EXPECT_EQ(m_admin.Row(700, m_company).Number(kLastReadDateTime), now);
  EXPECT_EQ(m_admin.Row(300, m_joeRecId).Number(318), now);  // LastSyncDateTime
  EXPECT_TRUE(HasEvent("Performing PdaInitiated steps."));
}

// The device's offline work: a customer with a job, and an invoice for the job with a line of
// an item, a line group and a line of text only (ItemType 12).
TEST_F(EndToEndTest, ADeviceInvoiceReachesTheCompanyAndComesBackAsTheCompanysVersion) {
  auto device = FirstLogon();
  int32_t grinder = 0;
  int32_t group = 0;
  for (const auto& row : m_joe.Rows(2900)) {
    if (row.Text(2909) == "Grinder") grinder = row.Number(2901);
  }
  for (const auto& row : m_joe.Rows(3100)) group = row.Number(3101);
  ASSERT_NE(grinder, 0);
  ASSERT_NE(group, 0) << "the fixture has an item group";

  // 2031-03-04 12:00 UTC: after 2030-01-01, which the company's full query once cut off.
  const std::string date = "1930478400";
  PdaToUsrWriter writer(PdaSchema);
  writer.Add(1900, {{1901, "90010"}, {1904, "16"}, {1909, "Offline Customer"}});
  writer.Add(1900, {{1901, "90011"}, {1904, "16"}, {1909, "Roof"}, {1912, "90010"}});
  writer.Add(8100, {{8101, "90020"},
                    {8104, "16"},
                    {8110, "90011"},
                    {8118, date},
                    {8119, "J-1"},
                    {8168, "signed"}});
  writer.Add(8300, {{8301, "90021"},
                    {8304, "16"},
                    {8307, "1"},
                    {8308, "1"},
                    {8309, "90020"},
                    {8311, std::to_string(grinder)},
                    {8317, "2"},
                    {8319, "10.00"}});
  writer.Add(8300, {{8301, "90022"},
                    {8304, "16"},
                    {8307, "2"},
                    {8308, "12"},
                    {8309, "90020"},
                    {8316, "Delivered by hand"}});
  writer.Add(8300, {{8301, "90023"},
                    {8304, "16"},
                    {8307, "3"},
                    {8308, "5"},
                    {8309, "90020"},
                    {8311, std::to_string(group)},
                    {8317, "1"}});
  // Held open, the company keeps the traffic of this logon in memory.
  auto company = Company();
  company->ClearTraffic();
  const DeviceLogonReport report = LogonWith(*device, writer);
  ASSERT_TRUE(report.Completed()) << report.error;
  ASSERT_EQ(report.Last().serverMessage, "");

  std::vector<std::string> adds;
  for (const auto& entry : company->Traffic()) {
    if (entry.request.find("AddRq") != std::string::npos) {
      adds.push_back(entry.request + " " + std::to_string(entry.statusCode));
    }
  }
  const std::vector<std::string> wantAdds = {"CustomerAddRq 0", "CustomerAddRq 0", "InvoiceAddRq 0",
                                             "DataExtAddRq 0", "DataExtAddRq 0"};
  EXPECT_TRUE(std::search(adds.begin(), adds.end(), wantAdds.begin(), wantAdds.end()) != adds.end())
      << ::testing::PrintToString(adds);
  const std::string job = company->KeyOf("Customer", "Offline Customer:Roof");
  EXPECT_FALSE(job.empty());
  company.reset();

  // Step 1 read the invoice back: the server holds it with its TxnID, after 2030 as well.
  const DbRecord invoice = Server().Row(8100, m_joe.Row(8100, 90020).Number(8103));
  EXPECT_NE(invoice.Text(8105), "");
  EXPECT_EQ(invoice.Number(8104), 0);
  EXPECT_EQ(invoice.Text(8111), job);
  // The next file carries the server's versions; the line without an item left the device.
  std::map<int32_t, uint32_t> flags;
  for (const TfrRecord& record : Received(*device, 8100)) flags[record.recId] = record.syncFlags;
  for (const TfrRecord& record : Received(*device, 8300)) flags[record.recId] = record.syncFlags;
  EXPECT_NE(flags[90020] & 0x02u, 0u);
  EXPECT_NE(flags[90021] & 0x02u, 0u);
  EXPECT_NE(flags[90022] & 0x04u, 0u);
  EXPECT_FALSE(m_joe.Row(8300, 90022).Exists());
}

// What the company holds, object by object.
std::string Holdings(plat::qb::CompanyControl& company) {
  std::string text;
  for (const auto& object : company.List("")) {
    text += object.kind + "|" + object.key + "|" + object.name + "|" + object.editSequence + "\n";
  }
  return text;
}

// A device file with a record that cannot be read whole: a line cut inside a text, inside a
// number, before a field, a line with bytes after its last field, a record of a table the
// program does not know. None of the file reaches the user database or the company, the file is
// kept aside, and the device's next sync completes.
TEST_F(EndToEndTest, ADeviceFileWithARecordThatIsNotWholeIsRefusedWhole) {
  plat::VirtualClock& clock = UseVirtualClock();
  auto device = FirstLogon();
  int32_t grinder = 0;
  for (const auto& row : m_joe.Rows(2900)) {
    if (row.Text(2909) == "Grinder") grinder = row.Number(2901);
  }
  ASSERT_NE(grinder, 0);
  const tovalo::testing::FieldTexts line = {{8301, "90102"},   {8304, "16"},
                                            {8307, "2"},       {8308, "1"},
                                            {8309, "90101"},   {8311, std::to_string(grinder)},
                                            {8316, "Handle"},  {8317, "2"},
                                            {8319, "12.50"},   {8321, "25.00"}};
  PdaToUsrWriter bodies(PdaSchema);
  const std::string body = bodies.Body(8300, line);
  auto cut = [&](int32_t field, size_t into) {
    return body.substr(0, BodyFieldStart(PdaSchema, 8300, body, field) + into);
  };
  const struct {
    const char* what;
    int32_t tableId;  // of the file's last record
    std::string body;
  } cases[] = {
      {"a line cut inside its Desc", 8300, cut(8316, 3)},
      {"a line cut inside its Quantity", 8300, cut(8317, 4)},
      {"a line cut before its Rate", 8300, cut(8319, 0)},
      {"a line with bytes after its last field", 8300, body + "xyz"},
      {"a record of table 0x7777", 0x7777,
       bodies.Body(1900, {{1901, "90103"}, {1904, "16"}, {1909, "Stranger"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ServerClearEvents();
    PdaToUsrWriter writer(PdaSchema);
    writer.Add(1900, {{1901, "90100"}, {1904, "16"}, {1909, "Refused Customer"}});
    writer.Add(8100, {{8101, "90101"}, {8104, "16"}, {8110, "90100"}, {8119, "D-1001"}});
    writer.Add(8300, {{8301, "90104"}, {8304, "16"}, {8307, "1"}, {8308, "1"}, {8309, "90101"},
                      {8311, std::to_string(grinder)}, {8317, "1"}, {8319, "80.00"},
                      {8321, "80.00"}});
    writer.AddBody(c.tableId, c.body);
    std::string before;
    {
      auto company = Company();
      before = Holdings(*company);
      company->ClearTraffic();
    }
    const size_t asideBefore = FilesStartingWith("Joe_PdaToUsr_").size();
    clock.Advance(2000);  // a dated name of its own for the file kept aside
    const DeviceLogonReport refused = LogonWith(*device, writer);
    ASSERT_EQ(refused.answers.size(), 1u) << refused.error;
    EXPECT_EQ(refused.answers[0].serverMessage.rfind("The device's changes could not be read", 0), 0u)
        << refused.answers[0].serverMessage;
    EXPECT_FALSE(m_joe.Row(1900, 90100).Exists());
    EXPECT_FALSE(m_joe.Row(8100, 90101).Exists());
    EXPECT_FALSE(m_joe.Row(8300, 90104).Exists());
    {
      auto company = Company();
      EXPECT_EQ(Holdings(*company), before);
      EXPECT_TRUE(company->Traffic().empty());
    }
    EXPECT_EQ(FilesStartingWith("Joe_PdaToUsr_").size(), asideBefore + 1);
    const auto events = Events();
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const std::string& event) {
      return event.rfind("'Joe' - the transfer file from the pda could not be read", 0) == 0;
    })) << ::testing::PrintToString(events);

    const DeviceLogonReport next = Logon(*device);
    ASSERT_TRUE(next.Completed()) << next.error;
    EXPECT_EQ(next.Last().serverMessage, "");
    EXPECT_FALSE(m_joe.Row(8100, 90101).Exists());
  }
}

// A device invoice whose customer the user database does not hold goes to the company without
// one, which QuickBooks refuses at every sync: the customer beside it reaches the company all
// the same, the refusal is recorded for the administrator, and every sync ends as done with the
// device told of it.
TEST_F(EndToEndTest, AChangeTheCompanyRefusesHoldsUpNeitherTheOthersNorTheSyncs) {
  auto device = FirstLogon();
  PdaToUsrWriter writer(PdaSchema);
  writer.Add(1900, {{1901, "90200"}, {1904, "16"}, {1909, "Welcome Customer"}});
  writer.Add(8100, {{8101, "90201"}, {8104, "16"}, {8110, "77777"}, {8119, "R-1"}});
  ServerClearEvents();
  const DeviceLogonReport report = LogonWith(*device, writer);
  const std::string told = "1 change(s) were refused by QuickBooks; see the administrator.";
  ASSERT_TRUE(report.Completed()) << report.error;
  EXPECT_EQ(report.Last().serverMessage, told);
  EXPECT_EQ(report.Last().files, std::vector<std::string>{"UsrToPda.tfr"});
  EXPECT_FALSE(Company()->KeyOf("Customer", "Welcome Customer").empty());

  // The invoice waits in the server database, flagged, for the next run.
  int32_t invoice = 0;
  for (const auto& row : Server().Rows(8100)) {
    if (row.Text(8119) == "R-1") invoice = row.Number(8101);
  }
  ASSERT_NE(invoice, 0);
  EXPECT_EQ(Server().Row(8100, invoice).Text(8105), "");
  EXPECT_EQ(Server().Row(8100, invoice).Number(8104), 0x10);
  const std::string refusal =
      "*** Svr->Hst <Invoice> 'R-1' RecId(" + std::to_string(invoice) +
      ") was refused by QuickBooks with errorCode(3180): The element "
      "InvoiceAddRq/InvoiceAdd/CustomerRef is missing.  It is sent again at each sync until it "
      "is mended or deleted ***";
  EXPECT_TRUE(HasEvent(refusal)) << ::testing::PrintToString(Events());
  EXPECT_TRUE(HasEvent("'Joe' - " + told));

  // The next sync sends it again, and ends as done too.
  ServerClearEvents();
  const DeviceLogonReport next = Logon(*device);
  ASSERT_TRUE(next.Completed()) << next.error;
  EXPECT_EQ(next.Last().serverMessage, told);
  EXPECT_TRUE(HasEvent(refusal));
}

// The company and the device both changed Café Müller's phone since the last sync.
TEST_F(EndToEndTest, BothSidesChangedACustomerAndTheCompanysSettingDecides) {
  constexpr int32_t kPhone = 1934;
  auto device = FirstLogon();
  int32_t cafe = 0;
  for (const auto& row : m_joe.Rows(1900)) {
    if (row.Text(1909) == "Caf\xE9 M\xFCller") cafe = row.Number(1901);
  }
  ASSERT_NE(cafe, 0);
  const std::string key = Company()->KeyOf("Customer", "Café Müller");
  struct Case {
    int32_t setting;
    const char* wantCompany;  // the phone in the company after the sync
    size_t wantConflicts;     // rows in the conflicts table
  } cases[] = {
      {CF_PDA_WINS, "device", 0}, {CF_QUICKBOOKS_WINS, "company", 0}, {CF_MANUAL, "company", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    m_admin.Set(700, m_company, {{710, std::to_string(c.setting)}});
    // The device sends its copy as it received it, with the phone changed.
    PdaToUsrWriter writer(PdaSchema);
    tovalo::testing::FieldTexts values = ReceivedValues(*device, 1900, cafe);
    if (values.empty()) {
      // Not in the last file: the device's copy is the user database's.
      values = {{1901, std::to_string(cafe)},
                {1909, "Caf\xE9 M\xFCller"},
                {1908, m_joe.Row(1900, cafe).Text(1908)}};
    }
    // Later values of a field take the place of earlier ones.
    values.push_back({1904, "32"});
    values.push_back({kPhone, "device"});
    writer.Add(1900, values);
    std::string error;
    ASSERT_TRUE(Company()->EditExternally(key, "Phone", "company", &error)) << error;
    const DeviceLogonReport report = LogonWith(*device, writer);
    ASSERT_TRUE(report.Completed()) << report.error;
    EXPECT_EQ(report.Last().serverMessage, "");
    const std::string shown = Company()->Show(key);
    EXPECT_NE(shown.find(std::string("<Phone>") + c.wantCompany + "</Phone>"), std::string::npos)
        << shown;
    EXPECT_EQ(m_admin.Rows(500).size(), c.wantConflicts);
  }
}

// Without data extensions, and with a company that speaks qbXML 1.1 only: nothing is asked
// that the company cannot answer.
TEST_F(EndToEndTest, AnOldCompanyWithoutDataExtensionsSyncsWithoutErrors) {
  Set("DataExtEnabled", "0");
  auto company = Company();
  company->SetVersions(std::vector<std::string>{"1.0", "1.1"});
  auto device = FirstLogon();
  SendCustomer(*device, "Old Style", 90030);
  EXPECT_FALSE(company->KeyOf("Customer", "Old Style").empty());
  std::vector<std::string> requests;
  for (const auto& entry : company->Traffic()) {
    requests.push_back(entry.request);
    EXPECT_EQ(entry.statusCode, 0) << entry.request << " " << entry.keys;
    EXPECT_EQ(entry.request.find("DataExt"), std::string::npos) << entry.request;
    EXPECT_EQ(entry.request.find("ItemAssembly"), std::string::npos) << entry.request;
  }
  EXPECT_NE(std::find(requests.begin(), requests.end(), "CustomerAddRq"), requests.end());
}

// Acme (Joe) and Beta (Bea), synced one after the other by the same server.
TEST_F(EndToEndTest, EachUserTouchesOnlyTheirOwnCompany) {
  const std::string betaFile = m_work.File("Beta.qbsim");
  std::string error;
  ASSERT_TRUE(plat::qb::CreateCompanyFromFixture(std::string(PLAT_QB_FIXTURES) + "/company_us.xml",
                                                 betaFile, &error))
      << error;
  const int32_t beta = m_admin.AddCompany("Beta", m_work.File("Beta.mrx"), 1);
  m_admin.Set(700, beta, {{704, betaFile}});
  m_admin.Set(300, m_admin.AddUser("Bea", m_work.File("Bea.mrx"), beta), Everything());
  auto acme = Company();
  auto betaCompany = plat::qb::CompanyControl::Open(betaFile, &error);
  ASSERT_TRUE(betaCompany) << error;

  struct Case {
    const char* user;
    plat::qb::CompanyControl* asked;
    plat::qb::CompanyControl* untouched;
  } cases[] = {{"Joe", acme.get(), betaCompany.get()}, {"Bea", betaCompany.get(), acme.get()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    acme->ClearTraffic();
    betaCompany->ClearTraffic();
    auto device = Device(c.user);
    const DeviceLogonReport report = Logon(*device);
    ASSERT_TRUE(report.Completed()) << report.error;
    EXPECT_EQ(report.Last().serverMessage, "");
    EXPECT_FALSE(c.asked->Traffic().empty());
    EXPECT_TRUE(c.untouched->Traffic().empty());
  }
  // Each server database mirrors its own company.
  const auto names = [](const std::string& file) {
    std::vector<std::string> texts;
    const tovalo::testing::SyncTestDb db(SvrSchema, NX_Path(file.c_str()));
    for (const auto& row : db.Rows(1900)) texts.push_back(row.Text(1909));
    return texts;
  };
  const auto acmeNames = names(m_work.File("Acme.mrx"));
  const auto betaNames = names(m_work.File("Beta.mrx"));
  const auto holds = [](const std::vector<std::string>& texts, const char* name) {
    return std::find(texts.begin(), texts.end(), name) != texts.end();
  };
  EXPECT_TRUE(holds(acmeNames, "Terrasse"));  // a job of the Canadian fixture only
  EXPECT_FALSE(holds(acmeNames, "Patio"));
  EXPECT_TRUE(holds(betaNames, "Patio"));  // its counterpart in the US fixture
  EXPECT_FALSE(holds(betaNames, "Terrasse"));
}

// A balance the company changes without a new EditSequence.
TEST_F(EndToEndTest, ASilentBalanceChangeReachesOnlyUsersWhoSeeBalances) {
  int32_t ann = 0;
  for (const auto& row : m_admin.Rows(300)) {
    if (row.Text(305) == "Ann") ann = row.Number(301);
  }
  ASSERT_NE(ann, 0);
  tovalo::testing::FieldTexts noBalances = Everything();
  noBalances.push_back({343, "0"});
  m_admin.Set(300, ann, noBalances);
  auto joe = FirstLogon();
  auto annDevice = Device("Ann");
  ASSERT_TRUE(Logon(*annDevice).Completed());

  std::string error;
  ASSERT_TRUE(Company()->EditSilently(Company()->KeyOf("Customer", "Café Müller"), "Balance",
                                      "123.45", &error))
      << error;
  struct Case {
    DeviceTestClient* device;
    bool wantBalance;
  } cases[] = {{joe.get(), true}, {annDevice.get(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wantBalance);
    ASSERT_TRUE(Logon(*c.device).Completed());
    bool received = false;
    for (const TfrRecord& record : Received(*c.device, 1900)) {
      if (record.Text(1909) != "Caf\xE9 M\xFCller") continue;
      received = true;
      EXPECT_EQ(record.Text(1948), "123.45");
    }
    EXPECT_EQ(received, c.wantBalance);
  }
}

// QuickBooks answers busy: the session waits (on a virtual clock) and asks again, four times
// at most.
TEST_F(EndToEndTest, ABusyCompanyIsAskedAgainAndAnUnfinishedRoundTripIsRetried) {
  plat::VirtualClock& clock = UseVirtualClock();
  auto device = FirstLogon();
  auto company = Company();

  company->FailRequests(3, plat::qb::kQbBusy, "The company is busy.");
  const int64_t before = clock.NowUtcMillis();
  SendCustomer(*device, "Patient Customer", 90040);
  EXPECT_FALSE(company->KeyOf("Customer", "Patient Customer").empty());
  EXPECT_GE(clock.NowUtcMillis() - before, 3 * QBSession::kBusyWaitMillis);

  // Busy four times: step 6 gives up, step 1 is not run, the device hears why.
  company->FailRequests(4, plat::qb::kQbBusy, "The company is busy.");
  company->ClearTraffic();
  PdaToUsrWriter writer(PdaSchema);
  writer.Add(1900, {{1901, "90041"}, {1904, "16"}, {1909, "Later Customer"}});
  const DeviceLogonReport failed = LogonWith(*device, writer);
  ASSERT_FALSE(failed.answers.empty()) << failed.error;
  EXPECT_NE(failed.Last().serverMessage, "");
  EXPECT_EQ(failed.Last().serverState, TfrStateServer().ToString().c_str());
  for (const auto& entry : company->Traffic()) {
    EXPECT_EQ(entry.request.find("Query"), std::string::npos) << entry.request;
  }
  EXPECT_TRUE(company->KeyOf("Customer", "Later Customer").empty());

  // The next logon repeats the unfinished transfer: the steps run again, the file is not
  // applied again, and the customer reaches the company once.
  const DeviceLogonReport retried = Logon(*device);
  ASSERT_TRUE(retried.Completed()) << retried.error;
  EXPECT_EQ(retried.Last().serverMessage, "");
  EXPECT_TRUE(HasEvent("'Joe' - previous sync not completed."));
  size_t named = 0;
  for (const auto& object : company->List("Customer")) named += object.name == "Later Customer";
  EXPECT_EQ(named, 1u);
}

TEST_F(EndToEndTest, ADeviceNameTheCompanyHoldsEndsWithASuffixEverywhere) {
  auto device = FirstLogon();
  // The company holds "Euro Shop €" (0x80: the euro sign in Windows-1252).
  SendCustomer(*device, "Euro Shop \x80", 90002);
  EXPECT_FALSE(Company()->KeyOf("Customer", "Euro Shop €_01").empty());
  EXPECT_EQ(m_joe.Row(1900, 90002).Text(1909), "Euro Shop \x80_01");
  const int32_t twin = m_joe.Row(1900, 90002).Number(1903);
  EXPECT_EQ(Server().Row(1900, twin).Text(1909), "Euro Shop \x80_01");
}

TEST_F(EndToEndTest, AnObjectDeletedInTheCompanyLeavesTheDeviceOnce) {
  auto device = FirstLogon();
  const std::string key = Company()->KeyOf("Customer", "Closed Account");
  ASSERT_FALSE(key.empty());
  int32_t userRecId = 0;
  for (const auto& row : m_joe.Rows(1900)) {
    if (row.Text(1909) == "Closed Account") userRecId = row.Number(1901);
  }
  ASSERT_NE(userRecId, 0);
  {
    std::string error;
    ASSERT_TRUE(Company()->Delete(key, &error)) << error;
  }
  const DeviceLogonReport report = Logon(*device);
  ASSERT_TRUE(report.Completed()) << report.error;
  for (const auto& row : Server().Rows(1900)) EXPECT_NE(row.Text(1905), key);
  int32_t deletions = 0;
  for (const TfrRecord& record : Received(*device, 1900)) {
    if (record.recId == userRecId) deletions += (record.syncFlags & 0x04u) != 0 ? 1 : 0;
  }
  EXPECT_EQ(deletions, 1);
  EXPECT_FALSE(m_joe.Row(1900, userRecId).Exists());
  ASSERT_TRUE(Logon(*device).Completed());
  for (const TfrRecord& record : Received(*device, 1900)) EXPECT_NE(record.recId, userRecId);
}

// The default invoice layout an earlier version installed, brought up to date when the program
// starts again, reaches the device at its next sync.
TEST_F(EndToEndTest, ADefaultLayoutBroughtUpToDateAtStartUpReachesTheDevice) {
  const std::vector<std::string> earlier =
      AP_EarlierBuiltInLayouts("InvoicePrintLayout", "Invoice");
  ASSERT_FALSE(earlier.empty());
  AP_PrintLayoutEntry entry{0, "InvoicePrintLayout", "Invoice"};
  NX_Status status;
  ASSERT_TRUE(AP_SaveLayoutText(entry, status, earlier.back().c_str()))
      << status.Description().c_str();
  // The device's layout as the last file it received carries it, in the pretty text form.
  auto received = [&](DeviceTestClient& device) {
    for (const TfrRecord& record : Received(device, 480)) {
      if (record.Text(485) != "Invoice") continue;
      const std::string blob = record.Text(487);
      Document layout;
      NX_Buffer text;
      if (!layout.SerializeIn(blob.data(), static_cast<int32_t>(blob.size())) ||
          !layout.Write(text, true)) {
        return std::string("(unreadable)");
      }
      return std::string(text.Chars(), static_cast<size_t>(text.Length()));
    }
    return std::string("(none)");
  };
  auto device = FirstLogon();
  EXPECT_EQ(received(*device), AP_PrettyLayoutText(earlier.back().c_str()).c_str());

  ASSERT_TRUE(AP_InstallDefaultLayouts(status)) << status.Description().c_str();
  const DeviceLogonReport report = Logon(*device);
  ASSERT_TRUE(report.Completed()) << report.error;
  EXPECT_EQ(received(*device),
            AP_PrettyLayoutText(AP_BuiltInLayout("InvoicePrintLayout", "Invoice")).c_str());
}

// A server and a user database written before the terms references were mended hold the
// combined record's own RecId in every customer's, vendor's and transaction's terms, and so does
// the device. One sync heals them: the device's change of another field of Café Müller reaches
// the company with its terms as they were, and the file back carries every healed record with
// the terms' own RecId, which the editors and printing look for.
TEST_F(EndToEndTest, OldTermsReferencesHealInOneSyncAndTheCompanysTermsStay) {
  auto device = FirstLogon();
  struct Reference {
    int32_t tableId;
    int32_t fieldId;
  };
  const Reference references[] = {{1900, 1944}, {6900, 6936}, {8100, 8138}};
  // Each database as written earlier: references to the combined records, no repair mark.
  const tovalo::testing::SyncTestDb server = Server();
  const tovalo::testing::SyncTestDb user(UsrSchema, m_joe.Path());
  for (const tovalo::testing::SyncTestDb* db : {&server, &user}) {
    std::map<int32_t, int32_t> combinedOf;  // terms' RecId -> combined record's RecId
    for (const auto& row : db->Rows(1500)) combinedOf[row.Number(1507)] = row.Number(1501);
    for (const Reference& reference : references) {
      for (const auto& row : db->Rows(reference.tableId)) {
        const auto combined = combinedOf.find(row.Number(reference.fieldId));
        if (row.Number(reference.fieldId) == 0 || combined == combinedOf.end()) continue;
        db->Set(reference.tableId, row.Number(reference.tableId + 1),
                {{reference.fieldId, std::to_string(combined->second)}});
      }
    }
    db->Set(100, 1, {{190, ""}});
  }
  int32_t cafe = 0;
  for (const auto& row : m_joe.Rows(1900)) {
    if (row.Text(1909) == "Caf\xE9 M\xFCller") cafe = row.Number(1901);
  }
  ASSERT_NE(cafe, 0);
  const int32_t oldTerms = m_joe.Row(1900, cafe).Number(1944);
  const int32_t net30 = m_joe.Row(1500, oldTerms).Number(1507);
  ASSERT_NE(net30, 0);
  ASSERT_NE(net30, oldTerms);

  // The device's copy of Café Müller, as it received it but with the old terms reference,
  // its phone changed.
  PdaToUsrWriter writer(PdaSchema);
  tovalo::testing::FieldTexts values = ReceivedValues(*device, 1900, cafe);
  ASSERT_FALSE(values.empty());
  values.push_back({1904, "32"});
  values.push_back({1934, "514-555-0199"});
  values.push_back({1944, std::to_string(oldTerms)});
  writer.Add(1900, values);
  tovalo::testing::LogCapture log;
  const DeviceLogonReport report = LogonWith(*device, writer);
  ASSERT_TRUE(report.Completed()) << report.error;
  EXPECT_EQ(report.Last().serverMessage, "");

  auto company = Company();
  const std::string shown = company->Show(company->KeyOf("Customer", "Caf\xC3\xA9 M\xC3\xBCller"));
  company.reset();
  EXPECT_NE(shown.find("<Phone>514-555-0199</Phone>"), std::string::npos) << shown;
  EXPECT_NE(shown.find("<TermsRef>"), std::string::npos) << shown;
  EXPECT_NE(shown.find("<FullName>Net 30</FullName>"), std::string::npos) << shown;
  // Step 5 sent the customer with its terms: none was taken for a reference to nothing.
  // The device's record was healed as it arrived; each database once.
  size_t arrived = 0;
  size_t stored = 0;
  for (const std::string& line : log.Lines()) {
    EXPECT_EQ(line.find("the reference is cleared"), std::string::npos) << line;
    arrived += line.find("references of 1 record(s) from the pda.") != std::string::npos;
    stored += line.find("that named a combined record's own RecId.") != std::string::npos;
  }
  EXPECT_EQ(arrived, 1u);
  EXPECT_EQ(stored, 2u);
  // Every record with terms comes back healed, as a change.
  for (const Reference& reference : references) {
    SCOPED_TRACE(reference.tableId);
    size_t carried = 0;
    for (const TfrRecord& record : Received(*device, reference.tableId)) {
      if (record.Number(reference.fieldId) == 0) continue;
      ++carried;
      EXPECT_NE(record.syncFlags & 0x02u, 0u);
      EXPECT_FALSE(m_joe.Row(1500, static_cast<int32_t>(record.Number(reference.fieldId))).Exists())
          << record.recId;
    }
    EXPECT_GT(carried, 0u);
    for (const auto& row : m_joe.Rows(reference.tableId)) {
      EXPECT_FALSE(m_joe.Row(1500, row.Number(reference.fieldId)).Exists())
          << row.Number(reference.tableId + 1);
    }
  }
  EXPECT_EQ(m_joe.Row(1900, cafe).Number(1944), net30);
  // Café Müller among them: the device's own change, healed as it arrived, comes back so.
  bool cafeBack = false;
  for (const TfrRecord& record : Received(*device, 1900)) {
    if (record.recId == cafe) cafeBack = record.Number(1944) == net30;
  }
  EXPECT_TRUE(cafeBack);
  // The next sync has nothing more to carry.
  ASSERT_TRUE(Logon(*device).Completed());
  EXPECT_TRUE(Received(*device, 6900).empty());
}

TEST_F(EndToEndTest, ASecondDeviceIsToldTheServerIsBusyWhileTheStepsRun) {
  tovalo::testing::Gate gate;
  std::atomic<int> roundTrips{0};
  SetRoundTrip([&](NX_Status& status, SyncStepContext& context) {
    if (roundTrips++ == 0) gate.Arrive();
    RunRoundTrip(status, context);
  });
  auto joe = Device("Joe");
  DeviceLogonReport joeReport;
  std::thread first([&] { joeReport = Logon(*joe); });
  if (!gate.WaitArrived(60000)) {
    gate.Open();
    first.join();
    FAIL() << "the first device's sync did not reach its steps: " << joeReport.error;
  }
  auto ann = Device("Ann");
  const DeviceLogonReport busy = LogonNow(*ann);
  gate.Open();
  first.join();
  EXPECT_EQ(busy.Last().serverMessage, "Server is busy.  Try again.");
  ASSERT_TRUE(joeReport.Completed()) << joeReport.error;
  EXPECT_EQ(joeReport.Last().serverMessage, "");
  const DeviceLogonReport served = Logon(*ann);
  ASSERT_TRUE(served.Completed()) << served.error;
  EXPECT_EQ(served.Last().serverMessage, "");
}

}  // namespace
