// The run's boxes and the database lock, in the HotSync Manager's process: the lock is free
// while a failed run's error box is up, and a question (asked under the lock) is answered No
// once it has been left up for five minutes, so no device waits on it longer.
#include <string>
#include <vector>

#include "Conduit/AP_ConduitRun.h"
#include "Conduit/AP_PalmLoader.h"
#include "Conduit/tests/ConduitTestSupport.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "datamodel/DbLock.h"
#include "platform/win/plat_driver.h"
#include "platform/win/plat_window.h"
#include "testing/ForkedHolder.h"

namespace {

using namespace conduittest;
using tovalo::testing::ForkedHolder;

void ModuleMark() {}

// Whether another process can take the database lock now (it gives it up at once).
bool OtherProcessTakesTheLock() {
  ForkedHolder other(
      [] {
        NX_Status status;
        return DbLockAcquire(status, "Other program", false, false);
      },
      [] { DbLockRelease(); });
  const bool took = other.Took();
  other.Release();
  return took;
}

class ConduitRunTest : public PalmAdminTest {
 protected:
  std::vector<std::string> m_failures;
  plat::Driver m_driver{[this](const std::string& failure) { m_failures.push_back(failure); }};
};

TEST_F(ConduitRunTest, TheLockIsFreeWhileTheErrorBoxOfAFailedRunIsUp) {
  // The work folder has no administration database: the look-up under the lock fails.
  bool freeDuringTheBox = false;
  int32_t holdsDuringTheBox = -1;
  std::string boxText;
  m_driver.OnDialog("Tovalo HotSync Msg", [&] {
    boxText = plat::GetWindowTextString(m_driver.Control(plat::kMessageBoxTextId));
    // No hold of this process (a forked copy would inherit one), and another process takes it.
    holdsDuringTheBox = DbLock().HoldCount();
    freeDuringTheBox = OtherProcessTakesTheLock();
    m_driver.Tap(plat::IDOK);
  });
  EXPECT_EQ(AP_RunHotSync(reinterpret_cast<plat::ModuleHandle>(&ModuleMark), "Ann"), SYNC_OK);
  EXPECT_FALSE(boxText.empty());
  EXPECT_EQ(holdsDuringTheBox, 0);
  EXPECT_TRUE(freeDuringTheBox) << boxText;
  EXPECT_NE(boxText.find("did not contain a file path"), std::string::npos) << boxText;
  EXPECT_TRUE(m_failures.empty()) << m_failures.front();
}

TEST_F(ConduitRunTest, AQuestionLeftUpIsAnsweredNoAfterFiveMinutes) {
  bool upAfterFourMinutes = false;
  m_driver.OnDialog("Marlix Tovalo", [&] {
    m_driver.Advance(4 * 60 * 1000);
    upAfterFourMinutes = plat::FindWindow(nullptr, "Marlix Tovalo") != 0;
    m_driver.Advance(60 * 1000);
  });
  NX_Status status;
  EXPECT_FALSE(AP_AskCompanyChange(status));
  EXPECT_STREQ(status.Description().c_str(), "HotSync aborted by user.");
  EXPECT_TRUE(upAfterFourMinutes);
  ASSERT_EQ(m_driver.Boxes().size(), 1u);
  EXPECT_EQ(m_driver.Boxes()[0].answer, plat::IDNO);
  EXPECT_TRUE(m_driver.Boxes()[0].timedOut) << "the time-out answered, not the script";
  EXPECT_TRUE(m_failures.empty()) << m_failures.front();
}

}  // namespace
