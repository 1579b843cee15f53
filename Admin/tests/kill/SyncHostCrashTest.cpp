// The sync host and the administration program (both serve devices) killed (SIGKILL) in the
// middle of a device's logon that brings its offline work
// (a new customer, an invoice of two lines, and a new phone number of a customer whose name the
// 8-bit code page cannot hold) through the simulated company. The host is started again; the
// device repeats its logon as an unfinished transfer, as a handheld does, and sends its file
// again when the server asks for it. The kill falls right after the company applied a request
// of each kind (a list Add, a transaction Add, a Mod, a data extension), before the host read
// its answer, and at a random moment. Whatever the moment, the device's work reaches the
// company exactly once, the invoice with both its data extensions; the user database holds
// each record once, the customer keeps its name in the company, no conflict is recorded, the
// device gets its answer, and the database check finds nothing wrong. A random kill may also
// fall between step 5's commits of the server and the user database: the repeated logon links
// the device's records to the copies the server already holds.
//
// Each case is one program and a group of seeds: the host has one group, the administration
// program three. A group is one seed by default (five runs); TOVALO_CRASH_SEEDS=n makes it n,
// TOVALO_CRASH_SEED=s starts the first group at seed s. Each seed runs every kind of kill; the
// seed moves the random moment and picks which data extension (the signature or the user name)
// the kill follows.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Admin/AP_SyncServer.h"
#include "NX_Common_V1/NX_Registry.h"
#include "datamodel/AP_DbValidator.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_handle.h"
#include "platform/os/plat_process.h"
#include "platform/os/plat_stop_signal.h"
#include "platform/qb/plat_qb_sim.h"
#include "sync/TcpClientConnection.h"
#include "testing/TempFolder.h"
#include "testing/TxnHarness.h"
#include "testing/sync/DeviceTestClient.h"
#include "testing/sync/OfflineWork.h"
#include "testing/sync/SyncDbBuilders.h"

namespace {

using tovalo::testing::DeviceLogonOptions;
using tovalo::testing::DeviceLogonReport;
using tovalo::testing::DeviceTestClient;
using tovalo::testing::TempFolder;

constexpr const char* kUser = "Anna";
constexpr const char* kBusy = "Server is busy.  Try again.";

// A text as the company's XML shows it, with its five entities.
std::string XmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    const char* entity = c == '&'    ? "&amp;"
                         : c == '<'  ? "&lt;"
                         : c == '>'  ? "&gt;"
                         : c == '\'' ? "&apos;"
                         : c == '"'  ? "&quot;"
                                     : nullptr;
    if (entity) {
      out += entity;
    } else {
      out += c;
    }
  }
  return out;
}

int32_t EnvNumber(const char* name, int32_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? static_cast<int32_t>(std::strtol(text, nullptr, 10)) : fallback;
}

// A program that serves devices, and the group of seeds a case runs with it.
struct CrashCase {
  const char* name;
  const char* program;
  int32_t group;
};

// The serving program on the work folder, started and stopped or killed by the test.
class HostProcess {
 public:
  HostProcess(std::string program, std::string work, uint16_t port)
      : m_program(std::move(program)), m_work(std::move(work)), m_port(port) {}
  ~HostProcess() { Kill(); }

  // Starts it (killing itself at the kill point, when one is given) and waits until its port
  // accepts a connection.
  void Start(const char* killAfter = nullptr) {
    int32_t error = 0;
    std::vector<std::string> arguments = {"TOVALO_HOME=" + m_work};
    if (killAfter != nullptr) {
      arguments.push_back(std::string("TOVALO_KILL_AFTER_QB_REQUEST=") + killAfter);
    }
    arguments.push_back(m_program);
    m_process = plat::StartProcess("/usr/bin/env", arguments, &m_processId, &error);
    ASSERT_NE(m_process, plat::kInvalidHandle) << "error " << error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      NX_Status status;
      TcpClientConnection probe;
      probe.Connect(status, "127.0.0.1", m_port);
      if (status.IsGood()) break;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the host does not listen";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void Kill() {
    if (m_process == plat::kInvalidHandle) return;
    ::kill(static_cast<pid_t>(m_processId), SIGKILL);
    Reap();
  }

  // Waits for a host that kills itself; false when it is still running after the wait.
  bool Died() {
    if (plat::WaitForObject(m_process, 60000) != plat::kWaitObject0) return false;
    plat::CloseHandle(m_process);
    m_process = plat::kInvalidHandle;
    return true;
  }

