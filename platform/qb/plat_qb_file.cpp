/*
 * Turns a simulated company into XML text and back, in three forms: a complete company file, a
 * journal record of the changes since the last one, and a fixture whose objects AddObject
 * completes. Readers parse through ParseRoot, then hand each part below the root to its own
 * reader, which checks it against the edition's shapes and stores it in CompanyData. Order
 * matters: counters come before objects, which can only raise them, and objects before the
 * data-extension values that name them. Reading ends with an empty change set, so the next journal
 * record holds only later changes.
 */
#include "platform/qb/plat_qb_file.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_Status.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"
#include "platform/qb/plat_qb_objects.h"

namespace plat::qb {

namespace {

// The two root names keep the forms apart: a fixture given to ReadCompanyText fails in ParseRoot,
// and so does a company file given to ReadFixtureText.
constexpr const char kCompanyRoot[] = "QBSimCompany";
constexpr const char kFixtureRoot[] = "QBSimFixture";
constexpr size_t kMaxVersions = 32;
constexpr size_t kMaxVersionLength = 16;
// The ceiling of 2^62 leaves room in 64 bits to add to a counter without wrapping.
constexpr uint64_t kMaxCounter = uint64_t{1} << 62;

// Returning false lets a caller report and leave in one statement. The error pointer must not be
// null.
bool Fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

bool ParseCounter(std::string_view text, uint64_t* value) {
  // Nineteen digits at most reach 9999999999999999999, which still fits 64 bits, so the loop below
  // cannot overflow before the range is tested.
  if (text.empty() || text.size() > 19) return false;
  uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<uint64_t>(c - '0');
  }
  // The accepted range is 1 to 2^62. The output is written only on success.
  if (result == 0 || result > kMaxCounter) return false;
  *value = result;
  return true;
}

// The leading hexadecimal number of a key ("80000012" of "80000012-1166000000").
uint64_t KeyNumber(std::string_view key) {
  uint64_t number = 0;
  // Without a dash, find gives npos and the minimum cuts the key to 16 digits, the most that 64
  // bits hold. "80000012-1166000000" yields 0x80000012, which is 2147483666; a key that starts
  // with another character yields 0.
  for (char c : key.substr(0, std::min<size_t>(key.find('-'), 16))) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) break;
    number = number * 16 + static_cast<uint64_t>(digit);
  }
  return number;
}

// Accepts 1 to 36 characters of digits, capital A to F and dashes. Lower-case hexadecimal is
// refused, in step with KeyNumber, which stops at it.
bool IsKeyText(std::string_view key) {
  return !key.empty() && key.size() <= 36 && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-';
  });
}

// The counter only moves up: with 10 held and 41 used it becomes 42, with 50 held it stays.
// Numbers from 2^62 on are passed over, so the result never exceeds what ParseCounter accepts when
// the file is read again.
void RaiseAbove(uint64_t* counter, uint64_t used) {
  if (used < kMaxCounter && *counter <= used) *counter = used + 1;
}

// Keeps the counters ahead of every key, edit sequence and number an object holds, so none is
// ever made twice.
void RaiseCounters(CompanyData& data, const Element& ret) {
  for (const Element* child = ret.FirstChild(); child != nullptr; child = child->NextSibling()) {
    std::string_view name = NameOf(*child);
    std::string text(TextOf(*child));
    if (name == "ListID" || name == "TxnID" || name == "TxnLineID") {
      RaiseAbove(&data.counters.nextKey, KeyNumber(text));
    } else if (name == "EditSequence") {
      // Text that is not a number converts to 0, which cannot move a counter that is already 1 or
      // more.
      RaiseAbove(&data.counters.nextEditSequence, std::strtoull(text.c_str(), nullptr, 10));
    } else if (name == "TxnNumber") {
      RaiseAbove(&data.counters.nextTxnNumber, std::strtoull(text.c_str(), nullptr, 10));
    } else if (child->FirstChild() != nullptr && name.find("Line") != std::string_view::npos) {
      RaiseCounters(data, *child);  // lines and line groups: their TxnLineIDs (depth 2 at most)
    }
  }
}

