// The standard-field helpers of the synchronisation steps.
#include "datamodel/SyncFields.h"

#include <array>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Recordset.h"

namespace {

constexpr int32_t kCompanyDataTable = 1700;
constexpr int32_t kSecondsPerDay = 86400;

// A reference field and the type field of the same record that chooses its target table.
struct TypedRef {
  int32_t refField;
  int32_t typeField;
};

constexpr std::array<TypedRef, 8> kTypedRefs = {{
    {1507, 1508},  // CombinedTerms.ParentRef_RecId, TermsType
    {3309, 3308},  // ItemGroupLine.ItemRef_RecId, ItemType
    {4707, 4708},  // ItemSalesTaxComb.ParentRef_RecId, ItemSalesTaxType
    {7211, 7210},  // InvAdjustmentLine.ItemRef_RecId, ItemType
    {7511, 7508},  // CreditMemoLineItem.ItemRef_RecId, ItemType
    {7911, 7908},  // EstimateLineItem
    {8311, 8308},  // InvoiceLineItem
    {8711, 8708},  // PurchOrderLineItem
}};

// Type codes and the tables they choose; other codes (12 among them) choose none.
struct TypeTarget {
  int32_t typeCode;
  int32_t tableId;
};

constexpr std::array<TypeTarget, 13> kTypeTargets = {{
    {1, 2900},   // Item
    {2, 3000},   // ItemAssembly
    {3, 3500},   // ItemNonInventory
    {4, 4900},   // ItemService
    {5, 3100},   // ItemGroup
    {6, 3700},   // ItemOtherCharge
    {7, 3900},   // ItemPayment
    {8, 4100},   // ItemSalesTax
    {9, 4300},   // ItemSalesTaxGroup
    {10, 5300},  // ItemSubtotal
    {11, 5100},  // ItemDiscount
    {21, 6700},  // StandardTerms
    {22, 2500},  // DateDrivenTerms
}};

// The target table of a type code; 0 for a code without one.
int32_t TypedRefTable(int32_t typeCode) {
  for (const TypeTarget& target : kTypeTargets) {
    if (target.typeCode == typeCode) return target.tableId;
  }
  return 0;
}

constexpr std::array<KeptOpenTxn, 4> kKeptOpenTxns = {{
    {7300, 7360, 7500, 7509},  // CreditMemo
    {7700, 7746, 7900, 7909},  // Estimate
    {8100, 8163, 8300, 8309},  // Invoice
    {8500, 8545, 8700, 8709},  // PurchaseOrder
}};

const char* QbKeyFieldName(TableKind kind) {
  switch (kind) {
    case TableKind::List:
      return "ListID";
    case TableKind::TxnHeader:
      return "TxnID";
    case TableKind::TxnLine:
      return "HeaderRef_ListId";
    case TableKind::CompanyData:
      return "RecId";
  }
  return "";
}

// The record's value for the field of that name in the schema table; null when the table has
// no such field, or the record holds no value and create is clear.
NX_FieldValue* ValueByName(const NX_SchemaTable& table, NX_Record& record, const char* name,
                           bool create) {
  NX_SchemaField* field = table.FindFieldByName(name);
  return field ? record.FieldByDef(field, create) : nullptr;
}

// The header's KeepOpen date, read as seconds; 0 when the header record holds none.
int32_t KeepOpenSeconds(NX_Record& header, int32_t keepOpenField) {
  const NX_FieldValue* value = header.FieldById(keepOpenField, false);
  return value ? value->GetI32() : 0;
}

}  // namespace

TableKind::Value TableKind::ForTableId(int32_t tableId) {
  switch (tableId) {
    case 7150:
    case 7300:
    case 7700:
    case 8100:
    case 8500:
    case 8900:
      return TxnHeader;
    case 3300:
    case 4500:
    case 7200:
    case 7500:
    case 7900:
    case 8300:
    case 8700:
      return TxnLine;
    case kCompanyDataTable:
      return CompanyData;
    default:
      return List;
  }
}

bool TableHasEditSequence(int32_t tableId) {
  return tableId != kCompanyDataTable;
}

bool IsListTable(const NX_SchemaTable& table) {
  return TableKind(table) == TableKind::List;
}

NX_SchemaField* QbKeyField(const NX_SchemaTable& table) {
  return table.FindFieldByName(QbKeyFieldName(TableKind(table)));
}

NX_String RecordEditSequence(NX_Record& record) {
  const NX_FieldValue* value = record.FieldByName("EditSequence", false);
  return value ? value->Text() : NX_String();
}

int32_t RecordRecId(NX_Record& record) {
  const NX_FieldValue* value = record.FieldByName("RecId", false);
  return value ? value->GetI32() : 0;
}

int32_t RecordSyncFlags(NX_Record& record) {
  const NX_FieldValue* value = record.FieldByName("SyncFlags", false);
  return value ? value->GetI32() : 0;
}

void ChangeSyncFlags(NX_Record& record, int32_t setBits, int32_t clearBits) {
  NX_FieldValue* value = record.FieldByName("SyncFlags", true);
  if (!value) return;
  value->SetI32((value->GetI32() & ~clearBits) | setBits);
}

