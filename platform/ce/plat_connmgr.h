// The handheld's connection manager: it maps a destination address to the network that reaches
// it, takes requests for a connection to a network and reports each request's status, and
// releases them. A request is a handle that the wait functions of plat_handle.h accept: it is
// signalled whenever its status changed and not yet read. A request made disabled only checks
// whether a connection exists; it never dials.
//
// Here no program dials: without a script every destination maps to network 1, and every
// request reports "connected" once, at once (a disabled one, the check's "connected" 0x23).
// Tests script the manager (ConnMgrScript): the statuses an established request reports one
// after the other, what a check request answers (or that it never answers), and a failing
// HRESULT per call.
//
// Threads: any thread; a script is installed and changed from the test's thread while no
// request is made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/plat_handle.h"

namespace plat {

// Status codes of a request.
inline constexpr uint32_t kConnStatusConnected = 0x10;
inline constexpr uint32_t kConnStatusDisconnected = 0x20;  // bit 0x20: every disconnected state
inline constexpr uint32_t kConnStatusConnectionDisabled = 0x23;  // a check found a connection
inline constexpr uint32_t kConnStatusWaitingConnection = 0x40;   // bit 0x40: every waiting state

// Which parameters of a request are given.
inline constexpr uint32_t kConnParamDestNet = 0x1;
inline constexpr uint32_t kConnParamMaxConnLatency = 0x8;
inline constexpr uint32_t kConnPriorityUserInteractive = 0x8000;

// Answers of the calls: 0 success, a negative HRESULT a failure.
inline constexpr int32_t kConnOk = 0;
inline constexpr int32_t kConnFail = static_cast<int32_t>(0x80004005u);
inline constexpr int32_t kConnInvalidArg = static_cast<int32_t>(0x80070057u);

struct ConnMgrConnectionInfo {
  uint32_t size = sizeof(ConnMgrConnectionInfo);
  uint32_t params = 0;
  uint32_t flags = 0;
  uint32_t priority = 0;
  bool exclusive = false;
  bool disabled = false;
  uint32_t destinationNetwork = 0;
  uint32_t maxLatencyMillis = 0;
};

int32_t ConnMgrMapURL(const std::u16string& url, uint32_t* network, uint32_t* index);
int32_t ConnMgrEstablishConnection(const ConnMgrConnectionInfo& info, Handle* connection);
// The status of the request; reading it takes the change it signalled.
int32_t ConnMgrConnectionStatus(Handle connection, uint32_t* status);
// Ends the request and closes its handle.
int32_t ConnMgrReleaseConnection(Handle connection, int32_t cache);

// A scripted connection manager while it lives (one at a time).
class ConnMgrScript {
 public:
  ConnMgrScript();
  ~ConnMgrScript();
  ConnMgrScript(const ConnMgrScript&) = delete;
  ConnMgrScript& operator=(const ConnMgrScript&) = delete;

  // The statuses each established request reports, in order (default: connected).
  void SetStatuses(std::vector<uint32_t> statuses);
  // What a check request reports; nullopt: it never signals (the check times out).
  void SetCheckStatus(std::optional<uint32_t> status);
  // The call of that name ("ConnMgrMapURL", "ConnMgrEstablishConnection",
  // "ConnMgrConnectionStatus", "ConnMgrReleaseConnection") answers the HRESULT (0: succeeds).
  void FailCall(const std::string& call, int32_t hresult);

  // The calls taken, by name, in order; the requests established (checks included) and those
  // still open.
  std::vector<std::string> Calls() const;
  std::vector<ConnMgrConnectionInfo> Requests() const;
  int32_t OpenRequests() const;
};

}  // namespace plat
