// The client road of a HotSync: the conduit as a sync client of the administration program's
// sync server, as a Pocket PC is one, with its side of the transfer state on the Palm.
//
// MRX_SYNC_WORKER is the conduit's logon worker, in the handler chain of a TxnClient that runs
// the whole exchange on the HotSync Manager's thread (AP_NewConduitSyncClient).
//
// Start reads both transfer states (the user database's and the Palm's), wipes the Palm when
// its company is not the server's (asking first when the Palm holds a company's data), repairs
// an unfinished HotSync from the saved step flags, and sends MRX_LOGON_REQ under the user's
// UserName with the device type "Palm":
//   - a Palm without a company's data asks for all data (nothing attached);
//   - a transfer still open on the server side sends the state for coordination;
//   - otherwise the marked Palm records go as "PdaToUsr.tfr" and their marks are cleared.
// Every change of the step flags is written to the Palm at once. Just before the request goes
// to the connection the run's hold of the database lock is given up (the sync server takes its
// own for the logon).
//
// OnResponse takes MRX_LOGON_RESP: a server message fails the run with that text, unless it
// comes with the user's transfer file: then it is a note, written to the HotSync log once the
// file is parked; a server that
// did not get this transfer's file is sent it again; after a reset or with another company the
// Palm is wiped; the received "UsrToPda.tfr" is parked on the Palm as AP_TFRDATA records for the
// Palm application, the state says so, and the conversation is complete. Of the attachments
// only "UsrToPda.tfr" and "TovaloUpgrade.exe" are kept (the latter never run); a "TxnReset"
// runs the start again, at most MAX_RESET_COUNT times.
//
// Desktop build, conduit. Threads: the HotSync Manager's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_TxnWorker.h"
#include "sync/MRX_Message.h"
#include "sync/TfrState.h"
#include "sync/TxnClient.h"

// The user a HotSync serves, as the run's look-up found it.
struct AP_ConduitUser {
  NX_String hotSyncUser;     // the HotSync name (PdaUserName)
  NX_String userName;        // the row's UserName: the name the server knows
  NX_Path userDbPath;        // UserFilePath
  int32_t companyRecId = 0;  // the company's QBCompany RecId
};

class MRX_SYNC_WORKER : public NX_TxnHandler {
 public:
  // releaseLock gives up the run's hold of the database lock (called once, before the request
  // is sent; may be empty).
  MRX_SYNC_WORKER(AP_ConduitUser user, std::function<void()> releaseLock);

  static const NX_String& StaticName();

  int32_t Start(NX_Status& status, bool unused, bool refreshData);
  // The chain's flagless start does nothing.
  int32_t Start(NX_Status&) override { return TXWR_NOT_HANDLED; }
  int32_t OnResponse(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket);
  int32_t HandleEvent(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket) override {
    return OnResponse(status, packet, ownsPacket);
  }
  void Name(NX_String& out) override { out = StaticName(); }

  const NX_String& HotSyncUserName() const { return m_user.hotSyncUser; }
  // Deletes the shadow database; "Unable to remove file '%s'." when it is still there.
  bool RemoveHotSyncUserDb(NX_Status& status);
  int32_t ResetCount() const { return m_resetCount; }

 private:
  // Wipes the Palm when its company is not the server's; the state is then reloaded.
  bool CheckCompany(NX_Status& status, const TfrStateServer& server, TfrStateClient& client);
  // Finishes what an interrupted HotSync left, from the saved step flags.
  bool Repair(NX_Status& status, TfrStateClient& client);
  bool PrepareRequest(NX_Status& status, TfrStateClient& client, MRX_LOGON_REQ& request);
  int32_t Send(NX_Status& status, std::unique_ptr<MRX_LOGON_REQ> request,
               const TfrStateClient& client);
  int32_t Resend(NX_Status& status, TfrStateClient& client);
  bool WipePalm(NX_Status& status, TfrStateClient& client);
  // Parks the received file on the Palm and records it.
  int32_t Park(NX_Status& status, TfrStateClient& client);

  AP_ConduitUser m_user;
  std::function<void()> m_releaseLock;
  int32_t m_resetCount = 0;
};

// The conduit's sync client: connects to Server_HostLocalAddr (default "127.0.0.1") on
// Server_HostPort, keeps its buffer file in the conduit's private folder of the admin folder,
// and runs MRX_SYNC_WORKER; run it with TxnClient::Run on the calling thread.
std::unique_ptr<TxnClient> AP_NewConduitSyncClient(const AP_ConduitUser& user,
                                                   std::function<void()> releaseLock);
// The conduit's private folder in the admin folder (made 0700 when missing).
NX_Path PTH_ConduitPrivateFolder();
