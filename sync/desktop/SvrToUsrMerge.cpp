// Step 2's merge of one server table into the user's: one sorted pass over the server records
// (by RecId) and their user copies (by Svr_RecId), then the references of what it wrote.
#include <cstring>
#include <memory>

#include "NX_Common_V1/NX_DbIndex.h"
#include "NX_Common_V1/NX_DbTable.h"

#include "datamodel/RecordsetHelpers.h"
#include "datamodel/SyncFields.h"
#include "sync/Conflicts.h"
#include "sync/SvrToUsr.h"
#include "sync/desktop/StepRecords.h"

using fields::Number;
using step2::Removal;

namespace step2 {

// Takes one record away by one of two routes. A record still new for the device is deleted
// outright; any other stays and only has its flags changed. The result tells the caller how to go
// on: after kMarked the set still stands on the record, after kDeleted it already stands on the
// next one and must not be moved again, and kEnded means either no record follows or the status
// failed.
Removal RemoveFromDevice(NX_Status& status, NX_Recordset& set, const NX_SchemaField* flagsField,
                         int32_t setBits, int32_t clearBits) {
  NX_FieldValue* flags = set.GetRecord()->FieldByDef(flagsField, true);
  if ((flags->GetI32() & SF_HST_NEW) == 0) {
    // Clearing comes before setting, so a bit named in both masks ends up set. With clearBits of
    // ~0 nothing but setBits survives.
    flags->SetI32((flags->GetI32() & ~clearBits) | setBits);
    set.Update(status);
    return Removal::kMarked;
  }
  const int32_t position = set.GetPosition();
  if (!set.Delete(status)) return Removal::kEnded;
  const int32_t count = set.GetCount(status);
  // The position now belongs to the record that followed the deleted one. Deleting position 2 of 5
  // leaves 4 records and the walk resumes at 2; deleting position 4 of 5 leaves 4, and 4 >= 4 ends
  // it.
  if (status.Failed() || position >= count) return Removal::kEnded;
  set.MoveTo(status, position);
  return status.IsGood() ? Removal::kDeleted : Removal::kEnded;
}

// Looks up the record whose key holds the number and hands back its result field. False covers
// both "not there" and a failure, so callers must check the status to tell them apart; *found is
// then left untouched. Without an index the search moves the set, so no caller may count on the
// set's position afterwards.
bool FindNumber(NX_Status& status, NX_Recordset& set, const NX_SchemaField* key, int32_t number,
                const NX_SchemaField* result, int32_t* found) {
  NX_DbTable* table = set.GetTable();
  NX_DbIndex* index = table && key ? table->FindIndex(key->GetId()) : nullptr;
  if (!index || !result) {
    // No index of its own: the set's search.
    if (!RS_SeekNumber(status, set, key, number)) return false;
    *found = Number(*set.GetRecord(), result);
    return true;
  }
  std::unique_ptr<NX_FieldValue> value(NX_Record::NewValue(key));
  value->SetI32(number);
  int32_t position = -1;
  int32_t slotId = -1;
  // A hit reported together with a failed status counts as no result.
  if (!index->Find(status, &position, &slotId, value.get(), nullptr, nullptr) || status.Failed()) {
    return false;
  }
  if (NX_SameField(key, result)) {
    // Found by the number it holds (a RecId by its RecId): nothing to read.
    *found = number;
    return true;
  }
  // Reads just the one wanted field into a scratch record, leaving the set's current record out of
  // it.
  NX_Record probe(table);
  if (!table->ReadFields(status, slotId, probe, &result, 1) || status.Failed()) return false;
  *found = Number(probe, result);
  return true;
}

}  // namespace step2

namespace {

// Fields the server changes without a new EditSequence, refreshed in the user's copy when the
// EditSequence texts are equal.
struct LocalFields {
  int32_t tableId;
  // The ids serve for both the server and the user record. A row may fill all four slots, as
  // Customer does, and then has no closing 0.
  int32_t fields[4];  // 0 ends the list
};

// Tables without a row here are left untouched when the EditSequence texts match.
constexpr LocalFields kLocalFields[] = {
    {2900, {2909, 2933, 0, 0}},        // Item: Barcode, QuantityOnHand
    {3500, {3509, 0, 0, 0}},           // ItemNonInventory: Barcode
    {4900, {4909, 0, 0, 0}},           // ItemService: Barcode
    {1900, {1948, 1958, 1951, 1966}},  // Customer: Balance, CreditLimit, TotalBalance, Notes
    {6900, {6941, 0, 0, 0}},           // Vendor: Balance
};

// Conflicts this step records carry its number.
constexpr int32_t kConflictSyncStep = 2;
const char* const kConflictDesc =
    "SVR record is conflict with USR record. Manual resolution is required";

// False with the status failed when the table lacks the field of that name.
bool NeedField(NX_Status& status, const NX_SchemaTable& table, const NX_SchemaField* field,
               const char* name) {
  if (!field) {
    status.SetDescriptionF(
        "*** Svr->Usr table '%s' has no field '%s'.  Please advise Tovalo Support of the "
        "circumstances of this error ***",
        table.GetName(), name);
  }
  return field != nullptr;
}

}  // namespace

