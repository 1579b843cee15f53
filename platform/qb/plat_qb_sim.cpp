// The simulated company's sessions: the companies a process has open with their loading,
// journal and fold, and the processor that serves them.
#include <zlib.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <map>

#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"
#include "platform/os/plat_namedlock.h"
#include "platform/os/plat_path.h"
#include "platform/qb/plat_qb_file.h"
#include "platform/qb/plat_qb_objects.h"
#include "platform/qb/plat_qb_session.h"

namespace plat::qb {

namespace {

constexpr char kJournalMagic[] = "QBSimJournal 1 ";
// 4 << 20 is 4,194,304 bytes. Record checks it before it appends, so the file can pass it by one
// batch of lines.
constexpr int64_t kTrafficFileLimit = 4 << 20;

uint32_t Crc(std::string_view bytes) {
  return static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Accepts the form that Journal prints: eight digits, upper case. Eight hex digits fill 32 bits
// exactly, so the sum cannot overflow. On failure *value is left alone.
bool ParseHex8(std::string_view text, uint32_t* value) {
  if (text.size() != 8) return false;
  uint32_t result = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    result = result * 16 + static_cast<uint32_t>(digit);
  }
  *value = result;
  return true;
}

// Control characters of a traffic field become blanks, so each entry stays one line.
std::string OneLine(std::string text) {
  for (char& c : text) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be -61 and turn into
    // a blank. Tabs are replaced too, as they separate the fields of a line.
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return text;
}

}  // namespace

// The file is read before the journal because Replay compares the journal's header with the
// generation the file gives. A missing journal ends the load with success; another read error
// fails it, since the journal may hold changes the file lacks.
bool CompanyControl::Company::Load(std::string* error) {
  std::string text;
  int32_t fileError = 0;
  if (!ReadWholeFile(path, &text, &fileError)) {
    *error = fileError == kErrorFileNotFound || fileError == kErrorPathNotFound
                 ? "The company file '" + path + "' does not exist."
                 : "The company file '" + path + "' cannot be read (error " +
                       std::to_string(fileError) + ").";
    return false;
  }
  std::string why;
  if (!ReadCompanyText(text, &data, &generation, &why)) {
    *error = "The company file '" + path + "' is damaged: " + why + ".";
    return false;
  }
  journalStarted = false;
  std::string journal;
  if (!ReadWholeFile(JournalPath(), &journal, &fileError)) {
    if (fileError == kErrorFileNotFound) return true;
    *error = "The company file's journal '" + JournalPath() + "' cannot be read.";
    return false;
  }
  if (!Replay(journal, error)) return false;
  journalStarted = true;  // whatever it held is folded in now, and it goes
  return Fold(error);
}

// Applies the records in the order they were written, up to the first that is incomplete or fails
// its checksum, and reports success with those. A record with the right checksum that cannot be
// applied is an error instead and fails the load.
bool CompanyControl::Company::Replay(std::string_view journal, std::string* error) {
  std::string magic = kJournalMagic;
  size_t lineEnd = journal.find('\n');
  if (journal.substr(0, magic.size()) != magic || lineEnd == std::string_view::npos) {
    return true;  // a journal whose header was never completed holds no record
  }
  if (journal.substr(magic.size(), lineEnd - magic.size()) != std::to_string(generation)) {
    return true;  // left by a fold that completed: the file holds it all
  }
  std::string_view rest = journal.substr(lineEnd + 1);
  while (rest.size() >= 18) {
    uint32_t length = 0;
    uint32_t crc = 0;
    // The head is 18 bytes: eight digits, a blank, eight digits, a newline. The record and one
    // more newline follow, so a record of 300 bytes has the length 0000012C and takes 319 bytes in
    // all.
    if (!ParseHex8(rest.substr(0, 8), &length) || rest[8] != ' ' ||
        !ParseHex8(rest.substr(9, 8), &crc) || rest[17] != '\n' ||
        rest.size() - 18 < static_cast<size_t>(length) + 1) {
      break;  // the record the process was writing when it ended
    }
    std::string_view record = rest.substr(18, length);
    if (Crc(record) != crc || rest[18 + length] != '\n') break;
    std::string why;
    if (!ApplyJournalRecord(*data, record, &why)) {
      *error = "The company file's journal '" + JournalPath() + "' is damaged: " + why + ".";
      return false;
    }
    rest.remove_prefix(18 + static_cast<size_t>(length) + 1);
  }
  return true;
}

// The new file carries the next generation and is in place before the journal goes. If the process
// ends between the two, with the file at 8 and the journal at 7, Replay skips the journal;
// otherwise its changes would be applied a second time. A failed write leaves generation and
// journalStarted alone, so the journal still matches the file.
bool CompanyControl::Company::Fold(std::string* error) {
  if (!journalStarted) return true;
  std::string text = CompanyFileText(*data, generation + 1);
  int32_t fileError = text.empty() ? kErrorNotEnoughMemory
                                   : plat::ReplaceFileContent(path, PathSpace::kDesktop, text);
  if (fileError != kErrorSuccess) {
    *error = "The company file '" + path + "' cannot be written (error " +
             std::to_string(fileError) + ").";
    return false;
  }
  ++generation;
  plat::DeleteFile(JournalPath(), PathSpace::kDesktop);  // a stale one is known by generation
  journalStarted = false;
  return true;
}

// Writes the noted changes before ProcessRequest hands out an answer. The first record after a
// fold is written together with the header as a new file, which also replaces a stale journal;
// later ones are appended. Without noted changes nothing is written.
bool CompanyControl::Company::Journal(std::string* error) {
  if (data->changes.Empty()) return true;
  std::string record = TakeJournalRecord(*data);
  std::string bytes;
  if (!journalStarted) bytes = kJournalMagic + std::to_string(generation) + "\n";
  char head[24];
  std::snprintf(head, sizeof head, "%08" PRIX32 " %08" PRIX32 "\n",
                static_cast<uint32_t>(record.size()), Crc(record));
  bytes += head;
  bytes += record;
  bytes += '\n';
  int32_t fileError = record.empty() ? kErrorNotEnoughMemory : kErrorSuccess;
  if (fileError == kErrorSuccess && !journalStarted) {
    // A new journal is made whole, private to its owner, under a temporary name.
    fileError = plat::ReplaceFileContent(JournalPath(), PathSpace::kDesktop, bytes);
  } else if (fileError == kErrorSuccess) {
    plat::File file;
    fileError = file.Open(JournalPath(), PathSpace::kDesktop, "ab");
    if (fileError == kErrorSuccess && file.Write(bytes.data(), bytes.size()) != bytes.size()) {
      fileError = file.LastError() ? file.LastError() : kErrorDiskFull;
    }
    if (fileError == kErrorSuccess) fileError = file.Flush();
  }
  if (fileError != kErrorSuccess) {
    *error = "The company's journal '" + JournalPath() + "' cannot be written (error " +
             std::to_string(fileError) + "); the change is not made.";
    // The change must not stand in memory when it is not on disk: back to what the file and
    // the journal hold.
    std::string reload;
    if (!Load(&reload)) *error += " " + reload;
    return false;
  }
  journalStarted = true;
  return true;
}

// The caller holds the company's mutex. Entries are kept in memory first, and a failure to write
// the traffic file is not reported, so the result of a request does not depend on it.
void CompanyControl::Company::Record(const std::vector<TrafficEntry>& entries) {
  if (entries.empty()) return;
  traffic.insert(traffic.end(), entries.begin(), entries.end());
  std::string lines;
  std::string now = data->NowText();
  for (const TrafficEntry& entry : entries) {
    char code[16];
    // The cast makes a negative HRESULT print as its eight hex digits, for example -1 as FFFFFFFF.
    std::snprintf(code, sizeof code, "%08" PRIX32, static_cast<uint32_t>(entry.hresult));
    lines += now + '\t' + code + '\t' + OneLine(entry.request) + '\t' + OneLine(entry.requestId) +
             '\t' + std::to_string(entry.statusCode) + '\t' + OneLine(entry.keys) + '\n';
  }
  plat::File file;
  if (file.Open(TrafficPath(), PathSpace::kDesktop, "rb") == kErrorFileNotFound) {
    plat::ReplaceFileContent(TrafficPath(), PathSpace::kDesktop, lines);  // made private
    return;
  }
  file.Close();
  if (file.Open(TrafficPath(), PathSpace::kDesktop, "ab") != kErrorSuccess) return;
  if (file.Length() > kTrafficFileLimit) {
    // The full file takes the place of the previous ".old", so at most one earlier file is meant
    // to stay, and these lines start a new one.
    file.Close();
    std::string old = TrafficPath() + ".old";
    plat::DeleteFile(old, PathSpace::kDesktop);
    plat::MoveFile(TrafficPath(), old, PathSpace::kDesktop);
    plat::ReplaceFileContent(TrafficPath(), PathSpace::kDesktop, lines);
    return;
  }
  file.Write(lines.data(), lines.size());
}

std::unique_ptr<plat::NamedLock> LockCompanyFile(const std::string& path, int32_t* hresult,
                                                 std::string* error) {
  std::string native;
  if (plat::NativePath(path, PathSpace::kDesktop, native) != kErrorSuccess) {
    *hresult = kQbFail;
    *error = "The company file path '" + path + "' cannot be used.";
    return nullptr;
  }
  size_t slash = native.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : native.substr(0, slash);
  // With no slash, slash + 1 wraps from npos to 0 and the whole path is the name, in the folder
  // ".". A file directly under the root leaves the folder empty, which becomes "/": the path "/a"
  // locks "a" in "/".
  auto lock =
      std::make_unique<plat::NamedLock>(native.substr(slash + 1), folder.empty() ? "/" : folder);
  int32_t lockError = 0;
  if (lock->Acquire(&lockError)) return lock;
  if (lockError == kErrorAlreadyExists) {
    *hresult = kQbCompanyNotOpen;
    *error = "The company file '" + path + "' is open in another program.";
  } else {
    *hresult = kQbFail;
    *error = "The company file '" + path + "' cannot be locked (error " +
             std::to_string(lockError) + ").";
  }
  return nullptr;
}

CompanyRegistry& CompanyRegistry::Get() {
  static CompanyRegistry registry;
  return registry;
}

int32_t CompanyRegistry::Acquire(const std::string& path, std::shared_ptr<Company>* out,
                                 std::string* error) {
  std::string native;
  if (plat::NativePath(path, PathSpace::kDesktop, native) != kErrorSuccess) {
    *error = "The company file path '" + path + "' cannot be used.";
    return kQbFail;
  }
  // Held until the company is loaded and listed, so a second caller for the same file waits here
  // and then shares the company instead of trying for a file lock this process already has. The
  // key is the native path, so spellings that map to one native path share one company.
  std::lock_guard<std::mutex> guard(m_mutex);
  auto found = m_open.find(native);
  if (found != m_open.end()) {
    ++found->second->holds;
    *out = found->second;
    return kQbOk;
  }
  int32_t hresult = kQbOk;
  std::unique_ptr<plat::NamedLock> lock = LockCompanyFile(path, &hresult, error);
  if (!lock) return hresult;
  auto company = std::make_shared<Company>();
  company->path = path;
  company->native = native;
  company->lock = std::move(lock);
  {
    std::lock_guard<std::mutex> companyGuard(company->mutex);
    // Only a loaded company is listed; a failed load gives the file lock back and leaves no entry.
    if (!company->Load(error)) {
      company->lock->Release();
      return kQbFail;
    }
  }
  company->holds = 1;
  m_open.emplace(native, company);
  *out = company;
  return kQbOk;
}

// Takes the registry's mutex and then the company's, so the caller must hold neither. The file
// lock is given up after the fold, so that another program that takes the lock does not meet a
// file still being written. The registry's mutex is held to the end, so Acquire cannot find a
// company whose lock is gone. The caller's shared_ptr keeps the company alive past the erase.
void CompanyRegistry::Release(const std::shared_ptr<Company>& company) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (--company->holds > 0) return;
  {
    std::lock_guard<std::mutex> companyGuard(company->mutex);
    std::string error;
    company->Fold(&error);  // on failure the journal keeps the changes for the next load
  }
  company->lock->Release();
  m_open.erase(company->native);
}

