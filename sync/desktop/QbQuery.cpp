// The queries: the full query with its date bounds, the company query and the query of one list
// object, each sent through a session and its answer parsed into records.
#include "sync/QbQuery.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <system_error>
#include <thread>

#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_Log.h"

namespace {

// RunFullQuery and RunCompanyQuery open their own sessions with this mode; QueryObjects works
// through the session its caller hands it.
constexpr uint32_t kQueryMode = 2;

// The name lacks the QueryRq ending, which AppendTxnQuery adds to both tags. signatureOwner asks
// for the signature's data extension besides the user name's, and has an effect only with 2.0.
struct TxnQuery {
  const char* name;
  const char* requestId;
  bool signatureOwner;
};

struct ListQuery {
  const char* name;
  const char* requestId;
};

// The lists of the full query in the order of the request; the assembly list only with 2.0.
constexpr ListQuery kListQueries[] = {
    {"Account", "301"},       {"Class", "302"},         {"JobType", "303"},
    {"PaymentMethod", "304"}, {"SalesRep", "305"},      {"TaxCode", "306"},
    {"ShipMethod", "307"},    {"StandardTerms", "308"}, {"DateDrivenTerms", "309"},
    {"CustomerType", "310"},  {"CustomerMsg", "311"},   {"Customer", "312"},
    {"Vendor", "313"},        {"ItemDiscount", "404"},  {"ItemOtherCharge", "405"},
    {"ItemPayment", "406"},   {"ItemSubtotal", "407"},  {"ItemGroup", "403"},
    {"ItemInventory", "408"}, {"ItemService", "409"},   {"ItemNonInventory", "410"},
    {"VendorType", "411"},
};
// Kept out of kListQueries because that table is sent whatever the version; BuildFullQuery appends
// this one last.
constexpr ListQuery kAssemblyQuery = {"ItemInventoryAssembly", "412"};

// Year first and zero-padded: AppendTxnQuery relies on this form to compare dates as text.
std::string DateText(const NX_Date& date) {
  return date.Format("%Y-%m-%d").c_str();
}

// Today plus the years ahead, on the platform clock, as "%Y-%m-%d" (29 February becomes 28
// February in a year that has none).
std::string YearsAheadText(int32_t years) {
  std::tm today = NX_Date::Today().GetTm();
  // A tm counts years from 1900 and months from 0: with 2 years ahead, tm_year 124 and tm_mon 1
  // become 2026 and 2. 29 February 2024 then gives 2026-02-28, since 2026 is no leap year.
  int year = today.tm_year + 1900 + years;
  int month = today.tm_mon + 1;
  int day = today.tm_mday;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) day = 28;
  char text[40];  // room for any int, though the fields of a date are small
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// The range ends at the later of the two dates, so it cannot run backwards: from 2031-05-01 with
// an ahead date of 2027-01-01 asks for 2031-05-01 alone.
void AppendTxnQuery(std::string& text, const TxnQuery& query, const std::string& from,
                    const std::string& aheadText, bool v20) {
  // "%Y-%m-%d" texts of four-digit years compare as their dates do.
  const std::string& to = from > aheadText ? from : aheadText;
  text += std::string("<") + query.name + "QueryRq requestID=\"" + query.requestId + "\">";
  text += "<TxnDateRangeFilter><FromTxnDate>" + from + "</FromTxnDate><ToTxnDate>" + to +
          "</ToTxnDate></TxnDateRangeFilter><IncludeLineItems>true</IncludeLineItems>";
  // An OwnerID makes QuickBooks answer the data extensions of that owner. They come back as
  // DataExtRet elements, which ParseChild tells apart by the same owner constants.
  if (v20 && query.signatureOwner) {
    text += std::string("<OwnerID>") + kQbSignatureOwner + "</OwnerID>";
  }
  if (v20) text += std::string("<OwnerID>") + kQbUserNameOwner + "</OwnerID>";
  text += std::string("</") + query.name + "QueryRq>";
}

void AppendListQuery(std::string& text, const ListQuery& query) {
  // The customer and vendor queries carry a blank before '>'.
  const std::string name = query.name;
  const char* blank = name == "Customer" || name == "Vendor" ? " " : "";
  // Without ActiveStatus All, qbXML answers a list query with the active objects only, and
  // inactive ones would be missing from the result.
  text += "<" + name + "QueryRq requestID=\"" + query.requestId + "\"" + blank +
          "><ActiveStatus>All</ActiveStatus></" + name + "QueryRq>";
}

}  // namespace

