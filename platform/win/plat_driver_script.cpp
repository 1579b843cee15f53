#include "platform/win/plat_driver_script.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/os/plat_clock.h"
#include "platform/os/plat_utf8.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_menu.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_window.h"

namespace plat {

namespace {

constexpr int kWaitTimedOut = 3;

// The number n of "<module>.<n>.script"; -1 for any other name.
long ScriptNumber(const std::string& name, const std::string& module) {
  const std::string suffix = ".script";
  if (name.size() <= module.size() + 1 + suffix.size() || name.compare(0, module.size(), module) ||
      name[module.size()] != '.' ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix)) {
    return -1;
  }
  const std::string digits =
      name.substr(module.size() + 1, name.size() - module.size() - 1 - suffix.size());
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::strtol(digits.c_str(), nullptr, 10);
}

// Takes the lowest-numbered script of the module by renaming it; its text and file name, or
// false.
bool TakeScript(const std::string& folder, const std::string& module, std::string* text,
                std::string* name) {
  for (;;) {
    DIR* directory = opendir(folder.c_str());
    if (!directory) return false;
    long best = -1;
    std::string bestName;
    while (dirent* entry = readdir(directory)) {
      const long number = ScriptNumber(entry->d_name, module);
      if (number >= 0 && (best < 0 || number < best)) {
        best = number;
        bestName = entry->d_name;
      }
    }
    closedir(directory);
    if (best < 0) return false;
    const std::string from = folder + "/" + bestName;
    const std::string taken = from.substr(0, from.size() - 7) + ".taken";
    // Another process may take the same one first: then look again.
    if (rename(from.c_str(), taken.c_str()) != 0) continue;
    std::ifstream in(taken, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    *text = content.str();
    *name = bestName;
    return true;
  }
}

struct ExtraVerbs {
  std::mutex lock;
  std::map<std::string, DriverScriptVerb> verbs;
};

ExtraVerbs& TheExtraVerbs() {
  static ExtraVerbs* verbs = new ExtraVerbs;  // lives for the whole process
  return *verbs;
}

DriverScriptVerb FindExtraVerb(const std::string& verb) {
  ExtraVerbs& extra = TheExtraVerbs();
  std::lock_guard<std::mutex> hold(extra.lock);
  auto found = extra.verbs.find(verb);
  return found == extra.verbs.end() ? DriverScriptVerb() : found->second;
}

// The points of a stroke line: "<x>,<y>" words, each two whole numbers (negative ones too)
// and nothing else; false for none or for a word of another form.
bool ParsePoints(const std::string& text, std::vector<POINT>* points) {
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    const size_t comma = word.find(',');
    if (comma == std::string::npos) return false;
    long coordinates[2] = {};
    const std::string parts[2] = {word.substr(0, comma), word.substr(comma + 1)};
    for (int i = 0; i < 2; ++i) {
      const std::string& part = parts[i];
      const size_t digits = !part.empty() && part[0] == '-' ? 1 : 0;
      if (part.size() == digits || part.size() > digits + 6 ||
          part.find_first_not_of("0123456789", digits) != std::string::npos) {
        return false;
      }
      coordinates[i] = std::strtol(part.c_str(), nullptr, 10);
    }
    points->push_back(POINT{static_cast<int32_t>(coordinates[0]),
                            static_cast<int32_t>(coordinates[1])});
  }
  return !points->empty();
}

// The Unicode characters of the Windows-1252 bytes 0x80 to 0x9F (the five bytes the code page
// leaves undefined stand for the control characters of the same value).
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The Windows-1252 text of a script's UTF-8 text; false when a character has no Windows-1252
// form or the bytes are no UTF-8.
bool ScriptTextToWindows(const std::string& text, std::string* out) {
  out->clear();
  char32_t character = 0;
  for (size_t i = 0; i < text.size();) {
    if (!NextUtf8(text, &i, &character)) return false;
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
      out->push_back(static_cast<char>(character));
      continue;
    }
    const char32_t* found = std::find(std::begin(kCp1252High), std::end(kCp1252High), character);
    if (found == std::end(kCp1252High)) return false;
    out->push_back(static_cast<char>(0x80 + (found - std::begin(kCp1252High))));
  }
  return true;
}

