// The apply's rules beyond plain records: the UserConfig merge, conflicts with the server side
// and the device's database check report.
#include <string>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_RecordCodec.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/SyncFields.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"
#include "sync/SyncHost.h"
#include "sync/desktop/FieldReads.h"
#include "sync/desktop/PdaToUsrApply.h"

namespace {

// A group of UserConfig values the device may change unless the administrator changed them:
// the values, then their changed flag.
struct MergeGroup {
  int32_t values[2];  // 0: none
  int32_t changedFlag;
};

constexpr MergeGroup kMergeGroups[] = {
    {{353, 349}, 350},  // CreditMemoPrefix, CreditMemoNo
    {{356, 0}, 357},    // CreditMemoLayout
    {{375, 372}, 373},  // EstimatePrefix, EstimateNo
    {{378, 0}, 379},    // EstimateLayout
    {{384, 381}, 382},  // InvoicePrefix, InvoiceNo
    {{387, 0}, 388},    // InvoiceLayout
    {{419, 0}, 420},    // PrintNoOfLinesToSkip
    {{440, 0}, 441},    // PrinterConnection
    {{442, 0}, 443},    // PrinterSpeed
    {{450, 447}, 448},  // POPrefix, PONo
    {{453, 0}, 454},    // PurchaseOrderLayout
};
// Taken from the device always.
constexpr int32_t kAddrUseRemote = 469;

constexpr int32_t kConflictTable = 500;
constexpr int32_t kConflictRecId = 501;
constexpr int32_t kConflictDateTime = 502;
constexpr int32_t kConflictDesc = 503;
constexpr int32_t kConflictSyncStep = 504;
constexpr int32_t kConflictTableId = 505;
constexpr int32_t kConflictCompany = 506;
constexpr int32_t kConflictUser = 507;
constexpr int32_t kConflictUsrRecord = 510;
constexpr int32_t kConflictPdaRecord = 511;
// The step number under which a device's transfer file records its conflicts.
constexpr int32_t kPdaSyncStep = 4;

constexpr int32_t kDbCheckName = 605;

// Copies one field by id from the device record to the user record.
void CopyField(int32_t fieldId, NX_Record& from, const NX_SchemaTable& fromTable, NX_Record& to,
               const NX_SchemaTable& toTable) {
  const NX_SchemaField* source = fromTable.FindFieldById(fieldId);
  const NX_SchemaField* target = toTable.FindFieldById(fieldId);
  const NX_FieldValue* value = source ? from.FieldByDef(source, false) : nullptr;
  NX_FieldValue* stored = target ? to.FieldByDef(target, true) : nullptr;
  if (value && stored) stored->Assign(*value);
}

void SetBlob(NX_Recordset& set, int32_t fieldId, const NX_SchemaTable& table, NX_Record& record) {
  NX_Buffer bytes;
  RecordSerializeToBuffer(table, record, bytes);
  if (NX_FieldValue* value = set.FieldById(fieldId)) value->SetBlob(bytes.Data(), bytes.Length());
}

}  // namespace

void PdaToUsrApply::MergeUserConfig(NX_Record& usrRecord, TableRun& run) {
  const NX_SchemaTable& usr = run.usrTable;
  for (const MergeGroup& group : kMergeGroups) {
    const NX_SchemaField* flagField = usr.FindFieldById(group.changedFlag);
    NX_FieldValue* flag = flagField ? usrRecord.FieldByDef(flagField, true) : nullptr;
    if (!flag) continue;
    // The administrator's change goes to the device with this transfer.
    if (!flag->GetBool()) {
      for (int32_t fieldId : group.values) {
        if (fieldId != 0) CopyField(fieldId, run.pdaRecord, run.pdaTable, usrRecord, usr);
      }
    }
    flag->SetBool(false);
  }
  CopyField(kAddrUseRemote, run.pdaRecord, run.pdaTable, usrRecord, usr);
}

