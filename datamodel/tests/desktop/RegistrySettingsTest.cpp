// The desktop programs' settings: what a fresh registry reads, a value written, moved and
// deleted, the lock holder's value as the lock module writes it, and the default file of the
// inventory adjustment export.
#include <gtest/gtest.h>

#include <string>

#include "datamodel/AP_RegistrySettings.h"
#include "datamodel/DbLock.h"
#include "datamodel/DbPaths.h"
#include "platform/os/plat_folders.h"
#include "testing/TempFolder.h"

namespace {

using tovalo::testing::TempFolder;

class RegistrySettingsTest : public ::testing::Test {
 protected:
  RegistrySettingsTest() { plat::SetWorkFolder(m_work.Path()); }
  ~RegistrySettingsTest() override { plat::SetWorkFolder(""); }

  static std::string Read(const AP_Setting& setting) {
    NX_Status status;
    const NX_String text = AP_ReadSetting(status, setting);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return text.c_str();
  }

  TempFolder m_work;
};

TEST_F(RegistrySettingsTest, AFreshRegistryReadsTheDefaults) {
  const struct {
    const AP_Setting& setting;
    const char* expected;
  } cases[] = {
      {AP_Settings::kAdminDb, ""},        {AP_Settings::kAdminWindowState, "Maximized"},
      {AP_Settings::kServerHostPort, ""}, {AP_Settings::kServerAutoStart, ""},
      {AP_Settings::kDbLock, "None"},     {AP_Settings::kDbLockProcess, "None"},
      {AP_Settings::kDbFlushToDisk, "1"}, {AP_Settings::kPreviousWindowState, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting.name);
    EXPECT_EQ(Read(c.setting), c.expected);
  }
}

TEST_F(RegistrySettingsTest, ValuesAreWrittenReadAndDeleted) {
  NX_Status status;
  // The old window state moves to its new name, as start-up does it.
  ASSERT_TRUE(AP_WriteSetting(status, AP_Settings::kPreviousWindowState, "Minimized"));
  const NX_String previous = AP_ReadSetting(status, AP_Settings::kPreviousWindowState);
  ASSERT_TRUE(AP_DeleteSetting(status, AP_Settings::kPreviousWindowState));
  ASSERT_TRUE(AP_WriteSetting(status, AP_Settings::kAdminWindowState, previous.c_str()));
  EXPECT_EQ(Read(AP_Settings::kAdminWindowState), "Minimized");
  EXPECT_EQ(Read(AP_Settings::kPreviousWindowState), "");
  // Deleting a missing value is no failure.
  EXPECT_TRUE(AP_DeleteSetting(status, AP_Settings::kPreviousWindowState));
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();

  // The lock module keeps its holder in the value named here.
  ASSERT_TRUE(DbLockAcquire(status, "TovaloAdmin", false, false));
  EXPECT_EQ(Read(AP_Settings::kDbLockProcess), "TovaloAdmin");
  DbLockRelease();
  EXPECT_EQ(Read(AP_Settings::kDbLockProcess), "None");
}

TEST_F(RegistrySettingsTest, InventoryAdjustmentFileDefaultsToTheProgramFolder) {
  NX_Status status;
  EXPECT_STREQ(AP_InventoryAdjustmentPath(status).c_str(),
               PTH_AdminFolder().JoinChars("InventoryAdjustment.txt").CStr());
  ASSERT_TRUE(AP_WriteSetting(status, AP_Settings::kInventoryAdjustmentPath, "/tmp/counts.txt"));
  EXPECT_STREQ(AP_InventoryAdjustmentPath(status).c_str(), "/tmp/counts.txt");
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
}

}  // namespace
