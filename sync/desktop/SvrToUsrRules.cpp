// What a user receives in step 2: the test before a server record is added, and the upkeep
// after each table that brings the records already in the user database in line with the
// user's settings (customer filter, history windows and number prefixes, item kinds, view
// permissions).
//
// Work of the device that the server has not taken over yet (SyncFlags 0x10, 0x20, 0x80) is
// never marked for deletion by the upkeep: the device would delete its only copy.
#include <algorithm>
#include <cstring>

#include "datamodel/RecordsetHelpers.h"
#include "datamodel/SyncFields.h"
#include "datamodel/UserPermissions.h"
#include "sync/SvrToUsr.h"
#include "sync/SyncHistory.h"
#include "sync/desktop/StepRecords.h"

using fields::Number;
using fields::Text;
using step2::Removal;
using SvrToUsrStates = SvrToUsr::ParentStates;

namespace {

constexpr int32_t kCustomerTable = 1900;
constexpr int32_t kCustomerSvrRecId = 1903;
constexpr int32_t kCustomerFlags = 1904;
constexpr int32_t kCustomerParent = 1912;
constexpr int32_t kVendorTable = 6900;

// A view permission and the fields it governs: without the bit the user's copies keep them at
// their defaults.
struct ViewPermission {
  int32_t tableId;
  int32_t permissionField;
  int32_t bit;
  int32_t fields[3];  // -1: none
};

constexpr ViewPermission kViewPermissions[] = {
    // Customer: Balance, CreditLimit, TotalBalance; Vendor: Balance
    {kCustomerTable, UCFG_CUSTOMER_PERMISSION, UCFG_PERM_SEE_BALANCE, {1948, 1958, 1951}},
    {kVendorTable, UCFG_VENDOR_PERMISSION, UCFG_PERM_SEE_BALANCE, {6941, -1, -1}},
    // Item: PurchaseCost, AverageCost, TotalValue; the other two kinds: PurchaseCost
    {2900, UCFG_ITEM_PERMISSION, UCFG_PERM_SEE_COST, {2925, 2934, 2936}},
    {3500, UCFG_ITEM_NON_INVENTORY_PERMISSION, UCFG_PERM_SEE_COST, {3532, -1, -1}},
    {4900, UCFG_ITEM_SERVICE_PERMISSION, UCFG_PERM_SEE_COST, {4932, -1, -1}},
};

const ViewPermission* ViewPermissionOf(int32_t tableId) {
  for (const ViewPermission& permission : kViewPermissions) {
    if (permission.tableId == tableId) return &permission;
  }
  return nullptr;
}

// The item kinds a user may be given or not, with the permission that says so.
struct ItemKind {
  int32_t tableId;
  int32_t permissionField;
  int32_t flagsField;
};

constexpr ItemKind kItemKinds[] = {
    {2900, UCFG_ITEM_PERMISSION, 2904},  // Item
    {3500, UCFG_ITEM_NON_INVENTORY_PERMISSION, 3504},  // ItemNonInventory
    {4900, UCFG_ITEM_SERVICE_PERMISSION, 4904},  // ItemService
};

const ItemKind* ItemKindOf(int32_t tableId) {
  for (const ItemKind& kind : kItemKinds) {
    if (kind.tableId == tableId) return &kind;
  }
  return nullptr;
}

// A transaction kind: its header and line tables with the fields the rules read, and the
// UserConfig fields of its history setting.
struct TxnKind {
  int32_t header;
  int32_t customerRef;  // 0: none (purchase orders are not sent by vendor)
  int32_t dateField;
  int32_t numberField;
  int32_t headerFlags;
  int32_t line;
  int32_t lineHeaderRef;
  int32_t lineFlags;
  int32_t historyField;
  int32_t permissionField;
  int32_t prefixField;
};

constexpr TxnKind kTxnKinds[] = {
    {7300, 7311, 7319, 7320, 7304, 7500, 7509, 7504, 348, 352, 353},  // CreditMemo
    {7700, 7710, 7716, 7717, 7704, 7900, 7909, 7904, 371, 374, 375},  // Estimate
    {8100, 8110, 8118, 8119, 8104, 8300, 8309, 8304, 380, 383, 384},  // Invoice
    {8500, 0, 8517, 8518, 8504, 8700, 8709, 8704, 446, 449, 450},     // PurchaseOrder
};

const TxnKind* TxnKindOfHeader(int32_t tableId) {
  for (const TxnKind& kind : kTxnKinds) {
    if (kind.header == tableId) return &kind;
  }
  return nullptr;
}

const TxnKind* TxnKindOfLine(int32_t tableId) {
  for (const TxnKind& kind : kTxnKinds) {
    if (kind.line == tableId) return &kind;
  }
  return nullptr;
}

// Sets or clears the bits of a 32-bit field of the record.
void SetBits(NX_Record& record, int32_t fieldId, int32_t bits, bool on) {
  NX_FieldValue* value = record.FieldById(fieldId, true);
  value->SetI32(on ? (value->GetI32() | bits) : (value->GetI32() & ~bits));
}

// Whether the upkeep leaves the record alone: already marked, or holding the device's work.
bool IsMarkedOrDeviceWork(int32_t flags) {
  return (flags & (HST_DEL | SF_DEVICE_WORK)) != 0;
}

// Walks the set from its first record, handing each to visit, which answers whether the record
// must leave the device (the removal rule, marking with setBits after clearing clearBits).
// When states is given, it learns the RecId of every record that stays and whether it is
// marked.
template <class Visit>
void PruneWalk(NX_Status& status, NX_Recordset& set, const NX_SchemaField* flagsField,
               int32_t setBits, int32_t clearBits, SvrToUsrStates* states, Visit visit) {
  const NX_SchemaField* recIdField = set.GetSchemaTable()->FindFieldByName("RecId");
  if (states) states->Clear();
  set.MoveFirst(status);
  while (status.IsGood() && !set.IsBOF() && !set.IsEOF()) {
    const bool remove = visit(*set.GetRecord());
    if (status.Failed()) return;
    if (remove) {
      const Removal removal = step2::RemoveFromDevice(status, set, flagsField, setBits, clearBits);
      if (removal == Removal::kEnded) break;
      if (removal == Removal::kDeleted) continue;
    }
    if (states) {
      NX_Record& record = *set.GetRecord();
      states->Add(Number(record, recIdField), (Number(record, flagsField) & HST_DEL) != 0);
    }
    set.MoveNext(status);
  }
  if (states) states->Sort();
}

}  // namespace

