// Message boxes of the headless window layer. A box is a modal dialog of the calling thread,
// as on the platform: it disables its owner's top-level window (when the owner is a window of
// this thread), takes activation and the focus, and runs a loop of its own that dispatches
// posted messages and timers; once that loop has nothing left to do, the box is answered by
// the thread's idle hook (the test driver's script), else by the installed handler (a test's
// script), else by the configured default for its layout, which is logged. Then the owner is
// enabled again and takes activation back, and the box goes.
//
// The box has the caption, the text in a static control (kMessageBoxTextId) and one push
// button per answer, whose control id is the answer; the default button (MB_DEFBUTTON2 or
// MB_DEFBUTTON3, else the first) has the focus. Escape and closing answer Cancel when the box
// has it, OK on an OK box, and nothing on the others.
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
constexpr uint32_t MB_DEFBUTTON1 = 0x000;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;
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

// The control id of a box's text.
constexpr int32_t kMessageBoxTextId = 0xFFFF;

struct MessageBoxCall {
  WindowHandle owner = 0;
  std::string caption;
  std::string text;
  uint32_t flags = 0;
  int32_t answer = 0;
  // The box was answered by its time-out (MessageBoxTimeout), not by anyone.
  bool timedOut = false;
};

// Shows a message box and answers its answer; the call, with its answer, is reported to the
// observer. A null text or caption is taken as empty. A layout number the layer does not know
// answers 0, as a box that could not be shown, without asking the handler. A box whose loop
// meets WM_QUIT (which is posted again for the outer loop) ends with the answer that changes
// nothing (SafeMessageBoxAnswer).
int32_t MessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t flags);
// The same, but a box still up after timeoutMillis on the platform clock (the driver's virtual
// clock when one is installed) ends with the answer that changes nothing (SafeMessageBoxAnswer),
// reported to the observer with timedOut set. 0: no time-out.
int32_t MessageBoxTimeout(WindowHandle owner, const char* text, const char* caption,
                          uint32_t flags, uint32_t timeoutMillis);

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
// The answer that changes and deletes nothing: Cancel, else No, else Abort, else OK.
int32_t SafeMessageBoxAnswer(uint32_t flags);
// Makes the safe answer the default of every layout, for a program whose boxes no one sees.
void UseSafeMessageBoxDefaults();

// Called after every box with the call and its answer (programs log it). Null: none.
void SetMessageBoxObserver(std::function<void(const MessageBoxCall&)> observer);

// While installed, a handler answers every box instead of the defaults (tests install one that
// plays a script and fails the test on a box it does not expect). Answers the previous one.
using MessageBoxHandler = std::function<int32_t(const MessageBoxCall&)>;
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace plat