// Resolves the fields by name once per table, so the merge need not search for them at each
// record. A field the table lacks stays null.
SvrToUsr::StdFields::StdFields(const NX_SchemaTable& table)
    : table(table),
      recId(table.FindFieldByName("RecId")),
      svrRecId(table.FindFieldByName("Svr_RecId")),
      syncFlags(table.FindFieldByName("SyncFlags")),
      editSequence(table.FindFieldByName("EditSequence")) {}

// Opens each combination of path, table and index once and keeps it for later calls. The map owns
// the set, and all callers with the same key share it along with its position. An open that yields
// nothing is tried again on the next call.
NX_Recordset* SvrToUsr::LookupSet(NX_Status& status, const NX_Path& path, NX_SchemaTable* table,
                                  int32_t indexId) {
  NX_Ptr<NX_Recordset>& set = m_lookups[{path.CStr(), table, indexId}];
  if (!set) set = RS_RsForTable(status, path, table, indexId);
  return set.Get();
}

void SvrToUsr::MergeTable(NX_Status& status, NX_Recordset& svrSet, NX_Recordset& usrSet) {
  const NX_SchemaTable& svrTable = *svrSet.GetSchemaTable();
  const NX_SchemaTable& usrTable = *usrSet.GetSchemaTable();
  const StdFields svrFields(svrTable);
  const StdFields usrFields(usrTable);
  // EditSequence is not demanded here, which is why PairRecord tests that field for null before
  // writing it.
  if (!NeedField(status, svrTable, svrFields.recId, "RecId") ||
      !NeedField(status, usrTable, usrFields.svrRecId, "Svr_RecId") ||
      !NeedField(status, usrTable, usrFields.syncFlags, "SyncFlags")) {
    return;
  }
  // Server RecIds of the stored records whose references still need translating once the merge is
  // over.
  std::vector<int32_t> written;

  // What SortedMerge calls back into. Both keys are server RecIds, so the two sets can be compared
  // directly although user records have RecIds of their own.
  struct Ops {
    SvrToUsr& step;
    NX_Status& status;
    NX_Recordset& svrSet;
    NX_Recordset& usrSet;
    const StdFields& svrFields;
    const StdFields& usrFields;
    std::vector<int32_t>& written;

    int32_t SourceKey(NX_Record& s) { return Number(s, svrFields.recId); }
    int32_t DestKey(NX_Record& u) { return Number(u, usrFields.svrRecId); }
    bool Add() {
      usrSet.AddNew(status);
      bool pending = false;
      const int32_t id =
          step.AddNewRecord(status, *svrSet.GetSchemaTable(), *usrSet.GetSchemaTable(),
                            *svrSet.GetRecord(), *usrSet.GetRecord(), &pending);
      // A negative id also means the record is not meant for this user, so false from here is not
      // necessarily an error. The opened record must be cancelled either way.
      if (id < 0 || status.Failed()) {
        usrSet.CancelNew(status);
        return false;
      }
      if (!usrSet.Update(status)) return false;
      // Noted only after the store succeeded, because FixReferences treats a listed record it
      // cannot find as an error.
      if (pending) written.push_back(id);
      return true;
    }
    void Pair(NX_Record& s, NX_Record& u) {
      step.PairRecord(status, svrFields, usrFields, s, u, usrSet, written);
    }
    Removal Gone() {
      return step2::RemoveFromDevice(status, usrSet, usrFields.syncFlags, HST_DEL,
                                     SF_HST_MOD | SF_PDA_MOD);
    }
  };
  Ops ops{*this, status, svrSet, usrSet, svrFields, usrFields, written};
  m_merging = &usrTable;
  step2::SortedMerge(status, svrSet, usrSet, ops);
  // This has to wait for the end of the pass: it seeks in both sets, which would upset the merge's
  // positions, and a record may refer to one of its own table that is added later.
  if (status.IsGood()) FixReferences(status, svrSet, usrSet, written);
  m_merging = nullptr;
  ReleaseLookups();
}

