// Runs a program for a test, without a shell, with standard output and error collected and
// waited for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovalo::testing {

struct Outcome {
  int status = -1;  // the exit status; -1 when the program did not end by itself
  std::string output;
  std::string error;  // standard error, when it was kept apart (else within output)
};

// This process's environment with the settings ("NAME=value") in place of variables of the
// same names; the settings must outlive the answer.
std::vector<char*> EnvironmentWith(std::vector<std::string>& settings);

// Runs a program (args[0], a path) with its arguments and extra environment, collecting
// standard output and error together in output, as a terminal shows them.
Outcome RunProgram(const std::vector<std::string>& args,
                   const std::vector<std::string>& environment = {});
// The same with standard output in output and standard error in error. A program still running
// after the time-out is killed (status -1), with a test failure.
Outcome RunProgramApart(const std::vector<std::string>& args,
                        const std::vector<std::string>& environment = {},
                        int64_t timeoutMillis = 60000);

}  // namespace tovalo::testing
