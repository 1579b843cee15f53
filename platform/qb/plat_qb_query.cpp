// The queries of a simulated company: the company, a list (all of it by ActiveStatus, or
// objects by ListID or FullName), every item kind at once, and transactions by TxnID,
// RefNumber or date range, with or without their lines and with the data-extension values of
// the owners asked for.
#include <algorithm>
#include <cstdlib>
#include <set>

#include "platform/qb/plat_qb_request.h"

namespace plat::qb {

namespace {

// Gives the direct children of that name in the order sent, duplicates kept, so a ListID sent
// twice is looked up and returned twice.
std::vector<std::string> Texts(const Element& parent, std::string_view name) {
  std::vector<std::string> texts;
  for (const Element* child = parent.FirstChild(); child != nullptr; child = child->NextSibling()) {
    if (NameOf(*child) == name) texts.emplace_back(TextOf(*child));
  }
  return texts;
}

// A filter of the request that the simulated company does not serve; empty when all are.
std::string UnservedFilter(const Element& request, const std::set<std::string_view>& served) {
  // Only direct children are looked at, and the first name outside the set is enough: the caller
  // then refuses the whole query instead of answering as if the filter had not been there.
  // Elements inside TxnDateRangeFilter need a second call on that element.
  for (const Element* child = request.FirstChild(); child != nullptr;
       child = child->NextSibling()) {
    if (served.count(NameOf(*child)) == 0) return std::string(NameOf(*child));
  }
  return std::string();
}

// The MaxReturned of a query; no limit without one.
size_t MaxReturned(const Element& request) {
  std::string text = ChildText(request, "MaxReturned");
  return text.empty() ? SIZE_MAX : std::strtoull(text.c_str(), nullptr, 10);
}

// The filter may itself be a path: an element X inside an invoice query's date range is named
// InvoiceQueryRq/TxnDateRangeFilter/X.
Answer Unserved(const Element& request, const std::string& filter) {
  Answer answer;
  answer.code = kStatusNotSupported;
  answer.message = "The element " + std::string(NameOf(request)) + "/" + filter +
                   " is not served by the simulated company.";
  return answer;
}

// Adds "name=value" for each value to the answer's keys, space-separated after any already there.
void AddKeys(Answer& answer, std::string_view name, const std::vector<std::string>& values) {
  for (const std::string& value : values) answer.AddKey(std::string(name) + "=" + value);
}

// Sets the status once the aggregates are in the answer. found is the list after the MaxReturned
// cut, while missing counts the keys looked up without success, of which the message names at most
// the first. When the company's status for missing keys is kStatusNoMatch, one unknown key empties
// the whole answer; with another code the objects that were found stay in it.
void Finish(Answer& answer, const std::vector<const StoredObject*>& found, size_t missing,
            const std::string& firstMissing, int32_t missingStatus) {
  answer.AddKey('(' + std::to_string(found.size()) + " returned)");
  if (missing > 0) {
    answer.code = missingStatus;
    answer.message = missingStatus == kStatusNoMatch
                         ? DefaultStatusMessage(kStatusNoMatch)
                         : "The query request has not been fully completed: the element \"" +
                               firstMissing + "\" could not be found in the company.";
    if (missingStatus == kStatusNoMatch) answer.ClearReturns();
    return;
  }
  if (found.empty()) answer.code = kStatusNoMatch;
}

// Makes the same owner test as AddDataExtRets without building anything, so that AnswerTxnQuery
// does not copy a transaction that has no value to add. A change to one test has to be made in the
// other.
bool HasDataExtValues(const CompanyData& data, const StoredObject& object,
                      const std::vector<std::string>& owners) {
  if (owners.empty()) return false;
  auto values = data.dataExtValues.find(object.key);
  if (values == data.dataExtValues.end()) return false;
  for (const DataExtValue& value : values->second) {
    if (std::find(owners.begin(), owners.end(), value.ownerId) != owners.end()) return true;
  }
  return false;
}

// The data-extension values of the owners asked for, placed in the answer's aggregate.
void AddDataExtRets(const CompanyData& data, const StoredObject& object,
                    const std::vector<std::string>& owners, Element& ret) {
  if (owners.empty()) return;
  auto values = data.dataExtValues.find(object.key);
  if (values == data.dataExtValues.end()) return;
  for (const DataExtValue& value : values->second) {
    if (std::find(owners.begin(), owners.end(), value.ownerId) == owners.end()) continue;
    // ret is changed here, so it has to be a copy: on the stored aggregate the values would pile
    // up in the company with each query.
    PlaceChild(ret, *object.kind->ret, DataExtRet(value));
  }
}

}  // namespace

Answer AnswerCompanyQuery(CompanyData& data, const Element& request) {
  Answer answer;
  std::string filter = UnservedFilter(request, {"OwnerID"});
  if (!filter.empty()) return Unserved(request, filter);
  if (data.company) {
    answer.Return(data.company.get());
  } else {
    // Without a company record the answer still returns one aggregate, an empty CompanyRet that
    // the answer owns.
    answer.Return(NewElement("CompanyRet"));
  }
  return answer;
}

Answer AnswerListQuery(CompanyData& data, const Kind* kind, const Element& request) {
  std::string filter =
      UnservedFilter(request, {"ListID", "FullName", "MaxReturned", "ActiveStatus", "OwnerID"});
  if (!filter.empty()) return Unserved(request, filter);
  std::vector<const Kind*> kinds;
  for (const Kind* candidate : data.Kinds().All()) {
    // A null kind comes from ItemQueryRq and gathers each kind marked isItem; otherwise the list
    // holds just the kind asked for.
    if (kind == candidate || (kind == nullptr && candidate->isItem)) kinds.push_back(candidate);
  }
  std::vector<std::string> listIds = Texts(request, "ListID");
  std::vector<std::string> fullNames = Texts(request, "FullName");
  std::string activeStatus = ChildText(request, "ActiveStatus");
  size_t maxReturned = MaxReturned(request);

  Answer answer;
  std::vector<const StoredObject*> found;
  size_t missing = 0;
  std::string firstMissing;
  // Keys decide alone: ActiveStatus is not applied in this branch. Objects come in the order of
  // the keys, those by ListID before those by FullName.
  if (!listIds.empty() || !fullNames.empty()) {
    AddKeys(answer, "ListID", listIds);
    AddKeys(answer, "FullName", fullNames);
    for (const std::string& listId : listIds) {
      const StoredObject* object = data.Find(listId);
      // The lookup is by key alone, so the kind is tested as well: a vendor's ListID in a customer
      // query counts as missing.
      if (object != nullptr && std::find(kinds.begin(), kinds.end(), object->kind) != kinds.end()) {
        found.push_back(object);
      } else if (missing++ == 0) {
        firstMissing = "ListID " + listId;
      }
    }
    for (const std::string& fullName : fullNames) {
      const StoredObject* object = data.FindByName(kinds, fullName);
      if (object != nullptr) {
        found.push_back(object);
      } else if (missing++ == 0) {
        firstMissing = "FullName " + fullName;
      }
    }
  } else {
    answer.keys = activeStatus.empty() ? std::string() : "ActiveStatus=" + activeStatus;
    std::vector<const StoredObject*> all;
    for (const Kind* each : kinds) {
      for (const auto& entry : data.ObjectsOf(*each)) all.push_back(entry.second);
    }
    // The objects were gathered kind by kind; with several kinds the sort by order mixes them into
    // one sequence. A single kind keeps the order of ObjectsOf.
    if (kinds.size() > 1) {
      std::sort(all.begin(), all.end(),
                [](const StoredObject* a, const StoredObject* b) { return a->order < b->order; });
    }
    for (const StoredObject* object : all) {
      // An object without an IsActive element counts as active. No ActiveStatus means the same as
      // ActiveOnly, and a value other than ActiveOnly and InactiveOnly lets both sorts through.
      bool active = ChildText(*object->ret, "IsActive") != "false";
      if ((activeStatus.empty() || activeStatus == "ActiveOnly") && !active) continue;
      if (activeStatus == "InactiveOnly" && active) continue;
      found.push_back(object);
    }
  }
  if (found.size() > maxReturned) found.resize(maxReturned);
  // An alias's answers carry the alias's name (TaxCodeRet for the US sales tax codes).
  std::string_view requestName = NameOf(request);
  // Seven is the length of QueryRq: CustomerQueryRq has 15 characters, the first 8 give Customer,
  // and the answer's name becomes CustomerRet.
  std::string answerName(requestName.substr(0, requestName.size() - 7));
  answerName += "Ret";
  for (const StoredObject* object : found) {
    // With a null kind each item keeps its own aggregate name. For an alias the aggregate is
    // cloned first, since SetName on the stored one would rename the company's own object.
    if (kind != nullptr && answerName != kind->retName) {
      ElementPtr renamed(object->ret->Clone());
      renamed->SetName(ToNx(answerName));
      answer.Return(std::move(renamed));
    } else {
      answer.Return(object->ret.get());
    }
  }
  Finish(answer, found, missing, firstMissing, data.switches.unknownListIdStatus);
  return answer;
}

Answer AnswerTxnQuery(CompanyData& data, const Kind& kind, const Element& request) {
  std::string filter = UnservedFilter(
      request,
      {"TxnID", "RefNumber", "MaxReturned", "TxnDateRangeFilter", "IncludeLineItems", "OwnerID"});
  if (filter.empty()) {
    if (const Element* range = ChildNamed(request, "TxnDateRangeFilter")) {
      std::string inner = UnservedFilter(*range, {"FromTxnDate", "ToTxnDate"});
      if (!inner.empty()) filter = "TxnDateRangeFilter/" + inner;
    }
  }
  if (!filter.empty()) return Unserved(request, filter);
  std::vector<std::string> txnIds = Texts(request, "TxnID");
  std::vector<std::string> refNumbers = Texts(request, "RefNumber");
  std::vector<std::string> owners = Texts(request, "OwnerID");
  bool withLines = IsTrue(ChildText(request, "IncludeLineItems"));
  std::string from;
  std::string to;
  if (const Element* range = ChildNamed(request, "TxnDateRangeFilter")) {
    from = ChildText(*range, "FromTxnDate");
    to = ChildText(*range, "ToTxnDate");
  }
  size_t maxReturned = MaxReturned(request);

  Answer answer;
  std::vector<const StoredObject*> found;
  size_t missing = 0;
  std::string firstMissing;
  // TxnIDs decide alone: when one is given, RefNumber and the date range are neither applied nor
  // written to the keys.
  if (!txnIds.empty()) {
    AddKeys(answer, "TxnID", txnIds);
    for (const std::string& txnId : txnIds) {
      const StoredObject* object = data.Find(txnId);
      if (object != nullptr && object->kind == &kind) {
        found.push_back(object);
      } else if (missing++ == 0) {
        firstMissing = "TxnID " + txnId;
      }
    }
  } else {
    AddKeys(answer, "RefNumber", refNumbers);
    if (!from.empty() || !to.empty()) {
      answer.AddKey("TxnDate=" + from + ".." + to);
    }
    // Dates are compared as text, which is calendar order for the yyyy-mm-dd form: 2003-02-01 is
    // greater than 2003-01-31 at the seventh character. A reversed range is answered here with its
    // own message, without going through Finish.
    if (!from.empty() && !to.empty() && from > to) {
      answer.code = kStatusNoMatch;
      answer.message = "The date range " + from + " to " + to + " is reversed: nothing matches.";
      return answer;
    }
    for (const auto& entry : data.ObjectsOf(kind)) {
      const StoredObject* object = entry.second;
      std::string date = ChildText(*object->ret, "TxnDate");
      if ((!from.empty() && date < from) || (!to.empty() && date > to)) continue;
      // A RefNumber that matches nothing is not counted as missing, unlike a TxnID; it changes the
      // status only when nothing at all is found.
      if (!refNumbers.empty() &&
          std::find(refNumbers.begin(), refNumbers.end(), ChildText(*object->ret, "RefNumber")) ==
              refNumbers.end()) {
        continue;
      }
      found.push_back(object);
    }
  }
  if (found.size() > maxReturned) found.resize(maxReturned);
  for (const StoredObject* object : found) {
    // The stored object goes as it is unless lines are to be left out or values added.
    bool hasLines = false;
    for (const std::string& line : kind.lineNames) {
      hasLines = hasLines || ChildNamed(*object->ret, line) != nullptr;
    }
    if ((withLines || !hasLines) && !HasDataExtValues(data, *object, owners)) {
      answer.Return(object->ret.get());
      continue;
    }
    // Lines are removed and values added on a copy that the answer then owns; RemoveChildren on
    // the stored aggregate would delete the company's own lines.
    ElementPtr ret(object->ret->Clone());
    if (!withLines) {
      for (const std::string& line : kind.lineNames) RemoveChildren(*ret, line);
    }
    AddDataExtRets(data, *object, owners, *ret);
    answer.Return(std::move(ret));
  }
  Finish(answer, found, missing, firstMissing, data.switches.unknownListIdStatus);
  return answer;
}

}  // namespace plat::qb
