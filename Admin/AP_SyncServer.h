// The administration program's sync server: the listener that accepts device connections and
// hands each to a TxnServer of its own (sync/TxnServer.h), the list of those connections with
// its purge rules, starting and stopping from the registry settings, and the event history the
// user watches. The sync engine reaches it through SyncHost (sync/SyncHost.h): the server sets
// itself as the engine's default host when it starts.
//
// Who may connect: only peers in the allowed ranges (AP_PeerAllowList.h); any other is closed at
// once, with an event and a log line naming its address.
//
// Under load (AP_ServerLimits.h): a connection accepted while Server_MaxConnections are open is
// closed at once, with an event line; the large packets of all connections take their room in
// one spool guard (a budget of bytes and a floor of free space on the work folder's disk), which
// refuses a packet that would pass either. A connection that keeps the server waiting is closed
// by its own loop (TxnServer.h).
//
// Connections leave the list when a purge finds them finished (their loop ended, no user named
// 300 s after they were made, or any connection after 4 hours) and when the server stops. A
// connection leaving the list is stopped (TxnServer::Stop) without the server lock held; one
// whose thread is still busy in a handler waits in a list of retiring connections until its
// thread has ended, and counts as active meanwhile. Nothing is freed under a running thread;
// the process joins the retiring connections before it exits (ServerJoinRetiring).
//
// Threads: start and stop run on the program's user-interface thread (the host program's main
// thread); accepted connections arrive on the listener's accept thread; every connection thread
// adds events and asks for the active connections. The server lock is recursive and guards the
// listener, its connection list and the retiring list; it is never held while a thread is
// waited for. The event history has a lock of its own and lives as long as the process.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Admin/AP_PeerAllowList.h"
#include "Admin/AP_ServerLimits.h"
#include "NX_Common_V1/NX_SocketServer.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "datamodel/DbPaths.h"
#include "sync/TxnServer.h"

// The registry key of the desktop programs' settings.
inline constexpr const char* AP_kProductKey = PTH_kProductKey;

// The caption of the question ServerStop asks while devices are attached (Yes keeps the server
// running).
inline constexpr const char* AP_kServerStopCaption = "Tovalo Server Msg";

// Starts the server on the port of the registry value Server_HostPort. A server that runs is
// left running; one whose accept thread has ended is taken down first.
bool ServerStart(NX_Status& status);
// Stops the server: finished connections are purged; with ask, while connections remain, the
// user is asked (an unnamed connection first gets 5 s to name itself) and Yes leaves the server
// running untouched (false); then the listener stops accepting and every connection is stopped.
// True when the server is stopped (also when it was not running).
bool ServerStop(NX_Status& status, bool ask);
// The listener exists and its accept thread runs.
bool ServerIsRunning();
// The connections in the list, and the retiring ones whose threads still run.
int32_t ServerActiveConnections();
// Those of them whose threads still run.
int32_t ServerRunningConnections();
// Those of them whose conversation is under way (TxnServer::IsConversing): what the sync
// engine counts to tell a device that the server is busy.
int32_t ServerConversations();
void ServerLock();
void ServerUnlock();
// Joins every retiring connection, waiting as long as their threads take.
void ServerJoinRetiring();

// The event history: at most 201 lines of "%I:%M", two blanks and the text; a line equal to
// the last one is not added again. The text is also written to the log (as data).
void ServerAddEvent(const NX_String& text);
int32_t ServerEventCount();
// A copy of the line; empty for an index out of range.
NX_String ServerEventAt(int32_t index);
void ServerClearEvents();
// Every line of the history, joined with "\r\n", as one snapshot.
NX_String ServerEventsText();

class AP_SyncListener : public NX_SocketServer {
  NX_DECLARE_CLASS(AP_SyncListener, NX_SocketServer)

 public:
  using Connection = std::shared_ptr<TxnServer>;

  AP_SyncListener(const AP_PeerAllowList& allowed, const AP_ServerLimits& limits)
      : m_allowed(allowed), m_limits(limits) {}
  ~AP_SyncListener() override;

  // Takes every connection whose loop must end or has ended, or that IsFinished, out of the
  // list (last first) into the retiring list, and answers them for the caller to stop without
  // the server lock. Called with the server lock held.
  std::vector<Connection> PurgeFinished();
  // The connections in the list (server lock held).
  const std::vector<Connection>& Connections() const { return m_connections; }

 protected:
  void OnAccept(int32_t socket, const NX_String& peerAddress, uint16_t peerPort) override;

 private:
  friend bool ServerStop(NX_Status& status, bool ask);

  AP_PeerAllowList m_allowed;
  AP_ServerLimits m_limits;
  std::vector<Connection> m_connections;  // guarded by the server lock
};