// Empties the text of aggregates (the blanks between elements of a pretty-printed file).
void ClearAggregateText(Element& element, const ShapeNode& shape) {
  element.SetText(NX_String());
  for (Element* child = element.FirstChild(); child != nullptr; child = child->NextSibling()) {
    // Only children the shape knows as aggregates are entered; the text of other elements is data
    // and stays.
    const ShapeNode* node = shape.Child(NameOf(*child));
    if (node != nullptr && node->type == kAgg) ClearAggregateText(*child, *node);
  }
}

// An object of a company file, journal or fixture against its answer aggregate's shape. What
// the shape calls required is not asked for: the company makes some of it (keys, times) and an
// Add may leave out what the accounting program would demand (a reference with an empty
// ListID, for one), so a stored object need not have it.
bool CheckObject(const CompanyData& data, const Element& element, const Kind** kind,
                 std::string* error) {
  *kind = data.Kinds().ForRet(NameOf(element));
  // On this failure the kind is left null, so callers may use it only after a true return.
  if (*kind == nullptr) {
    return Fail(
        error, "the element " + std::string(NameOf(element)) + " is not an object of this edition");
  }
  CheckOptions options;
  options.skipRequired = true;
  Refusal refusal = CheckAggregate(element, *(*kind)->ret, options);
  if (refusal) return Fail(error, refusal.message);
  return true;
}

// A complete object of a company file or journal: checked, and its key of the company's form.
bool ReadObject(CompanyData& data, ElementPtr element, bool replace, std::string* error) {
  // Takes over the element. The replace flag tells the two callers apart: a company file must hold
  // each key once, while a journal record may put a newer state over an object already held.
  const Kind* kind = nullptr;
  if (!CheckObject(data, *element, &kind, error)) return false;
  std::string key = ChildText(*element, kind->KeyElement());
  if (!IsKeyText(key)) {
    return Fail(error, "the " + kind->retName + " has no " + kind->KeyElement() +
                           " of the company's form (\"" + key + "\")");
  }
  if (!kind->nameElement.empty() && ChildText(*element, kind->nameElement).empty()) {
    return Fail(error, "the " + kind->retName + " " + key + " has no " + kind->nameElement);
  }
  // Clearing and sorting give the stored element the shape's own order, whatever the layout of the
  // text it was read from.
  ClearAggregateText(*element, *kind->ret);
  SortByShape(*element, *kind->ret);
  RaiseCounters(data, *element);
  StoredObject* existing = data.Find(key);
  if (existing != nullptr) {
    // Even a journal record may not turn a key over to another kind: a key held by a customer
    // cannot come back as an invoice.
    if (!replace || existing->kind != kind) {
      return Fail(error, "the key " + key + " stands twice");
    }
    // The element is swapped inside the same StoredObject, so the indexes must be rebuilt for it;
    // Insert below is for new keys only.
    existing->ret = std::move(element);
    data.Reindex(*existing);
    return true;
  }
  data.Insert(*kind, std::move(element));
  return true;
}

// The list is replaced as a whole, and only after every entry has passed, so a failure keeps the
// old one. An empty part clears all definitions, which matches AddDefinitions writing the full
// list each time.
bool ReadDefinitions(CompanyData& data, const Element& defs, std::string* error) {
  const ShapeNode* shape = data.GetShapes().Ret("DataExtDefRet");
  std::vector<DataExtDef> read;
  for (const Element* def = defs.FirstChild(); def != nullptr; def = def->NextSibling()) {
    if (NameOf(*def) != "DataExtDefRet" || shape == nullptr) {
      return Fail(error, "DataExtDefs holds " + std::string(NameOf(*def)));
    }
    if (Refusal refusal = CheckAggregate(*def, *shape, CheckOptions())) {
      return Fail(error, refusal.message);
    }
    DataExtDef definition{ChildText(*def, "OwnerID"),
                          ChildText(*def, "DataExtName"),
                          ChildText(*def, "DataExtType"),
                          {}};
    for (const Element* c = def->FirstChild(); c != nullptr; c = c->NextSibling()) {
      if (NameOf(*c) == "AssignToObject") definition.assignedTo.emplace_back(TextOf(*c));
    }
    read.push_back(std::move(definition));
  }
  data.dataExtDefs = std::move(read);
  return true;
}

