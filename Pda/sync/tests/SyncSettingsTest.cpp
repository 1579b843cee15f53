/*
 * Checks how GetPdaId takes the device's name from the settings file in a fresh device root, and
 * what it answers and logs when that file is absent.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Pda/sync/AP_SyncSettings.h"
#include "testing/LogCapture.h"
#include "testing/SystemFolder.h"

namespace tovalo::testing {
namespace {

TEST(SyncSettingsTest, GetPdaIdReadsTheDeviceName) {
  SystemFolder device;
  // The temporary stream closes at the end of this statement, so the text is on file before
  // GetPdaId reads it. Blanks around the key are dropped, the one inside "Van 7" stays.
  std::ofstream(device.Native("TovaloIni.ini"), std::ios::binary)
      << "SyncSettings,HostPort,7000\r\nSyncSettings, PdaName ,Van 7\r\n";
  NX_String name;
  EXPECT_TRUE(GetPdaId(name));
  EXPECT_EQ(std::string(name.c_str()), "Van 7");
}

TEST(SyncSettingsTest, WithoutTheFileGetPdaIdLogsAndAnswersEmpty) {
  SystemFolder device;
  LogCapture log;
  // Starts non-empty to show that a failing call clears it.
  NX_String name("stale");
  EXPECT_FALSE(GetPdaId(name));
  EXPECT_EQ(std::string(name.c_str()), "");
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_NE(log.Lines().back().find("*** GetPdaId() failed: Unable to open file '\\TovaloIni.ini'"),
            std::string::npos)
      << log.Lines().back();
}

}  // namespace
}  // namespace tovalo::testing
