/*
 * Answers open-file requests without drawing anything. One process-wide state holds a handler that
 * picks the path and an observer that hears the result, both guarded by one mutex. A dialog call
 * copies both out under the lock and runs them after releasing it, so either may install a
 * replacement or open another dialog without deadlock. The filter parser does not touch that
 * state.
 */
#include "platform/win/plat_filedlg.h"

#include <mutex>
#include <utility>

namespace plat {

namespace {

struct OpenFileState {
  std::mutex mutex;
  OpenFileHandler handler;
  std::function<void(const OpenFileCall&)> observer;
};

OpenFileState& State() {
  static OpenFileState state;
  return state;
}

}  // namespace

std::string OpenFileDialog(const OpenFileCall& call) {
  OpenFileHandler handler;
  std::function<void(const OpenFileCall&)> observer;
  {
    OpenFileState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    handler = state.handler;
    observer = state.observer;
  }
  OpenFileCall answered = call;
  answered.answer = handler ? handler(call) : std::string();
  if (observer) observer(answered);
  return answered.answer;
}

std::vector<FileFilter> ParseFileFilters(const char* filterList) {
  std::vector<FileFilter> filters;
  if (filterList == nullptr) return filters;
  const char* next = filterList;
  while (*next != '\0') {
    FileFilter filter;
    filter.description = next;
    // Steps over the text and its NUL: for "A\0*.a\0\0" next goes from offset 0 to 2 to 6, where
    // the empty text ends the loop.
    next += filter.description.size() + 1;
    if (*next == '\0') break;
    filter.pattern = next;
    next += filter.pattern.size() + 1;
    filters.push_back(std::move(filter));
  }
  return filters;
}

void SetOpenFileObserver(std::function<void(const OpenFileCall&)> observer) {
  OpenFileState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  state.observer = std::move(observer);
}

OpenFileHandler SetOpenFileHandler(OpenFileHandler handler) {
  OpenFileState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  std::swap(state.handler, handler);
  return handler;
}

}  // namespace plat
