/*
 * Starts programs with posix_spawn and turns the end of the child into a signalled handle. The
 * shorter StartProcess forms fill in an empty setting list or folder and end in the longest one,
 * which builds argv and envp, spawns, opens a handle on a new end object and gives a second share
 * of that object to a waiting thread. That thread reaps the child and signals the object with the
 * exit code; the object is all the two sides share. The other functions deal with process ids and
 * the heap.
 */
#include "platform/os/plat_process.h"

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <limits>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/os/plat_error.h"
#include "platform/os/plat_wait_object.h"

extern char** environ;

namespace plat {

using internal::WaitObject;

namespace {

// A child killed by SIGKILL (9) gives 128 + 9 = 137; one that exits by itself with 137 looks the
// same.
uint32_t ExitCodeOf(int status) {
  if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<uint32_t>(WTERMSIG(status));
  return 0;
}

// Waits for the child and signals its end. The waiting thread is detached: it owns nothing
// but its share of the end object, and a child may outlive this process.
void Reap(pid_t pid, const std::shared_ptr<WaitObject>& ended) {
  // Captures copies: the detached thread outlives the reference passed to Reap.
  auto reap = [pid, ended] {
    int status = 0;
    pid_t result;
    // A signal handled during the wait ends waitpid with EINTR, which says nothing about the
    // child, so the wait starts again.
    do {
      result = waitpid(pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    // A failed wait signals too, with 0xFFFFFFFF, so that nobody waits for ever on the handle.
    internal::SignalEnd(*ended, result == pid ? ExitCodeOf(status) : 0xFFFFFFFFu);
  };
  // In the fallback StartProcess blocks until the child ends, and the handle it returns is already
  // signalled.
  try {
    std::thread(reap).detach();
  } catch (const std::system_error&) {
    // No thread to wait with: wait here instead rather than leave the child unreaped.
    reap();
  }
}

// Owns the two spawn objects so that they are destroyed on every way out of StartProcess. Copies
// are barred because both would destroy the same objects.
class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawn_file_actions_init(&m_actions);
    posix_spawnattr_init(&m_attributes);
    // Only the standard streams are passed on.
    posix_spawn_file_actions_addclosefrom_np(&m_actions, 3);
    // Blocked and ignored signals survive an exec. The empty mask unblocks them and the full
    // default set undoes ignoring, so a SIGPIPE ignored here is not ignored in the child.
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&m_attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&m_attributes, &signals);
    // Without these flags posix_spawn ignores the mask and the default set.
    posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
  ~SpawnSettings() {
    posix_spawnattr_destroy(&m_attributes);
    posix_spawn_file_actions_destroy(&m_actions);
  }

  // The new process starts in the folder (a folder it cannot enter fails the start).
  void ChangeFolder(const std::string& folder) {
    // Runs in the child before the exec: this process keeps its own folder, and a relative program
    // path is resolved from the new one.
    posix_spawn_file_actions_addchdir_np(&m_actions, folder.c_str());
  }
  const posix_spawn_file_actions_t* Actions() const { return &m_actions; }
  const posix_spawnattr_t* Attributes() const { return &m_attributes; }

 private:
  posix_spawn_file_actions_t m_actions;
  posix_spawnattr_t m_attributes;
};

}  // namespace

Handle StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                    uint32_t* processId, int32_t* error) {
  return StartProcess(program, arguments, {}, processId, error);
}

Handle StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<EnvironmentSetting>& environment, uint32_t* processId,
                    int32_t* error) {
  return StartProcess(program, arguments, environment, std::string(), processId, error);
}

Handle StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<EnvironmentSetting>& environment,
                    const std::string& workingFolder, uint32_t* processId, int32_t* error) {
  if (program.empty()) {
    if (error) *error = kErrorInvalidParameter;
    return kInvalidHandle;
  }
  // The pointers borrow the caller's strings, which must live until posix_spawn returns. Two
  // arguments give four entries: the path, both arguments and the closing null.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // The inherited environment, less the variables the settings replace, then the settings.
  std::vector<std::string> settingTexts;
  // Finished before any pointer into it is taken: a growing vector moves its strings, and short
  // ones keep their text inside.
  for (const EnvironmentSetting& setting : environment) {
    settingTexts.push_back(setting.name + "=" + setting.value);
  }
  std::vector<char*> envp;
  for (char** variable = environ; variable && *variable; ++variable) {
    const std::string_view text(*variable);
    bool replaced = false;
    for (const EnvironmentSetting& setting : environment) {
      // The '=' must follow the name at once: a setting PATH replaces "PATH=/bin" but not
      // "PATHEXT=x". Case counts here.
      replaced = replaced || (text.size() > setting.name.size() &&
                              text.compare(0, setting.name.size(), setting.name) == 0 &&
                              text[setting.name.size()] == '=');
    }
    if (!replaced) envp.push_back(*variable);
  }
  for (std::string& text : settingTexts) envp.push_back(text.data());
  envp.push_back(nullptr);

  SpawnSettings settings;
  if (!workingFolder.empty()) settings.ChangeFolder(workingFolder);
  pid_t pid = 0;
  // Gives the error number as its result, not through errno.
  int result = posix_spawn(&pid, program.c_str(), settings.Actions(), settings.Attributes(),
                           argv.data(), envp.data());
  if (result != 0) {
    if (error) *error = ErrorFromErrno(result);
    return kInvalidHandle;
  }
  // Closing the handle drops only the handle's share, so the child is still reaped.
  std::shared_ptr<WaitObject> ended = internal::NewEndObject(WaitObject::Kind::kProcess);
  Handle handle = internal::OpenHandle(ended);
  Reap(pid, ended);
  if (processId) *processId = static_cast<uint32_t>(pid);
  return handle;
}

uint32_t CurrentProcessId() {
  return static_cast<uint32_t>(getpid());
}

bool ProcessExists(uint32_t processId) {
  // kill reads 0 and negative ids as process groups or as every process: 0xFFFFFFFF would turn
  // into -1.
  if (processId == 0 || processId > static_cast<uint32_t>(std::numeric_limits<pid_t>::max())) {
    return false;
  }
  // Signal 0 only tests for the process; EPERM means it exists but may not be signalled from here.
  return kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace plat