// Reads the complete group of one transaction in place of what was held. The transaction must
// already be in data, so this part has to follow the objects.
bool ReadValues(CompanyData& data, const Element& group, std::string* error) {
  std::string txnId(group.GetAttribute("TxnID").c_str());
  const StoredObject* txn = data.Find(txnId);
  if (txn == nullptr || !txn->kind->transaction) {
    return Fail(error, "data-extension values name the transaction \"" + txnId +
                           "\", which the company does not hold");
  }
  const ShapeNode* shape = data.GetShapes().Ret("DataExtRet");
  std::vector<DataExtValue> values;
  for (const Element* value = group.FirstChild(); value != nullptr; value = value->NextSibling()) {
    if (NameOf(*value) != "DataExtRet" || shape == nullptr) {
      return Fail(error, "DataExtValues holds " + std::string(NameOf(*value)));
    }
    if (Refusal refusal = CheckAggregate(*value, *shape, CheckOptions())) {
      return Fail(error, refusal.message);
    }
    values.push_back({ChildText(*value, "OwnerID"), ChildText(*value, "DataExtName"),
                      ChildText(*value, "DataExtType"), ChildText(*value, "DataExtValue")});
  }
  // An empty group means that no values are left. AddValues writes one for a transaction without
  // values, and the entry is dropped here instead of being kept empty.
  if (values.empty()) {
    data.dataExtValues.erase(txnId);
  } else {
    data.dataExtValues[txnId] = std::move(values);
  }
  return true;
}

// All three counters must be present. They are set outright and may go down, unlike in
// RaiseCounters, which is why the writers put them ahead of the objects: keys read later can still
// lift them.
bool ReadCounters(CompanyData& data, const Element& counters, std::string* error) {
  struct Field {
    const char* name;
    uint64_t* value;
  };
  for (Field field : {Field{"NextKey", &data.counters.nextKey},
                      Field{"NextEditSequence", &data.counters.nextEditSequence},
                      Field{"NextTxnNumber", &data.counters.nextTxnNumber}}) {
    const Element* element = ChildNamed(counters, field.name);
    if (element == nullptr || !ParseCounter(TextOf(*element), field.value)) {
      return Fail(error, std::string("the counter ") + field.name + " is missing or out of range");
    }
  }
  return true;
}

bool ReadCompanyRet(CompanyData& data, const Element& element, std::string* error) {
  const ShapeNode* shape = data.GetShapes().Ret("CompanyRet");
  if (Refusal refusal = CheckAggregate(element, *shape, CheckOptions())) {
    return Fail(error, refusal.message);
  }
  // The part still belongs to the document, so a clone is cleaned, sorted and kept.
  ElementPtr company(element.Clone());
  ClearAggregateText(*company, *shape);
  SortByShape(*company, *shape);
  data.company = std::move(company);
  return true;
}

bool ReadVersions(CompanyData& data, const Element& element, std::string* error) {
  std::vector<std::string> versions;
  for (const Element* version = element.FirstChild(); version != nullptr;
       version = version->NextSibling()) {
    std::string_view text = TextOf(*version);
    // Bytes of 128 and above fail this test whether char is signed (negative, so below the blank)
    // or unsigned (not below 127). Blanks fail too.
    bool printable =
        std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 127; });
    // The size is tested before the append, so 32 versions pass and a 33rd fails.
    if (NameOf(*version) != "Version" || text.empty() || text.size() > kMaxVersionLength ||
        !printable || versions.size() == kMaxVersions) {
      return Fail(error, "the version list is damaged");
    }
    versions.emplace_back(text);
  }
  data.versions = std::move(versions);
  return true;
}

// The document of a company text, parsed as UTF-8 and checked at its root.
bool ParseRoot(std::string_view text, const char* rootName, Document& document,
               std::string* error) {
  if (text.size() > kMaxCompanyFileBytes) return Fail(error, "the file is too large");
  document.SetTextForm(NX_XmlTextForm::kUtf8);
  NX_Status& status = NX_Status::ThreadStatus();
  // The status is shared by the thread. Resetting it first makes the description below belong to
  // this parse, and resetting it after a failure keeps the error from showing up in later work.
  status.Reset();
  if (!document.Parse(text.data(), static_cast<int32_t>(text.size()))) {
    std::string detail = status.Description().c_str();
    status.Reset();
    return Fail(error, "it is not well-formed XML (" + detail + ")");
  }
  if (document.Root() == nullptr || NameOf(*document.Root()) != rootName) {
    return Fail(error, std::string("its root is not ") + rootName);
  }
  return true;
}

