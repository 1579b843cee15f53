// The ping: the smallest exchange of the sync protocol. A client sends MRX_PING_REQ and the
// server answers MRX_PING_RESP with an empty text, so a user can test that the sync server is
// reachable. MRX_PING_WORKER is the client's handler (both builds), PingRequestHandler the
// server's (desktop build; offered every packet of a server connection).
//
// Both count "TxnReset" packets, which a protocol reset presents to a client's handlers: the
// client sends its request again, at most MAX_RESET_COUNT times per connection; the server has
// nothing to send again and only counts them.
//
// Threads: a handler belongs to its worker's thread.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_Txn.h"
#include "NX_Common_V1/NX_TxnWorker.h"

class MRX_PING_WORKER : public NX_TxnHandler {
 public:
  // Sends a ping through the owner; TXWR_HANDLED, or TXWR_ERROR with a failed status.
  int32_t Start(NX_Status& status) override;
  // A response with an empty text completes the exchange (TXWR_CHAIN_COMPLETED); one with a
  // text fails the status with it. A reset sends the ping again.
  int32_t HandleEvent(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket) override;
  void Name(NX_String& out) override;

  int32_t ResetCount() const { return m_resetCount; }

 private:
  int32_t m_resetCount = 0;
};

#ifndef NX_BUILD_PDA
class PingRequestHandler : public NX_TxnHandler {
 public:
  // Answers a ping with an empty MRX_PING_RESP.
  int32_t HandleEvent(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket) override;

  int32_t ResetCount() const { return m_resetCount; }

 private:
  int32_t m_resetCount = 0;
};
#endif

// Counts a "TxnReset" packet against MAX_RESET_COUNT: false, with the status failed and the
// log told, once the count is exceeded.
bool CountTxnReset(NX_Status& status, int32_t& resetCount);
// Reads the packet's type and counts a reset; false, with the status failed, when the type
// cannot be read or a reset goes past the limit.
bool ReadTypeCountingResets(NX_Status& status, NX_TxnPktBuf& packet, int32_t& resetCount,
                            NX_String& type);
