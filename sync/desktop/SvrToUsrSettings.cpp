// What step 2 hands a user from the administration database: the print layouts (PrintInfo),
// the user's settings record (UserConfig) and the company's bar-code setting.
#include <cstring>

#include "datamodel/RecordsetHelpers.h"
#include "datamodel/SyncFields.h"
#include "sync/DefaultItems.h"
#include "sync/SvrToUsr.h"
#include "sync/desktop/StepRecords.h"

using fields::Number;
using step2::Removal;

namespace {

constexpr int32_t kPrintInfoTable = 480;
constexpr int32_t kLayoutRecId = 481;
// In the user database a layout has a RecId of its own in 481; this field holds the RecId the same
// layout has in the administration database, and it is what pairs the two records.
constexpr int32_t kLayoutAdmRecId = 483;
constexpr int32_t kLayoutFlags = 484;
constexpr int32_t kLayoutName = 485;
constexpr int32_t kLayoutBlob = 487;

constexpr int32_t kQBCompanyTable = 700;
constexpr int32_t kCompanyRecId = 701;
constexpr int32_t kCompanyBarcode = 713;

// UserConfig fields that are not copied: the record's own standard fields and user name, the
// device's own sync time and request, and the server-only mark of a removed user.
constexpr int32_t kNotCopied[] = {301, 302, 303, 304, 305, 313, 319, 320};

// Values the administrator changes for the device, each taken over only while its changed flag
// is set. The layouts' flags share their value fields' names, so fields go by id.
struct ChangedValue {
  int32_t flag;
  int32_t values[2];  // 0: none
};

constexpr ChangedValue kChangedValues[] = {
    {350, {349, 353}},  // CreditMemoNoChanged: CreditMemoNo, CreditMemoPrefix
    {357, {356, 0}},    // CreditMemoLayout
    {373, {372, 375}},  // EstimateNoChanged: EstimateNo, EstimatePrefix
    {379, {378, 0}},    // EstimateLayout
    {382, {381, 384}},  // InvoiceNoChanged: InvoiceNo, InvoicePrefix
    {388, {387, 0}},    // InvoiceLayout
    {420, {419, 0}},    // PrintNoOfLinesToSkipChanged
    {441, {440, 0}},    // PrinterConnectionChanged
    {443, {442, 0}},    // PrinterSpeedChanged
    {448, {447, 450}},  // PONoChanged: PONo, POPrefix
    {454, {453, 0}},    // PurchaseOrderLayout
};

bool IsNotCopied(int32_t fieldId) {
  for (int32_t id : kNotCopied) {
    if (id == fieldId) return true;
  }
  return false;
}

// The changed flag that governs a value field; 0 when none does.
int32_t FlagOfValue(int32_t fieldId) {
  // Value 353 gives flag 350, and so does 349. A flag's own id stands in no value slot, so asking
  // for 350 gives 0. Ask only with a real field id, since 0 would match an empty second slot.
  for (const ChangedValue& changed : kChangedValues) {
    if (changed.values[0] == fieldId || changed.values[1] == fieldId) return changed.flag;
  }
  return 0;
}

// A flag field that is absent from the record counts as not set.
bool FlagSet(NX_Record& record, int32_t flagId) {
  const NX_FieldValue* flag = record.FieldById(flagId, false);
  return flag && flag->GetBool();
}

}  // namespace

// Merges the administrator's layouts into the user's, each set opened on the key the merge
// compares: 481 on the administration side, 483 on the user side. When a table or recordset cannot
// be had it returns early, and the caller learns of it only through status.
void SvrToUsr::SyncPrintInfo(NX_Status& status) {
  NX_SchemaTable* admTable = RS_SchemaTableForId(status, m_svrSchema, kPrintInfoTable);
  NX_SchemaTable* usrTable = RS_SchemaTableForId(status, m_usrSchema, kPrintInfoTable);
  if (!admTable || !usrTable) return;
  NX_Ptr<NX_Recordset> admSet = RS_RsForTable(status, m_params.admPath, admTable, kLayoutRecId);
  NX_Ptr<NX_Recordset> usrSet =
      admSet ? RS_RsForTable(status, m_params.usrPath, usrTable, kLayoutAdmRecId) : nullptr;
  if (!usrSet) return;

  struct Ops {
    SvrToUsr& step;
    NX_Status& status;
    NX_Recordset& admSet;
    NX_Recordset& usrSet;

    int32_t SourceKey(NX_Record& a) { return Number(a, kLayoutRecId); }
    int32_t DestKey(NX_Record& u) { return Number(u, kLayoutAdmRecId); }
    // AddPrintInfo returns nothing, so status alone tells whether the new record was filled. A
    // half-filled one is cancelled and never reaches Update.
    bool Add() {
      usrSet.AddNew(status);
      step.AddPrintInfo(status, *admSet.GetSchemaTable(), *usrSet.GetSchemaTable(),
                        *admSet.GetRecord(), *usrSet.GetRecord());
      if (status.Failed()) {
        usrSet.CancelNew(status);
        return false;
      }
      return usrSet.Update(status);
    }
    void Pair(NX_Record& a, NX_Record& u) {
      // The layout's type is not compared: a type alone changes nothing on the device.
      bool changed = false;
      const NX_FieldValue* admName = a.FieldById(kLayoutName, false);
      NX_FieldValue* usrName = u.FieldById(kLayoutName, true);
      // A name missing on the administration side leaves the user's name as it is; the same holds
      // for the blob below.
      if (admName && std::strcmp(admName->Text().c_str(), usrName->Text().c_str()) != 0) {
        usrName->Assign(*admName);
        changed = true;
      }
      const NX_FieldValue* admBlob = a.FieldById(kLayoutBlob, false);
      NX_FieldValue* usrBlob = u.FieldById(kLayoutBlob, true);
      if (admBlob && admBlob->Compare(*usrBlob) != 0) {
        usrBlob->Assign(*admBlob);
        changed = true;
      }
      // An unchanged layout is neither written nor flagged again.
      if (!changed) return;
      NX_FieldValue* flags = u.FieldById(kLayoutFlags, true);
      // A layout still flagged SF_HST_NEW keeps that flag and simply carries the newer name or
      // blob; any other flag value becomes SF_HST_MOD.
      if (flags->GetI32() != SF_HST_NEW) flags->SetI32(SF_HST_MOD);
      usrSet.Update(status);
    }
    Removal Gone() {
      return step2::RemoveFromDevice(status, usrSet,
                                     usrSet.GetSchemaTable()->FindFieldById(kLayoutFlags), HST_DEL,
                                     SF_HST_MOD);
    }
  };
  // Ops only refers to the recordsets and status of this call, so it must not outlive it.
  Ops ops{*this, status, *admSet, *usrSet};
  step2::SortedMerge(status, *admSet, *usrSet, ops);
}

