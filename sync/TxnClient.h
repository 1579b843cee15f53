// TxnClient: the client end of one sync conversation. It connects to the sync server, lays the
// block protocol and a packet channel over the connection, puts one worker into its handler
// chain (the logon worker for a sync, MRX_PING_WORKER for a ping) and runs the conversation,
// on a thread of its own (Start) or on the calling thread (Run), until the worker reports the
// end (TXWR_CHAIN_COMPLETED, the only success) or something fails.
//
// One source serves every client program; what differs between them is a TxnClientVariant:
// where the connection settings come from and how the connection is made, the buffer file of
// the block protocol, and the worker of a sync with its start. The handheld's variant is in
// Pda/sync/AP_TxnClient.h.
//
// Each round waits up to kRoundMillis for the connection and polls (NX_TxnWorker::WaitAndPoll,
// which also lets the block protocol ask again for a block that stopped short). A connection
// failure before the worker finished ends the run with the connection's description followed by
// "\n\nIs the TovaloAdmin Server running??", and with that question alone after a reset by the
// peer (10054). When the last the peer sent could not be read as the protocol's blocks (it
// speaks something else), the description starts with a line that says so, a reset included.
// A protocol reset is presented to the worker as a received "TxnReset" packet; nothing is sent
// for it. The connection uses block size 50000, a file threshold of 20000 bytes
// and no compression; nothing process-wide changes.
//
// AP_SyncStatus is the status the conversation reports into: its progress (text, step, total)
// and go-on flag may be read from another thread at any time; its failure only after the run
// has ended (IsFinished, or the destructor's join). So may the client's note (TakeNote), which
// a worker leaves for the user on a sync that is done.
//
// Threads: Start, Stop, IsFinished and the destructor belong to the owner's thread; the
// conversation runs on the client's thread, which owns the channel and the handlers while it
// runs and leaves them in place when it ends. Stop may be called from any thread: it ends the
// run at the next round (a round waiting for the connection returns at once; a merge inside a
// poll finishes first). The destructor stops and joins the thread, then frees the channel, the
// socket and the handlers.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_TxnWorker.h"
#include "platform/os/plat_thread.h"
#include "sync/TcpClientConnection.h"

class AP_SyncStatus : public NX_Status {
 public:
  AP_SyncStatus() = default;

  // Keeps a text that is not empty, always the step and the total; answers the go-on flag.
  bool Progress(const char* text, int32_t step, int32_t total) override;

  // A copy of the last progress text.
  NX_String ProgressText() const;
  int32_t Step() const { return m_step.load(); }
  int32_t Total() const { return m_total.load(); }
  bool GoOn() const { return m_goOn.load(); }
  void SetGoOn(bool goOn) { m_goOn.store(goOn); }

 private:
  mutable std::mutex m_mutex;  // guards m_text
  NX_String m_text;
  std::atomic<int32_t> m_step{0};
  std::atomic<int32_t> m_total{0};
  std::atomic<bool> m_goOn{true};
};

class TxnClient;

// What one client program does its own way.
class TxnClientVariant {
 public:
  virtual ~TxnClientVariant() = default;

  // Finds the server from the program's settings (a ping: the client's PingHost and PingPort)
  // and connects the socket; false with the status failed when that fails.
  virtual bool Connect(NX_Status& status, TcpClientConnection& socket, const TxnClient& client) = 0;
  // The system path of the block protocol's buffer file.
  virtual NX_Path BufferFile() const = 0;
  // The worker of a sync, and its start with the client's two options (TXWR_HANDLED, or
  // TXWR_ERROR with the status failed).
  virtual NX_TxnHandler* NewSyncWorker() = 0;
  virtual int32_t StartSyncWorker(NX_Status& status, NX_TxnHandler& worker, bool uploadLog,
                                  bool refreshData) = 0;
};

class TxnClient : public NX_TxnWorker {
 public:
  enum Kind : int32_t { kPing = 0, kSync = 1 };

  static constexpr int32_t kBlockSize = 50000;
  static constexpr int32_t kFileThreshold = 20000;
  static constexpr int32_t kRoundMillis = 100;
  static constexpr int32_t kConnectionReset = 10054;

  // A sync with its two options, or a ping of the host and port given.
  TxnClient(std::unique_ptr<TxnClientVariant> variant, int32_t kind, bool uploadLog,
            bool refreshData);
  TxnClient(std::unique_ptr<TxnClientVariant> variant, int32_t kind, const NX_String& pingHost,
            const NX_String& pingPort);
  ~TxnClient() override;

  // Connects (Init) and starts the conversation's thread, which reports into the status (it
  // must outlive the thread). A failed Init fails the status with "TxnClient::Init() failed: "
  // and the reason, and starts nothing.
  bool Start(NX_Status& status);
  // The same conversation on the calling thread; answers whether it completed.
  bool Run(NX_Status& status);
  // Connects and sets up the channel and the worker.
  bool Init(NX_Status& status);
  // The conversation: starts the worker and runs rounds until it ends.
  void RunThread(NX_Status& status);

  // No conversation runs any more and its thread has ended.
  bool IsFinished() const;
  // Ends the conversation at the next round and shuts the connection down.
  void Stop();
  // Waits up to the time-out for the thread to end; true once none is left.
  bool Join(uint32_t timeoutMillis) { return m_thread.Join(timeoutMillis); }

  // The result of the last start or round; TXWR_CHAIN_COMPLETED only when the worker finished.
  int32_t LastResult() const { return m_lastResult.load(); }
  // Keeps a worker's note for the user (the client's thread).
  void Note(const NX_String& text) override;
  // The note of the last conversation, which the client then forgets (once it has ended).
  NX_String TakeNote();

  int32_t Kind() const { return m_kind; }
  bool UploadLog() const { return m_uploadLog; }
  bool RefreshData() const { return m_refreshData; }
  const NX_String& PingHost() const { return m_pingHost; }
  const NX_String& PingPort() const { return m_pingPort; }

 protected:
  // Notes that a handler, not the connection, failed the status.
  int32_t HandleEvent(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket) override;

 private:
  // Init, with its failure named for the user; the conversation counts as running after it.
  bool Begin(NX_Status& status);
  int32_t StartWorker(NX_Status& status);
  // Turns a failure of the connection into the text the user sees.
  void ConnectionFailed(NX_Status& status);

  std::unique_ptr<TxnClientVariant> m_variant;
  const int32_t m_kind;
  const bool m_uploadLog = false;
  const bool m_refreshData = false;
  const NX_String m_pingHost;
  const NX_String m_pingPort;

  std::atomic<bool> m_finished{true};
  std::atomic<int32_t> m_lastResult{TXWR_NOT_HANDLED};
  bool m_handlerFailed = false;  // the client's thread only
  NX_String m_note;  // written by the client's thread, taken once it has ended
  // Guards m_socket, which Stop shuts down while the channel owns it.
  std::mutex m_socketMutex;
  TcpClientConnection* m_socket = nullptr;
  plat::Thread m_thread;
};

// A port of the settings: a decimal number from 1 to 65535 and nothing else.
bool TxnClientPort(const NX_String& text, uint16_t* port);
