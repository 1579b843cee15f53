// Programs run by tests with their output collected.
#include "testing/ProgramRun.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>

namespace tovalo::testing {

namespace {

// Runs the program with its standard output on one pipe and its standard error on the same
// one or, apart, on a second; reads both to their end and waits for the program. A program
// still running after timeoutMillis (when not negative) is killed.
Outcome Run(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            bool apart, int64_t timeoutMillis) {
  // Everything the child needs is made before the fork: the test process may have threads.
  std::vector<std::string> settings = environment;
  // The returned pointers lead into settings, so this copy has to stay alive and unchanged until
  // execve has run in the child.
  std::vector<char*> envp = EnvironmentWith(settings);
  std::vector<std::string> arguments = args;
  std::vector<char*> argv;
  for (std::string& arg : arguments) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int outPipe[2];
  int errorPipe[2] = {-1, -1};
  EXPECT_EQ(pipe(outPipe), 0);
  if (apart) {
    EXPECT_EQ(pipe(errorPipe), 0);
  }
  // In a process with threads, another thread may hold a lock, such as the allocator's, at the
  // moment of the fork. The child therefore makes only plain system calls before execve.
  const pid_t child = fork();
  if (child == 0) {
    dup2(outPipe[1], 1);
    dup2(apart ? errorPipe[1] : outPipe[1], 2);
    close(outPipe[0]);
    if (apart) close(errorPipe[0]);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve failed. _exit skips the exit handlers and buffered output copied
    // from the test process, and 127 is what a shell reports for a command not found.
    _exit(127);
  }
  // While the parent holds a write end open, its reads never meet the end of the pipe and the loop
  // below would not finish.
  close(outPipe[1]);
  if (apart) close(errorPipe[1]);
  Outcome outcome;
  // Without apart the second entry has descriptor -1, which poll ignores and the closing loop
  // below skips.
  pollfd reads[2] = {{outPipe[0], POLLIN, 0}, {errorPipe[0], POLLIN, 0}};
  std::string* into[2] = {&outcome.output, &outcome.error};
  int open = apart ? 2 : 1;
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
  bool killed = false;
  while (open > 0) {
    int wait = -1;
    if (timeoutMillis >= 0 && !killed) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // A negative wait would make poll block without limit, so a deadline already passed becomes
      // 0. With a limit of 60000 ms and 59990 ms gone, the wait is 10 ms.
      wait = static_cast<int>(std::max<int64_t>(0, left.count()));
    }
    const int ready = poll(reads, apart ? 2 : 1, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      ADD_FAILURE() << args[0] << " did not end within " << timeoutMillis << " ms";
      kill(child, SIGKILL);
      killed = true;
      // With killed set the wait is unlimited again, and the loop goes on to collect what the
      // program wrote before it was killed.
      continue;
    }
    for (int i = 0; i < (apart ? 2 : 1); ++i) {
      if (reads[i].fd < 0 || reads[i].revents == 0) continue;
      const ssize_t n = read(reads[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(reads[i].fd);
        // A descriptor of -1 takes this pipe out of later polls while the other is still read.
        reads[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& left : reads) {
    if (left.fd >= 0) close(left.fd);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A program ended by a signal, such as the SIGKILL above, has no exit status and gives -1.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

}  // namespace

std::vector<char*> EnvironmentWith(std::vector<std::string>& settings) {
  std::vector<char*> envp;
  for (char** variable = environ; *variable; ++variable) {
    const std::string text(*variable);
    bool replaced = false;
    for (const std::string& setting : settings) {
      const size_t equals = setting.find('=');
      // The comparison includes the '=', so the setting "PATH=/bin" replaces "PATH=..." but leaves
      // "PATHS=..." alone.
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
  return Run(args, environment, false, -1);
}

Outcome RunProgramApart(const std::vector<std::string>& args,
                        const std::vector<std::string>& environment, int64_t timeoutMillis) {
  return Run(args, environment, true, timeoutMillis);
}

}  // namespace tovalo::testing
