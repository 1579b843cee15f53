// The handheld's logon worker: the request from the stored transfer state, and the response
// taken into the device.
#include "Pda/sync/AP_LogonWorker.h"

#include <memory>

#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Version.h"
#include "Pda/core/AP_AboutFrame.h"
#include "Pda/core/AP_App.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_DevicePaths.h"
#include "Pda/core/AP_Upgrade.h"
#include "Pda/sync/AP_PdaToUsrTfr.h"
#include "Pda/sync/AP_SyncSettings.h"
#include "Pda/sync/AP_UsrToPdaTfr.h"
#include "platform/ce/plat_device_clock.h"
#include "sync/DeviceLogonResponse.h"
#include "sync/LogonSteps.h"

namespace {

// Start compares this with the sync type in the stored state, so an unfinished transfer recorded
// under another type is turned away before anything is sent.
constexpr const char* kSyncType = "TCP/IP";
constexpr const char* kDeviceType = "PocketPC";
constexpr const char* kPdaToUsrName = "PdaToUsr.tfr";
// The outgoing build and the merge both run under a cache use of this mode; AP_PdaToUsrTfr
// requires it of its caller.
constexpr int32_t kCacheMode = 2;

bool Exists(const NX_Path& path) {
  return NX_File(path, "rb").Exists();
}

// The log as LogStart names it: the program folder, the program's name, ".log".
NX_Path LogPath() {
  return PTH_ProgramFolder().JoinChars((NX_VersionInfo().FileName() + ".log").c_str());
}

NX_Path CheckReportPath() {
  return PTH_ProgramFolder().JoinChars(AP_DB_CHECK_REPORT_NAME);
}

// Attaches a copy of the log, closed for the copy and started again on every path.
bool AttachLog(NX_Status& status, MRX_LOGON_REQ& request) {
  LogPrintf("Closing log before send to Server.");
  // Closing and restarting the log use statuses of their own, so neither can replace the error
  // that the copy or the attachment left in status.
  NX_Status closing;
  LogSetWriter(closing, nullptr);
  const NX_Path upload = PTH_ProgramFolder().JoinChars("TovaloUpload.log");
  NX_File log(LogPath(), "rb");
  bool attached = log.Open(status) && log.CopyTo(status, upload);
  log.Close();
  attached = attached && request.AddAttachment(status, upload, "Tovalo.log");
  NX_Status restart;
  LogStart(restart, nullptr);
  LogPrintf("Re-open log.");
  return attached;
}

// Builds the outgoing file under a database-cache use whose end (the commit) counts.
bool BuildPdaToUsr(NX_Status& status) {
  NX_DbCacheUse use(kCacheMode);
  AP_PdaToUsrTfr transfer(AP_DefineDeviceSchema());
  const bool built = transfer.SyncPdaToUsr(status);
  // The use is ended even when the build failed, into a separate status, so the build's own error
  // stays the one reported. The ending's error is passed on only when the build itself succeeded.
  NX_Status ending;
  const bool ended = use.End(ending);
  if (built && !ended) status.Assign(ending);
  return built && ended;
}

// Merges the received file into the device database; it counts as done only when the open, the
// merge and the end of the cache use all succeed. The transfer object lives in the inner block, so
// it is destroyed before the use ends.
bool MergeUsrToPda(NX_Status& status) {
  NX_DbCacheUse use(kCacheMode);
  AP_TfrFileReader reader(PTH_UsrToPdaTfrPath());
  bool merged = reader.Open(status);
  if (merged) {
    AP_UsrToPdaTfr transfer(AP_DefineDeviceSchema(), &reader);
    merged = transfer.SyncUsrToPda(status);
  }
  NX_Status ending;
  const bool ended = use.End(ending);
  if (merged && !ended) status.Assign(ending);
  return merged && ended;
}

// Sets the device clock (never the host's) to the server's local time.
void SetDeviceClock(int32_t serverTime) {
  NX_Date date;
  date.SetSeconds(serverTime);
  const int32_t error = plat::SetLocalTime(date.GetSystemTime());
  // A clock that cannot be set is only logged; the sync goes on.
  if (error != 0) LogPrintf("*** Unable to set the device clock (error %d) ***", error);
}

// Raises the record-id counter above the ids of the device database and above the transfer id
// the server holds, so that no later transfer id repeats one the server knows.
bool RaiseNextRecId(NX_Status& status, int32_t serverSyncTime) {
  AP_FixNextRecId(status);
  if (status.Failed()) return false;
  AP_ControlRecord* control = AP_ControlRecord::Current();
  if (!control) {
    status.SetDescription("The Control record is not open.");
    return false;
  }
  // A negative value is left out, and INT32_MAX has no successor in 32 bits, so both leave the
  // counter alone and still succeed. Otherwise, with a server value of 500, a counter of 501 stays
  // as it is and one of 500 or 320 becomes 501.
  if (serverSyncTime < 0 || serverSyncTime == INT32_MAX) return true;
  if (control->GetInt(CTRL_NEXT_REC_ID) > serverSyncTime) return true;
  return control->WriteInt(status, CTRL_NEXT_REC_ID, serverSyncTime + 1);
}

}  // namespace

