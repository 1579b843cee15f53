// The device's logon request: reading it, the busy test and the hold on the databases, the
// analysis of an unfinished previous sync, the company decision and the answer.
#include "sync/SyncRequestHandler.h"

#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Version.h"
#include "datamodel/DbPaths.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_clock.h"
#include "sync/DbWorkGuard.h"
#include "sync/SyncHost.h"
#include "sync/SyncStepContext.h"
#include "sync/TxnServer.h"
#include "sync/ReceivedFiles.h"

namespace {

const char* const kBusyText = "Server is busy.  Try again.";
const char* const kPalmUpgradeText =
    "TfrState detects a version change.  Starting application on device will update TfrState to "
    "current pda application version.  If problem persists then use TovaloAdmin->User->"
    "InstallToPda utility to put correct pda version on device.";
const char* const kUnknownDeviceText = "*** Unknown device type ***";
const char* const kDamagedFileText =
    "The device's changes could not be read: its transfer file is damaged.  The file is kept on "
    "the server for the administrator; sync again to bring the device up to date.";

}  // namespace

SyncRequestHandler::SyncRequestHandler(TxnServer* server) : m_server(server) {}

SyncRequestHandler::~SyncRequestHandler() {
  ReleaseHold();
}

void SyncRequestHandler::Event(const char* text) const {
  CurrentSyncHost().AddEvent("'" + m_pdaName + "'" + text);
}

NX_Path SyncRequestHandler::UserFile(const char* suffix, const char* extension) const {
  if (m_usrDbPath.IsEmpty()) return NX_Path();
  NX_Path path = m_usrDbPath;
  path.AddToFileName(suffix);
  path.SetExtension(extension);
  return path;
}

void SyncRequestHandler::ReleaseHold() {
  m_hold.reset();
  m_answerOnItsWay = false;
}

void SyncRequestHandler::OnPolled(NX_TxnChannel* channel) {
  if (m_hold && m_answerOnItsWay && channel && channel->IsSent()) ReleaseHold();
}

int32_t SyncRequestHandler::Send(NX_Status& status, MRX_LOGON_RESP* response) {
  Owner()->SendPacket(status, response, true, kAnswerTimeoutSeconds, nullptr);
  if (status.Failed()) return TXWR_ERROR;
  m_answerOnItsWay = true;
  return TXWR_HANDLED;
}

int32_t SyncRequestHandler::SendText(NX_Status& status, const NX_String& text) {
  auto* response = new MRX_LOGON_RESP(this);
  response->ServerMessage = text;
  return Send(status, response);
}

int32_t SyncRequestHandler::AnswerBusy(NX_Status& status) {
  const int32_t result = SendText(status, kBusyText);
  Event(" advised that Server is busy.");
  return result;
}

bool SyncRequestHandler::OthersConversing() {
  const int64_t until = plat::RealMonotonicMillis() + kBusyGraceMillis;
  int32_t conversations = CurrentSyncHost().ActiveConnections();
  while (conversations > 1 && plat::RealMonotonicMillis() < until) {
    plat::RealSleepMillis(10);
    conversations = CurrentSyncHost().ActiveConnections();
  }
  return conversations != 1;
}

int32_t SyncRequestHandler::HandleEvent(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket) {
  std::unique_ptr<NX_TxnPktBuf> owned(ownsPacket ? packet : nullptr);
  NX_String type;
  packet->Type(status, type);
  if (status.Failed()) return TXWR_ERROR;
  if (type != MRX_LOGON_REQ::StaticName()) return TXWR_NOT_HANDLED;
  // A device that asks again has taken the last answer.
  ReleaseHold();
  m_received = std::make_unique<ReceivedFiles>();
  m_userChecked = m_userFound = m_userCheckFailed = false;
  m_deviceFileDamaged = false;
  m_refused = 0;
  m_userRecId = m_companyRecId = 0;
  m_usrDbPath = NX_Path();
  m_userAdmPath = NX_Path();

  status.Progress("Deserialize Txn Request.", 0, 0);
  ServerLogonRequest request(*this);
  const bool read = request.Read(status, *packet);
  owned.reset();
  if (!read) {
    m_received.reset();
    return TXWR_ERROR;
  }
  m_pdaName = request.PdaName;
  if (m_server) m_server->SetPdaName(m_pdaName);
  LogPrintf("SyncType is '%s'", request.ClientState.SyncType.c_str());
  LogPrintf("Pda name is '%s'", m_pdaName.c_str());
  LogPrintf("Pda application version is '%s'", request.ClientState.AppVersion.c_str());
  m_deviceFileArrived = m_received->Has("PdaToUsr.tfr");

  int32_t result = TXWR_ERROR;
  if (OthersConversing()) {
    result = AnswerBusy(status);
  } else {
    m_hold = std::make_unique<DbWorkHold>(kLockProcessName);
    if (m_hold->Held()) {
      result = Serve(status, request);
    } else {
      m_hold.reset();
      result = AnswerBusy(status);
    }
  }
  // What was not kept goes.
  m_received.reset();
  if (result == TXWR_ERROR) ReleaseHold();
  return result;
}

