#include "Pda/core/AP_App.h"

#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_MessageText.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_DbUpgrade.h"
#include "Pda/core/AP_MainFrame.h"
#include "Pda/core/AP_MessageBox.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/core/NX_ScanMarlix.h"
#include "datamodel/DbLock.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_clock.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_namedlock.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_window.h"

namespace {

// How long the running program gets to take the close request, and then to close its
// database and give up the lock.
constexpr uint32_t kCloseAnswerMillis = 3000;
constexpr int64_t kQuitWaitMillis = 3000;

}  // namespace

namespace {

// The accessors the main makes go again when it ends, whichever way.
void DropAccessors() {
  delete AP_ControlRecord::Current();
  AP_ControlRecord::SetCurrent(nullptr);
  delete AP_UserConfig::Current();
  AP_UserConfig::SetCurrent(nullptr);
}

}  // namespace

namespace {

NX_String g_endReason;

}  // namespace

void AP_SetEndReason(const NX_String& reason) {
  g_endReason = reason;
}

NX_String AP_EndReason() {
  return g_endReason;
}

AP_App::AP_App() : NX_App(new NX_ScanMarlix) {}

int32_t AP_App::Main() {
  AP_SetEndReason(NX_String());
  plat::NamedLock deviceLock(AP_DEVICE_LOCK, plat::DeviceRoot());
  int32_t lockError = plat::kErrorSuccess;
  if (!deviceLock.Acquire(&lockError)) {
    const std::string reason =
        lockError == plat::kErrorAlreadyExists
            ? "another program works on this device's database (tovalo_device_db offline-work): "
              "start Tovalo when it has ended"
            : "the device lock in " + plat::DeviceRoot() +
                  " cannot be taken: " + plat::SystemErrorText(lockError);
    LogPrintf("The program does not start: %s", reason.c_str());
    AP_SetEndReason(reason.c_str());
    return 1;
  }
  NX_Schema& schema = AP_DefineDeviceSchema();
  NX_Status status;
  if (!AP_DbUpgrade(status)) {
    AP_SetEndReason(NX_String("the device database cannot be prepared: ") + status.Description());
    MsgBoxNoOwner(status.Description().c_str(), "Tovalo Msg", NX_MB_OK);
    return 1;
  }
  auto* control = new AP_ControlRecord;
  AP_ControlRecord::SetCurrent(control);
  control->Init(status, schema);

  AP_MainFrame main;
  // The stack's own reference is released when the window closes; this one keeps the object
  // for the whole loop.
  main.AddRef();
  main.Create(true);
  NX_String failure = status.Description();
  bool ready = AP_ReportStatus(status);
  if (ready) {
    AP_AttachUserConfig(status, schema);
    failure = status.Description();
    ready = AP_ReportStatus(status);
  }
  if (!ready) {
    AP_SetEndReason(NX_String("the device database cannot be opened: ") + failure);
    DropAccessors();
    main.Destroy();
    return 1;
  }
  const int32_t result = NX_App::MessageLoop();
  // A loop that ended above the main window (a quit posted while a screen was open) closes the
  // screens first: each ends its own work, a running sync included, before the accessors go.
  NX_Frame* top = NX_Frame::CurrentFrame();
  if (top && top != &main && top->GetHwnd() != 0) {
    plat::SendMessage(top->GetHwnd(), AP_WM_CLOSE_STACK, 0, 0);
  }
  DropAccessors();
  main.Destroy();
  return result;
}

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
