// TxnServer: the server side of one client connection of the sync server. It runs the block
// protocol over the accepted socket, offers every complete packet to its request handlers (the
// device's sync, SyncRequestHandler.h, then the ping, Ping.h) and runs its own thread: an event
// loop that waits at most 10 ms at a time for the connection and polls it, until the client
// disconnects, a failure occurs, an exchange completes or the object is stopped. Whatever a
// connection reports through its status reaches the host's event history (SyncHost.h).
//
// Large incoming packets (20000 bytes or more) are received into files of the connection's own
// in the program's work folder, removed when the connection ends. The block size (50000) and
// the file threshold belong to the connection; nothing process-wide changes.
//
// A connection the server waits for (before its first whole request, inside a packet it
// receives, or for its next request after an answer has gone) is closed, with an event line
// naming the peer, once nothing has come from it for kIdleSeconds, or when fewer than
// kTrickleFloorBytes came in a window of kTrickleWindowSeconds, or when a request is not whole
// by its deadline: kRequestBaseSeconds from the request's first byte plus a second for every
// kRequestBytesPerSecond its data-init declares (the largest declaration, should the peer
// start again after a reset), at most kRequestMaxSeconds. No peer, quiet, trickling or
// dripping, keeps a connection for long. While the server's own handler works or its answer
// goes out, none of these applies (the block protocol gives up a peer that stops
// acknowledging). All are measured on the system's clock (plat_clock.h).
//
// A conversation is under way (IsConversing) from the moment a whole request has arrived,
// while the handlers work on it, and while their answer goes out, until the peer has
// acknowledged its last block; then, and before the socket is closed, it no longer is. A
// connection still sending its request, or one that has had its answer, is not conversing:
// what the sync server counts to tell a device it is busy (SyncHost::ActiveConnections).
//
// Lifecycle: constructed (stopped) -> Init -> Start (running) -> the loop ends on its own or
// through Stop -> finished. Stop is cooperative: it asks the loop to end, shuts the socket down
// so that a blocked read or write returns, and waits up to a second; a thread still busy in a
// handler then goes on, and the object must be kept (and counted) until HasEnded. Nothing is
// ever freed under a running thread: the destructor waits for it.
//
// Threads: the loop, the channel and the handlers belong to the connection's thread. Other
// threads use only IsStopped, IsFinished, HasEnded, IsConversing, GetPdaName, Created and Stop,
// which are safe from any thread.
#pragma once

#if defined(NX_BUILD_PDA)
#error "TxnServer.h belongs to the desktop build"
#endif

#include <atomic>
#include <cstdint>
#include <mutex>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Socket.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_Thread.h"
#include "NX_Common_V1/NX_TxnWorker.h"

// The status a connection's handlers report into: every progress text goes to the host's
// event history as well.
class TxnServerStatus : public NX_Status {
 public:
  bool Progress(const char* text, int32_t step, int32_t total) override;

  const NX_String& LastProgress() const { return m_lastProgress; }
  int32_t Step() const { return m_step; }
  int32_t Total() const { return m_total; }

 private:
  NX_String m_lastProgress;
  int32_t m_step = 0;
  int32_t m_total = 0;
};

class SyncRequestHandler;
class TxnServer;

// The thread that runs a TxnServer's event loop.
class TxnServerThread : public NX_ThreadRunnable {
  NX_DECLARE_CLASS(TxnServerThread, NX_ThreadRunnable)

 public:
  explicit TxnServerThread(TxnServer& server) : m_server(server) {}
  ~TxnServerThread() override { Stop(NX_INFINITE); }

  bool Start() { return StartThread(); }

 private:
  uint32_t Run() override;

  TxnServer& m_server;
};

