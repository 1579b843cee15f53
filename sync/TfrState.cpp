// Transfer states: their text forms and the server state's record in the user database.
#include "sync/TfrState.h"

#include <initializer_list>

#include "NX_Common_V1/NX_StringArray.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"

namespace {

// Turns the transfer states of both sides into comma-separated text and back, and keeps the
// server's state as one such text in the user database. Save renders the members and hands the
// text to TfrStateRecordStore; Load gets it from TfrStateRecordText and parses it with FromString.
// Fields are found by position, so ToString and FromString must agree on the order. The two record
// functions work on an open record set and know nothing of the text's meaning.
constexpr int32_t kTfrStateTable = 280;
constexpr int32_t kRecIdField = 281;
constexpr int32_t kStateField = 283;

// The fields of a state text. Quoted fields are read as the CSV reader reads them; a quote that
// breaks the CSV rules ends the fields read, and every field past the end reads as empty.
class StateFields {
 public:
  explicit StateFields(const NX_String& text) {
    NX_Status ignored;
    CsvSplit(ignored, text.c_str(), text.GetLength(), ',', m_fields);
  }

  const NX_String& At(int32_t index) const {
    // At answers a reference, so a missing field needs an object that outlives the call. This
    // shared one lets callers read any index without a bounds check of their own.
    static const NX_String empty;
    return index >= 0 && index < m_fields.GetCount() ? m_fields.GetAt(index) : empty;
  }
  bool Is(int32_t index, const char* word) const { return At(index).Equals(word); }
  int32_t Number(int32_t index) const { return StringToLong(At(index)); }

 private:
  NX_StringArray m_fields;
};

// The fields joined with ','.
NX_String JoinFields(std::initializer_list<NX_String> fields) {
  NX_String out;
  for (const NX_String& field : fields) {
    // Comparing addresses, not values, finds the first element, so that equal or empty fields
    // still get their separator: "a", "", "b" becomes "a,,b".
    if (&field != fields.begin()) out += ',';
    out += field;
  }
  return out;
}

const char* Word(bool flag, const char* yes, const char* no) {
  return flag ? yes : no;
}

// The user database's TfrState table, standing on its first record.
NX_Ptr<NX_Recordset> StateRs(NX_Status& status, const NX_Path& usrDbPath) {
  // When the schema table is not found the answer is null, which Load and Save test before they
  // use the set.
  NX_SchemaTable* table = RS_SchemaTableForId(status, UsrSchema, kTfrStateTable);
  return table ? RS_RsForTable(status, usrDbPath, table, kRecIdField) : nullptr;
}

}  // namespace

void TfrStateClient::ToString(NX_String& out) const {
  out = JoinFields({Word(PrevSyncCompletedOk, "PrevSyncCompletedOk", "PrevSyncIncomplete"),
                    SyncType, LongToString(SyncTime.Seconds()), LongToString(CompanyRecId_Pda),
                    Word(PdaToUsrStarted, "PdaToUsrStarted", "PdaToUsrNotStarted"),
                    Word(PdaToUsrPrepared, "PdaToUsrPrepared", "PdaToUsrNotPrepared"),
                    Word(UsrToPdaReceived, "UsrToPdaReceived", "UsrToPdaNotReceived"),
                    Word(UsrToPdaDeserialized, "UsrToPdaDeserialized", "UsrToPdaNotDeserialized"),
                    AppVersion});
}

void TfrStateClient::FromString(const NX_String& text) {
  const StateFields fields(text);
  PrevSyncCompletedOk = fields.Is(0, "PrevSyncCompletedOk");
  SyncType = fields.At(1);
  SyncTime.SetSeconds(fields.Number(2));
  CompanyRecId_Pda = fields.Number(3);
  // Device programs before the fifth field was added send eight fields.
  int32_t next = 4;
  // The word in the fifth field tells the two forms apart, not the number of fields. With nine
  // fields next becomes 5 and AppVersion is read from index 8; with eight it stays 4, so
  // PdaToUsrPrepared is read from index 4 and AppVersion from 7.
  if (fields.Is(4, "PdaToUsrStarted") || fields.Is(4, "PdaToUsrNotStarted")) {
    PdaToUsrStarted = fields.Is(4, "PdaToUsrStarted");
    next = 5;
  } else {
    PdaToUsrStarted = false;
  }
  PdaToUsrPrepared = fields.Is(next, "PdaToUsrPrepared");
  UsrToPdaReceived = fields.Is(next + 1, "UsrToPdaReceived");
  UsrToPdaDeserialized = fields.Is(next + 2, "UsrToPdaDeserialized");
  AppVersion = fields.At(next + 3);
}

bool TfrStateClient::operator==(const TfrStateClient& other) const {
  // The spare text is left out: two states that differ only in it are equal. A member added to the
  // text form belongs in this comparison too.
  return PrevSyncCompletedOk == other.PrevSyncCompletedOk && SyncType == other.SyncType &&
         SyncTime.Equal(other.SyncTime) && CompanyRecId_Pda == other.CompanyRecId_Pda &&
         PdaToUsrStarted == other.PdaToUsrStarted && PdaToUsrPrepared == other.PdaToUsrPrepared &&
         UsrToPdaReceived == other.UsrToPdaReceived &&
         UsrToPdaDeserialized == other.UsrToPdaDeserialized && AppVersion == other.AppVersion;
}

