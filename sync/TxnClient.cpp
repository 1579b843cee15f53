// The client end of a sync conversation: connection, channel, worker and the rounds.
#include "sync/TxnClient.h"

#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_PktRw.h"
#include "sync/Ping.h"

namespace {

// Runs one conversation with the sync server from connecting to its result. Start and Run both go
// through Begin, which connects and builds the channel and worker, and then RunThread, which
// starts the worker and polls in rounds. The rounds end on a failure, on the worker's completion
// or when m_finished is set, which is how Stop reaches them. HandleEvent marks failures that come
// from a handler, so that RunThread can tell them from a lost connection and word the message
// accordingly.
constexpr const char* kServerRunning = "\n\nIs the TovaloAdmin Server running??";
constexpr const char* kUnreadableAnswer =
    "The other side answered with data that is not of the sync protocol.";

// Winsock's error numbers: a failure of the connection rather than of a handler.
bool IsSocketError(int32_t code) {
  return code >= 10000 && code < 12000;
}

}  // namespace

bool AP_SyncStatus::Progress(const char* text, int32_t step, int32_t total) {
  if (text && *text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text = NX_String(text);
  }
  m_step.store(step);
  m_total.store(total);
  return m_goOn.load();
}

NX_String AP_SyncStatus::ProgressText() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A copy of its own, so that no buffer is shared with the writing thread.
  return NX_String(m_text.c_str(), m_text.GetLength());
}

void TxnClient::Note(const NX_String& text) {
  m_note = NX_String(text.c_str(), text.GetLength());
}

NX_String TxnClient::TakeNote() {
  NX_String note = m_note;
  m_note.Empty();
  return note;
}

TxnClient::TxnClient(std::unique_ptr<TxnClientVariant> variant, int32_t kind, bool uploadLog,
                     bool refreshData)
    : m_variant(std::move(variant)),
      m_kind(kind),
      m_uploadLog(uploadLog),
      m_refreshData(refreshData) {}

TxnClient::TxnClient(std::unique_ptr<TxnClientVariant> variant, int32_t kind,
                     const NX_String& pingHost, const NX_String& pingPort)
    : m_variant(std::move(variant)), m_kind(kind), m_pingHost(pingHost), m_pingPort(pingPort) {}

TxnClient::~TxnClient() {
  // Stop makes a waiting round return, and the join must come before the deletions because the
  // thread uses the channel and handlers to its end. The pointer is cleared first, as the socket
  // goes with the channel.
  Stop();
  m_thread.Join(plat::kInfinite);
  std::lock_guard<std::mutex> lock(m_socketMutex);
  m_socket = nullptr;
  DeleteChannel();
  ClearHandlers();
}

bool TxnClient::Init(NX_Status& status) {
  auto socket = std::make_unique<TcpClientConnection>();
  if (!m_variant->Connect(status, *socket, *this)) {
    if (status.IsGood()) status.SetDescription("The connection could not be made.");
    return false;
  }
  // The protocol takes the socket over at release(), so the plain pointer is fetched before that;
  // Stop needs it later. Until then a failed Connect frees the socket on return.
  TcpClientConnection* connected = socket.get();
  auto* protocol = new NX_PktRwSpp(socket.release(), kBlockSize, kFileThreshold,
                                   m_variant->BufferFile().ToString(), false);
  auto* channel = new NX_TxnChannel(protocol);
  // Presented as received after a protocol reset; never sent.
  channel->SetOutgoing(new NX_TxnResetPkt, true);
  {
    std::lock_guard<std::mutex> lock(m_socketMutex);
    SetChannel(channel);
    m_socket = connected;
  }
  AddHandler(m_kind == kPing ? new MRX_PING_WORKER : m_variant->NewSyncWorker());
  return true;
}

bool TxnClient::Begin(NX_Status& status) {
  status.Progress("Initialising Com Port.", 0, 0);
  if (!Init(status)) {
    // Kept aside because the next call replaces the description it is taken from.
    const NX_String reason = status.Description();
    status.SetDescriptionF("TxnClient::Init() failed: %s", reason.c_str());
    return false;
  }
  // Must be cleared before RunThread, whose loop would otherwise find it set and run no round.
  m_finished.store(false);
  return true;
}

