// The device's files against the server's, through committed files: the outgoing file written
// here is the one the server's tests apply, and the server's file is applied here.
// TOVALO_UPDATE_GOLDEN=1 writes the committed outgoing file anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Pda/sync/AP_PdaToUsrTfr.h"
#include "Pda/sync/AP_UsrToPdaTfr.h"
#include "Pda/sync/tests/PdaSyncTesting.h"
#include "testing/sync/CrossBuildData.h"

namespace tovalo::testing {
namespace {

const std::string kGolden = TFR_GOLDEN;

class CrossBuildTest : public PdaSyncTest {
 protected:
  CrossBuildTest() { m_clock.SetLocalSeconds(kCrossBuildLocalSeconds); }
};

TEST_F(CrossBuildTest, TheOutgoingFileIsTheOneTheServerApplies) {
  m_db.Add(1900, {{1901, "10"}, {1904, "0"}, {1909, "Not sent"}});
  for (const CrossBuildRecord& record : kPdaToUsrRecords) m_db.Add(record.tableId, record.values);
  AP_PdaToUsrTfr transfer(m_schema);
  NX_Status status;
  ASSERT_TRUE(transfer.SyncPdaToUsr(status)) << status.Description().c_str();
  const std::string written = DeviceFile("PdaToUsrTfr.tfr");
  const std::string golden = kGolden + "/PdaToUsr.tfr";
  if (const char* update = std::getenv("TOVALO_UPDATE_GOLDEN"); update && *update == '1') {
    std::ofstream(golden, std::ios::binary | std::ios::trunc) << written;
  }
  EXPECT_EQ(written, FileBytes(golden)) << "the outgoing file differs from " << golden;
}

TEST_F(CrossBuildTest, TheServersFileGivesTheServersRecords) {
  std::filesystem::copy_file(kGolden + "/UsrToPda.tfr", m_device.Native("UsrToPdaTfr.tfr"));
  NX_Status status;
  AP_TfrFileReader reader(PTH_UsrToPdaTfrPath());
  ASSERT_TRUE(reader.Open(status)) << status.Description().c_str();
  AP_UsrToPdaTfr transfer(m_schema, &reader);
  ASSERT_TRUE(transfer.SyncUsrToPda(status)) << status.Description().c_str();
  for (const CrossBuildRecord& record : kUsrToPdaRecords) {
    const int32_t recId = std::stoi(record.values.front().second);
    const DbRecord row = m_db.Row(record.tableId, recId);
    ASSERT_TRUE(row.Exists()) << record.tableId << "/" << recId;
    for (const auto& [fieldId, text] : record.values) {
      // The server's own transfer bits do not reach the device.
      if (fieldId == record.tableId + 4) {
        EXPECT_EQ(row.Number(fieldId), 0);
      } else {
        EXPECT_EQ(row.Text(fieldId), text) << record.tableId << "/" << recId << " " << fieldId;
      }
    }
  }
}

}  // namespace
}  // namespace tovalo::testing
