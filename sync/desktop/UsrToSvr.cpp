// Step 5: the walk over the tables of the two schemas, the merge of one table (new records,
// then changed ones, then their references), the one-way tables and the hand-back of the
// user's settings.
#include "sync/UsrToSvr.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_Log.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "datamodel/SyncFields.h"
#include "sync/SyncWork.h"
#include "sync/desktop/FieldReads.h"

using fields::Number;

namespace {

constexpr int32_t kUserConfigTable = 300;
constexpr int32_t kUserRecId = 301;
constexpr int32_t kSalesTaxComb = 4700;
// Vendor's Name is the key of a relation, yet the device may change it.
constexpr int32_t kVendorName = 6909;

// The user tables the device empties after each run: they travel to the server only.
constexpr int32_t kOneWayTables[] = {7150, 7200, 8900};  // InvAdjustment(Line), ReceivePayment

// User tables with no server counterpart.
bool IsUserOnlyTable(int32_t id) {
  return id == 280 || id == 290 || id == 600;  // TfrState, TfrData, DbCheck
}

// Server tables with no user counterpart.
bool IsServerOnlyTable(int32_t id) {
  return id == 500 || id == 900 || id == 700;  // Conflict, SyncWorker, QBCompany
}

// Tables both schemas hold that the walk passes over: they are no company data.
bool IsSettingsTable(int32_t id) {
  return id == 100 || id == kUserConfigTable || id == 480;  // Control, UserConfig, PrintInfo
}

// The item references of the line tables whose target the line's ItemType chooses:
// InvAdjustmentLine, CreditMemoLineItem, EstimateLineItem, InvoiceLineItem, PurchOrderLineItem.
constexpr int32_t kLineItemRefs[] = {7211, 7511, 7911, 8311, 8711};
// What a sales-tax line's type chooses: a tax item, or a tax group.
constexpr int32_t kSalesTax = 4100;
constexpr int32_t kSalesTaxGroup = 4300;

// A value field of UserConfig and the flag the administrator's edit of it sets.
struct HandBackPair {
  int32_t valueField;
  int32_t flagField;
};

constexpr HandBackPair kHandBackPairs[] = {
    {349, 350},  // CreditMemoNo
    {353, 350},  // CreditMemoPrefix
    {356, 357},  // CreditMemoLayout
    {372, 373},  // EstimateNo
    {375, 373},  // EstimatePrefix
    {378, 379},  // EstimateLayout
    {381, 382},  // InvoiceNo
    {384, 382},  // InvoicePrefix
    {387, 388},  // InvoiceLayout
    {419, 420},  // PrintNoOfLinesToSkip
    {440, 441},  // PrinterConnection
    {442, 443},  // PrinterSpeed
    {447, 448},  // PONo
    {450, 448},  // POPrefix
    {453, 454},  // PurchaseOrderLayout
};

void Fail(NX_Status& status, const char* what, const char* table) {
  if (status.IsGood()) {
    status.SetDescriptionF(
        "*** Usr->Svr %s <%s>.  Please advise Tovalo Support of the circumstances of this "
        "error ***",
        what, table);
  }
}

// A record set over a table ordered by its field of that name.
NX_Ptr<NX_Recordset> SetOrderedBy(NX_Status& status, const NX_Path& path, NX_SchemaTable& table,
                                  const char* fieldName) {
  const NX_SchemaField* field = table.FindFieldByName(fieldName);
  if (!field) {
    Fail(status, FormatString("misses the field '%s' in table", fieldName).c_str(),
         table.GetName());
    return nullptr;
  }
  return RS_RsForTable(status, path, &table, field->GetId());
}

// Where a reference of the record points, as step 1 fills references: through the relation's
// parent, else by the line's item type.
bool ReferenceTarget(const NX_Schema& schema, NX_Record& record, const NX_SchemaRelation& relation,
                     NX_SchemaRelation& target) {
  if (relation.Parent()) return ResolveRefTarget(schema, record, relation, target);
  return ResolveLineItemRef(schema, record, relation, target);
}

bool IsNotYetInQuickBooks(int32_t flags) {
  return (flags & (SF_PDA_NEW | SF_PDA_MOD)) != 0;
}

}  // namespace