bool AP_WipeDeviceData(NX_Status& status) {
  // The reader is null because only the preparation for a company change runs here; nothing is
  // merged.
  AP_UsrToPdaTfr transfer(AP_DefineDeviceSchema(), nullptr);
  return transfer.PrepareForCompanyChange(status);
}

const NX_String& MRX_LOGON_WORKER::StaticName() {
  static const NX_String name("MRX_LOGON_WORKER");
  return name;
}

int32_t MRX_LOGON_WORKER::Start(NX_Status& status, bool uploadLog, bool refreshData) {
  TfrStateClient state;
  if (refreshData) {
    LogPrintf("User requests a data refresh.  Edits will be discarded and Tovalo.mrx removed.");
    NX_Status wipe;
    // A wipe that reports success still fails the start while the database file exists. The user
    // gets the fixed text below, not the reason held in wipe.
    if (!AP_WipeDeviceData(wipe) || Exists(PTH_PdaDbPath())) {
      status.SetDescriptionF(
          "Unable to remove data file:\n'%s'\nExit Tovalo from MainMenu\nusing File->Exit, "
          "reopen\nand retry.",
          PTH_PdaDbPath().CStr());
      LogPrintf("Unable to remove data file: '%s'", PTH_PdaDbPath().CStr());
      return TXWR_ERROR;
    }
  }
  // Loaded after the wipe, so that the request describes the database as the wipe left it.
  if (!state.Load(status)) return TXWR_ERROR;
  if (!refreshData && !state.LastStepDone() && state.SyncType != kSyncType) {
    status.SetDescriptionF(
        "Previous sync was '%s' and was *not* completed.You must successfully complete the "
        "sync using '%s'before attempting to use 'TCP/IP'.",
        state.SyncType.c_str(), state.SyncType.c_str());
    return TXWR_ERROR;
  }
  auto request = std::make_unique<MRX_LOGON_REQ>(this);
  GetPdaId(request->PdaName);
  request->DeviceType = kDeviceType;
  // The log and the check report are attached before PrepareRequest stores a new state, so a
  // failure here leaves the stored transfer state as it was loaded.
  if (uploadLog && !AttachLog(status, *request)) return TXWR_ERROR;
  const NX_Path report = CheckReportPath();
  if (Exists(report) && !request->AddAttachment(status, report, AP_DB_CHECK_REPORT_NAME)) {
    return TXWR_ERROR;
  }
  if (!PrepareRequest(status, state, *request)) return TXWR_ERROR;
  // Send puts the released pointer into a unique_ptr at once, so the request must not be used or
  // deleted here afterwards.
  return Send(status, request.release(), state);
}

