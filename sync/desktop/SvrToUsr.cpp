// Step 2's driver: the user's settings records, the walk over the tables of the two schemas,
// and the final writes and commits.
#include "sync/SvrToUsr.h"

#include <optional>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_DbMemoryBudget.h"
#include "NX_Common_V1/NX_Log.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "datamodel/SyncFields.h"
#include "sync/CombinedRefs.h"
#include "sync/HstToSvr.h"

namespace {

constexpr int32_t kControlTable = 100;
constexpr int32_t kUserConfigTable = 300;
constexpr int32_t kPrintInfoTable = 480;
constexpr int32_t kCustomerTable = 1900;

constexpr int32_t kUserRecId = 301;
constexpr int32_t kUserSyncFlags = 304;
constexpr int32_t kUserCompany = 307;
constexpr int32_t kUserLastSync = 318;
constexpr int32_t kUserBarcode = 465;

// Passes over a list table in a user's first sync, so that records that need another record of
// the same table (a job needs its customer) arrive once that one is there.
constexpr int32_t kFirstSyncPasses = 4;

// User tables the step leaves alone.
bool IsSkippedUserTable(int32_t id) {
  return id == 280 || id == 600 || id == 290;  // TfrState, DbCheck, TfrData
}

// Server tables with no user counterpart.
bool IsSkippedServerTable(int32_t id) {
  return id == 500 || id == 900 || id == 700;  // Conflict, SyncWorker, QBCompany
}

// Tables both schemas hold that the step does not merge: the device's own transactions, and
// the tables the driver handles itself.
bool IsSkippedPair(int32_t id) {
  return id == 7200 || id == 7150 || id == 8900 || id == kControlTable || id == kUserConfigTable;
}

// A record set over a table ordered by its field of that name.
NX_Ptr<NX_Recordset> SetOrderedBy(NX_Status& status, const NX_Path& path, NX_SchemaTable& table,
                                  const char* fieldName) {
  const NX_SchemaField* field = table.FindFieldByName(fieldName);
  if (!field) {
    status.SetDescriptionF(
        "*** Svr->Usr table '%s' has no field '%s'.  Please advise Tovalo Support of the "
        "circumstances of this error ***",
        table.GetName(), fieldName);
    return nullptr;
  }
  return RS_RsForTable(status, path, &table, field->GetId());
}

bool Commit(NX_Status& status, NX_DbFile* db) {
  return db && db->Commit(status, true);
}

}  // namespace

void RunSvrToUsr(NX_Status& status, const SyncStepParams& params) {
  RunInStepCacheUse(status, [&params](NX_Status& stepStatus) {
    SvrToUsr(SvrSchema, UsrSchema).SyncSvrToUsr(stepStatus, params);
  });
}

SvrToUsr::SvrToUsr(const NX_Schema& svrSchema, const NX_Schema& usrSchema)
    : m_svrSchema(svrSchema), m_usrSchema(usrSchema) {}

SvrToUsr::~SvrToUsr() = default;

void SvrToUsr::SyncSvrToUsr(NX_Status& status, const SyncStepParams& params) {
  LogPrintf(
      "SyncSvrToUsr() entered with params:\n   AdmPath <%s>\n   SvrPath <%s>\n   UsrPath <%s>\n"
      "   ConflictFlag <%d>\n   UsrRecId     <%d>",
      params.admPath.CStr(), params.svrPath.CStr(), params.usrPath.CStr(),
      static_cast<int>(params.syncResolution), static_cast<int>(params.userRecId));
  m_params = params;
  m_parentStates.clear();

  // The three databases stay open for the whole run, so each table's record sets find them
  // loaded and the final commits reach the files the step wrote.
  NX_Ptr<NX_DbFile> admDb = OpenSharedDatabase(status, m_params.admPath, true);
  NX_Ptr<NX_DbFile> svrDb = admDb ? OpenSharedDatabase(status, m_params.svrPath, true) : nullptr;
  NX_Ptr<NX_DbFile> usrDb = svrDb ? OpenSharedDatabase(status, m_params.usrPath, true) : nullptr;
  if (!usrDb) return;
  // The server's references that name a combined record by its own RecId, as earlier releases
  // wrote them, are healed once before any is translated for the user.
  if (HealStoredCombinedRefs(status, m_svrSchema, m_params.svrPath, false) < 0 ||
      !Commit(status, svrDb.Get())) {
    return;
  }

  LogPrintf("Svr->Usr - init ControlRec for Usr db.");
  m_control = std::make_unique<ControlTableRs>(m_usrSchema);
  if (!m_control->Open(status, m_params.usrPath)) return;

  NX_Recordset admSet;
  NX_Recordset usrSet;
  if (OpenUserConfigs(status, admSet, usrSet)) {
    // The new records' ids in runs: one write of the Control record a run, not one a record.
    m_control->BeginRuns(kControlRecIdRun);
    Run(status);
    NX_Status ended;
    if (!m_control->EndRuns(ended) && status.IsGood()) status = ended;
  }
  // The administration record's changed flags are cleared only once the user database holds
  // the values they announce: a value whose copy did not reach the user database goes out
  // again at the next run.
  if (status.IsGood() && Commit(status, usrDb.Get())) {
    ClearChangedFlags(*m_admConfig);
    if (admSet.Update(status)) Commit(status, admDb.Get());
  }
  m_admConfigSet = m_usrConfigSet = nullptr;
  m_admConfig = m_usrConfig = nullptr;
}