bool ResolveLineItemRef(const NX_Schema& schema, NX_Record& record,
                        const NX_SchemaRelation& relation, NX_SchemaRelation& target) {
  const NX_SchemaField* key = relation.KeyField();
  if (!key || std::find(std::begin(kLineItemRefs), std::end(kLineItemRefs), key->GetId()) ==
                  std::end(kLineItemRefs)) {
    return false;
  }
  if (!ResolveTypedRef(schema, record, relation, target)) return false;
  const int32_t tableId = target.GetTable()->GetId();
  if (tableId != kSalesTax && tableId != kSalesTaxGroup) return true;
  NX_SchemaTable* combined = schema.FindTableById(kSalesTaxComb);
  if (!combined) return false;
  target.SetTarget(combined, combined->FindFieldByName("RecId"),
                   combined->FindFieldByName("ListID"));
  return target.KeyField() != nullptr;
}

void RunUsrToSvr(NX_Status& status, const SyncStepParams& params) {
  RunInStepCacheUse(status, [&params](NX_Status& stepStatus) {
    UsrToSvr(UsrSchema, SvrSchema).Run(stepStatus, params);
  });
}

UsrToSvr::UsrToSvr(const NX_Schema& usrSchema, const NX_Schema& svrSchema)
    : m_usrSchema(usrSchema), m_svrSchema(svrSchema) {}

UsrToSvr::~UsrToSvr() = default;

void UsrToSvr::Run(NX_Status& status, const SyncStepParams& params) {
  LogPrintf(
      "SyncUsrToSvr() entered with params:\n   AdmPath <%s>\n   UsrPath <%s>\n   SvrPath <%s>\n"
      "   UsrRecId     <%d>",
      params.admPath.CStr(), params.usrPath.CStr(), params.svrPath.CStr(),
      static_cast<int>(params.userRecId));
  m_params = params;
  m_lookups.clear();

  // The databases stay open for the run, so that the commits below reach what it wrote.
  NX_Ptr<NX_DbFile> svrDb = OpenSharedDatabase(status, m_params.svrPath, true);
  NX_Ptr<NX_DbFile> usrDb = svrDb ? OpenSharedDatabase(status, m_params.usrPath, true) : nullptr;
  NX_Ptr<NX_DbFile> admDb = usrDb ? OpenSharedDatabase(status, m_params.admPath, true) : nullptr;
  if (!admDb) return;
  // References that name a combined record by its own RecId, as earlier releases wrote them,
  // are healed in the server database once, and read for what they stand for in the user's
  // (a device record applied before the heal), so that none is sent as no reference.
  if (HealStoredCombinedRefs(status, m_svrSchema, m_params.svrPath, false) < 0 ||
      !m_combined.Load(status, m_usrSchema, m_params.usrPath)) {
    return;
  }

  m_copyNotes = SyncWorkUserCopies(status, m_params.svrPath, m_params.userRecId);
  m_earlierCopies.clear();
  m_newCopies.clear();
  for (const UserCopy& copy : m_copyNotes) {
    m_earlierCopies[{copy.tableId, copy.usrRecId}] = copy.svrRecId;
  }
  m_control = std::make_unique<ControlTableRs>(m_svrSchema);
  if (status.Failed() || !m_control->Open(status, m_params.svrPath)) return;
  MergeTables(status);
  if (status.IsGood()) EmptyOneWayTables(status);
  if (status.IsGood()) HandBackUserConfig(status);
  // The notes of the copies go with the copies, also when the run failed: the server database
  // keeps what the step wrote.
  NX_Status noted;
  SyncWorkSetUserCopies(noted, m_params.svrPath, m_params.userRecId, NewCopies());
  if (status.IsGood() && noted.Failed()) status = noted;
  m_control.reset();
  // The server's twins before the user records that name them. A run that ends before the
  // server database is committed leaves the user database as it was: its records keep their
  // flags, and none names a server record that the file may never hold.
  if (status.Failed() || !svrDb->Commit(status, true)) {
    usrDb->DropChanges();
    return;
  }
  if (!usrDb->Commit(status, true) || !admDb->Commit(status, true)) return;
  if (RemoveLinkedCopyNotes(status)) svrDb->Commit(status, true);
}

