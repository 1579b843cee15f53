// Step 6's work on the records around a sent one: the new key passed to the records that refer
// to it, the pending flag of new credit memos and invoices, and the card numbers of payments.
#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Registry.h"
#include "datamodel/DbPaths.h"
#include "datamodel/RecordsetHelpers.h"
#include "sync/SvrToHst.h"

namespace {

// The records that refer to a newly added record by its RecId: the table, the reference field
// and the companion field that receives the new key; the lines of a transaction also lose
// their flags with their header's.
struct Dependent {
  int32_t sentTable;
  int32_t tableId;
  int32_t refField;
  int32_t companionField;
  bool clearFlags;
};
constexpr Dependent kDependents[] = {
    // Items: sub-items, and the lines that name the item (any item table: a RecId names one
    // record across the whole database).
    {2900, 2900, 2913, 2914, false},
    {2900, 7500, 7511, 7512, false},
    {2900, 7900, 7911, 7912, false},
    {2900, 8300, 8311, 8312, false},
    {2900, 8700, 8711, 8712, false},
    {2900, 7200, 7211, 7212, false},
    {3500, 3500, 3513, 3514, false},
    {3500, 7500, 7511, 7512, false},
    {3500, 7900, 7911, 7912, false},
    {3500, 8300, 8311, 8312, false},
    {3500, 8700, 8711, 8712, false},
    {3500, 7200, 7211, 7212, false},
    {4900, 4900, 4913, 4914, false},
    {4900, 7500, 7511, 7512, false},
    {4900, 7900, 7911, 7912, false},
    {4900, 8300, 8311, 8312, false},
    {4900, 8700, 8711, 8712, false},
    {4900, 7200, 7211, 7212, false},
    // Customers: jobs, transactions, and purchase-order lines bought for a customer.
    {1900, 1900, 1912, 1913, false},
    {1900, 7300, 7311, 7312, false},
    {1900, 7700, 7710, 7711, false},
    {1900, 8100, 8110, 8111, false},
    {1900, 8900, 8909, 8910, false},
    {1900, 8700, 8724, 8725, false},
    // Vendors: purchase orders, and the items they are the preferred vendor of.
    {6900, 8500, 8511, 8512, false},
    {6900, 2900, 2928, 2929, false},
    {6900, 3500, 3535, 3536, false},
    {6900, 4900, 4935, 4936, false},
    // Transactions: their lines.
    {7300, 7500, 7509, 7510, true},
    {7700, 7900, 7909, 7910, true},
    {8100, 8300, 8309, 8310, true},
    {8500, 8700, 8709, 8710, true},
};
// Payments have no dependents.
constexpr int32_t kReceivePayment = 8900;

constexpr int32_t kCardNumber = 8917;
constexpr int32_t kExpirationDate = 8918;
constexpr int32_t kMemo = 8919;

}  // namespace

void SvrToHst::AssignHeaderRefsToDependents(NX_Status& status, const NX_SchemaTable& table,
                                            int32_t recId, const NX_String& key) {
  bool known = table.GetId() == kReceivePayment;
  for (const Dependent& row : kDependents) {
    if (row.sentTable != table.GetId()) continue;
    known = true;
    AssignRefs(status, recId, key, row.clearFlags, row.tableId, row.refField, row.companionField);
    if (status.Failed()) return;
  }
  if (!known) {
    status.SetDescriptionF(
        "*** Svr->Hst <%s> table not expected in AssignHeaderRefsToDependents(). Please advise "
        "Tovalo Support of the circumstances of this error ***",
        table.GetName());
  }
}

void SvrToHst::AssignRefs(NX_Status& status, int32_t recId, const NX_String& key, bool clearFlags,
                          int32_t tableId, int32_t refField, int32_t companionField) {
  NX_SchemaTable* table = RS_SchemaTableForId(status, m_schema, tableId);
  const NX_SchemaField* ref = table ? table->FindFieldById(refField) : nullptr;
  const NX_SchemaField* companion = table ? table->FindFieldById(companionField) : nullptr;
  const NX_SchemaField* flags = table ? table->FindFieldByName("SyncFlags") : nullptr;
  if (!ref || !companion || !flags) {
    if (status.IsGood()) {
      status.SetDescriptionF("*** Svr->Hst table %d lacks field %d or %d ***",
                             static_cast<int>(tableId), static_cast<int>(refField),
                             static_cast<int>(companionField));
    }
    return;
  }
  // Through the reference's index where the table has one; else every record is looked at.
  NX_Ptr<NX_Recordset> all = RS_RsForTable(status, m_params.svrPath, table, -1);
  if (!all) return;
  NX_Ptr<NX_Recordset> set = all;
  const bool indexed = all->GetTable() && all->GetTable()->FindIndex(refField) != nullptr;
  if (indexed) {
    NX_FieldValue* condition = NX_Record::NewValue(ref);
    condition->SetI32(recId);
    set = new NX_Recordset(new NX_Filter(table, new NX_FilterWhereExact(condition), refField));
    NX_DbDbTableCreate reference(m_params.svrPath, true);
    if (!set->Open(status, reference)) {
      if (status.IsGood()) {
        status.SetDescriptionF("*** Svr->Hst unable to open '%s' table ***", table->GetName());
      }
      return;
    }
  }
  for (; status.IsGood() && !set->IsBOF() && !set->IsEOF(); set->MoveNext(status)) {
    NX_Record& record = *set->GetRecord();
    const NX_FieldValue* value = record.FieldByDef(ref, false);
    if (!indexed && (!value || value->GetI32() != recId)) continue;
    record.FieldByDef(companion, true)->SetString(key);
    if (clearFlags) record.FieldByDef(flags, true)->SetI32(0);
    if (!set->Update(status)) return;
  }
}

void SvrToHst::ApplyIsPending(NX_Status& status, const NX_SchemaTable& table, NX_Recordset& set) {
  const NX_String valueName = NX_String(table.GetName()) + "_IsPending";
  const NX_String setting = NX_Registry(PTH_kProductKey).GetString(status, valueName.c_str(), "");
  if (status.Failed()) return;
  if (!setting.IsEmpty() && setting != "1") return;
  const NX_SchemaField* pending = table.FindFieldByName("IsPending");
  if (pending) set.GetRecord()->FieldByDef(pending, true)->SetBool(true);
}

void SvrToHst::MoveCardNumbersToMemo(NX_Status& status) {
  NX_Ptr<NX_Recordset> set = RS_RsForTable(
      status, m_params.svrPath, RS_SchemaTableForId(status, m_schema, kReceivePayment), -1);
  for (; set && status.IsGood() && !set->IsBOF() && !set->IsEOF(); set->MoveNext(status)) {
    NX_Record& payment = *set->GetRecord();
    NX_FieldValue* card = payment.FieldById(kCardNumber, true);
    const NX_String entered = card->Text();
    NX_String number;
    for (const char* c = entered.c_str(); *c; ++c) {
      if (*c != ' ') number += *c;
    }
    if (number.IsEmpty()) continue;
    NX_String text = "Card No. " + number;
    NX_FieldValue* expiry = payment.FieldById(kExpirationDate, true);
    if (expiry->GetI32() != 0) text += " Exp. Date " + NX_Date(expiry->GetI32()).Format("%m/%y");
    NX_FieldValue* memo = payment.FieldById(kMemo, true);
    if (!memo->Text().IsEmpty()) text += " " + memo->Text();
    memo->SetString(text);
    card->SetString("");
    expiry->SetI32(0);
    if (!set->Update(status)) return;
  }
}