void TfrStateServer::ToString(NX_String& out) const {
  out = JoinFields({LongToString(SyncTime.Seconds()),
                    Word(PdaToUsrReceived, "PdaToUsrReceived", "PdaToUsrNotReceived"),
                    LongToString(CompanyRecId_Usr),
                    Word(UsrToPdaPrepared, "UsrToPdaPrepared", "UsrToPdaNotPrepared")});
}

void TfrStateServer::FromString(const NX_String& text) {
  const StateFields fields(text);
  SyncTime.SetSeconds(fields.Number(0));
  PdaToUsrReceived = fields.Is(1, "PdaToUsrReceived");
  CompanyRecId_Usr = fields.Number(2);
  UsrToPdaPrepared = fields.Is(3, "UsrToPdaPrepared");
}

bool TfrStateServer::operator==(const TfrStateServer& other) const {
  return SyncTime.Equal(other.SyncTime) && PdaToUsrReceived == other.PdaToUsrReceived &&
         CompanyRecId_Usr == other.CompanyRecId_Usr && UsrToPdaPrepared == other.UsrToPdaPrepared;
}

bool TfrStateRecordText(NX_Status& status, NX_Recordset& set, NX_String& text, bool* found) {
  const int32_t count = set.GetCount(status);
  if (status.Failed()) return false;
  *found = count > 0;
  // An empty table is a success, so a caller must look at *found before it uses the text.
  if (!*found) return true;
  set.MoveFirst(status);
  const NX_FieldValue* state = status.IsGood() ? set.FieldById(kStateField) : nullptr;
  if (status.Failed()) return false;
  // A record set without the State field still counts as found and gives an empty text, whereas
  // the store fails in that case.
  text = state ? state->Text() : NX_String();
  return true;
}

bool TfrStateRecordStore(NX_Status& status, NX_Recordset& set, const NX_String& text,
                         const std::function<int32_t(NX_Status&)>& takeRecId) {
  const int32_t count = set.GetCount(status);
  if (status.Failed()) return false;
  if (count == 0) {
    // The id is taken and checked before AddNew, so that a failure here returns with no new record
    // begun in the set.
    const int32_t recId = takeRecId(status);
    if (status.Failed()) return false;
    if (recId < 0) {
      status.SetDescriptionF("*** TfrState record cannot take the record id %d ***", recId);
      return false;
    }
    set.AddNew(status);
    NX_FieldValue* recIdValue = status.IsGood() ? set.FieldById(kRecIdField) : nullptr;
    // Null has two causes: AddNew failed, and the status already says why, or the field is
    // missing, and the status still needs a description.
    if (!recIdValue) {
      if (status.IsGood()) status.SetDescription("*** TfrState record has no RecId field ***");
      return false;
    }
    recIdValue->SetI32(recId);
  } else {
    set.MoveFirst(status);
    if (status.Failed()) return false;
  }
  NX_FieldValue* state = set.FieldById(kStateField);
  if (!state) {
    status.SetDescription("*** TfrState record has no State field ***");
    return false;
  }
  state->SetString(text);
  // Both branches leave the set on the record to write, the new one or the first, so one Update
  // stores either.
  return set.Update(status);
}

bool TfrStateServer::Load(NX_Status& status, const NX_Path& usrDbPath) {
  NX_Ptr<NX_Recordset> set = StateRs(status, usrDbPath);
  NX_String text;
  bool found = false;
  if (!set || !TfrStateRecordText(status, *set, text, &found)) return false;
  // Both flags become true here, although a new object starts with them false: false would stand
  // for steps still to be done.
  if (!found) {
    SyncTime.SetSeconds(0);
    PdaToUsrReceived = true;
    CompanyRecId_Usr = 0;
    UsrToPdaPrepared = true;
    return true;
  }
  FromString(text);
  return true;
}

bool TfrStateServer::Save(NX_Status& status, const NX_Path& usrDbPath) {
  NX_Ptr<NX_Recordset> set = StateRs(status, usrDbPath);
  if (!set) return false;
  // The store calls this only for an empty table, so the Control table is opened and an id used up
  // just for the first save. The -1 goes with the status that Open failed.
  return TfrStateRecordStore(status, *set, ToString(), [&usrDbPath](NX_Status& taking) {
    ControlTableRs control(UsrSchema);
    if (!control.Open(taking, usrDbPath)) return -1;
    return control.NextRecId(taking);
  });
}

bool TfrStateServer::ResetAndSave(NX_Status& status, const NX_Path& usrDbPath,
                                  const NX_Date& syncTime) {
  // CompanyRecId_Usr is kept from the members, so load the state first if the stored company is to
  // survive. The members change before the save and stay changed when it fails.
  SyncTime = syncTime;
  PdaToUsrReceived = false;
  UsrToPdaPrepared = false;
  return Save(status, usrDbPath);
}
