// MRX_LOGON_WORKER: the handheld's side of one sync conversation, in the handler chain of a
// TxnClient (sync/TxnClient.h).
//
// Start (called by the client's thread with the sync screen's two options) reads the device's
// transfer state (TfrStateClient, table TfrState) and sends MRX_LOGON_REQ with the device name
// ("PdaName" of the settings file), the device type "PocketPC" and the state:
//   - a device without data (company 0) starts a transfer and asks for all data, with an empty
//     "\PdaToUsrTfr.tfr" and no file attached;
//   - after a finished transfer it starts a new one and sends the outgoing file built from the
//     device database ("PdaToUsr.tfr");
//   - after one that did not finish it sends the state only (previous sync incomplete), and the
//     server decides; a transfer begun by another kind of sync must be finished by that kind.
// With the refresh option the device database goes first; with the log option a copy of the
// log ("Tovalo.log") goes along; a waiting database check report always does.
//
// OnResponse (the handler) takes MRX_LOGON_RESP: a server message fails the conversation with
// that text, unless it comes with the user's transfer file: then it is a note, given to the
// client (NX_TxnWorker::Note) once the sync is done; the server's time sets the device clock; a delivered upgrade ends the conversation
// there (after a wipe the server asked for), the data wait for the sync after the upgrade; a
// server that did not get this transfer's file is sent it again; after a reset or with another
// company the device database is wiped; then the received "\UsrToPdaTfr.tfr" is merged, the
// transfer recorded as finished and the record-id counter raised above every id the device or
// the server may hold. A "TxnReset" (a protocol reset) sends the request again from the stored
// state, at most MAX_RESET_COUNT times.
//
// Results: TXWR_ERROR with the status failed, TXWR_NOT_HANDLED for another packet, TXWR_HANDLED
// once a request went out, TXWR_CHAIN_COMPLETED when the conversation is finished.
//
// The worker keeps no record set open between calls; a wipe fails while a table of the device
// database is open elsewhere in the process, and nothing is sent or merged then.
//
// Handheld build. Threads: the client's thread.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_TxnWorker.h"
#include "sync/MRX_Message.h"
#include "sync/TfrState.h"

class MRX_LOGON_WORKER : public NX_TxnHandler {
 public:
  static const NX_String& StaticName();

  int32_t Start(NX_Status& status, bool uploadLog, bool refreshData);
  // The chain's flagless start does nothing.
  int32_t Start(NX_Status& status) override { return TXWR_NOT_HANDLED; }
  int32_t OnResponse(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket);
  int32_t HandleEvent(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket) override {
    return OnResponse(status, packet, ownsPacket);
  }
  void Name(NX_String& out) override { out = StaticName(); }

  int32_t ResetCount() const { return m_resetCount; }

 private:
  // Decides what the request carries and stores the state it leaves.
  bool PrepareRequest(NX_Status& status, TfrStateClient& state, MRX_LOGON_REQ& request);
  // Sends the request with the state; TXWR_HANDLED or TXWR_ERROR.
  int32_t Send(NX_Status& status, MRX_LOGON_REQ* request, const TfrStateClient& state);
  int32_t Resend(NX_Status& status, TfrStateClient& state);
  int32_t Merge(NX_Status& status, TfrStateClient& state, int32_t serverSyncTime);

  int32_t m_resetCount = 0;
};

// The device's removal of its whole database (before a company change or after a reset); false,
// with the status failed, while a table of it is open in the process.
bool AP_WipeDeviceData(NX_Status& status);
