// Step 6's driver and its sending: the walk over the tables, the waiting children, one record's
// request with the renames and the conflict policy its answers call for, and what follows an
// accepted record.
#include "sync/SvrToHst.h"

#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageText.h"
#include "datamodel/RecordsetHelpers.h"
#include "sync/QbQuery.h"
#include "sync/QbTxnRequest.h"
#include "sync/SyncHost.h"

namespace {

constexpr uint32_t kSessionMode = 2;
constexpr int32_t kNameInUse = 3100;
constexpr int32_t kOutdatedEditSequence = 3200;

// The tables step 6 sends, in the server schema's order; the lists among them take changes too,
// and all lists but Vendor have parents that a new child waits for.
struct SentTable {
  int32_t tableId;
  bool list;
  bool waitsForParent;
};
constexpr SentTable kSentTables[] = {
    {6900, true, false},  {2900, true, true},   {3500, true, true},   {4900, true, true},
    {1900, true, true},   {7300, false, false}, {7700, false, false}, {8100, false, false},
    {8500, false, false}, {8900, false, false},
};

const SentTable* FindSentTable(int32_t tableId) {
  for (const SentTable& sent : kSentTables) {
    if (sent.tableId == tableId) return &sent;
  }
  return nullptr;
}

// The data-extension values a new transaction gets: the signature (0: none) before the user
// name.
struct DataExtFields {
  int32_t tableId;
  int32_t signature;
  int32_t userName;
};
constexpr DataExtFields kDataExtFields[] = {
    {7300, 0, 7365}, {7700, 7751, 7752}, {8100, 8168, 8169}, {8500, 0, 8549}, {8900, 0, 8921},
};

// The definitions every run makes sure of, in order.
struct DataExtDefinition {
  int32_t tableId;
  const char* name;
  const char* type;
  const char* ownerId;
};
constexpr DataExtDefinition kDataExtDefinitions[] = {
    {7300, kDataExtUserName, "STR255TYPE", kQbUserNameOwner},
    {7700, kDataExtUserName, "STR255TYPE", kQbUserNameOwner},
    {8100, kDataExtUserName, "STR255TYPE", kQbUserNameOwner},
    {8500, kDataExtUserName, "STR255TYPE", kQbUserNameOwner},
    {8900, kDataExtUserName, "STR255TYPE", kQbUserNameOwner},
    {7700, kDataExtSignature, "STR1024TYPE", kQbSignatureOwner},
    {8100, kDataExtSignature, "STR1024TYPE", kQbSignatureOwner},
};

void UserAbort(NX_Status& status) {
  NX_String text;
  MessageTextFormat(text, "ERR_USER_ABORT");
  status.SetMessage(text, "ERR_USER_ABORT");
}

NX_String TextOf(NX_Record& record, const NX_SchemaTable& table, const char* name) {
  const NX_SchemaField* field = table.FindFieldByName(name);
  const NX_FieldValue* value = field ? record.FieldByDef(field, false) : nullptr;
  return value ? value->Text() : NX_String();
}

int32_t NumberOf(NX_Record& record, const NX_SchemaTable& table, const char* name) {
  const NX_SchemaField* field = table.FindFieldByName(name);
  const NX_FieldValue* value = field ? record.FieldByDef(field, false) : nullptr;
  return value ? value->GetI32() : 0;
}

bool Commit(NX_Status& status, NX_DbFile* db) {
  return db == nullptr || db->Commit(status, true);
}

}  // namespace

SvrToHst::SvrToHst(const NX_Schema& schema) : m_schema(schema) {}

SvrToHst::~SvrToHst() = default;

