// The start-up removal of a device database older than this program's data: which data
// versions are removed and by which step, the lines logged, and a file that cannot be removed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Pda/core/AP_DbUpgrade.h"
#include "Pda/core/AP_DevicePaths.h"
#include "Pda/core/tests/DeviceDbTesting.h"
#include "testing/FaultyFiles.h"
#include "testing/LogCapture.h"

namespace {

using tovalo::testing::DeviceDbTest;
using tovalo::testing::FaultyFiles;
using tovalo::testing::LogCapture;

// The steps' thresholds in order (the fourth step does nothing).
const char* const kThresholds[] = {"4.3.000.0", "4.4.000.0", "4.4.006.0", nullptr,
                                   "4.4.006.4", "4.4.006.6", "4.4.007.4", "5.0.000.0"};

struct UpgradeCase {
  const char* version;  // null: no file
  int removedBy;        // 1-based step; 0: kept
};

class DbUpgradeTest : public DeviceDbTest, public ::testing::WithParamInterface<UpgradeCase> {
 protected:
  void MakeFile() {
    if (GetParam().version) StampVersion(GetParam().version);
  }
};

TEST_P(DbUpgradeTest, OldDataIsRemovedOnceByTheFirstStepAboveItsVersion) {
  const UpgradeCase& c = GetParam();
  MakeFile();
  {
    NX_Status status;
    EXPECT_EQ(AP_DbFileVersion(status, m_schema, PTH_PdaDbPath()), c.version ? c.version : "");
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  }

  // Step by step: the file goes at the expected step.
  int removedBy = 0;
  for (int step = 1; step <= 8; ++step) {
    NX_Status status;
    if (kThresholds[step - 1]) AP_DbUpgradeStep(status, kThresholds[step - 1]);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    if (removedBy == 0 && c.version && !DbExists()) removedBy = step;
  }
  EXPECT_EQ(removedBy, c.removedBy);

  // The whole run on a fresh file: one repair line and one removal line.
  if (c.version && DbExists()) std::remove(DbHost().c_str());
  MakeFile();
  LogCapture log;
  NX_Status status;
  EXPECT_TRUE(AP_DbUpgrade(status));
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_EQ(DbExists(), c.version && c.removedBy == 0);
  std::vector<std::string> expected;
  if (c.removedBy != 0) {
    expected = {
        "*******Performing DbRepair(v" + std::string(c.version) + "->v5.0.003.0) on files*******",
        "Data file removed ok: '\\Tovalo.mrx'"};
  }
  EXPECT_EQ(log.Lines(), expected);
}

INSTANTIATE_TEST_SUITE_P(Versions, DbUpgradeTest,
                         ::testing::Values(UpgradeCase{nullptr, 0}, UpgradeCase{"4.2.999.9", 1},
                                           UpgradeCase{"4.4.006.5", 6}, UpgradeCase{"4.4.007.3", 7},
                                           UpgradeCase{"4.9.999.9", 8}, UpgradeCase{"5.0.000.0", 0},
                                           UpgradeCase{"5.0.003.0", 0},
                                           UpgradeCase{"6.0.000.0", 0}),
                         [](const auto& info) {
                           std::string name = info.param.version ? info.param.version : "NoFile";
                           for (char& ch : name) {
                             if (ch == '.') ch = '_';
                           }
                           return "V" + name;
                         });

class DbUpgradeFailureTest : public DeviceDbTest {};

TEST_F(DbUpgradeFailureTest, AFileThatCannotBeRemovedStopsTheUpgrade) {
  StampVersion("4.4.006.5");
  // The version check gives the file its Control table now, so the upgrade writes nothing
  // (and removes no journal) before it removes the file.
  NX_Status checked;
  ASSERT_EQ(AP_DbFileVersion(checked, m_schema, PTH_PdaDbPath()), "4.4.006.5");
  FaultyFiles faults("Tovalo.mrx");
  faults.FailDeletes(1);
  LogCapture log;
  NX_Status status;
  EXPECT_FALSE(AP_DbUpgrade(status));
  EXPECT_EQ(status.Description(), "Unable to remove '\\Tovalo.mrx'");
  EXPECT_TRUE(DbExists());
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                             "*******Performing DbRepair(v4.4.006.5->v5.0.003.0) on files*******",
                             "DbUpgrade failed - Unable to remove '\\Tovalo.mrx'"}));

  // The next start removes it.
  NX_Status again;
  EXPECT_TRUE(AP_DbUpgrade(again));
  EXPECT_FALSE(DbExists());
}

}  // namespace
