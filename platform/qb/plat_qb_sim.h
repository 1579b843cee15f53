// The simulated company: the request processor the programs install on Linux, where there is no
// accounting program. It answers, with state, every request the synchronisation steps and the
// administration program send, from a company file.
//
// Company files. The path given to BeginSession is the company file (plat_qb_file.h has its
// format). It is created from a fixture (CreateCompanyFromFixture) or a generator; a damaged or
// missing file is refused (kQbFail, with a text that says what is wrong).
//
// Durability. Every answered change is first appended to a journal beside the file
// ("<file>.journal"), flushed before the answer is returned, so it survives a crash of the
// process; the journal is replayed on load and folded into the file (a new file written under a
// temporary name and renamed over the old one, mode 0600) when the last session or control of
// the process closes. A journal left by a fold that completed is recognised by its generation
// and dropped.
//
// Sessions. A process holds a file lock ("<file>.lock") while it has a session or a control open
// on the company; BeginSession of another process meanwhile fails with kQbCompanyNotOpen.
// Within the process, several threads may hold sessions on one company at once; every call on
// a company runs under that company's mutex. A ticket is invalid after its EndSession;
// EndSession and CloseConnection are accepted in either order.
//
// Traffic record: every request and its answer (kind, requestID, key fields, status code) is
// kept in order, in memory for the process and appended to "<file>.traffic" for the tool.
//
// Faults and switches (CompanyControl): requests failing with an HRESULT, a success without a
// response, a request answered with a given status or warning, an answer lost after the change, BeginSession and create failing, any
// version list, a company opened for several users; the strictness and refusal switches.
//
// The simulated company reads and writes only its own files; it opens no network connection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/qb/plat_qb.h"
#include "platform/qb/plat_qb_request.h"
#include "platform/qb/plat_qb_store.h"

namespace plat::qb {

struct CallCounts {
  int32_t created = 0;
  int32_t openConnection = 0;
  int32_t closeConnection = 0;
  int32_t beginSession = 0;
  int32_t endSession = 0;
  int32_t processRequest = 0;
};

class SimulatedQuickBooks final : public ProcessorFactory {
 public:
  int32_t CreateProcessor(std::unique_ptr<RequestProcessor>* processor) override;

  // The next count creates fail with the HRESULT and description.
  void FailCreate(int32_t count, int32_t hresult, const std::string& description = std::string());
  // The calls the processors of this factory received.
  CallCounts Counts() const;
  // Called with the name of every request a company of this factory has served, its change
  // journaled, before the answer is returned (a test's hook: a kill there loses the answer of
  // a request the company applied). Set before any processor is used.
  void SetServedHook(std::function<void(const std::string& request)> hook);

 private:
  friend class SimulatedProcessor;
  void Served(const std::string& request);
  mutable std::mutex m_mutex;
  CallCounts m_counts;
  std::function<void(const std::string& request)> m_servedHook;
  int32_t m_createFailures = 0;
  int32_t m_createHresult = kQbOk;
  std::string m_createDescription;
};

// Writes a new company file (replacing any) from a fixture file.
bool CreateCompanyFromFixture(const std::string& fixturePath, const std::string& companyPath,
                              std::string* error);

// A large generated company for benchmarks: customers (every tenth with a job), items of the
// inventory kind, and invoices with lines, with the lists they refer to.
struct GeneratedCompany {
  Edition edition = Edition::kCA;
  int32_t customers = 0;
  int32_t items = 0;
  int32_t invoices = 0;
  int32_t linesPerInvoice = 0;
};
bool GenerateCompanyFile(const GeneratedCompany& plan, const std::string& companyPath,
                         std::string* error);

// One object as the tool and tests list it.
struct ObjectSummary {
  std::string kind;
  std::string key;
  std::string name;  // FullName, Name or Initial; a transaction's RefNumber or TxnNumber
  std::string editSequence;
  bool active = true;
};

// A company opened for control by a test or the tool: loaded and locked for the process while
// the object lives, like a session. Every change is journaled as a request's change is. Any
// thread may use it; each call runs under the company's mutex.
class CompanyControl {
 public:
  // Opens the company file; null with the error when it is missing, damaged or held by another
  // process.
  static std::unique_ptr<CompanyControl> Open(const std::string& path, std::string* error);
  CompanyControl(const CompanyControl&) = delete;
  CompanyControl& operator=(const CompanyControl&) = delete;
  // Closes; the last hold of the process folds the journal into the file.
  ~CompanyControl();

