/*
 * Blocks SIGINT and SIGTERM in the calling thread and collects them by waiting. StopSignals gives
 * the mask and both waits the same set, since a signal left unblocked would act at once instead of
 * staying pending.
 */
#include "platform/os/plat_stop_signal.h"

#include <pthread.h>
#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <ctime>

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
  // Returns the error number itself and does not set errno.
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

int32_t WaitForStopSignalFor(int64_t millis) {
  const sigset_t set = StopSignals();
  timespec timeout{};
  timeout.tv_sec = static_cast<time_t>(millis / 1000);
  // 1500 ms becomes 1 s and 500000000 ns.
  timeout.tv_nsec = static_cast<long>(millis % 1000) * 1000000L;
  for (;;) {
    const int signal = ::sigtimedwait(&set, nullptr, &timeout);
    if (signal > 0) return signal;
    // The time-out itself arrives here as EAGAIN.
    if (errno != EINTR) return 0;
  }
}

int32_t RequestProcessStop(uint32_t processId) {
  return ::kill(static_cast<pid_t>(processId), SIGTERM) == 0 ? 0 : ErrorFromErrno(errno);
}

}  // namespace plat
