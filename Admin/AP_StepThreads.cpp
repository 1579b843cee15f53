// The step threads and the real steps they run.
#include "Admin/AP_StepThreads.h"

#include <mutex>

#include "datamodel/Schemas.h"
#include "platform/os/plat_error.h"
#include "sync/HstToSvr.h"
#include "sync/SvrToHst.h"
#include "sync/SvrToUsr.h"
#include "sync/UsrToSvr.h"

namespace {

// Gives each step thread its work: the installed runner if there is one, otherwise the real step
// chosen by number. The runner sits in a single slot guarded by a mutex, and a thread object
// copies it when constructed, so a later install affects only objects made afterwards. Run passes
// the sink as the status, so the outcome is read there and not from the thread's return value,
// which is 0 either way.
struct RunnerSlot {
  std::mutex mutex;
  AP_StepRunner runner;
};

RunnerSlot& Slot() {
  static RunnerSlot slot;
  return slot;
}

}  // namespace

void AP_RunStep(NX_Status& status, const AP_StepParams& stepParams) {
  const SyncStepParams& params = stepParams.sync;
  switch (stepParams.step) {
    case 1:
      RunInStepCacheUse(status, [&params](NX_Status& stepStatus) {
        HstToSvr(SvrSchema).Run(stepStatus, params);
      });
      break;
    case 2:
      RunSvrToUsr(status, params);
      break;
    case 5:
      RunUsrToSvr(status, params);
      break;
    case 6:
      RunInStepCacheUse(status, [&params](NX_Status& stepStatus) {
        SvrToHst(SvrSchema).Run(stepStatus, params);
      });
      break;
    default:
      status.SetDescriptionF("Unknown step %d.", static_cast<int>(stepParams.step));
      break;
  }
}

AP_StepRunner AP_SetStepRunner(AP_StepRunner runner) {
  std::lock_guard<std::mutex> lock(Slot().mutex);
  AP_StepRunner previous = std::move(Slot().runner);
  Slot().runner = std::move(runner);
  return previous;
}

AP_StepThread::AP_StepThread(AP_StepParams params) : m_params(std::move(params)) {
  std::lock_guard<std::mutex> lock(Slot().mutex);
  m_runner = Slot().runner;
}

AP_StepThread::~AP_StepThread() {
  // The thread uses m_params and m_runner, so it must have ended before they are destroyed.
  Stop(NX_INFINITE);
}

bool AP_StepThread::Start(int32_t* error) {
  if (StartThread()) return true;
  *error = plat::GetLastError();
  return false;
}

uint32_t AP_StepThread::Run() {
  NX_Status& status = *m_params.sink;
  if (m_runner) {
    m_runner(status, m_params);
  } else {
    AP_RunStep(status, m_params);
  }
  return 0;
}
