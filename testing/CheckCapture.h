// Captures the library's failed checks (NX_VERIFY) for the lifetime of the object, so a test can
// show that a bad position fails the check and still takes the safe path.
#pragma once

#include <string>
#include <vector>

namespace tovalo::testing {

class CheckCapture {
 public:
  CheckCapture();
  CheckCapture(const CheckCapture&) = delete;
  CheckCapture& operator=(const CheckCapture&) = delete;
  ~CheckCapture();

  int Count() const;
  // The expressions of the failed checks, in order.
  std::vector<std::string> Expressions() const;
};

}  // namespace tovalo::testing
