// Backup folders of the program folder: the copy of the database and log files, rotation to 20
// folders, the collision of two backups in one second, and what stays of an old backup.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Date.h"
#include "datamodel/Backups.h"
#include "platform/os/plat_clock.h"
#include "platform/os/plat_folders.h"
#include "testing/FaultyFiles.h"
#include "testing/LogCapture.h"
#include "testing/TempFolder.h"
#include "testing/TimeZone.h"

namespace {

namespace fs = std::filesystem;
using tovalo::testing::LogCapture;
using tovalo::testing::ScopedTimeZone;
using tovalo::testing::TempFolder;

class BackupsTest : public ::testing::Test {
 protected:
  BackupsTest() : m_zone("CET-1CEST,M3.5.0,M10.5.0/3"), m_scopedClock(m_clock) {
    plat::SetWorkFolder(m_work.Path());
    m_clock.SetLocalSeconds(tovalo::testing::LocalSeconds(2026, 12, 14, 21, 39, 23));
    m_work.WriteFile("TovaloAdmin.mrx", "admin database");
    m_work.WriteFile("Anna.mrx", "user database");
    m_work.WriteFile("TovaloAdmin.log", "log lines");
    m_work.WriteFile("notes.txt", "not backed up");
  }
  ~BackupsTest() override { plat::SetWorkFolder(""); }

  // The names of the backup folders, sorted.
  std::vector<std::string> Backups() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_work.Path())) {
      std::string name = entry.path().filename().string();
      if (name.rfind("Backup_", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<std::string> FilesOf(const std::string& folder) const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_work.File(folder))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // An old backup folder holding a database and a log.
  void OldBackup(const std::string& name) {
    fs::create_directory(m_work.File(name));
    m_work.WriteFile(name + "/TovaloAdmin.mrx", "old");
    m_work.WriteFile(name + "/TovaloAdmin.log", "old");
  }

  ScopedTimeZone m_zone;
  plat::VirtualClock m_clock;
  plat::ScopedClock m_scopedClock;
  TempFolder m_work;
};

TEST_F(BackupsTest, ABackupCopiesTheDatabasesAndLogsIntoAFolderNamedByTheTime) {
  NX_Status status;
  ASSERT_TRUE(BackupDataFiles(status)) << status.Description().c_str();
  ASSERT_EQ(Backups(), std::vector<std::string>{"Backup_2026_12_14@21-39-23"});
  EXPECT_EQ(FilesOf("Backup_2026_12_14@21-39-23"),
            (std::vector<std::string>{"Anna.mrx", "TovaloAdmin.log", "TovaloAdmin.mrx"}));
  EXPECT_EQ(TempFolder::ReadFile(m_work.File("Backup_2026_12_14@21-39-23/TovaloAdmin.mrx")),
            "admin database");
  EXPECT_EQ(TempFolder::ReadFile(m_work.File("Backup_2026_12_14@21-39-23/Anna.mrx")),
            "user database");
}

TEST_F(BackupsTest, RotationKeepsTwentyFoldersAndRemovesTheOldestByName) {
  // Twenty old backups; their creation order is not their age, their names are.
  std::vector<std::string> old;
  for (int i = 20; i >= 1; --i) {
    char name[40];
    std::snprintf(name, sizeof(name), "Backup_%04d_01_01@00-00-00", 2000 + i);
    OldBackup(name);
    old.insert(old.begin(), name);
  }
  NX_Status status;
  ASSERT_TRUE(BackupDataFiles(status)) << status.Description().c_str();

  std::vector<std::string> expected(old.begin() + 1, old.end());
  expected.push_back("Backup_2026_12_14@21-39-23");
  EXPECT_EQ(Backups(), expected);

  m_clock.Advance(1000);
  ASSERT_TRUE(BackupDataFiles(status));
  expected.erase(expected.begin());
  expected.push_back("Backup_2026_12_14@21-39-24");
  EXPECT_EQ(Backups(), expected);
}

TEST_F(BackupsTest, TwoBackupsInOneSecondCollideAndTheSecondFails) {
  NX_Status status;
  ASSERT_TRUE(BackupDataFiles(status));
  m_work.WriteFile("TovaloAdmin.mrx", "changed since");

  LogCapture log;
  EXPECT_FALSE(BackupDataFiles(status));
  const std::string folder = m_work.File("Backup_2026_12_14@21-39-23");
  EXPECT_EQ(std::string(status.Description().c_str()),
            "Unable to create backup folder '" + folder + "'");
  EXPECT_EQ(log.Lines(),
            std::vector<std::string>{"Unable to create backup folder '" + folder + "'"});
  EXPECT_EQ(TempFolder::ReadFile(folder + "/TovaloAdmin.mrx"), "admin database");
}

TEST_F(BackupsTest, AnOldBackupWithAForeignFileIsEmptiedButStays) {
  OldBackup("Backup_2001_01_01@00-00-00");
  m_work.WriteFile("Backup_2001_01_01@00-00-00/readme.txt", "kept");
  OldBackup("Backup_2002_01_01@00-00-00");

  LogCapture log;
  NX_Status status;
  PruneBackups(status, 2);  // two present: the older goes
  EXPECT_TRUE(status.IsGood());
  EXPECT_EQ(Backups(),
            (std::vector<std::string>{"Backup_2001_01_01@00-00-00", "Backup_2002_01_01@00-00-00"}));
  EXPECT_EQ(FilesOf("Backup_2001_01_01@00-00-00"), std::vector<std::string>{"readme.txt"});
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"Unable to remove backup folder '" +
                                                  m_work.File("Backup_2001_01_01@00-00-00") + "'"});
  PruneBackups(status, 3);  // fewer than three: nothing goes
  EXPECT_EQ(Backups().size(), 2u);
}

