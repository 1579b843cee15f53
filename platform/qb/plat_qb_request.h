// Serving one request text of a simulated company: the header check, the walk over the
// requests with onError, and the answers (queries, Adds and Mods, data extensions).
//
// Every answer is <?xml version="1.0" ?><QBXML><QBXMLMsgsRs>...</QBXMLMsgsRs></QBXML> with one
// ...Rs element per request served, carrying the requestID as sent, statusCode,
// statusSeverity and statusMessage. A text that is not qbXML, or whose header the company's
// version list does not support, fails the whole call with kQbParseError.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qb/plat_qb_store.h"

namespace plat::qb {

// One request and its answer, as the traffic record keeps it.
struct TrafficEntry {
  // The call's HRESULT; a failed call has no request.
  int32_t hresult = kQbOk;
  std::string request;  // "CustomerAddRq"
  std::string requestId;
  // The request's key fields and what the answer made ("Name=Smith ListID=80000012-...").
  std::string keys;
  int32_t statusCode = 0;
};

// Status answers a test queued for the next requests of a kind: the request is answered with
// the code and message and not served; or, a warning, served, and when the company accepts it
// answered with the code and message at severity Warn beside what it returns.
struct StatusFault {
  int32_t code = 0;
  std::string message;
  bool warning = false;
};
using StatusFaults = std::map<std::string, std::deque<StatusFault>>;

struct RequestOutcome {
  int32_t hresult = kQbOk;
  // The description of a failed call.
  std::string description;
  std::string response;
  std::vector<TrafficEntry> traffic;
};

RequestOutcome ProcessRequestText(CompanyData& data, std::string_view text,
                                  StatusFaults& statusFaults);

// The answer to one request: its status, the aggregates it returns and the key fields for the
// traffic record. An aggregate is the company's own object, written before the next request is
// served, or one made for the answer (a transaction without its lines, say), which the answer
// owns.
struct Answer {
  int32_t code = kStatusOk;
  std::string message;
  // The statusSeverity when it is not the code's own (a queued warning).
  std::string severity;
  std::vector<const Element*> rets;
  std::vector<ElementPtr> made;
  std::string keys;

  // Adds a key text to the keys, a space between two.
  void AddKey(const std::string& key) { AddKeyTo(keys, key); }
  static void AddKeyTo(std::string& keys, const std::string& key) {
    if (!keys.empty()) keys += ' ';
    keys += key;
  }
  void Return(const Element* stored) { rets.push_back(stored); }
  void Return(ElementPtr element) {
    rets.push_back(element.get());
    made.push_back(std::move(element));
  }
  void ClearReturns() {
    rets.clear();
    made.clear();
  }
};

// The parts of ProcessRequestText (plat_qb_query.cpp, plat_qb_dataext.cpp): each serves a
// request that has passed the check against its shape.
Answer AnswerCompanyQuery(CompanyData& data, const Element& request);
// A list query: the kind, or null for ItemQueryRq (every item kind). The answers carry the name
// the request asked for (an alias's own).
Answer AnswerListQuery(CompanyData& data, const Kind* kind, const Element& request);
Answer AnswerTxnQuery(CompanyData& data, const Kind& kind, const Element& request);
Answer AnswerDataExt(CompanyData& data, const Element& request);

// The status message of a code when the answer names none.
std::string DefaultStatusMessage(int32_t code);

}  // namespace plat::qb
