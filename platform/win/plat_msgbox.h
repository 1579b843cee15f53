// Message boxes of the headless window layer. Nothing is drawn: every box is answered at once,
// by the installed script (tests) or by a configured default that is logged (programs).
//
// Flags and answers keep the numbers of the user interface the system was written for, since
// callers test them by value. Works from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace plat {

// Button layouts (low 4 bits of the flags).
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
// Icons and modality.
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_APPLMODAL = 0x0;
constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
constexpr uint32_t MB_TASKMODAL = 0x2000;
constexpr uint32_t MB_SETFOREGROUND = 0x10000;
constexpr uint32_t MB_TOPMOST = 0x40000;

// Answers.
constexpr int32_t IDOK = 1;
constexpr int32_t IDCANCEL = 2;
constexpr int32_t IDABORT = 3;
constexpr int32_t IDRETRY = 4;
constexpr int32_t IDIGNORE = 5;
constexpr int32_t IDYES = 6;
constexpr int32_t IDNO = 7;

// A window handle as the layer hands it out (0: none).
using WindowHandle = uintptr_t;

struct MessageBoxCall {
  WindowHandle owner = 0;
  std::string caption;
  std::string text;
  uint32_t flags = 0;
  int32_t answer = 0;
};

// Shows (answers) a message box: the script's answer when a script is installed, else the
// default for its button layout; the call, with its answer, is reported to the observer. A null
// text or caption is taken as empty. A layout number the layer does not know answers 0, as a
// box that could not be shown, without asking the handler.
int32_t MessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t flags);

// Default answers when no script is installed: the first button of each layout (IDOK, IDABORT,
// IDYES, IDRETRY) unless set otherwise for that layout. An answer that is not one of the
// layout's buttons is ignored.
void SetMessageBoxDefault(uint32_t layout, int32_t answer);

// The layout part of a box's flags (MB_OK ... MB_RETRYCANCEL).
constexpr uint32_t MessageBoxLayout(uint32_t flags) {
  return flags & 0xF;
}
// True when the answer is one of the layout's buttons.
bool IsMessageBoxButton(uint32_t layout, int32_t answer);

// Called after every box with the call and its answer (programs log it). Null: none.
void SetMessageBoxObserver(std::function<void(const MessageBoxCall&)> observer);

// While installed, a handler answers every box instead of the defaults (tests install one that
// plays a script and fails the test on a box it does not expect). Answers the previous one.
using MessageBoxHandler = std::function<int32_t(const MessageBoxCall&)>;
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace plat
