/*
 * Turns one request text into a response text and a traffic record. ProcessRequestText first
 * settles whatever fails the call as a whole (header, version, parsing, the outer elements, the
 * request names), and only then serves the requests in order. Serve uses up a queued status if
 * there is one, otherwise checks the request against its shape and picks the handler by the
 * request's name. A handler's Answer may point at objects the company still owns, so each answer
 * is written before the next request is served. The company and the queued statuses belong to the
 * caller and are changed along the way.
 */
#include "platform/qb/plat_qb_request.h"

#include <algorithm>
#include <utility>

#include "NX_Common_V1/NX_Status.h"
#include "platform/qb/plat_qb_objects.h"

namespace plat::qb {

namespace {

constexpr const char kParseFailure[] = "The request text could not be parsed as qbXML:";

bool EndsWith(std::string_view text, std::string_view end) {
  // The lengths are compared first because the subtraction would wrap round for a text shorter
  // than the ending.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

void SkipBlanks(std::string_view& text) {
  while (!text.empty() &&
         (text[0] == ' ' || text[0] == '\t' || text[0] == '\r' || text[0] == '\n')) {
    text.remove_prefix(1);
  }
}

// The quoted value of an attribute in a declaration ("version" in <?qbxml version="2.0"?>).
bool QuotedValue(std::string_view text, std::string_view name, std::string* value) {
  size_t at = text.find(name);
  if (at == std::string_view::npos) return false;
  std::string_view rest = text.substr(at + name.size());
  SkipBlanks(rest);
  if (rest.empty() || rest[0] != '=') return false;
  rest.remove_prefix(1);
  SkipBlanks(rest);
  if (rest.empty() || (rest[0] != '"' && rest[0] != '\'')) return false;
  // The value ends at the same sort of quote that opened it. For ="2.0" the opening quote is at 0
  // and the closing one at 4, so the three characters between them are taken.
  size_t end = rest.find(rest[0], 1);
  if (end == std::string_view::npos) return false;
  *value = std::string(rest.substr(1, end - 1));
  return true;
}

// The qbXML version a request's header names: the version of <?qbxml version="..."?>, or the
// version in the DOCTYPE's public identifier (the "1.1" of its "...//DTD QBXML QBD 1.1//EN").
// Only blanks, the XML declaration and comments may come before it. *body is what follows the
// header: the 1.1 header's DOCTYPE names a public identifier without a system one, which no
// XML parser takes, so the body is parsed on its own.
bool HeaderVersion(std::string_view text, std::string* version, std::string_view* body) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  for (;;) {
    SkipBlanks(text);
    // The character after the name must be a blank or a question mark, so that an instruction
    // whose name merely begins with xml is not skipped as the XML declaration.
    if (text.substr(0, 5) == "<?xml" && text.size() > 5 &&
        (text[5] == ' ' || text[5] == '?' || text[5] == '\t' || text[5] == '\r' ||
         text[5] == '\n')) {
      size_t end = text.find("?>");
      if (end == std::string_view::npos) return false;
      text.remove_prefix(end + 2);
    } else if (text.substr(0, 4) == "<!--") {
      // The search starts behind the four opening characters, so that their dashes cannot count as
      // part of the comment's end.
      size_t end = text.find("-->", 4);
      if (end == std::string_view::npos) return false;
      text.remove_prefix(end + 3);
    } else {
      break;
    }
  }
  if (text.substr(0, 8) == "<?qbxml ") {
    size_t end = text.find("?>");
    if (end == std::string_view::npos) return false;
    *body = text.substr(end + 2);
    // Only the text before the end of the instruction is searched, so a version attribute in the
    // body cannot be taken for the header's.
    return QuotedValue(text.substr(0, end), "version", version);
  }
  if (text.substr(0, 15) == "<!DOCTYPE QBXML") {
    size_t close = text.find('>');
    if (close == std::string_view::npos) return false;
    std::string_view doctype = text.substr(0, close);
    *body = text.substr(close + 1);
    size_t mark = doctype.find("//DTD QBXML QBD ");
    if (mark == std::string_view::npos) return false;
    // The mark is 16 characters long, so rest begins at the version: in 1.1//EN the end is found
    // at 3, which leaves 1.1. An empty version or one longer than 8 characters is refused.
    std::string_view rest = doctype.substr(mark + 16);
    size_t end = rest.find("//EN");
    if (end == std::string_view::npos || end == 0 || end > 8) return false;
    *version = std::string(rest.substr(0, end));
    return true;
  }
  return false;
}

// Without a version list no version is supported. Versions are compared as whole texts, so 2 does
// not match 2.0.
bool ListHas(const CompanyData& data, const std::string& version) {
  if (!data.versions) return false;
  for (const std::string& entry : *data.versions) {
    if (entry == version) return true;
  }
  return false;
}

// The value of an attribute named exactly so; empty when none.
bool ExactAttribute(const Element& element, const char* name, std::string* value) {
  for (int32_t i = 0; i < element.AttributeCount(); ++i) {
    const NX_XmlAttribute& attribute = element.AttributeAt(i);
    if (attribute.name == name) {
      *value = attribute.value.c_str();
      return true;
    }
  }
  return false;
}

Answer Refused(const Refusal& refusal) {
  Answer answer;
  answer.code = refusal.code;
  answer.message = refusal.message;
  return answer;
}

Answer NotServed(std::string_view what, std::string_view why) {
  Answer answer;
  answer.code = kStatusNotSupported;
  answer.message = "The " + std::string(what) + " " + std::string(why);
  return answer;
}

Answer AnswerAdd(CompanyData& data, const Kind& kind, const Element& request) {
  const Element* add = request.FirstChild();
  StoredObject* stored = nullptr;
  Refusal refusal = AddFromRequest(data, kind, *add, &stored);
  Answer answer;
  // The name is taken from the request, so the traffic record shows it for a refused Add too; the
  // new object's key is added only after success.
  if (!kind.nameElement.empty()) answer.keys = "Name=" + ChildText(*add, kind.nameElement);
  if (refusal) {
    answer.code = refusal.code;
    answer.message = refusal.message;
    return answer;
  }
  answer.AddKey(std::string(kind.KeyElement()) + "=" + stored->key);
  answer.Return(stored->ret.get());
  return answer;
}

Answer AnswerMod(CompanyData& data, const Kind& kind, const Element& request) {
  const Element* mod = request.FirstChild();
  Answer answer;
  // Built before the change, so a refused Mod is recorded with the EditSequence it sent. After
  // success the new one follows behind an arrow.
  answer.keys = std::string(kind.KeyElement()) + "=" + ChildText(*mod, kind.KeyElement()) +
                " EditSequence=" + ChildText(*mod, "EditSequence");
  StoredObject* stored = nullptr;
  if (Refusal refusal = ModFromRequest(data, kind, *mod, &stored)) {
    answer.code = refusal.code;
    answer.message = refusal.message;
    return answer;
  }
  answer.keys += " -> " + ChildText(*stored->ret, "EditSequence");
  answer.Return(stored->ret.get());
  return answer;
}

// Serves one request element of QBXMLMsgsRq.
Answer Serve(CompanyData& data, const Element& request, StatusFaults& statusFaults) {
  std::string name(NameOf(request));
  auto fault = statusFaults.find(name);
  if (fault != statusFaults.end() && !fault->second.empty()) {
    // Copied because pop_front destroys the element that front refers to. The fault has to leave
    // the queue before the nested call to Serve below, which would otherwise meet the same warning
    // again without end.
    const StatusFault queued = fault->second.front();
    fault->second.pop_front();
    if (queued.warning) {
      Answer answer = Serve(data, request, statusFaults);
      // The warning replaces kStatusOk alone: a refusal or an empty result keeps its own status.
      // What the request returned stays in the answer.
      if (answer.code == kStatusOk) {
        answer.code = queued.code;
        answer.message = queued.message;
        answer.severity = "Warn";
      }
      return answer;
    }
    Answer answer;
    answer.code = queued.code;
    answer.message = queued.message;
    answer.keys = "(answered as the test asked)";
    return answer;
  }
  const ShapeNode* shape = data.GetShapes().Request(name);
  if (shape == nullptr) return NotServed(name, "request is not served by this company's edition.");
  bool supports20 = data.SupportsVersion("2.0");
  // Tested before the shape check, so a company without 2.0 answers these with kStatusNotSupported
  // whatever else the request holds.
  if (!supports20 && (ChildNamed(request, "OwnerID") != nullptr ||
                      name == "ItemInventoryAssemblyQueryRq" || name.rfind("DataExt", 0) == 0)) {
    return NotServed(ChildNamed(request, "OwnerID") != nullptr ? name + "/OwnerID" : name,
                     "needs qbXML 2.0, which this company's versions do not offer.");
  }
  CheckOptions options;
  options.strictOrder = data.switches.strictOrder;
  options.strictBooleans = data.switches.strictBooleans;
  if (Refusal refusal = CheckAggregate(request, *shape, options)) return Refused(refusal);

  // The order matters: CompanyQueryRq and ItemQueryRq also end in QueryRq, so the requests with a
  // handler of their own are picked before the endings are tried. The rest are cut down to the
  // name of their kind: InvoiceQueryRq less 7 characters is Invoice, CustomerAddRq less 5 is
  // Customer.
  if (name == "CompanyQueryRq") return AnswerCompanyQuery(data, request);
  if (name.rfind("DataExt", 0) == 0) return AnswerDataExt(data, request);
  const KindTable& kinds = data.Kinds();
  if (name == "ItemQueryRq") return AnswerListQuery(data, nullptr, request);
  if (EndsWith(name, "QueryRq")) {
    const Kind* kind = kinds.Find(name.substr(0, name.size() - 7));
    if (kind != nullptr && kind->transaction) return AnswerTxnQuery(data, *kind, request);
    if (kind != nullptr) return AnswerListQuery(data, kind, request);
  } else if (EndsWith(name, "AddRq")) {
    const Kind* kind = kinds.Find(name.substr(0, name.size() - 5));
    if (kind != nullptr) return AnswerAdd(data, *kind, request);
  } else if (EndsWith(name, "ModRq")) {
    const Kind* kind = kinds.Find(name.substr(0, name.size() - 5));
    if (kind != nullptr) return AnswerMod(data, *kind, request);
  }
  return NotServed(name, "request is not served by the simulated company.");
}

// No request was served, so the one traffic entry has no request name, and its keys carry the
// description instead.
RequestOutcome ParseFailure(std::string description) {
  RequestOutcome outcome;
  outcome.hresult = kQbParseError;
  outcome.description = std::move(description);
  TrafficEntry entry;
  entry.hresult = kQbParseError;
  entry.keys = outcome.description;
  outcome.traffic.push_back(std::move(entry));
  return outcome;
}

}  // namespace

std::string DefaultStatusMessage(int32_t code) {
  switch (code) {
    case kStatusOk:
      return "Status OK";
    case kStatusNoMatch:
      return "A query request did not find a matching object in the company.";
    default:
      return "The request was refused (status " + std::to_string(code) + ").";
  }
}

RequestOutcome ProcessRequestText(CompanyData& data, std::string_view text,
                                  StatusFaults& statusFaults) {
  std::string version;
  std::string_view body;
  if (!HeaderVersion(text, &version, &body)) {
    return ParseFailure(std::string(kParseFailure) + " The request has no qbXML header.");
  }
  if (!ListHas(data, version)) {
    return ParseFailure(std::string(kParseFailure) + " The company does not support qbXML " +
                        version + ".");
  }
  Document document;
  document.SetTextForm(NX_XmlTextForm::kUtf8);
  // The status belongs to the thread and may still hold an earlier error, so it is cleared before
  // the parse. After a failure its text is copied out before the second Reset clears it.
  NX_Status& status = NX_Status::ThreadStatus();
  status.Reset();
  // Parse takes its length as an int32_t, so a body of INT32_MAX bytes or more fails here before
  // the cast is made.
  bool parsed =
      body.size() < INT32_MAX && document.Parse(body.data(), static_cast<int32_t>(body.size()));
  if (!parsed) {
    std::string detail = status.Description().c_str();
    status.Reset();
    return ParseFailure(std::string(kParseFailure) + " " + detail);
  }
  const Element* root = document.Root();
  const Element* messages = root != nullptr ? root->FirstChild() : nullptr;
  std::string onError;
  if (root == nullptr || NameOf(*root) != "QBXML" || messages == nullptr ||
      messages->NextSibling() != nullptr || NameOf(*messages) != "QBXMLMsgsRq" ||
      !ExactAttribute(*messages, "onError", &onError) ||
      (onError != "stopOnError" && onError != "continueOnError" && onError != "rollbackOnError")) {
    return ParseFailure(std::string(kParseFailure) +
                        " The text is not a QBXML element holding one QBXMLMsgsRq with onError.");
  }
  // The names are all checked before the first request is served, so a bad third element fails the
  // call with the company unchanged. The size test refuses an element called just Rq.
  for (const Element* request = messages->FirstChild(); request != nullptr;
       request = request->NextSibling()) {
    if (!EndsWith(NameOf(*request), "Rq") || NameOf(*request).size() < 3) {
      return ParseFailure(std::string(kParseFailure) + " The element " +
                          std::string(NameOf(*request)) + " is not a request.");
    }
  }

  // The answer is written as each request is served: the aggregates it returns are the
  // company's own objects, which a later request of the same text may change.
  RequestOutcome outcome;
  outcome.response.reserve(data.answerSizeHint);
  outcome.response = "<?xml version=\"1.0\" ?><QBXML><QBXMLMsgsRs>";
  for (const Element* request = messages->FirstChild(); request != nullptr;
       request = request->NextSibling()) {
    std::string name(NameOf(*request));
    Answer served = Serve(data, *request, statusFaults);
    if (served.message.empty()) served.message = DefaultStatusMessage(served.code);
    std::string rsName = name.substr(0, name.size() - 2) + "Rs";
    Element rs(ToNx(rsName));
    std::string requestId;
    if (ExactAttribute(*request, "requestID", &requestId)) {
      rs.Attribute("requestID") = ToNx(requestId);
    }
    rs.Attribute("statusCode") = ToNx(std::to_string(served.code));
    const std::string severity =
        served.severity.empty() ? StatusSeverity(served.code) : served.severity;
    rs.Attribute("statusSeverity") = ToNx(severity);
    rs.Attribute("statusMessage") = ToNx(served.message);
    std::string tags;
    rs.AppendXml(tags, NX_XmlTextForm::kUtf8);  // the start tag, then the end tag
    // The end tag is the name and three more characters: CustomerAddRs has 13, so the last 16
    // characters of tags are held back, the aggregates are written after the start tag, and the 16
    // follow. This relies on the childless element being written with a separate end tag.
    size_t endTag = rsName.size() + 3;
    outcome.response.append(tags, 0, tags.size() - endTag);
    for (const Element* ret : served.rets) ret->AppendXml(outcome.response, NX_XmlTextForm::kUtf8);
    outcome.response.append(tags, tags.size() - endTag, endTag);
    outcome.traffic.push_back({kQbOk, name, requestId, served.keys, served.code});
    // The requests after the break get neither an Rs element nor a traffic entry. An answer at
    // severity Warn, such as a queued warning, does not end the walk.
    if (onError != "continueOnError" && severity == "Error") {
      break;
    }
  }
  outcome.response += "</QBXMLMsgsRs></QBXML>";
  // Keeps the length of the longest response so far, which the next call reserves up front to
  // spare the string from growing step by step.
  data.answerSizeHint = std::max(data.answerSizeHint, outcome.response.size());
  return outcome;
}

}  // namespace plat::qb
