// tovalo_demo_setup: prepares what the demonstration run and the tests need before the
// administration program or the sync host starts, in the work folder (TOVALO_HOME).
//
//   tovalo_demo_setup install --port N [--user NAME] [--company FILE] [--palm-user NAME]
//                             [--timed-company FILE]
//       the six default print layouts, as the administration program installs them at its
//       start, and the invoice layout "Signed_Invoice" (the default invoice layout with a last
//       table of the customer's name, "Signature" and the signature's picture); the registry
//       values AdminDb, Server_HostPort and Server_HostLocalAddr (127.0.0.1).
//       Without --company: the handheld's name NAME (default "Anna") in the device root's
//       registry (HKEY_LOCAL_MACHINE\Ident, Name), where the administration program finds the
//       handheld user; the program's pages then add the company and assign the user to it.
//       The device root must be named for the run (TOVALO_DEVICE_ROOT): the user's own default
//       one is never written.
//       With --company: the administration database with one company whose device syncs run
//       the QuickBooks steps (SyncMethod 1, SyncResolution 4) on the company file FILE, and one
//       active Pocket PC user NAME (PdaType 2) who receives every customer, item and
//       transaction and writes new customers and signed invoices of the series W100, with the
//       company's name in its settings; the device root, when named for
//       the run, is named after the user.
//       With --palm-user (only with --company), a second active user of the company who
//       receives the same, with UserName and PdaUserName both NAME, PdaType 1 (Palm) and the
//       user database "DemoCompany_<NAME>_Palm.mrx".
//       With --timed-company, a company without users on that company file, brought up to date
//       by the administration program's scheduled batch updates (SyncMethod 2: daily, at the full
//       hour twelve hours from now, so no update falls within a short run).
//       A folder that already holds an administration database is refused.
//   tovalo_demo_setup offline-work --received FILE --out FILE
//       the device's transfer file of a day's offline work: a new customer and an invoice of two
//       lines for the first active item of the device file FILE the server sent, signed. Then
//       what the file holds, read back from it, a line each: "records: N", "customer: NAME",
//       "invoice: REFNUMBER, customer NAME", "line: ITEM, quantity Q, rate R, amount A" and
//       "signature: TEXT".
//   tovalo_demo_setup setup-sample --out FILE --url ADDRESS
//       a sample setup program: some program bytes and a resource trailer holding the vendor
//       address (resource 119/175: the address and its NUL) and two other resources.
//   tovalo_demo_setup vendor-url FILE
//       prints the vendor address that resource 119/175 of the setup program FILE holds.
//
// Exit status: 0 done, 1 failed (the reason on standard error), 2 usage.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "Admin/printing/AP_PrintLayoutStore.h"
#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Registry.h"
#include "datamodel/DbPaths.h"
#include "datamodel/DbUpgrade.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"
#include "platform/os/plat_registry.h"
#include "platform/os/plat_resources.h"
#include "platform/os/plat_usage.h"
#include "testing/sync/OfflineWork.h"
#include "testing/sync/SyncDbBuilders.h"
#include "testing/sync/TfrFileTesting.h"