// Remembers numbers already found, since many records of a table tend to refer to the same
// targets. Only hits are kept; a number that was not found is searched again each time.
bool SvrToUsr::FindNumberInSet(NX_Status& status, NX_Recordset& set, const NX_SchemaField* key,
                               int32_t number, const NX_SchemaField* result, int32_t* found) {
  const NX_SchemaTable* table = set.GetSchemaTable();
  // Only tables the merge leaves alone: the merged table's own records change as it goes.
  if (!m_merging || !table || !result || table->GetId() == m_merging->GetId()) {
    return step2::FindNumber(status, set, key, number, result, found);
  }
  LastFound* last = nullptr;
  for (LastFound& kept : m_lastFound) {
    if (kept.set == &set && kept.key == key && kept.result == result) last = &kept;
  }
  if (last) {
    const auto known = last->found.find(number);
    if (known != last->found.end()) {
      *found = known->second;
      return true;
    }
  }
  if (!step2::FindNumber(status, set, key, number, result, found)) return false;
  if (!last) last = &m_lastFound.emplace_back(LastFound{&set, key, result, {}});
  last->found.emplace(number, *found);
  return true;
}

// Brings an existing copy up to date. Differing EditSequence texts lead to an update, a kept
// device edit or a recorded conflict, depending on the flags and the resolution setting; equal
// texts refresh only the fields in kLocalFields.
void SvrToUsr::PairRecord(NX_Status& status, const StdFields& svrFields, const StdFields& usrFields,
                          NX_Record& s, NX_Record& u, NX_Recordset& usrSet,
                          std::vector<int32_t>& written) {
  const NX_SchemaTable& usrTable = usrFields.table;
  const NX_String serverSequence = fields::Text(s, svrFields.editSequence);
  if (std::strcmp(serverSequence.c_str(), fields::Text(u, usrFields.editSequence).c_str()) != 0) {
    const int32_t flags = Number(u, usrFields.syncFlags);
    // Whole values are compared, not single bits: SF_HST_NEW together with any other bit already
    // goes by the resolution setting.
    const bool noDeviceEdit = flags == 0 || flags == SF_HST_NEW || flags == SF_HST_MOD;
    if (noDeviceEdit || m_params.syncResolution == CF_QUICKBOOKS_WINS) {
      UpdateRecord(status, usrTable, s, u);
      // UpdateRecord copied the server's own reference numbers, so the record is listed for
      // FixReferences to translate them.
      written.push_back(Number(s, svrFields.recId));
      usrSet.Update(status);
    } else if (m_params.syncResolution == CF_PDA_WINS) {
      // The device's edit stays pending and goes out with the current EditSequence.
      if (usrFields.editSequence)
        u.FieldByDef(usrFields.editSequence, true)->SetString(serverSequence);
      usrSet.Update(status);
    } else {
      // Neither record changes, so the texts still differ at the next merge and the pair arrives
      // here again; RecordConflict keeps that from adding a second row.
      RecordConflict(status, svrFields.table, usrTable, s, u);
    }
    return;
  }

  bool refreshed = false;
  for (const LocalFields& local : kLocalFields) {
    if (local.tableId != usrTable.GetId()) continue;
    for (int32_t fieldId : local.fields) {
      // Without the IsWithheld test, a balance the user may not see would come back through this
      // refresh.
      if (fieldId == 0 || IsWithheld(usrTable.GetId(), fieldId)) continue;
      const NX_FieldValue* server = s.FieldById(fieldId, false);
      NX_FieldValue* user = u.FieldById(fieldId, true);
      if (!server || !user || server->Compare(*user) == 0) continue;
      user->Assign(*server);
      refreshed = true;
    }
  }
  if (!refreshed) return;
  NX_FieldValue* flags = u.FieldByDef(usrFields.syncFlags, true);
  // A record still new for the device keeps that flag alone, without a modified bit beside it.
  if ((flags->GetI32() & SF_HST_NEW) == 0) flags->SetI32(flags->GetI32() | SF_HST_MOD);
  usrSet.Update(status);
}