bool MRX_LOGON_WORKER::PrepareRequest(NX_Status& status, TfrStateClient& state,
                                      MRX_LOGON_REQ& request) {
  const NX_Path tfrPath = PTH_PdaToUsrTfrPath();
  // Company 0 is tested first, so a device without data asks for everything even if its last
  // transfer was finished.
  if (state.CompanyRecId_Pda == 0) {
    LogPrintf(
        "Transfer status of client indicates that this is first sync or Pda database has been "
        "removed.");
    LogPrintf("Sending request to server to get (refresh) all pda data.");
    if (!state.StartTransfer(status)) return false;
    NX_File empty;
    if (!empty.OpenPath(status, tfrPath, "w+b")) return false;
    empty.Close();
    state.PdaToUsrStarted = state.PdaToUsrPrepared = true;
    return state.Save(status);
  }
  if (state.LastStepDone()) {
    LogPrintf("Building transfer file '%s'", tfrPath.CStr());
    // The two flags are set and saved only after the file is built and attached; a failure on the
    // way returns without them and nothing is sent.
    if (!state.StartTransfer(status) || !BuildPdaToUsr(status)) return false;
    LogPrintf("Transfer file '%s' built ok", tfrPath.CStr());
    if (!request.AddAttachment(status, tfrPath, kPdaToUsrName)) return false;
    state.PdaToUsrStarted = state.PdaToUsrPrepared = true;
    return state.Save(status);
  }
  LogPrintf("Previous tfr not completed '%s'.", state.ToString().c_str());
  LogPrintf("Sending state to server for coordination.");
  // OnResponse looks at this flag: while it is false, a server whose sync time differs from the
  // device's is sent the file again.
  state.PrevSyncCompletedOk = false;
  return state.Save(status);
}

int32_t MRX_LOGON_WORKER::Send(NX_Status& status, MRX_LOGON_REQ* request,
                               const TfrStateClient& state) {
  return SendLogonRequest(status, *this, std::unique_ptr<MRX_LOGON_REQ>(request), state);
}

int32_t MRX_LOGON_WORKER::OnResponse(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket) {
  // Frees the packet on every return when it was handed over; otherwise it stays the caller's.
  std::unique_ptr<NX_TxnPktBuf> owned(ownsPacket ? packet : nullptr);
  switch (ReadLogonPacket(status, *packet, m_resetCount)) {
    case LogonPacket::kFailed:
      return TXWR_ERROR;
    case LogonPacket::kReset:
      // Both options are off: a refresh has already removed the data in the first Start, and the
      // log is not attached a second time.
      return Start(status, false, false);
    case LogonPacket::kOther:
      return TXWR_NOT_HANDLED;
    case LogonPacket::kResponse:
      break;
  }
  DeviceLogonResponse response(this, PTH_UsrToPdaTfrPath(), PTH_TovaloUpgradePath(),
                               PTH_UpgradeKeyPath());
  const bool read = response.Read(status, *packet);
  // The packet is freed before the long work of the merge, so nothing below may read it.
  owned.reset();
  if (!read) return TXWR_ERROR;
  NX_String note;
  if (!TakeServerMessage(status, response, &note)) return TXWR_ERROR;
  if (response.ServerTime > 0) SetDeviceClock(response.ServerTime);

  // An upgrade waits: the one this response brought, or one an earlier sync left.
  NX_Status upgradeStatus;
  if (response.Kept(DeviceLogonResponse::kUpgradeName) ||
      !AP_HandleUpgrade(nullptr, upgradeStatus, "", false)) {
    if (response.ResetPdaData) {
      LogPrintf("Server forces data reset on pda... probably due to Usr db being deleted.");
      // This path returns before the wipe further down, so a reset the server asked for has to be
      // carried out here.
      if (!AP_WipeDeviceData(status)) return TXWR_ERROR;
    }
    return TXWR_CHAIN_COMPLETED;
  }

  TfrStateClient state;
  if (!state.Load(status)) return TXWR_ERROR;
  if (!state.PrevSyncCompletedOk && !state.SyncTime.Equal(response.ServerState.SyncTime)) {
    return Resend(status, state);
  }
  const int32_t serverCompany = response.ServerState.CompanyRecId_Usr;
  if (!response.ResetPdaData && state.CompanyRecId_Pda == 0) {
    LogPrintf("Pda receives data for first sync or data after request for full data refresh.");
  } else if (response.ResetPdaData || state.CompanyRecId_Pda != serverCompany) {
    if (response.ResetPdaData) {
      LogPrintf("Server forces data reset on pda... probably due to Usr db being deleted.");
    } else {
      LogPrintf("Server sends data for new (changed) company: CompanyRecId_Pda(%d), "
                "CompanyRecId_Usr(%d)",
                state.CompanyRecId_Pda, serverCompany);
    }
    LogPrintf("Removing data from pda db before merge of new/refreshed company data.");
    // The state is loaded again because the wipe may have changed what is stored; Merge would
    // otherwise save values from before it.
    if (!AP_WipeDeviceData(status) || !state.Load(status)) return TXWR_ERROR;
  }
  // Set after the reload, which would overwrite it, and held only in memory until Merge saves the
  // state.
  state.CompanyRecId_Pda = serverCompany;
  const int32_t result = Merge(status, state, response.ServerState.SyncTime.Seconds());
  if (result == TXWR_CHAIN_COMPLETED && !note.IsEmpty()) Owner()->Note(note);
  return result;
}

