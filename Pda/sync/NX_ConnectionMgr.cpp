/*
 * Asks the device's connection manager about a destination, either as a short check on the calling
 * thread or as a request that a worker thread holds open. Dialup starts RunThread, which maps the
 * destination to a network, places the request and then waits on two handles: the request, whose
 * signals become callback reports, and the stop event, which Hangup sets. The thread releases its
 * own request when it leaves the wait loop. Hangup joins the thread, which is why the destructor
 * runs it before closing the event.
 */
#include "Pda/sync/NX_ConnectionMgr.h"

#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_WString.h"
#include "platform/ce/plat_connmgr.h"
#include "platform/os/plat_error.h"

NX_ConnectionMgr::NX_ConnectionMgr(const char* destination, void* owner,
                                   NX_ConnectionCallback callback, uint32_t connectionFlags,
                                   uint32_t mapIndex)
    : m_destination(destination),
      m_owner(owner),
      m_callback(callback),
      m_connectionFlags(connectionFlags),
      m_mapIndex(mapIndex),
      m_stopEvent(plat::CreateEvent(false, false)) {}

NX_ConnectionMgr::~NX_ConnectionMgr() {
  Hangup();
  if (m_stopEvent != plat::kInvalidHandle) plat::CloseHandle(m_stopEvent);
}

bool NX_ConnectionMgr::IsConnected(NX_Status& status) {
  const char* destination = m_destination.c_str();
  uint32_t network = 0;
  uint32_t index = m_mapIndex;
  int32_t result = plat::ConnMgrMapURL(NX_WString(m_destination).c_str(), &network, &index);
  if (result < 0) {
    status.SetDescriptionF("IsConnected(%s) failed with HRESULT(%d) in ConnMgrMapURL()",
                           destination, static_cast<int>(result));
    return false;
  }
  plat::ConnMgrConnectionInfo info;
  // These bits tell the connection manager which optional fields of the structure to honour;
  // without the latency bit, maxLatencyMillis would be ignored.
  info.params = plat::kConnParamDestNet | plat::kConnParamMaxConnLatency;
  info.flags = m_connectionFlags;
  info.priority = plat::kConnPriorityUserInteractive;
  info.exclusive = false;
  info.disabled = true;  // only checks, never dials
  info.destinationNetwork = network;
  info.maxLatencyMillis = kMaxLatencyMillis;
  plat::Handle request = plat::kInvalidHandle;
  result = plat::ConnMgrEstablishConnection(info, &request);
  if (result < 0) {
    status.SetDescriptionF(
        "IsConnected(%s) failed with HRESULT(%d) in ConnMgrEstablishConnection()", destination,
        static_cast<int>(result));
    return false;
  }
  bool connected = false;
  // A timeout leaves the status untouched, so false with a good status means only that no
  // connection was confirmed in time.
  if (plat::WaitForObject(request, kCheckMillis) == plat::kWaitObject0) {
    uint32_t code = 0;
    result = plat::ConnMgrConnectionStatus(request, &code);
    if (result < 0) {
      status.SetDescriptionF(
          "IsConnected(%s) failed with HRESULT(%d) in ConnMgrConnectionStatus()", destination,
          static_cast<int>(result));
    } else {
      // ConnectionDisabled counts as a yes here because the request itself was placed with
      // disabled set. RunThread, which really dials, accepts only Connected.
      connected = code == plat::kConnStatusConnected || code == plat::kConnStatusConnectionDisabled;
    }
  }
  // Reached after a timeout and a failed status call as well, so an established request is not
  // leaked.
  plat::ConnMgrReleaseConnection(request, 0);
  return connected;
}

bool NX_ConnectionMgr::Dialup(NX_Status& status) {
  if (ThreadRunning()) {
    ReportStatus(plat::kConnStatusConnected, true);
    return true;
  }
  // A thread that ended on its own is joined before the next starts.
  m_thread.Join(plat::kInfinite);
  int32_t error = 0;
  if (!m_thread.Start([this] { return RunThread(); }, false, &error)) {
    status.SetDescriptionF("Dialup(%s) failed to CreateThread()", m_destination.c_str());
    return false;
  }
  // True means only that the thread has started; whether the connection comes up is told later
  // through the callback.
  return true;
}

// Must not be called from a callback on the connection thread, since the join would then wait for
// the very thread it runs on.
void NX_ConnectionMgr::Hangup() {
  if (!ThreadRunning()) {
    m_thread.Join(plat::kInfinite);
    return;
  }
  ReportStatus(kOwnReport, false, "Hanging up");
  LogPrintf("Hangup().");
  plat::SetEvent(m_stopEvent);
  m_thread.Join(plat::kInfinite);
  // Reported after the join, so no status from the old thread can follow "Hungup".
  ReportStatus(kOwnReport, false, "Hungup");
}

