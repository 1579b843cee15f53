// The sync server's event history.
#include <deque>
#include <mutex>

#include "Admin/AP_SyncServer.h"
#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Log.h"

namespace {

// The trimming comes before the new line is added, so the history can hold up to 201 lines.
constexpr size_t kKeptBeforeAdding = 200;

struct EventHistory {
  // Guards lines; each function below holds it for its whole run.
  std::mutex mutex;
  std::deque<NX_String> lines;
};

EventHistory& History() {
  // Built at the first call, which the language makes safe between threads.
  static EventHistory history;
  return history;
}

}  // namespace

void ServerAddEvent(const NX_String& text) {
  EventHistory& history = History();
  std::lock_guard<std::mutex> lock(history.mutex);
  while (history.lines.size() > kKeptBeforeAdding) history.lines.pop_front();
  // Logged under the lock, so both records keep the same order. The mutex is not recursive:
  // logging must not lead back into these functions.
  LogPrintf("%s", text.c_str());
  const NX_String line = NX_Date().FormatTime() + "  " + text;
  // The time is part of the comparison, so a repeat is dropped only when its formatted time is the
  // same too; the log gets it regardless.
  if (history.lines.empty() || history.lines.back() != line) history.lines.push_back(line);
}

int32_t ServerEventCount() {
  EventHistory& history = History();
  std::lock_guard<std::mutex> lock(history.mutex);
  return static_cast<int32_t>(history.lines.size());
}

NX_String ServerEventAt(int32_t index) {
  EventHistory& history = History();
  std::lock_guard<std::mutex> lock(history.mutex);
  // The history may shrink between a caller's count and this call, so a stale index gives an empty
  // string.
  if (index < 0 || static_cast<size_t>(index) >= history.lines.size()) return NX_String();
  return history.lines[static_cast<size_t>(index)];
}

void ServerClearEvents() {
  EventHistory& history = History();
  std::lock_guard<std::mutex> lock(history.mutex);
  history.lines.clear();
}

NX_String ServerEventsText() {
  EventHistory& history = History();
  std::lock_guard<std::mutex> lock(history.mutex);
  NX_String text;
  for (const NX_String& line : history.lines) {
    // Comparing addresses, not texts, finds the first line even when a later one reads the same.
    if (&line != &history.lines.front()) text += "\r\n";
    text += line;
  }
  return text;
}
