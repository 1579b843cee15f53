// One server connection: preparing it, its event loop, and stopping it.
#include "sync/TxnServer.h"

#include <algorithm>
#include <memory>

#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_PktRw.h"
#include "datamodel/DbPaths.h"
#include "platform/net/plat_net.h"
#include "platform/os/plat_clock.h"
#include "sync/Ping.h"
#include "sync/SyncHost.h"
#include "sync/SyncRequestHandler.h"

bool TxnServerStatus::Progress(const char* text, int32_t step, int32_t total) {
  if (text != nullptr) {
    m_lastProgress = text;
    if (*text != '\0') CurrentSyncHost().AddEvent(m_lastProgress);
  }
  m_step = step;
  m_total = total;
  return true;
}

uint32_t TxnServerThread::Run() {
  m_server.EventLoop();
  return 0;
}

TxnServer::TxnServer() = default;

TxnServer::~TxnServer() {
  if (!Stop()) m_thread.Stop(NX_INFINITE);
}

void TxnServer::Init(NX_Status& status, NX_Socket* socket) {
  m_ready = false;
  if (socket == nullptr) {
    status.SetDescription("TxnServer::Init() was given no socket.");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_socketHandle = socket->Handle();
  }
  m_peer = socket->Name();
  // The protocol makes the receive files' names unique to the connection.
  const NX_Path receivePath = PTH_AdminFolder().JoinChars("FilePktBuf.tmp");
  auto protocol = std::make_unique<NX_PktRwSpp>(socket, kBlockSize, kFileThreshold,
                                                receivePath.ToString(), false);
  protocol->SetSpoolGuard(CurrentSyncHost().SpoolGuard());
  protocol->DropIncoming(status);
  if (status.Failed()) {
    CloseConnection();
    return;
  }
  m_protocol = protocol.get();
  auto channel = std::make_unique<NX_TxnChannel>(protocol.release());
  channel->DropIncoming(status);
  SetChannel(channel.release());
  if (status.Failed()) {
    CloseConnection();
    return;
  }
  m_syncHandler = new SyncRequestHandler(this);
  AddHandler(m_syncHandler);
  AddHandler(new PingRequestHandler);
  m_ready = true;
}

bool TxnServer::Start() {
  if (!m_ready) return false;
  m_stopped.store(false);
  m_quietSince = m_windowStart = plat::MonotonicMillis();
  m_windowBytes = m_turnBytes = 0;
  m_requestStart = -1;
  m_requestDeclared = 0;
  m_serversTurn = false;
  if (m_thread.Start()) return true;
  m_stopped.store(true);
  return false;
}

void TxnServer::EventLoop() {
  while (!m_stopped.load()) {
    const int32_t result = WaitAndPoll(m_status, kLoopWaitMillis);
    if (m_syncHandler) m_syncHandler->OnPolled(Channel());
    // The conversation goes on while its answer goes out; it ends once the peer has it (and
    // the handler has let go of what it held for it, above).
    m_conversing.store(m_protocol && m_protocol->State() == SPS_SENDING_DATA);
    if (m_status.Failed()) {
      // Marked at once, so that the listener sees the connection gone from the first line on.
      m_stopped.store(true);
      const NX_String description = m_status.Description();
      // A client that goes away is how every connection ends: logged, not an event.
      if (!description.FindTextNoCase("Other side disconnected")) {
        CurrentSyncHost().AddEvent(description);
      }
      LogPrintf("HandleEvent() returns status = '%s'", description.c_str());
      break;
    }
    if (result == TXWR_CHAIN_COMPLETED) {
      LogPrintf("Sync completed normally - TXWR_CHAIN_COMPLETED.");
      break;
    }
    const NX_String why = WaitedTooLong(result);
    if (!why.IsEmpty()) {
      m_stopped.store(true);
      CurrentSyncHost().AddEvent(
          FormatString("*** Connection from %s closed: %s ***", PeerText().c_str(), why.c_str()));
      break;
    }
  }
  m_stopped.store(true);
  CloseConnection();
  const NX_String name = GetPdaName();
  if (!name.IsEmpty()) {
    CurrentSyncHost().AddEvent(FormatString("------ '%s' - sync end ------", name.c_str()));
  }
  m_finished.store(true);
}

int32_t TxnServer::RequestDeadlineSeconds(uint64_t declaredBytes) {
  const uint64_t seconds = kRequestBaseSeconds + declaredBytes / kRequestBytesPerSecond;
  return static_cast<int32_t>(std::min<uint64_t>(seconds, kRequestMaxSeconds));
}