bool TxnClient::Start(NX_Status& status) {
  if (!Begin(status)) return false;
  int32_t error = 0;
  if (!m_thread.Start(
          [this, &status] {
            RunThread(status);
            return 0u;
          },
          false, &error)) {
    m_finished.store(true);
    status.SetDescriptionF("TxnClient::Start() could not start its thread (error %d).", error);
    return false;
  }
  return true;
}

bool TxnClient::Run(NX_Status& status) {
  if (!Begin(status)) return false;
  RunThread(status);
  // A run ended by Stop may leave the status good, so the last result has to confirm that the
  // worker finished.
  return status.IsGood() && LastResult() == TXWR_CHAIN_COMPLETED;
}

int32_t TxnClient::StartWorker(NX_Status& status) {
  NX_TxnHandler* worker = FirstHandler();
  if (!worker) {
    status.SetDescription("The Txn client has no worker.");
    return TXWR_ERROR;
  }
  if (m_kind == kPing) return worker->Start(status);
  return m_variant->StartSyncWorker(status, *worker, m_uploadLog, m_refreshData);
}

void TxnClient::RunThread(NX_Status& status) {
  int32_t result = StartWorker(status);
  m_lastResult.store(result);
  // A worker that could not start skips the rounds, and its own description stays as it is.
  if (status.Failed()) m_finished.store(true);
  while (!m_finished.load()) {
    m_handlerFailed = false;
    result = WaitAndPoll(status, kRoundMillis);
    if (status.Failed()) {
      m_lastResult.store(TXWR_ERROR);
      // A handler's failure keeps its own text unless its code lies in the socket range: 10054
      // from a handler is still worded as a lost connection, while a handler's code 5 is not.
      if (!m_handlerFailed || IsSocketError(status.Code())) ConnectionFailed(status);
      break;
    }
    m_lastResult.store(result);
    // The status is still good here, so it gets a description; otherwise the run would end in
    // error without a reason.
    if (result == TXWR_ERROR) {
      status.SetDescription("HandleEvent() returned TXWR_ERROR but status was not set.");
      break;
    }
    if (result == TXWR_CHAIN_COMPLETED) {
      LogPrintf("Sync routine completed normally - TXWR_CHAIN_COMPLETED.");
      break;
    }
  }
  m_finished.store(true);
  if (status.Failed()) {
    LogPrintf("*** TxnClient::RunThread() exits with bad status: %s ***",
              status.Description().c_str());
  }
  LogPrintf("Sync closing TxnClient::RunThread().");
}

int32_t TxnClient::HandleEvent(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket) {
  const int32_t result = NX_TxnWorker::HandleEvent(status, packet, ownsPacket);
  if (status.Failed()) m_handlerFailed = true;
  return result;
}

void TxnClient::ConnectionFailed(NX_Status& status) {
  // A peer that answered what the block protocol could not read was reset by it; the connection
  // that then ends is no reason of its own.
  const NX_PktRw* protocol = Channel() ? Channel()->PacketRw() : nullptr;
  NX_String text = protocol && protocol->PeerUnreadable() ? NX_String(kUnreadableAnswer) : "";
  // A reset's own description is dropped. Other failures keep theirs: after an unreadable answer
  // the text is that line, a line break, the description and then the question.
  if (status.Code() == kConnectionReset) {
    LogPrintf("AvailableBytes() returns TCP/IP status of WSAECONNRESET(10054)");
    status.Reset();
  } else {
    if (!text.IsEmpty()) text += "\n";
    text += status.Description();
  }
  status.SetDescription(text + kServerRunning);
}

bool TxnClient::IsFinished() const {
  // Stop sets the flag while a round may still be at work, so the thread's end is asked for as
  // well.
  return m_finished.load() && m_thread.HasEnded();
}

void TxnClient::Stop() {
  // The flag is set before the shutdown, so that a round woken by it finds the flag and no further
  // round begins.
  m_finished.store(true);
  std::lock_guard<std::mutex> lock(m_socketMutex);
  if (m_socket) m_socket->Shutdown();
}

bool TxnClientPort(const NX_String& text, uint16_t* port) {
  const int32_t length = text.GetLength();
  // Five digits keep the value at 99999 or less, so it cannot overflow before the range check.
  // "00080" gives 80, "65536" is refused, and *port is left alone on every refusal.
  if (length == 0 || length > 5) return false;
  int32_t value = 0;
  for (int32_t i = 0; i < length; ++i) {
    const char c = text.GetAt(i);
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}