// The UTF-8 form of Windows-1252 text (every byte has one).
std::string WindowsTextToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char byte : text) {
    const auto value = static_cast<unsigned char>(byte);
    const char32_t character = value >= 0x80 && value < 0xA0 ? kCp1252High[value - 0x80] : value;
    if (character < 0x80) {
      out.push_back(static_cast<char>(character));
    } else if (character < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (character >> 6)));
      out.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (character >> 12)));
      out.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    }
  }
  return out;
}

// The first row of the list view whose first cell reads the text; -1 for none.
int32_t RowNamed(HWND list, const std::string& text) {
  if (!list) return -1;
  const auto count = static_cast<int32_t>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
  // One character more than the text: a longer cell does not read as the text.
  std::vector<char> cell(text.size() + 2);
  for (int32_t row = 0; row < count; ++row) {
    LVITEM item;
    item.iSubItem = 0;
    item.pszText = cell.data();
    item.cchTextMax = static_cast<int32_t>(cell.size());
    cell[0] = '\0';
    SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    if (text == cell.data()) return row;
  }
  return -1;
}

int32_t AnswerOf(const std::string& word) {
  if (word == "ok") return IDOK;
  if (word == "cancel") return IDCANCEL;
  if (word == "yes") return IDYES;
  if (word == "no") return IDNO;
  return 0;
}

}  // namespace

void AddDriverScriptVerb(const std::string& verb, DriverScriptVerb action) {
  ExtraVerbs& extra = TheExtraVerbs();
  std::lock_guard<std::mutex> hold(extra.lock);
  extra.verbs[verb] = std::move(action);
}

void RemoveDriverScriptVerb(const std::string& verb) {
  ExtraVerbs& extra = TheExtraVerbs();
  std::lock_guard<std::mutex> hold(extra.lock);
  extra.verbs.erase(verb);
}

std::unique_ptr<DriverScript> DriverScript::FromEnvironment(const std::string& moduleName,
                                                            Reporter reporter) {
  const char* folder = std::getenv(kDriverScriptsVariable);
  std::string text;
  std::string name;
  if (!folder || !*folder || !TakeScript(folder, moduleName, &text, &name)) return nullptr;
  return std::make_unique<DriverScript>(text, std::move(reporter), name);
}

DriverScript::DriverScript(const std::string& text, Reporter reporter, const std::string& name)
    : m_reporter(std::move(reporter)),
      m_name(name),
      m_driver(std::make_unique<Driver>(
          [this](const std::string& report) { OnDriverReport(report); }, true)) {
  // Once the script is used up the run goes on with the defaults: that is no failure.
  m_driver->SetUnscriptedReporter([this](const std::string& report) { m_reporter(report); });
  Parse(text);
}

DriverScript::~DriverScript() {
  // What the driver reports as it ends is only logged, while this object is still whole.
  m_finished = true;
  m_driver.reset();
}

bool DriverScript::Finish() {
  if (!m_finished && m_failure.empty() && m_driver->PendingSteps() > 0) {
    Fail(m_stepLines.size() - m_driver->PendingSteps(), "the run ended before this step");
  }
  m_finished = true;
  return m_failure.empty();
}

void DriverScript::Fail(size_t step, const std::string& what) {
  if (!m_failure.empty()) return;
  std::string line = step < m_stepLines.size() ? m_stepLines[step] : std::string("its end");
  m_failure = m_name + ", " + line + ": " + what;
  for (char& c : m_failure) {
    if (c == '\n' || c == '\r') c = ' ';  // one line, whatever a box's text holds
  }
  m_reporter("driver script failed: " + m_failure);
  m_driver->DropSteps();
}

void DriverScript::OnDriverReport(const std::string& report) {
  m_reporter(report);
  if (m_finished || !m_failure.empty() || m_stepLines.empty()) return;
  // A step's action that could not be taken, else the step the program did not come to.
  size_t step = 0;
  if (m_running >= 0) {
    step = static_cast<size_t>(m_running);
  } else if (m_driver->PendingSteps() <= m_stepLines.size()) {
    step = m_stepLines.size() - m_driver->PendingSteps();
  }
  Fail(step, report);
}

