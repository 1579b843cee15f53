// The administration program running its batch engine in a work folder of its own: companies
// and users written into its administration database, a step runner that records the steps it
// is given (step, company, user) and can fail one or hold it at a gate, and the ticks of the
// main window's timer on the driver's clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Admin/AP_AdminApp.h"
#include "Admin/AP_AdminEdition.h"
#include "Admin/AP_StepThreads.h"
#include "Admin/tests/AdminRunTesting.h"
#include "testing/ThreadGate.h"
#include "testing/sync/SyncDbBuilders.h"

namespace admin_testing {

struct StepCall {
  int32_t step = 0;
  int32_t company = 0;
  int32_t user = 0;
  bool operator==(const StepCall& other) const {
    return step == other.step && company == other.company && user == other.user;
  }
};

inline std::ostream& operator<<(std::ostream& out, const StepCall& call) {
  return out << call.step << "(" << call.company << "," << call.user << ")";
}

class BatchTest : public AdminRunTest {
 protected:
  BatchTest() : m_admin(NX_Path(m_work.File("TovaloAdmin.mrx").c_str())) {
    Set({{"Server_AutoStart", "0"}});
    AP_SetStepRunner([this](NX_Status& status, const AP_StepParams& params) {
      Record(status, params);
    });
  }
  ~BatchTest() override { AP_SetStepRunner(nullptr); }

  static AP_AdminApp& App() { return *AP_AdminApp::Instance(); }

  // A company of the administration database (created at the first one, once the program
  // runs): timer-initiated hourly at the interval unless the method says otherwise.
  int32_t AddCompany(const std::string& name, int32_t syncMethod = 2, int32_t frequency = 1,
                     int32_t interval = 600) {
    const int32_t recId = m_admin.AddCompany(name, m_work.File(name + ".mrx"), syncMethod);
    m_admin.Set(700, recId, {{711, std::to_string(frequency)}, {712, std::to_string(interval)}});
    return recId;
  }
  void AddUser(int32_t recId, const std::string& name, int32_t company) {
    m_admin.Add(300, {{301, std::to_string(recId)},
                      {305, name},
                      {306, m_work.File(name + ".mrx")},
                      {307, std::to_string(company)}});
  }

  // The steps given to the runner so far.
  std::vector<StepCall> Calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
  }
  void Tick() { m_driver.Advance(AP_kBatchTimerMillis); }
  // Ticks until no step thread exists, each tick once the step has returned.
  void TickUntilIdle(int32_t maxTicks = 100) {
    for (int32_t i = 0; i < maxTicks && App().StepThreadExists(); ++i) {
      EXPECT_TRUE(tovalo::testing::WaitFor([] { return !App().StepRunning(); }, 20000));
      Tick();
    }
    EXPECT_FALSE(App().StepThreadExists());
  }

  // Ticks until the step blockAt waits at the gate; false when it never comes.
  bool TickUntilHeld(int32_t maxTicks = 50) {
    const auto held = [this] { return m_gate->WaitArrived(0); };
    for (int32_t i = 0; i < maxTicks && !held(); ++i) {
      tovalo::testing::WaitFor([&] { return !App().StepRunning() || held(); }, 20000);
      if (!held()) Tick();
    }
    return held();
  }

  // The runner fails the step failAt with this text, and holds the step blockAt at the gate.
  static std::string FailureText(int32_t step) {
    return "Step " + std::to_string(step) + " failed: the company file is in use.";
  }
  int32_t m_failAt = 0;
  int32_t m_blockAt = 0;
  // The gate the step blockAt waits at; a new one for the next hold (while no step runs).
  tovalo::testing::Gate& Gate() { return *m_gate; }
  void NewGate() { m_gate = std::make_unique<tovalo::testing::Gate>(); }
  tovalo::testing::AdminDbBuilder m_admin;

 private:
  void Record(NX_Status& status, const AP_StepParams& params) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_calls.push_back({params.step, params.sync.companyRecId, params.sync.userRecId});
    }
    if (params.step == m_blockAt) m_gate->Arrive();
    if (params.step == m_failAt) status.SetDescription(FailureText(params.step).c_str());
  }

  std::mutex m_mutex;
  std::vector<StepCall> m_calls;
  std::unique_ptr<tovalo::testing::Gate> m_gate = std::make_unique<tovalo::testing::Gate>();
};

}  // namespace admin_testing
