// The conduit's logon worker: the start step from both transfer states, the response parked on
// the Palm, and the conduit's sync client.
#include "Conduit/AP_SyncWorker.h"

#include <sys/stat.h>

#include "Conduit/AP_PalmDbSet.h"
#include "Conduit/AP_PalmLoader.h"
#include "Conduit/AP_PalmPdaToUsr.h"
#include "Conduit/ConduitPaths.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "datamodel/AP_RegistrySettings.h"
#include "datamodel/Schemas.h"
#include "platform/palm/syncmgr.h"
#include "sync/DeviceLogonResponse.h"
#include "sync/LogonSteps.h"
#include "sync/TfrFormat.h"

namespace {

// Carries one HotSync's exchange with the sync server from the Palm's side. Start loads both
// transfer states, settles the company and any unfinished steps, and sends a logon request;
// OnResponse then parks the received file on the Palm or sends the upload again. Both load the
// client state afresh from the Palm, so a step counts as done only once SaveToPalm has stored it,
// and the order of saves decides what an interrupted run can resume. ConduitClientVariant gives
// the TxnClient its connection, buffer file and worker.
constexpr const char* kHotSync = "HotSync";
constexpr const char* kDeviceType = "Palm";
constexpr const char* kPdaToUsrName = "PdaToUsr.tfr";
constexpr const char* kRemoving =
    "Removing data from Pda db before merge of new/refreshed company data.";
constexpr const char* kHeldOnDevice =
    "There are records being held on the device\nthat can only be merged into the device\n"
    "database by starting Tovalo on the device.\n\nYou need to start Tovalo on the device\n"
    "in order to complete the earlier sync.";

}  // namespace

// The mode is set only when CreateFolder returns true, and the path comes back either way, so a
// folder that could not be made shows up when a file in it is used.
NX_Path PTH_ConduitPrivateFolder() {
  const NX_Path folder = PTH_AdminProgramFolder().JoinChars("PalmConduit");
  if (CreateFolder(folder)) chmod(folder.CStr(), 0700);
  return folder;
}

MRX_SYNC_WORKER::MRX_SYNC_WORKER(AP_ConduitUser user, std::function<void()> releaseLock)
    : m_user(std::move(user)), m_releaseLock(std::move(releaseLock)) {}

const NX_String& MRX_SYNC_WORKER::StaticName() {
  static const NX_String name("MRX_SYNC_WORKER");
  return name;
}

// An empty HotSync name fails the path rule, and a status that had failed before the call counts
// the same: both return false before any file is touched.
bool MRX_SYNC_WORKER::RemoveHotSyncUserDb(NX_Status& status) {
  const NX_Path shadow = PTH_HotSyncUserDb(status, m_user.hotSyncUser.c_str());
  return status.IsGood() && AP_RemoveFile(status, shadow);
}

// The caller's state is replaced by a fresh one, so no flag from before the wipe survives in it.
// Where LoadFromPalm finds no state record it creates the default one, with company 0 and the
// steps marked done. A caller that still needs the old flags must copy them first, as OnResponse
// does.
bool MRX_SYNC_WORKER::WipePalm(NX_Status& status, TfrStateClient& client) {
  LogPrintf("%s", kRemoving);
  AP_PalmDbSet palm(PdaSchema);
  if (!palm.DeleteAll(status, m_user.hotSyncUser.c_str())) return false;
  client = TfrStateClient(m_user.hotSyncUser);
  return client.LoadFromPalm(status);
}

// With company 7 on both sides nothing is touched. Palm 0 and server 7 wipes without a question,
// as does 0 on both sides; Palm 7 and server 9, or server 0, asks first, and a refusal ends the
// start with the Palm as it was.
bool MRX_SYNC_WORKER::CheckCompany(NX_Status& status, const TfrStateServer& server,
                                   TfrStateClient& client) {
  if (server.CompanyRecId_Usr != 0 && server.CompanyRecId_Usr == client.CompanyRecId_Pda) {
    return true;
  }
  // Palm data of a company are lost only when the user says so.
  if (client.CompanyRecId_Pda != 0 && (client.CompanyRecId_Pda != server.CompanyRecId_Usr ||
                                       client.CompanyRecId_Pda != m_user.companyRecId)) {
    if (!AP_AskCompanyChange(status)) return false;
  }
  return WipePalm(status, client);
}

