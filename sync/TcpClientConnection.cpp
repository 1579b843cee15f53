// The client socket's connect: address, non-blocking connect with a time limit, outcome.
#include "sync/TcpClientConnection.h"

#include "platform/net/plat_net.h"
#include "platform/os/plat_clock.h"

namespace {

constexpr uint16_t kSocketsVersion = 0x0101;

}  // namespace

TcpClientConnection::~TcpClientConnection() {
  // Shuts the connection down (once) and closes it.
  CloseHandle();
  // Only a start that succeeded is undone, and only after the socket is closed.
  if (m_started) plat::SocketCleanup();
}

void TcpClientConnection::Shutdown() {
  if (m_socket != -1) plat::SocketShutdown(m_socket, 2);
}

// An address already found stays held, so a retry with the same host text needs no new look-up.
void TcpClientConnection::Fail(NX_Status& status, const NX_String& text, int32_t error) {
  status.SetDescription(text);
  status.SetCode(error);
  CloseHandle();
}

void TcpClientConnection::Connect(NX_Status& status, const NX_String& host, uint16_t port) {
  CloseHandle();
  // Started once per object; a start that failed is tried again by the next call.
  if (!m_started) {
    const int32_t error = plat::SocketStartup(kSocketsVersion);
    if (error != 0) {
      Fail(status, FormatString("Could not start Windows DLL.  Err = %d", error), error);
      return;
    }
    m_started = true;
  }
  // Non-blocking from the start, so the connect can be waited for with a limit.
  int32_t error = plat::SocketCreate(&m_socket, true);
  if (error != 0) {
    Fail(status, FormatString("Could not open the socket.  Err = %d", error), error);
    return;
  }
  m_port = port;
  // m_host is emptied before the look-up, so after a failed one even the same text is looked up
  // again. The look-up does not count against the connect's time limit, which begins in
  // FinishConnect.
  if (m_host.IsEmpty() || host != m_requestedHost) {
    m_requestedHost = host;
    m_host.Empty();
    if (!plat::ParseDottedAddress(host.c_str(), &m_address)) {
      error = plat::ResolveHostName(host.c_str(), &m_address);
      if (error != 0) {
        m_requestedHost.Empty();
        Fail(status,
             FormatString("Unable to GetHostByName(%s). Err = %ld", host.c_str(),
                          static_cast<long>(error)),
             error);
        return;
      }
    }
    m_host = plat::DottedAddressText(m_address).c_str();
  }
  error = plat::SocketConnect(m_socket, m_address, m_port);
  // For a non-blocking socket this code means the connect is under way, not that it failed.
  if (error == plat::kWsaWouldBlock) error = FinishConnect();
  if (error != 0) {
    Fail(status,
         FormatString("Unable to connect to the socket. Err = %d. Is the Server running?", error),
         error);
  }
}

int32_t TcpClientConnection::FinishConnect() {
  // Fixed once, so interrupted waits do not stretch the limit: with 20000 ms and an interruption
  // after 5000, the next wait gets at most 15000. A limit of zero or less times out without
  // waiting.
  const int64_t deadline = plat::RealMonotonicMillis() + m_connectTimeoutMillis;
  for (;;) {
    const int64_t left = deadline - plat::RealMonotonicMillis();
    if (left <= 0) return plat::kWsaTimedOut;
    int32_t ready = 0;
    bool broken = false;
    // A wait that ends with nothing ready goes round again, and the check of the time left
    // decides.
    const int32_t error = plat::SocketWait(m_socket, plat::kWaitWritable,
                                           static_cast<int32_t>(left), &ready, &broken);
    if (error == plat::kWsaInterrupted) continue;
    if (error != 0) return error;
    // Writable and whole: connected. Only a failed connect has an outcome to ask for.
    if (ready != 0) return broken ? plat::SocketConnectResult(m_socket) : 0;
  }
}