bool UsrToSvr::RemoveLinkedCopyNotes(NX_Status& status) {
  const std::vector<UserCopy> newCopies = NewCopies();
  m_copyNotes.insert(m_copyNotes.end(), newCopies.begin(), newCopies.end());
  std::vector<UserCopy> linked;
  for (const UserCopy& copy : m_copyNotes) {
    NX_SchemaTable* table = m_usrSchema.FindTableById(copy.tableId);
    const NX_SchemaField* recId = table ? table->FindFieldByName("RecId") : nullptr;
    const NX_SchemaField* svrRecId = table ? table->FindFieldByName("Svr_RecId") : nullptr;
    NX_Recordset* set =
        recId && svrRecId ? LookupSet(status, m_params.usrPath, table, recId->GetId()) : nullptr;
    if (status.Failed()) break;
    // A note of a table the schema does not know links nothing.
    if (!set || !RS_SeekNumber(status, *set, recId, copy.usrRecId) ||
        Number(*set->GetRecord(), svrRecId) != 0) {
      linked.push_back(copy);
    }
  }
  ReleaseLookups();
  if (status.Failed() || linked.empty()) return false;
  SyncWorkRemoveUserCopies(status, m_params.svrPath, m_params.userRecId, linked);
  return status.IsGood();
}

void UsrToSvr::MergeTables(NX_Status& status) {
  int32_t total = 0;
  for (NX_SchemaTable* t = m_usrSchema.GetFirstTable(); t; t = t->GetNext()) ++total;
  NX_SchemaTable* usrTable = m_usrSchema.GetFirstTable();
  NX_SchemaTable* svrTable = m_svrSchema.GetFirstTable();
  for (int32_t step = 1; usrTable && status.IsGood(); ++step) {
    status.Progress("", step, total);
    const int32_t usrId = usrTable->GetId();
    if (IsUserOnlyTable(usrId)) {
      usrTable = usrTable->GetNext();
      continue;
    }
    if (!svrTable) {
      Fail(status, "finds no server table for", usrTable->GetName());
      return;
    }
    const int32_t svrId = svrTable->GetId();
    if (IsServerOnlyTable(svrId)) {
      svrTable = svrTable->GetNext();
      continue;
    }
    if (svrId != usrId) {
      LogPrintf("Usr->Svr - table missmatch; usr<%d> svr<%d>", static_cast<int>(usrId),
                static_cast<int>(svrId));
      Fail(status, "finds the tables out of step at", usrTable->GetName());
      return;
    }
    if (!IsSettingsTable(svrId)) MergePair(status, *usrTable, *svrTable);
    usrTable = usrTable->GetNext();
    svrTable = svrTable->GetNext();
  }
}

void UsrToSvr::MergePair(NX_Status& status, NX_SchemaTable& usrTable, NX_SchemaTable& svrTable) {
  NX_Ptr<NX_Recordset> usrSet = SetOrderedBy(status, m_params.usrPath, usrTable, "Svr_RecId");
  NX_Ptr<NX_Recordset> svrSet =
      usrSet ? SetOrderedBy(status, m_params.svrPath, svrTable, "RecId") : nullptr;
  if (svrSet) MergeTable(status, *usrSet, *svrSet);
}

void UsrToSvr::MergeTable(NX_Status& status, NX_Recordset& usrSet, NX_Recordset& svrSet) {
  if (usrSet.IsBOF() || usrSet.IsEOF()) return;
  std::vector<int32_t> written;
  CopyNewRecords(status, usrSet, svrSet, written);
  if (status.IsGood()) CopyChangedRecords(status, usrSet, svrSet, written);
  if (status.IsGood()) FixReferences(status, usrSet, svrSet, written);
  ReleaseLookups();
}

void UsrToSvr::CopyNewRecords(NX_Status& status, NX_Recordset& usrSet, NX_Recordset& svrSet,
                              std::vector<int32_t>& written) {
  const NX_SchemaTable& usrTable = *usrSet.GetSchemaTable();
  const NX_SchemaTable& svrTable = *svrSet.GetSchemaTable();
  const NX_SchemaField* svrRecId = usrTable.FindFieldByName("Svr_RecId");
  // The user set's order puts the records without a twin (Svr_RecId 0) first. Of those, the
  // ones not new from the device (a line with no item to send) are passed over.
  while (!usrSet.IsEOF() && status.IsGood()) {
    NX_Record& u = *usrSet.GetRecord();
    if (Number(u, svrRecId) != 0) return;
    const int32_t flags = RecordSyncFlags(u);
    if ((flags & SF_PDA_NEW) == 0 || (flags & SF_KEEP_OPEN) != 0) {
      usrSet.MoveNext(status);
      continue;
    }
    const int32_t earlier = EarlierCopy(status, svrSet, u);
    if (earlier < 0) return;
    if (earlier > 0) {
      if (!LinkToEarlierCopy(status, usrTable, svrSet, u, written)) return;
    } else {
      svrSet.AddNew(status);
      if (status.Failed()) return;
      const int32_t id = CopyNewRecord(status, usrTable, svrTable, u, *svrSet.GetRecord());
      if (id < 0 || !svrSet.Update(status)) {
        NX_Status cancelled;
        if (svrSet.IsNew()) svrSet.CancelNew(cancelled);
        return;
      }
      written.push_back(id);
      NoteCopy(svrTable.GetId(), RecordRecId(u), id);
    }
    // Its Svr_RecId moves the record behind those still to do: its place holds the next one.
    const int32_t position = usrSet.GetPosition();
    if (!usrSet.Update(status)) return;
    usrSet.MoveTo(status, position);
  }
}

