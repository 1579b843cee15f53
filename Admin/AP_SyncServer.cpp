// The sync server: its lock and listener, start and stop, and the accepted connections.
#include "Admin/AP_SyncServer.h"

#include <utility>

#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Registry.h"
#include "datamodel/DbPaths.h"
#include "platform/net/plat_net.h"
#include "platform/os/plat_clock.h"
#include "platform/os/plat_folders.h"
#include "sync/SyncHost.h"
#include "sync/ReceivedFiles.h"

namespace {

using Connection = AP_SyncListener::Connection;

constexpr int64_t kNameWaitMillis = 5000;
constexpr const char* kStopQuestion =
    "TovaloServer has the following remote users\nattached at present:\n\n%s\n\nIt is "
    "recomended that you wait till these\nusers have finished the synchronization\nprocess... "
    "else data corruption may result.\n\nYes - to allow users to complete sync.\nNo  - to shut "
    "down anyway.";

// The server lock and what it guards; they live as long as the process, so connections that
// outlive a stop are still joined.
struct ServerState {
  NX_Lock lock;
  AP_SyncListener* listener = nullptr;
  std::vector<Connection> retiring;
  // The room of the running server's spooled packets; a connection keeps the guard it started
  // with.
  std::shared_ptr<NX_SpoolGuard> spoolGuard;
};

ServerState& State() {
  static ServerState state;
  return state;
}

// The engine's host in this program. A device is served while its conversation is the only
// one under way: neither a connection still sending its request, nor one that has had its
// answer (and may wait in the list for the next accept to purge it), makes it wait.
class ServerHost : public SyncHost {
 public:
  void AddEvent(const NX_String& text) override { ServerAddEvent(text); }
  int32_t ActiveConnections() override { return ServerConversations(); }
  std::shared_ptr<NX_SpoolGuard> SpoolGuard() override {
    NX_AutoLock lock(State().lock);
    return State().spoolGuard;
  }
};

// Frees the retiring connections whose threads have ended (outside the lock: each is joined).
void ReapRetiring() {
  std::vector<Connection> ended;
  {
    NX_AutoLock lock(State().lock);
    std::vector<Connection>& retiring = State().retiring;
    for (auto it = retiring.begin(); it != retiring.end();) {
      if ((*it)->HasEnded()) {
        ended.push_back(std::move(*it));
        it = retiring.erase(it);
      } else {
        ++it;
      }
    }
  }
}

// Stops connections taken out of the list (they wait in the retiring list meanwhile), without
// the server lock, then frees those that ended.
void StopConnections(const std::vector<Connection>& connections) {
  for (const Connection& connection : connections) connection->Stop();
  ReapRetiring();
}

AP_SyncListener* CurrentListener() {
  NX_AutoLock lock(State().lock);
  return State().listener;
}

// The device names for the stop question, one a line; an unnamed connection is given a while
// to name itself first.
NX_String ConnectedUsers(const std::vector<Connection>& connections) {
  for (const Connection& connection : connections) {
    if (connection->GetPdaName().IsEmpty()) {
      plat::SleepMillis(kNameWaitMillis);
      break;
    }
  }
  NX_String users;
  for (const Connection& connection : connections) {
    const NX_String name = connection->GetPdaName();
    if (!users.IsEmpty()) users += "\r\n";
    users += name.IsEmpty() ? NX_String("Unknown user.") : name;
  }
  return users;
}

}  // namespace

void ServerLock() {
  State().lock.Enter();
}

void ServerUnlock() {
  State().lock.Leave();
}

bool ServerIsRunning() {
  NX_AutoLock lock(State().lock);
  return State().listener != nullptr && !State().listener->IsStopped();
}

int32_t ServerActiveConnections() {
  NX_AutoLock lock(State().lock);
  // A retiring connection counts while its thread runs, not until it is next reaped.
  int32_t count = 0;
  for (const Connection& connection : State().retiring) {
    if (!connection->HasEnded()) ++count;
  }
  if (State().listener) count += static_cast<int32_t>(State().listener->Connections().size());
  return count;
}

namespace {

// The connections in the list and the retiring ones for which the test holds.
template <class Test>
int32_t CountConnections(Test test) {
  NX_AutoLock lock(State().lock);
  int32_t count = 0;
  for (const Connection& connection : State().retiring) count += test(*connection) ? 1 : 0;
  if (State().listener) {
    for (const Connection& connection : State().listener->Connections()) {
      count += test(*connection) ? 1 : 0;
    }
  }
  return count;
}

}  // namespace

int32_t ServerRunningConnections() {
  return CountConnections([](const TxnServer& connection) { return !connection.HasEnded(); });
}

int32_t ServerConversations() {
  return CountConnections([](const TxnServer& connection) { return connection.IsConversing(); });
}