// The processor of the simulated company.
class SimulatedProcessor final : public RequestProcessor {
 public:
  using Company = CompanyControl::Company;

  explicit SimulatedProcessor(SimulatedQuickBooks& factory) : m_factory(factory) {}

  ~SimulatedProcessor() override {
    // Sessions not ended by the caller give back their holds here; otherwise the company would
    // stay open and its file locked.
    for (auto& session : m_sessions) EndOne(session.second);
  }

  int32_t OpenConnection(const std::string& appId, const std::string& appName) override {
    ClearErrorDescription();
    Count(&CallCounts::openConnection);
    m_connected = true;
    return kQbOk;
  }

  int32_t BeginSession(const std::string& companyFile, int32_t mode, std::string* ticket) override {
    ClearErrorDescription();
    Count(&CallCounts::beginSession);
    ticket->clear();
    if (!m_connected) return Fail(kQbFail, "BeginSession was called without a connection.");
    if (mode < kQbModeSingleUser || mode > kQbModeDoNotCare) {
      return Fail(kQbInvalidArgument, "The file mode " + std::to_string(mode) + " is unknown.");
    }
    std::shared_ptr<Company> company;
    std::string error;
    int32_t hresult = CompanyRegistry::Get().Acquire(companyFile, &company, &error);
    if (hresult != kQbOk) return Fail(hresult, error);
    {
      std::lock_guard<std::mutex> guard(company->mutex);
      // A set failure is used up by one call and is looked at before the check for several users.
      if (company->failBegin > 0) {
        --company->failBegin;
        hresult = company->failBeginHresult;
        error = company->failBeginDescription;
      } else if (mode == kQbModeSingleUser && company->multiUser) {
        hresult = kQbNeedsSingleUser;
        error = "The company file is open for several users; a single-user session is refused.";
      } else {
        ++company->sessions;
      }
    }
    // A refusal gives back the hold from Acquire, after the block above has closed: Release locks
    // the company's mutex itself, and one thread cannot lock a std::mutex twice. EndOne would not
    // fit here, because sessions was not raised on this path.
    if (hresult != kQbOk) {
      CompanyRegistry::Get().Release(company);
      return Fail(hresult, error);
    }
    // One counter serves all processors of the process, so their tickets differ. The first is
    // {SIM-0000000000000001}, 22 characters long.
    static std::atomic<uint64_t> s_tickets{0};
    char made[48];
    std::snprintf(made, sizeof made, "{SIM-%016" PRIX64 "}", ++s_tickets);
    *ticket = made;
    m_sessions.emplace(*ticket, std::move(company));
    return kQbOk;
  }