  Edition GetEdition() const;

  // Objects. Add takes an answer aggregate in fixture form (what the company makes may be
  // left out; references by FullName) and answers the new key, or empty with the error.
  std::string Add(const std::string& aggregate, std::string* error);
  // External edits give a new EditSequence and TimeModified; silent ones keep the
  // EditSequence. The path names an element below the aggregate ("BillAddress/City"); an empty
  // value removes it. A value the company file could not be read back with is refused.
  bool EditExternally(const std::string& key, const std::string& path, const std::string& value,
                      std::string* error);
  bool EditSilently(const std::string& key, const std::string& path, const std::string& value,
                    std::string* error);
  // A silent edit that stores the value unchecked, for a test of how the company's partners
  // take an answer in a form the accounting program never gives; the company file holds it
  // then and will not load again.
  bool EditUnchecked(const std::string& key, const std::string& path, const std::string& value,
                     std::string* error);
  bool Deactivate(const std::string& key, std::string* error);
  bool Delete(const std::string& key, std::string* error);
  // The object's aggregate as UTF-8 XML text, with every data-extension value it carries
  // (DataExtRet, placed as a query naming their owners places them); empty when there is none.
  std::string Show(const std::string& key) const;
  // The data-extension value of that name the object carries, as the company stores it (the raw
  // text, whatever owner defined it); false when it carries none.
  bool DataExt(const std::string& key, const std::string& name, std::string* value) const;
  // The key of the object of a kind with that FullName (or Name); empty when none.
  std::string KeyOf(const std::string& kind, const std::string& name) const;
  // The objects of a kind (every kind when empty) in entry order.
  std::vector<ObjectSummary> List(const std::string& kind) const;
  // Whether the company's edition knows a kind of that name ("Customer", "Invoice").
  bool HasKind(const std::string& kind) const;

  // Switches, versions and the clock.
  Switches GetSwitches() const;
  void SetSwitches(const Switches& switches);
  void SetVersions(const std::optional<std::vector<std::string>>& versions);
  void SetClock(int64_t utcSeconds);
  // Opened for several users: a single-user session (mode 0) fails with kQbNeedsSingleUser.
  void SetMultiUser(bool multiUser);

  // Faults.
  void FailRequests(int32_t count, int32_t hresult, const std::string& description);
  void AnswerWithoutResponse(int32_t count);
  void AnswerNextWithStatus(const std::string& request, int32_t statusCode,
                            const std::string& message);
  // The next request of that kind is served; when the company accepts it, the answer carries
  // the code and message at severity Warn beside the object it returns.
  void AnswerNextWithWarning(const std::string& request, int32_t statusCode,
                             const std::string& message);
  // The next request of that kind is served and journaled, and then the call fails (kQbFail)
  // as if the answer were lost on its way.
  void LoseNextAnswer(const std::string& request);
  void FailBeginSession(int32_t count, int32_t hresult, const std::string& description);

  // The traffic record of this load of the company, and the sessions open on it.
  std::vector<TrafficEntry> Traffic() const;
  void ClearTraffic();
  int32_t OpenSessions() const;

  // Folds the journal into the company file now.
  bool Save(std::string* error);

 private:
  struct Company;
  explicit CompanyControl(std::shared_ptr<Company> company);
  bool Edit(const std::string& key, const std::string& path, const std::string& value, bool silent,
            bool checked, std::string* error);
  friend class SimulatedProcessor;
  friend struct CompanyRegistry;

  std::shared_ptr<Company> m_company;
};

// The traffic record a company file's earlier runs left ("<file>.traffic"), as text lines.
bool ReadTrafficFile(const std::string& companyPath, std::vector<std::string>* lines,
                     std::string* error);

}  // namespace plat::qb
