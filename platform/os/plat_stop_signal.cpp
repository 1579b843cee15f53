#include "platform/os/plat_stop_signal.h"

#include <pthread.h>
#include <signal.h>
#include <sys/types.h>

#include <cerrno>

#include "platform/os/plat_error.h"

namespace plat {

namespace {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

int32_t TakeStopSignals() {
  const sigset_t set = StopSignals();
  const int error = ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  return error == 0 ? 0 : ErrorFromErrno(error);
}

int32_t WaitForStopSignal() {
  const sigset_t set = StopSignals();
  int signal = 0;
  while (::sigwait(&set, &signal) != 0) {
  }
  return signal;
}

int32_t RequestProcessStop(uint32_t processId) {
  return ::kill(static_cast<pid_t>(processId), SIGTERM) == 0 ? 0 : ErrorFromErrno(errno);
}

}  // namespace plat
