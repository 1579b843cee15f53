// The logon workers' shared steps.
#include "sync/LogonSteps.h"

#include "NX_Common_V1/NX_Log.h"
#include "sync/Ping.h"

// Holds what the logon workers share on both sides of the exchange: one function puts the client
// state into the request and sends it, one sorts an arriving packet by its type, and one decides
// whether a message in a parsed response ends the sync. The reset count belongs to the caller and
// comes in by reference, so it adds up from packet to packet.
int32_t SendLogonRequest(NX_Status& status, NX_TxnHandler& worker,
                         std::unique_ptr<MRX_LOGON_REQ> request, const TfrStateClient& state,
                         const std::function<void()>& beforeSend) {
  LogPrintf("TfrStateClient '%s'.", state.ToString().c_str());
  LogPrintf("Sending data to server.");
  status.Progress("Sending data to server.", 0, 100);
  request->ClientState = state;
  // Runs once the state is in the request and before release() gives the pointer up; the request
  // must not be touched here after that.
  if (beforeSend) beforeSend();
  worker.Owner()->SendPacket(status, request.release(), true, 0, nullptr);
  if (status.Failed()) return TXWR_ERROR;
  status.Progress("Waiting for response from server...", 0, 100);
  return TXWR_HANDLED;
}

LogonPacket ReadLogonPacket(NX_Status& status, NX_TxnPktBuf& packet, int32_t& resetCount) {
  NX_String type;
  if (!ReadTypeCountingResets(status, packet, resetCount, type)) return LogonPacket::kFailed;
  if (type == NX_TxnResetPkt::StaticType()) {
    status.Progress("Handling TxnReset request.", 0, 100);
    LogPrintf("Handling TxnReset request.");
    return LogonPacket::kReset;
  }
  // Another type is no failure: the status is left as it was.
  if (type != MRX_LOGON_RESP::StaticName()) return LogonPacket::kOther;
  LogPrintf("Response received from server.");
  status.Progress("Processing response... please wait.", 0, 100);
  return LogonPacket::kResponse;
}

bool TakeServerMessage(NX_Status& status, const DeviceLogonResponse& response, NX_String* note) {
  note->Empty();
  if (response.ServerMessage.IsEmpty()) return true;
  if (response.Kept(DeviceLogonResponse::kUsrToPdaName)) {
    LogPrintf("Server sends a note with its data: %s", response.ServerMessage.c_str());
    *note = response.ServerMessage;
    return true;
  }
  LogPrintf("Server sends back error: %s", response.ServerMessage.c_str());
  status.SetDescription(response.ServerMessage);
  return false;
}
