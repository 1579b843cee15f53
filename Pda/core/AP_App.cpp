#include "Pda/core/AP_App.h"

#include "NX_Common_V1/NX_MessageText.h"
#include "datamodel/DbLock.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_clock.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"

namespace {

// How long the running program gets to take the close request, and then to close its
// database and give up the lock.
constexpr uint32_t kCloseAnswerMillis = 3000;
constexpr int64_t kQuitWaitMillis = 3000;

}  // namespace

bool AP_App::LockDatabase(NX_Status& status, bool wait, bool readOwner) {
  if (DbLockAcquire(status, AP_PROCESS_NAME, wait, readOwner)) return true;
  if (status.Failed()) return false;
  NX_Status readStatus;
  NX_String text;
  MessageTextFormat(text, "ERR_DB_LOCK", {{"user", DbLockHolderText(readStatus)}});
  status.SetMessage(text, "ERR_DB_LOCK");
  return false;
}

void AP_App::UnlockDatabase(NX_Status&) {
  DbLockRelease();
}

NX_Schema& AP_DefineDeviceSchema() {
  BuildSchemas();
  return PdaSchema;
}

void AP_AskRunningAppToQuit() {
  const plat::HWND window = plat::FindWindow(AP_WINDOW_CLASS, nullptr);
  if (window == 0) return;
  // The lowest bit asks for the window's last active pop-up; the window layer masks it.
  plat::SetForegroundWindow(window | 1);
  plat::LRESULT answer = 0;
  plat::SendMessageTimeout(window, AP_WM_CLOSE_STACK, 0, 0, plat::SMTO_NORMAL, kCloseAnswerMillis,
                           &answer);
  plat::PostMessage(window, plat::WM_QUIT, 0, 0);
  plat::SleepMillis(kQuitWaitMillis);
}