bool SvrToUsr::IsWithheld(int32_t usrTableId, int32_t fieldId) const {
  const ViewPermission* permission = ViewPermissionOf(usrTableId);
  if (!permission || (Number(*m_admConfig, permission->permissionField) & permission->bit) != 0) {
    return false;
  }
  for (int32_t field : permission->fields) {
    if (field == fieldId) return true;
  }
  return false;
}

void SvrToUsr::Withhold(int32_t usrTableId, NX_Record& u) const {
  const ViewPermission* permission = ViewPermissionOf(usrTableId);
  if (!permission || (Number(*m_admConfig, permission->permissionField) & permission->bit) != 0) {
    return;
  }
  for (int32_t field : permission->fields) {
    if (field != -1) u.FieldById(field, true)->SetDefault();
  }
}

bool SvrToUsr::IsForUser(NX_Status& status, const NX_SchemaTable& usrTable, NX_Record& s,
                         NX_Record& u) {
  NX_Record& a = *m_admConfig;
  const int32_t tableId = usrTable.GetId();
  int32_t flags = 0;
  if (const TxnKind* txn = TxnKindOfHeader(tableId)) {
    if (txn->customerRef != 0) {
      const bool found = FindUsrRecord(status, kCustomerTable, kCustomerSvrRecId,
                                       Number(s, txn->customerRef), kCustomerFlags, &flags);
      if (!found || (flags & HST_DEL) != 0) return false;
    }
    return InHistory(status, u, Number(a, txn->historyField), txn->dateField,
                     (Number(a, txn->permissionField) & UCFG_PERM_SEND_ALL_HISTORY) != 0, txn->numberField,
                     Text(a, txn->prefixField));
  }
  if (const TxnKind* txn = TxnKindOfLine(tableId)) {
    const bool found = FindUsrRecord(status, txn->header, txn->header + 3,
                                     Number(s, txn->lineHeaderRef), txn->headerFlags, &flags);
    return found && (flags & HST_DEL) == 0;
  }
  if (tableId == kCustomerTable) {
    if (!m_customerFilter.Matches(u)) return false;
    const int32_t parent = Number(s, kCustomerParent);
    if (parent != 0) {
      const bool found =
          FindUsrRecord(status, kCustomerTable, kCustomerSvrRecId, parent, kCustomerFlags, &flags);
      if (!found || (flags & HST_DEL) != 0) return false;
    }
  } else if (const ItemKind* kind = ItemKindOf(tableId)) {
    if ((Number(a, kind->permissionField) & UCFG_PERM_SEND_ITEM_KIND) == 0) return false;
  }
  Withhold(tableId, u);
  return true;
}

