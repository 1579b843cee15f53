// Kill tests of the database services that write many slots: the validation report (it adds
// every missing table to the databases it checks) and the upgrade (it rebuilds the
// administration database and replaces it). A child process runs the service and is killed in
// the middle of one of its writes (see KillPoints); the next run must find sound databases,
// and the administration database is never missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Db.h"
#include "datamodel/AP_DbValidator.h"
#include "datamodel/DbUpgrade.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_module.h"
#include "testing/DbFixture.h"
#include "testing/DbTestSupport.h"
#include "testing/FaultyFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace tovalo::testing;

constexpr int kDefaultKills = 3;

class DbServicesKillTest : public ::testing::Test {
 protected:
  DbServicesKillTest() {
    BuildSchemas();
    plat::SetWorkFolder(Folder());
    plat::SetModulePath(Host("TovaloAdmin"));
  }
  ~DbServicesKillTest() override {
    plat::SetModulePath("");
    plat::SetWorkFolder("");
  }

  const std::string& Folder() const { return m_folder.Folder().Path(); }
  std::string Host(const std::string& name) const { return m_folder.HostPath(name); }
  std::string Admin() const { return Host("TovaloAdmin.mrx"); }

  // An administration database with a company and a user whose databases hold a Control
  // record each; every other table is missing from all three.
  void BuildInstallation(const char* version, OldSchema& layouts) {
    AddRecord(layouts.Table(100), Admin(), {{101, "1"}, {103, "40"}});
    AddRecord(layouts.Table(700), Admin(), {{701, "2"}, {705, Host("Acme.mrx")}, {708, "Acme"}});
    AddRecord(layouts.Table(300), Admin(), {{301, "3"}, {305, "Anna"}, {306, Host("Anna.mrx")}});
    AddRecord(SvrSchema.FindTableById(100), Host("Acme.mrx"), {{101, "1"}, {103, "2"}});
    AddRecord(UsrSchema.FindTableById(100), Host("Anna.mrx"), {{101, "1"}, {103, "2"}});
    if (version) {
      NX_Status status;
      ASSERT_TRUE(WriteDbVersion(status, NX_Path(Admin().c_str()), version))
          << status.Description().c_str();
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder())) {
      if (entry.is_regular_file()) {
        m_base[entry.path().filename().string()] = TempFolder::ReadFile(entry.path().string());
      }
    }
  }

  void RestoreBase() {
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder())) {
      fs::remove_all(entry.path());
    }
    for (const auto& [name, bytes] : m_base) m_folder.Folder().WriteFile(name, bytes);
  }

  // The writes a whole run of the work makes.
  int CountWrites(const std::function<bool()>& work) {
    FaultyFiles counter(Folder());
    EXPECT_TRUE(work());
    return counter.Writes();
  }

  static bool Validate(int32_t* errors) {
    AP_DbValidator validator;
    NX_Status status;
    const bool ran = validator.Run(status);
    if (errors) *errors = validator.ErrorCount();
    return ran;
  }

  DbTestFolder m_folder;
  std::map<std::string, std::string> m_base;
};

TEST_F(DbServicesKillTest, AValidationReportKilledAnywhereLeavesSoundDatabases) {
  OldSchema current({});
  BuildInstallation(nullptr, current);
  if (HasFatalFailure()) return;
  const int total = CountWrites([] { return Validate(nullptr); });
  for (int write : KillPoints(total, kDefaultKills)) {
    SCOPED_TRACE("killed in write " + std::to_string(write) + " of " + std::to_string(total));
    RestoreBase();
    ASSERT_TRUE(RunKilledAtWrite(Folder(), write, static_cast<uint32_t>(write),
                                 [] { return Validate(nullptr); }));
    ASSERT_TRUE(fs::exists(Admin()));
    int32_t errors = -1;
    EXPECT_TRUE(Validate(&errors));
    EXPECT_EQ(errors, 0) << TempFolder::ReadFile(Host("TovaloDbCheckReport.txt"));
    if (HasFailure()) return;
  }
}

TEST_F(DbServicesKillTest, AnUpgradeKilledAnywhereIsCompletedByTheNextStart) {
  OldSchema layouts({&kUserConfigBefore4_3});
  BuildInstallation("4.2.010.0", layouts);
  if (HasFatalFailure()) return;
  auto upgrade = [] {
    NX_Status status;
    return DbUpgrade(status);
  };
  const int total = CountWrites(upgrade);
  for (int write : KillPoints(total, kDefaultKills)) {
    SCOPED_TRACE("killed in write " + std::to_string(write) + " of " + std::to_string(total));
    RestoreBase();
    ASSERT_TRUE(RunKilledAtWrite(Folder(), write, static_cast<uint32_t>(write), upgrade));
    ASSERT_TRUE(fs::exists(Admin()));
    NX_Status status;
    ASSERT_TRUE(DbUpgrade(status)) << status.Description().c_str();
    EXPECT_EQ(std::string(ReadDbVersion(status, NX_Path(Admin().c_str())).c_str()), NX_DB_VERSION);
    EXPECT_FALSE(fs::exists(Host("Acme.mrx")));
    EXPECT_FALSE(fs::exists(Host("Anna.mrx")));
    std::vector<std::string> anna = {"3", "Anna", "<all>"};
    for (int i = 0; i < 8; ++i) anna.push_back("1");
    EXPECT_EQ(ReadTable(SvrSchema.FindTableById(300), Admin(),
                        {301, 305, 346, 350, 373, 382, 448, 357, 379, 388, 454}),
              (std::vector<std::vector<std::string>>{anna}));
    std::string report;
    EXPECT_EQ(CheckDatabaseFile(m_folder, SvrSchema, NX_Path(Admin().c_str()), &report), 0)
        << report;
    if (HasFailure()) return;
  }
}

}  // namespace
