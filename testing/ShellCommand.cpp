/*
 * Starts the command through /bin/sh, waits for it within the limit and turns a failed start or
 * wait into a test failure.
 */
#include "testing/ShellCommand.h"

#include <gtest/gtest.h>

#include "platform/os/plat_handle.h"
#include "platform/os/plat_process.h"

namespace tovalo::testing {

uint32_t RunShellCommand(const std::string& command, int32_t timeoutMillis) {
  const plat::Handle process = plat::StartProcess("/bin/sh", {"-c", command});
  if (process == plat::kInvalidHandle) {
    ADD_FAILURE() << "cannot start: " << command;
    return 255;
  }
  // Stays 255 when the wait does not succeed, so a time-out cannot pass for exit code 0.
  uint32_t exitCode = 255;
  if (plat::WaitForObject(process, static_cast<uint32_t>(timeoutMillis)) != plat::kWaitObject0) {
    ADD_FAILURE() << "did not end in time: " << command;
  } else {
    EXPECT_TRUE(plat::GetExitCode(process, &exitCode));
  }
  plat::CloseHandle(process);
  return exitCode;
}

}  // namespace tovalo::testing