int32_t SyncRequestHandler::Serve(NX_Status& status, MRX_LOGON_REQ& request) {
  // The databases are held: the attachments take their places.
  if (!m_received->KeepAll(status)) return TXWR_ERROR;
  if (!CheckUser(status, true)) return status.Failed() ? TXWR_ERROR : TXWR_HANDLED;
  // The user's database stays open for the request: each step below opens it, and would
  // otherwise read its directory again. The state's load opens it the same way (creating a
  // file that is not there); a failure here is left to the load to report.
  NX_Status opening;
  const NX_Ptr<NX_DbFile> usrDb =
      m_usrDbPath.IsEmpty() ? nullptr : OpenSharedDatabase(opening, m_usrDbPath, true);

  if (!m_state.Load(status, m_usrDbPath)) return TXWR_ERROR;
  bool retry = false;
  if (m_state.CompanyRecId_Usr != 0) {
    const int32_t answered = Analyse(status, request, retry);
    if (answered != TXWR_NOT_HANDLED) return answered;
  }

  // The user check above found the user active and attached to a company, and the hold
  // keeps the administration database as it was.
  auto response = std::make_unique<MRX_LOGON_RESP>(this);
  if (!TakeDeviceFile(status, request, *response, retry)) return TXWR_ERROR;
  if (m_deviceFileDamaged) return SendText(status, kDamagedFileText);

  if (!RunDeviceInitiatedSteps(status)) {
    const NX_String description = status.Description();
    CurrentSyncHost().AddEvent(description);
    status.Reset();
    auto failure = std::make_unique<MRX_LOGON_RESP>(this);
    failure->ServerMessage = description;
    return Send(status, failure.release());
  }
  if (!BuildUsrToPda(status)) return TXWR_ERROR;

  const int32_t versionResult = CheckVersion(status, request, *response);
  if (versionResult != TXWR_NOT_HANDLED) return versionResult;
  Event(" - sending response to client.");
  response->ServerState = m_state;
  return Send(status, response.release());
}

int32_t SyncRequestHandler::Analyse(NX_Status& status, MRX_LOGON_REQ& request, bool& retry) {
  const TfrStateClient& client = request.ClientState;
  if (client.PrevSyncCompletedOk) {
    LogPrintf("Previous sync completed ok.");
    LogPrintf("Pda tfr state '%s'", client.ToString().c_str());
    LogPrintf("Usr tfr state '%s'", m_state.ToString().c_str());
    return TXWR_NOT_HANDLED;
  }
  Event(" - previous sync not completed.");
  Event(" - performing sync fixup.");
  LogPrintf("Pda tfr state '%s'", client.ToString().c_str());
  LogPrintf("Usr tfr state '%s'", m_state.ToString().c_str());

  // The device's file of that transfer never reached the server's disk: the device sends it
  // again.
  if (!m_state.SyncTime.Equal(client.SyncTime) || !m_state.PdaToUsrReceived) {
    LogPrintf("Analysis - PdaToUsrTfr file not received by Server.");
    LogPrintf("TfrStateServer sent back to Pda for resend of PdaToUsrTfr");
    auto* response = new MRX_LOGON_RESP(this);
    response->ServerState = m_state;
    // A device resends its file when the server's SyncTime is not its own: a transfer whose
    // file was not marked received goes back with none.
    if (m_state.SyncTime.Equal(client.SyncTime)) response->ServerState.SyncTime.SetSeconds(0);
    return Send(status, response);
  }
  if (!m_state.UsrToPdaPrepared) {
    LogPrintf("Analysis - something failed in last SvrToHst or HstToSvr actions.");
    LogPrintf("Attempting retry of RoundTrip()");
    retry = true;
    return TXWR_NOT_HANDLED;
  }
  LogPrintf("Analysis - UsrToPdaTfr not received by Client.");
  LogPrintf("Resending '%s' to Client.", UsrToPdaFilePath().CStr());
  auto response = std::make_unique<MRX_LOGON_RESP>(this);
  response->ServerState = m_state;
  if (!response->AddAttachment(status, UsrToPdaFilePath(), NX_Path("UsrToPda.tfr"))) {
    return TXWR_ERROR;
  }
  return Send(status, response.release());
}