NX_String TxnServer::WaitedTooLong(int32_t result) {
  if (!m_protocol) return NX_String();
  const int64_t now = plat::MonotonicMillis();
  const uint64_t bytes = m_protocol->BytesReceived();
  if (result != TXWR_NOT_HANDLED || m_protocol->State() == SPS_SENDING_DATA) {
    // The server's own turn: the peer's time starts again afterwards, and its next bytes begin
    // a new request.
    m_quietSince = m_windowStart = now;
    m_windowBytes = m_turnBytes = bytes;
    m_requestStart = -1;
    m_requestDeclared = 0;
    m_serversTurn = true;
    return NX_String();
  }
  if (m_serversTurn) {
    // The peer's acknowledgement that ended the server's turn is no part of its next request.
    m_serversTurn = false;
    m_windowBytes = m_turnBytes = bytes;
  }
  // When the bytes came, as the protocol took them (not when this round saw them).
  const int64_t lastCame = m_protocol->LastReceivedMillis();
  if (m_requestStart < 0 && bytes > m_turnBytes) m_requestStart = std::min(lastCame, now);
  if (m_requestStart >= 0) {
    if (m_protocol->State() == SPS_RECEIVING_DATA) {
      m_requestDeclared = std::max<uint64_t>(m_requestDeclared, m_protocol->ExpectedTotal());
    }
    const int32_t deadline = RequestDeadlineSeconds(m_requestDeclared);
    if (now - m_requestStart >= int64_t{deadline} * 1000) {
      return FormatString(
          "its request did not arrive whole within %d seconds of its first byte (%llu bytes "
          "declared)",
          static_cast<int>(deadline), static_cast<unsigned long long>(m_requestDeclared));
    }
  }
  const int64_t quietSince = std::max(m_quietSince, lastCame);
  if (now - quietSince >= int64_t{kIdleSeconds} * 1000) {
    return FormatString("nothing came from it for %d seconds while the server waited",
                        static_cast<int>(kIdleSeconds));
  }
  if (now - m_windowStart < int64_t{kTrickleWindowSeconds} * 1000) return NX_String();
  const uint64_t came = bytes - m_windowBytes;
  m_windowStart = now;
  m_windowBytes = bytes;
  if (came >= kTrickleFloorBytes) return NX_String();
  return FormatString("only %llu bytes came from it in %d seconds, fewer than %llu",
                      static_cast<unsigned long long>(came),
                      static_cast<int>(kTrickleWindowSeconds),
                      static_cast<unsigned long long>(kTrickleFloorBytes));
}

NX_String TxnServer::PeerText() const {
  const NX_String name = GetPdaName();
  const NX_String peer = m_peer.IsEmpty() ? NX_String("an unnamed peer") : m_peer;
  return name.IsEmpty() ? peer : peer + " ('" + name + "')";
}

void TxnServer::CloseConnection() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_socketHandle = -1;
  }
  m_protocol = nullptr;
  m_syncHandler = nullptr;
  // The handlers let go of what they hold first; then nobody need wait for the connection,
  // even while its socket is being closed.
  ClearHandlers();
  m_conversing.store(false);
  DeleteChannel();
}

void TxnServer::ShutdownSocket() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_socketHandle != -1) plat::SocketShutdown(m_socketHandle, 2);
}

bool TxnServer::Stop() {
  const bool wasRunning = !m_stopped.exchange(true);
  const NX_String name = GetPdaName();
  if (wasRunning) LogPrintf("User '%s' is still active, stopping", name.c_str());
  ShutdownSocket();
  if (!m_thread.Stop(kStopWaitMillis)) {
    LogPrintf("User %s could not be stopped", name.c_str());
    return false;
  }
  if (wasRunning) LogPrintf("User '%s' was stopped", name.c_str());
  return true;
}

bool TxnServer::IsFinished() const {
  if (m_finished.load()) return true;
  const int64_t age = int64_t{NX_Date::NowSeconds()} - m_created.Seconds();
  if (age > kUnnamedSeconds && GetPdaName().IsEmpty()) return true;
  return age > kMaxSeconds;
}

NX_String TxnServer::GetPdaName() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pdaName;
}

void TxnServer::SetPdaName(const NX_String& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_pdaName.IsEmpty()) m_pdaName = name;
}

int32_t TxnServer::HandleEvent(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket) {
  // A whole request: the conversation is under way while the handlers work on it.
  m_conversing.store(true);
  const int32_t result = NX_TxnWorker::HandleEvent(status, packet, ownsPacket);
  m_lastResult.store(result);
  return result;
}
