// A script of the message boxes a test expects, installed as the message-box handler for the
// lifetime of the object.
//
// Boxes are expected in order, by caption (and text, when given), and answered as scripted;
// every box shown is recorded with its caption and text verbatim and its answer. A box that is
// not the next expected one fails the test, naming its caption, and is refused with the answer
// that changes nothing (plat::SafeMessageBoxAnswer), so the code under test goes on; an expected
// box that never came fails the test when the script ends. A scripted answer that is not a button
// of the box fails the test too.
//
// Thread safety: boxes may be shown from any thread; the script's state lives as long as the
// installed handler, even when a box outlives the object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/plat_msgbox.h"

namespace tovalo::testing {

class MessageBoxScript {
 public:
  MessageBoxScript();
  MessageBoxScript(const MessageBoxScript&) = delete;
  MessageBoxScript& operator=(const MessageBoxScript&) = delete;
  // Puts the previous handler back and fails the test for expected boxes never shown.
  ~MessageBoxScript();

  // The next box has this caption; it is answered with the answer (plat::IDOK, ...).
  MessageBoxScript& Expect(const std::string& caption, int32_t answer);
  // The next box has this caption and text.
  MessageBoxScript& Expect(const std::string& caption, const std::string& text, int32_t answer);

  // Every box shown so far, in order, with its answer.
  std::vector<plat::MessageBoxCall> Calls() const;
  // The number of expected boxes not yet shown.
  size_t Pending() const;

 private:
  struct State;

  std::shared_ptr<State> m_state;
  plat::MessageBoxHandler m_previous;
};

}  // namespace tovalo::testing
