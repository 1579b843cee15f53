// The ping's client handler and the count of resets that both sides keep.
#include "sync/Ping.h"

#include <memory>

#include "NX_Common_V1/NX_Log.h"
#include "sync/MRX_Message.h"

// Runs the client's side of a ping and the reset count behind it. Start sends the request;
// HandleEvent then takes each packet offered, completes the chain on an answer with an empty text,
// fails on one with a text, and calls Start again on a reset. The worker keeps its count across
// those restarts, and with a limit of 10 the tenth reset still passes and the eleventh fails,
// which bounds the resending.
bool CountTxnReset(NX_Status& status, int32_t& resetCount) {
  if (++resetCount <= MAX_RESET_COUNT) return true;
  LogPrintf("MAX_RESET_COUNT exceeded for TxnReset request.");
  status.SetDescription("MAX_RESET_COUNT exceeded.");
  return false;
}

bool ReadTypeCountingResets(NX_Status& status, NX_TxnPktBuf& packet, int32_t& resetCount,
                            NX_String& type) {
  packet.Type(status, type);
  if (status.Failed()) return false;
  // A packet of another type returns true without touching the count.
  return type != NX_TxnResetPkt::StaticType() || CountTxnReset(status, resetCount);
}

int32_t MRX_PING_WORKER::Start(NX_Status& status) {
  status.Progress("Sending Ping to Server", 0, 0);
  Owner()->SendPacket(status, new MRX_PING_REQ(this), true, 0, nullptr);
  return status.Failed() ? TXWR_ERROR : TXWR_HANDLED;
}

int32_t MRX_PING_WORKER::HandleEvent(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket) {
  // Frees an owned packet on every return below; when the caller keeps it, this holds null and
  // frees nothing.
  const std::unique_ptr<NX_TxnPktBuf> owned(ownsPacket ? packet : nullptr);
  NX_String type;
  if (!ReadTypeCountingResets(status, *packet, m_resetCount, type)) return TXWR_ERROR;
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