TEST_F(BackupsTest, AFileThatCannotBeReadFailsTheBackupAndKeepsWhatWasCopied) {
  fs::create_directory(m_work.File("Broken.mrx"));  // sorts between Anna.mrx and TovaloAdmin.mrx
  NX_Status status;
  EXPECT_FALSE(BackupDataFiles(status));
  EXPECT_TRUE(status.Failed());
  EXPECT_NE(std::string(status.Description().c_str()).find("Broken.mrx"), std::string::npos)
      << status.Description().c_str();
  // What was copied stays in the unfinished folder, which is no backup.
  EXPECT_EQ(Backups(), std::vector<std::string>{"Backup_2026_12_14@21-39-23.part"});
  EXPECT_EQ(FilesOf("Backup_2026_12_14@21-39-23.part"), std::vector<std::string>{"Anna.mrx"});
}

// The copies reach the disk before the folder takes the backup's name: copies that cannot be
// flushed leave the folder unfinished, which is no backup.
TEST_F(BackupsTest, CopiesThatCannotBeFlushedLeaveTheBackupUnfinished) {
  NX_Status status;
  {
    tovalo::testing::FaultyFiles faults("Backup_");
    faults.FailSyncs(true);
    EXPECT_FALSE(BackupDataFiles(status));
  }
  EXPECT_NE(std::string(status.Description().c_str()).find("Backup_2026_12_14@21-39-23.part"),
            std::string::npos)
      << status.Description().c_str();
  EXPECT_EQ(Backups(), std::vector<std::string>{"Backup_2026_12_14@21-39-23.part"});
  // The next backup prunes it and is made whole.
  m_clock.SetLocalSeconds(tovalo::testing::LocalSeconds(2026, 12, 14, 21, 40, 0));
  NX_Status again;
  EXPECT_TRUE(BackupDataFiles(again)) << again.Description().c_str();
  EXPECT_EQ(Backups(), std::vector<std::string>{"Backup_2026_12_14@21-40-00"});
  EXPECT_EQ(FilesOf("Backup_2026_12_14@21-40-00"),
            (std::vector<std::string>{"Anna.mrx", "TovaloAdmin.log", "TovaloAdmin.mrx"}));
}

// A backup stopped in the middle (its folder unfinished, a copy under its temporary name) is
// no backup and goes at the next pruning, as do copies left unfinished in a finished one; the
// unfinished folder does not count among those kept.
TEST_F(BackupsTest, WhatAStoppedBackupLeftIsRemovedByTheNextPruning) {
  OldBackup("Backup_2001_01_01@00-00-00");
  m_work.WriteFile("Backup_2001_01_01@00-00-00/Anna.mrx.tmp", "cut copy");
  OldBackup("Backup_2002_01_01@00-00-00");
  OldBackup("Backup_2003_01_01@00-00-00.part");
  m_work.WriteFile("Backup_2003_01_01@00-00-00.part/Anna.mrx.tmp", "cut copy");

  LogCapture log;
  NX_Status status;
  PruneBackups(status, 2);
  EXPECT_TRUE(status.IsGood());
  EXPECT_EQ(Backups(), std::vector<std::string>{"Backup_2002_01_01@00-00-00"});
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
