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
//   print <printer>|cancel   the next print dialog: OK on the printer (the rest of the line,
//                            a printer profile's name) or Cancel
//   tap <id>              check <id>             command <id>          menu <id>
//   type <id> <text>      choose <id> <item>     panel up|down         minimise
//   wait <id> <ms> equals|contains <text>   (up to that many ms on the real clock)
//   dump [file]           the window tree as UTF-8, into the file or on standard output
//   tab <id> <index>      select a tab of a tab control
//   open <path>           the next open-file dialog chooses the path (nothing: Cancel)
//   save <path>           the same for the next save-file dialog
//   popup <item>          the next pop-up menu chooses the item with this text
//   ctrltap <id>          tap the control with Ctrl held
//   row <id> <row>        tap a row of a list view;  checkrow <id> <row>  tap its check box;
//                         <row> is its number, "last" (its last row when the step runs), or
//                         the text of its first cell (the first row that reads so; a tapped row
//                         is scrolled into view)
//   tapitem <id> <row> [<column>]   tap a cell of a list view (column 0 when none is given),
//                         the row scrolled into view as the pen gives it
//   tapheader <id> <column>   tap a column title of a list view
//   serve                 once the script is used up, the program goes on serving (see below)
//   boxes default         anywhere in the script: a box that comes while the next step is no
//                         answer gets the default answer (logged) instead of failing the script
//   scan <label>          while the scanner library's stand-in is installed (plat_scanner.h)
//   stroke <id> <x>,<y> [<x>,<y> ...]   the pen down at the first point of the control's client
//                         area, moved through the others, lifted at the last (one point: a
//                         tap); points may lie outside the control
// A script is UTF-8, as every text file; the windows hold Windows-1252 text. The texts of
// type, choose, answer and wait are converted; one with a character that has no Windows-1252
// form makes a bad line.
// Each action runs when the program's message loop has nothing else to do; each answer is
// kept for its box, in the script's order. Once the script is used up, a box gets the
// message-box service's default answer and the message loop is told to quit; the driver's
// reports of that are logged. After "serve" the program's main loop waits for what comes
// instead (another program's messages, its timers, a termination signal); dialogs and boxes
// still get their defaults.
//
// A script is played as written or not at all: a line it does not know fails it as it is read
// (the program should not run then), and so does, while it plays, a box or a dialog other than
// the one the next step expects, an action the user could not take, or a step the run never
// reached. The first failure names its script line (Failure); the steps left are dropped, so
// that the rest of the run gets the defaults. A wait that times out ends the program at once
// with exit status 3, after a line naming the action on standard error; one during which the
// program is told to quit fails the script, and the program ends.
//
// Threads: the user-interface thread, which owns the windows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
  // A script from its text (tests); the name stands for it in failures.
  DriverScript(const std::string& text, Reporter reporter,
               const std::string& name = "driver script");
  DriverScript(const DriverScript&) = delete;
  DriverScript& operator=(const DriverScript&) = delete;
  ~DriverScript();

  // False when the text has a line the script does not know (Failure names the first).
  bool IsValid() const { return m_valid; }
  // Called when the run has ended: a step the run never reached fails the script. Answers
  // whether the script was played as written.
  bool Finish();
  // The first failure on one line: the script's name, the line's number and text, and what
  // went wrong; empty while there is none.
  const std::string& Failure() const { return m_failure; }

 private:
  void Parse(const std::string& text);
  bool Action(const std::string& verb, const std::string& rest);
  void Wait(int32_t id, int64_t millis, bool exact, const std::string& text, size_t step);
  // The driver's failure reports: logged, and the first one fails the script.
  void OnDriverReport(const std::string& report);
  void Fail(size_t step, const std::string& what);

  Reporter m_reporter;
  std::string m_name;
  std::unique_ptr<Driver> m_driver;
  // Each step's line ("line 3 (tap 40003)"), in the order of the driver's steps.
  std::vector<std::string> m_stepLines;
  // The step whose action runs (actions may nest through modal loops); -1 for none.
  long m_running = -1;
  bool m_valid = true;
  bool m_finished = false;
  std::string m_failure;
};

}  // namespace plat
