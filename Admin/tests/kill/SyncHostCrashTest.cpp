// The sync host killed (SIGKILL) at a random moment of a device's logon that brings its
// offline work (a new customer and an invoice of two lines) through the simulated company. The
// host is started again; the device repeats its logon as an unfinished transfer, as a handheld
// does, and sends its file again when the server asks for it. Whatever the moment, the device's
// work reaches the company, the device gets its answer, no device record is lost, and the
// database check finds nothing wrong.
//
// A kill after the company accepted an Add and before step 6 committed the record's new key
// sends that Add again on the next run: the company then holds the record twice (or a second
// customer with "_01" added to its name). That is a known limit; the test counts and prints how
// often it met it.
//
// Three seeds by default; TOVALO_CRASH_SEEDS=n runs n, TOVALO_CRASH_SEED=s starts at seed s.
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

int32_t EnvNumber(const char* name, int32_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? static_cast<int32_t>(std::strtol(text, nullptr, 10)) : fallback;
}

// The host program on the work folder, started and stopped or killed by the test.
class HostProcess {
 public:
  HostProcess(std::string work, uint16_t port) : m_work(std::move(work)), m_port(port) {}
  ~HostProcess() { Kill(); }

  // Starts it and waits until its port accepts a connection.
  void Start() {
    int32_t error = 0;
    m_process = plat::StartProcess(
        "/usr/bin/env", {"TOVALO_HOME=" + m_work, TOVALO_SYNC_HOST_PROGRAM}, &m_processId, &error);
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

  std::string m_work;
  uint16_t m_port;
  plat::Handle m_process = plat::kInvalidHandle;
  uint32_t m_processId = 0;
};

// One run of a seed: a fresh installation, a first full sync, then the logon with the offline
// work killed after a random delay.
struct CrashOutcome {
  bool answeredBeforeKill = false;
  int32_t logonsAfterKill = 0;
  int32_t invoicesInCompany = 0;
  int32_t customersInCompany = 0;
};

class SyncHostCrash : public ::testing::Test {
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

