// TcpClientConnection: the client end of a sync connection, with which a device, the conduit
// and the ping utility reach the sync server. It is an NX_Socket (reads, writes and waits are
// the base's) with a connect of its own: a dotted IPv4 host is taken as it is and any other text
// is looked up, the connect waits for the server up to a time limit, and the socket is
// non-blocking from its creation. A failed connect leaves no open socket behind.
//
// Failures go to the caller's status with these texts and the Winsock error number as code:
//   "Could not start Windows DLL.  Err = %d"
//   "Could not open the socket.  Err = %d"
//   "Unable to GetHostByName(%s). Err = %ld"
//   "Unable to connect to the socket. Err = %d. Is the Server running?"
//     (10061 when nothing listens on the port, 10060 when the host does not answer in time)
//
// One thread at a time.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Socket.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

class TcpClientConnection : public NX_Socket {
 public:
  // How long a connect waits for the server unless told otherwise.
  static constexpr int32_t kDefaultConnectTimeoutMillis = 20000;

  // Unconnected: no socket, no host.
  TcpClientConnection() = default;
  ~TcpClientConnection() override;

  // Connects to the host and port, closing a socket of an earlier connect first. The host's
  // address is looked up again only when the host text differs from the last one given; the
  // port is always the one given. After a failed look-up Host() is empty.
  void Connect(NX_Status& status, const NX_String& host, uint16_t port);
  // Shuts the connection down in both directions (the socket stays open until destroyed).
  void Shutdown();

  void SetConnectTimeoutMillis(int32_t millis) { m_connectTimeoutMillis = millis; }

 private:
  // Fails the status with the text and the error, and closes the socket.
  void Fail(NX_Status& status, const NX_String& text, int32_t error);
  // Waits until a connect under way has an outcome; answers its error (0: connected).
  int32_t FinishConnect();

  NX_String m_requestedHost;  // the host text the held address was found for
  uint32_t m_address = 0;     // network byte order
  bool m_started = false;     // the sockets library was started
  int32_t m_connectTimeoutMillis = kDefaultConnectTimeoutMillis;
};
