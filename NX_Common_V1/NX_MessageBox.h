// Message boxes of the system: four button layouts and four answers of its own, shown through
// the platform's message-box service: a modal box that takes activation and the focus from its
// owner, keeps timers and posted messages running while it waits, and is answered by a test's
// script or a logged default. Every box has the information icon and is brought to the
// foreground; a box without owner is also topmost. Works from any thread.
#pragma once

#include <cstdint>

#include "platform/win/plat_msgbox.h"

// Kinds (button layouts); any other kind shows OK.
constexpr int32_t NX_MB_OK = 1;
constexpr int32_t NX_MB_OKCANCEL = 2;
constexpr int32_t NX_MB_YESNO = 3;
constexpr int32_t NX_MB_YESNOCANCEL = 4;

// Answers; a box that could not be shown, or any other answer, counts as Cancel.
constexpr int32_t NX_IDOK = 1;
constexpr int32_t NX_IDCANCEL = 2;
constexpr int32_t NX_IDYES = 3;
constexpr int32_t NX_IDNO = 4;

int32_t ShowMessageBox(plat::WindowHandle owner, const char* text, const char* caption,
                       int32_t kind);
// The same without owner.
int32_t MsgBoxNoOwner(const char* text, const char* caption, int32_t kind);
// Without owner and with an empty caption.
int32_t MsgBoxPlain(const char* text, int32_t kind);
// The handheld's name for MsgBoxPlain.
inline int32_t MsgBoxNoCaption(const char* text, int32_t kind) {
  return MsgBoxPlain(text, kind);
}

// A notice put around a long operation ("Db Check in progress..."). The handheld shows none:
// every operation does nothing.
class NX_BusyNotice {
 public:
  NX_BusyNotice() = default;
  NX_BusyNotice(const NX_BusyNotice&) = delete;
  NX_BusyNotice& operator=(const NX_BusyNotice&) = delete;
  ~NX_BusyNotice() = default;

  void Show(const char* text) {}
  void Hide() {}
};

// Writes every message box, with its caption, text and answer, to the log from now on (the log
// starts this); the answers of boxes that no one sees are then on record.
void MessageBoxesToLog();
