// The databases moved aside after a failed upgrade: every database with its journal into the
// folder of that second, nothing else; a folder of that second that exists already moves
// nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Admin/AP_UpgradeFailed.h"
#include "platform/os/plat_folders.h"
#include "testing/LogCapture.h"
#include "testing/TempFolder.h"

namespace {

using tovalo::testing::LogCapture;
using tovalo::testing::TempFolder;

// Any failure of stat counts as absent, and a link counts by what it points to.
bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Each test starts with three databases, one journal and two other files, and passes the fixed
// time of When(), so the name of the target folder is known beforehand.
class UpgradeFailedTest : public ::testing::Test {
 protected:
  UpgradeFailedTest() {
    plat::SetWorkFolder(m_work.Path());
    for (const char* name : {"TovaloAdmin.mrx", "TovaloAdmin.mrx-journal", "Company.mrx",
                             "Anna.mrx", "TovaloAdmin.log", "notes.txt"}) {
      // The content of a file is its own name, so reading it after the move shows that the right
      // file arrived under that name.
      m_work.WriteFile(name, name);
    }
  }
  // The body runs before m_work is destroyed, so the work folder setting is changed while the
  // temporary folder still exists.
  ~UpgradeFailedTest() override { plat::SetWorkFolder(""); }

  // 16 December 2026 01:02:03, local time.
  static NX_Date When() {
    std::tm time{};
    // The C time structure counts years from 1900 and months from 0, so 126 and 11 give December
    // 2026.
    time.tm_year = 126;
    time.tm_mon = 11;
    time.tm_mday = 16;
    time.tm_hour = 1;
    time.tm_min = 2;
    time.tm_sec = 3;
    time.tm_isdst = -1;
    return NX_Date(time);
  }

  TempFolder m_work;
};

TEST_F(UpgradeFailedTest, EveryDatabaseAndItsJournalMoveIntoTheFolderOfThatSecond) {
  LogCapture log;
  NX_Status status;
  NX_Path folder;
  ASSERT_TRUE(AP_MoveDatabasesAside(status, When(), &folder)) << status.Description().c_str();
  const std::string moved = m_work.File("UpgradeFailed_2026_12_16@01-02-03");
  EXPECT_STREQ(folder.CStr(), moved.c_str());
  for (const char* name :
       {"TovaloAdmin.mrx", "TovaloAdmin.mrx-journal", "Company.mrx", "Anna.mrx"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Exists(m_work.File(name)));
    EXPECT_EQ(TempFolder::ReadFile(moved + "/" + name), name);
  }
  EXPECT_TRUE(Exists(m_work.File("TovaloAdmin.log")));
  EXPECT_TRUE(Exists(m_work.File("notes.txt")));
  const std::vector<std::string> lines = log.Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    // The quotes are part of the search, so a longer path that merely begins with this one does
    // not match.
    return line.find("'" + moved + "'") != std::string::npos;
  }));
}

TEST_F(UpgradeFailedTest, AFolderOfThatSecondMovesNothing) {
  // This is the name that When() leads to, so the folder is already there when the move wants to
  // make it.
  ASSERT_EQ(::mkdir(m_work.File("UpgradeFailed_2026_12_16@01-02-03").c_str(), 0700), 0);
  NX_Status status;
  NX_Path folder;
  EXPECT_FALSE(AP_MoveDatabasesAside(status, When(), &folder));
  EXPECT_TRUE(status.Failed());
  EXPECT_TRUE(Exists(m_work.File("TovaloAdmin.mrx")));
  EXPECT_TRUE(Exists(m_work.File("TovaloAdmin.mrx-journal")));
}

}  // namespace
