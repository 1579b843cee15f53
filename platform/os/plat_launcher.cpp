/*
 * Turns a program name and its arguments into a started process and reports the outcome as a
 * number. LaunchProgram and OpenAddress build one argument vector and hand it to whichever
 * launcher CurrentLauncher picks. The system launcher resolves argv[0] through FindProgram, starts
 * the process and translates a failure with ResultOfError; a RecordingLauncher swaps itself in for
 * its lifetime and answers from a list. FindExecutable and SetProgramForKind stand apart: they
 * share a mutex-guarded table of extensions and start nothing.
 */
#include "platform/os/plat_launcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <map>
#include <string_view>

#include "platform/os/plat_error.h"
#include "platform/os/plat_handle.h"
#include "platform/os/plat_process.h"

namespace plat {

namespace {

// A result number for an error number of the layer.
int ResultOfError(int32_t error) {
  switch (error) {
    case kErrorFileNotFound:
      return kLaunchFileNotFound;
    case kErrorPathNotFound:
      return kLaunchPathNotFound;
    case kErrorAccessDenied:
      return kLaunchAccessDenied;
    case kErrorBadExeFormat:
      return kLaunchBadFormat;
    default:
      return kLaunchOutOfResources;
  }
}

// A folder can carry the execute bit too, so the regular-file test keeps one named like the
// program from being chosen.
bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// Starts real processes; the started process is not waited for.
class SystemLauncher : public Launcher {
 public:
  int Start(const std::vector<std::string>& argv) override {
    if (argv.empty() || argv[0].empty()) return kLaunchFileNotFound;
    const std::string path = FindProgram(argv[0]);
    if (path.empty()) return kLaunchFileNotFound;
    const std::vector<std::string> arguments(argv.begin() + 1, argv.end());
    int32_t error = kErrorSuccess;
    Handle process = StartProcess(path, arguments, nullptr, &error);
    if (process == kInvalidHandle) return ResultOfError(error);
    // Callers get only a result number, so the handle has no later owner and must be closed here.
    CloseHandle(process);
    return kLaunchStarted;
  }
};

SystemLauncher g_systemLauncher;
// Null stands for the system launcher. The pointer is not owned: an installed launcher must
// outlive every use of the reference CurrentLauncher returns.
std::atomic<Launcher*> g_launcher{nullptr};

}  // namespace

Launcher& CurrentLauncher() {
  Launcher* launcher = g_launcher.load();
  return launcher ? *launcher : g_systemLauncher;
}

Launcher* SetLauncher(Launcher* launcher) {
  return g_launcher.exchange(launcher);
}

int LaunchProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv;
  argv.reserve(arguments.size() + 1);
  argv.push_back(program);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return CurrentLauncher().Start(argv);
}

int OpenAddress(const std::string& address) {
  return LaunchProgram(kDesktopOpener, {address});
}

std::string FindProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return name;
  const char* pathVariable = std::getenv("PATH");
  const std::string_view folders = pathVariable ? pathVariable : "/usr/bin:/bin";
  std::size_t start = 0;
  // The test is <= so that a trailing colon still yields its empty entry: for "/bin:" the second
  // round starts at 5, the size, and looks in ".".
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string_view::npos) end = folders.size();
    // An empty entry is the current folder.
    const std::string_view folder = folders.substr(start, end - start);
    const std::string candidate =
        (folder.empty() ? std::string(".") : std::string(folder)) + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

namespace {

std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

struct KindTable {
  std::mutex mutex;
  std::map<std::string, std::string> programs;  // by lower-case extension
};

KindTable& Kinds() {
  static KindTable table;
  return table;
}

}  // namespace

int FindExecutable(const std::string& document, std::string* program) {
  program->clear();
  struct stat info {};
  if (document.empty() || ::stat(document.c_str(), &info) != 0) return kLaunchFileNotFound;
  const std::size_t slash = document.rfind('/');
  const std::size_t dot = document.rfind('.');
  // A dot before the last slash belongs to a folder: "/data.d/readme" has no extension, while
  // "/data/a.QBW" is looked up as ".qbw".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return kLaunchNoAssociation;
  }
  KindTable& kinds = Kinds();
  std::lock_guard lock(kinds.mutex);
  const auto found = kinds.programs.find(Lowered(document.substr(dot)));
  if (found == kinds.programs.end()) return kLaunchNoAssociation;
  *program = found->second;
  return kLaunchStarted;
}

void SetProgramForKind(const std::string& extension, const std::string& program) {
  KindTable& kinds = Kinds();
  std::lock_guard lock(kinds.mutex);
  if (program.empty()) {
    kinds.programs.erase(Lowered(extension));
  } else {
    kinds.programs[Lowered(extension)] = program;
  }
}

// m_previous is declared last, so the mutex and the lists are built before SetLauncher makes this
// object reachable.
RecordingLauncher::RecordingLauncher(int defaultResult)
    : m_defaultResult(defaultResult), m_previous(SetLauncher(this)) {}

// Puts the earlier launcher back whatever is installed now, so nested recorders must end in
// reverse order of their making.
RecordingLauncher::~RecordingLauncher() {
  SetLauncher(m_previous);
}

int RecordingLauncher::Start(const std::vector<std::string>& argv) {
  std::lock_guard lock(m_mutex);
  m_calls.push_back(argv);
  // With results {2, 5} and default 42, three starts answer 2, 5 and 42.
  if (m_nextResult < m_results.size()) return m_results[m_nextResult++];
  return m_defaultResult;
}

void RecordingLauncher::SetResults(std::vector<int> results) {
  std::lock_guard lock(m_mutex);
  m_results = std::move(results);
  m_nextResult = 0;
}

std::vector<std::vector<std::string>> RecordingLauncher::Calls() const {
  std::lock_guard lock(m_mutex);
  return m_calls;
}

}  // namespace plat
