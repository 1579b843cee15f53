// Step 6's conflict policy: QuickBooks refused a device's change as outdated, and the company's
// conflict setting decides which version stays.
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Log.h"
#include "sync/Conflicts.h"
#include "sync/QbQuery.h"
#include "sync/QbTxnRequest.h"
#include "sync/SvrToHst.h"

namespace {

// The lookup in ConflictExists and the row stored for ManualResolution both use this value, so the
// two must stay the same.
constexpr int32_t kSyncStep = 6;

}  // namespace

// Works on the record the set stands on and reports failures through status. QuickBooksWins is
// settled without a query; the other settings first fetch QuickBooks' version and rule out a
// change that already arrived.
void SvrToHst::ResolveEditSequenceConflict(NX_Status& status, QBSession& session,
                                           NX_SchemaTable& table, NX_Recordset& set) {
  NX_Record& record = *set.GetRecord();
  const int32_t recId = RecordRecId(record);
  const NX_SchemaField* listIdField = table.FindFieldByName("ListID");
  const NX_SchemaField* nameField = table.FindFieldByName("Name");
  // A missing EditSequence field is no error: the already-applied test is then skipped, and
  // PdaWins resends without a new sequence.
  const NX_SchemaField* sequenceField = table.FindFieldByName("EditSequence");
  if (!listIdField) {
    status.SetDescriptionF(
        "*** Svr->Hst <%s> encountered error looking for 'ListID' in SchemaTable. Please advise "
        "Tovalo Support of the circumstances of this error ***",
        table.GetName());
    return;
  }
  if (!nameField) {
    status.SetDescriptionF(
        "*** Svr->Hst for <%s> record RecId(%d) returned QuickBooks errorCode(3200) [Outdated "
        "EditSequence] however the field named 'Name' is unknown to Tovalo.  Please advise "
        "Tovalo Support of the circumstances of this error ***",
        table.GetName(), static_cast<int>(recId));
    return;
  }
  const NX_String name = record.FieldByDef(nameField, true)->Text();

  // Only the flags change here; no QuickBooks values are fetched or copied in this branch.
  if (m_params.syncResolution == CF_QUICKBOOKS_WINS) {
    LogPrintf(
        "QuickBooks and PDA have both modified '%s' in table '%s'.  As conflict setting is "
        "QuickBooksWins the PDA record has been overwritten.",
        name.c_str(), table.GetName());
    SetSyncFlags(table, record, 0);
    set.Update(status);
    return;
  }

  NX_Record fetched;
  QbQueryResult query;
  query.QuerySingleObject(status, session, table, record.FieldByDef(listIdField, true)->Text(),
                          fetched);
  // Without QuickBooks' version nothing can be compared or chosen, so the record and its flags
  // stay as they were.
  if (status.Failed()) return;

  // The Mod went before and its answer was lost (say to a crash): QuickBooks already holds the
  // change, under the EditSequence the Mod made. That is no conflict.
  if (sequenceField != nullptr && ModAlreadyApplied(status, table, record, fetched)) {
    // Taking over the current EditSequence keeps the record's next change from being refused as
    // outdated.
    const NX_FieldValue* current = fetched.FieldByDef(sequenceField, false);
    if (current) record.FieldByDef(sequenceField, true)->Assign(*current);
    LogPrintf("Svr->Hst <%s> RecId(%d): QuickBooks already holds the change of '%s'; it is not "
              "sent again.",
              table.GetName(), static_cast<int>(recId), name.c_str());
    SetSyncFlags(table, record, 0);
    if (set.Update(status)) CommitServer(status);
    return;
  }
  // ModAlreadyApplied also returns false when it fails; without this test a failed comparison
  // would pass for a real conflict and PdaWins would resend.
  if (status.Failed()) return;

  if (m_params.syncResolution == CF_PDA_WINS) {
    const NX_FieldValue* current =
        sequenceField ? fetched.FieldByDef(sequenceField, false) : nullptr;
    // If the record holds sequence 100 and QuickBooks is at 105, sending 100 would be refused
    // again, so 105 goes out with the device's values.
    if (current) record.FieldByDef(sequenceField, true)->Assign(*current);
    LogPrintf(
        "QuickBooks and PDA have both modified '%s' in table '%s'.  As conflict setting is "
        "PdaWins the QuickBooks record has been overwritten.",
        name.c_str(), table.GetName());
    m_resending = true;
    SendRecord(status, session, table, set, false);
    m_resending = false;
    return;
  }

  // ManualResolution: both versions wait in the conflicts table; the record keeps its flags
  // and meets the same refusal at each run until the administrator chooses.
  if (ConflictExists(status, table, recId) || status.Failed()) return;
  // Reached only when no conflict is stored yet for this record, so repeated refusals don't pile
  // up rows.
  const NX_String text = FormatString(
      "QuickBooks and PDA have both modified '%s' in table '%s'.  As conflict setting is "
      "ManualResolution the record has been put into the Conflicts db.",
      name.c_str(), table.GetName());
  LogText(text.c_str());
  ConflictRow row;
  row.syncStep = kSyncStep;
  row.tableId = table.GetId();
  row.companyRecId = m_params.companyRecId;
  row.desc = text.c_str();
  // The row borrows the addresses of a local and of the set's record, so it must not outlive this
  // call.
  row.hst = {&table, &fetched};
  row.svr = {&table, &record};
  ConflictAdd(status, m_schema, m_params.admPath, row);
}

// Builds the same request text from both versions and compares the two; a false result means
// "different" only while status is good.
bool SvrToHst::ModAlreadyApplied(NX_Status& status, NX_SchemaTable& table, NX_Record& record,
                                 NX_Record& fetched) {
  // Taken from the server record alone and applied to both requests, so both leave out the same
  // entries.
  const std::vector<int32_t> leftOut = LossyTextsKept(status, table, record);
  if (status.Failed()) return false;
  // Both versions as the Mod would carry them, the EditSequence aside.
  std::string texts[2];
  NX_Record* versions[2] = {&record, &fetched};
  for (int k = 0; k < 2; ++k) {
    // Changes go to a copy because the caller still needs both originals, including the fetched
    // EditSequence.
    NX_Record copy;
    NX_SchemaIterator<NX_SchemaField> it;
    for (table.GetFieldIterator(it); it.Get(); it.Next()) {
      NX_FieldValue* value = versions[k]->FieldByDef(it.Get(), false);
      if (value != nullptr) copy.FieldByDef(it.Get(), true)->Assign(*value);
    }
    // Both copies get the same flag, so their own sync flags cannot make the texts differ.
    SetSyncFlags(table, copy, SF_PDA_MOD);
    const NX_SchemaField* sequence = table.FindFieldByName("EditSequence");
    // The sequences differ after a refusal, so leaving them in would make equal contents look
    // unequal.
    if (sequence != nullptr) copy.FieldByDef(sequence, true)->SetString(NX_String());
    QbTxnRequest request;
    request.leftOut = leftOut;
    Element aggregate("Mod");
    request.BuildAggregate(status, m_params.svrPath, aggregate, table, copy);
    if (status.Failed()) return false;
    aggregate.AppendXml(texts[k], NX_XmlTextForm::kCp1252);
  }
  return texts[0] == texts[1];
}

bool SvrToHst::ConflictExists(NX_Status& status, const NX_SchemaTable& table, int32_t recId) {
  // The leading :: picks the free function; without it the name would resolve to this member.
  return ::ConflictExists(status, m_schema, m_params.admPath, kSyncStep, table, recId, -1);
}
