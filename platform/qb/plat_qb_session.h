// The sessions of the simulated company inside the layer: a company a process holds open (its
// data, file lock, journal, faults and traffic record) and the registry of those companies.
//
// Locks: the registry's mutex guards the list of open companies and each company's count of
// holds; each company's mutex guards everything else about it. The registry's mutex is taken
// before a company's, never the other way round.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/plat_namedlock.h"
#include "platform/qb/plat_qb_sim.h"

namespace plat::qb {

struct CompanyControl::Company {
  std::mutex mutex;
  std::string path;
  std::string native;
  std::unique_ptr<plat::NamedLock> lock;
  int32_t holds = 0;  // under the registry's mutex
  int32_t sessions = 0;
  std::unique_ptr<CompanyData> data;
  uint64_t generation = 0;
  // Whether the journal holds records since the last fold.
  bool journalStarted = false;
  // Faults.
  int32_t failRequests = 0;
  int32_t failHresult = kQbOk;
  std::string failDescription;
  int32_t emptyResponses = 0;
  StatusFaults statusFaults;
  // Requests of these kinds whose next answer is lost after the change, with their counts.
  std::map<std::string, int32_t> lostAnswers;
  int32_t failBegin = 0;
  int32_t failBeginHresult = kQbOk;
  std::string failBeginDescription;
  bool multiUser = false;
  std::vector<TrafficEntry> traffic;

  std::string JournalPath() const { return path + ".journal"; }
  std::string TrafficPath() const { return path + ".traffic"; }

  // Reads the file and replays the journal; a replayed journal is folded in at once.
  bool Load(std::string* error);
  // Writes the company into its file (when the journal holds anything) and drops the journal.
  bool Fold(std::string* error);
  // Appends the changes noted since the last record to the journal, flushed; when that fails
  // the company goes back to what its files hold and the change is not made.
  bool Journal(std::string* error);
  // Keeps traffic entries and appends them to the traffic file.
  void Record(const std::vector<TrafficEntry>& entries);

 private:
  bool Replay(std::string_view journal, std::string* error);
};

// The file lock of a company file ("<file>.lock" beside it), taken; null with the error's text
// when another program holds it or it cannot be taken. Creating or replacing a company file
// takes it too, so a company is never replaced under a session.
std::unique_ptr<plat::NamedLock> LockCompanyFile(const std::string& path, int32_t* hresult,
                                                 std::string* error);

// The companies this process holds open, by their Linux path.
struct CompanyRegistry {
  using Company = CompanyControl::Company;

  static CompanyRegistry& Get();
  // Takes a hold on a company, loading it and taking its file lock for the first hold; an
  // HRESULT, with the error's text.
  int32_t Acquire(const std::string& path, std::shared_ptr<Company>* out, std::string* error);
  // Gives up a hold; the last one folds the journal in and frees the file.
  void Release(const std::shared_ptr<Company>& company);

 private:
  std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<Company>> m_open;
};

}  // namespace plat::qb
