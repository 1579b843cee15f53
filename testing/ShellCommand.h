// Runs a command line through /bin/sh for tests that drive the system's programs (redirect its
// output to a file to read it), and waits for it.
#pragma once

#include <cstdint>
#include <string>

namespace tovalo::testing {

// Answers the command's exit code; 255, with a test failure, when it cannot be started or has
// not ended within the time-out.
uint32_t RunShellCommand(const std::string& command, int32_t timeoutMillis = 120000);

}  // namespace tovalo::testing
