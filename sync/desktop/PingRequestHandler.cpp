// The ping's server handler.
#include "sync/Ping.h"

#include <memory>

#include "NX_Common_V1/NX_Log.h"
#include "sync/MRX_Message.h"
#include "sync/SyncHost.h"

namespace {

// How long the server waits for its answer to be taken.
constexpr int32_t kAnswerTimeoutSeconds = 6;

}  // namespace

int32_t PingRequestHandler::HandleEvent(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket) {
  const std::unique_ptr<NX_TxnPktBuf> owned(ownsPacket ? packet : nullptr);
  NX_String type;
  if (!ReadTypeCountingResets(status, *packet, m_resetCount, type)) return TXWR_ERROR;
  if (type == NX_TxnResetPkt::StaticType()) {
    // No client sends one; a stray one is counted, and there is nothing to send again.
    status.Progress("Handling TxnReset request.", 0, 100);
    LogPrintf("Handling TxnReset request.");
    return TXWR_NOT_HANDLED;
  }
  if (type != MRX_PING_REQ::StaticName()) return TXWR_NOT_HANDLED;
  MRX_PING_REQ request(this);
  if (!request.Read(status, *packet)) return TXWR_ERROR;
  CurrentSyncHost().AddEvent("Ping received... sending ACK");
  Owner()->SendPacket(status, new MRX_PING_RESP(this), true, kAnswerTimeoutSeconds, nullptr);
  return status.Failed() ? TXWR_ERROR : TXWR_HANDLED;
}