// The parts both forms share, in their order; objects go through the reader given.
bool ReadParts(Document& document, bool fixture, std::unique_ptr<CompanyData>* out,
               std::string* error) {
  Element& root = *document.Root();
  // The edition is looked up ahead of the loop wherever it stands, because CompanyData is built
  // for one edition and the checks of all other parts depend on it.
  Element* edition = ChildNamed(root, "Edition");
  Edition value = Edition::kUS;
  if (edition == nullptr || !EditionFromName(TextOf(*edition), &value)) {
    return Fail(error, "it names no edition (US, CA, OZ or UK)");
  }
  auto data = std::make_unique<CompanyData>(value);
  std::set<std::string_view> seen;
  bool noVersions = false;
  for (Element* part = root.FirstChild(); part != nullptr;) {
    Element* next = part->NextSibling();
    std::string_view name = NameOf(*part);
    // DataExtValues may repeat because each group covers one transaction. The names in the set are
    // views into the document, which outlives them.
    if (name != "DataExtValues" && !seen.insert(name).second) {
      return Fail(error, "the part " + std::string(name) + " stands twice");
    }
    if (name == "Edition") {
      // read above
    } else if (name == "Versions") {
      if (!ReadVersions(*data, *part, error)) return false;
    } else if (name == "NoVersions") {
      if (seen.count("Versions") != 0) return Fail(error, "it has a version list and none");
      noVersions = true;
    } else if (name == "Counters" && !fixture) {
      if (!ReadCounters(*data, *part, error)) return false;
    } else if (name == "CompanyRet") {
      if (!ReadCompanyRet(*data, *part, error)) return false;
    } else if (name == "Objects") {
      while (Element* object = part->FirstChild()) {
        // Each object is detached and owned here before it is checked, so a failure frees it, and
        // the loop ends when the part has no children left.
        ElementPtr taken(part->RemoveChild(object));
        if (fixture) {
          const Kind* kind = nullptr;
          if (!CheckObject(*data, *taken, &kind, error)) return false;
          ClearAggregateText(*taken, *kind->ret);
          StoredObject* stored = nullptr;
          // Fixture objects go through AddObject with Completion::kFixture, not ReadObject, so the
          // key and name tests made there are not made here.
          if (Refusal refusal =
                  AddObject(*data, *kind, std::move(taken), Completion::kFixture, &stored)) {
            return Fail(error, refusal.message);
          }
        } else if (!ReadObject(*data, std::move(taken), false, error)) {
          return false;
        }
      }
    } else if (name == "DataExtDefs") {
      if (!ReadDefinitions(*data, *part, error)) return false;
    } else if (name == "DataExtValues" && !fixture) {
      if (!ReadValues(*data, *part, error)) return false;
    } else {
      // Counters and DataExtValues in a fixture also end here, since their branches above are for
      // company files only.
      return Fail(error, "it holds the unknown part " + std::string(name));
    }
    part = next;
  }
  // A text with neither Versions nor NoVersions gets the default list of its edition; NoVersions
  // alone leaves the company without one.
  if (!noVersions && !data->versions) data->versions = DefaultVersions(value);
  // What was loaded is the starting state, not a change to be journaled. The caller's pointer is
  // set only after this, so a failed read leaves it untouched.
  data->changes = ChangeSet();
  *out = std::move(data);
  return true;
}

// The version list; no list at all is <NoVersions/>, which readers also accept by leaving
// Versions out.
void AddVersions(const CompanyData& data, Element& parent) {
  if (!data.versions) {
    parent.AddChild(new Element("NoVersions"));
    return;
  }
  Element* versions = new Element("Versions");
  for (const std::string& version : *data.versions) {
    versions->AddChild(NewElement("Version", version).release());
  }
  parent.AddChild(versions);
}