bool SvrToUsr::InHistory(NX_Status& /*status*/, NX_Record& record, int32_t code, int32_t dateField,
                         bool sendAll, int32_t numberField, const NX_String& prefix) {
  if (code == HISTORY_NONE) return false;
  if (code == HISTORY_ALL && sendAll) return true;
  if (!sendAll) {
    const NX_String number = Text(record, numberField);
    if (std::strncmp(number.c_str(), prefix.c_str(), static_cast<size_t>(prefix.GetLength())) !=
        0) {
      return false;
    }
  }
  return Number(record, dateField) >= MaxHistoryStartDate(code);
}

bool SvrToUsr::FindUsrRecord(NX_Status& status, int32_t tableId, int32_t keyField, int32_t value,
                             int32_t resultField, int32_t* result) {
  NX_SchemaTable* table = RS_SchemaTableForId(status, m_usrSchema, tableId);
  NX_Recordset* set = table ? LookupSet(status, m_params.usrPath, table, keyField) : nullptr;
  if (!set) return false;
  const NX_SchemaField* key = table->FindFieldById(keyField);
  if (!result) return RS_SeekNumber(status, *set, key, value);
  return FindNumberInSet(status, *set, key, value, table->FindFieldById(resultField), result);
}

void SvrToUsr::ApplyUserSettings(NX_Status& status, const NX_SchemaTable& usrTable,
                                 NX_Record& admConfig, NX_Record& usrConfig, NX_Recordset& svrSet,
                                 NX_Recordset& usrSet, bool copiesNew) {
  NX_Record& a = admConfig;
  NX_Record& u = usrConfig;
  const int32_t tableId = usrTable.GetId();
  if (const TxnKind* txn = TxnKindOfHeader(tableId)) {
    const bool sendAll = (Number(a, txn->permissionField) & UCFG_PERM_SEND_ALL_HISTORY) != 0;
    PruneTransactions(status, svrSet, usrSet, txn->customerRef, Number(a, txn->historyField),
                      txn->dateField, sendAll, txn->numberField, Text(a, txn->prefixField),
                      txn->headerFlags);
    if (status.Failed()) return;
    SetBits(u, txn->permissionField, UCFG_PERM_SEND_ALL_HISTORY, sendAll);
    u.FieldById(txn->prefixField, true)->SetString(Text(a, txn->prefixField));
  } else if (const TxnKind* txn = TxnKindOfLine(tableId)) {
    FollowParents(status, txn->header, svrSet, usrSet, txn->lineHeaderRef, txn->lineFlags);
  } else if (tableId == kCustomerTable) {
    PruneCustomers(status, usrSet);
  } else if (const ItemKind* kind = ItemKindOf(tableId)) {
    const bool sent = (Number(a, kind->permissionField) & UCFG_PERM_SEND_ITEM_KIND) != 0;
    if (!sent && (Number(u, kind->permissionField) & UCFG_PERM_SEND_ITEM_KIND) != 0) {
      WithdrawItems(status, usrSet, kind->flagsField);
      if (status.Failed()) return;
      SetBits(u, kind->permissionField, UCFG_PERM_SEND_ITEM_KIND, false);
    }
  }
  if (status.Failed()) return;

  // A view permission that changed blanks or restores its fields on every copy.
  const ViewPermission* permission = ViewPermissionOf(tableId);
  if (!permission) return;
  const bool granted = (Number(a, permission->permissionField) & permission->bit) != 0;
  const bool applied = (Number(u, permission->permissionField) & permission->bit) != 0;
  if (granted == applied) return;
  // Copies this merge wrote already follow the permission (IsForUser, UpdateRecord) and are
  // new or changed for the device: the walk would change none of them.
  if (!copiesNew) {
    ApplyFieldPermission(status, svrSet, usrSet, granted, permission->fields[0],
                         permission->fields[1], permission->fields[2]);
    if (status.Failed()) return;
  }
  SetBits(u, permission->permissionField, permission->bit, granted);
}