// Fills the blank record opened by Add and returns the server's RecId, not the user's new one, or
// -1 when the record is refused or something failed. Storing it is left to the caller.
int32_t SvrToUsr::AddNewRecord(NX_Status& status, const NX_SchemaTable& svrTable,
                               const NX_SchemaTable& usrTable, NX_Record& s, NX_Record& u,
                               bool* pending) {
  CopyFields(usrTable, s, u);
  const NX_SchemaField* svrRecIdField = usrTable.FindFieldByName("Svr_RecId");
  const NX_SchemaField* recIdField = usrTable.FindFieldByName("RecId");
  if (!svrRecIdField || !recIdField) return -1;
  const int32_t svrRecId = RecordRecId(s);
  u.FieldByDef(svrRecIdField, true)->SetI32(svrRecId);
  // Must follow CopyFields, because the rules read the copied values and blank withheld fields in
  // the copy. It comes before NextRecId so that a refused record uses up no number.
  if (!IsForUser(status, usrTable, s, u) || status.Failed()) return -1;
  // By its definition: a search by name walks every value the copy holds when it holds none.
  if (const NX_SchemaField* syncFlags = usrTable.FindFieldByName("SyncFlags")) {
    NX_FieldValue* flags = u.FieldByDef(syncFlags, true);
    flags->SetI32(flags->GetI32() | SF_HST_NEW);
  }
  const int32_t recId = Control().NextRecId(status);
  if (recId < 0) return -1;
  u.FieldByDef(recIdField, true)->SetI32(recId);
  // Stored once with its references: a record stored with the server's values and changed
  // afterwards would move in every index of a reference field.
  TranslateReferences(status, svrTable, usrTable, s, u, pending);
  return status.IsGood() ? svrRecId : -1;
}

// Changes the record in memory only; PairRecord stores it and queues its references.
void SvrToUsr::UpdateRecord(NX_Status& status, const NX_SchemaTable& usrTable, NX_Record& s,
                            NX_Record& u) {
  CopyFields(usrTable, s, u);
  // CopyFields has just brought in the withheld fields as well, so they are blanked again after
  // it.
  Withhold(usrTable.GetId(), u);
  if ((RecordSyncFlags(u) & SF_HST_NEW) == 0) ChangeSyncFlags(u, SF_HST_MOD, 0);
}

// Goes through the user table's fields and matches them by id. A field the server record does not
// supply keeps its present value.
void SvrToUsr::CopyFields(const NX_SchemaTable& usrTable, NX_Record& s, NX_Record& u) {
  const NX_SchemaField* syncFlags = usrTable.FindFieldByName("SyncFlags");
  const NX_SchemaField* recId = usrTable.FindFieldByName("RecId");
  NX_SchemaIterator<NX_SchemaField> it;
  for (usrTable.GetFieldIterator(it); it.Get(); it.Next()) {
    const NX_SchemaField* field = it.Get();
    // These two belong to the user database: the record's sync state and its own number there.
    if (field == syncFlags || field == recId) continue;
    const NX_FieldValue* server = s.FieldById(field->GetId(), false);
    if (server) u.FieldByDef(field, true)->Assign(*server);
  }
}

void SvrToUsr::FixReferences(NX_Status& status, NX_Recordset& svrSet, NX_Recordset& usrSet,
                             const std::vector<int32_t>& written) {
  const NX_SchemaTable& svrTable = *svrSet.GetSchemaTable();
  const NX_SchemaTable& usrTable = *usrSet.GetSchemaTable();
  const NX_SchemaField* usrSvrRecId = usrTable.FindFieldByName("Svr_RecId");
  for (int32_t id : written) {
    // Places both sets on the same record, by RecId on the server side and Svr_RecId on the user
    // side.
    if (!svrSet.FindRecId(status, id) || !RS_SeekNumber(status, usrSet, usrSvrRecId, id)) {
      if (status.IsGood()) {
        status.SetDescriptionF(
            "*** Svr->Usr <%s> record RecId(%d) written by the merge cannot be found again.  "
            "Please advise Tovalo Support of the circumstances of this error ***",
            svrTable.GetName(), static_cast<int>(id));
      }
      return;
    }
    // Passing null for pending makes references within the same table get translated now, when all
    // additions are in place.
    const bool changed = TranslateReferences(status, svrTable, usrTable, *svrSet.GetRecord(),
                                             *usrSet.GetRecord(), nullptr);
    if (status.Failed()) return;
    if (changed && !usrSet.Update(status)) return;
  }
}

