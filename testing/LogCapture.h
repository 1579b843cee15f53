// Records the lines written to the process's log for the lifetime of the object (it installs
// its own writer, and none again at the end).
#pragma once

#include <string>
#include <vector>

namespace tovalo::testing {

class LogCapture {
 public:
  LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture();

  std::vector<std::string> Lines() const;
  // Forgets the lines recorded so far.
  void Clear();
};

}  // namespace tovalo::testing
