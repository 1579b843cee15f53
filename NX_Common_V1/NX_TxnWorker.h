// The two ends of a sync connection are event loops of one shape: a worker owns a channel over
// the block protocol, polls it, and offers every complete incoming packet to its chain of
// handlers. A handler that recognises the packet's type does the work, usually sends an answer
// through its worker, and says whether the exchange goes on or is complete.
//
// Ownership: the worker owns its channel and its handlers; the channel owns its packet
// reader/writer (and through it the stream). A packet the worker owns while it offers it to the
// chain is deleted once the chain is done with it, whether or not a handler recognised it;
// handlers get it unowned and never keep it.
//
// Threads: a worker, its channel and its handlers belong to the one thread that runs the loop;
// nothing here is locked.
#pragma once

#include <cstdint>
#include <memory>

#include "NX_Common_V1/NX_PktRw.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_Txn.h"

// Results of handling a packet.
enum NX_TxnResult : int32_t {
  TXWR_ERROR = 0,            // failure; the status holds the description
  TXWR_NOT_HANDLED = 1,      // no packet was complete, or no handler recognised it
  TXWR_HANDLED = 2,          // a handler dealt with the packet; the exchange goes on
  TXWR_CHAIN_COMPLETED = 3,  // the exchange is complete; the loop ends
};

class NX_TxnWorker;

class NX_TxnHandler {
 public:
  NX_TxnHandler() = default;
  NX_TxnHandler(const NX_TxnHandler&) = delete;
  NX_TxnHandler& operator=(const NX_TxnHandler&) = delete;
  virtual ~NX_TxnHandler() = default;

  // Handles a packet whose type it recognises; TXWR_NOT_HANDLED for any other.
  virtual int32_t HandleEvent(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket) = 0;
  // Starts an exchange from this side (a client's first request); nothing in the base.
  virtual int32_t Start(NX_Status& status) { return TXWR_NOT_HANDLED; }
  virtual void Name(NX_String& out) { out.Empty(); }

  NX_TxnWorker* Owner() const { return m_owner; }
  NX_TxnHandler* Next() const { return m_next; }

 private:
  friend class NX_TxnWorker;
  NX_TxnWorker* m_owner = nullptr;
  NX_TxnHandler* m_next = nullptr;
};

// The worker's view of one connection.
class NX_TxnChannel {
 public:
  // Takes ownership of the reader/writer.
  explicit NX_TxnChannel(NX_PktRw* packetRw);
  NX_TxnChannel(const NX_TxnChannel&) = delete;
  NX_TxnChannel& operator=(const NX_TxnChannel&) = delete;
  virtual ~NX_TxnChannel();

  // Lets the reader/writer work; a packet it completed is wrapped and held by the channel.
  void Poll(NX_Status& status, bool readable);
  bool HasPacket();
  // Hands out the held packet and forgets it. *ownsPacket asks for ownership and answers
  // whether the caller got it; a packet the channel owns and keeps stays valid until the next
  // one replaces it.
  NX_TxnPktBuf* TakePacket(bool* ownsPacket);
  // Starts sending a packet (owned by the channel's reader/writer when ownsPacket).
  void Send(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket);
  // Installs the packet presented as received after a protocol reset.
  void SetOutgoing(NX_TxnPktBuf* packet, bool ownsPacket);
  void DropIncoming(NX_Status& status);
  bool IsSent() const { return m_packetRw->IsSent(); }

  NX_PktRw* PacketRw() const { return m_packetRw.get(); }

 private:
  // Wraps a packet the reader/writer completed and holds it.
  void Collect();

  // Declared first, so the held packet (which may read from the reader/writer's reset packet)
  // is destroyed before it.
  std::unique_ptr<NX_PktRw> m_packetRw;
  NX_MaybeOwned<NX_TxnPktBuf> m_packet;
  bool m_complete = false;
};

class NX_TxnWorker {
 public:
  // How long the loops let a connection stay quiet before they let the block protocol ask for
  // a block that stopped arriving.
  static constexpr int32_t kQuietMillis = 1000;

  NX_TxnWorker() = default;
  NX_TxnWorker(const NX_TxnWorker&) = delete;
  NX_TxnWorker& operator=(const NX_TxnWorker&) = delete;
  // Deletes the channel, then the handlers.
  virtual ~NX_TxnWorker();

  // Takes ownership of the channel (replacing and deleting an earlier one).
  void SetChannel(NX_TxnChannel* channel) { m_channel.reset(channel); }
  NX_TxnChannel* Channel() const { return m_channel.get(); }
  void DeleteChannel() { m_channel.reset(); }

  // Lets the channel work and hands a completed packet to HandleEvent. readable says that the
  // caller saw bytes arrive (the wait for a reply then counts from now).
  virtual int32_t PollEvent(NX_Status& status, bool readable);
  // Makes the handler current, arms the time-out (0: none) and starts sending the packet.
  virtual int32_t SendPacket(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket,
                             int32_t timeoutSeconds, NX_TxnHandler* handler);
  // Appends a handler to the chain; the worker owns it.
  virtual void AddHandler(NX_TxnHandler* handler);
  // Unlinks and deletes every handler, first to last.
  virtual void ClearHandlers();
  // True once the armed time-out has passed; the answer disarms it.
  virtual bool IsTimedOut();
  // Offers the packet to each handler in chain order until one handles it or fails.
  virtual int32_t HandleEvent(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket);
  // A handler's note for the user on a conversation that went well (a client keeps it to show
  // once the conversation has ended; the base keeps none).
  virtual void Note(const NX_String& text) {}

  // One round of an event loop: waits up to waitMillis for bytes on the connection and polls;
  // once the connection has been quiet for kQuietMillis, polls with readable false so the block
  // protocol can ask again for a block that stopped short.
  int32_t WaitAndPoll(NX_Status& status, int32_t waitMillis);

  NX_TxnHandler* FirstHandler() const { return m_first; }
  NX_TxnHandler* CurrentHandler() const { return m_current; }

 private:
  std::unique_ptr<NX_TxnChannel> m_channel;
  NX_TxnHandler* m_first = nullptr;
  NX_TxnHandler* m_current = nullptr;
  int64_t m_startMillis = 0;
  int64_t m_timeoutMillis = 0;
  int64_t m_quietSince = -1;
};
