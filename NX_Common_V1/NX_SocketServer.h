// NX_SocketServer: the listener of the sync server (desktop build only). It listens on a TCP
// port on every local address and hands each accepted connection to OnAccept, on an accept
// thread of its own.
//
// Ownership: OnAccept owns the socket handle it is given (the base closes it). The listening
// socket belongs to the server object: Stop closes it, once, after the accept thread has been
// joined.
//
// Threads: Start, Stop and the destructor are called by the owner's thread; OnAccept runs on the
// accept thread. The accept thread waits for a connection at most half a second at a time, so
// it sees a stop request within that time; Stop also wakes it at once. A failed accept that may
// pass (no connection waiting, an interrupted call, a peer that gave up, a lack of descriptors
// or memory) does not end listening; only a listening socket that can no longer be used does.
#pragma once

#if defined(NX_BUILD_PDA)
#error "NX_SocketServer.h belongs to the desktop build"
#endif

#include <cstdint>

#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_Thread.h"

class NX_SocketServer : public NX_ThreadRunnable {
  NX_DECLARE_CLASS(NX_SocketServer, NX_ThreadRunnable)

 public:
  // The longest wait of the accept thread for a connection.
  static constexpr int32_t kAcceptWaitMillis = 500;

  NX_SocketServer() = default;
  // Stops the accept thread and closes the listening socket.
  ~NX_SocketServer() override;

  // Listens on the port (0: a free port the system chooses; Port tells it) and starts the accept
  // thread. Refused while the server runs.
  bool Start(NX_Status& status, uint16_t port);
  // Asks the accept thread to end, waits until it has, and closes the listening socket.
  void Stop();
  // True when no accept thread runs.
  bool IsStopped() const { return GetState() == NX_THREAD_ENDED; }
  uint16_t Port() const { return m_port; }

 protected:
  // Called on the accept thread for every accepted connection: the new socket's handle (owned
  // by the hook from now on), the peer's address as dotted text and the peer's port in network
  // byte order. The base closes the socket.
  virtual void OnAccept(int32_t socket, const NX_String& peerAddress, uint16_t peerPort);

 private:
  uint32_t Run() override;
  void CloseListener();

  int32_t m_listener = -1;
  uint16_t m_port = 0;
};
