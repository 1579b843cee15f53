/*
 * Plays the connection manager in memory. Each request is an event handle with a queue of
 * statuses, filled when the request is established, from the installed script or from built-in
 * answers. The event is set when a status waits; each status read takes one entry and sets the
 * event again while more are left, and release drops the request and closes the handle. The
 * requests and the script pointer are shared by the whole process, and each function and script
 * method here holds one mutex while it uses them.
 */
#include "platform/ce/plat_connmgr.h"

#include <deque>
#include <map>
#include <mutex>

namespace plat {
namespace {

constexpr uint32_t kNetwork = 1;

struct Request {
  std::deque<uint32_t> pending;  // statuses not read yet
  // Reported while nothing has been queued, as for a check that never answers.
  uint32_t current = kConnStatusWaitingConnection;
};

// Its initial statuses equal the answers given without a script, so a test sets only what should
// differ.
struct Script {
  std::vector<uint32_t> statuses{kConnStatusConnected};
  std::optional<uint32_t> checkStatus{kConnStatusConnectionDisabled};
  std::map<std::string, int32_t> failures;
  std::vector<std::string> calls;
  std::vector<ConnMgrConnectionInfo> requests;
};

// Not recursive: code holding it must not call another function here that locks it.
std::mutex g_mutex;
std::map<Handle, Request> g_requests;
Script* g_script = nullptr;

// Notes the call and answers its scripted failure (0 when it succeeds); g_mutex held.
int32_t Take(const char* call) {
  if (!g_script) return kConnOk;
  // Noted before the failure is looked up, so failed calls are listed too.
  g_script->calls.emplace_back(call);
  const auto failure = g_script->failures.find(call);
  return failure == g_script->failures.end() ? kConnOk : failure->second;
}

}  // namespace

int32_t ConnMgrMapURL(const std::u16string& url, uint32_t* network, uint32_t* index) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // A scripted failure comes before the argument checks and hides their answer.
  if (const int32_t failure = Take("ConnMgrMapURL")) return failure;
  if (url.empty() || !network) return kConnInvalidArg;
  *network = kNetwork;
  (void)index;  // one network: nothing to enumerate
  return kConnOk;
}

int32_t ConnMgrEstablishConnection(const ConnMgrConnectionInfo& info, Handle* connection) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (const int32_t failure = Take("ConnMgrEstablishConnection")) return failure;
  // The size is filled in by the struct's own initializer; a caller that overwrites it with
  // another value is refused.
  if (!connection || info.size != sizeof(ConnMgrConnectionInfo)) return kConnInvalidArg;
  const Handle event = CreateEvent(false, false);
  if (event == kInvalidHandle) return kConnFail;
  Request request;
  if (info.disabled) {
    const std::optional<uint32_t> check =
        g_script ? g_script->checkStatus : std::optional<uint32_t>(kConnStatusConnectionDisabled);
    if (check) request.pending.push_back(*check);
  } else {
    const std::vector<uint32_t> statuses =
        g_script ? g_script->statuses : std::vector<uint32_t>{kConnStatusConnected};
    // A copy, so each request starts again at the first scripted status.
    request.pending.assign(statuses.begin(), statuses.end());
  }
  // Reached only after the checks and the event creation, so refused requests are not listed.
  if (g_script) g_script->requests.push_back(info);
  // With statuses 0x40 and 0x10 the event is set here; the first read returns 0x40 and sets it
  // again, the second returns 0x10 and does not.
  if (!request.pending.empty()) SetEvent(event);
  g_requests[event] = request;
  *connection = event;
  return kConnOk;
}

int32_t ConnMgrConnectionStatus(Handle connection, uint32_t* status) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (const int32_t failure = Take("ConnMgrConnectionStatus")) return failure;
  const auto found = g_requests.find(connection);
  if (found == g_requests.end() || !status) return kConnInvalidArg;
  Request& request = found->second;
  // Once the queue is empty, further reads repeat the last status.
  if (!request.pending.empty()) {
    request.current = request.pending.front();
    request.pending.pop_front();
  }
  // The next change is signalled once this one has been read.
  if (!request.pending.empty()) SetEvent(connection);
  *status = request.current;
  return kConnOk;
}

int32_t ConnMgrReleaseConnection(Handle connection, int32_t) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Kept instead of returned at once, because the request must be ended even when a failure is
  // scripted.
  const int32_t failure = Take("ConnMgrReleaseConnection");
  const auto found = g_requests.find(connection);
  if (found == g_requests.end()) return failure ? failure : kConnInvalidArg;
  // A failed release still ends the request here: nothing could use it again.
  g_requests.erase(found);
  CloseHandle(connection);
  return failure;
}

ConnMgrScript::ConnMgrScript() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_script = new Script;
}

ConnMgrScript::~ConnMgrScript() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Only the script goes; requests still open stay in g_requests.
  delete g_script;
  g_script = nullptr;
}

void ConnMgrScript::SetStatuses(std::vector<uint32_t> statuses) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_script->statuses = std::move(statuses);
}

void ConnMgrScript::SetCheckStatus(std::optional<uint32_t> status) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_script->checkStatus = status;
}

void ConnMgrScript::FailCall(const std::string& call, int32_t hresult) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // A later failure for the same call replaces the earlier one.
  g_script->failures[call] = hresult;
}

std::vector<std::string> ConnMgrScript::Calls() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_script->calls;
}

std::vector<ConnMgrConnectionInfo> ConnMgrScript::Requests() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_script->requests;
}

int32_t ConnMgrScript::OpenRequests() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Counts all open requests of the process, including those made before this script was
  // installed.
  return static_cast<int32_t>(g_requests.size());
}

}  // namespace plat