void SvrToHst::Run(NX_Status& status, const SyncStepParams& params) {
  if (params.qbFilePath.IsEmpty()) return;
  LogPrintf("Svr->Hst");
  m_params = params;
  m_resending = false;
  m_refused = 0;
  if (!status.Progress("Sending changes to QuickBooks.", 1, 100)) {
    UserAbort(status);
    return;
  }
  // Both databases stay open for the run, so the commits reach the files the step wrote.
  NX_Ptr<NX_DbFile> svrDb = OpenSharedDatabase(status, m_params.svrPath, true);
  NX_Ptr<NX_DbFile> admDb = svrDb ? OpenSharedDatabase(status, m_params.admPath, true) : nullptr;
  if (!admDb) return;
  m_svrDb = svrDb.Get();

  {
    QBSession session(kQbAppId, kQbAppName, kSessionMode, m_params.qbFilePath);
    for (const DataExtDefinition& def : kDataExtDefinitions) {
      EnsureDataExtDef(status, session, def.tableId, def.name, def.type, def.ownerId);
      if (status.Failed()) break;
    }
    if (status.IsGood()) SendPendingDataExts(status, session);
    NX_SchemaIterator<NX_SchemaTable> it;
    for (m_schema.GetTableIterator(it); it.Get() && status.IsGood(); it.Next()) {
      NX_SchemaTable& table = *it.Get();
      if (!FindSentTable(table.GetId())) continue;
      if (table.GetId() == 8900) MoveCardNumbersToMemo(status);
      if (status.IsGood()) SendTable(status, session, table);
    }
  }
  if (status.IsGood()) LogPrintf("Svr->Hst completed.");

  // Whatever happened, what was written stays: the flags of sent records, conflicts.
  NX_Status committed;
  if (Commit(committed, svrDb.Get())) Commit(committed, admDb.Get());
  if (status.IsGood() && committed.Failed()) status = committed;
  m_svrDb = nullptr;
}

void SvrToHst::SendTable(NX_Status& status, QBSession& session, NX_SchemaTable& table) {
  const SentTable* sent = FindSentTable(table.GetId());
  NX_Ptr<NX_Recordset> set = RS_RsForTable(status, m_params.svrPath, &table, -1);
  if (!sent || !set) return;
  auto waitsForParent = [&](NX_Record& record) {
    return sent->waitsForParent && NumberOf(record, table, "ParentRef_RecId") != 0 &&
           TextOf(record, table, "ParentRef_ListId").IsEmpty();
  };

  std::vector<int32_t> waiting;
  bool reported = false;
  for (; status.IsGood() && !set->IsBOF() && !set->IsEOF(); set->MoveNext(status)) {
    NX_Record& record = *set->GetRecord();
    const int32_t recId = RecordRecId(record);
    const int32_t flags = GetSyncFlags(table, record);
    if ((flags & (SF_PDA_NEW | SF_PDA_MOD)) == 0) continue;
    if ((flags & SF_PDA_NEW) && (flags & SF_PDA_MOD)) {
      status.SetDescriptionF(
          "*** Svr->Hst for <%s> encountered RecId(%d) with both SF_PDA_NEW and SF_PDA_MOD "
          "flags set.  Please advise Tovalo Support of the circumstances of this error ***",
          table.GetName(), static_cast<int>(recId));
      return;
    }
    if ((flags & SF_PDA_MOD) && !sent->list) {
      status.SetDescriptionF(
          "*** Svr->Hst for <%s> encountered RecId(%d) with SF_PDA_MOD flag set.  Please advise "
          "Tovalo Support of the circumstances of this error ***",
          table.GetName(), static_cast<int>(recId));
      return;
    }
    if (!reported) {
      reported = true;
      const NX_String text = FormatString("Sending '%s' changes to QuickBooks.", table.GetName());
      if (!status.Progress(text.c_str(), 1, 100)) {
        UserAbort(status);
        return;
      }
    }
    const bool isNew = (flags & SF_PDA_NEW) != 0;
    if (isNew && waitsForParent(record)) {
      waiting.push_back(recId);
      continue;
    }
    SendRecord(status, session, table, *set, isNew);
  }

  // Children whose new parent came later: each pass sends those whose parent now has its key.
  // A pass that sends nothing ends the waiting; the rest keep their flags for the next run.
  while (status.IsGood() && !waiting.empty()) {
    bool sentOne = false;
    for (auto it = waiting.begin(); it != waiting.end() && status.IsGood();) {
      if (!set->FindRecId(status, *it)) {
        if (status.IsGood()) {
          status.SetDescriptionF(
              "*** Svr->Hst <%s> cannot find RecId(%d) again.  Please advise Tovalo Support of "
              "the circumstances of this error ***",
              table.GetName(), static_cast<int>(*it));
        }
        return;
      }
      // The parent's Add wrote the key through another record set: read the record again.
      set->Refresh(status);
      if (status.Failed()) return;
      if (waitsForParent(*set->GetRecord())) {
        ++it;
        continue;
      }
      SendRecord(status, session, table, *set, true);
      it = waiting.erase(it);
      sentOne = true;
    }
    if (sentOne) continue;
    for (int32_t recId : waiting) {
      if (!set->FindRecId(status, recId)) break;
      set->Refresh(status);
      LogPrintf(
          "*** Svr->Hst <%s> record RecId(%d) waits for its parent RecId(%d), which has no "
          "QuickBooks key; it is sent at a later run ***",
          table.GetName(), static_cast<int>(recId),
          static_cast<int>(NumberOf(*set->GetRecord(), table, "ParentRef_RecId")));
    }
    break;
  }
}

