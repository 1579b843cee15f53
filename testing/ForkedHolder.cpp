/*
 * Forks a child that sends a one-byte answer through one pipe and waits for a one-byte order on
 * the other. The constructor blocks until the answer comes. Release and Kill both end in Wait,
 * which reaps the child and resets m_pid, so later calls do nothing.
 */
#include "testing/ForkedHolder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tovalo::testing {

ForkedHolder::ForkedHolder(const std::function<bool()>& take,
                           const std::function<void()>& release) {
  int ready[2];
  int command[2];
  if (pipe(ready) != 0 || pipe(command) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  m_pid = fork();
  if (m_pid == 0) {
    close(ready[0]);
    close(command[1]);
    const char taken = take() ? '1' : '0';
    if (write(ready[1], &taken, 1) != 1) _exit(2);
    char order = 0;
    if (read(command[0], &order, 1) == 1 && order == 'r') release();
    _exit(0);
  }
  // With the parent's copy of the write end closed, the read below sees end of file if the child
  // dies before answering.
  close(ready[1]);
  close(command[0]);
  m_command = command[1];
  char taken = 0;
  m_took = m_pid > 0 && read(ready[0], &taken, 1) == 1 && taken == '1';
  close(ready[0]);
}

ForkedHolder::~ForkedHolder() {
  Kill();
}

void ForkedHolder::Release() {
  if (m_pid <= 0) return;
  const char order = 'r';
  EXPECT_EQ(write(m_command, &order, 1), 1);
  Wait();
}

void ForkedHolder::Kill() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGKILL);
  Wait();
}

void ForkedHolder::Wait() {
  int status = 0;
  EXPECT_EQ(waitpid(m_pid, &status, 0), m_pid);
  close(m_command);
  m_pid = -1;
}

}  // namespace tovalo::testing
