// The address of this computer that devices on the local network use to reach the sync
// server, as the administration program proposes it for Server_HostLocalAddr at start-up.
#pragma once

#include "NX_Common_V1/NX_String.h"

// The dotted address of the first interface that is up and is not a loopback interface; when
// there is none, the first address this computer's name resolves to; empty when that fails
// too. Interfaces come first because a Linux host often resolves its own name to a loopback
// address (127.0.1.1), which no device can reach.
NX_String LocalHostAddress();