  int32_t QBXMLVersionsForSession(const std::string& ticket,
                                  std::optional<std::vector<std::string>>* versions) override {
    ClearErrorDescription();
    versions->reset();
    std::shared_ptr<Company> company = Session(ticket);
    if (!company) return Fail(kQbInvalidArgument, "The ticket '" + ticket + "' is not valid.");
    std::lock_guard<std::mutex> guard(company->mutex);
    *versions = company->data->versions;
    return kQbOk;
  }

  int32_t ProcessRequest(const std::string& ticket, const std::string& request,
                         std::optional<std::string>* response) override {
    ClearErrorDescription();
    Count(&CallCounts::processRequest);
    response->reset();
    std::shared_ptr<Company> company = Session(ticket);
    if (!company) return Fail(kQbInvalidArgument, "The ticket '" + ticket + "' is not valid.");
    std::lock_guard<std::mutex> guard(company->mutex);
    // The set faults come before the request is processed, so the company's data does not change.
    // With failRequests 2 and emptyResponses 1, two requests fail, the third succeeds without a
    // response and the fourth is processed.
    if (company->failRequests > 0) {
      --company->failRequests;
      TrafficEntry entry;
      entry.hresult = company->failHresult;
      entry.keys = "(failed as the test asked)";
      company->Record({entry});
      return Fail(company->failHresult, company->failDescription);
    }
    if (company->emptyResponses > 0) {
      --company->emptyResponses;
      TrafficEntry entry;
      entry.keys = "(answered without a response as the test asked)";
      company->Record({entry});
      return kQbOk;
    }
    RequestOutcome outcome = ProcessRequestText(*company->data, request, company->statusFaults);
    std::string error;
    // Runs even when the outcome is a failure, as changes may have been noted before it. If the
    // journal cannot be written the response is dropped, so the caller gets no answer for a change
    // that was not kept.
    bool journaled = company->Journal(&error);
    company->Record(outcome.traffic);
    if (!journaled) {
      company->Record({TrafficEntry{kQbFail, "", "", error, 0}});
      return Fail(kQbFail, error);
    }
    if (outcome.hresult != kQbOk) return Fail(outcome.hresult, outcome.description);
    bool lost = false;
    for (const TrafficEntry& entry : outcome.traffic) {
      // The hook runs while the company's mutex is held, so it must not call back into a request
      // on the same company.
      m_factory.Served(entry.request);
      auto found = company->lostAnswers.find(entry.request);
      if (found != company->lostAnswers.end() && found->second > 0) {
        // Each matching entry uses up one count, so a text with two requests of the kind can use
        // two although one answer is lost. The change stays, as it is already in the journal.
        --found->second;
        lost = true;
      }
    }
    if (lost) return Fail(kQbFail, "The answer was lost on its way, as the test asked.");
    *response = std::move(outcome.response);
    return kQbOk;
  }

