// The system's data extensions in QuickBooks: the definitions that step 6 makes sure of at every
// run, and the values it adds to each new transaction.
//
// Requests are texts of a fixed form (the session's header, then the elements without line
// breaks); every text in them, owner ids and names included, is written through the XML
// writer, so a value or a key holding &, < or quotes cannot change the request's structure.
#include <string>

#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Registry.h"
#include "datamodel/DbPaths.h"
#include "sync/SvrToHst.h"

namespace {

constexpr char kDefinitionRequestId[] = "389575";
constexpr char kValueRequestId[] = "389576";
constexpr char kRequestDump[] = "QB_DataExtReq.xml";
constexpr char kAnswerDump[] = "QB_DataExtResp.xml";
// Status code of a query that found nothing: QuickBooks holds no definition of the owner.
constexpr int32_t kNoMatch = 1;

// Builds the request text around one request element.
class DataExtRequest {
 public:
  DataExtRequest(const NX_String& header, const char* requestName, const char* requestId,
                 const char* aggregate)
      : m_requestName(requestName), m_aggregate(aggregate) {
    m_text = header.c_str();
    m_text += "<QBXML><QBXMLMsgsRq onError=\"stopOnError\" ><";
    m_text += requestName;
    m_text += " requestID=\"";
    m_text += requestId;
    m_text += "\">";
    if (*aggregate) m_text += std::string("<") + aggregate + ">";
  }

  DataExtRequest& Add(const char* name, const NX_String& text) {
    Element(name, text).AppendXml(m_text, NX_XmlTextForm::kCp1252);
    return *this;
  }

  std::string Text() const {
    std::string text = m_text;
    if (*m_aggregate) text += std::string("</") + m_aggregate + ">";
    return text + "</" + m_requestName + "></QBXMLMsgsRq></QBXML>";
  }

 private:
  std::string m_text;
  const char* m_requestName;
  const char* m_aggregate;
};

// The first AssignToObject of the answer (depth first) or one of its following siblings names
// the object type.
bool IsAssigned(const Element& answer, const char* tableName) {
  const Element* first = answer.Find("AssignToObject");
  for (const Element* e = first; e != nullptr; e = e->NextSibling()) {
    if (e->Name().EqualsNoCase("AssignToObject") && e->Text() == tableName) return true;
  }
  return false;
}

}  // namespace

bool SvrToHst::DataExtUsable(NX_Status& status, QBSession& session) {
  const NX_String enabled = NX_Registry(PTH_kProductKey).GetString(status, "DataExtEnabled", "");
  if (status.Failed()) return false;
  if (enabled == "0") {
    LogPrintf("Registry has DataExtEnabled flag set to '0'");
    return false;
  }
  const bool supported = session.IsVersionSupported(status, "2.0", QB_COUNTRY_ANY);
  return supported && status.IsGood();
}

int32_t SvrToHst::SendDataExtRequest(NX_Status& status, QBSession& session,
                                     const std::string& request, Document& answer) {
  DumpQbXml(request, QbDumpPath(kRequestDump));
  const std::string response = session.ProcessRequest(status, request);
  if (status.Failed()) return -1;
  DumpQbXml(response, QbDumpPath(kAnswerDump));
  if (response.size() > static_cast<size_t>(INT32_MAX) ||
      !answer.Parse(response.data(), static_cast<int32_t>(response.size())) || !answer.Root()) {
    status.MergeThreadStatus();
    if (status.IsGood()) status.SetDescription("*** The QuickBooks response could not be read ***");
    return -1;
  }
  QBSession::CheckResponseStatus(status, *answer.Root());
  if (status.Failed()) return -1;
  const int32_t code = QBSession::GetStatusCode(status, *answer.Root());
  return status.IsGood() ? code : -1;
}

void SvrToHst::EnsureDataExtDef(NX_Status& status, QBSession& session, int32_t tableId,
                                const char* name, const char* type, const char* ownerId) {
  if (!DataExtUsable(status, session)) return;
  const NX_SchemaTable* table = m_schema.FindTableById(tableId);
  const NX_String header = session.ChooseHeader(status);
  if (status.Failed() || !table) return;

  // The definition is queried again after it was added, once: it must be there then.
  for (bool added = false;;) {
    Document answer;
    DataExtRequest query(header, "DataExtDefQueryRq", kDefinitionRequestId, "");
    query.Add("OwnerID", ownerId);
    const int32_t code = SendDataExtRequest(status, session, query.Text(), answer);
    if (status.Failed()) return;
    if (code == kNoMatch && added) {
      status.SetDescriptionF(
          "*** Svr->Hst QuickBooks holds no data extension of owner %s after it was added.  "
          "Please advise Tovalo Support of the circumstances of this error ***",
          ownerId);
      return;
    }
    if (code == kNoMatch) {
      DataExtRequest add(header, "DataExtDefAddRq", kDefinitionRequestId, "DataExtDefAdd");
      add.Add("OwnerID", ownerId).Add("DataExtName", name).Add("DataExtType", type);
      Document addAnswer;
      SendDataExtRequest(status, session, add.Text(), addAnswer);
      if (status.Failed()) return;
      added = true;
      continue;
    }
    if (IsAssigned(*answer.Root(), table->GetName())) return;
    DataExtRequest change(header, "DataExtDefModRq", kDefinitionRequestId, "DataExtDefMod");
    change.Add("OwnerID", ownerId).Add("DataExtName", name).Add("AssignToObject", table->GetName());
    Document changed;
    SendDataExtRequest(status, session, change.Text(), changed);
    return;
  }
}

void SvrToHst::AddDataExtValue(NX_Status& status, QBSession& session, int32_t tableId,
                               const char* name, const char* ownerId, const NX_String& txnId,
                               const NX_String& value) {
  if (value.IsEmpty() || !DataExtUsable(status, session)) return;
  const NX_SchemaTable* table = m_schema.FindTableById(tableId);
  const NX_String header = session.ChooseHeader(status);
  if (status.Failed() || !table) return;
  DataExtRequest add(header, "DataExtAddRq", kValueRequestId, "DataExtAdd");
  add.Add("OwnerID", ownerId)
      .Add("DataExtName", name)
      .Add("TxnDataExtType", table->GetName())
      .Add("TxnID", txnId)
      .Add("DataExtValue", value);
  Document answer;
  SendDataExtRequest(status, session, add.Text(), answer);
}