void UsrToSvr::NoteCopy(int32_t tableId, int32_t usrRecId, int32_t svrRecId) {
  m_newCopies[{tableId, usrRecId}] = svrRecId;
}

bool UsrToSvr::HoldsCopiedChange(const NX_SchemaTable& svrTable, NX_Record& u, NX_Record& s) {
  const auto note = m_earlierCopies.find({svrTable.GetId(), RecordRecId(u)});
  return note != m_earlierCopies.end() && note->second == RecordRecId(s) &&
         SameFields(svrTable, u, s);
}

int32_t UsrToSvr::EarlierCopy(NX_Status& status, NX_Recordset& svrSet, NX_Record& u) {
  const int32_t tableId = svrSet.GetSchemaTable()->GetId();
  const auto note = m_earlierCopies.find({tableId, RecordRecId(u)});
  if (note == m_earlierCopies.end()) return 0;
  if (!svrSet.FindRecId(status, note->second)) {
    if (status.Failed()) return -1;
    LogPrintf("Usr->Svr <%s> RecId(%d): its earlier copy RecId(%d) is gone; it is copied again",
              svrSet.GetSchemaTable()->GetName(), static_cast<int>(note->first.second),
              static_cast<int>(note->second));
    return 0;
  }
  return note->second;
}

bool UsrToSvr::LinkToEarlierCopy(NX_Status& status, const NX_SchemaTable& usrTable,
                                 NX_Recordset& svrSet, NX_Record& u,
                                 std::vector<int32_t>& written) {
  const NX_SchemaTable& svrTable = *svrSet.GetSchemaTable();
  const NX_SchemaField* svrRecIdField = usrTable.FindFieldByName("Svr_RecId");
  NX_Record& s = *svrSet.GetRecord();
  const int32_t recId = RecordRecId(s);
  if (!svrRecIdField) {
    Fail(status, "misses Svr_RecId in table", svrTable.GetName());
    return false;
  }
  const bool waiting = (RecordSyncFlags(s) & SF_PDA_NEW) != 0;
  // A copy QuickBooks already has takes what the device holds now as a change of it, unless
  // it holds that already.
  const bool changed = !waiting && !SameFields(svrTable, u, s);
  LogPrintf("Usr->Svr <%s> RecId(%d) was copied to RecId(%d) by a run that ended before the "
            "user database was written: %s",
            svrTable.GetName(), static_cast<int>(RecordRecId(u)), static_cast<int>(recId),
            waiting   ? "the copy is made again in place"
            : changed ? "it goes as a change of it"
                      : "it is linked to it");
  u.FieldByDef(svrRecIdField, true)->SetI32(recId);
  if (!waiting) {
    // The changed records' pass copies the change over.
    ChangeSyncFlags(u, changed ? SF_PDA_MOD : 0, SF_PDA_NEW);
    return true;
  }
  // Not yet in QuickBooks: the copy is made again in the same record, with what the device
  // holds now, and its references are written again.
  CopyFields(svrTable, u, s);
  ChangeSyncFlags(u, 0, SF_PDA_NEW);
  if (!svrSet.Update(status)) return false;
  written.push_back(recId);
  return true;
}