  int32_t EndSession(const std::string& ticket) override {
    ClearErrorDescription();
    Count(&CallCounts::endSession);
    auto found = m_sessions.find(ticket);
    if (found == m_sessions.end()) {
      return Fail(kQbInvalidArgument, "The ticket '" + ticket + "' is not valid.");
    }
    // Moved out before the erase, which destroys the map entry that found points to.
    std::shared_ptr<Company> company = std::move(found->second);
    m_sessions.erase(found);
    EndOne(company);
    return kQbOk;
  }

  int32_t CloseConnection() override {
    ClearErrorDescription();
    Count(&CallCounts::closeConnection);
    m_connected = false;
    return kQbOk;
  }

 private:
  static int32_t Fail(int32_t hresult, const std::string& description) {
    SetErrorDescription(description);
    return hresult;
  }

  void Count(int32_t CallCounts::*counter) {
    std::lock_guard<std::mutex> guard(m_factory.m_mutex);
    ++(m_factory.m_counts.*counter);
  }

  std::shared_ptr<Company> Session(const std::string& ticket) const {
    auto found = m_sessions.find(ticket);
    return found == m_sessions.end() ? nullptr : found->second;
  }

  // Undoes both steps of a successful BeginSession, the session count and the hold. The inner
  // block lets go of the company's mutex before Release, which must take the registry's mutex
  // first.
  static void EndOne(const std::shared_ptr<Company>& company) {
    {
      std::lock_guard<std::mutex> guard(company->mutex);
      --company->sessions;
    }
    CompanyRegistry::Get().Release(company);
  }

