// The start's work on the databases in a fresh work folder: the default layouts installed under
// the database lock, the lock held by another program, a failed upgrade answered No and Yes,
// and layouts that cannot be installed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Admin/AP_AdminApp.h"
#include "Admin/printing/AP_PrintLayoutStore.h"
#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_File.h"
#include "datamodel/DbLock.h"
#include "datamodel/DbPaths.h"
#include "datamodel/DbUpgrade.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "testing/DbFixture.h"
#include "testing/FaultyFiles.h"
#include "testing/ForkedHolder.h"
#include "testing/LogCapture.h"
#include "testing/MessageBoxScript.h"
#include "testing/TempFolder.h"

namespace {

using tovalo::testing::FaultyFiles;
using tovalo::testing::ForkedHolder;
using tovalo::testing::LogCapture;
using tovalo::testing::MessageBoxScript;
using tovalo::testing::TempFolder;

// Any failure of stat reads as absent, and a folder counts as existing just as a file does.
bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Each test calls PrepareDatabases directly, without a message loop, on a work folder of its own.
// What the start asks is answered by a MessageBoxScript set up beforehand. The outcome is then
// read from the returned status, the files left in the folder and the state of the database lock.
class AdminStartupTest : public ::testing::Test {
 protected:
  // Runs once, before the first fixture object is made, because the tests read and write tables
  // through the schemas.
  static void SetUpTestSuite() { BuildSchemas(); }
  // m_work is built before this body runs, so its path exists here. In the destructor the order is
  // reversed: the setting is cleared while the folder still exists.
  AdminStartupTest() { plat::SetWorkFolder(m_work.Path()); }
  ~AdminStartupTest() override { plat::SetWorkFolder(""); }

  std::string Admin() const { return m_work.File("TovaloAdmin.mrx"); }

  // An administration database of an old version whose upgrade fails: the name of its backup
  // copy is taken by a folder.
  void WriteUnupgradableDatabase() {
    tovalo::testing::OldSchema layouts({&tovalo::testing::kUserConfigBefore4_3});
    tovalo::testing::AddRecord(layouts.Table(100), Admin(), {{101, "1"}, {103, "40"}});
    NX_Status status;
    ASSERT_TRUE(WriteDbVersion(status, NX_Path(Admin().c_str()), "4.2.010.0"));
    ASSERT_EQ(::mkdir(m_work.File("TovaloAdmin_vOld.mrx").c_str(), 0700), 0);
  }

  // Adds up the layouts of the four types, with a new list loaded from the database for each. A
  // list that cannot be read fails the test here, whereas AdminLayoutCount passes over it
  // silently.
  static int32_t Layouts() {
    int32_t count = 0;
    for (const char* type : {"CreditMemoPrintLayout", "EstimatePrintLayout", "InvoicePrintLayout",
                             "PurchaseOrderPrintLayout"}) {
      AP_PrintLayoutList list(type, PTH_TovaloAdminDbPath());
      NX_Status status;
      EXPECT_TRUE(list.Load(status)) << status.Description().c_str();
      count += list.Count();
    }
    return count;
  }

  // Both halves are needed: the count covers the holds of this process, the name covers what other
  // programs would read. A name left behind with a count of 0 is not free.
  static bool LockFree() {
    NX_Status status;
    return DbLock().HoldCount() == 0 && DbLockReadProcess(status) == "None";
  }

  // The UpgradeFailed_ folders of the work folder.
  std::vector<std::string> MovedAside() const {
    // The names come back without the work folder's path, so a caller can join one to a file name
    // and pass it to m_work.File.
    NX_StringArray found;
    FindFiles(found, NX_Path(m_work.Path().c_str()), "UpgradeFailed_*");
    std::vector<std::string> names;
    for (int32_t i = 0; i < found.GetCount(); ++i) names.emplace_back(found.GetAt(i).c_str());
    return names;
  }