void SvrToHst::SendRecord(NX_Status& status, QBSession& session, NX_SchemaTable& table,
                          NX_Recordset& set, bool isNew) {
  NX_Record& record = *set.GetRecord();
  const int32_t recId = RecordRecId(record);
  const int32_t tableId = table.GetId();
  LogPrintf("Svr->Hst <%s> building Xml for RecId(%d).", table.GetName(), static_cast<int>(recId));
  if (isNew && (tableId == 7300 || tableId == 8100)) {
    ApplyIsPending(status, table, set);
    if (status.Failed()) return;
  }
  if (isNew) {
    // A mark left by an earlier run: its Add may have made the object.
    AddInFlight mark;
    if (SyncWorkFindAddInFlight(status, m_params.svrPath, tableId, recId, &mark) &&
        AdoptAddInFlight(status, session, table, set, mark)) {
      return;
    }
    if (status.Failed()) return;
  }
  NX_QbxmlSchemaTable* mapped = table.QbxmlTable();
  for (int32_t renames = 0;;) {
    if (isNew) {
      MarkAddInFlight(status, table, record);
      if (status.Failed()) return;
    }
    QbTxnRequest request;
    request.tableId = tableId;
    request.op = isNew ? NX_QBOP_ADD_RQ : NX_QBOP_MOD_RQ;
    request.requestId = recId;
    request.qbKey = isNew ? NX_String() : GetQbKey(table, record);
    request.responseName =
        mapped ? mapped->MessageNameForId(isNew ? NX_QBOP_ADD_RS : NX_QBOP_MOD_RS) : "";
    request.editSequence = "0";
    request.timeCreated = "2000-01-01";
    request.timeModified = "2000-01-01";
    if (!isNew) {
      request.leftOut = LossyTextsKept(status, table, record);
      if (status.Failed()) return;
    }
    request.Send(status, session, m_params.svrPath, table, record);
    // A failed exchange keeps the mark: the Add may have reached QuickBooks.
    if (status.Failed()) return;

    if (request.errorCode == 0) {
      QbAnswer answer;
      answer.key = request.qbKey;
      answer.editSequence = request.editSequence;
      answer.timeCreated = request.timeCreated;
      answer.timeModified = request.timeModified;
      Accepted(status, session, table, set, isNew, answer);
      return;
    }
    // QuickBooks refused the Add: it made nothing.
    if (isNew) {
      SyncWorkClearAddInFlight(status, m_params.svrPath, tableId, recId);
      if (status.Failed()) return;
    }
    if (request.errorCode == kOutdatedEditSequence) {
      if (m_resending) {
        status.SetDescriptionF(
            "*** Svr->Hst for <%s> record RecId(%d) returned QuickBooks errorCode(3200) "
            "[Outdated EditSequence] again after it was sent with QuickBooks' EditSequence.  "
            "Please advise Tovalo Support of the circumstances of this error ***",
            table.GetName(), static_cast<int>(recId));
        return;
      }
      ResolveEditSequenceConflict(status, session, table, set);
      return;
    }
    if (request.errorCode != kNameInUse) {
      RecordRefusal(table, record, request.errorCode, request.statusMessage);
      return;
    }

    const NX_SchemaField* nameField = table.FindFieldByName("Name");
    if (!nameField) {
      status.SetDescriptionF(
          "*** Svr->Hst for <%s> record RecId(%d) returned QuickBooks errorCode(3100) [Name is "
          "not unique] however the field named 'Name' is unknown to Tovalo.  Please advise Tovalo "
          "Support of the circumstances of this error ***",
          table.GetName(), static_cast<int>(recId));
      return;
    }
    NX_FieldValue* name = record.FieldByDef(nameField, true);
    LogPrintf("Svr->Hst <%s> QuickBooks reports name '%s' is already in use.", table.GetName(),
              name->Text().c_str());
    if (renames == kMaxRenames) {
      status.SetDescriptionF(
          "*** Svr->Hst for <%s> record RecId(%d) returned QuickBooks errorCode(3100) [Name is "
          "not unique] for %d names in turn.  Please advise Tovalo Support of the circumstances "
          "of this error ***",
          table.GetName(), static_cast<int>(recId), static_cast<int>(kMaxRenames + 1));
      return;
    }
    ++renames;
    const NX_String renamed = NextFreeName(name->Text());
    LogPrintf("Svr->Hst <%s> resending record with name changed to '%s'.", table.GetName(),
              renamed.c_str());
    name->SetString(renamed);
  }
}

