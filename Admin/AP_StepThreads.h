// The step threads of the administration program's batch updates and round trips: one thread
// runs one synchronisation step (1 QuickBooks into the server database, 2 the server database
// into a user database, 5 a user database into the server database, 6 the server database into
// QuickBooks) through the engine's own entry points, each inside a mode-2 cache use of its own
// whose end fails the step when its commit fails. The step's outcome is the status sink's.
//
// Parameters: an AP_StepParams object per step start, made by the starter on the
// user-interface thread and owned by its thread object, never touched by another thread while
// the step runs.
//
// A test may install a runner of its own in place of the real steps (AP_SetStepRunner).
//
// Threads: the thread object belongs to the user-interface thread, which starts it, tests
// whether it has ended and joins it; the step runs on its own thread and touches no window.
#pragma once

#include <cstdint>
#include <functional>

#include "Admin/AP_StatusSink.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_Thread.h"
#include "sync/SyncStep.h"

struct AP_StepParams {
  int32_t step = 0;  // 1, 2, 5 or 6
  AP_StatusSink* sink = nullptr;
  // The databases, the company's settings and the records' RecIds (the user's 0 for steps 1
  // and 6).
  SyncStepParams sync;
  // Step 1's from-date ("%Y-%m-%d", empty for none): logged only, since the step's merge deletes
  // what QuickBooks did not return and so always reads the whole company.
  NX_String fromDate;
};

// Runs one step with the sink as its status.
using AP_StepRunner = std::function<void(NX_Status& status, const AP_StepParams& params)>;

// The real steps.
void AP_RunStep(NX_Status& status, const AP_StepParams& params);
// Installs a runner in place of the real steps (empty: the real steps again); answers the one
// it replaces. Set it while no step thread runs.
AP_StepRunner AP_SetStepRunner(AP_StepRunner runner);

class AP_StepThread : public NX_ThreadRunnable {
  NX_DECLARE_CLASS(AP_StepThread, NX_ThreadRunnable)

 public:
  explicit AP_StepThread(AP_StepParams params);
  // Waits for a thread that still runs.
  ~AP_StepThread() override;

  // Starts the thread; false (with the system's error number in *error) when it cannot be made.
  bool Start(int32_t* error);
  // The step has returned.
  bool Ended() const { return GetState() == NX_THREAD_ENDED; }
  // Waits for the step to return and joins its thread.
  void Join() { Stop(NX_INFINITE); }
  const AP_StepParams& Params() const { return m_params; }

 protected:
  uint32_t Run() override;

 private:
  const AP_StepParams m_params;
  AP_StepRunner m_runner;
};
