#include "platform/win/plat_msgbox.h"

#include <mutex>
#include <utility>

namespace plat {

namespace {

constexpr uint32_t kLayoutCount = MB_RETRYCANCEL + 1;

struct MessageBoxState {
  std::mutex mutex;
  MessageBoxHandler handler;
  std::function<void(const MessageBoxCall&)> observer;
  int32_t defaults[kLayoutCount] = {IDOK, IDOK, IDABORT, IDYES, IDYES, IDRETRY};
};

MessageBoxState& State() {
  static MessageBoxState state;
  return state;
}

}  // namespace

bool IsMessageBoxButton(uint32_t layout, int32_t answer) {
  switch (layout) {
    case MB_OK:
      return answer == IDOK;
    case MB_OKCANCEL:
      return answer == IDOK || answer == IDCANCEL;
    case MB_ABORTRETRYIGNORE:
      return answer == IDABORT || answer == IDRETRY || answer == IDIGNORE;
    case MB_YESNOCANCEL:
      return answer == IDYES || answer == IDNO || answer == IDCANCEL;
    case MB_YESNO:
      return answer == IDYES || answer == IDNO;
    case MB_RETRYCANCEL:
      return answer == IDRETRY || answer == IDCANCEL;
    default:
      return false;
  }
}

int32_t MessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t flags) {
  MessageBoxCall call;
  call.owner = owner;
  call.caption = caption ? caption : "";
  call.text = text ? text : "";
  call.flags = flags;

  // The handler and the observer run outside the lock: they may show boxes themselves, and
  // boxes of other threads must not wait for them.
  MessageBoxHandler handler;
  std::function<void(const MessageBoxCall&)> observer;
  uint32_t layout = MessageBoxLayout(flags);
  {
    MessageBoxState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    handler = state.handler;
    observer = state.observer;
    call.answer = layout < kLayoutCount ? state.defaults[layout] : 0;
  }
  if (layout < kLayoutCount && handler) call.answer = handler(call);
  if (observer) observer(call);
  return call.answer;
}

void SetMessageBoxDefault(uint32_t layout, int32_t answer) {
  if (!IsMessageBoxButton(layout, answer)) return;
  MessageBoxState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  state.defaults[layout] = answer;
}

void SetMessageBoxObserver(std::function<void(const MessageBoxCall&)> observer) {
  MessageBoxState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  state.observer = std::move(observer);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  MessageBoxState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  std::swap(state.handler, handler);
  return handler;
}

}  // namespace plat
