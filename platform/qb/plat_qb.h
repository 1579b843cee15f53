// The accounting program's request processor: the one door through which the desktop program
// reaches a company. There is no such program on Linux; this layer stands in for it with two
// processors behind one process-wide factory: the simulated company (plat_qb_sim.h), which the
// programs install at start-up, and the scripted processor (plat_qb_scripted.h) for unit tests.
//
// Calls and results keep the processor's own form: every call answers an HRESULT
// (plat_qb_codes.h); a failing call also leaves a description for the calling thread, which
// TakeErrorDescription hands over once (as the component model's error information does).
// Text crosses the interface as UTF-8: requests carry no encoding declaration, so UTF-8 is
// what any XML reader assumes, and answers are UTF-8.
//
// Calling order: create, OpenConnection, BeginSession (a ticket), any number of
// QBXMLVersionsForSession and ProcessRequest calls with the ticket, then EndSession and
// CloseConnection in either order. A ticket is invalid after its EndSession.
//
// Thread safety: a processor belongs to the thread that created it; the factory and the error
// descriptions may be used from any thread (descriptions are per thread).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/qb/plat_qb_codes.h"

namespace plat::qb {

class RequestProcessor {
 public:
  virtual ~RequestProcessor() = default;

  virtual int32_t OpenConnection(const std::string& appId, const std::string& appName) = 0;
  // Opens a session on a company file (a system path) in a file mode (kQbMode...).
  virtual int32_t BeginSession(const std::string& companyFile, int32_t mode,
                               std::string* ticket) = 0;
  // The qbXML versions the session's company supports, first one first. No list at all
  // (std::nullopt) and an empty list are distinct answers.
  virtual int32_t QBXMLVersionsForSession(const std::string& ticket,
                                          std::optional<std::vector<std::string>>* versions) = 0;
  // Processes one request text. A success may come without a response (std::nullopt).
  virtual int32_t ProcessRequest(const std::string& ticket, const std::string& request,
                                 std::optional<std::string>* response) = 0;
  virtual int32_t EndSession(const std::string& ticket) = 0;
  virtual int32_t CloseConnection() = 0;
};

// What creates processors: one is installed for the whole process.
class ProcessorFactory {
 public:
  virtual ~ProcessorFactory() = default;
  virtual int32_t CreateProcessor(std::unique_ptr<RequestProcessor>* processor) = 0;
  // Whether its processors reach a company only while the accounting program's window is open
  // (the simulated company and the scripted processor need none).
  virtual bool NeedsProgramWindow() const { return false; }
};

// Installs the factory (null: none); answers the previous one. The installer keeps it alive
// while it is installed.
ProcessorFactory* InstallProcessorFactory(ProcessorFactory* factory);

// Installs a factory for the lifetime of a scope.
class ScopedProcessorFactory {
 public:
  explicit ScopedProcessorFactory(ProcessorFactory& factory)
      : m_previous(InstallProcessorFactory(&factory)) {}
  ScopedProcessorFactory(const ScopedProcessorFactory&) = delete;
  ScopedProcessorFactory& operator=(const ScopedProcessorFactory&) = delete;
  ~ScopedProcessorFactory() { InstallProcessorFactory(m_previous); }

 private:
  ProcessorFactory* m_previous;
};

// Whether the installed factory needs the accounting program's window (false with none).
bool InstalledProcessorNeedsProgramWindow();

// Creates a processor through the installed factory: kQbClassNotRegistered when none is
// installed.
int32_t CreateProcessor(std::unique_ptr<RequestProcessor>* processor);

// The calling thread's description of the last failed call: a processor sets it with its
// failure and clears it at the start of every call; Take hands it over once and clears it.
void SetErrorDescription(const std::string& description);
void ClearErrorDescription();
bool TakeErrorDescription(std::string* description);

// The component model's initialisation of a thread and its release: nothing to do here.
inline void InitializeCom() {}
inline void UninitializeCom() {}

}  // namespace plat::qb