void NX_ConnectionMgr::ReportStatus(uint32_t code, bool connected, const char* text) {
  NX_String named;
  if (text) {
    named = text;
  } else if (code == plat::kConnStatusConnected) {
    // Connected is matched as a whole value, the others by bit, with the disconnected bit tested
    // first: 0x21 is named "Disconnected", and so would 0x60 be. kOwnReport is 32, or 0x20, so the
    // manager's own reports pass a text to avoid that name.
    named = "Connected";
  } else if (code & plat::kConnStatusDisconnected) {
    named = "Disconnected";
  } else if (code & plat::kConnStatusWaitingConnection) {
    named = "WaitingForConnection";
  } else {
    named.Format("Status = %d", static_cast<int>(code));
  }
  LogPrintf("Status [%X] %s", static_cast<unsigned>(code), named.c_str());
  // The text belongs to a local string, so a callback that needs it later has to copy it.
  if (m_callback) m_callback(m_owner, this, code, named.c_str(), connected);
}

void NX_ConnectionMgr::ThreadFailed(const NX_String& text) {
  LogPrintf("%s", text.c_str());
  ReportStatus(kOwnReport, false, text.c_str());
}

uint32_t NX_ConnectionMgr::RunThread() {
  const char* destination = m_destination.c_str();
  NX_String failure;
  uint32_t network = 0;
  uint32_t index = m_mapIndex;
  int32_t result = plat::ConnMgrMapURL(NX_WString(m_destination).c_str(), &network, &index);
  if (result < 0) {
    failure.Format("NX_ConnectionMgr::RunThread(%s) failed with HRESULT(%d) in ConnMgrMapURL()",
                   destination, static_cast<int>(result));
    ThreadFailed(failure);
    return 1;
  }
  plat::ConnMgrConnectionInfo info;
  info.params = plat::kConnParamDestNet;
  info.flags = m_connectionFlags;
  info.priority = plat::kConnPriorityUserInteractive;
  info.exclusive = false;
  info.disabled = false;
  info.destinationNetwork = network;
  plat::Handle request = plat::kInvalidHandle;
  result = plat::ConnMgrEstablishConnection(info, &request);
  if (result < 0) {
    failure.Format(
        "NX_ConnectionMgr::RunThread(%s) failed with HRESULT(%d) in ConnMgrEstablishConnection()",
        destination, static_cast<int>(result));
    ThreadFailed(failure);
    return 1;
  }
  if (!plat::ResetEvent(m_stopEvent)) {
    plat::ConnMgrReleaseConnection(request, 0);
    ThreadFailed("ResetEvent(m_hEventStop) failed.");
    return 1;
  }

  bool reportedConnected = false;
  bool armed = false;
  // The order matters: index 0 is the request and index 1 the stop event, and the tests of the
  // wait result below depend on it. If both are signalled, the wait returns the lower index and
  // the status is reported first.
  const plat::Handle handles[] = {request, m_stopEvent};
  for (;;) {
    int32_t error = 0;
    const uint32_t woken = plat::WaitForObjects(handles, 2, false, plat::kInfinite, &error);
    if (woken == plat::kWaitObject0 + 1) break;  // the stop event
    if (woken != plat::kWaitObject0) {
      failure.Format(
          "NX_ConnectionMgr::RunThread(%s) failed with dwResult(%d) in WaitForMultipleObjects(); "
          "GetLastError() returned %d",
          destination, static_cast<int>(woken), static_cast<int>(error));
      ThreadFailed(failure);
      break;
    }
    uint32_t code = 0;
    result = plat::ConnMgrConnectionStatus(request, &code);
    if (result < 0) {
      failure.Format(
          "Connection RunThread(%s) failed with HRESULT(%d) in ConnMgrConnectionStatus()",
          destination, static_cast<int>(result));
      ThreadFailed(failure);
      break;
    }
    // True once per thread: a second Connected is still reported, but with the flag false.
    const bool connected = code == plat::kConnStatusConnected && !reportedConnected;
    if (connected) reportedConnected = true;
    ReportStatus(code, connected);
    // Disconnected states before the connection was ever in another one are the start's.
    if (armed && code == plat::kConnStatusDisconnected) {
      LogPrintf("Stopping because disconnected.");
      break;
    }
    if (!(code & plat::kConnStatusDisconnected)) armed = true;
  }
  LogPrintf("Releasing Connection.");
  plat::ConnMgrReleaseConnection(request, 0);
  return 0;
}
