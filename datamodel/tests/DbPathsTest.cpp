// Paths of the administration program's files: its folder as the program's module gives it,
// and the company and user files its database records.
#include <gtest/gtest.h>

#include <string>

#include "datamodel/DbPaths.h"
#include "datamodel/Schemas.h"
#include "datamodel/tests/ServicesTesting.h"
#include "testing/DbTestSupport.h"
#include "testing/LogCapture.h"

namespace {

using namespace tovalo::testing;

// The schemas are built once, before any test opens a database. The folder is new for each test
// and holds no administration database until MakeAdminDb is called.
class DbPathsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildSchemas(); }

  // An administration database in the folder, with the program beside it: companies 3 and 4
  // and users Anna and Bert.
  void MakeAdminDb() {
    // The file name must be the one PTH_TovaloAdminDbPath derives from the program's folder;
    // otherwise the lookups would not find these records.
    const NX_Path dbPath = m_folder.SystemPath("TovaloAdmin.mrx");
    // With two companies, a lookup that ignored the id and took the first record would give the
    // wrong file for company 4.
    const struct {
      int32_t recId;
      const char* serverFile;
    } companies[] = {{3, "C:\\Data\\Company3.mrx"}, {4, "C:\\Data\\Company4.mrx"}};
    for (const auto& company : companies) {
      AddRecord(dbPath, SvrSchema, 700, [&](NX_Recordset& set) {
        set.FieldById(701)->SetI32(company.recId);
        set.FieldById(705)->SetString(company.serverFile);
      });
    }
    // Bert is stored before Anna and has the lower id, so neither storage order nor id order puts
    // Anna first by chance.
    const struct {
      int32_t recId;
      const char* name;
      const char* file;
    } users[] = {{5, "Bert", "C:\\Data\\Bert.mrx"}, {6, "Anna", "C:\\Data\\Anna.mrx"}};
    for (const auto& user : users) {
      AddRecord(dbPath, SvrSchema, 300, [&](NX_Recordset& set) {
        set.FieldById(301)->SetI32(user.recId);
        set.FieldById(305)->SetString(user.name);
        set.FieldById(306)->SetString(user.file);
      });
    }
  }

  // MakeAdminDb creates no such program file. The path goes to ScopedModulePath, so that the
  // program's folder becomes the test folder.
  std::string ProgramPath() const { return m_folder.SystemPath("TovaloAdmin.exe").CStr(); }

  DbTestFolder m_folder;
};

TEST_F(DbPathsTest, FilesOfTheProgramFolder) {
  struct Case {
    const char* module;
    const char* folder;
    const char* adminDb;
    const char* deviceProgram;
  };
  // The second module lies in "Release", and that last folder is dropped: its three results equal
  // those of the first case. The third has no folder at all, so all three paths come back empty.
  const Case cases[] = {
      {"C:\\Apps\\Prog\\TovaloAdmin.exe", "C:\\Apps\\Prog\\", "C:\\Apps\\Prog\\TovaloAdmin.mrx",
       "C:\\Apps\\Prog\\Tovalo.exe"},
      // A build folder is not where the program keeps its files.
      {"C:\\Apps\\Prog\\Release\\TovaloAdmin.exe", "C:\\Apps\\Prog\\",
       "C:\\Apps\\Prog\\TovaloAdmin.mrx", "C:\\Apps\\Prog\\Tovalo.exe"},
      // Without a folder there is no file to name, not one in the current folder.
      {"TovaloAdmin.exe", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    ScopedModulePath module(c.module);
    EXPECT_STREQ(PTH_AdminFolder().CStr(), c.folder);
    EXPECT_STREQ(PTH_TovaloAdminDbPath().CStr(), c.adminDb);
    EXPECT_STREQ(PTH_DeviceProgramPath().CStr(), c.deviceProgram);
  }
}

TEST_F(DbPathsTest, CompanyServerFileByRecId) {
  MakeAdminDb();
  ScopedModulePath module(ProgramPath());
  for (int32_t recId : {3, 4}) {
    NX_Status status;
    EXPECT_STREQ(PTH_CompanyServerFilePath(status, recId).CStr(),
                 recId == 3 ? "C:\\Data\\Company3.mrx" : "C:\\Data\\Company4.mrx");
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  }

  LogCapture log;
  NX_Status status;
  // An unknown id is reported in three ways at once: an empty path, a status with the text, and
  // the same text in the log.
  EXPECT_TRUE(PTH_CompanyServerFilePath(status, 9).IsEmpty());
  EXPECT_STREQ(status.Description().c_str(), "CompanyRecId(9) is unknown to TovaloAdmin.");
  ASSERT_FALSE(log.Lines().empty());
  // Only the last log line is compared, so lines logged earlier during the lookup do not matter.
  EXPECT_EQ(log.Lines().back(), "CompanyRecId(9) is unknown to TovaloAdmin.");
}

TEST_F(DbPathsTest, UserFileByExactUserName) {
  MakeAdminDb();
  ScopedModulePath module(ProgramPath());
  struct Case {
    const char* userName;
    const char* file;  // empty: unknown
  };
  // "Ann" is a beginning of a stored name and "Annabel" starts with most of one, so a comparison
  // by prefix would show up here. The empty name must not match the first record either.
  const Case cases[] = {
      {"Anna", "C:\\Data\\Anna.mrx"},
      {"Bert", "C:\\Data\\Bert.mrx"},
      // Names compare without regard to case, but whole.
      {"ANNA", "C:\\Data\\Anna.mrx"},
      {"Ann", ""},
      {"Annabel", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userName);
    LogCapture log;
    NX_Status status;
    const NX_Path file = PTH_UserFilePath(status, c.userName);
    EXPECT_STREQ(file.CStr(), c.file);
    if (*c.file != '\0') {
      EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
      // A known user ends here; the checks below are for names that must fail.
      continue;
    }
    const std::string text = std::string("User(") + c.userName + ") is unknown to TovaloAdmin.";
    EXPECT_EQ(status.Description().c_str(), text);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back(), text);
  }
}

TEST_F(DbPathsTest, LookupsWithoutAnAdministrationDatabasePath) {
  // A bare program name gives no folder and so no database path. Both lookups must stop with that
  // message instead of reporting company 3 or Anna as unknown.
  ScopedModulePath module("TovaloAdmin.exe");
  NX_Status status;
  EXPECT_TRUE(PTH_CompanyServerFilePath(status, 3).IsEmpty());
  EXPECT_STREQ(status.Description().c_str(), "*** PTH_TovaloAdminDbPath() returned empty path ***");
  // Without the reset, the text left by the first lookup could satisfy the check of the second.
  status.Reset();
  EXPECT_TRUE(PTH_UserFilePath(status, "Anna").IsEmpty());
  EXPECT_STREQ(status.Description().c_str(), "*** PTH_TovaloAdminDbPath() returned empty path ***");
}

}  // namespace
