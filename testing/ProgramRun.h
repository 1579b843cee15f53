// Runs a program for a test, without a shell, with standard output and error collected and
// waited for.
#pragma once

#include <string>
#include <vector>

namespace tovalo::testing {

struct Outcome {
  int status = -1;  // the exit status; -1 when the program did not end by itself
  std::string output;
};

// This process's environment with the settings ("NAME=value") in place of variables of the
// same names; the settings must outlive the answer.
std::vector<char*> EnvironmentWith(std::vector<std::string>& settings);

// Runs a program (args[0], a path) with its arguments and extra environment, collecting
// standard output and error.
Outcome RunProgram(const std::vector<std::string>& args,
                   const std::vector<std::string>& environment = {});

}  // namespace tovalo::testing
