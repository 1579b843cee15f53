// The administration program's Txn client: the ping utility's client of a sync server at a given
// host (a name or a dotted address) and port, the desktop's variant of TxnClient. It connects with
// a time-out of kConnectMillis (TxnClient::Start connects on the calling thread, the user-interface
// thread), keeps the block protocol's buffer file in the administration folder under a name of
// the process's own, and only pings: a client of the sync kind fails to connect.
#pragma once

#include <memory>

#include "NX_Common_V1/NX_String.h"
#include "sync/TxnClient.h"

inline constexpr int32_t AP_kPingConnectMillis = 5000;

// A new ping client of the host and port; Start runs it. A port that is not a decimal number
// from 1 to 65535 fails the start with "The port '%s' is not a number from 1 to 65535.".
std::unique_ptr<TxnClient> AP_NewPingClient(const NX_String& host, const NX_String& port);