void AddCounters(const CompanyData& data, Element& parent) {
  Element* counters = new Element("Counters");
  counters->AddChild(NewElement("NextKey", std::to_string(data.counters.nextKey)).release());
  counters->AddChild(
      NewElement("NextEditSequence", std::to_string(data.counters.nextEditSequence)).release());
  counters->AddChild(
      NewElement("NextTxnNumber", std::to_string(data.counters.nextTxnNumber)).release());
  parent.AddChild(counters);
}

void AddDefinitions(const CompanyData& data, Element& parent) {
  Element* defs = new Element("DataExtDefs");
  for (const DataExtDef& definition : data.dataExtDefs) {
    defs->AddChild(DataExtDefRet(definition).release());
  }
  parent.AddChild(defs);
}

// The group is written even when the transaction has no values; ReadValues takes the empty group
// as the order to drop them.
void AddValues(const CompanyData& data, const std::string& txnId, Element& parent) {
  Element* group = new Element("DataExtValues");
  group->Attribute("TxnID") = ToNx(txnId);
  auto values = data.dataExtValues.find(txnId);
  if (values != data.dataExtValues.end()) {
    for (const DataExtValue& value : values->second) {
      group->AddChild(DataExtRet(value).release());
    }
  }
  parent.AddChild(group);
}

// An empty string means the document could not be written. The thread's status is reset then, so
// the result is the only sign of failure.
std::string WriteText(const Document& document) {
  NX_Buffer buffer;
  if (!document.Write(buffer, true)) {
    NX_Status::ThreadStatus().Reset();
    return std::string();
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" +
         std::string(buffer.Chars(), static_cast<size_t>(buffer.Length())) + "\r\n";
}

}  // namespace

// Checks what only a company file has, the format, the generation and the counters, and leaves the
// rest to ReadParts. The generation may be set even if a later part fails, so it counts only after
// a true return.
bool ReadCompanyText(std::string_view text, std::unique_ptr<CompanyData>* data,
                     uint64_t* generation, std::string* error) {
  Document document;
  if (!ParseRoot(text, kCompanyRoot, document, error)) return false;
  const Element& root = *document.Root();
  if (std::string(root.GetAttribute("Format").c_str()) != "1") {
    return Fail(error, "its format is not 1");
  }
  // The default "x" is no digit, so a missing attribute fails in ParseCounter just as a damaged
  // one does.
  if (!ParseCounter(root.GetAttribute("Generation", "x").c_str(), generation)) {
    return Fail(error, "its generation is missing or out of range");
  }
  // ReadParts treats counters as optional because fixtures have none, so their presence is asked
  // for here.
  if (ChildNamed(root, "Counters") == nullptr) return Fail(error, "it has no counters");
  return ReadParts(document, false, data, error);
}

bool ReadFixtureText(std::string_view text, std::unique_ptr<CompanyData>* data,
                     std::string* error) {
  Document document;
  if (!ParseRoot(text, kFixtureRoot, document, error)) return false;
  return ReadParts(document, true, data, error);
}

// The parts are written in the order the readers need: edition, versions, counters, company,
// objects, definitions, values. The generation must lie between 1 and 2^62 for ReadCompanyText to
// accept the text.
std::string CompanyFileText(const CompanyData& data, uint64_t generation) {
  Document document;
  document.SetTextForm(NX_XmlTextForm::kUtf8);
  Element* root = new Element(kCompanyRoot);
  document.SetRoot(root);
  root->Attribute("Format") = "1";
  root->Attribute("Generation") = ToNx(std::to_string(generation));
  root->AddChild(NewElement("Edition", EditionName(data.GetEdition())).release());
  AddVersions(data, *root);
  AddCounters(data, *root);
  if (data.company) root->AddChild(data.company->Clone());
  Element* objects = new Element("Objects");
  // The document owns its tree, so it gets clones and the company keeps its own elements.
  for (const StoredObject* object : data.AllObjects()) objects->AddChild(object->ret->Clone());
  root->AddChild(objects);
  AddDefinitions(data, *root);
  // Collecting the ids in an ordered set writes the groups sorted by TxnID, whatever order the
  // container gives.
  std::set<std::string> txns;
  for (const auto& entry : data.dataExtValues) txns.insert(entry.first);
  for (const std::string& txnId : txns) AddValues(data, txnId, *root);
  return WriteText(document);
}

