/*
 * Drives one connection as a request and answer loop. A round waits for bytes, lets the channel
 * advance the block protocol, and passes a completed packet down the handler chain, where a
 * handler may send the next packet through the same worker. Sending arms a reply clock, arriving
 * bytes restart it and a complete packet stops it. The channel holds one collected packet, and its
 * completion flag keeps that packet from being offered twice.
 */
#include "NX_Common_V1/NX_TxnWorker.h"

#include "platform/os/plat_clock.h"

NX_TxnChannel::NX_TxnChannel(NX_PktRw* packetRw) : m_packetRw(packetRw) {}

NX_TxnChannel::~NX_TxnChannel() {
  m_packet.Reset();
}

void NX_TxnChannel::Poll(NX_Status& status, bool readable) {
  m_packetRw->Poll(status, readable);
  if (status.IsGood()) Collect();
}

void NX_TxnChannel::Collect() {
  if (!m_packetRw->IsComplete()) return;
  m_complete = true;
  bool ownsSource = true;
  NX_PktSource* source = m_packetRw->TakeIncoming(&ownsSource);
  // Ends the life of an owned packet that an earlier TakePacket left with the channel.
  m_packet.Reset(source ? new NX_TxnPktBufFromSource(source, ownsSource) : nullptr, true);
  if (!source) m_complete = false;
}

// Collects by itself too, so a packet that became complete outside Poll is also found.
bool NX_TxnChannel::HasPacket() {
  if (!m_complete) Collect();
  return m_complete;
}

// An unowned packet is always let go. An owned one is released only if the caller asked for it; a
// null ownsPacket counts as not asking.
NX_TxnPktBuf* NX_TxnChannel::TakePacket(bool* ownsPacket) {
  bool wanted = ownsPacket && *ownsPacket;
  m_complete = false;
  NX_TxnPktBuf* packet = m_packet.Get();
  if (!m_packet.Owns() || wanted) {
    bool owned = false;
    m_packet.Release(&owned);
    if (ownsPacket) *ownsPacket = owned;
  } else if (ownsPacket) {
    *ownsPacket = false;  // the channel keeps it until the next packet
  }
  return packet;
}

void NX_TxnChannel::Send(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket) {
  // Two ownerships are at work: the reader/writer owns the wrapper in any case, while ownsPacket
  // decides about the packet inside.
  m_packetRw->Send(status, new NX_PktSourceFromTxn(packet, ownsPacket), true);
}

void NX_TxnChannel::SetOutgoing(NX_TxnPktBuf* packet, bool ownsPacket) {
  m_packetRw->SetOutgoing(new NX_PktSourceFromTxn(packet, ownsPacket), true);
}

void NX_TxnChannel::DropIncoming(NX_Status& status) {
  m_complete = false;
  m_packet.Reset();
  m_packetRw->DropIncoming(status);
}

NX_TxnWorker::~NX_TxnWorker() {
  m_channel.reset();
  ClearHandlers();
}

int32_t NX_TxnWorker::PollEvent(NX_Status& status, bool readable) {
  if (!m_channel) {
    status.SetDescription("The Txn worker has no channel.");
    return TXWR_ERROR;
  }
  m_channel->Poll(status, readable);
  if (status.Failed()) return TXWR_ERROR;
  if (readable) m_startMillis = plat::MonotonicMillis();
  if (!m_channel->HasPacket()) return TXWR_NOT_HANDLED;
  // Must come before the handlers run: a handler that sends an answer arms a new time-out, which a
  // later reset would wipe out.
  m_timeoutMillis = 0;
  bool owns = true;
  NX_TxnPktBuf* packet = m_channel->TakePacket(&owns);
  int32_t result = HandleEvent(status, packet, owns);
  return status.Failed() ? TXWR_ERROR : result;
}

int32_t NX_TxnWorker::HandleEvent(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket) {
  // The worker keeps a packet it owns until the whole chain is done with it.
  std::unique_ptr<NX_TxnPktBuf> owned(ownsPacket ? packet : nullptr);
  for (NX_TxnHandler* handler = m_first; handler != nullptr; handler = handler->m_next) {
    int32_t result = handler->HandleEvent(status, packet, false);
    // A failed status ends the chain even if the handler answered TXWR_NOT_HANDLED, and it
    // overrides any other result.
    if (result != TXWR_NOT_HANDLED || status.Failed()) {
      m_current = handler;
      return status.Failed() ? TXWR_ERROR : result;
    }
  }
  return TXWR_ERROR;
}

int32_t NX_TxnWorker::SendPacket(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket,
                                 int32_t timeoutSeconds, NX_TxnHandler* handler) {
  m_current = handler;
  // Widened before multiplying: 3000000 seconds make 3000000000 ms, too much for 32 bits. Negative
  // values mean no time-out.
  m_timeoutMillis = timeoutSeconds > 0 ? int64_t{timeoutSeconds} * 1000 : 0;
  m_startMillis = plat::MonotonicMillis();
  if (!m_channel) {
    // The caller has already given the packet up, so it must be deleted on this path as well.
    if (ownsPacket) delete packet;
    status.SetDescription("The Txn worker has no channel.");
    return TXWR_ERROR;
  }
  m_channel->Send(status, packet, ownsPacket);
  return status.Failed() ? TXWR_ERROR : TXWR_HANDLED;
}

void NX_TxnWorker::AddHandler(NX_TxnHandler* handler) {
  handler->m_owner = this;
  handler->m_next = nullptr;
  NX_TxnHandler** link = &m_first;
  while (*link != nullptr) link = &(*link)->m_next;
  *link = handler;
}

void NX_TxnWorker::ClearHandlers() {
  NX_TxnHandler* handler = m_first;
  // The chain is emptied before any deletion, so a handler's destructor that looks at the worker
  // finds no half-deleted list.
  m_first = nullptr;
  m_current = nullptr;
  while (handler != nullptr) {
    NX_TxnHandler* next = handler->m_next;
    delete handler;
    handler = next;
  }
}

// With 5 seconds armed, 5000 ms elapsed is still in time and 5001 ms answers true, once.
bool NX_TxnWorker::IsTimedOut() {
  if (m_timeoutMillis == 0) return false;
  if (plat::MonotonicMillis() - m_startMillis <= m_timeoutMillis) return false;
  m_timeoutMillis = 0;
  return true;
}

int32_t NX_TxnWorker::WaitAndPoll(NX_Status& status, int32_t waitMillis) {
  if (!m_channel) return PollEvent(status, false);
  int64_t now = plat::RealMonotonicMillis();
  if (m_quietSince < 0) m_quietSince = now;
  bool readable = m_channel->PacketRw()->Stream()->WaitReadable(status, waitMillis);
  if (status.Failed()) return TXWR_ERROR;
  now = plat::RealMonotonicMillis();
  if (readable) {
    m_quietSince = now;
    return PollEvent(status, true);
  }
  if (now - m_quietSince >= kQuietMillis) {
    // Restarting the period spaces these polls out. With waits of 250 ms, three quiet rounds
    // return at once and the fourth, at 1000 ms, polls.
    m_quietSince = now;
    return PollEvent(status, false);
  }
  return TXWR_NOT_HANDLED;
}