  TempFolder m_work;
};

TEST_F(AdminStartupTest, AFreshFolderGetsTheDefaultLayoutsUnderTheLock) {
  AP_AdminApp app;
  NX_Status status;
  MessageBoxScript boxes;
  ASSERT_TRUE(app.PrepareDatabases(status)) << status.Description().c_str();
  // The six are the sum over four types, so at least one type has more than one default layout.
  EXPECT_EQ(Layouts(), 6);
  EXPECT_TRUE(LockFree());
}

TEST_F(AdminStartupTest, TheLockHeldByAnotherProgramEndsTheStart) {
  // The holder takes the lock in a process of its own, because an acquire made here would count as
  // this program's own hold. Took() must be true before the start runs, or there would be no
  // conflict to test.
  ForkedHolder holder(
      [] {
        NX_Status status;
        return DbLockAcquire(status, "TovaloDbViewer", false, false) && status.IsGood();
      },
      [] { DbLockRelease(); });
  ASSERT_TRUE(holder.Took());
  AP_AdminApp app;
  NX_Status status;
  {
    MessageBoxScript boxes;
    // The boxes must come in this order: No to the conflict leads to the second box, which names
    // the program holding the lock.
    boxes.Expect("Tovalo Lock Conflict", plat::IDNO).Expect("Database Locked!", plat::IDOK);
    EXPECT_FALSE(app.PrepareDatabases(status));
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_NE(boxes.Calls()[1].text.find("It appears that TovaloDbViewer is currently using the "
                                         "database."),
              std::string::npos)
        << boxes.Calls()[1].text;
  }
  EXPECT_STREQ(status.MessageId().c_str(), "ERR_DB_LOCK");
  // Without the lock the start does not even create the administration database.
  EXPECT_FALSE(Exists(Admin()));
  holder.Release();
}

TEST_F(AdminStartupTest, AFailedUpgradeAnsweredNoEndsTheStartAndKeepsTheDatabases) {
  WriteUnupgradableDatabase();
  // The whole content is kept, so that a change left by the half-done upgrade would show in the
  // comparison below.
  const std::string before = TempFolder::ReadFile(Admin());
  AP_AdminApp app;
  NX_Status status;
  LogCapture log;
  {
    MessageBoxScript boxes;
    boxes.Expect("Tovalo DbUpgrade failed", plat::IDNO);
    EXPECT_FALSE(app.PrepareDatabases(status));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    // rfind with position 0 can match only at the start of the text: it gives 0 when the text
    // begins with the words and npos otherwise.
    EXPECT_EQ(boxes.Calls()[0].text.rfind("DbUpgrade() failed with message:\n", 0), 0u);
    EXPECT_NE(boxes.Calls()[0].text.find("from the folder:\n   " + m_work.Path()),
              std::string::npos);
  }
  const std::vector<std::string> lines = log.Lines();
  // std::find compares whole lines, so the logged line must equal this text exactly, asterisks
  // included.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "*** User elects not to allow delete of *.mrx files. ***"),
            lines.end());
  EXPECT_EQ(TempFolder::ReadFile(Admin()), before);
  EXPECT_TRUE(MovedAside().empty());
  EXPECT_TRUE(LockFree());
}

TEST_F(AdminStartupTest, AFailedUpgradeAnsweredYesStartsWithFreshDatabases) {
  WriteUnupgradableDatabase();
  // A database nothing opens, with the journal of a change that never ended.
  m_work.WriteFile("Other.mrx", "database");
  // The journal has to move along with its database. The checks below want it beside Other.mrx in
  // the new folder and gone from its old place.
  m_work.WriteFile("Other.mrx-journal", "journal");
  const std::string before = TempFolder::ReadFile(Admin());
  AP_AdminApp app;
  NX_Status status;
  {
    MessageBoxScript boxes;
    boxes.Expect("Tovalo DbUpgrade failed", plat::IDYES);
    ASSERT_TRUE(app.PrepareDatabases(status)) << status.Description().c_str();
  }
  const std::vector<std::string> moved = MovedAside();
  // One folder takes everything, databases the start does not open included. The administration
  // database in it still has its content from before the failed upgrade.
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(TempFolder::ReadFile(m_work.File(moved[0] + "/TovaloAdmin.mrx")), before);
  EXPECT_EQ(TempFolder::ReadFile(m_work.File(moved[0] + "/Other.mrx")), "database");
  EXPECT_EQ(TempFolder::ReadFile(m_work.File(moved[0] + "/Other.mrx-journal")), "journal");
  EXPECT_FALSE(Exists(m_work.File("Other.mrx-journal")));
  EXPECT_EQ(Layouts(), 6);
  EXPECT_TRUE(LockFree());
}

TEST_F(AdminStartupTest, AFailedMoveGivesTheSecondBoxAndEndsTheStart) {
  WriteUnupgradableDatabase();
  // The folders of this second and the next few exist already.
  const int32_t now = NX_Date().Seconds();
  // The folder for the moved files is named after the second of the move. With now = 1000 this
  // takes the names of seconds 1000 to 1004, so a move within that time finds its name in use and
  // fails.
  for (int32_t second = now; second < now + 5; ++second) {
    const NX_String name =
        NX_String("UpgradeFailed_") + NX_Date(second).Format("%Y_%m_%d@%H-%M-%S");
    ::mkdir(m_work.File(name.c_str()).c_str(), 0700);
  }
  AP_AdminApp app;
  NX_Status status;
  {
    MessageBoxScript boxes;
    // Both boxes have the same caption, so the text of the second call is what tells the failed
    // move from the failed upgrade.
    boxes.Expect("Tovalo DbUpgrade failed", plat::IDYES)
        .Expect("Tovalo DbUpgrade failed", plat::IDNO);
    EXPECT_FALSE(app.PrepareDatabases(status));
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[1].text.rfind("Attempt to delete files failed.\n", 0), 0u);
  }
  // The database stays in place when the move fails, and the lock is given up on this path too.
  EXPECT_TRUE(Exists(Admin()));
  EXPECT_TRUE(LockFree());
}

TEST_F(AdminStartupTest, LayoutsThatCannotBeInstalledEndTheStart) {
  AP_AdminApp app;
  NX_Status status;
  {
    FaultyFiles files("TovaloAdmin.mrx");
    // The fault is limited to the administration database's file, so it strikes while the layouts
    // are being installed. The user is shown the same text that the status carries back.
    files.FailWrite(1);
    MessageBoxScript boxes;
    boxes.Expect("Tovalo Admin Msg", plat::IDOK);
    EXPECT_FALSE(app.PrepareDatabases(status));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, status.Description().c_str());
  }
  EXPECT_TRUE(status.Failed());
  EXPECT_TRUE(LockFree());
}

}  // namespace