void SvrToUsr::Run(NX_Status& status) {
  const int32_t barcode = CompanyBarcode(status);
  if (status.Failed()) return;

  // A user whose database holds no customer yet gets everything in several passes.
  bool firstSync = false;
  {
    NX_Ptr<NX_Recordset> customers =
        RS_RsForTable(status, m_params.usrPath, m_usrSchema.FindTableById(kCustomerTable), -1);
    if (!customers) return;
    firstSync = customers->GetCount(status) == 0;
  }
  if (status.Failed()) return;

  SyncTables(status, firstSync);
  if (status.Failed()) return;

  m_admConfig->FieldById(kUserBarcode, true)->SetI32(barcode);
  CopyUserConfig(status, *m_admConfig, *m_usrConfig);
  if (status.Failed()) return;

  // The user's copy keeps the time of the previous run (copied above); the administration
  // record takes this run's.
  m_admConfig->FieldById(kUserLastSync, true)->SetI32(NX_Date::NowSeconds());
  if (m_admConfigSet->Update(status)) m_usrConfigSet->Update(status);
}

bool SvrToUsr::OverwriteUserCopy(NX_Status& status, const SyncStepParams& params,
                                 int32_t tableId, int32_t usrRecId) {
  m_params = params;
  m_control = std::make_unique<ControlTableRs>(m_usrSchema);
  if (!m_control->Open(status, m_params.usrPath)) return false;
  NX_Recordset admConfigSet;
  NX_Recordset usrConfigSet;
  if (!OpenUserConfigs(status, admConfigSet, usrConfigSet)) return false;
  bool written = false;
  NX_SchemaTable* svrTable = RS_SchemaTableForId(status, m_svrSchema, tableId);
  NX_SchemaTable* usrTable = svrTable ? RS_SchemaTableForId(status, m_usrSchema, tableId) : nullptr;
  const NX_SchemaField* svrRecId = usrTable ? usrTable->FindFieldByName("Svr_RecId") : nullptr;
  NX_Ptr<NX_Recordset> usrSet =
      svrRecId ? RS_RsForTableOrderByRecId(status, m_params.usrPath, usrTable, usrRecId) : nullptr;
  if (usrTable && !svrRecId) {
    status.SetDescriptionF("*** Svr->Usr table '%s' has no server copies ***", usrTable->GetName());
  }
  if (usrSet) {
    NX_Record& u = *usrSet->GetRecord();
    const NX_FieldValue* svrId = u.FieldByDef(svrRecId, false);
    NX_Ptr<NX_Recordset> svrSet = RS_RsForTableOrderByRecId(status, m_params.svrPath, svrTable,
                                                            svrId ? svrId->GetI32() : 0);
    if (svrSet) {
      UpdateRecord(status, *usrTable, *svrSet->GetRecord(), u);
      TranslateReferences(status, *svrTable, *usrTable, *svrSet->GetRecord(), u, nullptr);
      ChangeSyncFlags(u, 0, SF_PDA_MOD);
      written = status.IsGood() && usrSet->Update(status);
    }
  }
  ReleaseLookups();
  m_admConfigSet = m_usrConfigSet = nullptr;
  m_admConfig = m_usrConfig = nullptr;
  return written;
}