bool SyncRequestHandler::MarkReceived(NX_Status& status, int32_t storedCompany) {
  TfrStateServer marked = m_state;
  marked.CompanyRecId_Usr = storedCompany;
  marked.PdaToUsrReceived = true;
  m_state.PdaToUsrReceived = true;
  return marked.Save(status, m_usrDbPath);
}

bool SyncRequestHandler::TakeDeviceFile(NX_Status& status, MRX_LOGON_REQ& request,
                                        MRX_LOGON_RESP& response, bool retry) {
  const int32_t pdaCompany = request.ClientState.CompanyRecId_Pda;
  const int32_t storedCompany = m_state.CompanyRecId_Usr;
  // The transfer's changes reach the disk before its state and the received mark: until the
  // mark is on the disk the device is asked for its file again, and applying it once more is
  // harmless (its new records are found and written as before, its conflicts are recorded).
  NX_DbCacheUse use(2);
  NX_Ptr<NX_DbFile> usrDb = OpenSharedDatabase(status, m_usrDbPath, true);
  NX_Ptr<NX_DbFile> admDb =
      usrDb ? OpenSharedDatabase(status, PTH_TovaloAdminDbPath(), true) : nullptr;
  if (!admDb) return false;
  if (!retry) {
    m_state.SyncTime = request.ClientState.SyncTime;
    m_state.PdaToUsrReceived = false;
    m_state.UsrToPdaPrepared = false;
  }

  bool discarded = false;
  if (storedCompany == 0) {
    LogPrintf("Usr database appears to be new (just created) or has been deleted since last sync.");
    LogPrintf("Data sent from pda for this sync will be discarded.");
    response.ResetPdaData = true;
    m_state.CompanyRecId_Usr = m_companyRecId;
    discarded = true;
  } else if (pdaCompany == 0) {
    LogPrintf("Pda requests full data (re)send to pda.");
    LogPrintf("Data sent from pda for this sync will be discarded.");
    Event(" - requests pda data refresh.");
    if (!RefreshAll(status)) return false;
    discarded = true;
  } else if (pdaCompany != m_companyRecId) {
    LogPrintf("Detected a company change; CompanyRecId_Usr(%d), CompanyRecId_Pda(%d)",
              static_cast<int>(m_companyRecId), static_cast<int>(pdaCompany));
    LogPrintf("Data sent from pda for this sync will be discarded.");
    Event(" - preparing data for company change.");
    m_state.CompanyRecId_Usr = m_companyRecId;
    discarded = true;
  } else if (!retry) {
    if (m_deviceFileArrived) {
      LogPrintf("PdaToUsr file received '%s'", PdaToUsrFilePath().CStr());
      if (!CheckDeviceFile(status)) return false;
      if (m_deviceFileDamaged) {
        discarded = true;
      } else if (!ApplyPdaToUsr(status)) {
        return false;
      }
    } else {
      // Applying the file of an earlier transfer again would undo later changes.
      LogPrintf("*** No transfer file came with the request of '%s'; nothing is applied ***",
                m_pdaName.c_str());
    }
  }
  if (discarded && m_deviceFileArrived && !KeepDeviceFileAside(status, m_deviceFileDamaged)) {
    return false;
  }
  // The conflicts first: when the user database then fails to commit, the file is applied
  // again and finds them recorded.
  if (!admDb->Commit(status) || !usrDb->Commit(status)) return false;
  if (!retry && !MarkReceived(status, storedCompany)) return false;
  return usrDb->Commit(status) && use.End(status);
}

