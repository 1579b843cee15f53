/*
 * Shows a modal system box and translates in both directions: the caller's layout kind becomes
 * platform flags, and the platform's answer becomes one of four answer codes. The two shorter
 * calls go through ShowMessageBox with no owner, so the choice of flags stays in one place. A
 * separate observer, installed once, sends the outcome of boxes to the log.
 */
#include "NX_Common_V1/NX_MessageBox.h"

#include "NX_Common_V1/NX_Log.h"

namespace {

uint32_t LayoutForKind(int32_t kind) {
  switch (kind) {
    case NX_MB_OKCANCEL:
      return plat::MB_OKCANCEL;
    case NX_MB_YESNO:
      return plat::MB_YESNO;
    case NX_MB_YESNOCANCEL:
      return plat::MB_YESNOCANCEL;
    default:
      return plat::MB_OK;
  }
}

// The platform's own Cancel has no case: it shares the default with a box that failed to show, so
// a caller cannot tell the two apart.
int32_t AnswerFor(int32_t platAnswer) {
  switch (platAnswer) {
    case plat::IDOK:
      return NX_IDOK;
    case plat::IDYES:
      return NX_IDYES;
    case plat::IDNO:
      return NX_IDNO;
    default:
      return NX_IDCANCEL;
  }
}

}  // namespace

int32_t ShowMessageBox(plat::WindowHandle owner, const char* text, const char* caption,
                       int32_t kind) {
  uint32_t flags = LayoutForKind(kind) | plat::MB_ICONINFORMATION | plat::MB_SETFOREGROUND;
  // Without an owner nothing keeps the box above the program's windows, hence topmost.
  if (owner == 0) flags |= plat::MB_TOPMOST;
  return AnswerFor(plat::MessageBox(owner, text, caption, flags));
}

int32_t MsgBoxNoOwner(const char* text, const char* caption, int32_t kind) {
  return ShowMessageBox(0, text, caption, kind);
}

int32_t MsgBoxPlain(const char* text, int32_t kind) {
  return ShowMessageBox(0, text, "", kind);
}

void MessageBoxesToLog() {
  plat::SetMessageBoxObserver([](const plat::MessageBoxCall& call) {
    LogPrintf("Message box '%s' answered %d%s: %s", call.caption.c_str(),
              static_cast<int>(call.answer), call.timedOut ? " by its time-out" : "",
              call.text.c_str());
  });
}
