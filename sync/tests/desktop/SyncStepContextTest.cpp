// The checks of a device's logon: the registry's AdminDb, the user and the user's company, with
// the texts each failure gives the device.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "NX_Common_V1/NX_Registry.h"
#include "platform/os/plat_registry.h"
#include "sync/SyncStepContext.h"
#include "sync/tests/desktop/SyncServerTesting.h"
#include "testing/LogCapture.h"

namespace {

using namespace sync_server_testing;
using tovalo::testing::AdminDbBuilder;

// The full path of the product's registry key. The DWORD case writes through it and the expected
// texts spell it out, while the other cases write through PTH_kProductKey, so both must name the
// same key.
const std::string kKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Marlix\\Tovalo";

// For the tests that get by with a single work folder. CheckAllTexts is a plain TEST instead,
// because its cases must not see one another's registry and files.
class SyncStepContextTest : public WorkFolderTest {
 protected:
  std::string AdminPath() const { return File("TovaloAdmin.mrx"); }
};

// Each case in a work folder of its own: dir is its host path.
TEST(SyncStepContextChecks, CheckAllTexts) {
  // A plain TEST doesn't run the fixture's SetUpTestSuite, so the schemas have to be built here
  // before a context or a builder uses them.
  BuildSchemas();
  const std::string head = "Unable to launch file 'TovaloAdmin.mrx' (Company and User setup)";
  const std::string tail = "Users are added to 'Tovalo' via the administration utility.\n";
  using Setup = std::function<void(const std::string& dir)>;
  // Registers the path and makes no file; the builder that a case runs next works on the file at
  // that same path.
  auto adminDb = [](const std::string& dir) {
    NX_Status status;
    NX_Registry(PTH_kProductKey).SetString(status, "AdminDb", (dir + "/TovaloAdmin.mrx").c_str());
  };
  // The company argument picks what Joe's record refers to: below 0 it is Acme's real RecId, 0 is
  // no company, and 42 is a RecId that no company record here has. Ann is added first with a valid
  // company, so a check that took the first user instead of the named one would pass the failure
  // cases and answer Ann.mrx in the good one.
  auto withUsers = [adminDb](const std::string& dir, int32_t company) {
    adminDb(dir);
    AdminDbBuilder admin(NX_Path((dir + "/TovaloAdmin.mrx").c_str()));
    // The 1 and 2 come back as the context's syncMethod and syncResolution.
    const int32_t companyRecId = admin.AddCompany("Acme", dir + "/Acme.mrx", 1, 2);
    // Field 704 is expected back as qbFilePath and 707 as lastReadDateTime, in seconds.
    admin.Set(700, companyRecId, {{704, "C:\\Books\\Acme.qbw"}, {707, "1234567"}});
    admin.AddUser("Ann", dir + "/Ann.mrx", companyRecId);
    admin.AddUser("Joe", dir + "/Joe.mrx", company < 0 ? companyRecId : company);
  };
  // Shared by two cases: a value that isn't there and an empty one must read the same to the
  // device, whereas a value of the wrong type has a text of its own.
  const std::string missingDb =
      head + ".\n\nThe path to 'TovaloAdmin.mrx' is obtained from registry entry:\n   " + kKey +
      "\n\nThe registry entry did not contain a file path.";
  const struct {
    const char* what;
    Setup setup;
    std::string text;  // empty: all good; <dir> stands for the case's folder
  } cases[] = {
      {"AdminDb is not a string",
       [](const std::string&) {
         // SetString would store a string, so the number goes in through the registry store
         // itself. A failing ASSERT leaves just this lambda; the loop would still go on to
         // CheckAll.
         ASSERT_EQ(plat::RegistryStore::Desktop().SetValue(kKey, "AdminDb",
                                                           plat::RegistryValue::Dword(7)),
                   0);
       },
       head +
           "\nbecause a file path is missing from the registry.\n\nPath to "
           "'TovaloAdmin.mrx' was expected in registry entry:\n    " +
           kKey + "\\AdminDb"},
      {"AdminDb is missing", nullptr, missingDb},
      {"AdminDb is empty",
       [](const std::string&) {
         NX_Status status;
         NX_Registry(PTH_kProductKey).SetString(status, "AdminDb", "");
       },
       missingDb},
      {"AdminDb names a missing file",
       [](const std::string& dir) {
         NX_Status status;
         NX_Registry(PTH_kProductKey).SetString(status, "AdminDb", (dir + "/Missing.mrx").c_str());
       },
       head +
           "\nbecause the file is not in the expected location.\n\nThe path to "
           "'TovaloAdmin.mrx' is obtained from registry entry:\n   " +
           kKey + "\n\nThe path returned from the registry entry was:\n   " +
           "<dir>/Missing.mrx\n\nA new file can be created by starting TovaloAdmin from "
           "StartMenu.\nYou will then need to re-add companies and users etc."},
      {"the user table is empty",
       [adminDb](const std::string& dir) {
         adminDb(dir);
         // A company but no user at all. This text says 'TovaloAdmin' where the next case, with a
         // user table that holds someone else, says 'Tovalo Admin'; the comparison is exact, so
         // the two must not be merged.
         AdminDbBuilder(NX_Path((dir + "/TovaloAdmin.mrx").c_str())).AddCompany("Acme", "");
       },
       "User 'Joe' is not known to 'TovaloAdmin'\n" + tail +
           "\nYou can launch the 'TovaloAdmin' utility from your Start Menu."},
      {"the user is missing",
       [adminDb](const std::string& dir) {
         adminDb(dir);
         AdminDbBuilder(NX_Path((dir + "/TovaloAdmin.mrx").c_str())).AddUser("Ann", "", 0);
       },
       "User 'Joe' is not known to 'Tovalo Admin'\n" + tail +
           "\nYou can launch 'TovaloAdmin' utility from your Start Menu."},
      {"the user has no company", [withUsers](const std::string& dir) { withUsers(dir, 0); },
       "User 'Joe' is not associated with a company.\n\nUser setup is done within the "
       "'TovaloAdmin' utility in\nthe User, Settings section.\n\nPlease fix and re-run HotSync."},
      {"the company record is missing", [withUsers](const std::string& dir) { withUsers(dir, 42); },
       "Unable to find Company record for User."},
      {"all good", [withUsers](const std::string& dir) { withUsers(dir, -1); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The registry lives in the work folder, so a new folder also means an empty registry. Without
    // it "AdminDb is missing" would find the DWORD that the case before it stored.
    tovalo::testing::TempFolder work;
    const std::string& dir = work.Path();
    plat::SetWorkFolder(dir);
    // "AdminDb is missing" has no setup, and calling an empty std::function throws.
    if (c.setup) c.setup(dir);
    SyncStepContext context(SvrSchema, UsrSchema, "Joe");
    NX_Status status;
    const bool good = context.CheckAll(status);
    std::string text = c.text;
    // Replaces the first <dir>, five characters long, with the folder of this run; a text that
    // held it twice would need a loop.
    if (const size_t at = text.find("<dir>"); at != std::string::npos) text.replace(at, 5, dir);
    // An empty expected text stands for success, so the next check also demands that a successful
    // CheckAll leaves no description behind.
    EXPECT_EQ(good, text.empty());
    EXPECT_EQ(status.Description().c_str(), text);
    if (good) {
      EXPECT_STREQ(context.admPath.CStr(), (dir + "/TovaloAdmin.mrx").c_str());
      EXPECT_STREQ(context.usrPath.CStr(), (dir + "/Joe.mrx").c_str());
      EXPECT_STREQ(context.svrPath.CStr(), (dir + "/Acme.mrx").c_str());
      EXPECT_STREQ(context.qbFilePath.CStr(), "C:\\Books\\Acme.qbw");
      EXPECT_EQ(context.syncMethod, 1);
      EXPECT_EQ(context.syncResolution, 2);
      EXPECT_EQ(context.lastReadDateTime.Seconds(), 1234567);
      EXPECT_GT(context.userRecId, 0);
      EXPECT_GT(context.companyRecId, 0);
    }
    // Reset while the folder still exists: work goes out of scope at the end of this pass, and the
    // program folder must not go on naming it.
    plat::SetWorkFolder("");
  }
}

// Ann is in the table with a file and a company, so anything other than the empty path and the -1
// values would mean that her record was taken for Joe's.
TEST_F(SyncStepContextTest, AMissingUserLeavesTheUserFieldsUnsetAndStops) {
  SetRegistry("AdminDb", AdminPath());
  AdminDbBuilder(NX_Path(AdminPath().c_str())).AddUser("Ann", File("Ann.mrx"), 4);
  SyncStepContext context(SvrSchema, UsrSchema, "Joe");
  NX_Status status;
  EXPECT_FALSE(context.CheckAll(status));
  EXPECT_TRUE(context.usrPath.IsEmpty());
  EXPECT_EQ(context.userRecId, -1);
  EXPECT_EQ(context.companyRecId, -1);
  EXPECT_EQ(context.syncMethod, -1);
}

// Each database holds one user the other lacks, so the name that a lookup finds tells which file
// it read.
TEST_F(SyncStepContextTest, TheAdministrationDatabaseIsTheOneAdminDbNames) {
  // The program folder holds a database too; the registry's is the one every lookup uses.
  AdminDbBuilder(NX_Path(File("TovaloAdmin.mrx").c_str())).AddUser("Folder", "", 0);
  const std::string elsewhere = File("Elsewhere.mrx");
  AdminDbBuilder(NX_Path(elsewhere.c_str())).AddUser("Registered", "", 0);
  // With no AdminDb value the path falls back to the program folder. CheckAll is stricter: it
  // reports the missing value as a failure.
  EXPECT_STREQ(PTH_TovaloAdminDbPath().CStr(), File("TovaloAdmin.mrx").c_str());
  SetRegistry("AdminDb", elsewhere);
  // Started after the call above and before the two below, so the expected single line proves that
  // the second of them doesn't repeat the message.
  tovalo::testing::LogCapture log;
  EXPECT_STREQ(PTH_TovaloAdminDbPath().CStr(), elsewhere.c_str());
  EXPECT_STREQ(PTH_TovaloAdminDbPath().CStr(), elsewhere.c_str());
  // The program folder's database is named once.
  EXPECT_EQ(log.Lines(),
            std::vector<std::string>{"Registry value AdminDb names '" + elsewhere + "'; '" +
                                     File("TovaloAdmin.mrx") + "' is not used."});
  NX_Status status;
  // An empty path has two meanings, and the status tells them apart: Registered is found but has
  // no file, which is good, while Folder is unknown, which sets a description.
  EXPECT_STREQ(PTH_UserFilePath(status, "Registered").CStr(), "");
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_TRUE(PTH_UserFilePath(status, "Folder").IsEmpty());
  EXPECT_STREQ(status.Description().c_str(), "User(Folder) is unknown to TovaloAdmin.");
}

// The user the request handler's check found under its hold is taken for the same database
// only; for another file the user is looked up there.
TEST_F(SyncStepContextTest, AKnownUserIsTakenOnlyForTheDatabaseItWasFoundIn) {
  SetRegistry("AdminDb", AdminPath());
  AdminDbBuilder admin(NX_Path(AdminPath().c_str()));
  const int32_t company = admin.AddCompany("Acme", File("Acme.mrx"), 1, 2);
  const int32_t joe = admin.AddUser("Joe", File("Joe.mrx"), company);
  AdminUser known;
  // The RecId and the file path differ on purpose from Joe's record in the database, so the
  // results show whether the known user was taken or a lookup was made.
  known.recId = joe + 100;
  known.companyRecId = company;
  known.userFilePath = NX_Path(File("Known.mrx").c_str());
  known.active = true;
  // Found in AdminPath(), the known values win: Known.mrx and joe + 100. Found in Elsewhere.mrx,
  // they are passed over for Joe.mrx and joe. No Elsewhere.mrx is made here; its path is all the
  // case needs.
  const struct {
    std::string foundIn;
    std::string usrPath;
    int32_t userRecId;
  } cases[] = {
      {AdminPath(), File("Known.mrx"), joe + 100},
      {File("Elsewhere.mrx"), File("Joe.mrx"), joe},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.foundIn);
    SyncStepContext context(SvrSchema, UsrSchema, "Joe");
    // Must come before CheckAll, which is where the user is settled.
    context.KnowUser(NX_Path(c.foundIn.c_str()), known);
    NX_Status status;
    ASSERT_TRUE(context.CheckAll(status)) << status.Description().c_str();
    EXPECT_STREQ(context.usrPath.CStr(), c.usrPath.c_str());
    EXPECT_EQ(context.userRecId, c.userRecId);
    EXPECT_EQ(context.companyRecId, company);
  }
}

// Without a QuickBooks file steps 6 and 1 have nothing to do: the round trip is steps 5 and 2
// on the databases of the context.
TEST_F(SyncStepContextTest, TheRoundTripFindsTheUserAgainWithoutRegardToCase) {
  SetRegistry("AdminDb", AdminPath());
  AdminDbBuilder admin(NX_Path(AdminPath().c_str()));
  const int32_t company = admin.AddCompany("Acme", File("Acme.mrx"), 1, 2);
  // A read time without a file path in 704. The 1234567 is there to be overruled: the round trip
  // must end with 0, as a server database that doesn't exist yet can't have been read.
  admin.Set(700, company, {{707, "1234567"}});
  const int32_t joe = admin.AddUser("Joe", File("Joe.mrx"), company);
  // Stored as "Joe" and asked for as "JOE"; the lookups ignore case, but the failure text further
  // down repeats the name as it was given here.
  SyncStepContext context(SvrSchema, UsrSchema, "JOE");
  NX_Status status;
  ASSERT_TRUE(context.CheckAll(status)) << status.Description().c_str();
  // No server database yet: the company was never read.
  RunRoundTrip(status, context);
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_EQ(context.lastReadDateTime.Seconds(), 0);
  const tovalo::testing::SyncTestDb user(UsrSchema, NX_Path(File("Joe.mrx").c_str()));
  EXPECT_EQ(user.Rows(300).size(), 1u);  // step 2 gave the user a settings record

  // CheckAll has already passed with this user. Deleting the record now shows that RunHstToSvr
  // looks the user up again instead of relying on what the context found earlier.
  admin.Delete(300, joe);
  context.RunHstToSvr(status);
  EXPECT_EQ(std::string(status.Description().c_str()),
            "User 'JOE' is not known to 'Tovalo Admin'\nUsers are added to 'Tovalo' via the "
            "administration utility.\n\nYou can launch 'TovaloAdmin' utility from your Start "
            "Menu.");
}

}  // namespace
