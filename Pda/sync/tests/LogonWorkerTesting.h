// Tests of the handheld's sync client against the scripted sync server: a fresh device root
// with the device schema, the process's Control record, a settings file that names the server,
// and the client run to its end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "NX_Common_V1/NX_IniFile.h"
#include "Pda/sync/AP_SyncSettings.h"
#include "Pda/sync/AP_TxnClient.h"
#include "Pda/sync/tests/PdaSyncTesting.h"
#include "testing/sync/ScriptedSyncServer.h"

namespace tovalo::testing {

class DeviceClientTest : public PdaSyncTest {
 protected:
  DeviceClientTest() {
    PTH_MakeProgramFolder();
    Setting(AP_KEY_HOST_LOCAL_ADDRESS, "127.0.0.1");
    Setting(AP_KEY_HOST_PORT, std::to_string(m_server.Port()));
    Setting(AP_KEY_PDA_NAME, "Joe");
  }

  void Setting(const char* key, const std::string& value) {
    NX_Status status;
    ASSERT_TRUE(NX_IniFile(PTH_IniFilePath()).SetValue(status, AP_SYNC_SETTINGS, key,
                                                       value.c_str()))
        << status.Description().c_str();
  }

  struct Outcome {
    int32_t result = TXWR_ERROR;
    std::string error;
    std::string note;  // the server's note on a sync that is done
    bool Completed() const { return result == TXWR_CHAIN_COMPLETED && error.empty(); }
  };

  // A sync on the calling thread, to its end.
  Outcome Sync(bool uploadLog = false, bool refreshData = false) {
    std::unique_ptr<TxnClient> client = AP_NewSyncClient(uploadLog, refreshData);
    AP_SyncStatus status;
    client->Run(status);
    Outcome outcome;
    outcome.result = client->LastResult();
    outcome.error = status.Description().c_str();
    outcome.note = client->TakeNote().c_str();
    return outcome;
  }

  TfrStateClient Stored() {
    TfrStateClient state;
    NX_Status status;
    EXPECT_TRUE(state.Load(status)) << status.Description().c_str();
    return state;
  }
  void Store(const std::string& text) {
    TfrStateClient state;
    state.FromString(NX_String(text.c_str()));
    NX_Status status;
    ASSERT_TRUE(state.Save(status)) << status.Description().c_str();
  }

  // Every file under the device root, by its path there ("Program Files/Tovalo/x").
  std::set<std::string> DeviceFiles() const {
    std::set<std::string> files;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(m_device.Native(""))) {
      if (entry.is_regular_file()) {
        files.insert(std::filesystem::relative(entry.path(), m_device.Native("")).string());
      }
    }
    return files;
  }

  CurrentControlRecord m_control{m_schema};
  ScriptedSyncServer m_server;
};

// The server's state after it took a device's file of that transfer: received, prepared.
inline TfrStateServer ServerState(int32_t syncTime, int32_t company) {
  TfrStateServer state;
  state.SyncTime.SetSeconds(syncTime);
  state.PdaToUsrReceived = true;
  state.CompanyRecId_Usr = company;
  state.UsrToPdaPrepared = true;
  return state;
}

}  // namespace tovalo::testing