void SvrToUsr::ParentStates::Sort() {
  std::sort(m_states.begin(), m_states.end());
}

SvrToUsr::ParentStates::State SvrToUsr::ParentStates::Find(int32_t recId) const {
  const auto it =
      std::lower_bound(m_states.begin(), m_states.end(), std::pair<int32_t, bool>(recId, false));
  if (it == m_states.end() || it->first != recId) return kMissing;
  return it->second ? kMarked : kHeld;
}

bool SvrToUsr::FollowParent(NX_Status& status, NX_Recordset& children, NX_Record& c,
                            const ParentStates& parents, NX_Recordset& svrSet,
                            int32_t childRefField, const NX_SchemaField* childFlags) {
  const int32_t ref = Number(c, childRefField);
  NX_FieldValue* flags = c.FieldByDef(childFlags, true);
  if (ref == 0 || (flags->GetI32() & SF_DEVICE_WORK) != 0) return false;
  const bool marked = (flags->GetI32() & HST_DEL) != 0;
  switch (parents.Find(ref)) {
    case ParentStates::kMissing:
      // The parent is not in the user database: the child leaves it too.
      return !marked;
    case ParentStates::kMarked:
      if (!marked) {
        flags->SetI32((flags->GetI32() & ~SF_HST_MOD) | HST_DEL);
        children.Update(status);
      }
      return false;
    case ParentStates::kHeld:
      // Its parent is back and its server record is still there: the device gets it again.
      if (marked && svrSet.FindRecId(status, Number(c, "Svr_RecId"))) {
        flags->SetI32((flags->GetI32() & ~HST_DEL) | SF_HST_MOD);
        children.Update(status);
      }
      return false;
  }
  return false;
}

void SvrToUsr::FollowParents(NX_Status& status, int32_t parentTableId, NX_Recordset& svrSet,
                             NX_Recordset& usrSet, int32_t childRefField, int32_t childFlagsField) {
  const NX_SchemaField* flags = usrSet.GetSchemaTable()->FindFieldById(childFlagsField);
  const ParentStates& parents = m_parentStates[parentTableId];
  PruneWalk(status, usrSet, flags, HST_DEL, SF_HST_MOD, nullptr, [&](NX_Record& c) {
    return FollowParent(status, usrSet, c, parents, svrSet, childRefField, flags);
  });
}

