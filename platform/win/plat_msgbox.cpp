// Message boxes: the box as a modal dialog, its answers, defaults, handler and observer.
#include "platform/win/plat_msgbox.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/win/plat_controls.h"
#include "platform/win/plat_dialog.h"
#include "platform/win/plat_win_internal.h"
#include "platform/win/plat_window.h"

namespace plat {

namespace {

constexpr uint32_t kLayoutCount = MB_RETRYCANCEL + 1;

// The box's fixed metrics: characters of the text and buttons, in pixels.
constexpr int32_t kCharWidth = 6;
constexpr int32_t kLineHeight = 13;
constexpr int32_t kMargin = 10;
constexpr int32_t kButtonWidth = 60;
constexpr int32_t kButtonHeight = 20;
constexpr int32_t kButtonGap = 6;

// The timer of a box's time-out.
constexpr uintptr_t kTimeoutTimer = 0x7B0C;

struct Button {
  int32_t id;
  const char* text;
};

std::vector<Button> ButtonsOf(uint32_t layout) {
  switch (layout) {
    case MB_OKCANCEL:
      return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL:
      return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO:
      return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL:
      return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default:
      return {{IDOK, "OK"}};
  }
}

int32_t DefaultButtonId(uint32_t flags) {
  std::vector<Button> buttons = ButtonsOf(MessageBoxLayout(flags));
  size_t index = std::min<size_t>((flags >> 8) & 0xF, buttons.size() - 1);
  return buttons[index].id;
}

// The box: the text above a row of buttons, centred on the work area.
DialogTemplate BoxTemplate(const MessageBoxCall& call) {
  int32_t lines = 1;
  int32_t widest = 0;
  int32_t length = 0;
  for (char c : call.text) {
    if (c == '\n') {
      ++lines;
      length = 0;
    } else if (c != '\r') {
      widest = std::max(widest, ++length);
    }
  }
  std::vector<Button> buttons = ButtonsOf(MessageBoxLayout(call.flags));
  int32_t count = static_cast<int32_t>(buttons.size());
  int32_t rowWidth = count * kButtonWidth + (count - 1) * kButtonGap;
  RECT area;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  int32_t width = std::min(std::max(widest * kCharWidth, rowWidth) + 2 * kMargin,
                           area.right - area.left - 2 * kMargin);
  int32_t textHeight = lines * kLineHeight;
  int32_t buttonsTop = kMargin + textHeight + kMargin;

  DialogTemplate box;
  box.caption = call.caption;
  box.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  box.exStyle = WS_EX_DLGMODALFRAME | ((call.flags & MB_TOPMOST) ? WS_EX_TOPMOST : 0);
  box.cx = width;
  box.cy = buttonsTop + kButtonHeight + kMargin;
  box.items.push_back(DialogItemTemplate{.className = kStaticClass,
                                         .id = kMessageBoxTextId,
                                         .text = call.text,
                                         .style = SS_LEFT,
                                         .x = kMargin,
                                         .y = kMargin,
                                         .cx = width - 2 * kMargin,
                                         .cy = textHeight});
  int32_t defaultId = DefaultButtonId(call.flags);
  int32_t x = (width - rowWidth) / 2;
  for (const Button& button : buttons) {
    uint32_t style = WS_TABSTOP | (button.id == defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    box.items.push_back(DialogItemTemplate{.className = kButtonClass,
                                           .id = button.id,
                                           .text = button.text,
                                           .style = style,
                                           .x = x,
                                           .y = buttonsTop,
                                           .cx = kButtonWidth,
                                           .cy = kButtonHeight});
    x += kButtonWidth + kButtonGap;
  }
  return box;
}

// What a box's procedure knows of it: the call (its flags; timedOut is set when the time-out
// ends it) and the time-out in milliseconds (0: none). It rides in the dialog's user word.
struct BoxParameters {
  MessageBoxCall* call;
  uint32_t timeoutMillis;
};

intptr_t BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLong(box, DWL_USER, lParam);
    const auto* parameters = reinterpret_cast<const BoxParameters*>(lParam);
    SetFocus(GetDlgItem(box, DefaultButtonId(parameters->call->flags)));
    if (parameters->timeoutMillis != 0) {
      SetTimer(box, kTimeoutTimer, parameters->timeoutMillis, nullptr);
    }
    return 0;
  }
  auto* parameters = reinterpret_cast<BoxParameters*>(GetWindowLong(box, DWL_USER));
  if (!parameters) return 0;
  if (message == WM_TIMER && wParam == kTimeoutTimer) {
    // Left up too long: the answer that changes nothing.
    KillTimer(box, kTimeoutTimer);
    parameters->call->timedOut = true;
    EndDialog(box, SafeMessageBoxAnswer(parameters->call->flags));
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  uint32_t layout = MessageBoxLayout(parameters->call->flags);
  int32_t id = LOWORD(wParam);
  if (IsMessageBoxButton(layout, id)) {
    EndDialog(box, id);
  } else if (id == IDCANCEL && layout == MB_OK) {
    EndDialog(box, IDOK);  // Escape on a box with OK alone
  }
  return 1;
}

// Runs the box; answers as the script, the handler or the fallback says once nothing else is
// waiting, 0 when the box could not be shown. A quit message ends the box with the answer
// that changes nothing (its loop answers IDCANCEL, which stands for No or OK on a box that has
// no Cancel).
int32_t RunBox(MessageBoxCall& call, const MessageBoxHandler& handler, int32_t fallback,
               uint32_t timeoutMillis) {
  IdleContext context;
  context.box = &call;
  BoxParameters parameters{&call, timeoutMillis};
  intptr_t result = winimpl::RunModalDialog(
      0, BoxTemplate(call), call.owner, &BoxProc, reinterpret_cast<LPARAM>(&parameters), context,
      [&](HWND box) {
        EndDialog(box, handler ? handler(call) : fallback);
        return true;
      });
  if (result < 0) return 0;
  if (result == IDCANCEL && !IsMessageBoxButton(MessageBoxLayout(call.flags), IDCANCEL)) {
    return SafeMessageBoxAnswer(call.flags);
  }
  return static_cast<int32_t>(result);
}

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
  return MessageBoxTimeout(owner, text, caption, flags, 0);
}

int32_t MessageBoxTimeout(WindowHandle owner, const char* text, const char* caption,
                          uint32_t flags, uint32_t timeoutMillis) {
  MessageBoxCall call;
  call.owner = owner;
  call.caption = caption ? caption : "";
  call.text = text ? text : "";
  call.flags = flags;

  // The box, the handler and the observer run outside the lock: they may show boxes
  // themselves, and boxes of other threads must not wait for them.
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
  if (layout < kLayoutCount) call.answer = RunBox(call, handler, call.answer, timeoutMillis);
  if (observer) observer(call);
  return call.answer;
}

int32_t SafeMessageBoxAnswer(uint32_t flags) {
  uint32_t layout = MessageBoxLayout(flags);
  for (int32_t answer : {IDCANCEL, IDNO, IDABORT}) {
    if (IsMessageBoxButton(layout, answer)) return answer;
  }
  return IDOK;
}

void UseSafeMessageBoxDefaults() {
  for (uint32_t layout = 0; layout < kLayoutCount; ++layout) {
    SetMessageBoxDefault(layout, SafeMessageBoxAnswer(layout));
  }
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