bool PdaToUsrApply::ConflictRecorded(NX_Status& status, TableRun& run, int32_t recId) {
  NX_SchemaTable* table = RS_SchemaTableForId(status, m_tfr.m_svrSchema, kConflictTable);
  NX_Ptr<NX_Recordset> set = table ? tfr::OpenTable(status, m_tfr.m_svrDbPath, *table) : nullptr;
  if (!set) return false;
  const NX_SchemaField* usrRecId = run.usrTable.FindFieldByName("RecId");
  bool found = false;
  tfr::WalkRecords(status, *set, [&](NX_Record& conflict) {
    if (found || fields::Number(conflict, kConflictSyncStep) != kPdaSyncStep ||
        fields::Number(conflict, kConflictTableId) != run.usrTable.GetId() ||
        fields::Number(conflict, kConflictUser) != m_tfr.m_userRecId) {
      return tfr::Visit::kKept;
    }
    NX_FieldValue* blob = conflict.FieldById(kConflictUsrRecord, false);
    if (!blob || blob->BlobLength() == 0 || !usrRecId) return tfr::Visit::kKept;
    NX_Record copy;
    NX_ByteReader reader(blob->BlobBytes(), static_cast<size_t>(blob->BlobLength()));
    if (RecordDeserialize(run.usrTable, copy, reader)) {
      const NX_FieldValue* value = copy.FieldByDef(usrRecId, false);
      found = value && value->GetI32() == recId;
    }
    return tfr::Visit::kKept;
  });
  return found;
}

void PdaToUsrApply::RecordConflict(NX_Status& status, TableRun& run, NX_Record& usrRecord) {
  const int32_t recId = RecordRecId(usrRecord);
  if (ConflictRecorded(status, run, recId) || status.Failed()) return;

  // Nobody may be held at the desktop to read this: the text goes to the event history.
  if (const NX_SchemaField* name = run.usrTable.FindFieldByName("Name")) {
    const NX_FieldValue* value = usrRecord.FieldByDef(name, false);
    CurrentSyncHost().AddEvent(FormatString(
        "The record '%s' from table = '%s' has been changed\nboth on the PDA and in "
        "QuickBooks.\nThe current setting is 'Manual Resolution' .\nChoose either 'QuickBooks "
        "Wins' or 'PDA Wins' in TovaloAdmin and try again.",
        value ? value->Text().c_str() : "", run.pdaTable.GetName()));
  }

  ControlTableRs control(m_tfr.m_svrSchema);
  if (!control.Open(status, m_tfr.m_svrDbPath)) return;
  const int32_t conflictRecId = control.NextRecId(status);
  if (status.Failed()) return;
  NX_SchemaTable* table = RS_SchemaTableForId(status, m_tfr.m_svrSchema, kConflictTable);
  NX_Ptr<NX_Recordset> set = table ? tfr::OpenTable(status, m_tfr.m_svrDbPath, *table) : nullptr;
  if (!set) return;
  set->AddNew(status);
  if (status.Failed()) return;
  set->FieldById(kConflictRecId)->SetI32(conflictRecId);
  set->FieldById(kConflictDateTime)->SetI32(NX_Date::NowSeconds());
  set->FieldById(kConflictDesc)
      ->SetString("PDA record is conflict with USR record. Manual resolution is required");
  set->FieldById(kConflictSyncStep)->SetI32(kPdaSyncStep);
  set->FieldById(kConflictTableId)->SetI32(run.usrTable.GetId());
  set->FieldById(kConflictCompany)->SetI32(m_tfr.m_companyRecId);
  set->FieldById(kConflictUser)->SetI32(m_tfr.m_userRecId);
  SetBlob(*set, kConflictPdaRecord, run.pdaTable, run.pdaRecord);
  SetBlob(*set, kConflictUsrRecord, run.usrTable, usrRecord);
  set->Update(status);
}

bool PdaToUsrApply::WriteDbCheckReport(NX_Status& status) {
  NX_SchemaTable* table = m_tfr.m_usrSchema.FindTableById(tfr::kDbCheckTable);
  if (!table) return true;
  NX_Ptr<NX_Recordset> set = tfr::OpenTable(status, m_tfr.m_usrDbPath, *table);
  if (!set) return false;
  const int32_t count = set->GetCount(status);
  if (status.Failed() || count == 0) return status.IsGood();

  // The report replaces the last one whole: a server stopped while writing it leaves the old
  // report, and the records, deleted only afterwards, are written again by the next apply.
  std::string report;
  tfr::WalkRecords(status, *set, [&](NX_Record& record) {
    const NX_FieldValue* name = record.FieldById(kDbCheckName, false);
    if (name) report += name->Text().c_str();
    report += "\r\n";
    return tfr::Visit::kKept;
  });
  if (status.Failed()) return false;
  const NX_Path path = m_tfr.DbCheckReportPath();
  const int32_t error = plat::ReplaceFileContent(path.CStr(), kNX_PathSpace, report);
  if (error != plat::kErrorSuccess) {
    status.SetDescriptionF("Unable to write '%s': %s", path.CStr(),
                           plat::SystemErrorText(error).c_str());
    status.SetCode(error);
    return false;
  }
  return set->DeleteAll(status);
}