  SimulatedQuickBooks& m_factory;
  bool m_connected = false;
  std::map<std::string, std::shared_ptr<Company>> m_sessions;
};

int32_t SimulatedQuickBooks::CreateProcessor(std::unique_ptr<RequestProcessor>* processor) {
  processor->reset();
  ClearErrorDescription();
  std::lock_guard<std::mutex> guard(m_mutex);
  // Counted before the failure is looked at, so failed creations are included.
  ++m_counts.created;
  if (m_createFailures > 0) {
    --m_createFailures;
    SetErrorDescription(m_createDescription);
    return m_createHresult;
  }
  *processor = std::make_unique<SimulatedProcessor>(*this);
  return kQbOk;
}

void SimulatedQuickBooks::SetServedHook(std::function<void(const std::string& request)> hook) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_servedHook = std::move(hook);
}

// The hook is copied under the lock and called without it, so it may use the factory itself, for
// example Counts or SetServedHook, without a deadlock.
void SimulatedQuickBooks::Served(const std::string& request) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    hook = m_servedHook;
  }
  if (hook) hook(request);
}

// Replaces what is left of an earlier setting rather than adding to it; a count of 0 ends the
// failures.
void SimulatedQuickBooks::FailCreate(int32_t count, int32_t hresult,
                                     const std::string& description) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_createFailures = count;
  m_createHresult = hresult;
  m_createDescription = description;
}

CallCounts SimulatedQuickBooks::Counts() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_counts;
}

}  // namespace plat::qb
