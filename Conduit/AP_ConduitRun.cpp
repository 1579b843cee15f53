// One HotSync: register, log, lock, back up, upgrade, find the user, choose the road, run it,
// report, kick the administration program, unregister.
#include "Conduit/AP_ConduitRun.h"

#include <memory>

#include "Conduit/AP_PalmDbSet.h"
#include "Conduit/AP_PalmLoader.h"
#include "Conduit/AP_SyncWorker.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Log.h"
#include "datamodel/Backups.h"
#include "datamodel/DbLock.h"
#include "datamodel/DbUpgrade.h"
#include "datamodel/Schemas.h"
#include "platform/palm/syncmgr.h"
#include "platform/win/plat_driver_script.h"
#include "sync/SyncStepContext.h"
#include "sync/TfrState.h"
#include "sync/UsrToPdaTfr.h"

namespace {

// The run's hold of the database lock, given up once.
class RunLock {
 public:
  // Has three outcomes: the lock is held, the lock could not be made, or someone else has it. The
  // caller's status is touched only in the last two.
  bool Take(NX_Status& status) {
    NX_Status taking;
    if (DbLockAcquire(taking, AP_kConduitLockHolder, false, false)) {
      // A lock that was obtained along with a failed status still counts as held; the text is
      // logged and the run goes on.
      m_held = true;
      if (taking.Failed()) LogPrintf("%s", taking.Description().c_str());
      return true;
    }
    if (taking.Failed()) {
      // The lock cannot be made at all.
      status.Assign(taking);
      return false;
    }
    // The holder's name is read with its own status, so trouble in reading it does not replace the
    // message that the databases are in use.
    NX_Status reading;
    const NX_String holder = DbLockHolderText(reading);
    status.SetDescriptionF(
        "Unable to HotSync now: '%s' is using the Tovalo databases.\nPlease HotSync again when it "
        "has finished.",
        holder.c_str());
    return false;
  }
  void Release() {
    if (!m_held) return;
    // Clearing the flag first makes further calls do nothing. The client road may release early,
    // and AP_RunHotSync and the destructor can then call this again without a second
    // DbLockRelease.
    m_held = false;
    DbLockRelease();
  }
  ~RunLock() { Release(); }

 private:
  bool m_held = false;
};

// Releases the record set's table under the open-table list's lock.
void Drop(NX_Ptr<NX_Recordset>& set) {
  // The reference is dropped while the list's lock is held. Calling this on an already empty set
  // changes nothing, as happens after the client road.
  NX_PtrArray& list = NX_DbTable::OpenTableList();
  NX_AutoLock lock(list.GetLock());
  set = nullptr;
}

void ClientRoad(NX_Status& status, const char* user, RunLock& lock) {
  const AP_ConduitValues& values = AP_ConduitProcessValues();
  AP_ConduitUser client{user, values.userName, values.userDbPath, values.companyRowId};
  // The callback refers to the caller's lock, which therefore has to outlive the client object;
  // AP_RunHotSync's block sees to that.
  std::unique_ptr<TxnClient> txn = AP_NewConduitSyncClient(client, [&lock] { lock.Release(); });
  txn->Run(status);
}

// The direct road's checks, round trip and load; the loader (and the Palm database it keeps
// open) is gone when it returns.
bool LoadPalm(NX_Status& status, const char* user, NX_Recordset& admin, TfrStateServer& server,
              TfrStateClient& client, const NX_Date& start) {
  const AP_ConduitValues& values = AP_ConduitProcessValues();
  AP_PalmLoader loader(admin, user);
  if (!loader.CheckPalmState(status)) return false;
  // The refresh is set up only when the user database's state names a company.
  if (server.CompanyRecId_Usr != 0) {
    UsrToPdaTfr refresh(UsrSchema, PdaSchema, values.userDbPath, nullptr);
    if (!refresh.SetupRefreshAll(status)) return false;
  }
  AP_PalmDbSet palm(PdaSchema);
  // The client state is read again after the deletion, because the earlier reading was made while
  // the old Palm databases were still there.
  if (!palm.DeleteAll(status, user) || !client.LoadFromPalm(status)) return false;
  SyncStepContext context(SvrSchema, UsrSchema, values.userName);
  if (!context.CheckAdminDb(status)) return false;
  context.usrPath = values.userDbPath;
  context.userRecId = values.userRecId;
  context.companyRecId = values.companyRecId;
  if (!context.CheckCompany(status)) return false;
  // Other sync methods skip the round trip and load the Palm from the user database as it stands.
  // RoundTrip's outcome is read from the status.
  if (context.syncMethod == SYNC_METHOD_PDA_INITIATED) {
    RoundTrip(status, context);
    if (status.Failed()) return false;
  }
  // The order matters: the limits are checked before any table is written, and UserConfig, which
  // UsrToPda leaves out, is merged last.
  return loader.CheckRecordLimits(status) && loader.UsrToPda(status) &&
         loader.MergeUserConfig(status, start.Seconds());
}

void DirectRoad(NX_Status& status, const char* user, NX_Recordset& admin,
                TfrStateServer& server, TfrStateClient& client, const NX_Date& start) {
  const AP_ConduitValues values = AP_ConduitProcessValues();
  LogPrintf("Removing data from Pda db before merge of new/refreshed company data.");
  NX_DbCacheUse use(0);
  if (LoadPalm(status, user, admin, server, client, start)) {
    // The state is marked only after a complete load. With both ids saved as nonzero, the next run
    // finds a company on each side and takes the client road.
    server.CompanyRecId_Usr = client.CompanyRecId_Pda = values.companyRowId;
    client.PdaToUsrPrepared = client.UsrToPdaReceived = true;
    client.UsrToPdaDeserialized = false;
    // The user database's state is saved first; if that fails, the Palm's state is not written.
    if (server.Save(status, values.userDbPath)) client.SaveToPalm(status);
  }
  // The cache use is ended after a failed load as well as a good one.
  use.End(status);
}

}  // namespace

