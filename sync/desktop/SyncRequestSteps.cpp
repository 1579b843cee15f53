// The request handler's steps: the user check, where attachments go, the device's file, the
// device-initiated steps and the user-to-device file.
#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/DbPaths.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "sync/CombinedRefs.h"
#include "sync/PdaToUsrTfr.h"
#include "sync/SyncHost.h"
#include "sync/SyncRequestHandler.h"
#include "sync/SyncStepContext.h"
#include "sync/UsrToPdaTfr.h"
#include "sync/ReceivedFiles.h"

namespace {

constexpr int32_t kQBCompanyTable = 700;
constexpr int32_t kSyncResolution = 710;

// The company's SyncResolution; 0 when the company cannot be read (the checks that follow
// answer the device about it).
int32_t CompanySyncResolution(int32_t companyRecId) {
  NX_Status status;
  NX_SchemaTable* table = RS_SchemaTableForId(status, SvrSchema, kQBCompanyTable);
  NX_Ptr<NX_Recordset> set =
      table ? RS_RsForTable(status, PTH_TovaloAdminDbPath(), table, -1) : nullptr;
  if (!set || !set->FindRecId(status, companyRecId) || status.Failed()) return 0;
  const NX_FieldValue* value = set->FieldById(kSyncResolution);
  return value ? value->GetI32() : 0;
}

}  // namespace

bool SyncRequestHandler::CheckUser(NX_Status& status, bool answer) {
  AdminUser user;
  const NX_Path admPath = PTH_TovaloAdminDbPath();
  m_userAdmPath = NX_Path();
  m_userFound = FindAdminUser(status, SvrSchema, admPath, m_pdaName, user);
  if (status.Failed()) return false;
  if (!m_userFound) {
    const NX_String text = FormatString("PdaId(%s) is unknown to TovaloAdmin.", m_pdaName.c_str());
    LogText(text.c_str());
    if (answer) SendText(status, text);
    return false;
  }
  // A user the administrator has not (or no longer) let work is served nothing, and what the
  // device sends goes nowhere near the user's files.
  if (!user.active) {
    const NX_String text = FormatString("PdaId(%s) is not active in TovaloAdmin.", m_pdaName.c_str());
    LogText(text.c_str());
    if (answer) SendText(status, text);
    return false;
  }
  m_userRecId = user.recId;
  m_usrDbPath = user.userFilePath;
  m_companyRecId = user.companyRecId;
  if (m_companyRecId == 0) {
    const NX_String text = FormatString(
        "PdaId(%s) is not attached to a QuickBooks company in TovaloAdmin.", m_pdaName.c_str());
    LogText(text.c_str());
    if (answer) SendText(status, text);
    return false;
  }
  m_userAdmPath = admPath;
  return true;
}

void SyncRequestHandler::OnAttachment(const NX_String& pdaName, NX_TxnFileEntry& entry) {
  m_pdaName = pdaName;
  if (!m_userChecked) {
    NX_Status checkStatus;
    CheckUser(checkStatus, false);
    m_userCheckFailed = checkStatus.Failed();
    m_userChecked = true;
    if (m_userCheckFailed) {
      LogPrintf("*** The user check failed: %s ***", checkStatus.Description().c_str());
    }
  }
  const NX_String wire = entry.name.ToString();
  const bool known = m_userFound && !m_usrDbPath.IsEmpty();
  if (!m_userCheckFailed && !known &&
      (wire == "PdaToUsr.tfr" || wire == "Tovalo.log" || wire == "TovaloDbCheckReport.txt")) {
    CurrentSyncHost().AddEvent(FormatString("*** UnknownUser '%s' ***", m_pdaName.c_str()));
  }
  // Every other attachment is dropped (and logged) by the attachment list.
  NX_Path destination;
  if (m_userCheckFailed) {
    return;
  } else if (wire == "PdaToUsr.tfr") {
    destination = known ? PdaToUsrFilePath() : PTH_AdminFolder().JoinChars("DummyTemp.tfr");
    if (known) Event(" - transfer file received from pda.");
  } else if (wire == "Tovalo.log") {
    destination = known ? LogFilePath() : PTH_AdminFolder().JoinChars("DummyTemp.log");
    if (known) Event(" - logfile received from pda.");
    LogPrintf("'%s' - logfile received from pda; '%s'", m_pdaName.c_str(), destination.CStr());
  } else if (wire == "TovaloDbCheckReport.txt") {
    destination = known ? DbCheckFilePath() : PTH_AdminFolder().JoinChars("DummyDbCheck.log");
    if (known) Event(" - DbCheck file received from pda.");
    LogPrintf("'%s' - DbCheck file received from pda: '%s'", m_pdaName.c_str(), destination.CStr());
  } else {
    return;
  }
  if (m_received && !destination.IsEmpty()) {
    entry.target = m_received->Receive(NX_String(wire), destination);
  }
}