// The flags are tested in the order the steps happen, so the first false one shows where the last
// run stopped. True lets Start go on to PrepareRequest. Started without prepared, for instance,
// replays the journal and saves prepared; with the later flags still false, PrepareRequest then
// sends the state for coordination instead of building a second upload.
bool MRX_SYNC_WORKER::Repair(NX_Status& status, TfrStateClient& client) {
  // The repairs below work on the HotSync's own files, so an unfinished transfer of another type
  // is turned away before its flags are acted on.
  if (client.SyncType != kHotSync) {
    LogPrintf("Previous sync was '%s' and was *not* completed.", client.SyncType.c_str());
    status.SetDescriptionF(
        "Previous sync was '%s' and was *not* completed.You must successfully complete the sync "
        "using '%s'before attempting to use 'HotSync'.",
        client.SyncType.c_str(), client.SyncType.c_str());
    return false;
  }
  if (!client.PdaToUsrStarted) return true;
  if (!client.PdaToUsrPrepared) {
    LogPrintf("Previous sync not completed.");
    LogPrintf("PdaToUsr writes balance of PdaToUsr records back to Pda to cleanup dirty bit and "
              "set syncflags.");
    const NX_Path tfr = PTH_HotSyncPdaToUsrFile(status, m_user.hotSyncUser.c_str());
    if (status.Failed()) return false;
    // No Build is needed on this new object: WriteBack works from the journal the interrupted run
    // left on the disk beside the transfer file.
    AP_PalmPdaToUsr upload(PdaSchema, tfr);
    if (!upload.WriteBack(status)) return false;
    client.PdaToUsrPrepared = true;
    return client.SaveToPalm(status);
  }
  if (!client.UsrToPdaReceived) {
    LogPrintf("TfrStateClient did not receive UsrToPdaTfr - removing AP_TFRDATA records from "
              "device... sync fixup should re-send.");
    // Park saves UsrToPdaReceived only after its last write, so the parked records may be
    // incomplete here. They are dropped whole, and the next Park starts from none.
    NX_PalmTable parked(PdaSchema.FindTableById(tfr::kTfrDataTable));
    return parked.DeleteDb(status) && RemoveHotSyncUserDb(status);
  }
  LogPrintf("TfrStateClient says records on device need deserialize - start pda app.");
  status.SetDescription(kHeldOnDevice);
  return false;
}