// Returns an empty text when the version or the header cannot be had, so the caller must look at
// the status before it sends the result. The session is needed because both answers depend on the
// QuickBooks it talks to.
std::string BuildFullQuery(NX_Status& status, QBSession& session, const NX_Date& creditMemoFrom,
                           const NX_Date& estimateFrom, const NX_Date& invoiceFrom,
                           const NX_Date& purchaseOrderFrom) {
  const bool v20 = session.IsVersionSupported(status, "2.0", QB_COUNTRY_ANY);
  if (status.Failed()) return std::string();
  NX_String header = session.ChooseHeader(status);
  if (status.Failed()) return std::string();

  const std::string ahead = YearsAheadText(kQbQueryYearsAhead);
  std::string text(header.c_str());
  // With stopOnError a request that fails keeps the ones after it from being processed, so the
  // order of the queries below matters.
  text += "<QBXML><QBXMLMsgsRq onError=\"stopOnError\" >";
  text += "<CompanyQueryRq requestID=\"100\"></CompanyQueryRq>";
  AppendTxnQuery(text, {"CreditMemo", "501", false}, DateText(creditMemoFrom), ahead, v20);
  AppendTxnQuery(text, {"Estimate", "502", true}, DateText(estimateFrom), ahead, v20);
  AppendTxnQuery(text, {"Invoice", "503", true}, DateText(invoiceFrom), ahead, v20);
  AppendTxnQuery(text, {"PurchaseOrder", "504", false}, DateText(purchaseOrderFrom), ahead, v20);
  for (const ListQuery& query : kListQueries) AppendListQuery(text, query);
  if (v20) AppendListQuery(text, kAssemblyQuery);
  text += "</QBXMLMsgsRq></QBXML>";
  return text;
}

void QbQueryResult::RunFullQuery(NX_Status& status, const NX_Path& companyFile,
                                 const NX_Date& creditMemoFrom, const NX_Date& estimateFrom,
                                 const NX_Date& invoiceFrom, const NX_Date& purchaseOrderFrom) {
  QBSession session(kQbAppId, kQbAppName, kQueryMode, companyFile);
  std::string request =
      BuildFullQuery(status, session, creditMemoFrom, estimateFrom, invoiceFrom, purchaseOrderFrom);
  if (status.Failed()) return;
  // Written before the request is sent, so the copy is there even when QuickBooks refuses the
  // request. The result is ignored on purpose: a copy that cannot be written does not stop the
  // query.
  DumpQbXml(request, QbDumpPath("QB_QueryReq.xml"));

  LogPrintf("Sending Xml query to QuickBooks.");
  status.Progress("Sending Xml query to QuickBooks.", 2, 100);
  std::string response = session.ProcessRequest(status, request);
  if (status.Failed()) return;
  // The answer's debug copy is written while the answer is parsed: both only read the text,
  // which outlives them (the thread is joined before the function returns), and the copy's
  // failures are its own (logged). A large company's answer takes as long to copy as to parse.
  // Where no thread can be started (a server short of them), the copy is written first.
  const NX_Path dumpPath = QbDumpPath("QB_QueryResp.xml");
  // Declared after response and dumpPath, which the thread uses by reference: locals are destroyed
  // in reverse order, so the joining destructor runs while both still exist. This holds for the
  // early return below too, which waits for the copy to be finished.
  std::jthread dump;
  try {
    dump = std::jthread([&response, &dumpPath] { DumpQbXml(response, dumpPath); });
  } catch (const std::system_error&) {
    DumpQbXml(response, dumpPath);
  }

  LogPrintf("Loading Xml response from QuickBooks.");
  // A false result means the user has cancelled. The answer is dropped unparsed, and the records
  // of an earlier query stay, because the clearing happens in ParseAnswer.
  if (!status.Progress("Loading Xml response from QuickBooks.", 10, 100)) {
    status.SetDescription("User aborts QuickBooks query.");
    return;
  }
  ParseAnswer(status, response);
}

// Asks for the company record alone, under the request ID it also has in the full query. It needs
// no version check, and unlike the full query it writes no debug copies.
void QbQueryResult::RunCompanyQuery(NX_Status& status, const NX_Path& companyFile) {
  QBSession session(kQbAppId, kQbAppName, kQueryMode, companyFile);
  NX_String header = session.ChooseHeader(status);
  if (status.Failed()) return;
  std::string request(header.c_str());
  request +=
      "<QBXML><QBXMLMsgsRq onError=\"stopOnError\" ><CompanyQueryRq "
      "requestID=\"100\"></CompanyQueryRq></QBXMLMsgsRq></QBXML>";
  LogPrintf("Sending Company query to QuickBooks.");
  std::string response = session.ProcessRequest(status, request);
  if (status.Failed()) return;
  LogPrintf("Loading Company response from QuickBooks.");
  ParseAnswer(status, response);
}

