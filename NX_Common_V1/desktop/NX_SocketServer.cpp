#include "NX_Common_V1/NX_SocketServer.h"

#include <chrono>
#include <thread>

#include "NX_Common_V1/NX_Log.h"
#include "platform/net/plat_net.h"

namespace {

constexpr uint16_t kSocketsVersion = 0x0202;

// Errors after which the listening socket cannot be used again; any other failed accept is
// the trouble of one connection, or passes.
bool ListenerUnusable(int32_t error) {
  return error == plat::kWsaBadHandle || error == plat::kWsaNotSocket ||
         error == plat::kWsaInvalidArgument || error == plat::kWsaFault;
}

unsigned Hex(int32_t error) {
  return static_cast<unsigned>(error);
}

// Why a bind to the port failed, in plain words.
NX_String BindFailureReason(int32_t error, uint16_t port) {
  const unsigned number = port;
  switch (error) {
    case plat::kWsaAddressInUse:
      return FormatString("port %u is already in use", number);
    case plat::kWsaAccessDenied:
      return FormatString("this user may not listen on port %u", number);
    case plat::kWsaAddressNotAvailable:
      return NX_String("the address is not one of this computer's");
    default:
      return FormatString("error %ld", static_cast<long>(error));
  }
}

}  // namespace

NX_SocketServer::~NX_SocketServer() {
  Stop();
}

bool NX_SocketServer::Start(NX_Status& status, uint16_t port) {
  if (!IsStopped()) {
    status.SetDescriptionF("The socket server is already listening on port %u.",
                           static_cast<unsigned>(m_port));
    return false;
  }
  Stop();  // a thread that ended on its own is joined, and its listening socket closed
  m_port = port;
  plat::SocketStartup(kSocketsVersion);
  int32_t error = plat::SocketCreate(&m_listener);
  if (error != 0) {
    status.SetDescriptionF("Could not open the socket.  Err = 0x%x", Hex(error));
    status.SetCode(error);
    return false;
  }
  error = plat::SocketBindAny(m_listener, port);
  if (error != 0) {
    status.SetDescriptionF(
        "Unable to bind local addr to the socket. Err = 0x%x This error can occur if you are "
        "using Internet Security software and TCP access is blocked.  Please configure the "
        "software to enable this application to have complete access.  Binding 0.0.0.0:%u "
        "failed: %s.",
        Hex(error), static_cast<unsigned>(port), BindFailureReason(error, port).c_str());
  } else if ((error = plat::SocketSetNonBlocking(m_listener, true)) != 0) {
    status.SetDescriptionF("Unable to set non blocking socket mode.  Err = %ld",
                           static_cast<long>(error));
  } else if ((error = plat::SocketListen(m_listener, -1)) != 0) {
    status.SetDescriptionF("Unable to listen to the socket.  Err = 0x%x", Hex(error));
  } else {
    plat::SocketLocalPort(m_listener, &m_port);
    if (StartThread()) return true;
    status.SetDescription("Unable to start the accept thread of the socket server.");
  }
  if (error != 0) status.SetCode(error);
  CloseListener();
  return false;
}

void NX_SocketServer::Stop() {
  // Ask first; when the thread still runs, wake its wait by shutting the listening socket down,
  // then wait for it to end.
  if (!NX_ThreadRunnable::Stop(0)) {
    plat::SocketShutdown(m_listener, 2);
    NX_ThreadRunnable::Stop(NX_INFINITE);
  }
  CloseListener();
}

void NX_SocketServer::CloseListener() {
  plat::SocketClose(m_listener);
  m_listener = -1;
}

void NX_SocketServer::OnAccept(int32_t socket, const NX_String& peerAddress, uint16_t peerPort) {
  plat::SocketClose(socket);
}

uint32_t NX_SocketServer::Run() {
  bool troubleLogged = false;
  while (GetState() != NX_THREAD_STOP_REQUESTED) {
    int32_t ready = 0;
    int32_t error = plat::SocketWait(m_listener, plat::kWaitReadable, kAcceptWaitMillis, &ready);
    if (GetState() == NX_THREAD_STOP_REQUESTED) break;
    if (error == 0 && ready == 0) continue;
    int32_t socket = -1;
    uint32_t address = 0;
    uint16_t peerPort = 0;
    if (error == 0) error = plat::SocketAccept(m_listener, &socket, &address, &peerPort);
    if (error == 0) {
      troubleLogged = false;
      OnAccept(socket, NX_String(plat::DottedAddressText(address).c_str()), peerPort);
      continue;
    }
    if (error == plat::kWsaWouldBlock || error == plat::kWsaInterrupted) continue;
    if (ListenerUnusable(error)) {
      LogPrintf(
          "*** The socket server on port %u stops listening: accept failed with error "
          "%ld ***",
          static_cast<unsigned>(m_port), static_cast<long>(error));
      break;
    }
    if (!troubleLogged) {
      LogPrintf(
          "*** The socket server on port %u could not accept a connection (error %ld); it "
          "goes on listening ***",
          static_cast<unsigned>(m_port), static_cast<long>(error));
      troubleLogged = true;
    }
    // A lack of descriptors or memory takes a while to pass; the waiting connection keeps the
    // socket readable, so give it that while before the next try.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}
