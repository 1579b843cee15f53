/*
 * Plays a request processor from a script, so that code using the interface can be led through
 * chosen successes and failures. The processors made by the factory hold no results of their own:
 * a call goes to Answer, which records it and takes the next queued result, or the standing one
 * when the queue is empty. The processor then turns that result into output parameters, an HRESULT
 * and the thread's error description. Queues, standing results, record, counts and ticket numbers
 * live in the factory under one mutex, so the factory must outlive its processors.
 */
#include "platform/qb/plat_qb_scripted.h"

#include <utility>

namespace plat::qb {

const char* ScriptedCallName(ScriptedCall call) {
  switch (call) {
    case ScriptedCall::kCreate:
      return "CreateProcessor";
    case ScriptedCall::kOpenConnection:
      return "OpenConnection";
    case ScriptedCall::kBeginSession:
      return "BeginSession";
    case ScriptedCall::kVersions:
      return "QBXMLVersionsForSession";
    case ScriptedCall::kProcessRequest:
      return "ProcessRequest";
    case ScriptedCall::kEndSession:
      return "EndSession";
    case ScriptedCall::kCloseConnection:
      return "CloseConnection";
  }
  // Reached only by a value outside the enumeration, since the switch returns for each of its
  // names.
  return "";
}

ScriptedResult ScriptedResult::Response(std::string text) {
  ScriptedResult result;
  result.response = std::move(text);
  return result;
}

ScriptedResult ScriptedResult::Failure(int32_t hresult, std::string description) {
  ScriptedResult result;
  result.hresult = hresult;
  result.description = std::move(description);
  return result;
}

ScriptedResult ScriptedResult::Versions(std::optional<std::vector<std::string>> versions) {
  ScriptedResult result;
  result.versions = std::move(versions);
  return result;
}

// A processor whose every call is answered by its factory's script.
class ScriptedProcessor final : public RequestProcessor {
 public:
  explicit ScriptedProcessor(ScriptedQuickBooks& script) : m_script(script) {}

  int32_t OpenConnection(const std::string& appId, const std::string& appName) override {
    return Finish(m_script.Answer(ScriptedCall::kOpenConnection, {appId, appName}));
  }

  int32_t BeginSession(const std::string& companyFile, int32_t mode, std::string* ticket) override {
    ScriptedResult result =
        m_script.Answer(ScriptedCall::kBeginSession, {companyFile, std::to_string(mode)});
    ticket->clear();
    if (result.hresult == kQbOk) {
      // Answer has let go of the mutex by now, so taking it again cannot deadlock. A failed call
      // leaves the ticket empty and uses no number: success, failure, success gives
      // {scripted-ticket-1}, nothing, {scripted-ticket-2}.
      std::lock_guard<std::mutex> lock(m_script.m_mutex);
      *ticket = "{scripted-ticket-" + std::to_string(++m_script.m_tickets) + "}";
    }
    return Finish(result);
  }

  int32_t QBXMLVersionsForSession(const std::string& ticket,
                                  std::optional<std::vector<std::string>>* versions) override {
    // A failure hides its version list even when the script set one, so the caller sees nullopt
    // with the failing HRESULT.
    ScriptedResult result = m_script.Answer(ScriptedCall::kVersions, {ticket});
    *versions = result.hresult == kQbOk ? result.versions : std::nullopt;
    return Finish(result);
  }

  int32_t ProcessRequest(const std::string& ticket, const std::string& request,
                         std::optional<std::string>* response) override {
    ScriptedResult result = m_script.Answer(ScriptedCall::kProcessRequest, {ticket, request});
    *response = result.hresult == kQbOk ? result.response : std::nullopt;
    return Finish(result);
  }

  int32_t EndSession(const std::string& ticket) override {
    return Finish(m_script.Answer(ScriptedCall::kEndSession, {ticket}));
  }

  int32_t CloseConnection() override {
    return Finish(m_script.Answer(ScriptedCall::kCloseConnection, {}));
  }

 private:
  // Clears first, so that a success does not leave the description of an earlier failure on this
  // thread.
  static int32_t Finish(const ScriptedResult& result) {
    ClearErrorDescription();
    if (result.hresult != kQbOk) SetErrorDescription(result.description);
    return result.hresult;
  }

  ScriptedQuickBooks& m_script;
};

ScriptedQuickBooks::ScriptedQuickBooks() {
  m_standing[ScriptedCall::kVersions] = ScriptedResult::Versions(std::vector<std::string>{"2.0"});
  m_standing[ScriptedCall::kProcessRequest] =
      ScriptedResult::Failure(kQbFail, "The script holds no answer for this request.");
}

void ScriptedQuickBooks::Queue(ScriptedCall call, ScriptedResult result) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_queues[call].push_back(std::move(result));
}

void ScriptedQuickBooks::QueueResponse(std::string response) {
  Queue(ScriptedCall::kProcessRequest, ScriptedResult::Response(std::move(response)));
}

void ScriptedQuickBooks::SetStanding(ScriptedCall call, ScriptedResult result) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_standing[call] = std::move(result);
}

std::vector<ScriptedQuickBooks::Call> ScriptedQuickBooks::Calls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls;
}

int32_t ScriptedQuickBooks::Count(ScriptedCall call) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_counts.find(call);
  return found == m_counts.end() ? 0 : found->second;
}

std::vector<std::string> ScriptedQuickBooks::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::string> requests;
  for (const Call& call : m_calls) {
    // ProcessRequest records the ticket first and the request second, so for these calls index 1
    // exists and is the request text.
    if (call.method == ScriptedCallName(ScriptedCall::kProcessRequest)) {
      requests.push_back(call.arguments[1]);
    }
  }
  return requests;
}

size_t ScriptedQuickBooks::Pending(ScriptedCall call) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_queues.find(call);
  return found == m_queues.end() ? 0 : found->second.size();
}

ScriptedResult ScriptedQuickBooks::Answer(ScriptedCall call, std::vector<std::string> arguments) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Recorded before the result is chosen, so calls that the script makes fail are listed and
  // counted too.
  m_calls.push_back({ScriptedCallName(call), std::move(arguments)});
  ++m_counts[call];
  std::deque<ScriptedResult>& queue = m_queues[call];
  // A call without a standing entry gets a default one here, which is kQbOk with no response and
  // no versions.
  if (queue.empty()) return m_standing[call];
  // A queued result is used once, while a standing one is copied and stays: with A and B queued
  // over a standing S, four calls give A, B, S, S.
  ScriptedResult result = std::move(queue.front());
  queue.pop_front();
  return result;
}

int32_t ScriptedQuickBooks::CreateProcessor(std::unique_ptr<RequestProcessor>* processor) {
  ScriptedResult result = Answer(ScriptedCall::kCreate, {});
  processor->reset();
  ClearErrorDescription();
  if (result.hresult != kQbOk) {
    SetErrorDescription(result.description);
    return result.hresult;
  }
  *processor = std::make_unique<ScriptedProcessor>(*this);
  return kQbOk;
}

}  // namespace plat::qb