std::string TakeJournalRecord(CompanyData& data) {
  ChangeSet changes = std::move(data.changes);
  // A moved-from set has no defined content, so a fresh one is assigned. Each change thereby goes
  // into one record only.
  data.changes = ChangeSet();
  Document document;
  document.SetTextForm(NX_XmlTextForm::kUtf8);
  Element* root = new Element("Change");
  document.SetRoot(root);
  AddCounters(data, *root);
  Element* put = new Element("Put");
  root->AddChild(put);
  // Only keys were noted, so the present state decides: a key still held is written in full, a key
  // no longer held becomes a Delete. An object changed three times appears once, in its last
  // state.
  for (const std::string& key : changes.keys) {
    if (const StoredObject* object = data.Find(key)) {
      put->AddChild(object->ret->Clone());
    } else {
      root->AddChild(NewElement("Delete", key).release());
    }
  }
  if (changes.versions) AddVersions(data, *root);
  if (changes.dataExtDefs) AddDefinitions(data, *root);
  for (const std::string& txnId : changes.dataExtTxns) {
    // Values of a transaction that is gone are left out, because ReadValues refuses a group whose
    // transaction is not held.
    if (data.Find(txnId) != nullptr) AddValues(data, txnId, *root);
  }
  NX_Buffer buffer;
  if (!document.Write(buffer, false)) {
    NX_Status::ThreadStatus().Reset();
    return std::string();
  }
  return std::string(buffer.Chars(), static_cast<size_t>(buffer.Length()));
}

// Changes data in place, part by part. A false return leaves the earlier parts applied, so the
// caller cannot take data as unchanged.
bool ApplyJournalRecord(CompanyData& data, std::string_view record, std::string* error) {
  Document document;
  if (!ParseRoot(record, "Change", document, error)) return false;
  Element& root = *document.Root();
  for (Element* part = root.FirstChild(); part != nullptr;) {
    Element* next = part->NextSibling();
    std::string_view name = NameOf(*part);
    if (name == "Counters") {
      if (!ReadCounters(data, *part, error)) return false;
    } else if (name == "Put") {
      while (Element* object = part->FirstChild()) {
        // With replace set, a put of a key already held overwrites that object.
        if (!ReadObject(data, ElementPtr(part->RemoveChild(object)), true, error)) return false;
      }
    } else if (name == "Delete") {
      // A key that is not held is passed over without an error.
      if (StoredObject* object = data.Find(TextOf(*part))) data.Remove(*object);
    } else if (name == "DataExtDefs") {
      if (!ReadDefinitions(data, *part, error)) return false;
    } else if (name == "DataExtValues") {
      if (!ReadValues(data, *part, error)) return false;
    } else if (name == "Versions") {
      if (!ReadVersions(data, *part, error)) return false;
    } else if (name == "NoVersions") {
      // A record without Versions or NoVersions leaves the list as it is; TakeJournalRecord writes
      // one of them only when the versions changed.
      data.versions.reset();
    } else {
      return Fail(error, "a journal record holds the unknown part " + std::string(name));
    }
    part = next;
  }
  // Applying a record may mark changes, and those are already in the journal, so they must not be
  // written again.
  data.changes = ChangeSet();
  return true;
}

// Reads blocks of 64 KiB until one comes back short. The text can hold a partial content after a
// false return and counts only after a true one.
bool ReadWholeFile(const std::string& path, std::string* text, int32_t* error) {
  text->clear();
  plat::File file;
  *error = file.Open(path, PathSpace::kDesktop, "rb");
  if (*error != kErrorSuccess) return false;
  char block[65536];
  for (;;) {
    size_t count = file.Read(block, sizeof block);
    text->append(block, count);
    // The size is tested after each block, so an oversized file is given up at most one block past
    // the limit.
    if (text->size() > kMaxCompanyFileBytes) {
      *error = kErrorNotEnoughMemory;
      return false;
    }
    if (count < sizeof block) break;
  }
  // A short block means either the end of the file or a read error, and only this test tells them
  // apart.
  if (file.HasError()) {
    *error = file.LastError();
    return false;
  }
  return true;
}

}  // namespace plat::qb