// The return value reports registering or unregistering only. A sync that fails in between is told
// through the status and ConduitErrorReport.
int32_t AP_RunHotSync(plat::ModuleHandle module, const char* user) {
  uint32_t conduit = 0;
  const int32_t registered = SyncRegisterConduit(&conduit);
  if (registered != SYNC_OK) return registered;
  AP_ConduitInitOnce();
  std::unique_ptr<plat::DriverScript> script = plat::DriverScript::FromEnvironment(
      "TovaloPalmConduit",
      [](const std::string& report) { LogPrintf("Driver script: %s", report.c_str()); });
  ConduitStatus status;
  NX_Date start;
  ConduitLogSetup(status, module);
  // A log that could not be set up must not stop the sync, so its failure is cleared here.
  status.Reset();
  LogPrintf("Starting HotSync for user '%s'", user);
  // The ids this run's look-up finds (0 when it fails) go with the screen-update request.
  int32_t companyRecId = 0;
  int32_t userRecId = 0;
  {
    RunLock lock;
    if (lock.Take(status)) {
      // The backup has its own status: a failure is logged and the run continues, while a failed
      // upgrade stops the steps below.
      NX_Status backup;
      if (!BackupDataFiles(backup)) LogPrintf("%s", backup.Description().c_str());
      DbUpgrade(status);
      NX_Ptr<NX_Recordset> admin;
      if (status.IsGood()) {
        LogPrintf("Getting UserConfig from Admin.");
        admin = GetUserConfigFromAdmin(status, user);
        if (admin) {
          companyRecId = AP_ConduitProcessValues().companyRecId;
          userRecId = AP_ConduitProcessValues().userRecId;
        }
      }
      TfrStateServer server;
      TfrStateClient client{NX_String(user)};
      if (status.IsGood()) server.Load(status, AP_ConduitProcessValues().userDbPath);
      if (status.IsGood()) client.LoadFromPalm(status);
      if (status.IsGood()) {
        if (server.CompanyRecId_Usr != 0 && client.CompanyRecId_Pda != 0) {
          LogPrintf("HotSync takes the client road through the sync server.");
          // The admin table must be closed first, since the client road gives up the lock part way
          // and a shared database may be open only under it.
          Drop(admin);
          ClientRoad(status, user, lock);
        } else {
          LogPrintf("HotSync takes the direct road.");
          DirectRoad(status, user, *admin, server, client, start);
        }
      }
      // Closes the admin table on the remaining paths, still ahead of the release below.
      Drop(admin);
    }
    lock.Release();
  }
  // Stands outside the block so that other programs can use the databases while the box waits for
  // an answer.
  ConduitErrorReport(status);
  KickAdmin(companyRecId, userRecId);
  const int32_t unregistered = SyncUnRegisterConduit(conduit);
  if (unregistered == SYNC_OK) {
    LogPrintf("SyncUnRegisterConduit() successful - sync end.");
  } else {
    LogPrintf("SyncUnRegisterConduit() failed.");
  }
  return unregistered;
}