void DriverScript::Parse(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  for (int32_t number = 1; std::getline(lines, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::string label = "line " + std::to_string(number) + " (" + line + ")";
    const size_t blank = line.find(' ');
    const std::string verb = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    bool known = false;
    if (verb == "answer") {
      const size_t bar = rest.rfind('|');
      const int32_t answer = bar == std::string::npos ? 0 : AnswerOf(rest.substr(bar + 1));
      std::string caption;
      if (answer != 0 && ScriptTextToWindows(rest.substr(0, bar), &caption)) {
        m_stepLines.push_back(label);
        m_driver->AnswerBox(caption, answer);
        known = true;
      }
    } else if (verb == "boxes" && rest == "default") {
      m_driver->AnswerOtherBoxesByDefault();
      known = true;
    } else if (verb == "open" || verb == "save") {
      // The path as written (empty: Cancel), for the next dialog of that kind.
      m_stepLines.push_back(label);
      if (verb == "open") {
        m_driver->AnswerOpenDialog(rest);
      } else {
        m_driver->AnswerSaveDialog(rest);
      }
      known = true;
    } else if (verb == "popup" && !rest.empty()) {
      std::string item;
      if (ScriptTextToWindows(rest, &item)) {
        m_stepLines.push_back(label);
        m_driver->ChoosePopupItem(item);
        known = true;
      }
    } else if (verb == "print" && !rest.empty()) {
      // The next print dialog: Cancel, or OK on the printer the rest of the line names.
      m_stepLines.push_back(label);
      if (rest == "cancel") {
        m_driver->AnswerPrintDialog(false);
      } else {
        m_driver->AnswerPrintDialog(true, 1, rest);
      }
      known = true;
    } else {
      m_stepLines.push_back(label);
      known = Action(verb, rest);
      if (!known) m_stepLines.pop_back();
    }
    if (!known) {
      m_reporter("driver script: bad line '" + line + "'");
      if (m_valid) {
        // A script is UTF-8 text; bytes of another encoding make no action at all.
        m_failure = m_name + ", " + label +
                    (IsUtf8(line) ? ": no action a script can play" : ": the line is not UTF-8");
        m_valid = false;
      }
    }
  }
}

bool DriverScript::Action(const std::string& verb, const std::string& rest) {
  std::istringstream words(rest);
  int32_t id = 0;
  const bool hasId = static_cast<bool>(words >> id);
  std::string tail;
  std::getline(words >> std::ws, tail);
  // The texts that reach the windows are Windows-1252; the script is UTF-8.
  if (verb == "type" || verb == "choose" || verb == "wait") {
    std::string converted;
    if (!ScriptTextToWindows(tail, &converted)) return false;
    tail = std::move(converted);
  }
  Driver& driver = *m_driver;
  const size_t step = m_stepLines.size() - 1;
  std::function<void()> action;
  if ((verb == "tap" || verb == "check") && hasId) {
    action = [&driver, id] { driver.Tap(id); };
  } else if (verb == "command" && hasId) {
    action = [&driver, id] {
      SendMessage(driver.CurrentWindow(), WM_COMMAND, static_cast<WPARAM>(id), 0);
    };
  } else if (verb == "menu" && hasId) {
    action = [&driver, id] { driver.MenuCommand(static_cast<uint32_t>(id)); };
  } else if (verb == "type" && hasId) {
    action = [&driver, id, tail] { driver.Type(id, tail); };
  } else if (verb == "choose" && hasId) {
    action = [&driver, id, tail] { driver.Choose(id, tail); };
  } else if (verb == "panel" && (rest == "up" || rest == "down")) {
    const bool up = rest == "up";
    action = [&driver, up] { driver.RaiseInputPanel(up); };
  } else if (verb == "tab" && hasId && !tail.empty()) {
    const int32_t index = std::atoi(tail.c_str());
    action = [&driver, id, index] { driver.SelectTab(id, index); };
  } else if (verb == "ctrltap" && hasId) {
    action = [&driver, id] {
      driver.Hold(VK_CONTROL, true);
      driver.Tap(id);
      driver.Hold(VK_CONTROL, false);
    };
  } else if (verb == "tapitem" && hasId) {
    // A row and, optionally, a column: whole numbers and nothing else.
    std::istringstream numbers(tail);
    int32_t row = -1;
    int32_t column = 0;
    std::string extra;
    if (numbers >> row && row >= 0 && (!(numbers >> column) || column >= 0) &&
        !(numbers >> extra) && numbers.eof()) {
      action = [&driver, id, row, column] { driver.TapItem(id, row, column); };
    }
  } else if (verb == "row" && hasId && tail == "last") {
    // The last row as the list holds it when the step runs.
    action = [&driver, id] {
      const auto count = SendMessage(driver.Control(id), LVM_GETITEMCOUNT, 0, 0);
      driver.TapItem(id, static_cast<int32_t>(count) - 1);
    };
  } else if (verb == "tapheader" && hasId) {
    std::istringstream numbers(tail);
    int32_t column = -1;
    std::string extra;
    if (numbers >> column && column >= 0 && !(numbers >> extra) && numbers.eof()) {
      action = [&driver, id, column] { driver.TapHeader(id, column); };
    }
  } else if ((verb == "row" || verb == "checkrow") && hasId && !tail.empty()) {
    // A row by its number, or by the text of its first cell (looked up when the step runs).
    const bool numbered = tail.find_first_not_of("0123456789") == std::string::npos;
    const int32_t number = numbered ? std::atoi(tail.c_str()) : -1;
    const bool checkBox = verb == "checkrow";
    action = [this, &driver, id, number, tail, checkBox, step] {
      const int32_t row = number >= 0 ? number : RowNamed(driver.FindControl(id), tail);
      if (row < 0) {
        Fail(step, "list " + std::to_string(id) + " has no row '" + tail + "'");
      } else if (checkBox) {
        driver.TapCheckBox(id, row);
      } else {
        driver.TapItem(id, row);
      }
    };
  } else if (verb == "stroke" && hasId) {
    // The pen goes down at the first point, moves through the others and is lifted at the
    // last; one point is a tap.
    std::vector<POINT> points;
    if (ParsePoints(tail, &points)) {
      action = [&driver, id, points] {
        driver.Press(id, points.front().x, points.front().y);
        for (size_t i = 1; i < points.size(); ++i) driver.MoveTo(id, points[i].x, points[i].y);
        driver.Release(id, points.back().x, points.back().y);
      };
    }
  } else if (verb == "serve" && rest.empty()) {
    action = [&driver] { driver.ServeWhenDone(); };
  } else if (verb == "minimise" && rest.empty()) {
    action = [&driver] { driver.Minimize(driver.CurrentWindow()); };
  } else if (verb == "wait" && hasId) {
    std::istringstream parts(tail);
    int64_t millis = 0;
    std::string how;
    std::string text;
    if (parts >> millis >> how && millis > 0 && (how == "equals" || how == "contains")) {
      std::getline(parts >> std::ws, text);
      const bool exact = how == "equals";
      action = [this, id, millis, exact, text, step] { Wait(id, millis, exact, text, step); };
    }
  } else if (DriverScriptVerb extra = FindExtraVerb(verb)) {
    action = [this, extra, rest] {
      const std::string report = extra(rest);
      if (!report.empty()) m_reporter(report);
    };
  } else if (verb == "dump") {
    const std::string file = rest;
    action = [&driver, file] {
      const std::string tree = WindowsTextToUtf8(driver.Dump());
      if (file.empty()) {
        std::fwrite(tree.data(), 1, tree.size(), stdout);
        std::fflush(stdout);
      } else {
        std::ofstream(file, std::ios::binary) << tree;
      }
    };
  }
  if (!action) return false;
  // The running step is known to the reports its action causes; a modal loop of the action
  // may run the next steps inside it.
  driver.OnDialog("", [this, step, action = std::move(action)] {
    const long outer = m_running;
    m_running = static_cast<long>(step);
    if (m_failure.empty()) action();
    m_running = outer;
  });
  return true;
}

void DriverScript::Wait(int32_t id, int64_t millis, bool exact, const std::string& text,
                        size_t step) {
  const int64_t deadline = RealMonotonicMillis() + millis;
  for (;;) {
    const HWND control = m_driver->FindControl(id);
    const std::string current = control ? GetWindowTextString(control) : std::string();
    if (control && (exact ? current == text : current.find(text) != std::string::npos)) return;
    if (m_driver->QuitPending()) {
      // The program is ending (a window closed it, a stop signal came): what the wait is for
      // will not come, and the loop that waits for the quit is to get it now.
      Fail(step, "the program was told to end during the wait");
      return;
    }
    const int64_t left = deadline - RealMonotonicMillis();
    if (left <= 0) break;
    m_driver->WaitForMessages(left < 50 ? left : 50);
  }
  const std::string failure = m_name + ", " + m_stepLines[step] + ": timed out";
  m_reporter("driver script: " + failure);
  std::fprintf(stderr, "%s\n", failure.c_str());
  std::fflush(stderr);
  std::_Exit(kWaitTimedOut);
}

}  // namespace plat