// The saved state alone picks one of three requests: company 0 asks for all data, an upload
// prepared but not yet merged on the device sends only the state, and otherwise a new upload is
// built and attached.
bool MRX_SYNC_WORKER::PrepareRequest(NX_Status& status, TfrStateClient& client,
                                     MRX_LOGON_REQ& request) {
  const NX_Path tfrPath = PTH_HotSyncPdaToUsrFile(status, m_user.hotSyncUser.c_str());
  if (status.Failed()) return false;
  if (client.CompanyRecId_Pda == 0) {
    LogPrintf("Transfer status of client indicates that this is first sync or Pda database has "
              "been removed.");
    LogPrintf("Sending request to server to get (refresh) all pda data.");
    if (!client.StartHotSync(status)) return false;
    NX_File empty;
    // Opening with "w+b" empties the file, so a later Resend, which attaches this same path,
    // cannot send the records of an earlier upload.
    if (!empty.OpenPath(status, tfrPath, "w+b")) return false;
    empty.Close();
    // PdaToUsrStarted stays false from StartHotSync, as no Palm record was uploaded. If the run
    // breaks off now, Repair finds nothing to finish, and the company, still 0, makes the next run
    // ask for all data again.
    client.PdaToUsrPrepared = true;
    return client.SaveToPalm(status) && RemoveHotSyncUserDb(status);
  }
  if (client.PdaToUsrStarted && client.PdaToUsrPrepared && !client.UsrToPdaDeserialized) {
    LogPrintf("Previous tfr not completed '%s'.", client.ToString().c_str());
    LogPrintf("Sending state to server for coordination.");
    // SyncTime is left unchanged on this road, because OnResponse compares it with the server's
    // time to learn whether the earlier upload arrived.
    client.PrevSyncCompletedOk = false;
    return client.SaveToPalm(status);
  }
  LogPrintf("Getting records from device - building transfer file '%s'", tfrPath.CStr());
  // The building reads the Palm and writes only files here: the new state goes to the Palm
  // with its first step, once the upload and its journal are on the disk. An upload with no
  // record to write back is prepared at once: its write-back changes nothing on the Palm.
  client.BeginHotSync();
  AP_PalmPdaToUsr upload(PdaSchema, tfrPath);
  if (!upload.Build(status)) return false;
  client.PdaToUsrStarted = true;
  client.PdaToUsrPrepared = upload.Journaled() == 0;
  // This save must come before WriteBack clears the first mark. An interruption in between then
  // reads as started but not prepared, and Repair replays the journal. Saved later, the next run
  // would build anew over the old files and miss the records whose marks were already cleared.
  if (!client.SaveToPalm(status)) return false;
  if (!client.PdaToUsrPrepared) {
    LogPrintf("Removing dirty bits and re-setting SyncFlags on device.");
    if (!upload.WriteBack(status)) return false;
    LogPrintf("Records on device reset ok.");
  }
  LogPrintf("Adding file '%s' to txn for send to server.", tfrPath.CStr());
  if (!request.AddAttachment(status, tfrPath, kPdaToUsrName)) return false;
  // Already true means an empty journal, and the save above stored it. After a write-back the flag
  // is saved only below, so a failed attachment leaves the journal to be replayed, which does no
  // harm.
  if (client.PdaToUsrPrepared) return true;
  client.PdaToUsrPrepared = true;
  return client.SaveToPalm(status);
}

// The company comes before the repair because a wipe replaces the flags that Repair would act on.
// refreshData only leaves out the repair; what is sent still follows from the saved state.
int32_t MRX_SYNC_WORKER::Start(NX_Status& status, bool, bool refreshData) {
  TfrStateServer server;
  if (!server.Load(status, m_user.userDbPath)) return TXWR_ERROR;
  TfrStateClient client(m_user.hotSyncUser);
  if (!client.LoadFromPalm(status)) return TXWR_ERROR;
  LogPrintf("TfrStateServer %s", server.ToString().c_str());
  LogPrintf("TfrStateClient %s", client.ToString().c_str());
  if (!CheckCompany(status, server, client)) return TXWR_ERROR;
  if (!refreshData && !client.LastStepDone() && !Repair(status, client)) return TXWR_ERROR;
  auto request = std::make_unique<MRX_LOGON_REQ>(this);
  request->PdaName = m_user.userName;
  request->DeviceType = kDeviceType;
  if (!PrepareRequest(status, client, *request)) return TXWR_ERROR;
  return Send(status, std::move(request), client);
}

int32_t MRX_SYNC_WORKER::Send(NX_Status& status, std::unique_ptr<MRX_LOGON_REQ> request,
                              const TfrStateClient& client) {
  // The sync server takes the database lock for the logon.
  return SendLogonRequest(status, *this, std::move(request), client, [this] {
    if (m_releaseLock) {
      m_releaseLock();
      // A reset or a Resend sends again from this same worker; the emptied function keeps the lock
      // from being given up twice.
      m_releaseLock = nullptr;
    }
  });
}

