// A forked child process that takes something another process must wait for (a lock, say) and
// holds it: the child runs `take` and reports its answer, then waits until it is told to run
// `release` and end, or until it is killed, which frees what the system frees for a process
// that dies.
//
// The child is a copy of the test process: it shares nothing with it after the fork except the
// two pipes by which it is told what to do. One thread per object.
#pragma once

#include <sys/types.h>

#include <functional>

namespace tovalo::testing {

class ForkedHolder {
 public:
  ForkedHolder(const std::function<bool()>& take, const std::function<void()>& release);
  ForkedHolder(const ForkedHolder&) = delete;
  ForkedHolder& operator=(const ForkedHolder&) = delete;
  // Kills a child still running.
  ~ForkedHolder();

  // Whether the child's `take` answered true.
  bool Took() const { return m_took; }
  // Lets the child run `release` and end; waits for it.
  void Release();
  // Ends the child without releasing anything; waits for it.
  void Kill();

 private:
  void Wait();

  pid_t m_pid = -1;
  int m_command = -1;
  bool m_took = false;
};

}  // namespace tovalo::testing
