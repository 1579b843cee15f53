#include "platform/win/plat_driver_script.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/os/plat_clock.h"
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

// Takes the lowest-numbered script of the module by renaming it; its text, or false.
bool TakeScript(const std::string& folder, const std::string& module, std::string* text) {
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
  if (!folder || !*folder || !TakeScript(folder, moduleName, &text)) return nullptr;
  return std::make_unique<DriverScript>(text, std::move(reporter));
}

DriverScript::DriverScript(const std::string& text, Reporter reporter)
    : m_reporter(std::move(reporter)),
      m_driver(std::make_unique<Driver>([this](const std::string& report) { m_reporter(report); },
                                        true)) {
  Parse(text);
}

DriverScript::~DriverScript() = default;

void DriverScript::Parse(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t blank = line.find(' ');
    const std::string verb = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    if (verb == "answer") {
      const size_t bar = rest.rfind('|');
      const int32_t answer = bar == std::string::npos ? 0 : AnswerOf(rest.substr(bar + 1));
      if (answer == 0) {
        m_reporter("driver script: bad line '" + line + "'");
        m_valid = false;
        continue;
      }
      m_driver->AnswerBox(rest.substr(0, bar), answer);
      continue;
    }
    Action(verb, rest, line);
  }
}

void DriverScript::Action(const std::string& verb, const std::string& rest,
                          const std::string& line) {
  std::istringstream words(rest);
  int32_t id = 0;
  const bool hasId = static_cast<bool>(words >> id);
  std::string tail;
  std::getline(words >> std::ws, tail);
  Driver& driver = *m_driver;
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
      action = [this, id, millis, exact, text, line] { Wait(id, millis, exact, text, line); };
    }
  } else if (DriverScriptVerb extra = FindExtraVerb(verb)) {
    action = [this, extra, rest] {
      const std::string report = extra(rest);
      if (!report.empty()) m_reporter(report);
    };
  } else if (verb == "dump") {
    const std::string file = rest;
    action = [&driver, file] {
      const std::string tree = driver.Dump();
      if (file.empty()) {
        std::fwrite(tree.data(), 1, tree.size(), stdout);
        std::fflush(stdout);
      } else {
        std::ofstream(file, std::ios::binary) << tree;
      }
    };
  }
  if (!action) {
    m_reporter("driver script: bad line '" + line + "'");
    m_valid = false;
    return;
  }
  driver.OnDialog("", std::move(action));
}

void DriverScript::Wait(int32_t id, int64_t millis, bool exact, const std::string& text,
                        const std::string& line) {
  const int64_t deadline = RealMonotonicMillis() + millis;
  for (;;) {
    const HWND control = m_driver->FindControl(id);
    const std::string current = control ? GetWindowTextString(control) : std::string();
    if (control && (exact ? current == text : current.find(text) != std::string::npos)) return;
    const int64_t left = deadline - RealMonotonicMillis();
    if (left <= 0) break;
    m_driver->WaitForMessages(left < 50 ? left : 50);
  }
  m_reporter("driver script: timed out: " + line);
  std::fprintf(stderr, "driver script: timed out: %s\n", line.c_str());
  std::fflush(stderr);
  std::_Exit(kWaitTimedOut);
}

}  // namespace plat
