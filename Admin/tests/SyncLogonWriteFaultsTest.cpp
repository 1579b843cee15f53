// A write that fails anywhere in a device's logon (a full disk, a failing disk) leaves the
// server in a state from which the device's next logon completes, with the device's changes
// applied once, its conflict recorded once and the user's database whole. The default run
// fails a spread of all the writes and of the administration database's; TOVALO_EVERY_WRITE=1
// fails each of them in turn.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

#include "Admin/tests/SyncLogonTesting.h"
#include "NX_Common_V1/NX_DbCheck.h"
#include "testing/FaultyFiles.h"

namespace {

using namespace logon_testing;
using tovalo::testing::FaultyFiles;
using tovalo::testing::TempFolder;

class SyncLogonWriteFaultsTest : public SyncLogonTest {
 protected:
  // A user who has synced before, with a customer the device changes and one that the server
  // changed too (a conflict, the company resolves by hand); answers the user's RecId.
  int32_t AddUser(const std::string& name) {
    const int32_t recId = m_admin.AddUser(name, m_work.File(name + ".mrx"), m_company);
    UserDbBuilder user(NX_Path(m_work.File(name + ".mrx").c_str()));
    user.Add(300, {{301, "2"}, {304, "0"}, {305, name}});
    user.Add(1900, {{1901, "3"}, {1904, "0"}, {1909, "Server name"}});
    user.Add(1900, {{1901, "4"}, {1904, "2"}, {1909, "Changed on the server"}});
    TfrStateServer state;
    state.FromString(NX_String(State(900, true, m_company, true).c_str()));
    user.SetState(state);
    return recId;
  }
  // The device's file: the customer changed, and a new one.
  std::string DeviceFile() {
    PdaToUsrWriter writer(PdaSchema);
    writer.Add(1900, {{1901, "3"}, {1904, "32"}, {1909, "Device name"}});
    writer.Add(1900, {{1901, "4"}, {1904, "32"}, {1909, "Changed on the device"}});
    writer.Add(1900, {{1901, "7000"}, {1904, "16"}, {1909, "New on the device"}});
    const std::string path = m_devices.File("device.tfr");
    writer.WriteTo(path);
    return path;
  }
  // Logs on and waits until the server's connection has ended: the faults must outlive every
  // write the server makes for the logon, down to giving up the database lock.
  bool LogonCompletes(DeviceTestClient& device, const DeviceLogonOptions& options) {
    const bool completed = Logon(device, options).Completed();
    EXPECT_TRUE(tovalo::testing::WaitFor([] { return ServerRunningConnections() == 0; }, 60000));
    return completed;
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

  // A logon without faults, to count its writes: all of them, and those of the administration
  // database (its conflicts), a few among many that a spread over all of them would miss.
  const std::string adminFiles = workFiles + "TovaloAdmin";
  int32_t writes = 0;
  int32_t adminWrites = 0;
  {
    AddUser("Clean");
    auto device = DeviceOf("Clean");
    FaultyFiles counting(workFiles);
    counting.Record(true);
    ASSERT_TRUE(LogonCompletes(*device, options));
    writes = counting.Writes();
    for (const std::string& event : counting.Events()) {
      if (event.rfind("write TovaloAdmin", 0) == 0) ++adminWrites;
    }
  }
  ASSERT_GT(writes, 5);
  ASSERT_GT(adminWrites, 0);
  // (the files the faults touch, the write that fails among theirs)
  std::set<std::pair<std::string, int32_t>> failing;
  const bool everyWrite = [] {
    const char* every = std::getenv("TOVALO_EVERY_WRITE");
    return every && *every == '1';
  }();
  for (const auto& [files, count] : {std::pair{workFiles, writes}, {adminFiles, adminWrites}}) {
    if (everyWrite) {
      for (int32_t n = 1; n <= count; ++n) failing.insert({files, n});
    } else {
      for (int32_t n : {1, 2}) failing.insert({files, std::min(n, count)});
      for (int32_t part = 1; part <= 4; ++part)
        failing.insert({files, std::max(1, count * part / 4)});
    }
  }

  int32_t run = 0;
  for (const auto& [files, n] : failing) {
    SCOPED_TRACE("write " + std::to_string(n) + " of " + files);
    const std::string name = 'U' + std::to_string(++run);
    const int32_t userRecId = AddUser(name);
    auto device = DeviceOf(name);
    bool completed = false;
    {
      FaultyFiles faults(files);
      faults.FailWrite(n);
      completed = LogonCompletes(*device, options);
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
    EXPECT_EQ(user.Row(1900, 4).Text(1909), "Changed on the server");
    EXPECT_EQ(user.Rows(1900).size(), 3u);
    // The conflict is recorded once, whichever write failed.
    int32_t conflicts = 0;
    for (const auto& conflict : m_admin.Rows(500)) {
      if (conflict.Number(507) == userRecId && conflict.Number(505) == 1900) ++conflicts;
    }
    EXPECT_EQ(conflicts, 1);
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
