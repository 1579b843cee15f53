// The ping's client and server handlers.
#include "sync/Ping.h"

#include <memory>

#include "NX_Common_V1/NX_Log.h"
#include "sync/MRX_Message.h"
#include "sync/SyncHost.h"

namespace {

// How long the server waits for its answer to be taken.
constexpr int32_t kAnswerTimeoutSeconds = 6;

// A packet handed over with ownership is freed when the handler is done with it.
std::unique_ptr<NX_TxnPktBuf> Owned(NX_TxnPktBuf* packet, bool ownsPacket) {
  return std::unique_ptr<NX_TxnPktBuf>(ownsPacket ? packet : nullptr);
}

// Reads the packet's type and counts a reset; false, with the status failed, when the type
// cannot be read or a reset goes past the limit.
bool ReadType(NX_Status& status, NX_TxnPktBuf& packet, int32_t& resetCount, NX_String& type) {
  packet.Type(status, type);
  if (status.Failed()) return false;
  return type != NX_TxnResetPkt::StaticType() || CountTxnReset(status, resetCount);
}

}  // namespace

bool CountTxnReset(NX_Status& status, int32_t& resetCount) {
  if (++resetCount <= MAX_RESET_COUNT) return true;
  LogPrintf("MAX_RESET_COUNT exceeded for TxnReset request.");
  status.SetDescription("MAX_RESET_COUNT exceeded.");
  return false;
}

int32_t MRX_PING_WORKER::Start(NX_Status& status) {
  status.Progress("Sending Ping to Server", 0, 0);
  Owner()->SendPacket(status, new MRX_PING_REQ(this), true, 0, nullptr);
  return status.Failed() ? TXWR_ERROR : TXWR_HANDLED;
}

int32_t MRX_PING_WORKER::HandleEvent(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket) {
  const auto owned = Owned(packet, ownsPacket);
  NX_String type;
  if (!ReadType(status, *packet, m_resetCount, type)) return TXWR_ERROR;
  if (type == NX_TxnResetPkt::StaticType()) {
    LogPrintf("Handling TxnReset request.");
    status.Progress("TxnReset Received....", 0, 0);
    return Start(status);
  }
  if (type != MRX_PING_RESP::StaticName()) return TXWR_NOT_HANDLED;
  MRX_PING_RESP response(this);
  if (!response.Read(status, *packet)) return TXWR_ERROR;
  if (!response.Text.IsEmpty()) {
    LogPrintf("Server sends back error: %s", response.Text.c_str());
    status.SetDescription(response.Text);
    status.Progress(response.Text.c_str(), 0, 0);
    return TXWR_ERROR;
  }
  status.Progress("Ping returned... Success.", 0, 0);
  return TXWR_CHAIN_COMPLETED;
}

void MRX_PING_WORKER::Name(NX_String& out) {
  static const NX_String name("MRX_PING_WORKER");
  out = name;
}

int32_t PingRequestHandler::HandleEvent(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket) {
  const auto owned = Owned(packet, ownsPacket);
  NX_String type;
  if (!ReadType(status, *packet, m_resetCount, type)) return TXWR_ERROR;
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