// Turns each reference in the user record from the server's number into the user's, and reports
// whether any value changed so that callers can skip a needless store. Relations whose target
// cannot be resolved on both sides are passed over.
bool SvrToUsr::TranslateReferences(NX_Status& status, const NX_SchemaTable& svrTable,
                                   const NX_SchemaTable& usrTable, NX_Record& s, NX_Record& u,
                                   bool* pending) {
  bool changed = false;
  NX_SchemaIterator<NX_SchemaRelation> it;
  for (svrTable.GetRelationIterator(it); it.Get(); it.Next()) {
    const NX_SchemaRelation& relation = *it.Get();
    NX_SchemaRelation svrTarget;
    if (!ResolveRefTarget(m_svrSchema, s, relation, svrTarget)) continue;
    const NX_SchemaRelation* usrRelation =
        usrTable.FindRelationByFieldId(relation.KeyField()->GetId());
    NX_SchemaRelation usrTarget;
    if (!usrRelation || !ResolveRefTarget(m_usrSchema, u, *usrRelation, usrTarget)) continue;
    const NX_FieldValue* sv = s.FieldByDef(relation.KeyField(), true);
    NX_FieldValue* uv = u.FieldByDef(usrRelation->KeyField(), true);
    if (sv->IsDefault()) {
      if (!uv->IsDefault()) {
        uv->SetDefault();
        changed = true;
      }
    } else if (pending && usrTarget.GetTable() == &usrTable) {
      *pending = true;
    } else if (sv->GetType() == NX_FT_I32) {
      const int32_t translated = TranslateRecId(status, svrTarget, usrTarget, sv->GetI32());
      if (status.Failed()) return changed;
      if (uv->GetI32() != translated) {
        uv->SetI32(translated);
        changed = true;
      }
    }
  }
  return changed;
}

// Translates in two hops. For a reference that holds a RecId, value 12 finds server record 12,
// then the user record with Svr_RecId 12; if its key is 40, the result is 40. A target missing on
// either side gives 0, an empty reference, and -1 comes with a failed lookup.
int32_t SvrToUsr::TranslateRecId(NX_Status& status, const NX_SchemaRelation& svrTarget,
                                 const NX_SchemaRelation& usrTarget, int32_t value) {
  NX_SchemaTable* svrTable = svrTarget.GetTable();
  NX_SchemaTable* usrTable = usrTarget.GetTable();
  const NX_SchemaField* usrSvrRecId = usrTable ? usrTable->FindFieldByName("Svr_RecId") : nullptr;
  const NX_SchemaField* svrRecId = svrTable ? svrTable->FindFieldByName("RecId") : nullptr;
  if (!usrSvrRecId || !svrRecId || !svrTarget.KeyField() || !usrTarget.KeyField()) {
    status.SetDescription(
        "*** Svr->Usr reference target without its key fields.  Please advise Tovalo Support "
        "of the circumstances of this error ***");
    return -1;
  }
  NX_Recordset* svrSet =
      LookupSet(status, m_params.svrPath, svrTable, svrTarget.KeyField()->GetId());
  if (!svrSet) return -1;
  int32_t recId = 0;
  if (!FindNumberInSet(status, *svrSet, svrTarget.KeyField(), value, svrRecId, &recId)) {
    return status.IsGood() ? 0 : -1;
  }
  NX_Recordset* usrSet = LookupSet(status, m_params.usrPath, usrTable, usrSvrRecId->GetId());
  if (!usrSet) return -1;
  int32_t translated = 0;
  if (!FindNumberInSet(status, *usrSet, usrSvrRecId, recId, usrTarget.KeyField(), &translated)) {
    return status.IsGood() ? 0 : -1;
  }
  return translated;
}

void SvrToUsr::RecordConflict(NX_Status& status, const NX_SchemaTable& svrTable,
                              const NX_SchemaTable& usrTable, NX_Record& s, NX_Record& u) {
  // One row per server record, user and step is enough, however often the merge meets the same
  // conflict.
  const bool known = ConflictExists(status, m_svrSchema, m_params.admPath, kConflictSyncStep,
                                    svrTable, RecordRecId(s), m_params.userRecId);
  if (known || status.Failed()) return;
  ConflictRow row;
  row.syncStep = kConflictSyncStep;
  row.tableId = svrTable.GetId();
  row.companyRecId = m_companyRecId;
  row.userConfigRecId = m_params.userRecId;
  row.desc = kConflictDesc;
  // The row only points at the tables and records, so both must stay in place until ConflictAdd
  // returns.
  row.svr = {&svrTable, &s};
  row.usr = {&usrTable, &u};
  ConflictAdd(status, m_svrSchema, m_params.admPath, row);
}
