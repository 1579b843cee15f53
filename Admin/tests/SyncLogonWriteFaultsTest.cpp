// A write that fails anywhere in a device's logon (a full disk, a failing disk) leaves the
// server in a state from which the device's next logon completes, with the device's changes
// applied once and the user's database whole. The default run fails a spread of the writes;
// TOVALO_EVERY_WRITE=1 fails each of them in turn.
#include <cstdlib>
#include <set>

#include "Admin/tests/SyncLogonTesting.h"
#include "NX_Common_V1/NX_DbCheck.h"
#include "testing/FaultyFiles.h"

namespace {

using namespace logon_testing;
using tovalo::testing::FaultyFiles;
using tovalo::testing::TempFolder;

class SyncLogonWriteFaultsTest : public SyncLogonTest {
 protected:
  // A user who has synced before, with a customer the device changes.
  void AddUser(const std::string& name) {
    m_admin.AddUser(name, m_work.File(name + ".mrx"), m_company);
    UserDbBuilder user(NX_Path(m_work.File(name + ".mrx").c_str()));
    user.Add(300, {{301, "2"}, {304, "0"}, {305, name}});
    user.Add(1900, {{1901, "3"}, {1904, "0"}, {1909, "Server name"}});
    TfrStateServer state;
    state.FromString(NX_String(State(900, true, m_company, true).c_str()));
    user.SetState(state);
  }
  // The device's file: the customer changed, and a new one.
  std::string DeviceFile() {
    PdaToUsrWriter writer(PdaSchema);
    writer.Add(1900, {{1901, "3"}, {1904, "32"}, {1909, "Device name"}});
    writer.Add(1900, {{1901, "7000"}, {1904, "16"}, {1909, "New on the device"}});
    const std::string path = m_devices.File("device.tfr");
    writer.WriteTo(path);
    return path;
  }
  std::unique_ptr<DeviceTestClient> DeviceOf(const std::string& name) {
    const std::string folder = m_devices.File(name);
    std::filesystem::create_directory(folder);
    auto device = std::make_unique<DeviceTestClient>(folder, name);
    device->State().CompanyRecId_Pda = m_company;
    return device;
  }

  TempFolder m_devices;
};

TEST_F(SyncLogonWriteFaultsTest, AFailedWriteIsRepairedByTheNextLogon) {
  const std::string workFiles = m_work.Path() + "/";
  DeviceLogonOptions options;
  options.pdaToUsrFile = DeviceFile();

  // A logon without faults, to count its writes.
  int32_t writes = 0;
  {
    AddUser("Clean");
    auto device = DeviceOf("Clean");
    FaultyFiles counting(workFiles);
    ASSERT_TRUE(Logon(*device, options).Completed());
    writes = counting.Writes();
  }
  ASSERT_GT(writes, 5);
  std::set<int32_t> failing;
  if (const char* every = std::getenv("TOVALO_EVERY_WRITE"); every && *every == '1') {
    for (int32_t n = 1; n <= writes; ++n) failing.insert(n);
  } else {
    for (int32_t n : {1, 2}) failing.insert(n);
    for (int32_t part = 1; part <= 4; ++part) failing.insert(writes * part / 4);
  }

  for (int32_t n : failing) {
    SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes));
    const std::string name = "U" + std::to_string(n);
    AddUser(name);
    auto device = DeviceOf(name);
    bool completed = false;
    {
      FaultyFiles faults(workFiles);
      faults.FailWrite(n);
      completed = Logon(*device, options).Completed();
    }
    // The device does not know what the server kept: it asks again, as often as it takes.
    for (int attempt = 0; attempt < 3 && !completed; ++attempt) {
      const DeviceLogonReport report = Logon(*device, options);
      completed = report.Completed();
      EXPECT_TRUE(completed || attempt < 2) << report.error;
    }
    ASSERT_TRUE(completed);

    const UserDbBuilder user(NX_Path(m_work.File(name + ".mrx").c_str()));
    EXPECT_EQ(user.Row(1900, 3).Text(1909), "Device name");
    EXPECT_EQ(user.Row(1900, 7000).Text(1909), "New on the device");
    EXPECT_EQ(user.Rows(1900).size(), 2u);
    EXPECT_EQ(user.StateText(), State(device->NextSyncTime() - 1, true, m_company, true));
    NX_DbCheck check;
    NX_Status status;
    NX_DbDbTableCreate reference(user.Path(), false);
    EXPECT_TRUE(check.CheckDatabase(status, UsrSchema, reference)) << status.Description().c_str();
    EXPECT_EQ(check.ErrorCount(), 0);
    EXPECT_TRUE(FilesStartingWith("Rcv").empty());
    EXPECT_TRUE(FilesStartingWith("Tfr").empty());
  }
}

}  // namespace