namespace {

using tovalo::testing::AdminDbBuilder;

constexpr const char* kCompanyName = "Demo Company";
constexpr const char* kTimedCompanyName = "Demo Timed Company";
constexpr int32_t kUserCompanyName = 310;  // UserConfig CompanyName
constexpr int32_t kPdaType = 317;          // UserConfig PdaType (1: Palm)

constexpr const char* kUsage =
    "usage: tovalo_demo_setup install --port N [--user NAME] [--company FILE] "
    "[--palm-user NAME] [--timed-company FILE]\n"
    "       tovalo_demo_setup offline-work --received FILE --out FILE\n"
    "       tovalo_demo_setup setup-sample --out FILE --url ADDRESS\n"
    "       tovalo_demo_setup vendor-url FILE\n"
    "\n"
    "Prepares a work folder (TOVALO_HOME) for the demonstration run and the tests. install:\n"
    "the default print layouts and \"Signed_Invoice\", the registry values AdminDb,\n"
    "Server_HostPort and Server_HostLocalAddr, and the handheld's name in the device root\n"
    "(TOVALO_DEVICE_ROOT, which must be named); with --company also the administration\n"
    "database with the company on that company file and its user (with --palm-user a Palm\n"
    "user too), with --timed-company a company that scheduled batches update. offline-work:\n"
    "a device's transfer file of a day's work on the device file FILE received. setup-sample:\n"
    "a sample setup program carrying a vendor address; vendor-url prints the address one\n"
    "holds. A folder that holds an administration database already is refused.\n"
    "\n"
    "Exit status: 0 done, 1 failed (the reason on standard error), 2 usage.\n";

int Usage() {
  return plat::AnswerUsage(kUsage, false);
}

int Failure(const std::string& reason) {
  std::fprintf(stderr, "tovalo_demo_setup: %s\n", reason.c_str());
  return 1;
}

// A failed file or registry operation, with the system's text of its error number.
int FileFailure(const std::string& what, int32_t error) {
  return Failure(what + ": error " + std::to_string(error) + " (" + plat::SystemErrorText(error) +
                 ")");
}

// The builders report a failed step as a test failure; outside a test that is recorded here.
bool BuildersFailed() {
  return ::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed();
}

// "--name value" pairs after the command; false on a stray word or a missing value.
bool ParseOptions(int argc, char** argv, std::map<std::string, std::string>* options) {
  for (int i = 2; i < argc; i += 2) {
    const std::string name = argv[i];
    if (name.rfind("--", 0) != 0 || i + 1 >= argc) return false;
    (*options)[name.substr(2)] = argv[i + 1];
  }
  return true;
}

// The invoice layout the main job prints once the customer has signed: the default invoice
// layout with a last, borderless table of one column holding the customer's name, a bold
// "Signature" and the signature's picture.
bool StoreSignedInvoiceLayout(NX_Status& status) {
  std::string text = AP_BuiltInLayout("InvoicePrintLayout", "Invoice");
  text.insert(text.rfind("</Report>"),
              "<Table Font=\"Sans Serif\" FontSize=\"10\" Bold=\"false\" Borders=\"false\">"
              "<Column Width=\"100\"><Data Source=\"Invoice.CustomerName\"/>"
              "<Text Value=\"Signature\" Bold=\"true\"/><Image Source=\"Invoice.Signature\"/>"
              "</Column></Table>");
  AP_PrintLayoutEntry entry;
  entry.type = "InvoicePrintLayout";
  entry.name = "Signed_Invoice";
  return AP_SaveLayoutText(entry, status, text.c_str());
}

int Install(const std::map<std::string, std::string>& options) {
  const auto company = options.find("company");
  const auto port = options.find("port");
  if (port == options.end()) return Usage();
  const long portNumber = std::strtol(port->second.c_str(), nullptr, 10);
  if (portNumber <= 0 || portNumber > 65535) return Usage();
  const auto user = options.find("user");
  const std::string userName = user == options.end() ? "Anna" : user->second;
  const bool withCompany = company != options.end();
  const auto palmUser = options.find("palm-user");
  if (palmUser != options.end() && !withCompany) return Usage();

  const NX_Path folder = PTH_AdminFolder();
  const NX_Path adminDb = folder.JoinChars("TovaloAdmin.mrx");
  if (DbFileExists(adminDb)) return Failure("the work folder already holds an installation");

  NX_Status status;
  const NX_Registry registry(PTH_kProductKey);
  if (!registry.SetString(status, "AdminDb", adminDb.CStr()) ||
      !registry.SetString(status, "Server_HostPort", std::to_string(portNumber).c_str()) ||
      !registry.SetString(status, "Server_HostLocalAddr", "127.0.0.1")) {
    return Failure(status.Description().c_str());
  }
  // Only a device root named for the run gets the name, never the user's own default one.
  const bool namedDeviceRoot = std::getenv("TOVALO_DEVICE_ROOT") != nullptr;
  if (!withCompany && !namedDeviceRoot) {
    return Failure("without --company the device root must be named (TOVALO_DEVICE_ROOT)");
  }
  if (namedDeviceRoot) {
    plat::RegistryStore device = plat::RegistryStore::Device();
    if (const int32_t error = device.SetValue("HKEY_LOCAL_MACHINE\\Ident", "Name",
                                              plat::RegistryValue::String(userName))) {
      return FileFailure(device.FilePath(), error);
    }
  }

  const AdminDbBuilder admin(adminDb);
  int32_t companyRecId = 0;
  if (withCompany) {
    const int32_t userRecId = admin.AddDeviceSyncedUser(
        kCompanyName, folder.JoinChars("DemoCompany.mrx").CStr(), company->second, userName,
        folder.JoinChars((userName + ".mrx").c_str()).CStr());
    // The company's name in the user's settings, as the administration program gives it a user
    // of the company: the handheld's About screen shows it.
    admin.Set(300, userRecId, {{kUserCompanyName, kCompanyName}, {kPdaType, "2"}});
    // The handheld's user writes signed invoices of the series W100 and new customers.
    admin.Set(300, userRecId, tovalo::testing::kUserWritesSignedInvoices);
    companyRecId = admin.Row(300, userRecId).Number(307);
  }
  if (palmUser != options.end()) {
    const int32_t palmRecId = admin.AddUser(
        palmUser->second,
        folder.JoinChars(("DemoCompany_" + palmUser->second + "_Palm.mrx").c_str()).CStr(),
        companyRecId, true);
    admin.Set(300, palmRecId, tovalo::testing::kUserReceivesEverything);
    admin.Set(300, palmRecId, {{kUserCompanyName, kCompanyName}, {kPdaType, "1"}});
  }
  const auto timed = options.find("timed-company");
  int32_t updateHour = -1;
  if (timed != options.end()) {
    // Daily (AutoFrequency 2) at a full hour (AutoInterval, seconds after midnight).
    updateHour = (static_cast<int32_t>(NX_Date::NowSeconds() % 86400) / 3600 + 12) % 24;
    const NX_Path serverDb = folder.JoinChars("DemoTimedCompany.mrx");
    const int32_t timedRecId = admin.AddCompany(kTimedCompanyName, serverDb.CStr(), 2);
    admin.Set(700, timedRecId,
              {{704, timed->second}, {711, "2"}, {712, std::to_string(updateHour * 3600)}});
    // Its server database, with the company's record as adding the company writes it; its
    // first batch fills the rest.
    tovalo::testing::SyncTestDb(SvrSchema, serverDb).Add(1700, {{1709, kTimedCompanyName}});
  }
  if (BuildersFailed()) return Failure("the administration database could not be written");
  if (!AP_InstallDefaultLayouts(status)) {
    return Failure(std::string("the default print layouts: ") + status.Description().c_str());
  }
  if (!StoreSignedInvoiceLayout(status)) {
    return Failure(std::string("the layout Signed_Invoice: ") + status.Description().c_str());
  }
  if (withCompany) {
    std::printf(
        "Administration database %s: company \"%s\" (SyncMethod 1, SyncResolution 4) on %s, "
        "user %s; the default print layouts and Signed_Invoice; sync port %ld\n",
        adminDb.CStr(), kCompanyName, company->second.c_str(), userName.c_str(), portNumber);
  } else {
    std::printf(
        "Device root: handheld %s; the default print layouts and Signed_Invoice; sync "
        "port %ld\n",
        userName.c_str(), portNumber);
  }
  if (updateHour >= 0) {
    std::printf("Company \"%s\" on %s: updated daily at %02d:00 by the batch scheduler\n",
                kTimedCompanyName, timed->second.c_str(), static_cast<int>(updateHour));
  }
  return 0;
}

// What a device file holds, read back as the server will read it: the demonstration compares
// the company's invoice with it.
int PrintDeviceFile(const std::string& path) {
  const tovalo::testing::TfrContents written =
      tovalo::testing::ReadPdaToUsr(tovalo::testing::FileBytes(path), PdaSchema);
  if (!written.ok) return Failure(path + ": " + written.error);
  std::printf("  records: %zu\n", written.records.size());
  for (const tovalo::testing::TfrRecord& record : written.records) {
    if (record.tableId == 1900) {
      std::printf("  customer: %s\n", record.Text(1909).c_str());
    } else if (record.tableId == 8100) {
      std::printf("  invoice: %s, customer %s\n", record.Text(8119).c_str(),
                  record.Text(8112).c_str());
      std::printf("  signature: %s\n", record.Text(8168).c_str());
    } else if (record.tableId == 8300) {
      std::printf("  line: %s, quantity %s, rate %s, amount %s\n", record.Text(8316).c_str(),
                  record.Text(8317).c_str(), record.Text(8319).c_str(), record.Text(8321).c_str());
    }
  }
  return 0;
}

int OfflineWork(const std::map<std::string, std::string>& options) {
  const auto received = options.find("received");
  const auto out = options.find("out");
  if (received == options.end() || out == options.end()) return Usage();
  const tovalo::testing::TfrContents contents =
      tovalo::testing::ReadUsrToPda(tovalo::testing::FileBytes(received->second), PdaSchema);
  if (!contents.ok) return Failure(received->second + ": " + contents.error);
  std::string item;
  std::string error;
  if (!tovalo::testing::WriteOfflineWork(contents, out->second, &item, &error)) {
    return Failure(received->second + ": " + error);
  }
  std::printf("Device file %s: new customer \"%s\", invoice %s of two lines of \"%s\"\n",
              out->second.c_str(), tovalo::testing::kOfflineCustomerName,
              tovalo::testing::kOfflineInvoiceRefNumber, item.c_str());
  return PrintDeviceFile(out->second);
}

constexpr uint32_t kVendorUrlType = 119;
constexpr uint32_t kVendorUrlId = 175;

int SetupSample(const std::map<std::string, std::string>& options) {
  const auto out = options.find("out");
  const auto url = options.find("url");
  if (out == options.end() || url == options.end()) return Usage();
  std::string image = "MZ sample setup program\n";
  for (int i = 0; i < 1024; ++i) image.push_back(static_cast<char>(i * 37));
  if (const int32_t error = plat::ReplaceNativeFileContent(out->second, image)) {
    return FileFailure(out->second, error);
  }
  plat::ResourceUpdate update;
  int32_t error = update.Begin(out->second);
  if (!error) error = update.Update(3, 1, 0, "a sample icon");
  if (!error) error = update.Update(kVendorUrlType, kVendorUrlId, 0, url->second + '\0');
  if (!error) error = update.Update(6, 1, 0, std::string("Tovalo Setup\0", 13));
  if (!error) error = update.End();
  if (error) return FileFailure(out->second, error);
  std::printf("Sample setup program %s with vendor address %s\n", out->second.c_str(),
              url->second.c_str());
  return 0;
}

int PrintVendorUrl(const std::string& path) {
  plat::ResourceFile file;
  plat::ResourceEntry entry;
  std::string bytes;
  int32_t error = file.Open(path);
  if (!error) error = file.Find(kVendorUrlType, kVendorUrlId, entry);
  if (!error) error = file.Load(entry, bytes);
  if (error) return FileFailure(path, error);
  std::printf("%s\n", bytes.substr(0, bytes.find('\0')).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (plat::AsksForUsage(argc, argv)) return plat::AnswerUsage(kUsage, true);
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "vendor-url") return argc == 3 ? PrintVendorUrl(argv[2]) : Usage();
  // The arguments first: a mistake writes nothing, not even the log.
  std::map<std::string, std::string> options;
  if ((command != "install" && command != "offline-work" && command != "setup-sample") ||
      !ParseOptions(argc, argv, &options)) {
    return Usage();
  }
  NX_Status logStatus;
  LogStart(logStatus, nullptr);
  MessageBoxesToLog();
  BuildSchemas();
  if (command == "install") return Install(options);
  if (command == "offline-work") return OfflineWork(options);
  return SetupSample(options);
}
