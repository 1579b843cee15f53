// The steps every logon worker (the handheld's and the conduit's) takes the same way: sending
// its request with the client's transfer state, and telling what a packet offered to its
// response step is. Both builds.
//
// Threads: the worker's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_TxnWorker.h"
#include "sync/DeviceLogonResponse.h"
#include "sync/MRX_Message.h"
#include "sync/TfrState.h"

// Logs the state, reports "Sending data to server.", copies the state into the request, calls
// beforeSend (when given) and hands the request to the worker's connection; then reports
// "Waiting for response from server...". TXWR_HANDLED, or TXWR_ERROR with the status failed.
int32_t SendLogonRequest(NX_Status& status, NX_TxnHandler& worker,
                         std::unique_ptr<MRX_LOGON_REQ> request, const TfrStateClient& state,
                         const std::function<void()>& beforeSend = {});

enum class LogonPacket { kFailed, kReset, kResponse, kOther };
// Reads the packet's type, counting a "TxnReset" against MAX_RESET_COUNT (kFailed past it, or
// when the type cannot be read); a reset and a response are logged and reported as progress.
LogonPacket ReadLogonPacket(NX_Status& status, NX_TxnPktBuf& packet, int32_t& resetCount);
// What a device makes of the server message of a response it has read: a message that comes
// with the user's transfer file is a note on a sync that is done (*note takes it; the device
// goes on and gives it to its user at the end), any other is the reason the sync failed (false,
// with the status failed with it and the log told). True, with *note empty, without a message.
bool TakeServerMessage(NX_Status& status, const DeviceLogonResponse& response, NX_String* note);