bool SyncRequestHandler::RefreshAll(NX_Status& status) {
  UsrToPdaTfr transfer(UsrSchema, PdaSchema, m_usrDbPath, nullptr);
  return transfer.SetupRefreshAll(status);
}

bool SyncRequestHandler::ApplyPdaToUsr(NX_Status& status) {
  const int32_t mode = PdaConflictModeFor(CompanySyncResolution(m_companyRecId));
  PdaToUsrTfr transfer(SvrSchema, PdaSchema, UsrSchema, m_pdaName, PdaToUsrFilePath(), m_usrDbPath,
                       mode, PTH_TovaloAdminDbPath(), m_companyRecId, m_userRecId);
  return transfer.SyncPdaToUsr(status);
}

bool SyncRequestHandler::CheckDeviceFile(NX_Status& status) {
  NX_String damage;
  if (!PdaToUsrCheckRecords(status, PdaToUsrFilePath(), PdaSchema, UsrSchema, damage)) {
    return false;
  }
  m_deviceFileDamaged = !damage.IsEmpty();
  if (m_deviceFileDamaged) LogPrintf("%s", damage.c_str());
  return true;
}

bool SyncRequestHandler::RunDeviceInitiatedSteps(NX_Status& status) {
  SyncStepContext context(SvrSchema, UsrSchema, m_pdaName);
  // The user check under the hold found the user: the steps' check takes that user when its
  // administration database is the same file, instead of looking the user up again.
  if (!m_userAdmPath.IsEmpty()) {
    AdminUser user;
    user.recId = m_userRecId;
    user.companyRecId = m_companyRecId;
    user.userFilePath = m_usrDbPath;
    user.active = true;
    context.KnowUser(m_userAdmPath, user);
  }
  if (!context.CheckAll(status)) return false;
  if (context.syncMethod != SYNC_METHOD_PDA_INITIATED) return true;
  CurrentSyncHost().AddEvent("Performing PdaInitiated steps.");
  RoundTrip(status, context);
  m_refused = context.refusedByQuickBooks;
  return status.IsGood();
}

bool SyncRequestHandler::BuildUsrToPda(NX_Status& status) {
  Event(" - preparing transfer file for pda.");
  const NX_Path target = UsrToPdaFilePath();
  // The new file is written beside the old one and takes its place once complete; only then
  // do the records it carries lose their flags, in one commit with the prepared state.
  const NX_Path written = TempFilePathIn(NX_Path(target.Folder()), "Tfr");
  if (written.IsEmpty()) {
    status.SetDescriptionF("Unable to create a transfer file beside '%s'.", target.CStr());
    return false;
  }
  NX_DbCacheUse use(2);
  NX_Ptr<NX_DbFile> usrDb = OpenSharedDatabase(status, m_usrDbPath, true);
  // References that name a combined record by its own RecId, as earlier releases wrote them,
  // are healed once, after the device's file is applied: the healed records go to the device
  // in this file, and no edit of the device meets them as a change of the server's.
  if (!usrDb || HealStoredCombinedRefs(status, UsrSchema, m_usrDbPath, true) < 0) return false;
  TfrFileSink sink(written);
  UsrToPdaTfr transfer(UsrSchema, PdaSchema, m_usrDbPath, &sink);
  const bool complete = sink.Open(status) && transfer.WriteRecords(status) && sink.Close(status);
  if (!complete || !ReplaceFile(status, written, target)) {
    NX_Status closing;
    sink.Close(closing);
    NX_File(written, "rb").Delete();
    return false;
  }
  m_state.UsrToPdaPrepared = true;
  ControlTableRs control(UsrSchema);
  return transfer.SettleRecords(status) && m_state.Save(status, m_usrDbPath) &&
         control.Open(status, m_usrDbPath) && control.AddMark(status, kMarkCombinedRefsSent) &&
         usrDb->Commit(status) && use.End(status);
}