void UsrToSvr::CopyChangedRecords(NX_Status& status, NX_Recordset& usrSet, NX_Recordset& svrSet,
                                  std::vector<int32_t>& written) {
  const NX_SchemaTable& svrTable = *svrSet.GetSchemaTable();
  const NX_SchemaField* svrRecIdField = usrSet.GetSchemaTable()->FindFieldByName("Svr_RecId");
  usrSet.MoveFirst(status);
  svrSet.MoveFirst(status);
  if (status.Failed() || svrSet.IsBOF()) return;
  while (!usrSet.IsEOF() && !svrSet.IsEOF() && status.IsGood()) {
    NX_Record& u = *usrSet.GetRecord();
    NX_Record& s = *svrSet.GetRecord();
    const int32_t usrFlags = RecordSyncFlags(u);
    const int32_t twin = Number(u, svrRecIdField);
    const int32_t recId = RecordRecId(s);
    if ((usrFlags & SF_KEEP_OPEN) != 0 || recId > twin) {
      // Held open on the device, or its twin is not in the server database (still new, or
      // gone): nothing to apply it to.
      usrSet.MoveNext(status);
    } else if (recId < twin) {
      svrSet.MoveNext(status);
    } else {
      if ((usrFlags & SF_PDA_MOD) != 0 && HoldsCopiedChange(svrTable, u, s)) {
        // An earlier run copied this very change and ended before the user database was
        // written: the twin holds it (or QuickBooks has it already).
        LogPrintf("Usr->Svr <%s> RecId(%d): its change reached RecId(%d) in a run that ended "
                  "before the user database was written; it is not copied again",
                  svrTable.GetName(), static_cast<int>(RecordRecId(u)), static_cast<int>(recId));
        ChangeSyncFlags(u, 0, SF_PDA_MOD);
        if (!usrSet.Update(status)) return;
      } else if (IsNotYetInQuickBooks(RecordSyncFlags(s))) {
        // The twin still waits for step 6; the device's change waits for the next run.
      } else if ((usrFlags & SF_PDA_MOD) != 0) {
        CopyChangedRecord(status, svrTable, u, s);
        written.push_back(recId);
        NoteCopy(svrTable.GetId(), RecordRecId(u), recId);
        if (!svrSet.Update(status) || !usrSet.Update(status)) return;
      }
      usrSet.MoveNext(status);
      if (status.IsGood()) svrSet.MoveNext(status);
    }
  }
}

int32_t UsrToSvr::CopyNewRecord(NX_Status& status, const NX_SchemaTable& usrTable,
                                const NX_SchemaTable& svrTable, NX_Record& u, NX_Record& s) {
  const NX_SchemaField* svrRecIdField = usrTable.FindFieldByName("Svr_RecId");
  const NX_SchemaField* recIdField = svrTable.FindFieldByName("RecId");
  if (!svrRecIdField || !recIdField) {
    Fail(status, "misses RecId or Svr_RecId in table", svrTable.GetName());
    return -1;
  }
  CopyFields(svrTable, u, s);
  ChangeSyncFlags(u, 0, SF_PDA_NEW);
  ChangeSyncFlags(s, SF_PDA_NEW, 0);
  const int32_t recId = m_control->NextRecId(status);
  if (recId < 0) return -1;
  s.FieldByDef(recIdField, true)->SetI32(recId);
  u.FieldByDef(svrRecIdField, true)->SetI32(recId);
  return recId;
}

void UsrToSvr::CopyChangedRecord(NX_Status& /*status*/, const NX_SchemaTable& svrTable,
                                 NX_Record& u, NX_Record& s) {
  CopyFields(svrTable, u, s);
  ChangeSyncFlags(u, 0, SF_PDA_MOD);
  ChangeSyncFlags(s, SF_PDA_MOD, 0);
}

namespace {

// Calls copied(field, value) for each field of the server table that CopyFields copies and the
// user record holds, with the user record's value; stops at the first call that answers false.
template <typename Copied>
bool EachCopiedField(const NX_SchemaTable& svrTable, NX_Record& u, Copied copied) {
  const NX_SchemaField* syncFlags = svrTable.FindFieldByName("SyncFlags");
  const NX_SchemaField* recId = svrTable.FindFieldByName("RecId");
  NX_SchemaIterator<NX_SchemaField> it;
  for (svrTable.GetFieldIterator(it); it.Get(); it.Next()) {
    const NX_SchemaField* field = it.Get();
    if (field == syncFlags || field == recId) continue;
    if (field->GetId() != kVendorName) {
      const NX_SchemaRelation* relation = svrTable.FindRelationByFieldId(field->GetId());
      if (relation && relation->KeyField() == field) continue;
    }
    const NX_FieldValue* value = u.FieldById(field->GetId(), false);
    if (value && !copied(field, *value)) return false;
  }
  return true;
}

}  // namespace

