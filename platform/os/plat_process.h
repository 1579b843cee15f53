// Starting programs, and the identity of this process.
//
// A program is started from its path (never searched for) with a list of arguments that reach
// it exactly as given: no shell runs and nothing in an argument is interpreted, so blanks,
// quotes, "$(...)", ";" or "*" arrive as the same characters. The new process inherits the
// environment and the standard input, output and error, and no other open file of this process
// (so it never holds this process's files or file locks); signals start at their defaults.
//
// The answer is a handle signalled when the process has ended (GetExitCode reads its exit
// status; 128 + the signal number for a process ended by a signal). Closing the handle does not
// touch the process. An ended process is always reaped, whether or not anyone waits for it.
//
// Thread safety: all functions may be called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/plat_handle.h"

namespace plat {

// kInvalidHandle with the error (kErrorFileNotFound, kErrorAccessDenied, ...) when the program
// cannot be started.
Handle StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                    uint32_t* processId = nullptr, int32_t* error = nullptr);

// One variable of a started process's environment: it replaces a variable of that name.
struct EnvironmentSetting {
  std::string name;
  std::string value;
};

// The same with the environment changed by the settings.
Handle StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<EnvironmentSetting>& environment, uint32_t* processId,
                    int32_t* error);
// The same in a working folder of its own (empty: this process's); a folder it cannot enter
// fails the start.
Handle StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<EnvironmentSetting>& environment,
                    const std::string& workingFolder, uint32_t* processId, int32_t* error);

uint32_t CurrentProcessId();

// Whether a process with this id runs now (one of another user counts; an ended one not).
bool ProcessExists(uint32_t processId);

// Gives the pages of memory this process has freed back to the system. The heap keeps freed
// pages for its next allocations and gives back only what lies at its end; after a large piece
// of work frees much, the rest stays counted to the process until touched again.
void ReturnFreedMemory();

}  // namespace plat