  // Asks it to stop and expects a clean end.
  void Stop() {
    ASSERT_EQ(plat::RequestProcessStop(m_processId), 0);
    const plat::Handle process = m_process;
    ASSERT_EQ(plat::WaitForObject(process, 60000), plat::kWaitObject0);
    uint32_t exitCode = 1;
    EXPECT_TRUE(plat::GetExitCode(process, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    plat::CloseHandle(process);
    m_process = plat::kInvalidHandle;
  }

 private:
  void Reap() {
    plat::WaitForObject(m_process, 60000);
    plat::CloseHandle(m_process);
    m_process = plat::kInvalidHandle;
  }

  std::string m_program;
  std::string m_work;
  uint16_t m_port;
  plat::Handle m_process = plat::kInvalidHandle;
  uint32_t m_processId = 0;
};

// The customer whose phone the device changes: its name as the company holds it (UTF-8) and as
// the 8-bit databases hold it.
constexpr const char* kLossyName = "\xC5\x81ukasz Caf\xC3\xA9";
constexpr const char* kLossyStored = "?ukasz Caf\xE9";
constexpr const char* kNewPhone = "902-555-0199";

// Where a run's kill falls: right after the company applied the n-th request of a kind, or
// (no kind) at a random moment.
struct KillPoint {
  const char* request = nullptr;
  int32_t occurrence = 1;
};

// One run: a fresh installation, a first full sync, then the logon with the offline work,
// killed.
struct CrashOutcome {
  bool answeredBeforeKill = false;
  int32_t logonsAfterKill = 0;
  int32_t invoicesInCompany = 0;
  int32_t customersInCompany = 0;
  // How many of the invoice's two data-extension values (signature, user name) it carries.
  int32_t invoiceExtensions = 0;
  std::string lossyNameInCompany;
  std::string lossyPhoneInCompany;
};

class SyncHostCrash : public ::testing::TestWithParam<CrashCase> {
 protected:
  void SetUp() override { BuildSchemas(); }
  void TearDown() override { plat::SetWorkFolder(""); }

  // A fresh installation in a new work folder: the company, the administration database with
  // that company (SyncMethod 1) and one user, the registry values.
  void Install() {
    plat::SetWorkFolder("");
    m_folder = std::make_unique<TempFolder>();
    const TempFolder& work = *m_folder;
    m_port = tovalo::testing::FreePort();
    plat::SetWorkFolder(work.Path());
    m_company = work.File("company.qbsim");
    std::string error;
    ASSERT_TRUE(plat::qb::CreateCompanyFromFixture(
        std::string(PLAT_QB_FIXTURES) + "/company_ca.xml", m_company, &error))
        << error;
    {
      std::unique_ptr<plat::qb::CompanyControl> company =
          plat::qb::CompanyControl::Open(m_company, &error);
      ASSERT_TRUE(company) << error;
      ASSERT_FALSE(company
                       ->Add(std::string("<CustomerRet><Name>") + kLossyName +
                                 "</Name><Phone>902-555-0100</Phone></CustomerRet>",
                             &error)
                       .empty())
          << error;
    }
    const std::string adminDb = work.File("TovaloAdmin.mrx");
    const tovalo::testing::AdminDbBuilder admin{NX_Path(adminDb.c_str())};
    const int32_t company = admin.AddCompany("Crash Company", work.File("CrashCompany.mrx"), 1, 4);
    admin.Set(700, company, {{704, m_company}});
    const int32_t user = admin.AddUser(kUser, work.File("Anna.mrx"), company, true);
    admin.Set(300, user, tovalo::testing::kUserReceivesEverything);
    NX_Status status;
    const NX_Registry registry(AP_kProductKey);
    ASSERT_TRUE(registry.SetString(status, "AdminDb", adminDb.c_str()) &&
                registry.SetString(status, "Server_HostPort", std::to_string(m_port).c_str()) &&
                registry.SetString(status, "Server_HostLocalAddr", "127.0.0.1"))
        << status.Description().c_str();
  }

  CrashOutcome Run(uint32_t seed, const KillPoint& kill) {
    const TempFolder& work = *m_folder;
    CrashOutcome outcome;
    HostProcess host(GetParam().program, work.Path(), m_port);
    const std::string killAfter =
        kill.request ? std::string(kill.request) + ":" + std::to_string(kill.occurrence) : "";
    // The first sync sends no Add, Mod or value: the kill waits for the logon with the work.
    host.Start(kill.request ? killAfter.c_str() : nullptr);
    std::filesystem::create_directories(work.File("device"));
    DeviceTestClient device(work.File("device"), kUser);
    const auto firstStarted = std::chrono::steady_clock::now();
    const DeviceLogonReport first = LogonWhenFree(device, {});
    const auto firstTook = std::chrono::steady_clock::now() - firstStarted;
    EXPECT_TRUE(first.Completed()) << first.error;
    const tovalo::testing::TfrContents received = tovalo::testing::ReadUsrToPda(
        tovalo::testing::FileBytes(device.ReceivedPath("UsrToPda.tfr")), PdaSchema);
    EXPECT_TRUE(received.ok) << received.error;
    const std::string offline = work.File("PdaToUsr.tfr");
    std::string item;
    std::string error;
    const tovalo::testing::OfflinePhoneChange phone{kLossyStored, kNewPhone};
    EXPECT_TRUE(tovalo::testing::WriteOfflineWork(received, offline, &item, &error, &phone))
        << error;
    if (::testing::Test::HasFailure()) return outcome;

    DeviceLogonOptions options;
    options.pdaToUsrFile = offline;
    std::chrono::microseconds delay(0);
    if (kill.request) {
      const DeviceLogonReport killed = LogonWhenFree(device, options);
      const bool died = host.Died();
      EXPECT_TRUE(died) << killAfter << ": the host did not meet its kill";
      if (!died) host.Kill();
      outcome.answeredBeforeKill = killed.Completed();
    } else {
      // The kill falls anywhere in the first half of a full sync's time: a logon that brings
      // a few records to a synced company takes about that long.
      std::mt19937 random(seed);
      const auto span = std::chrono::duration_cast<std::chrono::microseconds>(firstTook) / 2;
      delay = std::chrono::microseconds(
          std::uniform_int_distribution<int64_t>(0, span.count())(random));
      DeviceLogonReport killed;
      std::thread logon([&] { killed = device.Logon("127.0.0.1", m_port, options); });
      std::this_thread::sleep_for(delay);
      host.Kill();
      logon.join();
      outcome.answeredBeforeKill = killed.Completed();
    }

    host.Start();
    bool completed = outcome.answeredBeforeKill;
    while (!completed && outcome.logonsAfterKill < 3) {
      ++outcome.logonsAfterKill;
      const DeviceLogonReport again = LogonWhenFree(device, options);
      completed = again.Completed();
    }
    EXPECT_TRUE(completed) << "seed " << seed << ": no logon after the kill completed";
    host.Stop();
    // The private files of the killed logon went when the host started again.
    for (const auto& entry : std::filesystem::directory_iterator(work.Path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(name.size() == 11 && (name.rfind("Rcv", 0) == 0 || name.rfind("Tfr", 0) == 0) &&
                   name.substr(7) == ".tmp")
          << "seed " << seed << ": " << name << " was left behind";
    }

    CountInCompany(&outcome);
    CheckDatabases(seed);
    const std::string when = kill.request ? "after " + killAfter
                                          : "after " + std::to_string(delay.count() / 1000) + " ms";
    std::printf(
        "seed %u: killed %s, %s, %d logon(s) after; the company holds the invoice %d "
        "time(s), the customer %d time(s)\n",
        seed, when.c_str(), outcome.answeredBeforeKill ? "answered before" : "unanswered",
        outcome.logonsAfterKill, outcome.invoicesInCompany, outcome.customersInCompany);
    return outcome;
  }

  // A logon that is told the server is busy is tried again, as a handheld's user would: the
  // host counts the connection that Start made to see it listen until it has seen it close, and
  // on a loaded machine a device can come before that.
  DeviceLogonReport LogonWhenFree(DeviceTestClient& device, const DeviceLogonOptions& options) {
    for (int32_t attempt = 1;; ++attempt) {
      DeviceLogonReport report = device.Logon("127.0.0.1", m_port, options);
      const bool busy = report.answers.size() == 1 && report.answers[0].serverMessage == kBusy;
      if (!busy || attempt == 50) return report;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  // No device record lost or doubled: the user database holds the customer and the invoice with
  // its two lines, signed, once; the database check finds no error.
  void CheckDatabases(uint32_t seed) {
    const TempFolder& work = *m_folder;
    const tovalo::testing::UserDbBuilder user{NX_Path(work.File("Anna.mrx").c_str())};
    std::set<int32_t> invoices;
    int32_t signed_ = 0;
    for (const tovalo::testing::DbRecord& invoice : user.Rows(8100)) {
      if (invoice.Text(8119) != tovalo::testing::kOfflineInvoiceRefNumber) continue;
      invoices.insert(invoice.Number(8101));
      if (invoice.Text(8168) == tovalo::testing::kOfflineSignature) ++signed_;
    }
    EXPECT_EQ(invoices.size(), 1u) << "seed " << seed;
    EXPECT_GE(signed_, 1) << "seed " << seed << ": the signature is lost";
    int32_t lines = 0;
    for (const tovalo::testing::DbRecord& line : user.Rows(8300)) {
      if (invoices.count(line.Number(8309)) != 0) ++lines;
    }
    EXPECT_EQ(lines, 2) << "seed " << seed;
    int32_t customers = 0;
    for (const tovalo::testing::DbRecord& customer : user.Rows(1900)) {
      if (customer.Text(1909).rfind(tovalo::testing::kOfflineCustomerName, 0) == 0) ++customers;
    }
    EXPECT_EQ(customers, 1) << "seed " << seed;

    // A change that reached the company before the kill is no conflict with itself.
    const tovalo::testing::AdminDbBuilder admin{NX_Path(work.File("TovaloAdmin.mrx").c_str())};
    for (const tovalo::testing::DbRecord& conflict : admin.Rows(500)) {
      ADD_FAILURE() << "seed " << seed << ": a conflict was recorded in step "
                    << conflict.Number(504) << ", table " << conflict.Number(505) << ": "
                    << conflict.Text(503);
    }

    AP_DbValidator validator;
    NX_Status status;
    ASSERT_TRUE(validator.Run(status)) << status.Description().c_str();
    EXPECT_EQ(validator.ErrorCount(), 0) << "seed " << seed;
  }

  // The invoice and the customer as the company holds them, and the changed customer's name
  // and phone.
  void CountInCompany(CrashOutcome* outcome) const {
    std::string error;
    std::unique_ptr<plat::qb::CompanyControl> company =
        plat::qb::CompanyControl::Open(m_company, &error);
    ASSERT_TRUE(company) << error;
    for (const plat::qb::ObjectSummary& invoice : company->List("Invoice")) {
      if (invoice.name != tovalo::testing::kOfflineInvoiceRefNumber) continue;
      ++outcome->invoicesInCompany;
      const std::string shown = company->Show(invoice.key);
      outcome->invoiceExtensions =
          (shown.find("<DataExtValue>" + XmlText(tovalo::testing::kOfflineSignature)) !=
           std::string::npos) +
          (shown.find(std::string("<DataExtValue>") + kUser + "<") != std::string::npos);
    }
    for (const plat::qb::ObjectSummary& customer : company->List("Customer")) {
      if (customer.name.rfind(tovalo::testing::kOfflineCustomerName, 0) == 0) {
        ++outcome->customersInCompany;
      }
      const std::string shown = company->Show(customer.key);
      if (shown.find("<Phone>902-555-01") != std::string::npos) {
        outcome->lossyNameInCompany = customer.name;
        const size_t phone = shown.find("<Phone>") + 7;
        outcome->lossyPhoneInCompany = shown.substr(phone, shown.find('<', phone) - phone);
      }
    }
  }

  std::unique_ptr<TempFolder> m_folder;
  uint16_t m_port = 0;
  std::string m_company;
};

TEST_P(SyncHostCrash, AKilledLogonIsRepeatedAndTheDevicesWorkReachesTheCompanyOnce) {
  const int32_t seeds = EnvNumber("TOVALO_CRASH_SEEDS", 1);
  const int32_t firstSeed = EnvNumber("TOVALO_CRASH_SEED", 1) + GetParam().group * seeds;
  int32_t runs = 0;
  int32_t answeredBeforeKill = 0;
  for (int32_t seed = firstSeed; seed < firstSeed + seeds && !HasFailure(); ++seed) {
    const KillPoint kills[] = {
        {"CustomerAddRq", 1},
        {"InvoiceAddRq", 1},
        {"CustomerModRq", 1},
        {"DataExtAddRq", 1 + seed % 2},
        {nullptr, 1},
    };
    for (const KillPoint& kill : kills) {
      // Each run on an installation of its own.
      Install();
      if (HasFailure()) break;
      const CrashOutcome outcome = Run(static_cast<uint32_t>(seed), kill);
      ++runs;
      const std::string where =
          "seed " + std::to_string(seed) + ", kill " + (kill.request ? kill.request : "random");
      EXPECT_EQ(outcome.invoicesInCompany, 1) << where;
      EXPECT_EQ(outcome.customersInCompany, 1) << where;
      EXPECT_EQ(outcome.invoiceExtensions, 2) << where;
      EXPECT_EQ(outcome.lossyNameInCompany, kLossyName) << where;
      EXPECT_EQ(outcome.lossyPhoneInCompany, kNewPhone) << where;
      if (outcome.answeredBeforeKill) ++answeredBeforeKill;
      if (HasFailure()) break;
    }
  }
  std::printf("%d run(s), %d answered before the kill\n", runs, answeredBeforeKill);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SyncHostCrash,
    ::testing::Values(CrashCase{"SyncHost", TOVALO_SYNC_HOST_PROGRAM, 0},
                      CrashCase{"TovaloAdmin1", TOVALO_ADMIN_PROGRAM, 0},
                      CrashCase{"TovaloAdmin2", TOVALO_ADMIN_PROGRAM, 1},
                      CrashCase{"TovaloAdmin3", TOVALO_ADMIN_PROGRAM, 2}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

}  // namespace