void UsrToSvr::CopyFields(const NX_SchemaTable& svrTable, NX_Record& u, NX_Record& s) {
  EachCopiedField(svrTable, u, [&s](const NX_SchemaField* field, const NX_FieldValue& value) {
    s.FieldByDef(field, true)->Assign(value);
    return true;
  });
}

bool UsrToSvr::SameFields(const NX_SchemaTable& svrTable, NX_Record& u, NX_Record& s) {
  return EachCopiedField(svrTable, u, [&s](const NX_SchemaField* field,
                                          const NX_FieldValue& value) {
    const NX_FieldValue* held = s.FieldByDef(field, false);
    if (!held) return value.IsDefault();
    // Texts byte for byte: a change of case is a change.
    if (value.GetType() == NX_FT_TEXT) return std::strcmp(value.Text().c_str(), held->Text().c_str()) == 0;
    return value.Compare(*held) == 0;
  });
}

void UsrToSvr::FixReferences(NX_Status& status, NX_Recordset& usrSet, NX_Recordset& svrSet,
                             const std::vector<int32_t>& written) {
  const NX_SchemaTable& usrTable = *usrSet.GetSchemaTable();
  const NX_SchemaTable& svrTable = *svrSet.GetSchemaTable();
  const NX_SchemaField* usrSvrRecId = usrTable.FindFieldByName("Svr_RecId");
  for (int32_t id : written) {
    if (!RS_SeekNumber(status, usrSet, usrSvrRecId, id) || !svrSet.FindRecId(status, id)) {
      Fail(status,
           FormatString("cannot find RecId(%d) it wrote again in", static_cast<int>(id)).c_str(),
           svrTable.GetName());
      return;
    }
    NX_Record& u = *usrSet.GetRecord();
    NX_Record& s = *svrSet.GetRecord();
    bool changed = false;
    NX_SchemaIterator<NX_SchemaRelation> it;
    for (usrTable.GetRelationIterator(it); it.Get() && status.IsGood(); it.Next()) {
      if (FixReference(status, svrTable, *it.Get(), u, s)) changed = true;
    }
    if (status.Failed() || (changed && !svrSet.Update(status))) return;
  }
}

bool UsrToSvr::FixReference(NX_Status& status, const NX_SchemaTable& svrTable,
                            const NX_SchemaRelation& usrRelation, NX_Record& u, NX_Record& s) {
  NX_SchemaRelation usrTarget;
  if (!ReferenceTarget(m_usrSchema, u, usrRelation, usrTarget)) return false;
  const NX_SchemaRelation* svrRelation =
      svrTable.FindRelationByFieldId(usrRelation.KeyField()->GetId());
  NX_SchemaRelation svrTarget;
  if (!svrRelation || !ReferenceTarget(m_svrSchema, s, *svrRelation, svrTarget)) return false;
  const NX_FieldValue* value = u.FieldByDef(usrRelation.KeyField(), false);
  if (!value || value->IsDefault() || value->GetType() != NX_FT_I32) return false;

  const int32_t usrRecId = m_combined.StandsFor(usrRelation.KeyField()->GetId(), value->GetI32());
  const int32_t recId = TranslateRecId(status, usrTarget, svrTarget, usrRecId);
  if (recId < 0) return false;
  NX_String listId;
  if (recId == 0) {
    // A stale key would send the record to QuickBooks with the old target.
    LogPrintf(
        "*** Usr->Svr <%s>.%s: RecId(%d) of <%s> has no server twin; the reference is "
        "cleared ***",
        svrTable.GetName(), usrRelation.KeyField()->GetName(), static_cast<int>(usrRecId),
        usrTarget.GetTable()->GetName());
  } else {
    listId = ServerListId(status, svrTarget, recId);
    if (status.Failed()) return false;
  }
  s.FieldByDef(svrRelation->KeyField(), true)->SetI32(recId);
  if (const NX_SchemaField* companion = svrRelation->ReferencedField()) {
    s.FieldByDef(companion, true)->SetString(listId);
  }
  return true;
}