  CrashOutcome Run(uint32_t seed) {
    const TempFolder& work = *m_folder;
    CrashOutcome outcome;
    HostProcess host(work.Path(), m_port);
    host.Start();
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
    EXPECT_TRUE(tovalo::testing::WriteOfflineWork(received, offline, &item, &error)) << error;
    if (::testing::Test::HasFailure()) return outcome;

    // The kill falls anywhere in the first half of a full sync's time: a logon that brings a
    // few records to a synced company takes about that long.
    std::mt19937 random(seed);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(firstTook) / 2;
    const std::chrono::microseconds delay(
        std::uniform_int_distribution<int64_t>(0, span.count())(random));
    DeviceLogonOptions options;
    options.pdaToUsrFile = offline;
    DeviceLogonReport killed;
    std::thread logon([&] { killed = device.Logon("127.0.0.1", m_port, options); });
    std::this_thread::sleep_for(delay);
    host.Kill();
    logon.join();
    outcome.answeredBeforeKill = killed.Completed();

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
    CheckDatabases(seed, outcome);
    std::printf(
        "seed %u: killed after %.3f s, %s, %d logon(s) after; the company holds the "
        "invoice %d time(s), the customer %d time(s)\n",
        seed, static_cast<double>(delay.count()) / 1e6,
        outcome.answeredBeforeKill ? "answered before" : "unanswered", outcome.logonsAfterKill,
        outcome.invoicesInCompany, outcome.customersInCompany);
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

  // No device record lost: the user database holds the customer and the invoice with its two
  // lines, signed, as often as the company holds them; the database check finds no error.
  void CheckDatabases(uint32_t seed, const CrashOutcome& outcome) {
    const TempFolder& work = *m_folder;
    const tovalo::testing::UserDbBuilder user{NX_Path(work.File("Anna.mrx").c_str())};
    std::set<int32_t> invoices;
    int32_t signed_ = 0;
    for (const tovalo::testing::DbRecord& invoice : user.Rows(8100)) {
      if (invoice.Text(8119) != tovalo::testing::kOfflineInvoiceRefNumber) continue;
      invoices.insert(invoice.Number(8101));
      if (invoice.Text(8168) == tovalo::testing::kOfflineSignature) ++signed_;
    }
    EXPECT_EQ(static_cast<int32_t>(invoices.size()), outcome.invoicesInCompany) << "seed " << seed;
    EXPECT_GE(signed_, 1) << "seed " << seed << ": the signature is lost";
    int32_t lines = 0;
    for (const tovalo::testing::DbRecord& line : user.Rows(8300)) {
      if (invoices.count(line.Number(8309)) != 0) ++lines;
    }
    EXPECT_EQ(lines, 2 * outcome.invoicesInCompany) << "seed " << seed;
    int32_t customers = 0;
    for (const tovalo::testing::DbRecord& customer : user.Rows(1900)) {
      if (customer.Text(1909).rfind(tovalo::testing::kOfflineCustomerName, 0) == 0) ++customers;
    }
    EXPECT_EQ(customers, outcome.customersInCompany) << "seed " << seed;

    AP_DbValidator validator;
    NX_Status status;
    ASSERT_TRUE(validator.Run(status)) << status.Description().c_str();
    EXPECT_EQ(validator.ErrorCount(), 0) << "seed " << seed;
  }

  // The invoice and the customer as the company holds them: once, or twice after a kill
  // between an accepted Add and its commit.
  void CountInCompany(CrashOutcome* outcome) const {
    std::string error;
    std::unique_ptr<plat::qb::CompanyControl> company =
        plat::qb::CompanyControl::Open(m_company, &error);
    ASSERT_TRUE(company) << error;
    for (const plat::qb::ObjectSummary& invoice : company->List("Invoice")) {
      if (invoice.name == tovalo::testing::kOfflineInvoiceRefNumber) ++outcome->invoicesInCompany;
    }
    for (const plat::qb::ObjectSummary& customer : company->List("Customer")) {
      if (customer.name.rfind(tovalo::testing::kOfflineCustomerName, 0) == 0) {
        ++outcome->customersInCompany;
      }
    }
  }

  std::unique_ptr<TempFolder> m_folder;
  uint16_t m_port = 0;
  std::string m_company;
};

TEST_F(SyncHostCrash, AKilledLogonIsRepeatedAndTheDevicesWorkReachesTheCompanyOnce) {
  const int32_t seeds = EnvNumber("TOVALO_CRASH_SEEDS", 3);
  const int32_t firstSeed = EnvNumber("TOVALO_CRASH_SEED", 1);
  int32_t runs = 0;
  int32_t duplicates = 0;
  int32_t answeredBeforeKill = 0;
  for (int32_t seed = firstSeed; seed < firstSeed + seeds && !HasFailure(); ++seed) {
    // Each seed on an installation of its own.
    Install();
    if (HasFailure()) break;
    const CrashOutcome outcome = Run(static_cast<uint32_t>(seed));
    ++runs;
    EXPECT_GE(outcome.invoicesInCompany, 1) << "seed " << seed << ": the invoice is lost";
    EXPECT_GE(outcome.customersInCompany, 1) << "seed " << seed << ": the customer is lost";
    EXPECT_LE(outcome.invoicesInCompany, 2) << "seed " << seed;
    EXPECT_LE(outcome.customersInCompany, 2) << "seed " << seed;
    if (outcome.invoicesInCompany > 1 || outcome.customersInCompany > 1) ++duplicates;
    if (outcome.answeredBeforeKill) ++answeredBeforeKill;
  }
  std::printf(
      "%d seed(s): %d met the known duplicate of an Add sent again, %d answered before "
      "the kill\n",
      runs, duplicates, answeredBeforeKill);
}

}  // namespace
