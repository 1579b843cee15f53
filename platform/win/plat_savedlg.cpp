// The save-file dialog, answered by a handler or the default (Cancel).
#include "platform/win/plat_savedlg.h"

#include <mutex>

namespace plat {

namespace {

// Answers each save dialog from one process-wide pair of callbacks, kept with their mutex in a
// state created on first use and never deleted. A call copies both callbacks, asks the handler,
// settles the answer, then reports it to the observer before handing it to the caller.
struct SaveDialogState {
  std::mutex mutex;
  SaveFileHandler handler;
  std::function<void(const SaveFileCall&, const SaveFileAnswer&)> observer;
};

SaveDialogState& GetState() {
  static SaveDialogState* state = new SaveDialogState;
  return *state;
}

}  // namespace

bool GetSaveFileName(const SaveFileCall& call, std::string* path) {
  SaveFileHandler handler;
  std::function<void(const SaveFileCall&, const SaveFileAnswer&)> observer;
  {
    SaveDialogState& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Both callbacks are copied under the lock and run after it is released: a handler that
    // installs another handler would otherwise block on the mutex its own thread holds.
    handler = state.handler;
    observer = state.observer;
  }
  SaveFileAnswer answer;
  if (handler) answer = handler(call);
  // OK without a path counts as Cancel, and Cancel drops whatever path the handler gave, so
  // observer and caller see the same settled pair.
  if (answer.path.empty()) answer.ok = false;
  if (!answer.ok) answer.path.clear();
  if (observer) observer(call, answer);
  if (path) *path = answer.path;
  return answer.ok;
}

SaveFileHandler SetSaveFileHandler(SaveFileHandler handler) {
  SaveDialogState& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  SaveFileHandler previous = std::move(state.handler);
  state.handler = std::move(handler);
  return previous;
}

void SetSaveFileObserver(std::function<void(const SaveFileCall&, const SaveFileAnswer&)> observer) {
  SaveDialogState& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.observer = std::move(observer);
}

}  // namespace plat