bool ResolveTypedRef(const NX_Schema& schema, NX_Record& record, const NX_SchemaRelation& relation,
                     NX_SchemaRelation& target) {
  const NX_SchemaField* key = relation.KeyField();
  if (!key) return false;
  const TypedRef* ref = nullptr;
  for (const TypedRef& candidate : kTypedRefs) {
    if (candidate.refField == key->GetId()) ref = &candidate;
  }
  if (!ref) return false;

  const NX_FieldValue* type = record.FieldById(ref->typeField, false);
  const int32_t targetId = TypedRefTable(type ? type->GetI32() : 0);
  NX_SchemaTable* table = targetId != 0 ? schema.FindTableById(targetId) : nullptr;
  if (!table) return false;
  target.SetTarget(table, table->FindFieldByName("RecId"), table->FindFieldByName("ListID"));
  return true;
}

bool ResolveRefTarget(const NX_Schema& schema, NX_Record& record, const NX_SchemaRelation& relation,
                      NX_SchemaRelation& target) {
  const NX_SchemaRelation* parent = relation.Parent();
  if (!parent) return ResolveTypedRef(schema, record, relation, target);
  NX_SchemaTable* table = parent->GetTable();
  if (!parent->KeyField() || !table) return false;
  // A parent that is a combined table's ParentRef_RecId (CombinedTerms, ItemSalesTaxComb) keys
  // the combined table by that field: the reference holds the RecId of the terms or sales-tax
  // record the combined record stands for, found through the combined record's ListID.
  target.SetTarget(table, parent->KeyField(), parent->ReferencedField());
  return true;
}

bool IsKeptOpen(NX_Status& status, const NX_Path& usrDbPath, const NX_Schema& schema,
                const NX_SchemaTable& table, NX_Record& record) {
  const int32_t tableId = table.GetId();
  const KeptOpenTxn* txn = FindKeptOpenTxn(tableId);
  if (!txn) return false;

  int32_t keepOpen = 0;
  if (tableId == txn->headerTable) {
    keepOpen = KeepOpenSeconds(record, txn->keepOpenField);
  } else {
    NX_SchemaTable* headerTable = schema.FindTableById(txn->headerTable);
    if (!headerTable) return false;
    const NX_FieldValue* headerRef = record.FieldById(txn->headerRefField, false);
    const int32_t headerRecId = headerRef ? headerRef->GetI32() : 0;

    NX_Recordset headers(new NX_Filter(headerTable, -1));
    if (usrDbPath.IsEmpty()) {
      headers.OpenDefault(status);
    } else {
      NX_DbDbTableCreate reference(usrDbPath, true);
      headers.Open(status, reference);
    }
    if (status.Failed()) return false;
    // A line whose header is not in the database is sent, not held.
    if (!headers.FindRecId(status, headerRecId) || status.Failed()) return false;
    NX_Record* header = headers.GetRecord();
    if (!header) return false;
    keepOpen = KeepOpenSeconds(*header, txn->keepOpenField);
  }
  return KeepOpenAfterToday(keepOpen);
}

const KeptOpenTxn* FindKeptOpenTxn(int32_t tableId) {
  for (const KeptOpenTxn& candidate : kKeptOpenTxns) {
    if (candidate.headerTable == tableId || candidate.lineTable == tableId) return &candidate;
  }
  return nullptr;
}

bool KeepOpenAfterToday(int32_t keepOpen) {
  return keepOpen >= NX_Date::Today().Plus(kSecondsPerDay).Seconds();
}

NX_String HstSyncStep::GetQbKey(const NX_SchemaTable& table, NX_Record& record) {
  const TableKind kind(table);
  if (kind == TableKind::CompanyData) return NX_String();
  const NX_FieldValue* value = ValueByName(table, record, QbKeyFieldName(kind), false);
  return value ? value->Text() : NX_String();
}

void HstSyncStep::SetQbKey(const NX_SchemaTable& table, NX_Record& record, const NX_String& key) {
  const TableKind kind(table);
  if (kind == TableKind::CompanyData) return;
  if (NX_FieldValue* value = ValueByName(table, record, QbKeyFieldName(kind), true)) {
    value->SetString(key);
  }
}

NX_String HstSyncStep::GetEditSequence(const NX_SchemaTable& table, NX_Record& record) {
  if (!TableHasEditSequence(table.GetId())) return NX_String();
  const NX_FieldValue* value = ValueByName(table, record, "EditSequence", false);
  return value ? value->Text() : NX_String();
}

int32_t HstSyncStep::GetSyncFlags(const NX_SchemaTable& table, NX_Record& record) {
  const NX_FieldValue* value = ValueByName(table, record, "SyncFlags", false);
  return value ? value->GetI32() : 0;
}

void HstSyncStep::SetSyncFlags(const NX_SchemaTable& table, NX_Record& record, int32_t flags) {
  if (NX_FieldValue* value = ValueByName(table, record, "SyncFlags", true)) value->SetI32(flags);
}
