// The requests to end a program that come from outside it: an interrupt from the terminal
// (SIGINT) or a termination request (SIGTERM). A program that ends cleanly on them takes them
// over at start-up, before it starts any thread, and later waits for one on a thread of its
// choosing; every thread it starts afterwards leaves them to that wait.
//
// Thread safety: TakeStopSignals is called once, by the main thread, before any other thread
// exists; the other functions may be called from any thread.
#pragma once

#include <cstdint>

namespace plat {

// Keeps SIGINT and SIGTERM from ending the process at once: they wait for WaitForStopSignal.
// Answers 0 or the error number (plat_error.h).
int32_t TakeStopSignals();
// Waits until a stop signal arrives; answers its number.
int32_t WaitForStopSignal();
// The same for at most that long (a thread that also watches for its own end); 0 when none came.
int32_t WaitForStopSignalFor(int64_t millis);
// Asks another process to end (SIGTERM). Answers 0 or the error number (plat_error.h).
int32_t RequestProcessStop(uint32_t processId);

}  // namespace plat
