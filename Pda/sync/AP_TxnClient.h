// The handheld's TxnClient (sync/TxnClient.h): it reads the connection settings from
// "\TovaloIni.ini" (section SyncSettings), connects to the remote address when the settings
// ask for it, else to the desktop at the other end of a cradle connection (the registry value
// "ipaddr" of HKEY_LOCAL_MACHINE\Comm\Tcpip\Hosts\ppp_peer, four bytes) or, without one, the
// local address; when the cradle peer cannot be reached a sync tries the local address once.
// Its buffer file is "\TxnPktBuf.tmp" and its sync worker the logon worker (AP_LogonWorker.h).
//
// Settings that cannot work (an empty address, port or device name; a port that is not a
// number from 1 to 65535) fail with
//   "Settings in file '\TovaloIni' are incorrect\n   SyncSettings,HostAddress,%s\n
//    SyncSettings,HostPort,%s\n   SyncSettings,PdaName,%s"
// (an empty value shown as "***Empty***"), before any connection. A ping checks the settings as
// a sync does, then connects to the host and port it was given.
//
// Handheld build. Threads: as TxnClient.
#pragma once

#include <memory>

#include "NX_Common_V1/NX_String.h"
#include "sync/TxnClient.h"

// The registry key and value of the cradle peer's address.
inline constexpr const char* AP_PPP_PEER_KEY = "HKEY_LOCAL_MACHINE\\Comm\\Tcpip\\Hosts\\ppp_peer";
inline constexpr const char* AP_PPP_PEER_VALUE = "ipaddr";

// A sync with the sync screen's two options.
std::unique_ptr<TxnClient> AP_NewSyncClient(bool uploadLog, bool refreshData);
// A ping of the host and port the screen gives.
std::unique_ptr<TxnClient> AP_NewPingClient(const NX_String& host, const NX_String& port);