int32_t UsrToSvr::TranslateRecId(NX_Status& status, const NX_SchemaRelation& usrTarget,
                                 const NX_SchemaRelation& svrTarget, int32_t usrRecId) {
  NX_SchemaTable* usrTable = usrTarget.GetTable();
  NX_SchemaTable* svrTable = svrTarget.GetTable();
  const NX_SchemaField* usrSvrRecId = usrTable ? usrTable->FindFieldByName("Svr_RecId") : nullptr;
  const NX_SchemaField* svrRecId = svrTable ? svrTable->FindFieldByName("RecId") : nullptr;
  if (!usrSvrRecId || !svrRecId || !usrTarget.KeyField() || !svrTarget.KeyField()) {
    Fail(status,
         "finds a reference target without its key fields:", usrTable ? usrTable->GetName() : "");
    return -1;
  }
  NX_Recordset* usrSet =
      LookupSet(status, m_params.usrPath, usrTable, usrTarget.KeyField()->GetId());
  if (!usrSet) return -1;
  if (!RS_SeekNumber(status, *usrSet, usrTarget.KeyField(), usrRecId)) {
    return status.IsGood() ? 0 : -1;
  }
  const int32_t twin = Number(*usrSet->GetRecord(), usrSvrRecId);
  if (twin == 0) return 0;
  NX_Recordset* svrSet = LookupSet(status, m_params.svrPath, svrTable, svrRecId->GetId());
  if (!svrSet) return -1;
  if (!RS_SeekNumber(status, *svrSet, svrRecId, twin)) return status.IsGood() ? 0 : -1;
  return Number(*svrSet->GetRecord(), svrTarget.KeyField());
}

NX_String UsrToSvr::ServerListId(NX_Status& status, const NX_SchemaRelation& svrTarget,
                                 int32_t recId) {
  NX_SchemaTable* table = svrTarget.GetTable();
  if (!table || !svrTarget.KeyField() || !svrTarget.ReferencedField()) return NX_String();
  NX_Recordset* set = LookupSet(status, m_params.svrPath, table, svrTarget.KeyField()->GetId());
  if (!set || !RS_SeekNumber(status, *set, svrTarget.KeyField(), recId)) return NX_String();
  return fields::Text(*set->GetRecord(), svrTarget.ReferencedField());
}

NX_Recordset* UsrToSvr::LookupSet(NX_Status& status, const NX_Path& path, NX_SchemaTable* table,
                                  int32_t indexId) {
  NX_Ptr<NX_Recordset>& set = m_lookups[{&path, table, indexId}];
  if (!set) set = RS_RsForTable(status, path, table, indexId);
  return set.Get();
}

void UsrToSvr::EmptyOneWayTables(NX_Status& status) {
  for (int32_t tableId : kOneWayTables) {
    NX_SchemaTable* table = RS_SchemaTableForId(status, m_usrSchema, tableId);
    NX_Ptr<NX_Recordset> set = table ? RS_RsForTable(status, m_params.usrPath, table, -1) : nullptr;
    if (!set || !set->DeleteAll(status)) return;
  }
}

void UsrToSvr::HandBackUserConfig(NX_Status& status) {
  NX_SchemaTable* usrTable = RS_SchemaTableForId(status, m_usrSchema, kUserConfigTable);
  NX_SchemaTable* admTable = RS_SchemaTableForId(status, m_svrSchema, kUserConfigTable);
  NX_Ptr<NX_Recordset> usrSet =
      usrTable ? RS_RsForTable(status, m_params.usrPath, usrTable, kUserRecId) : nullptr;
  NX_Ptr<NX_Recordset> admSet =
      usrSet && admTable ? RS_RsForTable(status, m_params.admPath, admTable, kUserRecId) : nullptr;
  if (!admSet) return;
  if (usrSet->IsBOF() || usrSet->IsEOF()) return;
  if (!admSet->FindRecId(status, m_params.userRecId)) return;
  CopyUserConfigBack(*usrTable, *usrSet->GetRecord(), *admSet->GetRecord());
  admSet->Update(status);
}

void UsrToSvr::CopyUserConfigBack(const NX_SchemaTable& usrTable, NX_Record& u, NX_Record& a) {
  for (const HandBackPair& pair : kHandBackPairs) {
    const NX_SchemaField* field = usrTable.FindFieldById(pair.valueField);
    if (!field) continue;
    const NX_FieldValue* flag = a.FieldById(pair.flagField, false);
    if (flag && flag->GetBool()) continue;
    const NX_FieldValue* value = u.FieldByDef(field, false);
    NX_FieldValue* target = a.FieldById(pair.valueField, true);
    if (value && target) target->Assign(*value);
  }
}
