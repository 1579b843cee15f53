// The control of a simulated company by tests and the tool, and the company files made from
// fixtures.
#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_Status.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"
#include "platform/qb/plat_qb_file.h"
#include "platform/qb/plat_qb_objects.h"
#include "platform/qb/plat_qb_session.h"
#include "platform/qb/plat_qb_xml.h"

namespace plat::qb {

namespace {

using Guard = std::lock_guard<std::mutex>;

// Turns a refusal into an error text and true. A Refusal that tests false means the step went
// through, and *error is left as it was.
bool Failed(std::string* error, const Refusal& refusal) {
  if (!refusal) return false;
  *error = refusal.message;
  return true;
}

}  // namespace

// The company passed in must already be acquired from the registry, because the destructor
// releases it there.
CompanyControl::CompanyControl(std::shared_ptr<Company> company) : m_company(std::move(company)) {}

std::unique_ptr<CompanyControl> CompanyControl::Open(const std::string& path, std::string* error) {
  std::shared_ptr<Company> company;
  // A failed Acquire returns before a CompanyControl exists, so no Release follows it; a
  // successful one is paired with the Release in the destructor.
  if (CompanyRegistry::Get().Acquire(path, &company, error) != kQbOk) return nullptr;
  return std::unique_ptr<CompanyControl>(new CompanyControl(std::move(company)));
}

CompanyControl::~CompanyControl() {
  CompanyRegistry::Get().Release(m_company);
}

Edition CompanyControl::GetEdition() const {
  Guard guard(m_company->mutex);
  return m_company->data->GetEdition();
}

// Parses the aggregate, finds the object kind by the name of its root element, checks it against
// that kind's shape and stores a copy. The result is the new object's key; an empty string means
// failure, with the reason in *error.
std::string CompanyControl::Add(const std::string& aggregate, std::string* error) {
  Guard guard(m_company->mutex);
  CompanyData& data = *m_company->data;
  Document document;
  document.SetTextForm(NX_XmlTextForm::kUtf8);
  if (!document.Parse(aggregate.c_str(), static_cast<int32_t>(aggregate.size()))) {
    *error = NX_Status::ThreadStatus().Description().c_str();
    // The parser reports through the thread's status. Its text is copied out first, then the
    // status is reset so that the failure does not linger for later work on this thread.
    NX_Status::ThreadStatus().Reset();
    return std::string();
  }
  const Kind* kind = data.Kinds().ForRet(NameOf(*document.Root()));
  if (kind == nullptr) {
    *error = "The element " + std::string(NameOf(*document.Root())) + " is no object kind.";
    return std::string();
  }
  CheckOptions options;
  // An aggregate may leave out required elements here; it is then added with the fixture
  // completion.
  options.skipRequired = true;
  if (Failed(error, CheckAggregate(*document.Root(), *kind->ret, options))) return std::string();
  // The document keeps its own root and is destroyed on return, so the stored object gets a
  // separate tree.
  ElementPtr ret(document.Root()->Clone());
  StoredObject* stored = nullptr;
  if (Failed(error, AddObject(data, *kind, std::move(ret), Completion::kFixture, &stored))) {
    return std::string();
  }
  std::string key = stored->key;
  if (!m_company->Journal(error)) return std::string();
  return key;
}

bool CompanyControl::EditExternally(const std::string& key, const std::string& path,
                                    const std::string& value, std::string* error) {
  return Edit(key, path, value, false, true, error);
}

bool CompanyControl::EditSilently(const std::string& key, const std::string& path,
                                  const std::string& value, std::string* error) {
  return Edit(key, path, value, true, true, error);
}

bool CompanyControl::EditUnchecked(const std::string& key, const std::string& path,
                                   const std::string& value, std::string* error) {
  return Edit(key, path, value, true, false, error);
}

// The shared body of the three public edits, which differ only in the flags handed to EditObject:
// EditExternally passes silent false and checked true, EditSilently true and true, EditUnchecked
// true and false. The mutex is taken here and is not recursive, so a caller must not hold it
// already.
bool CompanyControl::Edit(const std::string& key, const std::string& path, const std::string& value,
                          bool silent, bool checked, std::string* error) {
  Guard guard(m_company->mutex);
  StoredObject* object = m_company->data->Find(key);
  if (object == nullptr) {
    *error = "The company holds no object " + key + ".";
    return false;
  }
  if (Failed(error, EditObject(*m_company->data, *object, path, value, silent, checked))) {
    return false;
  }
  return m_company->Journal(error);
}

// An ordinary external edit, checked and journalled like the others. The object stays in the
// company, and List then reports it as inactive.
bool CompanyControl::Deactivate(const std::string& key, std::string* error) {
  return EditExternally(key, "IsActive", "false", error);
}

// Takes the object out of the company, unlike Deactivate, and journals the removal. An unknown key
// fails before anything changes.
bool CompanyControl::Delete(const std::string& key, std::string* error) {
  Guard guard(m_company->mutex);
  StoredObject* object = m_company->data->Find(key);
  if (object == nullptr) {
    *error = "The company holds no object " + key + ".";
    return false;
  }
  m_company->data->Remove(*object);
  return m_company->Journal(error);
}

// Writes the object as XML together with its data extension values. Those are stored apart from
// the object, under its key, so they are placed into a clone and the stored tree stays unchanged.
// An unknown key and a failed write both give an empty string.
std::string CompanyControl::Show(const std::string& key) const {
  Guard guard(m_company->mutex);
  const StoredObject* object = m_company->data->Find(key);
  if (object == nullptr) return std::string();
  ElementPtr ret(object->ret->Clone());
  auto values = m_company->data->dataExtValues.find(key);
  if (values != m_company->data->dataExtValues.end()) {
    for (const DataExtValue& value : values->second) {
      PlaceChild(*ret, *object->kind->ret, DataExtRet(value));
    }
  }
  Document document;
  document.SetTextForm(NX_XmlTextForm::kUtf8);
  // The document takes over the clone, hence the release.
  document.SetRoot(ret.release());
  NX_Buffer buffer;
  if (!document.Write(buffer, true)) {
    NX_Status::ThreadStatus().Reset();
    return std::string();
  }
  return std::string(buffer.Chars(), static_cast<size_t>(buffer.Length()));
}

// Compares the name alone and answers the first match among the object's values. When nothing
// matches, *value is not touched.
bool CompanyControl::DataExt(const std::string& key, const std::string& name,
                             std::string* value) const {
  Guard guard(m_company->mutex);
  auto values = m_company->data->dataExtValues.find(key);
  if (values == m_company->data->dataExtValues.end()) return false;
  for (const DataExtValue& stored : values->second) {
    if (stored.name != name) continue;
    *value = stored.value;
    return true;
  }
  return false;
}

// Searches within the one named kind. An unknown kind and an unknown name both answer an empty
// string.
std::string CompanyControl::KeyOf(const std::string& kind, const std::string& name) const {
  Guard guard(m_company->mutex);
  const Kind* found = m_company->data->Kinds().Find(kind);
  if (found == nullptr) return std::string();
  const StoredObject* object = m_company->data->FindByName({found}, name);
  return object != nullptr ? object->key : std::string();
}

std::vector<ObjectSummary> CompanyControl::List(const std::string& kind) const {
  Guard guard(m_company->mutex);
  std::vector<ObjectSummary> list;
  for (const StoredObject* object : m_company->data->AllObjects()) {
    // An empty kind lists the objects of every kind.
    if (!kind.empty() && object->kind->name != kind) continue;
    ObjectSummary summary;
    summary.kind = object->kind->name;
    summary.key = object->key;
    summary.name = object->indexedName;
    // Transactions are listed by their RefNumber instead of the indexed name. Without one the
    // transaction number stands in: an empty RefNumber and TxnNumber 12 give "#12".
    if (object->kind->transaction) {
      summary.name = ChildText(*object->ret, "RefNumber");
      if (summary.name.empty()) summary.name = '#' + ChildText(*object->ret, "TxnNumber");
    }
    summary.editSequence = ChildText(*object->ret, "EditSequence");
    // Only the exact text "false" makes an object inactive; an empty text counts as active.
    summary.active = ChildText(*object->ret, "IsActive") != "false";
    list.push_back(std::move(summary));
  }
  return list;
}

bool CompanyControl::HasKind(const std::string& kind) const {
  Guard guard(m_company->mutex);
  return m_company->data->Kinds().Find(kind) != nullptr;
}

Switches CompanyControl::GetSwitches() const {
  Guard guard(m_company->mutex);
  return m_company->data->switches;
}

void CompanyControl::SetSwitches(const Switches& switches) {
  Guard guard(m_company->mutex);
  // Compared before the assignment below overwrites the old value. The name index is rebuilt only
  // when the scoping of names changed, and after the assignment, so that it is built under the new
  // setting.
  bool rescope = switches.sharedNameScopes != m_company->data->switches.sharedNameScopes;
  m_company->data->switches = switches;
  if (rescope) m_company->data->RebuildNameIndex();
}

void CompanyControl::SetVersions(const std::optional<std::vector<std::string>>& versions) {
  Guard guard(m_company->mutex);
  m_company->data->versions = versions;
  // The list is assigned directly, so the change has to be flagged by hand for the journal.
  m_company->data->changes.versions = true;
  std::string error;
  m_company->Journal(&error);
}

void CompanyControl::SetClock(int64_t utcSeconds) {
  Guard guard(m_company->mutex);
  m_company->data->SetClockUtcSeconds(utcSeconds);
}

void CompanyControl::SetMultiUser(bool multiUser) {
  Guard guard(m_company->mutex);
  m_company->multiUser = multiUser;
}

// Sets the count, result and description together, replacing an earlier setting rather than adding
// to it: a count of 2 followed by 3 leaves 3. They are kept on the Company and not in its data, so
// they are no part of the company file text, which is made from the data alone.
void CompanyControl::FailRequests(int32_t count, int32_t hresult, const std::string& description) {
  Guard guard(m_company->mutex);
  m_company->failRequests = count;
  m_company->failHresult = hresult;
  m_company->failDescription = description;
}

void CompanyControl::AnswerWithoutResponse(int32_t count) {
  Guard guard(m_company->mutex);
  m_company->emptyResponses = count;
}

// Queues one answer under the request's name, behind those already queued for it. An empty message
// is replaced by the default text of the status code. The final false sets the entry apart from
// those of AnswerNextWithWarning, which go into the same queue.
void CompanyControl::AnswerNextWithStatus(const std::string& request, int32_t statusCode,
                                          const std::string& message) {
  Guard guard(m_company->mutex);
  m_company->statusFaults[request].push_back(
      {statusCode, message.empty() ? DefaultStatusMessage(statusCode) : message, false});
}

// Calls add up: two calls for the same request leave a count of 2.
void CompanyControl::LoseNextAnswer(const std::string& request) {
  Guard guard(m_company->mutex);
  ++m_company->lostAnswers[request];
}

// Unlike in AnswerNextWithStatus, an empty message is stored as it is.
void CompanyControl::AnswerNextWithWarning(const std::string& request, int32_t statusCode,
                                           const std::string& message) {
  Guard guard(m_company->mutex);
  m_company->statusFaults[request].push_back({statusCode, message, true});
}

// Uses fields of its own, so it can be set at the same time as FailRequests without either
// overwriting the other.
void CompanyControl::FailBeginSession(int32_t count, int32_t hresult,
                                      const std::string& description) {
  Guard guard(m_company->mutex);
  m_company->failBegin = count;
  m_company->failBeginHresult = hresult;
  m_company->failBeginDescription = description;
}

// Answers a copy made under the lock, so later calls and ClearTraffic do not change what the
// caller holds.
std::vector<TrafficEntry> CompanyControl::Traffic() const {
  Guard guard(m_company->mutex);
  return m_company->traffic;
}

void CompanyControl::ClearTraffic() {
  Guard guard(m_company->mutex);
  m_company->traffic.clear();
}

int32_t CompanyControl::OpenSessions() const {
  Guard guard(m_company->mutex);
  return m_company->sessions;
}

bool CompanyControl::Save(std::string* error) {
  Guard guard(m_company->mutex);
  return m_company->Fold(error);
}

// The fixture is read and converted before the company file is locked or written, so an unreadable
// or refused fixture leaves an existing company at that path as it was.
bool CreateCompanyFromFixture(const std::string& fixturePath, const std::string& companyPath,
                              std::string* error) {
  std::string text;
  int32_t fileError = 0;
  if (!ReadWholeFile(fixturePath, &text, &fileError)) {
    *error = "The fixture '" + fixturePath + "' cannot be read (error " +
             std::to_string(fileError) + ").";
    return false;
  }
  std::unique_ptr<CompanyData> data;
  std::string why;
  if (!ReadFixtureText(text, &data, &why)) {
    *error = "The fixture '" + fixturePath + "' is refused: " + why + ".";
    return false;
  }
  int32_t hresult = kQbOk;
  // Held until the function returns, so it covers both the new file and the removal of the old
  // journal.
  std::unique_ptr<plat::NamedLock> lock = LockCompanyFile(companyPath, &hresult, error);
  if (!lock) return false;
  fileError = plat::ReplaceFileContent(companyPath, PathSpace::kDesktop, CompanyFileText(*data, 1));
  if (fileError != kErrorSuccess) {
    *error = "The company file '" + companyPath + "' cannot be written (error " +
             std::to_string(fileError) + ").";
    return false;
  }
  // A journal at this path records changes to the company just replaced and must not be applied to
  // the new one.
  plat::DeleteFile(companyPath + ".journal", PathSpace::kDesktop);
  return true;
}

bool ReadTrafficFile(const std::string& companyPath, std::vector<std::string>* lines,
                     std::string* error) {
  lines->clear();
  std::string text;
  int32_t fileError = 0;
  if (!ReadWholeFile(companyPath + ".traffic", &text, &fileError)) {
    // No traffic file means no recorded traffic: a success with an empty list.
    if (fileError == kErrorFileNotFound) return true;
    *error = "The traffic record of '" + companyPath + "' cannot be read.";
    return false;
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack its newline. For "a\nb" the first pass stores "a" and moves start to
    // 2; the second finds no newline, takes 3 as the end, stores "b" and sets start to 4, which
    // ends the loop. A closing newline adds no empty line, but an empty line in the middle is
    // kept.
    if (end == std::string::npos) end = text.size();
    lines->push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

}  // namespace plat::qb
