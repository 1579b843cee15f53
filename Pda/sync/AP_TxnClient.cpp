// The handheld's variant of the Txn client: settings file, cradle peer, logon worker.
#include "Pda/sync/AP_TxnClient.h"

#include <string>

#include "NX_Common_V1/NX_IniFile.h"
#include "NX_Common_V1/NX_Log.h"
#include "Pda/core/AP_DevicePaths.h"
#include "Pda/sync/AP_LogonWorker.h"
#include "Pda/sync/AP_SyncSettings.h"
#include "platform/os/plat_registry.h"

namespace {

// One reading of the settings file. The port stays text until CheckSettings converts it.
struct Settings {
  NX_String local;
  NX_String remote;
  NX_String port;
  NX_String pdaName;
  bool useRemote = false;
};

NX_String Value(const NX_IniFile& ini, const char* key) {
  NX_Status ignored;  // a missing file or line reads as empty
  return ini.GetValue(ignored, AP_SYNC_SETTINGS, key, "");
}

Settings ReadSettings() {
  const NX_IniFile ini(PTH_IniFilePath());
  Settings settings;
  settings.local = Value(ini, AP_KEY_HOST_LOCAL_ADDRESS);
  settings.remote = Value(ini, AP_KEY_HOST_REMOTE_ADDRESS);
  settings.port = Value(ini, AP_KEY_HOST_PORT);
  settings.pdaName = Value(ini, AP_KEY_PDA_NAME);
  // Only the exact text "1" selects the remote address; a missing line or any other text means
  // local.
  settings.useRemote = Value(ini, AP_KEY_USE_REMOTE_ADDRESS) == "1";
  return settings;
}

// The cradle peer's address; empty without a value of four bytes or more.
NX_String CradlePeer() {
  plat::RegistryValue value;
  if (plat::RegistryStore::Device().GetValue(AP_PPP_PEER_KEY, AP_PPP_PEER_VALUE, &value) != 0 ||
      value.data.size() < 4) {
    return NX_String();
  }
  // Goes through unsigned char so that bytes from 128 up print properly: where char is signed, 200
  // would otherwise come out as 4294967240.
  const auto byte = [&value](size_t index) {
    return static_cast<unsigned>(static_cast<unsigned char>(value.data[index]));
  };
  return FormatString("%u.%u.%u.%u", byte(0), byte(1), byte(2), byte(3));
}

// The result may point into the argument's own buffer, so use it only while that string lives and
// is unchanged.
const char* Shown(const NX_String& text) {
  return text.IsEmpty() ? "***Empty***" : text.c_str();
}

void LogSettings(const NX_String& address, const NX_String& port, const NX_String& pdaName) {
  LogPrintf("Settings: HostAddress(%s), HostPort(%s), PdaName(%s).", address.c_str(),
            port.c_str(), pdaName.c_str());
}

// False, with the settings failure, when a value is empty or the port is no port.
bool CheckSettings(NX_Status& status, const NX_String& address, const NX_String& port,
                   const NX_String& pdaName, uint16_t* portNumber) {
  if (!address.IsEmpty() && !pdaName.IsEmpty() && TxnClientPort(port, portNumber)) return true;
  status.SetDescriptionF(
      "Settings in file '\\TovaloIni' are incorrect\n   SyncSettings,HostAddress,%s\n   "
      "SyncSettings,HostPort,%s\n   SyncSettings,PdaName,%s",
      Shown(address), Shown(port), Shown(pdaName));
  return false;
}

class DeviceClientVariant : public TxnClientVariant {
 public:
  // Reads the settings anew on each call, so saved edits count from the next connection. The
  // address is the remote one if selected, else the cradle peer if the registry has one, else the
  // local one. A ping then puts its own host and port in place of these.
  bool Connect(NX_Status& status, TcpClientConnection& socket, const TxnClient& client) override {
    const Settings settings = ReadSettings();
    NX_String address = settings.useRemote ? settings.remote : settings.local;
    if (!settings.useRemote) {
      const NX_String peer = CradlePeer();
      if (!peer.IsEmpty()) address = peer;
    }
    LogSettings(address, settings.port, settings.pdaName);
    uint16_t port = 0;
    // Runs for a ping as well, so a ping also needs a complete settings file, although its own
    // address and port are checked and used afterwards.
    if (!CheckSettings(status, address, settings.port, settings.pdaName, &port)) return false;
    const bool ping = client.Kind() == TxnClient::kPing;
    if (ping) {
      address = client.PingHost();
      if (!CheckSettings(status, address, client.PingPort(), settings.pdaName, &port)) {
        return false;
      }
    }
    socket.Connect(status, address, port);
    if (status.IsGood()) return true;
    // Only a sync that tried the cradle peer gets a second attempt. Without a peer the address
    // already equals the local one, and dialing it again would just repeat the failure.
    if (settings.useRemote || ping || address == settings.local) return false;
    // The cradle peer did not answer: the local address once.
    LogPrintf("%s", status.Description().c_str());
    LogPrintf("Could not connect to PPP-PEER, trying Local Address");
    LogSettings(settings.local, settings.port, settings.pdaName);
    // The first failure is logged above because it is wiped here; left in place, it could make the
    // second attempt look failed.
    status.Reset();
    // The first check saw the peer's address, so an empty local address would first show up here.
    if (!CheckSettings(status, settings.local, settings.port, settings.pdaName, &port)) {
      return false;
    }
    socket.Connect(status, settings.local, port);
    return status.IsGood();
  }

  NX_Path BufferFile() const override { return PTH_DataFolder().JoinChars("TxnPktBuf.tmp"); }

  NX_TxnHandler* NewSyncWorker() override { return new MRX_LOGON_WORKER; }

  int32_t StartSyncWorker(NX_Status& status, NX_TxnHandler& worker, bool uploadLog,
                          bool refreshData) override {
    NX_String name;
    worker.Name(name);
    // The static_cast below checks nothing at run time, so the name is compared first. A worker of
    // another type ends in TXWR_ERROR with the status set.
    if (name != MRX_LOGON_WORKER::StaticName()) {
      status.SetDescription("The sync client's worker is not the logon worker.");
      return TXWR_ERROR;
    }
    return static_cast<MRX_LOGON_WORKER&>(worker).Start(status, uploadLog, refreshData);
  }
};

}  // namespace

// Only builds the client; the caller still has to start it. The kind passed here is what Connect
// tests to tell a sync from a ping.
std::unique_ptr<TxnClient> AP_NewSyncClient(bool uploadLog, bool refreshData) {
  return std::make_unique<TxnClient>(std::make_unique<DeviceClientVariant>(), TxnClient::kSync,
                                     uploadLog, refreshData);
}

// Host and port stay text here; Connect checks them once the client runs. The device name still
// comes from the settings file.
std::unique_ptr<TxnClient> AP_NewPingClient(const NX_String& host, const NX_String& port) {
  return std::make_unique<TxnClient>(std::make_unique<DeviceClientVariant>(), TxnClient::kPing,
                                     host, port);
}