bool ServerStart(NX_Status& status) {
  static ServerHost host;
  SetDefaultSyncHost(&host);
  // Before this process's first connection: what a stopped one left is nobody's.
  static const bool tidied = (ReceivedFiles::RemoveLeftovers(PTH_AdminFolder()), true);
  (void)tidied;
  if (AP_SyncListener* listener = CurrentListener()) {
    if (!listener->IsStopped()) return true;
    // The accept thread ended on its own: take that listener down before a new one starts.
    if (!ServerStop(status, false)) return false;
  }
  const NX_Registry registry(AP_kProductKey);
  const NX_String portText = registry.GetString(status, "Server_HostPort", "");
  if (status.Failed()) return false;
  if (portText.IsEmpty()) {
    status.SetDescription(
        "ServerStart() failed because registry entry 'Server_HostPort' contained no value.");
    return false;
  }
  const int32_t port = StringToLong(portText);
  if (port <= 0 || port > 65535) {
    status.SetDescriptionF(
        "ServerStart() failed because registry entry 'Server_HostPort' contained invalid value "
        "'%s'.",
        portText.c_str());
    return false;
  }
  AP_PeerAllowList allowed;
  if (!allowed.Load(status)) return false;
  AP_ServerLimits limits;
  if (!limits.Load(status)) return false;
  auto* listener = new AP_SyncListener(allowed, limits);
  {
    NX_AutoLock lock(State().lock);
    State().spoolGuard = std::make_shared<NX_SpoolGuard>(
        limits.spoolBudgetBytes, limits.freeSpaceFloorBytes, plat::WorkFolder());
    State().listener = listener;
    if (listener->Start(status, static_cast<uint16_t>(port))) return true;
    State().listener = nullptr;
  }
  delete listener;
  return false;
}

bool ServerStop(NX_Status& status, bool ask) {
  AP_SyncListener* listener = CurrentListener();
  if (listener == nullptr) return true;
  std::vector<Connection> connections;
  {
    NX_AutoLock lock(State().lock);
    connections = listener->PurgeFinished();
  }
  StopConnections(connections);
  if (ask) {
    {
      NX_AutoLock lock(State().lock);
      connections = listener->Connections();
    }
    if (!connections.empty()) {
      const NX_String users = ConnectedUsers(connections);
      const NX_String question = FormatString(kStopQuestion, users.c_str());
      // Only an explicit No stops a server with devices attached.
      if (MsgBoxNoOwner(question.c_str(), AP_kServerStopCaption, NX_MB_YESNO) != NX_IDNO)
        return false;
      ServerAddEvent("*** Forced Server shutdown while active users.***");
      ServerAddEvent("*** Possible data corruption.***");
      LogPrintf(
          "*** User forced (after warning msg) a shutdown of Server with the following users "
          "attached***\r\n%s",
          users.c_str());
    }
  }
  // No connection arrives once the accept thread has ended; then the list is taken as a whole.
  listener->Stop();
  {
    NX_AutoLock lock(State().lock);
    connections = std::move(listener->m_connections);
    listener->m_connections.clear();
    std::vector<Connection>& retiring = State().retiring;
    retiring.insert(retiring.end(), connections.begin(), connections.end());
    State().listener = nullptr;
  }
  StopConnections(connections);
  delete listener;
  ServerAddEvent("Server stopped.");
  return true;
}

void ServerJoinRetiring() {
  std::vector<Connection> retiring;
  {
    NX_AutoLock lock(State().lock);
    retiring.swap(State().retiring);
  }
  // Each connection's destructor waits for its thread.
  retiring.clear();
}

AP_SyncListener::~AP_SyncListener() {
  Stop();
}

std::vector<Connection> AP_SyncListener::PurgeFinished() {
  std::vector<Connection> purged;
  for (size_t index = m_connections.size(); index-- > 0;) {
    const Connection& connection = m_connections[index];
    const bool finished = connection->IsFinished();
    if (!finished && !connection->IsStopped()) continue;
    if (finished) {
      LogPrintf("TxnServer at index %d is stale (created %s) so I will remove it",
                static_cast<int>(index), connection->Created().ToString().c_str());
    } else {
      LogPrintf("TxnServer at index %d is inactive so I will remove it", static_cast<int>(index));
    }
    purged.push_back(connection);
    State().retiring.push_back(connection);
    m_connections.erase(m_connections.begin() + static_cast<std::ptrdiff_t>(index));
  }
  return purged;
}

void AP_SyncListener::OnAccept(int32_t socket, const NX_String& peerAddress, uint16_t peerPort) {
  ServerAddEvent("------ Connection Requested ------");
  LogPrintf("Connection requested.");
  if (!m_allowed.Allows(peerAddress)) {
    // The event goes in before the peer sees its connection closed.
    ServerAddEvent(
        FormatString("*** Connection from %s refused: the address is not allowed by "
                     "Server_AllowedPeers ***",
                     peerAddress.c_str()));
    plat::SocketClose(socket);
    return;
  }
  auto* stream = new NX_Socket(socket);
  stream->SetName(peerAddress);
  // The connections purged are stopped before the new one starts, so that none of them still
  // counts when the new device asks whether it is the only one.
  std::vector<Connection> purged;
  {
    NX_AutoLock lock(State().lock);
    if (State().listener == this) purged = PurgeFinished();
  }
  StopConnections(purged);
  {
    NX_AutoLock lock(State().lock);
    if (State().listener != this) {
      delete stream;
      return;
    }
    // A retiring connection holds its thread and socket until it has ended.
    const int32_t open = ServerActiveConnections();
    if (open >= m_limits.maxConnections) {
      // The event goes in before the peer sees its connection closed.
      ServerAddEvent(FormatString(
          "*** Connection from %s refused: %d connections are open, the most "
          "Server_MaxConnections allows ***",
          peerAddress.c_str(), static_cast<int>(open)));
      delete stream;
      return;
    }
    auto connection = std::make_shared<TxnServer>();
    NX_Status status;
    connection->Init(status, stream);
    if (status.Failed()) {
      // The connection is closed with the object.
      LogPrintf("*** TxnServer::Init() failed: %s ***", status.Description().c_str());
    } else if (!connection->Start()) {
      LogPrintf("*** TxnServer::Start() failed for the connection from %s ***",
                peerAddress.c_str());
    } else {
      m_connections.push_back(std::move(connection));
      LogPrintf("TxnServer Allocated to index %d", static_cast<int>(m_connections.size()) - 1);
    }
  }
}