int32_t MRX_LOGON_WORKER::Resend(NX_Status& status, TfrStateClient& state) {
  const NX_Path tfrPath = PTH_PdaToUsrTfrPath();
  status.Progress("Server requested resend of PdaToUsr file.", 0, 100);
  LogPrintf("Server responds that did not get '%s' file in last sync.", tfrPath.CStr());
  LogPrintf("Resending '%s'.", tfrPath.CStr());
  // With the flag true, the next response passes the resend test in OnResponse and goes on to the
  // merge instead of asking for the file once more.
  state.PrevSyncCompletedOk = true;
  if (!state.Save(status)) return TXWR_ERROR;
  auto request = std::make_unique<MRX_LOGON_REQ>(this);
  GetPdaId(request->PdaName);
  request->DeviceType = kDeviceType;
  // The file of the earlier build goes out as it stands. Building it again would miss records,
  // because a finished build clears the marks by which records are chosen.
  if (!request->AddAttachment(status, tfrPath, kPdaToUsrName)) return TXWR_ERROR;
  return Send(status, request.release(), state);
}

int32_t MRX_LOGON_WORKER::Merge(NX_Status& status, TfrStateClient& state,
                                int32_t serverSyncTime) {
  const NX_Path tfrPath = PTH_UsrToPdaTfrPath();
  LogPrintf("Processing file '%s' into pda db.", tfrPath.CStr());
  if (!MergeUsrToPda(status)) return TXWR_ERROR;
  if (!RaiseNextRecId(status, serverSyncTime)) return TXWR_ERROR;
  // The transfer is recorded as finished only after the merge and the raised counter; if either
  // fails, the stored state still shows it as open.
  state.PrevSyncCompletedOk = state.UsrToPdaReceived = state.UsrToPdaDeserialized = true;
  if (!state.Save(status)) return TXWR_ERROR;
  const NX_Path report = CheckReportPath();
  // The report goes along with each request Start makes while it exists, so it is deleted only
  // once a sync has completed.
  if (Exists(report)) NX_File(report, "rb").Delete();
  LogPrintf("Processing file '%s' completed ok.", tfrPath.CStr());
  return TXWR_CHAIN_COMPLETED;
}