// Sends the file already on the disk and does not build again: the marks on the Palm were cleared
// after that upload, so a new Build would not find its records.
int32_t MRX_SYNC_WORKER::Resend(NX_Status& status, TfrStateClient& client) {
  const NX_Path tfrPath = PTH_HotSyncPdaToUsrFile(status, m_user.hotSyncUser.c_str());
  if (status.Failed()) return TXWR_ERROR;
  status.Progress("Server requested resend of PdaToUsr file.", 0, 100);
  LogPrintf("Server responds that did not get '%s' file in last sync.", tfrPath.CStr());
  LogPrintf("Resending '%s'.", tfrPath.CStr());
  // With this flag saved as true, the next response passes the SyncTime test in OnResponse, so
  // differing times cannot cause one resend after another.
  client.PrevSyncCompletedOk = true;
  if (!client.SaveToPalm(status)) return TXWR_ERROR;
  auto request = std::make_unique<MRX_LOGON_REQ>(this);
  request->PdaName = m_user.userName;
  // The server's version check passed for this transfer already.
  request->DeviceType = "";
  if (!request->AddAttachment(status, tfrPath, kPdaToUsrName)) return TXWR_ERROR;
  return Send(status, std::move(request), client);
}

int32_t MRX_SYNC_WORKER::OnResponse(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket) {
  std::unique_ptr<NX_TxnPktBuf> owned(ownsPacket ? packet : nullptr);
  switch (ReadLogonPacket(status, *packet, m_resetCount)) {
    case LogonPacket::kFailed:
      return TXWR_ERROR;
    case LogonPacket::kReset:
      return Start(status, false, false);
    case LogonPacket::kOther:
      return TXWR_NOT_HANDLED;
    case LogonPacket::kResponse:
      break;
  }
  const NX_Path usrToPda = PTH_HotSyncUsrToPdaFile(status, m_user.hotSyncUser.c_str());
  if (status.Failed()) return TXWR_ERROR;
  DeviceLogonResponse response(this, usrToPda, PTH_UpgradeExePath());
  const bool read = response.Read(status, *packet);
  // Frees the packet before the long work on the Palm, if this call owns it; packet must not be
  // used below this point.
  owned.reset();
  if (!read) return TXWR_ERROR;
  NX_String note;
  if (!TakeServerMessage(status, response, &note)) return TXWR_ERROR;
  if (response.Kept(DeviceLogonResponse::kUpgradeName)) {
    LogPrintf("A program upgrade was received and kept at '%s'; it is not run here.",
              PTH_UpgradeExePath().CStr());
  }
  TfrStateClient client(m_user.hotSyncUser);
  if (!client.LoadFromPalm(status)) return TXWR_ERROR;
  // The times matter only after a request for coordination. If the Palm holds time 500 and the
  // server answers 400, the server never took this upload and it is sent again; with 500 on both
  // sides the response is used.
  if (!client.PrevSyncCompletedOk && !client.SyncTime.Equal(response.ServerState.SyncTime)) {
    return Resend(status, client);
  }
  const int32_t serverCompany = response.ServerState.CompanyRecId_Usr;
  // A Palm with company 0 is not wiped for its first company: 0 against 7 simply takes 7 below,
  // while 7 against 9 wipes first.
  if (response.ResetPdaData || (client.CompanyRecId_Pda != 0 &&
                                client.CompanyRecId_Pda != serverCompany)) {
    if (response.ResetPdaData) {
      LogPrintf("Server forces data reset on pda... probably due to Usr db being deleted.");
    } else {
      LogPrintf("Server sends data for new (changed) company: CompanyRecId_Pda(%d), "
                "CompanyRecId_Usr(%d)",
                client.CompanyRecId_Pda, serverCompany);
    }
    // WipePalm puts the default state into client. Without this copy SyncTime would fall to 0 and
    // the steps would read as done; the restored values reach the Palm with Park's save.
    const TfrStateClient before = client;
    if (!WipePalm(status, client)) return TXWR_ERROR;
    // The wiped Palm keeps this transfer's identity and steps.
    const int32_t company = client.CompanyRecId_Pda;
    client = before;
    client.CompanyRecId_Pda = company;
  }
  // Set in memory only. Park saves it after the data are written, so the Palm does not name the
  // new company before it holds that company's file.
  client.CompanyRecId_Pda = serverCompany;
  if (!response.Kept(DeviceLogonResponse::kUsrToPdaName)) {
    status.SetDescription("The server's response carried no UsrToPda file.");
    return TXWR_ERROR;
  }
  const int32_t result = Park(status, client);
  // The HotSync log is what the user reads of a HotSync that went well.
  if (result == TXWR_CHAIN_COMPLETED && !note.IsEmpty()) HsLogAddEntry(note.c_str(), -1, 1);
  return result;
}