bool SyncRequestHandler::KeepDeviceFileAside(NX_Status& status, bool damaged) {
  NX_Path aside = m_usrDbPath;
  aside.AddToFileName(("_PdaToUsr_" + NX_Date().Format("%Y_%m_%d@%H-%M-%S")).c_str());
  aside.SetExtension("tfr");
  if (!NX_File(PdaToUsrFilePath(), "rb").CopyTo(status, aside)) return false;
  CurrentSyncHost().AddEvent(
      FormatString("'%s' - the transfer file from the pda %s; it is kept as '%s'.",
                   m_pdaName.c_str(), damaged ? "could not be read" : "was not applied",
                   aside.CStr()));
  return true;
}

int32_t SyncRequestHandler::CheckVersion(NX_Status& status, MRX_LOGON_REQ& request,
                                         MRX_LOGON_RESP& response) {
  const NX_String& deviceVersion = request.ClientState.AppVersion;
  NX_VersionInfo program;
  const NX_String ownVersion = program.ProductVersion();
  if (deviceVersion.IsEmpty() || deviceVersion == ownVersion) {
    LogPrintf("Sending response file '%s'", UsrToPdaFilePath().CStr());
    if (!response.AddAttachment(status, UsrToPdaFilePath(), NX_Path("UsrToPda.tfr"))) {
      return TXWR_ERROR;
    }
    // The sync is done; the device's user hears of what QuickBooks would not take.
    if (m_refused > 0) {
      response.ServerMessage = FormatString(
          "%d change(s) were refused by QuickBooks; see the administrator.",
          static_cast<int>(m_refused));
      Event((" - " + response.ServerMessage).c_str());
    }
    return TXWR_NOT_HANDLED;
  }
  const NX_String oldVersion =
      FormatString("'%s' - old version '%s'.", m_pdaName.c_str(), deviceVersion.c_str());
  const NX_String newVersion =
      FormatString("'%s' - new version '%s'.", m_pdaName.c_str(), ownVersion.c_str());
  const NX_String& deviceType = request.DeviceType;
  if (deviceType == "Palm") {
    LogPrintf(
        "Pda app '%s' needs upgrade to '%s' - is Palm so am sending message demanding upgrade "
        "before sync.",
        deviceVersion.c_str(), ownVersion.c_str());
    Event(" - version change detected.");
    CurrentSyncHost().AddEvent("*** Start app on device then re-sync may fix problem ***");
    CurrentSyncHost().AddEvent("*** else Palm may require manual application upgrade ***");
    CurrentSyncHost().AddEvent(oldVersion);
    CurrentSyncHost().AddEvent(newVersion);
    return SendText(status, kPalmUpgradeText);
  }
  if (deviceType == "PocketPC") {
    LogPrintf("Pda app '%s' needs upgrade to '%s' - sending TovaloUpgrade.exe to pda.",
              deviceVersion.c_str(), ownVersion.c_str());
    Event(" - sending application upgrade.");
    CurrentSyncHost().AddEvent(oldVersion);
    CurrentSyncHost().AddEvent(newVersion);
    if (!response.AddAttachment(status, PTH_DeviceProgramPath(), NX_Path("TovaloUpgrade.exe"))) {
      return TXWR_ERROR;
    }
    // The device keeps the program only with the release's signature of it.
    const NX_Path signature = PTH_DeviceProgramSignaturePath();
    if (!NX_File(signature, "rb").Exists()) {
      LogPrintf("No signature '%s' of the handheld program: the pda will refuse the upgrade.",
                signature.CStr());
      Event(" - the application upgrade has no signature; the pda will refuse it.");
      return TXWR_NOT_HANDLED;
    }
    return response.AddAttachment(status, signature, NX_Path("TovaloUpgrade.sig"))
               ? TXWR_NOT_HANDLED
               : TXWR_ERROR;
  }
  CurrentSyncHost().AddEvent(kUnknownDeviceText);
  status.SetDescription(kUnknownDeviceText);
  return TXWR_ERROR;
}