void SvrToHst::SendDataExtValues(NX_Status& status, QBSession& session, NX_SchemaTable& table,
                                 const PendingDataExt& values, NX_Record* held) {
  const char* names[2] = {kDataExtSignature, kDataExtUserName};
  const char* owners[2] = {kQbSignatureOwner, kQbUserNameOwner};
  const NX_String* texts[2] = {&values.signature, &values.userName};
  for (int k = 0; k < 2 && status.IsGood(); ++k) {
    const NX_SchemaField* field = table.FindFieldByName(k == 0 ? "Signature" : "UserName");
    const NX_FieldValue* there = held && field ? held->FieldByDef(field, false) : nullptr;
    if (there != nullptr && there->Text() == *texts[k]) continue;
    AddDataExtValue(status, session, table.GetId(), names[k], owners[k], values.txnId, *texts[k]);
    if (status.Failed()) {
      LogPrintf("*** Svr->Hst <%s> TxnID(%s) is in QuickBooks without its data extension '%s' "
                "yet ***",
                table.GetName(), values.txnId.c_str(), names[k]);
    }
  }
  if (status.IsGood()) {
    SyncWorkClearPendingDataExt(status, m_params.svrPath, table.GetId(), values.txnId);
    CommitServer(status);
  }
}

void SvrToHst::SendPendingDataExts(NX_Status& status, QBSession& session) {
  for (const PendingDataExt& pending : SyncWorkPendingDataExts(status, m_params.svrPath)) {
    NX_SchemaTable* table = RS_SchemaTableForId(status, m_schema, pending.tableId);
    if (table == nullptr) return;
    LogPrintf("Svr->Hst <%s> TxnID(%s): sending the data extensions an earlier run left.",
              table->GetName(), pending.txnId.c_str());
    // The values QuickBooks already holds are not sent again.
    QbQueryResult query;
    const QbTableBucket* found =
        query.QueryObjects(status, session, *table,
                           {{"TxnID", pending.txnId},
                            {"OwnerID", kQbUserNameOwner},
                            {"OwnerID", kQbSignatureOwner}},
                           true);
    if (status.Failed()) return;
    if (found == nullptr) {
      // The transaction is gone from QuickBooks: nothing to attach the values to.
      SyncWorkClearPendingDataExt(status, m_params.svrPath, pending.tableId, pending.txnId);
      continue;
    }
    SendDataExtValues(status, session, *table, pending, found->records.front().get());
    if (status.Failed()) return;
  }
}

NX_String SvrToHst::NextFreeName(const NX_String& name) {
  const int32_t length = name.GetLength();
  const char* text = name.c_str();
  if (length <= 2 || text[length - 3] != '_') return name + "_01";
  // The number the name ends in: the leading digits of its last two characters.
  int32_t number = 0;
  for (int32_t i = length - 2; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    number = number * 10 + (text[i] - '0');
  }
  if (number == 0) return name + "_01";
  const NX_String stem = name.Left(length - 2);
  if (number < 9) return stem + FormatString("0%d", static_cast<int>(number + 1));
  return stem + FormatString("%d", static_cast<int>(number + 1));
}

