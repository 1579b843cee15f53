// Opening addresses and starting programs through one launcher that tests can replace.
//
// The launcher starts a program with an argument vector, never through a shell: an address or a
// path reaches the program as one argument, exactly as given. A program named without a folder
// is looked up on PATH; one named with a folder is started from that path.
//
// Results are numbers as callers of the desktop's shell test them: above 32 the program was
// started; 32 or below the start failed (2 the program was not found, 5 access denied, 27 and
// 31 nothing is associated with the document, 0 no resources).
//
// A test installs a RecordingLauncher, which starts nothing: it keeps every argument vector it is
// given and answers the results the test set.
//
// Thread safety: Start, OpenAddress and CurrentLauncher may be called from any thread; installing
// a launcher (SetLauncher, a RecordingLauncher's life) is for a test's own thread while nothing
// else launches.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

enum LaunchResult : int {
  kLaunchOutOfResources = 0,
  kLaunchFileNotFound = 2,
  kLaunchPathNotFound = 3,
  kLaunchAccessDenied = 5,
  kLaunchBadFormat = 11,
  kLaunchAssociationIncomplete = 27,
  kLaunchNoAssociation = 31,
  kLaunchStarted = 42,  // any number above 32 means success
};

// Whether a result means the program was started.
inline bool LaunchSucceeded(int result) {
  return result > 32;
}

// The desktop's opener of documents and addresses.
inline constexpr const char* kDesktopOpener = "xdg-open";

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts argv[0] with argv[1..] as its arguments; answers a result number.
  virtual int Start(const std::vector<std::string>& argv) = 0;
};

// The launcher in use: the system's, or one a test installed.
Launcher& CurrentLauncher();
// Installs a launcher (null: the system's again); answers the one installed before, null when
// that was the system's.
Launcher* SetLauncher(Launcher* launcher);

// Starts a program through the launcher in use: {program, arguments...}.
int LaunchProgram(const std::string& program, const std::vector<std::string>& arguments);
// Opens an address with the desktop's opener through the launcher in use: {xdg-open, address}.
int OpenAddress(const std::string& address);

// The path a program name stands for: a name with a "/" as it is, else the first executable
// file of that name in a folder of PATH; empty when there is none.
std::string FindProgram(const std::string& name);

// The program that opens a document, from the table of known document kinds (by extension,
// compared without regard to case): a result above 32 with the program, 2 when the document
// does not exist, 31 when no program is known for its kind.
int FindExecutable(const std::string& document, std::string* program);
// Enters the program for documents of an extension (".qbw"); an empty program removes the kind.
void SetProgramForKind(const std::string& extension, const std::string& program);

// A launcher for tests: installed while it lives (the one before is put back at its end),
// records the argument vectors and answers the set results in turn, then the default result.
class RecordingLauncher : public Launcher {
 public:
  explicit RecordingLauncher(int defaultResult = kLaunchStarted);
  RecordingLauncher(const RecordingLauncher&) = delete;
  RecordingLauncher& operator=(const RecordingLauncher&) = delete;
  ~RecordingLauncher() override;

  int Start(const std::vector<std::string>& argv) override;

  // The results the next starts answer, in order.
  void SetResults(std::vector<int> results);
  // Every argument vector given so far.
  std::vector<std::vector<std::string>> Calls() const;

 private:
  mutable std::mutex m_mutex;
  int m_defaultResult;
  std::vector<int> m_results;
  std::size_t m_nextResult = 0;
  std::vector<std::vector<std::string>> m_calls;
  Launcher* m_previous;
};

}  // namespace plat