void SvrToUsr::PruneTransactions(NX_Status& status, NX_Recordset& svrSet, NX_Recordset& usrSet,
                                 int32_t customerRefField, int32_t code, int32_t dateField,
                                 bool sendAll, int32_t numberField, const NX_String& prefix,
                                 int32_t flagsField) {
  const NX_SchemaField* flags = usrSet.GetSchemaTable()->FindFieldById(flagsField);
  const ParentStates& customers = m_parentStates[kCustomerTable];
  ParentStates& headers = m_parentStates[usrSet.GetSchemaTable()->GetId()];
  PruneWalk(status, usrSet, flags, HST_DEL, SF_HST_MOD, &headers, [&](NX_Record& record) {
    if (customerRefField != 0 &&
        FollowParent(status, usrSet, record, customers, svrSet, customerRefField, flags)) {
      return true;
    }
    if (status.Failed() || IsMarkedOrDeviceWork(Number(record, flags))) return false;
    return !InHistory(status, record, code, dateField, sendAll, numberField, prefix);
  });
}

void SvrToUsr::PruneCustomers(NX_Status& status, NX_Recordset& usrSet) {
  const NX_SchemaField* flags = usrSet.GetSchemaTable()->FindFieldById(kCustomerFlags);
  // The mark is exactly 0x04.
  PruneWalk(
      status, usrSet, flags, HST_DEL, ~0, &m_parentStates[kCustomerTable], [&](NX_Record& record) {
        return !IsMarkedOrDeviceWork(Number(record, flags)) && !m_customerFilter.Matches(record);
      });
}

void SvrToUsr::WithdrawItems(NX_Status& status, NX_Recordset& usrSet, int32_t flagsField) {
  const NX_SchemaField* flags = usrSet.GetSchemaTable()->FindFieldById(flagsField);
  PruneWalk(status, usrSet, flags, HST_DEL, SF_HST_MOD, nullptr,
            [&](NX_Record& record) { return !IsMarkedOrDeviceWork(Number(record, flags)); });
}

void SvrToUsr::ApplyFieldPermission(NX_Status& status, NX_Recordset& svrSet, NX_Recordset& usrSet,
                                    bool restore, int32_t field1, int32_t field2, int32_t field3) {
  svrSet.MoveFirst(status);
  usrSet.MoveFirst(status);
  if (status.Failed() || usrSet.IsBOF()) return;
  const NX_SchemaField* svrRecId = svrSet.GetSchemaTable()->FindFieldByName("RecId");
  const NX_SchemaField* usrSvrRecId = usrSet.GetSchemaTable()->FindFieldByName("Svr_RecId");
  const int32_t fields[] = {field1, field2, field3};
  for (; status.IsGood() && !usrSet.IsEOF(); usrSet.MoveNext(status)) {
    NX_Record& u = *usrSet.GetRecord();
    bool changed = false;
    if (restore) {
      const int32_t usid = Number(u, usrSvrRecId);
      while (status.IsGood() && !svrSet.IsBOF() && !svrSet.IsEOF() &&
             Number(*svrSet.GetRecord(), svrRecId) < usid) {
        svrSet.MoveNext(status);
      }
      if (status.Failed()) return;
      if (svrSet.IsBOF() || svrSet.IsEOF() || Number(*svrSet.GetRecord(), svrRecId) > usid) {
        continue;
      }
      for (int32_t field : fields) {
        const NX_FieldValue* server =
            field != -1 ? svrSet.GetRecord()->FieldById(field, false) : nullptr;
        NX_FieldValue* user = server ? u.FieldById(field, true) : nullptr;
        if (!user || server->Compare(*user) == 0) continue;
        user->Assign(*server);
        changed = true;
      }
    } else {
      for (int32_t field : fields) {
        NX_FieldValue* user = field != -1 ? u.FieldById(field, true) : nullptr;
        if (!user || user->IsDefault()) continue;
        user->SetDefault();
        changed = true;
      }
    }
    // The device gets every copy again, blanked or restored.
    if ((RecordSyncFlags(u) & (SF_HST_NEW | SF_HST_MOD | HST_DEL)) == 0) {
      ChangeSyncFlags(u, SF_HST_MOD, 0);
      changed = true;
    }
    if (changed && !usrSet.Update(status)) return;
  }
}