// A null result has two meanings, told apart by the status: failed, or good with no matching
// record. The bucket belongs to this object and is gone at the next Clear, so also at the next
// query.
const QbTableBucket* QbQueryResult::QueryObjects(
    NX_Status& status, QBSession& session, NX_SchemaTable& table,
    const std::vector<std::pair<std::string, NX_String>>& filters, bool noneIsAnswer) {
  // Clearing also turns m_leaveOut off, so here a record with a value its field cannot hold fails
  // the query instead of being skipped.
  Clear();
  // The table's own query: ItemInventoryQueryRq for the inventory items of table Item.
  NX_QbxmlSchemaTable* mapped = table.QbxmlTable();
  const char* queryName = mapped != nullptr ? mapped->MessageNameForId(NX_QBOP_QUERY_RQ) : "";
  if (*queryName == '\0') {
    status.SetDescriptionF("*** Table <%s> has no qbXML query ***", table.GetName());
    return nullptr;
  }
  NX_String header = session.ChooseHeader(status);
  if (status.Failed()) return nullptr;

  constexpr int32_t kRequestId = 1;
  Document document;
  Element* query = NewQbRequest(document, "stopOnError", queryName, kRequestId);
  for (const auto& [name, value] : filters) {
    // A filter name with a slash is nested one level: "TxnDateRangeFilter/FromTxnDate" and
    // "TxnDateRangeFilter/ToTxnDate" become two children of a single TxnDateRangeFilter. The
    // elements keep the order of the filters.
    const size_t slash = name.find('/');
    if (slash == std::string::npos) {
      query->AddChild(new Element(name.c_str(), value));
      continue;
    }
    const std::string outer = name.substr(0, slash);
    Element* group = query->Find(outer.c_str());
    if (group == nullptr) {
      group = new Element(outer.c_str());
      query->AddChild(group);
    }
    group->AddChild(new Element(name.substr(slash + 1).c_str(), value));
  }
  NX_Buffer body(0);
  if (!document.Write(body, false)) {
    status.MergeThreadStatus();
    return nullptr;
  }
  std::string request(header.c_str());
  request.append(reinterpret_cast<const char*>(body.Data()), static_cast<size_t>(body.Length()));

  std::string response = session.ProcessRequest(status, request);
  if (status.Failed()) return nullptr;
  DumpQbXml(response, QbDumpPath("QB_QuerySingleObject.xml"));
  // Parse takes a 32-bit length, so a longer answer is refused before the cast can change its
  // size.
  if (response.size() > static_cast<size_t>(INT32_MAX) ||
      !document.Parse(response.data(), static_cast<int32_t>(response.size()))) {
    status.MergeThreadStatus();
    if (status.IsGood()) status.SetDescription("*** The QuickBooks response could not be read ***");
    return nullptr;
  }
  const Element* answer =
      document.FindByAttributeValue("requestID", LongToString(kRequestId).c_str());
  if (answer == nullptr) {
    status.SetDescription("*** Failed to find 'statusCode' attribute in QuickBooks response ***");
    return nullptr;
  }
  const int32_t code = QBSession::GetStatusCode(status, *answer);
  if (status.Failed()) return nullptr;
  constexpr int32_t kNoMatch = 1;
  constexpr int32_t kNotFound = 500;
  // Tested before CheckResponseStatus, so a caller that accepts an empty answer gets null with a
  // good status for these two codes. With noneIsAnswer false they go on to the general check.
  if (noneIsAnswer && (code == kNoMatch || code == kNotFound)) return nullptr;
  QBSession::CheckResponseStatus(status, *document.Root());
  if (status.Failed()) return nullptr;
  WalkResponse(status, *document.Root());
  // Called before the status is looked at, so the count of rounded values is logged and reset
  // after a failed walk as well.
  LogRounded();
  if (status.Failed()) return nullptr;
  const QbTableBucket* bucket = FindBucket(table.GetId());
  return bucket != nullptr && !bucket->records.empty() ? bucket : nullptr;
}

// Out is emptied first and filled last, so it holds no fields after a failure.
bool QbQueryResult::QuerySingleObject(NX_Status& status, QBSession& session, NX_SchemaTable& table,
                                      const NX_String& listId, NX_Record& out) {
  out.RemoveAllFields();
  const QbTableBucket* bucket = QueryObjects(status, session, table, {{"ListID", listId}}, false);
  if (status.Failed()) return false;
  // The query itself went well but gave no record of this table, which is an error for a caller
  // that asked for one known object.
  if (bucket == nullptr) {
    status.SetDescriptionF("Unable to retrieve QuickBooks <%s> record for ListID(%s)",
                           table.GetName(), listId.c_str());
    return false;
  }
  NX_Record& found = *bucket->records.front();
  NX_SchemaIterator<NX_SchemaField> it;
  for (table.GetFieldIterator(it); it.Get(); it.Next()) {
    // Passing true makes the field when it is missing, so out receives the table's fields even
    // where the answer had no element for them; only parsed ones are given a value.
    NX_FieldValue* value = out.FieldByDef(it.Get(), true);
    NX_FieldValue* parsed = found.FieldByDef(it.Get(), false);
    if (value != nullptr && parsed != nullptr) value->Assign(*parsed);
  }
  return true;
}