void SvrToHst::RecordRefusal(const NX_SchemaTable& table, NX_Record& record, int32_t errorCode,
                             const NX_String& message) {
  ++m_refused;
  // The record as the administrator finds it: its name, or its number, and its RecId.
  NX_String label = TextOf(record, table, "Name");
  if (label.IsEmpty()) label = TextOf(record, table, "RefNumber");
  const NX_String named = label.IsEmpty() ? NX_String() : "'" + label + "' ";
  // The event history writes its lines to the log as well.
  CurrentSyncHost().AddEvent(FormatString(
      "*** Svr->Hst <%s> %sRecId(%d) was refused by QuickBooks with errorCode(%d): %s  It is "
      "sent again at each sync until it is mended or deleted ***",
      table.GetName(), named.c_str(), static_cast<int>(RecordRecId(record)),
      static_cast<int>(errorCode), message.c_str()));
}

void SvrToHst::CommitServer(NX_Status& status) {
  Commit(status, m_svrDb);
}

std::vector<int32_t> SvrToHst::LossyTextsKept(NX_Status& status, const NX_SchemaTable& table,
                                              NX_Record& record) {
  std::vector<int32_t> kept;
  for (const LossyText& text :
       SyncWorkLossyTexts(status, m_params.svrPath, table.GetId(), GetQbKey(table, record))) {
    const NX_FieldValue* value = record.FieldById(text.fieldId, false);
    const NX_SchemaField* field = table.FindFieldById(text.fieldId);
    if (value == nullptr || field == nullptr || value->Text() != text.stored) continue;
    LogPrintf(
        "Svr->Hst <%s> RecId(%d) leaves '%s' out of its Mod: QuickBooks holds characters its "
        "stored text '%s' lost.",
        table.GetName(), static_cast<int>(RecordRecId(record)), field->GetName(),
        text.stored.c_str());
    kept.push_back(text.fieldId);
  }
  return kept;
}

void SvrToHst::Accepted(NX_Status& status, QBSession& session, NX_SchemaTable& table,
                        NX_Recordset& set, bool isNew, const QbAnswer& answer) {
  NX_Record& record = *set.GetRecord();
  const int32_t recId = RecordRecId(record);
  const NX_String& key = answer.key;
  if (answer.adopted) {
    const std::pair<const char*, const NX_String*> fields[] = {
        {"EditSequence", &answer.editSequence},
        {"TimeCreated", &answer.timeCreated},
        {"TimeModified", &answer.timeModified},
        {"Name", &answer.name}};
    for (const auto& [name, text] : fields) {
      const NX_SchemaField* field = table.FindFieldByName(name);
      if (field != nullptr && !text->IsEmpty()) record.FieldByDef(field, true)->SetString(*text);
    }
  }
  if (isNew) {
    SetQbKey(table, record, key);
    AssignHeaderRefsToDependents(status, table, recId, key);
    if (status.Failed()) return;
    SyncWorkClearAddInFlight(status, m_params.svrPath, table.GetId(), recId);
    if (status.Failed()) return;
  }
  SetSyncFlags(table, record, 0);
  PendingDataExt values;
  values.tableId = table.GetId();
  values.txnId = key;
  bool extensions = false;
  for (const DataExtFields& row : kDataExtFields) {
    if (row.tableId != table.GetId()) continue;
    const NX_FieldValue* signature = row.signature ? record.FieldById(row.signature, false) : nullptr;
    const NX_FieldValue* userName = record.FieldById(row.userName, false);
    if (signature) values.signature = signature->Text();
    if (userName) values.userName = userName->Text();
    extensions = !values.signature.IsEmpty() || !values.userName.IsEmpty();
  }
  // QuickBooks holds the record now: what says so, and which values it is still to get, reach
  // the file before anything else goes.
  if (isNew && extensions) SyncWorkSetPendingDataExt(status, m_params.svrPath, values);
  if (status.Failed() || !set.Update(status) || !Commit(status, m_svrDb)) return;

  if (isNew && extensions) {
    SendDataExtValues(status, session, table, values, nullptr);
    if (status.Failed()) return;
  }
  LogPrintf("Svr->Hst <%s> completed for record RecId(%d) ListID/TxnID(%s), EditSequence(%s).",
            table.GetName(), static_cast<int>(recId), key.c_str(), answer.editSequence.c_str());
}