class TxnServer : public NX_TxnWorker {
 public:
  static constexpr int32_t kBlockSize = 50000;
  static constexpr int32_t kFileThreshold = 20000;
  // The longest wait of the loop for the connection between polls.
  static constexpr int32_t kLoopWaitMillis = 10;
  // How long Stop waits for the thread.
  static constexpr uint32_t kStopWaitMillis = 1000;
  // A connection that has not named its user this long after it was made may be removed; any
  // connection after kMaxSeconds.
  static constexpr int32_t kUnnamedSeconds = 300;
  static constexpr int32_t kMaxSeconds = 14400;
  // A peer the server waits for is closed after this long without a byte...
  static constexpr int32_t kIdleSeconds = 60;
  // ...or when fewer bytes than the floor came in a window (a link of 100 bytes a second brings
  // six times the floor).
  static constexpr int32_t kTrickleWindowSeconds = 60;
  static constexpr uint64_t kTrickleFloorBytes = 1024;
  // ...or when a request is not whole by its deadline (see above): 60 s and a second per 16 KB
  // declared, at most 10 minutes, so that no declaration buys hours.
  static constexpr int32_t kRequestBaseSeconds = 60;
  static constexpr uint64_t kRequestBytesPerSecond = 16384;
  static constexpr int32_t kRequestMaxSeconds = 600;

  // The seconds a request that declares so many bytes has, from its first byte, to arrive.
  static int32_t RequestDeadlineSeconds(uint64_t declaredBytes);

  TxnServer();
  // Stops the connection and waits for its thread without limit.
  ~TxnServer() override;

  // Takes the accepted socket and prepares the connection: the block protocol over it, the
  // channel and the request handlers. A failure leaves the status failed and the object unfit
  // to start (the socket is closed with it).
  void Init(NX_Status& status, NX_Socket* socket);
  // Starts the loop on its own thread; false when Init did not succeed or no thread started.
  bool Start();
  // Ends the loop (see above). True when the thread is gone, at once when the loop had ended;
  // false while a handler still holds the thread.
  bool Stop();

  // The loop must end, or has ended.
  bool IsStopped() const { return m_stopped.load(); }
  // The loop has ended; or no user was named more than kUnnamedSeconds after the connection
  // was made; or it was made more than kMaxSeconds ago (by the platform clock).
  bool IsFinished() const;
  // The thread's work has returned, or no thread was started.
  bool HasEnded() const { return m_thread.GetState() == NX_THREAD_ENDED; }
  // A conversation is under way (see above).
  bool IsConversing() const { return m_conversing.load(); }

  // The user name of the device served, once its first request named it.
  NX_String GetPdaName() const;
  void GetPdaName(NX_String& out) const { out = GetPdaName(); }
  // Names the connection; only the first name counts.
  void SetPdaName(const NX_String& name);
  const NX_Date& Created() const { return m_created; }

  // The chain's answer, recorded as the connection's last result.
  int32_t HandleEvent(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket) override;
  int32_t LastResult() const { return m_lastResult.load(); }

 private:
  friend class TxnServerThread;

  void EventLoop();
  // After a round of the loop: why the peer is to be closed (see above); empty to go on.
  NX_String WaitedTooLong(int32_t result);
  // The peer as events name it: its address, and its user once named.
  NX_String PeerText() const;
  // Closes the connection: the handle is forgotten (so Stop no longer touches it), the
  // handlers are deleted (letting go of what they hold), the conversation ends, then the
  // channel, the block protocol and the socket are deleted.
  void CloseConnection();
  void ShutdownSocket();

  TxnServerStatus m_status;
  SyncRequestHandler* m_syncHandler = nullptr;  // in the chain; told of every poll
  std::atomic<bool> m_stopped{true};
  std::atomic<bool> m_finished{false};
  std::atomic<bool> m_conversing{false};
  std::atomic<int32_t> m_lastResult{TXWR_NOT_HANDLED};
  bool m_ready = false;
  NX_PktRwSpp* m_protocol = nullptr;  // owned by the channel; the loop's thread only
  NX_String m_peer;
  // The watch over a peer the server waits for (system clock, the loop's thread only).
  int64_t m_quietSince = 0;  // when the server's own turn last ended
  int64_t m_windowStart = 0;
  uint64_t m_windowBytes = 0;  // received before the window began
  uint64_t m_turnBytes = 0;    // received when the server's own turn last ended
  int64_t m_requestStart = -1;  // the first byte of the request under way; -1: none came yet
  uint64_t m_requestDeclared = 0;  // the most its data-init declared
  bool m_serversTurn = false;       // the last round was the server's own turn
  const NX_Date m_created;
  mutable std::mutex m_mutex;  // guards the two members below
  NX_String m_pdaName;
  int32_t m_socketHandle = -1;
  TxnServerThread m_thread{*this};
};
