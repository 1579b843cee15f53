// The server's transfer files against the device's, through committed files: the UsrToPda file
// written here is the one the device's tests apply, and the device's PdaToUsr file is applied
// here. TOVALO_UPDATE_GOLDEN=1 writes the committed UsrToPda file anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/os/plat_clock.h"
#include "sync/PdaToUsrTfr.h"
#include "sync/UsrToPdaTfr.h"
#include "sync/tests/desktop/SyncServerTesting.h"
#include "testing/sync/CrossBuildData.h"

namespace {

using namespace sync_server_testing;
using tovalo::testing::AdminDbBuilder;
using tovalo::testing::CrossBuildRecord;
using tovalo::testing::DbRecord;
using tovalo::testing::FileBytes;
using tovalo::testing::UserDbBuilder;

// Checks both directions of the transfer against files kept on disk, so that the server's and the
// device's tests meet in the same bytes. One test fills a user database from shared records,
// writes the transfer file and compares it byte for byte; the other applies the device's file and
// compares the resulting rows with the records it should bring. The fixture supplies the user
// database and a fixed clock.
const std::string kGolden = SYNC_GOLDEN "/device";

class DeviceFilesTest : public WorkFolderTest {
 protected:
  // The time is set before a test body adds records or writes a file, so times taken from the
  // clock are the same on each run, as the byte comparison needs.
  DeviceFilesTest() : m_user(NX_Path(File("Joe.mrx").c_str())) {
    m_clock.SetLocalSeconds(tovalo::testing::kCrossBuildLocalSeconds);
  }

  plat::VirtualClock m_clock;
  // Declared after m_clock because it refers to it; it is also destroyed first, while that clock
  // still exists.
  plat::ScopedClock m_scopedClock{m_clock};
  EventHost m_host;
  UserDbBuilder m_user;
};

TEST_F(DeviceFilesTest, TheUsrToPdaFileIsTheOneTheDeviceApplies) {
  for (const CrossBuildRecord& record : tovalo::testing::kUsrToPdaRecords) {
    m_user.Add(record.tableId, record.values);
  }
  const std::string path = File("Joe_UsrToPda.tfr");
  NX_Status status;
  TfrFileSink sink(NX_Path(path.c_str()));
  UsrToPdaTfr transfer(UsrSchema, PdaSchema, m_user.Path(), &sink);
  // The order matters: the sink is opened, filled and closed before the file is read back, and the
  // first failure skips the rest, leaving its description in status.
  ASSERT_TRUE(sink.Open(status) && transfer.SyncUsrToPda(status) && sink.Close(status))
      << status.Description().c_str();
  const std::string golden = kGolden + "/UsrToPda.tfr";
  if (const char* update = std::getenv("TOVALO_UPDATE_GOLDEN"); update && *update == '1') {
    // The temporary stream closes at the end of this statement, so the comparison below already
    // reads the new file.
    std::ofstream(golden, std::ios::binary | std::ios::trunc) << FileBytes(path);
  }
  EXPECT_EQ(FileBytes(path), FileBytes(golden)) << "the file differs from " << golden;
}

TEST_F(DeviceFilesTest, TheDevicesFileGivesTheDevicesRecords) {
  AdminDbBuilder admin(NX_Path(File("TovaloAdmin.mrx").c_str()));
  admin.AddCompany("Acme", "");
  m_user.Add(300, {{301, "1"}, {304, "0"}, {305, "Joe"}});
  // RecId 500 is taken beforehand under another name, so a device record with that RecId meets an
  // existing row.
  m_user.Add(1900, {{1901, "500"}, {1904, "0"}, {1909, "Old Name"}});
  PdaToUsrTfr transfer(SvrSchema, PdaSchema, UsrSchema, "Joe",
                       NX_Path((kGolden + "/PdaToUsr.tfr").c_str()), m_user.Path(),
                       PDA_CONFLICT_MANUAL, admin.Path(), 1, 1);
  NX_Status status;
  ASSERT_TRUE(transfer.SyncPdaToUsr(status)) << status.Description().c_str();
  for (const CrossBuildRecord& record : tovalo::testing::kPdaToUsrRecords) {
    if (record.tableId == 300) continue;  // merged by its own rules
    // The RecId must be the first value of a shared record.
    const int32_t recId = std::stoi(record.values.front().second);
    const DbRecord row = m_user.Row(record.tableId, recId);
    ASSERT_TRUE(row.Exists()) << record.tableId << "/" << recId;
    for (const auto& [fieldId, text] : record.values) {
      // The flags field is the table's number plus 4, such as 1904 in table 1900.
      if (fieldId == record.tableId + 4) continue;  // the server keeps flags of its own
      EXPECT_EQ(row.Text(fieldId), text) << record.tableId << "/" << recId << " " << fieldId;
    }
  }
  // The unmarked record stays on the device.
  EXPECT_FALSE(m_user.Row(1900, 10).Exists());
}

}  // namespace