// Walks the user table's fields, so columns that exist only in the administration table are
// ignored. Administration layout 12 gets a fresh RecId in 481, 12 in 483 and SF_HST_NEW in its
// flags.
void SvrToUsr::AddPrintInfo(NX_Status& status, const NX_SchemaTable& admTable,
                            const NX_SchemaTable& usrTable, NX_Record& a, NX_Record& u) {
  NX_SchemaIterator<NX_SchemaField> it;
  for (usrTable.GetFieldIterator(it); it.Get(); it.Next()) {
    const NX_SchemaField* field = it.Get();
    NX_FieldValue* value = u.FieldByDef(field, true);
    switch (field->GetId()) {
      case kLayoutRecId: {
        const int32_t recId = Control().NextRecId(status);
        // Leaves the record partly filled; the caller decides by status whether to drop it.
        if (recId < 0) return;
        value->SetI32(recId);
        break;
      }
      case kLayoutFlags:
        value->SetI32(SF_HST_NEW);
        break;
      case kLayoutAdmRecId:
        value->SetI32(Number(a, kLayoutRecId));
        break;
      default:
        if (admTable.FindFieldById(field->GetId())) {
          if (const NX_FieldValue* admValue = a.FieldById(field->GetId(), false)) {
            value->Assign(*admValue);
          }
        }
        break;
    }
  }
}

// Takes each field of the user's table from the administration record unless it is listed as not
// copied, its changed flag is clear, or the administration record has no value for it.
void SvrToUsr::CopyUserConfig(NX_Status& status, NX_Record& admConfig, NX_Record& usrConfig) {
  const NX_SchemaTable* usrTable = UsrTable(300);
  NX_SchemaIterator<NX_SchemaField> it;
  for (usrTable->GetFieldIterator(it); it.Get(); it.Next()) {
    const NX_SchemaField* field = it.Get();
    const int32_t id = field->GetId();
    if (IsNotCopied(id)) continue;
    const int32_t flag = FlagOfValue(id);
    // With 382 clear, the user's 381 and 384 stay as they are; with it set, both are overwritten.
    // Field 382 itself has no governing flag and is copied either way.
    if (flag != 0 && !FlagSet(admConfig, flag)) continue;
    const NX_FieldValue* admValue = admConfig.FieldById(id, false);
    if (admValue) usrConfig.FieldByDef(field, true)->Assign(*admValue);
  }
  // Comes after the loop so that it works on the record with the copied values in place.
  SetupDefaultItems(status, usrConfig, m_params);
}

// Call this only after CopyUserConfig has read the same record; cleared earlier, the flags would
// make it skip the administrator's new values. The record is changed in memory only, so saving it
// is up to the caller.
void SvrToUsr::ClearChangedFlags(NX_Record& admConfig) {
  for (const ChangedValue& changed : kChangedValues) {
    if (NX_FieldValue* flag = admConfig.FieldById(changed.flag, false)) flag->SetBool(false);
  }
}

// Returns -1 when the setting cannot be read, with the reason left in status.
int32_t SvrToUsr::CompanyBarcode(NX_Status& status) {
  NX_SchemaTable* table = RS_SchemaTableForId(status, m_svrSchema, kQBCompanyTable);
  NX_Ptr<NX_Recordset> set =
      table ? RS_RsForTable(status, m_params.admPath, table, kCompanyRecId) : nullptr;
  if (!set) return -1;
  if (!set->FindRecId(status, m_companyRecId)) {
    // When the lookup itself failed, its own description is kept; this text is for a search that
    // worked but found no company.
    if (status.IsGood()) {
      status.SetDescriptionF(
          "*** Svr->Usr the administration database holds no company with RecId(%d) for the "
          "user with RecId(%d).  Please advise Tovalo Support of the circumstances of this "
          "error ***",
          static_cast<int>(m_companyRecId), static_cast<int>(m_params.userRecId));
    }
    return -1;
  }
  return Number(*set->GetRecord(), kCompanyBarcode);
}
