// The ping utility's Txn client variant.
#include "Admin/AP_PingClient.h"

#include "datamodel/DbPaths.h"
#include "platform/os/plat_process.h"
#include "sync/Ping.h"

namespace {

// Gives TxnClient its connection and buffer file for pings; any other kind of client is refused
// with a message in the status.
class PingVariant : public TxnClientVariant {
 public:
  bool Connect(NX_Status& status, TcpClientConnection& socket, const TxnClient& client) override {
    if (client.Kind() != TxnClient::kPing) {
      status.SetDescription("The administration program's client only pings.");
      return false;
    }
    uint16_t port = 0;
    // The port arrives as text and is checked before the socket is used.
    if (!TxnClientPort(client.PingPort(), &port)) {
      status.SetDescriptionF("The port '%s' is not a number from 1 to 65535.",
                             client.PingPort().c_str());
      return false;
    }
    // The limit must be set before Connect to apply to this attempt.
    socket.SetConnectTimeoutMillis(AP_kPingConnectMillis);
    socket.Connect(status, client.PingHost(), port);
    return status.IsGood();
  }

  // The process id keeps programs running side by side from sharing a buffer file; process 4120
  // uses TxnPktBuf_4120.tmp.
  NX_Path BufferFile() const override {
    return PTH_AdminFolder().JoinChars(
        FormatString("TxnPktBuf_%lu.tmp", static_cast<unsigned long>(plat::CurrentProcessId()))
            .c_str());
  }

  // Never asked for: a sync client does not connect.
  NX_TxnHandler* NewSyncWorker() override { return new MRX_PING_WORKER; }
  int32_t StartSyncWorker(NX_Status& status, NX_TxnHandler&, bool, bool) override {
    status.SetDescription("The administration program's client only pings.");
    return TXWR_ERROR;
  }
};

}  // namespace

// Host and port are passed on unchecked, so a bad port shows up only when the client connects.
std::unique_ptr<TxnClient> AP_NewPingClient(const NX_String& host, const NX_String& port) {
  return std::make_unique<TxnClient>(std::make_unique<PingVariant>(), TxnClient::kPing, host,
                                     port);
}
