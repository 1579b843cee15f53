/*
 * Answers message boxes from a queue of expectations that Expect fills. The installed handler
 * passes each call to State::Answer, which compares it with the front of the queue, records it
 * with the answer given and returns that answer. The queue and the record are shared with the
 * handler under the mutex in State. Expect has to run before the box it describes is shown.
 */
#include "testing/MessageBoxScript.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <optional>

namespace tovalo::testing {

struct MessageBoxScript::State {
  struct Expected {
    std::string caption;
    // Unset when only the caption is to be checked.
    std::optional<std::string> text;
    int32_t answer;
  };

  std::mutex mutex;
  std::deque<Expected> expected;
  std::vector<plat::MessageBoxCall> calls;

  int32_t Answer(const plat::MessageBoxCall& call) {
    std::lock_guard<std::mutex> guard(mutex);
    plat::MessageBoxCall recorded = call;
    // An unexpected box leaves the queue as it is. With A and B expected, a box X fails the test,
    // and A is still matched when it comes next.
    if (expected.empty() || expected.front().caption != call.caption) {
      recorded.answer = plat::SafeMessageBoxAnswer(call.flags);
      ADD_FAILURE() << "Unexpected message box \"" << call.caption << "\": " << call.text
                    << (expected.empty() ? std::string(" (no box expected)")
                                         : " (expected \"" + expected.front().caption + "\")");
    } else {
      Expected next = expected.front();
      expected.pop_front();
      // A wrong text or an impossible answer fails the test, but the expectation is used up and
      // its answer still returned.
      if (next.text && *next.text != call.text) {
        ADD_FAILURE() << "Message box \"" << call.caption << "\" shows \"" << call.text
                      << "\", expected \"" << *next.text << "\"";
      }
      uint32_t layout = plat::MessageBoxLayout(call.flags);
      if (!plat::IsMessageBoxButton(layout, next.answer)) {
        ADD_FAILURE() << "Scripted answer " << next.answer << " is not a button of message box \""
                      << call.caption << "\" (layout " << layout << ")";
      }
      recorded.answer = next.answer;
    }
    calls.push_back(recorded);
    return recorded.answer;
  }
};

MessageBoxScript::MessageBoxScript() : m_state(std::make_shared<State>()) {
  // Captured by value in place of this, so the handler never touches the object itself.
  std::shared_ptr<State> state = m_state;
  m_previous = plat::SetMessageBoxHandler(
      [state](const plat::MessageBoxCall& call) { return state->Answer(call); });
}

MessageBoxScript::~MessageBoxScript() {
  // The previous handler goes back first, so a box shown from here on reaches that one and not the
  // script.
  plat::SetMessageBoxHandler(std::move(m_previous));
  std::lock_guard<std::mutex> guard(m_state->mutex);
  for (const State::Expected& expected : m_state->expected) {
    ADD_FAILURE() << "Expected message box \"" << expected.caption << "\" was not shown";
  }
}

MessageBoxScript& MessageBoxScript::Expect(const std::string& caption, int32_t answer) {
  std::lock_guard<std::mutex> guard(m_state->mutex);
  m_state->expected.push_back({caption, std::nullopt, answer});
  return *this;
}

MessageBoxScript& MessageBoxScript::Expect(const std::string& caption, const std::string& text,
                                           int32_t answer) {
  std::lock_guard<std::mutex> guard(m_state->mutex);
  m_state->expected.push_back({caption, text, answer});
  return *this;
}

std::vector<plat::MessageBoxCall> MessageBoxScript::Calls() const {
  std::lock_guard<std::mutex> guard(m_state->mutex);
  return m_state->calls;
}

size_t MessageBoxScript::Pending() const {
  std::lock_guard<std::mutex> guard(m_state->mutex);
  return m_state->expected.size();
}

}  // namespace tovalo::testing
