// The scripted request processor for unit tests: every call is answered from a script and
// recorded with its arguments.
//
// Each call (create and the six methods) answers from its own queue of results first, then
// from its standing result. The standing results are success, a ticket for BeginSession and the
// version list {"2.0"}; ProcessRequest has no standing answer, so a call with its queue empty
// fails with kQbFail and says so. A failing result leaves its description for the calling
// thread (TakeErrorDescription).
//
// Thread safety: the script and the record are shared by every processor the factory creates
// and guarded by one mutex, so processors may run on several threads.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/qb/plat_qb.h"

namespace plat::qb {

enum class ScriptedCall {
  kCreate,
  kOpenConnection,
  kBeginSession,
  kVersions,
  kProcessRequest,
  kEndSession,
  kCloseConnection,
};

// The name a call is recorded under ("CreateProcessor", "OpenConnection", "BeginSession",
// "QBXMLVersionsForSession", "ProcessRequest", "EndSession", "CloseConnection").
const char* ScriptedCallName(ScriptedCall call);

struct ScriptedResult {
  int32_t hresult = kQbOk;
  // The description a failure leaves for the thread.
  std::string description;
  // ProcessRequest: the response; none is a success without a response.
  std::optional<std::string> response;
  // QBXMLVersionsForSession: the list; none is no list at all.
  std::optional<std::vector<std::string>> versions;

  static ScriptedResult Response(std::string text);
  static ScriptedResult Failure(int32_t hresult, std::string description = std::string());
  static ScriptedResult Versions(std::optional<std::vector<std::string>> versions);
};

class ScriptedQuickBooks final : public ProcessorFactory {
 public:
  struct Call {
    std::string method;
    std::vector<std::string> arguments;
  };

  ScriptedQuickBooks();

  // Queues a result for the next call of that kind that has none queued before it.
  void Queue(ScriptedCall call, ScriptedResult result);
  // The shorthand for the common case: the next ProcessRequest answers this response text.
  void QueueResponse(std::string response);
  // The result of every call of that kind once its queue is empty.
  void SetStanding(ScriptedCall call, ScriptedResult result);

  // Every call so far in order, with its arguments: OpenConnection (appId, appName),
  // BeginSession (file, mode), QBXMLVersionsForSession, EndSession (ticket), ProcessRequest
  // (ticket, request); CreateProcessor and CloseConnection have none.
  std::vector<Call> Calls() const;
  int32_t Count(ScriptedCall call) const;
  // The request texts of the ProcessRequest calls, in order.
  std::vector<std::string> Requests() const;
  // Results still queued for that kind of call.
  size_t Pending(ScriptedCall call) const;

  int32_t CreateProcessor(std::unique_ptr<RequestProcessor>* processor) override;

 private:
  friend class ScriptedProcessor;
  // Records a call and takes its result.
  ScriptedResult Answer(ScriptedCall call, std::vector<std::string> arguments);

  mutable std::mutex m_mutex;
  std::map<ScriptedCall, std::deque<ScriptedResult>> m_queues;
  std::map<ScriptedCall, ScriptedResult> m_standing;
  std::vector<Call> m_calls;
  std::map<ScriptedCall, int32_t> m_counts;
  int32_t m_tickets = 0;
};

}  // namespace plat::qb
