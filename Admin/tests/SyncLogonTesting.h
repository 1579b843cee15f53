// Support for the tests of a device's logon through the sync server: a work folder with an
// administration database (company Acme, users Joe and Ann), the server running on a port of
// its own, devices that log on over loopback, and the event history without times.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Admin/AP_SyncServer.h"
#include "Admin/tests/SyncServerTesting.h"
#include "NX_Common_V1/NX_Registry.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "sync/SyncStepContext.h"
#include "testing/TempFolder.h"
#include "testing/ThreadGate.h"
#include "testing/TxnHarness.h"
#include "testing/sync/DeviceTestClient.h"
#include "testing/sync/SyncDbBuilders.h"

namespace logon_testing {

using tovalo::testing::AdminDbBuilder;
using tovalo::testing::DeviceLogonOptions;
using tovalo::testing::DeviceLogonReport;
using tovalo::testing::DeviceTestClient;
using tovalo::testing::FileBytes;
using tovalo::testing::PdaToUsrWriter;
using tovalo::testing::UserDbBuilder;

class SyncLogonTest : public ::testing::Test {
 protected:
  SyncLogonTest()
      : m_admin(NX_Path(m_work.File("TovaloAdmin.mrx").c_str())),
        m_joe(NX_Path(m_work.File("Joe.mrx").c_str())) {
    BuildSchemas();
    plat::SetWorkFolder(m_work.Path());
    m_port = tovalo::testing::FreePort();
    Set("Server_HostPort", std::to_string(m_port));
    Set("AdminDb", m_work.File("TovaloAdmin.mrx"));
    ServerClearEvents();
    m_company = m_admin.AddCompany("Acme", m_work.File("Acme.mrx"));
    m_joeRecId = m_admin.AddUser("Joe", m_work.File("Joe.mrx"), m_company);
    m_admin.AddUser("Ann", m_work.File("Ann.mrx"), m_company);
    m_joeConfig = m_joe.Add(300, {{304, "1"}, {305, "Joe"}});
    m_work.WriteFile("Tovalo.exe", "the handheld program");
    NX_Status status;
    EXPECT_TRUE(ServerStart(status)) << status.Description().c_str();
  }
  ~SyncLogonTest() override {
    NX_Status status;
    ServerStop(status, false);
    ServerJoinRetiring();
    SetRoundTrip(nullptr);
    plat::SetWorkFolder("");
  }

  static void Set(const char* name, const std::string& value) {
    NX_Status status;
    EXPECT_TRUE(NX_Registry(AP_kProductKey).SetString(status, name, value.c_str()))
        << status.Description().c_str();
  }
  // A device with a folder of its own.
  std::unique_ptr<DeviceTestClient> Device(const std::string& name,
                                           const std::string& type = "PocketPC",
                                           const std::string& version = "5.0.003.0") {
    const std::string folder = m_work.File("device-" + name + std::to_string(++m_devices));
    std::filesystem::create_directory(folder);
    return std::make_unique<DeviceTestClient>(folder, name, type, version);
  }
  // A device that has synced with the company before and holds nothing pending.
  std::unique_ptr<DeviceTestClient> SyncedDevice(const std::string& name) {
    auto device = Device(name);
    device->State().CompanyRecId_Pda = m_company;
    return device;
  }
  // Logs on once the connections before have ended (a device that comes while another
  // connection still runs is told that the server is busy).
  DeviceLogonReport Logon(DeviceTestClient& device, const DeviceLogonOptions& options = {}) {
    EXPECT_TRUE(tovalo::testing::WaitFor([] { return ServerRunningConnections() == 0; }, 60000));
    return LogonNow(device, options);
  }
  DeviceLogonReport LogonNow(DeviceTestClient& device, const DeviceLogonOptions& options = {}) {
    return device.Logon("127.0.0.1", m_port, options);
  }
  // A device's transfer file with one new customer, in the work folder.
  std::string NewCustomerFile(const std::string& name, int32_t recId) {
    PdaToUsrWriter writer(PdaSchema);
    writer.Add(1900, {{1901, std::to_string(recId)}, {1904, "16"}, {1909, name}});
    const std::string path = m_work.File("device-" + name + ".tfr");
    writer.WriteTo(path);
    return path;
  }
  std::string State(int32_t syncTime, bool received, int32_t company, bool prepared) const {
    return std::to_string(syncTime) + (received ? ",PdaToUsrReceived," : ",PdaToUsrNotReceived,") +
           std::to_string(company) + (prepared ? ",UsrToPdaPrepared" : ",UsrToPdaNotPrepared");
  }
  void StoreState(const std::string& text) {
    TfrStateServer state;
    state.FromString(NX_String(text.c_str()));
    m_joe.SetState(state);
  }

  // The event history without times.
  static std::vector<std::string> Events() { return server_testing::EventTexts(); }
  static bool HasEvent(const std::string& text) {
    const auto events = Events();
    return std::find(events.begin(), events.end(), text) != events.end();
  }
  // Names of the work folder's files that begin with the prefix.
  std::vector<std::string> FilesStartingWith(const std::string& prefix) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_work.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  tovalo::testing::TempFolder m_work;
  AdminDbBuilder m_admin;
  UserDbBuilder m_joe;
  uint16_t m_port = 0;
  int32_t m_company = 0;
  int32_t m_joeRecId = 0;
  int32_t m_joeConfig = 0;
  int m_devices = 0;
};

}  // namespace logon_testing