// The state is saved last: if a write fails, UsrToPdaReceived remains false on the Palm and Repair
// later removes what was parked.
int32_t MRX_SYNC_WORKER::Park(NX_Status& status, TfrStateClient& client) {
  const NX_Path usrToPda = PTH_HotSyncUsrToPdaFile(status, m_user.hotSyncUser.c_str());
  if (status.Failed()) return TXWR_ERROR;
  LogPrintf("Writing file '%s' to the device.", usrToPda.CStr());
  tfr::TfrFileReader reader(usrToPda);
  if (!reader.Open(status)) return TXWR_ERROR;
  AP_PalmDbSet palm(PdaSchema, &reader);
  // The database set was given the address of reader, so reader stays open until this call has
  // returned.
  if (!palm.WriteUsrToPda(status, m_user.hotSyncUser.c_str())) return TXWR_ERROR;
  reader.Close();
  client.PrevSyncCompletedOk = true;
  client.UsrToPdaReceived = true;
  if (!client.SaveToPalm(status)) return TXWR_ERROR;
  LogPrintf("UsrToPda data are on the device for Tovalo to merge.");
  return TXWR_CHAIN_COMPLETED;
}

namespace {

class ConduitClientVariant : public TxnClientVariant {
 public:
  ConduitClientVariant(AP_ConduitUser user, std::function<void()> releaseLock)
      : m_user(std::move(user)), m_releaseLock(std::move(releaseLock)) {}

  // The settings are read at every connect. An empty host falls back to this machine, but the port
  // has no default: a text that TxnClientPort refuses ends the attempt before the socket is used.
  bool Connect(NX_Status& status, TcpClientConnection& socket, const TxnClient&) override {
    NX_String host = AP_ReadSetting(status, AP_Settings::kServerHostLocalAddr);
    const NX_String portText = AP_ReadSetting(status, AP_Settings::kServerHostPort);
    if (status.Failed()) return false;
    if (host.IsEmpty()) host = "127.0.0.1";
    uint16_t port = 0;
    if (!TxnClientPort(portText, &port)) {
      status.SetDescriptionF("The sync server's port '%s' (Server_HostPort) is no port.",
                             portText.c_str());
      return false;
    }
    LogPrintf("Connecting to the sync server at %s port %u.", host.c_str(),
              static_cast<unsigned>(port));
    socket.Connect(status, host, port);
    return status.IsGood();
  }

  NX_Path BufferFile() const override {
    return PTH_ConduitPrivateFolder().JoinChars("TxnPktBufClient.tmp");
  }

  NX_TxnHandler* NewSyncWorker() override { return new MRX_SYNC_WORKER(m_user, m_releaseLock); }

  int32_t StartSyncWorker(NX_Status& status, NX_TxnHandler& worker, bool uploadLog,
                          bool refreshData) override {
    NX_String name;
    worker.Name(name);
    // The static_cast below checks nothing itself, so the name is what proves the handler's type.
    if (name != MRX_SYNC_WORKER::StaticName()) {
      status.SetDescription("The conduit's sync client has another worker.");
      return TXWR_ERROR;
    }
    return static_cast<MRX_SYNC_WORKER&>(worker).Start(status, uploadLog, refreshData);
  }

 private:
  AP_ConduitUser m_user;
  std::function<void()> m_releaseLock;
};

}  // namespace

std::unique_ptr<TxnClient> AP_NewConduitSyncClient(const AP_ConduitUser& user,
                                                   std::function<void()> releaseLock) {
  return std::make_unique<TxnClient>(
      std::make_unique<ConduitClientVariant>(user, std::move(releaseLock)), TxnClient::kSync,
      false, false);
}
