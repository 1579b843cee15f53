// Driver scripts: a headless program played by a script of the driver's actions (plat_driver.h)
// instead of a user. Scripts are written by tests and demos; they are not outside input.
//
// The environment names a script folder (kDriverScriptsVariable). Each process takes the next
// script meant for its module name: the file "<module>.<n>.script" with the lowest n that no
// process has taken yet (taking renames it to "<module>.<n>.taken", so no two processes take
// one script). So a test scripts every process of a run, a program and the programs it starts,
// in one folder.
//
// A script is one action per line; blank lines and lines starting with '#' are skipped:
//   answer <caption>|<ok|cancel|yes|no>   the next message box with this caption
//   tap <id>              check <id>             command <id>          menu <id>
//   type <id> <text>      choose <id> <item>     panel up|down         minimise
//   wait <id> <ms> equals|contains <text>   (up to that many ms on the real clock)
//   dump [file]           the window tree, into the file or on standard output
//   scan <label>          while the scanner library's stand-in is installed (plat_scanner.h)
// Each action runs when the program's message loop has nothing else to do; each answer is
// kept for its box. A box without a scripted answer gets the message-box service's default
// answer, and the driver's report of it is logged. A wait that times out ends the program at
// once with exit status 3, after a line naming the action on standard error.
//
// Threads: the user-interface thread, which owns the windows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/win/plat_driver.h"

namespace plat {

inline constexpr const char kDriverScriptsVariable[] = "TOVALO_DRIVER_SCRIPTS";

// An action that a stand-in of a device library adds to the scripts while it is installed: it
// takes the rest of the line and answers an empty text, or a report of what it could not do.
// Scripts read after the verb was added know it.
using DriverScriptVerb = std::function<std::string(const std::string& argument)>;
void AddDriverScriptVerb(const std::string& verb, DriverScriptVerb action);
void RemoveDriverScriptVerb(const std::string& verb);

class DriverScript {
 public:
  using Reporter = std::function<void(const std::string&)>;

  // Takes the next script for the module from the folder the environment names; null when
  // there is none. The reporter gets the driver's reports and the script's own errors.
  static std::unique_ptr<DriverScript> FromEnvironment(const std::string& moduleName,
                                                       Reporter reporter);
  // A script from its text (tests).
  DriverScript(const std::string& text, Reporter reporter);
  DriverScript(const DriverScript&) = delete;
  DriverScript& operator=(const DriverScript&) = delete;
  ~DriverScript();

  // False, with the line reported, when the text has a line the script does not know.
  bool IsValid() const { return m_valid; }

 private:
  void Parse(const std::string& text);
  void Action(const std::string& verb, const std::string& rest, const std::string& line);
  void Wait(int32_t id, int64_t millis, bool exact, const std::string& text,
            const std::string& line);

  Reporter m_reporter;
  std::unique_ptr<Driver> m_driver;
  bool m_valid = true;
};

}  // namespace plat