bool SvrToUsr::OpenUserConfigs(NX_Status& status, NX_Recordset& admSet, NX_Recordset& usrSet) {
  NX_SchemaTable* admTable = RS_SchemaTableForId(status, m_svrSchema, kUserConfigTable);
  NX_SchemaTable* usrTable = RS_SchemaTableForId(status, m_usrSchema, kUserConfigTable);
  if (!admTable || !usrTable) return false;
  admSet.AttachFilter(new NX_Filter(admTable, kUserRecId));
  usrSet.AttachFilter(new NX_Filter(usrTable, kUserRecId));
  LogPrintf("Svr->Usr - Opening user config records.");
  NX_DbDbTableCreate admReference(m_params.admPath, true);
  NX_DbDbTableCreate usrReference(m_params.usrPath, true);
  if (!admSet.Open(status, admReference) || !usrSet.Open(status, usrReference)) return false;
  // Going on with whatever record the set stands on would hand this user another user's
  // settings.
  if (!admSet.FindRecId(status, m_params.userRecId)) {
    if (status.IsGood()) {
      status.SetDescriptionF(
          "*** Svr->Usr the administration database holds no UserConfig record with "
          "RecId(%d).  Please advise Tovalo Support of the circumstances of this error ***",
          static_cast<int>(m_params.userRecId));
    }
    return false;
  }

  if (usrSet.GetCount(status) == 0 && status.IsGood()) {
    LogPrintf("Svr->Usr - Creating NEW UserConfig record in User db.");
    const int32_t recId = Control().NextRecId(status);
    if (recId < 0) return false;
    usrSet.AddNew(status);
    usrSet.FieldById(kUserRecId)->SetI32(recId);
    usrSet.FieldById(kUserSyncFlags)->SetI32(SF_HST_NEW);
    if (!usrSet.Update(status)) return false;
  }
  if (status.Failed()) return false;

  m_admConfigSet = &admSet;
  m_usrConfigSet = &usrSet;
  m_admConfig = admSet.GetRecord();
  m_usrConfig = usrSet.GetRecord();
  const NX_FieldValue* company = m_admConfig->FieldById(kUserCompany, false);
  m_companyRecId = company ? company->GetI32() : 0;
  m_customerFilter.Load(*m_admConfig, false);
  return true;
}

void SvrToUsr::SyncTables(NX_Status& status, bool firstSync) {
  NX_SchemaTable* svrTable = m_svrSchema.GetFirstTable();
  NX_SchemaTable* usrTable = m_usrSchema.GetFirstTable();
  while (svrTable && status.IsGood()) {
    const int32_t svrId = svrTable->GetId();
    const int32_t usrId = usrTable ? usrTable->GetId() : -1;
    if (usrTable && IsSkippedUserTable(usrId)) {
      usrTable = usrTable->GetNext();
      continue;
    }
    if (IsSkippedServerTable(svrId)) {
      svrTable = svrTable->GetNext();
      continue;
    }
    if (usrTable && IsSkippedPair(svrId) && svrId == usrId) {
      svrTable = svrTable->GetNext();
      usrTable = usrTable->GetNext();
      continue;
    }
    if (svrId != usrId) {
      LogPrintf("Svr->Usr - table missmatch; svr<%d> usr<%d>", static_cast<int>(svrId),
                static_cast<int>(usrId));
      status.SetDescription("See log");
      return;
    }
    if (svrId == kPrintInfoTable) {
      SyncPrintInfo(status);
    } else {
      SyncDataTable(status, *svrTable, *usrTable, firstSync);
    }
    svrTable = svrTable->GetNext();
    usrTable = usrTable->GetNext();
  }
}

void SvrToUsr::SyncDataTable(NX_Status& status, NX_SchemaTable& svrTable, NX_SchemaTable& usrTable,
                             bool firstSync) {
  const int32_t passes = firstSync && IsListTable(usrTable) ? kFirstSyncPasses : 1;
  // Every server record of the table is compared, by each index of the user table, with the
  // records beside its place: as step 1 does for the server database, the user database keeps
  // the keys of them all for the table's merge rather than read records from the file again
  // and again (a budget of its own size would hold the keys of a small company only).
  std::optional<NX_DbBudgetRaise> raise;
  // Whether the user table held no record before this merge.
  bool copiesNew = false;
  int32_t pass = 1;
  for (;; ++pass) {
    NX_Ptr<NX_Recordset> svrSet = SetOrderedBy(status, m_params.svrPath, svrTable, "RecId");
    NX_Ptr<NX_Recordset> usrSet =
        svrSet ? SetOrderedBy(status, m_params.usrPath, usrTable, "Svr_RecId") : nullptr;
    if (!usrSet) return;
    if (!raise) {
      const NX_Ptr<NX_DbFile> usrDb = FindOpenDatabase(m_params.usrPath);
      const int32_t records = svrSet->GetCount(status);
      if (status.Failed()) return;
      raise.emplace(usrDb ? usrDb->MemoryBudget() : nullptr,
                    int64_t{records} * kHstToSvrKeptKeyBytes);
      copiesNew = usrSet->GetCount(status) == 0;
      if (status.Failed()) return;
    }
    MergeTable(status, *svrSet, *usrSet);
    if (status.Failed()) return;
    svrSet->MoveFirst(status);
    usrSet->MoveFirst(status);
    if (status.Failed()) return;
    ApplyUserSettings(status, usrTable, *m_admConfig, *m_usrConfig, *svrSet, *usrSet, copiesNew);
    if (status.Failed()) return;
    // What the upkeep noted in the user's settings as applied.
    if (!m_usrConfigSet->Update(status)) return;
    if (pass == passes) break;
    // Everything arrived: no need for another pass.
    const int32_t svrCount = svrSet->GetCount(status);
    const int32_t usrCount = usrSet->GetCount(status);
    if (status.Failed()) return;
    if (svrCount == usrCount) break;
  }
  if (pass > 1) LogPrintf("Svr->Usr - '%s' took %d passes.", usrTable.GetName(), pass);
}
