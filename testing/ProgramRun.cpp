// Programs run by tests with their output collected.
#include "testing/ProgramRun.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tovalo::testing {

std::vector<char*> EnvironmentWith(std::vector<std::string>& settings) {
  std::vector<char*> envp;
  for (char** variable = environ; *variable; ++variable) {
    const std::string text(*variable);
    bool replaced = false;
    for (const std::string& setting : settings) {
      const size_t equals = setting.find('=');
      replaced = replaced || text.compare(0, equals + 1, setting, 0, equals + 1) == 0;
    }
    if (!replaced) envp.push_back(*variable);
  }
  for (std::string& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);
  return envp;
}

Outcome RunProgram(const std::vector<std::string>& args,
                   const std::vector<std::string>& environment) {
  // Everything the child needs is made before the fork: the test process may have threads.
  std::vector<std::string> settings = environment;
  std::vector<char*> envp = EnvironmentWith(settings);
  std::vector<std::string> arguments = args;
  std::vector<char*> argv;
  for (std::string& arg : arguments) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  EXPECT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeFds[1], 1);
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(pipeFds[1]);
  Outcome outcome;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
    outcome.output.append(buffer, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

}  // namespace tovalo::testing
